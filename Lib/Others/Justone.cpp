#include "Justone.h"

#include "Prompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtEndian>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

const char* const TJustOne::kHiddenMessage =
    "The application is already runnning. It may be hidden in the system tray.\r\r"
    "If the application is not displayed, click on its tray icon to activate it.";

const char* const TJustOne::kNoAnswerMessage =
    "The application is already running on this display, but it does not answer. "
    "Try again when it has finished what it is doing.";
const char* const TJustOne::kNotOpenedMessage = "These files were not opened:";
const char* const TJustOne::kBusyMessage = "The application is already running on this display, but it is busy.";
const char* const TJustOne::kWillOpenMessage = "These files will open when it has finished what it is doing:";

namespace {

// How long a later copy keeps trying to reach a first copy that holds the
// lock but does not listen yet (it may be starting up).
constexpr int kReachTimeoutMs = 5000;
constexpr int kRetryMs = 50;
// How long a later copy waits for the first copy's answer.
constexpr int kAnswerTimeoutMs = 5000;

// The length of the hash that keeps shortened names apart.
constexpr int kHashLength = 16;
// The longest path of a folder named through one of this process's
// descriptors ("/proc/self/fd/" and the descriptor's number).
constexpr int kDescriptorFolderMax = int(sizeof("/proc/self/fd/2147483647") - 1);
constexpr int kSocketSuffix = int(sizeof(".socket") - 1);

int bytesOf(const QString& s)
{
    return int(QFile::encodeName(s).size());
}

// Whether the socket's path reaches its folder through a descriptor: when
// the folder's own path leaves no room for a name beside it. The descriptor
// names the same folder in a few bytes, so the socket lies where the lock
// lies, as private as the folder is, however long the folder's path.
bool throughDescriptor(const QString& folder)
{
    return bytesOf(folder) + 1 + kHashLength + kSocketSuffix > TJustOne::kMaxSocketPath;
}

int remainingMs(const QDeadlineTimer& deadline)
{
    return int(std::max<qint64>(0, deadline.remainingTime()));
}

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

TJustOne::TJustOne(QObject* owner) : QObject(owner), m_name(DefaultMutexName()), m_display(DisplayName())
{
    setUpRetry();
    guard(QCoreApplication::arguments().mid(1));
}

TJustOne::TJustOne(QObject* owner, const QStringList& files, const QString& name, const QString& display)
    : QObject(owner), m_name(name.isEmpty() ? DefaultMutexName() : name),
      m_display(display.isEmpty() ? DisplayName() : display)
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
    // The server removes its socket, through the folder's descriptor when
    // its path names one: while that is still open.
    StopReceiving();
    if (m_lock && m_owned)
        m_lock->unlock();
    if (m_folderDescriptor >= 0)
        ::close(m_folderDescriptor);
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

QString TJustOne::DisplayName()
{
    return DisplayName(QGuiApplication::platformName(), qEnvironmentVariable("DISPLAY"),
                       qEnvironmentVariable("WAYLAND_DISPLAY"));
}

QString TJustOne::DisplayName(const QString& platform, const QString& x11Display, const QString& waylandDisplay)
{
    if (platform == QLatin1String("xcb")) {
        // [protocol/][host]:number[.screen]; the screens of one display are
        // one user's, and "unix" names the local host as an empty host does.
        static const QRegularExpression x11(QStringLiteral(R"(^(?:([^/:]*)/)?([^/:]*):([0-9]+)(?:\.[0-9]+)?$)"));
        const QRegularExpressionMatch m = x11.match(x11Display.trimmed());
        if (!m.hasMatch())
            return x11Display.trimmed();
        const QString protocol = m.captured(1).toLower();
        QString host = m.captured(2).toLower();
        if (host == QLatin1String("unix"))
            host.clear();
        QString number = m.captured(3);
        while (number.size() > 1 && number.startsWith(QLatin1Char('0')))
            number.remove(0, 1);
        const bool local = host.isEmpty() && (protocol.isEmpty() || protocol == QLatin1String("unix"));
        return (local || protocol.isEmpty() ? QString() : protocol + QLatin1Char('/')) + host + QLatin1Char(':') +
               number;
    }
    if (platform.startsWith(QLatin1String("wayland")))
        return waylandDisplay.isEmpty() ? QStringLiteral("wayland-0") : waylandDisplay;
    return platform.isEmpty() ? QStringLiteral("none") : platform;
}

namespace {

QString hashOf(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// The display as a part of a file name: as it is when it is short and
// plain, else its plain beginning and a hash of the whole.
QString displayPart(const QString& display)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._:+-]"));
    if (!display.isEmpty() && display.size() <= 32 && !display.contains(unsafe))
        return display;
    QString plain = display.left(16);
    plain.replace(unsafe, QStringLiteral("_"));
    return plain + QLatin1Char('-') + hashOf(display);
}

// A message, and under it what became of the files, one a line.
QString withFiles(const char* message, const char* filesHead, const QStringList& files)
{
    return QString::fromLatin1(message) + QStringLiteral("\n\n") + QString::fromLatin1(filesHead) +
           QStringLiteral("\n") + files.join(QLatin1Char('\n'));
}

} // namespace

