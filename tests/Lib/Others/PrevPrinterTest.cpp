/*
 * Tests TPreviewPrinter in two layers. The first is its pure layout helpers: page counts, cell
 * rectangles, unit rounding, crop-mark lines and printer metrics, checked against synthetic
 * 600-ppi letter metrics. The second is whole print jobs sent to PDF files through a QPrinter and
 * checked by reading back page info, word positions and a raster. Non-generated jobs are set up by
 * InitNonGenerated and draw each cell through OnDrawElement. Generated jobs record pages between
 * BeginDoc and EndDoc, and Print then replays them. Statuses from OnStatus are gathered as strings
 * so their order can be compared.
 */
#include "PrevPrinter.h"
#include "PrintTestUtil.h"
#include "Prompter.h"

#include <QFile>
#include <QPainter>
#include <QPicture>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <set>

using namespace printtest;

namespace {

// Letter paper at 600 ppi is 8.5 x 11 inches = 5100 x 6600 pixels. The default offset of 100 on
// each side leaves 4900 x 6400 printable.
PrinterMetrics metrics600(int offset = 100)
{
    PrinterMetrics m;
    m.LogPixelsX = m.LogPixelsY = 600;
    m.PhysicalWidth = 5100;
    m.PhysicalHeight = 6600;
    m.PhysicalOffsetX = m.PhysicalOffsetY = offset;
    m.PrintableWidth = m.PhysicalWidth - 2 * offset;
    m.PrintableHeight = m.PhysicalHeight - 2 * offset;
    return m;
}

// Draws each element as its sheet position and job number, top left in the cell.
void labelText(TPreviewPrinter*, int element, int rec, const QRect& r, QPainter* canvas)
{
    // The pixel size is a fifth of the cell height, so the label fits in the cell's top left at
    // any resolution.
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(r.height() / 5);
    canvas->setFont(f);
    // The "E<element>R<rec>" words are parsed back from the PDF to find where each element landed.
    canvas->drawText(r, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("E%1R%2").arg(element).arg(rec));
}

} // namespace

TEST(PrevPrinterLayout, PagesHoldTheElementsFromTheStartPosition)
{
    struct Case {
        int rows, cols, first, count, page;
        int pages, cells, firstPos, firstRec, firstRow, firstCol, lastPos, lastRec;
    };
    // Fields: rows, cols, first, count, page, then the expected pages, cells, and first/last
    // values. Trace of the first two cases: a 5x2 sheet has 10 cells, and starting at position 4
    // puts records 1..7 on positions 4..10 of page 0. Position 4 is row (4-1)/2+1 = 2, column
    // (4-1)%2+1 = 2. Records 8..10 fill positions 1..3 of page 1. With 25 records, page 1 is full
    // (8..17) and page 2 holds 18..25.
    const Case cases[] = {
        // 2 columns x 5 rows from position 4: seven on the first page, three on the next.
        {5, 2, 4, 10, 0, 2, 7, 4, 1, 2, 2, 10, 7},
        {5, 2, 4, 10, 1, 2, 3, 1, 8, 1, 1, 3, 10},
        {5, 2, 1, 10, 0, 1, 10, 1, 1, 1, 1, 10, 10},
        {5, 2, 10, 1, 0, 1, 1, 10, 1, 5, 2, 10, 1},
        // Full middle pages and a short last one.
        {5, 2, 4, 25, 1, 3, 10, 1, 8, 1, 1, 10, 17},
        {5, 2, 4, 25, 2, 3, 8, 1, 18, 1, 1, 8, 25},
        {10, 3, 30, 31, 1, 2, 30, 1, 2, 1, 1, 30, 31},
        {10, 3, 5, 2, 0, 1, 2, 5, 1, 2, 2, 6, 2},
    };
    TTextOptions o;
    // Only positions and record numbers are checked here, not the cell rectangles.
    o.ColumnWidth = 1;
    o.RowHeight = 1;
    for (const Case& c : cases) {
        o.Rows = c.rows;
        o.Columns = c.cols;
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " from " << c.first << " count " << c.count
                                        << " page " << c.page);
        EXPECT_EQ(sheetPageCount(c.rows, c.cols, c.first, c.count), c.pages);
        const auto cells = layoutSheetPage(metrics600(), o, 1.0, c.first, c.count, c.page, true);
        ASSERT_EQ(static_cast<int>(cells.size()), c.cells);
        EXPECT_EQ(cells.front().Element, c.firstPos);
        EXPECT_EQ(cells.front().Rec, c.firstRec);
        EXPECT_EQ(cells.front().Row, c.firstRow);
        EXPECT_EQ(cells.front().Column, c.firstCol);
        EXPECT_EQ(cells.back().Element, c.lastPos);
        EXPECT_EQ(cells.back().Rec, c.lastRec);
        for (size_t i = 1; i < cells.size(); ++i) {
            EXPECT_EQ(cells[i].Element, cells[i - 1].Element + 1);
            EXPECT_EQ(cells[i].Rec, cells[i - 1].Rec + 1);
            // Positions are numbered row by row from 1: element = (row-1)*columns + column.
            EXPECT_EQ(cells[i].Element, (cells[i].Row - 1) * c.cols + cells[i].Column);
        }
    }
}

