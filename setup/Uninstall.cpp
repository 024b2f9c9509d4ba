#include "Uninstall.h"

#include "Desktop.h"
#include "Engine.h"
#include "Filecopy.h"
#include "Inifile.h"
#include "Plan.h"
#include "Prompter.h"
#include "Shell.h"
#include "Strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace {

bool existsOrLink(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

// Whether `path` is a file named `suffix` directly in `folder`, reached
// through no link out of it.
bool entryIn(const QString& path, const QString& folder)
{
    const QString p = shell::cleanAbsolute(path), f = shell::cleanAbsolute(folder);
    return !p.isEmpty() && !f.isEmpty() && QFileInfo(p).path() == f && p.endsWith(QLatin1String(shell::kLinkSuffix))
        && shell::staysInside(p, f);
}

// A folder of the home resolved as Setup resolves it, or as it stands when
// it cannot be.
QString resolvedOr(const QString& folder)
{
    const QString resolved = ResolveFolder(folder).path;
    return resolved.isEmpty() ? shell::cleanAbsolute(folder) : resolved;
}

} // namespace

Uninstaller::Uninstaller(const QString& logPath) : m_log(logPath)
{
    m_folder = shell::cleanAbsolute(QFileInfo(logPath).absolutePath());
}

QString Uninstaller::real(const QString& path) const
{
    const QString resolved = ResolvedPath(path);
    return resolved.isEmpty() ? shell::cleanAbsolute(path) : resolved;
}

QString Uninstaller::ownOrReal(const QString& path) const
{
    const QString clean = shell::cleanAbsolute(path);
    return shell::isInside(clean, m_folder) ? clean : real(path);
}

bool Uninstaller::reachable(const QString& path)
{
    bool missing = false;
    return m_tree.folder(QFileInfo(path).path(), nullptr, nullptr, &missing) >= 0 || missing;
}

void Uninstaller::leftOver()
{
    m_error = true;
    m_leftOver = true;
}

QString Uninstaller::text(const QString& key) const
{
    // Whole: a path cut short would name another file.
    return m_entries.value(key.toCaseFolded());
}

int Uninstaller::count(const QString& key) const
{
    const auto it = m_entries.constFind(key.toCaseFolded());
    return it == m_entries.cend() ? 0 : std::clamp(ini::profileInteger(*it), 0, kMaxLogEntries);
}

