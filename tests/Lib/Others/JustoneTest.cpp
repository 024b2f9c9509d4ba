#include "Justone.h"

#include "Prompter.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

const QString kHelper = QStringLiteral(QUIL_BIN_DIR "/justone_helper");

// One copy of the helper program, in its own runtime folder.
class Copy {
public:
    // `display`: the display it guards (empty: its own).
    Copy(const QString& runtimeDir, const QStringList& args, bool hidden = false, const QString& cwd = QString(),
         const QString& display = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUIL_HELPER_HIDDEN"), hidden ? QStringLiteral("1") : QStringLiteral("0"));
        env.remove(QStringLiteral("QUIL_HELPER_DISPLAY"));
        if (!display.isEmpty())
            env.insert(QStringLiteral("QUIL_HELPER_DISPLAY"), display);
        m_process.setProcessEnvironment(env);
        if (!cwd.isEmpty())
            m_process.setWorkingDirectory(cwd);
        m_process.start(kHelper, args);
        EXPECT_TRUE(m_process.waitForStarted(10000)) << qPrintable(m_process.errorString());
    }
    ~Copy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // The next line of output, without its line end; empty after the timeout.
    QString line(int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine()) {
            if (deadline.hasExpired() || !m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                if (!m_process.canReadLine())
                    return QString();
        }
        return QString::fromUtf8(m_process.readLine()).chopped(1);
    }
    // Waits for the copy to end; its remaining output lines.
    QStringList finish(int* exitCode)
    {
        EXPECT_TRUE(m_process.waitForFinished(15000));
        *exitCode = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        const QString rest = QString::fromUtf8(m_process.readAllStandardOutput());
        return rest.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

const QString kHiddenShown = QStringLiteral(
    "message: The application is already runnning. It may be hidden in the system tray.\\n\\n"
    "If the application is not displayed, click on its tray icon to activate it.");

int bytesOf(const QString& path)
{
    return int(QFile::encodeName(path).size());
}

// A folder inside `parent` whose path is `bytes` bytes long, its name made
// of non-ASCII letters (two bytes each) and plain ones; empty when `parent`
// is already too long for it.
QString folderOfBytes(const QString& parent, int bytes)
{
    QString name;
    while (bytesOf(parent + QLatin1Char('/') + name) + 2 <= bytes)
        name += QChar(0xfc); // ü
    if (bytesOf(parent + QLatin1Char('/') + name) < bytes)
        name += QLatin1Char('d');
    const QString folder = parent + QLatin1Char('/') + name;
    if (name.isEmpty() || bytesOf(folder) != bytes || !QDir().mkpath(folder))
        return QString();
    return folder;
}

// The template of a temporary folder with a short path, as a runtime
// folder's usually is (/run/user/1000), whatever the temporary folder's
// path: the guard's whole name fits beside it, and folders of any length
// from 30 bytes on can be made in it.
QString shortFolderTemplate()
{
    return testutil::shortTemporaryRoot(12) + QStringLiteral("/jo-XXXXXX");
}

} // namespace

TEST(JustOneProcesses, LaterCopyHandsItsFilesToTheFirstAndEnds)
{
    struct Case {
        const char* name;
        bool hidden;
        QStringList expectedFromSecond; // its output after "second"
        int runtimeBytes;               // the runtime folder's path in bytes; 0: a temporary folder's
    };
    const Case cases[] = {
        {"window on show: brought forward quietly", false, {}, 0},
        {"window hidden: the later copy explains", true, {kHiddenShown}, 0},
        // No socket path beside the folder fits, however short its name.
        {"runtime folder of 100 bytes", false, {}, 100},
        {"runtime folder of 200 bytes", true, {kHiddenShown}, 200},
    };
    for (const auto& c : cases) {
        QTemporaryDir temporary, work, shortFolder(shortFolderTemplate());
        const QString runtime = c.runtimeBytes ? folderOfBytes(shortFolder.path(), c.runtimeBytes) : temporary.path();
        ASSERT_FALSE(runtime.isEmpty()) << c.name << ": no such folder can be made";
        Copy first(runtime, {}, c.hidden);
        ASSERT_EQ(first.line(), "first") << c.name;

        Copy second(runtime, {"a.qul", "/elsewhere/b b.qul"}, false, work.path());
        int code = -1;
        const QStringList out = second.finish(&code);
        EXPECT_EQ(code, 0) << c.name;
        ASSERT_FALSE(out.isEmpty()) << c.name;
        EXPECT_EQ(out.first(), "second") << c.name;
        EXPECT_EQ(out.mid(1), c.expectedFromSecond) << c.name;
        // Relative names are made absolute where the later copy was started.
        EXPECT_EQ(first.line(), "files: " + QDir(work.path()).absoluteFilePath("a.qul") + "|/elsewhere/b b.qul")
            << c.name;
    }
}

TEST(JustOneProcesses, LaterCopyWithoutFilesHandsNothingOver)
{
    QTemporaryDir runtime;
    Copy first(runtime.path(), {});
    ASSERT_EQ(first.line(), "first");
    Copy second(runtime.path(), {});
    int code = -1;
    EXPECT_EQ(second.finish(&code), QStringList{"second"});
    EXPECT_EQ(code, 0);
    // The first copy goes on and still answers the next one.
    Copy third(runtime.path(), {"/x.qul"});
    EXPECT_EQ(third.finish(&code), QStringList{"second"});
    EXPECT_EQ(first.line(), "files: /x.qul");
}

TEST(JustOneProcesses, OneCopyRunsPerDisplay)
{
    QTemporaryDir runtime;
    Copy first(runtime.path(), {}, false, QString(), QStringLiteral(":1"));
    ASSERT_EQ(first.line(), "first");

    // A start on another display, same user and runtime folder, runs a copy
    // of its own there.
    Copy other(runtime.path(), {"/other.qul"}, false, QString(), QStringLiteral(":2"));
    ASSERT_EQ(other.line(), "first");
    // A later start on each display hands its files to that display's copy.
    struct Case {
        QString display;
        QString file;
        Copy* expected;
    };
    const Case cases[] = {{":1", "/one.qul", &first}, {":2", "/two.qul", &other}};
    for (const Case& c : cases) {
        Copy later(runtime.path(), {c.file}, false, QString(), c.display);
        int code = -1;
        EXPECT_EQ(later.finish(&code), QStringList{"second"}) << qPrintable(c.display);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(c.expected->line(), "files: " + c.file) << qPrintable(c.display);
    }
    // The first copy was handed nothing of the other display's.
    first.process().closeWriteChannel();
    int code = -1;
    EXPECT_EQ(first.finish(&code), QStringList{});
    EXPECT_EQ(code, 0);
}

TEST(JustOneProcesses, StartAfterTheFirstCopyWasKilledBecomesTheFirst)
{
    QTemporaryDir runtime;
    {
        Copy killed(runtime.path(), {});
        ASSERT_EQ(killed.line(), "first");
        killed.process().kill(); // SIGKILL: no chance to clean up
        ASSERT_TRUE(killed.process().waitForFinished(5000));
    }
    // What the killed copy left behind.
    const QStringList left = QDir(runtime.path()).entryList(QDir::Files | QDir::System);
    EXPECT_EQ(left.filter(".lock").size(), 1) << left.join(",").toStdString();

    Copy next(runtime.path(), {});
    ASSERT_EQ(next.line(), "first");
    Copy later(runtime.path(), {"/y.qul"});
    int code = -1;
    EXPECT_EQ(later.finish(&code), QStringList{"second"});
    EXPECT_EQ(next.line(), "files: /y.qul");

    // A copy that ends normally leaves nothing behind.
    next.process().closeWriteChannel();
    ASSERT_TRUE(next.process().waitForFinished(10000));
    EXPECT_EQ(next.process().exitCode(), 0);
    EXPECT_TRUE(QDir(runtime.path()).entryList(QDir::Files | QDir::System).isEmpty());
}

// ---------------------------------------------------------------------------
// The first copy within this process

namespace {

QString uniqueName()
{
    return QStringLiteral("VEK MUTEX - guard test %1").arg(QCoreApplication::applicationPid());
}

QByteArray frame(const QByteArray& payload, quint32 length)
{
    QByteArray f(4, '\0');
    qToBigEndian<quint32>(length, f.data());
    return f + payload;
}

} // namespace

TEST(JustOne, NamesTheGuardAfterTheProgramFile)
{
    EXPECT_EQ(TJustOne::DefaultMutexName(), "VEK MUTEX - test_others");
    EXPECT_STREQ(TJustOne::kHiddenMessage,
                 "The application is already runnning. It may be hidden in the system tray.\r\r"
                 "If the application is not displayed, click on its tray icon to activate it.");
}

TEST(JustOne, NamesTheDisplayOnceForEveryWayOfWritingIt)
{
    struct Case {
        QString platform, x11, wayland;
        QString expected;
    };
    const Case cases[] = {
        // The screens of one X display, and the local host written out.
        {"xcb", ":1", "", ":1"},
        {"xcb", ":1.0", "", ":1"},
        {"xcb", "unix:1", "", ":1"},
        {"xcb", "unix:1.2", "wayland-0", ":1"},
        {"xcb", "unix/:1", "", ":1"},
        {"xcb", " :01 ", "", ":1"},
        // Other displays.
        {"xcb", ":10", "", ":10"},
        {"xcb", ":0", "", ":0"},
        {"xcb", "localhost:10.0", "", "localhost:10"},
        {"xcb", "Remote.Example:0", "", "remote.example:0"},
        {"xcb", "tcp/remote:0", "", "tcp/remote:0"},
        {"xcb", "/tmp/.X11-unix/X0", "", "/tmp/.X11-unix/X0"},
        // Wayland: its own variable, with the compositor's default name.
        {"wayland", ":1", "wayland-1", "wayland-1"},
        {"wayland", ":1", "", "wayland-0"},
        {"wayland-egl", "", "/run/user/1000/wl", "/run/user/1000/wl"},
        // Anything else: the window system itself.
        {"offscreen", ":1", "wayland-0", "offscreen"},
        {"minimal", "", "", "minimal"},
        {"", "", "", "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TJustOne::DisplayName(c.platform, c.x11, c.wayland), c.expected)
            << qPrintable(c.platform + " " + c.x11 + " " + c.wayland);
    EXPECT_EQ(TJustOne::DisplayName(), "offscreen");
}

TEST(JustOne, GuardsOfDifferentDisplaysDoNotMeet)
{
    QTemporaryDir runtime(shortFolderTemplate());
    ASSERT_TRUE(runtime.isValid()) << qPrintable(runtime.errorString());
    // Runtime folders long enough that the names must be shortened to stay
    // within a local socket's path (60 bytes), and so long that no name fits
    // beside them at all (120 bytes). Paths are counted in bytes, as the
    // system counts them, whatever letters the temporary folder holds.
    const QString deep = folderOfBytes(runtime.path(), 60);
    const QString deeper = folderOfBytes(runtime.path(), 120);
    ASSERT_FALSE(deep.isEmpty() || deeper.isEmpty()) << "no such folders can be made";
    const QStringList displays = {":1", ":2", "localhost:1", "wayland-0", "offscreen", QString(200, QLatin1Char('x')),
                                  QString(200, QLatin1Char('x')) + "y", "a/b c", "a_b_c", "a_b c", "Ã©cran"};
    for (const QString& folder : {runtime.path(), deep, deeper}) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        {
            std::vector<std::unique_ptr<TJustOne>> guards;
            QSet<QString> locks, sockets;
            for (const QString& display : displays) {
                const std::string what = std::to_string(bytesOf(folder)) + " bytes, " + display.left(20).toStdString();
                guards.push_back(std::make_unique<TJustOne>(nullptr, QStringList{}, uniqueName(), display));
                const TJustOne& guard = *guards.back();
                EXPECT_EQ(guard.GuardDisplay(), display) << what;
                EXPECT_TRUE(guard.IsFirstInstance()) << what;
                // The socket may be named through a shorter path to the
                // folder; it lies in the folder all the same.
                const QFileInfo lock(guard.LockFileName()), socket(guard.ServerName());
                EXPECT_EQ(lock.absolutePath(), folder) << what;
                EXPECT_EQ(QFileInfo(socket.canonicalFilePath()).absolutePath(), QFileInfo(folder).canonicalFilePath())
                    << what;
                EXPECT_TRUE(lock.fileName().startsWith("VEK MUTEX - ")) << what;
                EXPECT_EQ(socket.completeBaseName(), lock.completeBaseName()) << what;
                // Beside a short folder the guard's name stays readable.
                if (folder == runtime.path()) {
                    EXPECT_TRUE(lock.fileName().startsWith(uniqueName())) << what;
                }
                EXPECT_LE(bytesOf(guard.ServerName()), TJustOne::kMaxSocketPath) << what;
                EXPECT_TRUE(lock.exists()) << what;
                EXPECT_TRUE(socket.exists()) << what;
                locks << lock.fileName();
                sockets << socket.fileName();
                // Its socket answers.
                QLocalSocket client;
                client.connectToServer(guard.ServerName());
                EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::ConnectedState; }, 10000))
                    << what;
            }
            EXPECT_EQ(locks.size(), displays.size());
            EXPECT_EQ(sockets.size(), displays.size());
        }
        // The guards leave nothing behind.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList{})
            << bytesOf(folder) << " bytes";
    }
}

