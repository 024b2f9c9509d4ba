#include "Engine.h"

#include "Desktop.h"
#include "Filecopy.h"
#include "Prompter.h"
#include "Shell.h"
#include "Strings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace {

// A message followed by the first few reasons of what went wrong.
QString withReasons(const QString& text, QStringList reasons)
{
    reasons.removeAll(QString());
    return reasons.isEmpty() ? text : text + QStringLiteral("\n\n") + ShortList(reasons);
}

// A path as a shell takes it: in single quotes unless it holds only
// characters that need none.
QString shellQuoted(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+,:@%=-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString q = path;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

} // namespace

Installer::Installer(const QString& setupFolder)
    : m_setupFolder(setupFolder), m_script(setupFolder + QLatin1Char('/') + QLatin1String(kScriptName))
{
    m_book.onFailure = [this](const QString& why) { logFailed(why); };
}

QString Installer::scriptText(const QString& section, const QString& k, int size) const
{
    return m_script.text(section, k, size);
}

int Installer::scriptInt(const QString& section, const QString& k, int def) const
{
    return m_script.integer(section, k, def);
}

bool Installer::LoadSetupScript()
{
    m_problems.clear();
    if (!m_script.read())
        return false;
    const QString info = QStringLiteral("Info"), opts = QStringLiteral("Options");
    m_name = scriptText(info, QStringLiteral("Name"), kNameSize);
    m_by = scriptText(info, QStringLiteral("By"), kNameSize);
    m_installFolder = shell::fromHome(scriptText(info, QStringLiteral("DefaultDir")));
    m_caption = scriptText(info, QStringLiteral("Caption"), kNameSize);
    m_spaceKB = scriptInt(info, QStringLiteral("SpaceKB"), 0);
    m_showIcons = scriptInt(opts, QStringLiteral("ShowStartMenu"), 1) != 0;
    m_showOptions = scriptInt(opts, QStringLiteral("ShowOptions"), 0) != 0;
    option[0] = option[1] = false;
    if (m_showOptions) {
        for (int i = 0; i < 2; ++i) {
            optionText[i] = scriptText(opts, EntryKey(i + 1, "Text"), kNameSize);
            option[i] = scriptInt(opts, EntryKey(i + 1, "Default"), 1) != 0;
        }
    }
    for (int i = 0; i < 2; ++i)
        optionMsg[i] = scriptText(opts, EntryKey(i + 1, "Msg"), kMessageSize);
    if (m_name.isEmpty() || m_installFolder.isEmpty() || m_caption.isEmpty() || m_spaceKB == 0)
        return false;
    if (m_showOptions && (optionText[0].isEmpty() || optionText[1].isEmpty()))
        return false;
    m_problems = m_script.check(m_setupFolder);
    return m_problems.isEmpty();
}

bool Installer::ExpandDirMacros(QString& path) const
{
    return m_script.expand(path, m_installFolder, option);
}

bool Installer::selected(int optionValue) const
{
    return Script::selected(optionValue, option);
}

void Installer::logFailed(const QString& why)
{
    QString text = SetupString(IDS_LOG_FAILED);
    if (!why.isEmpty())
        text += QStringLiteral("\n\n") + why;
    Prompter::instance().message(parent, m_caption, text, Prompter::Icon::Information, QMessageBox::Ok,
                                 QMessageBox::Ok);
}

int Installer::ask(const QString& text, int buttons)
{
    const auto b = QMessageBox::StandardButtons(buttons);
    Prompter::Icon icon = Prompter::Icon::Question;
    QMessageBox::StandardButton def = QMessageBox::Yes;
    if (b == QMessageBox::Ok)
        icon = Prompter::Icon::Information, def = QMessageBox::Ok;
    else if (b & QMessageBox::Abort)
        icon = Prompter::Icon::Warning, def = QMessageBox::Abort;
    else if (b & QMessageBox::Cancel)
        def = QMessageBox::Ok;
    return Prompter::instance().message(parent, m_caption, text, icon, b, def);
}

void Installer::pump()
{
    if (progress)
        progress->pump();
}

void Installer::marker(Row row, bool on)
{
    if (progress)
        progress->setMarker(row, on);
    pump();
}

void Installer::status(Row row, const char* text)
{
    if (progress)
        progress->setStatus(row, QLatin1String(text));
}

bool Installer::makeDirs(const QString& path, QStringList* made, QString* why)
{
    return m_tree.folder(path, made, why) >= 0;
}

bool Installer::CreateDirPath(const QString& path, bool log)
{
    QStringList made;
    if (!log)
        return makeDirs(path, &made);
    return createDirPaths({path}, nullptr);
}

