#pragma once
// A titled group of radio buttons with one chosen item.
//
// The keyboard works as in any dialog: Tab stops once in the group, on the
// chosen item (the first when none is chosen), and the arrow keys choose
// the previous or next item, going round at either end.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the chosen item (else the first) the group's one tab stop.
    void updateTabStop();

    QButtonGroup* m_group;
    QGridLayout* m_grid;
    int m_columns;
};
