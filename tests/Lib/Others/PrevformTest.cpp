/*
 * Tests the preview window that a TPreviewPrinter opens, printing through a letter-size PDF
 * printer onto a 3 x 10 label sheet. Before every test the fixture builds a printer in a fresh
 * temporary directory, applies the sheet layout and installs a draw handler that paints each cell
 * black. open() then starts a job of whole sheets and shows the form. The tests click the toolbar
 * or call the form's handlers, then check page numbers, zoom, button states and rendered pixels,
 * some against the printed PDF rasterised by poppler.
 */
#include "Prevform.h"
#include "PrevPrinter.h"
#include "PrintTestUtil.h"
#include "Prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace printtest;

namespace {

// The printer is declared before pp, so pp is destroyed first and never outlives the printer whose
// raw pointer it is given.
class PreviewForm : public testing::Test {
protected:
    void SetUp() override
    {
        // Every test writes its PDF into this directory, so nothing can run without it.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("preview.pdf");
        // The 0.25 inch border is 25 pixels in the 100 dpi raster. The printable rectangle
        // compared later starts one pixel inside it.
        printer = pdfPrinter(path, 600, 0.25);
        pp.SetPrinter(printer.get());
        // The sheet has 3 columns and 10 rows, so one page holds 30 cells. That is why open() and
        // the other tests count cells in thirties.
        Sheet::apply(pp.TextOptions());
        // Full black cells give the pixel comparisons solid areas to find.
        pp.OnDrawElement = [](TPreviewPrinter*, int, int, const QRect& r, QPainter* c) { c->fillRect(r, Qt::black); };
    }

