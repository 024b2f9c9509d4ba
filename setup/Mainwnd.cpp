/*
 * Draws Setup's full-window backdrop and drives one run of Setup from start to close. Each method
 * takes the installer when m_inst is non-null and otherwise dereferences m_uninst, so at least one
 * of the two must be given. RunFlow runs install() or uninstall() and then closes the window,
 * including after an early return. Both flows point the worker's parent and progress members at a
 * progress dialog that lives on their own stack while the long run goes on.
 */
#include "Mainwnd.h"

#include "Desktop.h"
#include "Engine.h"
#include "Progressdlg.h"
#include "Uninstall.h"
#include "Wizard.h"

#include <QFileInfo>
#include <QPainter>

namespace setup {

QColor BandColour(int i)
{
    // Band 0 gives 255 - 82 = 173; band 63 gives 255 - 239.5 = 15.5, which the cast cuts to 15.
    return QColor(0, 0, static_cast<int>(255 - (2.5 * i + 82)));
}

int BandHeight(int clientHeight)
{
    // The + 1 makes the 64 bands reach past the bottom edge: a 600-pixel window gets 600 / 64 + 1
    // = 10, so the bands cover 640 pixels.
    return clientHeight / 64 + 1;
}

SetupWindow::SetupWindow(Installer* installer, Uninstaller* uninstaller) : m_inst(installer), m_uninst(uninstaller)
{
    setWindowTitle(m_inst ? m_inst->caption() : m_uninst->caption());
    // When uninstalling, the icons are looked up in the folder that holds the log.
    const QString folder = m_inst ? m_inst->setupFolder() : QFileInfo(m_uninst->logPath()).path();
    const QIcon icon = desktop::ThemeIcon(folder + QStringLiteral("/icons/hicolor"), QStringLiteral("apps"),
                                          QLatin1String(desktop::kProgramIcon));
    if (!icon.isNull())
        setWindowIcon(icon);
    // paintEvent fills the whole area with bands, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SetupWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int band = BandHeight(height());
    for (int i = 0; i < 64; ++i)
        p.fillRect(0, i * band, width(), band, BandColour(i));
    // Below the last band (a window taller than 64 bands reach).
    if (64 * band < height())
        p.fillRect(0, 64 * band, width(), height() - 64 * band, BandColour(63));
    const QString title = m_inst ? m_inst->productName() : m_uninst->productName();
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(40);
    font.setBold(true);
    font.setItalic(true);
    p.setFont(font);
    p.setPen(QColor(128, 128, 128));
    // A grey copy 3 pixels lower and to the right, with the white text drawn over it, gives a drop
    // shadow.
    p.drawText(QRect(15, 15, width(), 60), Qt::AlignLeft | Qt::AlignTop, title);
    p.setPen(Qt::white);
    p.drawText(QRect(12, 12, width(), 60), Qt::AlignLeft | Qt::AlignTop, title);
    if (m_inst && !m_inst->maker().isEmpty()) {
        font.setPixelSize(24);
        p.setFont(font);
        p.setPen(QColor(128, 128, 128));
        p.drawText(QRect(12, 75, width(), 40), Qt::AlignLeft | Qt::AlignTop, m_inst->maker());
    }
}

void SetupWindow::RunFlow()
{
    if (m_inst)
        install();
    else
        uninstall();
    close();
}

void SetupWindow::install()
{
    Installer& inst = *m_inst;
    inst.parent = this;
    const QString readme = inst.scriptText(QStringLiteral("Info"), QStringLiteral("ReadMeFile"));
    if (!readme.isEmpty()) {
        ReadmeDialog dlg(inst.setupFolder() + QLatin1Char('/') + readme, this);
        if (dlg.exec() != QDialog::Accepted)
            return;
    }
    {
        // The wizard sits in its own block so that it is destroyed before the progress dialog is
        // made.
        SetupWizard wizard(inst, this);
        wizard.adjustSize();
        CenterOverParent(&wizard, this);
        if (wizard.exec() != QDialog::Accepted)
            return;
    }
    ProgressDialog progress(ProgressDialog::Kind::Install, this, &inst.cancel);
    progress.adjustSize();
    CenterOverParent(&progress, this);
    progress.show();
    progress.pump();
    inst.progress = &progress;
    inst.parent = &progress;
    const bool ok = inst.RunInstall();
    // The pointers are cleared and reset before `progress` goes out of scope. The result is then
    // shown over the main window, because the progress dialog is hidden.
    inst.progress = nullptr;
    progress.hide();
    inst.parent = this;
    inst.ShowResult(ok);
}

void SetupWindow::uninstall()
{
    Uninstaller& un = *m_uninst;
    ProgressDialog progress(ProgressDialog::Kind::Uninstall, this);
    progress.adjustSize();
    CenterOverParent(&progress, this);
    progress.show();
    progress.pump();
    un.parent = &progress;
    un.progress = &progress;
    un.RunUninstall();
    un.progress = nullptr;
}

} // namespace setup