TEST(PrevPrinterLayout, JobsThatCannotBeLaidOutHaveNoPages)
{
    TTextOptions o;
    o.Rows = 5;
    o.Columns = 2;
    struct Case { int rows, cols, first, count; };
    // Zero rows, zero columns, a start position of 0, a start of 11 on a 10-cell sheet, and a zero
    // or negative count all give no pages.
    const Case cases[] = {{0, 2, 1, 1}, {5, 0, 1, 1}, {5, 2, 0, 1}, {5, 2, 11, 1}, {5, 2, 1, 0}, {5, 2, 1, -3}};
    for (const Case& c : cases)
        EXPECT_EQ(sheetPageCount(c.rows, c.cols, c.first, c.count), 0) << c.rows << c.cols << c.first << c.count;
    // Ten elements from position 1 fill only page 0, so page 1 is past the end. Page -1 is also
    // empty.
    EXPECT_TRUE(layoutSheetPage(metrics600(), o, 1.0, 1, 10, 1, true).empty()); // past the last page
    EXPECT_TRUE(layoutSheetPage(metrics600(), o, 1.0, 1, 10, -1, true).empty());
    // A very large job does not overflow.
    EXPECT_EQ(sheetPageCount(1000, 1000, 1000000, 2147483647), 2149);

    TPreviewPrinter pp;
    pp.TextOptions().Rows = 5;
    pp.TextOptions().Columns = 2;
    // Start positions outside 1..10 and a count of 0 are refused with an exception rather than
    // laid out.
    EXPECT_THROW(pp.InitNonGenerated(0, 5), EPreviewPrinterError);
    EXPECT_THROW(pp.InitNonGenerated(11, 5), EPreviewPrinterError);
    EXPECT_THROW(pp.InitNonGenerated(1, 0), EPreviewPrinterError);
    pp.TextOptions().Rows = 0;
    // With zero rows no start position is valid, even 1.
    EXPECT_THROW(pp.InitNonGenerated(1, 1), EPreviewPrinterError);
    // The failed calls leave no pages, and Print then returns false instead of throwing.
    EXPECT_EQ(pp.GetPageNum(), 0);
    EXPECT_FALSE(pp.Print()); // no pages: no job
}

