// Every path Setup writes, against what may be there: a folder, a regular
// file, a symbolic link and a link to nothing, put there before Setup runs
// or while it copies. Each run ends in a refusal that names the path before
// anything is made, or in an installation that the uninstaller takes back
// until the home is as it was (what was put there kept as it was); nothing
// outside the home changes. Also: a second Setup that ends while the first
// asks its question, and the texts Setup and the uninstaller show.
#include "SetupFixture.h"

#include "Desktop.h"
#include "Registry.h"
#include "Strings.h"

#include <QProcess>

#include <sys/stat.h>

using namespace setup;

namespace {

enum class Kind { Folder, File, Link, Dangling };

const char* kindName(Kind k)
{
    switch (k) {
    case Kind::Folder: return "a folder";
    case Kind::File: return "a file";
    case Kind::Link: return "a link";
    case Kind::Dangling: return "a link to nothing";
    }
    return "";
}

// A path Setup writes for the Labeller's script, and what it is.
// What Setup does with a link there, put there before it runs.
enum class Linked {
    Refused,  // refused by name
    Followed, // a folder of the user's: a link to a folder is followed, one to nothing refused
    Edited,   // the list of default programs: the file a link leads to is edited in place; a link to nothing
              // is left alone, and Setup says that the default program was not set
};

struct Where {
    const char* what;
    QString path;
    bool folder;     // Setup makes or enters a folder there (else it writes a file)
    bool earlyMade;  // made before the first file is copied (with the uninstaller and its entry)
    QByteArray file; // the regular file put there; empty: a few words
    Linked linked = Linked::Refused;
};

} // namespace

class InstallPathsTest : public LabellerSetupTest {
protected:
    void SetUp() override
    {
        LabellerSetupTest::SetUp();
        // The settings store in the home, where the user's is.
        qunsetenv("QUIL_REGISTRY_DIR");
        labellerSetupFolder();
        data = home + "/.local/share";
        apps = data + "/applications";
        store = home + "/.config/Quillane";
        guard = makeGuard();
        guarded = snapshot(guard);
        freshHome();
    }
    // A home as a desktop user has it: a data folder and a desktop, no
    // settings yet.
    void freshHome()
    {
        QDir(home).removeRecursively();
        QDir().mkpath(data);
        QDir().mkpath(home + "/Desktop");
    }
    // Installs into the folder, which Setup makes, with nothing asked or
    // said before.
    bool installAnew(Installer& inst)
    {
        prompter.log.clear();
        prompter.answers.clear();
        prompter.push(QMessageBox::Ok); // make the folder
        return install(inst);
    }
    // Uninstalls what the log names, when there is a log.
    void uninstall(QStringList* refused = nullptr)
    {
        if (!QFileInfo::exists(logFile))
            return;
        prompter.answers.clear();
        prompter.push(QMessageBox::Yes);
        Uninstaller un(logFile);
        ASSERT_TRUE(un.Load());
        EXPECT_TRUE(un.RunUninstall());
        if (refused)
            *refused = un.refused();
    }
    bool shown(const QString& part)
    {
        return std::any_of(prompter.log.begin(), prompter.log.end(),
                           [&](const QString& l) { return l.contains(part); });
    }
    // The home after uninstalling is `before`, but for `planted` (relative
    // to the home) and the folders that lead to it.
    void expectAsItWas(const QMap<QString, QByteArray>& before, const QString& planted)
    {
        const QMap<QString, QByteArray> after = snapshot(home);
        for (auto it = after.begin(); it != after.end(); ++it) {
            const QString path = it.key().endsWith('/') ? it.key().chopped(1) : it.key();
            if (before.contains(it.key()))
                EXPECT_EQ(it.value(), before.value(it.key())) << "changed: " << it.key().toStdString();
            else
                EXPECT_TRUE(!planted.isEmpty() && (path == planted || planted.startsWith(path + "/")))
                    << "left behind: " << it.key().toStdString();
        }
        for (auto it = before.begin(); it != before.end(); ++it)
            EXPECT_TRUE(after.contains(it.key())) << "gone: " << it.key().toStdString();
    }


