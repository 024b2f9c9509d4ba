/*
 * Tests how options are saved to and loaded from the registry store, and how the options dialog
 * shows and edits them. OptionsTest points the store at a temporary folder through an environment
 * variable, and then creates its registry, so every test starts from an empty store. Round-trip
 * tests save a record with every field changed from its default and compare field by field. Other
 * tests write single values by hand to check how loading treats missing, wrongly typed or
 * out-of-range data. The dialog tests drive the real controls and check what OK, Enter and Cancel
 * write back to the record.
 */
#include "Config.h"

#include "DDList.h"
#include "Productinfo.h"
#include "Prompter.h"
#include "Registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The registry is made in SetUp, after the store folder is set, so it reads and writes only the
// temporary folder.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The old value is kept so TearDown can restore it, and later tests and other suites then
        // see the store they expect.
        m_previous = qgetenv("QUIL_REGISTRY_DIR");
        qputenv("QUIL_REGISTRY_DIR", m_dir.path().toLocal8Bit());
        m_info.ProductName = "Label Maker";
        m_regp = std::make_unique<reg::Registry>();
    }
    void TearDown() override { qputenv("QUIL_REGISTRY_DIR", m_previous); }

    // Opens a key below the product key, creating it.
    reg::Registry& key(const QString& sub)
    {
        // Opens the subkey with creation on, and counts a failure to open as a test failure while
        // still returning the registry.
        EXPECT_TRUE(m_regp->openKey("\\Software\\VEK Development\\Corvane Series\\Label Maker\\" + sub, true));
        return *m_regp;
    }

    QTemporaryDir m_dir;
    QByteArray m_previous;
    ProductInfo m_info;
    std::unique_ptr<reg::Registry> m_regp; // made once the store folder is set
};

// Changes every field from its default, including non-ASCII folders, a multi-line text and an
// empty text, so a lost or reset field shows up in a comparison.
OptionsRecord nonDefaultOptions()
{
    OptionsRecord o;
    o.PromptOnDelete = false;
    o.SelectReturn = false;
    o.MetricUnits = true;
    o.ReduceColor = false;
    o.ShowDesignWizard = false;
    o.SaveProperties = false;
    o.GridSize = 17;
    o.ShowGrid = true;
    o.SnapToGrid = true;
    o.CropMarks = true;
    o.SetOrientation = false;
    o.GraphicFolder = QString::fromUtf8("/home/zoë/Bilder/写真");
    o.FavoritesFolder = QString::fromUtf8("/home/zoë/Étiquettes");
    o.CustomTexts = QStringList({"Happy Birthday", QString::fromUtf8("Grüße\naus Köln"), ""});
    // Colour i is rgb(i, 2i, 255−i), which gives each of the sixteen slots a different value.
    for (int i = 0; i < 16; ++i)
        o.CustomColors[i] = gdi::rgb(i, 2 * i, 255 - i);
    return o;
}

// Compares field by field, so a failure names the field that differs.
void expectSame(const OptionsRecord& a, const OptionsRecord& b)
{
    EXPECT_EQ(a.PromptOnDelete, b.PromptOnDelete);
    EXPECT_EQ(a.SelectReturn, b.SelectReturn);
    EXPECT_EQ(a.MetricUnits, b.MetricUnits);
    EXPECT_EQ(a.ReduceColor, b.ReduceColor);
    EXPECT_EQ(a.ShowDesignWizard, b.ShowDesignWizard);
    EXPECT_EQ(a.SaveProperties, b.SaveProperties);
    EXPECT_EQ(a.GridSize, b.GridSize);
    EXPECT_EQ(a.ShowGrid, b.ShowGrid);
    EXPECT_EQ(a.SnapToGrid, b.SnapToGrid);
    EXPECT_EQ(a.CropMarks, b.CropMarks);
    EXPECT_EQ(a.SetOrientation, b.SetOrientation);
    EXPECT_EQ(a.GraphicFolder, b.GraphicFolder);
    EXPECT_EQ(a.FavoritesFolder, b.FavoritesFolder);
    EXPECT_EQ(a.CustomTexts, b.CustomTexts);
    EXPECT_EQ(a.CustomColors, b.CustomColors);
}

} // namespace

