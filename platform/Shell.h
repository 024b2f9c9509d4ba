#pragma once
// What the places and objects of a Windows installation become on a
// freedesktop (XDG) desktop, in one place for the installer and the
// uninstaller:
//  - folder paths are absolute paths with "/" between their parts; the
//    Windows and System folders do not exist (an installation that names
//    them is refused);
//  - the Start Menu's program group is a folder of desktop entries in the
//    user's applications folder ($XDG_DATA_HOME/applications/<group>), which
//    the desktop's menu lists;
//  - the Desktop is the user's desktop folder (XDG_DESKTOP_DIR);
//  - a shell link is a desktop entry (Type=Application) with Exec (target and
//    arguments), Path (working folder) and Icon;
//  - the registry roots are the roots of the program's settings store;
//  - a drive's free space is the free space of the file system that holds
//    a folder (statvfs).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace shell {

// The extension of a link file.
inline constexpr char kLinkSuffix[] = ".desktop";

// The user's applications folder ($XDG_DATA_HOME/applications).
QString applicationsFolder();
// The user's desktop folder.
QString desktopFolder();
// The user's data folder ($XDG_DATA_HOME).
QString dataFolder();

// A path typed as "~/..." (or "~") taken from the user's home folder; any
// other path as it stands.
QString fromHome(const QString& path);

// Free kilobytes for an unprivileged user on the file system holding `path`
// (or its nearest existing parent); nullopt when it cannot be asked.
std::optional<uint64_t> freeKilobytes(const QString& path);

// `path` with "." and ".." parts resolved and doubled separators removed,
// when it is absolute and no ".." climbs above the root; empty otherwise.
QString cleanAbsolute(const QString& path);
// Whether `path` is `folder` or lies below it (both cleaned, lexically).
bool isInside(const QString& path, const QString& folder);
// Whether `path` lies below `folder` also once the symbolic links of its
// parent folders are followed: the parent, resolved, is `folder` (resolved)
// or below it. The last part itself is not followed: removing it removes a
// link, never what it points to.
bool staysInside(const QString& path, const QString& folder);

// A plain file or folder name: not empty, no "/", not "." or "..", no
// control character.
bool isPlainName(const QString& name);

// The desktop entry of a shell link: starts `target` with `arguments` (each
// one argument, quoted in the entry as the format requires, so blanks,
// tabs and quotes in it stay as they are) in `workingFolder` (the target's
// folder when empty), named `name`, with `icon` (an icon name or file; a
// generic program icon when empty).
QByteArray linkEntry(const QString& name, const QString& target, const QStringList& arguments,
                     const QString& workingFolder, const QString& icon);
// Writes a link file atomically, executable by its owner; false (with
// `error` saying why) when it cannot be written or a symbolic link is in
// its place (never written through).
bool writeLink(const QString& linkFile, const QString& name, const QString& target, const QStringList& arguments,
               const QString& workingFolder, const QString& icon, QString* error = nullptr);

} // namespace shell
