#pragma once
// Socket base of the internet clients.
//
// TKqSock owns one TCP client connection (IPv4 or IPv6) on a non-blocking
// socket. The socket's events (connected, data, closed, incoming connection)
// arrive through Qt socket notifiers. Every wait runs on the caller's thread
// and keeps the application alive: it waits at most 2 ms on the socket, then
// processes the pending events and tests the component's flags, so a user
// command can Cancel a transfer and a timer of the caller keeps firing.
// TimeOut (milliseconds, 0: none) ends a wait through the virtual Abort.
//
// Host names are looked up on a helper thread of the resolver (getaddrinfo)
// while the wait goes on; numeric addresses need no look-up.
//
// Also here: the socket-error texts, the string helpers of the protocol
// clients and TKqGeneralServer, a listening server that serves each client
// on a thread of its own.
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

#include <sys/socket.h>

class QIODevice;
class QSocketNotifier;
class QTimer;

// A failure of the internet clients.
class EKqError : public std::runtime_error {
public:
    explicit EKqError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};
// A socket failure.
class ESockError : public EKqError {
public:
    using EKqError::EKqError;
};
// A transfer was cancelled (by Cancel, Abort or the time-out).
class EAbortError : public ESockError {
public:
    using ESockError::ESockError;
};

// The time-out timer of a component.
class TThreadTimer : public QObject {
    Q_OBJECT
public:
    explicit TThreadTimer(QObject* owner = nullptr);

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    unsigned Interval() const { return m_interval; }
    void SetInterval(unsigned ms);
    std::function<void(TThreadTimer*)> OnTimer;

private:
    // Runs only with an Interval, Enabled and an OnTimer handler.
    void UpdateTimer();
    QTimer* m_timer;
    bool m_enabled = true;
    unsigned m_interval = 1000;
};

class TKqSock : public QObject {
    Q_OBJECT
public:
    explicit TKqSock(QObject* owner = nullptr);
    ~TKqSock() override;

    // Remote host name or numeric address (IPv4 or IPv6) and port.
    QString Host;
    int Port = 0;
    // Milliseconds a wait may last; 0: no time-out.
    int TimeOut = 0;
    // Highest status level passed to OnStatus (0 silences all).
    int ReportLevel = 1;
    // When non-empty the connection goes to Proxy:ProxyPort instead of Host.
    QString Proxy;
    int ProxyPort = 0;
    // The address Listen binds to.
    QString ListenHost = QStringLiteral("0.0.0.0");

    std::function<void(TKqSock*)> OnConnect;
    std::function<void(TKqSock*)> OnDisconnect;
    // The host did not resolve; Handled = true looks it up once more.
    std::function<void(bool& handled)> OnInvalidHost;
    std::function<void(TKqSock*)> OnHostResolved;
    std::function<void(TKqSock*, const QString& status)> OnStatus;
    std::function<void(TKqSock*)> OnConnectionFailed;
    std::function<void(TKqSock*)> OnPacketRecvd;
    std::function<void(TKqSock*)> OnPacketSent;
    // A socket error is about to be raised.
    std::function<void(TKqSock*, int errNo, const QString& errMsg)> OnError;
    // An operation needs a connection that is not there; Handled = true
    // tests again.
    std::function<void(bool& handled)> OnConnectionRequired;

    // Resolves, connects and waits. Throws ESockError.
    virtual void Connect();
    virtual void Disconnect();
    void CertifyConnect();
    void Cancel();
    virtual void Abort();