TEST(PrevPrinterLayout, UnitConversionsRoundHalvesToEven)
{
    struct Case { double units; int ppi; double factor; int pixels; };
    // Worked examples of halves going to the even neighbour: 0.125*100 = 12.5 gives 12, 37.5 gives
    // 38, 62.5 gives 62, and -12.5 gives -12. The factor divides the product: 2.54*100/2.54 = 100,
    // and 0.3175*96/2.54 = 12. 0.005 and 0.015 are stored just off their decimals, so both give 1
    // instead of the even 0 and 2. 1e12*600 is clamped to the int maximum.
    const Case cases[] = {
        {0.125, 100, 1.0, 12},  {0.375, 100, 1.0, 38},  {0.625, 100, 1.0, 62}, {-0.125, 100, 1.0, -12},
        {0.75, 600, 1.0, 450},  {2.54, 100, 2.54, 100}, {1.27, 300, 2.54, 150}, {0.3175, 96, 2.54, 12},
        // Products that are not exact halves in extended precision.
        {0.005, 100, 1.0, 1},   {0.015, 100, 1.0, 1},   {8.5, 96, 1.0, 816},   {1e12, 600, 1.0, 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unitsToPixels(c.units, c.ppi, c.factor), c.pixels) << c.units << " at " << c.ppi << "/" << c.factor;
    EXPECT_DOUBLE_EQ(pixelsToUnits(450, 600, 1.0), 0.75);
    EXPECT_DOUBLE_EQ(pixelsToUnits(300, 600, 2.54), 1.27);
    // A zero resolution gives 0 rather than dividing by zero.
    EXPECT_DOUBLE_EQ(pixelsToUnits(5, 0, 1.0), 0.0);

    TPreviewPrinter pp;
    pp.SetMetrics(metrics600());
    // In centimetres the factor is 2.54. So 2.54 cm is 1 inch = 600 pixels, and 300 pixels is half
    // an inch = 1.27 cm.
    pp.SetUnits(unCentimeters);
    EXPECT_DOUBLE_EQ(pp.UnitFactor(), 2.54);
    EXPECT_EQ(pp.UnitToX(2.54), 600);
    EXPECT_DOUBLE_EQ(pp.YToUnit(300), 1.27);
    // In inches the factor is 1, so 0.5*600 = 300.
    pp.SetUnits(unInches);
    EXPECT_EQ(pp.UnitToY(0.5), 300);
}

TEST(PrevPrinterLayout, PreviewAndPrintDifferOnlyByThePrintableOffset)
{
    TTextOptions o;
    o.Rows = 2;
    o.Columns = 2;
    o.MarginLeft = 0.75;
    o.MarginTop = 0.5;
    o.ColumnWidth = 2.0;
    o.RowHeight = 1.0;
    o.ColumnSpace = 0.25;
    o.RowSpace = 0.125;
    // The last argument picks paper coordinates (true) or printable-area coordinates (false). Cell
    // 1 in paper coordinates: left 0.75*600 = 450, top 0.5*600 = 300, size 1200 x 600. Print
    // coordinates subtract the 100 offset to give 350, 200. Cell 4 (row 2, column 2) moves right
    // by (2+0.25)*600 = 1350 and down by (1+0.125)*600 = 675.
    const auto preview = layoutSheetPage(metrics600(), o, 1.0, 1, 4, 0, true);
    const auto print = layoutSheetPage(metrics600(), o, 1.0, 1, 4, 0, false);
    ASSERT_EQ(preview.size(), 4u);
    EXPECT_EQ(preview[0].R, QRect(450, 300, 1200, 600));
    EXPECT_EQ(print[0].R, QRect(350, 200, 1200, 600));
    EXPECT_EQ(preview[3].R, QRect(450 + 1350, 300 + 675, 1200, 600));
    for (size_t i = 0; i < preview.size(); ++i)
        EXPECT_EQ(print[i].R, preview[i].R.translated(-100, -100));
    // Centimetres lay out the same paper positions.
    TTextOptions cm;
    cm.Rows = 2;
    cm.Columns = 2;
    cm.MarginLeft = 0.75 * 2.54;
    cm.MarginTop = 0.5 * 2.54;
    cm.ColumnWidth = 2.0 * 2.54;
    cm.RowHeight = 2.54;
    cm.ColumnSpace = 0.25 * 2.54;
    cm.RowSpace = 0.125 * 2.54;
    // Every length is multiplied by 2.54 and the factor is 2.54, so the cells compare equal in
    // every field.
    EXPECT_EQ(layoutSheetPage(metrics600(), cm, 2.54, 1, 4, 0, false), print);
}

TEST(PrevPrinterLayout, CropMarksSitAtEveryCellEdge)
{
    TTextOptions o;
    o.Rows = 5;
    o.Columns = 2;
    o.MarginLeft = 0.5;
    o.MarginTop = 0.5;
    o.ColumnWidth = 3.5;
    o.RowHeight = 1.0;
    o.ColumnSpace = 0.5;
    o.RowSpace = 0.25;
    o.MarginRight = 0.5;
    // The bottom margin is 4.5 inches: 11 minus the 0.5 top margin, five 1-inch rows and four
    // 0.25-inch gaps.
    o.MarginBottom = 11 - 0.5 - 5 - 1.0;
    // With CropMarks off there are no lines at all.
    EXPECT_TRUE(cropMarkLines(metrics600(), o, 1.0, true).empty()); // off: nothing
    o.CropMarks = true;

    for (bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "preview" : "print");
        const PrinterMetrics m = metrics600();
        const int shift = preview ? 0 : 100;
        const auto lines = cropMarkLines(m, o, 1.0, preview);
        std::set<int> xs, ys;
        int vertical = 0, horizontal = 0;
        for (const QLine& l : lines) {
            if (l.x1() == l.x2()) {
                ++vertical;
                xs.insert(l.x1());
            } else {
                ASSERT_EQ(l.y1(), l.y2());
                ++horizontal;
                ys.insert(l.y1());
            }
        }
        // Left edges, the gap's two sides and the right edge; top and bottom.
        EXPECT_EQ(xs, (std::set<int>{300 - shift, 2400 - shift, 2700 - shift, 4800 - shift}));
        // The x values are: left margin 0.5*600 = 300; column 1 right edge 300+3.5*600 = 2400; the
        // 0.5-inch gap gives 2700; and 2700+2100 = 4800. Each x has a top and a bottom mark, so 8
        // vertical lines. The ten row edges stay distinct because RowSpace is not zero, and each
        // has a left and a right mark, so 20 horizontal lines. Print coordinates are shifted by
        // the 100 offset.
        EXPECT_EQ(vertical, 8);
        EXPECT_EQ(ys.size(), 10u);
        EXPECT_EQ(horizontal, 20);
        // Every mark ends 0.125 inch (75 pixels) inside the printable area.
        for (const QLine& l : lines) {
            if (l.x1() == l.x2()) {
                const int topEnd = std::max(l.y1(), l.y2()) + shift;
                const int bottomEnd = std::min(l.y1(), l.y2()) + shift;
                // A mark reaching up to the printable top (y 100) is a top mark, whose inner end
                // is 100+75. Any other is a bottom mark, whose inner end is 6600-100-75 = 6425.
                // The shift brings print coordinates back to paper ones.
                if (std::min(l.y1(), l.y2()) + shift <= 100)
                    EXPECT_EQ(topEnd, 100 + 75);
                else
                    EXPECT_EQ(bottomEnd, 6600 - 100 - 75);
            }
        }
    }

    // A printer whose bottom border is wider than its top one: the bottom
    // marks start at the real printable edge, not one mirrored from the top.
    PrinterMetrics m = metrics600();
    // Printable height 6600-100-250 = 6250 gives a 250 bottom border against a 100 top one.
    m.PrintableHeight = m.PhysicalHeight - 100 - 250;
    for (const QLine& l : cropMarkLines(m, o, 1.0, false)) {
        // Vertical lines below y 1000 are the bottom marks. In print coordinates they run from
        // 6250 up to 6175.
        if (l.x1() == l.x2() && l.y1() > 1000) {
            EXPECT_EQ(l.y1(), m.PrintableHeight);
            EXPECT_EQ(l.y2(), m.PrintableHeight - 75);
        }
    }
    for (const QLine& l : cropMarkLines(m, o, 1.0, true)) {
        if (l.x1() == l.x2() && l.y1() > 1000) {
            // In paper coordinates the inner end is 6600-250-75 = 6275.
            EXPECT_EQ(l.y2(), 6600 - 250 - 75);
        }
    }
}

