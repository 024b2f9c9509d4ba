/*
 * Runs the personal database dialog over a table whose thirteen string fields come from
 * kPdbFields, with one editor per field, a navigator bar and import and export buttons. FormCreate
 * opens the table or offers to create it, copies the file to ".bak", then maps each editor to its
 * field in m_fieldIndex. showRecord fills the editors from the current record, and m_filling keeps
 * editorChanged from taking that as typing. Typing goes through editorChanged, which puts the
 * table in edit state and writes the field. postPending commits that edit before OK, import,
 * export and the Post button. Memos show "\n" breaks while the table stores "\r\n".
 */
#include "Pdb.h"

#include "Help.h"
#include "Codepage.h"
#include "Layouts.h"
#include "Openfile.h"
#include "Pdbimp.h"
#include "Prompter.h"
#include "Unstorable.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

// Entry order is the table's field order and also the order of Editors, m_fieldIndex, m_shownText
// and the export columns, so an index into any of those arrays is a position in this array.
const std::array<PdbField, 13> kPdbFields = {{
    {"FNAME", 50, "First Name:", "First Name", false},
    {"LNAME", 50, "Last Name:", "Last Name", false},
    {"COMPANY", 50, "Company:", "Company", false},
    {"TITLE", 50, "Title:", "Title", false},
    {"ADDRESS", 100, "Address:", "Address", true},
    {"RETADDRESS", 100, "Ret Address:", "Return Address", true},
    {"PHONE", 20, "Phone:", "Phone", false},
    {"FAX", 20, "FAX:", "Fax", false},
    {"EMAIL", 100, "Email:", "Email", false},
    {"USER1", 100, "User 1:", "User1", true},
    {"USER2", 100, "User 2:", "User2", true},
    {"USER3", 100, "User 3:", "User3", true},
    {"USER4", 100, "User 4:", "User4", true},
}};

