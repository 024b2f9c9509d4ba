/*
 * Wraps a non-blocking POSIX TCP socket in calls that look blocking. Connect, ReadLn, Read, the
 * Capture and Send methods spin on pump, which waits at most 2 ms and then runs Qt events, until
 * they finish, m_canceled is set, or TThreadTimer fires after TimeOut and calls Abort. errno
 * values become Winsock-style codes through WsaCodeOf, and ErrorManager turns them into texts,
 * OnError calls and ESockError. While no read loop owns the input, a QSocketNotifier raises
 * OnRead, OnAccept or a close. TKqGeneralServer accepts connections and serves each one with its
 * own instance on its own thread.
 */
#include "KqSock.h"

#include <QCoreApplication>
#include <QFile>
#include <QIODevice>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

// ---------------------------------------------------------------- TThreadTimer

TThreadTimer::TThreadTimer(QObject* owner) : QObject(owner), m_timer(new QTimer(this))
{
    // The timer does nothing unless OnTimer is set; UpdateTimer does not even start it without
    // one.
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (OnTimer)
            OnTimer(this);
    });
}

void TThreadTimer::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    UpdateTimer();
}

void TThreadTimer::SetInterval(unsigned ms)
{
    m_interval = ms;
    UpdateTimer();
}

// Any change restarts the count from zero. An interval of 0 never fires, so TimeOut 0 means no
// time-out, and the clamp keeps a large unsigned value within the int that QTimer takes.
void TThreadTimer::UpdateTimer()
{
    m_timer->stop();
    if (m_interval != 0 && m_enabled && OnTimer)
        m_timer->start(static_cast<int>(std::min<unsigned>(m_interval, INT32_MAX)));
}

// ---------------------------------------------------------------- helpers

namespace {

// Counts live TKqSock objects across threads; only the constructor that raises it from zero fills
// m_winsockInfo.
std::atomic_int g_users{0};

// The Winsock codes and texts of socket errors.
struct ErrorText {
    int code;
    const char* text;
};
// The entry with code 0 ends the table: SocketErrorStr stops there instead of matching it.
const ErrorText kErrorTexts[] = {
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Wrong protocol type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection or reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references, can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to Host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network subsystem is unavailable"},
    {10092, "Incompatible version of WINSOCK.DLL"},
    {10093, "Successful WSAStartup not yet performed"},
    {11001, "Host not found"},
    {11002, "Non-Authoritative Host not found"},
    {11003, "Non-Recoverable error: FORMERR, REFUSED, NOTIMP"},
    {11004, "Valid name, no data record of requested type"},
    {0, "Unrecognized error code"},
};

struct ErrnoCode {
    int err;
    int code;
};
// Several errno values may share a code: EPIPE and ESHUTDOWN both give 10058. An errno missing
// here is handled by WsaCodeOf.
const ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},        {EBADF, 10009},          {EACCES, 10013},        {EFAULT, 10014},
    {EINVAL, 10022},       {EMFILE, 10024},         {EWOULDBLOCK, 10035},   {EINPROGRESS, 10036},
    {EALREADY, 10037},     {ENOTSOCK, 10038},       {EDESTADDRREQ, 10039},  {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},  {EPFNOSUPPORT, 10046},  {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},  {ENETDOWN, 10050},      {ENETUNREACH, 10051},
    {ENETRESET, 10052},    {ECONNABORTED, 10053},   {ECONNRESET, 10054},    {ENOBUFS, 10055},
    {EISCONN, 10056},      {ENOTCONN, 10057},       {ESHUTDOWN, 10058},     {EPIPE, 10058},
    {ETOOMANYREFS, 10059}, {ETIMEDOUT, 10060},      {ECONNREFUSED, 10061},  {ELOOP, 10062},
    {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064},      {EHOSTUNREACH, 10065},  {ENOTEMPTY, 10066},
    {EUSERS, 10068},       {EDQUOT, 10069},         {ESTALE, 10070},        {EREMOTE, 10071},
};