    QList<Where> wherePaths()
    {
        // A settings store and a list of default programs as the user has
        // them: Setup adds to them and the uninstaller takes it out again.
        QByteArray storeFile;
        {
            const QString scratch = root + "/scratch-store";
            qputenv("QUIL_REGISTRY_DIR", scratch.toLocal8Bit());
            reg::Registry r(reg::Root::CurrentUser);
            EXPECT_TRUE(r.openKey("\\Software\\Other", true));
            r.writeString("Choice", "the user's");
            storeFile = read(scratch + "/HKEY_CURRENT_USER.json");
            qunsetenv("QUIL_REGISTRY_DIR");
        }
        const QByteArray list = "[Default Applications]\ntext/plain=other.desktop;\n";
        return {
            {"the installation folder", folder, true, true, {}},
            {"the folder above it", home + "/.local/opt", true, true, {}, Linked::Followed},
            {"the desktop's data folder", data, true, true, {}, Linked::Followed},
            {"the folder above that", home + "/.local", true, true, {}, Linked::Followed},
            {"the log", logFile, false, true, {}},
            {"the uninstaller", folder + "/duruzove", false, true, {}},
            {"the program", folder + "/prog", false, false, {}},
            {"a file in a folder of the script", folder + "/data/words.txt", false, false, {}},
            {"a folder of the script", folder + "/data", true, false, {}},
            {"a folder on the way to one", folder + "/icons/hicolor", true, false, {}},
            {"the applications folder", apps, true, true, {}},
            {"the menu group", apps + "/Labeller", true, true, {}},
            {"the uninstaller's menu entry", apps + "/Labeller/Uninstall Labeller.desktop", false, true, {}},
            {"a menu entry", apps + "/Labeller/Labeller.desktop", false, false, {}},
            {"the desktop shortcut", home + "/Desktop/Labeller.desktop", false, false, {}},
            {"the document-type entry", apps + "/quillane.desktop", false, false, {}},
            {"the type package", data + "/mime/packages/quillane.xml", false, false, {}},
            {"the type packages' folder", data + "/mime/packages", true, false, {}},
            {"the type database", data + "/mime", true, false, {}},
            {"a file of the type database", data + "/mime/globs2", false, false, {}},
            {"a new file of the type database", data + "/mime/globs.new", false, false, {}},
            {"the applications' cache", apps + "/mimeinfo.cache", false, false, {}},
            {"an icon", data + "/icons/hicolor/48x48/apps/quillane.png", false, false, {}},
            {"a folder of the icons", data + "/icons/hicolor", true, false, {}},
            {"the settings folder of the desktop", home + "/.config", true, false, {}, Linked::Followed},
            {"the list of default programs", home + "/.config/mimeapps.list", false, false, list, Linked::Edited},
            {"the settings store's folder", store, true, false, {}},
            {"the settings store's file", store + "/HKEY_CURRENT_USER.json", false, false, storeFile},
            {"the settings store's lock", store + "/HKEY_CURRENT_USER.json.lock", false, false, {}},
        };
    }
    QString relative(const QString& path) { return QDir(home).relativeFilePath(path); }

    // What the snapshot of the home holds for `path`.
    QByteArray entryOf(const QString& path)
    {
        const QFileInfo fi(path);
        if (fi.isSymLink())
            return "link to " + fi.symLinkTarget().toUtf8();
        return fi.isDir() ? QByteArray("folder") : read(path);
    }

    void put(const Where& w, Kind kind)
    {
        QDir().mkpath(QFileInfo(w.path).path());
        switch (kind) {
        case Kind::Folder: ASSERT_TRUE(QDir().mkdir(w.path)); break;
        case Kind::File: write(w.path, w.file.isEmpty() ? QByteArray("put there") : w.file); break;
        case Kind::Link: ASSERT_TRUE(QFile::link(guard + (w.folder ? "/more" : "/notes.txt"), w.path)); break;
        case Kind::Dangling: ASSERT_TRUE(QFile::link(guard + "/nothing", w.path)); break;
        }
    }

