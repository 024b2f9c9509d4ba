/*
 * TAlignForm shows a Horizontal and a Vertical box, each with a radio group for aligning to the
 * margins and a "Group" radio group for aligning the objects with each other. Modes turns the
 * chosen items into the mode numbers of alignment::AlignRects. Index 0, "No Change", adds no mode
 * in any group.
 */
#include "Align.h"

#include "Help.h"
#include "Mdichild.h"
#include "Propedit.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

TAlignForm::TAlignForm(QWidget* owner, int selectedCount) : QDialog(owner)
{
    setObjectName(QStringLiteral("AlignForm"));
    setWindowTitle(QStringLiteral("Alignment"));
    help::SetHelpContext(this, help::Alignment);
    auto* root = new QVBoxLayout(this);
    auto* boxes = new QHBoxLayout;
    root->addLayout(boxes);

    // The lambda writes the new groups through references into the member pointers, so HGroup and
    // the others are set after the two calls.
    auto makeBox = [&](const QString& caption, TRadioGroup*& main, const QStringList& mainItems,
                       TRadioGroup*& group, const QStringList& groupItems) {
        auto* box = new QGroupBox(caption, this);
        auto* layout = new QVBoxLayout(box);
        main = new TRadioGroup(QString(), mainItems, 1, box);
        group = new TRadioGroup(QStringLiteral("Group"), groupItems, 1, box);
        // SetItemIndex fires no OnClick, so each group starts on "No Change" without a user event.
        main->SetItemIndex(0);
        group->SetItemIndex(0);
        // With one object or none selected, the group choices are disabled, and Modes skips them
        // even if an item was chosen.
        group->setEnabled(selectedCount > 1);
        layout->addWidget(main);
        layout->addWidget(group);
        boxes->addWidget(box);
    };
    makeBox(QStringLiteral("Horizontal"), HGroup, {"&No Change", "&Left", "&Center", "&Right"}, HGroupGroup,
            {"&No Change", "&Left Sides", "&Centers", "&Right Sides", "&Space Equally"});
    makeBox(QStringLiteral("Vertical"), VGroup, {"&No Change", "&Top", "&Center", "&Bottom"}, VGroupGroup,
            {"&No Change", "&Tops", "&Centers", "&Bottoms", "&Space Equally"});
    HGroup->setObjectName(QStringLiteral("HGroup"));
    HGroupGroup->setObjectName(QStringLiteral("HGroupGroup"));
    VGroup->setObjectName(QStringLiteral("VGroup"));
    VGroupGroup->setObjectName(QStringLiteral("VGroupGroup"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    root->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::vector<int> TAlignForm::Modes() const
{
    std::vector<int> modes;
    if (int i = HGroup->ItemIndex(); i > 0)
        modes.push_back(i);
    // Vertical items 1 to 3 map to modes 4 to 6; "Bottom", index 3, gives 6.
    if (int i = VGroup->ItemIndex(); i > 0)
        modes.push_back(i + 3);
    // Horizontal group items map to 7 to 10; "Centers", index 2, gives 8, and "Space Equally",
    // index 4, gives 10.
    if (int i = HGroupGroup->ItemIndex(); i > 0 && HGroupGroup->isEnabled())
        modes.push_back(i + 6);
    // Vertical group items map to 11 to 14; "Tops", index 1, gives 11.
    if (int i = VGroupGroup->ItemIndex(); i > 0 && VGroupGroup->isEnabled())
        modes.push_back(i + 10);
    return modes;
}
