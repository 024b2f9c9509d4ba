#include "Dbfdata.h"

#include "Bytes.h"
#include "Openfile.h"
#include "Savefile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr qint64 kChunkBytes = qint64(1) << 20;
const QString kMsgInvalid = QStringLiteral("Open: Invalid table file.");

[[noreturn]] void fail(const QString& message) { throw EDBFError(message); }

bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Removes the blanks (all characters up to the space) at both ends.
QByteArray trimmed(const char* p, qsizetype n)
{
    qsizetype b = 0;
    while (b < n && isBlank(p[b]))
        ++b;
    while (n > b && isBlank(p[n - 1]))
        --n;
    return QByteArray(p + b, n - b);
}
QByteArray trimmed(const QByteArray& s) { return trimmed(s.constData(), s.size()); }
QString trimmed(const QString& s)
{
    qsizetype b = 0, n = s.size();
    while (b < n && s.at(b).unicode() <= 0x20)
        ++b;
    while (n > b && s.at(n - 1).unicode() <= 0x20)
        --n;
    return s.mid(b, n - b);
}

// How a table is laid out, by its version byte.
struct TableLayout {
    int descriptorsAt = 0;  // offset of the first field descriptor
    int descriptorSize = 0; // bytes per descriptor; 0: a version this reader does not know
    int nameSize = 0;       // the name's bytes at the start of a descriptor
    int typeAt = 0;         // offsets in a descriptor
    int lengthAt = 0;
    int decimalsAt = 0;
    int flagsAt = -1;       // Visual FoxPro's field flags (bit 1: a hidden system field)
    int offsetAt = -1;      // Visual FoxPro's offset of the field in the record
    // Character fields longer than 255 keep the high byte of their length
    // in the decimals byte (FoxPro, Clipper and the other 32-byte layouts).
    bool longCharacters = false;
};

TableLayout layoutOf(uint8_t version)
{
    switch (version) {
    // Visual FoxPro: the dBASE III descriptors with field flags; a 263-byte
    // back link follows the terminator (inside the header size).
    case 0x30:
    case 0x31:
    case 0x32: return {32, 32, 11, 11, 16, 17, 18, 12, true};
    // dBASE 7: a 68-byte header (language driver name) and 48-byte descriptors.
    case 0x04:
    case 0x8C: return {68, 48, 32, 32, 33, 34, -1, -1, false};
    default: break;
    }
    // FoxBASE, and the dBASE III and IV family with FoxPro 2 and FoxBASE+.
    if (version == 0x02 || (version & 0x07) == 3 || version == 0xF5)
        return {32, 32, 11, 11, 16, 17, -1, -1, true};
    return {};
}

bool supportedVersion(uint8_t v) { return layoutOf(v).descriptorSize != 0; }

// Where the records begin in a table whose header (`header`, the header
// size's bytes) is followed by the byte `next` (0 at the end of the file):
// right after the header, or right after the terminator where the header's
// size leaves it out (the descriptors run to the header's last byte and the
// terminator follows). `terminated` tells whether the descriptors end on a
// terminator at all.
struct RecordsStart {
    qint64 at = 0;
    bool terminated = false;
};
RecordsStart recordsStart(const QByteArray& header, const TableLayout& layout, char next)
{
    for (qsizetype pos = layout.descriptorsAt; pos < header.size(); pos += layout.descriptorSize)
        if (header.at(pos) == '\r')
            return {header.size(), true};
    return next == '\r' ? RecordsStart{header.size() + 1, true} : RecordsStart{header.size(), false};
}

// A number as dBASE stores it: optional sign, digits, one point.
bool parseNumber(const QByteArray& text, double* out)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (ok)
        *out = v;
    return ok;
}

// Eight digits yyyymmdd.
QDate parseDate(const QByteArray& text)
{
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return QDate(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
}

// A logical field's text: T, Y or S is true, F or N false, in either case;
// any other text ('?' for unknown among them) holds no value.
std::optional<bool> parseLogical(const QByteArray& text)
{
    if (text.size() != 1)
        return std::nullopt;
    switch (text.at(0)) {
    case 'T': case 't': case 'Y': case 'y': case 'S': case 's': return true;
    case 'F': case 'f': case 'N': case 'n': return false;
    default: return std::nullopt;
    }
}

// What a numeric field holds in place of a number: the asterisks dBASE and
// Clipper store for a number too wide for the field, or a lone sign or point.
bool isNumberMark(const QByteArray& text)
{
    return (!text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '*'; })) ||
           text == "-" || text == "+" || text == ".";
}