    void runCase(const Where& w, Kind kind, bool during)
    {
        SCOPED_TRACE(std::string(w.what) + ": " + kindName(kind) + (during ? ", put there during the copy" : ""));
        freshHome();
        // (A folder of the fresh home goes, to make room.)
        QDir(w.path).removeRecursively();
        const QMap<QString, QByteArray> before = snapshot(home);
        // What Setup may write there: a folder where it makes one, a
        // regular file where it writes one; and, put there before it runs,
        // a link to a folder of the user's that it enters, a link for the
        // list of default programs.
        const bool natural = w.folder ? kind == Kind::Folder : kind == Kind::File;
        const bool followed = !during
            && ((w.linked == Linked::Followed && kind == Kind::Link)
                || (w.linked == Linked::Edited && (kind == Kind::Link || kind == Kind::Dangling)));
        const bool fits = natural || followed;
        // Setup says what it did not write through.
        const bool told = !natural && !(followed && kind == Kind::Link);
        if (!during)
            put(w, kind);
        const QMap<QString, QByteArray> planted = snapshot(home);
        QByteArray what = during ? QByteArray() : entryOf(w.path);
        progress = RecordingProgress();
        prompter.log.clear();
        prompter.answers.clear();
        if (during)
            progress.onStep = [&](int step) {
                if (step == 1) {
                    put(w, kind);
                    what = entryOf(w.path);
                }
            };
        Installer inst(src);
        const bool prepared = prepare(inst);
        if (!prepared) {
            EXPECT_FALSE(during) << prompter.log.join("\n").toStdString();
            EXPECT_FALSE(fits) << "refused: " << prompter.log.join("\n").toStdString();
            EXPECT_TRUE(shown(w.path)) << prompter.log.join("\n").toStdString();
            if (kind == Kind::Link || kind == Kind::Dangling) {
                EXPECT_TRUE(shown(w.path + " is a symbolic link")) << prompter.log.join("\n").toStdString();
            }
            EXPECT_EQ(snapshot(home), planted);
        } else {
            EXPECT_TRUE(fits || during) << "taken: " << prompter.log.join("\n").toStdString();
            inst.RunInstall();
            progress.onStep = nullptr;
            if (told) {
                EXPECT_TRUE(shown(w.path)) << "not told: " << prompter.log.join("\n").toStdString();
            }
            QStringList refused;
            uninstall(&refused);
            if (!during) {
                EXPECT_TRUE(refused.isEmpty()) << refused.join("\n").toStdString();
            }
            expectAsItWas(before, relative(w.path));
        }
        // What was put there is as it was (a link is never replaced); a
        // regular file where Setup writes one may have become the
        // installation's and gone with it.
        const QMap<QString, QByteArray> now = snapshot(home);
        const QString rel = relative(w.path) + (kind == Kind::Folder ? "/" : "");
        EXPECT_FALSE(what.isEmpty()) << "never put there";
        if (!fits || kind != Kind::File) {
            EXPECT_EQ(now.value(rel, "<gone>"), what);
        } else if (now.contains(rel)) {
            EXPECT_EQ(now.value(rel), what);
        }
        EXPECT_EQ(snapshot(guard), guarded);
    }

    QString data, apps, store, guard;
    QMap<QString, QByteArray> guarded;
};

// Something put at a path before Setup runs: a link, a link to nothing or
// something of the other kind is refused by name when the wizard finishes,
// before anything is made; a folder where Setup makes one and a regular file
// where it writes one are taken, as is a link to a folder where the user's
// folders above the installation's are (the list of default programs: see
// Linked), and the uninstaller leaves the home, and what is outside it, as
// it was.
TEST_F(InstallPathsTest, EveryPathIsCheckedBeforeAnythingIsMade)
{
    const QList<Where> paths = wherePaths();
    for (const Where& w : paths)
        for (Kind kind : {Kind::Folder, Kind::File, Kind::Link, Kind::Dangling})
            runCase(w, kind, false);
}

// The same put there while Setup copies: nothing is written through it and
// nothing of it is lost, and the uninstaller takes back whatever Setup made.
TEST_F(InstallPathsTest, WhatIsPutThereDuringTheCopyIsNotWrittenThrough)
{
    const QList<Where> paths = wherePaths();
    for (const Where& w : paths)
        if (!w.earlyMade)
            for (Kind kind : {Kind::Folder, Kind::File, Kind::Link, Kind::Dangling})
                runCase(w, kind, true);
}

