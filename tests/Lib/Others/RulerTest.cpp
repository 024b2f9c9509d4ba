#include "Ruler.h"

#include "Mscrlbox.h"

#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// A ruler at 100 pixels per inch, 100 %, 400 x 25 pixels.
struct RulerFixture {
    TRuler ruler;
    RulerFixture()
    {
        ruler.resize(400, 25);
        ruler.SetPPI(100);
        QFont f = ruler.font();
        f.setPixelSize(10);
        ruler.setFont(f);
    }
    QImage image() { return ruler.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

bool isBlack(const QImage& img, int x, int y) { return img.pixel(x, y) == qRgb(0, 0, 0); }

// The x positions of full-height tick lines along the top tick row (y = 4),
// i.e. black pixels at y = 4 and y = 20 (labels never reach either row).
QList<int> tickColumns(const QImage& img)
{
    QList<int> xs;
    for (int x = 0; x < img.width(); ++x)
        if (isBlack(img, x, 4) && isBlack(img, x, img.height() - 5))
            xs << x;
    return xs;
}

// Whether any dark pixel other than a tick line lies in the label band around x.
bool labelNear(const QImage& img, int x)
{
    for (int dx = -6; dx <= 6; ++dx) {
        const int cx = x + dx;
        if (cx < 0 || cx >= img.width() || (isBlack(img, cx, 4) && isBlack(img, cx, img.height() - 5)))
            continue;
        for (int y = 6; y < img.height() - 5; ++y)
            if (qGray(img.pixel(cx, y)) < 128)
                return true;
    }
    return false;
}

} // namespace

TEST(Ruler, InchesHaveThreeTicksBetweenLabelsAHundredPixelsApart)
{
    RulerFixture f;
    const QImage img = f.image();
    EXPECT_EQ(tickColumns(img), QList<int>({25, 50, 75, 125, 150, 175, 225, 250, 275, 325, 350, 375}));
    for (int x : {100, 200, 300})
        EXPECT_TRUE(labelNear(img, x)) << x;
    EXPECT_FALSE(labelNear(img, 0)); // the zero point has no label
    EXPECT_FALSE(labelNear(img, 50));
}

TEST(Ruler, TicksSitAtTheExactScaledPositions)
{
    // Half centimetres at 100 pixels per inch are 19.685 pixels apart: the
    // positions are floor(i x 19.685), so the tenth lies at 196, not 190.
    RulerFixture f;
    f.ruler.SetMeasure(rmCentimeter);
    const QImage img = f.image();
    EXPECT_EQ(tickColumns(img), QList<int>({19, 59, 98, 137, 177, 216, 255, 295, 334, 374}));
    for (int x : {39, 78, 118, 157, 196})
        EXPECT_TRUE(labelNear(img, x)) << x;

    // Pixels: a tick every 25 pixels, labels 50, 100, 150 at 50, 100, 150.
    f.ruler.SetMeasure(rmPixels);
    const QImage px = f.image();
    EXPECT_EQ(tickColumns(px).mid(0, 4), QList<int>({25, 75, 125, 175}));
    for (int x : {50, 100, 150})
        EXPECT_TRUE(labelNear(px, x)) << x;

    // Zoom and scrolling move the scale: at 50 % and a zero point at -30 the
    // quarter inches lie 12.5 pixels apart from x = -30 (labels at 20 and 70).
    f.ruler.SetMeasure(rmInch);
    f.ruler.SetScale(50);
    f.ruler.SetOffsetStart(-30);
    EXPECT_EQ(tickColumns(f.image()).mid(0, 4), QList<int>({7, 32, 45, 57}));
}

TEST(Ruler, AStepBelowOnePixelDrawsOnlyBackgroundAndMargins)
{
    RulerFixture f;
    f.ruler.SetScale(1); // a quarter inch is a quarter pixel
    f.ruler.SetMarginStart(20);
    f.ruler.SetMarginColor(gdi::rgb(0, 200, 0));
    const QImage img = f.image(); // must come back at all
    EXPECT_TRUE(tickColumns(img).isEmpty());
    EXPECT_EQ(img.pixel(10, 12), qRgb(0, 200, 0));
    EXPECT_EQ(img.pixel(30, 12), qRgb(255, 255, 255));

    // At 25 % centimetres still get ticks, 4.92 pixels apart (the first
    // centimetre, not numbered at this zoom, is one of them).
    f.ruler.SetScale(25);
    f.ruler.SetMeasure(rmCentimeter);
    f.ruler.SetMarginStart(0);
    EXPECT_EQ(tickColumns(f.image()).mid(0, 3), QList<int>({4, 9, 14}));
}

TEST(Ruler, MarginsAreShadedAtBothEnds)
{
    RulerFixture f;
    f.ruler.SetScale(1);
    f.ruler.SetMarginColor(gdi::rgb(0, 0, 255));
    f.ruler.SetOffsetStart(10);
    f.ruler.SetMarginStart(20);
    f.ruler.SetOffsetEnd(5);
    f.ruler.SetMarginEnd(15);
    const QImage img = f.image();
    const QRgb blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
    struct Case { int x; QRgb colour; };
    const Case cases[] = {{9, white}, {10, blue}, {29, blue}, {30, white},
                          {379, white}, {380, blue}, {394, blue}, {395, white}};
    for (const auto& c : cases)
        EXPECT_EQ(img.pixel(c.x, 12), c.colour) << c.x;

    f.ruler.SetDirection(rdVertical);
    f.ruler.resize(25, 400);
    const QImage v = f.image();
    EXPECT_EQ(v.pixel(12, 9), white);
    EXPECT_EQ(v.pixel(12, 10), blue);
    EXPECT_EQ(v.pixel(12, 380), blue);
}

TEST(Ruler, VerticalTicksRunAcross)
{
    RulerFixture f;
    f.ruler.SetDirection(rdVertical);
    f.ruler.resize(25, 300);
    const QImage img = f.image();
    QList<int> rows;
    for (int y = 0; y < img.height(); ++y)
        if (isBlack(img, 4, y) && isBlack(img, 20, y))
            rows << y;
    EXPECT_EQ(rows, QList<int>({25, 50, 75, 125, 150, 175, 225, 250, 275}));
}

TEST(Ruler, PositionMarkFollowsTheMouseInSteps)
{
    RulerFixture f;
    f.ruler.SetScale(1);
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_EQ(f.ruler.Position(), 0);
    QImage img = f.image();
    for (int x = 0; x < 400; ++x)
        ASSERT_NE(img.pixel(x, 0), red) << "Position 0 draws no mark";

    f.ruler.SetPosition(50);
    img = f.image();
    EXPECT_EQ(img.pixel(50, 0), red);
    EXPECT_EQ(img.pixel(50, 24), red);

    f.ruler.PositionStep = 5;
    f.ruler.SetPosition(54); // smaller than the step: the mark stays
    EXPECT_EQ(f.ruler.Position(), 50);
    f.ruler.SetPosition(46);
    EXPECT_EQ(f.ruler.Position(), 50);
    f.ruler.SetPosition(55);
    EXPECT_EQ(f.ruler.Position(), 55);
    img = f.image();
    EXPECT_EQ(img.pixel(55, 10), red);
    EXPECT_NE(img.pixel(50, 10), red);

    f.ruler.SetPositionColor(gdi::rgb(0, 0, 255));
    EXPECT_EQ(f.image().pixel(55, 10), qRgb(0, 0, 255));
}

TEST(Ruler, ConstructorDefaults)
{
    TRuler r;
    EXPECT_EQ(r.Direction(), rdHorizontal);
    EXPECT_EQ(r.Measure(), rmInch);
    EXPECT_EQ(r.Scale(), 100);
    EXPECT_EQ(r.MarginColor(), 0x80000010u);
    EXPECT_EQ(r.PositionColor(), 255u);
    EXPECT_EQ(r.Color(), gdi::clWhite);
    EXPECT_EQ(r.PositionStep, 1);
    EXPECT_EQ(r.size(), QSize(200, 25));
    EXPECT_GT(r.PPI(), 0);
}

TEST(ScrollBox, ReportsEachScrollAfterTheContentsMoved)
{
    TNewScrlBox box;
    box.resize(200, 200);
    auto* content = new QLabel;
    content->setFixedSize(1000, 1000);
    box.setWidget(content);
    box.show();

    QList<QPoint> horz, vert;
    box.OnScrollHorz = [&](TNewScrlBox* sender) {
        EXPECT_EQ(sender, &box);
        horz << content->pos();
    };
    box.OnScrollVert = [&](TNewScrlBox* sender) {
        EXPECT_EQ(sender, &box);
        vert << content->pos();
    };
    box.verticalScrollBar()->setValue(120);
    box.horizontalScrollBar()->setValue(40);
    ASSERT_EQ(vert.size(), 1);
    ASSERT_EQ(horz.size(), 1);
    EXPECT_EQ(vert[0].y(), -120);
    EXPECT_EQ(horz[0], QPoint(-40, -120));

    // Without handlers nothing happens.
    box.OnScrollVert = nullptr;
    box.verticalScrollBar()->setValue(10);
    EXPECT_EQ(vert.size(), 1);
}

namespace {

// The horizontal extents of the numbers: runs of columns with ink between
// the tick rows, apart from tick lines, split where three clean columns lie.
QList<QPair<int, int>> numberRuns(const QImage& img)
{
    QList<QPair<int, int>> runs;
    int clean = 3;
    for (int x = 0; x < img.width(); ++x) {
        bool ink = false;
        if (!(isBlack(img, x, 4) && isBlack(img, x, img.height() - 5)))
            for (int y = 6; y < img.height() - 5 && !ink; ++y)
                ink = qGray(img.pixel(x, y)) < 128;
        if (!ink) {
            ++clean;
            continue;
        }
        if (clean >= 3 || runs.isEmpty())
            runs.append({x, x});
        else
            runs.last().second = x;
        clean = 0;
    }
    return runs;
}

} // namespace

TEST(Ruler, NumbersStayApartAtSmallZooms)
{
    // Squeezed scales number fewer positions, so no two numbers run
    // together; the positions between keep their ticks.
    struct Case { TRulerMeasure measure; int scale; int minNumbers; };
    const Case cases[] = {{rmCentimeter, 25, 8}, {rmCentimeter, 10, 3}, {rmInch, 25, 10},
                          {rmPixels, 25, 5},     {rmCentimeter, 100, 19}};
    RulerFixture f;
    f.ruler.resize(1000, 25);
    // No number on these rulers has more than four digits.
    const int widest = QFontMetrics(f.ruler.font()).horizontalAdvance(QStringLiteral("9999")) + 1;
    for (const Case& c : cases) {
        f.ruler.SetMeasure(c.measure);
        f.ruler.SetScale(c.scale);
        const QImage img = f.image();
        const auto runs = numberRuns(img);
        EXPECT_GE(runs.size(), c.minNumbers) << c.measure << " at " << c.scale;
        for (const auto& r : runs)
            EXPECT_LE(r.second - r.first + 1, widest) << c.measure << " at " << c.scale << ": ink " << r.first
                                                      << ".." << r.second;
        if (f.ruler.TickStep() >= 2) {
            EXPECT_GE(tickColumns(img).size(), 1000 / f.ruler.TickStep() * 0.4) << c.measure << " at " << c.scale;
        }
    }
    // At 25 % centimetres on a ruler of 400 pixels (numbers up to 40) every
    // second centimetre is numbered: 2 at 19 px, 4 at 39 px; 1 cm at 9 px is
    // a tick.
    f.ruler.resize(400, 25);
    f.ruler.SetMeasure(rmCentimeter);
    f.ruler.SetScale(25);
    const QImage img = f.image();
    EXPECT_TRUE(labelNear(img, 19));
    EXPECT_TRUE(labelNear(img, 39));
    EXPECT_FALSE(labelNear(img, 9)) << "1 cm is a tick, not a number";
    EXPECT_TRUE(tickColumns(img).contains(9));
}
