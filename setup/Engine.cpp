#include "Engine.h"

#include "Desktop.h"
#include "Filecopy.h"
#include "Inifile.h"
#include "Prompter.h"
#include "Shell.h"
#include "Strings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace {

constexpr int kNameSize = 50;
constexpr int kMessageSize = 255;
constexpr int kMaxMacroDepth = 16;
constexpr int kMaxFiles = 10000;
constexpr int kMaxShortcuts = 100;
// A setup script is a page of text; anything much larger is not one.
constexpr qint64 kMaxScriptBytes = 16 * 1024 * 1024;
// How many entries a listing in a message shows, and their length.
constexpr int kShownProblems = 10;
constexpr int kShownProblemLength = 160;
// Stands for the installation folder while the script is checked, before
// the user has chosen it.
constexpr char kCheckFolder[] = "/installation-folder";

const char* const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
const char* const kSections[] = {"Info",  "Options",           "Messages",          "Directories",       "Files",
                                 "StartMenu", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
// The numbered lists of the uninstall log.
const char* const kLogLists[] = {"Directories",        "Files",     "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                 "HKEY_LOCAL_MACHINE", "StartMenu", "Desktop",           "DesktopFolders",
                                 "SettingsFolders"};
const reg::Root kRootsInOrder[] = {reg::Root::ClassesRoot, reg::Root::CurrentUser, reg::Root::LocalMachine};

// A file of the setup folder: plain names joined by "/".
bool isSetupFileName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QString& part : name.split(QLatin1Char('/')))
        if (!shell::isPlainName(part))
            return false;
    return true;
}

// The name a file of the setup folder is installed under.
QString installedName(const QString& name)
{
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

// Whether the folder `dir` (made or still to be made) lies inside `folder`
// once the symbolic links of what exists of it are followed.
bool folderStaysInside(const QString& dir, const QString& folder)
{
    QString p = shell::cleanAbsolute(dir);
    if (p.isEmpty() || !shell::isInside(p, folder))
        return false;
    while (!QFileInfo::exists(p) && p != QLatin1String("/"))
        p = QFileInfo(p).path();
    const QString realPath = QFileInfo(p).canonicalFilePath();
    const QString realFolder = QFileInfo(shell::cleanAbsolute(folder)).canonicalFilePath();
    return !realPath.isEmpty() && !realFolder.isEmpty() && shell::isInside(realPath, realFolder);
}

QString key(int n, const char* field)
{
    return QStringLiteral("%1.%2").arg(n).arg(QLatin1String(field));
}

QString systemReason(int e)
{
    return QString::fromLocal8Bit(strerror(e));
}

// Why Setup cannot write a file (or, with `folder`, make or enter a folder)
// at `path`: a symbolic link is there, or something of the other kind;
// empty when nothing is there or what is there is of that kind.
QString inTheWay(const QString& path, bool folder)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return QStringLiteral("%1 cannot be examined: %2").arg(path, systemReason(errno));
    }
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 is a symbolic link.").arg(path);
    if (folder)
        return S_ISDIR(st.st_mode) ? QString() : QStringLiteral("%1 is not a folder.").arg(path);
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is a folder, not a file.").arg(path);
    return S_ISREG(st.st_mode) ? QString() : QStringLiteral("%1 is not a regular file.").arg(path);
}

bool existsOrLink(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The folder below which Setup plans the folders on the way to `path`: the
// home when `path` lies inside it (the folders Setup makes there are its
// own), else the folder that holds `path`.
QString homeBase(const QString& path)
{
    const QString home = shell::cleanAbsolute(QDir::homePath());
    if (!home.isEmpty() && home != QLatin1String("/") && path != home && shell::isInside(path, home))
        return home;
    return QFileInfo(path).path();
}

// The paths an installation writes, each once, parents before children.
class Plan {
public:
    // `path`, and before it the folders on the way to it below `base`.
    void add(const QString& path, bool folder, const QString& base)
    {
        const QString p = shell::cleanAbsolute(path), b = shell::cleanAbsolute(base);
        if (p.isEmpty())
            return;
        QStringList chain;
        if (!b.isEmpty() && p != b && shell::isInside(p, b))
            for (QString dir = QFileInfo(p).path(); dir != b && dir != QLatin1String("/"); dir = QFileInfo(dir).path())
                chain.prepend(dir);
        for (const QString& dir : chain)
            put(dir, true);
        put(p, folder);
    }
    void add(const QList<Installer::Planned>& more)
    {
        for (const Installer::Planned& p : more)
            put(p.path, p.folder);
    }
    QList<Installer::Planned> paths;

private:
    void put(const QString& p, bool folder)
    {
        if (m_seen.contains(p))
            return;
        m_seen.insert(p);
        paths.append({p, folder});
    }
    QSet<QString> m_seen;
};

// The folders of `paths` that are not there yet, parents first.
QStringList missingOf(const QList<Installer::Planned>& paths)
{
    QStringList missing;
    for (const Installer::Planned& p : paths)
        if (p.folder && !existsOrLink(p.path))
            missing << p.path;
    return missing;
}

// The first sentence of `paths` that says something else is in the way.
QString firstInTheWay(const QList<Installer::Planned>& paths)
{
    for (const Installer::Planned& p : paths) {
        const QString why = inTheWay(p.path, p.folder);
        if (!why.isEmpty())
            return why;
    }
    return {};
}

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

QString ShortList(const QStringList& items)
{
    QStringList shown;
    for (qsizetype i = 0; i < std::min<qsizetype>(items.size(), kShownProblems); ++i) {
        QString p = items[i];
        if (p.size() > kShownProblemLength)
            p = p.left(kShownProblemLength - 3) + QStringLiteral("...");
        shown << p;
    }
    if (items.size() > kShownProblems)
        shown << QStringLiteral("... and %1 more.").arg(items.size() - kShownProblems);
    return shown.join(QLatin1Char('\n'));
}

QString RefusalText(const QStringList& problems, const QString& closing)
{
    if (problems.isEmpty())
        return closing;
    return ShortList(problems) + QStringLiteral("\n\n") + closing;
}

Installer::Installer(const QString& setupFolder)
    : m_setupFolder(setupFolder), m_script(setupFolder + QLatin1Char('/') + QLatin1String(kScriptName))
{
}

const QString* Installer::scriptValue(const QString& section, const QString& k) const
{
    const auto s = m_values.constFind(section.toCaseFolded());
    if (s == m_values.constEnd())
        return nullptr;
    const auto v = s->constFind(k.toCaseFolded());
    return v == s->constEnd() ? nullptr : &*v;
}

QString Installer::scriptText(const QString& section, const QString& k, int size) const
{
    const QString* v = scriptValue(section, k);
    return v ? v->left(size - 1) : QString();
}

int Installer::scriptInt(const QString& section, const QString& k, int def) const
{
    const QString* v = scriptValue(section, k);
    return v ? ini::profileInteger(*v) : def;
}

bool Installer::readScript()
{
    m_values.clear();
    const QFileInfo fi(m_script);
    if (!IsRegularFile(m_script) || fi.size() > kMaxScriptBytes)
        return false;
    const ini::IniFile file(m_script);
    for (const char* section : kSections)
        m_values.insert(QString::fromLatin1(section).toCaseFolded(), file.readSectionValues(QLatin1String(section)));
    return true;
}

bool Installer::LoadSetupScript()
{
    m_problems.clear();
    if (!readScript())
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
            optionText[i] = scriptText(opts, key(i + 1, "Text"), kNameSize);
            option[i] = scriptInt(opts, key(i + 1, "Default"), 1) != 0;
        }
    }
    for (int i = 0; i < 2; ++i)
        optionMsg[i] = scriptText(opts, key(i + 1, "Msg"), kMessageSize);
    if (m_name.isEmpty() || m_installFolder.isEmpty() || m_caption.isEmpty() || m_spaceKB == 0)
        return false;
    if (m_showOptions && (optionText[0].isEmpty() || optionText[1].isEmpty()))
        return false;
    checkScript();
    return m_problems.isEmpty();
}

