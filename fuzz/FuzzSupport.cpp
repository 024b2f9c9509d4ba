#include "FuzzSupport.h"

#include "Prompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QTemporaryDir& scratchDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quil-fuzz-XXXXXX"));
    return dir;
}

// Answers every prompt at once, as a user who cancels whatever can be
// cancelled: a reader that asks (a password, a retry) must not wait for one.
class QuietPrompter : public Prompter {
public:
    QMessageBox::StandardButton message(QWidget*, const QString&, const QString&, Icon,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        for (QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort})
            if (buttons & b)
                return b;
        return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Ok;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&, QString*) override { return {}; }
    QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&, QString*) override
    {
        return {};
    }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&, QString*) override { return {}; }
    QString existingDirectory(QWidget*, const QString&, const QString&, FolderBrowser*) override { return {}; }
    bool textInput(QWidget*, const QString&, const QString&, bool, QString*) override { return false; }
    bool printDialog(QWidget*, QPrinter*, int, int) override { return false; }
};

} // namespace

// Leaks are findings: libFuzzer checks each input after which more was
// allocated than freed, and memory no longer reachable is reported with
// the input. (What the application's caches keep stays reachable.)
extern "C" const char* __asan_default_options() { return "detect_leaks=1"; }

// Memory of the libraries under the readers that LeakSanitizer cannot
// follow, none of it the program's:
// - the font-matching library (fontconfig) links the parts of its font
//   patterns by offsets, not pointers, so every part it allocates looks
//   lost while the toolkit's font caches still hold the patterns;
// - the system's name resolver keeps a look-up thread's name-server
//   addresses in that thread's own storage, which is no longer looked at
//   while the thread ends, just before the resolver frees them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:__res_context_send\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Offscreen widgets, and a private settings store and configuration.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    const QString store = fuzz::storeFolder();
    QDir().mkpath(store);
    qputenv("QUIL_REGISTRY_DIR", QFile::encodeName(store));
    // The home folder too: the setup targets install and uninstall into it,
    // so nothing of the real user's is ever touched.
    const QString home = scratchDir().filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratchDir().path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratchDir().path() + QStringLiteral("/data")));
    static int qtArgc = 1;
    static char* qtArgv[] = {argc && *argc > 0 ? (*argv)[0] : const_cast<char*>("fuzz"), nullptr};
    // Never destroyed: the fuzzer ends the process with exit(), and an
    // application torn down among other exit handlers crashes.
    new QApplication(qtArgc, qtArgv);
    static QuietPrompter prompter;
    Prompter::setInstance(&prompter);
    return 0;
}

namespace fuzz {

QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

QString scratchPath(const QString& name) { return scratchDir().filePath(name); }

QString writeScratch(const QString& name, const QByteArray& content)
{
    const QString path = scratchPath(name);
    const QString next = path + QStringLiteral(".new");
    QFile f(next);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size()) {
        std::fprintf(stderr, "fuzz: cannot write the scratch file %s\n", qPrintable(next));
        std::abort();
    }
    f.close();
    QFile::remove(path);
    if (!QFile::rename(next, path)) {
        std::fprintf(stderr, "fuzz: cannot rename the scratch file %s\n", qPrintable(next));
        std::abort();
    }
    return path;
}

QString storeFolder() { return scratchDir().filePath(QStringLiteral("store")); }

QList<QByteArray> parts(const QByteArray& input, int count)
{
    static const QByteArray separator = QByteArrayLiteral("\n====\n");
    QList<QByteArray> out;
    qsizetype from = 0;
    while (out.size() < count - 1) {
        const qsizetype at = input.indexOf(separator, from);
        if (at < 0)
            break;
        out << input.mid(from, at - from);
        from = at + separator.size();
    }
    out << input.mid(from);
    while (out.size() < count)
        out << QByteArray();
    return out;
}

} // namespace fuzz