// Parses a numeric IPv4 or IPv6 address (brackets allowed around IPv6).
bool numericAddress(QString name, sockaddr_storage& addr, socklen_t& len)
{
    // The brackets of a URL-style IPv6 address are removed first, so "[::1]" parses as "::1". IPv4
    // is tried before IPv6, and a host name gives false. The memset leaves every unused byte zero.
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    const QByteArray n = name.toLatin1();
    std::memset(&addr, 0, sizeof addr);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
    if (inet_pton(AF_INET, n.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        len = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
    if (inet_pton(AF_INET6, n.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        len = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

void setPort(sockaddr_storage& addr, int port)
{
    // Families other than IPv4 and IPv6 are left untouched.
    if (addr.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&addr)->sin_port = htons(static_cast<uint16_t>(port));
    else if (addr.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port = htons(static_cast<uint16_t>(port));
}

int portOf(const sockaddr_storage& addr)
{
    if (addr.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
    return 0;
}

QString addressText(const sockaddr_storage& addr)
{
    char text[INET6_ADDRSTRLEN] = {};
    // text starts zeroed, so any other family gives an empty string.
    if (addr.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr, text, sizeof text);
    else if (addr.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

// A host-name look-up running on a helper thread; the waiting component
// may give up on it, so its result lives as long as either side needs it.
struct Lookup {
    std::atomic_bool done{false};
    int rc = 0;
    sockaddr_storage addr{};
    socklen_t len = 0;
};

// Marks a read loop as the owner of the socket's input while it runs.
struct ReadingScope {
    bool& flag;
    std::function<void()> onExit;
    ReadingScope(bool& f, std::function<void()> exit) : flag(f), onExit(std::move(exit)) { flag = true; }
    ~ReadingScope()
    {
        flag = false;
        onExit();
    }
};

// Stops the time-out when a wait ends, however it ends.
struct TimerScope {
    // The time-out runs from construction and stops on every exit path, exceptions included.
    TKqSock* sock;
    explicit TimerScope(TKqSock* s) : sock(s) { sock->TimerOn(); }
    ~TimerScope() { sock->TimerOff(); }
};

} // namespace

int TKqSock::WsaCodeOf(int err)
{
    if (err == 0)
        return 0;
    for (const ErrnoCode& e : kErrnoCodes)
        if (e.err == err)
            return e.code;
    // Example: errno 200 is not in the table and gives 20200, which SocketErrorStr renders as
    // "Unknown Error No. 20200".
    return 20000 + err; // outside the table: "Unknown Error No."
}

QString TKqSock::SocketErrorStr(int code)
{
    if (code == 0)
        return {};
    // A known code gives "code:text", as in "10061:Connection refused".
    for (const ErrorText& e : kErrorTexts) {
        if (e.code == 0)
            break;
        if (e.code == code)
            return QStringLiteral("%1:%2").arg(code).arg(QLatin1String(e.text));
    }
    return QStringLiteral("Unknown Error No. %1").arg(code);
}

// ---------------------------------------------------------------- TKqSock

TKqSock::TKqSock(QObject* owner) : QObject(owner), m_buffer(new char[kBufferSize + 1])
{
    // The buffer has kBufferSize + 1 bytes so that a terminating NUL fits after a full block.
    StatusMessage(8, QStringLiteral("Create"));
    m_buffer[0] = 0;
    m_buffer[kBufferSize] = 0;
    m_timer = new TThreadTimer(this);
    m_timer->SetEnabled(false);
    m_timer->OnTimer = [this](TThreadTimer*) { TimerFired(); };
    // Only the first live instance gathers the system figures; the open-file limit stands in for
    // the socket count.
    if (g_users.fetch_add(1) == 0) {
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        m_winsockInfo << QStringLiteral("Version= 1.1") << QStringLiteral("High Version= 1.1")
                      << QStringLiteral("Description= POSIX sockets") << QStringLiteral("System= Running")
                      << QStringLiteral("Max Sockets= %1").arg(static_cast<qulonglong>(files.rlim_cur))
                      << QStringLiteral("Max Udp pack size= 65507");
    }
}

TKqSock::~TKqSock()
{
    StatusMessage(8, QStringLiteral("Destroy"));
    // m_canceled stops any loop still running, and m_destroying keeps StatusMessage, OnConnect and
    // OnDisconnect from calling back into an owner being torn down. Close errors are swallowed
    // because a destructor must not throw.
    m_canceled = true;
    m_destroying = true;
    try {
        RequestCloseSocket();
    } catch (...) {
    }
    g_users.fetch_sub(1);
}

void TKqSock::StatusMessage(int level, const QString& text)
{
    // Lower levels are more important. The text is stored in m_status even during destruction, and
    // only the callback is suppressed.
    if (level <= ReportLevel) {
        m_status = text;
        if (!m_destroying && OnStatus)
            OnStatus(this, text);
    }
}

void TKqSock::noteError(int err) { m_wsaError = WsaCodeOf(err); }

QString TKqSock::ErrorManager(int ignore)
{
    const int code = m_wsaError;
    m_lastErrorNo = code;
    // Codes of 10000 or less, and the ignored one, return silently. Callers pass WSAEWOULDBLOCK so
    // that a would-block result is not treated as a failure. Any other code calls OnError and
    // throws ESockError.
    if (code != ignore && code > 10000) {
        const QString text = SocketErrorStr(code);
        if (OnError)
            OnError(this, code, text);
        throw ESockError(text);
    }
    return {};
}

// Records the code and reports it through OnError without throwing.
void TKqSock::SetWSAError(int code, const QString& msg)
{
    StatusMessage(8, QStringLiteral("Setting Winsock Error"));
    m_lastErrorNo = code;
    m_wsaError = code;
    if (OnError)
        OnError(this, code, msg.isEmpty() ? SocketErrorStr(code) : msg);
}

void TKqSock::TimerOn()
{
    StatusMessage(8, QStringLiteral("Timer On"));
    m_timedOut = false;
    // Disabling first makes the new interval count from now rather than from an earlier start.
    // m_timedOut is cleared for the new wait.
    m_timer->SetEnabled(false);
    m_timer->SetInterval(static_cast<unsigned>(std::max(0, TimeOut)));
    m_timer->SetEnabled(true);
}

void TKqSock::TimerOff()
{
    StatusMessage(8, QStringLiteral("Timer Off"));
    m_timer->SetEnabled(false);
}

// Abort is virtual, so a subclass such as TKqHTTP adds its own steps. Wait loops see m_timedOut or
// m_canceled on their next pass.
void TKqSock::TimerFired()
{
    StatusMessage(8, QStringLiteral("Timer Triggered"));
    TimerOff();
    m_timedOut = true;
    m_waitDone = true;
    Abort();
}

void TKqSock::Cancel()
{
    StatusMessage(8, QStringLiteral("Canceling"));
    m_canceled = true;
}

void TKqSock::Abort()
{
    StatusMessage(8, QStringLiteral("Abort"));
    Cancel();
}

void TKqSock::pump(short events)
{
    // poll only bounds the wait to 2 ms; its result is ignored and the loop that called pump
    // checks again. Without a socket, or with no events asked for, it simply sleeps.
    if (m_fd >= 0 && events != 0) {
        pollfd p{m_fd, events, 0};
        ::poll(&p, 1, 2);
    } else {
        QThread::msleep(2);
    }
    // Running Qt events here is what lets the timer, the notifiers and user callbacks work during
    // an apparently blocking call.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// ---------------------------------------------------------------- the socket

void TKqSock::createSocket(int family)
{
    // Any earlier socket is closed and its notifier dropped first, so one object never holds two
    // descriptors.
    if (m_fd >= 0) {
        dropNotifiers();
        ::close(m_fd);
        m_fd = -1;
    }
    m_connected = false;
    m_listening = false;
    // Every later call relies on SOCK_NONBLOCK; waits are done by poll and pump, never by the
    // system call.
    m_fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_fd < 0) {
        noteError(errno);
        ErrorManager(WSAEWOULDBLOCK);
        // ErrorManager throws for real errors; this throw covers any code it lets pass, so a
        // failed socket never continues.
        throw ESockError(SocketErrorStr(m_wsaError));
    }
}

void TKqSock::watchSocket()
{
    dropNotifiers();
    if (m_fd < 0)
        return;
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    // A listening socket routes activity to listenActivated, a connected one to readActivated.
    if (m_listening)
        connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { listenActivated(); });
    else
        connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { readActivated(); });
    m_readPending = false;
    rearmRead();
}

void TKqSock::dropNotifiers()
{
    if (m_readNotifier) {
        m_readNotifier->setEnabled(false);
        // deleteLater, because this can run inside the notifier's own activated signal
        // (readActivated → RequestCloseSocket), where deleting it at once is not allowed.
        m_readNotifier->deleteLater();
        m_readNotifier = nullptr;
    }
}

void TKqSock::rearmRead()
{
    // The notifier stays on only while no read loop owns the input and no announced data is still
    // unread. Otherwise it would keep firing for the same bytes.
    if (m_readNotifier)
        m_readNotifier->setEnabled(m_fd >= 0 && !m_reading && !m_readPending);
}

void TKqSock::readActivated()
{
    if (!m_readNotifier)
        return;
    m_readNotifier->setEnabled(false);
    if (m_reading || m_fd < 0)
        return;
    char c;
    // Peeking one byte tells waiting data apart from a close without consuming anything.
    const ssize_t n = ::recv(m_fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    m_connectOk = n >= 0 || errno == EAGAIN;
    if (n > 0) {
        // OnRead is raised once per batch of data, and the next consuming recvSome turns the
        // notifier back on.
        m_readPending = true; // re-armed once the data is read
        if (OnRead) {
            try {
                // Exceptions from OnRead are swallowed so they never escape into the Qt event
                // loop.
                OnRead(this);
            } catch (...) {
            }
        }
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // The peer closed (or the connection broke) with nothing waiting.
        try {
            RequestCloseSocket();
        } catch (...) {
        }
    } else {
        // Nothing was there (EAGAIN or EINTR), so the notifier is simply armed again.
        rearmRead();
    }
}

void TKqSock::listenActivated()
{
    if (!m_readNotifier)
        return;
    // m_acceptWaits, set by Listen(true), lets a waiting Accept see m_waitDone; otherwise OnAccept
    // handles the connection. The notifier stays off until the connection has been accepted.
    m_readNotifier->setEnabled(false); // until the connection is accepted
    m_connectOk = true;
    m_connected = true;
    if (m_acceptWaits) {
        m_waitDone = true;
        if (!m_destroying && OnConnect)
            OnConnect(this);
    } else if (OnAccept) {
        OnAccept(this);
    }
}

void TKqSock::connectCompleted()
{
    int err = 0;
    socklen_t len = sizeof err;
    // SO_ERROR gives the outcome of the non-blocking connect. A failure clears m_connectOk, which
    // ends the wait loop in Connect.
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
        err = errno;
    m_connectOk = err == 0;
    if (err != 0) {
        noteError(err);
        m_lastErrorNo = m_wsaError;
        return;
    }
    m_connected = true;
    watchSocket();
    if (OnConnect)
        OnConnect(this);
}

void TKqSock::ResolveRemoteHost()
{
    StatusMessage(8, QStringLiteral("Resolve Host"));
    // The proxy is resolved instead of the host when one is set. m_remoteLen is cleared first, so
    // a failure leaves 0, which Connect checks.
    const QString name = Proxy.isEmpty() ? Host : Proxy;
    std::memset(&m_remote, 0, sizeof m_remote);
    m_remoteLen = 0;
    sockaddr_storage addr;
    socklen_t len = 0;
    // A numeric address needs no look-up thread.
    if (numericAddress(name, addr, len)) {
        m_remote = addr;
        m_remoteLen = len;
        return;
    }
    auto lookup = std::make_shared<Lookup>();
    const QByteArray host = name.toUtf8();
    // The look-up runs on a detached thread so Qt events keep running. An empty name fails at once
    // with EAI_NONAME, and only the first address getaddrinfo returns is used.
    std::thread([lookup, host] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        lookup->rc = host.isEmpty() ? EAI_NONAME : ::getaddrinfo(host.constData(), nullptr, &hints, &res);
        if (lookup->rc == 0 && res && res->ai_addrlen <= sizeof lookup->addr) {
            std::memcpy(&lookup->addr, res->ai_addr, res->ai_addrlen);
            lookup->len = res->ai_addrlen;
        } else if (lookup->rc == 0) {
            lookup->rc = EAI_FAIL;
        }
        if (res)
            ::freeaddrinfo(res);
        lookup->done = true;
    }).detach();
    {
        TimerScope timer(this);
        m_waitDone = false;
        // The wait ends when the look-up is done, the timer fires or the call is canceled.
        while (!lookup->done && !m_timedOut && !m_canceled)
            pump(0);
        if (lookup->done)
            m_waitDone = true;
    }
    if (m_timedOut)
        throw ESockError(QStringLiteral("Host Lookup Timed Out"));
    if (m_canceled)
        throw ESockError(QStringLiteral("Host Lookup Canceled"));
    if (lookup->rc != 0) {
        // 11001 is the table's "Host not found" code.
        m_lastErrorNo = 11001;
        throw ESockError(QStringLiteral("Host Lookup Failed"));
    }
    m_remote = lookup->addr;
    m_remoteLen = lookup->len;
    if (OnHostResolved)
        OnHostResolved(this);
}

void TKqSock::Connect()
{
    StatusMessage(8, QStringLiteral("Connecting"));
    // Clearing m_canceled keeps an earlier Cancel from ending this call.
    m_canceled = false;
    if (m_connected)
        throw ESockError(QStringLiteral("Already connected"));
    bool secondTry = false;
    for (;;) {
        try {
            // Look-up failures other than a time-out or a cancel are swallowed here and seen as
            // m_remoteLen == 0. OnInvalidHost then gets one chance to set a new host and ask for a
            // retry.
            ResolveRemoteHost();
        } catch (const ESockError& e) {
            const QString m = e.message();
            if (m == QLatin1String("Host Lookup Timed Out") || m == QLatin1String("Host Lookup Canceled"))
                throw;
        }
        if (m_remoteLen != 0)
            break;
        if (secondTry || !OnInvalidHost)
            throw ESockError(QStringLiteral("Null Remote Address"));
        bool handled = false;
        OnInvalidHost(handled);
        if (!handled)
            throw ESockError(QStringLiteral("Null Remote Address"));
        secondTry = true;
    }

    // The port is set after resolving because the look-up returns none: ProxyPort when a proxy is
    // used, Port otherwise.
    setPort(m_remote, Proxy.isEmpty() ? Port : ProxyPort);
    createSocket(m_remote.ss_family);
    m_waitDone = false;
    m_connectOk = true;
    // A connect can finish at once, for example to a local address. EINPROGRESS or EINTR leave it
    // to the poll loop below.
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&m_remote), m_remoteLen) == 0) {
        connectCompleted();
    } else if (errno != EINPROGRESS && errno != EINTR) {
        // Reported like a connection that failed later.
        noteError(errno);
        m_lastErrorNo = m_wsaError;
        m_connectOk = false;
    }
    {
        TimerScope timer(this);
        // Each pass polls for writability for up to 2 ms and then runs Qt events, so the timer or
        // Cancel can end the wait.
        while (!m_connected && !m_timedOut && !m_canceled && m_connectOk) {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, 2) > 0)
                connectCompleted();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }
    if (m_connected && !m_timedOut && !m_canceled)
        return;
    const bool timedOut = m_timedOut, canceled = m_canceled;
    // The half-made connection is dropped; the next Connect starts afresh.
    dropNotifiers();
    ::close(m_fd);
    m_fd = -1;
    m_connected = false;
    if (OnConnectionFailed)
        OnConnectionFailed(this);
    // A time-out is reported before a cancel, and a cancel before a plain failure, because the
    // timer sets both flags.
    if (timedOut)
        throw ESockError(QStringLiteral("Connection Timed out"));
    if (canceled)
        throw ESockError(QStringLiteral("Connection Canceled"));
    throw ESockError(QStringLiteral("Connection Failed"));
}

void TKqSock::Disconnect()
{
    StatusMessage(8, QStringLiteral("Disconnecting"));
    RequestCloseSocket();
}

void TKqSock::CertifyConnect()
{
    StatusMessage(8, QStringLiteral("Checking Connection"));
    bool asked = false;
    // OnConnectionRequired is asked once; if the socket is still not connected after that, the
    // call throws.
    while (!m_connected) {
        if (asked || !OnConnectionRequired)
            throw EKqError(QStringLiteral("Not Connected"));
        asked = true;
        bool handled = false;
        OnConnectionRequired(handled);
        if (!handled)
            throw EKqError(QStringLiteral("Not Connected"));
    }
}

void TKqSock::RequestCloseSocket()
{
    StatusMessage(4, QStringLiteral("Request Close Socket"));
    // The state flags are cleared even when no socket is open.
    m_connected = false;
    m_listening = false;
    if (m_fd < 0)
        return;
    dropNotifiers();
    const int rc = ::close(m_fd);
    const int err = errno;
    m_fd = -1;
    // OnDisconnect runs only after a successful close and not during destruction. A failed close
    // is reported through ErrorManager, which throws.
    if (rc == 0) {
        if (!m_destroying && OnDisconnect)
            OnDisconnect(this);
    } else {
        noteError(err);
        ErrorManager(WSAEWOULDBLOCK);
    }
}

void TKqSock::Close(int socket)
{
    StatusMessage(4, QStringLiteral("Closing Socket"));
    // Closes the descriptor passed in, not this object's own socket.
    if (socket >= 0)
        ::close(socket);
}

void TKqSock::AdoptSocket(int fd, const sockaddr_storage& peer)
{
    if (m_fd >= 0) {
        dropNotifiers();
        ::close(m_fd);
    }
    // Takes ownership of an accepted descriptor and makes it non-blocking, since every read and
    // send here expects that.
    m_fd = fd;
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    m_remote = peer;
    m_remoteLen = peer.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    m_listening = false;
    m_connected = true;
    m_connectOk = true;
    watchSocket();
}

bool TKqSock::DataAvailable()
{
    if (m_fd < 0)
        return false;
    char c;
    // Only peeks, so nothing is consumed. It gives false both when nothing is waiting and after
    // the peer closed.
    return ::recv(m_fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

void TKqSock::ClearInput()
{
    // One recv of up to kBufferSize bytes, so any data beyond that stays in the socket.
    if (m_fd >= 0)
        recvSome(m_buffer.get(), kBufferSize, 0);
}

qint64 TKqSock::recvSome(char* buf, qint64 len, int flags)
{
    // Always non-blocking. Errors are only recorded in m_wsaError for the caller to judge, never
    // thrown here.
    const ssize_t n = ::recv(m_fd, buf, static_cast<size_t>(len), flags | MSG_DONTWAIT);
    if (n < 0)
        noteError(errno);
    // A consuming read clears m_readPending so the notifier can announce the next data.
    if (n > 0 && !(flags & MSG_PEEK)) {
        m_readPending = false;
        rearmRead();
    }
    return n;
}

bool TKqSock::inputEnded(qint64 n)
{
    if (n == 0)
        return true; // the peer closed
    // A would-block or interrupted read (the table maps EINTR to 10004) waits briefly and asks the
    // caller to retry. Not-connected ends the input, and other errors throw through ErrorManager.
    if (m_wsaError == WSAEWOULDBLOCK || m_wsaError == 10004) {
        pump(POLLIN);
        return false;
    }
    if (m_wsaError == WSAENOTCONN)
        return true;
    ErrorManager(WSAEWOULDBLOCK);
    return true;
}

// ---------------------------------------------------------------- sending

void TKqSock::sendAll(const char* buf, qint64 len, bool armTimer)
{
    std::unique_ptr<TimerScope> timer;
    if (armTimer)
        timer = std::make_unique<TimerScope>(this);
    qint64 sent = 0;
    while (sent < len && !m_canceled) {
        if (m_fd < 0) {
            noteError(ENOTCONN);
            ErrorManager(WSAEWOULDBLOCK);
        }
        // MSG_NOSIGNAL makes a closed peer give EPIPE, reported as an error, instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = ::send(m_fd, buf + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
        } else if (n == 0) {
            break;
        } else if (errno == EAGAIN || errno == EINTR) {
            // A full send buffer waits up to 2 ms for room and retries.
            pump(POLLOUT);
        } else {
            noteError(errno);
            ErrorManager(WSAEWOULDBLOCK);
        }
    }
    // The cancel flag is consumed when it is thrown, so the next call starts clear.
    if (m_canceled) {
        m_canceled = false;
        throw EAbortError(QStringLiteral("Socket send aborted"));
    }
}

void TKqSock::SendBuffer(const char* buf, int len)
{
    StatusMessage(4, QStringLiteral("Sending Buffer"));
    if (m_canceled) {
        m_canceled = false;
        throw EAbortError(QStringLiteral("Socket send aborted"));
    }
    qint64 n = len;
    // A zero length means a NUL-terminated text, measured within kBufferSize. It must have its NUL
    // within the first kBufferSize - 1 bytes or the call throws.
    if (len == 0) {
        n = static_cast<qint64>(::strnlen(buf, kBufferSize));
        if (n > kBufferSize - 1)
            throw EKqError(QStringLiteral("Range check error"));
    }
    sendAll(buf, n, true);
}

void TKqSock::Write(const QByteArray& s)
{
    const qsizetype zero = s.indexOf('\0');
    // Only the bytes before the first NUL are sent: "ab\0cd" sends "ab". Empty text sends nothing.
    const qsizetype n = zero < 0 ? s.size() : zero;
    if (n > kBufferSize - 1)
        throw EKqError(QStringLiteral("Range check error"));
    std::memcpy(m_buffer.get(), s.constData(), static_cast<size_t>(n));
    m_buffer[n] = 0;
    if (n > 0)
        SendBuffer(m_buffer.get(), static_cast<int>(n));
}

void TKqSock::Writeln(const QByteArray& s) { Write(s + "\r\n"); }

void TKqSock::SendFile(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        throw EKqError(QStringLiteral("Cannot open file \"%1\". %2").arg(name, f.errorString()));
    SendStream(&f);
}

void TKqSock::SendStream(QIODevice* stream)
{
    // m_bytesSent and m_bytesTotal let OnPacketSent report progress. The stream is sent from its
    // start whatever its position.
    m_bytesSent = 0;
    m_bytesTotal = stream->size();
    stream->seek(0);
    while (!m_canceled && !stream->atEnd()) {
        const qint64 n = stream->read(m_buffer.get(), kBufferSize);
        if (n < 0)
            throw EKqError(QStringLiteral("Cannot read the data to send. %1").arg(stream->errorString()));
        if (n == 0)
            break;
        sendAll(m_buffer.get(), n, true);
        m_bytesSent += n;
        if (OnPacketSent)
            OnPacketSent(this);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    if (m_canceled) {
        m_canceled = false;
        throw EAbortError(QStringLiteral("Socket send aborted"));
    }
}

// ---------------------------------------------------------------- receiving

QByteArray TKqSock::ReadLn(int maxLength)
{
    StatusMessage(8, QStringLiteral("ReadLn"));
    // Returns the line with its LF; at a close it returns what arrived, which may be empty. Bytes
    // after the LF stay in the socket, because the data is peeked first and only the line is
    // consumed.
    TimerScope timer(this);
    ReadingScope reading(m_reading, [this] { rearmRead(); });
    QByteArray line;
    for (;;) {
        if (m_canceled) {
            m_canceled = false;
            throw EAbortError(QStringLiteral("Socket readln aborted"));
        }
        if (m_fd < 0)
            break;
        // Room for the rest of the longest line and one byte more, which
        // tells a line that is too long.
        const qint64 room = std::min<qint64>(kBufferSize, qint64(maxLength) - line.size() + 1);
        const qint64 n = recvSome(m_buffer.get(), std::max<qint64>(room, 1), MSG_PEEK);
        if (n <= 0) {
            if (inputEnded(n))
                break;
            continue;
        }
        const char* lf = static_cast<const char*>(std::memchr(m_buffer.get(), '\n', static_cast<size_t>(n)));
        const qint64 take = lf ? (lf - m_buffer.get()) + 1 : n;
        if (line.size() + take > maxLength)
            throw ESockError(QStringLiteral("Line too long"));
        const qint64 got = recvSome(m_buffer.get(), take, 0);
        if (got > 0)
            line.append(m_buffer.get(), got);
        // If fewer bytes were consumed than peeked, the LF was not taken yet and the loop goes on.
        if (lf && got == take)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return line;
}

QByteArray TKqSock::Read(int n)
{
    StatusMessage(8, QStringLiteral("Read( %1 )").arg(n));
    TimerScope timer(this);
    ReadingScope reading(m_reading, [this] { rearmRead(); });
    // n = 0 returns whatever is waiting now, or empty if nothing is. n > 0 waits until n bytes are
    // waiting and consumes exactly n. Requests above kBufferSize are cut to it.
    n = std::clamp(n, 0, kBufferSize);
    for (;;) {
        if (m_canceled) {
            m_canceled = false;
            throw EAbortError(QStringLiteral("Socket send aborted"));
        }
        if (m_fd < 0)
            return {};
        const qint64 seen = recvSome(m_buffer.get(), n > 0 ? n : kBufferSize, MSG_PEEK);
        // A zero-byte peek means the peer closed.
        if (seen == 0)
            return {};
        if (seen < 0) {
            if (m_wsaError != WSAEWOULDBLOCK && m_wsaError != 10004)
                ErrorManager(WSAEWOULDBLOCK);
            if (n == 0)
                return {};
            pump(POLLIN);
            continue;
        }
        if (n == 0)
            n = static_cast<int>(seen);
        if (seen >= n)
            break;
        pump(POLLIN);
    }
    const qint64 got = recvSome(m_buffer.get(), n, 0);
    return got > 0 ? QByteArray(m_buffer.get(), got) : QByteArray();
}

void TKqSock::captureLoop(const std::function<void(const char*, qint64)>& sink, const std::function<qint64()>& room,
                          qint64 limit, bool rearm, const QString& abortText)
{
    TimerScope timer(this);
    ReadingScope reading(m_reading, [this] { rearmRead(); });
    for (;;) {
        if (m_canceled) {
            m_canceled = false;
            throw EAbortError(abortText);
        }
        // room gives the bytes still wanted: -1 means no bound and 0 stops the loop. Without a
        // room function the loop reads until the input ends.
        const qint64 wanted = room ? room() : -1;
        if (wanted == 0 || m_fd < 0)
            break;
        const qint64 n = recvSome(m_buffer.get(), wanted < 0 ? kBufferSize : std::min<qint64>(wanted, kBufferSize), 0);
        if (n > 0) {
            // The limit is checked before the sink, so nothing beyond it is stored. A limit of 0
            // or less means none.
            if (limit > 0 && m_bytesRcvd + n > limit)
                throw ESockError(QStringLiteral("The transfer is larger than the limit of %1 bytes").arg(limit));
            sink(m_buffer.get(), n);
            m_bytesRcvd += n;
            if (OnPacketRecvd)
                OnPacketRecvd(this);
            // Restarting the timer after each block makes TimeOut bound the silence between blocks
            // rather than the whole transfer.
            if (rearm)
                TimerOn();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            continue;
        }
        if (inputEnded(n))
            break;
    }
}

void TKqSock::CaptureFile(const QString& name, qint64 limit)
{
    m_bytesRcvd = 0;
    // QSaveFile writes the file under its name only on commit. On any failure the name is also
    // removed, so no file of that name is left behind.
    QSaveFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        throw EKqError(QStringLiteral("Cannot create file \"%1\". %2").arg(name, f.errorString()));
    try {
        captureLoop(
            [&](const char* data, qint64 n) {
                if (f.write(data, n) != n)
                    throw EKqError(QStringLiteral("Cannot write file \"%1\". %2").arg(name, f.errorString()));
            },
            {}, limit, true, QStringLiteral("Socket send aborted"));
        if (!f.commit())
            throw EKqError(QStringLiteral("Cannot write file \"%1\". %2").arg(name, f.errorString()));
    } catch (...) {
        f.cancelWriting();
        QFile::remove(name);
        throw;
    }
}

void TKqSock::CaptureStream(QIODevice* stream, qint64 size)
{
    m_bytesRcvd = 0;
    bool gotBlock = false;
    captureLoop(
        [&](const char* data, qint64 n) {
            if (stream->write(data, n) != n)
                throw EKqError(QStringLiteral("Cannot write the received data. %1").arg(stream->errorString()));
            gotBlock = true;
        },
        [&]() -> qint64 {
            // With size < 0 the loop stops after the first block received. Otherwise it reads
            // until the stream reaches size: with size 100 and 40 bytes already in the stream, 60
            // more are wanted.
            if (size < 0)
                return gotBlock ? 0 : -1;
            return std::max<qint64>(0, size - stream->size());
        },
        0, true,
        QStringLiteral("Socket capture aborted"));
}

void TKqSock::CaptureString(QByteArray& s, qint64 size, qint64 limit)
{
    m_bytesRcvd = 0;
    // s is cleared first. size < 0 reads until the peer closes, and a size of 0 or more stops once
    // s holds that many bytes.
    s.clear();
    captureLoop([&](const char* data, qint64 n) { s.append(data, n); },
                [&]() -> qint64 { return size < 0 ? -1 : std::max<qint64>(0, size - s.size()); }, limit, true,
                QStringLiteral("Socket capture aborted"));
}

void TKqSock::AppendFile(const QString& name)
{
    StatusMessage(8, QStringLiteral("Append File"));
    QFile f(name);
    // The file must already exist, and data is appended. The loop stops once m_connected turns
    // false or the input ends.
    if (!f.exists() || !f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw EKqError(QStringLiteral("Cannot open file \"%1\". %2").arg(name, f.errorString()));
    captureLoop(
        [&](const char* data, qint64 n) {
            if (f.write(data, n) != n)
                throw EKqError(QStringLiteral("Cannot write file \"%1\". %2").arg(name, f.errorString()));
        },
        [&]() -> qint64 { return m_connected ? -1 : 0; }, 0, true, QStringLiteral("Socket send aborted"));
}

void TKqSock::FilterHeader(QIODevice* stream)
{
    for (;;) {
        const QByteArray line = ReadLn();
        stream->write(line);
        // Stops at the blank line ending a header, or at an empty result when the connection
        // closed.
        if (line.isEmpty() || line == "\n" || line == "\r\n")
            break;
    }
}

QByteArray TKqSock::Transaction(const QByteArray& cmd)
{
    StatusMessage(8, QStringLiteral("Transaction"));
    m_replyNumber = 0;
    Writeln(cmd);
    m_lastReply = ReadLn();
    if (!m_lastReply.isEmpty()) {
        StatusMessage(1, QString::fromLatin1(m_lastReply));
        // The reply number comes from up to 10 leading digits. "250 OK" gives 250, while no digits
        // or a value above 32767 give 0.
        qsizetype digits = 0;
        while (digits < m_lastReply.size() && digits < 10 && m_lastReply[digits] >= '0' && m_lastReply[digits] <= '9')
            ++digits;
        if (digits > 0) {
            const qlonglong v = m_lastReply.left(digits).toLongLong();
            m_replyNumber = v <= 32767 ? static_cast<int>(v) : 0;
        }
    }
    return m_lastReply;
}

// ---------------------------------------------------------------- listening

void TKqSock::Listen(bool accept2)
{
    StatusMessage(8, QStringLiteral("Listening"));
    sockaddr_storage addr;
    socklen_t len = 0;
    // ListenHost must be a numeric address; a name fails with the table's 10049 text.
    if (!numericAddress(ListenHost, addr, len))
        throw ESockError(SocketErrorStr(10049));
    setPort(addr, Port);
    createSocket(addr.ss_family);
    const int yes = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&addr), len) < 0 || ::listen(m_fd, 1) < 0) {
        noteError(errno);
        ::close(m_fd);
        m_fd = -1;
        ErrorManager(WSAEWOULDBLOCK);
    }
    m_waitDone = false;
    m_listening = true;
    // With accept2 the connection is taken by a caller waiting in Accept rather than by OnAccept.
    m_acceptWaits = accept2;
    watchSocket();
}

int TKqSock::Accept()
{
    StatusMessage(4, QStringLiteral("Accepting"));
    for (;;) {
        // listenActivated sets m_waitDone when a connection is pending.
        while (!m_waitDone && !m_canceled)
            pump(POLLIN);
        if (m_canceled) {
            m_canceled = false;
            throw ESockError(QStringLiteral("Accepting Canceled"));
        }
        if (!m_connectOk || m_fd < 0)
            throw ESockError(QStringLiteral("Error creating Data Connection"));
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        const int s = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Listening resumes whatever the accept result, so the next client is still announced.
        if (m_readNotifier)
            m_readNotifier->setEnabled(true);
        if (s < 0) {
            // A client that left before being accepted, or a spurious wake-up, just means waiting
            // for the next one.
            if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) {
                m_waitDone = false; // the client went away: wait for the next
                continue;
            }
            noteError(errno);
            ErrorManager(WSAEWOULDBLOCK);
        }
        m_remote = peer;
        m_remoteLen = len;
        m_waitDone = false;
        // The caller owns the returned descriptor, typically through AdoptSocket.
        return s;
    }
}

void TKqSock::resumeListening()
{
    if (m_readNotifier && m_listening)
        m_readNotifier->setEnabled(true);
}

int TKqSock::LocalPort() const
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    // Gives 0 when there is no socket or its address cannot be read.
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) < 0)
        return 0;
    return portOf(addr);
}