// A second Setup into the same folder that installs and ends while the
// first asks whether to make the folder: the first adds to what the second
// recorded, and the uninstaller takes both installations away.
TEST_F(InstallPathsTest, ASecondSetupThatEndsWhileTheFirstAsksKeepsItsEntries)
{
    const QMap<QString, QByteArray> before = snapshot(home);
    // The second Setup installs a file the first does not.
    const QString other = root + "/other-setup";
    QDir().mkpath(other);
    for (const char* name : {"prog", "setup", "words.txt", "quillane.png"})
        ASSERT_TRUE(QFile::copy(src + "/" + name, other + "/" + name));
    write(other + "/extra.txt", "extra");
    QByteArray text = kLabellerScript;
    text.replace("Total=4\n", "Total=5\n4.Name=extra.txt\n");
    write(other + "/SETUP.DAT", text);
    bool ran = false;
    prompter.onMessage = [&](const QString& message) {
        if (ran || message != SetupString(IDS_DIR_CREATE, folder))
            return;
        ran = true;
        Installer second(other);
        ASSERT_TRUE(second.LoadSetupScript());
        second.setInstallFolder(folder);
        ASSERT_TRUE(second.PrepareDirectories());
        ASSERT_TRUE(second.RunInstall());
    };
    Installer first(src);
    ASSERT_TRUE(prepare(first));
    prompter.onMessage = nullptr;
    ASSERT_TRUE(ran);
    ASSERT_TRUE(first.RunInstall());
    QStringList files;
    for (int i = 0; i < ini::getProfileInt("Uninstall", "Files.Total", 0, logFile); ++i)
        files << ini::getProfileString("Uninstall", QString("Files.%1").arg(i), QString(), logFile);
    EXPECT_TRUE(files.contains(folder + "/extra.txt")) << files.join("\n").toStdString();
    uninstall();
    expectAsItWas(before, QString());
    EXPECT_EQ(snapshot(guard), guarded);
}

// What Setup and the uninstaller say is true here: Setup's closing text
// names the menu entry that uninstalls (or, without one, the command), the
// uninstaller's question says where the program's settings are kept, and a
// settings file Setup made for its value goes with the installation.
TEST_F(InstallPathsTest, TheClosingTextAndTheUninstallQuestionAreTrue)
{
    const QMap<QString, QByteArray> before = snapshot(home);
    {
        Installer inst(src);
        ASSERT_TRUE(prepare(inst));
        ASSERT_TRUE(inst.RunInstall());
        prompter.log.clear();
        inst.ShowResult(true);
        ASSERT_EQ(prompter.log.size(), 1);
        const QString closing = prompter.log.first();
        EXPECT_TRUE(closing.startsWith("message: Setup has completed successfully.")) << closing.toStdString();
        EXPECT_TRUE(closing.contains("'Uninstall Labeller' in your applications menu")) << closing.toStdString();
        EXPECT_FALSE(closing.contains("Control Panel")) << closing.toStdString();
        ASSERT_TRUE(QFileInfo(store + "/HKEY_CURRENT_USER.json").isFile());
        prompter.log.clear();
        uninstall();
        EXPECT_TRUE(shown(SetupString(IDS_UNINSTALL_ASK, store))) << prompter.log.join("\n").toStdString();
        EXPECT_TRUE(SetupString(IDS_UNINSTALL_ASK, store).contains(store));
        EXPECT_FALSE(shown("will be erased"));
        expectAsItWas(before, QString());
    }

    // The program's own settings, kept as the question says.
    {
        Installer inst(src);
        ASSERT_TRUE(prepare(inst));
        ASSERT_TRUE(inst.RunInstall());
        reg::Registry r(reg::Root::CurrentUser);
        ASSERT_TRUE(r.openKey("\\Software\\Maker\\Labeller\\Options", true));
        r.writeString("Grid", "5");
        uninstall();
        ASSERT_TRUE(r.openKey("\\Software\\Maker\\Labeller\\Options", false));
        EXPECT_EQ(r.readString("Grid"), "5");
        reg::Registry check(reg::Root::CurrentUser);
        ASSERT_TRUE(check.openKey("\\Software\\Maker\\Labeller", false));
        EXPECT_FALSE(check.valueExists("Folder"));
        EXPECT_TRUE(QFileInfo(store + "/HKEY_CURRENT_USER.json").isFile());
    }

    // Without the uninstaller's menu entry: the command that uninstalls.
    freshHome();
    Installer inst(src);
    ASSERT_TRUE(inst.LoadSetupScript());
    inst.startMenu = false;
    inst.setInstallFolder(folder);
    ASSERT_TRUE(inst.PrepareDirectories());
    ASSERT_TRUE(inst.RunInstall());
    prompter.log.clear();
    inst.ShowResult(true);
    ASSERT_EQ(prompter.log.size(), 1);
    // The command on its last line, as a shell runs it: the uninstaller
    // with the log, each one argument however the folder is named.
    QProcess shell;
    shell.start("/bin/sh", {"-c", "printf '%s\\n' " + prompter.log.first().section('\n', -1)});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), folder + "/duruzove\n" + logFile + "\n")
        << prompter.log.first().toStdString();
    EXPECT_FALSE(prompter.log.first().contains("Control Panel"));
}

