// The desktop files the program's registration reads and edits: the
// user's mimeapps.list, the older one among the applications, and the mime
// package and desktop entry already in place (compared before they are
// replaced). The input holds the four, cut by lines "====". The
// registration runs over them in a scratch data and configuration folder;
// no cache tool runs (none is on the path).
//
// Then the uninstall: the registration files go and the user's list is
// edited as the uninstaller edits it, once after that install and once over
// the list as the input gives it. Every line of the user's list that does
// not name the program alone as the application of one of its document
// types survives, in order, and nothing but group headers and blank lines
// is left of what the install added. (The install may take for the program
// a default of its types that names no application.)
#include "Desktop.h"
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

using namespace desktop;

namespace {
void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool isGroupOrBlank(const QByteArray& line)
{
    const QByteArray t = line.trimmed();
    return t.isEmpty() || t.startsWith('[');
}

// The desktop ids a line "type=a.desktop;b.desktop;" names for one of the
// program's document types; false for any other line.
bool programTypeLine(const QByteArray& raw, QList<QByteArray>* ids)
{
    const QByteArray line = raw.trimmed();
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0 || line.startsWith('#') || line.startsWith('['))
        return false;
    const QByteArray type = line.left(eq).trimmed();
    if (type != kDesignType && type != kTemplateType)
        return false;
    ids->clear();
    for (const QByteArray& id : line.mid(eq + 1).split(';'))
        if (!id.trimmed().isEmpty())
            *ids << id.trimmed();
    return true;
}

// The lines of `before` that must survive an uninstall: all but those that
// name the program alone for one of its types (and, after an install, the
// defaults of its types that named no application).
QList<QByteArray> mustSurvive(const QByteArray& before, bool installed)
{
    QList<QByteArray> lines;
    bool inDefaults = false;
    for (const QByteArray& raw : before.split('\n')) {
        if (raw.trimmed().startsWith('['))
            inDefaults = raw.trimmed() == "[Default Applications]";
        QList<QByteArray> ids;
        if (programTypeLine(raw, &ids)
            && (ids == QList<QByteArray>{kEntryId} || (installed && inDefaults && ids.isEmpty())))
            continue;
        lines << raw;
    }
    return lines;
}

[[noreturn]] void fail(const char* what, const QByteArray& line)
{
    std::fprintf(stderr, "fuzz: %s: \"%s\"\n", what, line.left(200).toPercentEncoding(" =;[]#/.").constData());
    std::abort();
}

// Checks the user's list at `path` after an uninstall against the list
// before it. With `installed`, the install ran in between.
void checkUninstalled(const QString& path, const QByteArray& before, bool installed)
{
    const QList<QByteArray> kept = mustSurvive(before, installed);
    if (!QFileInfo::exists(path)) {
        // A list left without any entry is removed whole.
        for (const QByteArray& line : kept)
            if (!isGroupOrBlank(line))
                fail("the uninstall removed the user's list with this line", line);
        return;
    }
    const QList<QByteArray> after = contents(path).split('\n');
    // The lines that must survive, found in order (each at its first place).
    QList<bool> survivor(after.size(), false);
    qsizetype next = 0;
    for (qsizetype i = 0; i < after.size() && next < kept.size(); ++i)
        if (after[i] == kept[next]) {
            survivor[i] = true;
            ++next;
        }
    if (next < kept.size())
        fail("the uninstall lost this line of the user's list, or moved it", kept[next]);
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (survivor[i])
            continue;
        const QByteArray& line = after[i];
        QList<QByteArray> ids;
        const bool typeLine = programTypeLine(line, &ids);
        if (typeLine && ids == QList<QByteArray>{kEntryId})
            fail("the uninstall left a line naming the program alone", line);
        // What the install added and may stay: group headers and blank
        // lines; and a default of the program's types that names no
        // application, which the install may have left in place.
        if (installed
            && (isGroupOrBlank(line) || (typeLine && ids.isEmpty() && before.split('\n').contains(line))))
            continue;
        fail("the uninstall left a line the list did not hold there", line);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool noTools = [] {
        qputenv("PATH", "/nonexistent");
        return true;
    }();
    (void)noTools;
    const QList<QByteArray> in = fuzz::parts(fuzz::bytes(data, size), 4);

    // The list edited on its own, as for each document type.
    bool changed = false;
    const QByteArray edited = WithDefaultApplication(in[0], QLatin1String(kDesignType), QLatin1String(kEntryId), &changed);
    if (!changed && edited != in[0]) {
        std::fprintf(stderr, "fuzz: an unchanged list came back different\n");
        std::abort();
    }
    if (changed) {
        // Once recorded, the default stays as it is.
        bool again = true;
        const QByteArray twice = WithDefaultApplication(edited, QLatin1String(kDesignType), QLatin1String(kEntryId), &again);
        if (again || twice != edited) {
            std::fprintf(stderr, "fuzz: the default was recorded twice\n");
            std::abort();
        }
    }

    // The whole registration over the files in place.
    const QString root = fuzz::scratchPath(QStringLiteral("desktop"));
    QDir(root).removeRecursively();
    Target t;
    t.productName = QStringLiteral("Quillane");
    t.programFile = QStringLiteral("/opt/quillane/quil");
    t.dataFolder = root + QStringLiteral("/data");
    t.configFolder = root + QStringLiteral("/config");
    put(t.configFolder + QStringLiteral("/mimeapps.list"), in[0]);
    put(t.dataFolder + QStringLiteral("/applications/mimeapps.list"), in[1]);
    const QStringList files = RegistrationFiles(t);
    put(files.value(0), in[2]);
    put(files.value(1), in[3]);
    Install(t);
    const QByteArray list = contents(t.configFolder + QStringLiteral("/mimeapps.list"));
    if (list.size() < in[0].size()) {
        std::fprintf(stderr, "fuzz: the user's list lost some of its text\n");
        std::abort();
    }
    for (const QString& f : RegistrationFiles(t))
        IsRegistrationFile(t.dataFolder, f);

    // The uninstall after that install: the registration files go first,
    // then the desktop's caches and the user's list are brought up to date.
    const QString listFile = t.configFolder + QStringLiteral("/mimeapps.list");
    for (const QString& f : RegistrationFiles(t))
        QFile::remove(f);
    Unregister(t.dataFolder, t.configFolder, Made{});
    checkUninstalled(listFile, in[0], true);

    // The user's list as the input gives it, edited as the uninstall edits it.
    put(listFile, in[0]);
    Unregister(t.dataFolder, t.configFolder, Made{});
    checkUninstalled(listFile, in[0], false);
    return 0;
}