// What the trimmed text of a numeric, date or logical field holds: a value
// of the field's type, nothing (blanks, the empty date, an unknown logical),
// a numeric field's mark in place of a number, or text that is no value of
// its type.
enum class Holds { Value, Nothing, Mark, Wrong };
bool isTyped(char type) { return type == 'N' || type == 'F' || type == 'D' || type == 'L'; }
Holds holds(char type, const QByteArray& text)
{
    if (text.isEmpty())
        return Holds::Nothing;
    double number = 0;
    switch (type) {
    case 'N':
    case 'F': return parseNumber(text, &number) ? Holds::Value : isNumberMark(text) ? Holds::Mark : Holds::Wrong;
    case 'D': return text == "00000000" ? Holds::Nothing : parseDate(text).isValid() ? Holds::Value : Holds::Wrong;
    case 'L': return text == "?" ? Holds::Nothing : parseLogical(text) ? Holds::Value : Holds::Wrong;
    default: return Holds::Value;
    }
}

void copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        fail(QStringLiteral("Cannot copy %1 to %2.").arg(from, to));
}

} // namespace

TDBFDataSet::TDBFDataSet() = default;

TDBFDataSet::~TDBFDataSet() { CloseQuietly(); }

codepage::CodePage TDBFDataSet::CodePageForDriver(uint8_t driver)
{
    using codepage::CodePage;
    switch (driver) {
    // US and western European OEM drivers on code page 437
    case 0x01: case 0x09: case 0x0B: case 0x0D: case 0x0F: case 0x11:
    case 0x15: case 0x18: case 0x19: case 0x1B:
        return CodePage::Oem437;
    // international OEM drivers on code page 850
    case 0x02: case 0x0A: case 0x0E: case 0x10: case 0x12: case 0x14:
    case 0x16: case 0x1A: case 0x1D: case 0x25: case 0x37:
        return CodePage::Oem850;
    default:
        // 0 (unset), 0x03 and 0x57..0x59 name the Windows ANSI page.
        return CodePage::Ansi1252;
    }
}

QString TDBFDataSet::DecodeText(const QByteArray& bytes) const { return codepage::decode(bytes, m_codePage); }
QByteArray TDBFDataSet::EncodeText(const QString& text) const { return codepage::encode(text, m_codePage); }

// ---------------------------------------------------------------------------
// Opening and closing

