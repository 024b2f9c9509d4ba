// Toolbars and separators.
#include "Docktlbr.h"

#include <QChildEvent>
#include <QPainter>
#include <algorithm>

// ---- line layout ---------------------------------------------------------------

ToolbarLineLayout layoutToolbarLine(std::vector<ToolbarLayoutItem>& items, TDockType type, int wrapWidth,
                                    int barSize, int rowSize)
{
    // The layout runs in two passes: it first splits the items into groups, then places the groups
    // along a line, moving to a new line while floating when a group or a control passes the wrap
    // limit. Item bounds are written back into items, and the result carries the client size plus
    // one etched-line entry for each line that follows a group ending in a separator.
    ToolbarLineLayout out;
    // Floating is the only type that wraps and the only one with inner margins. A floating layout
    // is never a column, because leftRight needs dtLeftRight.
    const bool floating = type == dtNotDocked;
    const bool leftRight = type == dtLeftRight;
    // Floating margins are 2 before and 1 after across the line, and 4 at both ends along it. A
    // docked layout uses no margins, because the caller adds its own non-client margins.
    const int startAcross = floating ? 2 : 0, endAcross = floating ? 1 : 0;
    const int startAlong = floating ? 4 : 0, endAlong = floating ? 4 : 0;
    // INT_MAX means no wrapping. It is kept when docked or when wrapWidth is 0.
    int limit = INT_MAX;
    if (floating && wrapWidth != 0) {
        int widest = 0;
        for (const auto& it : items)
            if (!it.separator)
                widest = std::max(widest, it.size.width());
        // The limit is raised to the widest control plus both 4-pixel along margins, so any single
        // control fits on a fresh line. For example, wrapWidth 50 with a widest control of 60
        // gives a limit of 68.
        limit = std::max(wrapWidth, widest + 8);
    }
    // Groups: a separator ends the group it belongs to.
    struct Group {
        // count includes the group's trailing separator. width and height sum only the
        // non-separators, so the fit test for a whole group ignores the gap that closes it.
        int first = 0, count = 0, width = 0, height = 0;
    };
    std::vector<Group> groups;
    for (int i = 0; i < int(items.size()); ++i) {
        // A group starts at the first item and after each separator. For A, B, sep, C this gives
        // {first 0, count 3} and {first 3, count 1}. items[i - 1] is read only once groups is
        // non-empty, so i is at least 1 there.
        if (groups.empty() || items[i - 1].separator)
            groups.push_back({i, 0, 0, 0});
        Group& g = groups.back();
        ++g.count;
        if (!items[i].separator) {
            g.width += items[i].size.width();
            g.height += items[i].size.height();
        }
    }
    // line is the across offset of the current line and x the along position. extent is the
    // farthest along position reached. extentBeforeSep is the extent just before the last
    // separator, so that separator's gap can be dropped if it ends up closing a line.
    int line = startAcross, x = startAlong, extent = x, extentBeforeSep = x;
    // This is set when a control broke its group over two lines. The next group then starts a
    // fresh line even if it would fit.
    bool lineEndedInside = false;
    for (int gi = 0; gi < int(groups.size()); ++gi) {
        const Group& g = groups[gi];
        const int length = leftRight ? g.height : g.width;
        // A group that does not fit whole moves to a new line. The long long sum keeps x + length
        // from overflowing when limit is INT_MAX. For the first group prev is null, so only x is
        // reset and no extra line is added.
        if (floating && (lineEndedInside || (long long)x + length + endAlong > limit)) {
            x = startAlong;
            const Group* prev = gi > 0 ? &groups[gi - 1] : nullptr;
            // A break between groups adds 6 pixels beyond barSize. paintEvent draws the etched
            // line in that gap.
            if (prev && prev->count > 0)
                line += barSize + 6;
            // The separator that closed the previous line collapses to zero width, and extent
            // rolls back to before it, so its gap neither shows nor widens the toolbar. The new
            // line's offset is recorded with the separator's blank flag so paintEvent can draw or
            // skip the line.
            if (prev && prev->count > 0 && items[prev->first + prev->count - 1].separator) {
                ToolbarLayoutItem& sep = items[prev->first + prev->count - 1];
                extent = extentBeforeSep;
                sep.bounds.setWidth(0);
                out.lineSeparators.push_back({line, sep.blank});
            }
        }
        lineEndedInside = false;
        // This makes a line start count towards the width even when the group adds nothing past
        // it.
        extent = std::max(extent, x);
        for (int i = g.first; i < g.first + g.count; ++i) {
            ToolbarLayoutItem& it = items[i];
            // Separators take sizeVert in a column and sizeHorz in a row. Other controls take
            // their height or width along the line.
            const int len = it.separator ? (leftRight ? it.sizeVert : it.sizeHorz)
                                         : (leftRight ? it.size.height() : it.size.width());
            // A control that still does not fit breaks inside its group. The line advances by
            // barSize only, with no 6-pixel gap and no etched line, and a separator never triggers
            // this break.
            if (floating && !it.separator && (long long)x + len + endAlong > limit) {
                x = startAlong;
                line += barSize;
                lineEndedInside = true;
            }
            // Separators fill the whole row thickness, while other controls are centred across it.
            // For example, rowSize 28 and height 22 give a top of line + 3; a column does the same
            // with widths.
            if (!leftRight) {
                it.bounds = it.separator ? QRect(x, line, it.sizeHorz, rowSize)
                                         : QRect(x, line + (rowSize - it.size.height()) / 2, it.size.width(),
                                                 it.size.height());
            } else {
                it.bounds = it.separator ? QRect(line, x, rowSize, it.sizeVert)
                                         : QRect(line + (rowSize - it.size.width()) / 2, x, it.size.width(),
                                                 it.size.height());
            }
            it.placed = true;
            if (it.separator)
                extentBeforeSep = extent;
            x += len;
            extent = std::max(extent, x);
        }
    }
    // An empty toolbar is still given 8 pixels along. Floating, that makes along 4 + 8 + 4 = 16.
    if (groups.empty())
        extent += 8;
    // Example, docked in a row with one 23x22 control and a barSize of 22: along is 23 and across
    // is 0 + 22 + 0, so the client size is 23x22. For columns the two are swapped.
    const int along = extent + endAlong, across = line + barSize + endAcross;
    out.clientSize = leftRight ? QSize(across, along) : QSize(along, across);
    return out;
}

