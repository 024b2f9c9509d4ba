#pragma once
// Tool windows: windows that sit in a row of a dock bar or float above their
// form in a small captioned window of their own.
//
// TCustomToolWindow does the docking: re-parenting between docks and the
// floating host, dragging with an outline to another row, dock or floating
// place, the floating caption with its close button, sizing a floating
// window by its frame, the showing of floating windows, and the position
// values it reads and writes through the position store (Dockcmn.h).
// TToolWindow is the resizable tool window with a free client area; its
// contents go inside contentsRect() (the margins are its frame).
//
// The geometry rules are free functions so they can be checked alone:
// the docking test of a dragged outline, keeping a floating outline on the
// work area, sizing by a handle, the frame's hit test and the caption text.
#include "Dockbar.h"
#include "Dockcmn.h"

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>

enum TToolWindowDockMode { dmCanFloat, dmCannotFloat, dmCannotFloatOrChangeDocks };
enum TDragHandleStyle { dhDouble, dhNone, dhSingle };
enum TToolWindowFloatingMode { fmOnTopOfParentForm, fmOnTopOfAllForms };
// The sizing handles; htNone and htCaption/htClose/htClient are the other
// answers of the hit test.
enum TToolWindowSizeHandle { twshLeft, twshRight, twshTop, twshTopLeft, twshTopRight, twshBottom, twshBottomLeft,
                             twshBottomRight };
enum class ToolWindowHit { Client, Close, Left, Right, Top, TopLeft, TopRight, Bottom, BottomLeft, BottomRight };

// Thickness of the docked drag handle for a style.
int dragHandleSize(TDragHandleStyle style, bool closeButtonWhenDocked);
// The floating frame's border width.
int floatingBorderSize(bool resizable);

// Whether a drag at cursor p, with an outline of size outline, grabbed at
// grab inside a window that was startSize large, docks on the dock whose
// screen rectangle is dockRect.
bool dockingTestHolds(const QPoint& p, const QSize& outline, const QPoint& grab, const QSize& startSize,
                      QRect dockRect, bool leftRight);
// The outline's top-left for the cursor at p.
QPoint dragOutlineTopLeft(const QPoint& p, const QSize& outline, const QPoint& grab, const QSize& startSize);
// A floating outline kept on the work area: at least border + 4 pixels of it
// stay on the area and its client area (captionTop below its top) starts at
// least 4 pixels below the area's top.
QRect keepFloatingOutlineOnWorkArea(QRect outline, const QRect& workArea, int border, int captionTop);
// The rectangle of a window sized by handle from start, the cursor having
// travelled by delta; each dimension stays at least minSize.
QRect sizingRect(const QRect& start, TToolWindowSizeHandle handle, const QPoint& delta, const QSize& minSize);
// The floating frame's answer for a point in a window of the given size.
ToolWindowHit floatingHitTest(const QPoint& p, const QSize& size, int border, int captionHeight, bool showCaption,
                              bool closeButton, bool resizable, bool cornerSizing);
// The caption text shown in a bar: too wide a text gets "..." and loses the
// character before it until it fits or is shorter than 5 characters.
QString fitCaption(const QString& caption, const std::function<bool(const QString&)>& fits);

class TFloatingWindowParent;
class QMenu;
class QMimeData;

class TCustomToolWindow : public QWidget {
    Q_OBJECT
public:
    // form: the form the window belongs to (it floats above it). The window
    // starts docked on dock when one is given, else floating on the form.
    explicit TCustomToolWindow(QWidget* form, const QString& name = QString());
    ~TCustomToolWindow() override;

    QWidget* form() const { return m_form; }

