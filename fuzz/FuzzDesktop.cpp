// The desktop files the program's registration reads and edits: the
// user's mimeapps.list, the older one among the applications, and the mime
// package and desktop entry already in place (compared before they are
// replaced). The input holds the four, cut by lines "====". The
// registration runs over them in a scratch data and configuration folder;
// no cache tool runs (none is on the path).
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
    return 0;
}