// The search probes wrap widths downwards from one pixel under the single-line width. A probe is
// recorded only when the measured width equals it exactly, and it jumps straight to any narrower
// width the measure returns.
std::vector<QSize> toolbarFloatingSizes(const std::function<QSize(int)>& measure, int barSize)
{
    std::vector<QSize> sizes;
    // Wrap width 0 means no wrapping, so the first entry is the single-line size.
    const QSize single = measure(0);
    sizes.push_back(single);
    int w = single.width() - 1;
    while (w >= barSize + 8) {
        const QSize r = measure(w);
        // A result wider than asked for means the layout cannot get narrower, because the limit
        // was raised to the widest control plus 8. The search ends there.
        if (r.width() > w)
            break;
        if (r.width() == w) {
            if (std::find(sizes.begin(), sizes.end(), r) == sizes.end()) {
                // Of two consecutive sizes with the same height only the later, narrower one is
                // kept. The size count check keeps the single-line entry from being replaced.
                if (sizes.size() >= 2 && sizes.back().height() == r.height())
                    sizes.pop_back();
                sizes.push_back(r);
            }
            --w;
        } else {
            // Jumping to the narrower width skips the probes in between. For example, measure(99)
            // returning 80 sets w to 80, and measure(80) then returns exactly 80 and is recorded.
            w = r.width();
        }
    }
    return sizes;
}

// ---- sizing ---------------------------------------------------------------------

ToolbarSizer::ToolbarSizer(std::vector<QSize> sizes, TToolWindowSizeHandle handle, const QRect& start,
                           int leftNonClient)
    : m_sizes(std::move(sizes)), m_handle(handle), m_start(start), m_leftNonClient(leftNonClient)
{
    // The single-line size: the widest for the side handles, the lowest
    // for the top and bottom ones.
    m_singleLine = m_sizes.empty() ? start.size() : m_sizes.front();
    // Starting from front, a later size replaces the current choice only if it is strictly wider
    // (side handles) or strictly lower (top and bottom handles), so the first of equal candidates
    // wins.
    for (const QSize& s : m_sizes)
        if (horizontal() ? s.width() > m_singleLine.width() : s.height() < m_singleLine.height())
            m_singleLine = s;
    QList<QSize> list(m_sizes.begin(), m_sizes.end());
    // The sizes are ordered by the dragged dimension, largest first. track relies on front being
    // the largest and back the smallest.
    ListSortEx(list, [this](const QSize& a, const QSize& b) { return dim(b) - dim(a); });
    m_sizes.assign(list.begin(), list.end());
    // The snap distance stays below the gap to the neighbouring sizes.
    const int cur = dim(start.size());
    for (int i = 0; i < int(m_sizes.size()); ++i) {
        if (m_sizes[i] != start.size())
            continue;
        for (int n : {i - 1, i + 1})
            if (n >= 0 && n < int(m_sizes.size()))
                m_snap = std::min(m_snap, std::abs(cur - dim(m_sizes[n])) - 1);
        break;
    }
    // Neighbours that differ by 0 from the start would give -1, so the snap is floored at 0.
    m_snap = std::max(m_snap, 0);
    m_newWrap = -1; // set by the first track; -1 = unchanged
}

