// Dock bars: the row layout and the dock widget.
#include "Dockbar.h"

#include "Dockcmn.h"
#include "Docktlwn.h"

#include <QApplication>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <algorithm>
#include <limits>

// ---- row layout ------------------------------------------------------------

int dockHighestRow(const std::vector<DockLayoutItem>& items)
{
    // Starts at -1 so that an empty list gives -1 and any row 0 or above replaces it.
    int highest = -1;
    for (const auto& it : items)
        highest = std::max(highest, it.row);
    return highest;
}

namespace {
// One row further, without passing the largest row number.
int nextRow(int row) { return row < std::numeric_limits<int>::max() ? row + 1 : row; }
} // namespace

// Rows 2 and 5 trace as follows. Row 2 has current 2 and r 0, so it loses (2+1)/2 = 1 blank and
// becomes row 1; shift is then 1 and r is 2. Row 5 has current 4, so it loses (4-2+1)/2 = 1 and
// becomes row 3.
void removeBlankRows(std::vector<DockLayoutItem>& items)
{
    // The rows are walked from 0: at a row R that no window uses, every
    // window above R moves up one row; R advances by one either way. Between
    // two used rows u1 < u2 the gap g = u2 - u1 - 1 of blank rows thus loses
    // ceil(g / 2) rows. Done per used row (in order) so that huge row numbers
    // cost nothing; negative rows are not touched.
    std::vector<int> used;
    // Only non-negative rows are collected, so negative rows keep their number and leave no trace
    // in the walk.
    for (const auto& it : items)
        if (it.row >= 0)
            used.push_back(it.row);
    std::sort(used.begin(), used.end());
    // Duplicates are dropped so each row number gets one moved value and lower_bound below finds
    // exactly one slot for it.
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::vector<int> moved(used.size());
    long long r = 0;     // the walk's row
    long long shift = 0; // rows every window not yet reached has moved up
    for (size_t i = 0; i < used.size(); ++i) {
        // The row this used row has reached after the blanks closed below it: its stored number
        // minus every shift so far.
        const long long current = used[i] - shift;
        const long long blanks = (current - r + 1) / 2;
        moved[i] = int(current - blanks);
        shift += blanks;
        // The walk resumes one past the moved row, so the next gap is measured from the new
        // position, not the stored one.
        r = moved[i] + 1LL;
    }
    // Every non-negative row is in used, so lower_bound lands on its own slot and gives the index
    // of its moved number.
    for (auto& it : items)
        if (it.row >= 0)
            it.row = moved[size_t(std::lower_bound(used.begin(), used.end(), it.row) - used.begin())];
}

DockRowSizes buildRowInfo(const std::vector<DockLayoutItem>& items)
{
    DockRowSizes sizes;
    for (const auto& it : items)
        if (it.visible && it.row >= 0) {
            int& s = sizes[it.row];
            // The map's new entry starts at 0, so a row's size is the largest barSize on it, but
            // never under 8.
            s = std::max({s, it.barSize, 8});
        }
    return sizes;
}