namespace {

const char* const kTableFile = "Personal Data.dat";

// A quote inside the value is doubled, so a"b becomes "a""b".
QString quoted(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

// The bytes a text takes in the table, line breaks stored as "\r\n".
qsizetype storedSize(const QString& text) { return codepage::toAnsi(text).size(); }

// A memo's text as the table stores it, and back.
QString toStored(QString text)
{
    // Everything is first reduced to "\n" so that text already holding "\r\n" does not become
    // "\r\r\n": "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}
QString fromStored(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

} // namespace

QString PersonalDataFileName(const QString& folder)
{
    return QDir(folder).filePath(QLatin1String(kTableFile));
}

void CreatePersonalTable(TBinaryDataSet& table)
{
    // Earlier definitions are dropped so the table gets exactly the kPdbFields fields, each a
    // string of its listed size.
    table.FieldDefs.clear();
    for (const PdbField& f : kPdbFields)
        table.FieldDefs << TFieldDef(QLatin1String(f.Name), TFieldType::ftString, f.Size);
    table.CreateTable();
}

QByteArray ExportPersonalData(TBinaryDataSet& table)
{
    QStringList lines;
    QStringList titles;
    for (const PdbField& f : kPdbFields)
        titles << quoted(QLatin1String(f.Title));
    // The header has one blank after its second comma.
    lines << titles.mid(0, 2).join(QLatin1Char(',')) + QStringLiteral(", ") + titles.mid(2).join(QLatin1Char(','));
    for (table.First(); !table.Eof(); table.Next()) {
        QStringList values;
        for (const PdbField& f : kPdbFields) {
            // The field is looked up by name on every record. A field the table lacks exports as
            // "", so each line keeps one value per kPdbFields entry.
            const int field = table.FindField(QLatin1String(f.Name));
            QString v = field < 0 ? QString() : table.FieldAsString(field);
            if (f.MultiLine)
                v.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
            values << quoted(v);
        }
        lines << values.join(QLatin1Char(','));
    }
    table.First();
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// ---------------------------------------------------------------------------
// The dialog

TPDBForm::TPDBForm(QWidget* owner, const QString& folder)
    : QDialog(owner), m_fileName(PersonalDataFileName(folder.isEmpty() ? ProgramFolder() : folder))
{
    setObjectName(QStringLiteral("PDBForm"));
    setWindowTitle(QStringLiteral("Personal Database"));
    // Until FormCreate looks the fields up, every editor counts as having no field.
    m_fieldIndex.fill(-1);
    // The default runs the import dialog modally. The member can be replaced, and ImportBtnClick
    // only ever calls through it.
    ExecImport = [](TPDBImportForm& form) { form.exec(); };
    buildControls();
    FormCreate();
    resize(520, 560);
    // Centres the dialog on the owner's top-level window.
    if (owner)
        move(owner->window()->geometry().center() - rect().center());
}

TPDBForm::~TPDBForm() = default;

void TPDBForm::buildControls()
{
    auto named = [](auto* w, const QString& name) {
        w->setObjectName(name);
        return w;
    };
    auto* root = new QVBoxLayout(this);

    auto* nav = new QHBoxLayout;
    nav->setSpacing(0);
    const struct {
        const char* name;
        const char* glyph;
        const char* hint;
    } buttons[] = {
        {"FirstBtn", "|\u25C0", "First record"}, {"PriorBtn", "\u25C0", "Prior record"},
        {"NextBtn", "\u25B6", "Next record"},    {"LastBtn", "\u25B6|", "Last record"},
        {"InsertBtn", "+", "Insert record"},     {"DeleteBtn", "\u2212", "Delete record"},
        {"PostBtn", "\u2714", "Post edit"},      {"CancelEditBtn", "\u2716", "Cancel edit"},
    };
    // i is both the Navigator slot and the TNavigateBtn value sent to NavigatorClick, so the
    // buttons array must stay in the enum's order.
    for (int i = 0; i < 8; ++i) {
        auto* b = named(new QToolButton, QLatin1String(buttons[i].name));
        b->setText(QString::fromUtf8(buttons[i].glyph));
        b->setToolTip(QLatin1String(buttons[i].hint));
        b->setMinimumWidth(34);
        Navigator[static_cast<size_t>(i)] = b;
        nav->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, i] { NavigatorClick(static_cast<TNavigateBtn>(i)); });
    }
    nav->addStretch();
    ImportBtn = named(new QPushButton(QStringLiteral("&Import...")), QStringLiteral("ImportBtn"));
    ImportBtn->setToolTip(QStringLiteral("Import"));
    ExportBtn = named(new QPushButton(QStringLiteral("E&xport...")), QStringLiteral("ExportBtn"));
    ExportBtn->setToolTip(QStringLiteral("Export"));
    for (QPushButton* b : {ImportBtn, ExportBtn}) {
        // Keeps Import and Export from becoming the button that Enter presses when they have
        // focus.
        b->setAutoDefault(false);
        nav->addWidget(b);
    }
    root->addLayout(nav);

    ScrollBox = named(new QScrollArea, QStringLiteral("ScrollBox"));
    ScrollBox->setWidgetResizable(true);
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    for (size_t i = 0; i < kPdbFields.size(); ++i) {
        const PdbField& f = kPdbFields[i];
        const QString name = QLatin1String(f.Name) + QStringLiteral("Edit");
        QWidget* editor;
        if (f.MultiLine) {
            auto* memo = named(new QPlainTextEdit, name);
            // Tab moves on to the next field instead of typing a tab into the memo.
            memo->setTabChangesFocus(true);
            memo->setLineWrapMode(QPlainTextEdit::NoWrap);
            memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 4 + 10);
            // textChanged also fires on setPlainText, which is why showRecord and the size
            // rollback set m_filling. A line edit uses textEdited, which fires only for the user's
            // edits.
            connect(memo, &QPlainTextEdit::textChanged, this, [this, i] { editorChanged(int(i)); });
            editor = memo;
        } else {
            auto* edit = named(new QLineEdit, name);
            // This caps the number of characters, not the stored bytes that storedSize measures
            // for the memos.
            edit->setMaxLength(f.Size);
            connect(edit, &QLineEdit::textEdited, this, [this, i] { editorChanged(int(i)); });
            editor = edit;
        }
        Editors[i] = editor;
        auto* label = new QLabel(QLatin1String(f.Label));
        label->setBuddy(editor);
        form->addRow(label, editor);
    }
    ScrollBox->setWidget(page);
    root->addWidget(ScrollBox, 1);

    auto* box = new QDialogButtonBox;
    OkBtn = named(box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), QStringLiteral("OkBtn"));
    CancelBtn = named(box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole),
                      QStringLiteral("CancelBtn"));
    HelpBtn = named(box->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole), QStringLiteral("HelpBtn"));
    help::SetHelpContext(this, help::PersonalDatabase, HelpBtn);
    root->addWidget(box);
    connect(OkBtn, &QPushButton::clicked, this, &TPDBForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TPDBForm::reject);
    connect(ImportBtn, &QPushButton::clicked, this, &TPDBForm::ImportBtnClick);
    connect(ExportBtn, &QPushButton::clicked, this, &TPDBForm::ExportBtnClick);
}

