// Device-independent bitmaps: the first byte chooses the form (a packed DIB,
// a bitmap file, or a DIB split into its information block and bits as
// metafile records carry it); the picture is then decoded, reduced, written
// back, rotated and read as a design's bitmap picture.
#include "Dib.h"
#include "FuzzSupport.h"
#include "Graphic.h"
#include "Imagelib.h"

#include <QPainter>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    QByteArray packed;
    QImage image;
    switch (mode % 3) {
    case 0:
        packed = input;
        image = dib::toImage(packed);
        break;
    case 1: {
        packed = dib::fromBmpFile(input);
        image = dib::bmpFileToImage(input);
        Graphic g = Graphic::fromBitmapFile(input);
        g.size();
        QImage canvas(16, 16, QImage::Format_RGB32);
        QPainter p(&canvas);
        g.draw(p, QRectF(0, 0, 16, 16));
        break;
    }
    default: {
        // The information block is the header's own size (or the input).
        const qint64 infoSize = input.size() >= 4
                                    ? std::min<qint64>(input.size(), static_cast<uint8_t>(input[0]) |
                                                                         static_cast<uint8_t>(input[1]) << 8)
                                    : input.size();
        dib::Header h;
        if (dib::parseHeader(input.constData(), infoSize, h))
            dib::colorTable(input.constData(), h);
        image = dib::toImage(input.constData(), infoSize, input.constData() + infoSize, input.size() - infoSize);
        break;
    }
    }
    if (!image.isNull() && qint64(image.width()) * image.height() <= 1 << 20) {
        const QImage reduced = dib::reduceColours(image);
        const QByteArray written = dib::fromImage(reduced);
        dib::toBmpFile(written);
    }
    if (!packed.isEmpty()) {
        dib::toBmpFile(packed);
        imagelib::rotate(packed);
    }
    return 0;
}
