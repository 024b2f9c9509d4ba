/*
 * Registers the program with a freedesktop-style desktop for one user, and removes that
 * registration again. Install writes a shared-mime-info package, copies the two icons out of a
 * theme folder into hicolor, writes a menu entry and then records the entry as the default in
 * mimeapps.list. It runs the cache tools only when a file changed or a cache is absent. Every
 * write goes through putFile, which skips unchanged files and symbolic links and records what it
 * wrote or what failed in the Outcome. Unregister uses the Made flags to decide whether each cache
 * and the list is refreshed, rewritten or deleted. The path predicates tell which files and
 * folders belong to the registration.
 */
#include "Desktop.h"

#include "Savefile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace desktop {

namespace {

// The one file name shared by Install, RegistrationFiles and IsRegistrationFile, so that all three
// agree on the package's path.
constexpr char kMimePackageName[] = "quillane.xml";
// Applies separately to starting and to finishing, so a tool that hangs costs up to a minute, plus
// the one-second wait after the kill.
constexpr int kToolTimeoutMs = 30000;

// A value of type string in a desktop entry: backslash and the control
// characters the format names are escaped.
QString entryString(const QString& s)
{
    // Only backslash, newline, tab and CR are escaped, and spaces pass through. For example a\b
    // becomes a\\b.
    QString out;
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// Writes `bytes` to `path` unless the file already holds exactly them;
// never through a symbolic link. Returns true when the file was written.
bool putFile(const QString& path, const QByteArray& bytes, Outcome& out)
{
    // Checked before anything is read or made, so a link is refused even when its target is
    // missing.
    if (QFileInfo(path).isSymLink()) {
        out.problems << QStringLiteral("%1 is a symbolic link; it is not written through.").arg(path);
        return false;
    }
    QFile existing(path);
    // Identical content returns false, so no tool runs and nothing is listed as written. A file
    // that cannot be opened falls through and is rewritten.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return false;
    existing.close();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        out.problems << QStringLiteral("The folder %1 cannot be made.").arg(QFileInfo(path).absolutePath());
        return false;
    }
    QString error;
    if (!saveNoFollow(path, bytes, &error)) {
        out.problems << QStringLiteral("%1 cannot be written: %2").arg(path, error);
        return false;
    }
    out.written << path;
    return true;
}

// Runs one of the desktop's cache tools on `folder`. A tool that is not
// installed is a problem only when it is `needed` for the files to take
// effect at all.
void runTool(const QString& tool, const QString& folder, bool needed, Outcome& out)
{
    // Searched on PATH, and empty when the tool is not found.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        if (needed)
            out.problems << QStringLiteral("%1 is not installed; %2 is not brought up to date.").arg(tool, folder);
        return;
    }
    // Recorded before the start, so ran also lists attempts that fail to start.
    out.ran << tool + QLatin1Char(' ') + folder;
    QProcess p;
    // Standard error is merged with standard output, so the failure message built below carries
    // the tool's own messages.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {folder});
    if (!p.waitForStarted(kToolTimeoutMs)) {
        out.problems << QStringLiteral("%1 cannot be started: %2").arg(tool, p.errorString());
        return;
    }
    if (!p.waitForFinished(kToolTimeoutMs)) {
        // After the kill, the process gets up to a second to be reaped before the problem is
        // recorded.
        p.kill();
        p.waitForFinished(1000);
        out.problems << QStringLiteral("%1 %2 did not finish in time.").arg(tool, folder);
        return;
    }
    // A crash and a nonzero exit code both count as failure.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        out.problems << QStringLiteral("%1 %2 failed: %3")
                            .arg(tool, folder, QString::fromLocal8Bit(p.readAll()).trimmed());
}

// The desktop ids of a mimeapps.list value ("a.desktop;b.desktop;").
QStringList applications(const QByteArray& value)
{
    // Blanks and the trailing separator are dropped. For example, a.desktop; ;b.desktop; gives the
    // two ids a.desktop and b.desktop.
    QStringList apps;
    for (const QByteArray& app : value.split(';'))
        if (!app.trimmed().isEmpty())
            apps << QString::fromUtf8(app.trimmed());
    return apps;
}

