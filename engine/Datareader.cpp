/*
 * Reads merge data for a design, choosing the source by file extension. Tables go through a
 * read-only TDataSet. A text file is loaded whole and only the start and end of each line is
 * recorded. Values are split out with SplitCommaText only when asked for, the last split line is
 * cached, and values are decoded as UTF-8 or through codepage::fromAnsi. Open must succeed before
 * the other calls return data.
 */
#include "Datareader.h"

#include "Bindata.h"
#include "Codepage.h"
#include "Dbfdata.h"
#include "Openfile.h"

#include <QFile>
#include <QFileInfo>
#include <QByteArrayView>

namespace {
// Any byte up to 0x20 counts as blank, control characters included; bytes of 0x80 and above never
// do.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
const QString kTextFieldPrefix = QStringLiteral("TEXTFIELD-");
const QByteArray kUtf8Bom("\xEF\xBB\xBF");
} // namespace

bool IsUtf8Text(const QByteArray& bytes)
{
    // A file with a byte-order mark counts as UTF-8 even if later bytes are not valid UTF-8.
    if (bytes.startsWith(kUtf8Bom))
        return true;
    // Checked in place: the text is decoded only value by value, when used.
    return QByteArrayView(bytes).isValidUtf8();
}

// Example: the line `  a , "b,""c" ,` gives three values: "a", `b,"c`, and an empty value after
// the final comma.
QList<QByteArray> SplitCommaText(const QByteArray& line)
{
    QList<QByteArray> values;
    const char* p = line.constData();
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && isBlank(p[i]))
        ++i;
    // A line of only blanks gives no values, which differs from a line holding a single empty
    // value.
    if (i >= n)
        return values; // a blank line holds no values
    for (;;) {
        while (i < n && isBlank(p[i]))
            ++i;
        QByteArray value;
        if (i < n && p[i] == '"') {
            ++i;
            while (i < n) {
                // The characters up to the next quote in one piece.
                const qsizetype start = i;
                while (i < n && p[i] != '"')
                    ++i;
                value.append(p + start, i - start);
                // An unclosed quote takes the rest of the line into the value.
                if (i >= n)
                    break;
                if (i + 1 < n && p[i + 1] == '"') {
                    value += '"';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
        }
        // Unquoted text (or text after a closing quote) runs to the next
        // comma; the blanks around it are not part of the value.
        const qsizetype start = i;
        while (i < n && p[i] != ',')
            ++i;
        qsizetype end = i;
        while (end > start && isBlank(p[end - 1]))
            --end;
        qsizetype from = start;
        while (from < end && isBlank(p[from]))
            ++from;
        // Text after a closing quote is added to the quoted part, so `"ab"cd` gives "abcd".
        value.append(p + from, end - from);
        values << value;
        if (i >= n)
            break;
        ++i; // the comma: a value follows it, an empty one at the end of the line
    }
    return values;
}

MergeDataReader::MergeDataReader() = default;
MergeDataReader::~MergeDataReader() = default;

void MergeDataReader::Reset()
{
    m_dataSet.reset();
    m_textLines.reset();
    m_currentLine = 0;
    m_isOpen = false;
    m_splitLine = -1;
    m_splitValues.clear();
}

int MergeDataReader::Open(const QString& fileName, QStringList& fieldNames, QString* why)
{
    fieldNames.clear();
    // Any previous file is closed first. An extension other than the four handled here falls
    // through to return -1 with `why` left empty.
    Reset();
    if (why)
        why->clear();
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    try {
        if (ext == QLatin1String("DAT") || ext == QLatin1String("DBF")) {
            if (ext == QLatin1String("DAT")) {
                auto ds = std::make_unique<TBinaryDataSet>();
                ds->SetTableName(fileName);
                ds->SetReadOnly(true);
                m_dataSet = std::move(ds);
            } else {
                auto ds = std::make_unique<TDBFDataSet>();
                ds->SetTableName(fileName);
                ds->SetReadOnly(true);
                m_dataSet = std::move(ds);
            }
            // Open can throw. A runtime_error's message reaches `why` through the catch below, and
            // any other exception just closes the reader.
            m_dataSet->Open();
            fieldNames = m_dataSet->FieldNames();
            m_isOpen = true;
            return m_dataSet->FieldCount();
        }
        if (ext == QLatin1String("TXT") || ext == QLatin1String("CSV")) {
            QFile f;
            if (!openRegularFile(f, fileName, QIODevice::ReadOnly, why))
                return -1;
            auto lines = std::make_unique<TextLines>();
            lines->text = f.readAll();
            if (f.error() != QFileDevice::NoError)
                throw std::runtime_error(
                    QStringLiteral("The file could not be read: %1.").arg(f.errorString()).toStdString());
            // The encoding is decided on the whole text, mark included, before the mark is
            // removed.
            lines->utf8 = IsUtf8Text(lines->text);
            if (lines->text.startsWith(kUtf8Bom))
                lines->text.remove(0, kUtf8Bom.size());
            // Lines end at CR LF, LF or CR; a final line break adds no line.
            const QByteArray& t = lines->text;
            const qsizetype n = t.size();
            qsizetype start = 0;
            // A CR directly followed by LF counts as one break. For example, "a\r\nb\n\nc" gives
            // four lines, "a", "b", "" and "c"; the empty line stays as a record.
            for (qsizetype i = 0; i < n; ++i) {
                if (t[i] == '\r' || t[i] == '\n') {
                    lines->lines.emplace_back(start, i);
                    if (t[i] == '\r' && i + 1 < n && t[i + 1] == '\n')
                        ++i;
                    start = i + 1;
                }
            }
            if (start < n)
                lines->lines.emplace_back(start, n);
            // A file without a line has no fields and no records.
            if (lines->lines.empty() || lines->lines.size() > size_t(INT32_MAX))
                return -1;
            m_textLines = std::move(lines);
            m_isOpen = true;
            // The field count comes from the first line only, giving names TEXTFIELD-0,
            // TEXTFIELD-1 and so on.
            const QList<QByteArray> first = SplitCommaText(Line(0));
            for (qsizetype i = 0; i < first.size(); ++i)
                fieldNames << kTextFieldPrefix + QString::number(i);
            return static_cast<int>(first.size());
        }
    } catch (const std::runtime_error& e) {
        // The table's own words on what is wrong with it.
        if (why)
            *why = QString::fromStdString(e.what());
    } catch (const std::exception&) {
    }
    fieldNames.clear();
    Reset();
    return -1;
}

QByteArray MergeDataReader::Line(qsizetype index) const
{
    // Returns a view into m_textLines->text without copying. It is valid only while that text
    // lives unchanged, and `index` must be within the lines.
    const auto& [b, e] = m_textLines->lines[static_cast<size_t>(index)];
    return QByteArray::fromRawData(m_textLines->text.constData() + b, e - b);
}

int MergeDataReader::RecordCount() const
{
    if (!m_isOpen)
        return 0;
    if (m_dataSet) {
        try {
            // A count beyond int range is clamped to INT32_MAX.
            return static_cast<int>(std::min<qint64>(m_dataSet->RecordCount(), INT32_MAX));
        } catch (const std::exception&) {
            return 0;
        }
    }
    return m_textLines ? static_cast<int>(m_textLines->lines.size()) : 0;
}

int MergeDataReader::GoToRecord(int index)
{
    if (!m_isOpen)
        return -1;
    if (m_dataSet) {
        try {
            m_dataSet->MoveToOrdinal(index);
        } catch (const std::exception&) {
            return -1;
        }
        return index;
    }
    // Any index is accepted for text, even a negative one or one past the end; FieldValue then
    // returns empty.
    m_currentLine = index;
    return index;
}

QString MergeDataReader::FieldValue(const QString& fieldName)
{
    if (!m_isOpen)
        return {};
    if (m_dataSet) {
        try {
            const int field = m_dataSet->FindField(fieldName);
            // As the field shows it: a number with the decimals it declares.
            return field < 0 ? QString() : m_dataSet->DisplayText(field);
        } catch (const std::exception&) {
            return {};
        }
    }
    if (!m_textLines || m_currentLine < 0 || size_t(m_currentLine) >= m_textLines->lines.size())
        return {};
    bool ok = false;
    // The field number is read from the characters after the prefix's length; "TEXTFIELD-3" gives
    // 3.
    const int index = fieldName.mid(kTextFieldPrefix.size()).toInt(&ok);
    if (!ok || index < 0)
        return {};
    // Splitting happens once per current line, so reading several fields of one record splits it
    // only once.
    if (m_splitLine != m_currentLine) {
        m_splitValues = SplitCommaText(Line(m_currentLine));
        m_splitLine = m_currentLine;
    }
    if (index >= m_splitValues.size())
        return {};
    // Text from other programs may come decomposed ("e" and a combining
    // accent); composed, it keeps the letters an 8-bit text can hold.
    return m_textLines->utf8 ? QString::fromUtf8(m_splitValues[index]).normalized(QString::NormalizationForm_C)
                             : codepage::fromAnsi(m_splitValues[index]);
}

bool MergeDataReader::CurrentRecordIsAscii() const
{
    // Records from a table always give false here.
    if (!m_isOpen || !m_textLines || m_currentLine < 0 || size_t(m_currentLine) >= m_textLines->lines.size())
        return false;
    const QByteArray line = Line(m_currentLine);
    for (const char c : line)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}
