// Setup: installs the product from the SETUP.DAT beside it, or, started with
// the path of an uninstall log, removes the installation that log records.
#include "Engine.h"
#include "Mainwnd.h"
#include "Messagebox.h"
#include "Strings.h"
#include "Uninstall.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Messages that name long paths show them whole.
    setup::SetupPrompter prompter;
    // The whole command line is the uninstall log's path: the one argument
    // of a menu entry that quotes it (blanks, tabs and quotes in it kept),
    // or the pieces of an unquoted one joined again.
    const QString logPath = QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
    std::unique_ptr<setup::Installer> inst;
    std::unique_ptr<setup::Uninstaller> uninst;
    if (!logPath.isEmpty()) {
        uninst = std::make_unique<setup::Uninstaller>(logPath);
        if (!uninst->Load()) {
            Prompter::instance().message(nullptr, uninst->caption(), setup::SetupString(setup::IDS_NO_LOG),
                                         Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
            return 0;
        }
    } else {
        inst = std::make_unique<setup::Installer>(QCoreApplication::applicationDirPath());
        if (!inst->LoadSetupScript()) {
            const QString text = setup::RefusalText(inst->problems(), setup::SetupString(setup::IDS_BAD_SCRIPT));
            Prompter::instance().message(nullptr, QStringLiteral("VEK Setup"), text, Prompter::Icon::Warning,
                                         QMessageBox::Ok, QMessageBox::Ok);
            return 0;
        }
    }
    setup::SetupWindow window(inst.get(), uninst.get());
    // The whole screen, also where no window manager maximises it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    QTimer::singleShot(0, &window, &setup::SetupWindow::RunFlow);
    return app.exec();
}
