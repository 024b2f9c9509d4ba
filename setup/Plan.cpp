/*
 * Works out which paths an installation will make and whether anything already on disk stands in
 * their way. Plan collects paths in order with no duplicates, adding the folders between a base
 * and each path ahead of that path. ResolveFolder follows the symbolic links of the part of a
 * folder that exists and lists what is still to be made. Obstacles checks planned paths with one
 * cached lstat per path. Installer::resolvePlaces fills m_places, which the plan builders and
 * checks below read, so it must run before them.
 */
#include "Plan.h"

#include "Desktop.h"
#include "Engine.h"
#include "Filecopy.h"
#include "Inifile.h"
#include "Shell.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace setup {

void Plan::add(const QString& path, bool folder, const QString& base)
{
    const QString p = shell::cleanAbsolute(path), b = shell::cleanAbsolute(base);
    if (p.isEmpty())
        return;
    // The folders between base and path are added outermost first, then the path itself. For
    // example, base /opt/app and path /opt/app/a/b/f give /opt/app/a, then /opt/app/a/b, then the
    // file. The base itself is never added. A path outside base, or one with no base, adds only
    // itself; a path that is not absolute adds nothing.
    QStringList chain;
    if (!b.isEmpty() && p != b && shell::isInside(p, b))
        for (QString dir = QFileInfo(p).path(); dir != b && dir != QLatin1String("/"); dir = QFileInfo(dir).path())
            chain.prepend(dir);
    for (const QString& dir : chain)
        put(dir, true);
    put(p, folder);
}

void Plan::add(const ResolvedFolder& way, const QString& folder)
{
    // The missing folders are already ordered from the top down, so each one is made before the
    // folder below it.
    for (const QString& dir : way.missing)
        add(dir, true, QString());
    add(folder, true, QString());
}

void Plan::add(const QList<Planned>& more)
{
    for (const Planned& p : more)
        put(p.path, p.folder);
}

void Plan::put(const QString& p, bool folder)
{
    // Duplicates by exact string are dropped, so a path keeps its first position and its first
    // folder flag.
    if (m_seen.contains(p))
        return;
    m_seen.insert(p);
    paths.append({p, folder});
}

QString SystemReason(int e)
{
    return QString::fromLocal8Bit(strerror(e));
}

ResolvedFolder ResolveFolder(const QString& folder)
{
    ResolvedFolder r;
    const QString clean = shell::cleanAbsolute(folder);
    if (clean.isEmpty()) {
        r.why = QStringLiteral("%1 is not a full path.").arg(folder);
        r.at = folder;
        return r;
    }
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString real;  // resolved so far (empty: the root)
    QString given; // the same as `folder` names it
    // Walks one part at a time with lstat, so each link is followed on its own and `here` always
    // builds on the resolved prefix. Example: for /home/u/l/new/sub with l linking to /data, real
    // becomes /data at l. Then /data/new is absent, so missing is /data/new and /data/new/sub, and
    // path is /data/new/sub.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        given += QLatin1Char('/') + parts[i];
        const QString here = real + QLatin1Char('/') + parts[i];
        struct stat st;
        if (::lstat(QFile::encodeName(here).constData(), &st) != 0) {
            // Any error other than absence stops the walk with its reason. `at` names the part as
            // the caller wrote it, and path stays empty.
            if (errno != ENOENT) {
                r.why = QStringLiteral("%1 cannot be examined: %2").arg(given, SystemReason(errno));
                r.at = given;
                return r;
            }
            // The rest is still to be made.
            QString made = here;
            r.missing << made;
            for (++i; i < parts.size(); ++i) {
                made += QLatin1Char('/') + parts[i];
                r.missing << made;
            }
            r.path = made;
            return r;
        }
        if (S_ISLNK(st.st_mode)) {
            // canonicalFilePath follows every link in the chain and is empty when the end of the
            // chain does not exist.
            const QString target = QFileInfo(here).canonicalFilePath();
            if (target.isEmpty()) {
                r.why = QStringLiteral("%1 is a symbolic link to nothing.").arg(given);
                r.at = given;
                return r;
            }
            if (!QFileInfo(target).isDir()) {
                r.why = QStringLiteral("%1 is a symbolic link to something that is not a folder.").arg(given);
                r.at = given;
                return r;
            }
            // The root is kept as an empty string so that the next part joins as /part, not
            // //part.
            real = target == QLatin1String("/") ? QString() : target;
        } else if (S_ISDIR(st.st_mode)) {
            real = here;
        } else {
            r.why = QStringLiteral("%1 is not a folder.").arg(given);
            r.at = given;
            return r;
        }
    }
    r.path = real.isEmpty() ? QStringLiteral("/") : real;
    return r;
}

