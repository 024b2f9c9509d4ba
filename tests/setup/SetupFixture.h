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
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "Engine.h"
#include "Inifile.h"
#include "Progress.h"
#include "Prompter.h"
#include "Uninstall.h"

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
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
// and lets a test act after each step or whenever the window is let paint.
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

    void setMarker(setup::Row, bool) override {}
    void setStatus(setup::Row row, const QString& s) override { statuses[row] = s; }
    void setText(const QString& t) override { texts << t; }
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
// and a menu group with the program and its uninstaller.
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

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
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
    void setTime(const QString& path, const QDateTime& t)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
    }
    void script(const QByteArray& text) { write(src + "/SETUP.DAT", text); }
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
