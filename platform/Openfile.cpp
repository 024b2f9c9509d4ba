#include "Openfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString couldNotOpen(const QString& reason)
{
    return QStringLiteral("The file could not be opened: %1.").arg(reason);
}

} // namespace

int openRegularDescriptor(const QString& path, bool forWriting, QString* why, bool* missing)
{
    if (missing)
        *missing = false;
    const auto refuse = [why](const QString& text) {
        if (why)
            *why = text;
        return -1;
    };
    const QString notRegular = QStringLiteral("It is not a file but a folder, pipe or device.");
    // Without waiting: a pipe opens at once, writer or not; so does a
    // device that would wait for a line or a medium.
    const int flags = (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    do
        fd = ::open(name.constData(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR) {
            if (missing)
                *missing = true;
            return refuse(QStringLiteral("The file does not exist."));
        }
        // A folder opened for writing, a socket, a pipe without a reader.
        if (e == EISDIR || e == ENXIO)
            return refuse(notRegular);
        return refuse(couldNotOpen(QString::fromLocal8Bit(strerror(e))));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return refuse(couldNotOpen(QString::fromLocal8Bit(strerror(e))));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(notRegular);
    }
    // A regular file is read and written as usual from here on.
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

bool openRegularFile(QFile& file, const QString& path, QIODevice::OpenMode mode, QString* why, bool* missing)
{
    file.close();
    const int fd = openRegularDescriptor(path, mode.testFlag(QIODevice::WriteOnly), why, missing);
    if (fd < 0)
        return false;
    // A file that does not take the descriptor leaves it open.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (why)
            *why = couldNotOpen(file.errorString());
        return false;
    }
    return true;
}
