/*
 * Provides a selection handle for controls on a parent widget. It is a sibling of the selected
 * controls, sized to the union of the frames around them, and paints small squares at each
 * control's corners, and at the edge midpoints when only one control is selected. A left press
 * over a control starts a drag; mouse moves then show a QRubberBand of the rectangle ModifiedRect
 * proposes with grid snapping, and the release applies it through SetBounds, which refits every
 * control with SizedWith. Presses and releases elsewhere pass to the widget beneath via
 * ForwardMessage. Members are held as guarded pointers and leave the selection on deletion; with
 * none left the handle is hidden and disabled.
 */
#include "Handles.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRubberBand>
#include <algorithm>
#include <cmath>

namespace {

// A frame reaches kBorder pixels left of and above its control and kExtra minus kBorder, 3, pixels
// right of and below it: a control at (10, 10) of 20 x 30 gets the frame (8, 8) of 25 x 35.
constexpr int kBorder = 2;       // the frame reaches this far left of and above a control
constexpr int kExtra = 5;        // frame width (height) minus the control's width (height)
constexpr int kSquare = 5;       // size of a square
constexpr int kMinFrame = kExtra + 1;  // smallest frame: a control of 1 x 1
constexpr int kIdleSize = 24;

// A control's rectangle widened by 2 pixels on every side.
QRect widened(const QWidget* c)
{
    // This rectangle lies inside the frame, one pixel short on the right and bottom; the squares
    // are painted on it and presses are tested against it.
    return QRect(c->x() - kBorder, c->y() - kBorder, c->width() + 2 * kBorder, c->height() + 2 * kBorder);
}

Qt::CursorShape cursorFor(TDragStyle s)
{
    switch (s) {
    case dsSizeTopLeft:
    case dsSizeBottomRight: return Qt::SizeFDiagCursor;
    case dsSizeTopRight:
    case dsSizeBottomLeft: return Qt::SizeBDiagCursor;
    case dsSizeTop:
    case dsSizeBottom: return Qt::SizeVerCursor;
    case dsSizeLeft:
    case dsSizeRight: return Qt::SizeHorCursor;
    case dsMove: break;
    }
    return Qt::ArrowCursor;
}

// The same mouse event at another position of the same widget.
QMouseEvent movedTo(const QMouseEvent* e, QPoint pt)
{
    // Scene and global positions shift by the same delta as the local one.
    const QPointF delta = QPointF(pt) - e->position();
    return QMouseEvent(e->type(), QPointF(pt), e->scenePosition() + delta, e->globalPosition() + delta,
                       e->button(), e->buttons(), e->modifiers(), e->pointingDevice());
}

} // namespace

QRect FrameAround(const QRect& r)
{
    // A negative width or height counts as zero.
    return QRect(r.left() - kBorder, r.top() - kBorder, std::max(0, r.width()) + kExtra,
                 std::max(0, r.height()) + kExtra);
}

// Each control keeps its offset from the frame's top-left and gains the frame's change in size,
// never going below 1 pixel. Example: control (10, 10, 20 x 30) in frame (8, 8, 25 x 35) resized
// to (18, 8, 35 x 35) becomes (20, 10, 30 x 30).
QRect SizedWith(const QRect& r, const QRect& from, const QRect& to)
{
    return QRect(r.left() - from.left() + to.left(), r.top() - from.top() + to.top(),
                 std::max(1, std::max(0, r.width()) - from.width() + to.width()),
                 std::max(1, std::max(0, r.height()) - from.height() + to.height()));
}

TStretchHandle::TStretchHandle(QWidget* owner)
    : QWidget(owner)
{
    // Idle means small, hidden and disabled until Attach. Mouse tracking lets hover moves set the
    // resize cursor with no button held.
    resize(kIdleSize, kIdleSize);
    hide();
    setEnabled(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // While detached the handle has no parent; it still goes with its owner.
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { delete this; });
}

TStretchHandle::~TStretchHandle()
{
    // A handle destroyed while grabbing the mouse gives the grab back.
    releaseCapture();
}

std::vector<QWidget*> TStretchHandle::attached() const
{
    std::vector<QWidget*> out;
    out.reserve(m_children.size());
    // Controls deleted meanwhile are null pointers and are skipped, so indices and counts cover
    // live controls only.
    for (const auto& c : m_children)
        if (c)
            out.push_back(c.data());
    return out;
}

