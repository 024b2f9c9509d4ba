// Toolbar buttons and the flat edit.
#include "Dockctls.h"

#include "Docktlwn.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyleOption>
#include <QTimer>
#include <algorithm>

// ---- layout and images -------------------------------------------------------------

ButtonContentLayout layoutButtonContent(const QRect& client, const QSize& glyph, const QSize& text,
                                        TButtonLayout layout, int margin, int spacing)
{
    // Places the glyph and the text as one block along the layout's direction and centres each
    // item across it. For a 40 by 22 client, a 16 by 16 glyph, 20 by 13 text, glyph on the left,
    // margin -1 and spacing 4: the total is 40 and start is 0, so the glyph lands at (0, 3) and
    // the text at (20, 4), 20 by 13.
    ButtonContentLayout r;
    const bool hasGlyph = !glyph.isEmpty();
    const bool hasText = !text.isEmpty();
    // With a single item there is nothing to separate. A lone glyph 16 pixels wide in 40 pixels is
    // centred at (40 - 16) / 2 = 12.
    if (!hasGlyph || !hasText)
        spacing = 0;
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    const int room = horizontal ? client.width() : client.height();
    const int g = horizontal ? glyph.width() : glyph.height();
    const int t = horizontal ? text.width() : text.height();
    const int total = g + spacing + t;
    // Offset of the block's first item from the edge the layout starts at.
    const int start = margin < 0 ? (room - total) / 2 : margin;
    int glyphAt, textAt;
    if (layout == blGlyphLeft || layout == blGlyphTop) {
        glyphAt = start;
        textAt = start + g + spacing;
    } else {
        // Glyph right or bottom: the margin is taken from that edge.
        glyphAt = room - start - g;
        // The text comes before the glyph. Centred in the same 40 pixels with the glyph on the
        // right, the glyph is at 24 and the text at 0.
        textAt = glyphAt - spacing - t;
    }
    if (horizontal) {
        r.glyphPos = QPoint(client.left() + glyphAt, client.top() + (client.height() - glyph.height()) / 2);
        r.textRect = QRect(client.left() + textAt, client.top() + (client.height() - text.height()) / 2, text.width(),
                           text.height());
    } else {
        r.glyphPos = QPoint(client.left() + (client.width() - glyph.width()) / 2, client.top() + glyphAt);
        r.textRect = QRect(client.left() + (client.width() - text.width()) / 2, client.top() + textAt, text.width(),
                           text.height());
    }
    return r;
}

namespace {

// The see-through colour of an image without alpha: its bottom-left pixel.
QImage withTransparency(const QImage& src)
{
    if (src.isNull())
        return src;
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    if (src.hasAlphaChannel())
        return img;
    // The colour is compared without alpha. Every pixel of that colour anywhere in the image
    // becomes fully transparent, not only the pixels joined to the corner.
    const QRgb key = img.pixel(0, img.height() - 1) & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = 0;
    }
    return img;
}

} // namespace

QImage makeDisabledGlyph(const QImage& glyph, const QColor& highlight, const QColor& shadow, bool oldStyle)
{
    const QImage src = withTransparency(glyph);
    if (src.isNull())
        return src;
    QImage shape(src.size(), QImage::Format_ARGB32);
    shape.fill(0);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = src.pixel(x, y);
            // Pixels under half opacity count as see-through. In the embossed style a white pixel
            // (grey 255) is dropped, while a black one is kept.
            if (qAlpha(p) < 128)
                continue;
            // The older style keeps every opaque pixel; the embossed one
            // only the dark ones, so light fills stay open.
            if (oldStyle || qGray(p) < 192)
                shape.setPixel(x, y, 0xFF000000);
        }
    // SourceIn keeps the shape's alpha and replaces its colour, which gives a one-colour
    // silhouette.
    auto tinted = [&](const QColor& c) {
        QImage t = shape;
        QPainter p(&t);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(t.rect(), c);
        return t;
    };
    QImage out(src.size(), QImage::Format_ARGB32);
    out.fill(0);
    QPainter p(&out);
    // The highlight is drawn one pixel down and to the right, and the shadow over it at the
    // origin, so the highlight shows only along the lower right of each shape. The output keeps
    // the source size, so the highlight's last row and column are cut off.
    p.drawImage(1, 1, tinted(highlight));
    p.drawImage(0, 0, tinted(shadow));
    return out;
}

// ---- toolbar button -------------------------------------------------------------------

