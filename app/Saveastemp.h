#pragma once
// The Save As Template dialog: the template file a design is saved to and
// the kind of template it is (the wizard type the design wizard offers for
// it). The dialog writes nothing itself.
#include <QDialog>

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
};
