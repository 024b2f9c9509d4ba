/*
 * Shows a modal, frameless window whose picture is painted in code, then closes it by itself. The
 * timer is armed in showEvent, and its first timeout ends exec through done. As a result,
 * ShowSplash blocks until then.
 */
#include "Splash.h"

#include "Desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

TSplashForm::TSplashForm(QWidget* owner, const ProductInfo& info) : QDialog(owner)
{
    setObjectName(QStringLiteral("SplashForm"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SplashImage = new QLabel(this);
    SplashImage->setObjectName(QStringLiteral("SplashImage"));
    SplashImage->setPixmap(Picture(info));
    layout->addWidget(SplashImage);
    // Matches the 312 x 251 pixmap; with zero margins the label fills the window exactly.
    setFixedSize(312, 251);
    // Without a primary screen the window keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Timer.setInterval(2000);
    // The timer repeats, but TimerTimer stops it on the first timeout, so the window closes once.
    Timer.setSingleShot(false);
    connect(&Timer, &QTimer::timeout, this, &TSplashForm::TimerTimer);
}

QPixmap TSplashForm::Picture(const ProductInfo& info)
{
    QPixmap pm(312, 251);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 251);
    g.setColorAt(0, QColor(0x1f, 0x3a, 0x70));
    g.setColorAt(1, QColor(0x4a, 0x7a, 0xc0));
    p.fillRect(pm.rect(), g);
    p.setPen(QColor(255, 255, 255, 160));
    // Shrinking the rectangle by one pixel keeps the outline's right and bottom edges on the
    // pixmap's last column and row.
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    const QIcon icon = desktop::ThemeIcon(QCoreApplication::applicationDirPath() + QStringLiteral("/icons/hicolor"),
                                          QStringLiteral("apps"), QLatin1String(desktop::kProgramIcon));
    // x = 124 centres the 64-pixel icon, since (312 - 64) / 2 = 124. A missing icon leaves only
    // the text.
    if (!icon.isNull())
        p.drawPixmap(QRect(124, 40, 64, 64), icon.pixmap(64, 64));
    QFont f = p.font();
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 118, 312, 44), Qt::AlignCenter, info.ProductName);
    f.setPixelSize(12);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(16, 166, 280, 40), Qt::AlignCenter | Qt::TextWordWrap, info.NoticeText);
    p.drawText(QRect(0, 216, 312, 20), Qt::AlignCenter, QStringLiteral("Version ") + ProgramVersionText());
    return pm;
}

void TSplashForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Starting the timer here, not in the constructor, makes the two seconds count from when the
    // window appears.
    Timer.start();
}

void TSplashForm::TimerTimer()
{
    Timer.stop();
    done(QDialog::Accepted);
}

void ShowSplash(const ProductInfo& info)
{
    TSplashForm form(nullptr, info);
    form.exec();
}
