#pragma once
// A private home for Setup's tests: HOME, the XDG folders and the settings
// store in a temporary folder, a setup folder with a script and its files,
// and a scripted prompter.
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <functional>
#include <gtest/gtest.h>

#include "Desktop.h"
#include "Engine.h"
#include "Inifile.h"
#include "Progress.h"
#include "Prompter.h"
#include "TestUtil.h"
#include "Uninstall.h"

inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << "{" << l.join(", ").toStdString() << "}";
}
inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"' << (b.size() > 60 ? b.left(57) + "..." : b).toStdString() << '"';
}
// A snapshot of a folder: each path and what is there.
inline void PrintTo(const QMap<QString, QByteArray>& m, std::ostream* os)
{
    *os << "{";
    for (auto it = m.begin(); it != m.end(); ++it) {
        *os << "\n  " << it.key().toStdString() << ": ";
        PrintTo(it.value(), os);
    }
    *os << "}";
}

// Records what the engines show; can press Cancel after a number of steps,
// and lets a test act after each step, whenever the window is let paint or
// once a progress text is shown.
class RecordingProgress : public setup::Progress {
public:
    QMap<int, QString> statuses;
    QStringList texts;
    QString result;
    int steps = 0;
    int cancelAfterSteps = -1;
    setup::Installer* installer = nullptr;
    std::function<void(int step)> onStep;
    std::function<void()> onPump;
    std::function<void(const QString& text)> onText;

    void setMarker(setup::Row, bool) override {}
    void setStatus(setup::Row row, const QString& s) override { statuses[row] = s; }
    void setText(const QString& t) override
    {
        texts << t;
        if (onText)
            onText(t);
    }
    void setRange(int, int) override {}
    void stepIt() override
    {
        if (++steps == cancelAfterSteps && installer)
            installer->cancel = true;
        if (onStep)
            onStep(steps);
    }
    void setResult(const QString& r) override { result = r; }
    void pump() override
    {
        if (onPump)
            onPump();
    }
};

// A small program's setup script: two folders, four files, a settings value
// and a menu group with the program and its uninstaller. The one script of
// the tests; LabellerScriptWithOptions() is the same program with more.
inline const QByteArray kLabellerScript = R"([Info]
Name=Labeller
DefaultDir=/nowhere
Caption=Labeller Setup
SpaceKB=1
Documents=#00/prog
[Options]
ShowStartMenu=1
[Directories]
5=#00/data
6=#00/icons/hicolor/48x48/apps
[Files]
Total=4
0.Name=prog
1.Name=setup
2.Name=words.txt
2.Destination=5
3.Name=quillane.png
3.Destination=6
[HKEY_CURRENT_USER]
0.SubKey=Software\Maker\Labeller
0.Value=Folder
0.Data=#00
[StartMenu]
Folder=Labeller
Total=2
0.Name=Labeller
0.Link=#00/prog
1.Name=Uninstall Labeller
1.Link=#00/duruzove
1.CmdLine=#00/DURUZOVE.DAT
)";

// The same program with a maker line, two options (its layouts for option
// 1, its samples for option 2, each with a folder of its own; option 2
// unchecked at first), its word list one folder deeper, and settings values
// under the other roots too (the value of entry 3 belongs to option 2
// through [Files] 3.Option).
inline QByteArray LabellerScriptWithOptions()
{
    QByteArray s = kLabellerScript;
    // Each line changed is the first of its kind in the script.
    const auto change = [&s](const QByteArray& from, const QByteArray& to) {
        const qsizetype at = s.indexOf(from);
        EXPECT_GE(at, 0) << from.toStdString();
        if (at >= 0)
            s.replace(at, from.size(), to);
    };
    change("Name=Labeller\n", "Name=Labeller\nBy=Maker Ltd\n");
    change("SpaceKB=1\n", "SpaceKB=100\n");
    change("ShowStartMenu=1\n", "ShowStartMenu=1\nShowOptions=1\n1.Text=Layouts\n2.Text=Samples\n1.Default=1\n2.Default=0\n");
    change("5=#00/data\n6=#00/icons/hicolor/48x48/apps\n",
           "3=#00/layouts\n4=#00/samples\n5=#00/data\n6=#05/more\n7=#00/icons/hicolor/48x48/apps\n");
    change("Total=4\n", "Total=6\n");
    change("2.Name=words.txt\n2.Destination=5\n3.Name=quillane.png\n3.Destination=6\n",
           "2.Name=layout one.lyt\n2.Option=1\n2.Destination=3\n3.Name=sample.qul\n3.Option=2\n3.Destination=4\n"
           "4.Name=words.txt\n4.Destination=6\n4.Description=Word list\n5.Name=quillane.png\n5.Destination=7\n");
    change("0.Data=#00\n", "0.Data=#00\n3.SubKey=Software\\Maker\\Samples\n3.Data=#04\n[HKEY_CLASSES_ROOT]\n"
                           "1.SubKey=Labeller.Document\n1.Data=Labeller design\n[HKEY_LOCAL_MACHINE]\n"
                           "0.SubKey=Software\\Maker\\Nothing\n");
    return s;
}