TToolbarButton* TToolbarButton::s_hotButton = nullptr;
// s_hotButton is the one button showing the hot look among all buttons, and the shared timer
// watches it. s_buttonCount decides when the timer and the cache are created and freed.
QTimer* TToolbarButton::s_hotTimer = nullptr;
int TToolbarButton::s_buttonCount = 0;

namespace {
// The made disabled images, per glyph size.
QHash<quint64, QHash<QString, QImage>>* g_glyphCache = nullptr;

// Width goes in the high 32 bits and height in the low 32 bits; 16 by 15 gives (16 << 32) | 15.
quint64 sizeKey(const QSize& s) { return (quint64(quint32(s.width())) << 32) | quint32(s.height()); }
} // namespace

TToolbarButton::TToolbarButton(QWidget* parent) : QWidget(parent)
{
    resize(23, 22);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    if (s_buttonCount++ == 0) {
        s_hotTimer = new QTimer;
        // The 125 ms poll notices that the cursor has left the hot button even when no mouse move
        // reaches this application, for example after it moves onto another program's window.
        s_hotTimer->setInterval(125);
        QObject::connect(s_hotTimer, &QTimer::timeout, [] { hotTimerFired(); });
        g_glyphCache = new QHash<quint64, QHash<QString, QImage>>;
    }
    // Every button installs the same procedure, so its count equals the number of buttons and the
    // observers stay until the last button is gone.
    InstallHookProc(&TToolbarButton::hookProc, hookBit(hpSendActivateApp) | hookBit(hpGetMessageMouseMove), false);
}

TToolbarButton::~TToolbarButton()
{
    // Set first, so that a Click still on the stack, for instance inside a running menu, stops
    // before repainting or tracking a button that is being torn down.
    m_destroying = true;
    UninstallHookProc(&TToolbarButton::hookProc);
    // Clearing the hot pointer keeps the timer and the hook procedure from reaching this button
    // once it is gone.
    if (s_hotButton == this) {
        s_hotButton = nullptr;
        s_hotTimer->stop();
    }
    if (--s_buttonCount == 0) {
        delete s_hotTimer;
        s_hotTimer = nullptr;
        delete g_glyphCache;
        g_glyphCache = nullptr;
    }
}

// ---- properties -------------------------------------------------------------------

void TToolbarButton::setAction(QAction* a)
{
    if (m_action)
        disconnect(m_actionChanged);
    m_action = a;
    if (a) {
        m_actionChanged = connect(a, &QAction::changed, this, &TToolbarButton::updateFromAction);
        updateFromAction();
    }
}

void TToolbarButton::updateFromAction()
{
    if (!m_action)
        return;
    setEnabled(m_action->isEnabled());
    // isHidden equal to isVisible means the widget disagrees with the action, so visibility is
    // changed only in that case.
    if (isHidden() == m_action->isVisible())
        QWidget::setVisible(m_action->isVisible());
    // Only grouped buttons show the checked state. restoreState runs before the group is released,
    // so this button is already exclusive when the others are raised.
    if (m_action->isCheckable() && m_action->isChecked() != m_down && m_groupIndex != 0) {
        // The action decides; a group follows it whatever AllowAllUp says.
        m_down = m_action->isChecked();
        restoreState();
        if (m_down)
            releaseGroup();
        update();
    }
}

void TToolbarButton::setAlignment(Qt::Alignment a)
{
    m_alignment = a;
    update();
}

void TToolbarButton::setAllowAllUp(bool v)
{
    m_allowAllUp = v;
    // The new value is copied to the parent's direct children in the same group, so the whole
    // group keeps one setting.
    if (m_groupIndex != 0 && parentWidget())
        for (auto* b : parentWidget()->findChildren<TToolbarButton*>(Qt::FindDirectChildrenOnly))
            if (b->m_groupIndex == m_groupIndex)
                b->m_allowAllUp = v;
}

void TToolbarButton::setDisplayMode(TButtonDisplayMode m)
{
    m_displayMode = m;
    update();
}

void TToolbarButton::restoreState()
{
    // Hot is not a resting state; it falls back to up or exclusive here.
    if (!isEnabled())
        m_state = bsDisabled;
    else if (m_down)
        m_state = bsExclusive;
    else
        m_state = bsUp;
}

void TToolbarButton::SetDown(bool v)
{
    // A button outside a group can never be down. With group 1 and AllowAllUp off, SetDown(false)
    // on the down button is ignored, while SetDown(true) on another button raises the first
    // through releaseGroup.
    if (m_groupIndex == 0)
        v = false;
    if (v == m_down || (m_down && !m_allowAllUp))
        return;
    m_down = v;
    restoreState();
    update();
    if (v)
        releaseGroup();
    // Checking the action emits changed. updateFromAction then finds the states equal and does
    // nothing, so the two never call each other in a loop.
    if (m_action && m_action->isCheckable() && m_action->isChecked() != v)
        m_action->setChecked(v);
}