// Loading from an empty store must reset every field, not just the fields that have stored values.
TEST_F(OptionsTest, AnEmptyStoreGivesTheDefaults)
{
    OptionsRecord o = nonDefaultOptions();
    // The folders and texts are cleared first, because those defaults are empty and the comparison
    // needs them to match.
    o.GraphicFolder.clear();
    o.FavoritesFolder.clear();
    o.CustomTexts.clear();
    LoadOptions(o, m_info);
    expectSame(o, OptionsRecord());
    // Spells out the defaults, so a change to the defaults themselves also fails here.
    EXPECT_TRUE(o.PromptOnDelete && o.SelectReturn && !o.MetricUnits && o.ReduceColor && o.ShowDesignWizard
                && o.SaveProperties && !o.ShowGrid && !o.SnapToGrid && !o.CropMarks && o.SetOrientation);
    EXPECT_EQ(o.GridSize, 4);
    for (auto c : o.CustomColors)
        EXPECT_EQ(c, 0xFFFFFFu);
}

// A saved record loads back unchanged, and each value is stored under the type the store is
// expected to use.
TEST_F(OptionsTest, SaveAndLoadRoundTripWithTypedValues)
{
    const OptionsRecord saved = nonDefaultOptions();
    SaveOptions(saved, m_info);
    OptionsRecord loaded;
    LoadOptions(loaded, m_info);
    expectSame(loaded, saved);

    // The stored form: booleans and numbers as integers, folders and texts as strings,
    // colours as 0x00BBGGRR.
    struct Case { const char* key; const char* name; reg::ValueType type; };
    const Case cases[] = {
        {"Options\\General", "PromptOnDelete", reg::ValueType::Integer},
        {"Options\\General", "SaveProperties", reg::ValueType::Integer},
        {"Options\\Grid", "GridSize", reg::ValueType::Integer},
        {"Options\\Grid", "SnapToGrid", reg::ValueType::Integer},
        {"Options\\Print", "SetOrientation", reg::ValueType::Integer},
        {"Options\\Folders", "Graphic", reg::ValueType::String},
        {"Options\\Folders", "Favorites", reg::ValueType::String},
        {"Options\\Custom", "Count", reg::ValueType::Integer},
        {"Options\\Custom", "Field01", reg::ValueType::String},
        {"Options\\CustomColors", "15", reg::ValueType::Integer},
    };
    // The key and value name are printed with any failure to show which stored entry has the wrong
    // type.
    for (const auto& c : cases)
        EXPECT_EQ(key(c.key).getDataType(c.name), c.type) << c.key << " " << c.name;
    EXPECT_EQ(key("Options\\General").readInteger("MetricUnits"), 1);
    EXPECT_EQ(key("Options\\General").readInteger("PromptOnDelete"), 0);
    EXPECT_EQ(key("Options\\Custom").readInteger("Count"), 3);
    EXPECT_EQ(key("Options\\Custom").readString("Field00"), "Happy Birthday");
    // Slot 1 is rgb(1, 2, 254), stored as blue, green, red: 0x00FE0201; slot 15 is rgb(15, 30,
    // 240), stored as 0x00F01E0F.
    EXPECT_EQ(uint32_t(key("Options\\CustomColors").readInteger("01")), 0x00FE0201u);
    EXPECT_EQ(uint32_t(key("Options\\CustomColors").readInteger("15")), 0x00F01E0Fu);
    EXPECT_EQ(key("Options\\Folders").readString("Graphic"), QString::fromUtf8("/home/zoë/Bilder/写真"));
}

// Saving a shorter list rewrites the count but leaves the higher fields behind; loading stops at
// the count and never reads them.
TEST_F(OptionsTest, AShorterListLeavesOldFieldsThatAreNeverRead)
{
    OptionsRecord o;
    o.CustomTexts = {"one", "two", "three", "four", "five"};
    // The first save writes Field00 to Field04 with a count of 5; the second overwrites only
    // Field00 to Field02 and sets the count to 3.
    SaveOptions(o, m_info);
    o.CustomTexts = {"A", "B", "C"};
    SaveOptions(o, m_info);
    EXPECT_EQ(key("Options\\Custom").readString("Field03"), "four");
    EXPECT_EQ(key("Options\\Custom").readString("Field04"), "five");
    OptionsRecord loaded;
    LoadOptions(loaded, m_info);
    EXPECT_EQ(loaded.CustomTexts, QStringList({"A", "B", "C"}));

    // Loading replaces the list rather than adding to it.
    LoadOptions(loaded, m_info);
    // The second load over an already loaded record still gives three texts, not six.
    EXPECT_EQ(loaded.CustomTexts, QStringList({"A", "B", "C"}));
}

