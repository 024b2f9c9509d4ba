// The uninstall log: read and carried out, as the uninstaller does when the
// user answers Yes. The scratch folders stand in the input for @H (home), @F
// (installation folder), @A (applications folder), @D (desktop) and @S (data
// folder), so logs can name what lies in them. Before each run a small installation is laid out in the
// scratch home (files and folders in the installation folder, a program
// group with an entry, a desktop entry, the desktop's registration files and
// values in the settings store), so the log's entries have something to
// remove. A file outside every folder the log may name stands guard: the
// log must never get the uninstaller to remove it, and a scratch folder that
// always holds it can never be emptied and removed with its parents.
#include "Desktop.h"
#include "Engine.h"
#include "FuzzSupport.h"
#include "Prompter.h"
#include "Registry.h"
#include "Shell.h"
#include "Uninstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

namespace {

// Answers Yes to the uninstaller's question; every other prompt as the
// quiet prompter of the other targets would (cancel what can be cancelled).
class YesPrompter : public Prompter {
public:
    explicit YesPrompter(Prompter& quiet) : m_quiet(quiet) {}
    QMessageBox::StandardButton message(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        if (buttons & QMessageBox::Yes)
            return QMessageBox::Yes;
        return m_quiet.message(parent, caption, text, icon, buttons, defaultButton);
    }
    QString openFileName(QWidget* w, const QString& a, const QString& b, const QString& c, QString* d) override
    {
        return m_quiet.openFileName(w, a, b, c, d);
    }
    QStringList openFileNames(QWidget* w, const QString& a, const QString& b, const QString& c, QString* d) override
    {
        return m_quiet.openFileNames(w, a, b, c, d);
    }
    QString saveFileName(QWidget* w, const QString& a, const QString& b, const QString& c, QString* d) override
    {
        return m_quiet.saveFileName(w, a, b, c, d);
    }
    QString existingDirectory(QWidget* w, const QString& a, const QString& b, FolderBrowser* f) override
    {
        return m_quiet.existingDirectory(w, a, b, f);
    }
    bool textInput(QWidget* w, const QString& a, const QString& b, bool c, QString* d) override
    {
        return m_quiet.textInput(w, a, b, c, d);
    }
    bool printDialog(QWidget* w, QPrinter* p, int a, int b) override { return m_quiet.printDialog(w, p, a, b); }

private:
    Prompter& m_quiet;
};

void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

void touch(const QString& path)
{
    put(path, "x");
}

const QString& guard()
{
    static const QString path = fuzz::scratchPath(QStringLiteral("guard"));
    return path;
}

// The folder the log lies in, and what an installation made.
QString layOut()
{
    const QString home = QDir::homePath();
    const QString folder = home + QStringLiteral("/Programs/Labels");
    touch(folder + QStringLiteral("/quillane"));
    touch(folder + QStringLiteral("/Samples/sample.qul"));
    touch(shell::applicationsFolder() + QStringLiteral("/Labels/Quillane.desktop"));
    touch(shell::desktopFolder() + QStringLiteral("/Quillane.desktop"));
    // The registration of this installation's program, as Setup makes it.
    const QString data = shell::dataFolder();
    put(data + QStringLiteral("/applications/quillane.desktop"),
        desktop::DesktopEntry(QStringLiteral("Quillane"), folder + QStringLiteral("/quillane")));
    put(data + QStringLiteral("/mime/packages/quillane.xml"), desktop::MimePackage(QStringLiteral("Quillane")));
    touch(data + QStringLiteral("/icons/hicolor/48x48/apps/quillane.png"));
    put(desktop::UserTarget(QString(), QString(), QString()).configFolder + QStringLiteral("/mimeapps.list"),
        QByteArrayLiteral("[Default Applications]\napplication/x-quillane-design=quillane.desktop;\n"
                          "application/x-quillane-template=quillane.desktop;\n"));
    touch(home + QStringLiteral("/Documents/keep.txt"));
    try {
        reg::Registry r(reg::Root::CurrentUser);
        r.openKey(QStringLiteral("\\Software\\Quillane\\Labels"), true);
        r.writeString(QStringLiteral("Path"), folder);
        r.writeString(QStringLiteral("Other"), QStringLiteral("kept"));
    } catch (const reg::RegistryError&) {
    }
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool noTools = [] {
        qputenv("PATH", "/nonexistent");
        return true;
    }();
    (void)noTools;
    static YesPrompter yes(Prompter::instance());
    Prompter::setInstance(&yes);
    if (!QFile::exists(guard()))
        touch(guard());
    const QString folder = layOut();
    const QString log = folder + QLatin1Char('/') + QLatin1String(setup::kLogName);
    QFile::remove(log);
    QByteArray text = fuzz::bytes(data, size);
    text.replace("@F", QFile::encodeName(folder))
        .replace("@H", QFile::encodeName(QDir::homePath()))
        .replace("@A", QFile::encodeName(shell::applicationsFolder()))
        .replace("@D", QFile::encodeName(shell::desktopFolder()))
        .replace("@S", QFile::encodeName(shell::dataFolder()));
    QFile f(log);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
        std::fprintf(stderr, "fuzz: cannot write the log\n");
        std::abort();
    }
    f.close();
    setup::Uninstaller u(log);
    if (u.Load()) {
        u.RunUninstall();
        u.resultText();
    }
    if (!QFile::exists(guard())) {
        std::fprintf(stderr, "fuzz: the uninstaller removed a file outside what an installation makes\n");
        std::abort();
    }
    return 0;
}