TEST(PrevPrinterLayout, MetricsWithoutAPrinterAreAScreenLetterPage)
{
    // With no printer the metrics are a letter page at the screen resolution. The 8.5-inch width
    // is rounded and the 11-inch height is exact.
    const PrinterMetrics m = readPrinterMetrics(nullptr);
    const int ppi = screenPixelsPerInch();
    EXPECT_GT(ppi, 0);
    EXPECT_EQ(m.LogPixelsX, ppi);
    EXPECT_EQ(m.LogPixelsY, ppi);
    EXPECT_EQ(m.PhysicalWidth, static_cast<int>(std::nearbyint(ppi * 8.5)));
    EXPECT_EQ(m.PhysicalHeight, ppi * 11);

    QTemporaryDir dir;
    // The expected values match quarter-inch borders at 600 dpi: offset 0.25*600 = 150, printable
    // 5100-300 = 4800 by 6600-300 = 6300.
    auto printer = pdfPrinter(dir.filePath("x.pdf"), 600, 0.25);
    const PrinterMetrics p = readPrinterMetrics(printer.get());
    EXPECT_EQ(p.LogPixelsX, 600);
    EXPECT_EQ(p.PhysicalWidth, 5100);
    EXPECT_EQ(p.PhysicalHeight, 6600);
    EXPECT_EQ(p.PhysicalOffsetX, 150);
    EXPECT_EQ(p.PhysicalOffsetY, 150);
    EXPECT_EQ(p.PrintableWidth, 4800);
    EXPECT_EQ(p.PrintableHeight, 6300);
}

// ------------------------------------------------------------- printing jobs

class PrevPrinterJob : public testing::Test {
protected:
    // Each test gets a fresh folder, a 600-dpi PDF printer and the Sheet layout. The tests below
    // treat that layout as 3 columns by 10 rows, 30 cells a sheet.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("job.pdf");
        printer = pdfPrinter(path, 600, 0.25);
        pp.SetPrinter(printer.get());
        Sheet::apply(pp.TextOptions());
        pp.Title = QStringLiteral("Address labels");
        // The type is stored as an int, so statuses compare as "message|page|type" strings.
        pp.OnStatus = [this](TPreviewPrinter*, const QString& msg, int page, TStatusType type) {
            statuses << QStringLiteral("%1|%2|%3").arg(msg).arg(page).arg(static_cast<int>(type));
        };
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<QPrinter> printer;
    TPreviewPrinter pp;
    QStringList statuses;
};

