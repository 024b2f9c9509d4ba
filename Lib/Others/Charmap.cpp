/*
 * A one-character edit with a drop-down grid of toggle buttons for the codes 32 to 255, where
 * TCharMapCombo owns a hidden TPopupListbox and keeps the grid's current code in step with its own
 * text. A grid click goes through OnPick to the combo, which sets the character and closes the
 * grid. Typing goes through textEdited, which encodes the first typed character as Windows-1252
 * and refuses codes below 32 or characters with no code. The m_setting flag marks text changes
 * made by the code itself so that textEdited ignores them.
 */
#include "Charmap.h"

#include "Codepage.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace {

QString charText(uint8_t c) { return codepage::decode(QByteArray(1, char(c))); }

} // namespace

// ---------------------------------------------------------------------------
// The grid window

TPopupListbox::TPopupListbox(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("PopupListbox"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(420, 370);
    m_panel = new QFrame(this);
    m_panel->setFrameShape(QFrame::Box);
    m_panel->setGeometry(0, 0, 420, 370);
    m_panel->setBackgroundRole(QPalette::Button);
    m_panel->setAutoFillBackground(true);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            // Buttons are numbered row by row, so row 1, column 1 is 32 and row 14, column 16 is
            // 14*16+16+15 = 255, covering 32 to 255 with no gaps.
            const int code = r * 16 + c + 15;
            auto* b = new QToolButton(m_panel);
            b->setAutoRaise(true);
            b->setCheckable(true);
            b->setFocusPolicy(Qt::NoFocus);
            // The buttons sit on a 25-pixel pitch: column 1 starts at x 10 and column 16 at x 385,
            // ending at 407, inside the 420-pixel panel; rows end likewise at 357 of 370.
            b->setGeometry(c * 25 - 15, r * 25 - 15, 22, 22);
            b->setProperty("Tag", code);
            b->setText(Caption(uint8_t(code)));
            b->setToolTip(Hint(uint8_t(code)));
            // The group id is the code itself, which is how Button finds a button and what
            // idClicked reports.
            m_group->addButton(b, code);
        }
    }
    connect(m_group, &QButtonGroup::idClicked, this, [this](int code) {
        // The current character stays pressed until the owner takes the click.
        SetCharacter(m_character);
        if (OnPick)
            OnPick(uint8_t(code));
        else
            SetCharacter(uint8_t(code));
    });
}

QString TPopupListbox::Caption(uint8_t c)
{
    const QString t = charText(c);
    return t == QStringLiteral("&") ? QStringLiteral("&&") : t;
}

QString TPopupListbox::Hint(uint8_t c)
{
    return QStringLiteral("ASCII: %1, 0x%2\r\nSymbol: %3").arg(c).arg(c, 0, 16).arg(charText(c));
}

QToolButton* TPopupListbox::Button(uint8_t c) const
{
    // Codes below 32 have no button, so they give null without asking the group.
    return c >= 32 ? static_cast<QToolButton*>(m_group->button(c)) : nullptr;
}

void TPopupListbox::SetCharacter(uint8_t c)
{
    m_character = c;
    if (QToolButton* b = Button(c)) {
        b->setChecked(true);
    } else if (QAbstractButton* on = m_group->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for this one uncheck, leaving no button pressed for a code below 32.
        m_group->setExclusive(false);
        on->setChecked(false);
        m_group->setExclusive(true);
    }
}

bool TPopupListbox::HandleKey(int key)
{
    int step = 0;
    switch (key) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = -kColumns; break;
    case Qt::Key_Down: step = kColumns; break;
    default: return false;
    }
    // With no current character the start is put one step before 32, so any arrow first lands on
    // 32: Right starts at 31, Down at 16, Left at 33, Up at 48.
    const int from = m_character >= 32 ? m_character : 32 - step;
    const int to = from + step;
    // A step that would leave 32..255 does not move, but the key is still reported as used so the
    // edit does not act on it.
    if (to >= 32 && to <= 255)
        SetCharacter(uint8_t(to));
    return true;
}

// ---------------------------------------------------------------------------
// The edit

TCharMapCombo::TCharMapCombo(QWidget* parent) : QLineEdit(parent)
{
    setMaxLength(1);
    setFixedHeight(21);
    m_buttonPanel = new QWidget(this);
    m_button = new QToolButton(m_buttonPanel);
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_grid = new TPopupListbox(this);
    m_grid->hide();
    m_grid->OnPick = [this](uint8_t c) {
        // A read-only edit ignores the pick, but the grid still closes.
        if (!isReadOnly())
            SetCharacter(c);
        CloseUp();
    };
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (!isEnabled())
            return;
        DroppedDown() ? CloseUp() : DropDown();
    });
    // Every text change lands in textEdited, including the code's own setText calls, which
    // m_setting screens out.
    connect(this, &QLineEdit::textChanged, this, &TCharMapCombo::textEdited);
    placeButton();
}

