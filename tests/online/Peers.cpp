/*
 * Starts the outside peers the online tests talk to, all on 127.0.0.1. A Python peer script
 * announces its port on its first output line. The tinyproxy process is given a port chosen here
 * and is polled until it accepts connections. A silent listening socket either completes
 * connections or, with a full queue, never does. Peer and Tinyproxy count a port above zero as
 * started, record a test failure otherwise, and kill their process on destruction through stop.
 */
#include "Peers.h"

#include "TestUtil.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Kills only a process that is still running, so destructors may call it after a failed or already
// ended start; the wait of up to five seconds lets the process end before its QProcess goes away.
void stop(QProcess& p)
{
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// Tries one TCP connect to the loopback port and closes the socket at once, so the probe leaves no
// connection open.
bool canConnect(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

} // namespace

// Binding port 0 lets the kernel pick an unused loopback port, which getsockname reads back; the
// socket is then closed so the port is free for someone else, and 0 comes back if bind or
// getsockname fails.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

SilentServer::SilentServer(Connections connections)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Made listens with a queue of 8 so several clients complete their connections; NeverMade uses
    // 0, a queue the filler connection below fills.
    const int backlog = connections == Connections::Made ? 8 : 0;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, backlog) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return;
    if (connections == Connections::NeverMade) {
        // With a backlog of 0 the queue holds one connection that nobody
        // accepts; the kernel drops every later attempt's first packet.
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(m_filler, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return;
    }
    // The port is stored last, so it is non-zero only when every step above succeeded.
    m_port = ntohs(a.sin_port);
}

SilentServer::~SilentServer()
{
    if (m_filler >= 0)
        ::close(m_filler);
    ::close(m_fd);
}

Peer::Peer(const QStringList& args, const QString& script, const QString& python)
{
    // Only standard output is read, for the port line; the script's errors go straight to the
    // test's own error stream.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -u keeps Python's output unbuffered, so the PORT line arrives as soon as it is printed.
    m_process.start(python, QStringList{QStringLiteral("-u"), QStringLiteral(QUIL_SOURCE_DIR "/tests/online/") + script} + args);
    QDeadlineTimer deadline(testutil::kPatienceMs);
    QByteArray out;
    // Reads until a whole first line has arrived, the patience time runs out or the script ends;
    // each wait lasts at most 100 ms.
    while (!deadline.hasExpired() && !out.contains('\n')) {
        m_process.waitForReadyRead(100);
        out += m_process.readAllStandardOutput();
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    // The first line must read "PORT n": for example "PORT 41523\n" gives 41523 once the
    // five-character prefix is dropped and the line end trimmed, while any other output leaves
    // m_port at 0.
    if (out.startsWith("PORT "))
        m_port = out.mid(5).trimmed().toInt();
    if (!ok())
        ADD_FAILURE() << "the peer " << script.toStdString() << " did not start";
}

Peer::~Peer() { stop(m_process); }

QString Peer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

Tinyproxy::Tinyproxy()
{
    // The port is chosen here and handed to the proxy; another program may
    // take it in between, so a few ports are tried.
    for (int attempt = 0; attempt < 5 && !ok(); ++attempt) {
        const int port = freePort();
        QFile conf(m_dir.filePath(QStringLiteral("tinyproxy.conf")));
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
            break;
        // Binds the proxy to loopback on the chosen port, admits only loopback clients and logs to
        // the file in the temporary folder that log() reads.
        conf.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 20\nMaxClients 8\nAllow 127.0.0.1\n"
                                  "LogLevel Info\nLogFile \"%2\"\n")
                       .arg(port)
                       .arg(m_dir.filePath(QStringLiteral("tinyproxy.log")))
                       .toUtf8());
        conf.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // -d keeps tinyproxy in the foreground, so this QProcess tracks it and can kill it.
        m_process.start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), conf.fileName()});
        if (!m_process.waitForStarted(testutil::kPatienceMs))
            break;
        QDeadlineTimer deadline(testutil::kPatienceMs);
        // Polls every 20 ms until the port accepts a connection, and gives up early if the process
        // exits, for example because the port was taken.
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (canConnect(port)) {
                m_port = port;
                break;
            }
            QThread::msleep(20);
        }
        // A proxy that never became reachable is killed before the next attempt starts a new one
        // on a fresh port.
        if (!ok())
            stop(m_process);
    }
    if (!ok())
        ADD_FAILURE() << "tinyproxy did not start";
}

Tinyproxy::~Tinyproxy() { stop(m_process); }

QString Tinyproxy::log() const
{
    // Gives an empty string while no log file exists.
    QFile f(m_dir.filePath(QStringLiteral("tinyproxy.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
