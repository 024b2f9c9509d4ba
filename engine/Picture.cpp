/*
 * Turns picture files, scanner images and packed DIBs into Graphic values, and turns bitmaps back
 * into DIBs. Metafiles pass a parse check and go straight into a Graphic. Every other format goes
 * through the picture library, which fills a DIB that DibToBitmap wraps as BMP file bytes.
 * RotateBitmap makes the same round trip: bitmap to DIB, rotated in place, then back to bitmap.
 */
#include "Picture.h"

#include "Dib.h"
#include "Imagelib.h"
#include "Metafile.h"
#include "Openfile.h"
#include "Vektwain.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

Graphic GraphicLoader(const QString& fileName, bool reduceColours, QString* why)
{
    // A dot is put in front of the upper-cased suffix, so "photo.jpg" becomes ".JPG" and matches
    // the list whatever its case.
    const QString ext = QLatin1Char('.') + QFileInfo(fileName).suffix().toUpper();
    static const QStringList known = {".BMP", ".PCX", ".JPG", ".PNG", ".GIF", ".TIF", ".WMF", ".EMF"};
    // An unlisted extension returns at once, without opening the file or setting why.
    if (!known.contains(ext))
        return Graphic();

    if (ext == ".WMF" || ext == ".EMF") {
        QFile f;
        // The size check comes before readAll, so an over-long metafile is refused without being
        // read into memory.
        if (!openRegularFile(f, fileName, QIODevice::ReadOnly, why) || f.size() > Metafile::kMaxSize)
            return Graphic();
        const QByteArray bytes = f.readAll();
        if (!Metafile::fromBytes(bytes))
            return Graphic();
        return Graphic::fromMetafile(bytes);
    }

    imagelib::FileInfo info;
    // Anything but 1 from identify counts as failure.
    if (imagelib::identify(fileName, info, why) != 1)
        return Graphic();
    int bits = info.values[2];
    if (reduceColours && info.values[4] == 0)
        bits = 8;

    DibHandle dib;
    int ok = 0;
    // The loader is picked by the format the library found in the content, not by the extension. A
    // format with no branch here leaves ok at 0 and the result empty.
    if (info.format == "TIFF")
        ok = imagelib::loadTiff(fileName, bits, dib);
    else if (info.format == "PCX")
        ok = imagelib::loadPcx(fileName, bits, dib);
    else if (info.format == "PNG")
        ok = imagelib::loadPng(fileName, bits, dib);
    else if (info.format == "JPEG")
        ok = imagelib::loadJpeg(fileName, bits, dib);
    else if (info.format == "BMP")
        ok = imagelib::loadBmp(fileName, bits, dib);
    return ok == 1 ? DibToBitmap(std::move(dib)) : Graphic();
}

Graphic DibToBitmap(DibHandle dib)
{
    // Moving into a local consumes the caller's DIB on every path, including failure.
    const DibHandle held = std::move(dib);
    // The file header carries the true file size and pixel offset.
    const QByteArray file = dib::toBmpFile(held);
    // Decoding the bytes once here means a Graphic is made only from a bitmap that decodes.
    if (file.isEmpty() || dib::bmpFileToImage(file).isNull())
        return Graphic();
    return Graphic::fromBitmapFile(file);
}

DibHandle BitmapToDib(const Graphic& bitmap)
{
    if (bitmap.kind() != Graphic::Kind::Bitmap)
        return {};
    return dib::fromBmpFile(bitmap.bytes());
}

Graphic RotateBitmap(const Graphic& bitmap)
{
    DibHandle dib = BitmapToDib(bitmap);
    if (dib.isEmpty() || imagelib::rotate(dib) != 1)
        return Graphic();
    return DibToBitmap(std::move(dib));
}

bool DibInfo(const DibHandle& dib, qint64* totalSize, int* width, int* height, int* colours)
{
    dib::Header h;
    if (!dib::parseHeader(dib.constData(), dib.size(), h))
        return false;
    const int n = h.bitCount <= 8 ? int(std::min<qint64>(h.tableEntries, 256)) : 0;
    if (width)
        *width = h.width;
    if (height)
        *height = h.absHeight();
    if (colours)
        *colours = n;
    if (totalSize)
        *totalSize = h.stride() * h.absHeight() + qint64(n) * 4 + 40;
    return true;
}

std::optional<QVector<QRgb>> CreateDibPalette(const QByteArray& bitmapInfo)
{
    dib::Header h;
    if (!dib::parseHeader(bitmapInfo.constData(), bitmapInfo.size(), h) || h.bitCount > 8)
        return std::nullopt;
    QVector<QRgb> entries = dib::colorTable(bitmapInfo.constData(), h);
    if (entries.isEmpty())
        return std::nullopt;
    return entries;
}

void DrawDib(QPainter& dc, const DibHandle& dib, int x, int y, int width, int height,
             const std::optional<QVector<QRgb>>& palette, bool forceBackground)
{
    (void)palette;
    (void)forceBackground;
    const QImage img = dib::toImage(dib);
    if (img.isNull())
        return;
    // Saving and restoring keeps the no-smoothing hint from staying on the caller's painter.
    dc.save();
    dc.setRenderHint(QPainter::SmoothPixmapTransform, false);
    dc.drawImage(QRect(x, y, width, height), img);
    dc.restore();
}

// ---- the scanner ----

void StartImaging(const QString& productName)
{
    TWAIN_RegisterApp(1, 0, 2, 1, "1", "VEK Development", "Corvane", productName.toUtf8().constData());
}

bool IsTwainAvailable()
{
    return TWAIN_IsAvailable();
}

Graphic AcquireTwainImage(QWidget* window)
{
    if (!TWAIN_IsAvailable())
        return Graphic();
    TwainDib dib = TWAIN_AcquireNative(window, 0);
    if (dib.isEmpty())
        return Graphic();
    return DibToBitmap(dib);
}

bool SelectTwainSource(QWidget* window)
{
    if (TWAIN_IsAvailable())
        TWAIN_SelectImageSource(window);
    return true;
}
