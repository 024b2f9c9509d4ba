// The program's start.
#include "ExRichEd.h"
#include "Help.h"
#include "Justone.h"
#include "Main.h"
#include "Netmsg.h"
#include "Productinfo.h"
#include "Prompter.h"
#include "Splash.h"

#include <QApplication>
#include <exception>

namespace {

// Shows an exception that escapes a command and lets the program go on.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            Prompter::error(activeWindow(), QString::fromLocal8Bit(e.what()));
        } catch (...) {
            Prompter::error(activeWindow(), QStringLiteral("An unexpected error occurred."));
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillane"));
    // The menu entry the desktop matches the program's windows with.
    QGuiApplication::setDesktopFileName(QStringLiteral("quillane"));
    QStringList files = QApplication::arguments();
    files.removeFirst();
    // A second copy hands its files to the first one and ends.
    TJustOne guard(nullptr, files);
    if (!guard.IsFirstInstance())
        return 0;
    exrichedit::Startup();
    // F1 opens the help on the topic of the window in use.
    help::InstallHelpKey();
    // Files another copy hands over meanwhile wait in the guard until the
    // frame takes them.
    ShowSplash(FillProductInfo());
    TMainForm frame(files);
    // The news messages, unless the user turned them off; files handed over
    // meanwhile wait in the guard.
    ShowNetMessages(nullptr, frame.Product, false);
    frame.SetInstanceGuard(&guard);
    frame.show();
    const int result = app.exec();
    exrichedit::Shutdown();
    return result;
}
