#pragma once
// The selection handle: a transparent control laid over one or more sibling
// controls ("attached" controls) on the same parent. It draws small squares
// at their corners, moves them with the mouse or the arrow keys, resizes a
// single one by its corner and edge squares, snaps moves and sizes to a grid,
// shows a rubber band while dragging and passes presses that miss the
// attached controls on to the control beneath.
#include "Gdi.h"

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QKeyEvent;
class QMenu;
class QMouseEvent;
class QRubberBand;

// Raised when a handle is attached to a window.
class EBadChild : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TDragStyle {
    dsMove, dsSizeTopLeft, dsSizeTopRight, dsSizeBottomLeft, dsSizeBottomRight,
    dsSizeTop, dsSizeLeft, dsSizeBottom, dsSizeRight
};

enum TForwardMessage { fmMouseDown, fmMouseUp };

// The handle's frame around a control at `r`: 2 pixels to its left and
// above, 3 to its right and below; a control of negative size counts as 0
// wide (high).
QRect FrameAround(const QRect& r);
// A control at `r` after the frame around it goes from `from` to `to`: it
// moves with the frame's top left corner and grows or shrinks by as much as
// the frame does, staying at least 1 x 1.
QRect SizedWith(const QRect& r, const QRect& from, const QRect& to);

class TStretchHandle : public QWidget {
    Q_OBJECT
public:
    // The handle starts hidden and disabled, 24 x 24, as a child of `owner`,
    // and is deleted with `owner` even while it has no parent.
    explicit TStretchHandle(QWidget* owner = nullptr);
    ~TStretchHandle() override;

    // Attaching and releasing controls.
    void Attach(QWidget* control);
    void Detach();
    void ReleaseChild(QWidget* control);
    int IndexOf(QWidget* control) const;
    int GetChildCount() const;
    QWidget* GetChildControl(int index) const;
    bool IsAttached() const { return GetChildCount() > 0; }

    // Every attached control to the front (back), then the handle to the
    // front; nothing when Locked or nothing is attached.
    void BringToFront();
    void SendToBack();

    // Moves the handle to (left, top, width, height); every attached control
    // moves by the same offset and grows or shrinks by the same amount (never
    // below 1 x 1). Nothing changes when Locked.
    void SetBounds(int left, int top, int width, int height);
    // Refits the frame over all attached controls.
    void UpdateBounds();

    // Square colours with one and with several attached controls.
    gdi::COLORREF Color() const { return m_color; }
    void SetPrimaryColor(gdi::COLORREF c);
    gdi::COLORREF SecondaryColor() const { return m_secondaryColor; }
    void SetSecondaryColor(gdi::COLORREF c);
    void SetColors(gdi::COLORREF primary, gdi::COLORREF secondary);

    // Forbids dragging, resizing, keyboard moves, SetBounds and z-order changes.
    bool Locked() const { return m_locked; }
    void SetLocked(bool v);

    // Grid step in pixels for moves and sizes, 1 to 32.
    int GridX() const { return m_gridX; }
    int GridY() const { return m_gridY; }
    void SetGridX(int v);
    void SetGridY(int v);
    bool SnapToGrid() const { return m_gridX >= 2 || m_gridY >= 2; }
    void SetSnapToGrid(bool v);

    // The cursor shown while the selection is moved.
    Qt::CursorShape DragCursor() const { return m_dragCursor; }
    void SetDragCursor(Qt::CursorShape c) { m_dragCursor = c; }

    // The menu shown on a right click (not owned).
    QMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu* menu) { m_popupMenu = menu; }

    // State, for the design window and for tests.
    TDragStyle DragStyle() const { return m_dragStyle; }
    bool Dragging() const { return m_dragging; }
    // The rectangle (left, top, width, height) of the rubber band last shown,
    // in parent coordinates; all zero when none is shown.
    QRect RubberBandRect() const { return m_rubberBand; }
    const QRubberBand* RubberBandWidget() const { return m_rubberBandWidget.get(); }

    // The frame rectangle after a drag of style `style` by (dx, dy) from
    // `frame`, snapped to the grid: the attached control's edges that move
    // land on grid multiples; width and height stay at least 5.
    static QRect ModifiedRect(TDragStyle style, const QRect& frame, int dx, int dy, int gridX, int gridY);
    // The drag style of a point (x, y) of a handle whose client size is w x h.
    static TDragStyle HitTest(int x, int y, int w, int h);

    // Events, called only when assigned, after the handle's own work.
    // Positions are relative to the handle.
    //  OnMouseDown: a press of any button over an attached control (a press
    //    beside them goes to the control beneath instead).
    //  OnMouseMove: every move over the handle; while dragging, the position
    //    is kept inside the parent.
    //  OnMouseUp: only when a left-button drag of the handle ends (a press
    //    and release without moving included); any other release goes to
    //    the control beneath and raises nothing here.
    //  OnClick: a left press and release on the handle, before OnMouseUp.
    //  OnDblClick: before the OnMouseDown of the double click's second press.
    std::function<void(TStretchHandle*)> OnClick;
    std::function<void(TStretchHandle*, QMouseEvent*)> OnDblClick;
    std::function<void(TStretchHandle*, QMouseEvent*)> OnMouseDown;
    std::function<void(TStretchHandle*, QMouseEvent*)> OnMouseMove;
    std::function<void(TStretchHandle*, QMouseEvent*)> OnMouseUp;
    // Keys reaching the handle (after an arrow key has moved the selection);
    // OnKeyPress for the keys that type a character. A handler that accepts
    // the event keeps it from the handle's parent.
    std::function<void(TStretchHandle*, QKeyEvent*)> OnKeyDown;
    std::function<void(TStretchHandle*, QKeyEvent*)> OnKeyUp;
    std::function<void(TStretchHandle*, QKeyEvent*)> OnKeyPress;
    // An arrow key moved the attached controls by one pixel; `oldBounds`
    // holds each attached control's rectangle before the move, in attach
    // order. Raised before OnKeyDown.
    std::function<void(TStretchHandle* sender, const std::vector<QRect>& oldBounds)> OnKeyMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::vector<QWidget*> attached() const;
    void prune();
    QRect unionFrame() const;
    void setFrame(const QRect& r);
    void clearRubberBand();
    void showRubberBand(const QPoint& pt);
    void hideRubberBand();
    QPoint clampToParent(QPoint pt) const;
    void takeFocus();
    void releaseCapture();
    void becomeIdle();
    void ForwardMessage(TForwardMessage kind, Qt::MouseButton button, Qt::MouseButtons buttons,
                        Qt::KeyboardModifiers shift, QPoint parentPt);

    std::vector<QPointer<QWidget>> m_children;
    gdi::COLORREF m_color = gdi::clBlack;
    gdi::COLORREF m_secondaryColor = 0x808080;
    bool m_locked = false;
    int m_gridX = 1;
    int m_gridY = 1;
    Qt::CursorShape m_dragCursor = Qt::DragMoveCursor;
    QMenu* m_popupMenu = nullptr;
    TDragStyle m_dragStyle = dsMove;
    bool m_dragging = false;
    bool m_clicked = false;
    QPoint m_dragStart;
    QRect m_rubberBand{0, 0, 0, 0};
    std::unique_ptr<QRubberBand> m_rubberBandWidget;
};
