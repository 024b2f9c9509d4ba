/*
 * Reads picture files from disk, recognises their format from leading bytes, and turns them into
 * packed DIBs through the dib helpers. Each loader starts with readAll, which caps the file size.
 * It then decodes with QImageReader (TIFF, PNG, JPEG), with the local PCX decoder, or with
 * dib::fromBmpFile. toDib then reduces the depth when a caller asks for 8 bits or fewer. PNG bytes
 * pass through pngWithinItsBytes before any reader sees them.
 */
#include "Imagelib.h"

#include "Bytes.h"
#include "Dib.h"
#include "Openfile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace imagelib {

namespace {

// Picture files larger than this are not read.
constexpr qint64 kMaxFileSize = qint64(256) << 20;

// Fails when the file cannot be opened as a regular file, is larger than kMaxFileSize, or reads
// back empty; only the open step receives why, and readAll itself writes no message for the size
// or empty-read failures.
bool readAll(const QString& fileName, QByteArray& bytes, QString* why = nullptr)
{
    QFile f;
    if (!openRegularFile(f, fileName, QIODevice::ReadOnly, why) || f.size() > kMaxFileSize)
        return false;
    bytes = f.readAll();
    return !bytes.isEmpty();
}

// Tests leading bytes in a fixed order and returns the first match, or an empty array when none
// fits. The PCX test comes last because it checks only a marker byte plus small version and
// encoding values, and it needs the whole 128-byte header present.
QByteArray formatOf(const QByteArray& b)
{
    if (b.startsWith("BM"))
        return "BMP";
    if (b.startsWith("\x89PNG\r\n\x1a\n"))
        return "PNG";
    if (b.startsWith("\xFF\xD8\xFF"))
        return "JPEG";
    if (b.startsWith(QByteArray("II*\0", 4)) || b.startsWith(QByteArray("MM\0*", 4)))
        return "TIFF";
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a"))
        return "GIF";
    if (b.size() >= 128 && uchar(b[0]) == 0x0A && uchar(b[1]) <= 5 && uchar(b[2]) <= 1)
        return "PCX";
    return {};
}

struct PcxHeader {
    int version = 0, encoding = 0, bits = 0, planes = 0, bytesPerLine = 0;
    int width = 0, height = 0;
};

// Bounds are inclusive, so xmin 0 and xmax 639 give a width of 640, and xmax below xmin gives zero
// or less, which is refused. The line-length rule needs bytesPerLine*8 to cover width*bits: a
// 640-wide 1-bit picture needs at least 80 bytes per line.
bool pcxHeader(const QByteArray& b, PcxHeader& h, QString* error)
{
    auto fail = [error](const char* t) {
        if (error)
            *error = QString::fromLatin1(t);
        return false;
    };
    if (b.size() < 128 || uchar(b[0]) != 0x0A)
        return fail("The picture is not a PCX picture.");
    const char* p = b.constData();
    h.version = uchar(p[1]);
    h.encoding = uchar(p[2]);
    h.bits = uchar(p[3]);
    const int xmin = le::u16(p + 4), ymin = le::u16(p + 6);
    const int xmax = le::u16(p + 8), ymax = le::u16(p + 10);
    h.planes = uchar(p[65]);
    h.bytesPerLine = le::u16(p + 66);
    h.width = xmax - xmin + 1;
    h.height = ymax - ymin + 1;
    if (h.encoding > 1)
        return fail("The PCX picture's encoding is not supported.");
    const bool supported = (h.bits == 1 && h.planes >= 1 && h.planes <= 4)
        || ((h.bits == 2 || h.bits == 4 || h.bits == 8) && h.planes == 1)
        || (h.bits == 8 && h.planes == 3);
    if (!supported)
        return fail("The PCX picture's colour depth is not supported.");
    if (h.width <= 0 || h.height <= 0 || qint64(h.width) * h.height > dib::kMaxPixels)
        return fail("The PCX picture's size is not valid.");
    if (qint64(h.bytesPerLine) * 8 < qint64(h.width) * h.bits)
        return fail("The PCX picture's line length is too short for its width.");
    return true;
}

bool pcxTrueColour(const PcxHeader& h) { return h.bits == 8 && h.planes == 3; }
// Three 8-bit planes give 24 bits; any other layout gives bits times planes, so 1 bit in 4 planes
// gives 4.
int pcxDepth(const PcxHeader& h) { return pcxTrueColour(h) ? 24 : h.bits * h.planes; }

// Brings a decoded picture to the depth asked for: 8 or fewer bits reduce a
// deeper picture to 8-bit indexed colour, anything else keeps its depth.
QByteArray toDib(const QImage& img, int bitsPerPixel)
{
    // A null image gives an empty array, which loadWithReader and loadPcx treat as failure.
    if (img.isNull())
        return {};
    if (bitsPerPixel > 0 && bitsPerPixel <= 8 && img.depth() > 8)
        return dib::fromImage(dib::reduceColours(img));
    return dib::fromImage(img);
}

// The content must match format exactly, so a JPEG file passed to loadPng returns 0. out changes
// only on success.
int loadWithReader(const QString& fileName, const char* format, int bitsPerPixel, QByteArray& out)
{
    QByteArray bytes;
    if (!readAll(fileName, bytes) || formatOf(bytes) != format)
        return 0;
    bytes = pngWithinItsBytes(bytes);
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, QByteArray(format).toLower());
    const QSize size = reader.size();
    // The declared size is checked before read() decodes any pixels; an unknown size is left to
    // the decoder.
    if (size.isValid() && qint64(size.width()) * size.height() > dib::kMaxPixels)
        return 0;
    const QImage img = reader.read();
    if (img.isNull())
        return 0;
    QByteArray d = toDib(img, bitsPerPixel);
    if (d.isEmpty())
        return 0;
    out = d;
    return 1;
}

