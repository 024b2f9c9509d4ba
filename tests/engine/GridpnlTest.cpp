/*
 * Renders a TGridPanel into off-screen images and checks single pixels against the arithmetic its
 * painting must follow. Grid dots fall at every step counted from pixel (1, 1), and a dotted frame
 * is drawn one pixel inside each margin. The background stays strictly inside that frame, and a
 * guide picture covers everything except the dots. makePlain and render are the shared setup: a
 * white, unbevelled panel is painted through QWidget::render into a magenta-filled image, so any
 * pixel the panel leaves unpainted fails the white or black checks. CountingPanel and the last
 * test check which setters schedule repaints and how mouse events reach the panel's handler
 * callbacks.
 */
#include "Gridpnl.h"
#include "TestUtil.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// A plain white panel: no bevel, grid and margins as the test sets them.
void makePlain(TGridPanel& p, int w, int h)
{
    // A white fill and no bevel make every pixel that is neither a dot nor a frame pixel exactly
    // kWhite, which is what the pixel loops compare against.
    p.resize(w, h);
    p.SetColor(gdi::clWhite);
    p.SetBevelOuter(TGridPanel::bvNone);
}

QImage render(TGridPanel& p, const QRect& area = QRect())
{
    // A null QRect means the whole panel. Otherwise only the given area is painted, and QPoint()
    // puts its top-left corner at image (0, 0), so img.pixel(x, y) is panel pixel (area.x() + x,
    // area.y() + y).
    const QRect r = area.isNull() ? p.rect() : area;
    QImage img(r.size(), QImage::Format_RGB32);
    // No panel in these tests is set to magenta, so a pixel left unpainted shows up as a mismatch
    // instead of passing by accident.
    img.fill(Qt::magenta);
    p.render(&img, QPoint(), QRegion(r));
    return img;
}

Graphic solid(QColor c, int w = 4, int h = 4)
{
    // A one-colour picture. Even at the default 4 x 4, it is expected to colour every background
    // pixel in the tests below.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return Graphic::fromImage(img);
}

// Counts paints, to see which setters invalidate the panel.
class CountingPanel : public TGridPanel {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // Incremented on every paint event, before the base painting runs.
        ++paints;
        TGridPanel::paintEvent(e);
    }
};

} // namespace

// A fresh panel must report these values before any setter runs; the render tests below rely on
// the 8-pixel grid and margins.
TEST(GridPanel, DefaultsAreTheStoredOnes)
{
    TGridPanel p;
    EXPECT_EQ(p.GridX(), 8);
    EXPECT_EQ(p.GridY(), 8);
    EXPECT_EQ(p.DotColor(), gdi::clBlack);
    EXPECT_TRUE(p.ShowGrid());
    EXPECT_TRUE(p.ShowMargins());
    EXPECT_EQ(p.MarginLeft(), 8);
    EXPECT_EQ(p.MarginTop(), 8);
    EXPECT_EQ(p.MarginRight(), 8);
    EXPECT_EQ(p.MarginBottom(), 8);
    EXPECT_TRUE(p.Background().isEmpty());
    EXPECT_TRUE(p.BaseImage().isEmpty());
}

TEST(GridPanel, DotsSitOnTheGridFromOne)
{
    struct Case { int w, h, gx, gy; };
    // Each case checks the rule (x - 1) % gx == 0 from x = 1. A 1 x 1 grid blackens every pixel
    // except row and column 0, and a 32 x 32 grid on a 20 x 20 panel leaves the single dot at (1,
    // 1).
    const Case cases[] = {{100, 50, 8, 8}, {37, 23, 5, 3}, {10, 10, 1, 1}, {20, 20, 32, 32}};
    for (const auto& c : cases) {
        TGridPanel p;
        makePlain(p, c.w, c.h);
        // Margins are off, so the frame cannot add black pixels to the expected pattern.
        p.SetShowMargins(false);
        p.SetGridX(c.gx);
        p.SetGridY(c.gy);
        const QImage img = render(p);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool dot = x >= 1 && y >= 1 && (x - 1) % c.gx == 0 && (y - 1) % c.gy == 0;
                ASSERT_EQ(img.pixel(x, y), dot ? kBlack : kWhite)
                    << c.w << "x" << c.h << " grid " << c.gx << "x" << c.gy << " at " << x << "," << y;
            }
    }
    // The 100 x 50 panel of 8 x 8: the last dots are at x = 97 and y = 49.
    TGridPanel p;
    makePlain(p, 100, 50);
    p.SetShowMargins(false);
    p.SetDotColor(gdi::rgb(255, 0, 0));
    const QImage img = render(p);
    EXPECT_EQ(img.pixel(97, 49), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(1, 1), qRgb(255, 0, 0));
    // (99 - 1) % 8 is 2, so x = 99 on the last dot row is no dot and stays white.
    EXPECT_EQ(img.pixel(99, 49), kWhite);
}