    // Sends s up to its first zero byte (at most 65,535 bytes).
    void Write(const QByteArray& s);
    void Writeln(const QByteArray& s);
    // Sends len bytes of buf (len 0: up to the first zero byte).
    void SendBuffer(const char* buf, int len);
    // Receives n bytes (0: what is waiting); empty when the peer closed.
    QByteArray Read(int n);
    // One line with its LF; at the peer's close the bytes taken so far (no
    // LF), empty when there are none. A line longer than maxLength throws
    // ESockError "Line too long".
    QByteArray ReadLn(int maxLength = kBufferSize);
    // Sends cmd, reads the reply line into LastReply and its leading number
    // into ReplyNumber.
    virtual QByteArray Transaction(const QByteArray& cmd);
    void SendFile(const QString& name);
    void SendStream(QIODevice* stream);
    // Receives into the file until the peer closes. The file is written
    // under a temporary name and takes its name only when the transfer has
    // ended normally; a failed or cancelled transfer leaves no file of that
    // name. A limit > 0 ends the transfer with an error once more bytes come.
    void CaptureFile(const QString& name, qint64 limit = 0);
    // Receives into the stream until it reached size bytes (-1: one block).
    void CaptureStream(QIODevice* stream, qint64 size);
    // Receives into s until it holds size bytes (-1: until the peer closes).
    // A limit > 0 ends the transfer with an error once more bytes come.
    void CaptureString(QByteArray& s, qint64 size, qint64 limit = 0);
    // Receives and appends to an existing file while connected.
    void AppendFile(const QString& name);
    // Copies lines into the stream up to and including the first empty line.
    void FilterHeader(QIODevice* stream);

    // Listens on ListenHost:Port (Port 0: a free one) with a backlog of 1.
    // With accept2 an incoming connection completes Accept's wait.
    void Listen(bool accept2);
    // Waits for and accepts the incoming connection; returns its socket.
    virtual int Accept();
    // Closes the socket; the component can connect again.
    void RequestCloseSocket();
    void Close(int socket);
    bool DataAvailable();
    void ClearInput();
    // Fills RemoteAddress from Host, or Proxy when set.
    void ResolveRemoteHost();

    static QString SocketErrorStr(int code);
    QString ErrorManager(int ignore);
    void SetWSAError(int code, const QString& msg);
    void StatusMessage(int level, const QString& text);

    QString GetRemoteIP() const;
    QString GetLocalIP() const;
    QString GetLocalAddress() const;
    QString GetPortString() const;
    // The local port of the socket (the listening port after Listen).
    int LocalPort() const;

    void TimerOn();
    void TimerOff();

    // State.
    bool Canceled() const { return m_canceled; }
    bool TimedOut() const { return m_timedOut; }
    bool Connected() const { return m_connected; }
    bool ConnectOk() const { return m_connectOk; }
    bool WaitDone() const { return m_waitDone; }
    int GetLastErrorNo() const { return m_lastErrorNo; }
    void SetLastErrorNo(int code) { m_lastErrorNo = code; }
    int ReplyNumber() const { return m_replyNumber; }
    QByteArray LastReply() const { return m_lastReply; }
    QString Status() const { return m_status; }
    qint64 BytesSent() const { return m_bytesSent; }
    qint64 BytesRcvd() const { return m_bytesRcvd; }
    qint64 BytesTotal() const { return m_bytesTotal; }
    int SocketHandle() const { return m_fd; }
    const QStringList& WinsockInfo() const { return m_winsockInfo; }

    static constexpr int kBufferSize = 65536;
    // Winsock error codes the component reports.
    static constexpr int WSAEWOULDBLOCK = 10035;
    static constexpr int WSAENOTCONN = 10057;

    // The Winsock code of an errno value.
    static int WsaCodeOf(int err);

    // Takes over a connected socket (one that Accept returned); the
    // component's own socket is closed first.
    void AdoptSocket(int fd, const sockaddr_storage& peer);

protected:
    // Called when data arrives while no read is running.
    std::function<void(TKqSock*)> OnRead;
    // Called on an incoming connection after Listen(false).
    std::function<void(TKqSock*)> OnAccept;
    // Watches the listening socket again after an incoming connection.
    void resumeListening();