void TStretchHandle::prune()
{
    m_children.erase(std::remove_if(m_children.begin(), m_children.end(),
                                    [](const QPointer<QWidget>& c) { return c.isNull(); }),
                     m_children.end());
}

int TStretchHandle::IndexOf(QWidget* control) const
{
    const auto list = attached();
    const auto it = std::find(list.begin(), list.end(), control);
    return (control && it != list.end()) ? int(it - list.begin()) : -1;
}

int TStretchHandle::GetChildCount() const
{
    return int(attached().size());
}

QWidget* TStretchHandle::GetChildControl(int index) const
{
    const auto list = attached();
    if (index < 0 || index >= int(list.size()))
        return nullptr;
    return list[size_t(index)];
}

QRect TStretchHandle::unionFrame() const
{
    QRect u;
    // A null rectangle starts the union, so with no controls the result is null.
    for (QWidget* c : attached())
        u = u.isNull() ? FrameAround(c->geometry()) : u.united(FrameAround(c->geometry()));
    return u;
}

void TStretchHandle::setFrame(const QRect& r)
{
    setGeometry(r);
}

void TStretchHandle::Attach(QWidget* control)
{
    if (!control || control == this)
        return;
    if (control->isWindow())
        throw EBadChild("Handles can not be attached to a Form!");
    prune();
    if (IndexOf(control) >= 0)
        return;
    // Every member shares one parent: a control under another parent clears the current selection
    // first.
    if (!m_children.empty() && control->parentWidget() != parentWidget())
        Detach();

    if (!m_children.empty()) {
        // Grows the current frame over the new control. The frame's inner right edge is x + width
        // - 3, since frames reach 3 pixels past their control. Example: frame (8, 8, 25 x 35) plus
        // a control at (50, 10) of 10 x 10 gives (8, 8, 55 x 35).
        const int left = std::min(x(), control->x() - kBorder);
        const int top = std::min(y(), control->y() - kBorder);
        const int width = std::max(x() + this->width() - 3, control->x() + control->width()) - left + 3;
        const int height = std::max(y() + this->height() - 3, control->y() + control->height()) - top + 3;
        setFrame(QRect(left, top, width, height));
    } else {
        // The first control moves the handle into that control's parent, so both use the same
        // coordinates.
        if (parentWidget() != control->parentWidget())
            setParent(control->parentWidget());
        clearRubberBand();
        setEnabled(true);
        setFrame(FrameAround(control->geometry()));
        show();
    }

    m_children.emplace_back(control);
    connect(control, &QObject::destroyed, this, [this, control] {
        // A control deleted while attached leaves the selection.
        m_children.erase(std::remove_if(m_children.begin(), m_children.end(),
                                        [control](const QPointer<QWidget>& c) {
                                            return c.isNull() || c.data() == control;
                                        }),
                         m_children.end());
        // When the last control goes, the handle turns idle, hidden and disabled, but keeps its
        // parent.
        if (m_children.empty()) {
            m_locked = false;
            m_dragging = false;
            clearRubberBand();
            releaseCapture();
            hide();
            setEnabled(false);
        } else {
            UpdateBounds();
        }
    });
    // A new selection starts in move mode until a hover picks another style.
    m_dragStyle = dsMove;
    raise();
    // Take the mouse only while a button is held: attaching from a press on
    // an object lets the drag that follows reach the handle, while attaching
    // from a menu command leaves the mouse alone.
    if (QGuiApplication::mouseButtons() != Qt::NoButton && isVisible())
        grabMouse();
    takeFocus();
    update();
}

void TStretchHandle::becomeIdle()
{
    m_locked = false;
    m_dragging = false;
    releaseCapture();
    clearRubberBand();
    setEnabled(false);
    hide();
    // The handle leaves the parent's children; the constructor's connection to the owner still
    // deletes it.
    setParent(nullptr);
}

void TStretchHandle::Detach()
{
    // Only the destroyed connections to this handle are cut, so deleting a former member later
    // does not run the removal lambda.
    for (QWidget* c : attached())
        disconnect(c, &QObject::destroyed, this, nullptr);
    m_children.clear();
    resize(kIdleSize, kIdleSize);
    becomeIdle();
}

void TStretchHandle::ReleaseChild(QWidget* control)
{
    if (control) {
        const auto it = std::find(m_children.begin(), m_children.end(), control);
        if (it != m_children.end()) {
            disconnect(control, &QObject::destroyed, this, nullptr);
            m_children.erase(it);
        }
    }
    // A null control only prunes and refits.
    prune();
    if (!m_children.empty()) {
        setFrame(unionFrame());
        update();
    } else {
        becomeIdle();
    }
}