DockArrangeResult arrangeRows(std::vector<DockLayoutItem>& items, int dockLength, bool limitToOneRow,
                              bool fixAlign, bool clip)
{
    DockArrangeResult result;
    // Without a visible window the items are left untouched; the dock is 1 thick with fixAlign,
    // else 0.
    if (std::none_of(items.begin(), items.end(), [](const auto& it) { return it.visible; })) {
        result.thickness = fixAlign ? 1 : 0;
        return result;
    }
    // A negative row would lie outside every row and never be shown.
    for (auto& it : items)
        if (limitToOneRow || it.row < 0)
            it.row = 0;
    removeBlankRows(items);
    // Orders by row, then by position along the row; every later pass relies on row members
    // appearing left to right.
    ListSortEx(items, [](const DockLayoutItem& a, const DockLayoutItem& b) {
        if (a.row != b.row)
            return a.row < b.row ? -1 : 1;
        if (a.pos != b.pos)
            return a.pos < b.pos ? -1 : 1;
        return 0;
    });

    // Full-size windows get a row of their own: the rows are visited from 0
    // (skipping those no window uses, where nothing happens).
    for (long long r = 0;;) {
        // Finds the smallest row number at or above r, so rows between used ones are skipped in
        // one step.
        long long next = -1;
        for (const auto& it : items)
            if (it.row >= r && (next < 0 || it.row < next))
                next = it.row;
        if (next < 0)
            break;
        r = next;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].row != r || !items[i].fullSize)
                continue;
            bool shared = false;
            for (size_t j = 0; j < items.size(); ++j)
                if (j != i && items[j].row == r)
                    shared = true;
            if (!shared)
                continue;
            // Every other window on this row or a later one moves down one row. The full-size
            // window is left alone on r, and a second full-size window that was on r gets row r+1
            // to itself on the next turn.
            for (size_t j = 0; j < items.size(); ++j)
                if (j != i && items[j].row >= r)
                    items[j].row = nextRow(items[j].row);
        }
        // nextRow cannot move anything past the largest int, so the walk ends there instead of
        // looping.
        if (r == std::numeric_limits<int>::max())
            break;
        ++r;
    }

    result.rowSizes = buildRowInfo(items);

    // Push apart: no window starts before the end of the one before it.
    for (const auto& [r, rowSize] : result.rowSizes) {
        long long p = 0;
        for (auto& it : items) {
            if (it.row != r || !it.visible)
                continue;
            // A full-size window starts at 0, and its length still advances p.
            if (it.fullSize)
                it.pos = 0;
            else if (p < it.pos)
                p = it.pos;
            else
                it.pos = int(std::min<long long>(p, std::numeric_limits<int>::max()));
            // Windows at 10 (size 50) and 30 (size 20) become 10 and 60, since p is 60 when the
            // second is reached.
            p += it.size;
        }
    }

    // Fit into the dock: pulled back from the far end, never before 0.
    std::vector<int> fitted(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        fitted[i] = items[i].pos;
    // Two passes per row. Backward from dockLength pulls windows in so each ends before the next
    // one starts. Forward from 0 then stops any window starting before 0 or before the end of the
    // one before it. With a dock 60 long, sizes 40 and 40 at 0 and 40 end at 0 and 40: the second
    // runs past the end because the forward pass wins.
    for (const auto& [r, rowSize] : result.rowSizes) {
        long long limit = dockLength;
        for (size_t k = items.size(); k-- > 0;) {
            const auto& it = items[k];
            if (it.row != r || !it.visible || it.fullSize)
                continue;
            if (fitted[k] > limit - it.size)
                fitted[k] = int(limit - it.size);
            // Each earlier window must end where this one now starts.
            limit = fitted[k];
        }
        long long p = 0;
        for (size_t k = 0; k < items.size(); ++k) {
            const auto& it = items[k];
            if (it.row != r || !it.visible || it.fullSize)
                continue;
            if (fitted[k] < p)
                fitted[k] = int(p);
            else
                p = fitted[k];
            p += it.size;
        }
    }
    // Without clip, pos keeps the pushed-apart value; only placedPos below uses the fitted one.
    if (clip)
        for (size_t i = 0; i < items.size(); ++i)
            items[i].pos = fitted[i];

    // Place the rows one after the other; a row without visible window takes
    // no space.
    int offset = 0;
    for (const auto& [r, rowSize] : result.rowSizes) {
        // The 4 adds the 2-pixel border on each side of barSize. Row sizes 22 and 8 give rows 26
        // and 12 thick at offsets 0 and 26, and a dock thickness of 38.
        const int t = rowSize + 4;
        for (size_t k = 0; k < items.size(); ++k) {
            auto& it = items[k];
            if (it.row != r || !it.visible)
                continue;
            // A full-size window spans the whole dock length from 0.
            it.placedPos = it.fullSize ? 0 : fitted[k];
            it.placedOffset = offset;
            it.placedLength = it.fullSize ? dockLength : it.size;
            it.placedThickness = t;
        }
        offset += t;
    }
    result.thickness = offset;
    return result;
}

int getRowOf(const DockRowSizes& rowSizes, int highestRow, int xy, bool& before)
{
    // Positions come from the rows' sizes plus the 4 border pixels, in row order, skipping rows
    // outside 0..highestRow.
    before = false;
    long long r = 0;
    // Rows of thickness 0 are skipped; past the last row lies the row after
    // the highest.
    for (const auto& [row, size] : rowSizes) {
        if (row < 0 || row > highestRow || size == 0)
            continue;
        const long long e = r + size + 4;
        // The first 5 pixels of a row mean "before this row".
        if (xy < r + 5) {
            before = true;
            return row;
        }
        // The last 5 pixels of a row fall through. On the next row, or after the loop, they are
        // under r+5 and so also mean "before" the following row.
        if (xy < e - 5)
            return row;
        r = e;
    }
    // With one row of size 22 (26 thick), xy 10 gives that row, xy 22 and xy 30 give row
    // highestRow+1 with before true, and xy 40 gives the same row with before false.
    before = xy < r + 5;
    return nextRow(highestRow);
}

