#pragma once
// The picture file library: tells a picture file's format and size from its
// content, loads TIFF, PCX, PNG, JPEG and BMP files as packed DIBs (see
// Dib.h) and rotates a DIB. Results follow the library's conventions: 1 for
// success, 0 for failure.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>

namespace imagelib {

struct FileInfo {
    // "TIFF", "GIF", "PCX", "PNG", "JPEG" or "BMP".
    QByteArray format;
    // width, height, bits per pixel, colour-table entries (0 for none), and
    // 1 when the picture is colour-mapped (8 bits per pixel or fewer) or 0
    // when it is deeper.
    int16_t values[5] = {0, 0, 0, 0, 0};
    int width() const { return values[0]; }
    int height() const { return values[1]; }
    int bitsPerPixel() const { return values[2]; }
};

// Identifies a picture file from its content (the name's extension plays no
// part). 1 with `info` filled when the format is recognised, else 0; when
// the file cannot be opened (missing, a folder, a pipe, ...), `why` says so.
int identify(const QString& fileName, FileInfo& info, QString* why = nullptr);

// Load a file of the named format as a packed DIB in `dib`. A bitsPerPixel
// of 8 or fewer asks for a picture deeper than that to be reduced to 8-bit
// indexed colour; otherwise the picture keeps its own depth. 1 on success;
// 0 (and `dib` untouched) when the file is missing, of another format or
// damaged.
int loadTiff(const QString& fileName, int bitsPerPixel, QByteArray& dib);
int loadPcx(const QString& fileName, int bitsPerPixel, QByteArray& dib);
int loadPng(const QString& fileName, int bitsPerPixel, QByteArray& dib);
int loadJpeg(const QString& fileName, int bitsPerPixel, QByteArray& dib);
int loadBmp(const QString& fileName, int bitsPerPixel, QByteArray& dib);

// Rotates the DIB a quarter turn clockwise, replacing it. 1 on success; 0
// (and `dib` untouched) when it cannot be decoded.
int rotate(QByteArray& dib);

// PCX pictures: 1 bit (one to four planes), 2, 4 and 8 bits indexed and
// 24 bits in three planes. Null with a message when the bytes are not a
// PCX picture or are damaged.
QImage decodePcx(const QByteArray& bytes, QString* error = nullptr);

// A PNG picture as far as its chunks lie within its bytes: cut before the
// first chunk that claims more bytes than follow it, and ended there, so the
// decoder never sets memory aside for data the file does not hold. Other
// bytes come back as they are.
QByteArray pngWithinItsBytes(const QByteArray& bytes);

} // namespace imagelib