// A regular file put where the menu group goes while Setup copies (the
// uninstaller has no menu entry here, so the group is made last): the
// entries are not made, Setup says why, the log names no group, and the
// uninstaller takes everything else back without a complaint.
TEST_F(InstallPathsTest, AFileWhereTheMenuGroupGoesIsReported)
{
    QByteArray text = kLabellerScript;
    text.replace("1.Link=#00/duruzove\n1.CmdLine=#00/DURUZOVE.DAT\n", "1.Link=#00/prog\n");
    script(text);
    const QMap<QString, QByteArray> before = snapshot(home);
    const QString group = apps + "/Labeller";
    progress.onStep = [&](int step) {
        if (step == 1)
            write(group, "the user's file");
    };
    Installer inst(src);
    ASSERT_TRUE(prepare(inst));
    EXPECT_TRUE(inst.RunInstall());
    progress.onStep = nullptr;
    EXPECT_TRUE(shown(SetupString(IDS_SHORTCUTS_FAILED) + "\n\n" + group + " is not a folder."))
        << prompter.log.join("\n").toStdString();
    EXPECT_EQ(ini::getProfileString("Uninstall", "StartMenu.Folder", "<absent>", logFile), "<absent>");
    EXPECT_EQ(ini::getProfileString("Uninstall", "StartMenu.Total", "<absent>", logFile), "0");
    QStringList refused;
    uninstall(&refused);
    EXPECT_TRUE(refused.isEmpty()) << refused.join("\n").toStdString();
    expectAsItWas(before, relative(group));
    EXPECT_EQ(read(group), "the user's file");
}

