#pragma once
// A scripted network peer for the client targets: it listens on the
// loopback address and serves each connection on a thread of its own
// (one connection at a time) with a handler the target gives, so a client
// talks to it over real sockets without leaving the machine.
#include <QByteArray>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace fuzz {

class ScriptedPeer {
public:
    // `serve` handles one accepted connection; `index` counts connections
    // from 0 since the last start().
    using Handler = std::function<void(int fd, int index)>;
    explicit ScriptedPeer(Handler serve);
    ~ScriptedPeer();
    int port() const { return m_port; }
    // Begins a new exchange: connections count from 0 again.
    void start() { m_index = 0; }

private:
    void run();
    Handler m_serve;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<int> m_index{0};
    std::thread m_thread;
};

// Socket helpers for handlers. Each waits at most `ms` milliseconds.
// A line with its LF (or what came before the peer closed); empty at the end.
QByteArray readLine(int fd, int ms = 2000);
// Reads until the bytes end with `end` (or the peer closes, or 64 KiB).
QByteArray readUntil(int fd, const QByteArray& end, int ms = 2000);
// Sends all of `bytes` (a peer that went away is no failure).
void sendAll(int fd, const QByteArray& bytes);
// Ends the sending side, then waits briefly for the client to close.
void finish(int fd);
// A listening socket on 127.0.0.1 with a free port; -1 on failure.
int listenLoopback(int* port);
// Accepts one connection within `ms`; -1 when none came.
int acceptWithin(int listenFd, int ms);
// Reads until the peer closes (or `ms` pass without a byte, or 1 MiB).
QByteArray readToEnd(int fd, int ms = 2000);
// Connects from the IPv4 address `local` (any local port) to host:port, as
// the other end of a data connection; -1 on failure.
int connectFrom(const char* local, const QByteArray& host, int port);

} // namespace fuzz