void TStretchHandle::UpdateBounds()
{
    if (attached().empty())
        return;
    setFrame(unionFrame());
    update();
}

void TStretchHandle::BringToFront()
{
    if (!IsAttached() || m_locked)
        return;
    for (QWidget* c : attached())
        c->raise();
    // The handle is raised after the controls so it stays above them.
    raise();
    takeFocus();
}

void TStretchHandle::SendToBack()
{
    if (!IsAttached() || m_locked)
        return;
    for (QWidget* c : attached())
        c->lower();
    // The handle itself stays on top of the lowered controls.
    raise();
    takeFocus();
}

void TStretchHandle::SetBounds(int left, int top, int width, int height)
{
    // A locked handle ignores bounds changes.
    if (m_locked)
        return;
    // Maps each control from the old frame to the new one with SizedWith. When a member's size was
    // held at the 1-pixel floor, the requested frame no longer fits the members and is replaced by
    // their union.
    const QRect old = geometry();
    const QRect frame(left, top, width, height);
    bool clamped = false;
    for (QWidget* c : attached()) {
        const QRect now = SizedWith(c->geometry(), old, frame);
        // Shrinking a group never makes a member vanish.
        if (now.size() != c->size() - old.size() + frame.size())
            clamped = true;
        c->setGeometry(now);
    }
    setFrame(frame);
    if (clamped)
        setFrame(unionFrame());
    update();
}

void TStretchHandle::SetPrimaryColor(gdi::COLORREF c)
{
    m_color = c;
    update();
}

void TStretchHandle::SetSecondaryColor(gdi::COLORREF c)
{
    m_secondaryColor = c;
    update();
}

void TStretchHandle::SetColors(gdi::COLORREF primary, gdi::COLORREF secondary)
{
    m_color = primary;
    m_secondaryColor = secondary;
    update();
}

void TStretchHandle::SetLocked(bool v)
{
    m_locked = v;
}

void TStretchHandle::SetGridX(int v)
{
    // Grid steps are kept between 1 and 32 pixels.
    m_gridX = std::clamp(v, 1, 32);
}

void TStretchHandle::SetGridY(int v)
{
    m_gridY = std::clamp(v, 1, 32);
}

void TStretchHandle::SetSnapToGrid(bool v)
{
    // Turning snapping on sets an 8-pixel grid on both axes; turning it off sets a 1-pixel grid,
    // which snaps nothing.
    m_gridX = m_gridY = v ? 8 : 1;
}

QRect TStretchHandle::ModifiedRect(TDragStyle style, const QRect& frame, int dx, int dy, int gridX, int gridY)
{
    gridX = std::max(gridX, 1);
    gridY = std::max(gridY, 1);
    // Snapping truncates toward zero: with a grid of 8, 17 becomes 16 and -3 becomes 0.
    const auto gx = [gridX](int v) { return v / gridX * gridX; };
    const auto gy = [gridY](int v) { return v / gridY * gridY; };

    // Work on the rectangle of the control inside the frame, so that the
    // edges that move land on the grid and a drag of n pixels moves an edge
    // by n pixels when there is no grid.
    const int l = frame.x() + kBorder;
    const int t = frame.y() + kBorder;
    const int w = frame.width() - kExtra;
    const int h = frame.height() - kExtra;
    const int r = l + w;
    const int b = t + h;
    int nl = l, nt = t, nw = w, nh = h;
    bool leftMoves = false, topMoves = false;

    // A moving left or top edge is snapped while the opposite edge stays put, so the size is
    // worked out from it; a moving right or bottom edge snaps the size instead.
    switch (style) {
    case dsMove:
        nl = gx(l + dx);
        nt = gy(t + dy);
        break;
    case dsSizeTopLeft:
        nl = gx(l + dx); nw = r - nl; leftMoves = true;
        nt = gy(t + dy); nh = b - nt; topMoves = true;
        break;
    case dsSizeTopRight:
        nt = gy(t + dy); nh = b - nt; topMoves = true;
        nw = gx(w + dx);
        break;
    case dsSizeBottomLeft:
        nl = gx(l + dx); nw = r - nl; leftMoves = true;
        nh = gy(h + dy);
        break;
    case dsSizeBottomRight:
        nw = gx(w + dx);
        nh = gy(h + dy);
        break;
    case dsSizeTop:
        nt = gy(t + dy); nh = b - nt; topMoves = true;
        break;
    case dsSizeLeft:
        nl = gx(l + dx); nw = r - nl; leftMoves = true;
        break;
    case dsSizeBottom:
        nh = gy(h + dy);
        break;
    case dsSizeRight:
        nw = gx(w + dx);
        break;
    }

    QRect out(nl - kBorder, nt - kBorder, nw + kExtra, nh + kExtra);
    // Never smaller than a 1 x 1 control; an edge dragged past the opposite
    // one stops there.
    if (out.width() < kMinFrame) {
        // Example: dsSizeLeft with right edge r = 30 dragged to l + dx = 40 gives a frame width of
        // -5; the frame is set to 6 pixels at 27, so the control is 1 pixel wide and ends at 30.
        if (leftMoves)
            out.moveLeft(r + kExtra - kBorder - kMinFrame);
        out.setWidth(kMinFrame);
    }
    if (out.height() < kMinFrame) {
        if (topMoves)
            out.moveTop(b + kExtra - kBorder - kMinFrame);
        out.setHeight(kMinFrame);
    }
    return out;
}