// Each value with the wrong type falls back to its own default, and the values after it are still
// read.
TEST_F(OptionsTest, MissingOrWronglyTypedValuesReadAsTheirDefaults)
{
    key("Options\\General").writeString("PromptOnDelete", "0"); // wrong type
    key("Options\\General").writeInteger("SelectReturn", 0);    // read after the bad one
    key("Options\\General").writeInteger("MetricUnits", 7);     // any non-zero is on
    key("Options\\Grid").writeString("GridSize", "12");
    key("Options\\Grid").writeInteger("ShowGrid", 1);
    key("Options\\Folders").writeInteger("Graphic", 5);
    key("Options\\Folders").writeString("Favorites", "/docs");
    key("Options\\CustomColors").writeInteger("00", 0x0000FF);
    key("Options\\CustomColors").writeString("01", "red");

    // A default-built record is used, so any field that is not read keeps a known value.
    OptionsRecord o;
    LoadOptions(o, m_info);
    // A string "0" is not read as an integer, so PromptOnDelete keeps its default of on.
    EXPECT_TRUE(o.PromptOnDelete);
    EXPECT_FALSE(o.SelectReturn);
    EXPECT_TRUE(o.MetricUnits);
    // The grid size stored as the string "12" is ignored, which leaves the default of 4.
    EXPECT_EQ(o.GridSize, 4);
    EXPECT_TRUE(o.ShowGrid);
    EXPECT_EQ(o.GraphicFolder, "");
    EXPECT_EQ(o.FavoritesFolder, "/docs");
    // Slot 0 is a valid integer and is read; slot 1 is a string and slot 2 is missing, and both
    // fall back to white.
    EXPECT_EQ(o.CustomColors[0], 0x0000FFu);
    EXPECT_EQ(o.CustomColors[1], 0xFFFFFFu);
    EXPECT_EQ(o.CustomColors[2], 0xFFFFFFu);
}

// The stored count is only an upper limit: loading stops at the first missing or wrongly typed
// field, and a count that is missing or negative gives an empty list.
TEST_F(OptionsTest, TheTextCountIsBoundedByTheTextsPresent)
{
    struct Case {
        const char* name;
        std::function<void(reg::Registry&)> store;
        QStringList expected;
    };
    // Each case fills a fresh custom key through its own writer, then states the list it expects.
    const Case cases[] = {
        {"count far beyond the fields",
         [](reg::Registry& r) {
             r.writeInteger("Count", 2000000000);
             r.writeString("Field00", "a");
             r.writeString("Field01", "b");
         },
         {"a", "b"}},
        {"negative count", [](reg::Registry& r) { r.writeInteger("Count", -3); r.writeString("Field00", "a"); }, {}},
        {"gap stops the list",
         [](reg::Registry& r) {
             r.writeInteger("Count", 3);
             r.writeString("Field00", "a");
             r.writeString("Field02", "c");
         },
         {"a"}},
        {"wrongly typed field stops the list",
         [](reg::Registry& r) {
             r.writeInteger("Count", 2);
             r.writeInteger("Field00", 1);
             r.writeString("Field01", "b");
         },
         {}},
        {"count missing", [](reg::Registry& r) { r.writeString("Field00", "a"); }, {}},
    };
    for (const auto& c : cases) {
        // The key is deleted between cases so values from an earlier case cannot fill a gap in a
        // later one.
        m_regp->deleteKey("\\Software\\VEK Development\\Corvane Series\\Label Maker\\Options\\Custom");
        c.store(key("Options\\Custom"));
        OptionsRecord o;
        // A stale entry shows that loading replaces the list, even when the result is empty.
        o.CustomTexts = {"stale"};
        LoadOptions(o, m_info);
        EXPECT_EQ(o.CustomTexts, c.expected) << c.name;
    }
}

