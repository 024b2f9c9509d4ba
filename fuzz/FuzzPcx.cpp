// PCX pictures: decoded directly and loaded as a DIB file, both at their
// own depth and reduced to 8 bits.
#include "FuzzSupport.h"
#include "Imagelib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    imagelib::decodePcx(input);
    const QString path = fuzz::writeScratch(QStringLiteral("picture.pcx"), input);
    for (int bits : {24, 8}) {
        QByteArray dib;
        if (imagelib::loadPcx(path, bits, dib) == 1)
            imagelib::rotate(dib);
    }
    return 0;
}
