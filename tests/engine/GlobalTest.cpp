/*
 * Pins the engine's unit conversions, paper-size table, region geometry and the fixed-size layout
 * record. Lengths are stored as hundredths of an inch for unit 0 and hundredths of a millimetre
 * for unit 1. Conversions are checked against worked values, and the region helpers against a
 * table per region type. LayoutRecord bytes are compared with those produced by a separate Python
 * encoder in the tools directory.
 */
#include "Global.h"
#include "TestUtil.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <cmath>

// Unit 0 counts hundredths of an inch and unit 1 hundredths of a millimetre; metric layouts show
// millimetres and the rest inches. So 850 in unit 0 shows 8.5 in or 215.9 mm, 2159 in unit 1 shows
// 21.59 mm or 0.85 in, and unit 7 reads like unit 0.
TEST(Units, ShownLengthsFollowTheLayoutUnit)
{
    struct Case { int32_t length; bool metric; int unit; double expected; };
    const Case cases[] = {
        {850, false, 0, 8.5},   {850, true, 0, 215.9},   {2159, true, 1, 21.59},
        {2159, false, 1, 0.85}, {-850, false, 0, -8.5},  {100, false, 7, 1.0},
        {2540, false, 1, 1.0},  {0, true, 1, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(FromInternalUnits(c.length, c.metric, c.unit), c.expected, 1e-9)
            << c.length << " metric " << c.metric << " unit " << c.unit;
}

// Typed inches are multiplied by 100 and typed millimetres divided by 0.254, then nudged away from
// zero and truncated. So 1.15 becomes 115 although its double product falls just below, while
// 1.999 still truncates to 199, and negatives mirror positives.
TEST(Units, TypedValuesTruncateAfterANudgeInTheirOwnDirection)
{
    struct Case { double shown; bool metric; int32_t expected; };
    const Case cases[] = {
        {1.15, false, 115}, {25.4, true, 100},  {1.27, true, 5},     {0.29, false, 29},
        {-1.15, false, -115}, {-25.4, true, -100}, {-0.29, false, -29}, {8.5, false, 850},
        {215.9, true, 850}, {0.0, true, 0},     {1.999, false, 199},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToInternalUnits(c.shown, c.metric), c.expected) << c.shown << " metric " << c.metric;
}

TEST(Units, TypedValuesOutOfRangeSaturate)
{
    // Results beyond the int32 range clamp to its limits, and NaN maps to 0.
    EXPECT_EQ(ToInternalUnits(1e12, false), INT32_MAX);
    EXPECT_EQ(ToInternalUnits(-1e12, false), INT32_MIN);
    EXPECT_EQ(ToInternalUnits(std::nan(""), false), 0);
}

// With unit 1, hundredths of a millimetre become hundredths of an inch by multiplying by 5 and
// dividing by 127, truncating toward zero. For example, 5400 gives 27000 / 127 = 212.6, stored as
// 212, and -5400 gives -212; unit 0 passes the value through.
TEST(Units, MillimetreLengthsConvertExactly)
{
    // Every whole multiple of 1.27 mm is a whole number of 1/100 inch.
    for (int32_t k = -200; k <= 2000; ++k)
        ASSERT_EQ(MmToInternal(1, 127 * k), 5 * k) << k;
    EXPECT_EQ(MmToInternal(1, 2540), 100);
    EXPECT_EQ(MmToInternal(1, 5400), 212);
    EXPECT_EQ(MmToInternal(1, 8500), 334);
    EXPECT_EQ(MmToInternal(1, -5400), -212);
    EXPECT_EQ(MmToInternal(0, 5400), 5400);
    // Matching the 64-bit expectation shows INT32_MAX times 5 is formed without overflow before
    // the division.
    EXPECT_EQ(MmToInternal(1, INT32_MAX), static_cast<int32_t>(int64_t(INT32_MAX) * 5 / 127));
}

// Valid indices run from 0 to 16 and give a paper code with width and height in hundredths of an
// inch, index 4 being 827 by 1169. Any other index returns false and fills code 1 at 850 by 1100.
TEST(PaperSizes, LookupAndOutOfRangeFallback)
{
    int code = 0, w = 0, h = 0;
    EXPECT_TRUE(PaperSizeLookup(4, &code, &w, &h));
    EXPECT_EQ(code, 9);
    EXPECT_EQ(w, 827);
    EXPECT_EQ(h, 1169);
    EXPECT_TRUE(PaperSizeLookup(16, &code, &w, &h));
    EXPECT_EQ(code, 32);
    for (int bad : {17, -1, 255}) {
        EXPECT_FALSE(PaperSizeLookup(bad, &code, &w, &h));
        EXPECT_EQ(code, 1);
        EXPECT_EQ(w, 850);
        EXPECT_EQ(h, 1100);
    }
    // Names are compared byte for byte with the table's stored text.
    EXPECT_STREQ(PaperSizeTable()[6].Name, "#9 Envelope (3 7/7 x 8 7/8 in)");
    EXPECT_STREQ(PaperSizeTable()[16].Name, "C65 Envelope 114 x 229 mm)");
}

// Type 0 is flat, with one face and the names Front and Back. Types 1 to 4 are folded, with three
// face names, and halve the width (types 1 and 3) or the height (types 2 and 4) by integer
// division, so 1101 gives 550. Sizes are converted to hundredths of an inch first, so 21590 in
// unit 1 gives 850, halved to 425. Unknown types return 0 faces, clear the names and zero the
// sizes.
TEST(RegionGeometry, SizesFacesAndFlagsPerRegionType)
{
    struct Case {
        int unit, type;
        bool single;
        int32_t w, h;
        int faces;
        int32_t rw, rh;
        int flagB, flagC;
        QStringList names;
    };
    const QStringList flat = {"Front", "Back"};
    const QStringList folded = {"Inside", "Inside Cover", "Cover"};
    const Case cases[] = {
        {1, 0, false, 5400, 8500, 1, 212, 334, 0, 1, flat},
        {0, 1, false, 1101, 850, 2, 550, 850, 1, 0, folded},
        {0, 2, false, 850, 1101, 2, 850, 550, 0, 0, folded},
        {0, 3, true, 1101, 850, 1, 550, 850, 1, 0, folded},
        {0, 4, false, 850, 1101, 2, 850, 550, 0, 0, folded},
        {1, 1, false, 21590, 27940, 2, 425, 1100, 1, 0, folded},
        {0, 5, false, 850, 1100, 0, 0, 0, 0, 0, {}},
        {0, 200, true, 850, 1100, 0, 0, 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        QStringList names = {"stale"};
        int32_t rw = -1, rh = -1;
        // Starting every flag at 9 shows each is overwritten: in every case here A becomes 0, B is
        // 1 only for types 1 and 3, and C is 1 only for type 0.
        RegionFlags f{9, 9, 9};
        EXPECT_EQ(GetRegionGeometry(c.unit, c.type, c.single, c.w, c.h, &names, &rw, &rh, &f), c.faces)
            << "type " << c.type;
        EXPECT_EQ(names, c.names) << "type " << c.type;
        EXPECT_EQ(rw, c.rw) << "type " << c.type;
        EXPECT_EQ(rh, c.rh) << "type " << c.type;
        EXPECT_EQ(f.A, 0);
        EXPECT_EQ(f.B, c.flagB) << "type " << c.type;
        EXPECT_EQ(f.C, c.flagC) << "type " << c.type;
    }
    // Every output may be left out.
    EXPECT_EQ(GetRegionGeometry(0, 1, false, 100, 100, nullptr, nullptr, nullptr, nullptr), 2);
}

// For type 0, index 0 is the front and every other index the back. Folded types map index 0 to
// side 0 face 1, index 1 to side 0 face 0, and higher indices to side 1 face 0. Type 5 still
// returns true but leaves side and face untouched, hence the 42 and 43 sentinels.
TEST(RegionGeometry, ListIndexToSideAndFace)
{
    struct Case { int type, index, side, face; };
    const Case cases[] = {
        {0, 0, 0, 0}, {0, 1, 1, 0}, {0, 5, 1, 0}, {1, 0, 0, 1}, {1, 1, 0, 0},
        {1, 2, 1, 0}, {4, 0, 0, 1}, {4, 7, 1, 0}, {5, 0, 42, 43},
    };
    for (const auto& c : cases) {
        int side = 42, face = 43;
        EXPECT_TRUE(GetRegionSlot(c.type, c.index, &side, &face));
        EXPECT_EQ(side, c.side) << "type " << c.type << " index " << c.index;
        EXPECT_EQ(face, c.face) << "type " << c.type << " index " << c.index;
    }
}

// The JSON is fed to the Python encoder, whose hex output becomes the reference bytes. Decoding
// them and encoding again must give the same bytes, reserved fields included.
TEST(LayoutRecord, BytesMatchAnIndependentEncoderAndReservedBytesSurvive)
{
    const QByteArray json = R"({"type":"layout","name":"Address 1 x 2 5/8 \u00e9","rows":10,"columns":3,)"
                            R"("width":263,"height":100,"top":50,"left":19,"colspace":12,"rowspace":0,)"
                            R"("regiontype":2,"backprintable":1,"papertype":4,"templatekind":3,"units":1,)"
                            R"("stocktype":2,"reserved1":"0102030405060708",)"
                            R"("reserved2":"a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8","reserved3":"feff"})"
                            "\n";
    const QByteArray expected =
        QByteArray::fromHex(testutil::runPython({testutil::toolsDir() + "/object_records.py"}, json).trimmed());
    ASSERT_EQ(expected.size(), LayoutRecord::kSize);

    LayoutRecord l;
    ASSERT_TRUE(LayoutRecord::decode(expected, &l));
    // The name keeps the encoder's single Latin-1 byte 0xE9 for the accented letter.
    EXPECT_EQ(l.Name, QByteArray("Address 1 x 2 5/8 \xe9"));
    EXPECT_EQ(l.Rows, 10);
    EXPECT_EQ(l.Columns, 3);
    EXPECT_EQ(l.Width, 263);
    EXPECT_EQ(l.Height, 100);
    EXPECT_EQ(l.TopMargin, 50);
    EXPECT_EQ(l.LeftMargin, 19);
    EXPECT_EQ(l.ColumnSpace, 12);
    EXPECT_EQ(l.RowSpace, 0);
    EXPECT_EQ(l.RegionType, 2);
    EXPECT_TRUE(l.isBackPrintable());
    EXPECT_EQ(l.PaperType, 4);
    EXPECT_EQ(l.TemplateKind, 3);
    EXPECT_TRUE(l.isMetric());
    EXPECT_EQ(l.StockType, 2);
    EXPECT_EQ(l.encoded(), expected);

    // Bytes after the name's NUL are written back with the name; another
    // name is written NUL-padded.
    QByteArray tail = expected;
    // The first twelve bytes become the name Avery, a NUL, then leftover bytes. Decode stops at
    // the first NUL, yet encoding the unchanged name restores all twelve.
    tail.replace(0, 12, QByteArray("Avery\0old\0\xFFx", 12));
    LayoutRecord t;
    ASSERT_TRUE(LayoutRecord::decode(tail, &t));
    EXPECT_EQ(t.Name, "Avery");
    EXPECT_EQ(t.encoded().toHex(), tail.toHex());
    t.Name = "New";
    EXPECT_EQ(t.encoded().left(LayoutRecord::kNameSize), QByteArray("New").leftJustified(50, '\0'));

    // A new record has zero reserved bytes; a short buffer is refused.
    LayoutRecord fresh;
    fresh.Name = "x";
    EXPECT_EQ(fresh.encoded().mid(82, 8), QByteArray(8, '\0'));
    EXPECT_FALSE(LayoutRecord::decode(expected.left(121), &l));
}

// The name field is 50 bytes with room kept for a terminator, so a 60-byte name keeps 49 and byte
// 49 is NUL.
TEST(LayoutRecord, NamesAreCutToFortyNineCharacters)
{
    LayoutRecord l;
    l.Name = QByteArray(60, 'n');
    const QByteArray b = l.encoded();
    EXPECT_EQ(b.at(49), '\0');
    EXPECT_EQ(LayoutRecord::decode(b.constData()).Name, QByteArray(49, 'n'));
    // A damaged name field without terminator is read to the field's end only.
    QByteArray raw = b;
    raw.replace(0, 50, QByteArray(50, 'z'));
    EXPECT_EQ(LayoutRecord::decode(raw.constData()).Name, QByteArray(50, 'z'));
    // Rows still decoding to its old value shows the unterminated name did not spill into the
    // fields that follow.
    EXPECT_EQ(LayoutRecord::decode(raw.constData()).Rows, l.Rows);
}