int getDesignModeRowOf(const DockRowSizes& rowSizes, int highestRow, int xy)
{
    // Sizes 22 and 8 end at 26 and 38, so xy 30 gives the second row and xy 38 the row after the
    // highest.
    long long end = 0;
    for (const auto& [row, size] : rowSizes) {
        if (row < 0 || row > highestRow || size == 0)
            continue;
        end += size + 4;
        if (end > xy)
            return row;
    }
    return nextRow(highestRow);
}

QRect changeWidthHeight(const QRect& g, TDockPosition position, int width, int height)
{
    switch (position) {
    case dpBottom:
        // A bottom dock keeps its bottom edge and a right dock its right edge; every other
        // position keeps the top-left corner.
        return QRect(g.left(), g.top() + g.height() - height, width, height);
    case dpRight:
        return QRect(g.left() + g.width() - width, g.top(), width, height);
    default:
        return QRect(g.left(), g.top(), width, height);
    }
}

// ---- the dock widget -----------------------------------------------------------

TDockType GetDockTypeOf(const TDockBar* dock)
{
    // Without a dock the type is dtNotDocked; otherwise it depends only on the side.
    if (!dock)
        return dtNotDocked;
    return dock->Position() == dpLeft || dock->Position() == dpRight ? dtLeftRight : dtTopBottom;
}

TDockBar::TDockBar(QWidget* parent, TDockPosition position) : QWidget(parent), m_position(position)
{
    // Every ancestor is checked, not only the parent, so a dock anywhere inside a tool window or
    // another dock is refused.
    for (QWidget* p = parent; p; p = p->parentWidget())
        if (qobject_cast<TDockBar*>(p) || qobject_cast<TCustomToolWindow*>(p))
            throw DockInvalidOperation(dockmsg::DockBarInsideToolWindow);
    m_color = palette().color(QPalette::Button);
    // paintEvent fills the whole rectangle, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Done before any child exists, so the position check in setPosition cannot throw here.
    setPosition(position);
    ArrangeToolbars();
}

TDockBar::~TDockBar()
{
    // The windows that still know this dock forget it before it goes.
    const auto members = m_memberList;
    m_memberList.clear();
    m_visibleList.clear();
    for (auto* w : members)
        w->dockDestroyed(this);
    // Direct child tool windows that are not members are told as well.
    for (auto* w : findChildren<TCustomToolWindow*>(Qt::FindDirectChildrenOnly))
        w->dockDestroyed(this);
}

void TDockBar::setAllowDrag(bool v)
{
    if (m_allowDrag == v)
        return;
    m_allowDrag = v;
    // Each direct child tool window refreshes its own frame before the rows are laid out again.
    for (auto* w : findChildren<TCustomToolWindow*>(Qt::FindDirectChildrenOnly))
        w->applyNonClient();
    ArrangeToolbars();
}

void TDockBar::setBackground(const QPixmap& p)
{
    m_background = p;
    dropCache();
}

void TDockBar::setBackgroundOnToolbars(bool v)
{
    m_backgroundOnToolbars = v;
    repaintToolbars();
}

void TDockBar::setBackgroundTransparent(bool v)
{
    m_backgroundTransparent = v;
    dropCache();
}

void TDockBar::setBoundLines(TDockBoundLines v)
{
    m_boundLines = v;
    // Each bound line takes one pixel of margin on its side. This shrinks contentsRect, which
    // places the windows and paints the background inside the lines that paintEvent draws.
    setContentsMargins((v & blLeft) ? 1 : 0, (v & blTop) ? 1 : 0, (v & blRight) ? 1 : 0, (v & blBottom) ? 1 : 0);
    ArrangeToolbars();
    update();
}

void TDockBar::setColor(const QColor& c)
{
    m_color = c;
    dropCache();
}