void TPDBForm::FormCreate()
{
    Table.SetTableName(m_fileName);
    bool opened = false;
    // Any exception from Open counts as the table not opening.
    try {
        Table.Open();
        opened = true;
    } catch (const std::exception&) {
    }
    if (opened) {
        // The copy of the table as it was before the edits made in this dialog.
        // Replaced only once the new copy is whole.
        QFile in;
        // QSaveFile writes to a temporary file and replaces the ".bak" file only on commit, so a
        // failed copy leaves the earlier backup in place.
        QSaveFile out(m_fileName + QStringLiteral(".bak"));
        bool copied = openRegularFile(in, m_fileName, QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
        while (copied && !in.atEnd()) {
            // Copies in chunks of 1 MiB and stops at the first read error or short write.
            const QByteArray chunk = in.read(1 << 20);
            copied = in.error() == QFileDevice::NoError && out.write(chunk) == chunk.size();
        }
        if (!copied || !out.commit())
            Prompter::warning(this, QStringLiteral("Could not make the backup copy %1.bak.").arg(m_fileName));
    } else if (Prompter::ask(this, QStringLiteral("Could not open ") + m_fileName
                                       + QStringLiteral("\n\nThe file is missing or corrupt.")
                                       + QStringLiteral("\n\nWould you like to create a new (blank) file?"))
               == QMessageBox::Yes) {
        // The backup of the last good table is left as it is: a table made
        // anew has nothing worth keeping yet.
        try {
            CreatePersonalTable(Table);
            Table.Open();
        } catch (const std::exception&) {
            // Closing leaves Active() false, so showRecord disables every editor and
            // updateNavigator disables every button except OK, Cancel and Help.
            Table.Close();
            Prompter::error(this, QStringLiteral("Could not open or create ") + m_fileName
                                      + QStringLiteral("\n\nMake sure the filename is valid."));
        }
    }
    for (size_t i = 0; i < kPdbFields.size(); ++i)
        m_fieldIndex[i] = Table.Active() ? Table.FindField(QLatin1String(kPdbFields[i].Name)) : -1;
    showRecord();
}

QString TPDBForm::FieldText(const QString& name)
{
    if (!Table.Active())
        return QString();
    const int field = Table.FindField(name);
    return field < 0 ? QString() : Table.FieldAsString(field);
}

QString TPDBForm::editorText(int index) const
{
    QWidget* w = Editors[static_cast<size_t>(index)];
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        return toStored(memo->toPlainText());
    return static_cast<QLineEdit*>(w)->text();
}

void TPDBForm::showRecord()
{
    // setPlainText below emits textChanged. m_filling makes editorChanged ignore it.
    m_filling = true;
    const bool active = Table.Active();
    for (size_t i = 0; i < kPdbFields.size(); ++i) {
        const int field = m_fieldIndex[i];
        const QString value = active && field >= 0 ? Table.FieldAsString(field) : QString();
        QWidget* w = Editors[i];
        w->setEnabled(active && field >= 0);
        if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            // m_shownText holds the memo's text in editor form, with "\n" breaks, which is what
            // the rollback in editorChanged compares against.
            m_shownText[i] = fromStored(value);
            memo->setPlainText(m_shownText[i]);
        } else {
            static_cast<QLineEdit*>(w)->setText(value);
        }
    }
    m_filling = false;
    // A freshly shown record counts as unchanged, so reject asks nothing until the user types
    // again.
    m_modified = false;
    updateNavigator();
}

