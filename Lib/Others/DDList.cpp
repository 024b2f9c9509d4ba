/*
 * List boxes that move items between each other, or within one list, by a mouse drag they run
 * themselves rather than through Qt's drag and drop. The source list arms a drag on press, starts
 * it past the start distance, moves a floating image, finds the list under the cursor and calls
 * that list's DragOver with Enter, Move and Leave; on release it calls DragDrop and then
 * DoEndDrag. The move itself works on value snapshots: state copies items, objects, selection and
 * current row, DragListInsert rewrites them, and setState rebuilds the widget. While hovering, the
 * target draws an inverted insertion line on item boundaries and auto-scrolls near its edges.
 */
#include "DDList.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// The insertion rule

void DragListInsert(DragListState& target, DragListState& source, int index)
{
    const bool sameList = &target == &source;
    QList<int> rows;
    // In multi-selection the selected rows are dragged, filtered to valid rows, sorted and
    // deduplicated; otherwise only the current item is dragged.
    if (source.multiSelect) {
        for (int r : source.selected)
            if (r >= 0 && r < source.items.size())
                rows << r;
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    } else if (source.itemIndex >= 0 && source.itemIndex < source.items.size()) {
        rows << source.itemIndex;
    }
    if (rows.isEmpty())
        return;

    // Objects are padded to match items so that every row index below is valid in both lists.
    while (source.objects.size() < source.items.size())
        source.objects << QVariant();
    while (target.objects.size() < target.items.size())
        target.objects << QVariant();

    index = std::clamp(index, 0, int(target.items.size()));
    const int count = int(rows.size());
    QStringList texts;
    QList<QVariant> objects;
    // shift counts dragged rows above the drop point in the same list, since removing them moves
    // the inserted block up by that many rows.
    int shift = 0;
    int focused = -1; // position of the focused item among the dragged ones
    for (int i = 0; i < count; ++i) {
        texts << source.items[rows[i]];
        objects << source.objects[rows[i]];
        if (sameList && rows[i] < index)
            ++shift;
        // When the focused item is not among the dragged rows, focused stays -1 and the first
        // dragged item becomes current.
        if (rows[i] == source.itemIndex)
            focused = i;
    }

    // Rows of the dragged originals, followed through the insertion.
    QList<int> originals = rows;
    if (target.insert) {
        for (int i = 0; i < count; ++i) {
            target.items.insert(index + i, texts[i]);
            target.objects.insert(index + i, objects[i]);
        }
        // Originals at or after the drop point moved down by count; the adjustment keeps them
        // ascending, so removing them from the last one back leaves the earlier indices valid.
        if (sameList)
            for (int& r : originals)
                if (r >= index)
                    r += count;
    }
    if (source.deleteItems) {
        for (int i = count - 1; i >= 0; --i) {
            source.items.removeAt(originals[i]);
            source.objects.removeAt(originals[i]);
        }
        source.selected.clear();
    }
    if (target.insert && target.multiSelect) {
        // Example: items A B C D E, rows 1 and 3 dragged to index 4. After the insert the list is
        // A B C D B D E, and removing rows 3 and 1 gives A C B D E. With shift 2 the new block
        // starts at 4 - 2 = 2, which selects B and D.
        const int first = sameList && source.deleteItems ? index - shift : index;
        target.selected.clear();
        for (int i = 0; i < count; ++i)
            target.selected << first + i;
    }
    // A deleted current item is clamped to the last row, or -1 when the list is now empty; in the
    // same list the target step below overrides it.
    if (source.deleteItems)
        source.itemIndex = std::min(source.itemIndex, int(source.items.size()) - 1);
    if (target.insert) {
        const int first = sameList && source.deleteItems ? index - shift : index;
        target.itemIndex = std::max(-1, first + std::max(focused, 0));
    }
}

// ---------------------------------------------------------------------------
// Drawing with images