TEST_F(PrevPrinterJob, ElementsLandAtTheirPaperPositions)
{
    pp.OnDrawElement = labelText;
    // Positions 4..30 hold records 1..27, and records 28..40 go on the second sheet.
    pp.InitNonGenerated(4, 40); // 27 on the first sheet, 13 on the second
    ASSERT_EQ(pp.GetPageNum(), 2);
    ASSERT_TRUE(pp.Print());

    const auto info = pdfInfo(path);
    EXPECT_EQ(info.value("Pages"), "2");
    EXPECT_TRUE(info.value("Page size").startsWith("612 x 792 pts")) << info.value("Page size").toStdString();
    EXPECT_EQ(info.value("Title"), "Address labels");
    // Page numbers in statuses count from 0, and completion reports page -1 with type 3.
    EXPECT_EQ(statuses, (QStringList{"Printing page 1|0|1", "Printing page 2|1|1", "Print Job Complete|-1|3"}));

    const auto words = pdfWords(path);
    int found = 0;
    for (const Word& w : words) {
        const QRegularExpressionMatch mt = QRegularExpression("^E(\\d+)R(\\d+)$").match(w.text);
        ASSERT_TRUE(mt.hasMatch()) << w.text.toStdString();
        const int element = mt.captured(1).toInt();
        const int rec = mt.captured(2).toInt();
        const int row = (element - 1) / 3 + 1;
        const int col = (element - 1) % 3 + 1;
        EXPECT_EQ(w.page, rec <= 27 ? 1 : 2) << w.text.toStdString();
        // Records up to 27 sit three positions on (start 4), and later ones start again at
        // position 1 of sheet 2.
        EXPECT_EQ(element, rec <= 27 ? rec + 3 : rec - 27);
        // Sheet positions are in inches and PDF word boxes in points, 72 to the inch.
        EXPECT_NEAR(w.xMin, Sheet::left(col) * 72, 1.5) << w.text.toStdString();
        EXPECT_NEAR(w.yMin, Sheet::top(row) * 72, 2.5) << w.text.toStdString();
        ++found;
    }
    EXPECT_EQ(found, 40);
}

TEST_F(PrevPrinterJob, EdgesAndCropMarksAreWhereTheRasterShowsThem)
{
    pp.TextOptions().CropMarks = true;
    pp.OnDrawElement = [](TPreviewPrinter*, int, int, const QRect& r, QPainter* c) { c->fillRect(r, Qt::black); };
    pp.InitNonGenerated(1, 30);
    ASSERT_TRUE(pp.Print());
    // Letter at 100 dpi rasters to 850 x 1100.
    const QImage img = pdfRaster(path, 1, 100, dir.path());
    ASSERT_EQ(img.size(), QSize(850, 1100));

    // Element edges, at 100 pixels per inch, along a line through row 2.
    const int y = qRound((Sheet::top(2) + Sheet::kHeight / 2) * 100);
    std::vector<int> rising, falling;
    for (int x = 1; x < img.width(); ++x) {
        if (dark(img, x, y) && !dark(img, x - 1, y))
            rising.push_back(x);
        if (!dark(img, x, y) && dark(img, x - 1, y))
            falling.push_back(x);
    }
    ASSERT_EQ(rising.size(), 3u) << testing::PrintToString(rising) << testing::PrintToString(falling);
    ASSERT_EQ(falling.size(), 3u) << testing::PrintToString(rising) << testing::PrintToString(falling);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(rising[c], Sheet::left(c + 1) * 100, 1);
        EXPECT_NEAR(falling[c], (Sheet::left(c + 1) + Sheet::kWidth) * 100, 1);
    }

    // Crop marks: only inside the printable area (a quarter inch from each
    // edge, give or take the pixel a hairline on that edge touches), reaching
    // an eighth of an inch into it.
    const QRect printable = QRect(25, 25, 800, 1050).adjusted(-1, -1, 1, 1);
    // Cells are widened by a pixel on each side, so cell borders are not counted as crop-mark
    // pixels.
    auto inCell = [](int x, int y) {
        for (int r = 1; r <= 10; ++r)
            for (int c = 1; c <= 3; ++c)
                if (QRect(qRound(Sheet::left(c) * 100) - 1, qRound(Sheet::top(r) * 100) - 1,
                          qRound(Sheet::kWidth * 100) + 2, qRound(Sheet::kHeight * 100) + 2)
                        .contains(x, y))
                    return true;
        return false;
    };
    int markPixels = 0;
    for (int yy = 0; yy < img.height(); ++yy)
        for (int xx = 0; xx < img.width(); ++xx)
            if (dark(img, xx, yy) && !inCell(xx, yy)) {
                EXPECT_TRUE(printable.contains(xx, yy)) << xx << "," << yy;
                ++markPixels;
            }
    EXPECT_GT(markPixels, 0);
    // The top mark at the first column's left edge runs from the printable
    // edge (25) to an eighth of an inch below it.
    const int x0 = qRound(Sheet::left(1) * 100);
    int top = -1, bottom = -1;
    // The search covers the top 60 pixel rows in a 3-pixel-wide strip. An eighth of an inch at 100
    // dpi is 12.5 pixels, so the mark ends near 25+12 = 37.
    for (int yy = 0; yy < 60; ++yy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dark(img, x0 + dx, yy)) {
                if (top < 0)
                    top = yy;
                bottom = yy;
            }
    EXPECT_NEAR(top, 25, 1);
    EXPECT_NEAR(bottom, 37, 1);
}