void TPDBForm::updateNavigator()
{
    const bool active = Table.Active();
    const auto state = Table.State();
    // Post and Cancel are enabled only while a record is being edited or inserted.
    const bool editing = state == TDataSet::TDataSetState::dsEdit || state == TDataSet::TDataSetState::dsInsert;
    const bool hasRecord = active && !Table.IsEmpty();
    // First and Prior share the Bof test, and Next and Last share the Eof test.
    Navigator[nbFirst]->setEnabled(hasRecord && !Table.Bof());
    Navigator[nbPrior]->setEnabled(hasRecord && !Table.Bof());
    Navigator[nbNext]->setEnabled(hasRecord && !Table.Eof());
    Navigator[nbLast]->setEnabled(hasRecord && !Table.Eof());
    Navigator[nbInsert]->setEnabled(active);
    Navigator[nbDelete]->setEnabled(hasRecord);
    Navigator[nbPost]->setEnabled(editing);
    Navigator[nbCancel]->setEnabled(editing);
    ImportBtn->setEnabled(active);
    ExportBtn->setEnabled(active);
}

void TPDBForm::editorChanged(int index)
{
    if (m_filling || !Table.Active())
        return;
    const size_t i = static_cast<size_t>(index);
    const int field = m_fieldIndex[i];
    if (field < 0)
        return;
    QString text = editorText(index);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(Editors[i])) {
        // A memo takes no more than its field holds: a change that does not
        // fit is undone.
        if (storedSize(text) > Table.FieldDefs[field].Size) {
            const int pos = memo->textCursor().position();
            // grown is how many characters the rejected change added. For example, a 5-character
            // paste into 10 shown characters leaves the cursor at 8. The cursor then goes back to
            // 8−5=3, where the paste began, clamped to the shown text.
            const int grown = int(memo->toPlainText().size() - m_shownText[i].size());
            m_filling = true;
            memo->setPlainText(m_shownText[i]);
            QTextCursor c = memo->textCursor();
            c.setPosition(std::clamp(pos - std::max(grown, 0), 0, int(m_shownText[i].size())));
            memo->setTextCursor(c);
            m_filling = false;
            QApplication::beep();
            return;
        }
        // The change fits, so it becomes the text a later oversized change is rolled back to.
        m_shownText[i] = memo->toPlainText();
    }
    try {
        // Edit is entered only from browse. In edit or insert state the field is just set.
        if (Table.State() == TDataSet::TDataSetState::dsBrowse) {
            const bool wasEmpty = Table.IsEmpty();
            Table.Edit();
            // A new record for an empty table takes every editor's text.
            if (wasEmpty)
                for (size_t k = 0; k < kPdbFields.size(); ++k)
                    if (m_fieldIndex[k] >= 0)
                        Table.SetFieldValue(m_fieldIndex[k], editorText(int(k)));
        }
        Table.SetFieldValue(field, text);
        m_modified = true;
    } catch (const std::exception& e) {
        // After an error the navigator is still refreshed, so Post and Cancel match whatever state
        // the table was left in.
        Prompter::error(this, QString::fromLocal8Bit(e.what()));
    }
    updateNavigator();
}

bool TPDBForm::postPending()
{
    if (!Table.Active())
        return true;
    const auto state = Table.State();
    if (state != TDataSet::TDataSetState::dsEdit && state != TDataSet::TDataSetState::dsInsert)
        return true;
    // What the editors hold that the table cannot: told once the record is saved.
    QStringList texts;
    for (size_t i = 0; i < kPdbFields.size(); ++i)
        if (m_fieldIndex[i] >= 0)
            texts << editorText(int(i));
    // This is gathered before Post because showRecord afterwards refills the editors from the
    // table, and the typed text would be gone.
    const QString unstorable = UnstorableCharacters(texts);
    try {
        Table.Post();
    } catch (const std::exception& e) {
        Prompter::error(this, QString::fromLocal8Bit(e.what()));
        return false;
    }
    showRecord();
    TellReplacedCharacters(this, unstorable, QStringLiteral("the personal database"));
    return true;
}