void TDBFDataSet::InternalOpen()
{
    const QIODevice::OpenMode mode = (m_readOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite) | QIODevice::Unbuffered;
    QString why;
    bool missing = false;
    if (m_tableName.isEmpty() || !openRegularFile(m_file, m_tableName, mode, &why, &missing))
        fail(m_tableName.isEmpty() || missing ? QStringLiteral("Open: Table file not found") : why);
    try {
        const qint64 fileSize = m_file.size();
        const QByteArray head = m_file.read(kHeaderSize);
        if (head.size() < kHeaderSize)
            fail(kMsgInvalid);
        const uint8_t version = le::u8(head.constData());
        const TableLayout layout = layoutOf(version);
        const QString unsupported =
            QStringLiteral("Open: Unsupported table version (0x%1).").arg(version, 2, 16, QLatin1Char('0'));
        if (layout.descriptorSize == 0)
            fail(unsupported);
        const qint64 headerCount = le::u32(head.constData() + 4);
        const qint64 headerSize = le::u16(head.constData() + 8);
        const int recordSize = le::u16(head.constData() + 10);
        // The terminator after the descriptors may lie beyond the header's size.
        if (headerSize < layout.descriptorsAt + layout.descriptorSize || headerSize > fileSize || recordSize < 2)
            // Version 2 is also dBASE II, whose header is laid out otherwise.
            fail(version == 0x02 ? unsupported : kMsgInvalid);
        const QByteArray rest = m_file.read(headerSize - kHeaderSize);
        if (rest.size() != headerSize - kHeaderSize)
            fail(kMsgInvalid);
        const QByteArray desc = rest.mid(layout.descriptorsAt - kHeaderSize);
        char next = 0;
        if (headerSize < fileSize && !m_file.getChar(&next))
            fail(kMsgInvalid);
        const RecordsStart records = recordsStart(head + rest, layout, next);
        const qint64 dataStart = records.at;

        // The descriptors up to the terminator (or the header's end).
        std::vector<const char*> descriptors;
        for (qsizetype pos = 0; pos < desc.size() && desc.at(pos) != '\r'; pos += layout.descriptorSize) {
            if (pos + layout.descriptorSize > desc.size())
                fail(kMsgInvalid);
            descriptors.push_back(desc.constData() + pos);
        }
        // The fields with their lengths and places in the record; with
        // `longCharacters` a character field's decimals byte is taken as the
        // high byte of its length.
        const auto placed = [&](bool longCharacters) {
            Reading all;
            int offset = 1;
            for (const char* p : descriptors) {
                Field f;
                f.type = p[layout.typeAt];
                f.length = le::u8(p + layout.lengthAt);
                f.decimals = le::u8(p + layout.decimalsAt);
                if (f.type == 'C' && longCharacters) {
                    f.length |= f.decimals << 8;
                    f.decimals = 0;
                }
                // Where the table records the field's place, it is taken (0:
                // not recorded); else the field follows the one before it.
                const qint64 stored = layout.offsetAt >= 0 ? le::u32(p + layout.offsetAt) : 0;
                f.offset = stored > 0 ? static_cast<int>(std::min<qint64>(stored, recordSize)) : offset;
                offset = f.offset + f.length;
                all.push_back(f);
            }
            return all;
        };
        const auto fitRecord = [&](const Reading& all) {
            return std::all_of(all.begin(), all.end(),
                               [&](const Field& f) { return f.offset + f.length <= recordSize; });
        };
        // The fields in the order of their places in the record.
        const auto byOffset = [](Reading all) {
            std::sort(all.begin(), all.end(), [](const Field& a, const Field& b) { return a.offset < b.offset; });
            return all;
        };
        // Whether the fields lie apart in the record, none reaching into
        // another.
        const auto apart = [&](const Reading& all) {
            int end = 1;
            for (const Field& f : byOffset(all)) {
                if (f.offset < end)
                    return false;
                end = f.offset + f.length;
            }
            return true;
        };
        // Whether the fields fill the record after its flag byte exactly,
        // side by side, as a writer lays out the record it sizes.
        const auto fillRecord = [&](const Reading& all) {
            qint64 end = 1;
            for (const Field& f : byOffset(all)) {
                if (f.offset != end)
                    return false;
                end += f.length;
            }
            return end == recordSize;
        };
        // The length byte alone is a field's length (tables keep other
        // numbers in a character field's decimals byte too); the long
        // reading is a second candidate where it differs, fits the record
        // and keeps its fields apart.
        Reading readings[2] = {placed(false), {}};
        if (!fitRecord(readings[0]))
            fail(kMsgInvalid);
        if (layout.longCharacters) {
            Reading longer = placed(true);
            if (longer != readings[0] && fitRecord(longer) && apart(longer))
                readings[1] = std::move(longer);
        }
        const bool twoReadings = !readings[1].empty();
        const bool fills[2] = {fillRecord(readings[0]), twoReadings && fillRecord(readings[1])};

        // Descriptors that end on no terminator may be cut short by a header
        // size too small for them: the table is read only where the fields
        // fill the record or the header's records fill the file after them.
        if (!records.terminated) {
            const qint64 after = fileSize - dataStart;
            const qint64 expected = headerCount * recordSize;
            const bool fillsFile = after == expected || after == expected + 1; // with or without the end mark
            if (!fillsFile && !fills[0] && !fills[1])
                fail(kMsgInvalid);
        }

        // Records actually present, bounded by the header's count; the live
        // ones are indexed, and weigh the two readings where there are two.
        const qint64 total = std::min(headerCount, std::max<qint64>(0, fileSize - dataStart) / recordSize);
        std::vector<uint32_t> live;
        Evidence evidence;
        const qint64 perChunk = std::max<qint64>(1, kChunkBytes / recordSize);
        QByteArray chunk;
        for (qint64 first = 0; first < total; first += perChunk) {
            const qint64 n = std::min(perChunk, total - first);
            chunk.resize(n * recordSize);
            if (!m_file.seek(dataStart + first * recordSize) || m_file.read(chunk.data(), chunk.size()) != chunk.size())
                fail(kMsgInvalid);
            for (qint64 i = 0; i < n; ++i) {
                const char* record = chunk.constData() + i * recordSize;
                if (*record == '*')
                    continue;
                live.push_back(static_cast<uint32_t>(first + i));
                if (twoReadings)
                    evidence.Weigh(readings, record);
            }
        }

        // Between two readings: one whose typed fields hold text of another
        // type is ruled out, and so is one whose numeric fields hold marks in
        // place of numbers where its fields do not fill the record (a reading
        // that fills it finds such marks where the writer put them);
        // readings that read every record alike are the same; else the one
        // whose fields fill the record, else the one whose typed fields hold
        // values where the other's are empty. Where nothing decides, the
        // table cannot be read with confidence.
        size_t chosen = 0;
        if (twoReadings) {
            const bool ruledOut[2] = {evidence.wrong[0] || (evidence.marked[0] && !fills[0]),
                                      evidence.wrong[1] || (evidence.marked[1] && !fills[1])};
            if (ruledOut[0] != ruledOut[1])
                chosen = ruledOut[0] ? 1 : 0;
            else if (ruledOut[0])
                fail(kMsgInvalid);
            else if (!evidence.differ)
                chosen = 0;
            else if (fills[0] != fills[1])
                chosen = fills[0] ? 0 : 1;
            else if (evidence.emptier[0] != evidence.emptier[1])
                chosen = evidence.emptier[0] ? 1 : 0;
            else
                fail(kMsgInvalid);
        }
        const Reading& candidates = readings[chosen];

        QList<TFieldDef> defs;
        std::vector<Field> fields;
        const codepage::CodePage cp = CodePageForDriver(le::u8(head.constData() + 29));
        for (size_t i = 0; i < descriptors.size(); ++i) {
            const char* p = descriptors[i];
            const Field& f = candidates[i];
            // Visual FoxPro's system fields (the null flags) are no data.
            if (layout.flagsAt >= 0 && (le::u8(p + layout.flagsAt) & 0x01) != 0)
                continue;
            TFieldDef d;
            d.Name = codepage::decode(le::cstr(p, layout.nameSize), cp);
            switch (f.type) {
            case 'C':
                d.DataType = TFieldType::ftString;
                d.Size = f.length;
                break;
            case 'N':
            case 'F':
                d.DataType = TFieldType::ftFloat;
                d.Precision = f.decimals;
                if (f.decimals > 0)
                    d.DisplayFormat = QStringLiteral("0.") + QString(f.decimals, QLatin1Char('0'));
                break;
            case 'L': d.DataType = TFieldType::ftBoolean; break;
            case 'D': d.DataType = TFieldType::ftDate; break;
            default: d.DataType = TFieldType::ftUnknown; break;
            }
            fields.push_back(f);
            defs << d;
        }
        // The header's record size holds every field (checked above).
        if (fields.empty())
            fail(kMsgInvalid);

        FieldDefs = defs;
        m_fields = std::move(fields);
        m_codePage = cp;
        m_dataStart = dataStart;
        m_recordSize = recordSize;
        m_total = total;
        m_live = std::move(live);
        m_cur = -1;
        m_buf = QByteArray(recordSize, ' ');
    } catch (...) {
        m_file.close();
        throw;
    }
}

