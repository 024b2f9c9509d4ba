/*
 * Builds a modal notice with fixed text, a link label and an Exit button that accepts the dialog.
 * ShowUpdateNotice makes the form on the stack and gives the link the same string as both its text
 * and its URL. It then blocks in exec() until the user closes the form, which is destroyed on
 * return.
 */
#include "Owizupd.h"

#include "Urllabel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TOWUpdateForm::TOWUpdateForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("OWUpdateForm"));
    setWindowTitle(QStringLiteral("Update"));
    auto* box = new QVBoxLayout(this);
    auto* notice = new QLabel(QStringLiteral("IMPORTANT NOTICE"), this);
    QFont bold = notice->font();
    bold.setBold(true);
    notice->setFont(bold);
    notice->setAlignment(Qt::AlignCenter);
    box->addWidget(notice);
    auto* text = new QLabel(QStringLiteral("The order wizard detected that a new version is needed. Please visit "
                                           "the following URL for an update:"),
                            this);
    text->setWordWrap(true);
    box->addWidget(text);
    UpdateURLLabel = new TURLLabel(this);
    UpdateURLLabel->setObjectName(QStringLiteral("UpdateURLLabel"));
    // Plain text, so the characters of the address are shown as they are and never read as markup.
    UpdateURLLabel->setTextFormat(Qt::PlainText);
    box->addWidget(UpdateURLLabel, 0, Qt::AlignHCenter);
    auto* exitText = new QLabel(QStringLiteral("Be sure to exit this version before installing the new version."), this);
    exitText->setWordWrap(true);
    box->addWidget(exitText);
    OKBtn = new QPushButton(QStringLiteral("&Exit"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    // Enter presses Exit.
    OKBtn->setDefault(true);
    box->addWidget(OKBtn, 0, Qt::AlignHCenter);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(380);
}

void ShowUpdateNotice(QWidget* owner, const QString& updateUrl)
{
    TOWUpdateForm form(owner);
    form.UpdateURLLabel->setText(updateUrl);
    // The shown text and the URL field are separate, so both are set.
    form.UpdateURLLabel->URL = updateUrl;
    form.exec();
}