namespace {

class ImageDelegate : public QStyledItemDelegate {
public:
    explicit ImageDelegate(TDragDropListBox* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        // An OnDrawItem handler draws the whole row itself.
        if (m_list->OnDrawItem) {
            m_list->OnDrawItem(m_list, p, index.row(), option.rect, selected);
            return;
        }
        TDragDropImages* images = m_list->Images();
        if (!images) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        const QPalette& pal = option.palette;
        p->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        int imageIndex = -1;
        if (m_list->OnGetImageIndex)
            m_list->OnGetImageIndex(m_list, index.row(), imageIndex);
        const QPixmap image = images->image(imageIndex);
        QRect text = option.rect;
        const bool rtl = option.direction == Qt::RightToLeft;
        // A null image reserves no space; otherwise the image is centred vertically with a 2-pixel
        // margin on the leading side, and the text starts 2 pixels after it.
        if (!image.isNull()) {
            const int y = option.rect.top() + (option.rect.height() - image.height()) / 2;
            if (rtl) {
                p->drawPixmap(option.rect.right() - 1 - image.width(), y, image);
                text.setRight(text.right() - image.width() - 2);
            } else {
                p->drawPixmap(option.rect.left() + 2, y, image);
                text.setLeft(text.left() + image.width() + 2);
            }
        }
        if (rtl)
            text.setRight(text.right() - 2);
        else
            text.setLeft(text.left() + 2);
        p->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        p->setFont(option.font);
        p->drawText(text, int(Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine),
                    index.data(Qt::DisplayRole).toString());
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // A row is at least as tall as the tallest image in the set.
        if (TDragDropImages* images = m_list->Images())
            for (int i = 0; i < images->count(); ++i)
                s.setHeight(std::max(s.height(), images->image(i).height()));
        return s;
    }

private:
    TDragDropListBox* m_list;
};

} // namespace

// ---------------------------------------------------------------------------
// TDragDropListBox

TDragDropListBox::TDragDropListBox(QWidget* parent) : QListWidget(parent)
{
    // Per-item scrolling makes the scrollbar value a row index, which TopIndex and SetTopIndex
    // rely on; Qt's own drag is switched off because the mouse handlers below run the drag.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setUniformItemSizes(true);
    setDragEnabled(false);
    setItemDelegate(new ImageDelegate(this));
    m_scrollTimer.setInterval(250);
    connect(&m_scrollTimer, &QTimer::timeout, this, &TDragDropListBox::TimerTriggered);
}

// The drag image is a window with no parent, so the list deletes it itself.
TDragDropListBox::~TDragDropListBox() { delete m_dragImage; }

void TDragDropListBox::SetImages(TDragDropImages* images)
{
    // Signals from the previous image set are cut so it no longer repaints this list.
    if (m_images)
        disconnect(m_images, nullptr, this, nullptr);
    m_images = images;
    if (m_images) {
        connect(m_images, &TDragDropImages::changed, viewport(), qOverload<>(&QWidget::update));
        connect(m_images, &QObject::destroyed, this, [this] { viewport()->update(); });
    }
    // Row heights depend on the images and uniform item sizes are cached, so the layout is redone.
    doItemsLayout();
    viewport()->update();
}

bool TDragDropListBox::MultiSelect() const
{
    return selectionMode() == QAbstractItemView::MultiSelection
           || selectionMode() == QAbstractItemView::ExtendedSelection;
}

int TDragDropListBox::TopIndex() const
{
    if (count() == 0)
        return 0;
    // The row at the viewport's top-left is the top index; the scrollbar value serves when no row
    // is there.
    const QModelIndex i = indexAt(QPoint(1, 1));
    return i.isValid() ? i.row() : verticalScrollBar()->value();
}

void TDragDropListBox::SetTopIndex(int top)
{
    top = std::clamp(top, 0, std::max(0, count() - 1));
    verticalScrollBar()->setValue(top);
}

int TDragDropListBox::ItemHeight() const
{
    int h = count() > 0 ? sizeHintForRow(0) : 0;
    if (h <= 0)
        h = fontMetrics().height();
    // The result is never below 1 because DragOver, DragDrop and TimerTriggered divide by it.
    return std::max(h, 1);
}