// The applications a mimeapps.list names as the default of `mimeType`
// (empty when it names none).
QStringList namedDefaults(const QByteArray& list, const QByteArray& mimeType)
{
    // Only keys inside a [Default Applications] group count, and the first matching key wins even
    // when its value names nothing.
    bool inDefaults = false;
    for (const QByteArray& raw : list.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inDefaults = line == "[Default Applications]";
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // The key must equal the type exactly, so the comparison is case-sensitive and ignores
        // only surrounding blanks.
        if (!inDefaults || line.startsWith('#') || eq < 0 || line.left(eq).trimmed() != mimeType)
            continue;
        return applications(line.mid(eq + 1));
    }
    return {};
}

QByteArray readIfPresent(const QString& path, bool* ok)
{
    // A missing file counts as readable and empty. Only a file that exists but will not open sets
    // *ok to false.
    QFile f(path);
    *ok = true;
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    return f.readAll();
}

} // namespace

QByteArray MimePackage(const QString& productName)
{
    // Escaped so that a product name such as A & B becomes A &amp; B in the XML.
    const QString name = productName.toHtmlEscaped();
    // The template type is a subclass of the design type, so it inherits the design type's
    // associations. Besides the glob, the magic rule matches a little-endian 32-bit value at byte
    // offset 4, so a design file can be recognised by its content as well as by its extension.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "  <mime-type type=\"%1\">\n"
               "    <comment>%3 Document</comment>\n"
               "    <icon name=\"%4\"/>\n"
               "    <glob pattern=\"*.qul\"/>\n"
               "    <magic priority=\"50\">\n"
               "      <match type=\"little32\" offset=\"4\" value=\"0x7b34dea1\"/>\n"
               "    </magic>\n"
               "  </mime-type>\n"
               "  <mime-type type=\"%2\">\n"
               "    <comment>%3 Template</comment>\n"
               "    <sub-class-of type=\"%1\"/>\n"
               "    <icon name=\"%4\"/>\n"
               "    <glob pattern=\"*.cct\"/>\n"
               "  </mime-type>\n"
               "</mime-info>\n")
        .arg(QLatin1String(kDesignType), QLatin1String(kTemplateType), name, QLatin1String(kDocumentIcon))
        .toUtf8();
}

QString ExecArgument(const QString& argument)
{
    // Any of these characters, or an empty argument, forces quoting, so an empty argument is not
    // lost as a blank.
    static const QRegularExpression reserved(QStringLiteral("[ \\t\\n\"'\\\\><~|&;$*?#()`]"));
    QString quoted = argument;
    if (argument.isEmpty() || argument.contains(reserved)) {
        quoted = QStringLiteral("\"");
        for (QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        quoted += QLatin1Char('"');
    }
    // Percent signs are doubled after quoting, so they are doubled inside quotes too. For example,
    // 50% becomes 50%%.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The string escaping comes last, on top of the quoting, so each quoting backslash is doubled.
    // ExecArguments undoes the two steps in the reverse order.
    return entryString(quoted);
}

QString ExecProgram(const QString& program)
{
    // A program path that contains % is passed to /bin/sh instead of being the command. The shell
    // execs it as $0 and passes the file arguments through as "$@".
    if (!program.contains(QLatin1Char('%')))
        return ExecArgument(program);
    return QStringLiteral("/bin/sh -c ") + ExecArgument(QStringLiteral("exec \"$0\" \"$@\"")) + QLatin1Char(' ')
        + ExecArgument(program);
}

QByteArray DesktopEntry(const QString& productName, const QString& programFile)
{
    // %F hands the selected files to the program. MimeType lists both document types, each ending
    // with a semicolon.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Icon=%2\n"
                          "Exec=%3 %F\n"
                          "Terminal=false\n"
                          "MimeType=%4;%5;\n"
                          "Categories=Office;\n")
        .arg(entryString(productName), QLatin1String(kProgramIcon), ExecProgram(programFile),
             QLatin1String(kDesignType), QLatin1String(kTemplateType))
        .toUtf8();
}

