// The personal database: opening and creating the table and its backup,
// editing through the dialog, the export's text, and importing
// comma-separated text written by this program and by others.
#include "Pdb.h"
#include "Pdbimp.h"

#include "Prompter.h"
#include "TestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <gtest/gtest.h>

using testutil::readFile;
using testutil::writeFile;

namespace {

// Drives the personal database dialog and its import dialog in a temporary folder, with a scripted
// prompter and simulated clicks, then reads the table back to check what was stored. The fixture
// builds a table from chosen people and hands each TPDBForm that folder. Answers are pushed before
// the action that asks for them, so the order of pushes must match the order of the questions.
// Import tests choose a file, pair fields with columns, press OK and check the summary and the
// logged messages. The last two tests call the comma splitter and the text decoder directly.
const QString kExceptionOnImport = QStringLiteral("message: Exception on Import");

// A person as the table holds them: the 13 values in table order.
using Person = std::array<QString, 13>;

// Sets only first name (0), last name (1) and address (4), leaving the other ten values empty, so
// the result compares equal to a record read back with those fields unset.
Person person(const QString& first, const QString& last, const QString& address = QString())
{
    Person p;
    p[0] = first;
    p[1] = last;
    p[4] = address;
    return p;
}

// Each test gets its own folder for the table, the backup and the import or export files, and its
// own ScriptedPrompter whose log the checks read.
class PersonalDatabase : public ::testing::Test {
protected:
    // A folder that could not be made stops the test before any path is built from it.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The backup checked by the tests is this path with ".bak" appended.
    QString table() const { return PersonalDataFileName(dir.path()); }
    QString file(const QString& name) const { return dir.filePath(name); }

    // Makes the table with these people.
    void makeTable(const QList<Person>& people)
    {
        // CreatePersonalTable defines the fields before Open, and each Person is appended in array
        // order, so value i goes to field i. The dataset lives only in this scope, so no form
        // later finds the file held.
        TBinaryDataSet ds;
        ds.SetTableName(table());
        CreatePersonalTable(ds);
        ds.Open();
        for (const Person& p : people) {
            QVariantList values;
            for (const QString& v : p)
                values << v;
            ds.AppendRecord(values);
        }
    }
    // Every record of the table, in order.
    QList<Person> people()
    {
        // The table is read in a dataset of its own, so a form that is still alive must close its
        // Table first, because a file held elsewhere cannot be opened.
        TBinaryDataSet ds;
        ds.SetTableName(table());
        ds.SetReadOnly(true);
        ds.Open();
        QList<Person> out;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            Person p;
            // Fields are looked up by the kPdbFields names, so each Person comes out in kPdbFields
            // order.
            for (size_t i = 0; i < p.size(); ++i)
                p[i] = ds.FieldAsString(ds.FieldByName(QLatin1String(kPdbFields[i].Name)));
            out << p;
        }
        return out;
    }
    // Editors holds one widget per field, a QLineEdit or a QPlainTextEdit, so casting to the wrong
    // kind gives null.
    static QLineEdit* edit(TPDBForm& form, int field) { return qobject_cast<QLineEdit*>(form.Editors[size_t(field)]); }
    static QPlainTextEdit* memo(TPDBForm& form, int field)
    {
        return qobject_cast<QPlainTextEdit*>(form.Editors[size_t(field)]);
    }
    // ASSERT_TRUE fails when the button is disabled but only leaves this helper, so the calling
    // test keeps running; the message shows the button's number.
    static void click(TPDBForm& form, TPDBForm::TNavigateBtn b)
    {
        ASSERT_TRUE(form.Navigator[b]->isEnabled()) << int(b);
        QTest::mouseClick(form.Navigator[b], Qt::LeftButton);
    }
    // Counts how many times an exact prompt was logged.
    int count(const QString& entry) const { return int(prompter.log.count(entry)); }

    QTemporaryDir dir;
    ScriptedPrompter prompter;
};

// Pairs every field with the column of the same position, as a user does
// with an exported file: the lists select their next entries after Add.
void pairInOrder(TPDBImportForm& form, int pairs)
{
    // Relies on both lists selecting their next entry after each Add, so the first pairs fields go
    // with the first pairs columns. A disabled Add ends the helper early.
    for (int i = 0; i < pairs; ++i) {
        ASSERT_TRUE(form.AddBtn->isEnabled());
        QTest::mouseClick(form.AddBtn, Qt::LeftButton);
    }
}

} // namespace