// The cursor is turned into the dimension the dragged edge implies. One of the sorted sizes is
// then picked, the outline is anchored on the opposite edge, and the wrap width for that size is
// recorded.
QRect ToolbarSizer::track(const QPoint& cursor)
{
    const int cur = dim(m_start.size());
    int d = 0;
    switch (m_handle) {
    case twshRight: d = cursor.x() - m_start.left(); break;
    // For the left handle the right edge stays put, so the new width is the right edge minus the
    // cursor x.
    case twshLeft: d = m_start.left() + m_start.width() - cursor.x(); break;
    case twshBottom: d = cursor.y() - m_start.top(); break;
    // twshTop and any other handle measure from the bottom edge.
    default: d = m_start.top() + m_start.height() - cursor.y(); break;
    }
    const bool growing = d > cur;
    // Small moves snap back to the start size until the outline has once changed in that
    // direction. After that, that direction no longer snaps.
    if (!(growing ? m_changedGrowing : m_changedShrinking) && std::abs(d - cur) <= m_snap)
        d = cur;
    QSize chosen = m_start.size();
    if (!m_sizes.empty()) {
        if (d > cur) {
            // The smallest size larger than d, else the largest.
            chosen = m_sizes.front();
            // The scan runs from the smallest size upwards. Example: widths 200, 150 and 100 with
            // cur 100 and d 120 choose 150, so growing past the snap jumps to the next larger
            // size.
            for (auto it = m_sizes.rbegin(); it != m_sizes.rend(); ++it)
                if (dim(*it) > d) {
                    chosen = *it;
                    break;
                }
        } else {
            // The largest size not larger than d, else the smallest.
            chosen = m_sizes.back();
            // The scan runs from the largest size down. With the same widths and d = 120 when
            // shrinking, it chooses 100.
            for (const QSize& s : m_sizes)
                if (dim(s) <= d) {
                    chosen = s;
                    break;
                }
        }
    }
    QRect r(m_start.topLeft(), chosen);
    // Left and top handles keep the opposite edge fixed, so the outline is moved to end where the
    // start outline did.
    if (m_handle == twshLeft)
        r.moveRight(m_start.right());
    else if (m_handle == twshTop)
        r.moveBottom(m_start.bottom());
    // The single-line size maps to wrap width 0. Any other size maps to its outer width minus the
    // left border twice, which assumes equal side borders. For example, an outer width of 150 with
    // a 4-pixel border gives 142.
    m_newWrap = chosen == m_singleLine ? 0 : chosen.width() - 2 * m_leftNonClient;
    // The direction of the first real change is remembered, which turns off snapping that way for
    // the rest of the sizing.
    if (r != m_start) {
        if (dim(r.size()) > cur)
            m_changedGrowing = true;
        else if (dim(r.size()) < cur)
            m_changedShrinking = true;
    }
    return r;
}

// ---- toolbar ----------------------------------------------------------------------

TCustomToolbar::TCustomToolbar(QWidget* form, const QString& name) : TCustomToolWindow(form, name) {}

TCustomToolbar::~TCustomToolbar() = default;

// Only non-window widgets take part in layout, so a dialog or other top-level widget parented to
// the toolbar is left out.
bool TCustomToolbar::isLayoutChild(QObject* o) const
{
    auto* w = qobject_cast<QWidget*>(o);
    return w && !w->isWindow();
}