// Bits per pixel that identify reports for a reader's native format; formats not listed, such as
// RGB32, count as 24.
int bitsOfFormat(QImage::Format f)
{
    switch (f) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8: return 8;
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied: return 32;
    default: return 24;
    }
}

} // namespace

// Each chunk spends 12 bytes on length, type and CRC around its data. Example: in a 100-byte file
// whose chunk at offset 8 claims 200 data bytes, only 80 follow its header, so the walk stops at 8
// and the result is the signature plus the closing chunk, 20 bytes.
QByteArray pngWithinItsBytes(const QByteArray& bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n");
    if (!bytes.startsWith(signature))
        return bytes;
    // Length, type, data, CRC.
    qsizetype at = signature.size();
    while (bytes.size() - at >= 12) {
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
        const quint32 length = quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
        if (length > quint64(bytes.size() - at - 12))
            break;
        if (bytes.mid(at + 4, 4) == "IEND")
            return bytes;
        at += 12 + qsizetype(length);
    }
    // The chunks ran exactly to the end; otherwise at marks where a chunk overran or fewer than 12
    // bytes remained.
    if (at == bytes.size())
        return bytes;
    // A closing IEND chunk with no data follows the last whole chunk.
    static const QByteArray end("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    return bytes.left(at) + end;
}

// Returns 0 without touching info for unknown content or an unreadable header. Other formats ask
// QImageReader only for the size and native format, without decoding pixels.
int identify(const QString& fileName, FileInfo& info, QString* why)
{
    QByteArray bytes;
    if (!readAll(fileName, bytes, why))
        return 0;
    const QByteArray format = formatOf(bytes);
    if (format.isEmpty())
        return 0;
    int w = 0, h = 0, bits = 0, colours = 0;
    if (format == "PCX") {
        PcxHeader ph;
        if (!pcxHeader(bytes, ph, nullptr))
            return 0;
        w = ph.width;
        h = ph.height;
        bits = pcxDepth(ph);
        // An indexed depth gives a full table, so 4 bits gives 16 entries; deeper pictures report
        // none.
        colours = bits <= 8 ? 1 << bits : 0;
    } else if (format == "BMP") {
        dib::Header dh;
        // The DIB header follows the fixed-size BMP file header.
        if (!dib::parseHeader(bytes.constData() + dib::kFileHeaderSize, bytes.size() - dib::kFileHeaderSize, dh))
            return 0;
        w = dh.width;
        h = dh.absHeight();
        bits = dh.bitCount;
        colours = bits <= 8 ? int(std::min<qint64>(dh.tableEntries, 256)) : 0;
    } else {
        bytes = pngWithinItsBytes(bytes);
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf, format.toLower());
        const QSize size = reader.size();
        if (!size.isValid())
            return 0;
        w = size.width();
        h = size.height();
        // GIF pictures are always colour-mapped, whatever form the reader
        // would decode them to.
        bits = format == "GIF" ? 8 : bitsOfFormat(reader.imageFormat());
        colours = bits <= 8 ? 1 << bits : 0;
    }
    info.format = format;
    // The fields are 16-bit, so widths and heights above 32767 are clamped.
    info.values[0] = int16_t(std::min(w, 32767));
    info.values[1] = int16_t(std::min(h, 32767));
    info.values[2] = int16_t(bits);
    info.values[3] = int16_t(std::min(colours, 256));
    info.values[4] = bits <= 8 ? 1 : 0;
    return 1;
}