void TToolbarButton::releaseGroup()
{
    if (m_groupIndex == 0 || !parentWidget())
        return;
    for (auto* b : parentWidget()->findChildren<TToolbarButton*>(Qt::FindDirectChildrenOnly)) {
        if (b == this || b->m_groupIndex != m_groupIndex)
            continue;
        if (b->m_down) {
            b->m_down = false;
            b->restoreState();
            b->update();
        }
        b->m_allowAllUp = m_allowAllUp;
    }
}

void TToolbarButton::setDropdownAlways(bool v)
{
    m_dropdownAlways = v;
    update();
}

void TToolbarButton::setDropdownArrow(bool v)
{
    m_dropdownArrow = v;
    update();
}

void TToolbarButton::setDropdownCombo(bool v)
{
    if (v == m_dropdownCombo)
        return;
    m_dropdownCombo = v;
    // The combo part adds 11 pixels to the width. Removing it takes them back, but never below a
    // width of 1.
    resize(v ? width() + 11 : std::max(1, width() - 11), height());
    update();
}

void TToolbarButton::setDropdownMenu(QMenu* m)
{
    m_dropdownMenu = m;
    update();
}

void TToolbarButton::setFlat(bool v)
{
    m_flat = v;
    update();
}

void TToolbarButton::setGlyph(const QImage& g)
{
    m_glyph = g;
    update();
}

void TToolbarButton::setGlyphMask(const QImage& m)
{
    m_glyphMask = m;
    update();
}

void TToolbarButton::setGroupIndex(int v)
{
    m_groupIndex = v;
    if (v == 0 && m_down) {
        m_down = false;
        restoreState();
    }
    update();
}

void TToolbarButton::setImageIndex(int v)
{
    m_imageIndex = v;
    update();
}

void TToolbarButton::setImages(const QList<QPixmap>* images)
{
    // Only the pointer is kept, and the list is read again at each paint.
    m_images = images;
    update();
}

void TToolbarButton::setLayout(TButtonLayout l)
{
    m_layout = l;
    update();
}

void TToolbarButton::setMargin(int v)
{
    m_margin = v;
    update();
}

void TToolbarButton::setNoBorder(bool v)
{
    m_noBorder = v;
    update();
}

void TToolbarButton::setNumGlyphs(int v)
{
    // Clamped to 1..5 because stateImage divides the strip width by this count; setNumGlyphs(7)
    // gives 5 and setNumGlyphs(0) gives 1.
    m_numGlyphs = std::clamp(v, 1, 5);
    update();
}

void TToolbarButton::setOldDisabledStyle(bool v)
{
    m_oldDisabledStyle = v;
    update();
}

void TToolbarButton::setOpaque(bool v)
{
    m_opaque = v;
    update();
}

void TToolbarButton::setSpacing(int v)
{
    m_spacing = v;
    update();
}

void TToolbarButton::setWordWrap(bool v)
{
    m_wordWrap = v;
    update();
}

void TToolbarButton::setCaption(const QString& c)
{
    m_caption = c;
    updateShortcuts();
    update();
}

QColor TToolbarButton::Color() const { return palette().color(QPalette::Button); }

void TToolbarButton::setColor(const QColor& c)
{
    QPalette p = palette();
    p.setColor(QPalette::Button, c);
    setPalette(p);
    update();
}

void TToolbarButton::setCancel(bool v)
{
    m_cancel = v;
    updateShortcuts();
}

void TToolbarButton::setDefault(bool v)
{
    m_default = v;
    updateShortcuts();
}

// The hint is the current size, so a layout keeps whatever size was set.
QSize TToolbarButton::sizeHint() const { return size(); }

// ---- keyboard ---------------------------------------------------------------------

bool TToolbarButton::canTakeKey() const
{
    QWidget* p = parentWidget();
    return isEnabled() && isVisible() && p && p->isVisible() && p->isEnabled();
}