    // A job of `sheets` full sheets.
    std::unique_ptr<TPreviewForm> open(int sheets)
    {
        // Cells start at position 1, and 30 per sheet fills exactly `sheets` pages. For example,
        // open(3) gives 90 cells and "Page 1 of 3".
        pp.InitNonGenerated(1, 30 * sheets);
        auto form = pp.GetPreviewForm();
        // A fixed window size gives the fit and viewport checks a known client area.
        form->resize(900, 700);
        form->show();
        return form;
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<QPrinter> printer;
    TPreviewPrinter pp;
};

} // namespace

TEST_F(PreviewForm, NavigationFollowsThePage)
{
    auto form = open(3);
    // A null button stands for the state just after opening. The page is 0-based, while the label
    // below counts from 1.
    struct Step { QToolButton* TPreviewForm::*button; int page; bool first, prev, next, last; };
    const Step steps[] = {
        {nullptr, 0, false, false, true, true},
        {&TPreviewForm::NextPageSpeed, 1, true, true, true, true},
        {&TPreviewForm::LastPageSpeed, 2, true, true, false, false},
        {&TPreviewForm::PrevPageSpeed, 1, true, true, true, true},
        {&TPreviewForm::FirstPageSpeed, 0, false, false, true, true},
    };
    // The steps run in order on the state each one leaves behind: 0, Next to 1, Last to 2, Prev to
    // 1, First to 0.
    for (const Step& s : steps) {
        if (s.button)
            QTest::mouseClick(form.get()->*s.button, Qt::LeftButton);
        SCOPED_TRACE(s.page);
        EXPECT_EQ(form->CurrentPage(), s.page);
        EXPECT_EQ(form->CurPageLabel->text(), QStringLiteral("Page %1 of 3").arg(s.page + 1));
        EXPECT_EQ(form->FirstPageSpeed->isEnabled(), s.first);
        EXPECT_EQ(form->PrevPageSpeed->isEnabled(), s.prev);
        EXPECT_EQ(form->NextPageSpeed->isEnabled(), s.next);
        EXPECT_EQ(form->LastPageSpeed->isEnabled(), s.last);
        EXPECT_EQ(form->PB1->Page, s.page);
    }
}

TEST_F(PreviewForm, TwoPagesShowTheNextPageBesideTheCurrentOne)
{
    auto form = open(3);
    QTest::mouseClick(form->TwoPageBut, Qt::LeftButton);
    EXPECT_TRUE(form->PagePanel2->isVisible());
    EXPECT_EQ(form->PagePanel2->size(), form->PagePanel->size());
    // The second page sits 20 pixels to the right of the first.
    EXPECT_EQ(form->PagePanel2->x(), form->PagePanel->x() + form->PagePanel->width() + 20);
    EXPECT_EQ(form->PB2->Page, 1);
    // Fitted to the window, both pages are inside it.
    const QSize client = form->ScrollBox1->viewport()->size();
    EXPECT_LE(form->PagePanel2->geometry().right(), client.width());
    EXPECT_LE(form->PagePanel->geometry().bottom(), client.height());

    QTest::mouseClick(form->LastPageSpeed, Qt::LeftButton);
    EXPECT_EQ(form->PB1->Page, 2);
    // Page index 2 is the last of three, so there is no next page to show beside it.
    EXPECT_EQ(form->PB2->Page, -1); // the right-hand box stays empty
    EXPECT_TRUE(form->PB2->Cache.isNull());

    QTest::mouseClick(form->OnePageBut, Qt::LeftButton);
    EXPECT_FALSE(form->PagePanel2->isVisible());
}

TEST_F(PreviewForm, ZoomEntriesSizeThePage)
{
    auto form = open(1);
    // The sizes assume 96 logical pixels per inch, where an 8.5 x 11 inch page at 100% is 816 x
    // 1056. Entry 3 is 25% (204 x 264), entry 11 is 400% (3264 x 4224) and entry 7 is 125% (1020 x
    // 1320).
    ASSERT_EQ(form->logicalDpiX(), 96);
    struct Case { int entry; QSize page; QString label; };
    const Case cases[] = {
        {6, QSize(816, 1056), "100%"}, {3, QSize(204, 264), "25%"}, {11, QSize(3264, 4224), "400%"},
        {7, QSize(1020, 1320), "125%"},
    };
    for (const Case& c : cases) {
        form->ZoomBox->setCurrentIndex(c.entry);
        EXPECT_EQ(form->PagePanel->size(), c.page) << c.entry;
        EXPECT_EQ(form->ZoomLabel->text(), c.label);
        EXPECT_TRUE(form->OnePageBut->isChecked());
        EXPECT_FALSE(form->FitPageBut->isChecked());
    }
    // A large page is rendered only around what is on show.
    EXPECT_LT(form->PB1->Cache.width(), 3264);

    QTest::mouseClick(form->FitWidthBut, Qt::LeftButton);
    EXPECT_EQ(form->ZoomBox->currentIndex(), 1);
    EXPECT_TRUE(form->FitWidthBut->isChecked());
    // Fit to width leaves a 20 pixel margin beside the page in the viewport.
    EXPECT_EQ(form->PagePanel->width() + 20, form->ScrollBox1->viewport()->width());
}

TEST_F(PreviewForm, FitToPageKeepsTheWholePageInView)
{
    auto form = open(1);
    // The window is wide, then tall, then tiny. At 60 x 60 the page must still keep a positive
    // size and zoom.
    for (const QSize size : {QSize(1400, 500), QSize(450, 1200), QSize(60, 60)}) {
        form->resize(size);
        QApplication::processEvents();
        QTest::mouseClick(form->FitPageBut, Qt::LeftButton);
        const QSize client = form->ScrollBox1->viewport()->size();
        SCOPED_TRACE(testing::Message() << client.width() << "x" << client.height());
        EXPECT_GE(form->PagePanel->width(), 1);
        EXPECT_GE(form->PagePanel->height(), 1);
        // Fit and centring are checked only when the viewport has real room; below 100 pixels just
        // a positive size is required.
        if (client.width() > 100 && client.height() > 100) {
            EXPECT_LE(form->PagePanel->width(), client.width() - 20);
            EXPECT_LE(form->PagePanel->height(), client.height() - 20);
            // Centred: a side that has room is centred in the window.
            EXPECT_NEAR(form->PagePanel->geometry().center().x(), form->ContainPanel->width() / 2, 2);
        }
        EXPECT_GT(form->ZoomFactor(), 0.0);
    }
}

TEST_F(PreviewForm, ZoomToolStopsAtItsLimits)
{
    auto form = open(1);
    form->ZoomBox->setCurrentIndex(11); // 400%
    ASSERT_TRUE(form->ZoomCursorBut->isChecked());
    // Seventy steps in go past the top, so the factor stops at 20.0. No combo entry matches that
    // value, so the combo shows Custom.
    for (int i = 0; i < 70; ++i)
        QTest::mouseClick(form->PB1, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(form->ZoomFactor(), 20.0);
    EXPECT_EQ(form->ZoomBox->currentText(), "Custom");
    EXPECT_EQ(form->PB1->cursor().shape(), Qt::BitmapCursor);
    // Only the part on show is rendered at this size.
    EXPECT_LE(static_cast<long long>(form->PB1->Cache.width()) * form->PB1->Cache.height(), 4'000'000LL);
    // Ninety steps out reach the lower limit of 0.25.
    for (int i = 0; i < 90; ++i)
        QTest::mouseClick(form->PB1, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(form->ZoomFactor(), 0.25);

    // The clicked point is brought to the middle.
    form->ZoomBox->setCurrentIndex(9); // 200%
    QTest::mouseClick(form->PB1, Qt::LeftButton, {}, QPoint(form->PB1->width() * 3 / 4, form->PB1->height() / 2));
    // The clicked x, three quarters across the page, should end up at the middle of the scroll
    // box, so the scroll value is that x minus half the box width. The tolerance of 2 covers
    // rounding.
    const int expected = static_cast<int>(form->PB1->width() * 0.75) - form->ScrollBox1->width() / 2;
    EXPECT_NEAR(form->ScrollBox1->horizontalScrollBar()->value(), expected, 2);
}

TEST_F(PreviewForm, PanToolDragsThePage)
{
    auto form = open(1);
    // At 400% the page is larger than the viewport, so both scroll bars have room for 500.
    form->ZoomBox->setCurrentIndex(11);
    QTest::mouseClick(form->HandCursorBut, Qt::LeftButton);
    EXPECT_EQ(form->PB1->cursor().shape(), Qt::PointingHandCursor);
    QScrollBar* h = form->ScrollBox1->horizontalScrollBar();
    QScrollBar* v = form->ScrollBox1->verticalScrollBar();
    h->setValue(500);
    v->setValue(500);
    const QPoint start(700, 700);
    // The handlers are called directly so the positions are exact. Moving the mouse 40 left and 30
    // up scrolls 40 right and 30 down: 500 becomes 540 and 530.
    form->PageMouseDown(form->PB1, Qt::LeftButton, start, form->PB1->mapToGlobal(start));
    form->PageMouseMove(form->PB1, form->PB1->mapToGlobal(start) - QPoint(40, 30));
    form->PageMouseUp(form->PB1);
    EXPECT_EQ(h->value(), 540);
    EXPECT_EQ(v->value(), 530);
    form->PageMouseMove(form->PB1, QPoint(0, 0)); // released: nothing moves
    EXPECT_EQ(h->value(), 540);
}

TEST_F(PreviewForm, ThePreviewMatchesThePrintedPage)
{
    // Crop marks must also match between the preview and the paper.
    pp.TextOptions().CropMarks = true;
    // The same 30 cells are checked twice: once as a job from position 7, and once painted by the
    // owner through the canvas.
    for (const bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "recorded pages" : "job pages");
        if (recorded) {
            // The owner paints the pages itself: the same cells from position 7.
            pp.BeginDoc();
            // Six NewElement calls move from position 1 to 7. Inside the fill loop NewElement is
            // called only between cells, so exactly 30 are painted.
            for (int i = 1; i < 7; ++i)
                pp.NewElement();
            for (int i = 0; i < 30; ++i) {
                pp.GetCanvas()->fillRect(pp.CurrentCellRect(), Qt::black);
                if (i < 29)
                    pp.NewElement();
            }
            pp.EndDoc();
            // Positions 7 to 36 cross the 30-cell sheet, which makes two pages.
            ASSERT_EQ(pp.GetPageNum(), 2);
        } else {
            pp.InitNonGenerated(7, 30);
        }
        ASSERT_TRUE(pp.Print());
        const QImage paper = pdfRaster(path, 1, 100, dir.path());
        // Letter size at 100 dpi is 850 x 1100 pixels.
        ASSERT_EQ(paper.size(), QSize(850, 1100));
        const QImage preview =
            TPreviewForm::RenderPage(&pp, 0, QSize(850, 1100), QRect(0, 0, 850, 1100), false)
                .convertToFormat(QImage::Format_Grayscale8);

        // Within the printable area (the printer cannot mark the border) every
        // dark pixel of one has a dark pixel within one pixel in the other.
        const QRect printable(26, 26, 798, 1048);
        // Looking at the 3 x 3 neighbourhood allows a one-pixel shift between the two renderers.
        auto near = [](const QImage& img, int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dark(img, x + dx, y + dy))
                        return true;
            return false;
        };
        // Checking in both directions catches marks that are missing from either image.
        int darkPixels = 0, mismatches = 0;
        for (int y = printable.top(); y <= printable.bottom(); ++y)
            for (int x = printable.left(); x <= printable.right(); ++x) {
                if (dark(paper, x, y)) {
                    ++darkPixels;
                    mismatches += !near(preview, x, y);
                }
                if (dark(preview, x, y))
                    mismatches += !near(paper, x, y);
            }
        // Page 1 holds positions 7 to 30, which is 24 cells of 240 x 90 pixels each. The bound
        // counts 200 x 80 per cell, a floor under that area.
        EXPECT_GT(darkPixels, 24 * 200 * 80);
        EXPECT_EQ(mismatches, 0);
        // The first cell of the job sits in row 3, column 1.
        EXPECT_FALSE(dark(preview, 100, qRound((Sheet::top(2) + 0.45) * 100)));
        EXPECT_TRUE(dark(preview, 100, qRound((Sheet::top(3) + 0.45) * 100)));
    }
}

TEST_F(PreviewForm, PreviewAndPageSetupRunModally)
{
    pp.InitNonGenerated(1, 30);
    bool shown = false;
    // The zero timer fires inside Preview's modal loop. It records whether page 0 is shown and
    // closes the form; without it Preview would block.
    QTimer::singleShot(0, [&] {
        if (auto* form = dynamic_cast<TPreviewForm*>(QApplication::activeModalWidget())) {
            shown = form->PB1->Page == 0;
            form->CloseBut->click();
        }
    });
    pp.Preview();
    EXPECT_TRUE(shown);

    QTimer::singleShot(0, [] {
        if (auto* form = dynamic_cast<QDialog*>(QApplication::activeModalWidget()))
            form->accept();
    });
    // Accepting the dialog makes PageSetup return true, and rejecting it makes it return false.
    EXPECT_TRUE(pp.PageSetup());
    QTimer::singleShot(0, [] {
        if (auto* form = dynamic_cast<QDialog*>(QApplication::activeModalWidget()))
            form->reject();
    });
    EXPECT_FALSE(pp.PageSetup());
}

TEST_F(PreviewForm, GridLinesAreOneInchApart)
{
    // With no draw handler and a single cell, only the grid is painted.
    pp.OnDrawElement = nullptr;
    pp.InitNonGenerated(1, 1);
    const QImage img = TPreviewForm::RenderPage(&pp, 0, QSize(850, 1100), QRect(0, 0, 850, 1100), true);
    const QRgb silver = qRgb(0xC0, 0xC0, 0xC0);
    // At 100 pixels per inch the silver lines fall every 100 pixels: x from 100 to 800 and y from
    // 100 to 1000. x = 150 lies between two lines.
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(img.pixel(i * 100, 550), silver) << i;
    for (int j = 1; j <= 10; ++j)
        EXPECT_EQ(img.pixel(425, j * 100), silver) << j;
    EXPECT_EQ(img.pixel(150, 550), qRgb(255, 255, 255));
    // A part of the page renders the same pixels as the whole.
    const QImage part = TPreviewForm::RenderPage(&pp, 0, QSize(850, 1100), QRect(150, 250, 300, 200), true);
    EXPECT_EQ(part, img.copy(150, 250, 300, 200));
}

TEST_F(PreviewForm, DrawingHandlersCannotPullThePageAway)
{
    pp.InitNonGenerated(1, 90);
    TPreviewForm* form = nullptr;
    bool armed = false;
    bool closeEnabledWhileDrawing = true;
    int calls = 0;
    // On its first armed call the handler pages on and closes the form in the middle of a draw,
    // then still paints its cell.
    pp.OnDrawElement = [&](TPreviewPrinter*, int, int, const QRect& r, QPainter* c) {
        ++calls;
        if (armed) {
            armed = false;
            closeEnabledWhileDrawing = form->CloseBut->isEnabled();
            // The user pages on and closes the window while a page is drawn.
            form->NextPageSpeedClick();
            form->close();
            QApplication::processEvents();
        }
        c->fillRect(r, Qt::black);
    };
    auto owned = pp.GetPreviewForm();
    form = owned.get();
    form->show();
    ASSERT_TRUE(form->isVisible());
    armed = true;
    // Resetting the count here leaves out the cells drawn when the form was shown.
    calls = 0;
    form->NextPageSpeedClick(); // draws page 2, which pages on to 3 and closes
    EXPECT_FALSE(closeEnabledWhileDrawing);
    EXPECT_EQ(form->CurrentPage(), 2);
    EXPECT_EQ(form->PB1->Page, 2);
    // Each page holds 30 cells, so drawing two pages makes 60 calls.
    EXPECT_EQ(calls, 60); // pages 2 and 3 each drawn once, whole
    EXPECT_FALSE(form->isVisible()); // closed once the drawing was done
    EXPECT_TRUE(form->CloseBut->isEnabled());
}

TEST_F(PreviewForm, AFailingHandlerIsReportedInTheStatusBar)
{
    // The third argument is the record; only record 3 throws.
    pp.OnDrawElement = [](TPreviewPrinter*, int, int rec, const QRect& r, QPainter* c) {
        if (rec == 3)
            throw std::runtime_error("Record 3 is damaged.");
        c->fillRect(r, Qt::black);
    };
    auto form = open(1);
    // The exception text reaches the status label, and the page stays at 0.
    EXPECT_EQ(form->HintLabel->text(), "Record 3 is damaged.");
    EXPECT_EQ(form->PB1->Page, 0);
}

TEST_F(PreviewForm, StartsAsTheEngineAsks)
{
    pp.InitNonGenerated(1, 30);
    // entry is the combo index expected. zoom is checked only when positive; for zoCustom a
    // ZoomVal of 150 gives 1.5.
    struct Case { TZoomOption option; bool grid; int entry; bool two; double zoom; };
    const Case cases[] = {
        {zoFitToPage, false, 0, false, -1}, {zoFitToWidth, true, 1, false, -1},
        {zoTwoPages, false, 0, true, -1},   {zoCustom, true, 2, false, 1.5},
    };
    for (const Case& c : cases) {
        pp.ZoomOption = c.option;
        pp.ShowGrid = c.grid;
        pp.ZoomVal = 150;
        auto form = pp.GetPreviewForm();
        EXPECT_EQ(form->windowTitle(), "Preview Form");
        EXPECT_EQ(form->GridBut->isChecked(), c.grid);
        EXPECT_EQ(form->ZoomBox->currentIndex(), c.entry);
        EXPECT_EQ(form->TwoPageBut->isChecked(), c.two);
        if (c.zoom > 0) {
            EXPECT_DOUBLE_EQ(form->ZoomFactor(), c.zoom);
        }
        // There are 12 entries, and index 2 is Custom.
        EXPECT_EQ(form->ZoomBox->count(), 12);
        EXPECT_EQ(form->ZoomBox->itemText(2), "Custom");
    }
}

TEST_F(PreviewForm, HintsShowInTheStatusBarAndPrintGoesThroughTheDialog)
{
    auto form = open(1);
    // Sending each widget's status tip event directly must copy its tip into the status label.
    for (QWidget* w : std::initializer_list<QWidget*>{form->TwoPageBut, form->GridBut, form->PrintSpeed}) {
        QStatusTipEvent tip(w->statusTip());
        QApplication::sendEvent(w, &tip);
        EXPECT_EQ(form->HintLabel->text(), w->statusTip());
    }
    EXPECT_EQ(form->TwoPageBut->statusTip(), "Disply 2 Pages");

    ScriptedPrompter prompter;
    // The queued true answers the print dialog that the click raises, and log lists what was
    // asked.
    prompter.push(true);
    QTest::mouseClick(form->PrintSpeed, Qt::LeftButton);
    EXPECT_EQ(prompter.log, QStringList{"print dialog"});
    // open(1) printed one sheet.
    EXPECT_EQ(pdfInfo(path).value("Pages"), "1");

    // A job that fails is reported, and the window stays.
    pp.OnDrawElement = [](TPreviewPrinter*, int, int, const QRect&, QPainter*) { throw std::runtime_error("bad"); };
    // The handler throws on the first cell, so the report names page 1 and carries the text of the
    // exception.
    prompter.push(true);
    QTest::mouseClick(form->PrintSpeed, Qt::LeftButton);
    EXPECT_EQ(prompter.log.last(), "message: Printing stopped on page 1: bad");
    EXPECT_TRUE(form->isVisible());
}
