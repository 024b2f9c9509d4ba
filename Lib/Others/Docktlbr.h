#pragma once
// Toolbars: tool windows that lay their controls out in a line - one row on
// a top or bottom dock, one column on a left or right dock, and, while
// floating, lines that wrap at a remembered width. TToolbarSep opens a gap
// between groups of controls and draws an etched line in it.
//
// The line layout is a free function (layoutToolbarLine) so it can be
// checked alone; TCustomToolbar feeds it its controls and places them.
#include "Docktlwn.h"

#include <QList>
#include <QPointer>
#include <climits>
#include <vector>

// One control of a toolbar for the line layout, in toolbar order.
struct ToolbarLayoutItem {
    bool separator = false;
    bool blank = false;       // separators: no etched line
    int sizeHorz = 6;         // separators: gap in a row
    int sizeVert = 6;         // separators: gap in a column
    QSize size;               // other controls
    // Results, client coordinates.
    QRect bounds;
    bool placed = false;
};

// An etched line between two floating lines: the new line's position and
// whether the separator that ended the previous line is blank.
struct ToolbarLineSeparator {
    int y = 0;
    bool blank = false;
};

struct ToolbarLineLayout {
    QSize clientSize;
    std::vector<ToolbarLineSeparator> lineSeparators;
};

// Lays the items out for a dock type. wrapWidth applies only while floating
// (0: no wrapping); rowSize is the thickness of the row the controls are
// centred in, barSize the toolbar's bar size.
ToolbarLineLayout layoutToolbarLine(std::vector<ToolbarLayoutItem>& items, TDockType type, int wrapWidth,
                                    int barSize, int rowSize);

// The sizes a floating toolbar can take, single line first, for the wrap
// widths a measure function (wrap width -> client size) yields; the search
// goes down to barSize + 8.
std::vector<QSize> toolbarFloatingSizes(const std::function<QSize(int wrapWidth)>& measure, int barSize);

// Sizing a floating toolbar by one of its side handles: sizes are the
// possible outer sizes, start the outline when sizing began.
class ToolbarSizer {
public:
    ToolbarSizer(std::vector<QSize> sizes, TToolWindowSizeHandle handle, const QRect& start, int leftNonClient);
    // The outline for the cursor; newWrapWidth is what the toolbar takes on
    // acceptance.
    QRect track(const QPoint& cursor);
    int newWrapWidth() const { return m_newWrap; }
    int snapDistance() const { return m_snap; }
    const std::vector<QSize>& sizes() const { return m_sizes; }

private:
    bool horizontal() const { return m_handle == twshLeft || m_handle == twshRight; }
    int dim(const QSize& s) const { return horizontal() ? s.width() : s.height(); }
    std::vector<QSize> m_sizes;
    TToolWindowSizeHandle m_handle;
    QRect m_start;
    int m_leftNonClient;
    QSize m_singleLine;
    int m_snap = 12;
    int m_newWrap = 0;
    bool m_changedGrowing = false;
    bool m_changedShrinking = false;
};

class TCustomToolbar : public TCustomToolWindow {
    Q_OBJECT
public:
    explicit TCustomToolbar(QWidget* form, const QString& name = QString());
    ~TCustomToolbar() override;

    // Toolbar order of the controls.
    const QList<QWidget*>& orderList() const { return m_orderList; }
    int GetOrderIndex(QWidget* control) const;
    void SetOrderIndex(QWidget* control, int newIndex);
    // Sorts the order list by the controls' coordinates (top on a left or
    // right dock, left otherwise), as after loading a form.
    void InitializeOrdering();

    int FloatingWidth() const { return m_floatingRightX; }
    void SetFloatingWidth(int width);
    void SetSlaveControl(QWidget* topBottomControl, QWidget* leftRightControl);
    bool ShouldControlBeVisible(QWidget* control, bool leftOrRight) const;
    void SetControlVisible(QWidget* control, bool leftOrRight);

    const std::vector<ToolbarLineSeparator>& lineSeparators() const { return m_lineSeps; }
    TDockType dockType() const { return GetDockTypeOf(DockedTo()); }

    int GetBarSize(TDockType type) const override;
    QSize GetMinimumSize() const override { return QSize(0, 0); }
    QSize OrderControls(bool canMoveControls, TDockType previous, TDockBar* dockingTo) override;
    void ReadPositionData(const ReadIntProc& readInt, const ReadStringProc& readString) override;
    void WritePositionData(const WriteIntProc& writeInt, const WriteStringProc& writeString) override;
    bool cornerSizing() const override { return false; }
    bool resizable() const override { return true; }
    bool confinesCursorWhileSizing() const override { return false; }
    bool childTransparent(QWidget* child) const override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void ResizeBegin(TToolWindowSizeHandle handle) override;
    void ResizeTrack(QRect& rect, const QPoint& cursor) override;
    void ResizeEnd(bool accepted) override;

private:
    bool isLayoutChild(QObject* o) const;
    std::vector<QWidget*> layoutControls(bool canMove, TDockType previous) const;

    QList<QWidget*> m_orderList;
    int m_floatingRightX = 0;
    std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>> m_slaves;
    std::vector<ToolbarLineSeparator> m_lineSeps;
    std::unique_ptr<ToolbarSizer> m_sizer;
    int m_placing = 0;
    bool m_arrangePosted = false;
};

class TToolbar : public TCustomToolbar {
    Q_OBJECT
public:
    using TCustomToolbar::TCustomToolbar;
};

class TToolbarSep : public QWidget {
    Q_OBJECT
public:
    // Throws DockInvalidOperation unless parent is a toolbar.
    explicit TToolbarSep(TCustomToolbar* parent);
    explicit TToolbarSep(QWidget* parent);

    bool Blank() const { return m_blank; }
    void setBlank(bool v);
    int SizeHorz() const { return m_sizeHorz; }
    void setSizeHorz(int v);
    int SizeVert() const { return m_sizeVert; }
    void setSizeVert(int v);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rearrange();
    bool m_blank = false;
    int m_sizeHorz = 6;
    int m_sizeVert = 6;
};