// Options are kept under a key named after each product, so a different product name reads only
// defaults.
TEST_F(OptionsTest, OptionsOfOtherProductsAreSeparate)
{
    SaveOptions(nonDefaultOptions(), m_info);
    ProductInfo other;
    other.ProductName = "Card Maker";
    OptionsRecord o;
    LoadOptions(o, other);
    EXPECT_EQ(o.GridSize, 4);
    // ProductKey gives the path without the leading backslash that the fixture's key helper adds.
    EXPECT_EQ(ProductKey(other), "Software\\VEK Development\\Corvane Series\\Card Maker");
}

// ---------------------------------------------------------------------------
// The dialog, driven through its controls

namespace {

// Clicks the dialog's OK button, which applies the controls to the record or reports an invalid
// entry.
void clickOk(TConfigForm& f) { QTest::mouseClick(f.OkBtn, Qt::LeftButton); }

} // namespace

// Enter anywhere in the shown dialog is its OK, whichever page is on show.
TEST(ConfigForm, EnterIsOk)
{
    // The window must be active before Return is sent, since the key press goes to the focused
    // edit through the shown dialog.
    OptionsRecord o = nonDefaultOptions();
    TConfigForm f(nullptr, &o);
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // OK is the default button, which is what turns Return in an edit into OK.
    EXPECT_TRUE(f.OkBtn->isDefault());
    f.Pages->setCurrentIndex(1);
    f.GridSizeEdit->setFocus();
    // Two backspaces remove the 17 placed there from the record, and 9 is typed in its place.
    QTest::keyClicks(f.GridSizeEdit, "\b\b9");
    QTest::keyClick(f.GridSizeEdit, Qt::Key_Return);
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(o.GridSize, 9);
}

// The controls start from the record's values, and OK writes back only what was changed through
// them.
TEST(ConfigForm, ControlsShowTheRecordAndOkWritesThemBack)
{
    OptionsRecord o = nonDefaultOptions();
    TConfigForm f(nullptr, &o);
    EXPECT_EQ(f.windowTitle(), "Options");
    QStringList tabs;
    for (int i = 0; i < f.Pages->count(); ++i)
        tabs << f.Pages->tabText(i);
    // Tab captions include their mnemonic markers, in page order.
    EXPECT_EQ(tabs, QStringList({"&General", "G&rid", "&Printing", "&Custom Text", "&Folders"}));
    EXPECT_FALSE(f.PromptDeleteCheck->isChecked());
    EXPECT_TRUE(f.MetricUnitsCheck->isChecked());
    EXPECT_EQ(f.GridSizeEdit->text(), "17");
    EXPECT_TRUE(f.SnapToGridCheck->isChecked());
    EXPECT_FALSE(f.SetOrientationCheck->isChecked());
    EXPECT_EQ(f.CustomFieldList->count(), 3);
    EXPECT_EQ(f.GraphicsFolderEdit->text(), o.GraphicFolder);
    // Add starts off because the custom text memo is empty.
    EXPECT_FALSE(f.AddBtn->isEnabled());
    EXPECT_TRUE(f.OkBtn->isDefault());

    f.show();
    // Each General checkbox is clicked near its box at mid-height, which flips its value from the
    // record's setting.
    for (QCheckBox* c : {f.PromptDeleteCheck, f.ReturnSelectCheck, f.MetricUnitsCheck, f.ReduceGraphicsCheck,
                         f.ShowDesignWizardCheck, f.SavePropertiesCheck}) {
        f.Pages->setCurrentIndex(0);
        // The General page is shown again before each click, so the checkbox is visible to receive
        // it.
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(5, c->height() / 2));
    }
    f.Pages->setCurrentIndex(1);
    f.GridSizeEdit->selectAll();
    QTest::keyClicks(f.GridSizeEdit, "9");
    QTest::mouseClick(f.DisplayGridCheck, Qt::LeftButton, {}, QPoint(5, f.DisplayGridCheck->height() / 2));
    f.Pages->setCurrentIndex(2);
    QTest::mouseClick(f.CropMarksCheck, Qt::LeftButton, {}, QPoint(5, f.CropMarksCheck->height() / 2));
    f.Pages->setCurrentIndex(4);
    f.DocumentsFolderEdit->selectAll();
    QTest::keyClicks(f.DocumentsFolderEdit, "/srv/docs");
    // OK must write every change made on the different pages, not only those on the current page.
    clickOk(f);

    EXPECT_EQ(f.result(), QDialog::Accepted);
    // Each General switch has flipped from its value in nonDefaultOptions.
    EXPECT_TRUE(o.PromptOnDelete && o.SelectReturn && !o.MetricUnits && o.ReduceColor && o.ShowDesignWizard
                && o.SaveProperties);
    EXPECT_EQ(o.GridSize, 9);
    EXPECT_FALSE(o.ShowGrid);
    EXPECT_TRUE(o.SnapToGrid);
    EXPECT_FALSE(o.CropMarks);
    EXPECT_EQ(o.FavoritesFolder, "/srv/docs");
    // The custom texts were never touched, so OK writes them back as they were.
    EXPECT_EQ(o.CustomTexts, nonDefaultOptions().CustomTexts);
}

