/*
 * Tests three combo widgets through their public calls: the colour combo's named entries, custom
 * entry, colour dialog hook and sorting; the font combo's filters, unlisted-font entry and
 * TrueType mark; and the character combo's button grid, typing rules, keys and drop-down
 * placement. The font filter checks run in a separate process, because the font list is read once
 * per process and has to be pointed at a controlled folder before that first read. The other tests
 * use the fonts and screen the process already has.
 */
#include "Charmap.h"
#include "Codepage.h"
#include "Fnpcombocolor.h"
#include "Fontcombobox.h"
#include "TestUtil.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

// ---------------------------------------------------------------------------
// Colour combo

TEST(ColorCombo, NamedColoursMatchTheToolkitsOwnNames)
{
    TFnpComboColor combo;
    // 17 entries are the 16 named colours plus the trailing "Other..." custom entry checked below.
    ASSERT_EQ(combo.count(), 17);
    for (int i = 0; i < 16; ++i) {
        // The toolkit's SVG colour names: "Gray", "Lime", "Fuchsia", "Aqua" and
        // the rest name the same colours.
        const QColor named = QColor::fromString(combo.itemText(i).toLower());
        ASSERT_TRUE(named.isValid()) << combo.itemText(i).toStdString();
        // ItemColor returns a signed 64-bit value, so the expected COLORREF is widened the same
        // way before comparing.
        EXPECT_EQ(combo.ItemColor(i), int64_t(gdi::fromQColor(named))) << combo.itemText(i).toStdString();
    }
    EXPECT_EQ(combo.itemText(0), "Black");
    EXPECT_EQ(combo.itemText(15), "White");
    EXPECT_EQ(combo.itemText(16), "Other...");
    // The custom entry starts out as white until a colour is chosen for it.
    EXPECT_EQ(combo.ItemColor(16), int64_t(gdi::clWhite));

    // Turning off the third constructor flag drops the custom entry and leaves the 16 named
    // colours. Turning off the second flag leaves no entries at all, as the next lines show.
    TFnpComboColor plain(nullptr, true, false);
    EXPECT_EQ(plain.count(), 16);
    TFnpComboColor empty(nullptr, false);
    EXPECT_EQ(empty.count(), 0);
    // With no entries there is nothing selected, so the getters report -1 and empty text.
    EXPECT_EQ(empty.GetSelectedColor(), -1);
    EXPECT_EQ(empty.GetSelectedColorText(), "");
}

TEST(ColorCombo, SelectingColoursAndTheCustomEntry)
{
    TFnpComboColor combo;
    // 0x0000FF is the value listed as "Red", so the selection lands on that named entry and the
    // custom entry stays unused.
    combo.SetSelectedColor(0x0000FF);
    EXPECT_EQ(combo.GetSelectedColorText(), "Red");
    EXPECT_EQ(combo.GetSelectedColor(), 0x0000FF);

    // An unlisted colour goes to the custom entry, and only to it.
    combo.SetSelectedColor(0x123456);
    EXPECT_EQ(combo.GetSelectedColorText(), "Other...");
    EXPECT_EQ(combo.GetSelectedColor(), 0x123456);
    // The unlisted value is stored only in the custom entry; none of the named entries is
    // rewritten to hold it.
    for (int i = 0; i < 16; ++i)
        EXPECT_NE(combo.ItemColor(i), 0x123456);
    // Values that are not plain colours never become the custom colour.
    combo.SetSelectedColor(0x0000FF);
    combo.SetSelectedColor(gdi::clNone);
    combo.SetSelectedColor(0x80000005);
    // Neither rejected value moves the selection away from Red or overwrites the custom entry's
    // 0x123456.
    EXPECT_EQ(combo.GetSelectedColorText(), "Red");
    EXPECT_EQ(combo.ItemColor(16), 0x123456);

    // Without the custom entry an unlisted colour leaves the selection.
    TFnpComboColor plain(nullptr, true, false);
    plain.SetSelectedColor(0x008000);
    plain.SetSelectedColor(0x654321);
    // 0x654321 matches no entry and there is no custom entry to take it, so Green stays selected.
    EXPECT_EQ(plain.GetSelectedColorText(), "Green");

    // Selection by text finds the entry whose caption matches and takes its colour, 0x800000 for
    // Navy.
    combo.SetSelectedColorText("Navy");
    EXPECT_EQ(combo.GetSelectedColor(), 0x800000);
    combo.SetSelectedColorText("navy");  // exact text only
    // The lowercase name matched nothing, so the earlier Navy selection stands.
    EXPECT_EQ(combo.GetSelectedColorText(), "Navy");
}