void TDBFDataSet::Evidence::Weigh(const Reading (&readings)[2], const char* record)
{
    const auto text = [record](const Field& f) {
        const char* p = record + f.offset;
        return f.type == 'C' ? trimmed(le::cstr(p, f.length)) : trimmed(p, f.length);
    };
    for (size_t i = 0; i < readings[0].size(); ++i) {
        const Field& a = readings[0][i];
        const Field& b = readings[1][i];
        if (a == b)
            continue;
        const QByteArray ta = text(a), tb = text(b);
        if (ta == tb)
            continue;
        differ = true;
        if (!isTyped(a.type))
            continue;
        const Holds ha = holds(a.type, ta), hb = holds(b.type, tb);
        wrong[0] = wrong[0] || ha == Holds::Wrong;
        wrong[1] = wrong[1] || hb == Holds::Wrong;
        marked[0] = marked[0] || ha == Holds::Mark;
        marked[1] = marked[1] || hb == Holds::Mark;
        emptier[0] = emptier[0] || (ha == Holds::Nothing && hb == Holds::Value);
        emptier[1] = emptier[1] || (hb == Holds::Nothing && ha == Holds::Value);
    }
}

void TDBFDataSet::InternalClose()
{
    m_file.close();
    m_live.clear();
    m_live.shrink_to_fit();
    m_cur = -1;
}

