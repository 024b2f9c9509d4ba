/*
 * Builds the protection-password prompt: a masked password field with a note, a panel of new and
 * verify password fields with its own note, and OK, Cancel and Help buttons. The dialog checks no
 * password itself; whoever runs it reads the fields once exec returns.
 */
#include "Protection.h"

#include "Help.h"
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Every password field of the dialog comes from here, so all of them are masked and take at most 8
// characters; typing beyond 8 is cut off.
QLineEdit* passwordEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setMaxLength(8);
    e->setEchoMode(QLineEdit::Password);
    return e;
}
} // namespace

TProtectionForm::TProtectionForm(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Protection"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    PasswordEdit = passwordEdit(this);
    form->addRow(QStringLiteral("Password:"), PasswordEdit);
    layout->addLayout(form);
    auto* note = new QLabel(QStringLiteral("The protection password stops locked objects and the background in the "
                                           "design from being modified unless the password is entered."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);

    ChangePanel = new QWidget(this);
    auto* change = new QFormLayout(ChangePanel);
    NewPasswordEdit = passwordEdit(ChangePanel);
    VerifyPasswordEdit = passwordEdit(ChangePanel);
    change->addRow(QStringLiteral("New Password:"), NewPasswordEdit);
    change->addRow(QStringLiteral("Verify Password:"), VerifyPasswordEdit);
    auto* changeNote = new QLabel(QStringLiteral("To set or change the password enter the exisiting password followed "
                                                 "by the new password twice.  An empty password means no password."),
                                  ChangePanel);
    changeNote->setWordWrap(true);
    change->addRow(changeNote);
    // Hidden before it is added, the panel takes no room in the layout, so the dialog shows just
    // the password field and its note.
    ChangePanel->hide();
    layout->addWidget(ChangePanel);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* helpBtn = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    helpBtn->setObjectName(QStringLiteral("HelpBtn"));
    help::SetHelpContext(this, help::Protection, helpBtn);
    // The Help button's role emits neither accepted nor rejected, so only OK and Cancel end exec.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    PasswordEdit->setFocus();
}
