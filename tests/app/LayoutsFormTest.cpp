// The layouts dialog driven as a user would: groups, the list, the preview,
// New, Edit, Delete, dragging, OK and Cancel.
#include "DDList.h"
#include "Layouts.h"
#include "Prompter.h"
#include "TestUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The defaults give a 10 by 3 layout of 2.63 x 1.00 inch elements; other fields keep
// LayoutRecord's defaults.
LayoutRecord layout(const QByteArray& name, int rows = 10, int columns = 3)
{
    LayoutRecord l;
    l.Name = name;
    l.Rows = rows;
    l.Columns = columns;
    l.Width = 263;
    l.Height = 100;
    l.TopMargin = 50;
    l.LeftMargin = 19;
    l.ColumnSpace = 12;
    return l;
}

// Raw stored names, notes included, read as Latin-1, for comparing what a group file holds.
QStringList names(const QList<QByteArray>& records)
{
    QStringList out;
    for (const QByteArray& r : records)
        out << QString::fromLatin1(LayoutRecord::decode(r.constData()).Name);
    return out;
}

// The texts the list shows, which leave out notes and show spacers as empty.
QStringList rowTexts(const TLayoutsForm& form)
{
    QStringList out;
    for (int i = 0; i < form.LayoutList->count(); ++i)
        out << form.LayoutList->item(i)->text();
    return out;
}

// A folder with two groups: "Address" (a separator, three layouts, a spacer)
// and "Cards" (one layout).
class LayoutsFormTest : public ::testing::Test {
protected:
    // Address rows: 0 separator, 1 and 2 layouts, 3 spacer, 4 layout. Cards has the single row 0.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        write(QStringLiteral("Address"), {layout("===== Avery ====="), layout("Avery 5160<>30 per sheet"),
                                          layout("Avery 5161", 10, 2), layout("....."), layout("Avery 5162", 7, 2)});
        write(QStringLiteral("Cards"), {layout("Postcard", 2, 2)});
    }
    void write(const QString& group, const QList<LayoutRecord>& layouts)
    {
        QList<QByteArray> records;
        for (const LayoutRecord& l : layouts)
            records << l.encoded();
        WriteLayoutFile(path(group), records);
    }
    // A group's file is its name plus .LYT in the folder.
    QString path(const QString& group) const { return dir.filePath(group + QStringLiteral(".LYT")); }
    QStringList fileNames(const QString& group) const { return names(ReadLayoutFile(path(group))); }

    // Messages the form shows are recorded in prompter.log, and answers pushed here go to the
    // form's questions.
    QTemporaryDir dir;
    ScriptedPrompter prompter;
};

} // namespace

TEST_F(LayoutsFormTest, OpensOnTheFirstGroupWithItsFirstLayoutChosen)
{
    LayoutRecord result;
    // The third argument is where OK puts the chosen layout; passing one makes OK require a real
    // layout row.
    TLayoutsForm form(nullptr, false, &result, dir.path());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Layouts"));
    ASSERT_EQ(form.LayoutCombo->count(), 2);
    EXPECT_EQ(form.LayoutCombo->itemText(0), QStringLiteral("Address"));
    EXPECT_EQ(form.CurrentFile(), path(QStringLiteral("Address")));
    EXPECT_EQ(rowTexts(form), (QStringList{QStringLiteral("===== Avery ====="), QStringLiteral("Avery 5160"),
                                           QStringLiteral("Avery 5161"), QString(), QStringLiteral("Avery 5162")}));
    // The separator heading that begins the group is passed over: the first
    // layout is chosen, previewed, and OK can be pressed at once.
    EXPECT_EQ(form.LayoutList->currentRow(), 1);
    // Opening a group counts as no change.
    EXPECT_FALSE(form.Changed());
    EXPECT_TRUE(form.EditBtn->isEnabled());
    EXPECT_TRUE(form.OkBtn->isEnabled());
    EXPECT_FALSE(form.SizeLabel->text().isEmpty());
    EXPECT_FALSE(form.Preview().Sheet.isEmpty());

    // A group of nothing but headings and spacers opens on its first row.
    write(QStringLiteral("Address"), {layout("===== Avery ====="), layout(".....")});
    // The file is rewritten before a second form is built, because the form reads groups when it
    // is constructed.
    TLayoutsForm headings(nullptr, false, &result, dir.path());
    EXPECT_EQ(headings.LayoutList->currentRow(), 0);
    // Delete still works on a heading; only Edit and OK need a layout.
    EXPECT_FALSE(headings.OkBtn->isEnabled());
    EXPECT_FALSE(headings.EditBtn->isEnabled());
    EXPECT_TRUE(headings.DeleteBtn->isEnabled());
    EXPECT_TRUE(headings.Preview().Sheet.isEmpty());
}