TEST_F(PrevPrinterJob, AFailingElementFailsTheJobAndKeepsTheFile)
{
    // The earlier content must still be there after the failed job, so the job may not overwrite
    // the output file until it succeeds.
    testutil::writeFile(path, "earlier file");
    pp.OnDrawElement = [](TPreviewPrinter*, int, int rec, const QRect&, QPainter*) {
        // At 30 records a sheet from position 1, record 35 falls on page 2, which the error
        // message names.
        if (rec == 35)
            throw std::runtime_error("no such record");
    };
    pp.InitNonGenerated(1, 60);
    try {
        pp.Print();
        // Reached only if Print returns instead of throwing.
        FAIL() << "the job was reported done";
    } catch (const EPreviewPrinterError& e) {
        EXPECT_STREQ(e.what(), "Printing stopped on page 2: no such record");
    }
    EXPECT_FALSE(statuses.join(';').contains("Print Job Complete"));
    EXPECT_EQ(testutil::readFile(path), QByteArray("earlier file"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"job.pdf"}); // no temporary left
    // The printer's output name is the job path again after the failure.
    EXPECT_EQ(printer->outputFileName(), path);

    // The same engine prints again once the handler is sound.
    pp.OnDrawElement = labelText;
    // Sixty records from position 1 fill two sheets.
    EXPECT_TRUE(pp.Print());
    EXPECT_EQ(pdfInfo(path).value("Pages"), "2");
}

TEST_F(PrevPrinterJob, JobsThatCannotStartAreFailures)
{
    pp.OnDrawElement = labelText;
    pp.InitNonGenerated(1, 3);
    // A folder that does not exist stops the job before any page status is sent.
    printer->setOutputFileName(dir.filePath("missing/folder/job.pdf"));
    EXPECT_THROW(pp.Print(), EPreviewPrinterError);
    EXPECT_TRUE(statuses.isEmpty());

    // A file that cannot be put in place (a folder of that name is there).
    QDir(dir.path()).mkdir("taken.pdf");
    // A folder named taken.pdf blocks the file name.
    printer->setOutputFileName(dir.filePath("taken.pdf"));
    EXPECT_THROW(pp.Print(), EPreviewPrinterError);
    EXPECT_FALSE(statuses.join(';').contains("Print Job Complete"));
    // entryList(Files) skips the taken.pdf folder, and job.pdf was never written, so the list must
    // be empty.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{}); // no temporary left
    statuses.clear();

    // A PDF printer without a file name asks for one; cancelling prints nothing.
    ScriptedPrompter prompter;
    // With no output name, Print asks for one with "Print to File". No answer is pushed, so it
    // prints nothing and returns false.
    printer->setOutputFileName(QString());
    EXPECT_FALSE(pp.Print());
    EXPECT_EQ(prompter.log, QStringList{"save: Print to File"});
    // The chosen name "chosen" is written with a .pdf suffix.
    prompter.push(dir.filePath("chosen"));
    EXPECT_TRUE(pp.Print());
    EXPECT_EQ(pdfInfo(dir.filePath("chosen.pdf")).value("Pages"), "1");
}