void TToolbarButton::updateShortcuts()
{
    auto make = [this](QShortcut*& sc, const QKeySequence& key, bool wanted, bool needsNoShift) {
        // Each call replaces the old shortcut, so a changed caption or flag never leaves an old
        // key behind.
        delete sc;
        sc = nullptr;
        if (!wanted || key.isEmpty())
            return;
        sc = new QShortcut(key, this);
        // The shortcut is active while the button's window is active. Enter and Escape are ignored
        // while Shift is held; the mnemonic is not.
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this, [this, needsNoShift] {
            if (needsNoShift && (QApplication::keyboardModifiers() & Qt::ShiftModifier))
                return;
            if (canTakeKey())
                Click();
        });
    };
    // QKeySequence::mnemonic gives Alt plus the letter after an ampersand. When the caption has no
    // ampersand it gives nothing, and no shortcut is made.
    make(m_mnemonic, QKeySequence::mnemonic(m_caption), !m_caption.isEmpty(), false);
    // Both the main Return key and the keypad Enter key click a default button.
    make(m_enterKey[0], QKeySequence(Qt::Key_Return), m_default, true);
    make(m_enterKey[1], QKeySequence(Qt::Key_Enter), m_default, true);
    make(m_escapeKey, QKeySequence(Qt::Key_Escape), m_cancel, true);
}

// ---- hot tracking ---------------------------------------------------------------

void TToolbarButton::mouseEntering()
{
    m_mouseInControl = true;
    // Only an up button turns hot; down, exclusive and disabled buttons keep their look.
    if (m_state == bsUp)
        m_state = bsHot;
    // paintEvent uses the hot look in the border only for flat buttons.
    if (m_flat || m_numGlyphs >= 5)
        update();
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TToolbarButton::mouseLeaving()
{
    // While the mouse is held, leaving is ignored; mouseMoveEvent switches the pressed look
    // instead.
    if (m_mouseIsDown)
        return;
    m_mouseInControl = false;
    if (s_hotButton == this) {
        s_hotButton = nullptr;
        if (s_hotTimer)
            s_hotTimer->stop();
    }
    // A press that moved away without clicking reverts, but a button inside Click keeps its down
    // state until Click ends.
    if (m_state == bsHot || (m_state == bsDown && !m_inClick))
        restoreState();
    update();
    if (OnMouseExit)
        OnMouseExit(this);
}

void TToolbarButton::updateTracking()
{
    if (s_hotButton == this || !isEnabled() || !isVisible())
        return;
    if (QApplication::widgetAt(QCursor::pos()) != this)
        return;
    // The old hot button leaves before the activity check. In an inactive application the old one
    // is therefore cleared even when this one does not become hot.
    if (s_hotButton)
        s_hotButton->mouseLeaving();
    if (!ApplicationIsActive() && !m_showBorderWhenInactive)
        return;
    s_hotButton = this;
    s_hotTimer->start();
    mouseEntering();
}

void TToolbarButton::hotTimerFired()
{
    if (s_hotButton && QApplication::widgetAt(QCursor::pos()) != s_hotButton)
        s_hotButton->mouseLeaving();
}

void TToolbarButton::hookProc(THookProcCode code, QObject*, long long, long long)
{
    // One static procedure serves every button and acts only on the current hot one.
    if (!s_hotButton)
        return;
    if (code == hpSendActivateApp) {
        if (!ApplicationIsActive() && !s_hotButton->m_showBorderWhenInactive)
            s_hotButton->mouseLeaving();
    } else if (code == hpGetMessageMouseMove) {
        if (QApplication::widgetAt(QCursor::pos()) != s_hotButton)
            s_hotButton->mouseLeaving();
    }
}

void TToolbarButton::enterEvent(QEnterEvent* e)
{
    QWidget::enterEvent(e);
    if (!m_mouseIsDown)
        updateTracking();
}

// ---- mouse -----------------------------------------------------------------------

bool TToolbarButton::insideForTracking(const QPoint& p) const
{
    QRect r = rect();
    // The 11-pixel arrow part of a combo is not part of the main area; for a button 34 pixels
    // wide, x from 0 to 22 is inside.
    if (m_dropdownCombo)
        r.setRight(r.right() - 11);
    return r.contains(p);
}

void TToolbarButton::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (m_inDropdown && m_removeClicks)
        return; // the press that closes the menu does not open it again
    if (!isEnabled()) {
        if (OnMouseDown)
            OnMouseDown(this, e->button(), e->modifiers(), p.x(), p.y());
        return;
    }
    updateTracking();
    if (e->button() != Qt::LeftButton) {
        if (OnMouseDown)
            OnMouseDown(this, e->button(), e->modifiers(), p.x(), p.y());
        return;
    }
    // In a combo, only a press in the last 11 pixels opens the menu, for example x of 23 or more
    // in a 34-wide button. A menu press does not set m_mouseIsDown, so its release clicks nothing.
    m_menuIsDown = usesDropdown() && (!m_dropdownCombo || p.x() >= width() - 11);
    // A button already down keeps the exclusive look; with AllowAllUp it is only repainted.
    if (!m_down) {
        m_state = bsDown;
        update();
    } else if (m_allowAllUp) {
        update();
    }
    if (!m_menuIsDown)
        m_mouseIsDown = true;
    if (OnMouseDown)
        OnMouseDown(this, e->button(), e->modifiers(), p.x(), p.y());
    if (m_menuIsDown) {
        Click();
    } else if (m_repeating) {
        Click();
        if (!m_repeatTimer) {
            m_repeatTimer = new QTimer(this);
            m_repeatTimer->setTimerType(Qt::PreciseTimer);
            connect(m_repeatTimer, &QTimer::timeout, this, &TToolbarButton::repeatTimerFired);
        }
        m_repeatTimer->start(m_repeatDelay);
    }
}

