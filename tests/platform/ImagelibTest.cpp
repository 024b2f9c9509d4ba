/*
 * Checks the imagelib decoders and loaders against pictures written by external tools (netpbm and
 * ImageMagick), run with shell in a temporary folder. Each test writes a fixture picture as PPM
 * and has a tool convert it. It then compares our pixels with the source or with the tool's own
 * decoding, and inspects the packed DIB that the loaders return through dib::parseHeader and
 * dib::toImage. Damaged, truncated and misnamed inputs are checked for refusal.
 */
#include "Imagelib.h"

#include "Bytes.h"
#include "Dib.h"
#include "PictureFixtures.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace fixtures;

TEST(Imagelib, ToolWrittenPcxPicturesDecodeAsTheReferenceDecoderDoes)
{
    // Each case gives the tool command, the bits per plane and plane count the tool should write
    // into the PCX header, and the DIB bit count loadPcx should produce. A colours value of 0
    // selects the true-colour fixture instead of fewColours. Three planes of 1 bit make 3 bits per
    // pixel, which no DIB depth holds, so that case expects 4; three planes of 8 bits expect 24.
    struct Case { const char* name; int colours; const char* write; int bits, planes, dibBits; };
    const Case cases[] = {
        {"netpbm 1 bit", 2, "ppmtopcx src.ppm > x.pcx", 1, 1, 1},
        {"netpbm 3 planes of 1 bit", 8, "ppmtopcx src.ppm > x.pcx", 1, 3, 4},
        {"netpbm 4 planes of 1 bit", 8, "ppmtopcx -planes 4 src.ppm > x.pcx", 1, 4, 4},
        {"netpbm packed 4 bits", 8, "ppmtopcx -packed src.ppm > x.pcx", 4, 1, 4},
        {"netpbm 8 bits", 5, "ppmtopcx -8bit src.ppm > x.pcx", 8, 1, 8},
        {"netpbm 24 bits", 0, "ppmtopcx -24bit src.ppm > x.pcx", 8, 3, 24},
        {"ImageMagick 8 bits", 5, "convert src.ppm -type palette PCX:x.pcx", 8, 1, 8},
        {"ImageMagick 24 bits", 0, "convert src.ppm PCX:x.pcx", 8, 3, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QImage src = c.colours ? fewColours(c.colours) : truecolour();
        testutil::writeFile(dir.filePath("src.ppm"), toPpm(src));
        // Tool diagnostics go to /dev/null, so only the assertions below report a failure.
        shell(dir.path(), QString::fromLatin1(c.write) + " 2>/dev/null");
        const QByteArray file = testutil::readFile(dir.filePath("x.pcx"));
        // A PCX header is 128 bytes, so this check keeps the reads of bytes 3 and 65 inside the
        // file.
        ASSERT_GE(file.size(), 128);
        EXPECT_EQ(int(uchar(file[3])), c.bits);
        EXPECT_EQ(int(uchar(file[65])), c.planes);

        QString error;
        const QImage ours = imagelib::decodePcx(file, &error);
        ASSERT_FALSE(ours.isNull()) << error.toStdString();
        const QImage reference = fromPpm(shell(dir.path(), "pcxtoppm x.pcx 2>/dev/null | ppmtoppm"));
        // Both comparisons must be exact: agreeing with pcxtoppm alone would not catch a tool that
        // altered the pixels, so the source is checked too.
        EXPECT_EQ(maxDifference(ours, reference), 0);
        EXPECT_EQ(maxDifference(ours, src), 0);

        // Loaded through the library as a DIB of the picture's own depth.
        imagelib::FileInfo info;
        // identify returns 1 when it recognises the file and fills the format, size and depth;
        // every fixture picture is 13 x 7.
        ASSERT_EQ(imagelib::identify(dir.filePath("x.pcx"), info), 1);
        EXPECT_EQ(info.format, "PCX");
        EXPECT_EQ(info.width(), 13);
        EXPECT_EQ(info.height(), 7);
        QByteArray packed;
        // The depth that identify reports is passed straight back to loadPcx, which fills packed
        // with a DIB whose header is parsed below.
        ASSERT_EQ(imagelib::loadPcx(dir.filePath("x.pcx"), info.bitsPerPixel(), packed), 1);
        dib::Header h;
        ASSERT_TRUE(dib::parseHeader(packed.constData(), packed.size(), h));
        EXPECT_EQ(h.bitCount, c.dibBits);
        EXPECT_EQ(maxDifference(dib::toImage(packed), src), 0);
    }
}

TEST(Imagelib, DamagedPcxPicturesAreRefused)
{
    QTemporaryDir dir;
    testutil::writeFile(dir.filePath("src.ppm"), toPpm(fewColours(5)));
    // This 8-bit file from ppmtopcx must decode, and every damaged variant below is derived from
    // it.
    shell(dir.path(), "ppmtopcx -8bit src.ppm > x.pcx 2>/dev/null");
    const QByteArray good = testutil::readFile(dir.filePath("x.pcx"));
    ASSERT_FALSE(imagelib::decodePcx(good).isNull());
    // Cut inside the header or the pixel data: refused. (Cut inside the
    // trailing colour table, the picture is grey, as one without a table.)
    for (qsizetype n = 0; n < good.size() - 769; ++n)
        EXPECT_TRUE(imagelib::decodePcx(good.left(n)).isNull()) << n;

    // patched copies the good file and writes one 16-bit value with le::put16 at the given byte
    // offset, so each case differs from a decodable file in a single header field.
    auto patched = [&](int offset, uint16_t value) {
        QByteArray b = good;
        le::put16(b.data() + offset, value);
        return b;
    };
    struct Case { const char* name; QByteArray bytes; };
    const Case cases[] = {
        {"xmax below xmin", patched(4, 100)},
        {"huge height", patched(10, 0xFFFF)},
        {"line shorter than the width", patched(66, 2)},
        {"line length 0", patched(66, 0)},
        {"unknown encoding", [&] { QByteArray b = good; b[2] = 7; return b; }()},
        {"3 bits per pixel", [&] { QByteArray b = good; b[3] = 3; return b; }()},
    };
    // Each case must fail and also explain why: a null image with an empty error string fails the
    // second check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_TRUE(imagelib::decodePcx(c.bytes, &error).isNull());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(Imagelib, IdentifiesByContentAndLoadsEachFormat)
{
    QTemporaryDir dir;
    const QImage src = truecolour();
    testutil::writeFile(dir.filePath("src.ppm"), toPpm(src));
    testutil::writeFile(dir.filePath("few.ppm"), toPpm(fewColours(5)));
    // Misleading extensions: the content decides.
    shell(dir.path(), "convert src.ppm PNG24:png.jpg && convert src.ppm -quality 95 JPEG:jpeg.bin"
                      " && convert src.ppm -compress LZW TIFF:tiff.png && convert few.ppm GIF:gif.bmp"
                      " && convert few.ppm -type palette BMP3:bmp.tif && convert few.ppm -type palette PNG8:pal.png"
                      " && convert src.ppm -colorspace gray -depth 8 PNG:grey.png");
    // A text file with a picture extension, and below it a path that does not exist, must both
    // make identify return 0.
    testutil::writeFile(dir.filePath("text.png"), "not a picture at all");

    // bits is the depth identify should report, and mapped is what info.values[4] should hold: 1
    // for the palette and grey pictures, 0 for the true-colour ones.
    struct Case { const char* file; const char* format; int bits; int mapped; };
    const Case cases[] = {
        {"png.jpg", "PNG", 24, 0},  {"jpeg.bin", "JPEG", 24, 0}, {"tiff.png", "TIFF", 24, 0},
        {"gif.bmp", "GIF", 8, 1},   {"bmp.tif", "BMP", 4, 1},    {"pal.png", "PNG", 8, 1},
        {"grey.png", "PNG", 8, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        imagelib::FileInfo info;
        ASSERT_EQ(imagelib::identify(dir.filePath(c.file), info), 1);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.width(), 13);
        EXPECT_EQ(info.height(), 7);
        EXPECT_EQ(info.bitsPerPixel(), c.bits);
        EXPECT_EQ(info.values[4], c.mapped);
    }
    imagelib::FileInfo none;
    EXPECT_EQ(imagelib::identify(dir.filePath("text.png"), none), 0);
    EXPECT_EQ(imagelib::identify(dir.filePath("missing.png"), none), 0);

    // Each loader gives the pixels the reference decoder gives (JPEG within
    // the rounding of two decoders of the same data).
    struct Load { const char* file; int (*load)(const QString&, int, QByteArray&); int tolerance; };
    // Every loader is asked for 24 bits, and its result is compared with ImageMagick's 8-bit
    // decoding of the same file. Only JPEG is allowed a maximum difference of 2.
    const Load loads[] = {
        {"png.jpg", imagelib::loadPng, 0},  {"tiff.png", imagelib::loadTiff, 0},
        {"bmp.tif", imagelib::loadBmp, 0},  {"pal.png", imagelib::loadPng, 0},
        {"jpeg.bin", imagelib::loadJpeg, 2}, {"grey.png", imagelib::loadPng, 0},
    };
    for (const auto& l : loads) {
        SCOPED_TRACE(l.file);
        QByteArray packed;
        ASSERT_EQ(l.load(dir.filePath(l.file), 24, packed), 1);
        const QImage reference =
            fromPpm(shell(dir.path(), QStringLiteral("convert %1 -depth 8 ppm:-").arg(l.file)));
        const int diff = maxDifference(dib::toImage(packed), reference);
        // The lower bound rejects a negative result from maxDifference, as the upper bound rejects
        // one that is too large.
        EXPECT_GE(diff, 0);
        EXPECT_LE(diff, l.tolerance);
    }
    // A loader refuses a file of another format.
    QByteArray packed;
    // Both refusals share one buffer, which must still be empty afterwards, so a refused load
    // leaves no partial output.
    EXPECT_EQ(imagelib::loadPng(dir.filePath("jpeg.bin"), 24, packed), 0);
    EXPECT_EQ(imagelib::loadBmp(dir.filePath("gif.bmp"), 24, packed), 0);
    EXPECT_TRUE(packed.isEmpty());

    // Asked for 8 bits, a true-colour picture is reduced to an indexed one.
    ASSERT_EQ(imagelib::loadPng(dir.filePath("png.jpg"), 8, packed), 1);
    dib::Header h;
    ASSERT_TRUE(dib::parseHeader(packed.constData(), packed.size(), h));
    EXPECT_EQ(h.bitCount, 8);
}

TEST(Imagelib, RotatesAQuarterTurnClockwiseKeepingTheDepth)
{
    QTemporaryDir dir;
    testutil::writeFile(dir.filePath("src.ppm"), toPpm(truecolour()));
    // ImageMagick's -rotate 90 turns clockwise, which gives the reference for the exact
    // comparison.
    const QImage turned = fromPpm(shell(dir.path(), "convert src.ppm -rotate 90 -depth 8 ppm:-"));
    QByteArray d = dib::fromImage(truecolour());
    ASSERT_EQ(imagelib::rotate(d), 1);
    EXPECT_EQ(maxDifference(dib::toImage(d), turned), 0);

    // An Indexed8 copy of the five-colour fixture must come back as 4 bits per pixel, with width
    // and height swapped from 13 x 7 to 7 x 13.
    QByteArray indexed = dib::fromImage(fewColours(5).convertToFormat(QImage::Format_Indexed8));
    ASSERT_EQ(imagelib::rotate(indexed), 1);
    dib::Header h;
    ASSERT_TRUE(dib::parseHeader(indexed.constData(), indexed.size(), h));
    EXPECT_EQ(h.bitCount, 4);
    EXPECT_EQ(h.width, 7);
    EXPECT_EQ(h.height, 13);

    // A buffer that is not a DIB makes rotate return 0 and must come back unchanged, byte for
    // byte.
    QByteArray bad("garbage");
    EXPECT_EQ(imagelib::rotate(bad), 0);
    EXPECT_EQ(bad, "garbage");
}

TEST(Imagelib, PngChunksClaimingMoreThanTheFileHoldsAreCutOff)
{
    QTemporaryDir dir;
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(truecolour().save(&buf, "PNG"));
    const QByteArray whole = buf.data();
    // IEND carries no data, so the chunk is 12 bytes: 4 of length, 4 of type and 4 of CRC.
    const QByteArray end = whole.right(12); // the IEND chunk
    ASSERT_EQ(end.mid(4, 4), "IEND");
    const QByteArray body = whole.left(whole.size() - 12);
    // A text chunk after the picture data whose length field says almost
    // 2 GB (the decoder would set that much aside), and one cut short.
    const QByteArray huge = body + QByteArray("\x74\x45\x58\x74tEXtdate:create", 19) + end;
    // The length field of this chunk claims more data than the two bytes that follow it, and no
    // IEND comes after.
    const QByteArray shortChunk = body + QByteArray("\0\0\0\x40tEXtab", 10);
    struct Case { const char* name; QByteArray bytes; QByteArray expected; };
    // In the expected results, both damaged files become body plus a restored IEND. An intact
    // file, a file without IEND and a non-PNG come back unchanged.
    const Case cases[] = {
        {"whole", whole, whole},
        {"huge", huge, body + end},
        {"short", shortChunk, body + end},
        {"no end", body, body},
        {"not a png", QByteArray("GIF89a"), QByteArray("GIF89a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imagelib::pngWithinItsBytes(c.bytes), c.expected);
    }
    testutil::writeFile(dir.filePath("huge.png"), huge);
    QByteArray dib;
    // Loading the file with the oversized chunk must still succeed and yield the full picture.
    ASSERT_EQ(imagelib::loadPng(dir.filePath("huge.png"), 24, dib), 1);
    EXPECT_EQ(dib::toImage(dib).size(), truecolour().size());
}