QString ResolvedPath(const QString& path)
{
    // Only the parent folder is resolved. The last name is kept as given, so a link there is not
    // followed. The result is empty when the parent cannot be resolved.
    const QString clean = shell::cleanAbsolute(path);
    if (clean.isEmpty() || clean == QLatin1String("/"))
        return clean;
    const ResolvedFolder parent = ResolveFolder(QFileInfo(clean).path());
    if (parent.path.isEmpty())
        return {};
    return (parent.path == QLatin1String("/") ? QString() : parent.path) + QLatin1Char('/') + QFileInfo(clean).fileName();
}

QString LinkInTheWay(const QString& path, bool leadsNowhere)
{
    return leadsNowhere ? QStringLiteral("%1 is a symbolic link to nothing.").arg(path)
                        : QStringLiteral("%1 is a symbolic link.").arg(path);
}

namespace {

QString linkSentence(const QString& path)
{
    struct stat st;
    // stat follows the link, so failing with ENOENT means the link leads nowhere.
    return LinkInTheWay(path, ::stat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT);
}

} // namespace

const Obstacles::Seen& Obstacles::seen(const QString& path)
{
    // Each path is lstat'ed at most once per Obstacles object; a failure stores errno in place of
    // the mode.
    auto it = m_seen.constFind(path);
    if (it == m_seen.cend()) {
        struct stat st;
        Seen s;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            s.error = errno;
        else
            s.mode = st.st_mode;
        it = m_seen.insert(path, s);
    }
    return *it;
}

QString Obstacles::linkAt(const QString& dir)
{
    // The folders above that are not known yet, the nearest first.
    QStringList chain;
    QString d = dir;
    QString above;
    // Climbs until it reaches a folder already answered or the root. The root itself is never
    // examined.
    while (d != QLatin1String("/") && !d.isEmpty()) {
        const auto it = m_links.constFind(d);
        if (it != m_links.cend()) {
            above = *it;
            break;
        }
        chain << d;
        d = QFileInfo(d).path();
    }
    // The link nearest to each, from the top down.
    for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
        // A link found lower down replaces one found higher up, so each folder records the link
        // nearest above it. For example, with /a/l a link and dir /a/l/x, /a records none, and
        // both /a/l and /a/l/x record the sentence that names /a/l.
        const Seen& s = seen(*it);
        if (s.error == 0 && S_ISLNK(s.mode))
            above = linkSentence(*it);
        m_links.insert(*it, above);
    }
    return above;
}

QString Obstacles::inTheWay(const QString& path, bool folder)
{
    // Nothing Setup plans lies below a link: one there now was put there
    // since, and is not written through.
    const QString link = linkAt(QFileInfo(path).path());
    if (!link.isEmpty())
        return link;
    const Seen& s = seen(path);
    if (s.error != 0) {
        // If nothing is there, or part of the path is not a folder, nothing stands in the way.
        if (s.error == ENOENT || s.error == ENOTDIR)
            return {};
        return QStringLiteral("%1 cannot be examined: %2").arg(path, SystemReason(s.error));
    }
    if (S_ISLNK(s.mode))
        return linkSentence(path);
    return KindInTheWay(path, s.mode, folder);
}

QString KindInTheWay(const QString& path, unsigned mode, bool folder)
{
    // A planned folder needs a folder there. A planned file needs a regular file or nothing, so a
    // folder or a device where a file goes is in the way.
    if (folder)
        return S_ISDIR(mode) ? QString() : QStringLiteral("%1 is not a folder.").arg(path);
    if (S_ISDIR(mode))
        return QStringLiteral("%1 is a folder, not a file.").arg(path);
    return S_ISREG(mode) ? QString() : QStringLiteral("%1 is not a regular file.").arg(path);
}

QString InTheWay(const QString& path, bool folder)
{
    // Uses a fresh Obstacles, so nothing is cached between calls.
    return Obstacles().inTheWay(path, folder);
}