bool Installer::createDirPaths(const QStringList& paths, QString* failed, QString* why)
{
    // The folders are recorded, in one write, before they are made, so that
    // none is left unknown to the log (one recorded that could not be made
    // counts as removed).
    QStringList missing;
    for (const QString& path : paths) {
        const QString clean = shell::cleanAbsolute(path);
        QStringList chain;
        for (QString dir = clean; !dir.isEmpty() && !QFileInfo::exists(dir) && !QFileInfo(dir).isSymLink();
             dir = QFileInfo(dir).path())
            chain.prepend(dir);
        for (const QString& dir : chain)
            if (!missing.contains(dir))
                missing << dir;
    }
    if (!m_book.entries(QStringLiteral("Directories"), missing))
        return false;
    for (const QString& path : paths) {
        QStringList made;
        const bool ok = makeDirs(path, &made, why);
        for (const QString& dir : made)
            m_made.append({dir, true});
        if (!ok) {
            if (failed)
                *failed = path;
            return false;
        }
    }
    return true;
}

bool FolderLock::take(int folder)
{
    release();
    const int fd = folder < 0 ? -1 : ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true; // a folder that cannot be opened fails the installation by itself
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    m_fd = fd;
    return true;
}

void FolderLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void Installer::takeBack()
{
    // Files, then folders, last first; the folders that hold the log go
    // after it.
    bool all = true;
    QStringList holdingLog;
    for (auto it = m_made.crbegin(); it != m_made.crend(); ++it) {
        if (it->second && shell::isInside(m_log, it->first)) {
            holdingLog << it->first;
            continue;
        }
        if (!m_tree.remove(it->first, it->second))
            all = false;
    }
    m_made.clear();
    // The log goes when it was this run's and names nothing that is left.
    if (all && m_book.made())
        m_tree.remove(m_log, false);
    for (const QString& dir : holdingLog)
        m_tree.remove(dir, true);
    m_book.close();
}