void TDockBar::setFixAlign(bool v)
{
    m_fixAlign = v;
    ArrangeToolbars();
}

void TDockBar::setLimitToOneRow(bool v)
{
    m_limitToOneRow = v;
    ArrangeToolbars();
}

void TDockBar::setPosition(TDockPosition p)
{
    // The side can change only while the dock has no direct child widgets; setting the same side
    // always passes.
    if (p != m_position && !findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
        throw DockInvalidOperation(dockmsg::DockChangePosition);
    m_position = p;
    // Only the thickness across is fixed; the length along follows the layout.
    if (p == dpLeft || p == dpRight)
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    else
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();
}

void TDockBar::BeginUpdate() { ++m_updateCount; }

void TDockBar::EndUpdate()
{
    // The count never drops below 0, so an unmatched EndUpdate is harmless.
    if (m_updateCount > 0)
        --m_updateCount;
    if (m_updateCount == 0 && m_arrangePending)
        ArrangeToolbars(m_clipPending);
}

bool TDockBar::ToolbarVisibleOnDock(const TCustomToolWindow* bar) const
{
    return bar && bar->parentWidget() == this && bar->Visible();
}

bool TDockBar::HasVisibleToolbars() const
{
    return std::any_of(m_memberList.begin(), m_memberList.end(), [this](auto* w) { return ToolbarVisibleOnDock(w); });
}

int TDockBar::GetHighestRow() const
{
    // Counts invisible members too, unlike the row sizes; an empty dock gives -1.
    int highest = -1;
    for (auto* w : m_memberList)
        highest = std::max(highest, w->DockRow());
    return highest;
}

int TDockBar::GetNumberOfToolbarsOnRow(int row, const TCustomToolWindow* notIncluding) const
{
    return int(std::count_if(m_memberList.begin(), m_memberList.end(),
                             [&](auto* w) { return w != notIncluding && w->DockRow() == row; }));
}

int TDockBar::GetRowSize(int row, const TCustomToolWindow* defaultToolbar) const
{
    const auto found = m_rowSizeList.find(row);
    // Rows without a visible window are not in the map and give 0; the default toolbar's bar size
    // stands in for them.
    int size = found != m_rowSizeList.end() ? found->second : 0;
    if (size == 0 && defaultToolbar)
        size = defaultToolbar->GetBarSize(GetDockTypeOf(this));
    return size;
}

namespace {
std::vector<DockLayoutItem> layoutItems(const TDockBar* dock, const QList<TCustomToolWindow*>& members)
{
    const TDockType type = GetDockTypeOf(dock);
    std::vector<DockLayoutItem> items;
    for (int i = 0; i < members.size(); ++i) {
        auto* w = members[i];
        DockLayoutItem it;
        // id is the index into members, which lets results be written back after arrangeRows
        // reorders the items.
        it.id = i;
        it.row = w->DockRow();
        it.pos = w->DockPos();
        // On a left/right dock the length along the row is the window's height.
        it.size = type == dtLeftRight ? w->height() : w->width();
        it.barSize = w->GetBarSize(type);
        it.visible = dock->ToolbarVisibleOnDock(w);
        it.fullSize = w->FullSize();
        items.push_back(it);
    }
    return items;
}
} // namespace

void TDockBar::BuildRowInfo()
{
    m_rowSizeList = buildRowInfo(layoutItems(this, m_memberList));
}

int TDockBar::GetRowOf(int xy, bool& before) const { return getRowOf(m_rowSizeList, GetHighestRow(), xy, before); }

int TDockBar::GetDesignModeRowOf(int xy) const { return getDesignModeRowOf(m_rowSizeList, GetHighestRow(), xy); }

void TDockBar::RemoveBlankRows()
{
    auto items = layoutItems(this, m_memberList);
    removeBlankRows(items);
    for (const auto& it : items)
        m_memberList[it.id]->m_dockRow = it.row;
}

// Every window at this row or below moves one row down, saturating at the largest int.
void TDockBar::InsertRowBefore(int row)
{
    for (auto* w : m_memberList)
        if (w->DockRow() >= row)
            w->m_dockRow = nextRow(w->DockRow());
}

void TDockBar::ChangeWidthHeight(bool isClientSize, int newWidth, int newHeight)
{
    // Client sizes become outer sizes by adding the margins the bound lines take.
    if (isClientSize) {
        const QMargins m = contentsMargins();
        newWidth += m.left() + m.right();
        newHeight += m.top() + m.bottom();
    }
    if (parentWidget() && parentWidget()->layout()) {
        // A dock in a layout keeps its side through the layout.
        if (m_position == dpLeft || m_position == dpRight)
            setFixedWidth(newWidth);
        else
            setFixedHeight(newHeight);
    } else {
        setGeometry(changeWidthHeight(geometry(), m_position, newWidth, newHeight));
    }
}

void TDockBar::ChangeDockList(bool insert, TCustomToolWindow* bar)
{
    // A window already listed is not added twice.
    if (insert) {
        if (!m_memberList.contains(bar))
            m_memberList.append(bar);
    } else {
        m_memberList.removeAll(bar);
    }
    // After a removal, contains fails, so the window also leaves the visible list.
    ToolbarVisibilityChanged(bar, false);
}

void TDockBar::ToolbarVisibilityChanged(TCustomToolWindow* bar, bool forceRemove)
{
    const bool visible = !forceRemove && ToolbarVisibleOnDock(bar) && m_memberList.contains(bar);
    const bool listed = m_visibleList.contains(bar);
    // Only a real change of visibility re-arranges the dock and fires OnInsertRemoveBar.
    if (visible == listed)
        return;
    if (visible)
        m_visibleList.append(bar);
    else
        m_visibleList.removeAll(bar);
    ArrangeToolbars(false);
    if (OnInsertRemoveBar)
        OnInsertRemoveBar(this, visible, bar);
}

int TDockBar::dockLength() const
{
    const QRect c = contentsRect();
    return m_position == dpLeft || m_position == dpRight ? c.height() : c.width();
}

void TDockBar::ArrangeToolbars(bool clipPoses)
{
    // The clip request is remembered even when the arrangement is deferred, and applies when it
    // finally runs.
    if (clipPoses)
        m_clipPending = true;
    if (m_updateCount > 0) {
        m_arrangePending = true;
        return;
    }
    // Raising the count makes calls made during the arrangement only mark it pending, for example
    // from a resize caused by setThickness. Those flags are reset at the end.
    ++m_updateCount;
    const bool leftRight = m_position == dpLeft || m_position == dpRight;
    auto items = layoutItems(this, m_memberList);
    m_arrangedLength = dockLength();
    const auto result = arrangeRows(items, m_arrangedLength, m_limitToOneRow, m_fixAlign, m_clipPending);
    // Members and stored rows are rewritten only when some window is visible; otherwise just the
    // row sizes are cleared.
    if (!items.empty() && std::any_of(items.begin(), items.end(), [](auto& it) { return it.visible; })) {
        QList<TCustomToolWindow*> sorted;
        for (const auto& it : items) {
            auto* w = m_memberList[it.id];
            w->m_dockRow = it.row;
            w->m_dockPos = it.pos;
            sorted.append(w);
        }
        // The member list now follows the sorted items, so sorted[k] is the window of items[k]
        // below.
        m_memberList = sorted;
        ListSortEx(m_visibleList, [](TCustomToolWindow* a, TCustomToolWindow* b) {
            if (a->DockRow() != b->DockRow())
                return a->DockRow() < b->DockRow() ? -1 : 1;
            return a->DockPos() < b->DockPos() ? -1 : a->DockPos() > b->DockPos() ? 1 : 0;
        });
        m_rowSizeList = result.rowSizes;
        const QPoint origin = contentsRect().topLeft();
        for (const auto& it : items) {
            if (!it.visible)
                continue;
            // The item's index in items is also its window's index in sorted.
            auto* w = sorted[&it - &items[0]];
            const QRect r = leftRight ? QRect(it.placedOffset, it.placedPos, it.placedThickness, it.placedLength)
                                      : QRect(it.placedPos, it.placedOffset, it.placedLength, it.placedThickness);
            ++w->m_updatingBounds;
            w->setGeometry(r.translated(origin));
            --w->m_updatingBounds;
        }
    } else {
        m_rowSizeList.clear();
    }
    // Always applied, so a dock with no visible windows shrinks to 0 (or 1 with fixAlign).
    setThickness(result.thickness);
    --m_updateCount;
    m_arrangePending = false;
    m_clipPending = false;
}

void TDockBar::setThickness(int thickness)
{
    m_thickness = thickness;
    // Only the thickness across changes; the current client length along is passed back unchanged.
    const QRect c = contentsRect();
    if (m_position == dpLeft || m_position == dpRight)
        ChangeWidthHeight(true, thickness, c.height());
    else
        ChangeWidthHeight(true, c.width(), thickness);
    updateGeometry();
    update();
}

QSize TDockBar::sizeHint() const
{
    const QMargins m = contentsMargins();
    // Only the size across is hinted; along the rows the hint is 0.
    if (m_position == dpLeft || m_position == dpRight)
        return QSize(m_thickness + m.left() + m.right(), 0);
    return QSize(0, m_thickness + m.top() + m.bottom());
}

// The same as sizeHint, so a layout cannot make the dock thinner than its rows.
QSize TDockBar::minimumSizeHint() const { return sizeHint(); }

void TDockBar::contextMenuEvent(QContextMenuEvent* e)
{
    // The menu is held by a QPointer, so once deleted it is null and the default handling runs.
    if (m_popupMenu) {
        m_popupMenu->popup(e->globalPos());
        e->accept();
        return;
    }
    QWidget::contextMenuEvent(e);
}

void TDockBar::resizeEvent(QResizeEvent*)
{
    // Only a length other than the one the windows were last laid out along
    // lays them out again: the thickness the layout gave the dock, reported
    // late when a hidden dock is first shown, is no new size.
    if (dockLength() != m_arrangedLength)
        ArrangeToolbars();
    // OnResize fires on every resize, whether or not the windows were laid out again.
    if (OnResize)
        OnResize(this);
}

void TDockBar::childEvent(QChildEvent* e)
{
    QWidget::childEvent(e);
}

void TDockBar::dropCache()
{
    // The transparent tile is rebuilt on next use. The dock and its visible windows repaint, since
    // the windows can paint the dock's background.
    m_cache = QPixmap();
    update();
    repaintToolbars();
}

void TDockBar::repaintToolbars()
{
    for (auto* w : m_visibleList)
        w->update();
}

QPixmap TDockBar::tile() const
{
    // Without transparency the bitmap is used as it is; a null bitmap makes paintBackground fill
    // with the colour.
    if (m_background.isNull() || !m_backgroundTransparent)
        return m_background;
    if (m_cache.isNull()) {
        // The bitmap's bottom-left colour shows the dock's colour.
        QImage img = m_background.toImage().convertToFormat(QImage::Format_ARGB32);
        const QRgb key = img.pixel(0, img.height() - 1);
        // Every pixel exactly matching the key colour is replaced, not only those joined to the
        // corner.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == key)
                    img.setPixel(x, y, m_color.rgb());
        m_cache = QPixmap::fromImage(img);
    }
    return m_cache;
}

void TDockBar::paintBackground(QPainter& p, const QRect& r, const QPoint& originInDock) const
{
    const QPixmap t = tile();
    if (t.isNull()) {
        p.fillRect(r, m_color);
        return;
    }
    // The pattern continues across docks: its origin is the dock's parent's.
    p.setBrushOrigin(-pos() - originInDock);
    p.fillRect(r, QBrush(t));
}

void TDockBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The margin strips outside contentsRect keep the plain colour; the bound lines are drawn over
    // them.
    p.fillRect(rect(), m_color);
    paintBackground(p, contentsRect(), QPoint());
    // The bound lines are drawn only while some member is visible on the dock.
    if (HasVisibleToolbars()) {
        const QColor shadow = palette().color(QPalette::Dark);
        const QColor light = palette().color(QPalette::Light);
        const QRect r = rect();
        if (m_boundLines & blTop) {
            // Top and left lines use the dark shade, bottom and right the light one.
            p.setPen(shadow);
            p.drawLine(r.left(), r.top(), r.right(), r.top());
        }
        if (m_boundLines & blLeft) {
            p.setPen(shadow);
            p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        }
        if (m_boundLines & blBottom) {
            p.setPen(light);
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        }
        if (m_boundLines & blRight) {
            p.setPen(light);
            p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        }
    }
}

// Null when no menu is set or the menu has been deleted.
QMenu* TDockBar::PopupMenu() const { return m_popupMenu; }
void TDockBar::setPopupMenu(QMenu* m) { m_popupMenu = m; }