void Installer::checkScript()
{
    auto fault = [this](const QString& text) { m_problems << text; };
    auto tooLong = [&](const QString& section, const QString& k, int size) {
        const QString* found = scriptValue(section, k);
        const QString v = found ? *found : QString();
        if (v.size() >= size)
            fault(QStringLiteral("The value of %1 in [%2] is longer than %3 characters.").arg(k, section).arg(size - 1));
        return v.left(size - 1);
    };
    const QString info = QStringLiteral("Info");
    for (const char* k : {"Name", "By", "Caption"})
        tooLong(info, QLatin1String(k), kNameSize);
    for (const char* k : {"DefaultDir", "UnInstallRun", "UnInstallCmd", "MustRun", "MustCmd", "OptRun", "OptCmd"})
        tooLong(info, QLatin1String(k), kPathSize);
    const QString readme = tooLong(info, QStringLiteral("ReadMeFile"), kPathSize);
    if (!readme.isEmpty() && !shell::isPlainName(readme))
        fault(QStringLiteral("The readme file \"%1\" is not a plain file name.").arg(readme));
    else if (!readme.isEmpty() && IsSpecialFile(m_setupFolder + QLatin1Char('/') + readme))
        fault(QStringLiteral("The readme file \"%1\" is not a regular file.").arg(readme));
    for (const char* k : {"WelcomeMsg", "StartMenuMsg", "OptionsMsg", "DestDirMsg", "CancelMsg", "RunMsg"})
        tooLong(QStringLiteral("Messages"), QLatin1String(k), kMessageSize);
    for (int i = 1; i <= 2; ++i) {
        tooLong(QStringLiteral("Options"), key(i, "Text"), kNameSize);
        tooLong(QStringLiteral("Options"), key(i, "Msg"), kMessageSize);
    }

    // Every folder the script names must lie inside the installation folder,
    // whatever the options; checked against a stand-in for the folder.
    Installer probe(*this);
    probe.option[0] = probe.option[1] = true;
    auto insideFolder = [&](const QString& path) {
        QString p = path;
        return probe.expand(p, QLatin1String(kCheckFolder), 0) && shell::isInside(p, QLatin1String(kCheckFolder))
            && !shell::cleanAbsolute(p).isEmpty();
    };
    const QString dirs = QStringLiteral("Directories");
    for (int n = kFirstFolder; n <= kLastFolder; ++n) {
        const QString v = tooLong(dirs, QString::number(n), kPathSize);
        if (!v.isEmpty() && !insideFolder(v))
            fault(QStringLiteral("The folder %1 (\"%2\") does not lie inside the installation folder.").arg(n).arg(v));
    }

    const QString files = QStringLiteral("Files");
    const int total = scriptInt(files, QStringLiteral("Total"), 0);
    if (total < 0 || total > kMaxFiles)
        fault(QStringLiteral("The number of files (%1) is out of range.").arg(total));
    for (int n = 0; n < std::clamp(total, 0, kMaxFiles); ++n) {
        const int opt = scriptInt(files, key(n, "Option"), 0);
        const QString name = tooLong(files, key(n, "Name"), kPathSize);
        tooLong(files, key(n, "Description"), kNameSize);
        if (name.isEmpty()) {
            fault(QStringLiteral("File %1 has no name.").arg(n));
            continue;
        }
        if (!isSetupFileName(name)) {
            fault(QStringLiteral("File %1 has the name \"%2\", which does not name a file inside the setup folder.")
                      .arg(n)
                      .arg(name));
            continue;
        }
        if (IsSpecialFile(m_setupFolder + QLatin1Char('/') + name)) {
            fault(QStringLiteral("The file %1 of the setup folder is not a regular file.").arg(name));
            continue;
        }
        const int dest = scriptInt(files, key(n, "Destination"), 0);
        if (dest == 1 || dest == 2) {
            fault(QStringLiteral("The file %1 goes into the Windows or System folder, which this system does not have.")
                      .arg(name));
        } else if (dest < 0 || dest > 99) {
            fault(QStringLiteral("The file %1 names the folder %2, which does not exist.").arg(name).arg(dest));
        } else if ((dest == 3 && opt != 1) || (dest == 4 && opt != 2)) {
            fault(QStringLiteral("The file %1 goes into the folder of option %2 without belonging to that option.")
                      .arg(name)
                      .arg(dest - 2));
        } else if (dest != 0) {
            const QString folder = scriptText(dirs, QString::number(dest));
            if (folder.isEmpty() || !insideFolder(folder))
                fault(QStringLiteral("The file %1 goes into the folder %2, which does not lie inside the installation "
                                     "folder.")
                          .arg(name)
                          .arg(dest));
        }
    }

    for (const char* root : kRoots) {
        for (int n = 0; n <= 9; ++n)
            for (const char* field : {"SubKey", "Value", "Data"})
                tooLong(QLatin1String(root), key(n, field), kPathSize);
    }

    const QString menu = QStringLiteral("StartMenu");
    const QString group = tooLong(menu, QStringLiteral("Folder"), kPathSize);
    if (!group.isEmpty() && !shell::isPlainName(group))
        fault(QStringLiteral("The program group \"%1\" is not a plain folder name.").arg(group));
    const int links = scriptInt(menu, QStringLiteral("Total"), 0);
    if (links < 0 || links > kMaxShortcuts)
        fault(QStringLiteral("The number of shortcuts (%1) is out of range.").arg(links));
    for (int n = 0; n < std::clamp(links, 0, kMaxShortcuts); ++n) {
        const QString name = tooLong(menu, key(n, "Name"), kNameSize);
        tooLong(menu, key(n, "Link"), kPathSize);
        tooLong(menu, key(n, "CmdLine"), kPathSize);
        if (!shell::isPlainName(name))
            fault(QStringLiteral("Shortcut %1 has the name \"%2\", which is not a plain file name.").arg(n).arg(name));
    }
    // The program that opens the product's documents is one of the
    // installation's.
    const QString documents = tooLong(info, QStringLiteral("Documents"), kPathSize);
    const QString standIn = QLatin1String(kCheckFolder);
    QString program = documents;
    if (!documents.isEmpty()
        && (!probe.expand(program, standIn, 0) || !shell::isInside(program, standIn)
            || shell::cleanAbsolute(program) == standIn))
        fault(QStringLiteral("The program of the documents (\"%1\") does not lie inside the installation folder.")
                  .arg(documents));
}

