/*
 * Builds the two widget groups the save dialogs share and hands the new widgets back through the
 * reference parameters, so each dialog keeps its own member pointers. Every widget is parented to
 * the dialog or to its group box, so Qt deletes them with the dialog.
 */
#include "Savedialog.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

void AddFileChooser(QDialog* dialog, QBoxLayout* root, QLineEdit*& fileEdit, QPushButton*& chooseBtn)
{
    auto* fileBox = new QGroupBox(QStringLiteral("Filename"), dialog);
    auto* fileRow = new QHBoxLayout(fileBox);
    fileEdit = new QLineEdit(fileBox);
    fileEdit->setObjectName(QStringLiteral("FileEdit"));
    // Read-only by default, so the name comes from the chooser; a dialog that wants typing turns
    // this off.
    fileEdit->setReadOnly(true);
    fileEdit->setMinimumWidth(280);
    chooseBtn = new QPushButton(QStringLiteral("..."), fileBox);
    chooseBtn->setObjectName(QStringLiteral("ChooseFileBtn"));
    fileRow->addWidget(fileEdit, 1);
    fileRow->addWidget(chooseBtn);
    root->addWidget(fileBox);
}

void AddSaveButtons(QDialog* dialog, QBoxLayout* root, QPushButton*& okBtn, QPushButton*& cancelBtn,
                    QPushButton*& helpBtn)
{
    auto* buttons = new QDialogButtonBox(dialog);
    okBtn = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    okBtn->setObjectName(QStringLiteral("OkBtn"));
    okBtn->setDefault(true);
    cancelBtn = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    helpBtn = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    helpBtn->setObjectName(QStringLiteral("HelpBtn"));
    root->addWidget(buttons);
    // Callers enable OK themselves once a name is there. Only OK and Cancel are wired here; Help's
    // click is left to the dialog.
    okBtn->setEnabled(false);

    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}
