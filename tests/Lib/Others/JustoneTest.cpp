#include "Justone.h"

#include "Prompter.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kHelper = QStringLiteral(QUIL_BIN_DIR "/justone_helper");

// One copy of the helper program, in its own runtime folder.
class Copy {
public:
    Copy(const QString& runtimeDir, const QStringList& args, bool hidden = false, const QString& cwd = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUIL_HELPER_HIDDEN"), hidden ? QStringLiteral("1") : QStringLiteral("0"));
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

} // namespace

TEST(JustOneProcesses, LaterCopyHandsItsFilesToTheFirstAndEnds)
{
    struct Case {
        const char* name;
        bool hidden;
        QStringList expectedFromSecond; // its output after "second"
    };
    const Case cases[] = {
        {"window on show: brought forward quietly", false, {}},
        {"window hidden: the later copy explains", true, {kHiddenShown}},
    };
    for (const auto& c : cases) {
        QTemporaryDir runtime, work;
        Copy first(runtime.path(), {}, c.hidden);
        ASSERT_EQ(first.line(), "first") << c.name;

        Copy second(runtime.path(), {"a.qul", "/elsewhere/b b.qul"}, false, work.path());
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

TEST(JustOne, FirstCopyKeepsLockAndSocketInTheRuntimeFolderUntilItGoes)
{
    QTemporaryDir runtime;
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
        QTest::qWait(20);
        client.write(c.message.mid(3));
        client.flush();
        if (c.answer.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; }, 5000))
                << c.name;
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return client.bytesAvailable() > 0; }, 5000)) << c.name;
            EXPECT_EQ(client.readAll(), c.answer) << c.name;
        }
        QTest::qWait(20);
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
    QTest::qWait(120);
    QList<QStringList> delivered;
    guard.OnFilesReceived = [&](TJustOne*, const QStringList& files) { delivered << files; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() == 2; }, 5000));
    EXPECT_EQ(delivered[0], QStringList{"/first.qul"});
    EXPECT_EQ(delivered[1], (QStringList{"/second.qul", "/third.qul"}));
}
