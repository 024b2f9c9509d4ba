#include "Radiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

#include <algorithm>

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this)), m_grid(new QGridLayout(this)),
      m_columns(std::max(1, columns))
{
    m_grid->setContentsMargins(6, 4, 6, 4);
    SetItems(items);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int) {
        if (OnClick)
            OnClick();
    });
}

int TRadioGroup::ItemIndex() const { return m_group->checkedId(); }

int TRadioGroup::Count() const { return static_cast<int>(m_group->buttons().size()); }

QRadioButton* TRadioGroup::Item(int index) const { return static_cast<QRadioButton*>(m_group->button(index)); }

void TRadioGroup::SetItemIndex(int index)
{
    if (QAbstractButton* b = m_group->button(index)) {
        b->setChecked(true);
        return;
    }
    if (QAbstractButton* on = m_group->checkedButton()) {
        m_group->setExclusive(false);
        on->setChecked(false);
        m_group->setExclusive(true);
    }
}

void TRadioGroup::SetItems(const QStringList& items)
{
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        m_group->addButton(b, i);
        m_grid->addWidget(b, i / m_columns, i % m_columns);
    }
}