QByteArray WithDefaultApplication(const QByteArray& list, const QString& mimeType, const QString& desktopId,
                                  bool* changed)
{
    if (changed)
        *changed = false;
    const QByteArray type = mimeType.toUtf8();
    const QByteArray entry = type + '=' + desktopId.toUtf8() + ';';
    // Splitting an empty array gives one empty element, so an empty list starts with no lines. A
    // trailing newline leaves an empty last element, which is dropped here and added back on
    // output; an empty list is treated as ending with one.
    QList<QByteArray> lines = list.isEmpty() ? QList<QByteArray>() : list.split('\n');
    const bool endsWithNewline = list.isEmpty() || list.endsWith('\n');
    if (list.endsWith('\n'))
        lines.removeLast();

    bool inDefaults = false, inFirst = false;
    qsizetype section = -1;    // the first [Default Applications] line
    qsizetype sectionEnd = -1; // its last entry (or the header itself)
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.startsWith('[')) {
            inDefaults = line == "[Default Applications]";
            // Only the first [Default Applications] group receives a new entry. Later groups of
            // that name are still searched for an existing key.
            inFirst = inDefaults && section < 0;
            if (inFirst)
                section = sectionEnd = i;
            continue;
        }
        // Blank lines and comments never move sectionEnd, so a new entry lands after the group's
        // last real entry and before any blank lines that follow it.
        if (!inDefaults || line.isEmpty() || line.startsWith('#'))
            continue;
        if (inFirst)
            sectionEnd = i;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0 || line.left(eq).trimmed() != type)
            continue;
        // A key that already names any application returns the list byte for byte, with *changed
        // left false.
        if (!applications(line.mid(eq + 1)).isEmpty())
            return list; // the user's own choice stands
        // A key with an empty value is replaced in place, at the position it had.
        lines[i] = entry; // an entry that names no application
        if (changed)
            *changed = true;
        return lines.join('\n') + (endsWithNewline ? "\n" : "");
    }

    if (changed)
        *changed = true;
    // For example, in a list with [Default Applications], then a=x; and a blank line, the entry is
    // inserted right after a=x; and the blank line stays before the next group.
    if (section >= 0) {
        // The list ends as it did, so that taking the line out again
        // leaves it as it was.
        lines.insert(sectionEnd + 1, entry);
        return lines.join('\n') + (endsWithNewline ? "\n" : "");
    }
    // This is reached only when no [Default Applications] group exists, so the break count is 0 or
    // more. For example, a list ending [X] then k=v without a newline gains two newlines, then the
    // header and the entry.
    return list + QByteArray(DefaultsGroupBreaks(list), '\n') + "[Default Applications]\n" + entry + '\n';
}

// Returns -1 when the group already exists, meaning nothing is appended. WithoutAddedGroup expects
// a count in this form. Traced cases: an empty list gives 0, a\n gives 1, a\n\n gives 0 and a
// gives 2.
int DefaultsGroupBreaks(const QByteArray& list)
{
    QList<QByteArray> lines = list.isEmpty() ? QList<QByteArray>() : list.split('\n');
    if (list.endsWith('\n'))
        lines.removeLast();
    for (const QByteArray& line : lines)
        if (line.trimmed() == "[Default Applications]")
            return -1;
    if (lines.isEmpty())
        return 0;
    // One to end the last line, one for a blank line before the group.
    return (list.endsWith('\n') ? 0 : 1) + (lines.last().trimmed().isEmpty() ? 0 : 1);
}

// listFile is left empty, so Install falls back to mimeapps.list in configFolder. Either folder
// may be empty when the platform reports none, and Install handles that.
Target UserTarget(const QString& productName, const QString& programFile, const QString& iconTheme)
{
    Target t;
    t.productName = productName;
    t.programFile = programFile;
    t.iconTheme = iconTheme;
    t.dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    t.configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return t;
}

