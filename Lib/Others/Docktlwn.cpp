// Tool windows: docking, dragging, floating and sizing.
#include "Docktlwn.h"

#include "platform/Gdi.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <algorithm>

// ---- geometry rules --------------------------------------------------------------

int dragHandleSize(TDragHandleStyle style, bool closeButtonWhenDocked)
{
    // A docked close button takes 14 pixels whatever the grip style is.
    if (closeButtonWhenDocked)
        return 14;
    switch (style) {
    case dhDouble:
        return 9;
    case dhSingle:
        return 6;
    case dhNone:
        break;
    }
    return 0;
}

// A resizable floating window gets a 4-pixel border, others 3.
int floatingBorderSize(bool resizable) { return resizable ? 4 : 3; }

QPoint dragOutlineTopLeft(const QPoint& p, const QSize& outline, const QPoint& grab, const QSize& startSize)
{
    // The grab point keeps its relative place when the outline changes size. For example, a start
    // width of 101 grabbed at x 50 with a 51-wide outline gives mulDiv(50, 50, 100) = 25, so the
    // outline starts 25 pixels left of the cursor.
    return QPoint(p.x() - gdi::mulDiv(outline.width() - 1, grab.x(), startSize.width() - 1),
                  p.y() - gdi::mulDiv(outline.height() - 1, grab.y(), startSize.height() - 1));
}

bool dockingTestHolds(const QPoint& p, const QSize& outline, const QPoint& grab, const QSize& startSize,
                      QRect dock, bool leftRight)
{
    const QRect would(dragOutlineTopLeft(p, outline, grab, startSize), outline);
    // A dock with no thickness gets one pixel, so an outline can still intersect it.
    if (leftRight && dock.width() == 0)
        dock.setWidth(1);
    else if (!leftRight && dock.height() == 0)
        dock.setHeight(1);
    // The tolerance is split by where the window was grabbed. Grabbed at its left edge, tx is 0,
    // so the cursor may be up to 32 pixels left of the dock but none right of it. The two sides
    // always add up to 32 across and 20 down.
    const int tx = gdi::mulDiv(32, grab.x(), startSize.width() - 1);
    const int ty = gdi::mulDiv(20, grab.y(), startSize.height() - 1);
    if (p.x() < dock.left() - (32 - tx) || p.x() > dock.right() + tx)
        return false;
    // Left and right docks also need the cursor within their own vertical span.
    if (leftRight && (p.y() < dock.top() || p.y() > dock.bottom()))
        return false;
    if (p.y() < dock.top() - (20 - ty) || p.y() > dock.bottom() + ty)
        return false;
    // Passing the cursor tests is not enough: the outline placed for this dock must also overlap
    // it.
    return would.intersects(dock);
}

QRect keepFloatingOutlineOnWorkArea(QRect r, const QRect& workArea, int border, int captionTop)
{
    const int m = border + 4;
    // The work area is shrunk by the border plus 4. An outline entirely past one side is pulled
    // back until its edge meets that side.
    const QRect wa = workArea.adjusted(m, m, -m, -m);
    if (r.bottom() < wa.top())
        r.moveBottom(wa.top());
    if (r.top() > wa.bottom())
        r.moveTop(wa.bottom());
    if (r.right() < wa.left())
        r.moveRight(wa.left());
    if (r.left() > wa.right())
        r.moveLeft(wa.right());
    // The top is then raised so that its top plus captionTop is at least 4 below the work area
    // top. For example, with captionTop 17 the top may be no higher than work area top minus 13.
    if (r.top() + captionTop < workArea.top() + 4)
        r.moveTop(workArea.top() + 4 - captionTop);
    return r;
}

QRect sizingRect(const QRect& start, TToolWindowSizeHandle h, const QPoint& delta, const QSize& minSize)
{
    // r and b are exclusive edges. Each moved edge stops where the size would fall under the
    // minimum; for example, 0..100 dragged by its left handle +90 with a minimum of 20 gives l =
    // 80.
    int l = start.left(), t = start.top(), r = start.left() + start.width(), b = start.top() + start.height();
    const bool left = h == twshLeft || h == twshTopLeft || h == twshBottomLeft;
    const bool right = h == twshRight || h == twshTopRight || h == twshBottomRight;
    const bool top = h == twshTop || h == twshTopLeft || h == twshTopRight;
    const bool bottom = h == twshBottom || h == twshBottomLeft || h == twshBottomRight;
    if (left)
        l = std::min(l + delta.x(), r - minSize.width());
    if (right)
        r = std::max(r + delta.x(), l + minSize.width());
    if (top)
        t = std::min(t + delta.y(), b - minSize.height());
    if (bottom)
        b = std::max(b + delta.y(), t + minSize.height());
    return QRect(l, t, r - l, b - t);
}

// The caption is tested first, with the close button a square at its right end. A window that is
// not resizable has no sizing zones. The right and bottom zones are one pixel thicker than the
// left and top ones.
ToolWindowHit floatingHitTest(const QPoint& p, const QSize& size, int border, int captionHeight, bool showCaption,
                              bool closeButton, bool resizable, bool cornerSizing)
{
    const int w = size.width(), h = size.height();
    if (showCaption) {
        const QRect caption(border, border, w - 2 * border, captionHeight - 1);
        if (caption.contains(p)) {
            const int side = captionHeight - 1;
            const QRect close(caption.right() + 1 - side, caption.top(), side, side);
            return closeButton && close.contains(p) ? ToolWindowHit::Close : ToolWindowHit::Client;
        }
    }
    if (!resizable)
        return ToolWindowHit::Client;
    if (cornerSizing) {
        // With corner sizing, a corner zone runs caption-height minus one plus the border along
        // each edge from the corner.
        const int c = captionHeight - 1 + border;
        if (p.x() < border)
            return p.y() < c ? ToolWindowHit::TopLeft : p.y() >= h - c ? ToolWindowHit::BottomLeft : ToolWindowHit::Left;
        if (p.x() >= w - (border + 1))
            return p.y() < c ? ToolWindowHit::TopRight : p.y() >= h - c ? ToolWindowHit::BottomRight
                                                                        : ToolWindowHit::Right;
        if (p.y() < border)
            return p.x() < c ? ToolWindowHit::TopLeft : p.x() >= w - c ? ToolWindowHit::TopRight : ToolWindowHit::Top;
        if (p.y() >= h - (border + 1))
            return p.x() < c ? ToolWindowHit::BottomLeft : p.x() >= w - c ? ToolWindowHit::BottomRight
                                                                          : ToolWindowHit::Bottom;
        return ToolWindowHit::Client;
    }
    if (p.y() < border)
        return ToolWindowHit::Top;
    if (p.y() >= h - (border + 1))
        return ToolWindowHit::Bottom;
    if (p.x() < border)
        return ToolWindowHit::Left;
    if (p.x() >= w - (border + 1))
        return ToolWindowHit::Right;
    return ToolWindowHit::Client;
}

