#include "Saveastemp.h"

#include "Help.h"
#include "Layouts.h"
#include "Prompter.h"
#include "Savedialog.h"

#include <QComboBox>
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

    AddFileChooser(this, root, FileEdit, ChooseFileBtn);
    FileEdit->setFocusPolicy(Qt::NoFocus);
    AddSaveButtons(this, root, OkBtn, CancelBtn, HelpBtn);
    help::SetHelpContext(this, help::SaveAsTemplate, HelpBtn);

    connect(ChooseFileBtn, &QPushButton::clicked, this, &TSaveAsTemplateForm::ChooseFileBtnClick);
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