TEST_F(LayoutsFormTest, PreviewShowsTheChosenLayoutAndItsNote)
{
    TLayoutsForm form(nullptr, false, nullptr, dir.path());
    form.resize(600, 420);
    form.show();
    // Choosing a row updates the labels and the preview at once, with no event processing in
    // between.
    form.LayoutList->setCurrentRow(1);
    EXPECT_EQ(form.SizeLabel->text(), QStringLiteral("2.63 x 1.00 in"));
    EXPECT_EQ(form.NotesLabel->text(), QStringLiteral("30 per sheet"));
    // A note is shown in bold.
    EXPECT_TRUE(form.NotesLabel->font().bold());

    const LayoutPreview p = form.Preview();
    ASSERT_EQ(p.Elements.size(), 30);
    // The painted box is grabbed so colours can be checked at the preview's own coordinates: black
    // sheet edge, red element edges, white inside.
    const QImage image = form.PreviewPaintBox->grab().toImage();
    const auto at = [&](QPoint pt) { return QColor(image.pixel(pt)); };
    EXPECT_EQ(at(p.Sheet.topLeft()), QColor(Qt::black));
    EXPECT_EQ(at(p.Sheet.bottomRight()), QColor(Qt::black));
    EXPECT_EQ(at(p.Elements[0].topLeft()), QColor(Qt::red));
    EXPECT_EQ(at(p.Elements[29].bottomRight()), QColor(Qt::red));
    EXPECT_EQ(at(p.Elements[0].center()), QColor(Qt::white));

    // The opposite orientation turns the preview.
    form.OppositeCheck->click();
    EXPECT_EQ(form.SizeLabel->text(), QStringLiteral("1.00 x 2.63 in"));
    EXPECT_TRUE(form.Preview().Landscape);

    // A spacer clears both labels.
    form.LayoutList->setCurrentRow(3);
    EXPECT_TRUE(form.SizeLabel->text().isEmpty());
    EXPECT_TRUE(form.NotesLabel->text().isEmpty());
}

