#pragma once
// The About box: the program's name and four-part version, its notice, a
// link to its home page, and buttons that show the licence and the readme.
#include "Productinfo.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TURLLabel;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    TAboutForm(QWidget* parent, const ProductInfo& info);

    // The title line: the product name, " Version " and a.b.c.d (nothing
    // after "Version " when the version cannot be read).
    static QString TitleText(const ProductInfo& info);

    QLabel* AboutImage;
    QLabel* TitleLabel;
    QLabel* CopyrightLabel;
    TURLLabel* ProductURLLabel;
    QPushButton* LicenseBtn;
    QPushButton* ReadmeBtn;
    QPushButton* CloseBtn;

    // The files the two buttons show.
    QString LicenseFile() const;
    QString ReadmeFile() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    ProductInfo m_info;
};

// Shows the About box modally over `parent`.
void ShowAbout(QWidget* parent, const ProductInfo& info);