DragListState TDragDropListBox::state() const
{
    DragListState s;
    for (int i = 0; i < count(); ++i) {
        s.items << item(i)->text();
        s.objects << item(i)->data(Qt::UserRole);
        if (item(i)->isSelected())
            s.selected << i;
    }
    s.itemIndex = currentRow();
    // In single selection the selected item, not the current row, is what gets dragged.
    if (!MultiSelect()) {
        // In single selection the selected item is the list's choice.
        const auto sel = selectedItems();
        s.itemIndex = sel.isEmpty() ? -1 : row(sel.first());
    }
    s.multiSelect = MultiSelect();
    s.insert = DragDropInsert;
    s.deleteItems = DragDropDelete;
    return s;
}

void TDragDropListBox::setState(const DragListState& s)
{
    const int top = TopIndex();
    // Signals are blocked while the list is rebuilt, and the scroll position is restored
    // afterwards.
    const QSignalBlocker block(this);
    clear();
    for (int i = 0; i < s.items.size(); ++i) {
        auto* it = new QListWidgetItem(s.items[i], this);
        if (i < s.objects.size())
            it->setData(Qt::UserRole, s.objects[i]);
    }
    // In multi-selection the current row is set without touching the selection, which is then
    // rebuilt from s.selected.
    if (s.itemIndex >= 0 && s.itemIndex < count())
        setCurrentRow(s.itemIndex, MultiSelect() ? QItemSelectionModel::NoUpdate
                                                 : QItemSelectionModel::ClearAndSelect);
    else
        setCurrentRow(-1);
    if (MultiSelect()) {
        clearSelection();
        for (int r : s.selected)
            if (r >= 0 && r < count())
                item(r)->setSelected(true);
    }
    SetTopIndex(top);
}

void TDragDropListBox::InsertItems(TDragDropListBox* source, int index)
{
    if (!source)
        return;
    // In a drag within one list, one snapshot serves as both target and source, so the removal and
    // the insertion apply to the same rows.
    if (source == this) {
        DragListState s = state();
        DragListInsert(s, s, index);
        setState(s);
        return;
    }
    DragListState src = source->state();
    DragListState dst = state();
    DragListInsert(dst, src, index);
    source->setState(src);
    setState(dst);
}

void TDragDropListBox::setLine(int y)
{
    if (y == m_lineY)
        return;
    m_lineY = y;
    viewport()->update();
}

void TDragDropListBox::paintEvent(QPaintEvent* e)
{
    QListWidget::paintEvent(e);
    if (m_lineY == kNoLine || !DragDropInsert)
        return;
    QPainter p(viewport());
    // Inverting the pixels under a 2-pixel band keeps the line visible on any background.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.fillRect(QRect(0, m_lineY - 1, viewport()->width(), 2), Qt::black);
}

bool TDragDropListBox::DragOver(TDragDropListBox* source, const QPoint& pos, DragState dragState)
{
    // accept starts as whether there is a source, and OnDragOver may change it; it is returned
    // even when dragging is disabled.
    bool accept = source != nullptr;
    if (OnDragOver)
        OnDragOver(this, source, pos.x(), pos.y(), accept);
    if (!source || !source->DragDropEnabled || !DragDropEnabled)
        return accept;
    switch (dragState) {
    case DragState::Enter:
        m_dragSource = source;
        setLine(kNoLine);
        break;
    case DragState::Leave:
        m_scrollTimer.stop();
        m_zone = sdNone;
        setLine(kNoLine);
        break;
    case DragState::Move: {
        const int h = ItemHeight();
        const int y = pos.y();
        // Within half an item of the top or bottom edge the zone starts the 250 ms auto-scroll
        // timer, and only when insertion is on.
        if (y <= h / 2)
            m_zone = sdUp;
        else if (y >= viewport()->height() - h / 2)
            m_zone = sdDown;
        else
            m_zone = sdNone;
        if (DragDropInsert && m_zone != sdNone) {
            if (!m_scrollTimer.isActive())
                m_scrollTimer.start();
        } else {
            m_scrollTimer.stop();
        }
        const int rows = count() - TopIndex();
        // y snaps to the nearest item boundary: with h 16, y 23 gives 1.44, so 16, and y 25 gives
        // 1.56, so 32. The line is capped just below the last visible row, at 81 for 5 rows.
        const int lineY = std::min(int(std::nearbyint(double(y) / h)) * h, rows * h + 1);
        setLine(DragDropInsert ? lineY : kNoLine);
        if (!DragDropInsert)
            m_lineY = kNoLine;
        break;
    }
    }
    return accept;
}

