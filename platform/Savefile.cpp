#include "Savefile.h"

#include <QFile>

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
    if (::lstat(to.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return fail(QStringLiteral("It is a symbolic link, which is not written through."));
        if (!S_ISREG(st.st_mode))
            return fail(QStringLiteral("It is not a regular file."));
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return fail(reason(errno));
    }
    mode |= addMode;

    QByteArray temp = to + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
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
    if (::close(fd) != 0 && e == 0)
        e = errno;
    if (e == 0 && ::rename(temp.constData(), to.constData()) != 0)
        e = errno;
    if (e != 0) {
        ::unlink(temp.constData());
        return fail(reason(e));
    }
    if (saved) {
        saved->device = written.st_dev;
        saved->inode = written.st_ino;
    }
    return true;
}