// ---------------------------------------------------------------------------
// Navigation

bool TDBFDataSet::ReadRecord(qint64 index, QByteArray& out)
{
    if (index < 0 || index >= m_total)
        return false;
    out.resize(m_recordSize);
    return m_file.seek(m_dataStart + index * m_recordSize) && m_file.read(out.data(), m_recordSize) == m_recordSize;
}

void TDBFDataSet::InternalFirst() { m_cur = -1; }
void TDBFDataSet::InternalLast() { m_cur = m_total; }

TDataSet::TGetResult TDBFDataSet::GetRecord(TGetMode mode, bool doCheck)
{
    QByteArray rec;
    if (mode == TGetMode::gmCurrent) {
        if (!ReadRecord(m_cur, rec) || rec.at(0) == '*') {
            if (doCheck)
                fail(QStringLiteral("GetRecord: Invalid record"));
            return TGetResult::grError;
        }
        m_buf = rec;
        return TGetResult::grOK;
    }
    // Moves to the record at `index` when it is live and passes the filter
    // (grOK); grError when it cannot be read; nothing when navigation goes on
    // past it.
    const auto visit = [&](uint32_t index) -> std::optional<TGetResult> {
        if (!ReadRecord(index, rec)) {
            if (doCheck)
                fail(QStringLiteral("GetRecord: Invalid record"));
            return TGetResult::grError;
        }
        if (rec.at(0) == '*' || (Filtered && !PassesFilter(rec)))
            return std::nullopt;
        m_cur = index;
        m_buf = rec;
        return TGetResult::grOK;
    };
    if (mode == TGetMode::gmNext) {
        auto it = m_cur < 0 ? m_live.begin()
                            : std::upper_bound(m_live.begin(), m_live.end(), static_cast<uint32_t>(m_cur));
        for (; it != m_live.end(); ++it)
            if (const std::optional<TGetResult> result = visit(*it))
                return *result;
        return TGetResult::grEOF;
    }
    if (m_cur <= 0)
        return TGetResult::grBOF;
    auto it = std::lower_bound(m_live.begin(), m_live.end(), static_cast<uint32_t>(std::min(m_cur, m_total)));
    while (it != m_live.begin()) {
        --it;
        if (const std::optional<TGetResult> result = visit(*it))
            return *result;
    }
    return TGetResult::grBOF;
}

qint64 TDBFDataSet::GetRecordCount() { return static_cast<qint64>(m_live.size()); }

int TDBFDataSet::GetRecNo() { return HasCurrentRecord() && m_cur >= 0 ? int(m_cur + 1) : 1; }

bool TDBFDataSet::InternalSetRecNo(int value)
{
    if (value < 1 || value > m_total)
        return false;
    if (!std::binary_search(m_live.begin(), m_live.end(), static_cast<uint32_t>(value - 1)))
        return false;
    m_cur = value - 1;
    return true;
}

qint64 TDBFDataSet::InternalGetBookmark() { return m_cur; }

void TDBFDataSet::InternalGotoBookmark(qint64 bookmark)
{
    if (bookmark < 0 || bookmark >= m_total)
        fail(QStringLiteral("Bookmark %1 not found").arg(bookmark));
    m_cur = bookmark;
}

bool TDBFDataSet::InternalMoveToOrdinal(qint64 ordinal)
{
    // A filter decides record by record; without one the index has them all.
    if (Filtered || m_live.empty())
        return false;
    m_cur = m_live[static_cast<size_t>(std::clamp<qint64>(ordinal, 0, qint64(m_live.size()) - 1))];
    return true;
}

// ---------------------------------------------------------------------------
// Field values

