#pragma once
// The path plan of an installation: every path Setup will create or
// rewrite, with the folders on the way to each, and what is in the way of
// them.
//
// Before it makes anything, Setup knows every path it will create or
// rewrite: the installed files and folders, the log, the menu group and its
// entries, the desktop shortcut, the desktop's registration of the
// documents (the program's entry, the type package, the icons, the files
// of the desktop's caches, the list of default programs) and the settings
// store's folder and files, with the folders on the way to each in the
// home. Each must be absent or of the kind Setup writes there (a regular
// file it may replace, a folder it may enter), never a symbolic link;
// anything else is refused by name when the wizard finishes, before
// anything is made. The installation's own parts of the plan (what
// Installer::plannedPaths() and its neighbours give) are defined in
// Plan.cpp.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace setup {

// A path the installation writes: a file it makes or replaces, or a
// folder it makes or enters.
struct Planned {
    QString path;
    bool folder = false;
};

struct ResolvedFolder;

// The paths an installation writes, each once, parents before children.
class Plan {
public:
    // `path`, and before it the folders on the way to it below `base`.
    void add(const QString& path, bool folder, const QString& base);
    // The folder `folder`, and before it the folders still to be made on
    // `way`, the resolved folder that holds it (or the folder itself).
    void add(const ResolvedFolder& way, const QString& folder);
    void add(const QList<Planned>& more);
    QList<Planned> paths;

private:
    void put(const QString& p, bool folder);
    QSet<QString> m_seen;
};

// A folder as Setup enters it: every symbolic link on the way to it, the
// folder itself included, followed as far as the folders exist; the parts
// that do not exist yet appended as they stand.
struct ResolvedFolder {
    QString path;        // empty when it cannot be resolved
    QStringList missing; // the folders of `path` that do not exist yet, parents first
    QString why;         // why it cannot be resolved, naming the path as given
    QString at;          // that path
};
ResolvedFolder ResolveFolder(const QString& folder);
// `path` with the folders that hold it resolved; its last part is not
// followed. Empty when they cannot be resolved.
QString ResolvedPath(const QString& path);

// The system's reason for the error number `e`.
QString SystemReason(int e);

// What Setup says of the symbolic link at `path` that is in its way,
// `leadsNowhere` when it leads to nothing.
QString LinkInTheWay(const QString& path, bool leadsNowhere);

// What Setup says of what is at `path`, of the kind `mode` (as the system
// reports a file's kind), where it writes a file (or, with `folder`, makes
// or enters a folder); empty when it is of that kind.
QString KindInTheWay(const QString& path, unsigned mode, bool folder);

// Why Setup cannot write a file (or, with `folder`, make or enter a folder)
// at `path`: a symbolic link is there or at a folder above it, or something
// of the other kind is there; empty when nothing is there or what is there
// is of that kind.
QString InTheWay(const QString& path, bool folder);
// The same for many paths: each path, and each folder above them, is looked
// at once, however many of the paths it holds.
class Obstacles {
public:
    QString inTheWay(const QString& path, bool folder);

private:
    struct Seen {
        int error = 0; // of lstat, 0 when something is there
        unsigned mode = 0;
    };
    const Seen& seen(const QString& path);
    // The sentence naming the symbolic link at `dir` or nearest above it;
    // empty when there is none.
    QString linkAt(const QString& dir);
    QHash<QString, Seen> m_seen;
    QHash<QString, QString> m_links;
};
// Whether anything is at `path`, a link to nothing included.
bool ExistsOrLink(const QString& path);
// The folders of `paths` that are not there yet, parents first.
QStringList MissingOf(const QList<Planned>& paths);
// The first sentence of `paths` that says something else is in the way.
QString FirstInTheWay(const QList<Planned>& paths);

} // namespace setup