TEST(ColorCombo, OtherEntryAsksForAColourAndKeepsItOnCancel)
{
    TFnpComboColor combo;
    // A 16-slot palette filled with white and one different slot, so the hook can confirm it
    // receives this very array.
    std::array<gdi::COLORREF, 16> custom{};
    custom.fill(gdi::clWhite);
    custom[3] = 0x00AA00;
    combo.CustomColors = &custom;
    // The dialog's answers in call order: a colour, a cancel (no value), and clNone.
    std::vector<std::optional<gdi::COLORREF>> answers = {0x112233, std::nullopt, gdi::clNone};
    size_t asked = 0;
    gdi::COLORREF offered = 0;
    // The hook takes the place of a real colour dialog. It records the colour it is opened with
    // and checks that the palette pointer is passed through.
    combo.ColorDialog = [&](QWidget*, gdi::COLORREF start, std::array<gdi::COLORREF, 16>* colours) {
        offered = start;
        EXPECT_EQ(colours, &custom);
        // at() throws if the hook is called a fourth time, which makes an unexpected call fail
        // loudly.
        return answers.at(asked++);
    };
    int changes = 0;
    combo.OnChange = [&](TFnpComboColor*) { ++changes; };

    combo.Choose(16);
    // The first call opens on the custom entry's current colour, which is still white.
    EXPECT_EQ(offered, gdi::clWhite);
    EXPECT_EQ(combo.GetSelectedColor(), 0x112233);
    combo.Choose(16);  // cancelled
    // The cancelled call opened on 0x112233, so the first answer had been stored as the custom
    // colour.
    EXPECT_EQ(offered, 0x112233u);
    EXPECT_EQ(combo.GetSelectedColor(), 0x112233);
    combo.Choose(16);  // "none" is no colour
    EXPECT_EQ(combo.GetSelectedColor(), 0x112233);
    // OnChange fires once for each of the three Choose(16) calls, including the cancelled one and
    // the clNone one.
    EXPECT_EQ(changes, 3);

    // An ordinary entry asks nothing.
    combo.Choose(2);
    // The count is still three, so choosing a named entry never called the hook.
    EXPECT_EQ(asked, 3u);
    EXPECT_EQ(combo.GetSelectedColorText(), "Green");
}

TEST(ColorCombo, SortingByColourOrNameKeepsTheSelection)
{
    // Built without the custom entry, so sorting covers only the 16 named colours.
    TFnpComboColor combo(nullptr, true, false);
    combo.SetSelectedColorText("Teal");
    // The list is re-sorted alphabetically, and the selection follows the "Teal" entry to its new
    // index.
    combo.SetSortBy(TSortBy::ccsText);
    EXPECT_EQ(combo.itemText(0), "Aqua");
    EXPECT_EQ(combo.itemText(15), "Yellow");
    EXPECT_EQ(combo.GetSelectedColorText(), "Teal");
    // While text sorting is on, an added colour is placed in alphabetical order, between Maroon
    // and Navy.
    combo.AddColor("Mint", 0x98FF98);
    EXPECT_EQ(combo.findText("Mint") + 1, combo.findText("Navy"));
    EXPECT_EQ(combo.findText("Maroon") + 1, combo.findText("Mint"));

    // Sorting by colour orders the entries by ascending ItemColor value, including the added Mint.
    combo.SetSortBy(TSortBy::ccsColor);
    for (int i = 0; i + 1 < combo.count(); ++i)
        EXPECT_LE(combo.ItemColor(i), combo.ItemColor(i + 1));
    EXPECT_EQ(combo.GetSelectedColorText(), "Teal");
    combo.AddColor("Ink", 0x400000);
    // Ink (0x400000) is added at the place its value sorts to, between a smaller and a larger
    // neighbour.
    const int ink = combo.findText("Ink");
    EXPECT_LT(combo.ItemColor(ink - 1), 0x400000);
    EXPECT_GT(combo.ItemColor(ink + 1), 0x400000);

    // A width below the minimum is raised to 18, and a larger width such as 30 is kept as given.
    combo.SetColorWidth(4);
    EXPECT_EQ(combo.ColorWidth(), 18);
    combo.SetColorWidth(30);
    EXPECT_EQ(combo.ColorWidth(), 30);
}

