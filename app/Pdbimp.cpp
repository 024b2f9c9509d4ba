/*
 * Reads a comma-separated text file into records, lets the user pair the file's columns with the
 * personal database's fields, and appends one table record per data line. Bytes pass through
 * DecodeImportText and then SplitCommaRecords, which cuts them into CommaRecords that carry their
 * starting line; the first record supplies the column names. The dialog keeps three lists
 * (unpaired fields, unpaired columns and pairs) and moves entries between them, coding each pair
 * as field × 1000 + column. On Import the file is read again, and the pair codes drive
 * ImportCommaRecords, whose ImportSummary decides whether a warning appears before the dialog
 * closes.
 */
#include "Pdbimp.h"

#include "Help.h"
#include "Bindata.h"
#include "Codepage.h"
#include "Datareader.h"
#include "Openfile.h"
#include "Pdb.h"
#include "Prompter.h"
#include "Unstorable.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Files larger than this are not read.
constexpr qint64 kMaxImportBytes = qint64(256) << 20;

// The value stored here depends on the list: FixedFieldList holds a field index, FieldList a
// column index, and ResultList the pair code field × 1000 + column, e.g. 3007 for field 3 and
// column 7.
constexpr int kIndexRole = Qt::UserRole;     // a list entry's index or code
// Set on column entries and on pairs, so a removed pair can rebuild its column entry with the same
// shown name, including generated names such as "Column 4".
constexpr int kNameRole = Qt::UserRole + 1;  // a column's name

// Builds a pair's label from the field's title and the column's shown name: title T and column C
// give "T=C". `field` must index kPdbFields.
QString pairText(int field, const QString& column)
{
    return QString::fromLatin1(kPdbFields[static_cast<size_t>(field)].Title) + QLatin1Char('=') + column;
}

// Puts `item` into `list` before the first entry with a larger index, and
// selects it.
void insertInPlace(QListWidget* list, QListWidgetItem* item)
{
    const int index = item->data(kIndexRole).toInt();
    // The scan stops at the first entry whose index is not smaller. With entries 1, 4 and 6, an
    // item with index 5 goes in at row 2, which restores the list's original order.
    int row = 0;
    while (row < list->count() && list->item(row)->data(kIndexRole).toInt() < index)
        ++row;
    list->insertItem(row, item);
    list->setCurrentItem(item);
}

// Takes the selected entry out of `list` and selects the one that takes its place.
QListWidgetItem* takeSelected(QListWidget* list)
{
    // Callers check currentItem first, because currentRow is -1 when nothing is current.
    const int row = list->currentRow();
    // takeItem hands ownership to the caller, who must delete the item or put it in another list.
    QListWidgetItem* item = list->takeItem(row);
    // The next entry moves up into the freed row, so that row stays selected; when the last row
    // was taken, the new last row is chosen instead. An emptied list gets no selection.
    if (list->count() > 0)
        list->setCurrentRow(std::min(row, list->count() - 1));
    return item;
}

} // namespace

QString DecodeImportText(const QByteArray& bytes)
{
    // As merge data is read; text that comes decomposed ("e" and a combining
    // accent) is composed, so that the letters the table holds stay letters.
    if (!IsUtf8Text(bytes))
        return codepage::fromAnsi(bytes);
    // Without this, a leading UTF-8 byte-order mark would decode to U+FEFF and stick to the first
    // column's name.
    const QByteArray b = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // Composition turns "e" plus a combining acute into the single "é", which Windows-1252 can
    // store; the bare combining mark would not be storable.
    return QString::fromUtf8(b).normalized(QString::NormalizationForm_C);
}

