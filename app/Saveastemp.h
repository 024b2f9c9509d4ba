#pragma once
// The Save As Template dialog: the template file a design is saved to (typed
// or chosen) and the kind of template it is (the wizard type the design
// wizard offers for it). The dialog writes nothing itself.
#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;

class TSaveAsTemplateForm : public QDialog {
    Q_OBJECT
public:
    explicit TSaveAsTemplateForm(QWidget* owner);

    // Holds "None"; the caller adds the other kinds.
    QComboBox* WizardTypeCombo = nullptr;
    QLineEdit* FileEdit = nullptr;
    QPushButton* ChooseFileBtn = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    // Asks for the template file, starting in the program's template
    // folder; a cancelled prompt changes nothing.
    void ChooseFileBtnClick();

    // OK: the typed or chosen name completed (".cct" added to a name without
    // an extension, a bare name placed in the program's template folder) and
    // checked; a typed name of an existing file must be confirmed.
    void accept() override;

private:
    QString m_chosen; // the name the file prompt confirmed, if any
};

// A typed template file name made whole: ".cct" added when it has no
// extension, a relative name taken in the program's template folder.
QString TemplateFileName(const QString& typed);