Outcome Install(const Target& t)
{
    Outcome out;
    if (t.dataFolder.isEmpty()) {
        out.problems << QStringLiteral("There is no folder for the desktop's data.");
        return out;
    }
    const QString mimeFolder = t.dataFolder + QStringLiteral("/mime");
    const QString apps = t.dataFolder + QStringLiteral("/applications");

    // The document types.
    const bool typesChanged =
        putFile(mimeFolder + QStringLiteral("/packages/") + QLatin1String(kMimePackageName), MimePackage(t.productName), out);
    // The tool counts as needed here, because without the database the types do not take effect.
    if (typesChanged || !QFileInfo::exists(mimeFolder + QStringLiteral("/mime.cache")))
        runTool(QStringLiteral("update-mime-database"), mimeFolder, true, out);

    // The icons: every size of the two icons the theme folder holds.
    if (!t.iconTheme.isEmpty()) {
        // The path relative to the theme is kept. For example, 48x48/apps/<icon>.png in the theme
        // becomes icons/hicolor/48x48/apps/<icon>.png under dataFolder.
        const QDir theme(t.iconTheme);
        int icons = 0;
        QDirIterator it(t.iconTheme, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            const QString base = file.completeBaseName();
            // completeBaseName drops only the last suffix, so icon files of any extension and in
            // any subfolder match.
            if (base != QLatin1String(kProgramIcon) && base != QLatin1String(kDocumentIcon))
                continue;
            // An icon is counted before it is read, so an unreadable icon is reported as
            // unreadable rather than as missing.
            ++icons;
            QFile source(file.filePath());
            if (!source.open(QIODevice::ReadOnly)) {
                out.problems << QStringLiteral("%1 cannot be read.").arg(file.filePath());
                continue;
            }
            putFile(t.dataFolder + QStringLiteral("/icons/hicolor/") + theme.relativeFilePath(file.filePath()),
                    source.readAll(), out);
        }
        if (icons == 0)
            out.problems << QStringLiteral("The program's icons are missing from %1.").arg(t.iconTheme);
    }

    // The menu entry.
    const bool entryChanged =
        putFile(apps + QLatin1Char('/') + QLatin1String(kEntryId), DesktopEntry(t.productName, t.programFile), out);
    // The tool is not needed here: a missing update-desktop-database is not reported.
    if (entryChanged || !QFileInfo::exists(apps + QStringLiteral("/mimeinfo.cache")))
        runTool(QStringLiteral("update-desktop-database"), apps, false, out);

    // The program as the default application of its documents, unless the
    // user chose another (in the list of today or the older one among the
    // applications).
    if (!t.configFolder.isEmpty()) {
        const QString listFile = t.listFile.isEmpty() ? t.configFolder + QStringLiteral("/mimeapps.list") : t.listFile;
        bool readable = false, olderReadable = false;
        // A dangling link also counts as present, so listMade is never set for a path that was
        // already a link.
        const bool listThere = QFileInfo::exists(listFile) || QFileInfo(listFile).isSymLink();
        QByteArray list = readIfPresent(listFile, &readable);
        // The older list is only consulted for defaults the user already set, and is never
        // written.
        const QByteArray older = readIfPresent(apps + QStringLiteral("/mimeapps.list"), &olderReadable);
        if (!readable) {
            out.problems << QStringLiteral("%1 cannot be read; the default application is not recorded.").arg(listFile);
        } else {
            const QByteArray before = list;
            for (const char* type : {kDesignType, kTemplateType})
                if (namedDefaults(older, type).isEmpty())
                    list = WithDefaultApplication(list, QLatin1String(type), QLatin1String(kEntryId));
            // listMade is set only when this write created the file, so Unregister may later
            // delete only a list that the registration made.
            if (list != before && putFile(listFile, list, out))
                out.listMade = !listThere;
        }
    }
    return out;
}

QStringList RegistrationFiles(const Target& t)
{
    // These are the files Install writes itself. The caches and the list are not included.
    QStringList files{t.dataFolder + QStringLiteral("/mime/packages/") + QLatin1String(kMimePackageName),
                      t.dataFolder + QStringLiteral("/applications/") + QLatin1String(kEntryId)};
    if (t.iconTheme.isEmpty())
        return files;
    QDirIterator it(t.iconTheme, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = RegistrationFileOf(t, it.next());
        if (!file.isEmpty())
            files << file;
    }
    return files;
}

QString RegistrationFileOf(const Target& t, const QString& themeFile)
{
    const QString theme = QDir::cleanPath(t.iconTheme), file = QDir::cleanPath(themeFile);
    // The separator is added so that a sibling folder such as theme2 does not pass as being inside
    // theme.
    if (t.iconTheme.isEmpty() || !file.startsWith(theme + QLatin1Char('/')))
        return {};
    const QString base = QFileInfo(file).completeBaseName();
    if (base != QLatin1String(kProgramIcon) && base != QLatin1String(kDocumentIcon))
        return {};
    // For example, a theme at /t with /t/32x32/apps/<icon>.png maps to
    // dataFolder/icons/hicolor/32x32/apps/<icon>.png.
    return t.dataFolder + QStringLiteral("/icons/hicolor/") + file.mid(theme.size() + 1);
}

