#include "ScriptedPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace fuzz {

namespace {
// poll is retried with the full timeout after EINTR; a hang-up or error also counts as readable,
// and the caller's recv then returns 0 or fails and ends its loop.
bool waitReadable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, ms);
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0;
    }
}
} // namespace

int listenLoopback(int* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // sin_port stays 0, so bind takes any free port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

int acceptWithin(int listenFd, int ms)
{
    if (!waitReadable(listenFd, ms))
        return -1;
    return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
}

QByteArray readLine(int fd, int ms)
{
    QByteArray line;
    char c = 0;
    // Each byte gets its own wait of `ms`, so a slow trickle can take far longer than `ms` in
    // total.
    while (line.size() < 65536 && waitReadable(fd, ms)) {
        const ssize_t n = ::recv(fd, &c, 1, 0);
        if (n <= 0)
            break;
        line += c;
        if (c == '\n')
            break;
    }
    return line;
}

QByteArray readUntil(int fd, const QByteArray& end, int ms)
{
    QByteArray got;
    char buf[4096];
    while (got.size() < 65536 && !got.endsWith(end) && waitReadable(fd, ms)) {
        // Byte by byte up to the end mark, so nothing after it is taken.
        const ssize_t n = ::recv(fd, buf, 1, 0);
        if (n <= 0)
            break;
        got.append(buf, n);
    }
    return got;
}

QByteArray readToEnd(int fd, int ms)
{
    QByteArray got;
    char buf[4096];
    // The cap is checked before each recv of up to 4096 bytes, so 1048575 bytes read so far can
    // grow to 1052671.
    while (got.size() < (1 << 20) && waitReadable(fd, ms)) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        got.append(buf, n);
    }
    return got;
}

int connectFrom(const char* local, const QByteArray& host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Port 0 here lets bind choose any local port; binding before connect fixes the source
    // address.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    // A connection that cannot be made in time is none.
    const timeval wait{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (::inet_pton(AF_INET, local, &from.sin_addr) != 1 || ::inet_pton(AF_INET, host.constData(), &to.sin_addr) != 1
        || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendAll(int fd, const QByteArray& bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
        const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        at += n;
    }
}

void finish(int fd)
{
    ::shutdown(fd, SHUT_WR);
    char buf[4096];
    // Discards whatever the client still sends until it closes or 200 ms pass without data.
    while (waitReadable(fd, 200) && ::recv(fd, buf, sizeof buf, 0) > 0) {
    }
}

ScriptedPeer::ScriptedPeer(Handler serve) : m_serve(std::move(serve))
{
    m_listen = listenLoopback(&m_port);
    if (m_listen < 0) {
        std::fprintf(stderr, "fuzz: the scripted peer cannot listen\n");
        std::abort();
    }
    // Started only after m_listen is set, since run() reads it.
    m_thread = std::thread([this] { run(); });
    // Lives as long as the process: the fuzzer ends it with exit().
    m_thread.detach();
}

ScriptedPeer::~ScriptedPeer() = default;

void ScriptedPeer::run()
{
    for (;;) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        // Any other accept error ends the thread, and no later connection is served.
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        m_serve(fd, m_index++);
        ::close(fd);
    }
}

} // namespace fuzz