// Expects the text of `view`, in `dialog` on the screen, to be shown whole:
// every line within its width, and every line shown or reached by
// scrolling (`scrolls`: 1 it scrolls, 0 it does not, -1 as the screen's
// size has it) once the dialog is as high as the screen lets it be.
inline void ExpectShownWhole(QWidget& dialog, QTextEdit* view, int scrolls)
{
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(dialog.rect().contains(view->geometry()));
    EXPECT_TRUE(dialog.screen()->availableGeometry().contains(dialog.frameGeometry())) << dialog.frameGeometry().height();
    const QSizeF text = view->document()->size();
    const bool scrolled = view->verticalScrollBar()->maximum() > 0;
    EXPECT_LE(text.width(), view->viewport()->width() + 1);
    if (scrolls >= 0) {
        EXPECT_EQ(scrolled, scrolls == 1) << text.height();
    }
    if (scrolled) {
        EXPECT_GE(dialog.frameGeometry().height(), dialog.screen()->availableGeometry().height() - 80);
    }
    EXPECT_GE(view->verticalScrollBar()->maximum() + view->viewport()->height() + 1, int(text.height()));
}

// A prompter that lets a test act when a message is shown.
class HookedPrompter : public ScriptedPrompter {
public:
    std::function<void(const QString& text)> onMessage;
    QMessageBox::StandardButton message(QWidget* w, const QString& title, const QString& text, Icon icon,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton def) override
    {
        if (onMessage)
            onMessage(text);
        return ScriptedPrompter::message(w, title, text, icon, buttons, def);
    }
};

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Where the temporary folder really is: Setup follows the links on
        // the way to the folders it writes into, and names what it made by
        // the paths they lead to.
        root = QFileInfo(tmp.path()).canonicalFilePath();
        home = root + "/home";
        src = root + "/setup-folder";
        QDir().mkpath(home);
        QDir().mkpath(src);
        for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "QUIL_REGISTRY_DIR"})
            saved[var] = qgetenv(var);
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home + "/.local/share").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
        qputenv("QUIL_REGISTRY_DIR", (root + "/registry").toLocal8Bit());
    }
    void TearDown() override
    {
        for (auto it = saved.begin(); it != saved.end(); ++it)
            qputenv(it.key().constData(), it.value());
    }

    void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The program and arguments a desktop entry starts, unquoted as the
    // desktop reads them (the program's path is quoted where it holds a
    // blank, say).
    QStringList execOf(const QString& entryFile) { return desktop::ExecArguments(read(entryFile)); }
    void setTime(const QString& path, const QDateTime& t)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
    }
    void script(const QByteArray& text) { write(src + "/SETUP.DAT", text); }
    // An uninstall log as Setup writes it: UTF-8 with its byte-order mark
    // (without it the log is read as the older single-byte text).
    void writeLog(const QString& path, const QByteArray& text) { write(path, "\xEF\xBB\xBF" + text); }
    // The setup folder of kLabellerScript: the script and its four files,
    // the program and the uninstaller executable.
    void labellerSetupFolder()
    {
        script(kLabellerScript);
        for (const char* name : {"prog", "setup", "words.txt", "quillane.png"})
            write(src + "/" + name, QByteArray("contents of ") + name);
        for (const char* name : {"prog", "setup"})
            QFile::setPermissions(src + "/" + name, QFile::permissions(src + "/" + name) | QFile::ExeOwner);
    }
    QString log(const QString& key, const QString& logFile)
    {
        return ini::getProfileString("Uninstall", key, "<absent>", logFile);
    }
    // Every file and folder below `folder`, relative to it, sorted.
    QStringList tree(const QString& folder)
    {
        QStringList out;
        QDir d(folder);
        for (const QFileInfo& fi : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                   QDir::Name)) {
            out << fi.fileName() + (fi.isDir() && !fi.isSymLink() ? "/" : "");
            if (fi.isDir() && !fi.isSymLink())
                for (const QString& sub : tree(fi.filePath()))
                    out << fi.fileName() + "/" + sub;
        }
        return out;
    }

    // A folder outside the home, which no installation may change: its
    // files, links and their bytes.
    QString makeGuard()
    {
        const QString guard = root + "/guard";
        write(guard + "/notes.txt", "the guard's notes");
        write(guard + "/more/deep.txt", "deeper");
        return guard;
    }
    QMap<QString, QByteArray> snapshot(const QString& folder)
    {
        QMap<QString, QByteArray> out;
        for (const QString& f : tree(folder)) {
            const QFileInfo fi(folder + "/" + f);
            out[f] = fi.isSymLink() ? "link to " + fi.symLinkTarget().toUtf8()
                                    : fi.isDir() ? QByteArray("folder") : read(fi.filePath());
        }
        return out;
    }

    QTemporaryDir tmp;
    QString root, home, src;
    QMap<QByteArray, QByteArray> saved;
};

// Setup of the Labeller into ~/.local/opt/Labeller in the private home (a
// home with a data folder and a desktop), its progress recorded and its
// questions answered as the test says. The test lays out the setup folder.
class LabellerSetupTest : public SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        QDir().mkpath(home + "/.local/share");
        QDir().mkpath(home + "/Desktop");
        folder = home + "/.local/opt/Labeller";
        logFile = folder + "/DURUZOVE.DAT";
    }
    // Loads the script and runs the wizard's Finish into the folder.
    bool prepare(setup::Installer& inst)
    {
        EXPECT_TRUE(inst.LoadSetupScript()) << inst.problems().join("\n").toStdString();
        inst.setInstallFolder(folder);
        inst.progress = &progress;
        progress.installer = &inst;
        return inst.PrepareDirectories();
    }
    // And the installation.
    bool install(setup::Installer& inst) { return prepare(inst) && inst.RunInstall(); }

    QString folder, logFile;
    RecordingProgress progress;
    HookedPrompter prompter;
};
