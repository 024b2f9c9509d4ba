/*
 * Collects the file a design is saved to as a template, and a wizard type from a combo that starts
 * with "None". Typing and the chooser button both feed FileEdit, and the chooser also records its
 * result in m_chosen; either way OK's enabled state is updated. accept completes the text with
 * TemplateFileName, checks it unless it equals m_chosen, and writes the full path back into
 * FileEdit before closing.
 */
#include "Saveastemp.h"

#include "Help.h"
#include "Layouts.h"
#include "Prompter.h"
#include "Savedialog.h"

#include <QComboBox>
#include <QDir>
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
    // The name can be typed as well as chosen.
    FileEdit->setReadOnly(false);
    FileEdit->setFocusPolicy(Qt::StrongFocus);
    // OK starts disabled and is enabled only by typing non-blank text or by a name coming back
    // from the file prompt.
    AddSaveButtons(this, root, OkBtn, CancelBtn, HelpBtn);
    help::SetHelpContext(this, help::SaveAsTemplate, HelpBtn);

    connect(ChooseFileBtn, &QPushButton::clicked, this, &TSaveAsTemplateForm::ChooseFileBtnClick);
    // textEdited fires only on the user's own edits, not on setText, so the name
    // ChooseFileBtnClick sets stays in m_chosen until the user changes the field; any edit forgets
    // it so accept checks again.
    connect(FileEdit, &QLineEdit::textEdited, this, [this] {
        m_chosen.clear();
        OkBtn->setEnabled(!FileEdit->text().trimmed().isEmpty());
    });
}

// Blank text gives an empty result. Examples: "report" becomes report.cct in the folder
// ProgramFolder() + "Template"; "report." loses its dot first; "my.file" keeps its own extension;
// an absolute path keeps its folder. cleanPath then folds "." and ".." parts.
QString TemplateFileName(const QString& typed)
{
    QString name = typed.trimmed();
    if (name.isEmpty())
        return name;
    if (QFileInfo(name).suffix().isEmpty()) {
        if (name.endsWith(QLatin1Char('.')))
            name.chop(1);
        name += QStringLiteral(".cct");
    }
    // A bare name goes where the design wizard looks for templates.
    if (QFileInfo(name).isRelative())
        name = QDir(ProgramFolder() + QStringLiteral("Template")).absoluteFilePath(name);
    return QDir::cleanPath(name);
}

void TSaveAsTemplateForm::accept()
{
    const QString name = TemplateFileName(FileEdit->text());
    if (name.isEmpty())
        return;
    const QFileInfo info(name);
    // A name the file prompt gave is taken as it is; the writer reports
    // what it cannot write.
    if (name == m_chosen) {
        // The completed path goes back into the field, since that is where the caller reads the
        // result.
        FileEdit->setText(name);
        QDialog::accept();
        return;
    }
    // A relative name with a folder part, such as "old/x", needs that folder to exist under the
    // template folder; nothing is created.
    if (info.isDir() || !QFileInfo(info.absolutePath()).isDir()) {
        Prompter::error(this, QStringLiteral("%1\n\nPlease enter the name of a file in an existing folder.").arg(name));
        FileEdit->setFocus();
        return;
    }
    // A typed name of a file that is there already is confirmed here (the
    // file prompt confirms a chosen one).
    if (info.exists() &&
        Prompter::ask(this, QStringLiteral("%1 already exists.\n\nDo you want to replace it?").arg(name),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        FileEdit->setFocus();
        return;
    }
    FileEdit->setText(name);
    QDialog::accept();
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
    // Stored through TemplateFileName so it equals what accept computes from the same field text,
    // which is what lets accept skip its checks for a chosen name.
    m_chosen = TemplateFileName(name);
    OkBtn->setEnabled(true);
}
