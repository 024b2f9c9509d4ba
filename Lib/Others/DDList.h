#pragma once
// TDragDropListBox: a list box whose items the user reorders within the list,
// or moves or copies to another such list, by dragging with the left mouse
// button. The list under the cursor shows an insertion line and scrolls by
// itself while the cursor rests near its top or bottom edge; an optional image
// per item and a drag image that follows the cursor.
//
// The drag is the program's own (not the desktop's): the list the drag began
// in keeps the mouse and hands the drag over to whichever drag list lies
// under the cursor, through DragOver, DragDrop and DoEndDrag.
#include <QList>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <functional>

class QLabel;

// The images a list draws beside its items.
class TDragDropImages : public QObject {
    Q_OBJECT
public:
    explicit TDragDropImages(QObject* owner = nullptr) : QObject(owner) {}
    void add(const QPixmap& p)
    {
        m_images << p;
        emit changed();
    }
    void clear()
    {
        m_images.clear();
        emit changed();
    }
    int count() const { return int(m_images.size()); }
    QPixmap image(int i) const { return i >= 0 && i < m_images.size() ? m_images[i] : QPixmap(); }
signals:
    void changed();

private:
    QList<QPixmap> m_images;
};

// The state InsertItems works on, apart from the widget, so the rule can be
// used and checked on its own.
struct DragListState {
    QStringList items;
    QList<QVariant> objects; // one per item (missing ones read as empty)
    QList<int> selected;     // rows selected (multiple selection)
    int itemIndex = -1;      // the focused row (the selection in single selection)
    bool multiSelect = false;
    bool insert = false;      // dropped items are inserted here
    bool deleteItems = false; // items dragged out of here are removed
};

// Moves or copies the selected items of `source` to row `index` of `target`
// (which may be the same object). The index is clamped to the target's rows.
// When the target inserts, the items go in at index in their list order; when
// the source deletes, exactly the dragged items are removed from it. Then: a
// multi-selection target selects exactly the inserted items; the source's
// focus stays on a row that exists; the target focuses the moved focused item.
void DragListInsert(DragListState& target, DragListState& source, int index);

enum TScrollDriection { sdNone, sdUp, sdDown };

class TDragDropListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDragDropListBox(QWidget* parent = nullptr);
    ~TDragDropListBox() override;

    // Published properties.
    bool DragDropEnabled = false; // takes part in drag and drop
    bool DragDropInsert = false;  // items dropped here are inserted (also line and auto-scroll)
    bool DragDropDelete = false;  // items dragged out of here are removed
    TDragDropImages* Images() const { return m_images; }
    void SetImages(TDragDropImages* images);

    // Events, called only when assigned.
    std::function<void(TDragDropListBox* sender, QPixmap& image, QPoint& hotSpot)> OnGetDragImageList;
    std::function<void(TDragDropListBox* sender, int index, int& imageIndex)> OnGetImageIndex;
    std::function<void(TDragDropListBox* sender, QPainter* p, int index, const QRect& rect, bool selected)> OnDrawItem;
    std::function<void(TDragDropListBox* sender, QObject* source, int x, int y, bool& accept)> OnDragOver;
    std::function<void(TDragDropListBox* sender, QObject* source, int x, int y)> OnDragDrop;
    std::function<void(TDragDropListBox* sender, QObject* target, int x, int y)> OnEndDrag;

    bool MultiSelect() const;
    int ItemIndex() const { return currentRow(); }
    int TopIndex() const;
    void SetTopIndex(int top);
    int ItemHeight() const;

    // The drag operations, in viewport coordinates.
    enum class DragState { Enter, Move, Leave };
    bool DragOver(TDragDropListBox* source, const QPoint& pos, DragState state);
    void DragDrop(TDragDropListBox* source, const QPoint& pos);
    void DoEndDrag(QObject* target, const QPoint& pos);
    // Moves or copies the source's selected items to row `index` of this list.
    void InsertItems(TDragDropListBox* source, int index);
    // Scrolls one row in the current zone.
    void TimerTriggered();
    // The drag image of the pressed item: its rectangle inset by one pixel,
    // hot spot at the press point.
    void DefaultGetDragImage(QPixmap& image, QPoint& hotSpot);

    // Where the insertion line is (viewport y), or none.
    static constexpr int kNoLine = INT32_MIN;
    int InsertLineY() const { return m_lineY; }
    TScrollDriection ScrollZone() const { return m_zone; }
    bool Dragging() const { return m_dragging; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    DragListState state() const;
    void setState(const DragListState& s);
    void startDrag();
    void dragTo(const QPoint& globalPos);
    void finishDrag(const QPoint& globalPos, bool drop);
    TDragDropListBox* listAt(const QPoint& globalPos) const;
    void setLine(int y);

    QPointer<TDragDropImages> m_images;
    int m_lineY = kNoLine;
    QPointer<TDragDropListBox> m_dragSource; // of the drag over this list
    TScrollDriection m_zone = sdNone;
    QTimer m_scrollTimer;

    // The drag this list started.
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    QPointer<TDragDropListBox> m_dragTarget;
    QLabel* m_dragImage = nullptr;
    QPoint m_hotSpot;
};