void TToolbarButton::repeatTimerFired()
{
    m_repeatTimer->setInterval(m_repeatInterval);
    // The timer stops once the button is released or the cursor is outside the main part;
    // mouseMoveEvent starts it again when the cursor comes back.
    if (m_repeating && m_mouseIsDown && insideForTracking(mapFromGlobal(QCursor::pos())))
        Click();
    else
        m_repeatTimer->stop();
}

void TToolbarButton::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (OnMouseMove)
        OnMouseMove(this, e->modifiers(), p.x(), p.y());
    if (!m_mouseIsDown) {
        updateTracking();
        return;
    }
    const bool inside = insideForTracking(p);
    // While the button is held, it looks down with the cursor inside. Outside, it looks exclusive
    // if it is down and up otherwise.
    const TButtonState s = inside ? bsDown : m_down ? bsExclusive : bsUp;
    if (s != m_state) {
        const bool reentered = inside && m_state != bsDown;
        m_state = s;
        update();
        if (reentered && m_repeatTimer && !m_repeatTimer->isActive())
            m_repeatTimer->start(m_repeatInterval);
    }
}

void TToolbarButton::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    delete m_repeatTimer;
    m_repeatTimer = nullptr;
    if (e->button() == Qt::RightButton) {
        m_mouseIsDown = false;
        restoreState();
        update();
        // Drops the hot look if the cursor is no longer over the button.
        hotTimerFired();
    } else if (e->button() == Qt::LeftButton && m_mouseIsDown) {
        m_mouseIsDown = false;
        // A repeating button already clicked on the press, so its release does not click again.
        if (insideForTracking(p) && !m_repeating) {
            Click();
        } else {
            restoreState();
            update();
            if (!rect().contains(p))
                mouseLeaving();
        }
    }
    if (OnMouseUp)
        OnMouseUp(this, e->button(), e->modifiers(), p.x(), p.y());
}

void TToolbarButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (m_down && OnDblClick) {
        OnDblClick(this);
        return;
    }
    // Otherwise a double-click is a second press.
    mousePressEvent(e);
}

void TToolbarButton::cancelMode()
{
    delete m_repeatTimer;
    m_repeatTimer = nullptr;
    // Cleared before mouseLeaving, which returns early while it is set.
    m_mouseIsDown = false;
    mouseLeaving();
}

void TToolbarButton::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            m_state = bsDisabled;
            if (s_hotButton == this) {
                s_hotButton = nullptr;
                s_hotTimer->stop();
            }
            m_mouseInControl = false;
            m_mouseIsDown = false;
            delete m_repeatTimer;
            m_repeatTimer = nullptr;
        } else {
            restoreState();
        }
        update();
    }
}

void TToolbarButton::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (s_hotButton == this || m_mouseIsDown)
        cancelMode();
}

bool TToolbarButton::event(QEvent* e)
{
    // QWidget::event drops the mouse events of a disabled widget, so the press is caught here
    // before it gets there.
    if (e->type() == QEvent::MouseButtonPress && !isEnabled()) {
        // A disabled button reports the press and does nothing else.
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint p = me->position().toPoint();
        if (OnMouseDown)
            OnMouseDown(this, me->button(), me->modifiers(), p.x(), p.y());
        return true;
    }
    // Losing the mouse grab in the middle of a press cancels the press.
    if (e->type() == QEvent::UngrabMouse && m_mouseIsDown)
        cancelMode();
    return QWidget::event(e);
}

// ---- click ------------------------------------------------------------------------

void TToolbarButton::fireClick()
{
    if (OnClick)
        OnClick(this);
    if (m_action)
        m_action->trigger();
}