TDragStyle TStretchHandle::HitTest(int x, int y, int w, int h)
{
    // Later tests override earlier ones: corners lie within 6 pixels of both edges, edge midpoints
    // within 4 along the edge and 6 across it, and the midpoints win. In a 10 x 10 frame, (5, 0)
    // matches top-left and top-right but ends as dsSizeTop.
    const double X = x, Y = y, W = w, H = h;
    TDragStyle s = dsMove;
    if (std::abs(X) < 6 && std::abs(Y) < 6) s = dsSizeTopLeft;
    if (std::abs(X - W) < 6 && std::abs(Y - H) < 6) s = dsSizeBottomRight;
    if (std::abs(X - W) < 6 && std::abs(Y) < 6) s = dsSizeTopRight;
    if (std::abs(X) < 6 && std::abs(Y - H) < 6) s = dsSizeBottomLeft;
    if (std::abs(X - W / 2) < 4 && std::abs(Y) < 6) s = dsSizeTop;
    if (std::abs(X - W / 2) < 4 && std::abs(Y - H) < 6) s = dsSizeBottom;
    if (std::abs(Y - H / 2) < 4 && std::abs(X) < 6) s = dsSizeLeft;
    if (std::abs(Y - H / 2) < 4 && std::abs(X - W) < 6) s = dsSizeRight;
    return s;
}

QPoint TStretchHandle::clampToParent(QPoint pt) const
{
    const QWidget* p = parentWidget();
    if (!p)
        return pt;
    // pt is in handle coordinates; it is adjusted so that its position in the parent stays within
    // the parent's rectangle.
    if (x() + pt.x() < 0)
        pt.setX(-x());
    else if (x() + pt.x() > p->width())
        pt.setX(p->width() - x());
    if (y() + pt.y() < 0)
        pt.setY(-y());
    else if (y() + pt.y() > p->height())
        pt.setY(p->height() - y());
    return pt;
}

void TStretchHandle::clearRubberBand()
{
    if (m_rubberBandWidget)
        m_rubberBandWidget->hide();
    m_rubberBand = QRect(0, 0, 0, 0);
}

void TStretchHandle::showRubberBand(const QPoint& pt)
{
    // The proposed rectangle comes from the drag distance exactly as the release will apply it.
    const QRect r = ModifiedRect(m_dragStyle, geometry(), pt.x() - m_dragStart.x(), pt.y() - m_dragStart.y(),
                                 m_gridX, m_gridY);
    m_rubberBand = r;
    QWidget* p = parentWidget();
    if (!p)
        return;
    if (!m_rubberBandWidget) {
        // A window of its own, like a rectangle drawn on the screen: it is no
        // control of the parent and takes no input.
        m_rubberBandWidget = std::make_unique<QRubberBand>(QRubberBand::Rectangle, nullptr);
        m_rubberBandWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_rubberBandWidget->setWindowFlag(Qt::WindowTransparentForInput);
    }
    // The band runs round the control's rectangle inside the frame.
    const QRect band(r.x() + kBorder, r.y() + kBorder, r.width() - kExtra, r.height() - kExtra);
    // A top-level band needs global coordinates, so the parent maps the rectangle onto the screen.
    m_rubberBandWidget->setGeometry(QRect(p->mapToGlobal(band.topLeft()), band.size()));
    m_rubberBandWidget->show();
}