void TDragDropListBox::TimerTriggered()
{
    const int top = TopIndex();
    int next = top;
    // Scrolling stops at row 0 going up, and going down stops where the last row fills the bottom:
    // 20 rows in a 160-pixel viewport with h 16 stop at top 10.
    if (m_zone == sdUp)
        next = std::max(top - 1, 0);
    else if (m_zone == sdDown)
        next = std::max(0, std::min(top + 1, count() - viewport()->height() / ItemHeight()));
    if (next != top) {
        SetTopIndex(next);
        viewport()->update();
    }
}

void TDragDropListBox::DragDrop(TDragDropListBox* source, const QPoint& pos)
{
    if (OnDragDrop)
        OnDragDrop(this, source, pos.x(), pos.y());
    if (!source || !source->DragDropEnabled || !DragDropEnabled)
        return;
    m_scrollTimer.stop();
    const int h = ItemHeight();
    // The line from the last Move is reused; a drop without one computes it from the drop
    // position.
    int lineY = m_lineY;
    if (lineY == kNoLine) {
        const int rows = count() - TopIndex();
        lineY = std::min(int(std::nearbyint(double(pos.y()) / h)) * h, rows * h + 1);
    }
    if (m_zone == sdDown)
        lineY -= h / 2;
    // Example with h 16 and top 0: a line at 160 gives index 10, and in the bottom zone (160 - 8)
    // / 16 = 9, plus 1, is also 10.
    int index = TopIndex() + std::max(lineY, 0) / h;
    if (m_zone == sdDown)
        index += 1;
    index = std::clamp(index, 0, count());
    InsertItems(source, index);
    m_zone = sdNone;
    setLine(kNoLine);
}

void TDragDropListBox::DoEndDrag(QObject* target, const QPoint& pos)
{
    setLine(kNoLine);
    m_scrollTimer.stop();
    m_zone = sdNone;
    delete m_dragImage;
    m_dragImage = nullptr;
    if (OnEndDrag)
        OnEndDrag(this, target, pos.x(), pos.y());
}

void TDragDropListBox::DefaultGetDragImage(QPixmap& image, QPoint& hotSpot)
{
    const QModelIndex i = indexAt(m_pressPos);
    if (!i.isValid()) {
        image = QPixmap();
        return;
    }
    const QRect r = visualRect(i).adjusted(1, 1, -1, -1);
    image = viewport()->grab(r);
    hotSpot = m_pressPos - r.topLeft();
}

// ---------------------------------------------------------------------------
// The mouse side of a drag

void TDragDropListBox::mousePressEvent(QMouseEvent* e)
{
    QListWidget::mousePressEvent(e);
    m_pressed = false;
    // A drag is armed only by the left button, and only when a press lands on an item or, in
    // multi-selection, when something is selected.
    if (!DragDropEnabled || e->button() != Qt::LeftButton || m_dragging)
        return;
    const QPoint pos = e->position().toPoint();
    if (MultiSelect() ? selectedItems().isEmpty() : !indexAt(pos).isValid())
        return;
    m_pressed = true;
    m_pressPos = pos;
}

void TDragDropListBox::mouseMoveEvent(QMouseEvent* e)
{
    // Qt keeps sending moves to the pressed widget while the button is held, so the source follows
    // the cursor even over other lists.
    if (m_dragging) {
        dragTo(e->globalPosition().toPoint());
        return;
    }
    if (m_pressed && (e->buttons() & Qt::LeftButton)) {
        if ((e->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            startDrag();
            dragTo(e->globalPosition().toPoint());
        }
        // Moves are not passed on while a drag may start, so no rubber-band selection begins.
        return; // no rubber-band selection while a drag may start
    }
    QListWidget::mouseMoveEvent(e);
}

void TDragDropListBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_dragging && e->button() == Qt::LeftButton) {
        finishDrag(e->globalPosition().toPoint(), true);
        return;
    }
    m_pressed = false;
    QListWidget::mouseReleaseEvent(e);
}