QList<CommaRecord> SplitCommaRecords(const QString& text)
{
    // Finds where each record ends (a line end outside quotes) and leaves
    // the values to the comma-text splitter.
    const QByteArray b = text.toUtf8();
    // Scanning UTF-8 bytes works because quote, comma, CR and LF bytes never occur inside a
    // multibyte UTF-8 sequence. Each record's slice is decoded back to text below.
    const qsizetype n = b.size();
    QList<CommaRecord> records;
    qsizetype i = 0;
    // Lines count from 1 and include line ends inside quoted values, so each record's Line matches
    // the line number an editor shows.
    int line = 1;
    while (i < n) {
        const qsizetype start = i;
        const int startLine = line;
        // valueStart stays true after a comma and across leading blanks, because a quote opens a
        // quoted value only there. A quote in the middle of a value is an ordinary character.
        bool valueStart = true;
        bool quoted = false;
        for (; i < n; ++i) {
            const char c = b[i];
            if (quoted) {
                if (c == '"') {
                    // Two quotes inside quotes stand for one, so the second is skipped and quoting
                    // goes on; a single quote closes the value.
                    if (i + 1 < n && b[i + 1] == '"')
                        ++i;
                    else
                        quoted = false;
                } else if (c == '\n' || (c == '\r' && !(i + 1 < n && b[i + 1] == '\n'))) {
                    // A CRLF inside quotes counts once, at its LF; a lone CR or a lone LF each
                    // counts on its own.
                    ++line;
                }
                continue;
            }
            // An unquoted CR or LF ends the record. i stays on it so the break can be skipped
            // below.
            if (c == '\r' || c == '\n')
                break;
            if (c == ',') {
                valueStart = true;
            } else if (c == '"' && valueStart) {
                quoted = true;
                valueStart = false;
            } else if (c != ' ' && c != '\t') {
                valueStart = false;
            }
        }
        const qsizetype end = i;
        if (i < n) {
            i += (b[i] == '\r' && i + 1 < n && b[i + 1] == '\n') ? 2 : 1;
            ++line;
        }
        // fromRawData wraps the slice without copying; the slice stays valid because b outlives
        // the call.
        const QList<QByteArray> values = SplitCommaText(QByteArray::fromRawData(b.constData() + start, end - start));
        // A line with no values is dropped, but its line end was already counted, so later records
        // keep their true numbers.
        if (values.isEmpty())
            continue; // a blank line
        CommaRecord record;
        record.Line = startLine;
        for (const QByteArray& v : values) {
            QString value = QString::fromUtf8(v);
            // Line ends in a value all become CRLF, matching what "|" becomes on import. An
            // existing CRLF is first reduced to LF so it is not doubled: "x\ry\nz" becomes
            // "x\r\ny\r\nz".
            value.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
            record.Values << value.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        }
        records << record;
    }
    return records;
}

ImportSummary ImportCommaRecords(TBinaryDataSet& table, const QList<CommaRecord>& records, const QList<int>& codes,
                                 const std::function<void(int line)>& onFailure)
{
    ImportSummary summary;
    // Starts at 1 because the first record holds the column names and is never imported.
    for (qsizetype r = 1; r < records.size(); ++r) {
        const CommaRecord& record = records[r];
        try {
            // One slot per table field; fields without a pair stay as null QVariants.
            QVariantList values(table.FieldCount());
            // Counts and characters are gathered in locals and added to the summary only after
            // AppendRecord succeeds. A skipped record therefore changes nothing but SkippedLines.
            int cut = 0;
            int replaced = 0;
            QString replacedCharacters = summary.Replaced;
            for (int code : codes) {
                // Decodes the pair code: 2007 gives field 2 and column 7.
                const int field = code / 1000;
                const int column = code % 1000;
                // A bad field index, or a record shorter than its mapped column, throws and skips
                // the whole record.
                if (field < 0 || field >= int(kPdbFields.size()))
                    throw EDatabaseError(QStringLiteral("Invalid field"));
                // The field's position in the table is found by name, so kPdbFields order and
                // table order are matched through FieldByName.
                const int target = table.FieldByName(QLatin1String(kPdbFields[static_cast<size_t>(field)].Name));
                if (column >= record.Values.size())
                    throw EDatabaseError(QStringLiteral("Column %1 missing").arg(column + 1));
                QString text = record.Values[column];
                // A "|" in a value becomes a line break, so "Main St|Apt 2" is stored as two
                // lines.
                text.replace(QLatin1Char('|'), QStringLiteral("\r\n"));
                // Characters Windows-1252 cannot hold count the value once and are merged into the
                // summary's set of such characters.
                const QString unstorable = codepage::unmappable1252(text);
                if (!unstorable.isEmpty()) {
                    ++replaced;
                    replacedCharacters = UnstorableCharacters({replacedCharacters, unstorable});
                }
                QByteArray bytes = codepage::toAnsi(text);
                // A stored string ends at its first zero byte.
                bytes.replace('\0', ' ');
                // The field's size is compared against the encoded byte count, not the character
                // count.
                const int size = table.FieldDefs[target].Size;
                if (bytes.size() > size) {
                    bytes.truncate(size);
                    // Cutting can split a CRLF, so the dangling CR is dropped: with size 5,
                    // "abcd\r\nef" becomes "abcd".
                    if (bytes.endsWith('\r'))
                        bytes.chop(1);
                    ++cut;
                }
                // If two codes name the same field, the later code's value wins.
                values[target] = bytes;
            }
            // A std::exception thrown anywhere from building the values to appending lands in the
            // catch below.
            table.AppendRecord(values);
            summary.CutValues += cut;
            summary.ReplacedValues += replaced;
            summary.Replaced = replacedCharacters;
            ++summary.Added;
        } catch (const std::exception&) {
            summary.SkippedLines << record.Line;
            if (onFailure)
                onFailure(record.Line);
        }
    }
    return summary;
}