TEST_F(PersonalDatabase, MissingTableIsCreatedOnlyWhenTheUserAgrees)
{
    // No to the create question leaves no file, every editor disabled and Export and Insert off.
    prompter.push(QMessageBox::No);
    {
        TPDBForm form(nullptr, dir.path());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Personal Database"));
        EXPECT_FALSE(form.Table.Active());
        EXPECT_FALSE(QFile::exists(table()));
        for (QWidget* w : form.Editors)
            EXPECT_FALSE(w->isEnabled());
        EXPECT_FALSE(form.ExportBtn->isEnabled());
        EXPECT_FALSE(form.Navigator[TPDBForm::nbInsert]->isEnabled());
    }
    // The missing file raises exactly one question.
    EXPECT_EQ(prompter.log,
              QStringList{"message: Could not open " + table()
                          + "\n\nThe file is missing or corrupt.\n\nWould you like to create a new (blank) file?"});

    // Yes creates the table with 13 string fields whose names and sizes come from kPdbFields, each
    // with an enabled editor of the matching kind.
    prompter.push(QMessageBox::Yes);
    TPDBForm form(nullptr, dir.path());
    ASSERT_TRUE(form.Table.Active());
    ASSERT_EQ(form.Table.FieldCount(), 13);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(form.Table.FieldDefs[i].Name, QLatin1String(kPdbFields[size_t(i)].Name));
        EXPECT_EQ(form.Table.FieldDefs[i].DataType, TFieldType::ftString);
        EXPECT_EQ(form.Table.FieldDefs[i].Size, kPdbFields[size_t(i)].Size);
        EXPECT_TRUE(form.Editors[size_t(i)]->isEnabled());
        EXPECT_EQ(qobject_cast<QPlainTextEdit*>(form.Editors[size_t(i)]) != nullptr, kPdbFields[size_t(i)].MultiLine);
    }
    // Line edits stop typing at their field's width: 50 for First Name and 20 for Phone.
    EXPECT_EQ(edit(form, 0)->maxLength(), 50);
    EXPECT_EQ(edit(form, 6)->maxLength(), 20);
}