QVariant TDBFDataSet::GetFieldValue(int field)
{
    const Field& f = m_fields[static_cast<size_t>(field)];
    const char* p = m_buf.constData() + f.offset;
    switch (f.type) {
    case 'C': return trimmed(le::cstr(p, f.length));
    case 'N':
    case 'F': {
        const QByteArray text = trimmed(p, f.length);
        if (text.isEmpty())
            return {};
        double v = 0;
        // A malformed number reads as its text.
        return parseNumber(text, &v) ? QVariant(v) : QVariant(text);
    }
    case 'D': {
        const QByteArray text = trimmed(p, f.length);
        if (text.isEmpty() || text == "00000000")
            return {};
        const QDate d = parseDate(text);
        return d.isValid() ? QVariant(d) : QVariant(text);
    }
    case 'L': {
        const std::optional<bool> v = parseLogical(trimmed(p, f.length));
        return v ? QVariant(*v) : QVariant();
    }
    default:
        // Memo and other kinds have no value here.
        return {};
    }
}

void TDBFDataSet::SetFieldValueInternal(int field, const QVariant& value)
{
    const Field& f = m_fields[static_cast<size_t>(field)];
    char* p = m_buf.data() + f.offset;
    QByteArray text;
    if (value.isValid()) {
        switch (f.type) {
        case 'C': {
            const QByteArray b = value.toByteArray();
            text = trimmed(le::cstr(b.constData(), static_cast<int>(b.size()))).left(f.length);
            break;
        }
        case 'N':
        case 'F': {
            text = QByteArray::number(value.toDouble(), 'f', f.decimals);
            if (text.size() > f.length)
                fail(QStringLiteral("The value %1 does not fit field %2.").arg(QString::fromLatin1(text), FieldDefs[field].Name));
            text = QByteArray(f.length - text.size(), ' ') + text;
            break;
        }
        case 'D': text = value.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1().left(f.length); break;
        case 'L': text = value.toBool() ? "T" : "F"; break;
        default: fail(QStringLiteral("Field %1 cannot be written.").arg(FieldDefs[field].Name));
        }
    }
    // Fields are blank-padded.
    std::memset(p, ' ', static_cast<size_t>(f.length));
    std::memcpy(p, text.constData(), static_cast<size_t>(std::min<qsizetype>(text.size(), f.length)));
}

// ---------------------------------------------------------------------------
// Changes

void TDBFDataSet::CheckCanModify()
{
    if (m_readOnly)
        fail(QStringLiteral("Dataset must be opened for read/write to add or change records."));
}

void TDBFDataSet::InternalInitRecord() { m_buf = QByteArray(m_recordSize, ' '); }

void TDBFDataSet::WriteRecord(qint64 index, const QByteArray& record)
{
    if (!m_file.seek(m_dataStart + index * m_recordSize) || m_file.write(record) != record.size())
        fail(QStringLiteral("Cannot write the table file %1.").arg(m_tableName));
}

void TDBFDataSet::InternalPost()
{
    CheckCanModify();
    if (State() == TDataSetState::dsEdit) {
        WriteRecord(m_cur, m_buf);
        return;
    }
    AppendNew();
}

void TDBFDataSet::InternalAddRecord(bool)
{
    CheckCanModify();
    AppendNew();
}

void TDBFDataSet::AppendNew()
{
    const qint64 index = m_total;
    if (index >= qint64(UINT32_MAX))
        fail(QStringLiteral("The table is full."));
    m_buf[0] = ' ';
    // The record and the end-of-file mark after it, then the header's count.
    WriteRecord(index, m_buf + QByteArray(1, '\x1A'));
    char count[4];
    le::put32(count, static_cast<uint32_t>(index + 1));
    if (!m_file.seek(4) || m_file.write(count, 4) != 4 || !m_file.flush())
        fail(QStringLiteral("Cannot write the table file %1.").arg(m_tableName));
    m_total = index + 1;
    m_live.push_back(static_cast<uint32_t>(index));
    m_cur = index;
}

void TDBFDataSet::InternalDelete()
{
    CheckCanModify();
    QByteArray rec;
    if (!ReadRecord(m_cur, rec))
        fail(QStringLiteral("GetRecord: Invalid record"));
    rec[0] = '*';
    WriteRecord(m_cur, rec);
    auto it = std::lower_bound(m_live.begin(), m_live.end(), static_cast<uint32_t>(m_cur));
    if (it != m_live.end() && *it == m_cur)
        m_live.erase(it);
}

// ---------------------------------------------------------------------------
// Filter

