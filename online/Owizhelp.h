#pragma once
// The order wizard's contact form: whom to write or call about an order,
// from the catalogue, and the maker's home page.
#include <QDialog>

class QLabel;
class QPushButton;
class TURLLabel;

class TOWHelpForm : public QDialog {
    Q_OBJECT
public:
    explicit TOWHelpForm(QWidget* owner = nullptr);

    TURLLabel* ContactURLLabel = nullptr;
    TURLLabel* URLLabel1 = nullptr;
    QLabel* ContactNameLabel = nullptr;
    QLabel* ContactPhone1Label = nullptr;
    QLabel* ContactPhone2Label = nullptr;
    QPushButton* OKBtn = nullptr;
};

// Fills the form (the e-mail link is "mailto:" + the e-mail) and shows it
// modally.
void ShowContactForm(QWidget* owner, const QString& name, const QString& email, const QString& phone1,
                     const QString& phone2);