TEST_F(PersonalDatabase, BackupHoldsTheTableAsItWasBeforeAnyEdit)
{
    makeTable({person("Ann", "Lee"), person("Bob", "Ray")});
    const QByteArray before = readFile(table());
    // The stale backup shows that opening the form replaces it with the current table.
    writeFile(table() + ".bak", "an older copy");
    {
        TPDBForm form(nullptr, dir.path());
        ASSERT_TRUE(form.Table.Active());
        EXPECT_EQ(readFile(table() + ".bak"), before);
        // keyClicks appends, so Ann becomes Annie, and that edit is stored before Insert starts
        // the new record.
        QTest::keyClicks(edit(form, 0), "ie");
        click(form, TPDBForm::nbInsert);
        QTest::keyClicks(edit(form, 0), "Cy");
        QTest::mouseClick(form.OkBtn, Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_EQ(people(), (QList<Person>{person("Annie", "Lee"), person("Bob", "Ray"), person("Cy", "")}));
    // After OK the backup still holds the table as it was at open, not as edited.
    EXPECT_EQ(readFile(table() + ".bak"), before);
}

TEST_F(PersonalDatabase, DamagedOrLockedTableNeverReplacesTheBackup)
{
    makeTable({person("Ann", "Lee")});
    const QByteArray good = readFile(table());
    { TPDBForm form(nullptr, dir.path()); }
    ASSERT_EQ(readFile(table() + ".bak"), good);

    // Held by another copy of the program: neither opened nor replaced.
    {
        // While another dataset holds the file, the form cannot open it even though Yes is queued;
        // the message says open or create failed, and neither file changes.
        TBinaryDataSet other;
        other.SetTableName(table());
        other.Open();
        prompter.push(QMessageBox::Yes);
        TPDBForm form(nullptr, dir.path());
        EXPECT_FALSE(form.Table.Active());
        EXPECT_EQ(prompter.log.last(),
                  "message: Could not open or create " + table() + "\n\nMake sure the filename is valid.");
        EXPECT_EQ(readFile(table()), good);
        EXPECT_EQ(readFile(table() + ".bak"), good);
    }

    // Damaged: a new blank table, and the backup of the good one stays.
    writeFile(table(), good.left(good.size() - 7));
    // The table was cut short above, so Yes makes a new empty table while the backup keeps the
    // good copy.
    prompter.push(QMessageBox::Yes);
    {
        TPDBForm form(nullptr, dir.path());
        ASSERT_TRUE(form.Table.Active());
        EXPECT_EQ(form.Table.RecordCount(), 0);
    }
    EXPECT_TRUE(people().isEmpty());
    EXPECT_EQ(readFile(table() + ".bak"), good);
}

TEST_F(PersonalDatabase, EditorsFollowTheRecordAndNothingTypedIsLost)
{
    makeTable({person("Ann", "Lee", "1 Main St\r\nSpringfield"), person("Bob", "Ray")});
    TPDBForm form(nullptr, dir.path());
    form.show();
    EXPECT_EQ(edit(form, 0)->text(), "Ann");
    // The stored CR LF shows in the memo as a plain line break; FieldText later gives CR LF back,
    // including the typed Return.
    EXPECT_EQ(memo(form, 4)->toPlainText(), "1 Main St\nSpringfield");
    // Prior is off on the first record, and Post stays off until something is typed.
    EXPECT_FALSE(form.Navigator[TPDBForm::nbPrior]->isEnabled());
    EXPECT_FALSE(form.Navigator[TPDBForm::nbPost]->isEnabled());

    // Moving on posts the edit, as the navigator does.
    memo(form, 4)->moveCursor(QTextCursor::End);
    QTest::keyClick(memo(form, 4), Qt::Key_Return);
    QTest::keyClicks(memo(form, 4), "12345");
    EXPECT_TRUE(form.Navigator[TPDBForm::nbPost]->isEnabled());
    // Next posts the pending address edit, and First then shows the saved value.
    click(form, TPDBForm::nbNext);
    EXPECT_EQ(edit(form, 0)->text(), "Bob");
    EXPECT_TRUE(memo(form, 4)->toPlainText().isEmpty());
    click(form, TPDBForm::nbFirst);
    EXPECT_EQ(form.FieldText("ADDRESS"), "1 Main St\r\nSpringfield\r\n12345");

    // A memo takes no more than its field holds.
    memo(form, 9)->setPlainText(QString(100, 'x'));
    // Exactly 100 characters are kept, and a further typed character is refused, because USER1
    // holds 100.
    EXPECT_EQ(form.FieldText("USER1"), QString(100, 'x'));
    QTest::keyClicks(memo(form, 9), "y");
    EXPECT_EQ(memo(form, 9)->toPlainText(), QString(100, 'x'));
    // Cancel on the navigator drops the unposted text, and the memo shows the stored empty value
    // again.
    click(form, TPDBForm::nbCancel);
    EXPECT_EQ(memo(form, 9)->toPlainText(), "");

    // Cancel asks before dropping an edit; No keeps the dialog and the text.
    QTest::keyClicks(edit(form, 1), "-Smith");
    // No keeps the dialog and the edit; Yes then closes it as Rejected. The question is asked both
    // times, which gives the count of 2.
    prompter.push(QMessageBox::No);
    QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(edit(form, 1)->text(), "Lee-Smith");
    prompter.push(QMessageBox::Yes);
    QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(count("message: The current record has been changed.\n\nDiscard the changes?"), 2);
    form.Table.Close();
    // The rejected edit was never posted, so the stored last name is still Lee.
    EXPECT_EQ(people()[0][1], "Lee");
}

TEST_F(PersonalDatabase, DeleteDropsOnlyWhatIsOnShow)
{
    makeTable({person("Ann", "Lee"), person("Bob", "Ray")});
    TPDBForm form(nullptr, dir.path());
    // A new record not yet posted goes; the record shown before stays.
    click(form, TPDBForm::nbInsert);
    // Deleting an inserted record that was never posted asks nothing and returns to Ann, so the
    // count of 2 below comes only from the posted deletes.
    QTest::keyClicks(edit(form, 0), "Cy");
    click(form, TPDBForm::nbDelete);
    EXPECT_EQ(edit(form, 0)->text(), "Ann");
    EXPECT_EQ(form.Table.RecordCount(), 2);
    // A posted record goes after the user agrees.
    prompter.push(QMessageBox::Cancel);
    // Cancel to "Delete record?" keeps both records, and Ok then removes Ann and moves to Bob.
    click(form, TPDBForm::nbDelete);
    EXPECT_EQ(form.Table.RecordCount(), 2);
    prompter.push(QMessageBox::Ok);
    click(form, TPDBForm::nbDelete);
    EXPECT_EQ(edit(form, 0)->text(), "Bob");
    EXPECT_EQ(count("message: Delete record?"), 2);
    form.Table.Close();
    EXPECT_EQ(people(), (QList<Person>{person("Bob", "Ray")}));
}

TEST_F(PersonalDatabase, PickingARecordReadsItsFieldsAfterOk)
{
    makeTable({person("Ann", "Lee", "1 Main St\r\nSpringfield"), person("Bob", "Ray", "2 Elm St")});
    TPDBForm form(nullptr, dir.path());
    // Last moves to Bob, OK posts the typed company, and FieldText afterwards reads the record
    // current at close. An unknown field name gives an empty string.
    click(form, TPDBForm::nbLast);
    QTest::keyClicks(edit(form, 2), "Acme");
    QTest::mouseClick(form.OkBtn, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.FieldText("FNAME"), "Bob");
    EXPECT_EQ(form.FieldText("COMPANY"), "Acme");
    EXPECT_EQ(form.FieldText("ADDRESS"), "2 Elm St");
    EXPECT_EQ(form.FieldText("NOSUCH"), "");
}

TEST_F(PersonalDatabase, ExportWritesQuotedValuesAndBarsForLineBreaks)
{
    Person ann = person("Ann", "Lee", "1 Main St\r\nSpringfield");
    // The comma and quotes test quoting, the CR LF in the addresses test the bar, and Zoë tests
    // the encoding.
    ann[2] = "Lee, \"Sons\" & Co";
    ann[5] = "PO Box 1\r\nTown";
    ann[9] = QString::fromUtf8("Zoë");
    makeTable({ann, person("Bob", "Ray")});
    TPDBForm form(nullptr, dir.path());
    // The export starts from Bob, yet afterwards the form shows Ann.
    click(form, TPDBForm::nbNext);
    // A name without an extension gets ".txt".
    prompter.push(file("people"));
    // The save dialog is answered with a name that has no extension.
    QTest::mouseClick(form.ExportBtn, Qt::LeftButton);
    EXPECT_EQ(edit(form, 0)->text(), "Ann");
    // Every value is quoted with inner quotes doubled, CR LF inside a value becomes "|", each row
    // ends in CR LF, the header has a space before "Company", and the text is UTF-8.
    EXPECT_EQ(readFile(file("people.txt")),
              QString::fromUtf8("\"First Name\",\"Last Name\", \"Company\",\"Title\",\"Address\",\"Return Address\","
                                "\"Phone\",\"Fax\",\"Email\",\"User1\",\"User2\",\"User3\",\"User4\"\r\n"
                                "\"Ann\",\"Lee\",\"Lee, \"\"Sons\"\" & Co\",\"\",\"1 Main St|Springfield\","
                                "\"PO Box 1|Town\",\"\",\"\",\"\",\"Zoë\",\"\",\"\",\"\"\r\n"
                                "\"Bob\",\"Ray\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n")
                  .toUtf8());
    // Replacing that file is asked for; No leaves it.
    writeFile(file("people.txt"), "keep");
    prompter.push(file("people"));
    prompter.push(QMessageBox::No);
    // The same name now asks about replacing the file, and No leaves it untouched.
    QTest::mouseClick(form.ExportBtn, Qt::LeftButton);
    EXPECT_EQ(readFile(file("people.txt")), "keep");
}

TEST_F(PersonalDatabase, ExportThenImportRestoresEveryRecord)
{
    // Distinct values in every field make a column paired to the wrong field show up.
    Person full;
    for (size_t i = 0; i < full.size(); ++i)
        full[i] = QStringLiteral("v%1").arg(i);
    full[2] = "Lee, \"Sons\" & Co";
    full[4] = "1 Main St\r\nApt 2\r\nSpringfield";
    full[5] = "PO Box 1\r\nTown";
    full[9] = QString::fromUtf8("Zoë\r\nCafé");
    full[12] = "a\r\nb";
    // The third record has empty leading values and only an address.
    const QList<Person> original = {full, person("Bob", "Ray"), person("", "", "only\r\naddress")};
    makeTable(original);
    {
        TPDBForm form(nullptr, dir.path());
        // ExportTo takes the path directly, so no file name is queued.
        ASSERT_TRUE(form.ExportTo(file("export.txt")));
        // Delete them all, then import the export.
        while (form.Table.RecordCount() > 0) {
            prompter.push(QMessageBox::Ok);
            click(form, TPDBForm::nbDelete);
        }
        // The Import button passes its dialog to ExecImport, so the test drives the dialog here.
        form.ExecImport = [&](TPDBImportForm& imp) {
            ASSERT_TRUE(imp.ChooseFile(file("export.txt")));
            EXPECT_TRUE(imp.MatchPanel->isVisibleTo(&imp));
            // The export's header gives one column per field, named by the field captions.
            EXPECT_EQ(imp.FieldList->count(), 13);
            EXPECT_EQ(imp.FieldList->item(2)->text(), "Company");
            pairInOrder(imp, 13);
            EXPECT_EQ(imp.FieldList->count(), 0);
            EXPECT_FALSE(imp.AddBtn->isEnabled());
            EXPECT_EQ(imp.ResultList->item(5)->text(), "Return Address=Return Address");
            // A code is field × 1000 + column, so Return Address (field 5) paired with column 5
            // gives 5005.
            EXPECT_EQ(imp.Codes()[5], 5005);
            ASSERT_TRUE(imp.OKBtn->isEnabled());
            QTest::mouseClick(imp.OKBtn, Qt::LeftButton);
            EXPECT_EQ(imp.Summary().Added, 3);
        };
        QTest::mouseClick(form.ImportBtn, Qt::LeftButton);
        EXPECT_EQ(form.Table.RecordCount(), 3);
    }
    // The round trip restores every record, CR LF included, and no exception message was logged.
    EXPECT_EQ(people(), original);
    EXPECT_TRUE(prompter.log.filter("Exception").isEmpty());
}

// The import file is chosen with Browse... only: its field shows the name
// without an edit frame or the edit colour, and Tab passes it by.
TEST_F(PersonalDatabase, ImportFileFieldIsShownReadOnly)
{
    makeTable({});
    writeFile(file("a.csv"), "Name,Street\r\nAnn,1 Main St\r\n");
    TPDBForm form(nullptr, dir.path());
    TPDBImportForm imp(&form, form.Table);
    // Browse... takes the file name from the prompter.
    prompter.push(file("a.csv"));
    QTest::mouseClick(imp.ChooseFileBtn, Qt::LeftButton);
    EXPECT_EQ(imp.FileNameEdit->text(), file("a.csv"));
    EXPECT_TRUE(imp.FileNameEdit->isReadOnly());
    EXPECT_FALSE(imp.FileNameEdit->hasFrame());
    // The edit's base colour matches the dialog background, so it does not look editable.
    EXPECT_EQ(imp.FileNameEdit->palette().color(QPalette::Base), imp.palette().color(QPalette::Window));
    EXPECT_FALSE(imp.FileNameEdit->focusPolicy() & Qt::TabFocus);
}

TEST_F(PersonalDatabase, PairsReturnToTheirPlacesAndANewFileStartsAfresh)
{
    makeTable({});
    writeFile(file("a.csv"), "Name,Street,City\r\nAnn,1 Main St,Springfield\r\n");
    writeFile(file("b.csv"), "Surname,Given\nLee,Ann\n");
    TPDBForm form(nullptr, dir.path());
    TPDBImportForm imp(&form, form.Table);
    // Until a file is chosen, the matching panel is hidden and OK is off.
    EXPECT_FALSE(imp.MatchPanel->isVisibleTo(&imp));
    EXPECT_FALSE(imp.OKBtn->isEnabled());
    prompter.push(file("a.csv"));
    QTest::mouseClick(imp.ChooseFileBtn, Qt::LeftButton);
    EXPECT_EQ(imp.FileNameEdit->text(), file("a.csv"));
    // a.csv has three header columns, and the fixed list holds all 13 fields.
    ASSERT_EQ(imp.FieldList->count(), 3);
    EXPECT_EQ(imp.FixedFieldList->count(), 13);
    EXPECT_EQ(imp.FixedFieldList->item(12)->text(), "User4");
    EXPECT_TRUE(imp.AddBtn->isEnabled());
    EXPECT_FALSE(imp.RemoveBtn->isEnabled());

    // Address (field 4) = City (column 2).
    imp.FixedFieldList->setCurrentRow(4);
    imp.FieldList->setCurrentRow(2);
    QTest::mouseClick(imp.AddBtn, Qt::LeftButton);
    ASSERT_EQ(imp.ResultList->count(), 1);
    EXPECT_EQ(imp.ResultList->item(0)->text(), "Address=City");
    // Field 4 paired with column 2 gives 4 × 1000 + 2 = 4002; the paired field leaves the fixed
    // list, which drops to 12.
    EXPECT_EQ(imp.Codes(), QList<int>{4002});
    EXPECT_EQ(imp.FixedFieldList->count(), 12);
    EXPECT_TRUE(imp.OKBtn->isEnabled());
    EXPECT_TRUE(imp.RemoveBtn->isEnabled());

    // Removing puts both back where they were, selected; adding again gives
    // the same pair.
    QTest::mouseClick(imp.RemoveBtn, Qt::LeftButton);
    // Removing the only pair turns OK and Remove off again.
    EXPECT_EQ(imp.ResultList->count(), 0);
    EXPECT_FALSE(imp.OKBtn->isEnabled());
    EXPECT_FALSE(imp.RemoveBtn->isEnabled());
    EXPECT_EQ(imp.FixedFieldList->currentRow(), 4);
    EXPECT_EQ(imp.FixedFieldList->currentItem()->text(), "Address");
    EXPECT_EQ(imp.FieldList->currentRow(), 2);
    EXPECT_EQ(imp.FieldList->currentItem()->text(), "City");
    QTest::mouseClick(imp.AddBtn, Qt::LeftButton);
    EXPECT_EQ(imp.Codes(), QList<int>{4002});

    // Nothing selected in a list: no Add.
    imp.FieldList->clearSelection();
    // With no column selected, Add is disabled.
    EXPECT_FALSE(imp.AddBtn->isEnabled());

    // A second file replaces the columns and forgets the pairs.
    prompter.push(file("b.csv"));
    // b.csv uses LF endings; its two columns replace the three, the pairs are cleared and the
    // fixed list refills to 13.
    QTest::mouseClick(imp.ChooseFileBtn, Qt::LeftButton);
    EXPECT_EQ(imp.FieldList->count(), 2);
    EXPECT_EQ(imp.FieldList->item(0)->text(), "Surname");
    EXPECT_EQ(imp.FixedFieldList->count(), 13);
    EXPECT_EQ(imp.ResultList->count(), 0);
    EXPECT_FALSE(imp.OKBtn->isEnabled());

    // A file that cannot be read changes nothing.
    prompter.push(file("missing.csv"));
    // A file that cannot be read only reports the error and keeps the previous name and columns.
    QTest::mouseClick(imp.ChooseFileBtn, Qt::LeftButton);
    EXPECT_EQ(imp.FileNameEdit->text(), file("b.csv"));
    EXPECT_EQ(prompter.log.last(), "message: Could not read " + file("missing.csv") + ".\n\nThe file does not exist.");
}

TEST_F(PersonalDatabase, ShortLinesCostOnlyThemselves)
{
    makeTable({person("Old", "One")});
    TPDBForm form(nullptr, dir.path());
    // Each call writes the text, opens a new import dialog on the form's table, pairs three fields
    // with three columns, presses OK and returns the summary.
    auto import = [&](const QByteArray& text) {
        writeFile(file("in.csv"), text);
        TPDBImportForm imp(&form, form.Table);
        EXPECT_TRUE(imp.ChooseFile(file("in.csv")));
        pairInOrder(imp, 3);
        QTest::mouseClick(imp.OKBtn, Qt::LeftButton);
        return imp.Summary();
    };

    // One short line: no record for it, the message once, no summary.
    ImportSummary s = import("First,Last,Phone\r\nAnn,Lee,555\r\nBob,Ray\r\nCy,Dee,777\r\n");
    EXPECT_EQ(s.Added, 2);
    EXPECT_EQ(s.SkippedLines, QList<int>{3});
    EXPECT_EQ(prompter.log, QStringList{kExceptionOnImport});

    // Many: the message once and one summary naming the lines.
    prompter.log.clear();
    QByteArray many = "First,Last,Phone\n";
    for (int i = 0; i < 30; ++i)
        many += "x\n";
    many += "Dan" + QByteArray(60, 'n') + ",Fox,999\n";
    s = import(many);
    EXPECT_EQ(s.Added, 1);
    EXPECT_EQ(s.SkippedLines.size(), 30);
    EXPECT_EQ(s.CutValues, 1);
    ASSERT_EQ(prompter.log.size(), 2);
    EXPECT_EQ(prompter.log[0], kExceptionOnImport);
    EXPECT_TRUE(prompter.log[1].contains("30 line(s)"));
    EXPECT_TRUE(prompter.log[1].contains("line 2, 3, 4"));
    EXPECT_TRUE(prompter.log[1].contains("1 value(s)"));

    // Old stays first, Ann and Cy follow from the first import, and Dan comes last.
    form.Table.Close();
    const QList<Person> all = people();
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[1][0], "Ann");
    EXPECT_EQ(all[2][0], "Cy");
    EXPECT_EQ(all[3][0], "Dan" + QString(47, 'n')); // First Name holds 50
    EXPECT_EQ(all[3][2], "999");
}

TEST_F(PersonalDatabase, CharactersTheTableCannotHoldAreNamedOnce)
{
    makeTable({person("Ann", "Lee")});
    TPDBForm form(nullptr, dir.path());
    form.show();

    // Typed and saved: told once, the record shows what the table keeps.
    // (Text put in as typing or pasting does.)
    edit(form, 0)->selectAll();
    // insert replaces the selection as typing would.
    edit(form, 0)->insert(QString::fromUtf8("\u0141ukasz"));
    edit(form, 1)->selectAll();
    edit(form, 1)->insert(QString::fromUtf8("Wi\u015bniewski-\u0141a\u0144cut"));
    prompter.log.clear();
    // Each unstorable character is named once, in order of first appearance: Ł occurs twice but is
    // listed once, giving "Ł ś ń".
    click(form, TPDBForm::nbPost);
    EXPECT_EQ(prompter.log,
              QStringList{QString::fromUtf8("message: The personal database cannot hold these characters, so they "
                                            "are stored as \"?\":\n\n\u0141 \u015b \u0144")});
    // The editor is reloaded from the stored record, so Ł shows as "?".
    EXPECT_EQ(edit(form, 0)->text(), "?ukasz");
    // What the table can hold says nothing.
    prompter.log.clear();
    edit(form, 2)->insert(QString::fromUtf8("Caf\u00e9 \u20ac"));
    // é and € are stored as they are, so Post logs nothing.
    click(form, TPDBForm::nbPost);
    EXPECT_TRUE(prompter.log.isEmpty()) << prompter.log.join('|').toStdString();

    // Imported: the summary counts the values and names the characters.
    prompter.log.clear();
    // Three values need replacing (田中, Ł, ń田) and four distinct characters are named, 田 counted
    // once; Zoë is kept as it is.
    writeFile(file("in.csv"), QString::fromUtf8("First,Last\n\u7530\u4e2d,Yamada\n\u0141,\u0144\u7530\nZo\u00eb,Ok\n")
                                  .toUtf8());
    {
        TPDBImportForm imp(&form, form.Table);
        ASSERT_TRUE(imp.ChooseFile(file("in.csv")));
        pairInOrder(imp, 2);
        QTest::mouseClick(imp.OKBtn, Qt::LeftButton);
        const ImportSummary sum = imp.Summary();
        EXPECT_EQ(sum.Added, 3);
        EXPECT_EQ(sum.ReplacedValues, 3);
        EXPECT_EQ(sum.Replaced, QString::fromUtf8("\u7530\u4e2d\u0141\u0144"));
    }
    // One message carries both the replacement note and the count of imported records.
    ASSERT_EQ(prompter.log.size(), 1);
    EXPECT_TRUE(prompter.log[0].contains(QString::fromUtf8("3 value(s) held characters the personal database cannot "
                                                           "hold; they were stored as \"?\": \u7530 \u4e2d \u0141 "
                                                           "\u0144")))
        << prompter.log[0].toStdString();
    EXPECT_TRUE(prompter.log[0].contains("3 record(s) were imported."));
    form.Table.Close();
    const QList<Person> all = people();
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[1][0], "??");
    EXPECT_EQ(all[3][0], QString::fromUtf8("Zo\u00eb"));
}