void TStretchHandle::hideRubberBand()
{
    clearRubberBand();
    if (QWidget* p = parentWidget())
        p->update();
    update();
}

void TStretchHandle::takeFocus()
{
    // A hidden or disabled handle does not take focus.
    if (isVisible() && isEnabled())
        setFocus(Qt::OtherFocusReason);
}

void TStretchHandle::releaseCapture()
{
    // Releases only a grab this handle holds, leaving another widget's grab alone.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

void TStretchHandle::paintEvent(QPaintEvent*)
{
    const auto list = attached();
    if (list.empty())
        return;
    QPainter p(this);
    // One control is drawn in the primary colour and a group in the secondary one; when the
    // conversion yields no valid colour nothing is drawn.
    const QColor color = gdi::toQColor(list.size() == 1 ? m_color : m_secondaryColor);
    if (!color.isValid())
        return;
    const auto square = [&](int left, int top) { p.fillRect(QRect(left, top, kSquare, kSquare), color); };
    for (QWidget* c : list) {
        const QRect r = widened(c).translated(-x(), -y());
        const int L = r.x(), T = r.y(), R = r.x() + r.width(), B = r.y() + r.height();
        square(L, T);
        square(R - kSquare, T);
        square(L, B - kSquare);
        square(R - kSquare, B - kSquare);
        // Edge-middle squares are drawn only for a single control, matching the resize styles
        // offered then; mx - 2 centres the 5-pixel square.
        if (list.size() == 1) {
            const int mx = L + (R - L) / 2;
            square(mx - 2, T);
            square(mx - 2, B - kSquare);
            const int my = T + (B - T) / 2;
            square(L, my - 2);
            square(R - kSquare, my - 2);
        }
    }
}

void TStretchHandle::mousePressEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    // Presses are tested in the parent's coordinates against each control's widened rectangle.
    const QPoint inParent = pt + pos();
    if (event->button() == Qt::LeftButton)
        m_clicked = true;
    bool over = false;
    for (QWidget* c : attached())
        over = over || widened(c).contains(inParent);
    event->accept();
    // Only a left press on an unlocked handle starts a drag; a press outside every control goes to
    // whatever lies beneath.
    if (over) {
        if (event->button() == Qt::LeftButton && !m_locked) {
            m_dragStart = pt;
            m_dragging = true;
        }
        if (OnMouseDown)
            OnMouseDown(this, event);
    } else {
        unsetCursor();
        ForwardMessage(fmMouseDown, event->button(), event->buttons(), event->modifiers(), inParent);
    }
}

void TStretchHandle::mouseMoveEvent(QMouseEvent* event)
{
    QPoint pt = event->position().toPoint();
    const bool leftHeld = event->buttons().testFlag(Qt::LeftButton);
    // A left button held before any drag began, as when Attach grabbed the mouse during a press on
    // a control, starts the drag at this point.
    if (leftHeld && !m_dragging && !m_locked) {
        m_dragStart = pt;
        m_dragging = true;
        if (OnMouseMove)
            OnMouseMove(this, event);
        return;
    }
    if (!leftHeld)
        releaseCapture();

    TDragStyle style = dsMove;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    // Resizing is offered only for one control; a group can only be moved.
    if (GetChildCount() == 1) {
        style = HitTest(pt.x(), pt.y(), width(), height());
        cursor = cursorFor(style);
    }
    if (m_locked)
        cursor = Qt::ForbiddenCursor;

    if (m_dragging) {
        pt = clampToParent(pt);
        if (m_dragStyle == dsMove)
            cursor = m_dragCursor;
        setCursor(cursor);
        showRubberBand(pt);
    } else {
        // The style is picked while hovering and stays fixed for the whole drag.
        m_dragStyle = style;
        setCursor(cursor);
    }
    if (OnMouseMove) {
        // While dragging, the handler sees the clamped position.
        QMouseEvent e = movedTo(event, pt);
        OnMouseMove(this, &e);
    }
}

