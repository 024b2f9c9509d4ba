// Picture identification: the format and size of a picture file told from
// its content, as the picture dialogs list them, then a load of a bitmap or
// PCX file so told.
#include "FuzzSupport.h"
#include "Imagelib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::writeScratch(QStringLiteral("picture"), fuzz::bytes(data, size));
    imagelib::FileInfo info;
    if (imagelib::identify(path, info) != 1)
        return 0;
    QByteArray dib;
    if (info.format == "BMP")
        imagelib::loadBmp(path, 24, dib);
    else if (info.format == "PCX")
        imagelib::loadPcx(path, 24, dib);
    return 0;
}