TCharMapCombo::~TCharMapCombo() = default;

uint8_t TCharMapCombo::Character() const { return m_grid->Character(); }

void TCharMapCombo::SetCharacter(uint8_t c)
{
    // When both the code and the shown text already match, nothing changes and OnChange does not
    // fire.
    if (c == Character() && text() == (c ? charText(c) : QString()))
        return;
    // Keeps the setText below from being handled again as typing.
    m_setting = true;
    m_grid->SetCharacter(c);
    setText(c ? charText(c) : QString());
    m_setting = false;
    if (OnChange)
        OnChange(this);
}

void TCharMapCombo::SetCharFont(const QFont& f)
{
    setFont(f);
    m_grid->setFont(f);
}

void TCharMapCombo::textEdited(const QString& t)
{
    if (m_setting || t.isEmpty())
        return;
    bool exact = true;
    // Only the first character is encoded; exact goes false when it has no Windows-1252 byte, and
    // an empty result counts as code 0.
    const QByteArray bytes = codepage::encode1252(t.left(1), &exact);
    const uint8_t code = bytes.isEmpty() ? 0 : uint8_t(bytes.at(0));
    if (!exact || code < 32) {
        // A character the grid cannot show is refused.
        m_setting = true;
        const uint8_t keep = Character();
        // The previous character's text is put back, or the edit is emptied when there was none.
        setText(keep ? charText(keep) : QString());
        m_setting = false;
        return;
    }
    // The typed text is already in the edit, so only the grid follows it before OnChange.
    m_grid->SetCharacter(code);
    if (OnChange)
        OnChange(this);
}

bool TCharMapCombo::DroppedDown() const { return m_grid->isVisible(); }

QPoint TCharMapCombo::DropDownPosition(const QRect& edit, const QSize& grid, const QRect& screen)
{
    QPoint p(edit.left(), edit.bottom() + 1);
    // QRect's bottom() is one less than the edge: for an edit from y 500 to 520 and a 370-high
    // grid on a screen ending at y 767, 521 + 370 > 768, so the grid opens at 500 - 370 = 130.
    if (p.y() + grid.height() > screen.bottom() + 1)
        p.setY(edit.top() - grid.height());
    return p;
}

void TCharMapCombo::DropDown()
{
    m_grid->setFont(font());
    const QRect edit(mapToGlobal(QPoint(0, 0)), size());
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without any screen the area is made large enough that the grid opens below the edit.
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
    m_grid->move(DropDownPosition(edit, m_grid->size(), area));
    m_grid->show();
    m_grid->raise();
}

void TCharMapCombo::CloseUp()
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    m_grid->hide();
    update();
    // The grid does not take focus, so focus returns to the edit, whose key handling drives the
    // grid.
    if (isVisible())
        setFocus();
}

void TCharMapCombo::keyPressEvent(QKeyEvent* e)
{
    const bool alt = e->modifiers() & Qt::AltModifier;
    // Alt+Up or Alt+Down closes an open grid; only Alt+Down opens it, and only on an enabled edit.
    if (alt && (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up)) {
        if (DroppedDown())
            CloseUp();
        else if (e->key() == Qt::Key_Down && isEnabled())
            DropDown();
        return;
    }
    if (DroppedDown()) {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const uint8_t c = m_grid->Character();
            // A code below 32 means the grid has no choice yet, so Enter then just closes.
            if (!isReadOnly() && c >= 32)
                SetCharacter(c);
            CloseUp();
            return;
        }
        case Qt::Key_Escape: CloseUp(); return;
        default:
            // Arrow keys move the grid's choice; any other key reaches the edit's own handling.
            if (m_grid->HandleKey(e->key()))
                return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void TCharMapCombo::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    if (DroppedDown())
        m_grid->hide();
}

void TCharMapCombo::hideEvent(QHideEvent* e)
{
    QLineEdit::hideEvent(e);
    m_grid->hide();
}

void TCharMapCombo::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    placeButton();
}

void TCharMapCombo::placeButton()
{
    // The arrow button is as wide as a scrollbar and sits 2 pixels further in when the edit draws
    // a frame; the right text margin keeps typed text clear of it.
    const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (hasFrame())
        m_buttonPanel->setGeometry(width() - w - 4, 2, w, height() - 4);
    else
        m_buttonPanel->setGeometry(width() - w - 2, 2, w, height() - 4);
    m_button->setGeometry(0, 0, w, m_buttonPanel->height());
    setTextMargins(0, 0, w + 2, 0);
}
