#include "Gridpnl.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <vector>

TGridPanel::TGridPanel(QWidget* parent)
    : QWidget(parent)
{
    // The design window shows where the pointer is on the empty surface.
    setMouseTracking(true);
}

TGridPanel::~TGridPanel() = default;

void TGridPanel::setInt(int32_t& field, int32_t v, bool onlyWithGrid)
{
    if (field == v)
        return;
    field = v;
    if (!onlyWithGrid || m_showGrid)
        update();
}

void TGridPanel::SetGridX(int32_t v) { setInt(m_gridX, v, true); }
void TGridPanel::SetGridY(int32_t v) { setInt(m_gridY, v, true); }

void TGridPanel::SetDotColor(gdi::COLORREF v)
{
    if (m_dotColor == v)
        return;
    m_dotColor = v;
    if (m_showGrid)
        update();
}

void TGridPanel::SetShowGrid(bool v)
{
    if (m_showGrid == v)
        return;
    m_showGrid = v;
    update();
}

void TGridPanel::SetBackImage(const Graphic& g)
{
    m_background = g;
    update();
}

void TGridPanel::SetBaseImage(const Graphic& g)
{
    m_baseImage = g;
    update();
}

void TGridPanel::SetMarginLeft(int32_t v) { setInt(m_marginLeft, v, false); }
void TGridPanel::SetMarginTop(int32_t v) { setInt(m_marginTop, v, false); }
void TGridPanel::SetMarginRight(int32_t v) { setInt(m_marginRight, v, false); }
void TGridPanel::SetMarginBottom(int32_t v) { setInt(m_marginBottom, v, false); }

void TGridPanel::SetShowMargins(bool v)
{
    if (m_showMargins == v)
        return;
    m_showMargins = v;
    update();
}

void TGridPanel::SetColor(gdi::COLORREF v)
{
    if (m_color == v)
        return;
    m_color = v;
    update();
}

void TGridPanel::SetBevelOuter(TBevelCut v)
{
    if (m_bevelOuter == v)
        return;
    m_bevelOuter = v;
    update();
}

void TGridPanel::SetBorderStyle(TBorderStyle v)
{
    if (m_borderStyle == v)
        return;
    m_borderStyle = v;
    update();
}

void TGridPanel::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    paint(p, event->rect());
}

namespace {

// The first value of the series start, start + step, ... that is >= from.
int64_t firstAtOrAfter(int64_t start, int64_t step, int64_t from)
{
    if (from <= start)
        return start;
    return start + (from - start + step - 1) / step * step;
}

// Sets the pixels of the outline (l, t)-(r, b), all inclusive, that lie in
// `exposed`: three on, three off, counted along the outline clockwise from
// the top-left corner, so the dots stay where they are whatever part of the
// panel is repainted.
void paintDottedFrame(QPainter& p, int64_t l, int64_t t, int64_t r, int64_t b, const QRect& exposed)
{
    const int64_t ex0 = std::max<int64_t>(l, exposed.left());
    const int64_t ex1 = std::min<int64_t>(r, exposed.right());
    const int64_t ey0 = std::max<int64_t>(t, exposed.top());
    const int64_t ey1 = std::min<int64_t>(b, exposed.bottom());
    if (ex0 > ex1 || ey0 > ey1)
        return;
    std::vector<QPoint> pts;
    const auto put = [&](int64_t k, int64_t x, int64_t y) {
        if (k % 6 < 3)
            pts.emplace_back(int(x), int(y));
    };
    const int64_t w = r - l, h = b - t;
    if (t >= ey0 && t <= ey1)  // top, left to right
        for (int64_t x = ex0; x <= ex1; ++x)
            put(x - l, x, t);
    if (r >= ex0 && r <= ex1)  // right, top to bottom
        for (int64_t y = std::max(ey0, t + 1); y <= ey1; ++y)
            put(w + (y - t), r, y);
    if (b >= ey0 && b <= ey1 && h > 0)  // bottom, right to left
        for (int64_t x = std::min(ex1, r - 1); x >= ex0; --x)
            put(w + h + (r - x), x, b);
    if (l >= ex0 && l <= ex1 && w > 0)  // left, bottom to top
        for (int64_t y = std::min(ey1, b - 1); y >= std::max(ey0, t + 1); --y)
            put(2 * w + h + (b - y), l, y);
    if (pts.empty())
        return;
    p.setPen(QPen(Qt::black, 1));
    p.drawPoints(pts.data(), int(pts.size()));
}

} // namespace

