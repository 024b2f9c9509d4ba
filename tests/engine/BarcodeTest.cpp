/*
 * Checks the barcode engine against outside tools and fixed numbers. In EncodeBarcode's module
 * strings, '0' is a space, '2' a bar and, for PostNet, '1' a half bar. These strings are compared
 * bit for bit with `zint --dump` of the same data. LayoutBarcode's module width, bar height and
 * positions are checked at 100 and 200 percent zoom. BarcodePainter's images are measured by
 * colour or read back with zbarimg. Helpers parse the peer's dump, reduce PostNet modules to a
 * string of full and half bars, bind a QPainter to an image through a DC, and find the box of one
 * colour.
 */
#include "Barcode.h"
#include "TestUtil.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gdi;

namespace {

// The rows of `zint --dump` as strings of '0' and '1'.
QList<QByteArray> zintRows(const char* symbology, const QByteArray& data)
{
    const QByteArray out =
        testutil::runTool("zint", {"-b", symbology, "-d", QString::fromLatin1(data), "--dump"});
    QList<QByteArray> rows;
    for (QByteArray line : out.split('\n')) {
        // Spaces are removed before expansion, so only hexadecimal digits remain.
        line = line.trimmed().replace(" ", "");
        if (line.isEmpty())
            continue;
        QByteArray bits;
        for (char h : line) {
            // A character that is not a hexadecimal digit converts to 0 and gives four '0's.
            const int v = QByteArray(1, h).toInt(nullptr, 16);
            // Most significant bit first: 'A' (10) becomes "1010", so every row's length is a
            // multiple of four.
            for (int b = 3; b >= 0; --b)
                bits += ((v >> b) & 1) ? '1' : '0';
        }
        rows.push_back(bits);
    }
    return rows;
}

// '2' bar modules as '1', spaces as '0'.
QByteArray barBits(const QByteArray& modules)
{
    QByteArray out = modules;
    out.replace('2', '1');
    return out;
}

// PostNet bars as a string of 'F' (full) and 'H' (half), from our modules
// and from the peer's two-row dump (one module per bar, one per gap).
QByteArray postNetBars(const QByteArray& modules)
{
    QByteArray bars;
    // Each run of one non-'0' character is one bar; for example "22011" gives "FH". '2' gives F
    // and any other kind gives H.
    for (qsizetype i = 0; i < modules.size();) {
        if (modules[i] == '0') {
            ++i;
            continue;
        }
        const char kind = modules[i];
        qsizetype j = i;
        while (j < modules.size() && modules[j] == kind)
            ++j;
        // Both a full and a half bar must be two modules wide; the peer's dump uses one.
        EXPECT_EQ(j - i, 2) << "each PostNet bar is two modules wide";
        bars += kind == '2' ? 'F' : 'H';
        i = j;
    }
    return bars;
}

QByteArray postNetBarsFromPeer(const QList<QByteArray>& rows)
{
    QByteArray bars;
    // The dump must have exactly two rows, or the result is empty, which the caller asserts
    // against.
    if (rows.size() != 2)
        return bars;
    // Row 1 marks every bar's column, and row 0 is set only where the bar is full.
    for (qsizetype i = 0; i < rows[1].size(); ++i)
        if (rows[1][i] == '1')
            bars += rows[0][i] == '1' ? 'F' : 'H';
    return bars;
}

struct Canvas {
    explicit Canvas(int w, int h, QColor background = Qt::white)
        : image(w, h, QImage::Format_RGB32)
    {
        // A chosen background lets the tests tell paper from ink by colour.
        image.fill(background);
        painter.begin(&image);
        dc.painter = &painter;
        dc.font.FaceName = "Liberation Sans";
        dc.font.Height = -14;
        dc.bkMode = TRANSPARENT;
    }
    QImage finish()
    {
        // Ending the painter flushes all drawing before the image is handed out.
        painter.end();
        return image;
    }
    QImage image;
    QPainter painter;
    DC dc;
};

// The bounding box of pixels of one colour.
QRect boxOf(const QImage& img, QRgb colour)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                box |= QRect(x, y, 1, 1);
    return box;
}

QByteArray scan(const QImage& img, const QString& dir, const QString& name)
{
    // Each image gets its own file in the caller's directory, so scans never read an earlier
    // image.
    const QString path = dir + "/" + name + ".png";
    EXPECT_TRUE(img.save(path));
    // --raw prints only the decoded data, which is trimmed of its line end before comparison.
    return testutil::runTool("zbarimg", {"--raw", "-q", "-Supca.enable", path}).trimmed();
}

} // namespace

