#include "Saveastemp.h"

#include "Layouts.h"
#include "Prompter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSaveAsTemplateForm::TSaveAsTemplateForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("SaveAsTemplateForm"));
    setWindowTitle(QStringLiteral("Save As Template"));
    auto* root = new QVBoxLayout(this);

    auto* typeBox = new QGroupBox(QStringLiteral("Wizard Type"), this);
    auto* typeRow = new QHBoxLayout(typeBox);
    WizardTypeCombo = new QComboBox(typeBox);
    WizardTypeCombo->setObjectName(QStringLiteral("WizardTypeCombo"));
    WizardTypeCombo->addItem(QStringLiteral("None"));
    typeRow->addWidget(WizardTypeCombo);
    root->addWidget(typeBox);

    auto* fileBox = new QGroupBox(QStringLiteral("Filename"), this);
    auto* fileRow = new QHBoxLayout(fileBox);
    FileEdit = new QLineEdit(fileBox);
    FileEdit->setObjectName(QStringLiteral("FileEdit"));
    FileEdit->setReadOnly(true);
    FileEdit->setFocusPolicy(Qt::NoFocus);
    FileEdit->setMinimumWidth(280);
    ChooseFileBtn = new QPushButton(QStringLiteral("..."), fileBox);
    ChooseFileBtn->setObjectName(QStringLiteral("ChooseFileBtn"));
    fileRow->addWidget(FileEdit, 1);
    fileRow->addWidget(ChooseFileBtn);
    root->addWidget(fileBox);

    auto* buttons = new QDialogButtonBox(this);
    OkBtn = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    HelpBtn = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setEnabled(false); // the program has no help file
    root->addWidget(buttons);
    // OK needs a file; choosing one enables it.
    OkBtn->setEnabled(false);

    connect(ChooseFileBtn, &QPushButton::clicked, this, &TSaveAsTemplateForm::ChooseFileBtnClick);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TSaveAsTemplateForm::ChooseFileBtnClick()
{
    QString name = Prompter::instance().saveFileName(this, QStringLiteral("Save As Template"),
                                                     ProgramFolder() + QStringLiteral("Template"),
                                                     QStringLiteral("Templates (*.cct)"));
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty()) {
        if (name.endsWith(QLatin1Char('.')))
            name.chop(1);
        name += QStringLiteral(".cct");
    }
    FileEdit->setText(name);
    OkBtn->setEnabled(true);
}
