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
    int highest = -1;
    for (const auto& it : items)
        highest = std::max(highest, it.row);
    return highest;
}

void removeBlankRows(std::vector<DockLayoutItem>& items)
{
    // Each used row moves up by the number of unused rows below it; done
    // through the sorted distinct rows so that huge row numbers cost nothing.
    std::vector<int> used;
    for (const auto& it : items)
        if (it.row >= 0)
            used.push_back(it.row);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    for (auto& it : items)
        if (it.row >= 0)
            it.row = int(std::lower_bound(used.begin(), used.end(), it.row) - used.begin());
}

std::vector<int> buildRowInfo(const std::vector<DockLayoutItem>& items)
{
    std::vector<int> sizes;
    const int highest = dockHighestRow(items);
    for (int r = 0; r <= highest; ++r) {
        int largest = 0;
        bool any = false;
        for (const auto& it : items)
            if (it.row == r && it.visible) {
                any = true;
                largest = std::max(largest, it.barSize);
            }
        if (any && largest < 8)
            largest = 8;
        sizes.push_back(largest);
    }
    return sizes;
}

DockArrangeResult arrangeRows(std::vector<DockLayoutItem>& items, int dockLength, bool limitToOneRow,
                              bool fixAlign, bool clip)
{
    DockArrangeResult result;
    if (std::none_of(items.begin(), items.end(), [](const auto& it) { return it.visible; })) {
        result.thickness = fixAlign ? 1 : 0;
        return result;
    }
    // A negative row would lie outside every row and never be shown.
    for (auto& it : items)
        if (limitToOneRow || it.row < 0)
            it.row = 0;
    removeBlankRows(items);
    ListSortEx(items, [](const DockLayoutItem& a, const DockLayoutItem& b) {
        if (a.row != b.row)
            return a.row < b.row ? -1 : 1;
        if (a.pos != b.pos)
            return a.pos < b.pos ? -1 : 1;
        return 0;
    });

    // Full-size windows get a row of their own.
    for (int r = 0; r <= dockHighestRow(items); ++r) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].row != r || !items[i].fullSize)
                continue;
            bool shared = false;
            for (size_t j = 0; j < items.size(); ++j)
                if (j != i && items[j].row == r)
                    shared = true;
            if (!shared)
                continue;
            for (size_t j = 0; j < items.size(); ++j)
                if (j != i && items[j].row >= r)
                    ++items[j].row;
        }
    }

    result.rowSizes = buildRowInfo(items);
    const int rows = int(result.rowSizes.size());

    // Push apart: no window starts before the end of the one before it.
    for (int r = 0; r < rows; ++r) {
        long long p = 0;
        for (auto& it : items) {
            if (it.row != r || !it.visible)
                continue;
            if (it.fullSize)
                it.pos = 0;
            else if (p < it.pos)
                p = it.pos;
            else
                it.pos = int(std::min<long long>(p, std::numeric_limits<int>::max()));
            p += it.size;
        }
    }

    // Fit into the dock: pulled back from the far end, never before 0.
    std::vector<int> fitted(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        fitted[i] = items[i].pos;
    for (int r = 0; r < rows; ++r) {
        long long limit = dockLength;
        for (size_t k = items.size(); k-- > 0;) {
            const auto& it = items[k];
            if (it.row != r || !it.visible || it.fullSize)
                continue;
            if (fitted[k] > limit - it.size)
                fitted[k] = int(limit - it.size);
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
    if (clip)
        for (size_t i = 0; i < items.size(); ++i)
            items[i].pos = fitted[i];

    // Place the rows one after the other.
    int offset = 0;
    for (int r = 0; r < rows; ++r) {
        const int t = result.rowSizes[size_t(r)] ? result.rowSizes[size_t(r)] + 4 : 0;
        for (size_t k = 0; k < items.size(); ++k) {
            auto& it = items[k];
            if (it.row != r || !it.visible)
                continue;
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

int getRowOf(const std::vector<int>& rowSizes, int highestRow, int xy, bool& before)
{
    before = false;
    long long r = 0;
    for (int i = 0; i <= highestRow + 1; ++i) {
        const bool real = i <= highestRow;
        const int entry = real && i < int(rowSizes.size()) ? rowSizes[size_t(i)] : 0;
        if (real && entry == 0)
            continue;
        const long long e = real ? r + entry + 4 : std::numeric_limits<long long>::max();
        if (xy < r + 5) {
            before = true;
            return i;
        }
        if (xy < e - 5)
            return i;
        r = e;
    }
    return highestRow + 1;
}

int getDesignModeRowOf(const std::vector<int>& rowSizes, int highestRow, int xy)
{
    long long end = 0;
    for (int i = 0; i <= highestRow; ++i) {
        const int entry = i < int(rowSizes.size()) ? rowSizes[size_t(i)] : 0;
        if (entry == 0)
            continue;
        end += entry + 4;
        if (end > xy)
            return i;
    }
    return highestRow + 1;
}

QRect changeWidthHeight(const QRect& g, TDockPosition position, int width, int height)
{
    switch (position) {
    case dpBottom:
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
    if (!dock)
        return dtNotDocked;
    return dock->Position() == dpLeft || dock->Position() == dpRight ? dtLeftRight : dtTopBottom;
}

TDockBar::TDockBar(QWidget* parent, TDockPosition position) : QWidget(parent), m_position(position)
{
    for (QWidget* p = parent; p; p = p->parentWidget())
        if (qobject_cast<TDockBar*>(p) || qobject_cast<TCustomToolWindow*>(p))
            throw DockInvalidOperation(dockmsg::DockBarInsideToolWindow);
    m_color = palette().color(QPalette::Button);
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    for (auto* w : findChildren<TCustomToolWindow*>(Qt::FindDirectChildrenOnly))
        w->dockDestroyed(this);
}

void TDockBar::setAllowDrag(bool v)
{
    if (m_allowDrag == v)
        return;
    m_allowDrag = v;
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
    if (p != m_position && !findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
        throw DockInvalidOperation(dockmsg::DockChangePosition);
    m_position = p;
    if (p == dpLeft || p == dpRight)
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    else
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();
}

void TDockBar::BeginUpdate() { ++m_updateCount; }

void TDockBar::EndUpdate()
{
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
    int size = row >= 0 && row < int(m_rowSizeList.size()) ? m_rowSizeList[size_t(row)] : 0;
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
        it.id = i;
        it.row = w->DockRow();
        it.pos = w->DockPos();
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
    // Rows are closed up by every arrangement; a row number not yet closed
    // up (while arranging is suspended) counts only up to the member count.
    auto items = layoutItems(this, m_memberList);
    for (auto& it : items)
        it.row = std::clamp(it.row, 0, int(items.size()));
    m_rowSizeList = buildRowInfo(items);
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

void TDockBar::InsertRowBefore(int row)
{
    for (auto* w : m_memberList)
        if (w->DockRow() >= row)
            w->m_dockRow = w->DockRow() + 1;
}

void TDockBar::ChangeWidthHeight(bool isClientSize, int newWidth, int newHeight)
{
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
    if (insert) {
        if (!m_memberList.contains(bar))
            m_memberList.append(bar);
    } else {
        m_memberList.removeAll(bar);
    }
    ToolbarVisibilityChanged(bar, false);
}

void TDockBar::ToolbarVisibilityChanged(TCustomToolWindow* bar, bool forceRemove)
{
    const bool visible = !forceRemove && ToolbarVisibleOnDock(bar) && m_memberList.contains(bar);
    const bool listed = m_visibleList.contains(bar);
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
    if (clipPoses)
        m_clipPending = true;
    if (m_updateCount > 0) {
        m_arrangePending = true;
        return;
    }
    ++m_updateCount;
    const bool leftRight = m_position == dpLeft || m_position == dpRight;
    auto items = layoutItems(this, m_memberList);
    const auto result = arrangeRows(items, dockLength(), m_limitToOneRow, m_fixAlign, m_clipPending);
    if (!items.empty() && std::any_of(items.begin(), items.end(), [](auto& it) { return it.visible; })) {
        QList<TCustomToolWindow*> sorted;
        for (const auto& it : items) {
            auto* w = m_memberList[it.id];
            w->m_dockRow = it.row;
            w->m_dockPos = it.pos;
            sorted.append(w);
        }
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
    setThickness(result.thickness);
    --m_updateCount;
    m_arrangePending = false;
    m_clipPending = false;
}

void TDockBar::setThickness(int thickness)
{
    m_thickness = thickness;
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
    if (m_position == dpLeft || m_position == dpRight)
        return QSize(m_thickness + m.left() + m.right(), 0);
    return QSize(0, m_thickness + m.top() + m.bottom());
}

QSize TDockBar::minimumSizeHint() const { return sizeHint(); }

void TDockBar::contextMenuEvent(QContextMenuEvent* e)
{
    if (m_popupMenu) {
        m_popupMenu->popup(e->globalPos());
        e->accept();
        return;
    }
    QWidget::contextMenuEvent(e);
}

void TDockBar::resizeEvent(QResizeEvent* e)
{
    const bool leftRight = m_position == dpLeft || m_position == dpRight;
    const bool lengthChanged = leftRight ? e->size().height() != e->oldSize().height()
                                         : e->size().width() != e->oldSize().width();
    if (lengthChanged)
        ArrangeToolbars();
    if (OnResize)
        OnResize(this);
}

void TDockBar::childEvent(QChildEvent* e)
{
    QWidget::childEvent(e);
}

void TDockBar::dropCache()
{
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
    if (m_background.isNull() || !m_backgroundTransparent)
        return m_background;
    if (m_cache.isNull()) {
        // The bitmap's bottom-left colour shows the dock's colour.
        QImage img = m_background.toImage().convertToFormat(QImage::Format_ARGB32);
        const QRgb key = img.pixel(0, img.height() - 1);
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
    p.fillRect(rect(), m_color);
    paintBackground(p, contentsRect(), QPoint());
    if (HasVisibleToolbars()) {
        const QColor shadow = palette().color(QPalette::Dark);
        const QColor light = palette().color(QPalette::Light);
        const QRect r = rect();
        if (m_boundLines & blTop) {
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

QMenu* TDockBar::PopupMenu() const { return m_popupMenu; }
void TDockBar::setPopupMenu(QMenu* m) { m_popupMenu = m; }
