#include "Graphic.h"

#include <QBuffer>
#include <QPainter>

Graphic Graphic::fromBitmapFile(const QByteArray& bytes)
{
    Graphic g;
    g.m_kind = bytes.isEmpty() ? Kind::None : Kind::Bitmap;
    g.m_bytes = bytes;
    return g;
}

Graphic Graphic::fromMetafile(const QByteArray& bytes)
{
    Graphic g;
    g.m_kind = bytes.isEmpty() ? Kind::None : Kind::Metafile;
    g.m_bytes = bytes;
    return g;
}

Graphic Graphic::fromImage(const QImage& image)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB888).save(&buf, "BMP");
    return fromBitmapFile(bytes);
}

char Graphic::dataKind() const
{
    switch (m_kind) {
    case Kind::Bitmap: return 'B';
    case Kind::Metafile: return 'M';
    case Kind::None: break;
    }
    return 0;
}

QImage Graphic::toImage() const
{
    if (m_kind == Kind::Bitmap) {
        if (m_cache->isNull())
            *m_cache = QImage::fromData(m_bytes, "BMP");
        return *m_cache;
    }
    // Metafiles are drawn by the metafile player.
    return QImage();
}

QSize Graphic::size() const
{
    if (m_kind == Kind::Bitmap)
        return toImage().size();
    return QSize();
}

void Graphic::draw(QPainter& painter, const QRectF& target) const
{
    if (m_kind == Kind::Bitmap) {
        const QImage img = toImage();
        if (!img.isNull())
            painter.drawImage(target, img);
    }
}