TEST(GridPanel, GridBelowOneDrawsNothing)
{
    // Zero or a negative step on either axis must suppress every dot, even when the other axis is
    // valid.
    const std::pair<int, int> steps[] = {{0, 8}, {8, 0}, {-3, -3}, {0, 0}};
    for (const auto& [gx, gy] : steps) {
        TGridPanel p;
        makePlain(p, 40, 30);
        p.SetShowMargins(false);
        p.SetGridX(gx);
        p.SetGridY(gy);
        // The setter stores the value as given, without clamping it to 1.
        EXPECT_EQ(p.GridX(), gx);
        const QImage img = render(p);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(img.pixel(x, y), kWhite) << gx << "," << gy;
    }
}

TEST(GridPanel, MarginFrameIsDottedAndBackgroundFillsInside)
{
    TGridPanel p;
    makePlain(p, 100, 50);
    // With the grid off, every black pixel comes from the frame.
    p.SetShowGrid(false);
    p.SetBackImage(solid(Qt::red));
    const QImage img = render(p);

    // The frame runs on x = 8 and 91, y = 8 and 41 (8, 8)-(92, 42).
    int black = 0, white = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            const QRgb px = img.pixel(x, y);
            // The background fills only the pixels strictly between the frame lines, x 9..90 and y
            // 9..40; everything outside the frame stays white.
            const bool inside = x >= 9 && x <= 90 && y >= 9 && y <= 40;
            const bool onFrame = !inside && x >= 8 && x <= 91 && y >= 8 && y <= 41;
            if (inside) {
                ASSERT_EQ(px, qRgb(255, 0, 0)) << x << "," << y;
            } else if (onFrame) {
                ASSERT_TRUE(px == kBlack || px == kWhite) << x << "," << y;
                (px == kBlack ? black : white)++;
            } else {
                ASSERT_EQ(px, kWhite) << x << "," << y;
            }
        }
    // Dotted: about half of the frame's pixels are set.
    const int frame = 2 * 84 + 2 * 32;
    // Top and bottom each run x = 8..91, 84 pixels. The sides add y = 9..40, 32 pixels each, so
    // the frame has 232 pixels, and each colour must exceed 232 / 3 = 77.
    EXPECT_EQ(black + white, frame);
    EXPECT_GT(black, frame / 3);
    EXPECT_GT(white, frame / 3);
    // Every side shows dots.
    auto blackIn = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (img.pixel(x, y) == kBlack)
                    return true;
        return false;
    };
    EXPECT_TRUE(blackIn(8, 8, 91, 8));
    EXPECT_TRUE(blackIn(8, 41, 91, 41));
    EXPECT_TRUE(blackIn(8, 8, 8, 41));
    EXPECT_TRUE(blackIn(91, 8, 91, 41));

    // No margin frame: the background still stays inside the margins.
    p.SetShowMargins(false);
    const QImage noFrame = render(p);
    // Without the frame, columns 8 and 91 turn white while column 9 stays red, so the background
    // area does not grow when the frame is hidden.
    EXPECT_EQ(noFrame.pixel(8, 20), kWhite);
    EXPECT_EQ(noFrame.pixel(9, 20), qRgb(255, 0, 0));
    EXPECT_EQ(noFrame.pixel(91, 20), kWhite);

    // Other margins move the frame and the background with them.
    p.SetShowMargins(true);
    // The new frame lines are x = 20 and 100 - 0 - 1 = 99, y = 2 and 50 - 30 - 1 = 19, leaving the
    // background at x 21..98 and y 3..18. (99, 18) is on the right frame line, and (50, 25) lies
    // in the bottom margin.
    p.SetMarginLeft(20);
    p.SetMarginTop(2);
    p.SetMarginRight(0);
    p.SetMarginBottom(30);
    const QImage moved = render(p);
    EXPECT_EQ(moved.pixel(21, 3), qRgb(255, 0, 0));
    EXPECT_EQ(moved.pixel(98, 18), qRgb(255, 0, 0));
    EXPECT_NE(moved.pixel(99, 18), qRgb(255, 0, 0));
    EXPECT_TRUE(moved.pixel(50, 19) == kWhite || moved.pixel(50, 19) == kBlack);
    EXPECT_EQ(moved.pixel(50, 25), kWhite);
}