int loadTiff(const QString& fileName, int bitsPerPixel, QByteArray& dib)
{
    return loadWithReader(fileName, "TIFF", bitsPerPixel, dib);
}

int loadPng(const QString& fileName, int bitsPerPixel, QByteArray& dib)
{
    return loadWithReader(fileName, "PNG", bitsPerPixel, dib);
}

int loadJpeg(const QString& fileName, int bitsPerPixel, QByteArray& dib)
{
    return loadWithReader(fileName, "JPEG", bitsPerPixel, dib);
}

int loadPcx(const QString& fileName, int bitsPerPixel, QByteArray& out)
{
    QByteArray bytes;
    if (!readAll(fileName, bytes))
        return 0;
    QByteArray d = toDib(decodePcx(bytes), bitsPerPixel);
    if (d.isEmpty())
        return 0;
    out = d;
    return 1;
}

// The stored DIB is decoded only to prove it is usable; it is returned as stored unless reduction
// to 8 bits is asked for.
int loadBmp(const QString& fileName, int bitsPerPixel, QByteArray& out)
{
    QByteArray bytes;
    if (!readAll(fileName, bytes))
        return 0;
    QByteArray packed = dib::fromBmpFile(bytes);
    const QImage img = packed.isEmpty() ? QImage() : dib::toImage(packed);
    if (img.isNull())
        return 0;
    // The picture is kept as stored unless it has to be reduced.
    if (bitsPerPixel > 0 && bitsPerPixel <= 8 && img.depth() > 8)
        packed = toDib(img, bitsPerPixel);
    out = packed;
    return 1;
}

// Builds an H-by-W image of the same format; 8-bit pixels move as bytes with their colour table,
// other depths as 32-bit words. Example with W 3 and H 2: source (0, 0) lands in row 0, column 1,
// the top right. d changes only on success.
int rotate(QByteArray& d)
{
    const QImage img = dib::toImage(d);
    if (img.isNull())
        return 0;
    const int W = img.width(), H = img.height();
    QImage r(H, W, img.format());
    if (r.isNull())
        return 0;
    if (img.format() == QImage::Format_Indexed8)
        r.setColorTable(img.colorTable());
    // The resolutions swap along with the axes.
    r.setDotsPerMeterX(img.dotsPerMeterY());
    r.setDotsPerMeterY(img.dotsPerMeterX());
    // Clockwise: source (x, y) lands at (H - 1 - y, x).
    for (int y = 0; y < H; ++y) {
        const uchar* s = img.constScanLine(y);
        if (img.depth() == 8) {
            for (int x = 0; x < W; ++x)
                r.scanLine(x)[H - 1 - y] = s[x];
        } else {
            const auto* s32 = reinterpret_cast<const QRgb*>(s);
            for (int x = 0; x < W; ++x)
                reinterpret_cast<QRgb*>(r.scanLine(x))[H - 1 - y] = s32[x];
        }
    }
    QByteArray out = dib::fromImage(r);
    if (out.isEmpty())
        return 0;
    d = out;
    return 1;
}