// ---------------------------------------------------------------------------
// Font combo

namespace {

// Points fontconfig at a folder holding an outline font, an outline symbol
// font and a bitmap font only. Must run before the font list is first read.
bool useControlledFonts(const QTemporaryDir& dir)
{
    // All files go inside the temporary directory, so they are removed with it.
    const QString fonts = dir.filePath("fonts");
    QDir().mkpath(fonts);
    // The absolute interpreter path is preferred, with a PATH lookup as the fallback.
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    testutil::runTool(python, {testutil::toolsDir() + "/make_test_fonts.py", fonts});
    // The outline font is copied from the system font folder. If that file is not there the setup
    // fails, and the caller's assertion stops the test.
    if (!QFile::copy("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                     fonts + "/LiberationSans-Regular.ttf"))
        return false;
    const QString conf = dir.filePath("fonts.conf");
    // The config lists only the generated folder and keeps the font cache in the temporary
    // directory, so no system fonts or shared cache are seen.
    testutil::writeFile(conf, QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig><dir>%1</dir>"
                                             "<cachedir>%2</cachedir></fontconfig>\n")
                                  .arg(fonts, dir.filePath("cache"))
                                  .toUtf8());
    // fontconfig reads this variable when it first loads, which is why this must happen before
    // anything queries the fonts.
    qputenv("FONTCONFIG_FILE", conf.toLocal8Bit());
    return true;
}

// Returns the texts of all combo entries in display order.
QStringList items(const QComboBox& c)
{
    QStringList out;
    for (int i = 0; i < c.count(); ++i)
        out << c.itemText(i);
    return out;
}

// The font list of a process is read once: the checks on a controlled font
// set run in a process of their own, so the tests after them keep the
// system's fonts.
void checkControlledFontList()
{
    QTemporaryDir dir;
    ASSERT_TRUE(useControlledFonts(dir));
    // Confirms that fontconfig picked up the generated fonts. On failure the installed family
    // names are printed.
    const QStringList installed = QFontDatabase::families();
    ASSERT_TRUE(installed.contains("Quil Symbol Test")) << installed.join(", ").toStdString();
    ASSERT_TRUE(installed.contains("Quil Bitmap Test"));

    TFontComboBox combo;
    const QStringList all = items(combo);
    EXPECT_TRUE(all.contains("Liberation Sans"));
    EXPECT_TRUE(all.contains("Quil Bitmap Test"));
    EXPECT_TRUE(all.contains("Quil Symbol Test"));
    // The list holds real family names only, with no "Default" entry.
    EXPECT_FALSE(all.contains("Default"));
    // The combo's own order must match a case-insensitive alphabetical sort.
    QStringList sorted = all;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(all, sorted);
    // A new combo selects its first entry.
    EXPECT_EQ(combo.currentIndex(), 0);

    // The outline-only filter removes the bitmap font and keeps both outline fonts.
    combo.SetTTOnly(true);
    EXPECT_FALSE(items(combo).contains("Quil Bitmap Test"));
    EXPECT_TRUE(items(combo).contains("Liberation Sans"));
    EXPECT_TRUE(items(combo).contains("Quil Symbol Test"));

    combo.SetSymbolOnly(true);
    // Adding the symbol filter leaves only the outline symbol font.
    EXPECT_EQ(items(combo), QStringList{"Quil Symbol Test"});
    EXPECT_TRUE(combo.IsTrueType(0));

    combo.SetSymbolOnly(false);
    combo.SetTTOnly(false);
    // Clearing both filters brings back the full list in its original order.
    EXPECT_EQ(items(combo), all);
}

} // namespace

TEST(FontCombo, FiltersOutlineAndSymbolFonts)
{
    // The "threadsafe" style starts the test binary again for the child and runs just this test
    // there, so its font list is read fresh. The old style is restored afterwards.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            checkControlledFontList();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(FontCombo, AFontThatIsNotInstalledStaysTheChoice)
{
    TFontComboBox combo;
    const int listed = combo.count();
    ASSERT_GT(listed, 0);
    const QString present = combo.itemText(0);
    // Names match without regard to case, so the uppercase name selects the listed entry and adds
    // nothing.
    combo.SelectFont(present.toUpper());
    EXPECT_EQ(combo.currentText(), present);
    EXPECT_EQ(combo.count(), listed);

    // A name that is not installed is added as one extra entry and selected. ExtraFont reports it.
    combo.SelectFont("Nowhere Sans Zq");
    EXPECT_EQ(combo.currentText(), "Nowhere Sans Zq");
    EXPECT_EQ(combo.ExtraFont(), "Nowhere Sans Zq");
    EXPECT_EQ(combo.count(), listed + 1);
    // Another choice takes the extra entry away again.
    combo.SelectFont(present);
    EXPECT_EQ(combo.count(), listed);
    EXPECT_EQ(combo.findText("Nowhere Sans Zq"), -1);
    // An empty name clears the selection.
    combo.SelectFont(QString());
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST(FontCombo, TrueTypeMarkShowsTwoLetters)
{
    // The mark is a 12x12 pixmap drawn over the background colour passed in.
    const QImage mark = TFontComboBox::TrueTypeMark(Qt::white).toImage();
    ASSERT_EQ(mark.size(), QSize(12, 12));
    EXPECT_EQ(mark.pixelColor(0, 0), QColor(0x80, 0x80, 0x80));  // grey bar at (0, 0)
    EXPECT_EQ(mark.pixelColor(4, 3), QColor(Qt::black));          // black bar at (4, 3)
    // The top-right corner is left in the background colour.
    EXPECT_EQ(mark.pixelColor(11, 0), QColor(Qt::white));
}

// ---------------------------------------------------------------------------
// Character combo

TEST(CharMap, GridButtonsCarryTheirCodesAndHints)
{
    // The grid has a fixed 420x370 size.
    TPopupListbox grid;
    EXPECT_EQ(grid.size(), QSize(420, 370));
    // Buttons sit on a 25-pixel pitch starting at (10, 10), 16 per row, from code 32 upward. Code
    // 255 is offset 223, which is row 13 and column 15 counting from zero, so left = 10+15*25 =
    // 385 and top = 10+13*25 = 335.
    const struct { uint8_t code; int left; int top; QString caption; } cases[] = {
        {32, 10, 10, " "},       // row 1, column 1
        {47, 385, 10, "/"},      // row 1, column 16
        {48, 10, 35, "0"},       // row 2, column 1
        {38, 160, 10, "&&"},     // "&" is doubled
        {255, 385, 335, QString(QChar(0xFF))},
        {0x80, 10, 160, QString(QChar(0x20AC))},  // row 7, column 1  // Windows-1252 euro sign
    };
    for (const auto& c : cases) {
        QToolButton* b = grid.Button(c.code);
        ASSERT_NE(b, nullptr) << int(c.code);
        EXPECT_EQ(b->geometry(), QRect(c.left, c.top, 22, 22)) << int(c.code);
        // The button's "Tag" property holds its character code.
        EXPECT_EQ(b->property("Tag").toInt(), c.code);
        EXPECT_EQ(b->text(), c.caption) << int(c.code);
    }
    // Codes below 32 have no button.
    EXPECT_EQ(grid.Button(31), nullptr);
    // The tooltip gives the decimal and hex code and the character, with the lines separated by CR
    // LF.
    EXPECT_EQ(grid.Button(65)->toolTip(), "ASCII: 65, 0x41\r\nSymbol: A");
}

TEST(CharMap, TypingClickingAndRefusingCharacters)
{
    TCharMapCombo combo;
    int changes = 0;
    combo.OnChange = [&](TCharMapCombo*) { ++changes; };
    // Setting the character updates the text and checks the matching grid button.
    combo.SetCharacter('B');
    EXPECT_EQ(combo.text(), "B");
    EXPECT_EQ(combo.Character(), 'B');
    EXPECT_TRUE(combo.Grid()->Button('B')->isChecked());

    combo.selectAll();
    // Typing replaces the selected text, and the typed character becomes the current one.
    QTest::keyClicks(&combo, "q");
    EXPECT_EQ(combo.Character(), 'q');
    // A character Windows-1252 cannot hold is refused.
    combo.selectAll();
    combo.insert(QString(QChar(0x4E2D)));
    // The rejected insert leaves both the text and the character as they were.
    EXPECT_EQ(combo.text(), "q");
    EXPECT_EQ(combo.Character(), 'q');
    combo.setText(QString(QChar(0x20AC)));
    // The euro sign is stored as its one-byte Windows-1252 code, 0x80.
    EXPECT_EQ(combo.Character(), 0x80);

    combo.DropDown();
    EXPECT_TRUE(combo.DroppedDown());
    // Clicking a grid button picks its character and closes the grid.
    combo.Grid()->Button('%')->click();
    EXPECT_FALSE(combo.DroppedDown());
    EXPECT_EQ(combo.Character(), '%');
    EXPECT_EQ(combo.text(), "%");

    // Read-only: a click only closes the grid.
    combo.setReadOnly(true);
    combo.DropDown();
    combo.Grid()->Button('Z')->click();
    EXPECT_FALSE(combo.DroppedDown());
    EXPECT_EQ(combo.Character(), '%');
    // In read-only mode the check mark stays on the old character.
    EXPECT_TRUE(combo.Grid()->Button('%')->isChecked());
    // At least the four accepted changes (B, q, the euro sign and %) fire OnChange. GE allows
    // extra notifications caused by editing.
    EXPECT_GE(changes, 4);
}

TEST(CharMap, KeysOpenMoveAndCloseTheGrid)
{
    TCharMapCombo combo;
    combo.SetCharacter('A');
    // Alt+Down opens the grid with the focus on the current character.
    QTest::keyClick(&combo, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(combo.DroppedDown());
    QTest::keyClick(&combo, Qt::Key_Right);
    QTest::keyClick(&combo, Qt::Key_Down);
    // Right moves from A to B, and Down moves one row of 16 further: 66+16 = 82, which is 'R'.
    EXPECT_EQ(combo.Grid()->Character(), 'B' + 16);
    // Return accepts the focused character and closes the grid.
    QTest::keyClick(&combo, Qt::Key_Return);
    EXPECT_FALSE(combo.DroppedDown());
    EXPECT_EQ(combo.text(), "R");

    QTest::keyClick(&combo, Qt::Key_Down, Qt::AltModifier);
    // Alt+Up closes the grid; Escape closes it too and leaves the text unchanged.
    QTest::keyClick(&combo, Qt::Key_Up, Qt::AltModifier);
    EXPECT_FALSE(combo.DroppedDown());
    QTest::keyClick(&combo, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(&combo, Qt::Key_Escape);
    EXPECT_FALSE(combo.DroppedDown());
    EXPECT_EQ(combo.text(), "R");

    combo.setEnabled(false);
    // The arrow button of a disabled combo does not open the grid.
    combo.ArrowButton()->click();
    EXPECT_FALSE(combo.DroppedDown());
}

TEST(CharMap, GridOpensAboveWhenThereIsNoRoomBelow)
{
    const QRect screen(0, 0, 1024, 768);
    const QSize grid(420, 370);
    // Below the combo means y = 100+21 = 121.
    EXPECT_EQ(TCharMapCombo::DropDownPosition(QRect(100, 100, 60, 21), grid, screen), QPoint(100, 121));
    // Below would end at 521+370 = 891, past the screen's 768, so the grid opens above instead:
    // 500-370 = 130.
    EXPECT_EQ(TCharMapCombo::DropDownPosition(QRect(100, 500, 60, 21), grid, screen), QPoint(100, 130));
    // Exactly fitting still opens below.
    EXPECT_EQ(TCharMapCombo::DropDownPosition(QRect(0, 377, 60, 21), grid, screen), QPoint(0, 398));
}