TEST(JustOne, FirstCopyKeepsLockAndSocketInTheRuntimeFolderUntilItGoes)
{
    // Both folders short, so that the guard's whole name fits beside them:
    // the temporary folder is one of the test's own while it runs.
    QTemporaryDir runtime(shortFolderTemplate()), temporary(shortFolderTemplate());
    ASSERT_TRUE(runtime.isValid() && temporary.isValid());
    struct TemporaryFolder {
        const QByteArray old = qgetenv("TMPDIR");
        const bool wasSet = qEnvironmentVariableIsSet("TMPDIR");
        explicit TemporaryFolder(const QString& path) { qputenv("TMPDIR", QFile::encodeName(path)); }
        ~TemporaryFolder() { wasSet ? qputenv("TMPDIR", old) : qunsetenv("TMPDIR"); }
    } temporaryFolder(temporary.path());
    struct Case {
        const char* name;
        QString runtimeDir; // empty: not set
        QString folder;
    };
    const Case cases[] = {
        {"runtime folder set", runtime.path(), runtime.path()},
        {"runtime folder not set", QString(), QDir::tempPath()},
    };
    for (const auto& c : cases) {
        if (c.runtimeDir.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", c.runtimeDir.toLocal8Bit());
        QString lock, socket;
        {
            TJustOne guard(nullptr, {}, uniqueName());
            EXPECT_TRUE(guard.IsFirstInstance()) << c.name;
            lock = guard.LockFileName();
            socket = guard.ServerName();
            EXPECT_EQ(QFileInfo(lock).absolutePath(), c.folder) << c.name;
            EXPECT_TRUE(QFileInfo(lock).fileName().startsWith(uniqueName())) << c.name;
            // The temporary folder is everyone's: the user id keeps users apart.
            EXPECT_EQ(QFileInfo(lock).fileName().contains(" " + QString::number(::getuid()) + "."),
                      c.runtimeDir.isEmpty())
                << c.name;
            EXPECT_TRUE(QFile::exists(lock)) << c.name;
            EXPECT_TRUE(QFile::exists(socket)) << c.name;
        }
        EXPECT_FALSE(QFile::exists(lock)) << c.name;
        EXPECT_FALSE(QFile::exists(socket)) << c.name;
    }
}

TEST(JustOne, FirstCopyAnswersEachHandOver)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    struct Case {
        const char* name;
        bool shown;
        QByteArray message;
        QByteArray answer;      // empty: the connection is dropped unanswered
        QStringList delivered;  // what OnFilesReceived gets (nothing when empty)
    };
    const QByteArray twoNames = QByteArray("/a/one.qul") + '\0' + QByteArray("/b/tw\xc3\xb6.qul");
    const Case cases[] = {
        {"two names, window shown", true, frame(twoNames, twoNames.size()), "1", {"/a/one.qul", "/b/twö.qul"}},
        {"two names, window hidden", false, frame(twoNames, twoNames.size()), "0", {"/a/one.qul", "/b/twö.qul"}},
        {"no names", true, frame({}, 0), "1", {}},
        {"empty parts are skipped", true, frame(QByteArray("\0/c.qul\0", 8), 8), "1", {"/c.qul"}},
        {"too long a message", true, frame({}, quint32(TJustOne::kMaxMessage + 1)), {}, {}},
    };
    for (const auto& c : cases) {
        QMainWindow window;
        TJustOne guard(&window, {}, uniqueName());
        ASSERT_TRUE(guard.IsFirstInstance());
        if (c.shown)
            window.show();
        QStringList delivered;
        int calls = 0;
        guard.OnFilesReceived = [&](TJustOne* sender, const QStringList& files) {
            EXPECT_EQ(sender, &guard);
            delivered = files;
            ++calls;
        };
        QLocalSocket client;
        client.connectToServer(guard.ServerName());
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::ConnectedState; }, 5000));
        // Sent in two pieces: the first copy waits for the whole message.
        client.write(c.message.left(3));
        client.flush();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto held = guard.findChildren<QLocalSocket*>();
                return held.size() == 1 && held.first()->bytesAvailable() == 3;
            },
            10000))
            << c.name;
        EXPECT_EQ(client.bytesAvailable(), 0) << c.name << ": answered before the whole message";
        client.write(c.message.mid(3));
        client.flush();
        if (c.answer.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; }, 10000))
                << c.name;
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return client.bytesAvailable() > 0; }, 10000)) << c.name;
            EXPECT_EQ(client.readAll(), c.answer) << c.name;
        }
        // The delivery is queued before the answer is sent: whatever is
        // delivered has come once what is queued after it has run.
        EXPECT_TRUE(testutil::runQueuedEvents());
        EXPECT_EQ(calls, c.delivered.isEmpty() ? 0 : 1) << c.name;
        EXPECT_EQ(delivered, c.delivered) << c.name;
    }
}

