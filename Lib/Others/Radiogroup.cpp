/*
 * TRadioGroup gives each item a QRadioButton whose QButtonGroup id is the item's index, and places
 * the buttons in a grid row by row. The button group keeps the choice exclusive, passes user
 * clicks to OnClick, and reports every toggle so the tab stop can be moved. The group box filters
 * each button's events and turns the arrow keys into moving the choice. updateTabStop runs after
 * every change to the items or the choice, so that one button takes Tab focus.
 */
#include "Radiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QKeyEvent>
#include <QRadioButton>

#include <algorithm>

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this)), m_grid(new QGridLayout(this)),
      m_columns(std::max(1, columns))
{
    m_grid->setContentsMargins(6, 4, 6, 4);
    SetItems(items);
    // idClicked fires on a mouse click and on click() from eventFilter, but not on setChecked, so
    // SetItemIndex never reaches OnClick.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int) {
        if (OnClick)
            OnClick();
    });
    connect(m_group, &QButtonGroup::idToggled, this, [this](int, bool) { updateTabStop(); });
}

void TRadioGroup::updateTabStop()
{
    const QList<QAbstractButton*> buttons = m_group->buttons();
    QAbstractButton* stop = m_group->checkedButton();
    // Id 0 is the first item, because SetItems numbers the ids from 0.
    if (!stop && !buttons.isEmpty())
        stop = m_group->button(0);
    for (QAbstractButton* b : buttons)
        b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TRadioGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QGroupBox::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    int step = 0;
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left)
        step = -1;
    else if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right)
        step = 1;
    const int from = m_group->id(qobject_cast<QAbstractButton*>(watched));
    // Both -1 (not one of our buttons) and a modifier such as Shift pass the key on; the keypad
    // flag is ignored so the numeric keypad arrows work too.
    if (step == 0 || from < 0 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QGroupBox::eventFilter(watched, event);
    // The next item that can be chosen, going round; none: the key is used up.
    const int n = Count();
    for (int k = 1; k < n; ++k) {
        // The extra +n keeps the index positive because C++ % can return a negative value: from 0,
        // step -1, n 4 gives ((-1 % 4) + 4) % 4 = 3, the last item.
        QAbstractButton* b = m_group->button(((from + step * k) % n + n) % n);
        if (b && b->isEnabled() && !b->isHidden()) {
            b->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            // click() emits idClicked, so a choice made from the keyboard fires OnClick like a
            // mouse click.
            if (!b->isChecked())
                b->click();
            break;
        }
    }
    return true;
}

int TRadioGroup::ItemIndex() const { return m_group->checkedId(); }

int TRadioGroup::Count() const { return static_cast<int>(m_group->buttons().size()); }

QRadioButton* TRadioGroup::Item(int index) const { return static_cast<QRadioButton*>(m_group->button(index)); }

void TRadioGroup::SetItemIndex(int index)
{
    if (QAbstractButton* b = m_group->button(index)) {
        b->setChecked(true);
    } else if (QAbstractButton* on = m_group->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // turned off only for this step.
        m_group->setExclusive(false);
        on->setChecked(false);
        m_group->setExclusive(true);
    }
    updateTabStop();
}

void TRadioGroup::SetItems(const QStringList& items)
{
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->installEventFilter(this);
        m_group->addButton(b, i);
        // With 3 columns, item 4 goes to row 1, column 1.
        m_grid->addWidget(b, i / m_columns, i % m_columns);
    }
    updateTabStop();
}