QString TKqSock::GetRemoteIP() const { return m_remoteLen ? addressText(m_remote) : QString(); }

QString TKqSock::GetLocalIP() const
{
    char name[200] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &res) != 0 || !res)
        return {};
    // The four bytes are the IPv4 address in network order, so a[0] is the first dotted part. Only
    // the first address found for the host's own name is used.
    const auto* a = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr);
    const QString text = QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
    ::freeaddrinfo(res);
    return text;
}

QString TKqSock::GetLocalAddress() const
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) < 0)
        return {};
    QString text = addressText(addr);
    if (addr.ss_family == AF_INET)
        text.replace(u'.', u',');
    return text;
}

QString TKqSock::GetPortString() const
{
    const int port = LocalPort();
    // The port is split into its high and low byte: 5001 gives ",19,137" because 19 × 256 + 137 =
    // 5001.
    return QStringLiteral(",%1,%2").arg(port >> 8).arg(port & 255);
}

// ---------------------------------------------------------------- unit functions

QString NthWord(const QString& s, QChar delimiter, int n)
{
    if (s.isEmpty() || n < 1)
        return {};
    // n is 1-based and empty fields count: "a//b" split on '/' gives "a", "" and "b". An n beyond
    // the last field gives an empty string.
    const QStringList words = s.split(delimiter);
    return n <= words.size() ? words[n - 1] : QString();
}