void TToolbarButton::Click()
{
    if (m_repeating && !m_menuIsDown) {
        fireClick();
        return;
    }
    // Handlers may delete the button, so each step after a handler checks self first.
    QPointer<TToolbarButton> self(this);
    m_inClick = true;
    // A button of a checkable action is pressed by the action; any other
    // grouped button toggles here.
    if (m_groupIndex != 0 && !m_menuIsDown && !(m_action && m_action->isCheckable()))
        SetDown(!m_down);
    if (m_state == bsUp || m_state == bsHot) {
        m_state = bsDown;
        // repaint draws at once, so the pressed look shows before the handlers or the menu run.
        repaint();
    }
    if (s_hotButton == this) {
        s_hotButton = nullptr;
        s_hotTimer->stop();
    }
    // A plain dropdown fires its click and then shows the menu. A combo shows the menu only when
    // the arrow part was pressed; a press on the main part goes to the else branch.
    if (usesDropdown() && (!m_dropdownCombo || m_menuIsDown)) {
        if (!m_dropdownCombo)
            fireClick();
        if (!self)
            return;
        // Giving up the mouse grab lets the menu take the mouse.
        if (QWidget* grabber = QWidget::mouseGrabber(); grabber == this)
            releaseMouse();
        bool showMenu = true, removeClicks = true;
        if (OnDropdown)
            OnDropdown(this, showMenu, removeClicks);
        if (self && showMenu && m_dropdownMenu) {
            QMenu* menu = m_dropdownMenu;
            auto* bar = qobject_cast<TCustomToolWindow*>(parentWidget());
            const TDockBar* dock = bar ? bar->DockedTo() : nullptr;
            // The menu opens below the button, to the right of it on a left dock, or to the left
            // of it on a right dock. A button at (500, 300) on a right dock with a 150-wide menu
            // opens it at (350, 300).
            QPoint at = mapToGlobal(QPoint(0, height()));
            if (dock && dock->Position() == dpLeft) {
                at = mapToGlobal(QPoint(width(), 0));
            } else if (dock && dock->Position() == dpRight) {
                at = mapToGlobal(QPoint(0, 0)) - QPoint(menu->sizeHint().width(), 0);
            }
            // The attribute is set back to its value from before exec once the menu closes.
            const bool noReplay = menu->testAttribute(Qt::WA_NoMouseReplay);
            m_inDropdown = true;
            m_removeClicks = removeClicks;
            menu->exec(at);
            if (self) {
                m_inDropdown = false;
                if (menu)
                    menu->setAttribute(Qt::WA_NoMouseReplay, noReplay);
            }
        }
        if (self)
            m_menuIsDown = false;
    } else {
        // A nonzero modal result closes the enclosing dialog with that result before the click
        // fires.
        if (m_modalResult != 0)
            if (auto* dialog = qobject_cast<QDialog*>(window()))
                dialog->done(m_modalResult);
        if (self)
            fireClick();
    }
    if (!self)
        return;
    m_inClick = false;
    m_menuIsDown = false;
    if (m_state == bsDown)
        restoreState();
    if (m_destroying)
        return;
    update();
    // The hot pointer was cleared above, so tracking runs again and makes the button hot if the
    // cursor is still on it.
    m_mouseInControl = false;
    updateTracking();
}

// ---- painting ---------------------------------------------------------------------

QImage TToolbarButton::stateImage(TButtonState s) const
{
    // An entry from the image list takes precedence over the glyph strip. Its disabled image is
    // made on every call, without the cache.
    if (m_images && m_imageIndex >= 0 && m_imageIndex < m_images->size()) {
        const QImage img = m_images->at(m_imageIndex).toImage();
        if (s == bsDisabled)
            return makeDisabledGlyph(img, palette().color(QPalette::Light), palette().color(QPalette::Dark),
                                     m_oldDisabledStyle);
        return img;
    }
    if (m_glyph.isNull())
        return QImage();
    QImage strip = m_glyph;
    // Where a mask pixel has grey 128 or more, the glyph becomes transparent. A mask of a
    // different size is ignored.
    if (!m_glyphMask.isNull() && m_glyphMask.size() == strip.size()) {
        strip = strip.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < strip.height(); ++y)
            for (int x = 0; x < strip.width(); ++x)
                if (qGray(m_glyphMask.pixel(x, y)) >= 128)
                    strip.setPixel(x, y, 0);
    }
    // An 80-wide strip with 5 glyphs gives images 16 pixels wide, and state i takes the image
    // starting at x = i * 16.
    const int w = strip.width() / m_numGlyphs;
    auto image = [&](int i) { return withTransparency(strip.copy(i * w, 0, w, strip.height())); };
    const int index = int(s);
    // A state's ordinal picks its image. A state beyond the strip falls back to the first image; a
    // disabled image is made from that first image and cached.
    if (index < m_numGlyphs)
        return image(index);
    if (s == bsDisabled) {
        const QString key = QStringLiteral("%1/%2/%3/%4")
                                .arg(m_glyph.cacheKey())
                                .arg(m_glyphMask.cacheKey())
                                .arg(m_oldDisabledStyle)
                                .arg(palette().color(QPalette::Dark).rgb());
        // The size picks the inner table and the key picks the entry; entries live until the last
        // button is gone.
        auto& perSize = (*g_glyphCache)[sizeKey(QSize(w, strip.height()))];
        auto it = perSize.find(key);
        if (it == perSize.end())
            it = perSize.insert(key, makeDisabledGlyph(image(0), palette().color(QPalette::Light),
                                                       palette().color(QPalette::Dark), m_oldDisabledStyle));
        return *it;
    }
    return image(0);
}

