#include "Justone.h"

#include "Prompter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtEndian>
#include <unistd.h>

const char* const TJustOne::kHiddenMessage =
    "The application is already runnning. It may be hidden in the system tray.\r\r"
    "If the application is not displayed, click on its tray icon to activate it.";

namespace {

// How long a later copy keeps trying to reach a first copy that holds the
// lock but does not listen yet (it may be starting up).
constexpr int kReachTimeoutMs = 5000;
constexpr int kRetryMs = 50;
// How long a later copy waits for the first copy's answer.
constexpr int kAnswerTimeoutMs = 5000;

// The hand-over message: a 4-byte big-endian length, then the file names in
// UTF-8 separated by NUL characters (which no file name contains). The
// answer is one byte: '1' when the window is on show, '0' when it is hidden.
QByteArray encodeNames(const QStringList& names)
{
    QByteArray payload;
    for (const QString& n : names) {
        const QByteArray b = n.toUtf8();
        if (payload.size() + b.size() + 1 > TJustOne::kMaxMessage)
            break;
        if (!payload.isEmpty())
            payload += '\0';
        payload += b;
    }
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    return frame + payload;
}

QStringList decodeNames(const QByteArray& payload)
{
    QStringList names;
    for (const QByteArray& part : payload.split('\0')) {
        if (!part.isEmpty())
            names << QString::fromUtf8(part);
    }
    return names;
}

} // namespace

TJustOne::TJustOne(QObject* owner) : QObject(owner), m_name(DefaultMutexName())
{
    setUpRetry();
    guard(QCoreApplication::arguments().mid(1));
}

TJustOne::TJustOne(QObject* owner, const QStringList& files, const QString& name)
    : QObject(owner), m_name(name.isEmpty() ? DefaultMutexName() : name)
{
    setUpRetry();
    guard(files);
}

void TJustOne::setUpRetry()
{
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &TJustOne::deliverPending);
}

TJustOne::~TJustOne()
{
    if (m_server)
        m_server->close();
    if (m_lock && m_owned)
        m_lock->unlock();
}

QString TJustOne::DefaultMutexName()
{
    return QStringLiteral("VEK MUTEX - ") + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

QString TJustOne::RuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

static QString baseFileName(const QString& name)
{
    QString base = name;
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    // The temporary folder is shared by every user: keep the users apart.
    if (qEnvironmentVariable("XDG_RUNTIME_DIR").isEmpty())
        base += QStringLiteral(" ") + QString::number(::getuid());
    return TJustOne::RuntimeFolder() + QLatin1Char('/') + base;
}

QString TJustOne::LockFileName() const
{
    return baseFileName(m_name) + QStringLiteral(".lock");
}

QString TJustOne::ServerName() const
{
    return baseFileName(m_name) + QStringLiteral(".socket");
}

QWidget* TJustOne::Window() const
{
    if (m_window)
        return m_window;
    if (auto* w = qobject_cast<QWidget*>(parent()))
        return w->window();
    return nullptr;
}

void TJustOne::guard(const QStringList& files)
{
    QStringList absolute;
    for (const QString& f : files) {
        if (!f.isEmpty())
            absolute << QFileInfo(f).absoluteFilePath();
    }
    QDir().mkpath(RuntimeFolder());

    QDeadlineTimer deadline(kReachTimeoutMs);
    for (;;) {
        if (becomeFirst())
            return;
        if (handOver(absolute)) {
            if (!m_otherVisible)
                Prompter::info(nullptr, QString::fromLatin1(kHiddenMessage).replace(QLatin1Char('\r'), QLatin1Char('\n')));
            return;
        }
        // The lock is held by a copy that does not answer: it may still be
        // starting, or it may just have ended.
        if (deadline.hasExpired())
            return;
        QThread::msleep(kRetryMs);
    }
}

bool TJustOne::becomeFirst()
{
    auto lock = std::make_unique<QLockFile>(LockFileName());
    // Stale only when the holder's process is gone, never by age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError) {
            // The folder cannot hold the lock: run unguarded rather than not at all.
            qWarning("Single-instance lock %s cannot be made", qPrintable(LockFileName()));
            m_owned = true;
            return true;
        }
        return false;
    }
    m_lock = std::move(lock);
    m_owned = true;

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that was killed would keep listen() from working;
    // holding the lock makes it ours to remove.
    QLocalServer::removeServer(ServerName());
    if (!m_server->listen(ServerName()))
        qWarning("Single-instance server %s: %s", qPrintable(ServerName()), qPrintable(m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, &TJustOne::newConnection);
    return true;
}

bool TJustOne::handOver(const QStringList& files)
{
    QLocalSocket socket;
    socket.connectToServer(ServerName());
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(encodeNames(files));
    if (!socket.waitForBytesWritten(kAnswerTimeoutMs))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(kAnswerTimeoutMs))
            return false;
    }
    char answer = 0;
    socket.getChar(&answer);
    m_otherVisible = answer == '1';
    socket.disconnectFromServer();
    return true;
}

void TJustOne::newConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readClient(socket); });
        if (socket->bytesAvailable() > 0)
            readClient(socket);
    }
}

void TJustOne::readClient(QLocalSocket* socket)
{
    if (socket->property("quilDone").toBool())
        return;
    if (socket->bytesAvailable() < 4)
        return;
    const QByteArray head = socket->peek(4);
    const quint32 length = qFromBigEndian<quint32>(head.constData());
    if (length > kMaxMessage) {
        socket->setProperty("quilDone", true);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(4 + length))
        return;
    socket->read(4);
    const QStringList names = decodeNames(socket->read(length));
    socket->setProperty("quilDone", true);

    // Without a window yet this copy is still starting: nothing is hidden.
    QWidget* w = Window();
    const bool visible = !w || w->isVisible();
    if (w && visible) {
        if (w->isMinimized())
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->raise();
        w->activateWindow();
    }
    socket->write(visible ? "1" : "0", 1);
    socket->flush();

    // Delivered from the event loop, so that whatever the files bring up
    // (a message, a dialog) does not hold up the other copy's answer.
    if (!names.isEmpty()) {
        m_pending << names;
        QTimer::singleShot(0, this, &TJustOne::deliverPending);
    }
}

void TJustOne::deliverPending()
{
    if (m_pending.isEmpty())
        return;
    if (!OnFilesReceived) {
        // Names that come while this copy is starting wait for their handler.
        if (!m_retry.isActive())
            m_retry.start();
        return;
    }
    m_retry.stop();
    while (!m_pending.isEmpty()) {
        const QStringList names = m_pending.takeFirst();
        OnFilesReceived(this, names);
    }
}