    bool ActivateParent() const { return m_activateParent; }
    void setActivateParent(bool v) { m_activateParent = v; }
    QString Caption() const { return windowTitle(); }
    void setCaption(const QString& c);
    bool CloseButton() const { return m_closeButton; }
    void setCloseButton(bool v);
    bool CloseButtonWhenDocked() const { return m_closeButtonWhenDocked; }
    void setCloseButtonWhenDocked(bool v);
    TDockBar* DefaultDock() const { return m_defaultDock; }
    void setDefaultDock(TDockBar* d) { m_defaultDock = d; }
    TDockableTo DockableTo() const { return m_dockableTo; }
    void setDockableTo(TDockableTo v) { m_dockableTo = v; }
    TDockBar* DockedTo() const { return m_docked ? m_dockedTo.data() : nullptr; }
    // Re-parents: onto the dock, or floating on the form with none.
    void setDockedTo(TDockBar* dock);
    TToolWindowDockMode DockMode() const { return m_dockMode; }
    void setDockMode(TToolWindowDockMode m) { m_dockMode = m; }
    int DockPos() const { return m_dockPos; }
    void setDockPos(int v);
    int DockRow() const { return m_dockRow; }
    void setDockRow(int v);
    TDragHandleStyle DragHandleStyle() const { return m_dragHandleStyle; }
    void setDragHandleStyle(TDragHandleStyle s);
    TToolWindowFloatingMode FloatingMode() const { return m_floatingMode; }
    void setFloatingMode(TToolWindowFloatingMode m);
    bool FullSize() const { return m_fullSize; }
    void setFullSize(bool v);
    bool HideWhenInactive() const { return m_hideWhenInactive; }
    void setHideWhenInactive(bool v);
    TDockBar* LastDock() const { return m_lastDock; }
    void setLastDock(TDockBar* dock);
    bool ShowCaption() const { return m_showCaption; }
    void setShowCaption(bool v);
    bool UseLastDock() const { return m_useLastDock; }
    void setUseLastDock(bool v);
    // The window's own visibility (a floating window may still be hidden
    // while its form is).
    bool Visible() const { return m_visible; }
    void setVisible(bool visible) override;

    bool Floating() const { return !m_docked && m_host; }
    // Remembered floating top-left, screen pixels.
    QPoint FloatingPosition() const { return m_floatingPos; }
    void setFloatingPosition(const QPoint& p) { m_floatingPos = p; }
    TFloatingWindowParent* floatingHost() const { return m_host; }

    std::function<void(TCustomToolWindow*)> OnClose, OnDockChanged, OnDockChanging, OnMove, OnRecreated,
        OnRecreating, OnResize, OnVisibleChanged;
    // Told the dock (none: floating) a window is moving to: before it is
    // hidden for the move, and once it is hidden.
    std::function<void(TCustomToolWindow*, TDockBar* newDock)> OnDockChangingEx, OnDockChangingHidden;
    // Drag and drop of data over the window: OnDragOver decides (accept
    // starts true) whether a drop at (x, y) is taken, OnDragDrop receives it.
    std::function<void(TCustomToolWindow*, const QMimeData* source, int x, int y, bool& accept)> OnDragOver;
    std::function<void(TCustomToolWindow*, const QMimeData* source, int x, int y)> OnDragDrop;

    // The menu shown on a right click (none by default; not owned).
    QMenu* PopupMenu() const;
    void setPopupMenu(QMenu* m);

    // Other forms whose docks the window may be dragged onto.
    void AddDockForm(QWidget* form);
    void RemoveDockForm(QWidget* form);
    // The docks a drag may end on, in the order they are tried.
    std::vector<TDockBar*> candidateDocks() const;

    // Re-parents: nullptr or the form float the window, a dock docks it;
    // anything else is refused.
    void SetParentEx(QWidget* newParent);
    void BeginUpdate();
    void EndUpdate();
    void ArrangeControls();
    void MoveOnScreen(bool onlyIfFullyOffscreen);
    // The frame around the client area for a placement.
    QMargins nonClientMargins(TDockType type) const;
    QMargins currentNonClientMargins() const;
    // The frame for a placement on a given dock (none: floating).
    QMargins nonClientMarginsFor(TDockType type, const TDockBar* dock) const;
    // The docked close button, in window coordinates.
    QRect dockedCloseButtonRect() const;
    QRect floatingCloseButtonRect() const;