bool TCustomToolbar::event(QEvent* e)
{
    if (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildRemoved) {
        QObject* child = static_cast<QChildEvent*>(e)->child();
        auto* w = qobject_cast<QWidget*>(child);
        if (e->type() == QEvent::ChildAdded && w && isLayoutChild(w)) {
            // A control put on the toolbar goes to the end of the order.
            m_orderList.removeAll(w);
            m_orderList.append(w);
            // The filter lets eventFilter re-arrange when the control is shown, hidden or resized.
            w->installEventFilter(this);
            // The control is still being made: it is laid out once it is.
            if (!m_arrangePosted) {
                m_arrangePosted = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_arrangePosted = false;
                        ArrangeControls();
                    },
                    Qt::QueuedConnection);
            }
        } else if (e->type() == QEvent::ChildRemoved) {
            // The control may already be half destroyed: only its address is
            // compared.
            const auto before = m_orderList.size();
            m_orderList.removeIf([child](QWidget* w) { return static_cast<QObject*>(w) == child; });
            // Pairs that name the removed control are reset to null pairs rather than erased.
            // OrderControls skips pairs where both are null.
            for (auto& pair : m_slaves)
                if (pair.first == child || pair.second == child)
                    pair = {};
            // The toolbar re-arranges only when the removed child was one of its ordered controls.
            if (m_orderList.size() != before)
                ArrangeControls();
        }
    }
    return TCustomToolWindow::event(e);
}

bool TCustomToolbar::eventFilter(QObject* o, QEvent* e)
{
    // m_placing is non-zero while the toolbar itself moves or shows its controls, so its own
    // setGeometry and setVisible calls do not start another arrangement.
    if (m_placing == 0 && o->parent() == this &&
        (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent || e->type() == QEvent::Resize))
        ArrangeControls();
    return TCustomToolWindow::eventFilter(o, e);
}

int TCustomToolbar::GetOrderIndex(QWidget* control) const
{
    const int i = m_orderList.indexOf(control);
    // A control not in the order list, including a null one, throws DockInvalidOperation.
    if (i < 0)
        throw DockInvalidOperation(QStringLiteral("Control '%1' is not a child of the toolbar")
                                       .arg(control ? control->objectName() : QString())
                                       .toStdString());
    return i;
}

void TCustomToolbar::SetOrderIndex(QWidget* control, int newIndex)
{
    const int old = GetOrderIndex(control);
    // Out-of-range indexes are clamped. The list is non-empty here, because GetOrderIndex found
    // the control.
    newIndex = std::clamp(newIndex, 0, int(m_orderList.size()) - 1);
    if (newIndex == old)
        return;
    m_orderList.move(old, newIndex);
    ArrangeControls();
}

void TCustomToolbar::InitializeOrdering()
{
    const bool leftRight = dockType() == dtLeftRight;
    ListSortEx(m_orderList, [leftRight](QWidget* a, QWidget* b) {
        // The comparator returns the coordinate difference: y in a column, x otherwise.
        return leftRight ? a->y() - b->y() : a->x() - b->x();
    });
    ArrangeControls();
}

void TCustomToolbar::SetFloatingWidth(int width)
{
    // Setting the same width again skips the arrangement.
    if (width == m_floatingRightX)
        return;
    m_floatingRightX = width;
    ArrangeControls();
}

void TCustomToolbar::SetSlaveControl(QWidget* topBottomControl, QWidget* leftRightControl)
{
    // Pairs are appended without a duplicate check. A control in several pairs is governed by the
    // first.
    m_slaves.push_back({topBottomControl, leftRightControl});
    ArrangeControls();
}

bool TCustomToolbar::ShouldControlBeVisible(QWidget* control, bool leftOrRight) const
{
    // For the first pair naming the control, the top/bottom control shows only outside left/right
    // docks and the other only on them. Controls in no pair follow their own hidden flag.
    for (const auto& [tb, lr] : m_slaves) {
        if (control == tb)
            return !leftOrRight;
        if (control == lr)
            return leftOrRight;
    }
    return !control->isHidden();
}

void TCustomToolbar::SetControlVisible(QWidget* control, bool leftOrRight)
{
    // Both controls of the first matching pair are switched together. m_placing keeps the
    // resulting show and hide events from re-arranging, and controls in no pair are left alone.
    for (const auto& [tb, lr] : m_slaves) {
        if (control == tb || control == lr) {
            ++m_placing;
            if (tb)
                tb->setVisible(!leftOrRight);
            if (lr)
                lr->setVisible(leftOrRight);
            --m_placing;
            return;
        }
    }
}