QList<int> Uninstaller::numbers(const QString& list) const
{
    // Only the entries present are visited: a damaged log may claim any
    // number of them.
    const int total = count(list + QStringLiteral(".Total"));
    const QString prefix = list.toCaseFolded() + QLatin1Char('.');
    QList<int> out;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        const QString rest = it.key().mid(prefix.size());
        bool number = false;
        const int n = rest.toInt(&number);
        if (number && n >= 0 && n < total && rest == QString::number(n))
            out << n;
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool Uninstaller::present(const QString& key) const { return m_entries.contains(key.toCaseFolded()); }

bool Uninstaller::Load()
{
    m_entries.clear();
    if (m_folder.isEmpty() || !QFileInfo(m_log).isFile())
        return false;
    // The folders the installation wrote into, resolved once, as Setup
    // resolved them: the log names the paths their links led to.
    m_folder = resolvedOr(QFileInfo(m_log).absolutePath());
    m_home = resolvedOr(QDir::homePath());
    m_data = resolvedOr(shell::dataFolder());
    m_config = resolvedOr(desktop::UserTarget(QString(), QString(), QString()).configFolder);
    m_desktop = resolvedOr(shell::desktopFolder());
    const QString store = shell::cleanAbsolute(reg::storeFolder());
    m_store = resolvedOr(QFileInfo(store).path()) + QLatin1Char('/') + QFileInfo(store).fileName();
    m_entries = ini::IniFile(m_log).readSectionValues(QLatin1String(kLogSection));
    m_name = text(QStringLiteral("Name"));
    return !m_name.isEmpty();
}

void Uninstaller::pump()
{
    if (progress)
        progress->pump();
}

void Uninstaller::marker(Row row, bool on)
{
    if (progress)
        progress->setMarker(row, on);
    pump();
}

void Uninstaller::status(Row row, const char* s)
{
    if (progress)
        progress->setStatus(row, QLatin1String(s));
}

bool Uninstaller::allowed(const QString& key, const QString& path, bool ok)
{
    if (!ok) {
        m_refused << key + QStringLiteral(": ") + path;
        m_error = true;
    }
    return ok;
}

bool Uninstaller::isFile(const QString& key, const QString& path, const QString& resolved)
{
    const bool own = shell::isInside(resolved, m_folder) && resolved != m_folder && reachable(resolved);
    ++m_named;
    m_own += own ? 1 : 0;
    return allowed(key, path, own);
}

bool Uninstaller::isProgram(const QString& key, const QString& path)
{
    // The program itself, all links resolved, must be a file of the
    // installation: a link in it to a program elsewhere is not run.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString realFolder = QFileInfo(m_folder).canonicalFilePath();
    return allowed(key, path,
                   shell::staysInside(real(path), m_folder) && !canonical.isEmpty() && !realFolder.isEmpty()
                       && QFileInfo(canonical).isFile() && canonical != realFolder
                       && shell::isInside(canonical, realFolder));
}

bool Uninstaller::isFolder(const QString& key, const QString& path, const QString& resolved)
{
    // Inside the installation folder, the folder itself, or one of the
    // parents made for it (never the root or the home folder). Only empty
    // folders are removed, so a parent goes only once every folder below it
    // that leads to the installation has gone.
    const bool inside = !resolved.isEmpty()
        && (resolved == m_folder || (shell::isInside(resolved, m_folder) && reachable(resolved)));
    const bool parent = !resolved.isEmpty() && resolved != QLatin1String("/") && resolved != m_home
        && shell::isInside(m_folder, resolved);
    ++m_named;
    m_own += inside ? 1 : 0;
    return allowed(key, path, inside || parent);
}

bool Uninstaller::startsThisInstallation(const QString& entryFile) const
{
    // A file of its own (not a link to another), whose Exec starts a
    // program of this installation or hands a program one of its files
    // (or the folder itself).
    const QFileInfo fi(entryFile);
    QFile f(entryFile);
    if (fi.isSymLink() || !fi.isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    const QStringList args = desktop::ExecArguments(f.read(1 << 20));
    return std::any_of(args.begin(), args.end(), [this](const QString& a) {
        return shell::isInside(a, m_folder) || shell::isInside(real(a), m_folder);
    });
}

namespace {

// Whether `path` is `folder` or a folder on the way to it inside `home`
// (never the home itself).
bool onTheWayTo(const QString& path, const QString& folder, const QString& home)
{
    const QString p = shell::cleanAbsolute(path), f = shell::cleanAbsolute(folder);
    if (p.isEmpty() || f.isEmpty() || !shell::isInside(f, p))
        return false;
    return p == f || (!home.isEmpty() && p != home && shell::isInside(p, home));
}

} // namespace

bool Uninstaller::isSettingsFolder(const QString& path) const
{
    return onTheWayTo(path, m_store, m_home);
}

bool Uninstaller::isDesktopBase(const QString& path) const
{
    return onTheWayTo(path, m_data, m_home) || (!m_config.isEmpty() && onTheWayTo(path, m_config, m_home));
}

void Uninstaller::removeFile(const QString& path)
{
    if (progress)
        progress->setText(path);
    if (!m_tree.remove(path, false) && existsOrLink(path))
        leftOver();
}

void Uninstaller::removeFolder(const QString& path)
{
    if (progress)
        progress->setText(path);
    if (!m_tree.remove(path, true) && existsOrLink(path))
        leftOver();
}

void Uninstaller::removeLeftovers()
{
    // The folders of the installation the log names: its own, those of its
    // files, and those it made inside it.
    QSet<QString> folders{m_folder};
    for (const QString& list : {QStringLiteral("Files"), QStringLiteral("Directories")}) {
        for (const int n : numbers(list)) {
            const QString path = ownOrReal(text(QStringLiteral("%1.%2").arg(list).arg(n)));
            const QString dir = list == QLatin1String("Files") ? QFileInfo(path).path() : path;
            if (!path.isEmpty() && (dir == m_folder || shell::staysInside(dir, m_folder)))
                folders.insert(dir);
        }
    }
    static const QRegularExpression copy(QLatin1Char('^') + QRegularExpression::escape(QLatin1String(kTemporaryPrefix))
                                         + QStringLiteral("[A-Za-z0-9]{6}$"));
    const QRegularExpression logText(QLatin1Char('^') + QRegularExpression::escape(QFileInfo(m_log).fileName())
                                     + QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    for (const QString& dir : folders) {
        // Listed and removed through the folder as it is entered, no link
        // followed.
        const int fd = m_tree.folder(dir);
        const int listing = fd < 0 ? -1 : ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* d = listing < 0 ? nullptr : ::fdopendir(listing);
        if (!d) {
            if (listing >= 0)
                ::close(listing);
            continue;
        }
        QStringList names;
        while (const dirent* e = ::readdir(d)) {
            const QString name = QFile::decodeName(e->d_name);
            if (copy.match(name).hasMatch() || (dir == m_folder && logText.match(name).hasMatch()))
                names << name;
        }
        ::closedir(d);
        for (const QString& name : names) {
            struct stat st;
            if (::fstatat(fd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISREG(st.st_mode))
                removeFile(dir + QLatin1Char('/') + name);
        }
    }
}

void Uninstaller::DeleteRegistryRoot(reg::Root root)
{
    const QString name = reg::rootName(root);
    const QList<int> entries = numbers(name);
    if (progress)
        progress->setRange(int(entries.size()) * 10, 10);
    for (auto n = entries.crbegin(); n != entries.crend(); ++n) {
        const QString k = QStringLiteral("%1.%2").arg(name).arg(*n);
        if (present(k)) {
            const QString subKey = text(k);
            if (progress)
                progress->setText(subKey);
            // Only the value the installation wrote; a log that does not name
            // it names nothing to remove.
            if (!present(k + QStringLiteral(".Value"))) {
                allowed(k, subKey, false);
            } else {
                try {
                    reg::Registry r(root);
                    r.setWritesThroughLinks(false);
                    if (r.openKey(QLatin1Char('\\') + subKey, false)) {
                        r.deleteValue(text(k + QStringLiteral(".Value")));
                        // The key, and each key above it, when that leaves
                        // it empty.
                        QString path = r.currentPath();
                        r.closeKey();
                        while (!path.isEmpty() && r.openKey(QLatin1Char('\\') + path, false)) {
                            const bool empty = r.getValueNames().isEmpty() && !r.hasSubKeys();
                            r.closeKey();
                            if (!empty || !r.deleteKey(QLatin1Char('\\') + path, false))
                                break;
                            path = path.contains(QLatin1Char('\\')) ? path.section(QLatin1Char('\\'), 0, -2)
                                                                  : QString();
                        }
                    }
                } catch (const reg::RegistryError&) {
                    // a key that cannot be changed is skipped
                }
            }
        }
        if (progress)
            progress->stepIt();
    }
    // A file of the store that Setup made goes when it holds nothing more.
    if (ini::profileInteger(text(name + QStringLiteral(".FileMade"))) != 0) {
        const QString file = m_store + QLatin1Char('/') + reg::rootFileName(root);
        const QFileInfo fi(file);
        const reg::Registry r(root);
        if (fi.isFile() && !fi.isSymLink() && r.getKeyNames().isEmpty() && r.getValueNames().isEmpty()
            && !m_tree.remove(file, false))
            leftOver();
    }
}

bool Uninstaller::RunUninstall()
{
    m_error = m_leftOver = m_logKept = false;
    m_named = m_own = 0;
    m_refused.clear();
    // The installation folder, held from here on: what is removed in it is
    // removed where it was judged. Not while Setup installs into the
    // folder, nor while another uninstaller removes it: they hold the same
    // lock.
    m_tree.close();
    FolderLock lock;
    if (!lock.take(m_tree.folder(m_folder))) {
        Prompter::instance().message(parent, caption(),
                                     QStringLiteral("Setup is installing into the folder:\n\n%1\n\nor another "
                                                    "uninstaller is removing it. Nothing has been removed.\n\n"
                                                    "Please wait until it has ended, then try again.")
                                         .arg(m_folder),
                                     Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    if (Prompter::instance().message(parent, caption(), SetupString(IDS_UNINSTALL_ASK, reg::storeFolder()),
                                     Prompter::Icon::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes)
        return false;

    // The program the installation asked to run first: only one of its own.
    marker(rowExternal, true);
    if (present(QStringLiteral("Run"))) {
        const QString run = text(QStringLiteral("Run"));
        if (isProgram(QStringLiteral("Run"), run)) {
            const bool started = RunAndWait(run, text(QStringLiteral("Cmd")));
            status(rowExternal, started ? kDone : kError);
            if (!started)
                leftOver();
        } else {
            status(rowExternal, kError);
        }
    } else {
        status(rowExternal, kDone);
    }
    marker(rowExternal, false);

    // Files, last copied first.
    const QList<int> files = numbers(QStringLiteral("Files"));
    if (progress)
        progress->setRange(int(files.size()) * 10, 10);
    marker(rowFiles, true);
    for (auto n = files.crbegin(); n != files.crend(); ++n) {
        const QString k = QStringLiteral("Files.%1").arg(*n);
        if (present(k)) {
            const QString path = text(k);
            const QString p = ownOrReal(path);
            if (isFile(k, path, p))
                removeFile(p);
        }
        if (progress)
            progress->stepIt();
        pump();
    }

    removeLeftovers();

    // Folders, children before parents; the first waits for the log.
    // The installation folder and the parents made for it hold the log
    // until the end; they are removed after it.
    QList<int> dirs = numbers(QStringLiteral("Directories"));
    dirs.removeOne(0);
    if (progress)
        progress->setRange(int(dirs.size()) * 10, 10);
    QStringList holdingLog;
    for (auto n = dirs.crbegin(); n != dirs.crend(); ++n) {
        const QString k = QStringLiteral("Directories.%1").arg(*n);
        if (present(k)) {
            const QString path = text(k);
            const QString p = ownOrReal(path);
            if (isFolder(k, path, p)) {
                if (shell::isInside(m_folder, p))
                    holdingLog << p;
                else
                    removeFolder(p);
            }
        }
        if (progress)
            progress->stepIt();
    }
    marker(rowFiles, false);
    status(rowFiles, kDone);

    marker(rowRegistry, true);
    for (reg::Root root : kRootsInOrder)
        DeleteRegistryRoot(root);
    // The folders Setup made for the settings store: removed at the end,
    // when that leaves them empty.
    QStringList madeFolders;
    const QList<int> storeFolders = numbers(QStringLiteral("SettingsFolders"));
    for (auto n = storeFolders.crbegin(); n != storeFolders.crend(); ++n) {
        const QString k = QStringLiteral("SettingsFolders.%1").arg(*n);
        if (!present(k))
            continue;
        const QString path = text(k);
        const QString clean = real(path);
        if (allowed(k, path, isSettingsFolder(clean)))
            madeFolders << clean;
    }
    marker(rowRegistry, false);
    status(rowRegistry, kDone);

    // Shortcuts, and the desktop's registration of the documents.
    const QList<int> links = numbers(QStringLiteral("StartMenu"));
    const bool desktopIcon = present(QStringLiteral("DesktopIcon"));
    const QList<int> registered = numbers(QStringLiteral("Desktop"));
    if (progress)
        progress->setRange(int(links.size() + (desktopIcon ? 1 : 0) + registered.size()) * 10, 10);
    marker(rowShortcuts, true);
    const QString apps = m_data + QStringLiteral("/applications");
    QString group;
    if (present(QStringLiteral("StartMenu.Folder"))) {
        const QString g = text(QStringLiteral("StartMenu.Folder"));
        const QString clean = real(g);
        if (allowed(QStringLiteral("StartMenu.Folder"), g,
                    !clean.isEmpty() && QFileInfo(clean).path() == shell::cleanAbsolute(apps)
                        && shell::staysInside(clean, apps)))
            group = clean;
    }
    // Menu and desktop entries only when they start this installation's
    // programs; the group only when Setup made it or it held one of them.
    bool groupHeldOurs = false;
    for (int n : links) {
        const QString k = QStringLiteral("StartMenu.%1").arg(n);
        if (present(k)) {
            const QString path = real(text(k));
            const bool exists = existsOrLink(path);
            if (allowed(k, text(k),
                        !group.isEmpty() && entryIn(path, group) && (!exists || startsThisInstallation(path)))
                && exists) {
                removeFile(path);
                groupHeldOurs = true;
            }
        }
        if (progress)
            progress->stepIt();
    }
    if (!group.isEmpty() && existsOrLink(group)) {
        // A group Setup says was there before stays; of an older log, one
        // that held the installation's entries goes.
        const QString made = QStringLiteral("StartMenu.FolderMade");
        const bool groupMade = ini::profileInteger(text(made)) != 0;
        if ((groupMade || !present(made))
            && allowed(QStringLiteral("StartMenu.Folder"), text(QStringLiteral("StartMenu.Folder")),
                       groupHeldOurs || groupMade))
            removeFolder(group);
    }
    if (desktopIcon) {
        const QString path = real(text(QStringLiteral("DesktopIcon")));
        if (allowed(QStringLiteral("DesktopIcon"), text(QStringLiteral("DesktopIcon")),
                    entryIn(path, m_desktop) && (!existsOrLink(path) || startsThisInstallation(path))))
            removeFile(path);
        if (progress)
            progress->stepIt();
    }
    // The registration of the documents, when the program's desktop entry
    // is this installation's (or already gone).
    const QString data = m_data;
    const QString entry = data + QStringLiteral("/applications/") + QLatin1String(desktop::kEntryId);
    const bool registrationOurs = !existsOrLink(entry) || startsThisInstallation(entry);
    bool anyOurs = false;
    for (int n : registered) {
        const QString k = QStringLiteral("Desktop.%1").arg(n);
        if (present(k)) {
            const QString path = real(text(k));
            const bool exists = existsOrLink(path);
            if (allowed(k, text(k),
                        desktop::IsRegistrationFile(data, path) && shell::staysInside(path, data)
                            && (!exists || registrationOurs))) {
                anyOurs = true;
                if (exists)
                    removeFile(path);
            }
        }
        if (progress)
            progress->stepIt();
    }
    // The desktop's caches and defaults follow, also after a registration
    // that stopped halfway (a full disk); then the folders the registration
    // made, when that leaves them empty. A log of a Setup that did not yet
    // record whether it made the list of defaults lets an emptied list go.
    if (anyOurs && registrationOurs)
        desktop::Unregister(data, m_config, registrationMade());
    const QList<int> registeredFolders = numbers(QStringLiteral("DesktopFolders"));
    for (auto n = registeredFolders.crbegin(); n != registeredFolders.crend(); ++n) {
        const QString k = QStringLiteral("DesktopFolders.%1").arg(*n);
        if (!present(k))
            continue;
        const QString path = text(k);
        const QString clean = real(path);
        if (allowed(k, path,
                    (desktop::IsRegistrationFolder(data, clean) && shell::staysInside(clean, data))
                        || isDesktopBase(clean)))
            madeFolders << clean;
    }
    marker(rowShortcuts, false);
    status(rowShortcuts, kDone);

    // The log itself, then the folders that held it (the first folder the
    // installation made among them) and those made for the desktop and the
    // settings, together, deepest first, as they may share their parents
    // in the home. A folder made for the desktop or the settings stays,
    // unreported, when something else has come into it.
    QList<QPair<QString, bool>> last; // the folder, and whether it is the installation's own
    for (const QString& path : holdingLog)
        last.append({path, true});
    if (present(QStringLiteral("Directories.0"))) {
        const QString firstFolder = text(QStringLiteral("Directories.0"));
        const QString p = ownOrReal(firstFolder);
        if (isFolder(QStringLiteral("Directories.0"), firstFolder, p))
            last.append({p, true});
    }
    // The log goes when it is the log of the installation in its folder:
    // one that names files and folders, none of them there, is not (a copy
    // of another installation's, say), and stays with the folders that
    // hold it.
    if (m_named > 0 && m_own == 0) {
        m_logKept = true;
        m_error = true;
        last.removeIf([](const auto& folder) { return folder.second; });
    } else {
        const QString log = m_folder + QLatin1Char('/') + QFileInfo(m_log).fileName();
        if (!m_tree.remove(log, false))
            leftOver();
    }
    for (const QString& path : madeFolders)
        last.append({path, false});
    std::stable_sort(last.begin(), last.end(), [](const auto& a, const auto& b) {
        return a.first.count(QLatin1Char('/')) > b.first.count(QLatin1Char('/'));
    });
    QSet<QString> done;
    for (const auto& [path, own] : last) {
        if (done.contains(path))
            continue;
        done.insert(path);
        if (own)
            removeFolder(path);
        else
            m_tree.remove(path, true);
    }
    m_tree.close();

    if (progress)
        progress->setResult(resultText());
    Prompter::instance().message(parent, caption(), QLatin1String(kUninstallComplete), Prompter::Icon::Information,
                                 QMessageBox::Ok, QMessageBox::Ok);
    return true;
}

desktop::Made Uninstaller::registrationMade() const
{
    desktop::Made made;
    const QString listMade = QStringLiteral("Desktop.ListMade");
    made.list = !present(listMade) || ini::profileInteger(text(listMade)) != 0;
    made.cache = ini::profileInteger(text(QStringLiteral("Desktop.CacheMade"))) != 0;
    // The group of defaults Setup added to a list that was there, after one
    // to three line ends.
    const int group = ini::profileInteger(text(QStringLiteral("Desktop.GroupAdded")));
    made.groupBreaks = group >= 1 && group <= 3 ? group - 1 : -1;
    // A list that is a link is edited where it leads, when it still leads
    // to the file Setup edited.
    const QString list = m_config + QStringLiteral("/mimeapps.list");
    const QString target = QFileInfo(list).canonicalFilePath();
    if (QFileInfo(list).isSymLink() && !target.isEmpty() && target == text(QStringLiteral("Desktop.ListFile")))
        made.listFile = target;
    // The mime database Setup's registration made goes, unless another
    // program's package has come since (then it is brought up to date); one
    // that was there stays, brought up to date.
    const QString databaseMade = QStringLiteral("Desktop.DatabaseMade");
    made.databaseKept = present(databaseMade) && ini::profileInteger(text(databaseMade)) == 0;
    if (ini::profileInteger(text(databaseMade)) == 1) {
        QStringList now = QDir(m_data + QStringLiteral("/mime/packages"))
                              .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        QStringList then = text(QStringLiteral("Desktop.Packages")).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        now.sort();
        then.sort();
        made.database = now == then;
    }
    return made;
}

QString Uninstaller::resultText() const
{
    // Whether something of the installation stayed; entries left alone
    // are not the user's files, and a log of no installation here removes
    // none.
    QString s = m_logKept ? QStringLiteral("The uninstall log %1 names no file or folder in the folder it is in: it is "
                                           "not the log of an installation there, and was left as it is.")
                                .arg(m_folder + QLatin1Char('/') + QFileInfo(m_log).fileName())
                          : SetupString(m_leftOver ? IDS_UNINSTALL_LEFT : IDS_UNINSTALL_DONE);
    if (!m_refused.isEmpty())
        s += QStringLiteral("\n\nThese entries of the uninstall log name something the installation did not make "
                            "and were left alone:\n")
            + ShortList(m_refused);
    return s;
}

} // namespace setup
