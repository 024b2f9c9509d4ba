#pragma once
// Real peers of the internet-client tests, each started by the test on the
// loopback address with a free port and stopped when it goes out of scope:
// the HTTP peer script (Python's http.server for files, scripted replies
// for everything else), the FTP peer script (pyftpdlib, or scripted
// replies) and the tinyproxy HTTP proxy.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class Peer {
public:
    // httppeer.py with these arguments ("files DIR" or "script"), or
    // another peer script of this folder run by the given Python.
    explicit Peer(const QStringList& args, const QString& script = QStringLiteral("httppeer.py"),
                  const QString& python = QStringLiteral("python3"));
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }
    // http://127.0.0.1:port + path
    QString url(const QString& path) const;

private:
    QProcess m_process;
    int m_port = 0;
};

class Tinyproxy {
public:
    Tinyproxy();
    ~Tinyproxy();
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }
    QString log() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// How long a wait the user stopped may still last: far longer than a stop
// takes on a busy machine, far shorter than the waits' time-outs.
constexpr int kStoppedWaitMs = 5000;

// A port on 127.0.0.1 that nobody listens on (just freed).
int freePort();

// A port on 127.0.0.1 that accepts connections (the kernel completes them)
// and never answers; or, with Connections::NeverMade, one whose queue of
// connections is full, so that a connection to it is never made (as with a
// server behind a firewall that drops what it is sent).
class SilentServer {
public:
    enum class Connections { Made, NeverMade };
    explicit SilentServer(Connections connections = Connections::Made);
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_filler = -1; // the connection that fills the queue
    int m_port = 0;
};