bool IsRegistrationFile(const QString& dataFolder, const QString& path)
{
    const QString data = QDir::cleanPath(dataFolder) + QLatin1Char('/');
    const QString p = QDir::cleanPath(path);
    // Relative paths, paths outside dataFolder and paths with a parent step are refused.
    if (!QDir::isAbsolutePath(p) || !p.startsWith(data) || p.contains(QStringLiteral("/../")))
        return false;
    const QString rel = p.mid(data.size());
    if (rel == QStringLiteral("mime/packages/") + QLatin1String(kMimePackageName)
        || rel == QStringLiteral("applications/") + QLatin1String(kEntryId))
        return true;
    // Only PNG or SVG files in a single size folder are accepted. The program icon must sit under
    // apps and the document icon under mimetypes.
    static const QRegularExpression icon(QStringLiteral("^icons/hicolor/[^/]+/(apps|mimetypes)/([^/]+)\\.(png|svg)$"));
    const QRegularExpressionMatch m = icon.match(rel);
    return m.hasMatch() && m.captured(2) != QLatin1String("..")
        && ((m.captured(1) == QLatin1String("apps") && m.captured(2) == QLatin1String(kProgramIcon))
            || (m.captured(1) == QLatin1String("mimetypes") && m.captured(2) == QLatin1String(kDocumentIcon)));
}

bool IsRegistrationFolder(const QString& dataFolder, const QString& path)
{
    const QString data = QDir::cleanPath(dataFolder) + QLatin1Char('/');
    const QString p = QDir::cleanPath(path);
    if (!QDir::isAbsolutePath(p) || !p.startsWith(data) || p.contains(QStringLiteral("/../")))
        return false;
    static const QRegularExpression folder(
        QStringLiteral("^(mime|mime/packages|mime/application|applications|icons|icons/hicolor|icons/hicolor/[^/]+|"
                       "icons/hicolor/[^/]+/(apps|mimetypes))$"));
    const QString rel = p.mid(data.size());
    // These are only the folders a registration can make, at their exact depths, with no ..
    // segment anywhere.
    return folder.match(rel).hasMatch() && !rel.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

QStringList ExecArguments(const QByteArray& entry)
{
    // The value of Exec in [Desktop Entry], its string escapes undone.
    QString value;
    // Only the first Exec key inside [Desktop Entry] is read.
    bool inGroup = false, found = false;
    for (const QByteArray& raw : entry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!inGroup || eq < 0 || line.left(eq).trimmed() != "Exec")
            continue;
        const QString escaped = QString::fromUtf8(line.mid(eq + 1).trimmed());
        for (qsizetype i = 0; i < escaped.size(); ++i) {
            QChar c = escaped[i];
            if (c == QLatin1Char('\\') && i + 1 < escaped.size()) {
                switch (escaped[++i].unicode()) {
                case 's': c = QLatin1Char(' '); break;
                case 'n': c = QLatin1Char('\n'); break;
                case 't': c = QLatin1Char('\t'); break;
                case 'r': c = QLatin1Char('\r'); break;
                default: c = escaped[i];
                }
            }
            value += c;
        }
        found = true;
        break;
    }
    QStringList args;
    if (!found)
        return args;
    // Arguments: blanks between them; a quoted one may hold anything, with
    // ", `, $ and \ escaped by a backslash. "%%" stands for "%".
    qsizetype i = 0;
    while (i < value.size()) {
        if (value[i] == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        QString arg;
        if (value[i] == QLatin1Char('"')) {
            // Inside quotes a backslash takes the next character literally. An unclosed quote runs
            // to the end of the value.
            for (++i; i < value.size() && value[i] != QLatin1Char('"'); ++i) {
                if (value[i] == QLatin1Char('\\') && i + 1 < value.size())
                    ++i;
                arg += value[i];
            }
            ++i; // the closing quote
        } else {
            for (; i < value.size() && value[i] != QLatin1Char(' '); ++i)
                arg += value[i];
        }
        // Field codes stay as written. For example, an entry with Exec=/opt/q %F gives the two
        // arguments /opt/q and %F.
        args << arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    return args;
}

namespace {

// The files update-mime-database makes beside the packages folder; it
// writes each under its name with ".new" added first.
const char* const kMimeDatabaseFiles[] = {"XMLnamespaces", "aliases", "generic-icons", "globs",   "globs2",  "icons",
                                          "magic",         "mime.cache", "subclasses", "treemagic", "types", "version"};
constexpr char kNewSuffix[] = ".new";

// The type files of the program's documents in the mime database.
QStringList typeFiles(const QString& mime)
{
    QStringList files;
    for (const char* type : {kDesignType, kTemplateType})
        files << mime + QLatin1Char('/') + QLatin1String(type) + QStringLiteral(".xml");
    return files;
}

// Whether the text of a cache or a list holds nothing but group headers,
// comments and blank lines.
bool listsNothing(const QByteArray& text)
{
    // Empty text also counts as listing nothing.
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.isEmpty() && !line.startsWith('[') && !line.startsWith('#'))
            return false;
    }
    return true;
}

bool holdsNothingBut(const QString& folder, const QStringList& names)
{
    // Hidden and system entries count too. A folder that is missing lists nothing, so it passes.
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& e : entries)
        if (!names.contains(e))
            return false;
    return true;
}