TEST_F(PersonalDatabase, ImportsWhatPythonsCsvModuleWrites)
{
    // When python3 cannot be run, the test is skipped rather than failed.
    if (!testutil::haveProgram("python3"))
        GTEST_SKIP() << "python3 is missing";
    const QList<QStringList> rows = {
        {"Given name", "Family name", "Organisation", "Street", "E-mail"},
        {QString::fromUtf8("Zoë"), QString::fromUtf8("Ångström"), "Smith, Jones & \"Partners\"",
         "1 Main St\nFlat 2", "zoe@example.com"},
        {QString::fromUtf8("Łukasz"), QString::fromUtf8("Müller-Lüdenscheidt"), "", "", ""},
        {"  spaced  ", "O'Brien", "a,b,c", "", ""},
    };
    // The same rows are written as UTF-8, as UTF-8 with a byte-order mark and as Windows-1252, and
    // each must import alike apart from Ł.
    for (const char* encoding : {"utf-8", "utf-8-sig", "cp1252"}) {
        SCOPED_TRACE(encoding);
        const bool ansi = encoding == std::string("cp1252");
        QJsonArray json;
        for (QStringList r : rows) {
            if (ansi) // a name Windows-1252 cannot write
                r[0].replace(QString::fromUtf8("Ł"), "L");
            json.append(QJsonArray::fromStringList(r));
        }
        // The rows reach the script as a JSON array, together with the output path and the
        // encoding.
        testutil::runPython({testutil::toolsDir() + "/contacts_csv.py", file("py.csv"), encoding},
                            QJsonDocument(json).toJson());
        // Each encoding gets a fresh empty table, and the file is removed at the end of the pass.
        makeTable({});
        {
            TPDBForm form(nullptr, dir.path());
            TPDBImportForm imp(&form, form.Table);
            ASSERT_TRUE(imp.ChooseFile(file("py.csv")));
            ASSERT_EQ(imp.FieldList->count(), 5);
            EXPECT_EQ(imp.FieldList->item(1)->text(), "Family name");
            // First, Last, Company in order; Address = Street, Email = E-mail.
            pairInOrder(imp, 3);
            // Paired entries leave both lists, so rows shift. With First, Last and Company gone,
            // field row 1 is Address and column row 0 is Street; after that pair, field row 4 is
            // Email and column row 0 is E-mail.
            imp.FixedFieldList->setCurrentRow(1); // Address, after the three taken
            imp.FieldList->setCurrentRow(0);      // Street
            QTest::mouseClick(imp.AddBtn, Qt::LeftButton);
            imp.FixedFieldList->setCurrentRow(4); // Email
            imp.FieldList->setCurrentRow(0);      // E-mail
            QTest::mouseClick(imp.AddBtn, Qt::LeftButton);
            // Codes as field × 1000 + column: Address (4) with Street (3) gives 4003, and Email
            // (8) with E-mail (4) gives 8004.
            EXPECT_EQ(imp.Codes(), (QList<int>{0, 1001, 2002, 4003, 8004}));
            QTest::mouseClick(imp.OKBtn, Qt::LeftButton);
            EXPECT_EQ(imp.Summary().Added, 3);
        }
        const QList<Person> all = people();
        ASSERT_EQ(all.size(), 3);
        EXPECT_EQ(all[0][0], QString::fromUtf8("Zoë"));
        EXPECT_EQ(all[0][1], QString::fromUtf8("Ångström"));
        EXPECT_EQ(all[0][2], "Smith, Jones & \"Partners\"");
        // The LF inside the Street value is stored as CR LF.
        EXPECT_EQ(all[0][4], "1 Main St\r\nFlat 2");
        EXPECT_EQ(all[0][8], "zoe@example.com");
        // A character the table cannot hold becomes "?", the rest stays.
        EXPECT_EQ(all[1][0], ansi ? "Lukasz" : "?ukasz");
        EXPECT_EQ(all[1][1], QString::fromUtf8("Müller-Lüdenscheidt"));
        // Surrounding spaces are dropped, and a,b,c stays one value.
        EXPECT_EQ(all[2][0], "spaced");
        EXPECT_EQ(all[2][1], "O'Brien");
        EXPECT_EQ(all[2][2], "a,b,c");
        QFile::remove(table());
        // The summary names what became "?"; nothing else is said.
        const QStringList told =
            ansi ? QStringList()
                 : QStringList{QString::fromUtf8("message: 1 value(s) held characters the personal database cannot "
                                                 "hold; they were stored as \"?\": Ł\n\n3 record(s) were imported.")};
        // In Windows-1252, Ł was already written as L, so nothing is reported; the other encodings
        // give one summary that names Ł.
        EXPECT_EQ(prompter.log, told) << prompter.log.join("\n").toStdString();
        // Clearing the log lets each encoding's messages be compared on their own.
        prompter.log.clear();
    }
}