// Works in two passes: the run-length data is expanded into raw, bytesPerLine*planes bytes per
// line, then each line becomes pixels. Within a line the planes lie one after another, each
// bytesPerLine long.
QImage decodePcx(const QByteArray& bytes, QString* error)
{
    PcxHeader h;
    if (!pcxHeader(bytes, h, error))
        return QImage();
    const qint64 lineBytes = qint64(h.bytesPerLine) * h.planes;
    // The bound below, worked: a 228-byte file has 100 data bytes, so at most 3264 bytes of lines
    // are accepted before raw is set aside.
    const qint64 total = lineBytes * h.height;
    // A run repeats one byte at most 63 times for two bytes of data, so the
    // picture cannot be larger than that allows.
    if (total > (bytes.size() - 128) * 32 + 64) {
        if (error)
            *error = QStringLiteral("The PCX picture is truncated.");
        return QImage();
    }
    QByteArray raw(total, '\0');
    {
        const auto* in = reinterpret_cast<const uchar*>(bytes.constData());
        qint64 i = 128;
        const qint64 n = bytes.size();
        qint64 o = 0;
        while (o < total) {
            if (i >= n)
                break;
            uchar b = in[i++];
            int count = 1;
            // A byte with its top two bits set is a run: its low six bits give the count and the
            // next byte the value; a count of 0 writes nothing. Runs may cross line ends, since o
            // spans all lines.
            if (h.encoding == 1 && (b & 0xC0) == 0xC0) {
                count = b & 0x3F;
                if (i >= n)
                    break;
                b = in[i++];
            }
            for (int k = 0; k < count && o < total; ++k)
                raw[o++] = char(b);
        }
        // Input that ends before every line is filled is refused rather than padded.
        if (o < total) {
            if (error)
                *error = QStringLiteral("The PCX picture is truncated.");
            return QImage();
        }
    }

    const auto* hdr = reinterpret_cast<const uchar*>(bytes.constData());
    const auto* rows = reinterpret_cast<const uchar*>(raw.constData());
    // Red, green and blue come from the same x in three consecutive planes.
    if (pcxTrueColour(h)) {
        QImage img(h.width, h.height, QImage::Format_RGB32);
        if (img.isNull())
            return img;
        for (int y = 0; y < h.height; ++y) {
            const uchar* line = rows + lineBytes * y;
            auto* d = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < h.width; ++x)
                d[x] = qRgb(line[x], line[h.bytesPerLine + x], line[2 * h.bytesPerLine + x]);
        }
        return img;
    }

    const int depth = h.bits * h.planes;
    QVector<QRgb> table;
    if (depth == 8) {
        // The 256-colour table follows a 0x0C marker at the end of the file;
        // without it the picture is grey.
        const qint64 at = bytes.size() - 769;
        // The marker must lie after the header, with the 768 table bytes following it.
        if (at >= 128 && uchar(bytes[at]) == 0x0C) {
            for (int i = 0; i < 256; ++i) {
                const uchar* e = reinterpret_cast<const uchar*>(bytes.constData()) + at + 1 + 3 * i;
                table.append(qRgb(e[0], e[1], e[2]));
            }
        } else {
            for (int i = 0; i < 256; ++i)
                table.append(qRgb(i, i, i));
        }
    } else {
        // Pictures of 4 bits or fewer use the 16-entry palette at header offset 16, cut to 1 <<
        // depth entries, e.g. 4 for 2 bits.
        for (int i = 0; i < 16; ++i)
            table.append(qRgb(hdr[16 + 3 * i], hdr[17 + 3 * i], hdr[18 + 3 * i]));
        table.resize(1 << depth);
        // A one-bit picture whose header names no two distinct colours is
        // black on white.
        if (depth == 1 && table[0] == table[1]) {
            table[0] = qRgb(0, 0, 0);
            table[1] = qRgb(255, 255, 255);
        }
    }

    QImage img(h.width, h.height, QImage::Format_Indexed8);
    if (img.isNull())
        return img;
    img.setColorTable(table);
    for (int y = 0; y < h.height; ++y) {
        const uchar* line = rows + lineBytes * y;
        uchar* d = img.scanLine(y);
        for (int x = 0; x < h.width; ++x) {
            int index = 0;
            // Bit p of the index comes from plane p, most significant bit first: x 10 reads bit 5
            // of byte 1 in each plane.
            if (h.bits == 1) {
                for (int p = 0; p < h.planes; ++p)
                    index |= ((line[p * h.bytesPerLine + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
            } else if (h.bits == 2) {
                // Four pixels per byte, first in the top bits: x 5 reads byte 1 shifted right by
                // 4.
                index = (line[x >> 2] >> (6 - 2 * (x & 3))) & 3;
            } else if (h.bits == 4) {
                index = (x & 1) ? (line[x >> 1] & 0x0F) : (line[x >> 1] >> 4);
            } else {
                index = line[x];
            }
            d[x] = uchar(index);
        }
    }
    return img;
}

} // namespace imagelib