bool ExistsOrLink(const QString& path)
{
    struct stat st;
    // lstat does not follow the last link, so a link that leads nowhere still counts as present.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QStringList MissingOf(const QList<Planned>& paths)
{
    QStringList missing;
    // Only folders are listed, in plan order, so a parent comes before the folders inside it.
    for (const Planned& p : paths)
        if (p.folder && !ExistsOrLink(p.path))
            missing << p.path;
    return missing;
}

QString FirstInTheWay(const QList<Planned>& paths)
{
    // One cache is shared across the whole plan, and the first reason in plan order is returned.
    Obstacles obstacles;
    for (const Planned& p : paths) {
        const QString why = obstacles.inTheWay(p.path, p.folder);
        if (!why.isEmpty())
            return why;
    }
    return {};
}

namespace {

// Whether the folder `dir` (made or still to be made) lies inside `folder`
// once the symbolic links of what exists of it are followed.
bool FolderStaysInside(const QString& dir, const QString& folder)
{
    QString p = shell::cleanAbsolute(dir);
    // The cheap check on the names comes first; only a path that is inside by name goes on to the
    // disk checks.
    if (p.isEmpty() || !shell::isInside(p, folder))
        return false;
    // QFileInfo::exists follows links, so a link to nothing is climbed over like an absent part.
    while (!QFileInfo::exists(p) && p != QLatin1String("/"))
        p = QFileInfo(p).path();
    // Both sides are resolved. For example, if /opt/app/l links to /tmp, then /opt/app/l/x climbs
    // to /opt/app/l, which resolves to /tmp and so lies outside.
    const QString realPath = QFileInfo(p).canonicalFilePath();
    const QString realFolder = QFileInfo(shell::cleanAbsolute(folder)).canonicalFilePath();
    return !realPath.isEmpty() && !realFolder.isEmpty() && shell::isInside(realPath, realFolder);
}

} // namespace

// The installation's parts of the plan.

QString Installer::targetOf(int n) const
{
    const QString files = QStringLiteral("Files");
    // The destination number becomes a two-digit folder macro (3 gives #03), which ExpandDirMacros
    // expands. The result is empty when it does not expand.
    QString folder = QStringLiteral("#%1").arg(scriptInt(files, EntryKey(n, "Destination"), 0), 2, 10, QLatin1Char('0'));
    if (!ExpandDirMacros(folder))
        return {};
    const QString fileName = InstalledName(scriptText(files, EntryKey(n, "Name")));
    // An entry named as the Setup program, in any letter case, is installed under the uninstall
    // program's name.
    const QString targetName = fileName.compare(QLatin1String(kSetupProgram), Qt::CaseInsensitive) == 0
        ? QLatin1String(kUninstallProgram)
        : fileName;
    return folder + QLatin1Char('/') + targetName;
}

int Installer::uninstallerEntry() const
{
    const QString files = QStringLiteral("Files");
    // Total is clamped to 0..kMaxFiles, as in the other loops over Total. The result is the first
    // selected entry, or -1 when there is none.
    const int total = std::clamp(scriptInt(files, QStringLiteral("Total"), 0), 0, kMaxFiles);
    for (int n = 0; n < total; ++n)
        if (selected(scriptInt(files, EntryKey(n, "Option"), 0))
            && InstalledName(scriptText(files, EntryKey(n, "Name")))
                    .compare(QLatin1String(kSetupProgram), Qt::CaseInsensitive)
                == 0)
            return n;
    return -1;
}

bool Installer::groupWanted() const
{
    const QString menu = QStringLiteral("StartMenu");
    const int total = std::clamp(scriptInt(menu, QStringLiteral("Total"), 0), 0, kMaxShortcuts);
    // With desktopIcon set, at least two entries are needed before a group is made.
    return startMenu && !scriptText(menu, QStringLiteral("Folder")).isEmpty() && (!desktopIcon || total >= 2);
}

QStringList Installer::scriptFolders() const
{
    QStringList dirs;
    for (int n = kFirstFolder; n <= kLastFolder; ++n) {
        // Folders 3 and 4 are made only when the first and second options, respectively, are set.
        if ((n == 3 && !option[0]) || (n == 4 && !option[1]))
            continue;
        QString dir = scriptText(QStringLiteral("Directories"), QString::number(n));
        if (!dir.isEmpty() && ExpandDirMacros(dir))
            dirs << dir;
    }
    return dirs;
}

bool Installer::writesRoot(reg::Root root) const
{
    const QString name = reg::rootName(root);
    // Only entries 0 to 9 of the root's section are looked at. An entry counts when its option in
    // [Files] is selected, it has a SubKey, and its Data expands.
    for (int n = 0; n <= 9; ++n) {
        QString data = scriptText(name, EntryKey(n, "Data"));
        if (selected(scriptInt(QStringLiteral("Files"), EntryKey(n, "Option"), 0))
            && !scriptText(name, EntryKey(n, "SubKey")).isEmpty() && !data.isEmpty() && ExpandDirMacros(data))
            return true;
    }
    return false;
}

void Installer::resolvePlaces(const QString& folder)
{
    m_places = Places();
    // Only the parent is resolved; plannedPaths then adds the folder itself as it is named.
    m_places.way = ResolveFolder(QFileInfo(folder).path());
    m_places.data = ResolveFolder(shell::dataFolder());
    m_places.config = ResolveFolder(desktop::UserTarget(m_name, QString(), QString()).configFolder);
    m_places.desktop = ResolveFolder(shell::desktopFolder());
    const QString store = shell::cleanAbsolute(reg::storeFolder());
    // The store is handled the same way: its parent is resolved and its own name is joined back
    // on.
    m_places.storeWay = ResolveFolder(QFileInfo(store).path());
    if (!m_places.storeWay.path.isEmpty() && !store.isEmpty())
        m_places.store = shell::cleanAbsolute(m_places.storeWay.path + QLatin1Char('/') + QFileInfo(store).fileName());

    // The list of default programs: a link there to a file of its own is
    // followed (that file is edited in place); any other link is left
    // alone, and the default program is not set.
    if (m_places.config.path.isEmpty())
        return;
    const QString list = m_places.config.path + QStringLiteral("/mimeapps.list");
    m_places.list = list;
    if (!QFileInfo(list).isSymLink())
        return;
    const QString target = QFileInfo(list).canonicalFilePath();
    // A link to a regular file is written through at its target, with listLinked set. A link to
    // nothing, or to anything else, clears list so that no default program is set, and listNote
    // keeps the reason.
    if (!target.isEmpty() && IsRegularFile(target)) {
        m_places.list = target;
        m_places.listLinked = true;
    } else {
        m_places.list.clear();
        m_places.listNote = target.isEmpty()
            ? QStringLiteral("%1 is a symbolic link to nothing.").arg(list)
            : QStringLiteral("%1 is a symbolic link to something that is not a regular file.").arg(list);
    }
}

desktop::Target Installer::registrationTarget(const QString& program) const
{
    desktop::Target t =
        desktop::UserTarget(m_name, program, QFileInfo(program).path() + QStringLiteral("/icons/hicolor"));
    t.dataFolder = m_places.data.path;
    // The defaults go into the list the wizard's Finish found, or nowhere.
    t.configFolder = m_places.list.isEmpty() ? QString() : m_places.config.path;
    t.listFile = m_places.listLinked ? m_places.list : QString();
    return t;
}

QList<Planned> Installer::registrationPaths(const QStringList& installed) const
{
    QString program = scriptText(QStringLiteral("Info"), QStringLiteral("Documents"));
    // There is no registration without a Documents program that expands, nor without a resolved
    // data folder.
    if (program.isEmpty() || !ExpandDirMacros(program))
        return {};
    const desktop::Target t = registrationTarget(program);
    const QString data = shell::cleanAbsolute(t.dataFolder);
    if (data.isEmpty())
        return {};
    Plan plan;
    plan.add(m_places.data, data);
    for (const QString& file : desktop::RegistrationFiles(t))
        plan.add(file, false, data);
    // Only installed targets that lie inside the installation folder arrive here (see
    // plannedPaths).
    for (const QString& target : installed) {
        const QString file = desktop::RegistrationFileOf(t, target);
        if (!file.isEmpty())
            plan.add(file, false, data);
    }
    for (const QString& file : desktop::CacheFiles(t.dataFolder))
        plan.add(file, false, data);
    const QString config = shell::cleanAbsolute(m_places.config.path);
    if (!config.isEmpty() && !m_places.list.isEmpty()) {
        plan.add(m_places.config, config);
        plan.add(m_places.list, false, QString());
    }
    return plan.paths;
}

QList<Planned> Installer::storePaths(reg::Root root) const
{
    Plan plan;
    const QString folder = m_places.store;
    if (folder.isEmpty())
        return {};
    // The root's file and its .lock beside it both sit under the resolved store folder; nothing is
    // planned when the store did not resolve.
    const QString file = folder + QLatin1Char('/') + reg::rootFileName(root);
    plan.add(m_places.storeWay, folder);
    plan.add(file, false, folder);
    plan.add(file + QStringLiteral(".lock"), false, folder);
    return plan.paths;
}

QString Installer::groupFolder() const
{
    if (m_places.data.path.isEmpty())
        return {};
    return shell::cleanAbsolute(m_places.data.path + QStringLiteral("/applications/")
                                + scriptText(QStringLiteral("StartMenu"), QStringLiteral("Folder")));
}

QString Installer::desktopFolder() const
{
    // A desktop without its folder shows no icons: nothing is made there.
    const QString desk = m_places.desktop.path;
    // The result is empty when any part of the desktop folder is still to be made or when it is
    // not a folder.
    return m_places.desktop.missing.isEmpty() && QFileInfo(desk).isDir() ? desk : QString();
}

QList<Planned> Installer::plannedPaths() const
{
    Plan plan;
    // The installation folder and the folders Setup makes on the way to it.
    const QString folder = shell::cleanAbsolute(m_installFolder);
    // Order matters here, because MissingOf and FirstInTheWay walk this list from the start, and
    // each add puts folders before the paths inside them.
    plan.add(m_places.way, folder);
    plan.add(m_log, false, folder);

    // The installed files and the folders of the script.
    const QString files = QStringLiteral("Files");
    QStringList targets;
    const int total = std::clamp(scriptInt(files, QStringLiteral("Total"), 0), 0, kMaxFiles);
    for (int n = 0; n < total; ++n) {
        if (!selected(scriptInt(files, EntryKey(n, "Option"), 0)))
            continue;
        const QString target = targetOf(n);
        // Targets outside the installation folder are left out of both the plan and the
        // registration.
        if (!target.isEmpty() && shell::isInside(target, folder)) {
            plan.add(target, false, folder);
            targets << target;
        }
    }
    for (const QString& dir : scriptFolders())
        if (shell::isInside(dir, folder))
            plan.add(dir, true, folder);

    // The menu group and its entries.
    const QString menu = QStringLiteral("StartMenu");
    const int links = std::clamp(scriptInt(menu, QStringLiteral("Total"), 0), 0, kMaxShortcuts);
    const QString data = shell::cleanAbsolute(m_places.data.path);
    if (groupWanted() && !data.isEmpty()) {
        const QString group = groupFolder();
        plan.add(m_places.data, data);
        plan.add(group, true, data);
        for (int n = 0; n < links; ++n) {
            const QString name = scriptText(menu, EntryKey(n, "Name"), kNameSize);
            if (selected(scriptInt(menu, EntryKey(n, "Option"), 0)) && shell::isPlainName(name))
                plan.add(group + QLatin1Char('/') + name + QLatin1String(shell::kLinkSuffix), false, group);
        }
    }

    // The desktop shortcut, when the desktop has its folder.
    const QString name = scriptText(menu, QStringLiteral("0.Name"), kNameSize);
    const QString desk = desktopFolder();
    if (desktopIcon && selected(scriptInt(menu, QStringLiteral("0.Option"), 0)) && shell::isPlainName(name)
        && !desk.isEmpty())
        plan.add(desk + QLatin1Char('/') + name + QLatin1String(shell::kLinkSuffix), false, desk);

    plan.add(registrationPaths(targets));
    for (reg::Root root : kRootsInOrder)
        if (writesRoot(root))
            plan.add(storePaths(root));
    return plan.paths;
}

QStringList Installer::unresolvedPlaces(QStringList* at) const
{
    QStringList found;
    // The folders of the home Setup writes into: a link on the way to them
    // is followed, one that leads nowhere is in the way. (A desktop that is
    // not a folder has no shortcut; one that is a link must lead to one.)
    const auto unresolved = [&](const ResolvedFolder& r) {
        // A place that resolved has no reason. A place that failed adds its reason and, when
        // asked, the path it names.
        if (r.why.isEmpty())
            return;
        found << r.why;
        if (at)
            *at << r.at;
    };
    unresolved(m_places.way);
    const bool documents = !scriptText(QStringLiteral("Info"), QStringLiteral("Documents")).isEmpty();
    if (documents || groupWanted())
        unresolved(m_places.data);
    if (documents)
        unresolved(m_places.config);
    // The desktop is checked only when it is itself a link. A missing desktop, or one that is not
    // a folder, simply gets no shortcut (see desktopFolder).
    if (desktopIcon && QFileInfo(shell::desktopFolder()).isSymLink())
        unresolved(m_places.desktop);
    for (reg::Root root : kRootsInOrder)
        if (writesRoot(root)) {
            // Every root uses the same storeWay, so it is checked only once.
            unresolved(m_places.storeWay);
            break;
        }
    found.removeDuplicates();
    return found;
}

QStringList Installer::pathsInTheWay() const
{
    QStringList at;
    QStringList found = unresolvedPlaces(&at);
    Obstacles obstacles;
    for (const Planned& p : plannedPaths()) {
        // A reason about a place already in `at` begins with that path and a space. For example,
        // if /h/l is a link to nothing, every planned path below it reports the same sentence
        // about /h/l, and that sentence is dropped.
        const QString why = obstacles.inTheWay(p.path, p.folder);
        // (What lies below a folder named already is not named again.)
        if (!why.isEmpty()
            && std::none_of(at.begin(), at.end(), [&](const QString& a) { return why.startsWith(a + QLatin1Char(' ')); }))
            found << why;
    }
    found.removeDuplicates();
    return found;
}

QString Installer::folderInTheWay(const QString& dir) const
{
    Plan plan;
    // The folder is planned from the installation folder, so the folders in between are checked
    // too.
    plan.add(dir, true, m_installFolder);
    const QString why = FirstInTheWay(plan.paths);
    // (Before the installation folder is made, no folder below it leads anywhere.)
    if (!why.isEmpty() || !QFileInfo(m_installFolder).isDir() || FolderStaysInside(dir, m_installFolder))
        return why;
    // A folder that is clear on disk but resolves out of an existing installation folder is
    // refused.
    return QStringLiteral("%1 leads out of the installation folder.").arg(dir);
}

QString Installer::unfitFolder() const
{
    // A log line and a menu entry hold a tab, but no other control character.
    for (QChar c : m_installFolder)
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f)
            return QStringLiteral("The folder name may not hold a line break or another control character.\n\n"
                                  "Please choose another folder.");
    // Every path the installation makes in the folder must be one the
    // system takes (and the uninstall log records whole). A folder macro
    // that expands where the folder is short but not here is too long.
    bool fits = FitsPathLimit(m_log);
    // Reports whether `path` expands under Script::checkFolder(); that is the test for "too long"
    // when ExpandDirMacros fails.
    auto expandsWhereShort = [this](const QString& path) {
        QString probe = path;
        return m_script.expand(probe, Script::checkFolder(), option);
    };
    // The [Files] section as it was checked, each destination folder
    // expanded once, however many files there are.
    const QString files = QStringLiteral("Files");
    const QHash<QString, QString> entries = m_script.section(files);
    auto entry = [&entries](int n, const char* field) { return entries.value(EntryKey(n, field).toCaseFolded()); };
    QHash<int, std::optional<QString>> folders; // a destination's folder; none: too long
    const int total = std::clamp(scriptInt(files, QStringLiteral("Total"), 0), 0, kMaxFiles);
    for (int n = 0; n < total && fits; ++n) {
        const QString destination = entry(n, "Destination");
        // A missing Destination counts as folder 0.
        const int dest = destination.isNull() ? 0 : ini::profileInteger(destination);
        if (!folders.contains(dest)) {
            QString dir = QStringLiteral("#%1").arg(dest, 2, 10, QLatin1Char('0'));
            // There are three outcomes: the expanded folder; none, when only the check folder
            // expands it, meaning it is too long; or an empty folder when neither expands it, and
            // then its files are not measured.
            if (ExpandDirMacros(dir))
                folders.insert(dest, dir);
            else
                folders.insert(dest, expandsWhereShort(dir) ? std::nullopt : std::optional<QString>(QString()));
        }
        const std::optional<QString>& dir = folders.value(dest);
        // Names are cut to kPathSize - 1 characters before measuring, and the loop stops at the
        // first entry that does not fit.
        fits = dir && (dir->isEmpty() || FitsPathLimit(*dir + QLatin1Char('/') + entry(n, "Name").left(kPathSize - 1)));
    }
    for (int n = kFirstFolder; n <= kLastFolder && fits; ++n) {
        QString dir = scriptText(QStringLiteral("Directories"), QString::number(n));
        // A folder fits when it is empty, when it expands, or when it would not expand under the
        // check folder either.
        fits = dir.isEmpty() || ExpandDirMacros(dir) || !expandsWhereShort(dir);
    }
    if (fits)
        return {};
    return QStringLiteral("The folder:\n\n%1\n\nis too long: the paths of the files installed into it would be longer "
                          "than the system allows.\n\nPlease choose a shorter folder.")
        .arg(m_installFolder);
}

} // namespace setup