bool TDBFDataSet::PassesFilter(const QByteArray& record) const
{
    const QString& f = Filter;
    qsizetype op = f.indexOf(QLatin1Char('>'));
    if (op < 0)
        op = f.indexOf(QLatin1Char('<'));
    if (op < 0)
        op = f.indexOf(QLatin1Char('='));
    if (op < 0)
        return true;
    const int field = FindField(trimmed(f.left(op)));
    if (field < 0)
        return true;
    QString oper = f.mid(op, 1);
    if ((oper == QLatin1String(">") || oper == QLatin1String("<")) && f.mid(op + 1, 1) == QLatin1String("="))
        oper += QLatin1Char('=');
    const qsizetype restAt = op + oper.size();

    const Field& fd = m_fields[static_cast<size_t>(field)];
    const QByteArray mine = trimmed(le::cstr(record.constData() + fd.offset, fd.length));

    int cmp = 0;
    switch (fd.type) {
    case 'C': {
        QString value;
        if (oper.size() == 1) {
            // One delimiter character is skipped; the last character of the
            // text closes the value.
            value = trimmed(f.mid(restAt + 1, f.size() - (restAt + 1) - 1));
        } else {
            value = trimmed(f.mid(restAt, f.size() - restAt - 1)).mid(1);
        }
        const QByteArray theirs = EncodeText(value);
        const int c = std::memcmp(mine.constData(), theirs.constData(),
                                  static_cast<size_t>(std::min(mine.size(), theirs.size())));
        cmp = c != 0 ? c : (mine.size() < theirs.size() ? -1 : mine.size() > theirs.size() ? 1 : 0);
        break;
    }
    case 'N':
    case 'F': {
        double a = 0, b = 0;
        if (!parseNumber(mine, &a) || !parseNumber(trimmed(f.mid(restAt)).toLatin1(), &b))
            return false;
        cmp = a < b ? -1 : a > b ? 1 : 0;
        break;
    }
    case 'D': {
        const QDate a = parseDate(mine.left(8));
        const QDate b = parseDate(trimmed(f.mid(restAt)).toLatin1().left(8));
        if (!a.isValid() || !b.isValid())
            return false;
        cmp = a < b ? -1 : a > b ? 1 : 0;
        break;
    }
    default: return false;
    }
    if (oper == QLatin1String("="))
        return cmp == 0;
    if (oper == QLatin1String(">"))
        return cmp > 0;
    if (oper == QLatin1String(">="))
        return cmp >= 0;
    if (oper == QLatin1String("<"))
        return cmp < 0;
    return cmp <= 0;
}

// ---------------------------------------------------------------------------
// Creating and packing

