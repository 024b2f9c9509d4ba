// The order wizard's upload with a scripted server on the loopback address:
// the wizard's own calls (Connect with its anonymous login, Mode(2),
// ChangeDir, Upload over an active data connection, Disconnect, and
// Disconnect again after a failure), with every reply of the server taken
// from the input. The input holds, cut by lines "====": the plan of the
// data connection, then the server's greeting and its replies to USER,
// PASS, TYPE, CWD, PORT and STOR, its final reply after the data, and its
// replies to ABOR and QUIT (a part that does not end its line is the last
// thing the server sends before it closes).
//
// The plan's letters, in order: F, the server's side connects to the data
// port from another address (127.0.0.2), which the client must refuse; S,
// the server connects from its own address and takes the file; A, the user
// presses Abort while the client waits for the data connection (at the
// wait after the refusals of the F letters before it); T, the user presses
// Abort as the transfer starts. Without S or A the client waits for the
// data connection until its time-out. The server's side connects only after
// a STOR reply that begins with 1.
//
// Whatever the replies: a foreign connection never gets a byte, the data
// connection is freed when Upload returns or fails, and an upload that
// succeeds delivered the whole file over the server's own connection.
#include "FuzzSupport.h"
#include "KqFtp.h"
#include "ScriptedPeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
enum Part { Plan, Greeting, User, Pass, Type, Cwd, PortCmd, Stor, Final, Abor, Quit, PartCount };

std::mutex g_lock;
QList<QByteArray> g_script;
// What the server's side received on its data connections, per exchange.
QByteArray g_serverData;
qint64 g_foreignBytes = 0;
std::atomic_bool g_dataDone{false};
std::atomic_bool g_serving{false};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

// Sends a scripted reply; false when it does not end its last line, as a
// server that stops there.
bool reply(int fd, const QByteArray& bytes)
{
    fuzz::sendAll(fd, bytes);
    return bytes.endsWith('\n');
}

// The address and port of "PORT h1,h2,h3,h4,p1,p2"; false when it names none.
bool portAddress(const QByteArray& line, QByteArray* host, int* port)
{
    const QList<QByteArray> n = line.trimmed().mid(5).split(',');
    if (n.size() != 6)
        return false;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        v[i] = n[i].trimmed().toInt(&ok);
        if (!ok || v[i] < 0 || v[i] > 255)
            return false;
    }
    *host = QByteArray::number(v[0]) + '.' + QByteArray::number(v[1]) + '.' + QByteArray::number(v[2]) + '.'
            + QByteArray::number(v[3]);
    *port = v[4] * 256 + v[5];
    return true;
}

// The server's side of the data connection, by the plan.
void runPlan(const QByteArray& plan, const QByteArray& host, int port)
{
    for (const char c : plan.left(8)) {
        if (c != 'F' && c != 'S')
            continue;
        const int fd = fuzz::connectFrom(c == 'F' ? "127.0.0.2" : "127.0.0.1", host, port);
        if (fd < 0)
            continue;
        // The client closes a refused connection at once, and the server's
        // own when the file is sent.
        const QByteArray got = fuzz::readToEnd(fd);
        ::close(fd);
        std::lock_guard<std::mutex> hold(g_lock);
        if (c == 'F')
            g_foreignBytes += got.size();
        else
            g_serverData += got;
    }
}

void serveControl(int fd, int index)
{
    if (index > 0)
        return; // one control connection per exchange
    g_serving = true;
    QList<QByteArray> script;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        script = g_script;
    }
    QByteArray dataHost;
    int dataPort = 0;
    if (reply(fd, script[Greeting])) {
        for (;;) {
            const QByteArray line = fuzz::readLine(fd);
            if (line.isEmpty())
                break;
            const QByteArray cmd = line.trimmed().split(' ').value(0).toUpper();
            static const QList<QPair<QByteArray, int>> replies = {
                {"USER", User}, {"PASS", Pass}, {"TYPE", Type}, {"CWD", Cwd},
                {"PORT", PortCmd}, {"STOR", Stor}, {"ABOR", Abor}, {"QUIT", Quit}};
            int part = -1;
            for (const auto& [name, p] : replies)
                if (cmd == name)
                    part = p;
            if (cmd == "PORT" && !portAddress(line, &dataHost, &dataPort))
                dataPort = 0;
            if (part < 0) {
                fuzz::sendAll(fd, "502 Command not implemented\r\n");
                continue;
            }
            if (!reply(fd, script[part]))
                break;
            if (part == Stor && script[Stor].startsWith('1')) {
                if (dataPort > 0)
                    runPlan(script[Plan], dataHost, dataPort);
                g_dataDone = true;
                if (!reply(fd, script[Final]))
                    break;
            }
            if (part == Quit)
                break;
        }
    }
    fuzz::finish(fd);
    g_serving = false;
}