// Returns the 1-based position of the n-th c, or size + 1 when there is none. NthPos("a/b/c", '/',
// 2) gives 4.
int NthPos(const QString& s, QChar c, int n)
{
    int seen = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s[i] == c && ++seen == n)
            return static_cast<int>(i) + 1;
    return static_cast<int>(s.size()) + 1;
}

void StreamLn(QIODevice* stream, const QByteArray& s) { stream->write(s + "\r\n"); }

// ---------------------------------------------------------------- the server

InstantiateServethread::InstantiateServethread(TKqGeneralServer* server, int socket, const sockaddr_storage& peer)
    : m_server(server), m_socket(socket), m_peer(peer)
{
}

void InstantiateServethread::run()
{
    // Each connection gets a fresh instance from NewInstance, carrying the server's report level,
    // time-out and connect and disconnect handlers.
    std::unique_ptr<TKqGeneralServer> client(m_server->NewInstance());
    client->ReportLevel = m_server->ReportLevel;
    client->TimeOut = m_server->TimeOut;
    client->OnConnect = m_server->OnConnect;
    client->OnDisconnect = m_server->OnDisconnect;
    client->AdoptSocket(m_socket, m_peer);
    // Registering makes a later Abort of the server reach this client.
    m_server->addClient(client.get());
    try {
        client->Serve();
    } catch (...) {
        // A client's failure ends only its own service.
    }
    // The client is removed before its Disconnect, so ClientCount drops as soon as Serve ends.
    m_server->removeClient(client.get());
    try {
        client->Disconnect();
    } catch (...) {
    }
}

