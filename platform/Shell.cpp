/*
 * Helpers that find the user's data, applications and desktop folders, expand "~", measure free
 * space, and check paths against folders before files are touched, plus one that writes launcher
 * entries. cleanAbsolute normalizes a path by text alone; isInside compares those results, and
 * staysInside repeats the check after resolving links on what exists. linkEntry builds a desktop
 * entry's text, which writeLink saves with saveNoFollow so that a link at the target is never
 * written through.
 */
#include "Shell.h"

#include "Desktop.h"
#include "Savefile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace shell {

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString applicationsFolder()
{
    return dataFolder() + QStringLiteral("/applications");
}

QString desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// Only "~" alone and a leading "~/" are expanded; "~user" and a "~" elsewhere come back unchanged.
QString fromHome(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

std::optional<uint64_t> freeKilobytes(const QString& path)
{
    QString probe = cleanAbsolute(path);
    if (probe.isEmpty())
        return std::nullopt;
    // Walks up to the nearest folder that exists, so a path not yet made measures the file system
    // it would be made on; a relative path has already given nullopt.
    while (!QFileInfo::exists(probe) && probe != QLatin1String("/"))
        probe = QFileInfo(probe).path();
    struct statvfs st {};
    if (statvfs(QFile::encodeName(probe).constData(), &st) != 0)
        return std::nullopt;
    // Blocks times block size, divided first so that it cannot overflow.
    const uint64_t size = st.f_frsize ? st.f_frsize : st.f_bsize;
    // For example 2049 free blocks of 4096 bytes: 2049 / 1024 * 4096 = 8192, plus 2049 % 1024 *
    // 4096 / 1024 = 4, giving 8196 kilobytes, which is 2049 * 4.
    return static_cast<uint64_t>(st.f_bavail) / 1024 * size + static_cast<uint64_t>(st.f_bavail) % 1024 * size / 1024;
}

// Text only, with no links resolved: "/a/./b/../c" gives "/a/c", "/" and "//" give "/", and a ".."
// above the root or a relative path gives an empty string.
QString cleanAbsolute(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (parts.isEmpty())
                return {};
            parts.removeLast();
            continue;
        }
        parts << part;
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

bool isInside(const QString& path, const QString& folder)
{
    const QString p = cleanAbsolute(path), f = cleanAbsolute(folder);
    if (p.isEmpty() || f.isEmpty())
        return false;
    if (p == f || f == QLatin1String("/"))
        return true;
    // The added "/" keeps "/ab" from counting as inside "/a".
    return p.startsWith(f + QLatin1Char('/'));
}

// The root itself is refused. The folder and the nearest existing parent of `path` are resolved
// through links, so a link inside the folder that leads out of it fails the check; `path` itself
// is not resolved.
bool staysInside(const QString& path, const QString& folder)
{
    const QString p = cleanAbsolute(path);
    if (p.isEmpty() || p == QLatin1String("/") || !isInside(p, folder))
        return false;
    // A folder that does not exist holds nothing that could be reached.
    if (!QFileInfo::exists(cleanAbsolute(folder)))
        return true;
    const QString realFolder = QFileInfo(cleanAbsolute(folder)).canonicalFilePath();
    QString parent = QFileInfo(p).path();
    // A parent that does not exist holds nothing to remove; check what exists of it.
    while (!QFileInfo::exists(parent) && parent != QLatin1String("/"))
        parent = QFileInfo(parent).path();
    const QString realParent = QFileInfo(parent).canonicalFilePath();
    if (realFolder.isEmpty() || realParent.isEmpty())
        return false;
    return isInside(realParent, realFolder);
}

// One path component with no control characters (below 0x20, or 0x7f).
bool isPlainName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')))
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

QByteArray linkEntry(const QString& name, const QString& target, const QStringList& arguments,
                     const QString& workingFolder, const QString& icon)
{
    QString exec = desktop::ExecProgram(target);
    for (const QString& arg : arguments)
        exec += QLatin1Char(' ') + desktop::ExecArgument(arg);
    // Without a working folder, the target's own folder is used.
    const QString folder = workingFolder.isEmpty() ? QFileInfo(target).path() : workingFolder;
    // Escapes backslash, newline, tab and carriage return for the entry's string values; Exec is
    // built by the desktop helpers instead.
    auto plain = [](QString s) {
        s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        s.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
        s.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
        return s;
    };
    // Without an icon, the generic executable icon is named.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Path=%3\n"
                          "Icon=%4\n"
                          "Terminal=false\n")
        .arg(plain(name), exec, plain(folder), plain(icon.isEmpty() ? QStringLiteral("application-x-executable") : icon))
        .toUtf8();
}

bool writeLink(const QString& linkFile, const QString& name, const QString& target, const QStringList& arguments,
               const QString& workingFolder, const QString& icon, QString* error)
{
    // Desktops start only entries on the desktop that may be executed.
    return saveNoFollow(linkFile, linkEntry(name, target, arguments, workingFolder, icon), error, S_IXUSR);
}

} // namespace shell
