#pragma once
// A titled group of radio buttons with one chosen item.
#include <QGroupBox>
#include <QStringList>
#include <functional>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent = nullptr);
    // The chosen item, -1 when none.
    int ItemIndex() const;
    // Chooses an item (-1 or an index out of range: none); fires nothing.
    void SetItemIndex(int index);
    QRadioButton* Item(int index) const;
    int Count() const;
    // Replaces the items; none is chosen afterwards.
    void SetItems(const QStringList& items);
    // The user chose an item.
    std::function<void()> OnClick;

private:
    QButtonGroup* m_group;
    QGridLayout* m_grid;
    int m_columns;
};