QString fitCaption(const QString& caption, const std::function<bool(const QString&)>& fits)
{
    if (fits(caption))
        return caption;
    QString text = caption;
    while (true) {
        const QString shown = text + QStringLiteral("...");
        // Characters are dropped one at a time with "..." appended until the text fits. A caption
        // shorter than five characters gets the dots even if it still does not fit.
        if (fits(shown) || text.size() < 5)
            return shown;
        text.chop(1);
    }
}

namespace {

// The list is created on first use and deleted when it empties. hookProc returns at once while it
// is null.
QList<TCustomToolWindow*>* g_floatingList = nullptr;
int g_serial = 0;
// This stops hookProc from re-entering itself when the visibility changes it makes raise further
// hooks.
bool g_inHook = false;

void setFloatingListed(TCustomToolWindow* w, bool listed)
{
    if (listed) {
        if (!g_floatingList)
            g_floatingList = new QList<TCustomToolWindow*>;
        // A window is listed at most once.
        if (!g_floatingList->contains(w))
            g_floatingList->append(w);
    } else if (g_floatingList) {
        g_floatingList->removeAll(w);
        if (g_floatingList->isEmpty()) {
            delete g_floatingList;
            g_floatingList = nullptr;
        }
    }
}

// Only sizing hits map to a handle. Client, Close and any other hit give no value.
std::optional<TToolWindowSizeHandle> handleOf(ToolWindowHit hit)
{
    switch (hit) {
    case ToolWindowHit::Left: return twshLeft;
    case ToolWindowHit::Right: return twshRight;
    case ToolWindowHit::Top: return twshTop;
    case ToolWindowHit::TopLeft: return twshTopLeft;
    case ToolWindowHit::TopRight: return twshTopRight;
    case ToolWindowHit::Bottom: return twshBottom;
    case ToolWindowHit::BottomLeft: return twshBottomLeft;
    case ToolWindowHit::BottomRight: return twshBottomRight;
    default: return std::nullopt;
    }
}

QSize marginsSize(const QMargins& m) { return QSize(m.left() + m.right(), m.top() + m.bottom()); }

// The outline shown while a window is dragged or sized: a frame of
// half-tone checks in a window of its own above everything.
class DragOutline : public QWidget {
public:
    // The flags keep the outline above other windows without ever taking input, focus or
    // activation.
    DragOutline()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void showFrame(const QRect& r, int thickness)
    {
        // An empty rectangle hides the outline. dragTo passes one when the window may not float
        // and no dock accepts it.
        if (r.isEmpty()) {
            hide();
            return;
        }
        m_thickness = std::max(1, thickness);
        setGeometry(r);
        const QRect local(QPoint(0, 0), r.size());
        // The mask leaves only a frame of the given thickness. For example, 100x50 with thickness
        // 4 leaves a 92x42 hole.
        setMask(QRegion(local).subtracted(QRegion(local.adjusted(m_thickness, m_thickness, -m_thickness, -m_thickness))));
        show();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QImage checks(8, 8, QImage::Format_RGB32);
        // The brush is an 8x8 tile of pixels alternating black and white.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                checks.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        p.fillRect(rect(), QBrush(checks));
    }

private:
    int m_thickness = 1;
};

} // namespace

// ---- floating host -----------------------------------------------------------------

TFloatingWindowParent::TFloatingWindowParent(QWidget* parentForm, bool onTopOfAll)
    // A host on top of all forms belongs to the application, not to the form,
    // so it outlives the form it stands for.
    : QWidget(onTopOfAll ? nullptr : parentForm,
              Qt::Tool | Qt::FramelessWindowHint | (onTopOfAll ? Qt::WindowStaysOnTopHint : Qt::Widget)),
      m_parentForm(parentForm)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("DockFloatingWindowParent_%1").arg(quintptr(this) & 0xFFFFFFFFu, 8, 16, QLatin1Char('0')));
}

TFloatingWindowParent::~TFloatingWindowParent()
{
    // The window it holds goes with it and must not free it again.
    for (auto* w : findChildren<TCustomToolWindow*>(Qt::FindDirectChildrenOnly))
        if (w->m_host == this)
            w->m_host = nullptr;
}

void TFloatingWindowParent::setShouldShow(bool v)
{
    m_shouldShow = v;
    // The stored flag is kept even when the visibility already matches and nothing else is done.
    if (isVisible() == v)
        return;
    const bool wasActive = !v && isActiveWindow();
    setVisible(v);
    if (wasActive) {
        // The activation goes to another visible, enabled window, one that
        // does not stay on top preferred.
        QWidget* next = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Tooltip-type windows, such as the drag outline, are never handed the activation.
            if (w == this || !w->isVisible() || !w->isEnabled() || (w->windowFlags() & Qt::ToolTip) == Qt::ToolTip)
                continue;
            const bool onTop = w->windowFlags() & Qt::WindowStaysOnTopHint;
            if (!onTop) {
                next = w;
                break;
            }
            // The first stay-on-top window is kept as a fallback if no ordinary window turns up.
            if (!next)
                next = w;
        }
        if (next)
            next->activateWindow();
    }
}

void TFloatingWindowParent::closeEvent(QCloseEvent* e)
{
    // The desktop's close of the floating window (Alt+F4, the window
    // manager's close) closes the tool window it holds, as its own close
    // button does; the host follows its window's visibility.
    e->ignore();
    for (auto* w : findChildren<TCustomToolWindow*>(Qt::FindDirectChildrenOnly))
        w->closeWindow();
}

