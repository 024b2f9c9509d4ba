#pragma once
// Controls for toolbars:
//  - TToolbarButton, the flat push button: glyph and/or caption, a border
//    while the mouse is over it, groups of buttons of which one stays
//    pressed, repeated clicks while held, and a drop-down menu;
//  - TFlatEdit, a single-line edit whose border is drawn sunken only while
//    the mouse is over it or it has the focus.
#include "Dockcmn.h"

#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QTimer;

enum TButtonDisplayMode { dmBoth, dmGlyphOnly, dmTextOnly };
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
// The visual states, in the order of the images of a glyph strip.
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive, bsHot };

// Where glyph and caption go inside the content rectangle `client`: the
// glyph of size glyph and the caption of size text (either may be empty).
// margin -1 centres them; spacing separates them when both are shown.
struct ButtonContentLayout {
    QPoint glyphPos;
    QRect textRect;
};
ButtonContentLayout layoutButtonContent(const QRect& client, const QSize& glyph, const QSize& text,
                                        TButtonLayout layout, int margin, int spacing);

// The embossed image of a disabled glyph: the glyph's dark pixels (every
// opaque pixel with oldStyle) in the highlight colour one pixel down and
// right, then in the shadow colour in place. In an image without alpha its
// bottom-left pixel's colour counts as see-through.
QImage makeDisabledGlyph(const QImage& glyph, const QColor& highlight, const QColor& shadow, bool oldStyle);

class TToolbarButton : public QWidget {
    Q_OBJECT
public:
    explicit TToolbarButton(QWidget* parent = nullptr);
    ~TToolbarButton() override;

