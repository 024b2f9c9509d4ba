// Picture files as the picture loader decodes them for the picture dialog
// and the Graphic tool (PNG, JPEG, TIFF, GIF, BMP, PCX, told by content),
// at their own depth and reduced to 256 colours, then used as a picture
// object uses its bitmap: measured, drawn, turned, and taken apart into
// its DIB and colour table.
#include "FuzzSupport.h"
#include "Picture.h"

#include <QImage>
#include <QPainter>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::writeScratch(QStringLiteral("picture.png"), fuzz::bytes(data, size));
    const Graphic g = GraphicLoader(path, size % 2 == 1);
    if (g.isEmpty())
        return 0;
    g.size();
    QImage canvas(40, 30, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        g.draw(p, QRectF(2, 2, 36, 26));
    }
    const DibHandle dib = BitmapToDib(g);
    qint64 total = 0;
    int width = 0, height = 0, colours = 0;
    DibInfo(dib, &total, &width, &height, &colours);
    CreateDibPalette(dib);
    if (qint64(width) * height <= 1 << 20)
        RotateBitmap(g).size();
    return 0;
}
