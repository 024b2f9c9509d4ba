#include "Savefile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool commitWhole(QSaveFile& file)
{
    if (!file.isOpen())
        return false;
    // Not committed, the file object discards what it wrote when it is
    // destroyed; its error text still says why the write failed.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return false;
    return file.commit();
}

namespace {

QString reason(int e)
{
    return QString::fromLocal8Bit(strerror(e));
}

// The process's umask, read without changing it (other threads may be
// making files meanwhile); where the system does not tell, the usual one.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint m = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(m & 0777);
            }
    return 022;
}

// Gives a file opened without a name (O_TMPFILE) the name `to`, which must
// not exist yet.
bool linkNameless(int fd, const QByteArray& to)
{
    if (::linkat(fd, "", AT_FDCWD, to.constData(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // Without the right to link by descriptor: through its name in /proc.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0;
}

} // namespace

bool saveNoFollow(const QString& path, const QByteArray& bytes, QString* error, unsigned addMode, SavedFile* saved)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QByteArray to = QFile::encodeName(path);
    struct stat st;
    mode_t mode = 0666 & ~currentUmask();
    const bool exists = ::lstat(to.constData(), &st) == 0;
    if (exists) {
        if (S_ISLNK(st.st_mode))
            return fail(QStringLiteral("It is a symbolic link, which is not written through."));
        if (!S_ISREG(st.st_mode))
            return fail(QStringLiteral("It is not a regular file."));
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return fail(reason(errno));
    }
    mode |= addMode;

    // A new file is written without a name and named once it is whole, so
    // that nothing stopped halfway leaves a file beside it; one that
    // replaces a file is written under a name of its own and renamed.
    int fd = -1;
    if (!exists) {
        const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
        fd = ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    }
    const bool nameless = fd >= 0;
    QByteArray temp = to + ".XXXXXX";
    bool tempMade = false; // a file under the name `temp` is ours to remove
    if (!nameless) {
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        tempMade = fd >= 0;
    }
    if (fd < 0)
        return fail(reason(errno));
    int e = 0;
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0 && e == 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            e = n < 0 ? errno : ENOSPC;
        else
            data += n, left -= n;
    }
    if (e == 0 && ::fchmod(fd, mode) != 0)
        e = errno;
    if (e == 0 && ::fdatasync(fd) != 0)
        e = errno;
    struct stat written;
    if (e == 0 && ::fstat(fd, &written) != 0)
        e = errno;
    bool named = false;
    if (e == 0 && nameless) {
        named = linkNameless(fd, to);
        if (!named && errno != EEXIST)
            e = errno;
        // Something took the name meanwhile: the file is given a name of
        // its own and renamed over it, never written through it.
        if (!named && e == 0) {
            const int placeholder = ::mkostemp(temp.data(), O_CLOEXEC);
            if (placeholder < 0)
                e = errno;
            else {
                ::close(placeholder);
                ::unlink(temp.constData());
                if (linkNameless(fd, temp))
                    tempMade = true;
                else
                    e = errno;
            }
        }
    }
    if (::close(fd) != 0 && e == 0)
        e = errno;
    if (e == 0 && !named && ::rename(temp.constData(), to.constData()) != 0)
        e = errno;
    if (e != 0) {
        if (tempMade)
            ::unlink(temp.constData());
        return fail(reason(e));
    }
    if (saved) {
        saved->device = written.st_dev;
        saved->inode = written.st_ino;
    }
    return true;
}