TKqGeneralServer::TKqGeneralServer(QObject* owner) : TKqSock(owner)
{
    // Connections announced by the listening notifier are accepted by ServerAccept.
    OnAccept = [this](TKqSock*) { ServerAccept(); };
}

TKqGeneralServer::~TKqGeneralServer()
{
    Abort();
    QList<InstantiateServethread*> threads;
    {
        QMutexLocker lock(&m_lock);
        threads = m_threads;
        m_threads.clear();
    }
    for (InstantiateServethread* t : threads) {
        t->wait();
        delete t;
    }
}

void TKqGeneralServer::Start() { Listen(false); }

void TKqGeneralServer::ServerAccept()
{
    QMutexLocker lock(&m_lock);
    m_waitDone = true;
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    // Accepting under m_lock keeps the thread list consistent with the threads started. A failed
    // accept only re-enables listening.
    const int s = ::accept4(SocketHandle(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    resumeListening();
    if (s < 0)
        return;
    auto* thread = new InstantiateServethread(this, s, peer);
    m_threads.append(thread);
    thread->start();
    // The lock is released before OnClientContact, so the handler can call ClientCount, which
    // takes m_lock itself.
    lock.unlock();
    if (OnClientContact)
        OnClientContact(this);
}

void TKqGeneralServer::addClient(TKqGeneralServer* client)
{
    QMutexLocker lock(&m_lock);
    m_clients.append(client);
    // A client that registers after the server was aborted is canceled at once.
    if (m_canceled)
        client->m_canceled = true;
}

void TKqGeneralServer::removeClient(TKqGeneralServer* client)
{
    QMutexLocker lock(&m_lock);
    m_clients.removeAll(client);
}

int TKqGeneralServer::ClientCount()
{
    QMutexLocker lock(&m_lock);
    return static_cast<int>(m_clients.size());
}

void TKqGeneralServer::Abort()
{
    TKqSock::Abort();
    QMutexLocker lock(&m_lock);
    for (TKqGeneralServer* c : m_clients)
        c->m_canceled = true; // the flag alone: the client runs on its own thread
}
