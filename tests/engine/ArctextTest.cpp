/*
 * Checks arc-text layout and drawing. ArcTextPlacement gets a rectangle, a character count, a
 * sub-style, a start step, the size of a "W" and the font's turn, and its list of glyph positions
 * and turns is compared with fixed tables. DrawArcText is run on a white 400 by 400 image, and the
 * ink it leaves is measured. Canvas binds a QPainter to the image and a DC to that painter, so
 * each drawing test must end the painter before it reads any pixel. Both drawing tests also check
 * that the DC's font comes back exactly as it was.
 */
#include "Arctext.h"
#include "TestUtil.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace gdi;

TEST(ArcText, PlacementFollowsTheCircle)
{
    // "W" 20 wide and 22 high: the circle keeps 22 pixels from the edges.
    struct Case {
        const char* what;
        Rect rect;
        // n is the character count; the third number of each expected glyph is its turn, in the
        // same units as the font's turn.
        int n, subStyle, startStep, fontTurn;
        std::vector<ArcGlyph> glyphs;
    };
    const Case cases[] = {
        {"full circle from 0: right, clockwise, tops outward",
         {0, 0, 300, 300}, 2, 0, 0, 0, {{278, 150, -900}, {277, 139, -4500}}},
        {"full circle from 180: counter-clockwise from the left along the bottom",
         {0, 0, 300, 300}, 3, 0, 12, 0, {{23, 150, -900}, {277, 154, 900}, {23, 139, 2700}}},
        {"half circle from -180 stands on the bottom edge",
         {0, 0, 300, 100}, 3, 1, -12, 0, {{23, 78, 900}, {146, -49, 0}, {277, 70, -900}}},
        {"quarter circle from -90 takes its radius from the height",
         {0, 0, 300, 200}, 2, 2, -6, 0, {{22, 23, 0}, {99, 91, -900}}},
        {"half circle from 90 hangs from the right edge",
         {0, 0, 300, 300}, 2, 1, 6, 0, {{278, 277, 1800}, {267, 23, 0}}},
        {"a start the rules do not know keeps the centre and the font's turn",
         {0, 0, 300, 200}, 3, 0, 1, 450, {{273, 133, 450}, {25, 74, 450}, {276, 122, 450}}},
        {"one character draws nothing", {0, 0, 300, 300}, 1, 0, 0, 0, {}},
        {"no characters draw nothing", {0, 0, 300, 300}, 0, 0, 0, 0, {}},
        {"a circle no wider than a W draws nothing", {0, 0, 84, 84}, 5, 0, 0, 0, {}},
        {"an empty rectangle draws nothing", {50, 50, 50, 50}, 5, 0, -12, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArcTextPlacement(c.rect, c.n, c.subStyle, c.startStep, 20, 22, c.fontTurn), c.glyphs)
            << c.what;

    // Two characters sit at the start and at start + (span - half a W).
    const auto two = ArcTextPlacement({0, 0, 1000, 1000}, 2, 1, 0, 20, 22, 0);
    ASSERT_EQ(two.size(), 2u);
    // 956 / 2 = 478: the square less the 22-pixel margin on each side, halved.
    const int r = (1000 - 44) / 2;
    // The half circle starts at its right end, at the top margin.
    EXPECT_EQ(two[0].x, 500 + r);
    EXPECT_EQ(two[0].y, 22);
    // 180 - asin(10 / 478) degrees, truncated to 178: just short of the left end.
    EXPECT_EQ(two[1].x, 500 - r + 1);
    EXPECT_EQ(two[1].y, 22 + 16); // sin(178 degrees) * 478 = 16.7
}

namespace {
struct Canvas {
    Canvas() : image(400, 400, QImage::Format_RGB32)
    {
        image.fill(Qt::white);
        painter.begin(&image);
        dc.painter = &painter;
        dc.font.FaceName = "Liberation Sans";
        dc.font.Height = -20;
        dc.bkMode = TRANSPARENT;
    }
    QImage image;
    QPainter painter;
    DC dc;
};

using testutil::inkOf;
} // namespace

TEST(ArcText, DrawsAroundTheCircleAndLeavesTheFontAsItWas)
{
    Canvas c;
    // A non-zero escapement makes the equality check below catch any turn that DrawArcText leaves
    // on the font.
    c.dc.font.Escapement = 123;
    const LogFont before = c.dc.font;
    DrawArcText(c.dc, 50, 50, 350, 350, "ROUND AND ROUND WE GO", 0, 0, -12, 0);
    EXPECT_EQ(c.dc.font, before);
    // The painter must be ended before the image's pixels are read.
    c.painter.end();
    const QRect ink = inkOf(c.image);
    // The characters stand on a circle of radius about 128 round (200, 200).
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.width(), 230);
    EXPECT_GE(ink.height(), 230);
    // The ink may reach up to 25 pixels past each side of the given rectangle, but no further.
    EXPECT_TRUE(QRect(50, 50, 300, 300).adjusted(-25, -25, 25, 25).contains(ink));
    // Nothing near the centre.
    for (int y = 170; y < 230; ++y)
        for (int x = 170; x < 230; ++x)
            ASSERT_EQ(c.image.pixel(x, y), qRgb(255, 255, 255));
}

TEST(ArcText, TooSmallOrTooShortDrawsNothing)
{
    struct Case {
        QByteArray text;
        Rect rect;
    };
    const Case cases[] = {
        {"A", {0, 0, 300, 300}},
        {"", {0, 0, 300, 300}},
        {QByteArray("A\0BCD", 5), {0, 0, 300, 300}}, // the text ends at its NUL
        {"ABCDEF", {0, 0, 60, 60}},
    };
    for (const Case& k : cases) {
        // A fresh canvas for each case, so the blank check sees only that case's drawing.
        Canvas c;
        const LogFont before = c.dc.font;
        DrawArcText(c.dc, k.rect.left, k.rect.top, k.rect.right, k.rect.bottom, k.text, 0, 0, 0, 0);
        EXPECT_EQ(c.dc.font, before);
        c.painter.end();
        EXPECT_TRUE(inkOf(c.image).isEmpty()) << k.text.constData();
    }
}