TEST(GridPanel, ClearedBackgroundIsNotPainted)
{
    TGridPanel p;
    makePlain(p, 60, 40);
    p.SetShowGrid(false);
    p.SetBackImage(solid(Qt::green));
    EXPECT_FALSE(p.Background().isEmpty());
    EXPECT_EQ(render(p).pixel(30, 20), qRgb(0, 255, 0));
    // An empty Graphic must both report isEmpty and stop the background from being painted,
    // leaving the white panel colour.
    p.SetBackImage(Graphic());
    EXPECT_TRUE(p.Background().isEmpty());
    EXPECT_EQ(render(p).pixel(30, 20), kWhite);
}

TEST(GridPanel, GuidePictureCoversEverythingButTheDots)
{
    TGridPanel p;
    makePlain(p, 64, 32);
    p.SetBackImage(solid(Qt::red));
    // The 8 x 8 blue guide picture must cover the margins, the frame and the red background alike
    // across all 64 x 32 pixels; only the grid dots are drawn above it.
    p.SetBaseImage(solid(Qt::blue, 8, 8));
    const QImage img = render(p);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool dot = x >= 1 && y >= 1 && (x - 1) % 8 == 0 && (y - 1) % 8 == 0;
            ASSERT_EQ(img.pixel(x, y), dot ? kBlack : qRgb(0, 0, 255)) << x << "," << y;
        }
    // Clearing the guide picture brings the red background back at (30, 20), inside the default
    // frame.
    p.SetBaseImage(Graphic());
    EXPECT_EQ(render(p).pixel(30, 20), qRgb(255, 0, 0));
}

TEST(GridPanel, PaintingAPartGivesTheSamePixelsAsTheWhole)
{
    TGridPanel p;
    makePlain(p, 300, 200);
    // A 7 x 5 grid, margins of 13 and 21 and a 3 x 2 background do not divide the 300 x 200 size.
    // Any dot, frame or background pattern computed from the exposed rectangle instead of from
    // panel coordinates would therefore shift and differ from the whole render.
    p.SetGridX(7);
    p.SetGridY(5);
    p.SetMarginLeft(13);
    p.SetMarginBottom(21);
    p.SetDotColor(gdi::rgb(0, 0, 200));
    p.SetBackImage(solid(Qt::yellow, 3, 2));
    const QImage whole = render(p);
    // The parts include single pixels, the last pixel (299, 199), a strip starting on the left
    // frame column 13 and on the bottom frame row 200 - 21 - 1 = 178, and the bottom-right corner.
    const QRect parts[] = {{0, 0, 10, 10}, {1, 1, 1, 1}, {5, 6, 100, 3}, {150, 97, 33, 44},
                           {13, 178, 287, 22}, {292, 193, 8, 7}, {299, 199, 1, 1}};
    for (const QRect& part : parts) {
        const QImage img = render(p, part);
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                ASSERT_EQ(img.pixel(x, y), whole.pixel(part.x() + x, part.y() + y))
                    << "part " << part.x() << "," << part.y() << " at " << x << "," << y;
    }
}

TEST(GridPanel, HugeSurfacePaintsOnlyWhatIsExposed)
{
    // A region at 1000 % zoom.
    TGridPanel p;
    makePlain(p, 17000, 11000);
    p.SetShowMargins(true);
    p.SetBackImage(solid(Qt::red, 2, 2));
    // The exposed 200 x 100 block is the panel's bottom-right corner. The right frame is at 17000
    // - 8 - 1 = 16991 and the bottom one at 11000 - 8 - 1 = 10991, so the block covers background,
    // both frame lines and both margins.
    const QRect area(16800, 10900, 200, 100);
    const QImage img = render(p, area);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const int px = area.x() + x, py = area.y() + y;
            // Dots are drawn over the margins and the frame as well, so they are checked first;
            // 16801 = 1 + 2100 * 8 is a dot column.
            const bool dot = (px - 1) % 8 == 0 && (py - 1) % 8 == 0;
            QRgb expected = qRgb(255, 0, 0);
            if (dot)
                expected = kBlack;
            else if (px > 16991 || py > 10991)
                expected = kWhite;  // the right and bottom margins
            else if (px == 16991 || py == 10991)
                continue;           // the dotted frame
            ASSERT_EQ(img.pixel(x, y), expected) << px << "," << py;
        }
}