TEST_F(PrevPrinterJob, PrintRangeAndPrintDialogChooseThePages)
{
    pp.OnDrawElement = labelText;
    pp.InitNonGenerated(1, 90); // three sheets
    // Ninety records make three pages, but only two come out. That fits page indices 0..2, with
    // the range 1..7 clamped to 1..2.
    ASSERT_TRUE(pp.PrintRange(1, 7)); // clamped to the last page
    EXPECT_EQ(pdfInfo(path).value("Pages"), "2");
    // A range whose start is after its end prints nothing.
    EXPECT_FALSE(pp.PrintRange(2, 1));

    ScriptedPrompter prompter;
    prompter.push(true);
    // Stands in for the user picking page 2 and two copies in the print dialog.
    prompter.onPrintDialog = [](QPrinter* p) {
        p->setPrintRange(QPrinter::PageRange);
        p->setFromTo(2, 2);
        p->setCopyCount(2);
    };
    ASSERT_TRUE(pp.PrintDialog());
    // The dialog is offered pages 1 to 3.
    EXPECT_EQ(prompter.printMinPage, 1);
    EXPECT_EQ(prompter.printMaxPage, 3);
    // Two copies of page 2 in the one file.
    EXPECT_EQ(pdfInfo(path).value("Pages"), "2");
    int onPage[3] = {0, 0, 0};
    for (const Word& w : pdfWords(path)) {
        // Page 2 holds records 31..60 at positions 1..30, so each word's record is its element
        // plus 30.
        EXPECT_TRUE(w.text.endsWith(QStringLiteral("R%1").arg(w.text.mid(1, w.text.indexOf('R') - 1).toInt() + 30)))
            << w.text.toStdString();
        ++onPage[w.page];
    }
    EXPECT_EQ(onPage[1], 30);
    EXPECT_EQ(onPage[2], 30);
    EXPECT_EQ(printer->copyCount(), 2); // the user's choice is kept for next time

    const QByteArray before = testutil::readFile(path);
    // A false answer cancels the dialog and leaves the file as it was.
    prompter.push(false);
    EXPECT_FALSE(pp.PrintDialog());
    EXPECT_EQ(testutil::readFile(path), before);
}

// ----------------------------------------------------------- generated mode

TEST_F(PrevPrinterJob, GeneratedDocumentsFlowTextOverPages)
{
    TTextOptions& o = pp.TextOptions();
    // RowHeight 0 gives one cell spanning the page less its margins: 8.5-2 = 6.5 by 11-2 = 9
    // inches, as checked after BeginDoc.
    o.RowHeight = 0; // one cell: the page less its margins
    o.MarginLeft = o.MarginTop = o.MarginRight = o.MarginBottom = 1.0;
    o.Footer = QStringLiteral("Shipping list");
    o.PrintPageNumber = pnBottom;
    // The canvas exists only between BeginDoc and EndDoc. The error text names its source
    // location.
    EXPECT_THROW(pp.GetCanvas(), EPreviewPrinterError);
    try {
        pp.GetCanvas();
    } catch (const EPreviewPrinterError& e) {
        EXPECT_TRUE(QString(e.what()).startsWith("Canvas is not available before BeginDoc (Lib/Others/PrevPrinter.cpp, line "))
            << e.what();
    }

    pp.BeginDoc();
    EXPECT_EQ(o.Rows, 1);
    EXPECT_EQ(o.Columns, 1);
    EXPECT_DOUBLE_EQ(o.ColumnWidth, 6.5);
    EXPECT_DOUBLE_EQ(o.RowHeight, 9.0);
    // The preview form is not available while a document is being recorded.
    EXPECT_THROW(pp.GetPreviewForm(), EPreviewPrinterError);
    QStringList lines;
    for (int i = 1; i <= 120; ++i)
        lines << QStringLiteral("Line%1").arg(i);
    pp.DrawHdrFtrPageRect();
    pp.DrawStringList(lines);
    pp.DrawHdrFtrPageRect();
    pp.EndDoc();
    EXPECT_FALSE(pp.InDocument());
    const int pages = pp.GetPageNum();
    // Every recorded page counts as a page.
    EXPECT_EQ(pages, pp.RecordedPageCount());
    ASSERT_GE(pages, 2);
    // Pagination reports type 0 for each page and type 2 once it is complete.
    EXPECT_TRUE(statuses.contains("Paginating page 1|0|0"));
    EXPECT_EQ(statuses.last(), "Pagination Complete|-1|2");

    statuses.clear();
    ASSERT_TRUE(pp.Print());
    EXPECT_EQ(pdfInfo(path).value("Pages"), QString::number(pages));
    const auto words = pdfWords(path);
    int expected = 1;
    double lastY = -1;
    int lastPage = 1;
    for (const Word& w : words) {
        if (!w.text.startsWith("Line"))
            continue;
        EXPECT_EQ(w.text, QStringLiteral("Line%1").arg(expected)); // in order, none lost
        ++expected;
        // The one-inch margins put body text at x 72 points and keep it between 72 and 10*72 =
        // 720.
        EXPECT_NEAR(w.xMin, 72, 1.5);
        EXPECT_GE(w.yMin, 72 - 1);
        EXPECT_LE(w.yMax, 10 * 72 + 1);
        if (w.page == lastPage) {
            EXPECT_GT(w.yMin, lastY);
        } else {
            // On a new page the first line starts at the top margin again.
            EXPECT_NEAR(w.yMin, 72, 3); // a new page starts at the top margin
        }
        // Body text is 10 point.
        EXPECT_NEAR(w.yMax - w.yMin, 11.5, 2.5);
        lastY = w.yMin;
        lastPage = w.page;
    }
    EXPECT_EQ(expected, 121);
    auto has = [&](const QString& text, int page) {
        return std::any_of(words.begin(), words.end(), [&](const Word& w) { return w.text == text && w.page == page; });
    };
    EXPECT_TRUE(has("Shipping", 1));
    // The page number, right-aligned on the footer line of the pages it was written on.
    EXPECT_TRUE(has("1", 1));
    EXPECT_TRUE(has(QString::number(pages), pages));
    for (const Word& w : words)
        if (w.text == "Page") {
            // The footer line sits at about 728 points, just below the 720 bottom of the body.
            EXPECT_NEAR(w.yMin, 728, 3);
        }
}