TEST(JustOne, BringsAMinimisedWindowBack)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QMainWindow window;
    TJustOne guard(nullptr, {}, uniqueName());
    guard.SetWindow(&window);
    window.showMinimized();
    QLocalSocket client;
    client.connectToServer(guard.ServerName());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::ConnectedState; }, 5000));
    client.write(frame({}, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.bytesAvailable() > 0; }, 5000));
    EXPECT_EQ(client.readAll(), "1");
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
}

TEST(JustOne, HandOversWhileStartingWaitForTheirHandler)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    TJustOne guard(nullptr, {}, uniqueName()); // no window yet
    const QList<QByteArray> payloads = {"/first.qul", QByteArray("/second.qul") + '\0' + "/third.qul"};
    for (const QByteArray& payload : payloads) {
        QLocalSocket client;
        client.connectToServer(guard.ServerName());
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::ConnectedState; }, 5000));
        client.write(frame(payload, payload.size()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.bytesAvailable() > 0; }, 5000));
        // Nothing is hidden while the program starts.
        EXPECT_EQ(client.readAll(), "1");
    }
    // The names were offered to a guard without a handler, and wait.
    EXPECT_TRUE(testutil::runQueuedEvents());
    QList<QStringList> delivered;
    guard.OnFilesReceived = [&](TJustOne*, const QStringList& files) { delivered << files; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() == 2; }, 5000));
    EXPECT_EQ(delivered[0], QStringList{"/first.qul"});
    EXPECT_EQ(delivered[1], (QStringList{"/second.qul", "/third.qul"}));
}

