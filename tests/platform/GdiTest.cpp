/*
 * Tests the gdi helpers for rounded multiply-divide, colour packing, the fixed byte layout of the
 * font record, and conversion between font records and Qt fonts. A negative font height is a
 * character height in pixels, and a scale factor passed to the conversion multiplies it.
 */
#include "Gdi.h"

#include <QFontInfo>
#include <gtest/gtest.h>

using namespace gdi;

TEST(Gdi, MulDivRoundsHalfAwayFromZeroAndReportsFailure)
{
    struct Case { int32_t a, b, c, expected; };
    // Each case is a*b/c rounded half away from zero, e.g. 10*3/4 = 7.5 gives 8 and -10*3/4 = -7.5
    // gives -8. A zero divisor or a result beyond 32 bits gives -1, but INT32_MAX*2/2 fits, so the
    // product must be held wider than 32 bits.
    const Case cases[] = {
        {12, 96, 72, 16}, {10, 3, 4, 8},  {-10, 3, 4, -8}, {10, -3, 4, -8},
        {5, 1, 2, 3},     {-5, 1, 2, -3}, {7, 1, 0, -1},   {INT32_MAX, 2, 1, -1},
        {INT32_MAX, 2, 2, INT32_MAX},     {-7, -1, 2, 4},  {1, 1, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Gdi, ColourValuesAreBlueGreenRed)
{
    // The low byte is red, so 0x000000FF is pure red.
    EXPECT_EQ(toQColor(0x000000FF), QColor(255, 0, 0));
    EXPECT_EQ(toQColor(0x00FF0000), QColor(0, 0, 255));
    EXPECT_EQ(fromQColor(QColor(0x12, 0x34, 0x56)), 0x00563412u);
    EXPECT_FALSE(toQColor(clNone).isValid());
    EXPECT_TRUE(toQColor(kSystemColorFlag | COLOR_WINDOW).isValid());
}

TEST(Gdi, FontRecordCodecIsFieldExact)
{
    LogFont f;
    f.Height = -27;
    f.Width = 3;
    f.Escapement = 450;
    f.Orientation = 450;
    f.Weight = FW_BOLD;
    f.Italic = 1;
    f.Underline = 1;
    f.StrikeOut = 0;
    f.CharSet = SYMBOL_CHARSET;
    f.OutPrecision = 3;
    f.ClipPrecision = 2;
    f.Quality = 1;
    f.PitchAndFamily = 0x22;
    f.FaceName = "Times New Roman";
    const QByteArray b = f.encoded();
    // The layout is five little-endian 32-bit fields (bytes 0 to 19), eight single bytes (20 to
    // 27) and a 32-byte face name (28 to 59). For example, -27 is e5ffffff and 450 is c2010000.
    ASSERT_EQ(b.size(), 60);
    EXPECT_EQ(b.mid(0, 4), QByteArray::fromHex("e5ffffff"));
    EXPECT_EQ(b.mid(8, 4), QByteArray::fromHex("c2010000"));
    EXPECT_EQ(b.mid(16, 4), QByteArray::fromHex("bc020000"));
    EXPECT_EQ(b.mid(20, 8), QByteArray::fromHex("0101000203020122"));
    EXPECT_EQ(b.mid(28, 16), QByteArray("Times New Roman\0", 16));
    EXPECT_EQ(LogFont::decode(b.constData()), f);

    // A face name of 32 bytes without terminator is read whole, written cut to 31.
    QByteArray raw = b;
    raw.replace(28, 32, QByteArray(32, 'x'));
    EXPECT_EQ(LogFont::decode(raw.constData()).FaceName, QByteArray(32, 'x'));
    EXPECT_EQ(LogFont::decode(raw.constData()).encoded().mid(28, 32), QByteArray(31, 'x') + QByteArray(1, '\0'));
}

TEST(Gdi, FontHeightsAreSurfacePixels)
{
    const LogFont def = defaultFont();
    EXPECT_EQ(def.Height, -16);
    EXPECT_EQ(def.FaceName, QByteArray("Arial"));
    EXPECT_EQ(heightToPoints(def.Height), 12);

    // A scale of 2.0 doubles the 16-pixel height to 32.
    const QFont q = toQFont(def, 2.0);
    EXPECT_EQ(q.pixelSize(), 32);
    EXPECT_EQ(fromQFont(toQFont(def)).Height, -16);

    LogFont bold = def;
    bold.Weight = FW_BOLD;
    bold.Italic = 1;
    const QFont qb = toQFont(bold);
    EXPECT_EQ(qb.weight(), QFont::Bold);
    EXPECT_TRUE(qb.italic());

    // A positive height is the cell height: the character height comes out smaller.
    LogFont cell = def;
    cell.Height = 40;
    EXPECT_LE(toQFont(cell).pixelSize(), 40);
}