static_assert(kMaxPathBytes == PATH_MAX - 1);

bool FitsPathLimit(const QString& path)
{
    return QFile::encodeName(path).size() <= kMaxPathBytes;
}

bool Installer::ExpandDirMacros(QString& path) const
{
    QString p = path;
    if (!expand(p, m_installFolder, 0) || !FitsPathLimit(p))
        return false;
    path = p;
    return true;
}

bool Installer::expand(QString& path, const QString& installFolder, int depth) const
{
    const qsizetype hash = path.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return FitsPathLimit(path);
    if (depth >= kMaxMacroDepth || hash + 2 >= path.size() || !path[hash + 1].isDigit() || !path[hash + 2].isDigit())
        return false;
    const int n = path.mid(hash + 1, 2).toInt();
    QString folder;
    switch (n) {
    case 0: {
        // The installation folder is the user's text, not the script's: a
        // number sign in it starts no macro, only the text after it is
        // expanded further.
        QString rest = path.mid(hash + 3);
        if (!expand(rest, installFolder, depth + 1))
            return false;
        const QString result = path.left(hash) + installFolder + rest;
        if (!FitsPathLimit(result))
            return false;
        path = result;
        return true;
    }
    case 1:
    case 2: return false; // no Windows or System folder here
    case 3:
    case 4:
        if (!option[n - 3])
            return false;
        [[fallthrough]];
    default: folder = scriptText(QStringLiteral("Directories"), QString::number(n)); break;
    }
    QString result = path.left(hash) + folder + path.mid(hash + 3);
    if (!expand(result, installFolder, depth + 1))
        return false;
    path = result;
    return true;
}

bool Installer::selected(int optionValue) const
{
    return optionValue == 0 || (optionValue == 1 && option[0]) || (optionValue == 2 && option[1]);
}

QString LogValue(const QString& value)
{
    // A value read back loses its outer blanks and one pair of quotes
    // around it; a pair of quotes of its own keeps them.
    const bool outerBlank = !value.isEmpty()
        && (value.front() == QLatin1Char(' ') || value.front() == QLatin1Char('\t') || value.back() == QLatin1Char(' ')
            || value.back() == QLatin1Char('\t'));
    const bool quoted = value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
        && value.back() == value.front();
    if (outerBlank || quoted)
        return QLatin1Char('"') + value + QLatin1Char('"');
    // An empty value is recorded as such (a null one would remove the key).
    return value.isNull() ? QString(QLatin1String("")) : value;
}

bool Installer::openLog()
{
    if (m_log.isEmpty())
        return false;
    if (m_logWriter.isOpen() && m_logWriter.path() == m_log)
        return true;
    return m_logWriter.open(m_log) || logFailed();
}

bool Installer::logFailed(const QString& why)
{
    if (!m_logFailed) {
        m_logFailed = true;
        QString text = SetupString(IDS_LOG_FAILED);
        const QString reason = why.isEmpty() ? m_logWriter.error() : why;
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        Prompter::instance().message(parent, m_caption, text, Prompter::Icon::Information, QMessageBox::Ok,
                                     QMessageBox::Ok);
    }
    return false;
}

bool Installer::writeLog(const QString& k, const QString& value)
{
    // The log is UTF-8, so that every path is recorded as it is; a log in
    // the older single-byte encoding is carried over when first written.
    return openLog() && (m_logWriter.set(k, LogValue(value)) || logFailed());
}

bool Installer::writeLogInt(const QString& k, int value)
{
    return writeLog(k, QString::number(value));
}

void Installer::readLogLists()
{
    m_lists.clear();
    for (const char* list : kLogLists)
        m_lists.insert(QLatin1String(list), LogList());
    if (!QFileInfo(m_log).isFile())
        return;
    // Read once: an earlier log may claim any number of entries.
    const QHash<QString, QString> values = ini::IniFile(m_log).readSectionValues(QLatin1String(kLogSection));
    for (auto it = m_lists.begin(); it != m_lists.end(); ++it) {
        const QString prefix = it.key().toCaseFolded() + QLatin1Char('.');
        const int total = std::clamp(ini::profileInteger(values.value(prefix + QStringLiteral("total"))), 0,
                                     kMaxLogEntries);
        // New entries follow the last one there (a Setup that was stopped
        // leaves a count beyond its entries).
        it->next = 0;
        for (auto v = values.constBegin(); v != values.constEnd(); ++v) {
            if (!v.key().startsWith(prefix))
                continue;
            bool number = false;
            const int n = v.key().mid(prefix.size()).toInt(&number);
            if (!number || n < 0 || n >= total)
                continue;
            it->next = std::max(it->next, n + 1);
            // A value of the settings store goes with its name.
            const QString name = values.value(v.key() + QStringLiteral(".value"));
            it->values.insert(v.value() + QChar(0x1f) + name);
        }
    }
}