// mousePressEvent starts a drag when the press lands on a transparent child, so a separator works
// like bare toolbar.
bool TCustomToolbar::childTransparent(QWidget* child) const { return qobject_cast<TToolbarSep*>(child) != nullptr; }

int TCustomToolbar::GetBarSize(TDockType type) const
{
    const bool leftRight = type == dtLeftRight;
    int size = 8;
    // The bar size is the largest thickness across among visible non-separators, at least 8. For
    // example, controls 22 and 25 tall in a row give 25.
    for (QWidget* c : m_orderList)
        if (!qobject_cast<TToolbarSep*>(c) && ShouldControlBeVisible(c, leftRight))
            size = std::max(size, leftRight ? c->width() : c->height());
    return size;
}

std::vector<QWidget*> TCustomToolbar::layoutControls(bool canMove, TDockType previous) const
{
    std::vector<QWidget*> controls;
    // When placing, the controls' real hidden state is used, since slave controls were already
    // switched. When only measuring, visibility is predicted from the slave rules for the previous
    // dock type.
    for (QWidget* c : m_orderList)
        if (canMove ? !c->isHidden() : ShouldControlBeVisible(c, previous == dtLeftRight))
            controls.push_back(c);
    return controls;
}

QSize TCustomToolbar::OrderControls(bool canMoveControls, TDockType previous, TDockBar* dockingTo)
{
    const TDockType type = GetDockTypeOf(dockingTo);
    // Slave controls are switched to the target orientation first, so GetBarSize and
    // layoutControls see the controls that will actually show.
    if (canMoveControls)
        for (const auto& pair : m_slaves)
            if (pair.first || pair.second)
                SetControlVisible(pair.first ? pair.first.data() : pair.second.data(), type == dtLeftRight);
    const int barSize = GetBarSize(type);
    int rowSize = barSize;
    // The dock's row thickness is used only when measuring for the dock the toolbar is already on.
    // Elsewhere a row is the bar size.
    if (dockingTo && dockingTo == DockedTo()) {
        dockingTo->BuildRowInfo();
        rowSize = dockingTo->GetRowSize(DockRow(), this);
    }
    const std::vector<QWidget*> controls = layoutControls(canMoveControls, previous);
    std::vector<ToolbarLayoutItem> items;
    items.reserve(controls.size());
    // Items are built in the same order as controls, so items[i].bounds can be applied to
    // controls[i] afterwards.
    for (QWidget* c : controls) {
        ToolbarLayoutItem it;
        if (auto* sep = qobject_cast<TToolbarSep*>(c)) {
            it.separator = true;
            it.blank = sep->Blank();
            it.sizeHorz = sep->SizeHorz();
            it.sizeVert = sep->SizeVert();
        } else {
            it.size = c->size();
        }
        items.push_back(it);
    }
    const ToolbarLineLayout layout = layoutToolbarLine(items, type, m_floatingRightX, barSize, rowSize);
    // Only a placing call stores line separators and moves controls. Measuring calls from
    // ResizeBegin and beginMoving leave every control where it is.
    if (canMoveControls) {
        m_lineSeps = layout.lineSeparators;
        const QMargins m = nonClientMarginsFor(type, dockingTo);
        ++m_placing;
        for (size_t i = 0; i < controls.size(); ++i)
            controls[i]->setGeometry(items[i].bounds.translated(m.left(), m.top()));
        --m_placing;
        // The repaint redraws the etched lines for the new layout.
        update();
    }
    return layout.clientSize;
}

void TCustomToolbar::ReadPositionData(const ReadIntProc& readInt, const ReadStringProc& readString)
{
    TCustomToolWindow::ReadPositionData(readInt, readString);
    // A negative width from a damaged store would mean nothing: no wrapping.
    SetFloatingWidth(std::max(0, readInt(objectName(), QStringLiteral("FloatRightX"), 0)));
}

void TCustomToolbar::WritePositionData(const WriteIntProc& writeInt, const WriteStringProc& writeString)
{
    TCustomToolWindow::WritePositionData(writeInt, writeString);
    writeInt(objectName(), QStringLiteral("FloatRightX"), m_floatingRightX);
}