// Grid sizes outside 1 to 32 are corrected: values below 1 become 8 and values above 32 become 32.
// Anything that is not an integer keeps the dialog open with a message.
TEST(ConfigForm, GridSizeIsLimitedAndMustBeAnInteger)
{
    struct Case { const char* text; bool ok; int32_t stored; };
    // Surrounding spaces are allowed, while a fraction, an empty entry, or a number too large for
    // a 32-bit integer is rejected.
    const Case cases[] = {
        {"0", true, 8},   {"-5", true, 8},   {"1", true, 1},     {"32", true, 32}, {"33", true, 32},
        {"1000", true, 32}, {" 12 ", true, 12}, {"abc", false, 0}, {"", false, 0},   {"4.5", false, 0},
        {"99999999999", false, 0},
    };
    for (const auto& c : cases) {
        ScriptedPrompter prompter;
        OptionsRecord o;
        TConfigForm f(nullptr, &o);
        f.show();
        // A switch is also changed, so the test can show that a rejected grid size keeps every
        // change out of the record, not only the grid size.
        f.PromptDeleteCheck->setChecked(false); // a switch changed too
        f.GridSizeEdit->setText(c.text);
        clickOk(f);
        if (c.ok) {
            EXPECT_EQ(f.result(), QDialog::Accepted) << c.text;
            EXPECT_EQ(o.GridSize, c.stored) << c.text;
            EXPECT_FALSE(o.PromptOnDelete) << c.text;
            EXPECT_TRUE(prompter.log.isEmpty()) << c.text;
        } else {
            // The dialog stays open and nothing reaches the record.
            EXPECT_NE(f.result(), QDialog::Accepted) << c.text;
            EXPECT_EQ(o.GridSize, 4) << c.text;
            EXPECT_TRUE(o.PromptOnDelete) << c.text;
            EXPECT_EQ(prompter.log, QStringList({QString("message: '%1' is not a valid integer value.").arg(c.text)}))
                << c.text;
            // After the message, the dialog shows the Grid page, where the bad entry is.
            EXPECT_EQ(f.Pages->currentIndex(), 1) << c.text;
        }
    }
}

// Cancel must drop changes made on several pages, custom texts included.
TEST(ConfigForm, CancelLeavesTheRecord)
{
    OptionsRecord o;
    TConfigForm f(nullptr, &o);
    f.show();
    f.PromptDeleteCheck->setChecked(false);
    f.GridSizeEdit->setText("20");
    // The text is added straight to the list, which shows that the list's contents reach the
    // record only on OK.
    f.CustomFieldList->addItem("new text");
    QTest::mouseClick(f.CancelBtn, Qt::LeftButton);
    EXPECT_EQ(f.result(), QDialog::Rejected);
    expectSame(o, OptionsRecord());
}