void TGridPanel::paint(QPainter& p, const QRect& exposed)
{
    const int w = width();
    const int h = height();
    p.setRenderHint(QPainter::Antialiasing, false);

    // The panel itself: its colour, its border and its bevel.
    const QColor face = gdi::toQColor(m_color);
    if (face.isValid())
        p.fillRect(exposed, face);
    QRect edge = rect();
    if (m_borderStyle == bsSingle && edge.width() > 0 && edge.height() > 0) {
        p.setPen(QPen(gdi::toQColor(gdi::kSystemColorFlag | gdi::COLOR_WINDOWFRAME), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(edge.adjusted(0, 0, -1, -1));
        edge.adjust(1, 1, -1, -1);
    }
    if (m_bevelOuter != bvNone && edge.width() > 0 && edge.height() > 0) {
        const QColor light = gdi::toQColor(gdi::kSystemColorFlag | gdi::COLOR_BTNHIGHLIGHT);
        const QColor dark = gdi::toQColor(gdi::kSystemColorFlag | gdi::COLOR_BTNSHADOW);
        const QColor& topLeft = m_bevelOuter == bvRaised ? light : dark;
        const QColor& bottomRight = m_bevelOuter == bvRaised ? dark : light;
        p.setPen(QPen(topLeft, 1));
        p.drawLine(edge.left(), edge.top(), edge.right(), edge.top());
        p.drawLine(edge.left(), edge.top(), edge.left(), edge.bottom());
        p.setPen(QPen(bottomRight, 1));
        p.drawLine(edge.left(), edge.bottom(), edge.right(), edge.bottom());
        p.drawLine(edge.right(), edge.top(), edge.right(), edge.bottom());
    }

    // The margin frame: (left, top) to (right, bottom), right and bottom
    // exclusive, in a dotted pen of three pixels on and three off.
    const int64_t l = m_marginLeft;
    const int64_t t = m_marginTop;
    const int64_t r = int64_t(w) - m_marginRight;
    const int64_t b = int64_t(h) - m_marginBottom;
    if (m_showMargins && r - l >= 1 && b - t >= 1)
        paintDottedFrame(p, l, t, r - 1, b - 1, exposed);

    // The background picture, inside the frame.
    if (!m_background.isEmpty() && r - l > 2 && b - t > 2)
        m_background.draw(p, QRectF(double(l + 1), double(t + 1), double(r - l - 2), double(b - t - 2)));

    // The guide picture over the whole panel.
    if (!m_baseImage.isEmpty())
        m_baseImage.draw(p, QRectF(0, 0, w + 1.0, h + 1.0));

    // The dot grid at x = 1, 1 + GridX, ... and y = 1, 1 + GridY, ..., only
    // over the exposed pixels (a zoomed surface is many thousand pixels wide).
    const QColor dot = gdi::toQColor(m_dotColor);
    if (m_showGrid && m_gridX >= 1 && m_gridY >= 1 && dot.isValid()) {
        const int64_t x0 = firstAtOrAfter(1, m_gridX, exposed.left());
        const int64_t y0 = firstAtOrAfter(1, m_gridY, exposed.top());
        const int64_t x1 = std::min<int64_t>(w, int64_t(exposed.right()) + 1);
        const int64_t y1 = std::min<int64_t>(h, int64_t(exposed.bottom()) + 1);
        if (x0 < x1 && y0 < y1) {
            p.setPen(QPen(dot, 1));
            std::vector<QPoint> row;
            for (int64_t x = x0; x < x1; x += m_gridX)
                row.emplace_back(int(x), 0);
            for (int64_t y = y0; y < y1; y += m_gridY) {
                for (QPoint& pt : row)
                    pt.setY(int(y));
                p.drawPoints(row.data(), int(row.size()));
            }
        }
    }
}

void TGridPanel::mousePressEvent(QMouseEvent* event)
{
    if (OnMouseDown)
        OnMouseDown(this, event);
    event->accept();
}

void TGridPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove)
        OnMouseMove(this, event);
    event->accept();
}

void TGridPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (OnMouseUp)
        OnMouseUp(this, event);
    event->accept();
}

void TGridPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (OnDblClick)
        OnDblClick(this, event);
    // The second press of a double click is a press as well.
    mousePressEvent(event);
}
