/*
 * Reads regular files and writes copies into a folder held by descriptor, so that a copy appears
 * under its final name only when it is whole. openRegular opens the source for both
 * ReadRegularFile and PendingCopy::copy, and refuses anything but a regular file before a byte is
 * read. A PendingCopy holds the open target descriptor, the folder descriptor and, where nameless
 * files are not offered, a hidden name. copy must succeed before place is called. discard removes
 * whatever was not placed; it runs on each failure and from the destructor.
 */
#include "Filecopy.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace {

// Bytes per read while copying; keepGoing is asked once after each such block.
constexpr qint64 kBlock = 1 << 16;

QString systemError(int e)
{
    return QString::fromLocal8Bit(strerror(e));
}

// Opens a regular file for reading without ever waiting on a pipe; -1 with
// `error` set otherwise.
int openRegular(const QString& path, struct stat* st, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = systemError(errno);
        return -1;
    }
    // The check is made on the opened descriptor, so it concerns the very object that will be
    // read, not whatever the path names a moment later.
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        *error = QStringLiteral("It is not a regular file.");
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Writes every byte, resuming after partial writes and interruptions; false on any other error or
// on a write of nothing.
bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

bool IsRegularFile(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSpecialFile(const QString& path)
{
    struct stat st;
    // lstat succeeds for a dangling link while stat fails, so such a link counts as special; a
    // link to a regular file fails the first test but passes stat, so it does not.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !IsRegularFile(path);
}

std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 limit, QString* error)
{
    QString why;
    struct stat st;
    const int fd = openRegular(path, &st, &why);
    if (fd < 0) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    // The limit is checked against the size at opening; a file that grows afterwards is still read
    // only up to that size.
    if (st.st_size > limit) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("The file is too large.");
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qint64 got = 0;
    while (got < st.st_size) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(st.st_size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    // Reading stops at end of file or at the first failed read, and the array is cut to what was
    // read, so a file that shrank yields fewer bytes.
    bytes.truncate(qsizetype(got));
    return bytes;
}

PendingCopy::~PendingCopy()
{
    discard();
}

void PendingCopy::discard()
{
    // Closing a nameless temporary file releases it; a hidden name must also be unlinked, since
    // that file already has an entry in the folder.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempName.isEmpty())
        ::unlinkat(m_folder, m_tempName.constData(), 0);
    m_tempName.clear();
}

PendingCopy::Result PendingCopy::copy(const QString& source, int folder, const std::function<bool()>& keepGoing)
{
    // An earlier copy not yet placed is dropped, so one object can be reused for several files.
    discard();
    m_folder = folder;
    struct stat st;
    const int in = openRegular(source, &st, &m_error);
    if (in < 0)
        return Result::SourceFailed;
    m_fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // These are the errors open gives where the kernel or file system offers no O_TMPFILE; any
    // other error is reported as it is.
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without nameless files: a hidden name of our own.
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            const QByteArray name = QFile::encodeName(TemporaryName());
            // O_EXCL with O_NOFOLLOW never opens an existing file or a link under the random name;
            // only a clash (EEXIST) tries another name, up to 100 times.
            m_fd = ::openat(folder, name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (m_fd >= 0)
                m_tempName = name;
            else if (errno != EEXIST)
                break;
        }
    }
    if (m_fd < 0) {
        m_error = systemError(errno);
        ::close(in);
        return Result::TargetFailed;
    }
    // No further than the size the file had: one that grows while it is
    // read does not keep the copy going.
    QByteArray buffer(kBlock, Qt::Uninitialized);
    qint64 left = st.st_size;
    Result result = Result::Done;
    while (left > 0) {
        const ssize_t n = ::read(in, buffer.data(), size_t(std::min(left, kBlock)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A read of zero before the recorded size is reached means the source was cut
            // meanwhile.
            m_error = n < 0 ? systemError(errno) : QStringLiteral("The file became shorter while it was read.");
            result = Result::SourceFailed;
            break;
        }
        if (!writeAll(m_fd, buffer.constData(), n)) {
            m_error = systemError(errno);
            result = Result::TargetFailed;
            break;
        }
        left -= n;
        // Asked after each block: a 200000-byte file is read as 65536, 65536, 65536 and 3392
        // bytes, so keepGoing is asked up to four times, never before the first block.
        if (keepGoing && !keepGoing()) {
            m_error = QStringLiteral("The copy was cancelled.");
            result = Result::Cancelled;
            break;
        }
    }
    ::close(in);
    if (result == Result::Done) {
        const struct timespec times[2] = {{0, UTIME_NOW}, st.st_mtim};
        // Only the permission bits are copied; the source's set-user-ID, set-group-ID and sticky
        // bits are dropped. The access time is set to now and the modification time is taken from
        // the source.
        if (::fchmod(m_fd, st.st_mode & 0777) != 0 || ::futimens(m_fd, times) != 0) {
            m_error = systemError(errno);
            result = Result::TargetFailed;
        }
    }
    if (result != Result::Done)
        discard();
    return result;
}

bool PendingCopy::linkTo(const QByteArray& name)
{
    // Gives the nameless file a name in the held folder; on EEXIST, errno stays as set so that
    // place can report it and its retry loop can try another name.
    if (::linkat(m_fd, "", m_folder, name.constData(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // Without the right to link by descriptor: through its name in /proc.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
    // AT_SYMLINK_FOLLOW makes linkat link the file that the descriptor's link points at, not the
    // link itself.
    return ::linkat(AT_FDCWD, self.constData(), m_folder, name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

bool PendingCopy::place(const QString& name, bool replace)
{
    if (m_fd < 0) {
        m_error = QStringLiteral("There is no copy to place.");
        return false;
    }
    const QByteArray to = QFile::encodeName(name);
    if (!m_tempName.isEmpty()) {
        const QByteArray from = m_tempName;
        // With replace, rename moves the hidden name over the target in one step; without it, link
        // fails with EEXIST when the target exists, leaving the hidden name as it was.
        const bool ok = replace ? ::renameat(m_folder, from.constData(), m_folder, to.constData()) == 0
                                : ::linkat(m_folder, from.constData(), m_folder, to.constData(), 0) == 0;
        if (!ok) {
            m_error = systemError(errno);
            return false;
        }
        if (!replace)
            ::unlinkat(m_folder, from.constData(), 0);
        // Cleared so that discard, also run by the destructor, never unlinks that name again.
        m_tempName.clear();
    } else if (!replace) {
        if (!linkTo(to)) {
            m_error = systemError(errno);
            return false;
        }
    } else {
        // The copy gets a hidden name of its own beside the target and then
        // takes the target's place in one step: the installed file (or a
        // link there, never followed) stays until the new one replaces it.
        QByteArray temp;
        bool linked = false;
        for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
            temp = QFile::encodeName(TemporaryName());
            linked = linkTo(temp);
            // Only a clash of names is retried; any other failure stops and is reported.
            if (!linked && errno != EEXIST)
                break;
        }
        if (!linked) {
            m_error = systemError(errno);
            return false;
        }
        if (::renameat(m_folder, temp.constData(), m_folder, to.constData()) != 0) {
            m_error = systemError(errno);
            ::unlinkat(m_folder, temp.constData(), 0);
            return false;
        }
    }
    ::close(m_fd);
    // With the descriptor closed, discard finds nothing to remove, so the placed file survives
    // this object.
    m_fd = -1;
    return true;
}

QString TemporaryName()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = QLatin1String(kTemporaryPrefix);
    for (int i = 0; i < 6; ++i)
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return name;
}

} // namespace setup