    std::atomic_bool m_canceled = false; // set by other threads too (the server's Abort)
    bool m_timedOut = false;
    bool m_connectOk = false;
    bool m_waitDone = false;
    bool m_connected = false;
    bool m_destroying = false;
    int m_lastErrorNo = 0;
    int m_replyNumber = 0;
    QByteArray m_lastReply;
    QString m_status;
    qint64 m_bytesSent = 0;
    qint64 m_bytesRcvd = 0;
    qint64 m_bytesTotal = 0;
    sockaddr_storage m_remote{};
    socklen_t m_remoteLen = 0;
    // One transfer buffer, plus a terminating zero byte.
    std::unique_ptr<char[]> m_buffer;

private:
    void TimerFired();
    void createSocket(int family);
    void watchSocket();
    void dropNotifiers();
    void rearmRead();
    void readActivated();
    void listenActivated();
    // The connection attempt has completed.
    void connectCompleted();
    // Waits up to 2 ms for the socket to become ready, then processes the
    // application's events.
    void pump(short events);
    // The socket's error of the last failing call (Winsock code).
    void noteError(int err);
    // After a recv that gave n <= 0: true when the input has ended (the
    // peer closed), false after waiting a moment for more; other errors
    // throw.
    bool inputEnded(qint64 n);
    // recv with the read notifier re-armed afterwards.
    qint64 recvSome(char* buf, qint64 len, int flags);
    // Shared loop of the captures: calls sink for each block of at most
    // room() bytes (-1: any size); stops at the peer's close, when room()
    // gives 0, or on a cancel.
    void captureLoop(const std::function<void(const char*, qint64)>& sink,
                     const std::function<qint64()>& room, qint64 limit, bool rearm, const QString& abortText);
    void sendAll(const char* buf, qint64 len, bool armTimer);

    int m_fd = -1;
    int m_wsaError = 0;
    bool m_listening = false;
    bool m_acceptWaits = false; // Listen(true): an incoming connection ends Accept's wait
    bool m_reading = false;     // a read loop owns the socket's input
    bool m_readPending = false; // data was reported and nobody has read since
    QSocketNotifier* m_readNotifier = nullptr;
    TThreadTimer* m_timer = nullptr;
    QStringList m_winsockInfo;
};

// The n-th word of s (counted from 1), words separated by single delimiter
// characters; two adjacent delimiters enclose an empty word.
QString NthWord(const QString& s, QChar delimiter, int n);
// The position (from 1) of the n-th c in s, or s.size() + 1.
int NthPos(const QString& s, QChar c, int n);
// Writes s + CR LF to the stream.
void StreamLn(QIODevice* stream, const QByteArray& s);

class TKqGeneralServer;

// Serves one accepted client on a thread of its own.
class InstantiateServethread : public QThread {
    Q_OBJECT
public:
    InstantiateServethread(TKqGeneralServer* server, int socket, const sockaddr_storage& peer);

protected:
    void run() override;

private:
    TKqGeneralServer* m_server;
    int m_socket;
    sockaddr_storage m_peer;
};

// A listening server: each accepted client is served by a new instance of
// the server's class (made by NewInstance) on a thread of its own, through
// its virtual Serve.
class TKqGeneralServer : public TKqSock {
    Q_OBJECT
public:
    explicit TKqGeneralServer(QObject* owner = nullptr);
    ~TKqGeneralServer() override;

    // Listens for clients on ListenHost:Port.
    void Start();
    // Cancels every client being served.
    void Abort() override;
    // Serves a client; the base class does nothing.
    virtual void Serve() {}
    // A new instance of the server's class that serves one client.
    virtual TKqGeneralServer* NewInstance() const { return new TKqGeneralServer; }

    // A client was accepted (called on the listening thread).
    std::function<void(TKqGeneralServer*)> OnClientContact;

    // The threads still serving.
    int ClientCount();

private:
    friend class InstantiateServethread;
    void ServerAccept();
    void addClient(TKqGeneralServer* client);
    void removeClient(TKqGeneralServer* client);

    QMutex m_lock;
    QList<TKqGeneralServer*> m_clients;
    QList<InstantiateServethread*> m_threads;
};