TEST(GridPanel, SettersInvalidateAsTheyShould)
{
    CountingPanel p;
    p.resize(80, 60);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    // Pending events are flushed before the count is taken, so a paint queued by an earlier change
    // is not credited to this one.
    auto repainted = [&](const std::function<void()>& change) {
        QCoreApplication::processEvents();
        const int before = p.paints;
        change();
        QCoreApplication::processEvents();
        return p.paints > before;
    };

    // 8 is already the grid step, so setting it again must not repaint; the same holds for each
    // repeated value below.
    EXPECT_FALSE(repainted([&] { p.SetGridX(8); }));
    EXPECT_TRUE(repainted([&] { p.SetGridX(10); }));
    EXPECT_TRUE(repainted([&] { p.SetGridY(4); }));
    EXPECT_TRUE(repainted([&] { p.SetDotColor(gdi::rgb(1, 2, 3)); }));
    EXPECT_FALSE(repainted([&] { p.SetDotColor(gdi::rgb(1, 2, 3)); }));
    EXPECT_FALSE(repainted([&] { p.SetShowGrid(true); }));
    EXPECT_TRUE(repainted([&] { p.SetShowGrid(false); }));
    // With the grid off its settings are stored without a repaint.
    EXPECT_FALSE(repainted([&] { p.SetGridX(12); }));
    EXPECT_FALSE(repainted([&] { p.SetGridY(3); }));
    EXPECT_FALSE(repainted([&] { p.SetDotColor(gdi::clWhite); }));
    // Values stored while the grid is hidden are still the ones the getters return.
    EXPECT_EQ(p.GridX(), 12);
    EXPECT_EQ(p.GridY(), 3);
    EXPECT_EQ(p.DotColor(), gdi::clWhite);
    // Margins repaint when they change, whatever the grid.
    EXPECT_FALSE(repainted([&] { p.SetMarginLeft(8); }));
    EXPECT_TRUE(repainted([&] { p.SetMarginLeft(3); }));
    EXPECT_TRUE(repainted([&] { p.SetMarginTop(3); }));
    EXPECT_TRUE(repainted([&] { p.SetMarginRight(3); }));
    EXPECT_TRUE(repainted([&] { p.SetMarginBottom(3); }));
    EXPECT_FALSE(repainted([&] { p.SetShowMargins(true); }));
    EXPECT_TRUE(repainted([&] { p.SetShowMargins(false); }));
    // Pictures always repaint, even when nothing changes.
    EXPECT_TRUE(repainted([&] { p.SetBackImage(Graphic()); }));
    EXPECT_TRUE(repainted([&] { p.SetBaseImage(Graphic()); }));
}

TEST(GridPanel, MouseEventsReachTheirHandlers)
{
    TGridPanel p;
    p.resize(100, 80);
    std::vector<std::string> seen;
    // The handler receives the panel itself as sender, and the event position is in panel
    // coordinates.
    p.OnMouseDown = [&](TGridPanel* s, QMouseEvent* e) {
        EXPECT_EQ(s, &p);
        const QPoint pt = e->position().toPoint();
        // int(e->button()) is Qt's enum value, 1 for the left button and 2 for the right.
        seen.push_back("down " + std::to_string(int(e->button())) + " " + std::to_string(pt.x()) + ","
                       + std::to_string(pt.y()) + (e->modifiers() & Qt::ShiftModifier ? " shift" : ""));
    };
    p.OnMouseUp = [&](TGridPanel*, QMouseEvent* e) {
        const QPoint pt = e->position().toPoint();
        seen.push_back("up " + std::to_string(pt.x()) + "," + std::to_string(pt.y()));
    };
    p.OnDblClick = [&](TGridPanel*, QMouseEvent*) { seen.push_back("dbl"); };
    QTest::mousePress(&p, Qt::LeftButton, Qt::ShiftModifier, QPoint(12, 34));
    QTest::mouseRelease(&p, Qt::LeftButton, Qt::ShiftModifier, QPoint(12, 34));
    // The expected list has testutil::doubleClick delivering the double-click before a
    // right-button press and release at the same point. The up handler records no modifiers, so
    // only the press shows shift.
    testutil::doubleClick(&p, Qt::RightButton, QPoint(5, 6));
    const std::vector<std::string> expected = {"down 1 12,34 shift", "up 12,34", "dbl", "down 2 5,6", "up 5,6"};
    EXPECT_EQ(seen, expected);
}