// ---------------------------------------------------------------------------
// The dialog

TPDBImportForm::TPDBImportForm(QWidget* owner, TBinaryDataSet& table) : QDialog(owner), m_table(table)
{
    setObjectName(QStringLiteral("PDBImportForm"));
    setWindowTitle(QStringLiteral("Import"));
    // Sets a widget's object name and returns the widget, so creating and naming fit in one
    // assignment.
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };

    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("STEP 1:  Choose the file to import.")));
    auto* fileRow = new QHBoxLayout;
    FileNameEdit = named(new QLineEdit, "FileNameEdit");
    // The file is chosen with Browse...; its name is shown, not edited.
    FileNameEdit->setReadOnly(true);
    FileNameEdit->setFrame(false);
    FileNameEdit->setFocusPolicy(Qt::NoFocus);
    // The read-only box takes the window colour, so it reads as a label rather than an input.
    QPalette shown = FileNameEdit->palette();
    shown.setColor(QPalette::Base, shown.color(QPalette::Window));
    FileNameEdit->setPalette(shown);
    ChooseFileBtn = named(new QPushButton(QStringLiteral("&Browse...")), "ChooseFileBtn");
    // Turning off auto-default keeps Enter from pressing Browse... when that button has focus.
    ChooseFileBtn->setAutoDefault(false);
    fileRow->addWidget(FileNameEdit, 1);
    fileRow->addWidget(ChooseFileBtn);
    root->addLayout(fileRow);

    MatchPanel = named(new QWidget, "MatchPanel");
    auto* grid = new QGridLayout(MatchPanel);
    grid->setContentsMargins(0, 8, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("STEP 2:  Match the fields to import.")), 0, 0, 1, 4);
    auto* note = new QLabel(QStringLiteral("Select matching fields from the two lists below and click the Add "
                                           "button to mark the fields for importing."));
    note->setWordWrap(true);
    grid->addWidget(note, 1, 0, 1, 4);
    FixedFieldList = named(new QListWidget, "FixedFieldList");
    FieldList = named(new QListWidget, "FieldList");
    ResultList = named(new QListWidget, "ResultList");
    for (QListWidget* l : {FixedFieldList, FieldList, ResultList})
        l->setMinimumHeight(200);
    AddBtn = named(new QPushButton(QStringLiteral("&Add >>")), "AddBtn");
    RemoveBtn = named(new QPushButton(QStringLiteral("<< &Remove")), "RemoveBtn");
    for (QPushButton* b : {AddBtn, RemoveBtn})
        b->setAutoDefault(false);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AddBtn);
    buttons->addWidget(RemoveBtn);
    buttons->addStretch();
    grid->addWidget(FixedFieldList, 2, 0);
    grid->addWidget(FieldList, 2, 1);
    grid->addLayout(buttons, 2, 2);
    grid->addWidget(ResultList, 2, 3);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 3);
    // Hidden until ChooseFile has read a file and filled the lists.
    MatchPanel->setVisible(false);
    root->addWidget(MatchPanel, 1);

    auto* box = new QDialogButtonBox;
    // The box's own accepted and rejected signals stay unconnected. The buttons are wired directly
    // below, so Import runs OKBtnClick, which decides whether to accept.
    OKBtn = named(box->addButton(QStringLiteral("&Import"), QDialogButtonBox::AcceptRole), "OKBtn");
    CancelBtn = named(box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), "CancelBtn");
    HelpBtn = named(box->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole), "HelpBtn");
    help::SetHelpContext(this, help::PersonalDatabaseImport, HelpBtn);
    OKBtn->setEnabled(false);
    root->addWidget(box);

    connect(ChooseFileBtn, &QPushButton::clicked, this, &TPDBImportForm::ChooseFileBtnClick);
    connect(AddBtn, &QPushButton::clicked, this, &TPDBImportForm::AddBtnClick);
    connect(RemoveBtn, &QPushButton::clicked, this, &TPDBImportForm::RemoveBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TPDBImportForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Any selection change in the three lists rechecks which of Add, Remove and Import can be
    // pressed.
    for (QListWidget* l : {FixedFieldList, FieldList, ResultList})
        connect(l, &QListWidget::itemSelectionChanged, this, &TPDBImportForm::UpdateButtons);
    UpdateButtons();

    // The width is set to 680, and the height fits the file row and buttons while the match panel
    // is hidden. The dialog is then centred over the owner's window.
    resize(680, sizeHint().height());
    if (owner)
        move(owner->window()->geometry().center() - rect().center());
}

