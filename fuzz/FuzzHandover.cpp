// The hand-over message a later copy of the program sends the running copy
// over the local socket (a length, then file names). The input is written
// to the running copy's socket as a later copy would; the running copy
// answers, and delivers the names it read.
#include "FuzzSupport.h"
#include "Justone.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {
struct Running {
    QWidget window;
    TJustOne* guard = nullptr;
    qint64 delivered = 0;

    Running()
    {
        const QString runtime = fuzz::scratchPath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        guard = new TJustOne(nullptr, {}, QStringLiteral("fuzz-handover"));
        if (!guard->IsFirstInstance()) {
            std::fprintf(stderr, "fuzz: the running copy does not hold its guard\n");
            std::abort();
        }
        guard->SetWindow(&window);
        guard->OnFilesReceived = [this](TJustOne*, const QStringList& files) {
            if (files.isEmpty()) {
                std::fprintf(stderr, "fuzz: an empty list of names was delivered\n");
                std::abort();
            }
            for (const QString& f : files)
                delivered += f.size();
        };
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Running running;
    // The running copy's window on show or hidden, by the input's length.
    running.window.setVisible(size % 2 == 1);

    QLocalSocket later;
    later.connectToServer(running.guard->ServerName());
    if (!later.waitForConnected(1000)) {
        std::fprintf(stderr, "fuzz: the running copy does not listen\n");
        std::abort();
    }
    later.write(fuzz::bytes(data, size));
    later.flush();
    // A whole message is answered at once; a short one waits for more,
    // which never comes.
    // The bytes are in the socket's buffer already: a few turns of the
    // event loop bring the answer.
    for (int i = 0; i < 20 && later.bytesAvailable() == 0 && later.state() == QLocalSocket::ConnectedState; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        later.waitForReadyRead(0);
    }
    later.abort();
    // The running copy notices the close and delivers the names.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