bool Installer::makeInstallFolders(const QStringList& dirs)
{
    QString failed, why;
    for (const QString& dir : dirs) {
        why = folderInTheWay(dir);
        if (!why.isEmpty()) {
            failed = dir;
            break;
        }
    }
    if (why.isEmpty() && createDirPaths(dirs, &failed, &why))
        return true;
    if (!m_book.failed())
        Prompter::instance().message(parent, m_caption, withReasons(SetupString(IDS_SUBDIR_FAILED, failed), {why}),
                                     Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
    return false;
}

bool Installer::PrepareDirectories()
{
    letGo();
    const QString typed = shell::cleanAbsolute(shell::fromHome(m_installFolder.trimmed()));
    if (typed.isEmpty() || typed == QLatin1String("/")) {
        Prompter::instance().message(parent, m_caption,
                                     QStringLiteral("Please enter the full path of a folder, beginning with \"/\"."),
                                     Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    // The folders of the home the installation writes into, the one that
    // holds the installation folder among them, are resolved once: Setup
    // installs below where their links lead.
    resolvePlaces(typed);
    const QString way = m_places.way.path;
    const QString folder = way.isEmpty()
        ? typed
        : shell::cleanAbsolute(way + QLatin1Char('/') + QFileInfo(typed).fileName());
    m_installFolder = folder;
    m_log = folder + QLatin1Char('/') + QLatin1String(kLogName);
    m_book.reset(m_log);
    m_made.clear();
    m_removable = false;
    m_registryProblems.clear();
    m_shortcutProblems.clear();
    m_shortcutNotes.clear();
    m_uninstaller.clear();
    m_uninstallEntry.clear();
    const QString unfit = unfitFolder();
    if (!unfit.isEmpty()) {
        Prompter::instance().message(parent, m_caption, unfit, Prompter::Icon::Warning, QMessageBox::Ok,
                                     QMessageBox::Ok);
        return false;
    }
    // Every path Setup writes must take what it writes there: anything else
    // (on the way to the installation folder too) is refused by name before
    // anything is made. (A folder of the script that cannot be made is
    // refused with string 2503 and the reason, once nothing is in the way
    // of the installation folder itself.)
    const auto refuse = [this](const QStringList& found) {
        Prompter::instance().message(
            parent, m_caption,
            RefusalText(found, QStringLiteral("Setup cannot write a file or a folder at these paths, or in the "
                                              "folders they should lead to. Please put them right or move them out "
                                              "of the way, choose another folder, or go Back and leave out the "
                                              "shortcuts.")),
            Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
        return true;
    };
    const auto inTheWayRefused = [this, &refuse] {
        const bool folderFree = unresolvedPlaces().isEmpty() && InTheWay(m_installFolder, true).isEmpty();
        for (const QString& dir : folderFree ? scriptFolders() : QStringList()) {
            const QString why = folderInTheWay(dir);
            if (!why.isEmpty()) {
                Prompter::instance().message(parent, m_caption,
                                             SetupString(IDS_SUBDIR_FAILED, dir) + QStringLiteral("\n\n") + why,
                                             Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
                return true;
            }
        }
        const QStringList found = pathsInTheWay();
        return !found.isEmpty() && refuse(found);
    };
    if (inTheWayRefused())
        return false;
    const auto refuseRunning = [this, &folder] {
        Prompter::instance().message(parent, m_caption,
                                     QStringLiteral("Another Setup, or the uninstaller, is running in the folder:\n\n"
                                                    "%1\n\nPlease wait until it has ended, then try again.")
                                         .arg(folder),
                                     Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
        return false;
    };
    bool ok = true;
    if (QFileInfo(folder).isDir()) {
        // Held from here on: what Setup makes in it goes where it was checked.
        QString why;
        const int fd = m_tree.folder(folder, nullptr, &why);
        if (fd < 0)
            return !refuse({why});
        if (!m_lock.take(fd))
            return refuseRunning();
        m_book.setFolder(fd);
        // What is there may have changed while the question was open.
        if (ask(SetupString(IDS_DIR_EXISTS, folder), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes
            || inTheWayRefused() || !m_book.open()) {
            letGo();
            return false;
        }
        // Installing over an installation: its log keeps what it holds.
        m_book.readLists();
        // The log names its product from the start, so that the uninstaller
        // takes whatever it records, even of a Setup killed right after.
        ok = m_book.write(QStringLiteral("Name"), m_name);
    } else {
        if (ask(SetupString(IDS_DIR_CREATE, folder), QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok
            || inTheWayRefused())
            return false;
        QStringList made;
        QString why;
        const bool madeAll = makeDirs(folder, &made, &why);
        const bool locked = madeAll && m_lock.take(m_tree.folder(folder));
        if (!madeAll || !locked) {
            for (auto it = made.crbegin(); it != made.crend(); ++it)
                m_tree.remove(*it, true);
            if (!madeAll)
                Prompter::instance().message(parent, m_caption, withReasons(SetupString(IDS_DIR_FAILED, folder), {why}),
                                             Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
            return madeAll ? refuseRunning() : false;
        }
        // The log as it is now that the folder is this Setup's: another
        // Setup may have installed into it while the question was open.
        m_book.setFolder(m_tree.folder(folder));
        m_book.readLists();
        // Recorded, with the product's name, in the log's first write.
        ok = m_book.entries(QStringLiteral("Directories"), made, {{QStringLiteral("Name"), LogValue(m_name)}});
        if (ok) {
            for (const QString& dir : made)
                m_made.append({dir, true});
        } else {
            for (auto it = made.crbegin(); it != made.crend(); ++it)
                m_tree.remove(*it, true);
        }
    }
    // The folders of the script are made with the installation, after the
    // uninstaller.
    if (ok)
        ok = m_book.writeTotal(QStringLiteral("Directories"));
    if (!ok) {
        // A refused Finish leaves nothing of this run.
        takeBack();
        letGo();
    }
    return ok;
}

bool Installer::CheckFreeSpace()
{
    marker(rowFreeSpace, true);
    const std::optional<uint64_t> free = shell::freeKilobytes(m_installFolder);
    marker(rowFreeSpace, false);
    if (!free || *free < static_cast<uint64_t>(std::max(m_spaceKB, 0))) {
        status(rowFreeSpace, kError);
        return ask(SetupString(IDS_NO_SPACE), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    status(rowFreeSpace, kDone);
    return true;
}

bool Installer::confirmCancel()
{
    QString question = scriptText(QStringLiteral("Messages"), QStringLiteral("CancelMsg"), kMessageSize);
    if (question.isEmpty())
        question = SetupString(IDS_CANCEL);
    if (ask(question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        return true;
    cancel = false;
    return false;
}

bool Installer::CopySetupFile(int n)
{
    const QString files = QStringLiteral("Files");
    if (!selected(scriptInt(files, EntryKey(n, "Option"), 0)))
        return true;
    const QString name = scriptText(files, EntryKey(n, "Name"));
    if (!IsSetupFileName(name))
        return false;
    const QString target = targetOf(n);
    if (target.isEmpty())
        return false; // nowhere to put it
    const QString folder = QFileInfo(target).path();
    const QString description = scriptText(files, EntryKey(n, "Description"), kNameSize);
    if (progress)
        progress->setText(description.isEmpty() ? name : description);
    const QString source = m_setupFolder + QLatin1Char('/') + name;
    // Cancel is taken between the blocks of a file too.
    const auto keepGoing = [this] {
        pump();
        return !cancel || !confirmCancel();
    };
    // The message with the system's reason, where there is one.
    const auto because = [](int id, const QString& file, const QString& reason) {
        QString text = SetupString(id, file);
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        return text;
    };

    // The file is looked at, copied and placed in its folder as it was
    // entered (the folders on the way are not looked at again).
    const QString targetName = QFileInfo(target).fileName();
    const QByteArray nameBytes = QFile::encodeName(targetName);
    for (;;) {
        QString message, why;
        bool replace = false;
        struct stat st;
        const int dir = m_tree.folder(folder, nullptr, &why);
        if (dir < 0) {
            // A folder that is not one (a link put there, say).
            message = because(IDS_CANNOT_ACCESS, name, why);
        } else if (::fstatat(dir, nameBytes.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                message = because(IDS_CANNOT_ACCESS, name,
                                  QStringLiteral("%1 cannot be examined: %2").arg(target, SystemReason(errno)));
        } else if (S_ISLNK(st.st_mode)) {
            message = because(IDS_CANNOT_ACCESS, name,
                              QStringLiteral("%1 is a symbolic link, which Setup does not write through.").arg(target));
        } else {
            const qint64 targetTime = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
            if (!IsRegularFile(source))
                message = SetupString(IDS_CANNOT_READ, name);
            else if (!S_ISREG(st.st_mode))
                message = because(IDS_CANNOT_ACCESS, name, KindInTheWay(target, st.st_mode, false));
            else if (::faccessat(dir, nameBytes.constData(), R_OK, 0) != 0)
                message = because(IDS_CANNOT_ACCESS, name, QStringLiteral("%1 cannot be read.").arg(target));
            else if (QFileInfo(source).lastModified().toMSecsSinceEpoch() < targetTime)
                return true; // the installed file is newer: it stays, not logged
            else
                replace = true;
        }
        if (message.isEmpty()) {
            PendingCopy copy;
            switch (copy.copy(source, dir, keepGoing)) {
            case PendingCopy::Result::Cancelled: return false;
            case PendingCopy::Result::SourceFailed: message = SetupString(IDS_CANNOT_READ, name); break;
            case PendingCopy::Result::TargetFailed: message = because(IDS_CANNOT_ACCESS, name, copy.error()); break;
            case PendingCopy::Result::Done: {
                // The log names the file before it is there.
                bool added = false;
                if (!m_book.entry(files, target, &added))
                    return false;
                if (copy.place(targetName, replace)) {
                    if (!replace)
                        m_made.append({target, false});
                    return true;
                }
                if (added && !m_book.unlogLast(files))
                    return false;
                message = because(IDS_CANNOT_ACCESS, name, copy.error());
                break;
            }
            }
        }
        const int answer = ask(message, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
        if (answer == QMessageBox::Retry)
            continue;
        return answer == QMessageBox::Ignore;
    }
}

bool Installer::WriteRegistryRoot(reg::Root root)
{
    const QString name = reg::rootName(root);
    bool ok = true;
    // The store's folder and file are checked and recorded once, before
    // the first value: a folder or a file Setup makes for it goes with the
    // installation; one that is in the way is not written through.
    bool storeChecked = false, storeFree = false;
    for (int n = 0; n <= 9; ++n) {
        const QString subKey = scriptText(name, EntryKey(n, "SubKey"));
        if (selected(scriptInt(QStringLiteral("Files"), EntryKey(n, "Option"), 0)) && !subKey.isEmpty()) {
            // A key is made only to hold a value: one made empty would be
            // recorded nowhere and outlive the installation.
            const QString value = scriptText(name, EntryKey(n, "Value"));
            QString data = scriptText(name, EntryKey(n, "Data"));
            if (!data.isEmpty() && ExpandDirMacros(data)) {
                if (!storeChecked) {
                    storeChecked = true;
                    const QList<Planned> paths = storePaths(root);
                    QString why = FirstInTheWay(paths);
                    // The store is written where its folder's name leads:
                    // still where it led when the wizard finished.
                    const QString store = reg::storeFolder();
                    if (why.isEmpty() && ResolvedPath(store) != m_places.store)
                        why = QStringLiteral("The settings folder %1 no longer leads to %2.").arg(store, m_places.store);
                    storeFree = why.isEmpty();
                    if (!storeFree) {
                        m_registryProblems << why;
                    } else {
                        const QString file = m_places.store + QLatin1Char('/') + reg::rootFileName(root);
                        const QString made = name + QStringLiteral(".FileMade");
                        LogWriter::Entries with;
                        if (!ExistsOrLink(file) && !(m_book.open() && m_book.writer().holds(made, QStringLiteral("1"))))
                            with.append({made, QStringLiteral("1")});
                        if (!m_book.entries(QStringLiteral("SettingsFolders"), MissingOf(paths), with))
                            return false;
                    }
                }
                if (!storeFree) {
                    ok = false;
                } else {
                    // Recorded before it is written; the value's name goes
                    // with its key, so that the uninstaller removes this
                    // value and nothing else.
                    bool added = false;
                    if (!m_book.entry(name, subKey, &added, value.isNull() ? QString(QLatin1String("")) : value))
                        return false;
                    bool written = false;
                    try {
                        reg::Registry r(root);
                        r.setWritesThroughLinks(false);
                        if (r.openKey(QLatin1Char('\\') + subKey, true)) {
                            r.writeString(value, data);
                            written = true;
                        }
                    } catch (const reg::RegistryError& e) {
                        m_registryProblems << QString::fromStdString(e.what());
                    }
                    if (!written) {
                        ok = false;
                        if (added && !m_book.unlogLast(name))
                            return false;
                    }
                }
            }
        }
        if (progress)
            progress->stepIt();
    }
    return m_book.writeTotal(name) && ok;
}

void Installer::WriteRegistry()
{
    if (progress)
        progress->setRange(30, 1);
    marker(rowRegistry, true);
    bool ok = true;
    for (reg::Root root : kRootsInOrder)
        if (!(ok = WriteRegistryRoot(root)))
            break;
    marker(rowRegistry, false);
    if (m_book.failed()) {
        status(rowRegistry, kError);
        return;
    }
    status(rowRegistry, ok ? kDone : kError);
    if (!ok)
        Prompter::instance().message(parent, m_caption,
                                     withReasons(SetupString(IDS_REGISTRY_FAILED), m_registryProblems),
                                     Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
}

QString Installer::linkIcon(const QString& target) const
{
    // The program's icon when the target's folder holds the program's theme.
    const QString icon = QFileInfo(target).path() + QStringLiteral("/icons/hicolor/256x256/apps/")
        + QLatin1String(desktop::kProgramIcon) + QStringLiteral(".png");
    return QFileInfo::exists(icon) ? icon : QString();
}

bool Installer::ExpandArguments(const QString& commandLine, QStringList* arguments) const
{
    arguments->clear();
    for (QString arg : QProcess::splitCommand(commandLine)) {
        if (!ExpandDirMacros(arg))
            return false;
        *arguments << arg;
    }
    return true;
}

bool Installer::CreateShellLink(const QString& linkFile, const QString& name, const QString& target,
                                const QString& workingFolder, const QStringList& arguments, QString* error)
{
    return shell::writeLink(linkFile, name, target, arguments, workingFolder, linkIcon(target), error);
}

bool Installer::registerDocuments()
{
    QString program = scriptText(QStringLiteral("Info"), QStringLiteral("Documents"));
    if (program.isEmpty())
        return true;
    if (!ExpandDirMacros(program))
        return false;
    desktop::Target t = registrationTarget(program);
    // Every path of the registration as it is now: made whole, or not at
    // all when something is in the way of one of them.
    const QList<Planned> paths = registrationPaths({});
    QStringList inWay;
    Obstacles obstacles;
    for (const Planned& p : paths) {
        const QString why = obstacles.inTheWay(p.path, p.folder);
        if (!why.isEmpty())
            inWay << why;
    }
    if (!inWay.isEmpty()) {
        m_shortcutProblems += inWay;
        return false;
    }
    // A list of default programs that is a link is edited where the link
    // led when the wizard finished; one that leads elsewhere now, or led
    // nowhere then, is left alone.
    QString note = m_places.listNote;
    const QString linked = m_places.config.path + QStringLiteral("/mimeapps.list");
    if (m_places.listLinked && QFileInfo(linked).canonicalFilePath() != m_places.list) {
        note = QStringLiteral("%1 no longer leads to %2.").arg(linked, m_places.list);
        t.configFolder.clear();
        t.listFile.clear();
    }
    // The folders the registration is going to make, parents first, its
    // files, and whether it makes the applications' cache, the mime
    // database and the list of default programs (or the group of defaults
    // in a list that was there), are recorded before they are made. A list
    // that was there keeps what it held.
    LogWriter::Entries with;
    const auto madeHere = [&](const QString& made, const QString& file) {
        if (!ExistsOrLink(file)) {
            if (!m_book.writer().holds(made, QStringLiteral("1")))
                with.append({made, QStringLiteral("1")});
        } else if (!m_book.writer().contains(made)) {
            with.append({made, QStringLiteral("0")});
        }
    };
    if (!m_book.open())
        return false;
    madeHere(QStringLiteral("Desktop.CacheMade"), t.dataFolder + QStringLiteral("/applications/mimeinfo.cache"));
    if (!t.configFolder.isEmpty()) {
        const QString list = m_places.list; // (where the link leads, when it is one)
        madeHere(QStringLiteral("Desktop.ListMade"), list);
        const QString listKey = QStringLiteral("Desktop.ListFile");
        if (!t.listFile.isEmpty() && !m_book.writer().holds(listKey, LogValue(list)))
            with.append({listKey, LogValue(list)});
        const QString groupKey = QStringLiteral("Desktop.GroupAdded");
        const std::optional<QByteArray> text = ReadRegularFile(list, qint64(1) << 24);
        const int breaks = text ? desktop::DefaultsGroupBreaks(*text) : -1;
        if (breaks >= 0 && !m_book.writer().contains(groupKey))
            with.append({groupKey, QString::number(breaks + 1)});
    }
    const QStringList files = desktop::RegistrationFiles(t);
    // The mime database is the registration's when there was none (no
    // type folder, and not the cache the desktop reads; a stray file of the
    // database is none): the packages of other programs there then are
    // recorded with it. One that was there is given back brought up to
    // date, never taken away.
    const QString mime = t.dataFolder + QStringLiteral("/mime");
    const QString databaseKey = QStringLiteral("Desktop.DatabaseMade");
    if (!m_book.writer().contains(databaseKey)) {
        QStringList types = QDir(mime).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        types.removeAll(QStringLiteral("packages"));
        const bool database = !types.isEmpty() || ExistsOrLink(mime + QStringLiteral("/mime.cache"));
        with.append({databaseKey, database ? QStringLiteral("0") : QStringLiteral("1")});
        if (!database) {
            const QString ours = QFileInfo(files.constFirst()).fileName();
            QStringList others = QDir(mime + QStringLiteral("/packages"))
                                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            others.removeAll(ours);
            with.append({QStringLiteral("Desktop.Packages"), LogValue(others.join(QLatin1Char('/')))});
        }
    }
    if (!m_book.entries(QStringLiteral("DesktopFolders"), MissingOf(paths))
        || !m_book.entries(QStringLiteral("Desktop"), files, with))
        return false;
    const desktop::Outcome outcome = desktop::Install(t);
    m_shortcutProblems += outcome.problems;
    if (!note.isEmpty())
        m_shortcutNotes << note;
    return outcome.problems.isEmpty();
}

bool Installer::makeGroup(QString* group)
{
    group->clear();
    const QString data = shell::cleanAbsolute(m_places.data.path);
    const QString g = groupFolder();
    if (g.isEmpty())
        return true;
    Plan plan;
    plan.add(m_places.data, data);
    plan.add(g, true, data);
    const QString why = FirstInTheWay(plan.paths);
    if (!why.isEmpty()) {
        m_shortcutProblems << why; // nothing is written into it
        return true;
    }
    // Recorded before they are made: the folders made on the way to the
    // group are the desktop's, the group is recorded as such, with whether
    // Setup makes it. A group made here goes with the installation, however
    // many of its entries are still in it then; one that was there stays.
    const bool groupThere = ExistsOrLink(g);
    if (!m_book.open())
        return false;
    const QString folderKey = QStringLiteral("StartMenu.Folder"), madeKey = QStringLiteral("StartMenu.FolderMade");
    const bool hadFolder = m_book.writer().holds(folderKey, LogValue(g));
    LogWriter::Entries with{{folderKey, LogValue(g)}};
    if (!groupThere)
        with.append({madeKey, QStringLiteral("1")});
    else if (!m_book.writer().contains(madeKey))
        with.append({madeKey, QStringLiteral("0")});
    QStringList missing = MissingOf(plan.paths);
    missing.removeOne(g);
    if (!m_book.entries(QStringLiteral("DesktopFolders"), missing, with))
        return false;
    QStringList made;
    QString reason;
    const bool ok = makeDirs(g, &made, &reason);
    for (const QString& dir : made)
        m_made.append({dir, true});
    if (ok) {
        *group = g;
        return true;
    }
    m_shortcutProblems << QStringLiteral("The folder %1 cannot be made: %2").arg(g, reason);
    // The log names no group this run did not make.
    if (!hadFolder && !m_book.writer().rewrite({}, [&](const QString& k) {
            return k.compare(folderKey, Qt::CaseInsensitive) == 0
                || (!groupThere && k.compare(madeKey, Qt::CaseInsensitive) == 0);
        }))
        return m_book.fail();
    return true;
}

bool Installer::makeMenuEntry(const QString& group, int n)
{
    const QString menu = QStringLiteral("StartMenu");
    const QString name = scriptText(menu, EntryKey(n, "Name"), kNameSize);
    QString link = scriptText(menu, EntryKey(n, "Link"));
    const QString cmd = scriptText(menu, EntryKey(n, "CmdLine"));
    QStringList args;
    if (progress)
        progress->setText(name);
    const QString file = group + QLatin1Char('/') + name + QLatin1String(shell::kLinkSuffix);
    if (!shell::isPlainName(name) || !ExpandDirMacros(link) || !ExpandArguments(cmd, &args))
        return false;
    const QString why = InTheWay(file, false);
    if (!why.isEmpty()) {
        m_shortcutProblems << why;
        return false;
    }
    const bool existed = ExistsOrLink(file);
    bool added = false;
    if (!m_book.entry(menu, file, &added))
        return false;
    QString error;
    if (CreateShellLink(file, name, link, QString(), args, &error)) {
        if (!existed)
            m_made.append({file, false});
        return true;
    }
    m_shortcutProblems << QStringLiteral("%1 cannot be written: %2").arg(file, error);
    if (added)
        m_book.unlogLast(menu);
    return false;
}

void Installer::placeUninstallEntry(const QString& uninstaller)
{
    const QFileInfo fi(uninstaller);
    if (fi.isSymLink() || !fi.isFile() || !m_book.holds(QStringLiteral("Files"), uninstaller))
        return;
    m_uninstaller = uninstaller;
    // Its menu entry: the one that starts it.
    const QString menu = QStringLiteral("StartMenu");
    const int total = std::clamp(scriptInt(menu, QStringLiteral("Total"), 0), 0, kMaxShortcuts);
    int entry = -1;
    for (int n = 0; n < total && entry < 0; ++n) {
        QString link = scriptText(menu, EntryKey(n, "Link"));
        if (selected(scriptInt(menu, EntryKey(n, "Option"), 0)) && ExpandDirMacros(link)
            && shell::cleanAbsolute(link) == shell::cleanAbsolute(uninstaller))
            entry = n;
    }
    if (entry < 0 || !groupWanted()) {
        m_removable = true; // as removable as the choices make it
        return;
    }
    QString group;
    if (makeGroup(&group) && !group.isEmpty() && makeMenuEntry(group, entry)) {
        m_removable = true;
        m_uninstallEntry = scriptText(menu, EntryKey(entry, "Name"), kNameSize);
    }
}

void Installer::CreateShortcuts()
{
    const QString menu = QStringLiteral("StartMenu");
    bool ok = true;
    const int total = std::clamp(scriptInt(menu, QStringLiteral("Total"), 0), 0, kMaxShortcuts);
    const int steps = total + (desktopIcon ? 1 : 0);
    const bool links = (startMenu || desktopIcon) && steps >= 1;
    const auto stopped = [this] {
        marker(rowShortcuts, false);
        status(rowShortcuts, kError);
    };
    if (links) {
        if (progress)
            progress->setRange(steps * 10, 10);
        marker(rowShortcuts, true);
        if (groupWanted()) {
            QString group;
            if (!makeGroup(&group))
                return stopped();
            if (group.isEmpty())
                ok = false; // its entries are not made either
            if (!group.isEmpty()) {
                for (int n = 0; n < total; ++n) {
                    if (selected(scriptInt(menu, EntryKey(n, "Option"), 0)) && !makeMenuEntry(group, n)) {
                        if (m_book.failed())
                            return stopped();
                        ok = false;
                    }
                    if (progress)
                        progress->stepIt();
                    pump();
                }
            }
        }
        if (desktopIcon) {
            // A desktop without its folder shows no icons: nothing to make.
            const QString desk = desktopFolder();
            if (!desk.isEmpty() && selected(scriptInt(menu, QStringLiteral("0.Option"), 0))) {
                const QString name = scriptText(menu, QStringLiteral("0.Name"), kNameSize);
                QString link = scriptText(menu, QStringLiteral("0.Link"));
                const QString cmd = scriptText(menu, QStringLiteral("0.CmdLine"));
                QStringList args;
                const QString file = desk + QLatin1Char('/') + name + QLatin1String(shell::kLinkSuffix);
                const QString icon = QStringLiteral("DesktopIcon");
                const QString why = InTheWay(file, false);
                if (!why.isEmpty()) {
                    ok = false;
                    m_shortcutProblems << why;
                } else if (shell::isPlainName(name) && ExpandDirMacros(link) && ExpandArguments(cmd, &args)) {
                    // Recorded before it is made; taken back when it is not.
                    const bool had = m_book.open() && m_book.writer().holds(icon, LogValue(file));
                    if (!m_book.write(icon, file))
                        return stopped();
                    QString error;
                    if (!CreateShellLink(file, name, link, QString(), args, &error)) {
                        ok = false;
                        m_shortcutProblems << QStringLiteral("%1 cannot be written: %2").arg(file, error);
                        if (!had && !m_book.writer().rewrite({}, [&icon](const QString& k) {
                                return k.compare(icon, Qt::CaseInsensitive) == 0;
                            })) {
                            m_book.fail();
                            return stopped();
                        }
                    }
                } else {
                    ok = false;
                }
            }
            if (progress)
                progress->stepIt();
        }
        if (!m_book.writeTotal(menu))
            return stopped();
    }
    // The product's documents open with it from the file manager.
    if (!registerDocuments()) {
        if (m_book.failed()) {
            if (links)
                stopped();
            return;
        }
        ok = false;
    }
    if (links) {
        marker(rowShortcuts, false);
        status(rowShortcuts, ok ? kDone : kError);
    }
    if (!ok)
        Prompter::instance().message(parent, m_caption,
                                     withReasons(SetupString(IDS_SHORTCUTS_FAILED), m_shortcutProblems + m_shortcutNotes),
                                     Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
    else if (!m_shortcutNotes.isEmpty())
        Prompter::instance().message(parent, m_caption,
                                     withReasons(QStringLiteral("%1 was not made the default program of its documents: "
                                                                "Setup leaves the list of default programs as it is.")
                                                     .arg(m_name),
                                                 m_shortcutNotes),
                                     Prompter::Icon::Information, QMessageBox::Ok, QMessageBox::Ok);
}

bool RunAndWait(const QString& program, const QString& arguments)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(QProcess::splitCommand(arguments));
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });
    p.start();
    if (!p.waitForStarted())
        return false;
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    return true;
}

bool Installer::RunInstall()
{
    const QString info = QStringLiteral("Info");
    // A stop before the uninstaller is in place takes back what this run
    // made; from then on the installation stays for the uninstaller.
    const auto stop = [this] {
        if (!m_removable)
            takeBack();
        letGo();
        return false;
    };
    bool logged = m_book.write(QStringLiteral("Name"), m_name);
    QString run = scriptText(info, QStringLiteral("UnInstallRun"));
    if (logged && !run.isEmpty() && ExpandDirMacros(run))
        logged = m_book.write(QStringLiteral("Run"), run);
    QString cmd = scriptText(info, QStringLiteral("UnInstallCmd"));
    if (logged && !cmd.isEmpty() && ExpandDirMacros(cmd))
        logged = m_book.write(QStringLiteral("Cmd"), cmd);
    if (!logged) {
        if (!m_book.failed()) // no log to write to
            Prompter::instance().message(parent, m_caption, SetupString(IDS_LOG_FAILED), Prompter::Icon::Information,
                                         QMessageBox::Ok, QMessageBox::Ok);
        return stop();
    }
    cancel = false;
    if (!CheckFreeSpace())
        return stop();

    const QString files = QStringLiteral("Files");
    const int total = std::clamp(scriptInt(files, QStringLiteral("Total"), 0), 0, kMaxFiles);
    if (progress)
        progress->setRange(total * 10, 10);
    marker(rowFiles, true);
    // The entries the copy can add are set aside in the log, so that each
    // file is appended to it.
    int selectedFiles = 0;
    for (int n = 0; n < total; ++n)
        if (selected(scriptInt(files, EntryKey(n, "Option"), 0)))
            ++selectedFiles;
    bool all = m_book.reserve(files, selectedFiles);
    // The uninstaller first, in its folder, then its menu entry; then the
    // folders of the script and the other files.
    const int uninstaller = uninstallerEntry();
    QList<int> order;
    if (uninstaller >= 0)
        order << uninstaller;
    for (int n = 0; n < total; ++n)
        if (n != uninstaller)
            order << n;
    bool foldersMade = false;
    for (const int n : order) {
        if (!all)
            break;
        if (n != uninstaller && !foldersMade) {
            foldersMade = true;
            if (!(all = makeInstallFolders(scriptFolders())))
                break;
        }
        pump();
        if (cancel && confirmCancel()) {
            all = false;
            break;
        }
        if (n == uninstaller) {
            const QString target = targetOf(n);
            if (!target.isEmpty() && !(all = makeInstallFolders({QFileInfo(target).path()})))
                break;
        }
        if (!CopySetupFile(n)) {
            all = false;
            break;
        }
        if (n == uninstaller) {
            placeUninstallEntry(targetOf(n));
            if (m_book.failed()) {
                all = false;
                break;
            }
        }
        if (progress)
            progress->stepIt();
    }
    if (all && !foldersMade)
        all = makeInstallFolders(scriptFolders());
    if (!m_book.failed() && !m_book.writeTotal(files))
        all = false;
    marker(rowFiles, false);

    bool ok = false;
    if (all) {
        status(rowFiles, kDone);
        WriteRegistry();
        if (!m_book.failed())
            CreateShortcuts();
        ok = !m_book.failed();
    } else {
        status(rowFiles, kError);
    }
    // Setup cannot go on without its log; what was stopped after the copy
    // stays as the log records it.
    if (m_book.failed()) {
        if (!all)
            return stop();
        letGo();
        return false;
    }

    if (progress)
        progress->setText(QString());
    marker(rowExternal, true);
    QString must = scriptText(info, QStringLiteral("MustRun"));
    if (!must.isEmpty()) {
        QString mustCmd = scriptText(info, QStringLiteral("MustCmd"));
        const bool started =
            ExpandDirMacros(must) && (mustCmd.isEmpty() || ExpandDirMacros(mustCmd)) && RunAndWait(must, mustCmd);
        status(rowExternal, started ? kDone : kError);
        ok = ok && started;
    } else {
        status(rowExternal, kDone);
    }
    marker(rowExternal, false);
    if (!all)
        return stop();
    letGo();
    return ok;
}

void Installer::letGo()
{
    m_lock.release();
    m_tree.close();
}

void Installer::ShowResult(bool success)
{
    if (!success) {
        Prompter::instance().message(parent, m_caption, SetupString(IDS_INSTALL_FAILED), Prompter::Icon::Warning,
                                     QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // How to remove the installation: its menu entry, or the command that
    // starts the uninstaller.
    QString text = SetupString(IDS_INSTALLED, m_uninstallEntry);
    if (m_uninstallEntry.isEmpty()) {
        text = SetupString(IDS_INSTALLED).section(QStringLiteral("\n\n"), 0, 0);
        if (!m_uninstaller.isEmpty())
            text += QStringLiteral("\n\nTo remove the application from your computer, should you ever need to, "
                                   "run:\n\n")
                + shellQuoted(m_uninstaller) + QLatin1Char(' ') + shellQuoted(m_log);
    }
    Prompter::instance().message(parent, m_caption, text, Prompter::Icon::Information, QMessageBox::Ok,
                                 QMessageBox::Ok);
    QString run = scriptText(QStringLiteral("Info"), QStringLiteral("OptRun"));
    const QString question = scriptText(QStringLiteral("Messages"), QStringLiteral("RunMsg"), kMessageSize);
    if (run.isEmpty() || question.isEmpty())
        return;
    if (ask(question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QString cmd = scriptText(QStringLiteral("Info"), QStringLiteral("OptCmd"));
    if (ExpandDirMacros(run) && (cmd.isEmpty() || ExpandDirMacros(cmd)))
        RunAndWait(run, cmd);
}

} // namespace setup