void TCustomToolbar::paintEvent(QPaintEvent* e)
{
    TCustomToolWindow::paintEvent(e);
    // Etched lines between wrapped lines exist only while floating.
    if (!Floating())
        return;
    QPainter p(this);
    const QRect client = contentsRect();
    for (const auto& s : m_lineSeps) {
        if (s.blank)
            continue;
        // s.y is the new line's offset. The lines go 4 and 3 pixels above it, inside the 6-pixel
        // gap the layout left between lines.
        const int y = client.top() + s.y;
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(client.left() + 1, y - 4, client.left() + client.width() - 2, y - 4);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(client.left() + 1, y - 3, client.left() + client.width() - 2, y - 3);
    }
}

void TCustomToolbar::ResizeBegin(TToolWindowSizeHandle handle)
{
    // measure changes m_floatingRightX for each probe, so the current width is saved and put back
    // afterwards.
    const int saved = m_floatingRightX;
    const QMargins nc = nonClientMarginsFor(dtNotDocked, nullptr);
    auto measure = [this](int wrap) {
        m_floatingRightX = wrap;
        // A measuring call with no dock gives the floating client size for the probed wrap width
        // without moving any control.
        return OrderControls(false, dtNotDocked, nullptr);
    };
    std::vector<QSize> sizes = toolbarFloatingSizes(measure, GetBarSize(dtNotDocked));
    m_floatingRightX = saved;
    // The sizes are client sizes and are turned into outer sizes, which is what the sizer compares
    // with the outline.
    for (QSize& s : sizes)
        s += QSize(nc.left() + nc.right(), nc.top() + nc.bottom());
    m_sizer = std::make_unique<ToolbarSizer>(std::move(sizes), handle, QRect(FloatingPosition(), size()), nc.left());
}

void TCustomToolbar::ResizeTrack(QRect& rect, const QPoint& cursor)
{
    if (m_sizer)
        rect = m_sizer->track(cursor);
}

void TCustomToolbar::ResizeEnd(bool accepted)
{
    // The wrap width is applied only on acceptance and after at least one track. Before the first
    // track newWrapWidth is -1.
    if (accepted && m_sizer && m_sizer->newWrapWidth() >= 0)
        SetFloatingWidth(m_sizer->newWrapWidth());
    m_sizer.reset();
}

// ---- separator ----------------------------------------------------------------------

namespace {
// The check runs before the QWidget base is built, so a wrong parent throws before any widget
// exists.
QWidget* checkedToolbar(QWidget* parent)
{
    if (!qobject_cast<TCustomToolbar*>(parent))
        throw DockInvalidOperation("TToolbarSep can only be placed on a TToolbar");
    return parent;
}
} // namespace

TToolbarSep::TToolbarSep(TCustomToolbar* parent) : QWidget(checkedToolbar(parent))
{
    // A press on the gap drags the toolbar.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The QWidget* overload checks the parent here and again in the delegated constructor.
TToolbarSep::TToolbarSep(QWidget* parent) : TToolbarSep(static_cast<TCustomToolbar*>(checkedToolbar(parent))) {}

void TToolbarSep::rearrange()
{
    // Changing a size re-lays out the owning toolbar. Without a toolbar parent nothing happens.
    if (auto* bar = qobject_cast<TCustomToolbar*>(parentWidget()))
        bar->ArrangeControls();
}

void TToolbarSep::setBlank(bool v)
{
    // Only a repaint follows, because blank does not change the gap's size.
    m_blank = v;
    update();
}

void TToolbarSep::setSizeHorz(int v)
{
    // Gap sizes are at least 1.
    m_sizeHorz = std::max(1, v);
    rearrange();
}

void TToolbarSep::setSizeVert(int v)
{
    m_sizeVert = std::max(1, v);
    rearrange();
}

void TToolbarSep::paintEvent(QPaintEvent*)
{
    if (m_blank)
        return;
    auto* bar = qobject_cast<TCustomToolbar*>(parentWidget());
    QPainter p(this);
    const QColor shadow = palette().color(QPalette::Dark), light = palette().color(QPalette::Light);
    // In a column the etch is a pair of horizontal lines across the middle; otherwise a pair of
    // vertical ones. For example, a width of 6 puts them at x = 2 and x = 3.
    if (bar && bar->dockType() == dtLeftRight) {
        const int y = height() / 2;
        p.setPen(shadow);
        p.drawLine(0, y - 1, width() - 1, y - 1);
        p.setPen(light);
        p.drawLine(0, y, width() - 1, y);
    } else {
        const int x = width() / 2;
        p.setPen(shadow);
        p.drawLine(x - 1, 0, x - 1, height() - 1);
        p.setPen(light);
        p.drawLine(x, 0, x, height() - 1);
    }
}
