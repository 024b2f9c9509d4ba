// A small program the single-instance guard's tests start more than once.
// It guards itself like the program does, with its command-line arguments as
// the files to hand over, and reports on standard output:
//   "first"                   when it holds the guard (then it runs until its
//                             standard input closes, reporting each hand-over
//                             as "files: <name>|<name>...")
//   "second" and "message: .." when a copy already runs (the messages it showed).
// With QUIL_HELPER_HIDDEN=1 the first copy keeps its window hidden; with
// QUIL_HELPER_DISPLAY set it guards that display rather than its own.
#include "Justone.h"
#include "Prompter.h"

#include <QApplication>
#include <QMainWindow>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>
#include <unistd.h>

static void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ScriptedPrompter prompter;
    QMainWindow window;
    const QString display = qEnvironmentVariable("QUIL_HELPER_DISPLAY");
    std::unique_ptr<TJustOne> made =
        display.isEmpty() ? std::make_unique<TJustOne>(&window)
                          : std::make_unique<TJustOne>(&window, QCoreApplication::arguments().mid(1), QString(), display);
    TJustOne& guard = *made;
    if (!guard.IsFirstInstance()) {
        say(QStringLiteral("second"));
        for (const QString& line : prompter.log)
            say(QString(line).replace(QLatin1Char('\n'), QLatin1String("\\n")));
        return 0;
    }
    say(QStringLiteral("first"));
    guard.OnFilesReceived = [](TJustOne*, const QStringList& files) {
        say(QStringLiteral("files: ") + files.join(QLatin1Char('|')));
    };
    if (qEnvironmentVariable("QUIL_HELPER_HIDDEN") != QLatin1String("1"))
        window.show();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[64];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0)
            app.quit();
    });
    return app.exec();
}
