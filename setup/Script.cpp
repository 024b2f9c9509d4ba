#include "Script.h"

#include "Filecopy.h"
#include "Inifile.h"
#include "Shell.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace setup {

namespace {

// Caps how deeply macros may expand. A Directories entry that names itself fails here instead of
// recursing without end.
constexpr int kMaxMacroDepth = 16;
// A setup script is a page of text; anything much larger is not one.
constexpr qint64 kMaxScriptBytes = 16 * 1024 * 1024;
// How many entries a listing in a message shows.
constexpr int kShownProblems = 10;
// An absolute path that stands in for the installation folder during checks.
constexpr char kCheckFolder[] = "/installation-folder";

// These sections have only their field lengths checked.
const char* const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
// Only these sections are read. Any others in the file are ignored.
const char* const kSections[] = {"Info",  "Options",           "Messages",          "Directories",       "Files",
                                 "StartMenu", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

} // namespace

// The limit leaves one byte of PATH_MAX for a terminating null.
static_assert(kMaxPathBytes == PATH_MAX - 1);

bool FitsPathLimit(const QString& path)
{
    // Counts bytes in the file-system encoding, not characters, so multibyte names reach the limit
    // sooner.
    return QFile::encodeName(path).size() <= kMaxPathBytes;
}

QString ShortList(const QStringList& items)
{
    // With 13 items, the first 10 are shown, followed by "... and 3 more.".
    QStringList shown = items.mid(0, kShownProblems);
    if (items.size() > kShownProblems)
        shown << QStringLiteral("... and %1 more.").arg(items.size() - kShownProblems);
    return shown.join(QLatin1Char('\n'));
}

QString RefusalText(const QStringList& problems, const QString& closing)
{
    // With no problems, only the closing text remains.
    if (problems.isEmpty())
        return closing;
    return ShortList(problems) + QStringLiteral("\n\n") + closing;
}

QString EntryKey(int n, const char* field)
{
    // EntryKey(3, "Name") gives "3.Name".
    return QStringLiteral("%1.%2").arg(n).arg(QLatin1String(field));
}

bool IsSetupFileName(const QString& name)
{
    if (name.isEmpty())
        return false;
    // Each part between slashes must pass shell::isPlainName, which lets a name reach into a
    // subfolder of the setup folder.
    for (const QString& part : name.split(QLatin1Char('/')))
        if (!shell::isPlainName(part))
            return false;
    return true;
}

QString InstalledName(const QString& name)
{
    // "sub/a.txt" gives "a.txt". Without a slash, lastIndexOf returns -1 and the whole name is
    // kept.
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

Script::Script(const QString& path) : m_path(path) {}

QString Script::checkFolder()
{
    return QLatin1String(kCheckFolder);
}

bool Script::read()
{
    // Cleared first, so a failed read leaves no values from an earlier one.
    m_values.clear();
    const QFileInfo fi(m_path);
    // Refuses anything that is not a regular file, and any file over 16 MiB.
    if (!IsRegularFile(m_path) || fi.size() > kMaxScriptBytes)
        return false;
    const ini::IniFile file(m_path);
    for (const char* section : kSections)
        m_values.insert(QString::fromLatin1(section).toCaseFolded(), file.readSectionValues(QLatin1String(section)));
    return true;
}

const QString* Script::value(const QString& section, const QString& k) const
{
    const auto s = m_values.constFind(section.toCaseFolded());
    if (s == m_values.constEnd())
        return nullptr;
    const auto v = s->constFind(k.toCaseFolded());
    // Points into m_values and stays valid until the next read.
    return v == s->constEnd() ? nullptr : &*v;
}

QString Script::text(const QString& section, const QString& k, int size) const
{
    const QString* v = value(section, k);
    // Keeps at most size - 1 characters: with size 5, "abcdefg" becomes "abcd".
    return v ? v->left(size - 1) : QString();
}

int Script::integer(const QString& section, const QString& k, int def) const
{
    const QString* v = value(section, k);
    // A missing key gives def. A present value is parsed by ini::profileInteger whatever it holds.
    return v ? ini::profileInteger(*v) : def;
}

QHash<QString, QString> Script::section(const QString& name) const
{
    return m_values.value(name.toCaseFolded());
}

bool Script::selected(int optionValue, const bool options[2])
{
    // 0 is always installed, 1 only with the first option and 2 only with the second. Any other
    // value is never installed.
    return optionValue == 0 || (optionValue == 1 && options[0]) || (optionValue == 2 && options[1]);
}

bool Script::expand(QString& path, const QString& installFolder, const bool options[2], int depth) const
{
    // Only the first number sign is handled here; the recursion handles the rest.
    const qsizetype hash = path.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return FitsPathLimit(path);
    // Two digits must follow the sign: "#5" fails, and so does too deep a nesting.
    if (depth >= kMaxMacroDepth || hash + 2 >= path.size() || !path[hash + 1].isDigit() || !path[hash + 2].isDigit())
        return false;
    // "#07" gives 7.
    const int n = path.mid(hash + 1, 2).toInt();
    QString folder;
    switch (n) {
    case 0: {
        // The installation folder is the user's text, not the script's: a
        // number sign in it starts no macro, only the text after it is
        // expanded further.
        QString rest = path.mid(hash + 3);
        if (!expand(rest, installFolder, options, depth + 1))
            return false;
        // With "#00/bin" and the folder "/opt/app", rest stays "/bin" and the result is
        // "/opt/app/bin".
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
        // #03 and #04 expand only when option 1 or 2, respectively, is selected.
        if (!options[n - 3])
            return false;
        [[fallthrough]];
    // Reads the Directories entry for this number. A missing entry is empty, so the macro simply
    // drops out.
    default: folder = text(QStringLiteral("Directories"), QString::number(n)); break;
    }
    QString result = path.left(hash) + folder + path.mid(hash + 3);
    // The entry's own text is expanded in turn, so entries may name other macros, within the depth
    // limit.
    if (!expand(result, installFolder, options, depth + 1))
        return false;
    path = result;
    return true;
}

QStringList Script::check(const QString& setupFolder) const
{
    QStringList problems;
    // Every fault is collected, so one check reports all problems, not just the first.
    auto fault = [&problems](const QString& text) { problems << text; };
    // Reports a value of size or more characters and returns it cut to size - 1, as text() would
    // read it. A missing value gives an empty string and no fault.
    auto tooLong = [&](const QString& section, const QString& k, int size) {
        const QString* found = value(section, k);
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
    else if (!readme.isEmpty() && IsSpecialFile(setupFolder + QLatin1Char('/') + readme))
        fault(QStringLiteral("The readme file \"%1\" is not a regular file.").arg(readme));
    for (const char* k : {"WelcomeMsg", "StartMenuMsg", "OptionsMsg", "DestDirMsg", "CancelMsg", "RunMsg"})
        tooLong(QStringLiteral("Messages"), QLatin1String(k), kMessageSize);
    for (int i = 1; i <= 2; ++i) {
        tooLong(QStringLiteral("Options"), EntryKey(i, "Text"), kNameSize);
        tooLong(QStringLiteral("Options"), EntryKey(i, "Msg"), kMessageSize);
    }

    // Every folder the script names must lie inside the installation folder,
    // whatever the options; checked against a stand-in for the folder.
    const bool both[2] = {true, true};
    const QString standIn = checkFolder();
    auto insideFolder = [&](const QString& path) {
        QString p = path;
        return expand(p, standIn, both) && shell::isInside(p, standIn) && !shell::cleanAbsolute(p).isEmpty();
    };
    const QString dirs = QStringLiteral("Directories");
    for (int n = kFirstFolder; n <= kLastFolder; ++n) {
        const QString v = tooLong(dirs, QString::number(n), kPathSize);
        if (!v.isEmpty() && !insideFolder(v))
            fault(QStringLiteral("The folder %1 (\"%2\") does not lie inside the installation folder.").arg(n).arg(v));
    }

    const QString files = QStringLiteral("Files");
    const int total = integer(files, QStringLiteral("Total"), 0);
    // An out-of-range count is reported, but the entries up to the clamped count are still
    // checked.
    if (total < 0 || total > kMaxFiles)
        fault(QStringLiteral("The number of files (%1) is out of range.").arg(total));
    for (int n = 0; n < std::clamp(total, 0, kMaxFiles); ++n) {
        const int opt = integer(files, EntryKey(n, "Option"), 0);
        const QString name = tooLong(files, EntryKey(n, "Name"), kPathSize);
        tooLong(files, EntryKey(n, "Description"), kNameSize);
        if (name.isEmpty()) {
            fault(QStringLiteral("File %1 has no name.").arg(n));
            // A file with a faulty name or source skips its destination checks.
            continue;
        }
        if (!IsSetupFileName(name)) {
            fault(QStringLiteral("File %1 has the name \"%2\", which does not name a file inside the setup folder.")
                      .arg(n)
                      .arg(name));
            continue;
        }
        if (IsSpecialFile(setupFolder + QLatin1Char('/') + name)) {
            fault(QStringLiteral("The file %1 of the setup folder is not a regular file.").arg(name));
            continue;
        }
        const int dest = integer(files, EntryKey(n, "Destination"), 0);
        // Destinations are handled in order: 1 and 2 are refused; anything outside 0 to 99 is
        // refused; 3 and 4 need the matching option; 0 is the installation folder itself; any
        // other must be a non-empty Directories entry inside the folder.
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
            const QString folder = text(dirs, QString::number(dest));
            if (folder.isEmpty() || !insideFolder(folder))
                fault(QStringLiteral("The file %1 goes into the folder %2, which does not lie inside the installation "
                                     "folder.")
                          .arg(name)
                          .arg(dest));
        }
    }

    for (const char* root : kRoots) {
        // Settings entries 0 to 9 under each root are only checked for length.
        for (int n = 0; n <= 9; ++n)
            for (const char* field : {"SubKey", "Value", "Data"})
                tooLong(QLatin1String(root), EntryKey(n, field), kPathSize);
    }

    const QString menu = QStringLiteral("StartMenu");
    const QString group = tooLong(menu, QStringLiteral("Folder"), kPathSize);
    // The menu group must be a single plain name; an empty group is not checked.
    if (!group.isEmpty() && !shell::isPlainName(group))
        fault(QStringLiteral("The program group \"%1\" is not a plain folder name.").arg(group));
    const int links = integer(menu, QStringLiteral("Total"), 0);
    if (links < 0 || links > kMaxShortcuts)
        fault(QStringLiteral("The number of shortcuts (%1) is out of range.").arg(links));
    for (int n = 0; n < std::clamp(links, 0, kMaxShortcuts); ++n) {
        const QString name = tooLong(menu, EntryKey(n, "Name"), kNameSize);
        tooLong(menu, EntryKey(n, "Link"), kPathSize);
        tooLong(menu, EntryKey(n, "CmdLine"), kPathSize);
        // Every shortcut name within the count is checked, an empty one included.
        if (!shell::isPlainName(name))
            fault(QStringLiteral("Shortcut %1 has the name \"%2\", which is not a plain file name.").arg(n).arg(name));
    }
    // The program that opens the product's documents is one of the
    // installation's.
    const QString documents = tooLong(info, QStringLiteral("Documents"), kPathSize);
    QString program = documents;
    if (!documents.isEmpty()
        && (!expand(program, standIn, both) || !shell::isInside(program, standIn)
            || shell::cleanAbsolute(program) == standIn))
        fault(QStringLiteral("The program of the documents (\"%1\") does not lie inside the installation folder.")
                  .arg(documents));
    return problems;
}

} // namespace setup
