/*
 * Tests TPageSetupForm against a TPreviewPrinter's TTextOptions. The form loads the options into
 * its widgets when it is built. Its edits are written back to the options, the units and the
 * printer's orientation only on accept, and reject leaves them unchanged. Further tests check that
 * each group of the form hides when its Allow flag is off, and check the defaults of TTextOptions
 * and its Assign.
 */
#include "Pagesetupdlg.h"
#include "PrevPrinter.h"
#include "PrintTestUtil.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace printtest;

namespace {

// Each test gets a fresh folder, PDF printer and preview printer, so option changes never carry
// over between tests.
struct PageSetup : testing::Test {
    void SetUp() override
    {
        // The printer is handed to pp before any form reads pp.
        printer = pdfPrinter(dir.filePath("x.pdf"));
        pp.SetPrinter(printer.get());
    }
    // Members are destroyed in reverse order. So pp, which holds the printer's raw pointer, goes
    // before the printer, and the printer goes before its folder.
    QTemporaryDir dir;
    std::unique_ptr<QPrinter> printer;
    TPreviewPrinter pp;
};

} // namespace

TEST_F(PageSetup, ShowsTheOptionsAndWritesThemBackOnOk)
{
    TTextOptions& o = pp.TextOptions();
    o.MarginLeft = 0.5;
    o.Header = "Inventory";
    o.HeaderAlign = taLeftJustify;
    o.PrintPageNumber = pnTop;
    o.Columns = 3;
    o.RowHeight = 1.25;
    o.CropMarks = true;
    TPageSetupForm form(pp);
    EXPECT_EQ(form.windowTitle(), "Page Setup");
    EXPECT_DOUBLE_EQ(form.LeftEdit->value(), 0.5);
    // The top margin was never set, so 1.0 is the default.
    EXPECT_DOUBLE_EQ(form.TopEdit->value(), 1.0);
    EXPECT_EQ(form.HeaderEdit->text(), "Inventory");
    EXPECT_TRUE(form.HeaderLeftBut->isChecked());
    EXPECT_TRUE(form.FooterCenterBut->isChecked());
    EXPECT_TRUE(form.PageNumTopBut->isChecked());
    EXPECT_TRUE(form.PageNumRightBut->isChecked());
    // The page number text "Page %d" is a default, since the test never sets it.
    EXPECT_EQ(form.PageNumEdit->text(), "Page %d");
    EXPECT_EQ(form.ColumnsEdit->value(), 3);
    EXPECT_DOUBLE_EQ(form.RowHeightEdit->value(), 1.25);
    EXPECT_TRUE(form.CropMarksCheck->isChecked());
    EXPECT_TRUE(form.InchBut->isChecked());
    EXPECT_TRUE(form.PortBut->isChecked());
    EXPECT_EQ(form.HeaderFontBut->text(), "Arial 18 pt");
    EXPECT_EQ(form.FooterFontBut->text(), "Arial 8 pt");

    // The form must be shown, because isVisible is false for widgets of a window that has not been
    // shown.
    form.show();
    form.RightEdit->setValue(0.75);
    form.FooterEdit->setText("Confidential");
    form.FooterRightBut->setChecked(true);
    form.PageNumNoneBut->setChecked(true);
    form.RowsEdit->setValue(7);
    form.CmBut->setChecked(true);
    form.LandBut->setChecked(true);
    // Choosing landscape swaps which orientation picture is visible.
    EXPECT_TRUE(form.LandImage->isVisible());
    EXPECT_FALSE(form.PortImage->isVisible());
    form.accept();
    EXPECT_DOUBLE_EQ(o.MarginRight, 0.75);
    EXPECT_EQ(o.Footer, "Confidential");
    EXPECT_EQ(o.FooterAlign, taRightJustify);
    EXPECT_EQ(o.PrintPageNumber, pnNone);
    EXPECT_EQ(o.Rows, 7);
    // The centimetres button maps to unCentimeters on the preview printer.
    EXPECT_EQ(pp.Units(), unCentimeters);
    EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Landscape);
}

TEST_F(PageSetup, CancelKeepsTheOptions)
{
    TPageSetupForm form(pp);
    form.show();
    form.LeftEdit->setValue(3);
    form.HeaderEdit->setText("changed");
    form.reject();
    // The margin stays at its default of 1.0 and the header stays empty.
    EXPECT_DOUBLE_EQ(pp.TextOptions().MarginLeft, 1.0);
    EXPECT_TRUE(pp.TextOptions().Header.isEmpty());
}

TEST_F(PageSetup, GroupsShowOnlyWhenEditingIsAllowed)
{
    // Each case pairs a pointer to a bool member of TTextOptions with a function that returns the
    // widget this flag governs.
    struct Case { bool TTextOptions::*flag; QWidget* (*group)(TPageSetupForm&); };
    const Case cases[] = {
        {&TTextOptions::AllowEditUnits, [](TPageSetupForm& f) -> QWidget* { return f.UnitsGroup; }},
        {&TTextOptions::AllowEditMargins, [](TPageSetupForm& f) -> QWidget* { return f.MarginsGroup; }},
        {&TTextOptions::AllowEditOrientation,
         [](TPageSetupForm& f) -> QWidget* { return f.OrientationGroup; }},
        {&TTextOptions::AllowEditPageNum, [](TPageSetupForm& f) -> QWidget* { return f.PageNumGroup; }},
        {&TTextOptions::AllowEditHeader, [](TPageSetupForm& f) -> QWidget* { return f.HeaderGroup; }},
        {&TTextOptions::AllowEditFooter, [](TPageSetupForm& f) -> QWidget* { return f.FooterGroup; }},
        {&TTextOptions::AllowEditElements,
         [](TPageSetupForm& f) -> QWidget* { return f.ElementsGroup; }},
        {&TTextOptions::AllowSetup, [](TPageSetupForm& f) -> QWidget* { return f.SetupBut; }},
    };
    // For each case, all eight flags are turned on and then just that case's flag is turned off.
    // For example, with AllowSetup off only SetupBut is hidden, while the seven groups stay
    // visible.
    for (const Case& hidden : cases) {
        for (const Case& c : cases)
            pp.TextOptions().*c.flag = true;
        pp.TextOptions().*hidden.flag = false;
        // The form is built after the flags change, so it sees the new values.
        TPageSetupForm form(pp);
        form.show();
        for (const Case& c : cases)
            EXPECT_EQ(c.group(form)->isVisible(), c.flag != hidden.flag);
    }
}

TEST(TextOptions, DefaultsAndAssign)
{
    TTextOptions o;
    EXPECT_EQ(o.BodyFont.family(), "Arial");
    EXPECT_EQ(o.BodyFont.pointSize(), 10);
    EXPECT_TRUE(o.HeaderFont.bold());
    EXPECT_TRUE(o.FooterFont.italic());
    // By default the page number font equals the footer font.
    EXPECT_EQ(o.PageNumFont, o.FooterFont);
    EXPECT_EQ(TPageSetupForm::FontCaption(o.PageNumFont), "Arial 8 pt");
    // Assigning copies nothing; owners set the fields one by one.
    TTextOptions other;
    other.Columns = 4;
    o.Assign(other);
    // Columns keeps its default of 1, not the 4 set in other.
    EXPECT_EQ(o.Columns, 1);
}
