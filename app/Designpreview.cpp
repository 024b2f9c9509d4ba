/*
 * Draws a thumbnail of a design file into a rectangle of a painter. The file is read onto a hidden
 * white grid panel through a Card, and the region's size fixes a zoom that fits the rectangle. The
 * panel is resized to that zoom and rendered into an image of its own, and the image is drawn at
 * the fitted offset. The paint handler holds the zoom by reference, so objects are painted at the
 * fitted zoom by the time the panel is rendered.
 */
#include "Designpreview.h"

#include "Card.h"
#include "Docfile.h"
#include "Global.h"
#include "Gridpnl.h"
#include "Objects.h"
#include "Objpaint.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <exception>

bool DrawDesignPreview(const QString& fileName, QPainter& canvas, const QRect& rect,
                       const std::function<Graphic(int stockType)>& baseImage, int* previewZoom)
{
    // The hidden surface the design is read onto: white, framed, without
    // grid or margin frame.
    TGridPanel panel;
    panel.SetColor(gdi::clWhite);
    panel.SetBevelOuter(TGridPanel::bvNone);
    panel.SetBorderStyle(TGridPanel::bsSingle);
    panel.SetShowGrid(false);
    panel.SetShowMargins(false);
    Card card(nullptr, &panel);

    int zoom = 100;
    ObjectHandlers handlers;
    // The zoom is captured by reference: it is still 100 while the file is read and holds the
    // fitted value when render() paints the objects.
    handlers.OnPaint = [&card, &zoom](TPaintBox* box, QPainter& p) {
        if (ObjectRecord* r = box->record())
            ObjectPainter(&card, p, {0, 0, box->width(), box->height()}, *r, 1, zoom, nullptr);
    };
    LayoutRecord layout;
    QString dataFileName;
    int storedZoom = 100;
    try {
        // Any result other than 1, or any exception, counts as an unreadable file; nothing has
        // been drawn yet.
        if (DocumentReader(card, fileName, &layout, &dataFileName, &storedZoom, handlers) != 1)
            return false;
    } catch (const std::exception&) {
        return false;
    }

    int32_t width = 0, height = 0;
    GetRegionGeometry(layout, false, nullptr, &width, &height);
    if (width <= 0 || height <= 0)
        return false;
    double scale, x, y;
    // A region no wider than it is tall fits the height. For example, a 200x150 rect and a 400x600
    // region give scale 140/600 = 0.233, x = (200 - 93.3) / 2 = 53 and y = 6, so the zoom is 23.
    if (width <= height) {
        scale = double(rect.height() - 10) / height;
        x = (rect.width() - width * scale) / 2;
        y = 6;
    } else {
        scale = double(rect.width() - 10) / width;
        x = 6;
        y = (rect.height() - height * scale) / 2;
    }
    // Truncated, and at least 1, so a tiny rectangle never yields a zero zoom or a zero-sized
    // panel.
    zoom = std::max(1, static_cast<int>(scale * 100));
    if (previewZoom)
        *previewZoom = zoom;
    // 64-bit products keep width times zoom from overflowing before the division.
    panel.resize(std::max(1, static_cast<int>(int64_t(width) * zoom / 100)),
                 std::max(1, static_cast<int>(int64_t(height) * zoom / 100)));
    for (ObjectControl* c : ObjectControls(&panel))
        if (ObjectRecord* r = c->record())
            r->showAtZoom(zoom);
    panel.SetBaseImage(baseImage ? baseImage(layout.StockType) : Graphic());
    // Drawn into a picture of its own first: the canvas may belong to a
    // widget that is painting itself.
    QImage picture(panel.size(), QImage::Format_ARGB32_Premultiplied);
    // A null image, which QImage gives when the size cannot be allocated, returns false with
    // nothing drawn.
    if (picture.isNull())
        return false;
    picture.fill(Qt::transparent);
    panel.render(&picture);
    canvas.drawImage(rect.topLeft() + QPoint(static_cast<int>(x), static_cast<int>(y)), picture);
    return true;
}