void TStretchHandle::mouseReleaseEvent(QMouseEvent* event)
{
    QPoint pt = event->position().toPoint();
    if (event->buttons() == Qt::NoButton)
        releaseCapture();
    if (event->button() == Qt::LeftButton && m_clicked) {
        m_clicked = false;
        if (rect().contains(pt) && OnClick) {
            // OnClick may delete the handle; the guarded pointer keeps the method from touching it
            // afterwards.
            QPointer<TStretchHandle> self(this);
            OnClick(this);
            if (!self)
                return;
        }
    }
    event->accept();
    if (m_dragging && event->button() == Qt::LeftButton) {
        pt = clampToParent(pt);
        // A release at the press point changes nothing.
        if (pt != m_dragStart) {
            update();
            const QRect r = ModifiedRect(m_dragStyle, geometry(), pt.x() - m_dragStart.x(),
                                         pt.y() - m_dragStart.y(), m_gridX, m_gridY);
            SetBounds(r.x(), r.y(), r.width(), r.height());
        }
        hideRubberBand();
        takeFocus();
        m_dragging = false;
        unsetCursor();
        releaseCapture();
        if (OnMouseUp) {
            QMouseEvent e = movedTo(event, pt);
            OnMouseUp(this, &e);
        }
    } else {
        // Any other release goes to the control beneath, in parent coordinates.
        ForwardMessage(fmMouseUp, event->button(), event->buttons(), event->modifiers(), pt + pos());
    }
}

void TStretchHandle::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (OnDblClick) {
        QPointer<TStretchHandle> self(this);
        OnDblClick(this, event);
        if (!self)
            return;
    }
    // The second press of a double click is a press as well.
    mousePressEvent(event);
}

void TStretchHandle::keyPressEvent(QKeyEvent* event)
{
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    default: break;
    }
    const bool arrow = dx != 0 || dy != 0;
    QPointer<TStretchHandle> self(this);
    // An arrow key moves the whole selection one pixel with no grid, and OnKeyMove gets each
    // control's geometry from before the move, in attached order.
    if (arrow && !m_locked && IsAttached()) {
        std::vector<QRect> old;
        for (QWidget* c : attached())
            old.push_back(c->geometry());
        SetBounds(x() + dx, y() + dy, width(), height());
        if (OnKeyMove)
            OnKeyMove(this, old);
        if (!self)
            return;
    }
    // Other keys go on to the parent unless a handler takes them.
    if (arrow)
        event->accept();
    else
        event->ignore();
    if (OnKeyDown) {
        OnKeyDown(this, event);
        if (!self)
            return;
    }
    // OnKeyPress runs only for keys that produce text.
    if (OnKeyPress && !event->text().isEmpty())
        OnKeyPress(this, event);
}

void TStretchHandle::keyReleaseEvent(QKeyEvent* event)
{
    // Key releases go on to the parent as well.
    event->ignore();
    if (OnKeyUp)
        OnKeyUp(this, event);
}

void TStretchHandle::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_popupMenu) {
        m_popupMenu->popup(event->globalPos());
        event->accept();
    } else {
        event->ignore();
    }
}

void TStretchHandle::ForwardMessage(TForwardMessage kind, Qt::MouseButton button, Qt::MouseButtons buttons,
                                    Qt::KeyboardModifiers shift, QPoint parentPt)
{
    QWidget* p = parentWidget();
    if (!p)
        return;
    // The control beneath: the topmost visible child of the parent, other
    // than a handle, whose bounds hold the point; else the parent itself.
    QWidget* target = nullptr;
    // Children are scanned from the last one, the topmost in stacking order, since raise() moves a
    // widget to the end of its parent's child list.
    const QObjectList& kids = p->children();
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
        auto* w = qobject_cast<QWidget*>(*it);
        if (!w || w->isWindow() || !w->isVisible() || qobject_cast<TStretchHandle*>(w)
            || w->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        if (w->geometry().contains(parentPt)) {
            target = w;
            break;
        }
    }
    QPoint local = parentPt;
    if (target) {
        local = parentPt - target->pos();
        // childAt finds the deepest visible child under the point, which then gets the event in
        // its own coordinates.
        if (QWidget* inner = target->childAt(local)) {
            local = inner->mapFrom(target, local);
            target = inner;
        }
    } else {
        target = p;
    }
    const QEvent::Type type = kind == fmMouseDown ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease;
    // The window and global positions are mapped from the same local point, so the event agrees in
    // all three coordinate systems.
    QMouseEvent ev(type, QPointF(local), QPointF(target->mapTo(target->window(), local)),
                   QPointF(target->mapToGlobal(local)), button, buttons, shift);
    QCoreApplication::sendEvent(target, &ev);
}