QImage TToolbarButton::currentGlyph() const { return stateImage(isEnabled() ? m_state : bsDisabled); }

namespace {
void edge(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    // Top and left take the first colour, bottom and right the second, so the second colour also
    // covers the bottom-left and top-right corners.
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

void arrow(QPainter& p, int x, int y, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // A 5 by 3 triangle pointing down. The outline is drawn as well, so the small shape is fully
    // covered.
    const QPoint pts[3] = {{x + 4, y}, {x + 8, y}, {x + 6, y + 2}};
    p.drawPolygon(pts, 3);
    p.setPen(c);
    p.drawPolyline(pts, 3);
    p.drawLine(pts[0], pts[1]);
}
} // namespace

void TToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette pal = palette();
    const QColor face = pal.color(QPalette::Button), light = pal.color(QPalette::Light),
                 shadow = pal.color(QPalette::Dark), dark = pal.color(QPalette::Shadow);
    const TButtonState s = isEnabled() ? m_state : bsDisabled;
    const bool pressed = s == bsDown || s == bsExclusive;
    const bool hot = m_mouseInControl && isEnabled() && s_hotButton == this;
    QRect full = rect();
    QRect arrowPart;
    if (m_dropdownCombo && usesDropdown()) {
        arrowPart = QRect(width() - 11, 0, 11, height());
        full.setWidth(width() - 11);
    }
    if (m_opaque || !m_flat)
        p.fillRect(rect(), face);
    const bool mainPressed = pressed && !(m_dropdownCombo && m_menuIsDown);
    auto border = [&](const QRect& r, bool down) {
        if (m_noBorder)
            return;
        // One pixel is taken off the right and bottom because the lines are drawn on the last row
        // and column.
        const QRect b = r.adjusted(0, 0, -1, -1);
        // Unless NoBorder is set, a raised button always gets two rings, while a flat one gets one
        // ring only when down or hot.
        if (!m_flat) {
            if (down) {
                edge(p, b, dark, light);
                edge(p, b.adjusted(1, 1, -1, -1), shadow, face);
            } else {
                edge(p, b, light, dark);
                edge(p, b.adjusted(1, 1, -1, -1), face, shadow);
            }
        } else if (down) {
            edge(p, b, shadow, light);
        } else if (hot) {
            edge(p, b, light, shadow);
        }
    };
    // A combo's main part looks sunken only when it was pressed itself, not when the menu was
    // opened.
    border(full, m_dropdownCombo ? (mainPressed && !m_menuIsDown) : pressed);
    if (!arrowPart.isEmpty())
        border(arrowPart, m_menuIsDown && pressed);
    const int inset = m_flat ? 1 : 2;
    QRect content = full.adjusted(inset, inset, -inset, -inset);
    // An exclusive button gets an 8 by 8 checker of light and face pixels, except a flat button
    // under the cursor.
    if (s == bsExclusive && !(m_flat && hot)) {
        QImage checks(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                checks.setPixel(x, y, (x % 2) == (y % 2) ? light.rgb() : face.rgb());
        p.fillRect(content, QBrush(checks));
    }
    const bool ownArrow = usesDropdown() && m_dropdownArrow && !m_dropdownCombo;
    if (ownArrow)
        content.setRight(content.right() - 11);
    // Pressed content moves one pixel down and to the right, except when the combo's arrow part
    // was pressed.
    const QPoint shift = pressed && !(m_dropdownCombo && m_menuIsDown) ? QPoint(1, 1) : QPoint(0, 0);
    content.translate(shift);

    const QImage glyph = m_displayMode == dmTextOnly ? QImage() : currentGlyph();
    const QString text = m_displayMode == dmGlyphOnly ? QString() : m_caption;
    const QFontMetrics fm(font());
    QSize textSize;
    const int textFlags = Qt::TextShowMnemonic | (m_wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    if (!text.isEmpty())
        textSize = fm.boundingRect(QRect(0, 0, std::max(1, content.width()), 10000), textFlags, text).size();
    const auto placed = layoutButtonContent(content, glyph.size(), textSize, m_layout, m_margin, m_spacing);
    if (!glyph.isNull())
        p.drawImage(placed.glyphPos, glyph);
    if (!text.isEmpty()) {
        Qt::Alignment h = Qt::AlignHCenter;
        if (m_alignment & Qt::AlignLeft)
            h = Qt::AlignLeft;
        else if (m_alignment & Qt::AlignRight)
            h = Qt::AlignRight;
        QRect tr = placed.textRect;
        // Centred text with no glyph gets the full content width, so the alignment decides where
        // it goes.
        if (m_margin < 0 && glyph.isNull())
            tr = QRect(content.left(), tr.top(), content.width(), tr.height());
        const int flags = int(h) | Qt::AlignVCenter | textFlags;
        // Disabled text is drawn twice: first in the light colour one pixel down and to the right,
        // then in the shadow colour on top.
        if (s == bsDisabled) {
            p.setPen(light);
            p.drawText(tr.translated(1, 1), flags, text);
            p.setPen(shadow);
        } else {
            p.setPen(pal.color(QPalette::ButtonText));
        }
        p.drawText(tr, flags, text);
    }
    auto drawArrow = [&](int x, int y) {
        if (s == bsDisabled) {
            arrow(p, x + 1, y + 1, light);
            arrow(p, x, y, shadow);
        } else {
            arrow(p, x, y, pal.color(QPalette::ButtonText));
        }
    };
    if (!arrowPart.isEmpty())
        drawArrow(width() - 13 + (m_menuIsDown && pressed ? 1 : 0), height() / 2 - 1 + (m_menuIsDown && pressed ? 1 : 0));
    else if (ownArrow)
        drawArrow(content.right() + 1, content.top() + content.height() / 2 - 1);
}

// ---- flat edit ---------------------------------------------------------------------

TFlatEdit::TFlatEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    // The 3-pixel margins leave room for the three rings that paintEvent draws.
    setContentsMargins(3, 3, 3, 3);
    setAttribute(Qt::WA_Hover);
    resize(width(), 19);
}

bool TFlatEdit::borderSunken() const { return m_mouseInControl || hasFocus(); }

// The height is the font height plus 3 pixels above and 3 below for the rings.
void TFlatEdit::fitHeight() { resize(width(), QFontMetrics(font()).height() + 6); }

void TFlatEdit::paintEvent(QPaintEvent* e)
{
    // The line edit paints first, and the rings are drawn on top of it.
    QLineEdit::paintEvent(e);
    QPainter p(this);
    const QPalette pal = palette();
    const QRect r = rect().adjusted(0, 0, -1, -1);
    if (borderSunken()) {
        edge(p, r, pal.color(QPalette::Dark), pal.color(QPalette::Light));
        edge(p, r.adjusted(1, 1, -1, -1), pal.color(QPalette::Shadow), pal.color(QPalette::Button));
        edge(p, r.adjusted(2, 2, -2, -2), pal.color(QPalette::Base), pal.color(QPalette::Base));
    } else {
        // At rest, the two outer rings take the button colour so the border blends into its
        // surroundings.
        edge(p, r, pal.color(QPalette::Button), pal.color(QPalette::Button));
        edge(p, r.adjusted(1, 1, -1, -1), pal.color(QPalette::Button), pal.color(QPalette::Button));
        edge(p, r.adjusted(2, 2, -2, -2), pal.color(QPalette::Base), pal.color(QPalette::Base));
    }
}

void TFlatEdit::enterEvent(QEnterEvent* e)
{
    QLineEdit::enterEvent(e);
    m_mouseInControl = true;
    update();
}

void TFlatEdit::leaveEvent(QEvent* e)
{
    QLineEdit::leaveEvent(e);
    m_mouseInControl = false;
    update();
}

void TFlatEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    update();
}

void TFlatEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    update();
}

void TFlatEdit::changeEvent(QEvent* e)
{
    QLineEdit::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        fitHeight();
    if (e->type() == QEvent::EnabledChange)
        update();
}