void TDBFDataSet::CreateTable()
{
    CheckInactive();
    if (m_tableName.isEmpty())
        fail(QStringLiteral("Table filename not specified."));
    if (m_readOnly)
        fail(QStringLiteral("Dataset must be opened for read/write to create a new table."));
    if (FieldDefs.isEmpty()) {
        for (const TPersistentField& f : PersistentFields)
            if (f.Kind == TFieldKind::fkData)
                FieldDefs << f.Def;
    }
    if (FieldDefs.isEmpty() || FieldDefs.size() > 1000)
        fail(QStringLiteral("CreateTable: A table has 1 to 1000 fields."));

    QByteArray descriptors;
    int recordSize = 1;
    for (const TFieldDef& d : FieldDefs) {
        char type = 'C';
        int length = 0, decimals = 0;
        switch (d.DataType) {
        case TFieldType::ftString: length = d.Size; break;
        case TFieldType::ftSmallint: type = 'N'; length = 6; break;
        case TFieldType::ftWord: type = 'N'; length = 5; break;
        case TFieldType::ftInteger: type = 'N'; length = 11; break;
        case TFieldType::ftFloat:
        case TFieldType::ftBCD:
            type = 'N';
            length = 20;
            decimals = d.Precision > 0 ? std::min(d.Precision, 15) : 6;
            break;
        case TFieldType::ftCurrency: type = 'N'; length = 20; decimals = 4; break;
        case TFieldType::ftBoolean: type = 'L'; length = 1; break;
        case TFieldType::ftDate: type = 'D'; length = 8; break;
        default: fail(QStringLiteral("CreateTable: Unsupported field type"));
        }
        if (length < 1 || length > 254)
            fail(QStringLiteral("CreateTable: Field %1 must be 1 to 254 characters long.").arg(d.Name));
        const QByteArray name = codepage::toAnsi(d.Name);
        if (name.isEmpty() || name.size() > 10)
            fail(QStringLiteral("CreateTable: Field name %1 must have 1 to 10 characters.").arg(d.Name));
        QByteArray desc(kDescriptorSize, '\0');
        std::memcpy(desc.data(), name.constData(), static_cast<size_t>(name.size()));
        desc[11] = type;
        le::put8(desc.data() + 16, static_cast<uint8_t>(length));
        le::put8(desc.data() + 17, static_cast<uint8_t>(decimals));
        descriptors += desc;
        recordSize += length;
    }
    if (recordSize > 65535)
        fail(QStringLiteral("CreateTable: Record too large."));

    QByteArray head(kHeaderSize, '\0');
    head[0] = 3;
    head[1] = 99;
    head[2] = 12;
    head[3] = 31;
    le::put16(head.data() + 8, static_cast<uint16_t>(kHeaderSize + descriptors.size() + 1));
    le::put16(head.data() + 10, static_cast<uint16_t>(recordSize));
    // The language driver of Windows-1252, the code page the names and text
    // of a new table are written in, so that other readers decode them alike.
    head[29] = 0x03;

    QSaveFile out(m_tableName);
    if (!out.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Cannot create the table file %1.").arg(m_tableName));
    out.write(head);
    out.write(descriptors);
    out.write("\r\x1A", 2);
    if (!commitWhole(out))
        fail(QStringLiteral("Cannot create the table file %1.").arg(m_tableName));
}

void TDBFDataSet::PackTable()
{
    if (Active())
        fail(QStringLiteral("Dataset must be closed before packing."));
    if (m_tableName.isEmpty())
        fail(QStringLiteral("Table name not specified."));
    if (!QFileInfo(m_tableName).isFile())
        fail(QStringLiteral("Table %1 does not exist.").arg(m_tableName));
    const QString oldName = m_tableName + QStringLiteral(".old");
    const QString newName = m_tableName + QStringLiteral(".new");
    copyFile(m_tableName, oldName);
    auto cleanup = [&]() {
        QFile::remove(newName);
        QFile::remove(oldName);
    };
    try {
        QFile in(oldName);
        if (!in.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Table %1 does not exist.").arg(m_tableName));
        const QByteArray head = in.read(kHeaderSize);
        if (head.size() < kHeaderSize || !supportedVersion(le::u8(head.constData())))
            fail(kMsgInvalid);
        const TableLayout layout = layoutOf(le::u8(head.constData()));
        const qint64 headerCount = le::u32(head.constData() + 4);
        const qint64 headerSize = le::u16(head.constData() + 8);
        const int recordSize = le::u16(head.constData() + 10);
        if (headerSize < kHeaderSize + 1 || headerSize > in.size() || recordSize < 1)
            fail(kMsgInvalid);
        QByteArray header = head + in.read(headerSize - kHeaderSize);
        if (header.size() != headerSize)
            fail(kMsgInvalid);
        // The header as far as the records, with a terminator the header's
        // size leaves out, so the packed table is read as this one is.
        char next = 0;
        if (headerSize < in.size() && !in.getChar(&next))
            fail(kMsgInvalid);
        if (recordsStart(header, layout, next).at > headerSize)
            header += next;
        if (!in.seek(header.size()))
            fail(kMsgInvalid);

        QSaveFile out(newName);
        if (!out.open(QIODevice::WriteOnly))
            fail(QStringLiteral("Cannot create the table file %1.").arg(newName));
        out.write(header);
        uint32_t kept = 0;
        QByteArray rec(recordSize, '\0');
        for (qint64 i = 0; i < headerCount && in.read(rec.data(), recordSize) == recordSize; ++i) {
            if (rec.at(0) != '*') {
                out.write(rec);
                ++kept;
            }
        }
        out.write("\x1A", 1);
        le::put32(header.data() + 4, kept);
        if (!out.seek(0) || out.write(header.left(kHeaderSize)) != kHeaderSize || !commitWhole(out))
            fail(QStringLiteral("Cannot create the table file %1.").arg(newName));
        if (std::rename(QFile::encodeName(newName).constData(), QFile::encodeName(m_tableName).constData()) != 0)
            fail(QStringLiteral("Cannot replace %1.").arg(m_tableName));
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
}