void TFloatingWindowParent::keyPressEvent(QKeyEvent* e)
{
    // Escape with no modifier hands activation and focus back to the form the host stands for.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && m_parentForm) {
        m_parentForm->activateWindow();
        m_parentForm->setFocus();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- tool window -----------------------------------------------------------------

TCustomToolWindow::TCustomToolWindow(QWidget* form, const QString& name) : QWidget(form), m_form(form)
{
    setObjectName(name);
    // Each window takes the next number from a process-wide counter.
    m_serial = ++g_serial;
    // The QWidget version is called directly, so the wanted visibility in m_visible and
    // OnVisibleChanged are left alone. Real showing waits for docking or floating.
    QWidget::setVisible(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    InstallHookProc(&TCustomToolWindow::hookProc,
                    hookBit(hpSendActivateApp) | hookBit(hpSendWindowPosChanged) | hookBit(hpPreDestroy), false);
}

TCustomToolWindow::~TCustomToolWindow()
{
    // A window destroyed in the middle of a drag, sizing or close press gives back the mouse, the
    // keyboard and the application filter.
    if (m_drag.active || m_drag.sizing || m_drag.closing)
        leaveCapture();
    UninstallHookProc(&TCustomToolWindow::hookProc);
    setFloatingListed(this, false);
    delete m_outline;
    // The window leaves both lists of its dock, and the dock re-lays out the rest.
    if (m_dockedTo) {
        m_dockedTo->m_visibleList.removeAll(this);
        m_dockedTo->m_memberList.removeAll(this);
        m_dockedTo->ArrangeToolbars();
    }
    if (m_lastDock && m_lastDock != m_dockedTo) {
        m_lastDock->m_visibleList.removeAll(this);
        m_lastDock->m_memberList.removeAll(this);
    }
    if (m_host) {
        TFloatingWindowParent* host = m_host;
        // The window detaches from its host first, because deleting the host would otherwise
        // delete this widget again as its child.
        QWidget::setParent(nullptr);
        delete host;
    }
}

void TCustomToolWindow::dockDestroyed(TDockBar* dock)
{
    // Every reference to the destroyed dock is dropped, and being docked to it ends.
    if (m_dockedTo == dock) {
        m_dockedTo = nullptr;
        m_docked = false;
    }
    if (m_lastDock == dock)
        m_lastDock = nullptr;
    if (m_defaultDock == dock)
        m_defaultDock = nullptr;
}

void TCustomToolWindow::setCaption(const QString& c)
{
    setWindowTitle(c);
    update();
}

void TCustomToolWindow::setCloseButton(bool v)
{
    m_closeButton = v;
    update();
}

void TCustomToolWindow::setCloseButtonWhenDocked(bool v)
{
    m_closeButtonWhenDocked = v;
    applyNonClient();
}

// A null dock means floating over the form.
void TCustomToolWindow::setDockedTo(TDockBar* dock) { SetParentEx(dock ? static_cast<QWidget*>(dock) : m_form.data()); }

void TCustomToolWindow::setDockPos(int v)
{
    m_dockPos = v;
    if (DockedTo())
        DockedTo()->ArrangeToolbars();
}

void TCustomToolWindow::setDockRow(int v)
{
    // A negative row would lie outside every row; the blank rows below a huge
    // one take no space.
    m_dockRow = std::max(0, v);
    if (DockedTo())
        DockedTo()->ArrangeToolbars();
}

void TCustomToolWindow::setDragHandleStyle(TDragHandleStyle s)
{
    m_dragHandleStyle = s;
    applyNonClient();
}

void TCustomToolWindow::setFloatingMode(TToolWindowFloatingMode m)
{
    m_floatingMode = m;
    // A host on top of all forms has no parent and carries the stay-on-top flag; others belong to
    // their form. setParent hides a widget, so the previous visibility is restored after it.
    if (m_host) {
        const bool shown = m_host->isVisible();
        Qt::WindowFlags flags = m_host->windowFlags();
        flags.setFlag(Qt::WindowStaysOnTopHint, m == fmOnTopOfAllForms);
        m_host->setParent(m == fmOnTopOfAllForms ? nullptr : m_host->parentForm(), flags);
        m_host->setVisible(shown);
    }
    updateVisibility();
}

void TCustomToolWindow::setFullSize(bool v)
{
    m_fullSize = v;
    ArrangeControls();
    if (DockedTo())
        DockedTo()->ArrangeToolbars();
}

void TCustomToolWindow::setHideWhenInactive(bool v)
{
    m_hideWhenInactive = v;
    updateVisibility();
}

void TCustomToolWindow::setLastDock(TDockBar* dock)
{
    // While UseLastDock is on and the window is docked, the current dock wins over the argument.
    if (m_useLastDock && DockedTo())
        dock = DockedTo();
    if (dock == m_lastDock)
        return;
    // The old last dock leaves the list unless it is the current parent, where the window still
    // belongs.
    if (m_lastDock && m_lastDock.data() != parentWidget())
        m_lastDock->ChangeDockList(false, this);
    m_lastDock = dock;
    if (dock) {
        // Setting a last dock turns UseLastDock on and registers the window with that dock.
        m_useLastDock = true;
        dock->ChangeDockList(true, this);
    }
}

void TCustomToolWindow::setShowCaption(bool v)
{
    m_showCaption = v;
    applyNonClient();
}

void TCustomToolWindow::setUseLastDock(bool v)
{
    m_useLastDock = v;
    if (v)
        setLastDock(DockedTo());
    else if (m_lastDock) {
        // Turning UseLastDock off unregisters from the remembered dock unless the window sits on
        // it.
        if (m_lastDock.data() != parentWidget())
            m_lastDock->ChangeDockList(false, this);
        m_lastDock = nullptr;
    }
}

void TCustomToolWindow::setVisible(bool visible)
{
    // m_visible is the wanted visibility. Whether the widget actually shows is decided by
    // updateVisibility, and the callback fires only on a real change.
    const bool changed = visible != m_visible;
    m_visible = visible;
    updateVisibility();
    if (changed && OnVisibleChanged)
        OnVisibleChanged(this);
}

void TCustomToolWindow::setWidgetShown(bool shown)
{
    // Calls that would not change the widget are skipped.
    if (QWidget::isHidden() == !shown)
        return;
    QWidget::setVisible(shown);
}

bool TCustomToolWindow::floatingShowing() const
{
    if (!m_visible || m_forceHidden > 0 || !m_host)
        return false;
    // A window on top of its parent form hides while the form is hidden or minimised.
    if (m_floatingMode == fmOnTopOfParentForm) {
        QWidget* form = m_host->parentForm();
        if (!form || !form->isVisible() || form->isMinimized())
            return false;
    }
    // With HideWhenInactive set, the window also hides while the application is inactive.
    if (m_hideWhenInactive && !ApplicationIsActive())
        return false;
    return true;
}

void TCustomToolWindow::updateVisibility()
{
    const bool shown = m_visible && m_forceHidden == 0;
    // A floating window shows its widget if wanted, while the host decides separately whether the
    // floating window appears. A window neither docked nor floating is kept hidden.
    if (Floating()) {
        setWidgetShown(shown);
        m_host->setShouldShow(floatingShowing());
    } else if (DockedTo()) {
        setWidgetShown(shown);
        DockedTo()->ToolbarVisibilityChanged(this, false);
    } else {
        setWidgetShown(false);
    }
}

void TCustomToolWindow::hookProc(THookProcCode code, QObject*, long long, long long)
{
    // Only activation and window-position hooks act. Pre-destroy notices and re-entrant calls
    // return at once.
    if (code == hpPreDestroy || g_inHook || !g_floatingList)
        return;
    // Activation changed or a window moved, was shown or hidden: the
    // floating windows follow their forms and the application's activity.
    g_inHook = true;
    // The loop runs over a copy, because showing or hiding hosts can change the floating list.
    const auto list = *g_floatingList;
    for (auto* w : list)
        if (w->m_host)
            w->m_host->setShouldShow(w->floatingShowing());
    g_inHook = false;
}

TDockType TCustomToolWindow::currentDockType() const { return GetDockTypeOf(DockedTo()); }

QMargins TCustomToolWindow::nonClientMargins(TDockType type) const
{
    return nonClientMarginsFor(type, type == dtNotDocked ? nullptr : DockedTo());
}

QMargins TCustomToolWindow::nonClientMarginsFor(TDockType type, const TDockBar* dock) const
{
    // Floating margins are the border on every side, plus the small caption height on top when a
    // caption is shown.
    if (type == dtNotDocked) {
        const int b = floatingBorderSize(resizable());
        return QMargins(b, b + (m_showCaption ? GetSmallCaptionHeight() : 0), b, b);
    }
    // Docked margins are 2 all round plus the drag handle on the leading side: the top in a
    // column, the left in a row. The handle counts only when there is no dock or the dock allows
    // dragging; for example, a row dock with dhDouble and no close button gives a left margin of
    // 11.
    const int handle = !dock || dock->AllowDrag() ? dragHandleSize(m_dragHandleStyle, m_closeButtonWhenDocked) : 0;
    if (type == dtLeftRight)
        return QMargins(2, 2 + handle, 2, 2);
    return QMargins(2 + handle, 2, 2, 2);
}

QMargins TCustomToolWindow::currentNonClientMargins() const
{
    if (Floating())
        return nonClientMargins(dtNotDocked);
    if (DockedTo())
        return nonClientMargins(currentDockType());
    return QMargins();
}

QRect TCustomToolWindow::dockedCloseButtonRect() const
{
    // The docked close button is 11x11, at the top right in a column and the top left in a row.
    if (currentDockType() == dtLeftRight)
        return QRect(width() - 2 - 9 - 2, 3, 11, 11).translated(0, 0);
    return QRect(3, 2, 11, 11);
}

QRect TCustomToolWindow::floatingCloseButtonRect() const
{
    const int b = floatingBorderSize(resizable());
    const int side = GetSmallCaptionHeight() - 1;
    // The floating close button is a square of caption height minus one inside the top-right
    // border, the same square floatingHitTest tests.
    return QRect(width() - b - side, b, side, side);
}

void TCustomToolWindow::applyNonClient()
{
    // Margin changes alter the client area, so the controls are re-laid out and the frame
    // repainted.
    setContentsMargins(currentNonClientMargins());
    ArrangeControls();
    update();
}

void TCustomToolWindow::BeginUpdate() { ++m_disableArrange; }

void TCustomToolWindow::EndUpdate()
{
    // A surplus EndUpdate does not push the counter below zero. A deferred arrangement runs once
    // the last EndUpdate arrives.
    if (m_disableArrange > 0)
        --m_disableArrange;
    if (m_disableArrange == 0 && m_arrangeNeeded)
        ArrangeControls();
}

void TCustomToolWindow::SizeChanging(int, int) {}

void TCustomToolWindow::ArrangeControls()
{
    // While updates are held or the window is neither docked nor floating, the arrangement is only
    // marked as needed for EndUpdate.
    if (m_disableArrange > 0 || (!DockedTo() && !Floating())) {
        m_arrangeNeeded = true;
        return;
    }
    m_arrangeNeeded = false;
    TDockBar* dock = DockedTo();
    QSize client = OrderControls(true, m_lastDockType, dock);
    const QMargins m = currentNonClientMargins();
    if (dock) {
        const bool leftRight = currentDockType() == dtLeftRight;
        dock->BuildRowInfo();
        const int rowSize = dock->GetRowSize(m_dockRow, this);
        // Across the dock the window is at least as thick as its row.
        if (leftRight)
            client.setWidth(std::max(client.width(), rowSize));
        else
            client.setHeight(std::max(client.height(), rowSize));
        // A full-size window stretches along the whole dock less its own margins.
        if (m_fullSize) {
            if (leftRight)
                client.setHeight(dock->dockLength() - m.top() - m.bottom());
            else
                client.setWidth(dock->dockLength() - m.left() - m.right());
        }
    }
    // Negative client sizes count as 0.
    const QSize outer = client.expandedTo(QSize(0, 0)) + marginsSize(m);
    // An unchanged size returns early, which also spares the dock a re-arrangement.
    if (outer == size())
        return;
    // m_updatingBounds keeps moveEvent from firing OnMove for this internal resize.
    ++m_updatingBounds;
    resize(outer);
    --m_updatingBounds;
    if (Floating())
        m_host->resize(outer);
    if (dock)
        dock->ArrangeToolbars();
}

void TCustomToolWindow::placeHost()
{
    if (!m_host)
        return;
    // The host takes the floating position and the window sits at the host's origin.
    m_host->setGeometry(QRect(m_floatingPos, size()));
    move(0, 0);
}

void TCustomToolWindow::MoveOnScreen(bool onlyIfFullyOffscreen)
{
    if (!Floating())
        return;
    const QRect bounds(m_floatingPos, size());
    // With onlyIfFullyOffscreen set, the window is moved only when it is off screen entirely.
    const QRect r = moveRectOnScreen(bounds, GetRectOfMonitorContaining(bounds), onlyIfFullyOffscreen);
    if (r != bounds) {
        m_floatingPos = r.topLeft();
        placeHost();
    }
}

void TCustomToolWindow::SetParentEx(QWidget* newParent)
{
    // A null parent means floating over the form.
    if (!newParent)
        newParent = m_form;
    TDockBar* newDock = qobject_cast<TDockBar*>(newParent);
    // The new parent must be a dock or a top-level window. Anything else throws
    // DockInvalidOperation.
    if (!newDock && !(newParent && newParent->isWindow()))
        throw DockInvalidOperation(dockmsg::ToolWindowParent);
    QWidget* realParent = newDock;
    TFloatingWindowParent* host = nullptr;
    if (!newDock) {
        m_form = newParent;
        // The current host is reused when it already belongs to this form. Otherwise a new one is
        // made with the current floating mode.
        if (m_host && m_host->parentForm() == newParent)
            host = m_host;
        else
            host = new TFloatingWindowParent(newParent, m_floatingMode == fmOnTopOfAllForms);
        realParent = host;
    }
    TDockBar* oldDock = DockedTo();
    // When the parent is unchanged, only the docked state and the floating list are brought in
    // line, and no callbacks fire.
    if (realParent == parentWidget()) {
        m_docked = newDock != nullptr;
        m_dockedTo = newDock;
        setFloatingListed(this, !newDock);
        return;
    }

    if (OnDockChanging)
        OnDockChanging(this);
    if (OnDockChangingEx)
        OnDockChangingEx(this, newDock);
    if (OnRecreating)
        OnRecreating(this);
    // The window is forced hidden and its moves are muted while it changes parent. Both docks hold
    // their layouts, and every counter is unwound in reverse order below.
    ++m_forceHidden;
    ++m_disableOnMove;
    updateVisibility();
    if (oldDock)
        oldDock->BeginUpdate();
    if (newDock)
        newDock->BeginUpdate();
    ++m_updatingBounds;
    DockChangingHidden(newDock);
    // For a dock of another orientation, the controls are first re-laid out for it.
    if (newDock && GetDockTypeOf(newDock) != m_lastDockType)
        OrderControls(true, m_lastDockType, newDock);
    BeginUpdate();
    if (oldDock) {
        // With UseLastDock the old dock keeps the window in its list, to dock back later.
        if (!m_useLastDock)
            oldDock->ChangeDockList(false, this);
        oldDock->ToolbarVisibilityChanged(this, true);
    }
    // The old host is remembered only if it currently holds the window. It is deleted later, and
    // not when reused.
    TFloatingWindowParent* oldHost = parentWidget() == m_host ? m_host.data() : nullptr;
    QWidget::setParent(realParent);
    // QWidget::setParent leaves a widget hidden. The real visibility is settled by
    // updateVisibility once everything is in place.
    QWidget::setVisible(false);
    m_docked = newDock != nullptr;
    m_dockedTo = newDock;
    if (oldHost && oldHost != host)
        oldHost->deleteLater();
    m_host = host;
    if (newDock) {
        if (m_useLastDock)
            setLastDock(newDock);
        else
            newDock->ChangeDockList(true, this);
    }
    setFloatingListed(this, !newDock);
    --m_updatingBounds;
    setContentsMargins(currentNonClientMargins());
    EndUpdate();
    // The new dock type is recorded for later OrderControls calls, and the arrangement held off
    // above then runs.
    m_lastDockType = GetDockTypeOf(newDock);
    m_lastDockTypeSet = true;
    ArrangeControls();
    if (host)
        placeHost();
    --m_disableOnMove;
    --m_forceHidden;
    if (newDock)
        newDock->EndUpdate();
    if (oldDock)
        oldDock->EndUpdate();
    updateVisibility();
    update();
    if (OnMove)
        OnMove(this);
    if (OnRecreated)
        OnRecreated(this);
    if (OnDockChanged)
        OnDockChanged(this);
}

void TCustomToolWindow::DockChangingHidden(TDockBar* newDock)
{
    if (OnDockChangingHidden)
        OnDockChangingHidden(this, newDock);
}

void TCustomToolWindow::AddDockForm(QWidget* form)
{
    // A form is listed at most once.
    if (form && !m_dockForms.contains(form))
        m_dockForms.append(form);
}

void TCustomToolWindow::RemoveDockForm(QWidget* form) { m_dockForms.removeAll(form); }

// ---- position data ------------------------------------------------------------

void TCustomToolWindow::ReadPositionData(const ReadIntProc&, const ReadStringProc&) {}
void TCustomToolWindow::DoneReadingPositionData(const ReadIntProc&, const ReadStringProc&) {}
void TCustomToolWindow::WritePositionData(const WriteIntProc&, const WriteStringProc&) {}

// ---- dragging ------------------------------------------------------------------

std::vector<TDockBar*> TCustomToolWindow::candidateDocks() const
{
    std::vector<TDockBar*> docks;
    // A window that may neither float nor change docks can only drop back onto its current dock.
    if (m_dockMode == dmCannotFloatOrChangeDocks) {
        if (DockedTo())
            docks.push_back(DockedTo());
        return docks;
    }
    // Within each container its top docks, then bottom, left and right ones,
    // then the other children, each searched in turn.
    std::function<void(QWidget*)> walk = [&](QWidget* container) {
        const auto children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (TDockPosition pos : {dpTop, dpBottom, dpLeft, dpRight})
            for (auto* c : children)
                if (auto* d = qobject_cast<TDockBar*>(c); d && d->Position() == pos) {
                    // A dock is offered only if it is visible, allows dragging and its side is in
                    // the dockable mask. Its children are searched either way.
                    if (d->isVisible() && d->AllowDrag() && (m_dockableTo & dockableBit(pos)))
                        docks.push_back(d);
                    walk(d);
                }
        // The walk descends into plain child widgets and skips docks, which were already walked,
        // as well as tool windows, floating hosts and top-level widgets.
        for (auto* c : children)
            if (!qobject_cast<TDockBar*>(c) && !qobject_cast<TCustomToolWindow*>(c) &&
                !qobject_cast<TFloatingWindowParent*>(c) && !c->isWindow())
                walk(c);
    };
    if (m_form)
        walk(m_form);
    // Then the extra forms, in the application's order of windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != m_form && m_dockForms.contains(w))
            walk(w);
    return docks;
}

void TCustomToolWindow::showOutline(const QRect& r, int thickness)
{
    // The stored outline is what endMoving and endSizing later act on.
    m_drag.outline = r;
    if (!m_outline)
        m_outline = new DragOutline;
    static_cast<DragOutline*>(m_outline)->showFrame(r, thickness);
}

void TCustomToolWindow::beginMoving(const QPoint& globalPos, Qt::KeyboardModifiers mods)
{
    m_drag = DragState{};
    m_drag.active = true;
    // The grab point is relative to the window's top-left, which dragOutlineTopLeft rescales for
    // each outline size.
    m_drag.grab = globalPos - mapToGlobal(QPoint(0, 0));
    m_drag.startSize = size();
    // Holding Ctrl at the start of a drag prevents docking. keyPressEvent and keyReleaseEvent
    // switch it later.
    m_drag.preventDocking = mods & Qt::ControlModifier;
    m_drag.canFloat = m_dockMode == dmCanFloat;
    m_drag.lastCursor = globalPos;
    // The floating size and each candidate's size are measured once, up front. Measuring calls
    // leave the controls in place.
    const QSize floatClient = OrderControls(false, m_lastDockType, nullptr);
    m_drag.floatSize = floatClient + marginsSize(nonClientMarginsFor(dtNotDocked, nullptr));
    for (TDockBar* d : candidateDocks()) {
        QSize s;
        // The dock the window is on already uses the window's real size.
        if (d == DockedTo())
            s = size();
        else
            s = OrderControls(false, m_lastDockType, d) + marginsSize(nonClientMarginsFor(GetDockTypeOf(d), d));
        m_drag.candidates.push_back({d, s});
    }
    // Pending paints are flushed before the capture loop starts.
    ProcessPaintMessages();
    enterCapture();
}

void TCustomToolWindow::dragTo(const QPoint& globalPos)
{
    QPoint p = globalPos;
    m_drag.lastCursor = p;
    m_drag.target = nullptr;
    QSize targetSize;
    if (!m_drag.preventDocking) {
        // Candidates are tried in candidateDocks order. The first one whose test holds and that
        // OnRequestDock does not veto becomes the target.
        for (const auto& c : m_drag.candidates) {
            const QRect dockRect(c.dock->mapToGlobal(QPoint(0, 0)), c.dock->size());
            if (!dockingTestHolds(p, c.size, m_drag.grab, m_drag.startSize, dockRect,
                                  GetDockTypeOf(c.dock) == dtLeftRight))
                continue;
            bool accept = true;
            if (c.dock->OnRequestDock)
                c.dock->OnRequestDock(c.dock, this, accept);
            if (accept) {
                m_drag.target = c.dock;
                targetSize = c.size;
                break;
            }
        }
    }
    QRect r;
    int thickness = 1;
    if (m_drag.target) {
        r = QRect(dragOutlineTopLeft(p, targetSize, m_drag.grab, m_drag.startSize), targetSize);
    } else {
        // Without a target the cursor is clamped to its monitor's work area and the floating
        // outline is kept on it. The frame is then drawn as thick as the floating border.
        const QRect wa = GetRectOfMonitorContainingPoint(p);
        p.setX(std::clamp(p.x(), wa.left(), wa.right()));
        p.setY(std::clamp(p.y(), wa.top(), wa.bottom()));
        const int border = floatingBorderSize(resizable());
        r = QRect(dragOutlineTopLeft(p, m_drag.floatSize, m_drag.grab, m_drag.startSize), m_drag.floatSize);
        r = keepFloatingOutlineOnWorkArea(r, wa, border, nonClientMarginsFor(dtNotDocked, nullptr).top());
        thickness = border;
    }
    // A window that may not float and has no target shows no outline and a forbidden cursor.
    // endMoving then does nothing.
    if (!m_drag.canFloat && !m_drag.target) {
        r = QRect();
        setCursor(Qt::ForbiddenCursor);
    } else {
        unsetCursor();
    }
    showOutline(r, thickness);
}

void TCustomToolWindow::endMoving(bool accept)
{
    leaveCapture();
    unsetCursor();
    // The outline and target are read before the drag state is reset.
    const QRect outline = m_drag.outline;
    TDockBar* target = m_drag.target;
    m_drag = DragState{};
    if (m_outline)
        m_outline->hide();
    if (!accept || outline.isEmpty())
        return;
    if (target) {
        // The outline's top-left is taken in the target's content coordinates.
        const QPoint local = target->mapFromGlobal(outline.topLeft()) - target->contentsRect().topLeft();
        const bool leftRight = GetDockTypeOf(target) == dtLeftRight;
        // across is the outline's centre across the dock. For example, a local y of 10 and a
        // height of 26 give 23.
        const int across = leftRight ? (2 * local.x() + outline.width()) / 2 : (2 * local.y() + outline.height()) / 2;
        bool before = false;
        target->BuildRowInfo();
        int row = target->GetRowOf(across, before);
        // A drop before a row opens a new row there. A full-size window that would share its row
        // with others gets a new row after it instead.
        if (before) {
            target->InsertRowBefore(row);
        } else if (m_fullSize && target->GetNumberOfToolbarsOnRow(row, this) > 0) {
            ++row;
            target->InsertRowBefore(row);
        }
        m_dockRow = row;
        m_dockPos = leftRight ? local.y() : local.x();
        SetParentEx(target);
        target->ArrangeToolbars(true);
    } else {
        m_floatingPos = outline.topLeft();
        // A drop away from every dock floats a docked window, or just moves the host of one
        // already floating.
        if (!Floating()) {
            SetParentEx(m_form);
        } else {
            placeHost();
        }
    }
    MoveOnScreen(true);
}

// ---- mouse capture of the drag, sizing and close-button loops ---------------------

void TCustomToolWindow::enterCapture()
{
    // The modal and popup widgets present at the start are kept, so captureLost notices new ones.
    m_drag.modalAtStart = QApplication::activeModalWidget();
    m_drag.popupAtStart = QApplication::activePopupWidget();
    grabMouse();
    grabKeyboard();
    // An application-wide filter lets every event check whether the capture was lost.
    qApp->installEventFilter(this);
}

void TCustomToolWindow::leaveCapture()
{
    qApp->removeEventFilter(this);
    // Mouse and keyboard are released only while this window still holds them.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    if (QWidget::keyboardGrabber() == this)
        releaseKeyboard();
}

void TCustomToolWindow::cancelLoop()
{
    // Each loop ends the way Escape would end it, with nothing applied.
    if (m_drag.active) {
        endMoving(false);
    } else if (m_drag.sizing) {
        endSizing(false);
    } else if (m_drag.closing) {
        leaveCapture();
        m_drag = DragState{};
    }
    update();
}

bool TCustomToolWindow::captureLost() const
{
    // The mouse went to another window of the program, a menu or a dialog
    // came up, or the window is no longer shown.
    return QWidget::mouseGrabber() != this || QApplication::activePopupWidget() != m_drag.popupAtStart ||
           QApplication::activeModalWidget() != m_drag.modalAtStart || !isVisible();
}

bool TCustomToolWindow::eventFilter(QObject* watched, QEvent* e)
{
    if ((m_drag.active || m_drag.sizing || m_drag.closing) && captureLost())
        cancelLoop(); // as Escape does
    return QWidget::eventFilter(watched, e);
}

void TCustomToolWindow::beginSizing(const QPoint& globalPos, TToolWindowSizeHandle handle)
{
    m_drag = DragState{};
    m_drag.sizing = true;
    m_drag.handle = handle;
    m_drag.startCursor = globalPos;
    m_drag.lastCursor = globalPos;
    // Sizing starts from the floating outline. Only floating windows hit-test sizing handles.
    m_drag.startRect = QRect(m_floatingPos, size());
    ResizeBegin(handle);
    ProcessPaintMessages();
    enterCapture();
}

void TCustomToolWindow::endSizing(bool accept)
{
    leaveCapture();
    const QRect outline = m_drag.outline;
    m_drag = DragState{};
    if (m_outline)
        m_outline->hide();
    // The subclass learns whether the sizing is applied before its state is used, which clears a
    // toolbar's sizer.
    ResizeEnd(accept && !outline.isEmpty());
    if (!accept || outline.isEmpty())
        return;
    // Updates are held and the pending arrangement is cleared, so the new size is not overwritten
    // when EndUpdate runs. SizeChanging lets a subclass take its client size from the outer size
    // first.
    BeginUpdate();
    m_floatingPos = outline.topLeft();
    SizeChanging(outline.width(), outline.height());
    ++m_updatingBounds;
    resize(outline.size());
    --m_updatingBounds;
    m_arrangeNeeded = false;
    EndUpdate();
    placeHost();
    MoveOnScreen(true);
}

void TCustomToolWindow::clickedWhileFloating()
{
    // Only a floating window reacts to a click this way.
    if (!Floating())
        return;
    // A click brings a floating window to the top without taking the
    // activation from its form, which it activates instead.
    m_host->raise();
    if (m_activateParent && m_host->parentForm())
        m_host->parentForm()->activateWindow();
}

void TCustomToolWindow::mousePressEvent(QMouseEvent* e)
{
    if (m_drag.active || m_drag.sizing || m_drag.closing) {
        // Another press ends the drag without effect.
        cancelLoop();
        return;
    }
    // A press with any button raises a floating window, but only the left button goes on.
    clickedWhileFloating();
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint p = e->position().toPoint();
    ToolWindowHit hit = ToolWindowHit::Client;
    if (Floating()) {
        hit = floatingHitTest(p, size(), floatingBorderSize(resizable()), GetSmallCaptionHeight(), m_showCaption,
                              m_closeButton, resizable(), cornerSizing());
    } else if (DockedTo()) {
        // Docked, only a press outside the contents area can hit the close button, and only when
        // the dock allows dragging.
        if (!contentsRect().contains(p) && m_closeButtonWhenDocked && DockedTo()->AllowDrag() &&
            dockedCloseButtonRect().contains(p))
            hit = ToolWindowHit::Close;
    } else {
        return;
    }
    // Pressing the close button starts its own capture loop with the button drawn pushed. The
    // click happens on release.
    if (hit == ToolWindowHit::Close) {
        m_drag = DragState{};
        m_drag.closing = true;
        m_drag.closePushed = true;
        enterCapture();
        update();
        return;
    }
    if (auto handle = handleOf(hit)) {
        beginSizing(e->globalPosition().toPoint(), *handle);
        return;
    }
    // A press on a visible child that is not transparent belongs to that child, so no drag starts.
    if (QWidget* child = childAt(p); child && child->isVisible() && !childTransparent(child))
        return;
    if (DockedTo() && !DockedTo()->AllowDrag())
        return;
    beginMoving(e->globalPosition().toPoint(), e->modifiers());
}

void TCustomToolWindow::mouseMoveEvent(QMouseEvent* e)
{
    QPoint g = e->globalPosition().toPoint();
    if (m_drag.active) {
        dragTo(g);
    } else if (m_drag.sizing) {
        // The cursor is held to the work area only on a single-monitor system.
        if (confinesCursorWhileSizing() && !UsingMultipleMonitors()) {
            // The cursor stays on the work area while sizing.
            const QRect wa = GetRectOfMonitorContainingPoint(g);
            const QPoint clamped(std::clamp(g.x(), wa.left(), wa.right()), std::clamp(g.y(), wa.top(), wa.bottom()));
            if (clamped != g) {
                QCursor::setPos(clamped);
                g = clamped;
            }
        }
        // Events that do not move the cursor are skipped.
        if (g == m_drag.lastCursor)
            return;
        m_drag.lastCursor = g;
        const QSize minOuter = GetMinimumSize() + marginsSize(currentNonClientMargins());
        QRect r = sizingRect(m_drag.startRect, m_drag.handle, g - m_drag.startCursor, minOuter);
        // ResizeTrack may replace the outline, which is how a toolbar snaps to its measured sizes.
        ResizeTrack(r, g);
        showOutline(r, floatingBorderSize(resizable()));
    } else if (m_drag.closing) {
        // The pushed look follows whether the cursor is over the button, and the window repaints
        // only when that changes.
        const QRect button = Floating() ? floatingCloseButtonRect() : dockedCloseButtonRect();
        const bool inside = button.contains(e->position().toPoint());
        if (inside != m_drag.closePushed) {
            m_drag.closePushed = inside;
            update();
        }
    }
}

void TCustomToolWindow::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (m_drag.active) {
        endMoving(true);
    } else if (m_drag.sizing) {
        endSizing(true);
    } else if (m_drag.closing) {
        const QRect button = Floating() ? floatingCloseButtonRect() : dockedCloseButtonRect();
        const bool inside = button.contains(e->position().toPoint());
        leaveCapture();
        m_drag = DragState{};
        update();
        // The window closes only if the button is released over it.
        if (inside)
            closeWindow();
    }
}

void TCustomToolWindow::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double-click comes only as the double-click: it
    // hands the activation back as a press does, before the floating host
    // that the press may have activated goes away.
    clickedWhileFloating();
    if (e->button() != Qt::LeftButton)
        return;
    cancelLoop();
    if (Floating()) {
        // A double-click while floating docks to the last dock, or else to the default dock at row
        // 0 with position -8. With neither, the window stays floating.
        if (m_lastDock) {
            SetParentEx(m_lastDock);
        } else if (m_defaultDock) {
            m_dockRow = 0;
            m_dockPos = -8;
            SetParentEx(m_defaultDock);
        }
    } else if (DockedTo() && m_dockMode == dmCanFloat && DockedTo()->AllowDrag()) {
        SetParentEx(m_form);
        MoveOnScreen(true);
        // The new floating host does not keep the activation either.
        clickedWhileFloating();
    }
}