TEST(JustOne, LaterCopyThatGetsNoAnswerSaysWhatBecomesOfItsFiles)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    struct Case {
        const char* name;
        bool listens;  // the first copy's socket is there (but no event loop runs to answer)
        QStringList files;
    };
    const Case cases[] = {
        // The files reach the busy first copy, which opens them once it is free.
        {"socket that never answers, two files", true, {"/a/one.qul", "/b/two.qul"}},
        {"socket that never answers, no files", true, {}},
        // Nothing reaches it: the files are not opened.
        {"lock held, no socket, one file", false, {"/c/three.qul"}},
        {"lock held, no socket, no files", false, {}},
    };
    for (const auto& c : cases) {
        // A first copy that is alive (this very process) but busy: while the
        // later copy waits, nothing here runs the first copy's event loop.
        TJustOne first(nullptr, {}, uniqueName());
        ASSERT_TRUE(first.IsFirstInstance()) << c.name;
        if (!c.listens)
            first.findChild<QLocalServer*>()->close();
        QList<QStringList> delivered;
        first.OnFilesReceived = [&](TJustOne*, const QStringList& files) { delivered << files; };

        ScriptedPrompter prompter;
        TJustOne later(nullptr, c.files, uniqueName());
        EXPECT_FALSE(later.IsFirstInstance()) << c.name;
        ASSERT_EQ(prompter.log.size(), 1) << c.name;
        const QString shown = prompter.log.first();
        const bool sent = c.listens && !c.files.isEmpty();
        EXPECT_EQ(shown.contains(QString::fromLatin1(TJustOne::kNoAnswerMessage)), !sent) << c.name;
        EXPECT_EQ(shown.contains(QString::fromLatin1(TJustOne::kNotOpenedMessage)), !c.listens && !c.files.isEmpty())
            << c.name;
        EXPECT_EQ(shown.contains(QString::fromLatin1(TJustOne::kBusyMessage)), sent) << c.name;
        EXPECT_EQ(shown.contains(QString::fromLatin1(TJustOne::kWillOpenMessage)), sent) << c.name;
        for (const QString& f : c.files)
            EXPECT_TRUE(shown.contains(f)) << c.name << " " << qPrintable(f);

        // Once the first copy is free again it opens what it was sent, once.
        const QList<QStringList> expected = sent ? QList<QStringList>{c.files} : QList<QStringList>{};
        if (sent) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !delivered.isEmpty(); }, 10000)) << c.name;
        }
        EXPECT_TRUE(testutil::runQueuedEvents());
        EXPECT_EQ(delivered, expected) << c.name;
    }
}
