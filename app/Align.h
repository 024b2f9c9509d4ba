#pragma once
// The Align dialog: how to align the selection horizontally and vertically,
// to the margins and as a group. The two group choices are offered only
// when more than one object is selected.
#include <QDialog>
#include <vector>

class TRadioGroup;

class TAlignForm : public QDialog {
    Q_OBJECT
public:
    TAlignForm(QWidget* owner, int selectedCount);

    // The alignment modes the chosen items ask for, in the order they run:
    // horizontal, vertical, horizontal group, vertical group (see Alignment.h).
    std::vector<int> Modes() const;

    TRadioGroup* HGroup = nullptr;
    TRadioGroup* HGroupGroup = nullptr;
    TRadioGroup* VGroup = nullptr;
    TRadioGroup* VGroupGroup = nullptr;
};
