// Object records (as designs, the undo history and the clipboard carry
// them): the first two bytes are the zoom (little-endian, taken modulo
// 1001, so 0 and odd zooms are tried too), the third chooses whether the
// object is kept inside its parent; the rest is one serialised object. The object is
// placed on a surface, drawn, and written back.
#include "FuzzSupport.h"
#include "Objects.h"
#include "Objpaint.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int zoom = (data[0] | data[1] << 8) % 1001;
    const bool keepInside = data[2] & 1;
    const QByteArray rec = fuzz::bytes(data + 3, size - 3);

    QWidget surface;
    surface.resize(850, 1100);
    auto* control = new ObjectControl(&surface);
    ObjectRecord r(control, okBox);
    if (!ReadDiskObject(r, control, rec.constData(), rec.size(), zoom, keepInside))
        return 0;

    QImage canvas(64, 64, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        const QRect g = control->geometry();
        ObjectPainter(nullptr, p, {0, 0, g.width(), g.height()}, r, 1, zoom, nullptr);
        if (r.Kind == okPicture)
            r.Picture.draw(p, QRectF(0, 0, 64, 64));
    }
    const QByteArray again = WriteDiskObject(r, zoom);
    ObjectRecord copy(nullptr, okBox);
    ReadDiskObject(copy, nullptr, again.constData(), again.size(), 100, false);
    return 0;
}