void TPDBForm::NavigatorClick(TNavigateBtn button)
{
    if (!Table.Active())
        return;
    try {
        switch (button) {
        case nbFirst: Table.First(); break;
        case nbPrior: Table.Prior(); break;
        case nbNext: Table.Next(); break;
        case nbLast: Table.Last(); break;
        case nbInsert: Table.Insert(); break;
        case nbDelete:
            // Deleting a record not yet posted drops it; nothing else goes.
            if (Table.State() == TDataSet::TDataSetState::dsInsert) {
                Table.Cancel();
                break;
            }
            // On an empty table, or on any answer other than Ok, this returns before showRecord
            // and leaves the editors as they are.
            if (Table.IsEmpty()
                || Prompter::ask(this, QStringLiteral("Delete record?"), QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel)
                       != QMessageBox::Ok)
                return;
            Table.Delete();
            break;
        case nbPost:
            // On failure postPending has already shown the error. Returning here keeps the
            // unposted text in the editors.
            if (!postPending())
                return;
            break;
        case nbCancel: Table.Cancel(); break;
        }
    } catch (const std::exception& e) {
        // A pending edit that could not be posted stays on show.
        Prompter::error(this, QString::fromLocal8Bit(e.what()));
        updateNavigator();
        return;
    }
    // After any move, insert, delete, post or cancel that worked, the editors reload from the new
    // current record and m_modified is cleared.
    showRecord();
}

void TPDBForm::OkBtnClick()
{
    // The dialog closes only when nothing was pending or the post worked. A failed post keeps it
    // open with the edit on show.
    if (postPending())
        accept();
}

void TPDBForm::reject()
{
    // The question is asked only when the user has typed into the record on show since it was last
    // loaded.
    if (m_modified
        && Prompter::ask(this, QStringLiteral("The current record has been changed.\n\nDiscard the changes?"))
               != QMessageBox::Yes)
        return;
    // Cancel drops any pending insert or edit before the dialog closes.
    if (Table.Active())
        Table.Cancel();
    m_modified = false;
    QDialog::reject();
}

void TPDBForm::ImportBtnClick()
{
    // Pending edits are posted first so that the import starts from a table with no record in edit
    // state.
    if (!Table.Active() || !postPending())
        return;
    {
        // The braces end the import form's life before Refresh runs.
        TPDBImportForm form(this, Table);
        ExecImport(form);
    }
    try {
        // Refresh reloads the table so the dialog shows what the import wrote.
        Table.Refresh();
    } catch (const std::exception& e) {
        Prompter::error(this, QString::fromLocal8Bit(e.what()));
    }
    showRecord();
}

void TPDBForm::ExportBtnClick()
{
    if (!Table.Active() || !postPending())
        return;
    QString name = Prompter::instance().saveFileName(this, QStringLiteral("Export"), QString(),
                                                     QStringLiteral("Text Files (*.txt)"));
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty()) {
        // The name now has ".txt" added and may differ from the one the user picked, so replacing
        // an existing file is confirmed here.
        name += QStringLiteral(".txt");
        if (QFileInfo::exists(name)
            && Prompter::ask(this, QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(name),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes)
            return;
    }
    ExportTo(name);
}

bool TPDBForm::ExportTo(const QString& fileName)
{
    QByteArray text;
    try {
        text = ExportPersonalData(Table);
    } catch (const std::exception& e) {
        Prompter::error(this, QString::fromLocal8Bit(e.what()));
        // The export moved the table's cursor, so the editors are reloaded even after a failure.
        showRecord();
        return false;
    }
    showRecord();
    QSaveFile out(fileName);
    // With QSaveFile the target file is replaced only when commit succeeds, so a failed write
    // leaves an existing file untouched.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        Prompter::error(this, QStringLiteral("Could not write %1.").arg(fileName));
        return false;
    }
    return true;
}
