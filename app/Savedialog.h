#pragma once
// What the save dialogs share: the "Filename" group with its chooser button,
// and the OK, Cancel and Help buttons.
class QBoxLayout;
class QDialog;
class QLineEdit;
class QPushButton;

// Adds the "Filename" group to `root`: a read-only field that shows the
// chosen file and a "..." button for choosing it (the caller connects it).
void AddFileChooser(QDialog* dialog, QBoxLayout* root, QLineEdit*& fileEdit, QPushButton*& chooseBtn);

// Adds OK, Cancel and Help to `root`, OK and Cancel closing the dialog. OK is
// the default button and stays disabled until a file is chosen; the dialog
// gives Help its topic (help::SetHelpContext).
void AddSaveButtons(QDialog* dialog, QBoxLayout* root, QPushButton*& okBtn, QPushButton*& cancelBtn,
                    QPushButton*& helpBtn);