void TDragDropListBox::keyPressEvent(QKeyEvent* e)
{
    // Escape cancels: the target gets Leave and OnEndDrag gets no target.
    if (m_dragging && e->key() == Qt::Key_Escape) {
        finishDrag(QCursor::pos(), false);
        return;
    }
    QListWidget::keyPressEvent(e);
}

void TDragDropListBox::startDrag()
{
    m_pressed = false;
    m_dragging = true;
    QPixmap image;
    m_hotSpot = QPoint();
    if (OnGetDragImageList)
        OnGetDragImageList(this, image, m_hotSpot);
    else
        DefaultGetDragImage(image, m_hotSpot);
    if (!image.isNull()) {
        // A frameless tool-tip window that passes input through, made semi-transparent, stands in
        // for the dragged row.
        m_dragImage = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
        m_dragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_dragImage->setPixmap(image);
        m_dragImage->resize(image.size());
        m_dragImage->setWindowOpacity(0.7);
    }
    setCursor(Qt::DragMoveCursor);
}

TDragDropListBox* TDragDropListBox::listAt(const QPoint& globalPos) const
{
    QWidget* w = nullptr;
    // The source's own window is searched first, then any window under the cursor; parents are
    // climbed because the hit widget is usually a list's viewport.
    if (QWidget* top = window(); top->rect().contains(top->mapFromGlobal(globalPos)))
        w = top->childAt(top->mapFromGlobal(globalPos));
    if (!w)
        w = QApplication::widgetAt(globalPos);
    for (; w; w = w->parentWidget())
        if (auto* list = qobject_cast<TDragDropListBox*>(w))
            return list;
    return nullptr;
}

void TDragDropListBox::dragTo(const QPoint& globalPos)
{
    if (m_dragImage) {
        m_dragImage->move(globalPos - m_hotSpot);
        if (!m_dragImage->isVisible())
            m_dragImage->show();
    }
    TDragDropListBox* target = listAt(globalPos);
    // Leave and Enter are sent only when the list under the cursor changes; Move is sent on every
    // step and sets the cursor from its answer.
    if (target != m_dragTarget) {
        if (m_dragTarget)
            m_dragTarget->DragOver(this, m_dragTarget->viewport()->mapFromGlobal(globalPos), DragState::Leave);
        m_dragTarget = target;
        if (target)
            target->DragOver(this, target->viewport()->mapFromGlobal(globalPos), DragState::Enter);
    }
    if (target) {
        const bool accept = target->DragOver(this, target->viewport()->mapFromGlobal(globalPos), DragState::Move);
        setCursor(accept ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
    } else {
        setCursor(Qt::ForbiddenCursor);
    }
}

void TDragDropListBox::finishDrag(const QPoint& globalPos, bool drop)
{
    m_dragging = false;
    unsetCursor();
    // A QPointer notices if the target is deleted by a handler during DragDrop, hence the second
    // check.
    QPointer<TDragDropListBox> target = m_dragTarget;
    m_dragTarget = nullptr;
    QObject* droppedOn = nullptr;
    if (target) {
        const QPoint local = target->viewport()->mapFromGlobal(globalPos);
        // A final Move at the release point updates the zone and line before the drop.
        const bool accept = target->DragOver(this, local, DragState::Move);
        if (drop && accept) {
            target->DragDrop(this, local);
            droppedOn = target;
        } else {
            target->DragOver(this, local, DragState::Leave);
        }
        if (target)
            target->m_dragSource = nullptr;
    }
    const QPoint local = viewport()->mapFromGlobal(globalPos);
    // OnEndDrag gets the list dropped on, or null, with the position in the source's own viewport.
    DoEndDrag(droppedOn, local);
}