bool Installer::logEntry(const QString& list, const QString& value, bool* added, const QString& valueName)
{
    if (added)
        *added = false;
    if (!openLog())
        return false;
    LogList& l = m_lists[list];
    const QString identity = value + QChar(0x1f) + (valueName.isNull() ? QString() : valueName);
    if (l.values.contains(identity))
        return true;
    if (l.next >= kMaxLogEntries) // past what the uninstaller reads
        return logFailed(QStringLiteral("Its list %1 holds as many entries as the uninstaller reads (%2).")
                             .arg(list)
                             .arg(kMaxLogEntries));
    const QString k = QStringLiteral("%1.%2").arg(list).arg(l.next);
    LogWriter::Entries entries{{k, LogValue(value)}};
    if (!valueName.isNull())
        entries.append({k + QStringLiteral(".Value"), LogValue(valueName)});
    // Within the count set aside the entry is appended; otherwise the
    // count grows with it.
    bool ok = false;
    if (l.next < l.reserved) {
        ok = m_logWriter.append(entries);
    } else {
        entries.append({list + QStringLiteral(".Total"), QString::number(l.next + 1)});
        ok = m_logWriter.rewrite(entries);
    }
    if (!ok)
        return logFailed();
    ++l.next;
    l.values.insert(identity);
    l.last = identity;
    if (added)
        *added = true;
    return true;
}

bool Installer::logEntries(const QString& list, const QStringList& values, const LogWriter::Entries& with)
{
    if (!openLog())
        return false;
    LogList& l = m_lists[list];
    LogWriter::Entries entries = with;
    QStringList added;
    for (const QString& value : values) {
        const QString identity = value + QChar(0x1f);
        if (l.values.contains(identity) || added.contains(identity))
            continue;
        entries.append({QStringLiteral("%1.%2").arg(list).arg(l.next + added.size()), LogValue(value)});
        added << identity;
    }
    if (entries.isEmpty())
        return true;
    if (l.next + added.size() > kMaxLogEntries)
        return logFailed(QStringLiteral("Its list %1 holds as many entries as the uninstaller reads (%2).")
                             .arg(list)
                             .arg(kMaxLogEntries));
    entries.append({list + QStringLiteral(".Total"), QString::number(std::max(l.next + int(added.size()), l.reserved))});
    if (!m_logWriter.rewrite(entries))
        return logFailed();
    l.next += int(added.size());
    for (const QString& identity : added)
        l.values.insert(identity);
    l.last.clear();
    return true;
}

namespace {

// Whether `key` is "<list>.<n>" or "<list>.<n>.Value" with n >= `from`.
bool entryFrom(const QString& key, const QString& list, int from)
{
    const QString prefix = list.toCaseFolded() + QLatin1Char('.');
    QString rest = key.toCaseFolded();
    if (!rest.startsWith(prefix))
        return false;
    rest = rest.mid(prefix.size());
    if (rest.endsWith(QLatin1String(".value")))
        rest.chop(6);
    if (rest.isEmpty() || rest.size() > 9 || !std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    return rest.toInt() >= from;
}

} // namespace

bool Installer::reserve(const QString& list, int count)
{
    if (!openLog())
        return false;
    LogList& l = m_lists[list];
    const int from = l.next;
    if (!m_logWriter.rewrite({{list + QStringLiteral(".Total"), QString::number(l.next + count)}},
                             [&](const QString& key) { return entryFrom(key, list, from); }))
        return logFailed();
    l.reserved = l.next + count;
    return true;
}

bool Installer::unlogLast(const QString& list)
{
    LogList& l = m_lists[list];
    if (l.next <= 0 || l.last.isNull())
        return true;
    const int n = l.next - 1;
    LogWriter::Entries count;
    if (n >= l.reserved)
        count.append({list + QStringLiteral(".Total"), QString::number(n)});
    const QString k = QStringLiteral("%1.%2").arg(list).arg(n);
    if (!m_logWriter.rewrite(count, [&](const QString& key) {
            return key.compare(k, Qt::CaseInsensitive) == 0
                || key.compare(k + QStringLiteral(".Value"), Qt::CaseInsensitive) == 0;
        }))
        return logFailed();
    l.next = n;
    l.values.remove(l.last);
    l.last.clear();
    return true;
}

bool Installer::writeLogTotal(const QString& list)
{
    LogList& l = m_lists[list];
    l.reserved = 0;
    return writeLogInt(list + QStringLiteral(".Total"), l.next);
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
    const QString clean = shell::cleanAbsolute(path);
    if (clean.isEmpty())
        return false;
    QString prefix;
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix += QLatin1Char('/') + part;
        if (QFileInfo(prefix).isDir())
            continue;
        if (::mkdir(QFile::encodeName(prefix).constData(), 0777) != 0) {
            if (why)
                *why = systemReason(errno);
            return false;
        }
        *made << prefix;
    }
    return true;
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
    if (!logEntries(QStringLiteral("Directories"), missing))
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

bool Installer::FolderLock::take(const QString& folder)
{
    release();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

void Installer::FolderLock::release()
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
        const QByteArray path = QFile::encodeName(it->first);
        if ((it->second ? ::rmdir(path.constData()) : ::unlink(path.constData())) != 0 && errno != ENOENT)
            all = false;
    }
    m_made.clear();
    // The log goes when it was this run's and names nothing that is left.
    if (all && m_logWriter.isOpen() && m_logWriter.created())
        ::unlink(QFile::encodeName(m_log).constData());
    for (const QString& dir : holdingLog)
        QDir().rmdir(dir);
    m_logWriter = LogWriter();
}

QString Installer::targetOf(int n) const
{
    const QString files = QStringLiteral("Files");
    QString folder = QStringLiteral("#%1").arg(scriptInt(files, key(n, "Destination"), 0), 2, 10, QLatin1Char('0'));
    if (!ExpandDirMacros(folder))
        return {};
    const QString fileName = installedName(scriptText(files, key(n, "Name")));
    const QString targetName = fileName.compare(QLatin1String(kSetupProgram), Qt::CaseInsensitive) == 0
        ? QLatin1String(kUninstallProgram)
        : fileName;
    return folder + QLatin1Char('/') + targetName;
}

int Installer::uninstallerEntry() const
{
    const QString files = QStringLiteral("Files");
    const int total = std::clamp(scriptInt(files, QStringLiteral("Total"), 0), 0, kMaxFiles);
    for (int n = 0; n < total; ++n)
        if (selected(scriptInt(files, key(n, "Option"), 0))
            && installedName(scriptText(files, key(n, "Name"))).compare(QLatin1String(kSetupProgram),
                                                                        Qt::CaseInsensitive)
                == 0)
            return n;
    return -1;
}