void TPDBImportForm::ChooseFileBtnClick()
{
    // An empty name means the user cancelled; the current file and its pairs stay.
    const QString name = Prompter::instance().openFileName(
        this, QStringLiteral("Import"), QString(),
        QStringLiteral("Text Files (*.txt);;Comma Seperated Values (*.csv)"));
    if (!name.isEmpty())
        ChooseFile(name);
}

bool TPDBImportForm::readFile(const QString& fileName, QList<CommaRecord>* records)
{
    QFile f;
    QString why;
    // Each failure tells the user and returns false without touching `records`.
    if (!openRegularFile(f, fileName, QIODevice::ReadOnly, &why)) {
        Prompter::error(this, QStringLiteral("Could not read %1.\n\n%2").arg(fileName, why));
        return false;
    }
    // The size is checked before readAll, so a file over the limit is never loaded into memory.
    if (f.size() > kMaxImportBytes) {
        Prompter::error(this, QStringLiteral("%1 is too large to import.").arg(fileName));
        return false;
    }
    const QByteArray bytes = f.readAll();
    // readAll returns no failure flag of its own, so the device's error state is checked after it.
    if (f.error() != QFileDevice::NoError) {
        Prompter::error(this, QStringLiteral("Could not read %1.").arg(fileName));
        return false;
    }
    *records = SplitCommaRecords(DecodeImportText(bytes));
    return true;
}

bool TPDBImportForm::ChooseFile(const QString& fileName)
{
    QList<CommaRecord> records;
    // The file is read before anything changes, so a failed read keeps the earlier file, its lists
    // and its pairs.
    if (!readFile(fileName, &records))
        return false;
    m_fileName = fileName;
    FileNameEdit->setText(fileName);
    FieldList->clear();
    FixedFieldList->clear();
    ResultList->clear();
    // The first record names the columns. An empty file gives an empty column list, and Import
    // then stays disabled.
    const QStringList columns = records.isEmpty() ? QStringList() : records.first().Values;
    // At most kMaxColumns columns are offered, so a column index always fits below 1000 in a pair
    // code.
    for (int c = 0; c < columns.size() && c < kMaxColumns; ++c) {
        // A blank header gets a name from its 1-based position: the third column becomes "Column
        // 3".
        const QString name = columns[c].isEmpty() ? QStringLiteral("Column %1").arg(c + 1) : columns[c];
        auto* item = new QListWidgetItem(name);
        item->setData(kIndexRole, c);
        item->setData(kNameRole, name);
        FieldList->addItem(item);
    }
    // Every field is offered again, in kPdbFields order, because the old pairs were cleared.
    for (int f = 0; f < int(kPdbFields.size()); ++f) {
        auto* item = new QListWidgetItem(QString::fromLatin1(kPdbFields[static_cast<size_t>(f)].Title));
        item->setData(kIndexRole, f);
        FixedFieldList->addItem(item);
    }
    if (FieldList->count() > 0)
        FieldList->setCurrentRow(0);
    FixedFieldList->setCurrentRow(0);
    UpdateButtons();
    // The panel is shown once, on the first file. The dialog then grows in height to make room and
    // never shrinks.
    if (!MatchPanel->isVisibleTo(this)) {
        MatchPanel->setVisible(true);
        resize(width(), std::max(height(), sizeHint().height()));
    }
    return true;
}

void TPDBImportForm::AddBtnClick()
{
    // Both a field and a column must be current; the button's enabled state alone is not relied
    // on.
    if (!FixedFieldList->currentItem() || !FieldList->currentItem())
        return;
    QListWidgetItem* field = takeSelected(FixedFieldList);
    QListWidgetItem* column = takeSelected(FieldList);
    // The indices are read before the taken items are deleted.
    const int f = field->data(kIndexRole).toInt();
    const int c = column->data(kIndexRole).toInt();
    auto* pair = new QListWidgetItem(pairText(f, column->data(kNameRole).toString()));
    // Field 2 with column 7 is coded 2007; ImportCommaRecords decodes it the same way.
    pair->setData(kIndexRole, f * 1000 + c);
    // The column's name rides on the pair, so RemoveBtnClick can restore the column entry.
    pair->setData(kNameRole, column->data(kNameRole));
    delete field;
    delete column;
    // Pairs are appended, not sorted, so Codes lists them in the order they were added.
    ResultList->addItem(pair);
    ResultList->setCurrentItem(pair);
    UpdateButtons();
}