    // Size across a row, the smallest client size, the client size for a
    // placement, and the reaction to a new outer size.
    virtual int GetBarSize(TDockType type) const = 0;
    virtual QSize GetMinimumSize() const = 0;
    virtual QSize OrderControls(bool canMoveControls, TDockType previous, TDockBar* dockingTo) = 0;
    virtual void SizeChanging(int newWidth, int newHeight);

    // The class's own position values.
    virtual void ReadPositionData(const ReadIntProc& readInt, const ReadStringProc& readString);
    virtual void DoneReadingPositionData(const ReadIntProc& readInt, const ReadStringProc& readString);
    virtual void WritePositionData(const WriteIntProc& writeInt, const WriteStringProc& writeString);
    virtual bool cornerSizing() const { return true; }
    virtual bool resizable() const { return false; }
    // Whether the cursor is kept on the work area while sizing.
    virtual bool confinesCursorWhileSizing() const { return true; }

    // Whether a floating window is being shown now.
    bool floatingShowing() const;
    void updateVisibility();
    int serial() const { return m_serial; }
    bool dragging() const { return m_drag.active || m_drag.sizing; }
    // The outline shown while dragging or sizing, screen pixels (empty when
    // none).
    QRect dragOutline() const { return m_drag.outline; }
    // Whether a visible child control under a press keeps the press to
    // itself (no child is transparent here).
    virtual bool childTransparent(QWidget*) const { return false; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dropEvent(QDropEvent*) override;
    bool event(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // The focus moves on (Tab, or a focused control hidden or disabled) only
    // among the tool window's own controls, never into the windows of the
    // form it is docked to: a tool window is a window of its own, so using
    // it never activates another document window.
    bool focusNextPrevChild(bool next) override;
    // Called once the window is hidden for a move to newDock (none:
    // floating); fires OnDockChangingHidden.
    virtual void DockChangingHidden(TDockBar* newDock);
    // Takes the frame for the current placement and re-arranges.
    void applyNonClient();
    // Sizing a floating window by a handle: at the start, for each outline
    // the frame made (which the class may change) with the cursor, and at
    // the end.
    virtual void ResizeBegin(TToolWindowSizeHandle) {}
    virtual void ResizeTrack(QRect&, const QPoint&) {}
    virtual void ResizeEnd(bool) {}

private:
    friend class TDockBar;
    friend class TFloatingWindowParent;
    struct Candidate {
        TDockBar* dock;
        QSize size;
    };
    struct DragState {
        bool active = false;
        bool sizing = false;
        bool closing = false;
        QPoint grab;
        QSize startSize;
        QPoint startCursor;
        QRect startRect;
        TToolWindowSizeHandle handle = twshLeft;
        QSize floatSize;
        std::vector<Candidate> candidates;
        bool preventDocking = false;
        bool canFloat = true;
        QPoint lastCursor;
        TDockBar* target = nullptr;
        QRect outline;
        bool closePushed = false;
        // What was up when the mouse was captured: another menu or dialog
        // coming up takes the capture.
        QPointer<QWidget> modalAtStart;
        QPointer<QWidget> popupAtStart;
    };
    void beginMoving(const QPoint& globalPos, Qt::KeyboardModifiers mods);
    void dragTo(const QPoint& globalPos);
    void endMoving(bool accept);
    void beginSizing(const QPoint& globalPos, TToolWindowSizeHandle handle);
    void endSizing(bool accept);
    // The loops of dragging, sizing and the close button hold the mouse and
    // the keyboard; losing the mouse ends the loop as Escape does.
    void enterCapture();
    void leaveCapture();
    void cancelLoop();
    bool captureLost() const;
    // A press or double-click on a floating window: it comes to the top and
    // hands the activation to its form.
    void clickedWhileFloating();
    // Closing the window, whichever way: it hides (its form stays) and
    // OnClose is told.
    void closeWindow();
    void showOutline(const QRect& r, int thickness);
    void dockDestroyed(TDockBar* dock);
    void placeHost();
    void setWidgetShown(bool shown);
    void dockBoundsChanged();
    TDockType currentDockType() const;
    void toolWindowHookProc();
    static void hookProc(THookProcCode code, QObject* window, long long wParam, long long lParam);

    QPointer<QWidget> m_form;
    bool m_activateParent = true;
    bool m_closeButton = true;
    bool m_closeButtonWhenDocked = false;
    QPointer<TDockBar> m_defaultDock;
    TDockableTo m_dockableTo = dockableAll;
    TToolWindowDockMode m_dockMode = dmCanFloat;
    int m_dockPos = -1;
    int m_dockRow = 0;
    TDragHandleStyle m_dragHandleStyle = dhDouble;
    TToolWindowFloatingMode m_floatingMode = fmOnTopOfParentForm;
    bool m_fullSize = false;
    bool m_hideWhenInactive = true;
    QPointer<TDockBar> m_lastDock;
    bool m_showCaption = true;
    bool m_useLastDock = true;
    bool m_visible = true;

    bool m_docked = false;
    QPointer<TDockBar> m_dockedTo;
    TDockType m_lastDockType = dtNotDocked;
    bool m_lastDockTypeSet = false;
    QPoint m_floatingPos;
    int m_disableOnMove = 0;
    int m_forceHidden = 0;
    int m_updatingBounds = 0;
    int m_disableArrange = 0;
    bool m_arrangeNeeded = false;
    QPointer<TFloatingWindowParent> m_host;
    DragState m_drag;
    QWidget* m_outline = nullptr;
    int m_serial = 0;
    QPointer<QMenu> m_popupMenu;
    QList<QPointer<QWidget>> m_dockForms;
};

class TToolWindow : public TCustomToolWindow {
    Q_OBJECT
public:
    explicit TToolWindow(QWidget* form, const QString& name = QString());

    int ClientAreaWidth() const { return m_clientWidth; }
    int ClientAreaHeight() const { return m_clientHeight; }
    void setClientAreaWidth(int w);
    void setClientAreaHeight(int h);
    int MinClientWidth() const { return m_minClientWidth; }
    int MinClientHeight() const { return m_minClientHeight; }
    void setMinClientWidth(int v) { m_minClientWidth = v; }
    void setMinClientHeight(int v) { m_minClientHeight = v; }
    bool Resizable() const { return m_resizable; }
    void setResizable(bool v);

    int GetBarSize(TDockType type) const override;
    QSize GetMinimumSize() const override;
    QSize OrderControls(bool canMoveControls, TDockType previous, TDockBar* dockingTo) override;
    void SizeChanging(int newWidth, int newHeight) override;
    void ReadPositionData(const ReadIntProc& readInt, const ReadStringProc& readString) override;
    void WritePositionData(const WriteIntProc& writeInt, const WriteStringProc& writeString) override;
    bool resizable() const override { return m_resizable; }

private:
    void setClientArea(int w, int h);
    int m_clientWidth = 32;
    int m_clientHeight = 32;
    int m_minClientWidth = 32;
    int m_minClientHeight = 32;
    bool m_resizable = true;
};

// The hidden host a floating tool window lives in: a frameless tool window
// owned by the form it stands for.
class TFloatingWindowParent : public QWidget {
    Q_OBJECT
public:
    TFloatingWindowParent(QWidget* parentForm, bool onTopOfAll);
    QWidget* parentForm() const { return m_parentForm; }
    void setShouldShow(bool v);
    bool shouldShow() const { return m_shouldShow; }

    ~TFloatingWindowParent() override;

protected:
    void keyPressEvent(QKeyEvent*) override;
    void closeEvent(QCloseEvent*) override;

private:
    QPointer<QWidget> m_parentForm;
    bool m_shouldShow = false;
};