bool Installer::groupWanted() const
{
    const QString menu = QStringLiteral("StartMenu");
    const int total = std::clamp(scriptInt(menu, QStringLiteral("Total"), 0), 0, kMaxShortcuts);
    return startMenu && !scriptText(menu, QStringLiteral("Folder")).isEmpty() && (!desktopIcon || total >= 2);
}

QStringList Installer::scriptFolders() const
{
    QStringList dirs;
    for (int n = kFirstFolder; n <= kLastFolder; ++n) {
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
    for (int n = 0; n <= 9; ++n) {
        QString data = scriptText(name, key(n, "Data"));
        if (selected(scriptInt(QStringLiteral("Files"), key(n, "Option"), 0))
            && !scriptText(name, key(n, "SubKey")).isEmpty() && !data.isEmpty() && ExpandDirMacros(data))
            return true;
    }
    return false;
}

QList<Installer::Planned> Installer::registrationPaths(const QStringList& installed) const
{
    QString program = scriptText(QStringLiteral("Info"), QStringLiteral("Documents"));
    if (program.isEmpty() || !ExpandDirMacros(program))
        return {};
    const desktop::Target t =
        desktop::UserTarget(m_name, program, QFileInfo(program).path() + QStringLiteral("/icons/hicolor"));
    const QString data = shell::cleanAbsolute(t.dataFolder);
    Plan plan;
    if (data.isEmpty())
        return {};
    plan.add(data, true, homeBase(data));
    for (const QString& file : desktop::RegistrationFiles(t))
        plan.add(file, false, data);
    for (const QString& target : installed) {
        const QString file = desktop::RegistrationFileOf(t, target);
        if (!file.isEmpty())
            plan.add(file, false, data);
    }
    for (const QString& file : desktop::CacheFiles(t.dataFolder))
        plan.add(file, false, data);
    const QString config = shell::cleanAbsolute(t.configFolder);
    if (!config.isEmpty()) {
        plan.add(config, true, homeBase(config));
        plan.add(config + QStringLiteral("/mimeapps.list"), false, config);
    }
    return plan.paths;
}

QList<Installer::Planned> Installer::storePaths(reg::Root root) const
{
    Plan plan;
    const QString folder = shell::cleanAbsolute(reg::storeFolder());
    if (folder.isEmpty())
        return {};
    const QString file = folder + QLatin1Char('/') + reg::rootFileName(root);
    plan.add(folder, true, homeBase(folder));
    plan.add(file, false, folder);
    plan.add(file + QStringLiteral(".lock"), false, folder);
    return plan.paths;
}

QList<Installer::Planned> Installer::plannedPaths() const
{
    Plan plan;
    const QString folder = shell::cleanAbsolute(m_installFolder);
    plan.add(m_log, false, folder);

    // The installed files and the folders of the script.
    const QString files = QStringLiteral("Files");
    QStringList targets;
    const int total = std::clamp(scriptInt(files, QStringLiteral("Total"), 0), 0, kMaxFiles);
    for (int n = 0; n < total; ++n) {
        if (!selected(scriptInt(files, key(n, "Option"), 0)))
            continue;
        const QString target = targetOf(n);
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
    const QString data = shell::cleanAbsolute(shell::dataFolder());
    if (groupWanted() && !data.isEmpty()) {
        const QString group = shell::cleanAbsolute(shell::applicationsFolder() + QLatin1Char('/')
                                                   + scriptText(menu, QStringLiteral("Folder")));
        plan.add(data, true, homeBase(data));
        plan.add(group, true, data);
        for (int n = 0; n < links; ++n) {
            const QString name = scriptText(menu, key(n, "Name"), kNameSize);
            if (selected(scriptInt(menu, key(n, "Option"), 0)) && shell::isPlainName(name))
                plan.add(group + QLatin1Char('/') + name + QLatin1String(shell::kLinkSuffix), false, group);
        }
    }

    // The desktop shortcut, when the desktop has its folder (a link there
    // is in the way).
    const QString name = scriptText(menu, QStringLiteral("0.Name"), kNameSize);
    const QString desk = shell::cleanAbsolute(shell::desktopFolder());
    if (desktopIcon && selected(scriptInt(menu, QStringLiteral("0.Option"), 0)) && shell::isPlainName(name)
        && !desk.isEmpty()) {
        if (QFileInfo(desk).isSymLink())
            plan.add(desk, true, homeBase(desk));
        else if (QFileInfo(desk).isDir())
            plan.add(desk + QLatin1Char('/') + name + QLatin1String(shell::kLinkSuffix), false, desk);
    }

    plan.add(registrationPaths(targets));
    for (reg::Root root : kRootsInOrder)
        if (writesRoot(root))
            plan.add(storePaths(root));
    return plan.paths;
}

QStringList Installer::pathsInTheWay() const
{
    QStringList found;
    // The installation folder is the user's choice: a folder there or on
    // the way to it is entered, a link in the home is not.
    const QString folder = shell::cleanAbsolute(m_installFolder);
    const QString base = homeBase(folder);
    for (QString dir = folder; !dir.isEmpty() && dir != base && dir != QLatin1String("/"); dir = QFileInfo(dir).path())
        if (QFileInfo(dir).isSymLink())
            found.prepend(QStringLiteral("%1 is a symbolic link.").arg(dir));
    for (const Planned& p : plannedPaths()) {
        const QString why = inTheWay(p.path, p.folder);
        if (!why.isEmpty())
            found << why;
    }
    found.removeDuplicates();
    return found;
}

QString Installer::folderInTheWay(const QString& dir) const
{
    Plan plan;
    plan.add(dir, true, m_installFolder);
    const QString why = firstInTheWay(plan.paths);
    // (Before the installation folder is made, no folder below it leads anywhere.)
    if (!why.isEmpty() || !QFileInfo(m_installFolder).isDir() || folderStaysInside(dir, m_installFolder))
        return why;
    return QStringLiteral("%1 leads out of the installation folder.").arg(dir);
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
    if (!m_logFailed)
        Prompter::instance().message(parent, m_caption, withReasons(SetupString(IDS_SUBDIR_FAILED, failed), {why}),
                                     Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
    return false;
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
    auto expandsWhereShort = [this](const QString& path) {
        QString probe = path;
        return expand(probe, QLatin1String(kCheckFolder), 0);
    };
    // The [Files] section as it was checked, each destination folder
    // expanded once, however many files there are.
    const QString files = QStringLiteral("Files");
    const QHash<QString, QString> entries = m_values.value(files.toCaseFolded());
    auto entry = [&entries](int n, const char* field) { return entries.value(key(n, field).toCaseFolded()); };
    QHash<int, std::optional<QString>> folders; // a destination's folder; none: too long
    const int total = std::clamp(scriptInt(files, QStringLiteral("Total"), 0), 0, kMaxFiles);
    for (int n = 0; n < total && fits; ++n) {
        const QString destination = entry(n, "Destination");
        const int dest = destination.isNull() ? 0 : ini::profileInteger(destination);
        if (!folders.contains(dest)) {
            QString dir = QStringLiteral("#%1").arg(dest, 2, 10, QLatin1Char('0'));
            if (ExpandDirMacros(dir))
                folders.insert(dest, dir);
            else
                folders.insert(dest, expandsWhereShort(dir) ? std::nullopt : std::optional<QString>(QString()));
        }
        const std::optional<QString>& dir = folders.value(dest);
        fits = dir && (dir->isEmpty() || FitsPathLimit(*dir + QLatin1Char('/') + entry(n, "Name").left(kPathSize - 1)));
    }
    for (int n = kFirstFolder; n <= kLastFolder && fits; ++n) {
        QString dir = scriptText(QStringLiteral("Directories"), QString::number(n));
        fits = dir.isEmpty() || ExpandDirMacros(dir) || !expandsWhereShort(dir);
    }
    if (fits)
        return {};
    return QStringLiteral("The folder:\n\n%1\n\nis too long: the paths of the files installed into it would be longer "
                          "than the system allows.\n\nPlease choose a shorter folder.")
        .arg(m_installFolder);
}

bool Installer::PrepareDirectories()
{
    m_lock.release();
    const QString folder = shell::cleanAbsolute(shell::fromHome(m_installFolder.trimmed()));
    if (folder.isEmpty() || folder == QLatin1String("/")) {
        Prompter::instance().message(parent, m_caption,
                                     QStringLiteral("Please enter the full path of a folder, beginning with \"/\"."),
                                     Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    m_installFolder = folder;
    m_log = folder + QLatin1Char('/') + QLatin1String(kLogName);
    m_logWriter = LogWriter();
    m_logFailed = false;
    m_made.clear();
    m_removable = false;
    m_registryProblems.clear();
    m_shortcutProblems.clear();
    m_uninstaller.clear();
    m_uninstallEntry.clear();
    const QString unfit = unfitFolder();
    if (!unfit.isEmpty()) {
        Prompter::instance().message(parent, m_caption, unfit, Prompter::Icon::Warning, QMessageBox::Ok,
                                     QMessageBox::Ok);
        return false;
    }
    // Every path Setup writes must take what it writes there: anything else
    // is refused by name before anything is made. (A folder of the script
    // that cannot be made is refused with string 2503 and the reason.)
    const auto inTheWayRefused = [this] {
        for (const QString& dir : scriptFolders()) {
            const QString why = folderInTheWay(dir);
            if (!why.isEmpty()) {
                Prompter::instance().message(parent, m_caption,
                                             SetupString(IDS_SUBDIR_FAILED, dir) + QStringLiteral("\n\n") + why,
                                             Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
                return true;
            }
        }
        const QStringList found = pathsInTheWay();
        if (found.isEmpty())
            return false;
        Prompter::instance().message(
            parent, m_caption,
            RefusalText(found, QStringLiteral("Setup writes a file or a folder at each of these paths, and nothing "
                                              "through a symbolic link. Please move them out of the way, choose "
                                              "another folder, or go Back and leave out the shortcuts.")),
            Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
        return true;
    };
    if (inTheWayRefused())
        return false;
    const QFileInfo fi(folder);
    if (fi.exists() && !fi.isDir()) {
        Prompter::instance().message(parent, m_caption, SetupString(IDS_DIR_FAILED, folder), Prompter::Icon::Warning,
                                     QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    const auto refuseRunning = [this, &folder] {
        Prompter::instance().message(parent, m_caption,
                                     QStringLiteral("Another Setup is running an installation into the folder:\n\n%1\n\n"
                                                    "Please wait until it has ended, then try again.")
                                         .arg(folder),
                                     Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
        return false;
    };
    bool ok = true;
    if (fi.isDir()) {
        if (!m_lock.take(folder))
            return refuseRunning();
        // What is there may have changed while the question was open.
        if (ask(SetupString(IDS_DIR_EXISTS, folder), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes
            || inTheWayRefused() || !openLog()) {
            m_lock.release();
            return false;
        }
        // Installing over an installation: its log keeps what it holds.
        readLogLists();
        // The log names its product from the start, so that the uninstaller
        // takes whatever it records, even of a Setup killed right after.
        ok = writeLog(QStringLiteral("Name"), m_name);
    } else {
        if (ask(SetupString(IDS_DIR_CREATE, folder), QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok
            || inTheWayRefused())
            return false;
        QStringList made;
        QString why;
        const bool madeAll = makeDirs(folder, &made, &why);
        const bool locked = madeAll && m_lock.take(folder);
        if (!madeAll || !locked) {
            for (auto it = made.crbegin(); it != made.crend(); ++it)
                QDir().rmdir(*it);
            if (!madeAll)
                Prompter::instance().message(parent, m_caption, SetupString(IDS_DIR_FAILED, folder),
                                             Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
            return madeAll ? refuseRunning() : false;
        }
        // The log as it is now that the folder is this Setup's: another
        // Setup may have installed into it while the question was open.
        readLogLists();
        // Recorded, with the product's name, in the log's first write.
        ok = logEntries(QStringLiteral("Directories"), made, {{QStringLiteral("Name"), LogValue(m_name)}});
        if (ok) {
            for (const QString& dir : made)
                m_made.append({dir, true});
        } else {
            for (auto it = made.crbegin(); it != made.crend(); ++it)
                QDir().rmdir(*it);
        }
    }
    // The folders of the script are made with the installation, after the
    // uninstaller.
    if (ok)
        ok = writeLogTotal(QStringLiteral("Directories"));
    if (!ok) {
        // A refused Finish leaves nothing of this run.
        takeBack();
        m_lock.release();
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
    if (!selected(scriptInt(files, key(n, "Option"), 0)))
        return true;
    const QString name = scriptText(files, key(n, "Name"));
    if (!isSetupFileName(name))
        return false;
    const QString target = targetOf(n);
    if (target.isEmpty())
        return false; // nowhere to put it
    const QString folder = QFileInfo(target).path();
    const QString description = scriptText(files, key(n, "Description"), kNameSize);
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

    for (;;) {
        QString message;
        const QFileInfo targetInfo(target);
        bool replace = false;
        const QString folderWhy = folderInTheWay(folder);
        if (!folderWhy.isEmpty()) {
            // A folder that is not one (a link put there, say).
            message = because(IDS_CANNOT_ACCESS, name, folderWhy);
        } else if (targetInfo.isSymLink()) {
            message = because(IDS_CANNOT_ACCESS, name,
                              QStringLiteral("%1 is a symbolic link, which Setup does not write through.").arg(target));
        } else if (targetInfo.exists()) {
            if (!IsRegularFile(source))
                message = SetupString(IDS_CANNOT_READ, name);
            else if (!IsRegularFile(target))
                message = because(IDS_CANNOT_ACCESS, name, inTheWay(target, false));
            else if (!QFileInfo(target).isReadable())
                message = SetupString(IDS_CANNOT_ACCESS, name);
            else if (QFileInfo(source).lastModified() < targetInfo.lastModified())
                return true; // the installed file is newer: it stays, not logged
            else
                replace = true;
        }
        if (message.isEmpty()) {
            PendingCopy copy;
            switch (copy.copy(source, folder, keepGoing)) {
            case PendingCopy::Result::Cancelled: return false;
            case PendingCopy::Result::SourceFailed: message = SetupString(IDS_CANNOT_READ, name); break;
            case PendingCopy::Result::TargetFailed: message = because(IDS_CANNOT_ACCESS, name, copy.error()); break;
            case PendingCopy::Result::Done: {
                // The log names the file before it is there.
                bool added = false;
                if (!logEntry(files, target, &added))
                    return false;
                if (copy.place(target, replace)) {
                    if (!replace)
                        m_made.append({target, false});
                    return true;
                }
                if (added && !unlogLast(files))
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
        const QString subKey = scriptText(name, key(n, "SubKey"));
        if (selected(scriptInt(QStringLiteral("Files"), key(n, "Option"), 0)) && !subKey.isEmpty()) {
            // A key is made only to hold a value: one made empty would be
            // recorded nowhere and outlive the installation.
            const QString value = scriptText(name, key(n, "Value"));
            QString data = scriptText(name, key(n, "Data"));
            if (!data.isEmpty() && ExpandDirMacros(data)) {
                if (!storeChecked) {
                    storeChecked = true;
                    const QList<Planned> paths = storePaths(root);
                    const QString why = firstInTheWay(paths);
                    storeFree = why.isEmpty();
                    if (!storeFree) {
                        m_registryProblems << why;
                    } else {
                        const QString file = shell::cleanAbsolute(reg::storeFolder()) + QLatin1Char('/')
                            + reg::rootFileName(root);
                        const QString made = name + QStringLiteral(".FileMade");
                        LogWriter::Entries with;
                        if (!existsOrLink(file) && !(openLog() && m_logWriter.holds(made, QStringLiteral("1"))))
                            with.append({made, QStringLiteral("1")});
                        if (!logEntries(QStringLiteral("SettingsFolders"), missingOf(paths), with))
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
                    if (!logEntry(name, subKey, &added, value.isNull() ? QString(QLatin1String("")) : value))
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
                        if (added && !unlogLast(name))
                            return false;
                    }
                }
            }
        }
        if (progress)
            progress->stepIt();
    }
    return writeLogTotal(name) && ok;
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
    if (m_logFailed) {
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
    const desktop::Target t =
        desktop::UserTarget(m_name, program, QFileInfo(program).path() + QStringLiteral("/icons/hicolor"));
    // Every path of the registration as it is now: made whole, or not at
    // all when something is in the way of one of them.
    const QList<Planned> paths = registrationPaths({});
    QStringList inWay;
    for (const Planned& p : paths) {
        const QString why = inTheWay(p.path, p.folder);
        if (!why.isEmpty())
            inWay << why;
    }
    if (!inWay.isEmpty()) {
        m_shortcutProblems += inWay;
        return false;
    }
    // The folders the registration is going to make, parents first, its
    // files, and whether it makes the applications' cache and the list of
    // default programs, are recorded before they are made. A list that was
    // there keeps what it held.
    LogWriter::Entries with;
    const auto madeHere = [&](const QString& made, const QString& file) {
        if (!existsOrLink(file)) {
            if (!m_logWriter.holds(made, QStringLiteral("1")))
                with.append({made, QStringLiteral("1")});
        } else if (!m_logWriter.contains(made)) {
            with.append({made, QStringLiteral("0")});
        }
    };
    if (!openLog())
        return false;
    madeHere(QStringLiteral("Desktop.CacheMade"), t.dataFolder + QStringLiteral("/applications/mimeinfo.cache"));
    if (!t.configFolder.isEmpty())
        madeHere(QStringLiteral("Desktop.ListMade"), t.configFolder + QStringLiteral("/mimeapps.list"));
    if (!logEntries(QStringLiteral("DesktopFolders"), missingOf(paths))
        || !logEntries(QStringLiteral("Desktop"), desktop::RegistrationFiles(t), with))
        return false;
    const desktop::Outcome outcome = desktop::Install(t);
    m_shortcutProblems += outcome.problems;
    return outcome.problems.isEmpty();
}

bool Installer::makeGroup(QString* group)
{
    group->clear();
    const QString data = shell::cleanAbsolute(shell::dataFolder());
    const QString g = shell::cleanAbsolute(shell::applicationsFolder() + QLatin1Char('/')
                                           + scriptText(QStringLiteral("StartMenu"), QStringLiteral("Folder")));
    Plan plan;
    plan.add(data, true, homeBase(data));
    plan.add(g, true, data);
    const QString why = firstInTheWay(plan.paths);
    if (!why.isEmpty()) {
        m_shortcutProblems << why; // nothing is written into it
        return true;
    }
    // Recorded before they are made: the folders made on the way to the
    // group are the desktop's, the group is recorded as such, with whether
    // Setup makes it. A group made here goes with the installation, however
    // many of its entries are still in it then; one that was there stays.
    const bool groupThere = existsOrLink(g);
    if (!openLog())
        return false;
    const QString folderKey = QStringLiteral("StartMenu.Folder"), madeKey = QStringLiteral("StartMenu.FolderMade");
    const bool hadFolder = m_logWriter.holds(folderKey, LogValue(g));
    LogWriter::Entries with{{folderKey, LogValue(g)}};
    if (!groupThere)
        with.append({madeKey, QStringLiteral("1")});
    else if (!m_logWriter.contains(madeKey))
        with.append({madeKey, QStringLiteral("0")});
    QStringList missing = missingOf(plan.paths);
    missing.removeOne(g);
    if (!logEntries(QStringLiteral("DesktopFolders"), missing, with))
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
    if (!hadFolder && !m_logWriter.rewrite({}, [&](const QString& k) {
            return k.compare(folderKey, Qt::CaseInsensitive) == 0
                || (!groupThere && k.compare(madeKey, Qt::CaseInsensitive) == 0);
        }))
        return logFailed();
    return true;
}

bool Installer::makeMenuEntry(const QString& group, int n)
{
    const QString menu = QStringLiteral("StartMenu");
    const QString name = scriptText(menu, key(n, "Name"), kNameSize);
    QString link = scriptText(menu, key(n, "Link"));
    const QString cmd = scriptText(menu, key(n, "CmdLine"));
    QStringList args;
    if (progress)
        progress->setText(name);
    const QString file = group + QLatin1Char('/') + name + QLatin1String(shell::kLinkSuffix);
    if (!shell::isPlainName(name) || !ExpandDirMacros(link) || !ExpandArguments(cmd, &args))
        return false;
    const QString why = inTheWay(file, false);
    if (!why.isEmpty()) {
        m_shortcutProblems << why;
        return false;
    }
    const bool existed = existsOrLink(file);
    bool added = false;
    if (!logEntry(menu, file, &added))
        return false;
    QString error;
    if (CreateShellLink(file, name, link, QString(), args, &error)) {
        if (!existed)
            m_made.append({file, false});
        return true;
    }
    m_shortcutProblems << QStringLiteral("%1 cannot be written: %2").arg(file, error);
    if (added)
        unlogLast(menu);
    return false;
}

void Installer::placeUninstallEntry(const QString& uninstaller)
{
    const QFileInfo fi(uninstaller);
    if (fi.isSymLink() || !fi.isFile() || !m_lists[QStringLiteral("Files")].values.contains(uninstaller + QChar(0x1f)))
        return;
    m_uninstaller = uninstaller;
    // Its menu entry: the one that starts it.
    const QString menu = QStringLiteral("StartMenu");
    const int total = std::clamp(scriptInt(menu, QStringLiteral("Total"), 0), 0, kMaxShortcuts);
    int entry = -1;
    for (int n = 0; n < total && entry < 0; ++n) {
        QString link = scriptText(menu, key(n, "Link"));
        if (selected(scriptInt(menu, key(n, "Option"), 0)) && ExpandDirMacros(link)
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
        m_uninstallEntry = scriptText(menu, key(entry, "Name"), kNameSize);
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
                    if (selected(scriptInt(menu, key(n, "Option"), 0)) && !makeMenuEntry(group, n)) {
                        if (m_logFailed)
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
            const QString desk = shell::desktopFolder();
            if (QFileInfo(desk).isDir() && selected(scriptInt(menu, QStringLiteral("0.Option"), 0))) {
                const QString name = scriptText(menu, QStringLiteral("0.Name"), kNameSize);
                QString link = scriptText(menu, QStringLiteral("0.Link"));
                const QString cmd = scriptText(menu, QStringLiteral("0.CmdLine"));
                QStringList args;
                const QString file = desk + QLatin1Char('/') + name + QLatin1String(shell::kLinkSuffix);
                const QString icon = QStringLiteral("DesktopIcon");
                const QString why = QFileInfo(desk).isSymLink() ? inTheWay(desk, true) : inTheWay(file, false);
                if (!why.isEmpty()) {
                    ok = false;
                    m_shortcutProblems << why;
                } else if (shell::isPlainName(name) && ExpandDirMacros(link) && ExpandArguments(cmd, &args)) {
                    // Recorded before it is made; taken back when it is not.
                    const bool had = openLog() && m_logWriter.holds(icon, LogValue(file));
                    if (!writeLog(icon, file))
                        return stopped();
                    QString error;
                    if (!CreateShellLink(file, name, link, QString(), args, &error)) {
                        ok = false;
                        m_shortcutProblems << QStringLiteral("%1 cannot be written: %2").arg(file, error);
                        if (!had && !m_logWriter.rewrite({}, [&icon](const QString& k) {
                                return k.compare(icon, Qt::CaseInsensitive) == 0;
                            })) {
                            logFailed();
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
        if (!writeLogTotal(menu))
            return stopped();
    }
    // The product's documents open with it from the file manager.
    if (!registerDocuments()) {
        if (m_logFailed) {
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
                                     withReasons(SetupString(IDS_SHORTCUTS_FAILED), m_shortcutProblems),
                                     Prompter::Icon::Warning, QMessageBox::Ok, QMessageBox::Ok);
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
        m_lock.release();
        return false;
    };
    bool logged = writeLog(QStringLiteral("Name"), m_name);
    QString run = scriptText(info, QStringLiteral("UnInstallRun"));
    if (logged && !run.isEmpty() && ExpandDirMacros(run))
        logged = writeLog(QStringLiteral("Run"), run);
    QString cmd = scriptText(info, QStringLiteral("UnInstallCmd"));
    if (logged && !cmd.isEmpty() && ExpandDirMacros(cmd))
        logged = writeLog(QStringLiteral("Cmd"), cmd);
    if (!logged) {
        if (!m_logFailed) // no log to write to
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
        if (selected(scriptInt(files, key(n, "Option"), 0)))
            ++selectedFiles;
    bool all = reserve(files, selectedFiles);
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
            if (m_logFailed) {
                all = false;
                break;
            }
        }
        if (progress)
            progress->stepIt();
    }
    if (all && !foldersMade)
        all = makeInstallFolders(scriptFolders());
    if (!m_logFailed && !writeLogTotal(files))
        all = false;
    marker(rowFiles, false);

    bool ok = false;
    if (all) {
        status(rowFiles, kDone);
        WriteRegistry();
        if (!m_logFailed)
            CreateShortcuts();
        ok = !m_logFailed;
    } else {
        status(rowFiles, kError);
    }
    // Setup cannot go on without its log; what was stopped after the copy
    // stays as the log records it.
    if (m_logFailed) {
        if (!all)
            return stop();
        m_lock.release();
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
    m_lock.release();
    return ok;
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