void TPDBImportForm::RemoveBtnClick()
{
    if (!ResultList->currentItem())
        return;
    QListWidgetItem* pair = takeSelected(ResultList);
    // The code splits back into field (code / 1000) and column (code % 1000): 2007 returns field 2
    // and column 7 to their lists.
    const int code = pair->data(kIndexRole).toInt();
    const QString name = pair->data(kNameRole).toString();
    delete pair;
    auto* field = new QListWidgetItem(QString::fromLatin1(kPdbFields[static_cast<size_t>(code / 1000)].Title));
    field->setData(kIndexRole, code / 1000);
    // Both entries go back to their original positions, and each becomes the selection in its
    // list.
    insertInPlace(FixedFieldList, field);
    auto* column = new QListWidgetItem(name);
    column->setData(kIndexRole, code % 1000);
    column->setData(kNameRole, name);
    insertInPlace(FieldList, column);
    UpdateButtons();
}

void TPDBImportForm::UpdateButtons()
{
    // A current item is not always selected (a control-click can deselect it), so both conditions
    // are checked.
    AddBtn->setEnabled(FixedFieldList->currentItem() && FixedFieldList->currentItem()->isSelected()
                       && FieldList->currentItem() && FieldList->currentItem()->isSelected());
    RemoveBtn->setEnabled(ResultList->currentItem() && ResultList->currentItem()->isSelected());
    // Import needs a file that was read and at least one pair.
    OKBtn->setEnabled(!m_fileName.isEmpty() && ResultList->count() > 0);
}

QList<int> TPDBImportForm::Codes() const
{
    QList<int> codes;
    for (int i = 0; i < ResultList->count(); ++i)
        codes << ResultList->item(i)->data(kIndexRole).toInt();
    return codes;
}

void TPDBImportForm::OKBtnClick()
{
    // Repeats UpdateButtons' rule, so a direct call with nothing to import does nothing.
    if (m_fileName.isEmpty() || ResultList->count() == 0)
        return;
    QList<CommaRecord> records;
    // The file is read again here, so its present contents are imported. If the read fails, the
    // dialog stays open.
    if (!readFile(m_fileName, &records))
        return;
    // `told` is captured by reference; the callback runs only inside the ImportCommaRecords call
    // below.
    bool told = false;
    m_summary = ImportCommaRecords(m_table, records, Codes(), [&](int) {
        // One message for the first line that fails; the rest are counted.
        if (!told)
            Prompter::error(this, QStringLiteral("Exception on Import"));
        told = true;
    });
    const qsizetype skipped = m_summary.SkippedLines.size();
    // A single skipped line, with nothing cut or replaced, was already reported by the failure
    // message, so no summary is shown in that case.
    if (skipped > 1 || m_summary.CutValues > 0 || m_summary.ReplacedValues > 0) {
        QStringList parts;
        if (skipped > 0) {
            QStringList lines;
            // At most 20 line numbers are listed; a longer list ends with "...".
            for (qsizetype i = 0; i < skipped && i < 20; ++i)
                lines << QString::number(m_summary.SkippedLines[i]);
            if (skipped > 20)
                lines << QStringLiteral("...");
            parts << QStringLiteral("%1 line(s) of the file could not be imported and were skipped (line %2).")
                         .arg(skipped)
                         .arg(lines.join(QStringLiteral(", ")));
        }
        if (m_summary.CutValues > 0)
            parts << QStringLiteral("%1 value(s) were longer than their field and were shortened to fit.")
                         .arg(m_summary.CutValues);
        if (m_summary.ReplacedValues > 0)
            parts << QStringLiteral("%1 value(s) held characters the personal database cannot hold; they were "
                                    "stored as \"?\": %2")
                         .arg(m_summary.ReplacedValues)
                         .arg(UnstorableCharactersList(m_summary.Replaced));
        parts << QStringLiteral("%1 record(s) were imported.").arg(m_summary.Added);
        Prompter::warning(this, parts.join(QStringLiteral("\n\n")));
    }
    // The dialog closes even when records were skipped; Summary() still tells the caller what
    // happened.
    accept();
}
