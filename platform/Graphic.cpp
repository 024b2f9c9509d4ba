/*
 * Keeps a picture's stored bytes and decodes them only when asked: a bitmap through dib into a
 * QImage held in m_cache, a metafile through Metafile::fromBytes into m_metafile. Both caches sit
 * behind shared pointers, so copies share the first decode and const methods can fill them. size,
 * toImage and draw each go through these caches; enhanced builds a new Graphic from converted
 * bytes.
 */
#include "Graphic.h"

#include "Dib.h"
#include "Metafile.h"

#include <QPainter>

Graphic Graphic::fromBitmapFile(const QByteArray& bytes)
{
    Graphic g;
    // Empty bytes give Kind::None, so dataKind returns 0 and nothing is drawn.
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
    return fromBitmapFile(dib::toBmpFile(dib::fromImage(image)));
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

const Metafile* Graphic::metafile() const
{
    if (m_kind != Kind::Metafile)
        return nullptr;
    if (!m_metafile)
        m_metafile = std::make_shared<std::optional<Metafile>>(Metafile::fromBytes(m_bytes));
    return m_metafile->has_value() ? &**m_metafile : nullptr;
}

QImage Graphic::toImage() const
{
    if (m_kind == Kind::Bitmap) {
        if (m_cache->isNull())
            *m_cache = dib::bmpFileToImage(m_bytes);
        return *m_cache;
    }
    if (const Metafile* m = metafile()) {
        if (m_cache->isNull())
            *m_cache = m->toImage();
        return *m_cache;
    }
    return QImage();
}

Graphic Graphic::enhanced() const
{
    const Metafile* m = metafile();
    if (!m || m->type() == Metafile::Type::Emf)
        return *this;
    const QByteArray emf = m->toEmf();
    // An empty conversion result keeps the original picture rather than an empty one.
    return emf.isEmpty() ? *this : fromMetafile(emf);
}

QSize Graphic::size() const
{
    if (m_kind == Kind::Bitmap)
        return toImage().size();
    if (const Metafile* m = metafile())
        return m->size();
    return QSize();
}

void Graphic::draw(QPainter& painter, const QRectF& target) const
{
    if (m_kind == Kind::Bitmap) {
        const QImage img = toImage();
        if (!img.isNull())
            painter.drawImage(target, img);
    } else if (const Metafile* m = metafile()) {
        m->play(painter, target);
    }
}
