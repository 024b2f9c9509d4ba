#pragma once
// Dock bars: the strips along the sides of a form that hold tool windows in
// rows.
//
// The row layout is a set of pure functions over DockLayoutItem (a window's
// row, position along the row and sizes), so every rule can be exercised
// without widgets:
//  - removeBlankRows walks the rows from 0 and moves the windows above each
//    blank row up by one, so a run of blank rows is only half closed by one
//    arrangement (rows 0 and 3 become rows 0 and 2, row 1 staying blank);
//  - buildRowInfo gives each row's size across (the largest bar size of its
//    visible windows, at least 8); a row without visible window is not
//    listed: it is 0 thick and takes no space;
//  - arrangeRows is the whole arrangement: one row, blank rows, sort, rows of
//    their own for full-size windows, pushing apart, fitting into the dock's
//    length (stored positions clipped only when asked) and placing;
//  - getRowOf maps a coordinate across the rows to a row for a drop, with
//    the 5-pixel bands at each row's ends meaning "insert a new row here".
// TDockBar is the widget that holds the windows and applies the layout.
#include "Dockcnst.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

class QMenu;
class QPainter;
class TCustomToolWindow;

struct DockLayoutItem {
    int id = 0;            // the caller's reference
    int row = 0;           // DockRow (may be changed)
    int pos = 0;           // DockPos (may be changed)
    int size = 0;          // length along the row
    int barSize = 0;       // thickness across the row without the 2-pixel borders
    bool visible = false;  // visible on the dock (else kept through its last dock)
    bool fullSize = false; // fills a row alone
    // Where a visible window is placed: along and across the dock.
    int placedPos = 0;
    int placedOffset = 0;
    int placedLength = 0;
    int placedThickness = 0;
};

// The size across of each row that holds a visible window, by row number.
// Kept sparse: stored row numbers may be of any size.
using DockRowSizes = std::map<int, int>;

struct DockArrangeResult {
    DockRowSizes rowSizes;     // as buildRowInfo gives them
    int thickness = 0;         // the dock's client thickness across the rows
};

// The largest row of the items, -1 without items.
int dockHighestRow(const std::vector<DockLayoutItem>& items);
void removeBlankRows(std::vector<DockLayoutItem>& items);
DockRowSizes buildRowInfo(const std::vector<DockLayoutItem>& items);
// Arranges the items on a dock whose client length along the rows is
// dockLength; sorts items by row then position. With clip the fitted
// positions are stored back into pos.
DockArrangeResult arrangeRows(std::vector<DockLayoutItem>& items, int dockLength, bool limitToOneRow,
                              bool fixAlign, bool clip);
// The row a coordinate across the rows falls on; before tells that a new row
// is to be inserted before that row.
int getRowOf(const DockRowSizes& rowSizes, int highestRow, int xy, bool& before);
// The row a coordinate falls on, without insertion bands.
int getDesignModeRowOf(const DockRowSizes& rowSizes, int highestRow, int xy);
// The new outer rectangle of a dock given its new outer size: the edge it is
// aligned to stays where it is.
QRect changeWidthHeight(const QRect& geometry, TDockPosition position, int width, int height);

TDockType GetDockTypeOf(const class TDockBar* dock);

class TDockBar : public QWidget {
    Q_OBJECT
public:
    // The parent must not be a tool window or another dock bar.
    explicit TDockBar(QWidget* parent = nullptr, TDockPosition position = dpTop);
    ~TDockBar() override;

    bool AllowDrag() const { return m_allowDrag; }
    void setAllowDrag(bool v);
    QPixmap Background() const { return m_background; }
    void setBackground(const QPixmap& p);
    bool BackgroundOnToolbars() const { return m_backgroundOnToolbars; }
    void setBackgroundOnToolbars(bool v);
    bool BackgroundTransparent() const { return m_backgroundTransparent; }
    void setBackgroundTransparent(bool v);
    TDockBoundLines BoundLines() const { return m_boundLines; }
    void setBoundLines(TDockBoundLines v);
    QColor Color() const { return m_color; }
    void setColor(const QColor& c);
    bool FixAlign() const { return m_fixAlign; }
    void setFixAlign(bool v);
    bool LimitToOneRow() const { return m_limitToOneRow; }
    void setLimitToOneRow(bool v);
    TDockPosition Position() const { return m_position; }
    // Fails while the dock holds controls.
    void setPosition(TDockPosition p);

    std::function<void(TDockBar*, bool inserting, TCustomToolWindow*)> OnInsertRemoveBar;
    std::function<void(TDockBar*, TCustomToolWindow*, bool& accept)> OnRequestDock;
    std::function<void(TDockBar*)> OnResize;

    // The menu shown on a right click (none by default; not owned).
    QMenu* PopupMenu() const;
    void setPopupMenu(QMenu* m);

    void BeginUpdate();
    void EndUpdate();
    void ArrangeToolbars(bool clipPoses = false);

    int GetToolbarCount() const { return int(m_visibleList.size()); }
    TCustomToolWindow* GetToolbars(int index) const { return m_visibleList.value(index); }
    bool ToolbarVisibleOnDock(const TCustomToolWindow* bar) const;
    bool HasVisibleToolbars() const;
    int GetHighestRow() const;
    int GetNumberOfToolbarsOnRow(int row, const TCustomToolWindow* notIncluding) const;
    int GetRowSize(int row, const TCustomToolWindow* defaultToolbar) const;
    void BuildRowInfo();
    int GetRowOf(int xy, bool& before) const;
    int GetDesignModeRowOf(int xy) const;
    void RemoveBlankRows();
    void InsertRowBefore(int row);
    void ChangeWidthHeight(bool isClientSize, int newWidth, int newHeight);
    void ChangeDockList(bool insert, TCustomToolWindow* bar);
    void ToolbarVisibilityChanged(TCustomToolWindow* bar, bool forceRemove);

    const QList<TCustomToolWindow*>& memberList() const { return m_memberList; }
    // The dock's length along its rows (client width, or height on a
    // left/right dock).
    int dockLength() const;
    QSize sizeHint() const override;
    // Fills r (in the dock's coordinates shifted by originInDock) with the
    // dock's colour or tiled background.
    void paintBackground(QPainter& p, const QRect& r, const QPoint& originInDock) const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void childEvent(QChildEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    friend class TCustomToolWindow;
    void setThickness(int thickness);
    void dropCache();
    void repaintToolbars();
    QPixmap tile() const;

    bool m_allowDrag = true;
    QPixmap m_background;
    bool m_backgroundOnToolbars = true;
    bool m_backgroundTransparent = false;
    TDockBoundLines m_boundLines = 0;
    QColor m_color;
    bool m_fixAlign = false;
    bool m_limitToOneRow = false;
    TDockPosition m_position = dpTop;

    int m_updateCount = 0;
    bool m_arrangePending = false;
    bool m_clipPending = false;
    int m_thickness = 0;
    int m_arrangedLength = -1; // the length the windows were last laid out along
    QList<TCustomToolWindow*> m_memberList;
    QList<TCustomToolWindow*> m_visibleList;
    DockRowSizes m_rowSizeList;
    mutable QPixmap m_cache;
    QPointer<QMenu> m_popupMenu;
};
