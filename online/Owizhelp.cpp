/*
 * Builds a dialog that shows a contact's e-mail link, name and two phone numbers above a fixed
 * link to the home page, and closes through its OK button. The constructor lays out the widgets
 * with the contact labels empty. ShowContactForm fills those labels from its arguments and then
 * runs the dialog, so they must be set between construction and exec.
 */
#include "Owizhelp.h"

#include "Productinfo.h"
#include "Urllabel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// With a title bar, system menu and close button, the dialog can also be closed without OK, and
// that path rejects instead of accepting.
TOWHelpForm::TOWHelpForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("OWHelpForm"));
    setWindowTitle(QStringLiteral("Help"));
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel(QStringLiteral("Send your questions, comments and suggestions to:"), this));
    ContactURLLabel = new TURLLabel(this);
    ContactURLLabel->setObjectName(QStringLiteral("ContactURLLabel"));
    // Plain text, so whatever the caller passes is shown literally and is never read as rich text.
    ContactURLLabel->setTextFormat(Qt::PlainText);
    box->addWidget(ContactURLLabel, 0, Qt::AlignHCenter);
    ContactNameLabel = new QLabel(this);
    ContactNameLabel->setObjectName(QStringLiteral("ContactNameLabel"));
    ContactNameLabel->setTextFormat(Qt::PlainText);
    box->addWidget(ContactNameLabel, 0, Qt::AlignHCenter);
    ContactPhone1Label = new QLabel(this);
    ContactPhone1Label->setObjectName(QStringLiteral("ContactPhone1Label"));
    ContactPhone1Label->setTextFormat(Qt::PlainText);
    box->addWidget(ContactPhone1Label, 0, Qt::AlignHCenter);
    ContactPhone2Label = new QLabel(this);
    ContactPhone2Label->setObjectName(QStringLiteral("ContactPhone2Label"));
    ContactPhone2Label->setTextFormat(Qt::PlainText);
    box->addWidget(ContactPhone2Label, 0, Qt::AlignHCenter);
    auto* maker = new QLabel(QStringLiteral("This software was developed by VEK Development.  For other great "
                                            "products from VEK Development please visit:"),
                             this);
    maker->setWordWrap(true);
    box->addWidget(maker);
    URLLabel1 = new TURLLabel(this);
    URLLabel1->setObjectName(QStringLiteral("URLLabel1"));
    // The home page link is taken from the product information while the dialog is built, so it
    // needs no filling later. The label shows the same text that it opens.
    const QString home = WebPageUrl(FillProductInfo(), wpHomePage);
    URLLabel1->setText(home);
    URLLabel1->URL = home;
    box->addWidget(URLLabel1, 0, Qt::AlignHCenter);
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    // As the default button it takes Enter, which closes the dialog through accept.
    OKBtn->setDefault(true);
    box->addWidget(OKBtn, 0, Qt::AlignHCenter);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(380);
}

void ShowContactForm(QWidget* owner, const QString& name, const QString& email, const QString& phone1,
                     const QString& phone2)
{
    // The form lives on the stack: exec blocks until it is closed, and the widgets go with it when
    // the function returns.
    TOWHelpForm form(owner);
    form.ContactNameLabel->setText(name);
    form.ContactURLLabel->setText(email);
    // The label shows the bare address, while the link it opens gets the mailto: scheme in front.
    form.ContactURLLabel->URL = QStringLiteral("mailto:") + email;
    form.ContactPhone1Label->setText(phone1);
    form.ContactPhone2Label->setText(phone2);
    form.exec();
}