// Drives the Custom Text page: adding, clearing, picking, deleting with confirmation, and
// reordering by dragging.
TEST(ConfigForm, CustomTextPage)
{
    ScriptedPrompter prompter;
    OptionsRecord o;
    o.CustomTexts = {"first", "second"};
    TConfigForm f(nullptr, &o);
    f.show();
    f.Pages->setCurrentIndex(3);

    // Typing enables Add; Add appends the text and disables itself.
    EXPECT_FALSE(f.AddBtn->isEnabled());
    // Add depends on the memo having text, so typing is what turns it on.
    QTest::keyClicks(f.CustomFieldMemo, "third");
    EXPECT_TRUE(f.AddBtn->isEnabled());
    QTest::mouseClick(f.AddBtn, Qt::LeftButton);
    EXPECT_FALSE(f.AddBtn->isEnabled());
    ASSERT_EQ(f.CustomFieldList->count(), 3);
    EXPECT_EQ(f.CustomFieldList->item(2)->text(), "third");

    // New empties the memo, which disables Add again.
    QTest::mouseClick(f.NewBtn, Qt::LeftButton);
    EXPECT_TRUE(f.CustomFieldMemo->toPlainText().isEmpty());
    EXPECT_FALSE(f.AddBtn->isEnabled());

    // Clicking a text puts it into the memo, with Add off.
    const QRect r = f.CustomFieldList->visualItemRect(f.CustomFieldList->item(1));
    // Clicking the item's centre picks the second text, so that it fills the memo.
    QTest::mouseClick(f.CustomFieldList->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(f.CustomFieldMemo->toPlainText(), "second");
    EXPECT_FALSE(f.AddBtn->isEnabled());

    // Delete asks; No keeps the text, Yes removes it.
    prompter.push(QMessageBox::No);
    QTest::mouseClick(f.DeleteBtn, Qt::LeftButton);
    EXPECT_EQ(f.CustomFieldList->count(), 3);
    EXPECT_EQ(prompter.log.last(), "message: Delete the selected text.\n\nAre your sure?");
    prompter.push(QMessageBox::Yes);
    QTest::mouseClick(f.DeleteBtn, Qt::LeftButton);
    EXPECT_EQ(f.CustomFieldList->count(), 2);

    // Reordering by dragging: "third" to the top.
    const int h = f.CustomFieldList->ItemHeight();
    // After "second" is deleted, the list reads first, third, so item 1 is "third".
    QWidget* v = f.CustomFieldList->viewport();
    const QPoint from = f.CustomFieldList->visualItemRect(f.CustomFieldList->item(1)).center();
    QTest::mousePress(v, Qt::LeftButton, {}, from);
    // A small upward move starts the drag before the item is carried to the top row.
    QTest::mouseMove(v, from - QPoint(0, 4));
    QTest::mouseMove(v, QPoint(from.x(), h / 2 + 1));
    // Released at y = 2, inside the first row, so "third" moves above "first".
    QTest::mouseMove(v, QPoint(from.x(), 2));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(from.x(), 2));

    // Without a selection Delete asks nothing.
    f.CustomFieldList->clearSelection();
    // The current row is also cleared, so Delete has no item it could pick on its own.
    f.CustomFieldList->setCurrentRow(-1);
    const int prompts = prompter.log.size();
    QTest::mouseClick(f.DeleteBtn, Qt::LeftButton);
    EXPECT_EQ(prompter.log.size(), prompts);

    clickOk(f);
    // OK stores the reordered list: "third", then "first".
    EXPECT_EQ(o.CustomTexts, QStringList({"third", "first"}));
}

// The folder browser opens at the folder shown in the edit, and a chosen folder replaces the
// edit's text.
TEST(ConfigForm, FolderButtonsBrowseFromTheEditsFolder)
{
    ScriptedPrompter prompter;
    OptionsRecord o;
    o.GraphicFolder = "/srv/pictures/";
    o.FavoritesFolder = "/srv/designs";
    TConfigForm f(nullptr, &o);
    f.show();
    f.Pages->setCurrentIndex(4);

    prompter.push(QString::fromUtf8("/srv/Bilder/Größe"));
    QTest::mouseClick(f.GraphicsFolderBtn, Qt::LeftButton);
    // The trailing slash of "/srv/pictures/" is dropped before the folder is used as the browser's
    // starting point.
    EXPECT_EQ(prompter.lastFolderStart, "/srv/pictures");
    EXPECT_EQ(f.GraphicsFolderEdit->text(), QString::fromUtf8("/srv/Bilder/Größe"));

    // Cancelling the browser leaves the edit.
    QTest::mouseClick(f.DocumentsFolderBtn, Qt::LeftButton);
    // No answer is queued this time, so the browser returns nothing and the edit keeps the
    // record's folder.
    EXPECT_EQ(prompter.lastFolderStart, "/srv/designs");
    EXPECT_EQ(f.DocumentsFolderEdit->text(), "/srv/designs");

    clickOk(f);
    EXPECT_EQ(o.GraphicFolder, QString::fromUtf8("/srv/Bilder/Größe"));
    EXPECT_EQ(o.FavoritesFolder, "/srv/designs");
}
