#pragma once
// A picture as designs store it: a Windows bitmap file image ('B') or a
// metafile ('M', enhanced or placeable Windows metafile), kept as its
// original bytes so it is written back exactly as it was read.
#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <memory>
#include <optional>

class Metafile;

class QPainter;

class Graphic {
public:
    enum class Kind { None, Bitmap, Metafile };

    Graphic() = default;
    // A bitmap file image (BITMAPFILEHEADER followed by the DIB).
    static Graphic fromBitmapFile(const QByteArray& bytes);
    // A metafile image (EMF, or WMF with or without the placeable header).
    static Graphic fromMetafile(const QByteArray& bytes);
    // A bitmap file image made from a QImage (written as a 24-bit BMP).
    static Graphic fromImage(const QImage& image);

    Kind kind() const { return m_kind; }
    bool isEmpty() const { return m_kind == Kind::None || m_bytes.isEmpty(); }
    // The stream bytes exactly as stored.
    const QByteArray& bytes() const { return m_bytes; }
    // The data-kind letter of the stored form: 'B', 'M' or 0.
    char dataKind() const;

    // Natural size in pixels (a metafile's frame at 100 pixels per inch);
    // an empty size when the picture is empty or cannot be decoded.
    QSize size() const;
    // Draws the picture stretched into `target`.
    void draw(QPainter& painter, const QRectF& target) const;
    // The picture rendered at its natural size (bitmaps: their pixels;
    // metafiles: drawn over white).
    QImage toImage() const;
    // The picture in the form designs store: a metafile as an enhanced
    // metafile (a Windows metafile converted), a bitmap as it is.
    Graphic enhanced() const;

    bool operator==(const Graphic& o) const { return m_kind == o.m_kind && m_bytes == o.m_bytes; }

private:
    Kind m_kind = Kind::None;
    QByteArray m_bytes;
    // Decoded pixels of a bitmap, made on first use and shared by copies.
    std::shared_ptr<QImage> m_cache = std::make_shared<QImage>();
    // The parsed metafile, made on first use and shared by copies.
    mutable std::shared_ptr<std::optional<Metafile>> m_metafile;
    const Metafile* metafile() const;
};
