/*
 * Tests the DIB reader and writer. Bitmaps written by ImageMagick or netpbm are decoded and
 * compared pixel for pixel with a tool's own decoding. Bitmaps written here are checked field by
 * field and read back by netpbm. Hand-built packed DIBs pin the colour-table, bit-field, row-order
 * and run-length rules, and damaged files must be refused with a message. reduceColours is checked
 * for format and closeness, and packed DIBs lack the 14-byte file header that toBmpFile adds and
 * headerOf skips.
 */
#include "Dib.h"

#include "Bytes.h"
#include "PictureFixtures.h"

#include <array>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// One case: the command writing x.bmp, the command decoding it for reference, and the header size,
// bit count and compression the written file must have.
struct ToolCase {
    const char* name;
    int colours;          // 0: the many-colour picture
    const char* write;    // shell command writing x.bmp from src.ppm
    const char* reference;// shell command decoding x.bmp to a PPM on stdout
    int headerSize, bitCount;
    uint32_t compression;
};

dib::Header headerOf(const QByteArray& file)
{
    dib::Header h;
    // The file header fills the first 14 bytes, so the DIB header starts at 14.
    dib::parseHeader(file.constData() + 14, file.size() - 14, h);
    return h;
}

} // namespace

TEST(Dib, ToolWrittenBitmapsDecodeAsTheOtherToolDecodesThem)
{
    // Both reference commands print a PPM on standard output for fromPpm to read.
    const char* im = "convert x.bmp -depth 8 ppm:-";
    const char* np = "bmptopnm x.bmp 2>/dev/null | ppmtoppm";
    const ToolCase cases[] = {
        {"ImageMagick 1 bit", 2, "convert src.ppm -type bilevel BMP3:x.bmp", np, 40, 1, dib::BI_RGB},
        {"ImageMagick 4 bits", 5, "convert src.ppm -type palette BMP3:x.bmp", np, 40, 4, dib::BI_RGB},
        {"ImageMagick RLE8", 0, "convert src.ppm -colors 40 -compress RLE BMP3:x.bmp", im, 40, 8, dib::BI_RLE8},
        {"ImageMagick 16 bits 565", 0, "convert src.ppm -define bmp:subtype=RGB565 BMP:x.bmp", im, 124, 16, dib::BI_BITFIELDS},
        {"ImageMagick 16 bits 555", 0, "convert src.ppm -define bmp:subtype=RGB555 BMP:x.bmp", im, 124, 16, dib::BI_BITFIELDS},
        {"ImageMagick 32 bits", 0, "convert src.ppm -alpha on BMP:x.bmp", im, 124, 32, dib::BI_BITFIELDS},
        {"ImageMagick 24 bits", 0, "convert src.ppm -type TrueColor BMP3:x.bmp", np, 40, 24, dib::BI_RGB},
        {"netpbm 1 bit", 2, "ppmtobmp -bpp 1 src.ppm > x.bmp 2>/dev/null", im, 40, 1, dib::BI_RGB},
        {"netpbm 4 bits", 8, "ppmtobmp -bpp 4 src.ppm > x.bmp 2>/dev/null", im, 40, 4, dib::BI_RGB},
        {"netpbm 8 bits", 5, "ppmtobmp -bpp 8 src.ppm > x.bmp 2>/dev/null", im, 40, 8, dib::BI_RGB},
        {"netpbm 24 bits", 0, "ppmtobmp -bpp 24 src.ppm > x.bmp 2>/dev/null", im, 40, 24, dib::BI_RGB},
        {"netpbm core header 8 bits", 8, "ppmtobmp -os2 -bpp 8 src.ppm > x.bmp 2>/dev/null", im, 12, 8, dib::BI_RGB},
        {"netpbm core header 24 bits", 0, "ppmtobmp -os2 -bpp 24 src.ppm > x.bmp 2>/dev/null", im, 12, 24, dib::BI_RGB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // colours 0 picks the many-colour picture; other values give a picture with that many
        // colours.
        const QImage src = c.colours ? fewColours(c.colours) : truecolour();
        testutil::writeFile(dir.filePath("src.ppm"), toPpm(src));
        shell(dir.path(), c.write);
        const QByteArray file = testutil::readFile(dir.filePath("x.bmp"));
        const dib::Header h = headerOf(file);
        // These checks confirm the tool wrote the variant the case names, for example a 124-byte
        // header with bit fields for ImageMagick's 16- and 32-bit files.
        EXPECT_EQ(int(h.headerSize), c.headerSize);
        EXPECT_EQ(h.bitCount, c.bitCount);
        EXPECT_EQ(h.compression, c.compression);

        QString error;
        const QImage ours = dib::bmpFileToImage(file, &error);
        ASSERT_FALSE(ours.isNull()) << error.toStdString();
        const QImage reference = fromPpm(shell(dir.path(), c.reference));
        EXPECT_EQ(maxDifference(ours, reference), 0);
        // Up to 8 bits per pixel the decoded picture keeps a palette as an 8-bit indexed image.
        if (c.bitCount <= 8) {
            EXPECT_EQ(ours.format(), QImage::Format_Indexed8);
        }
    }
}

TEST(Dib, WrittenBitmapFilesAreExactAndReadByTheTools)
{
    struct Case { const char* name; QImage image; int bitCount; int clrUsed; };
    QImage mono = fewColours(2).convertToFormat(QImage::Format_Mono);
    QImage sixteen = fewColours(8).convertToFormat(QImage::Format_Indexed8);
    QImage grey(9, 5, QImage::Format_Grayscale8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            grey.scanLine(y)[x] = uchar(x * 25 + y * 3);
    QImage alpha(6, 3, QImage::Format_ARGB32);
    alpha.fill(qRgba(255, 0, 0, 0));  // fully transparent: white on paper
    const Case cases[] = {
        {"monochrome", mono, 1, 0},
        {"eight colours", sixteen, 4, 8},
        {"grey", grey, 8, 0},
        {"true colour", truecolour(), 24, 0},
        {"transparent", alpha, 24, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray packed = dib::fromImage(c.image);
        const QByteArray file = dib::toBmpFile(packed);
        // toBmpFile only prefixes the 14-byte file header, so the size grows by exactly 14.
        ASSERT_EQ(file.size(), packed.size() + 14);
        EXPECT_EQ(file.left(2), "BM");
        // Offset 2 holds the whole file's size, and offset 10 the pixels' offset, which is the
        // packed offset plus 14.
        EXPECT_EQ(le::u32(file.constData() + 2), uint32_t(file.size()));
        const dib::Header h = headerOf(file);
        EXPECT_EQ(le::u32(file.constData() + 10), uint32_t(14 + h.bitsOffset));
        EXPECT_EQ(h.bitCount, c.bitCount);
        EXPECT_EQ(int(h.clrUsed), c.clrUsed);
        // Offset 34 is the image-size field, which must equal stride times height.
        EXPECT_EQ(qint64(le::u32(file.constData() + 34)), h.stride() * h.absHeight());

        QTemporaryDir dir;
        testutil::writeFile(dir.filePath("x.bmp"), file);
        const QImage reference = fromPpm(shell(dir.path(), "bmptopnm x.bmp 2>/dev/null | ppmtoppm"));
        // The only picture with alpha is fully transparent, so both readers must give white; the
        // others are compared as RGB32.
        const QImage expected = c.image.hasAlphaChannel()
            ? [&] { QImage w(c.image.size(), QImage::Format_RGB32); w.fill(Qt::white); return w; }()
            : c.image.convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(maxDifference(reference, expected), 0);
        EXPECT_EQ(maxDifference(dib::bmpFileToImage(file), expected), 0);
    }
}

namespace {

// A packed 40-byte-header DIB built field by field.
QByteArray packedDib(int w, int h, int bits, uint32_t compression, const QList<QRgb>& table,
                     uint32_t clrUsed, const QByteArray& pixels, const QByteArray& masks = {})
{
    // Fields not set stay zero, that is bytes 20 to 31 and 36 to 39.
    QByteArray d(40, '\0');
    le::put32(d.data(), 40);
    le::putI32(d.data() + 4, w);
    le::putI32(d.data() + 8, h);
    le::put16(d.data() + 12, 1);
    le::put16(d.data() + 14, uint16_t(bits));
    le::put32(d.data() + 16, compression);
    le::put32(d.data() + 32, clrUsed);
    // Masks, when given, sit between the header and the colour table, and each table entry follows
    // as blue, green, red and a zero byte.
    d += masks;
    for (QRgb c : table) {
        const char e[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0};
        d.append(e, 4);
    }
    return d + pixels;
}

QString rows(const QImage& img)
{
    QString s;
    for (int y = 0; y < img.height(); ++y) {
        // One hex digit per pixel index, rows top to bottom each ending in "/"; a 3-wide row of
        // index 2 gives "222/".
        for (int x = 0; x < img.width(); ++x)
            s += QString::number(img.pixelIndex(x, y), 16);
        s += '/';
    }
    return s;
}

} // namespace

TEST(Dib, ColourTableSizeMasksAndRowOrderPlaceThePixels)
{
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    // An 8-bit DIB whose header says two colours are used: the pixels start
    // right after those two entries, not after 256.
    const QImage used = dib::toImage(packedDib(2, 1, 8, dib::BI_RGB, {red, blue}, 2, QByteArray("\x01\x00\x00\x00", 4)));
    ASSERT_FALSE(used.isNull());
    EXPECT_EQ(used.pixel(0, 0), blue);
    EXPECT_EQ(used.pixel(1, 0), red);

    // Bit fields after a 40-byte header come before the pixels; 16-bit 565.
    QByteArray masks(12, '\0');
    le::put32(masks.data(), 0xF800);
    le::put32(masks.data() + 4, 0x07E0);
    le::put32(masks.data() + 8, 0x001F);
    // The first pixel's little-endian value 0xF800 fills the red mask, and the second, 0x001F,
    // fills the blue one.
    const QImage fields = dib::toImage(packedDib(2, 1, 16, dib::BI_BITFIELDS, {}, 0,
                                                 QByteArray("\x00\xF8\x1F\x00", 4), masks));
    ASSERT_FALSE(fields.isNull());
    EXPECT_EQ(fields.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(fields.pixel(1, 0), qRgb(0, 0, 255));

    // Bottom-up and top-down rows.
    const QByteArray twoRows("\x00\x00\x00\x00\x01\x00\x00\x00", 8);
    EXPECT_EQ(dib::toImage(packedDib(1, 2, 8, dib::BI_RGB, {red, blue}, 2, twoRows)).pixel(0, 0), blue);
    EXPECT_EQ(dib::toImage(packedDib(1, -2, 8, dib::BI_RGB, {red, blue}, 2, twoRows)).pixel(0, 0), red);

    // Pixels naming entries the table lacks are black, not read from elsewhere.
    EXPECT_EQ(dib::toImage(packedDib(1, 1, 8, dib::BI_RGB, {red}, 1, QByteArray("\x07\0\0\0", 4))).pixel(0, 0),
              qRgb(0, 0, 0));
}

TEST(Dib, RunLengthStreamsDecodeEveryEscape)
{
    QList<QRgb> table;
    // Entry i is the grey of level i, so each index reads back as its own digit.
    for (int i = 0; i < 16; ++i)
        table.append(qRgb(i, i, i));
    struct Case { const char* name; int bits; uint32_t compression; int w, h; QByteArray stream; const char* expected; };
    const Case cases[] = {
        // Encoded runs, end of line, end of bitmap; row 0 is the bottom row.
        {"rle8 runs", 8, dib::BI_RLE8, 4, 2, QByteArray::fromHex("0203020500000405 0001"), "5555/3355/"},
        // Absolute run of three pixels, padded to a word.
        {"rle8 absolute", 8, dib::BI_RLE8, 4, 1, QByteArray::fromHex("0003 070809 00 0109 0001"), "7899/"},
        // Delta moves right 2 and up 1; skipped pixels stay 0.
        {"rle8 delta", 8, dib::BI_RLE8, 4, 2, QByteArray::fromHex("0101 00020201 0104 0001"), "0004/1000/"},
        // Four-bit runs alternate the two nibbles.
        {"rle4 runs", 4, dib::BI_RLE4, 5, 1, QByteArray::fromHex("05ab 0001"), "ababa/"},
        {"rle4 absolute", 4, dib::BI_RLE4, 5, 1, QByteArray::fromHex("0005 12340500 0001"), "12340/"},
        // A run longer than the row is clipped at the row's end.
        {"rle8 overlong run", 8, dib::BI_RLE8, 3, 1, QByteArray::fromHex("0a02 0001"), "222/"},
        // A stream without an end marker keeps what it drew.
        {"rle8 unterminated", 8, dib::BI_RLE8, 3, 1, QByteArray::fromHex("0206"), "660/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray s = c.stream;
        // clrUsed 16 puts the stream right after the sixteen table entries.
        const QImage img = dib::toImage(packedDib(c.w, c.h, c.bits, c.compression, table, 16, s));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(rows(img).toStdString(), c.expected);
    }
}

TEST(Dib, DamagedBitmapsAreRefusedWithAMessage)
{
    QTemporaryDir dir;
    testutil::writeFile(dir.filePath("src.ppm"), toPpm(fewColours(8)));
    shell(dir.path(), "ppmtobmp -bpp 4 src.ppm > x.bmp 2>/dev/null");
    const QByteArray good = testutil::readFile(dir.filePath("x.bmp"));
    ASSERT_FALSE(dib::bmpFileToImage(good).isNull());

    // Every truncation of the file is refused, never read past its end.
    for (qsizetype n = 0; n < good.size(); ++n) {
        QString error;
        EXPECT_TRUE(dib::bmpFileToImage(good.left(n), &error).isNull()) << n;
        EXPECT_FALSE(error.isEmpty()) << n;
    }

    // Copies the good file and overwrites a 32-bit or, with width 2, a 16-bit little-endian field
    // at a file offset.
    auto patched = [&](int offset, uint32_t value, int width = 4) {
        QByteArray b = good;
        if (width == 4)
            le::put32(b.data() + offset, value);
        else
            le::put16(b.data() + offset, uint16_t(value));
        return b;
    };
    struct Case { const char* name; QByteArray bytes; };
    // File offsets: 14 header size, 18 width, 22 height, 28 bit count, 30 compression, 46 colours
    // used.
    const Case cases[] = {
        {"not a bitmap", QByteArray("GIF89a") + good.mid(6)},
        {"header size 30", patched(14, 30)},
        {"huge header size", patched(14, 0x7FFFFFFF)},
        {"zero width", patched(18, 0)},
        {"negative width", patched(18, 0xFFFFFFF0)},
        {"huge height", patched(22, 0x7FFFFFFF)},
        {"most negative height", patched(22, 0x80000000)},
        {"bit count 7", patched(28, 7, 2)},
        {"colour table of 2^32-1 entries", patched(46, 0xFFFFFFFF)},
        {"RLE8 on 4 bits", patched(30, dib::BI_RLE8)},
        {"JPEG payload", patched(30, dib::BI_JPEG)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_TRUE(dib::bmpFileToImage(c.bytes, &error).isNull());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(Dib, ReducingColoursGivesAnIndexedPicture)
{
    const QImage reduced = dib::reduceColours(fewColours(8));
    EXPECT_EQ(reduced.format(), QImage::Format_Indexed8);
    // Eight colours fit the palette, so the indexed result must equal the original exactly.
    EXPECT_EQ(maxDifference(reduced, fewColours(8)), 0);  // few colours survive exactly
    const QImage many = dib::reduceColours(truecolour(64, 64));
    EXPECT_EQ(many.format(), QImage::Format_Indexed8);
    EXPECT_LE(many.colorCount(), 256);
    const QImage mono = fewColours(2).convertToFormat(QImage::Format_Mono);
    // A 1-bit picture keeps its own format instead of being widened to 8 bits.
    EXPECT_EQ(dib::reduceColours(mono).format(), QImage::Format_Mono);
}

TEST(Dib, ReducingColoursKeepsAPhotoSmooth)
{
    // Up to 256 colours chosen for the picture, the error spread over the
    // neighbouring pixels: a gradient keeps its many colours, and the
    // reduced picture stays close to it throughout.
    const QImage photo = testutil::gradientPhoto(320, 200);
    const QImage reduced = dib::reduceColours(photo);
    ASSERT_EQ(reduced.format(), QImage::Format_Indexed8);
    EXPECT_LE(reduced.colorCount(), 256);
    EXPECT_GE(testutil::distinctColours(reduced), 200);
    EXPECT_LT(testutil::rmsePercent(reduced, photo), 2.0);
    // Over any ten columns the colours average out to the picture's own.
    const auto columnsMean = [](const QImage& img, int x0) {
        double sum[3] = {0, 0, 0};
        for (int y = 0; y < img.height(); ++y)
            for (int x = x0; x < x0 + 10; ++x) {
                const QRgb c = img.pixel(x, y);
                sum[0] += qRed(c), sum[1] += qGreen(c), sum[2] += qBlue(c);
            }
        const double n = 10.0 * img.height();
        return std::array<double, 3>{sum[0] / n, sum[1] / n, sum[2] / n};
    };
    // Walks the 320 columns in strips of ten, allowing each mean to differ by at most one level.
    for (int x0 = 0; x0 + 10 <= photo.width(); x0 += 10) {
        const auto want = columnsMean(photo, x0), got = columnsMean(reduced, x0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], want[k], 1.0) << x0 << " " << k;
    }
}