TEST_F(LayoutsFormTest, OkReturnsTheChosenLayoutTurnedWhenAsked)
{
    LayoutRecord result;
    result.Name = "unchanged";
    {
        TLayoutsForm form(nullptr, false, &result, dir.path());
        // On a separator or a spacer OK does nothing.
        for (int row : {0, 3}) {
            form.LayoutList->setCurrentRow(row);
            form.OkBtnClick();
            // The dialog stays open and result keeps its old name.
            EXPECT_NE(form.result(), QDialog::Accepted);
            EXPECT_EQ(result.Name, QByteArray("unchanged"));
        }
        form.LayoutList->setCurrentRow(4);
        form.OppositeCheck->setChecked(true);
        // OK with the opposite box checked hands back the transposed record: 7 rows by 2 becomes 2
        // rows by 7.
        form.OkBtnClick();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    // The form is destroyed before this point, so result was filled at OK.
    LayoutRecord expected = layout("Avery 5162", 7, 2);
    TransposeLayout(expected);
    EXPECT_EQ(result, expected);
    EXPECT_EQ(result.Rows, 2);
    // The stored layout keeps its orientation.
    EXPECT_EQ(ReadLayoutFile(path(QStringLiteral("Address")))[4], layout("Avery 5162", 7, 2).encoded());

    // Without a result record OK just closes.
    TLayoutsForm plain(nullptr, false, nullptr, dir.path());
    plain.LayoutList->setCurrentRow(0);
    plain.OkBtnClick();
    // With no result record, OK is accepted even on the separator.
    EXPECT_EQ(plain.result(), QDialog::Accepted);
}

TEST_F(LayoutsFormTest, SeparatorsAndSpacersCanNeitherBeEditedNorChosen)
{
    LayoutRecord result;
    TLayoutsForm form(nullptr, false, &result, dir.path());
    int edited = 0;
    // A stub editor counts its calls and cancels, so nothing changes.
    form.EditLayout = [&edited](QWidget*, bool, LayoutRecord*) {
        ++edited;
        return false;
    };
    form.show();
    struct Row { int row; bool layout; };
    for (const Row& r : {Row{0, false}, Row{1, true}, Row{3, false}, Row{4, true}}) {
        const QRect at = form.LayoutList->visualItemRect(form.LayoutList->item(r.row));
        // Real mouse clicks, so the selection goes through the list as a user's click would.
        QTest::mouseClick(form.LayoutList->viewport(), Qt::LeftButton, {}, at.center());
        ASSERT_EQ(form.LayoutList->currentRow(), r.row);
        EXPECT_EQ(form.EditBtn->isEnabled(), r.layout) << r.row;
        EXPECT_EQ(form.OkBtn->isEnabled(), r.layout) << r.row;
        EXPECT_TRUE(form.DeleteBtn->isEnabled()) << r.row;
        const int before = edited;
        // A click on a disabled button reaches no handler.
        QTest::mouseClick(form.EditBtn, Qt::LeftButton);
        EXPECT_EQ(edited, before + (r.layout ? 1 : 0)) << r.row;
        // Called whatever the button's state, the command refuses too.
        form.EditBtnClick();
        EXPECT_EQ(edited, before + (r.layout ? 2 : 0)) << r.row;
    }
    // Opened only to maintain the layouts, OK closes on any row.
    TLayoutsForm plain(nullptr, false, nullptr, dir.path());
    plain.LayoutList->setCurrentRow(0);
    // With no result record, OK stays enabled on the separator.
    EXPECT_TRUE(plain.OkBtn->isEnabled());
}

TEST_F(LayoutsFormTest, NewCopiesTheChosenLayoutWithoutItsName)
{
    TLayoutsForm form(nullptr, false, nullptr, dir.path());
    QList<LayoutRecord> given;
    // The stub keeps each record it is given, cancels the first call and names the second.
    form.EditLayout = [&](QWidget*, bool metric, LayoutRecord* l) {
        EXPECT_FALSE(metric);
        given << *l;
        if (given.size() == 1)
            return false; // cancelled
        l->Name = "My stock";
        return true;
    };
    form.LayoutList->setCurrentRow(2);
    // A cancelled New adds no row and marks nothing changed.
    form.NewBtnClick();
    EXPECT_FALSE(form.Changed());
    EXPECT_EQ(form.LayoutList->count(), 5);
    form.NewBtnClick();
    ASSERT_EQ(given.size(), 2);
    LayoutRecord copy = layout("Avery 5161", 10, 2);
    copy.Name.clear();
    // The editor gets row 2's layout with an empty name.
    EXPECT_EQ(given[1], copy);
    ASSERT_EQ(form.LayoutList->count(), 6);
    // A new layout goes to the end of the group and is chosen.
    EXPECT_EQ(form.LayoutList->item(5)->text(), QStringLiteral("My stock"));
    EXPECT_EQ(form.LayoutList->currentRow(), 5);
    EXPECT_EQ(form.SizeLabel->text(), QStringLiteral("2.63 x 1.00 in"));
    EXPECT_TRUE(form.Changed());
    // OK writes the group, after which nothing is pending.
    form.OkBtnClick();
    EXPECT_FALSE(form.Changed());
    EXPECT_EQ(fileNames(QStringLiteral("Address")).last(), QStringLiteral("My stock"));

    // Nothing chosen: the editor starts from an empty record.
    form.LayoutList->setCurrentRow(-1, QItemSelectionModel::Clear);
    form.NewBtnClick();
    // With no current row, the editor starts from a default record.
    EXPECT_EQ(given.last(), LayoutRecord());
}

TEST_F(LayoutsFormTest, EditRewritesTheRowAndItsText)
{
    // A second argument of true has the editor told to work in millimetres.
    TLayoutsForm form(nullptr, true, nullptr, dir.path());
    form.EditLayout = [](QWidget*, bool metric, LayoutRecord* l) {
        EXPECT_TRUE(metric);
        EXPECT_EQ(l->Name, QByteArray("Avery 5161"));
        l->Name = "Avery 5161 mended<>now 2 columns";
        l->Width = 400;
        return true;
    };
    form.show();
    form.LayoutList->setCurrentRow(2);
    form.EditBtnClick();
    // The list shows the text before <> and the note label shows the rest.
    EXPECT_EQ(form.LayoutList->item(2)->text(), QStringLiteral("Avery 5161 mended"));
    EXPECT_EQ(form.NotesLabel->text(), QStringLiteral("now 2 columns"));
    // A width of 400 hundredths shows as 4.00 in.
    EXPECT_EQ(form.SizeLabel->text(), QStringLiteral("4.00 x 1.00 in"));
    EXPECT_TRUE(form.Changed());
    // Cancel asks; No keeps the dialog and the change.
    prompter.push(QMessageBox::No);
    // Cancelling with changes asks first.
    form.reject();
    EXPECT_EQ(prompter.log.last(),
              QStringLiteral("message: Cancelling will not save the layout changes you made.\n\nAre you sure you "
                             "want to cancel?"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.Changed());
    // Yes closes without writing.
    prompter.push(QMessageBox::Yes);
    form.reject();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // The file still holds the old name, so nothing was written.
    EXPECT_EQ(fileNames(QStringLiteral("Address"))[2], QStringLiteral("Avery 5161"));
}

TEST_F(LayoutsFormTest, DeleteSelectsTheRowAbove)
{
    TLayoutsForm form(nullptr, false, nullptr, dir.path());
    // No keeps the row.
    prompter.push(QMessageBox::No);
    form.LayoutList->setCurrentRow(2);
    // Answered No, the row stays and nothing counts as changed.
    form.DeleteBtnClick();
    EXPECT_EQ(prompter.log.last(), QStringLiteral("message: Delete the selected layout.\n\nAre your sure?"));
    EXPECT_EQ(form.LayoutList->count(), 5);
    EXPECT_FALSE(form.Changed());

    prompter.push(QMessageBox::Yes);
    form.DeleteBtnClick();
    EXPECT_EQ(form.LayoutList->count(), 4);
    // Removing row 2 selects row 1, the row above.
    EXPECT_EQ(form.LayoutList->currentRow(), 1);
    EXPECT_TRUE(form.Changed());

    // Deleting the first row selects the new first row.
    form.LayoutList->setCurrentRow(0);
    // Row 0 has no row above, so the new row 0 is chosen; the rows are now Avery 5160, the spacer
    // and Avery 5162.
    form.DeleteBtnClick();
    EXPECT_EQ(form.LayoutList->currentRow(), 0);
    EXPECT_EQ(form.LayoutList->item(0)->text(), QStringLiteral("Avery 5160"));

    // Deleting the only row leaves nothing selected.
    form.LayoutCombo->setCurrentIndex(1); // writes "Address" first
    // Switching groups wrote the three remaining Address records with their raw names.
    EXPECT_EQ(fileNames(QStringLiteral("Address")),
              (QStringList{QStringLiteral("Avery 5160<>30 per sheet"), QStringLiteral("....."),
                           QStringLiteral("Avery 5162")}));
    ASSERT_EQ(form.LayoutList->count(), 1);
    form.DeleteBtnClick();
    EXPECT_EQ(form.LayoutList->count(), 0);
    EXPECT_EQ(form.LayoutList->currentRow(), -1);
    EXPECT_FALSE(form.EditBtn->isEnabled());
    EXPECT_FALSE(form.DeleteBtn->isEnabled());
    // OK writes the emptied Cards group as a zero-byte file.
    form.OkBtnClick();
    EXPECT_EQ(QFileInfo(path(QStringLiteral("Cards"))).size(), 0);
}

TEST_F(LayoutsFormTest, DraggingARowReordersTheGroupWrittenOnSwitching)
{
    TLayoutsForm form(nullptr, false, nullptr, dir.path());
    form.resize(600, 420);
    form.show();
    // Waits until the window is on screen, so item rectangles are real.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TDragDropListBox* list = form.LayoutList;
    QWidget* view = list->viewport();
    const QPoint from = list->visualItemRect(list->item(4)).center();
    const QPoint to = list->visualItemRect(list->item(1)).topLeft() + QPoint(5, 1);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    // Five move events are sent with the left button held between press and release, the path a
    // drag takes rather than a click.
    for (int i = 1; i <= 5; ++i) {
        const QPoint p = from + (to - from) * i / 5;
        QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    // Dropped at the top of row 1, Avery 5162 lands there and the rows below move down one.
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    EXPECT_TRUE(form.Changed());
    EXPECT_EQ(rowTexts(form), (QStringList{QStringLiteral("===== Avery ====="), QStringLiteral("Avery 5162"),
                                           QStringLiteral("Avery 5160"), QStringLiteral("Avery 5161"), QString()}));

    // Switching to Cards first writes the new order of Address.
    form.LayoutCombo->setCurrentIndex(1);
    EXPECT_EQ(fileNames(QStringLiteral("Address")),
              (QStringList{QStringLiteral("===== Avery ====="), QStringLiteral("Avery 5162"),
                           QStringLiteral("Avery 5160<>30 per sheet"), QStringLiteral("Avery 5161"),
                           QStringLiteral(".....")}));
    EXPECT_EQ(form.CurrentFile(), path(QStringLiteral("Cards")));
    // After the write the form shows Cards with nothing pending.
    EXPECT_FALSE(form.Changed());
}

TEST_F(LayoutsFormTest, AGroupThatCannotBeWrittenStaysOnShow)
{
    TLayoutsForm form(nullptr, false, nullptr, dir.path());
    prompter.push(QMessageBox::Yes);
    form.LayoutList->setCurrentRow(1);
    // Deleting row 1 leaves a change to be written.
    form.DeleteBtnClick();
    ASSERT_TRUE(form.Changed());
    // Something now stands where the group's file was and cannot be replaced.
    QFile::remove(path(QStringLiteral("Address")));
    // A folder with something inside it now has the group file's name.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Address.LYT/inside")));

    // The switch fails with a message, and the combo returns to Address with its four rows and the
    // change still pending.
    form.LayoutCombo->setCurrentIndex(1);
    EXPECT_TRUE(prompter.log.last().startsWith(QStringLiteral("message: Cannot create file")));
    EXPECT_EQ(form.LayoutCombo->currentText(), QStringLiteral("Address"));
    EXPECT_EQ(form.CurrentFile(), path(QStringLiteral("Address")));
    EXPECT_EQ(form.LayoutList->count(), 4);
    EXPECT_TRUE(form.Changed());
    // OK cannot write either: the dialog stays open with the changes.
    form.OkBtnClick();
    // OK also fails to write, so the dialog is not accepted and the change stays.
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.Changed());
}

TEST(LayoutsFormSaveFailure, AGroupThatCannotBeSavedKeepsItsFileAndChanges)
{
    using testutil::SaveFailure;
    // Each kind of failure runs in a fresh folder with its own prompter.
    for (SaveFailure failure : {SaveFailure::DiskFull, SaveFailure::ReadOnlyFolder, SaveFailure::VanishedFolder}) {
        SCOPED_TRACE(testutil::saveFailureName(failure));
        QTemporaryDir dir;
        ScriptedPrompter prompter;
        const QString folder = dir.filePath(QStringLiteral("layouts"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("Group.LYT"));
        QList<QByteArray> records;
        for (int i = 0; i < 4; ++i)
            records << layout(QByteArray("Layout ") + QByteArray::number(i), i + 1, 2).encoded();
        WriteLayoutFile(file, records);
        const QByteArray before = testutil::readFile(file);

        TLayoutsForm form(nullptr, false, nullptr, folder);
        prompter.push(QMessageBox::Yes);
        form.LayoutList->setCurrentRow(3);
        // Deleting row 3 leaves three rows to save.
        form.DeleteBtnClick();
        ASSERT_TRUE(form.Changed());
        QString moved;
        QStringList left;
        {
            // While failing is alive, saving into the folder fails in the chosen way; its scope
            // ends before the checks.
            testutil::FailingFolder failing(folder, failure, LayoutRecord::kSize);
            ASSERT_TRUE(failing.active());
            prompter.log.clear();
            // SaveGroup reports the failure by returning false, after showing exactly one message.
            EXPECT_FALSE(form.SaveGroup());
            moved = failing.movedPath(QStringLiteral("Group.LYT"));
            // Hidden files are listed too, so a temporary file left by the save would show up.
            left = QDir(QFileInfo(moved).path()).entryList(QDir::Files | QDir::Hidden);
        }
        ASSERT_EQ(prompter.log.size(), 1);
        EXPECT_TRUE(prompter.log.first().startsWith(QStringLiteral("message: "))) << prompter.log.first().toStdString();
        // The group's file still holds the four old records and is the only file there.
        EXPECT_EQ(testutil::readFile(moved), before);
        EXPECT_EQ(left, QStringList{QStringLiteral("Group.LYT")});
        // The form keeps its three rows and its pending change.
        EXPECT_TRUE(form.Changed());
        EXPECT_EQ(form.LayoutList->count(), 3);
    }
}

TEST_F(LayoutsFormTest, AGroupThatCannotBeReadLeavesTheListAsItWas)
{
    TLayoutsForm form(nullptr, false, nullptr, dir.path());
    // Cards now has no file, so switching to it cannot read.
    QFile::remove(path(QStringLiteral("Cards")));
    form.LayoutCombo->setCurrentIndex(1);
    EXPECT_TRUE(prompter.log.last().startsWith(QStringLiteral("message: Cannot open file")));
    EXPECT_EQ(form.LayoutCombo->currentText(), QStringLiteral("Address"));
    // The combo goes back to Address and the list keeps its five rows.
    EXPECT_EQ(form.LayoutList->count(), 5);
}

TEST(LayoutsFormEmpty, NoLayoutFiles)
{
    QTemporaryDir dir;
    LayoutRecord result;
    result.Name = "kept";
    TLayoutsForm form(nullptr, false, &result, dir.path());
    // An empty folder gives no groups and no rows.
    EXPECT_EQ(form.LayoutCombo->count(), 0);
    EXPECT_EQ(form.LayoutList->count(), 0);
    EXPECT_FALSE(form.EditBtn->isEnabled());
    // OK with a result record and no row is refused, and result keeps its name.
    form.OkBtnClick();
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(result.Name, QByteArray("kept"));
    // reject with nothing changed closes the dialog as Rejected.
    form.reject();
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(LayoutsFormTest, ConversionPutsTheLayoutIntoDesignFilesOnly)
{
    // A design file: version 600 and the magic number, then the layout at 528.
    QByteArray design(528, '\0');
    const char head[8] = {'\x58', '\x02', 0, 0, '\xa1', '\xde', '\x34', '\x7b'};
    design.replace(0, 8, QByteArray(head, 8));
    // The layout is followed by other bytes that conversion must keep.
    design += layout("Old").encoded() + QByteArray("regions follow");
    const QString good = dir.filePath(QStringLiteral("good.cct"));
    testutil::writeFile(good, design);
    const QString notDesign = dir.filePath(QStringLiteral("text.cct"));
    const QByteArray text = QByteArray(700, 'x');
    testutil::writeFile(notDesign, text);
    const QString shortFile = dir.filePath(QStringLiteral("short.cct"));
    // 600 bytes stop before the end of the layout at 528 + 122 = 650.
    testutil::writeFile(shortFile, design.left(600));
    const QString missing = dir.filePath(QStringLiteral("missing.cct"));

    TLayoutsForm form(nullptr, false, nullptr, dir.path());
    // The conversion box starts hidden; ConvertBtnClick is called directly.
    EXPECT_TRUE(form.ConversionGroup->isHidden());
    form.LayoutList->setCurrentRow(4);
    form.OppositeCheck->setChecked(true);
    // The prompter answers the file request with four files at once.
    prompter.push(QStringList{good, notDesign, shortFile, missing});
    form.ConvertBtnClick();

    LayoutRecord turned = layout("Avery 5162", 7, 2);
    TransposeLayout(turned);
    const QByteArray after = testutil::readFile(good);
    // The good file gets the chosen layout, transposed because opposite is checked, at 528 over
    // exactly 122 bytes; the header before it and the bytes after it are kept.
    EXPECT_EQ(after.mid(528, 122), turned.encoded());
    EXPECT_EQ(after.left(528), design.left(528));
    EXPECT_EQ(after.mid(650), QByteArray("regions follow"));
    // Files that are not design files, are too short or are missing stay as they were, each with
    // its own message, and the missing one is not created.
    EXPECT_EQ(testutil::readFile(notDesign), text);
    EXPECT_EQ(testutil::readFile(shortFile), design.left(600));
    EXPECT_FALSE(QFileInfo::exists(missing));
    QStringList expected;
    for (const QString& f : {notDesign, shortFile, missing})
        expected << QStringLiteral("message: Error converting ") + QDir::toNativeSeparators(f);
    // One closing message follows the files.
    expected << QStringLiteral("message: Conversion Complete!");
    ASSERT_GE(prompter.log.size(), 4);
    // Only the last four entries are compared; earlier entries are not checked.
    EXPECT_EQ(prompter.log.mid(prompter.log.size() - 4), expected);
    // The stored layout is not turned.
    EXPECT_EQ(form.RowRecord(4), layout("Avery 5162", 7, 2).encoded());
}
