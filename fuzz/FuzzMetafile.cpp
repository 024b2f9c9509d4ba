// Metafile pictures: validated as the picture loaders and design files do,
// then played into a small image, converted to the enhanced form and that
// validated and played again.
#include "FuzzSupport.h"
#include "Graphic.h"
#include "Metafile.h"

#include <QImage>
#include <QPainter>

namespace {
void playSmall(const Metafile& m)
{
    QImage canvas(48, 48, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    m.play(p, QRectF(0, 0, 48, 48));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    Metafile::typeOf(input);
    const std::optional<Metafile> m = Metafile::fromBytes(input);
    if (!m)
        return 0;
    m->size();
    m->logicalFrame();
    playSmall(*m);
    const QByteArray emf = m->toEmf();
    if (const std::optional<Metafile> e = Metafile::fromBytes(emf))
        playSmall(*e);
    Graphic::fromMetafile(input).enhanced();
    return 0;
}