// Homes whose shared folders are links to real folders elsewhere, as
// dotfile managers and small disks make them (~/.config, ~/.local,
// ~/.local/share, and the list of default programs kept in a repository):
// Setup installs through them without a word, the program is registered,
// and the uninstaller leaves the home and the folders the links lead to byte
// for byte as they were, the links still links.
TEST_F(InstallPathsTest, LinkedFoldersOfTheHomeAreInstalledThrough)
{
    const QString dots = root + "/dots";
    const struct {
        const char* what;
        QStringList linked; // below the home, made links into `dots` in this order
    } cases[] = {
        {"~/.config", {".config"}},
        {"~/.local", {".local"}},
        {"~/.local/share", {".local/share"}},
        {"mimeapps.list", {".config/mimeapps.list"}},
        {"all of them", {".config/mimeapps.list", ".config", ".local/share", ".local"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshHome();
        QDir(dots).removeRecursively();
        write(home + "/.config/mimeapps.list", "[Default Applications]\ntext/plain=ed.desktop;\n\n"
                                               "[Added Associations]\nimage/png=viewer.desktop;\n");
        write(home + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
        write(data + "/fonts/mine.ttf", "a font of the user's");
        for (const QString& rel : c.linked) {
            const QString away = dots + "/" + QString(rel).replace('/', '_');
            QDir().mkpath(dots);
            ASSERT_TRUE(QDir().rename(home + "/" + rel, away)) << rel.toStdString();
            ASSERT_TRUE(QFile::link(away, home + "/" + rel)) << rel.toStdString();
        }
        const QMap<QString, QByteArray> before = snapshot(home), dotsBefore = snapshot(dots);
        Installer inst(src);
        ASSERT_TRUE(installAnew(inst)) << prompter.log.join("\n").toStdString();
        // Nothing but the question whether to make the folder.
        EXPECT_EQ(prompter.log.size(), 1) << prompter.log.join("\n").toStdString();
        for (const QString& rel : c.linked)
            EXPECT_TRUE(QFileInfo(home + "/" + rel).isSymLink()) << rel.toStdString();
        // Registered: the menu, the document type and the default program,
        // where the links lead.
        const QString installed = QFileInfo(folder).canonicalFilePath();
        EXPECT_TRUE(QFileInfo(installed + "/prog").isFile());
        EXPECT_EQ(execOf(apps + "/Labeller/Labeller.desktop"), QStringList(installed + "/prog"));
        EXPECT_TRUE(QFileInfo(data + "/mime/packages/quillane.xml").isFile());
        EXPECT_EQ(execOf(apps + "/quillane.desktop"), QStringList({installed + "/prog", "%F"}));
        const QByteArray list = read(home + "/.config/mimeapps.list");
        EXPECT_TRUE(list.contains("application/x-quillane-design=quillane.desktop;")) << list.toStdString();
        EXPECT_TRUE(list.contains("text/plain=ed.desktop;"));
        reg::Registry settings(reg::Root::CurrentUser);
        ASSERT_TRUE(settings.openKey("\\Software\\Maker\\Labeller", false));
        EXPECT_EQ(settings.readString("Folder"), installed);
        settings.closeKey();

        QStringList refused;
        prompter.log.clear();
        uninstall(&refused);
        EXPECT_TRUE(refused.isEmpty()) << refused.join("\n").toStdString();
        EXPECT_FALSE(shown(SetupString(IDS_UNINSTALL_LEFT))) << prompter.log.join("\n").toStdString();
        EXPECT_EQ(snapshot(home), before);
        EXPECT_EQ(snapshot(dots), dotsBefore);
        EXPECT_EQ(snapshot(guard), guarded);
    }
}

// A list of default programs that is a link to nothing, or to what is not
// a regular file, or one whose link is pointed elsewhere while Setup
// copies: Setup installs, leaves the list alone and says that the program
// was not made the default of its documents; the uninstaller leaves the
// home and what the links lead to as they were.
TEST_F(InstallPathsTest, AListOfDefaultProgramsThatLeadsElsewhereIsLeftAlone)
{
    const QString list = home + "/.config/mimeapps.list";
    const QString other = root + "/other-list";
    const QString kept = root + "/kept-list";
    const struct {
        const char* what;
        std::function<void()> before; // before Setup runs
        std::function<void()> during; // while it copies
    } cases[] = {
        {"a link to nothing", [&] { QFile::link(root + "/nowhere", list); }, nullptr},
        {"a link to a pipe", [&] { mkfifo(QFile::encodeName(root + "/pipe").constData(), 0600);
                                  QFile::link(root + "/pipe", list); }, nullptr},
        {"a link pointed elsewhere", [&] { QFile::link(kept, list); },
         [&] {
             QFile::remove(list);
             QFile::link(other, list);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshHome();
        QFile::remove(root + "/pipe");
        write(kept, "[Default Applications]\ntext/plain=ed.desktop;\n");
        write(other, "[Added Associations]\nimage/png=viewer.desktop;\n");
        QDir().mkpath(home + "/.config");
        c.before();
        const QMap<QString, QByteArray> home0 = snapshot(home);
        const QByteArray kept0 = read(kept), other0 = read(other);
        progress = RecordingProgress();
        progress.onStep = [&](int step) {
            if (step == 1 && c.during)
                c.during();
        };
        Installer inst(src);
        ASSERT_TRUE(installAnew(inst)) << prompter.log.join("\n").toStdString();
        progress.onStep = nullptr;
        EXPECT_TRUE(shown("Labeller was not made the default program of its documents")
                    && shown(list + (c.during ? " no longer leads to " : " is a symbolic link to")))
            << prompter.log.join("\n").toStdString();
        EXPECT_FALSE(shown(SetupString(IDS_SHORTCUTS_FAILED))) << prompter.log.join("\n").toStdString();
        EXPECT_TRUE(QFileInfo(list).isSymLink());
        EXPECT_EQ(read(kept), kept0);
        EXPECT_EQ(read(other), other0);
        EXPECT_TRUE(QFileInfo(apps + "/quillane.desktop").isFile());
        QStringList refused;
        uninstall(&refused);
        EXPECT_TRUE(refused.isEmpty()) << refused.join("\n").toStdString();
        if (c.during) {
            QFile::remove(list);
            QFile::link(kept, list);
        }
        EXPECT_EQ(snapshot(home), home0);
        EXPECT_EQ(read(kept), kept0);
        EXPECT_EQ(read(other), other0);
        EXPECT_EQ(snapshot(guard), guarded);
    }
}