TEST_F(PrevPrinterJob, GeneratedElementsAdvanceAcrossTheGrid)
{
    TTextOptions& o = pp.TextOptions();
    // A 2x2 grid of 3 x 4 inch cells. The first three NewElement calls move through elements 2..4.
    // The fourth wraps to element 1 of page 2 and fires OnNewPage(2).
    o.Rows = 2;
    o.Columns = 2;
    o.ColumnWidth = 3;
    o.RowHeight = 4;
    std::vector<std::tuple<int, int, int>> elements;
    std::vector<int> newPages;
    pp.OnNewElement = [&](TPreviewPrinter*, int e, int r, int c) { elements.emplace_back(e, r, c); };
    pp.OnNewPage = [&](TPreviewPrinter*, int p) { newPages.push_back(p); };
    pp.BeginDoc();
    for (int i = 0; i < 4; ++i)
        pp.NewElement();
    pp.GetCanvas()->drawText(pp.CurrentCellRect(), 0, QStringLiteral("last"));
    // Nothing is drawn on the page NewPage starts, so it is dropped and the count stays 2.
    pp.NewPage(); // never drawn on: dropped
    pp.EndDoc();
    EXPECT_EQ(elements, (std::vector<std::tuple<int, int, int>>{{2, 1, 2}, {3, 2, 1}, {4, 2, 2}, {1, 1, 1}}));
    EXPECT_EQ(newPages, std::vector<int>{2});
    EXPECT_EQ(pp.GetPageNum(), 2);
    // The cell size is 3*600 = 1800 by 4*600 = 2400 pixels.
    EXPECT_EQ(pp.CurrentCellRect(), QRect(300, 360, 1800, 2400)); // row 1, column 1 of page 2
}

TEST_F(PrevPrinterJob, RichTextBreaksBetweenLinesAcrossCells)
{
    TTextOptions& o = pp.TextOptions();
    o.Rows = 2;
    o.Columns = 1;
    o.ColumnWidth = 6;
    o.RowHeight = 1;
    o.MarginTop = 1;
    o.RowSpace = 0;
    // Two one-inch rows with a one-inch top margin and no gap, so row 1 spans 72..144 points and
    // row 2 spans 144..216.
    QTextDocument doc;
    QString html;
    for (int i = 1; i <= 30; ++i)
        html += QStringLiteral("<p>Para%1 <b>bold</b></p>").arg(i);
    doc.setHtml(html);
    pp.BeginDoc();
    pp.DrawRichText(doc);
    pp.EndDoc();
    ASSERT_TRUE(pp.Print());
    const auto words = pdfWords(path);
    int expected = 1;
    for (const Word& w : words) {
        if (!w.text.startsWith("Para"))
            continue;
        EXPECT_EQ(w.text, QStringLiteral("Para%1").arg(expected++));
        // A word whose top is more than 5 points above 144 is taken to be in row 1.
        const int row = w.yMin < (1.0 + 1.0) * 72 - 5 ? 1 : 2;
        const double cellTop = (1.0 + (row - 1) * 1.0) * 72;
        EXPECT_GE(w.yMin, cellTop - 1);
        // Each line must lie wholly inside its cell, so text breaks between lines rather than
        // through one.
        EXPECT_LE(w.yMax, cellTop + 72 + 1) << w.text.toStdString(); // no line cut by a cell edge
    }
    EXPECT_EQ(expected, 31);
    EXPECT_GE(pp.GetPageNum(), 2);
}