    // Follows the action: enabled, checked (as Down), hint; a click
    // triggers it.
    QAction* Action() const { return m_action; }
    void setAction(QAction* a);
    Qt::Alignment Alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment a);
    bool AllowAllUp() const { return m_allowAllUp; }
    void setAllowAllUp(bool v);
    bool Cancel() const { return m_cancel; }
    void setCancel(bool v);
    bool Default() const { return m_default; }
    void setDefault(bool v);
    TButtonDisplayMode DisplayMode() const { return m_displayMode; }
    void setDisplayMode(TButtonDisplayMode m);
    bool Down() const { return m_down; }
    void SetDown(bool v);
    bool DropdownAlways() const { return m_dropdownAlways; }
    void setDropdownAlways(bool v);
    bool DropdownArrow() const { return m_dropdownArrow; }
    void setDropdownArrow(bool v);
    bool DropdownCombo() const { return m_dropdownCombo; }
    void setDropdownCombo(bool v);
    QMenu* DropdownMenu() const { return m_dropdownMenu; }
    void setDropdownMenu(QMenu* m);
    bool Flat() const { return m_flat; }
    void setFlat(bool v);
    QImage Glyph() const { return m_glyph; }
    void setGlyph(const QImage& g);
    // White pixels of the mask make the glyph's pixels see-through.
    QImage GlyphMask() const { return m_glyphMask; }
    void setGlyphMask(const QImage& m);
    int GroupIndex() const { return m_groupIndex; }
    void setGroupIndex(int v);
    int HelpContext() const { return m_helpContext; }
    void setHelpContext(int v) { m_helpContext = v; }
    int ImageIndex() const { return m_imageIndex; }
    void setImageIndex(int v);
    const QList<QPixmap>* Images() const { return m_images; }
    void setImages(const QList<QPixmap>* images);
    TButtonLayout Layout() const { return m_layout; }
    void setLayout(TButtonLayout l);
    int Margin() const { return m_margin; }
    void setMargin(int v);
    int ModalResult() const { return m_modalResult; }
    void setModalResult(int v) { m_modalResult = v; }
    bool NoBorder() const { return m_noBorder; }
    void setNoBorder(bool v);
    int NumGlyphs() const { return m_numGlyphs; }
    void setNumGlyphs(int v);
    bool OldDisabledStyle() const { return m_oldDisabledStyle; }
    void setOldDisabledStyle(bool v);
    bool Opaque() const { return m_opaque; }
    void setOpaque(bool v);
    bool Repeating() const { return m_repeating; }
    void setRepeating(bool v) { m_repeating = v; }
    int RepeatDelay() const { return m_repeatDelay; }
    void setRepeatDelay(int v) { m_repeatDelay = v; }
    int RepeatInterval() const { return m_repeatInterval; }
    void setRepeatInterval(int v) { m_repeatInterval = v; }
    bool ShowBorderWhenInactive() const { return m_showBorderWhenInactive; }
    void setShowBorderWhenInactive(bool v) { m_showBorderWhenInactive = v; }
    int Spacing() const { return m_spacing; }
    void setSpacing(int v);
    bool WordWrap() const { return m_wordWrap; }
    void setWordWrap(bool v);
    QString Caption() const { return m_caption; }
    void setCaption(const QString& c);
    QColor Color() const;
    void setColor(const QColor& c);
    int Tag() const { return m_tag; }
    void setTag(int v) { m_tag = v; }
    QString Hint() const { return toolTip(); }
    void setHint(const QString& h) { setToolTip(h); }

    std::function<void(TToolbarButton*)> OnClick, OnDblClick, OnMouseEnter, OnMouseExit;
    std::function<void(TToolbarButton*, bool& showMenu, bool& removeClicks)> OnDropdown;
    std::function<void(TToolbarButton*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnMouseDown,
        OnMouseUp;
    std::function<void(TToolbarButton*, Qt::KeyboardModifiers, int x, int y)> OnMouseMove;

    // Clicks the button as a mouse click on it would.
    void Click();

    // Internal state, for painting and the checks.
    TButtonState state() const { return m_state; }
    bool usesDropdown() const { return m_dropdownMenu || m_dropdownAlways; }
    bool isHot() const { return s_hotButton == this; }
    static TToolbarButton* hotButton() { return s_hotButton; }
    // The image drawn for the current state (null without glyph).
    QImage currentGlyph() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void changeEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool event(QEvent* e) override;

private:
    void mouseEntering();
    void mouseLeaving();
    void cancelMode();
    void releaseGroup();
    void updateTracking();
    void restoreState();
    bool insideForTracking(const QPoint& p) const;
    void repeatTimerFired();
    void updateFromAction();
    void updateShortcuts();
    bool canTakeKey() const;
    QImage stateImage(TButtonState s) const;
    static void hotTimerFired();
    static void hookProc(THookProcCode code, QObject* window, long long wParam, long long lParam);
    void fireClick();

    QPointer<QAction> m_action;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    bool m_allowAllUp = false;
    bool m_cancel = false;
    bool m_default = false;
    TButtonDisplayMode m_displayMode = dmBoth;
    bool m_down = false;
    bool m_dropdownAlways = false;
    bool m_dropdownArrow = true;
    bool m_dropdownCombo = false;
    QPointer<QMenu> m_dropdownMenu;
    bool m_flat = true;
    QImage m_glyph;
    QImage m_glyphMask;
    int m_groupIndex = 0;
    int m_helpContext = 0;
    int m_imageIndex = -1;
    const QList<QPixmap>* m_images = nullptr;
    TButtonLayout m_layout = blGlyphLeft;
    int m_margin = -1;
    int m_modalResult = 0;
    bool m_noBorder = false;
    int m_numGlyphs = 1;
    bool m_oldDisabledStyle = false;
    bool m_opaque = true;
    bool m_repeating = false;
    int m_repeatDelay = 400;
    int m_repeatInterval = 100;
    bool m_showBorderWhenInactive = false;
    int m_spacing = 4;
    bool m_wordWrap = false;
    QString m_caption;
    int m_tag = 0;

    TButtonState m_state = bsUp;
    bool m_menuIsDown = false;   // the drop-down part was pressed
    bool m_mouseInControl = false;
    bool m_mouseIsDown = false;  // tracking a held left button
    bool m_inClick = false;
    bool m_inDropdown = false;   // the drop-down menu is open
    bool m_removeClicks = true;  // presses on the button are dropped while the menu is open
    bool m_destroying = false;
    QTimer* m_repeatTimer = nullptr;
    class QShortcut* m_mnemonic = nullptr;
    class QShortcut* m_enterKey[2] = {};
    class QShortcut* m_escapeKey = nullptr;
    QMetaObject::Connection m_actionChanged;

    static TToolbarButton* s_hotButton;
    static QTimer* s_hotTimer;
    static int s_buttonCount;
};

class TFlatEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TFlatEdit(QWidget* parent = nullptr);
    // Whether the border is drawn sunken now (mouse over it or focused).
    bool borderSunken() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void fitHeight();
    bool m_mouseInControl = false;
};
