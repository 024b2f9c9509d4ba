#pragma once
// The protection-password prompt.
#include <QDialog>

class QLineEdit;
class QWidget;

class TProtectionForm : public QDialog {
    Q_OBJECT
public:
    explicit TProtectionForm(QWidget* owner);

    QLineEdit* PasswordEdit = nullptr;
    // Never shown: setting a password is not offered.
    QWidget* ChangePanel = nullptr;
    QLineEdit* NewPasswordEdit = nullptr;
    QLineEdit* VerifyPasswordEdit = nullptr;
};