TEST(Barcode, EncodersAgreeWithPeerModuleForModule)
{
    // The comparison needs zint, so the test stops at once without it.
    ASSERT_TRUE(testutil::haveProgram("zint"));
    struct Case {
        int type;
        const char* text;    // as the user types it
        const char* peerData; // as the peer takes it
    };
    // Lower-case Code 39 is given to the peer in upper case, and the PostNet ZIP+4 dash is
    // dropped.
    const Case cases[] = {
        {bcPostNet, "12345", "12345"},
        {bcPostNet, "12345-6789", "123456789"},
        {bcPostNet, "98765432109", "98765432109"},
        {bcPostNet, "00000", "00000"},
        {bcUpcA, "03600029145", "03600029145"},
        {bcUpcA, "036000291452", "036000291452"},
        {bcUpcA, "12345678901", "12345678901"},
        {bcUpcA, "99999999999", "99999999999"},
        {bcUpcA, "00000000000", "00000000000"},
        {bcUpcA, "01234567890", "01234567890"},
        {bcCode39, "ABC", "ABC"},
        {bcCode39, "abc", "ABC"},
        {bcCode39, "0123456789", "0123456789"},
        {bcCode39, "DEFGHIJKLMNOPQRSTUVWXYZ", "DEFGHIJKLMNOPQRSTUVWXYZ"},
        {bcCode39, "A-1 $/+%.", "A-1 $/+%."},
        {bcCode39, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QByteArray modules;
        BarcodeGeometry g;
        ASSERT_TRUE(EncodeBarcode(c.type, c.text, modules, g));
        if (c.type == bcPostNet) {
            // PostNet carries its own fixed geometry; the other types leave it at the default
            // value.
            EXPECT_EQ(g, (BarcodeGeometry{1, 11, 5}));
            // A full frame bar and its gap open the code, and a full frame bar closes it.
            EXPECT_TRUE(modules.startsWith("22000"));
            EXPECT_TRUE(modules.endsWith("22"));
            // Only the sequence of full and half bars is compared, because the widths differ from
            // the peer's.
            const QByteArray peer = postNetBarsFromPeer(zintRows("POSTNET", c.peerData));
            ASSERT_FALSE(peer.isEmpty());
            EXPECT_EQ(postNetBars(modules), peer);
        } else {
            if (c.peerData[0] == '\0')
                continue; // the peer refuses empty data; checked by length below
            EXPECT_EQ(g, BarcodeGeometry{});
            const auto rows = zintRows(c.type == bcUpcA ? "UPCA" : "CODE39", c.peerData);
            ASSERT_EQ(rows.size(), 1);
            // The dump is padded to whole hexadecimal digits.
            EXPECT_EQ(barBits(modules), rows[0].left(modules.size()));
            // Up to three trailing bits in the peer's row are hexadecimal padding.
            EXPECT_LE(rows[0].size() - modules.size(), 3);
        }
    }
}

TEST(Barcode, ModuleCountsAndCheckDigits)
{
    struct Case {
        int type;
        QByteArray text;
        int modules;
    };
    const Case cases[] = {
        {bcPostNet, "12345", 157},        {bcPostNet, "12345-6789", 257},
        {bcPostNet, "1-2-3-4-5", 157},    {bcPostNet, "12345678901", 307},
        {bcUpcA, "03600029145", 95},      {bcUpcA, "036000291459", 95},
        {bcUpcA, "0360002914523X", 95},   {bcCode39, "abc", 64},
        {bcCode39, "", 25},               {bcCode39, QByteArray(37, 'A'), 506},
    };
    for (const Case& c : cases) {
        QByteArray modules;
        BarcodeGeometry g;
        EXPECT_TRUE(EncodeBarcode(c.type, c.text, modules, g)) << c.text.constData();
        EXPECT_EQ(modules.size(), c.modules) << c.text.constData();
        EXPECT_LE(modules.size(), kMaxBarcodeModules);
    }

    // Check digits: 12345 sums to 15, so 5; 12345-6789 sums to 45, so 5.
    QByteArray a, b;
    BarcodeGeometry g;
    ASSERT_TRUE(EncodePostNet("12345", a, g));
    ASSERT_TRUE(EncodePostNet("12345-6789", b, g));
    // The sixth digit slot begins after the 5-module frame and five 25-module digits; it holds the
    // check digit 5.
    EXPECT_EQ(a.mid(5 + 5 * 25, 25), QByteArray("11000" "22000" "11000" "22000" "11000"));
    // In the nine-digit code the check digit fills the tenth slot with the same pattern.
    EXPECT_EQ(b.mid(5 + 9 * 25, 25), a.mid(5 + 5 * 25, 25));

    // UPC A: 03600029145 gets 2; twelve digits with a wrong last digit are
    // encoded as typed, and differ from the right ones only in that digit.
    QByteArray right, wrong;
    ASSERT_TRUE(EncodeUpcA("03600029145", right, g));
    QByteArray typed;
    ASSERT_TRUE(EncodeUpcA("036000291452", typed, g));
    // Twelve digits ending in the right check digit encode the same as the eleven digits alone.
    EXPECT_EQ(right, typed);
    ASSERT_TRUE(EncodeUpcA("036000291457", wrong, g));
    // 3 start modules, six digits of 7, 5 middle modules and five more digits of 7 make 85; the
    // check digit's 7 modules follow.
    EXPECT_EQ(wrong.left(85), right.left(85));
    EXPECT_NE(wrong.mid(85, 7), right.mid(85, 7));
}

TEST(Barcode, TextsThatCannotBeEncodedFail)
{
    struct Case {
        int type;
        QByteArray text;
    };
    const Case cases[] = {
        {bcPostNet, "1234"},           {bcPostNet, "123456"},     {bcPostNet, ""},
        {bcPostNet, "abcde"},          {bcPostNet, "1234567890"}, {bcUpcA, "0360002914"},
        {bcUpcA, "0360002914A"},       {bcUpcA, "03600029145X"},  {bcUpcA, ""},
        {bcUpcA, "ABCDEFGHIJKL"},      {bcCode39, "A*B"},         {bcCode39, "a_b"},
        {bcCode39, "caf\xe9"},         {bcCode39, QByteArray(38, 'A')},
        {bcCode39, QByteArray("A\0B", 3)}, {3, "12345"},          {-1, "12345"},
    };
    for (const Case& c : cases) {
        // A non-empty output shows that a failure also clears what was there.
        QByteArray modules = "stale";
        BarcodeGeometry g;
        EXPECT_FALSE(EncodeBarcode(c.type, c.text, modules, g)) << c.type << " " << c.text.constData();
        EXPECT_TRUE(modules.isEmpty());
    }
}

TEST(Barcode, GeometryIsChosenAtFullSizeAndScaledByTheZoom)
{
    struct Case {
        Rect rect;
        int modules;
        BarcodeGeometry geometry;
        uint32_t format;
        int zoom;
        double moduleWidth, barHeight, barsLeft, barsTop;
    };
    // The default geometry lets LayoutBarcode choose its own sizes.
    const BarcodeGeometry automatic{};
    const Case cases[] = {
        // 200 wide: 95 < 180 but 190 is not, so one pixel per module.
        {{0, 0, 200, 100}, 95, automatic, 0, 100, 1, 70, 10, 10},
        {{0, 0, 300, 100}, 95, automatic, 0, 100, 2, 70, 10, 10},
        // The same object at 200 %: the same code, twice the size.
        {{0, 0, 600, 200}, 95, automatic, 0, 200, 4, 140, 20, 20},
        {{0, 0, 400, 200}, 95, automatic, 0, 200, 2, 140, 20, 20},
        // A rectangle narrower than the code still gets one pixel per module.
        {{0, 0, 50, 100}, 95, automatic, 0, 100, 1, 70, 10, 10},
        // Right aligned: the code ends 10 pixels inside the right edge.
        {{100, 0, 400, 100}, 95, automatic, DT_RIGHT, 100, 2, 70, 400 - 10 - 190, 10},
        {{0, 0, 300, 100}, 95, automatic, DT_CENTER, 100, 2, 70, 150 - 95, 10},
        // PostNet keeps its own sizes, scaled by the zoom.
        {{0, 0, 400, 100}, 157, {1, 11, 5}, 0, 100, 1, 11, 10, 10},
        {{0, 0, 800, 200}, 157, {1, 11, 5}, 0, 200, 2, 22, 20, 20},
    };
    for (const Case& c : cases) {
        const BarcodeLayout l = LayoutBarcode(c.rect, c.modules, c.geometry, QSize(0, 0), c.format, c.zoom);
        // The rectangle width tells the cases apart in a failure message.
        SCOPED_TRACE(c.rect.width());
        EXPECT_TRUE(l.fits);
        EXPECT_DOUBLE_EQ(l.moduleWidth, c.moduleWidth);
        EXPECT_DOUBLE_EQ(l.barHeight, c.barHeight);
        EXPECT_DOUBLE_EQ(l.barsLeft, c.barsLeft);
        EXPECT_DOUBLE_EQ(l.barsTop, c.barsTop);
    }

    // Text under the bars takes its height from the bars and sits below them.
    const BarcodeLayout t = LayoutBarcode({0, 0, 300, 100}, 95, automatic, QSize(80, 16), DT_RIGHT, 100);
    // 100 less 16 for the text and 30 leaves 54 for the bars; the text then starts 10 below them,
    // at 10 + 54 + 10 = 74.
    EXPECT_DOUBLE_EQ(t.barHeight, 100 - 16 - 30);
    EXPECT_DOUBLE_EQ(t.textX, 300 - 10 - 80);
    EXPECT_DOUBLE_EQ(t.textY, 10 + 54 + 10);
    const BarcodeLayout t2 = LayoutBarcode({0, 0, 600, 200}, 95, automatic, QSize(160, 32), DT_RIGHT, 200);
    // With the text size also doubled, every height and position doubles.
    EXPECT_DOUBLE_EQ(t2.barHeight, 2 * t.barHeight);
    EXPECT_DOUBLE_EQ(t2.textY, 2 * t.textY);

    // Too low for any bar.
    EXPECT_FALSE(LayoutBarcode({0, 0, 300, 30}, 95, automatic, QSize(0, 0), 0, 100).fits);
}

TEST(Barcode, PostNetIsDrawnAtItsOwnSizeAtEveryZoom)
{
    for (int zoom : {100, 200}) {
        const int z = zoom / 100;
        Canvas c(500 * z, 60 * z);
        c.dc.textColor = rgb(0, 0, 0);
        EXPECT_TRUE(BarcodePainter(c.dc, 0, 0, 400 * z, 50 * z, "12345", bcPostNet, DT_NOCLIP, true, false, zoom));
        const QImage img = c.finish();
        const QRect ink = boxOf(img, qRgb(0, 0, 0));
        // At zoom 1 the ink is 157 modules of one pixel, 11 rows high, 10 pixels in from the
        // corner.
        EXPECT_EQ(ink, QRect(10 * z, 10 * z, 157 * z, 11 * z)) << zoom;
        // A half bar stands on the baseline: its top 6 rows are blank.
        const int halfBarX = (10 + 5) * z; // first bar of the first digit, 1 = "00011"
        // Row 15 is the sixth of the 11 rows and is still blank; row 20, the bottom row, is inked.
        EXPECT_EQ(img.pixel(halfBarX, 10 * z + 5 * z), qRgb(255, 255, 255));
        EXPECT_EQ(img.pixel(halfBarX, 10 * z + 10 * z), qRgb(0, 0, 0));
    }
}

TEST(Barcode, CodesScanAtFullAndDoubleSize)
{
    ASSERT_TRUE(testutil::haveProgram("zbarimg"));
    QTemporaryDir dir;
    struct Case {
        int type;
        QByteArray text;
        QByteArray expected;
        uint32_t format;
    };
    const Case cases[] = {
        {bcUpcA, "03600029145", "036000291452", 0},
        {bcUpcA, "12345678901", "123456789012", DT_CENTER},
        {bcCode39, "quillane-42", "QUILLANE-42", 0},
        {bcCode39, "A1 $/+%.", "A1 $/+%.", DT_RIGHT},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (int zoom : {100, 200}) {
            const int z = zoom / 100;
            // The object sits on a coloured page with room around it.
            Canvas canvas(360 * z, 140 * z, QColor(255, 230, 160));
            canvas.dc.textColor = rgb(0, 0, 96);
            // The font height scales with the zoom, like the rest of the object.
            canvas.dc.font.Height = -14 * z;
            EXPECT_TRUE(BarcodePainter(canvas.dc, 20 * z, 20 * z, 340 * z, 120 * z, c.text, c.type, c.format,
                                       true, true, zoom));
            const QImage img = canvas.finish();
            // UPC-A reads back with its check digit added, and Code 39 reads back in upper case; n
            // gives each image its own file.
            EXPECT_EQ(scan(img, dir.path(), QString::number(n++)), c.expected)
                << c.text.constData() << " at " << zoom;
        }
    }
}

TEST(Barcode, ShadowPassDrawsTheBlankBlockAndTheTextButNoBars)
{
    // A green page shows both the white block and the red text apart from the background.
    Canvas c(400, 120, QColor(0, 128, 0));
    c.dc.textColor = rgb(255, 0, 0);
    EXPECT_TRUE(BarcodePainter(c.dc, 0, 0, 300, 100, "ABC", bcCode39, DT_NOCLIP, false, true, 100));
    const QImage img = c.finish();
    // 64 modules of 4 pixels (256 < 280): a white block 256 wide.
    const QRect white = boxOf(img, qRgb(255, 255, 255));
    EXPECT_EQ(white.topLeft(), QPoint(10, 10));
    EXPECT_EQ(white.width(), 256);
    const QRect red = boxOf(img, qRgb(255, 0, 0));
    ASSERT_FALSE(red.isEmpty());
    // The red ink starts at or below the block's bottom, so no bars were drawn in red over it.
    EXPECT_GE(red.top(), white.bottom()); // only the text, under the block
}

TEST(Barcode, UnencodableTextDrawsThePlaceholderBox)
{
    struct Case {
        int type;
        QByteArray text;
        Rect rect;
        bool encoded;
    };
    const Case cases[] = {
        {bcPostNet, "1234", {10, 10, 300, 80}, false},
        {bcCode39, "A*B", {10, 10, 300, 80}, false},
        {7, "12345", {10, 10, 300, 80}, false},
        // Encodable, but too low for any bar.
        {bcCode39, "ABC", {10, 10, 300, 35}, true},
    };
    for (const Case& k : cases) {
        Canvas c(320, 100);
        c.dc.textColor = rgb(0, 0, 255);
        // The box's fill shows that the painter's current brush is used.
        c.painter.setBrush(QColor(255, 255, 0));
        EXPECT_EQ(BarcodePainter(c.dc, k.rect.left, k.rect.top, k.rect.right, k.rect.bottom, k.text, k.type,
                                 0, true, true, 100),
                  k.encoded);
        const QImage img = c.finish();
        const QRgb blue = qRgb(0, 0, 255);
        EXPECT_EQ(img.pixel(k.rect.left, k.rect.top), blue);
        EXPECT_EQ(img.pixel(k.rect.right - 1, k.rect.bottom - 1), blue);
        // The outline covers the pixels just inside right and bottom, and the pixel at right,
        // bottom stays white.
        EXPECT_EQ(img.pixel(k.rect.right, k.rect.bottom), qRgb(255, 255, 255));
        EXPECT_EQ(img.pixel(k.rect.right - 3, k.rect.top + 3), qRgb(255, 255, 0)); // the current brush
        // The words start 10 pixels in, centred in height.
        QRect words;
        // The scan stays one pixel inside the outline, so the border's blue is not counted as
        // words.
        for (int y = k.rect.top + 1; y < k.rect.bottom - 1; ++y)
            for (int x = k.rect.left + 1; x < k.rect.right - 1; ++x)
                if (img.pixel(x, y) == blue)
                    words |= QRect(x, y, 1, 1);
        ASSERT_FALSE(words.isEmpty());
        EXPECT_GE(words.left(), k.rect.left + 10);
        EXPECT_LE(words.left(), k.rect.left + 12);
        EXPECT_NEAR(words.center().y(), (k.rect.top + k.rect.bottom) / 2.0, 3.0);
    }
}

TEST(Barcode, OutputIsClippedToTheRectangleUnlessToldNotTo)
{
    for (bool noClip : {false, true}) {
        Canvas c(300, 120);
        c.dc.textColor = rgb(0, 0, 0);
        // 95 modules of 1 pixel cannot fit 60 pixels: the code overflows.
        BarcodePainter(c.dc, 0, 0, 60, 100, "03600029145", bcUpcA, noClip ? uint32_t(DT_NOCLIP) : 0u, true, false, 100);
        EXPECT_FALSE(c.painter.hasClipping());
        const QRect ink = boxOf(c.finish(), qRgb(0, 0, 0));
        // The code's ink reaches x = 60 only when DT_NOCLIP is passed.
        EXPECT_EQ(ink.right() >= 60, noClip);
    }
}
