#pragma once
// The splash window shown at start: the program's picture, closed by itself
// after two seconds.
#include "Productinfo.h"

#include <QDialog>
#include <QTimer>

class QLabel;

class TSplashForm : public QDialog {
    Q_OBJECT
public:
    TSplashForm(QWidget* owner, const ProductInfo& info);

    // The picture: the program's icon and name on a plain panel, 312 x 251.
    static QPixmap Picture(const ProductInfo& info);

    QLabel* SplashImage;
    QTimer Timer; // 2000 ms, started when the window is shown

protected:
    void showEvent(QShowEvent* e) override;

private:
    void TimerTimer();
};

// Shows the splash window modally; returns after 2000 ms.
void ShowSplash(const ProductInfo& info);
