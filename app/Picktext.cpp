/*
 * Builds a modal chooser that lists the caller's texts and reports the one the user selected.
 * PickCustomText fills the list after construction and runs the dialog. It reads the choice
 * through ChosenText only once the dialog was accepted. Double-clicking an item accepts the dialog
 * just as OK does.
 */
#include "Picktext.h"

#include "Help.h"
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TPickTextForm::TPickTextForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("PickTextForm"));
    setWindowTitle(QStringLiteral("Pick Custom Text"));
    help::SetHelpContext(this, help::PickCustomText);
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("Custom Text can be edited by selecting Options on the View menu, then the "
                                           "Custom Text tab."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    TextList = new QListWidget(this);
    TextList->setObjectName(QStringLiteral("TextList"));
    layout->addWidget(TextList, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(TextList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(320, 260);
}

bool TPickTextForm::ChosenText(QString* text) const
{
    const QListWidgetItem* item = TextList->currentItem();
    // A list can have a current item that is not selected, so both checks are needed. In either
    // case the result is false and `text` is left as the caller passed it.
    if (!item || !item->isSelected())
        return false;
    *text = item->text();
    return true;
}

bool PickCustomText(QWidget* owner, const QStringList& texts, QString* text)
{
    TPickTextForm form(owner);
    form.TextList->addItems(texts);
    // The && short-circuits, so after Cancel ChosenText is never called and `text` keeps the
    // caller's value.
    return form.exec() == QDialog::Accepted && form.ChosenText(text);
}