// Waits (handling events) until `flag` has the value `want`, at most `ms`.
bool waitFor(const std::atomic_bool& flag, bool want, int ms)
{
    QDeadlineTimer deadline(ms);
    while (flag != want && !deadline.hasExpired()) {
        QThread::msleep(1);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return flag == want;
}

QByteArray packageBytes()
{
    QByteArray b;
    for (int i = 0; i < 1500; ++i)
        b += char('A' + i % 23);
    return b;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::ScriptedPeer peer(serveControl);
    static const QByteArray package = packageBytes();
    static const QString path = [] {
        const QString p = fuzz::scratchPath(QStringLiteral("order.owz"));
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(package) != package.size())
            fail("cannot write the order package");
        return p;
    }();

    // The server's side of the input before has ended (its waits are short).
    waitFor(g_serving, false, 5000);
    const QList<QByteArray> script = fuzz::parts(fuzz::bytes(data, size), PartCount);
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_script = script;
        g_serverData.clear();
        g_foreignBytes = 0;
    }
    g_dataDone = false;
    peer.start();

    // The user's Abort, where the plan puts it.
    int abortAtWait = 0, refusals = 0;
    bool abortAtStart = false;
    for (const char c : script[Plan].left(8)) {
        if (c == 'F')
            ++refusals;
        else if (c == 'A' && abortAtWait == 0)
            abortAtWait = refusals + 1;
        else if (c == 'T')
            abortAtStart = true;
    }

    TKqFTP ftp;
    ftp.UserID = QStringLiteral("anonymous");
    ftp.Password = QStringLiteral("xqcx@tpnixsa.kev");
    ftp.Passive = false;
    ftp.FirewallType = FTUser;
    ftp.Host = QStringLiteral("127.0.0.1");
    ftp.Port = peer.port();
    ftp.TimeOut = 150; // the server answers at once; waiting longer finds nothing more
    ftp.ReportLevel = 4; // the wait for the data connection is where Abort can come
    int waits = 0;
    ftp.OnStatus = [&](TKqSock* sock, const QString& text) {
        if (sock == ftp.DataSocket() && text == QLatin1String("Accepting") && ++waits == abortAtWait)
            ftp.Abort();
    };
    ftp.OnTransactionStart = [&](TKqFTP*) {
        if (abortAtStart)
            ftp.Abort();
    };

    bool uploaded = false;
    try {
        ftp.Connect();
        ftp.Mode(2);
        ftp.ChangeDir(QStringLiteral("/incoming"));
        try {
            ftp.Upload(path, QStringLiteral("Ann Example 0101.owz"));
            uploaded = true;
        } catch (const EKqError&) {
            if (ftp.DataSocket())
                fail("a failed upload kept its data connection");
            throw;
        }
        if (ftp.DataSocket())
            fail("an upload kept its data connection");
        try {
            ftp.Disconnect();
        } catch (const EKqError&) {
        }
    } catch (const EKqError&) {
        try {
            ftp.Disconnect();
        } catch (const EKqError&) {
        }
    }

    if (uploaded && !waitFor(g_dataDone, true, 3000))
        fail("an upload succeeded before the server's side connected");
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_foreignBytes > 0)
        fail("a data connection from a foreign address got the data");
    if (uploaded && g_serverData != package)
        fail("an upload succeeded without the whole file reaching the server");
    return 0;
}
