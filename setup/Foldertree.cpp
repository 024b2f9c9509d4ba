/*
 * Opens the folders along a path one part at a time through descriptors, starting from any folder
 * already held in m_held, and can make the parts that are missing. Each descriptor is kept in
 * m_held under its clean path. It stays there until remove takes away a removed folder and
 * everything under it, or close lets go of them all. remove finds the parent through folder and
 * unlinks by name relative to it.
 */
#include "Foldertree.h"

#include "Plan.h"
#include "Shell.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace {

// O_PATH gives a descriptor for walking only; with O_DIRECTORY and O_NOFOLLOW, a symbolic link or
// a non-folder at that name fails instead of being entered.
constexpr int kEnter = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "/opt/app" gives "/opt", and "/opt" gives "/", since its only slash is at index 0.
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Why `name` in the folder `dir` (at `path`) could not be entered, the
// attempt having failed with the error `e`.
QString obstacle(int dir, const QByteArray& name, const QString& path, int e, bool* missing)
{
    struct stat st;
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            *missing = true;
            return QStringLiteral("%1 does not exist.").arg(path);
        }
        return QStringLiteral("%1 cannot be examined: %2").arg(path, SystemReason(errno));
    }
    if (S_ISLNK(st.st_mode))
        return LinkInTheWay(path, ::fstatat(dir, name.constData(), &st, 0) != 0 && errno == ENOENT);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder.").arg(path);
    return QStringLiteral("%1 cannot be entered: %2").arg(path, SystemReason(e));
}

} // namespace

int FolderTree::folder(const QString& path, QStringList* made, QString* why, bool* missing)
{
    bool gone = false;
    QString reason;
    int fd = -1;
    const QString clean = shell::cleanAbsolute(path);
    if (clean.isEmpty()) {
        reason = QStringLiteral("%1 is not a full path.").arg(path);
    } else {
        // From the nearest folder held, the root when none is.
        QString at = clean;
        // With "/opt" held, "/opt/app/bin" stops at "/opt", and only "app" and "bin" are entered.
        while (!m_held.contains(at) && at != QLatin1String("/"))
            at = parentOf(at);
        fd = m_held.value(at, -1);
        if (fd < 0) {
            fd = ::open("/", kEnter);
            if (fd < 0)
                reason = SystemReason(errno);
            else
                m_held.insert(at, fd);
        }
        const QStringList parts = clean.mid(at.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (qsizetype i = 0; fd >= 0 && i < parts.size(); ++i) {
            const QString here = (at == QLatin1String("/") ? QString() : at) + QLatin1Char('/') + parts[i];
            const QByteArray name = QFile::encodeName(parts[i]);
            int next = ::openat(fd, name.constData(), kEnter);
            if (next < 0 && errno == ENOENT && made) {
                if (::mkdirat(fd, name.constData(), 0777) == 0)
                    *made << here;
                else if (errno != EEXIST)
                    reason = SystemReason(errno);
                if (reason.isEmpty())
                    next = ::openat(fd, name.constData(), kEnter);
            }
            // errno here is still that of the failed openat, passed on before obstacle examines
            // the name.
            if (next < 0 && reason.isEmpty())
                reason = obstacle(fd, name, here, errno, &gone);
            if (next >= 0)
                m_held.insert(here, next);
            fd = next;
            at = here;
        }
    }
    if (why)
        *why = reason;
    if (missing)
        *missing = gone;
    // The descriptor stays in m_held and is closed by close or remove, not by the caller.
    return fd;
}

bool FolderTree::remove(const QString& path, bool isFolder, QString* why)
{
    const QString clean = shell::cleanAbsolute(path);
    if (clean.isEmpty() || clean == QLatin1String("/")) {
        if (why)
            *why = QStringLiteral("%1 is not a file or a folder that can be removed.").arg(path);
        return false;
    }
    bool missing = false;
    const int dir = folder(parentOf(clean), nullptr, why, &missing);
    // A missing part on the way means the file cannot be there, which counts as removed; any other
    // obstacle is a failure, with why already set by folder.
    if (dir < 0)
        return missing; // nothing is there
    const QByteArray name = QFile::encodeName(clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1));
    if (::unlinkat(dir, name.constData(), isFolder ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
        if (why)
            *why = SystemReason(errno);
        return false;
    }
    if (isFolder) {
        // A folder of that name made later is another one.
        for (auto it = m_held.begin(); it != m_held.end();) {
            // The added slash keeps "/a/bc" from being dropped when "/a/b" is removed.
            if (it.key() == clean || it.key().startsWith(clean + QLatin1Char('/'))) {
                ::close(it.value());
                it = m_held.erase(it);
            } else {
                ++it;
            }
        }
    }
    return true;
}

void FolderTree::close()
{
    for (const int fd : std::as_const(m_held))
        ::close(fd);
    m_held.clear();
}

} // namespace setup