void TCustomToolWindow::keyPressEvent(QKeyEvent* e)
{
    // While dragging or sizing, Escape cancels and every other key is swallowed.
    if (m_drag.active || m_drag.sizing) {
        if (e->key() == Qt::Key_Escape) {
            if (m_drag.active)
                endMoving(false);
            else
                endSizing(false);
            return;
        }
        // Pressing Ctrl during a drag re-runs dragTo at the last cursor, so docking stops at once.
        if (e->key() == Qt::Key_Control && m_drag.active) {
            m_drag.preventDocking = true;
            dragTo(m_drag.lastCursor);
        }
        return;
    }
    QWidget::keyPressEvent(e);
}

void TCustomToolWindow::keyReleaseEvent(QKeyEvent* e)
{
    // Releasing Ctrl during a drag re-runs dragTo at the last cursor, so docking comes back
    // without a mouse move.
    if (m_drag.active && e->key() == Qt::Key_Control) {
        m_drag.preventDocking = false;
        dragTo(m_drag.lastCursor);
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void TCustomToolWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The floating host follows the window's size.
    if (Floating() && m_host && m_host->size() != size())
        m_host->resize(size());
    if (OnResize)
        OnResize(this);
}

void TCustomToolWindow::contextMenuEvent(QContextMenuEvent* e)
{
    // Right clicks during a drag, sizing or close-button press are swallowed.
    if (m_popupMenu && !m_drag.active && !m_drag.sizing && !m_drag.closing) {
        m_popupMenu->popup(e->globalPos());
        e->accept();
        return;
    }
    QWidget::contextMenuEvent(e);
}

void TCustomToolWindow::dragEnterEvent(QDragEnterEvent* e) { dragMoveEvent(e); }

void TCustomToolWindow::dragMoveEvent(QDragMoveEvent* e)
{
    bool accept = false;
    // Without OnDragOver nothing is accepted. The handler starts with accept set to true and may
    // clear it.
    if (OnDragOver) {
        accept = true;
        const QPoint p = e->position().toPoint();
        OnDragOver(this, e->mimeData(), p.x(), p.y(), accept);
    }
    if (accept)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TCustomToolWindow::dropEvent(QDropEvent* e)
{
    // Drops are refused when there is no OnDragDrop handler.
    if (!OnDragDrop) {
        e->ignore();
        return;
    }
    const QPoint p = e->position().toPoint();
    OnDragDrop(this, e->mimeData(), p.x(), p.y());
    e->acceptProposedAction();
}

void TCustomToolWindow::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    // OnMove stays quiet while the window moves itself, during a parent change or an internal
    // resize.
    if (m_disableOnMove == 0 && m_updatingBounds == 0 && OnMove)
        OnMove(this);
}

bool TCustomToolWindow::event(QEvent* e)
{
    if (e->type() == QEvent::Close) {
        // A close request hides the window through closeWindow and does not destroy it.
        closeWindow();
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void TCustomToolWindow::closeWindow()
{
    cancelLoop();
    // A window already hidden gets no second OnClose.
    if (!m_visible)
        return;
    setVisible(false);
    if (OnClose)
        OnClose(this);
}

// ---- painting ----------------------------------------------------------------

namespace {
void raisedFrame(QPainter& p, const QRect& r, const QPalette& pal)
{
    // Light on the top and left and dark on the bottom and right give a raised edge.
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

void closeGlyph(QPainter& p, const QRect& r, bool pushed, const QPalette& pal)
{
    p.fillRect(r, pal.color(QPalette::Button));
    if (pushed) {
        p.setPen(pal.color(QPalette::Dark));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    } else {
        raisedFrame(p, r, pal);
    }
    // A pushed button is drawn flat with its cross shifted by one pixel.
    const QRect g = r.adjusted(3, 3, -4, -4).translated(pushed ? 1 : 0, pushed ? 1 : 0);
    p.setPen(QPen(pal.color(QPalette::ButtonText), 1.5));
    p.drawLine(g.topLeft(), g.bottomRight());
    p.drawLine(g.topRight(), g.bottomLeft());
}
} // namespace

void TCustomToolWindow::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    // Only the part asked for is painted.
    const QRegion update = e->region().translated(mapToGlobal(QPoint(0, 0)));
    SelectNCUpdateRgn(this, p, &update);
    const QPalette pal = palette();
    TDockBar* dock = DockedTo();
    // A dock set to share its background paints it behind the toolbar, offset by the toolbar's
    // position. Otherwise the toolbar is filled with the button colour.
    if (dock && dock->BackgroundOnToolbars() && !dock->Background().isNull())
        dock->paintBackground(p, rect(), pos());
    else
        p.fillRect(rect(), pal.color(QPalette::Button));
    if (dock) {
        raisedFrame(p, rect().adjusted(0, 0, -1, -1), pal);
        raisedFrame(p, rect().adjusted(1, 1, -2, -2), pal);
        if (dock->AllowDrag()) {
            const bool leftRight = currentDockType() == dtLeftRight;
            const int handle = dragHandleSize(m_dragHandleStyle, m_closeButtonWhenDocked);
            // dhDouble draws two grip bars, dhSingle one and dhNone none.
            const int bars = m_dragHandleStyle == dhDouble ? 2 : m_dragHandleStyle == dhSingle ? 1 : 0;
            const int start = m_closeButtonWhenDocked ? 14 : 2;
            for (int i = 0; i < bars; ++i) {
                // Grip bars are 3 pixels apart. A close button pushes them 5 further in, so
                // dhDouble puts them at 2 and 5 without it and at 7 and 10 with it.
                const int at = 2 + (m_closeButtonWhenDocked ? handle - 9 : 0) + i * 3;
                const QRect bar = leftRight ? QRect(start, at, width() - start - 3, 3)
                                            : QRect(at, start, 3, height() - start - 3);
                raisedFrame(p, bar, pal);
            }
            if (m_closeButtonWhenDocked)
                closeGlyph(p, dockedCloseButtonRect(), m_drag.closing && m_drag.closePushed, pal);
        }
        return;
    }
    if (!Floating())
        return;
    const int b = floatingBorderSize(resizable());
    raisedFrame(p, rect().adjusted(0, 0, -1, -1), pal);
    raisedFrame(p, rect().adjusted(1, 1, -2, -2), pal);
    if (!m_showCaption)
        return;
    const int ch = GetSmallCaptionHeight();
    const QRect bar(b, b, width() - 2 * b, ch - 1);
    // With HideWhenInactive the caption always looks active, because the window is hidden whenever
    // the application is not.
    const bool active = !m_hideWhenInactive ? ApplicationIsActive() : true;
    p.fillRect(bar, pal.color(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    p.setFont(f);
    const QFontMetrics fm(f);
    // The text area stops short of the close button.
    QRect textRect = bar.adjusted(2, 0, -(m_closeButton ? ch : 0), 0);
    const QString text = fitCaption(windowTitle(), [&](const QString& t) { return fm.horizontalAdvance(t) <= textRect.width(); });
    p.setPen(pal.color(active ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText));
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    if (m_closeButton)
        closeGlyph(p, floatingCloseButtonRect(), m_drag.closing && m_drag.closePushed, pal);
}

// ---- resizable tool window ------------------------------------------------------

TToolWindow::TToolWindow(QWidget* form, const QString& name) : TCustomToolWindow(form, name)
{
    // A new window starts at 32x32.
    resize(32, 32);
}

void TToolWindow::setClientArea(int w, int h)
{
    m_clientWidth = w;
    m_clientHeight = h;
    ArrangeControls();
}

void TToolWindow::setClientAreaWidth(int w) { setClientArea(w, m_clientHeight); }
void TToolWindow::setClientAreaHeight(int h) { setClientArea(m_clientWidth, h); }

void TToolWindow::setResizable(bool v)
{
    m_resizable = v;
    applyNonClient();
}

// The bar size is the client thickness across the dock.
int TToolWindow::GetBarSize(TDockType type) const { return type == dtLeftRight ? m_clientWidth : m_clientHeight; }

QSize TToolWindow::GetMinimumSize() const { return QSize(m_minClientWidth, m_minClientHeight); }

// The client size is fixed, so there are no controls to lay out and the arguments are ignored.
QSize TToolWindow::OrderControls(bool, TDockType, TDockBar*) { return QSize(m_clientWidth, m_clientHeight); }

void TToolWindow::SizeChanging(int newWidth, int newHeight)
{
    const QMargins m = currentNonClientMargins();
    // The client size is the new outer size less the current margins. endSizing calls this before
    // it resizes.
    m_clientWidth = newWidth - m.left() - m.right();
    m_clientHeight = newHeight - m.top() - m.bottom();
}

void TToolWindow::ReadPositionData(const ReadIntProc& readInt, const ReadStringProc& readString)
{
    TCustomToolWindow::ReadPositionData(readInt, readString);
    // Only a resizable window restores its client size.
    if (!m_resizable)
        return;
    const QString name = objectName();
    // Bounded by the largest window size the system tracks, so a damaged
    // value cannot make a window that no screen can hold.
    constexpr int largest = 32767 - 64;
    const int w = std::clamp(readInt(name, QStringLiteral("ClientWidth"), m_clientWidth), 0, largest);
    const int h = std::clamp(readInt(name, QStringLiteral("ClientHeight"), m_clientHeight), 0, largest);
    setClientArea(w, h);
}

void TToolWindow::WritePositionData(const WriteIntProc& writeInt, const WriteStringProc& writeString)
{
    TCustomToolWindow::WritePositionData(writeInt, writeString);
    writeInt(objectName(), QStringLiteral("ClientWidth"), m_clientWidth);
    writeInt(objectName(), QStringLiteral("ClientHeight"), m_clientHeight);
}

QMenu* TCustomToolWindow::PopupMenu() const { return m_popupMenu; }
void TCustomToolWindow::setPopupMenu(QMenu* m) { m_popupMenu = m; }

bool TCustomToolWindow::focusNextPrevChild(bool next)
{
    QWidget* from = QApplication::focusWidget();
    if (!from || !isAncestorOf(from))
        return QWidget::focusNextPrevChild(next);
    // Tabbing moves only among visible, enabled descendants of this window that take tab focus and
    // have no focus proxy, wrapping around the chain.
    for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // Nothing else here takes the focus: a control that is going away lets
    // go of it, and no other window gets it.
    if (!from->isVisible() || !from->isEnabled())
        from->clearFocus();
    return true;
}