TEST(CommaText, SplitsAsOtherProgramsWriteIt)
{
    const struct {
        const char* text;
        QList<QStringList> records;
    } cases[] = {
        {"\"First Name\",\"Last Name\", \"Company\"\r\n", {{"First Name", "Last Name", "Company"}}},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
        {"a,,c,\n", {{"a", "", "c", ""}}},
        {"\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
        {"\"two\nlines\",\"three\r\nmore\r\nlines\"\n", {{"two\r\nlines", "three\r\nmore\r\nlines"}}},
        {" John Smith , x \n", {{"John Smith", "x"}}},
        {"a\n\n\r\nb\n", {{"a"}, {"b"}}},
        {"\"unterminated,value\n", {{"unterminated,value\r\n"}}},
        {"\"q\"tail,x", {{"qtail", "x"}}},
        {"", {}},
    };
    // The cases cover a space before a quoted value; LF, CR and CR LF endings; empty values;
    // doubled quotes; line breaks inside quotes stored as CR LF; unquoted values trimmed; blank
    // lines skipped; an unclosed quote running to the end; text after a closing quote appended;
    // and empty input giving no records.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QList<QStringList> got;
        for (const CommaRecord& r : SplitCommaRecords(QString::fromUtf8(c.text)))
            got << r.Values;
        EXPECT_EQ(got, c.records);
    }
    // Each record knows the line it starts on.
    const QList<CommaRecord> r = SplitCommaRecords("h\n\"a\nb\"\nc\n");
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[1].Line, 2);
    EXPECT_EQ(r[2].Line, 4);
}

TEST(CommaText, DecodesUtf8WithOrWithoutMarkElseWindows1252)
{
    // A UTF-8 byte-order mark is dropped, and the rest is read as UTF-8.
    EXPECT_EQ(DecodeImportText("\xEF\xBB\xBFZo\xC3\xAB"), QString::fromUtf8("Zoë"));
    EXPECT_EQ(DecodeImportText("Zo\xC3\xAB"), QString::fromUtf8("Zoë"));
    // Bytes that are not valid UTF-8 make the text read as Windows-1252, where 0xEB is ë and 0x80
    // is €.
    EXPECT_EQ(DecodeImportText("Zo\xEB \x80"), QString::fromUtf8("Zoë €"));
    // 0xCC 0x88 is the UTF-8 form of U+0308, the combining diaeresis, here after a plain e.
    EXPECT_EQ(DecodeImportText("Zoe\xCC\x88"), QString::fromUtf8("Zoë"));
}
