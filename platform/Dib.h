#pragma once
// Device-independent bitmaps. A packed DIB is a bitmap information header
// (40-byte or larger, or the 12-byte core header), its colour masks and
// colour table, then the pixel rows (each padded to 4 bytes; bottom-up when
// the height is positive). A bitmap file is a 14-byte file header followed by
// a packed DIB.
//
// Every decoder here bounds every count, size and offset by the bytes
// present: bad input yields a null QImage (or an empty array) and a message.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVector>
#include <cstdint>

namespace dib {

enum Compression : uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
    BI_JPEG = 4,
    BI_PNG = 5,
    BI_ALPHABITFIELDS = 6,
};

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kCoreHeaderSize = 12;
// Largest picture accepted, in pixels (a compressed stream may describe far
// more pixels than it has bytes).
constexpr qint64 kMaxPixels = qint64(1) << 26;
constexpr int kMaxSide = 32768;

struct Header {
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0;        // as stored: negative means top-down
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = BI_RGB;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;

    // Derived while parsing.
    bool core = false;         // 12-byte header: 3-byte colour entries
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    qint64 maskBytes = 0;      // masks stored after a 40-byte header
    qint64 tableEntries = 0;   // entries the colour table occupies
    qint64 tableOffset = 0;    // from the start of the header
    qint64 bitsOffset = 0;     // header + masks + colour table

    bool topDown() const { return height < 0; }
    int absHeight() const { return height < 0 ? -height : height; }
    int entrySize() const { return core ? 3 : 4; }
    // Bytes of one uncompressed row, padded to 4 bytes.
    qint64 stride() const { return ((qint64(bitCount) * width + 31) / 32) * 4; }
    // Entries a colour table has for this depth when the header leaves the
    // count open: 2, 16 or 256 for 1, 4 and 8 bits, none for deeper pixels.
    static int defaultTableSize(int bitCount);
};

// Parses the header at the start of `info` (n bytes: header, masks and the
// colour table at least). False with a message when the header is not a
// supported bitmap header or its table runs past n.
bool parseHeader(const char* info, qint64 n, Header& h, QString* error = nullptr);

// The colour table of a parsed header (its stored entries, at most 256).
QVector<QRgb> colorTable(const char* info, const Header& h);

// Decodes a packed DIB. 1, 4 and 8-bit pictures become Format_Indexed8 with
// the colour table; deeper ones Format_RGB32 (Format_ARGB32 when an alpha
// mask is given).
QImage toImage(const QByteArray& packed, QString* error = nullptr);
// Decodes a DIB held as a separate information block and pixel bits (as
// metafile records carry them).
QImage toImage(const char* info, qint64 infoSize, const char* bits, qint64 bitsSize,
               QString* error = nullptr);

// Encodes a QImage as a packed DIB with a 40-byte header: indexed and
// monochrome pictures at 1, 4 or 8 bits by their colour count, grey pictures
// at 8 bits, everything else at 24 bits (transparent pixels over white).
QByteArray fromImage(const QImage& image);

// A bitmap file image of a packed DIB, with the file size and pixel offset
// fields filled in. Empty when the DIB's header cannot be parsed.
QByteArray toBmpFile(const QByteArray& packed);
// The packed DIB inside a bitmap file image; pixel data found at a stored
// offset other than right after the colour table is moved there. Empty
// with a message when the file is not a bitmap file.
QByteArray fromBmpFile(const QByteArray& file, QString* error = nullptr);
// Decodes a bitmap file image.
QImage bmpFileToImage(const QByteArray& file, QString* error = nullptr);

// A picture deeper than 8 bits as an 8-bit indexed one: a picture of at
// most 256 colours keeps them exactly; one of more gets up to 256 colours
// chosen for it, each pixel the nearest with its error spread over the
// pixels after it (error diffusion). Pictures of 8 bits or fewer are
// returned as they are.
QImage reduceColours(const QImage& image);

} // namespace dib