// `list` without the lines that name `desktopId` alone for one of `types`.
QByteArray WithoutDefaults(const QByteArray& list, const QList<QByteArray>& types, const QByteArray& desktopId)
{
    QList<QByteArray> kept;
    for (const QByteArray& raw : list.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype eq = line.indexOf('=');
        // Only keys that name desktopId alone are dropped, in any group. A line such as
        // type=other;id; is kept.
        if (eq > 0 && !line.startsWith('#') && !line.startsWith('[') && types.contains(line.left(eq).trimmed())
            && applications(line.mid(eq + 1)) == QStringList(QString::fromUtf8(desktopId)))
            continue;
        kept << raw;
    }
    // Joining on newline restores the original line ends, including a trailing one.
    return kept.join('\n');
}

// `list` without the group [Default Applications] that was added to its
// end after `breaks` line ends, when the group holds nothing any more.
QByteArray WithoutAddedGroup(const QByteArray& list, int breaks)
{
    // A negative count means the group existed before the registration, so it is never removed.
    if (breaks < 0)
        return list;
    const QByteArray tail = QByteArray(breaks, '\n') + "[Default Applications]\n";
    if (!list.endsWith(tail))
        return list;
    const QByteArray rest = list.chopped(tail.size());
    // For example, with 2 breaks, a list ending k=v, two newlines and an empty [Default
    // Applications] header ends k=v again.
    if (breaks == 0 && !rest.isEmpty() && !rest.endsWith('\n'))
        return list; // the header did not begin a line
    return rest;
}

} // namespace

QStringList CacheFiles(const QString& dataFolder)
{
    const QString mime = dataFolder + QStringLiteral("/mime");
    QStringList files;
    for (const char* name : kMimeDatabaseFiles)
        files << mime + QLatin1Char('/') + QLatin1String(name);
    files += typeFiles(mime);
    // n is fixed before the loop, so the .new names added here are not suffixed a second time. For
    // example, both globs and globs.new are listed.
    for (qsizetype i = 0, n = files.size(); i < n; ++i)
        files << files[i] + QLatin1String(kNewSuffix);
    // The applications' cache gets no .new variant.
    files << dataFolder + QStringLiteral("/applications/mimeinfo.cache");
    return files;
}