QString TJustOne::baseName() const
{
    QString name = m_name;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QString base = name + QStringLiteral(" on ") + displayPart(m_display);
    // The temporary folder is shared by every user: keep the users apart.
    if (m_sharedFolder)
        base += QStringLiteral(" ") + QString::number(::getuid());
    const int folder = throughDescriptor(m_folder) ? kDescriptorFolderMax : bytesOf(m_folder);
    const int room = kMaxSocketPath - folder - 1 - kSocketSuffix;
    if (bytesOf(base) > room) {
        // Too long for a socket's path: as much of the name as fits, and a
        // hash of the whole, which keeps programs, displays and users apart.
        const QString tail = QLatin1Char(' ') + hashOf(base);
        QString kept = name;
        while (!kept.isEmpty() && bytesOf(kept + tail) > room)
            kept.chop(1);
        base = kept.isEmpty() ? tail.mid(1) : kept + tail;
    }
    return base;
}

QString TJustOne::LockFileName() const
{
    return m_folder + QLatin1Char('/') + baseName() + QStringLiteral(".lock");
}

QString TJustOne::ServerName() const
{
    const QString folder = throughDescriptor(m_folder) && m_folderDescriptor >= 0
                               ? QStringLiteral("/proc/self/fd/%1").arg(m_folderDescriptor)
                               : m_folder;
    return folder + QLatin1Char('/') + baseName() + QStringLiteral(".socket");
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
    m_folder = RuntimeFolder();
    m_sharedFolder = qEnvironmentVariable("XDG_RUNTIME_DIR").isEmpty();
    QDir().mkpath(m_folder);
    if (throughDescriptor(m_folder))
        m_folderDescriptor = ::open(QFile::encodeName(m_folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);

    QDeadlineTimer deadline(kReachTimeoutMs);
    for (;;) {
        if (becomeFirst())
            return;
        const HandOverResult result = handOver(absolute);
        if (result == HandOverResult::Answered) {
            if (!m_otherVisible)
                Prompter::info(nullptr, QString::fromLatin1(kHiddenMessage).replace(QLatin1Char('\r'), QLatin1Char('\n')));
            return;
        }
        if (result == HandOverResult::Sent) {
            // The first copy is busy: it has the files and opens them when
            // it is free. They are not sent twice.
            if (absolute.isEmpty())
                Prompter::warning(nullptr, QString::fromLatin1(kNoAnswerMessage));
            else
                Prompter::info(nullptr, withFiles(kBusyMessage, kWillOpenMessage, absolute));
            return;
        }
        // The lock is held by a copy that could not be reached: it may still
        // be starting, or it may just have ended.
        if (deadline.hasExpired()) {
            // It is busy or stuck: the user's start is not lost without a word.
            Prompter::warning(nullptr, absolute.isEmpty()
                                           ? QString::fromLatin1(kNoAnswerMessage)
                                           : withFiles(kNoAnswerMessage, kNotOpenedMessage, absolute));
            return;
        }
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

TJustOne::HandOverResult TJustOne::handOver(const QStringList& files)
{
    QLocalSocket socket;
    socket.connectToServer(ServerName());
    if (!socket.waitForConnected(1000))
        return HandOverResult::NotReached;
    socket.write(encodeNames(files));
    // Once the whole message is with the system, the first copy reads it
    // whenever it is free, also after this copy has ended.
    const QDeadlineTimer writing(kAnswerTimeoutMs);
    while (socket.bytesToWrite() > 0) {
        if (writing.hasExpired() || !socket.waitForBytesWritten(remainingMs(writing)))
            return HandOverResult::NotReached;
    }
    const QDeadlineTimer answering(kAnswerTimeoutMs);
    while (socket.bytesAvailable() < 1) {
        if (answering.hasExpired() || !socket.waitForReadyRead(remainingMs(answering)))
            break;
    }
    if (socket.bytesAvailable() < 1) {
        // Still connected: the first copy holds the message unread. Dropped:
        // it refused the message or ended without reading it.
        return socket.state() == QLocalSocket::ConnectedState ? HandOverResult::Sent : HandOverResult::NotReached;
    }
    char answer = 0;
    socket.getChar(&answer);
    m_otherVisible = answer == '1';
    socket.disconnectFromServer();
    return HandOverResult::Answered;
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
        // What the program asks or waits for meanwhile stays above it, where
        // the user sees and answers it.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != w) {
            modal->raise();
            modal->activateWindow();
        }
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
    while (!m_pending.isEmpty()) {
        // Names that come while this copy is starting wait for their
        // handler, and while it is busy, until it is free.
        if (!OnFilesReceived || (CanReceiveFiles && !CanReceiveFiles())) {
            if (!m_retry.isActive())
                m_retry.start();
            return;
        }
        m_retry.stop();
        const QStringList names = m_pending.takeFirst();
        OnFilesReceived(this, names);
    }
}

void TJustOne::StopReceiving()
{
    // With the server go the connections it holds, and its socket.
    delete m_server;
    m_server = nullptr;
}