Outcome Unregister(const QString& dataFolder, const QString& configFolder, const Made& made)
{
    Outcome out;
    // The document types: refreshed while other packages remain or the
    // database was there before; otherwise, or when the registration made
    // the database, it goes.
    const QString mime = dataFolder + QStringLiteral("/mime");
    const QString packages = mime + QStringLiteral("/packages");
    const bool otherPackages =
        !QDir(packages).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
    // The database is refreshed while it still serves other packages or existed before. It is
    // deleted when the registration made it or nothing else remains.
    if ((otherPackages || made.databaseKept) && !made.database) {
        runTool(QStringLiteral("update-mime-database"), mime, false, out);
    } else if (QFileInfo(mime).isDir() && !QFileInfo(mime).isSymLink()) {
        // The database's files, also those a stopped run of the tool left
        // under their first names.
        for (const QString& file : CacheFiles(dataFolder)) {
            const QFileInfo fi(file);
            // Files outside mime, files that are missing and symbolic links are skipped.
            if (!file.startsWith(mime + QLatin1Char('/')) || !fi.isFile() || fi.isSymLink())
                continue; // (the applications' cache: below)
            if (!QFile::remove(file))
                out.problems << QStringLiteral("%1 cannot be removed.").arg(file);
        }
        // The type folders the database had, with the types' files the
        // tool wrote into them, and then the folders when emptied.
        const QString newXml = QStringLiteral(".xml") + QLatin1String(kNewSuffix);
        // packages is skipped, since other packages may live there. rmdir removes only a folder
        // that is now empty and fails quietly otherwise.
        for (const QString& sub : QDir(mime).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (sub == QLatin1String("packages"))
                continue;
            const QDir folder(mime + QLatin1Char('/') + sub);
            if (QFileInfo(folder.path()).isSymLink())
                continue;
            for (const QFileInfo& fi : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
                const QString name = fi.fileName();
                if (!fi.isSymLink() && (name.endsWith(QLatin1String(".xml")) || name.endsWith(newXml))
                    && !QFile::remove(fi.filePath()))
                    out.problems << QStringLiteral("%1 cannot be removed.").arg(fi.filePath());
            }
            QDir(mime).rmdir(sub);
        }
    }

    // The applications' cache.
    const QString apps = dataFolder + QStringLiteral("/applications");
    const QString cache = apps + QStringLiteral("/mimeinfo.cache");
    if (QFileInfo(cache).isFile() && !QFileInfo(cache).isSymLink()) {
        // Regenerated only while other entries remain in the folder.
        if (!holdsNothingBut(apps, {QStringLiteral("mimeinfo.cache")}))
            runTool(QStringLiteral("update-desktop-database"), apps, false, out);
        bool readable = false;
        // The cache is deleted when it is alone in the folder, or when the registration made it
        // and it still lists nothing after the refresh.
        if (holdsNothingBut(apps, {QStringLiteral("mimeinfo.cache")})
            || (made.cache && listsNothing(readIfPresent(cache, &readable)) && readable))
            QFile::remove(cache);
    }

    // The defaults that name the program's entry, once the entry is gone.
    const QString listFile =
        made.listFile.isEmpty() ? configFolder + QStringLiteral("/mimeapps.list") : made.listFile;
    // The defaults are edited only once the entry file is gone, so the defaults of an installed
    // entry stay.
    if (!configFolder.isEmpty() && !QFileInfo::exists(apps + QLatin1Char('/') + QLatin1String(kEntryId))
        && QFileInfo(listFile).isFile() && !QFileInfo(listFile).isSymLink()) {
        bool readable = false;
        const QByteArray list = readIfPresent(listFile, &readable);
        QByteArray without =
            WithoutDefaults(list, {QByteArray(kDesignType), QByteArray(kTemplateType)}, QByteArray(kEntryId));
        bool anyEntry = false;
        for (const QByteArray& raw : without.split('\n')) {
            const QByteArray line = raw.trimmed();
            // Any line other than a blank or a group header counts, comments included.
            if (!line.isEmpty() && !line.startsWith('['))
                anyEntry = true;
        }
        if (!readable) {
            out.problems << QStringLiteral("%1 cannot be read.").arg(listFile);
        } else if (without != list && !anyEntry && made.list) {
            if (!QFile::remove(listFile))
                out.problems << QStringLiteral("%1 cannot be removed.").arg(listFile);
        } else if (without != list) {
            // Otherwise the list is rewritten without the program's keys, and the group it
            // appended is dropped too if that group is now empty.
            putFile(listFile, WithoutAddedGroup(without, made.groupBreaks), out);
        }
    }
    return out;
}

QIcon ThemeIcon(const QString& iconTheme, const QString& context, const QString& name)
{
    // Matches square size folders only: 48x48 matches, while 48x32 and scalable do not.
    static const QRegularExpression sizeFolder(QStringLiteral("^(\\d+)x\\1$"));
    QIcon icon;
    const QDir theme(iconTheme);
    for (const QString& folder : theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = sizeFolder.match(folder);
        const QString file = theme.filePath(folder + QLatin1Char('/') + context + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (m.hasMatch() && QFileInfo(file).isFile()) {
            const int size = m.captured(1).toInt();
            // Each size is added with its own dimensions, so QIcon can pick the closest size.
            icon.addFile(file, QSize(size, size));
        }
    }
    return icon;
}

} // namespace desktop
