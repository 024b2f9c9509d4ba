// The install engine on scripts in a private home: macros, the copy rule,
// the log after a full, a failed and a cancelled installation and after an
// installation over another, the setup folder make-setup.sh lays out, and
// the scripts, setup folders and installation folders it refuses.
#include "SetupFixture.h"

#include "Registry.h"
#include "Strings.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <functional>
#include <sys/stat.h>

using namespace setup;

class InstallTest : public LabellerSetupTest {
protected:
    void SetUp() override
    {
        LabellerSetupTest::SetUp();
        script(kScript);
        for (const char* name : {"prog", "setup", "layout one.lyt", "sample.qul", "words.txt", "quillane.png"})
            write(src + "/" + name, QByteArray("contents of ") + name);
        QFile::setPermissions(src + "/prog", QFile::permissions(src + "/prog") | QFile::ExeOwner);
    }
    // Uninstalls the installation and expects the home as `before` was,
    // less what the desktop's own tools and settings keep.
    void uninstallLeaves(const QStringList& before)
    {
        prompter.push(QMessageBox::Yes);
        Uninstaller un(logFile);
        ASSERT_TRUE(un.Load());
        EXPECT_TRUE(un.RunUninstall());
        EXPECT_FALSE(un.failed()) << un.resultText().toStdString();
        QStringList after = tree(home);
        after.removeIf([](const QString& f) {
            return f.startsWith(".local/share/") || f.startsWith(".config/");
        });
        QStringList expected = before;
        expected.removeIf([](const QString& f) { return f.startsWith(".local/share/"); });
        EXPECT_EQ(after, expected);
    }
    // The script of these cases: the Labeller with its options.
    const QByteArray kScript = LabellerScriptWithOptions();
};

TEST_F(InstallTest, MacrosExpandThroughTheFoldersOfTheScript)
{
    QByteArray text = kScript;
    text.replace("[Files]", "8=#08/loop\n9=#00/" + QByteArray(250, 'x') + "\n[Files]");
    // 6 + 250 + 1 + 3838 = 4095 bytes fit; one more does not.
    const QByteArray longer = "/inst/" + QByteArray(250, 'x'), fits = "#09/" + QByteArray(3838, 'z'),
                     tooLong = fits + 'z', fitted = longer + "/" + QByteArray(3838, 'z');
    script(text);
    Installer inst(src);
    EXPECT_FALSE(inst.LoadSetupScript()); // folders 8 and 9 cannot be expanded
    inst.setInstallFolder("/inst");
    struct Case {
        const char* path;
        bool option1;
        const char* expected; // nullptr: the expansion fails
    } cases[] = {
        {"#00/Data", false, "/inst/Data"},
        {"no macro", false, "no macro"},
        {"#03/x", false, nullptr}, // option 1 unchecked
        {"#03/x", true, "/inst/layouts/x"},
        {"#06/y", false, "/inst/data/more/y"}, // a folder that holds a macro itself
        {"#12", false, ""},                    // a number the script does not name
        {"#01/win", false, nullptr},            // no Windows folder here
        {"#0", false, nullptr},
        {"#08", false, nullptr}, // leads back to itself
        {"#09", false, longer.constData()},  // longer than a Windows path
        {fits.constData(), false, fitted.constData()},
        {tooLong.constData(), false, nullptr}, // longer than the system's paths
    };
    for (const Case& c : cases) {
        inst.option[0] = c.option1;
        QString p = c.path;
        const bool ok = inst.ExpandDirMacros(p);
        EXPECT_EQ(ok, c.expected != nullptr) << c.path;
        EXPECT_EQ(p, ok ? QString(c.expected) : QString(c.path)) << c.path;
    }

    // The installation folder is taken as the user typed it: a number sign
    // in it starts no macro.
    inst.setInstallFolder("/in#05st#0");
    for (const auto& [path, expected] : {std::pair{"#00/x", "/in#05st#0/x"}, {"#06/y", "/in#05st#0/data/more/y"}}) {
        QString p = path;
        EXPECT_TRUE(inst.ExpandDirMacros(p)) << path;
        EXPECT_EQ(p, QString(expected));
    }
}

TEST_F(InstallTest, FullInstallRecordsEverythingItMadeInTheLog)
{
    reg::Registry user(reg::Root::CurrentUser);
    ASSERT_TRUE(user.openKey("\\Software\\Maker\\Labeller", true));
    user.writeString("UserChoice", "kept");

    Installer inst(src);
    ASSERT_TRUE(install(inst));
    EXPECT_EQ(progress.statuses.value(rowFiles), "Done");
    EXPECT_EQ(progress.statuses.value(rowRegistry), "Done");
    EXPECT_EQ(progress.statuses.value(rowShortcuts), "Done");
    EXPECT_TRUE(progress.texts.contains("Word list"));

    // Setup itself arrives under the uninstaller's name; option 2 is off.
    EXPECT_EQ(read(folder + "/duruzove"), "contents of setup");
    EXPECT_FALSE(QFileInfo::exists(folder + "/setup"));
    EXPECT_EQ(read(folder + "/layouts/layout one.lyt"), "contents of layout one.lyt");
    EXPECT_FALSE(QFileInfo::exists(folder + "/samples"));
    EXPECT_EQ(read(folder + "/data/more/words.txt"), "contents of words.txt");
    EXPECT_TRUE(QFileInfo(folder + "/prog").isExecutable());

    EXPECT_EQ(log("Name", logFile), "Labeller");
    EXPECT_EQ(log("Run", logFile), "<absent>");
    QStringList dirs;
    for (int i = 0; i < log("Directories.Total", logFile).toInt(); ++i)
        dirs << log(QString("Directories.%1").arg(i), logFile);
    EXPECT_EQ(dirs, QStringList({home + "/.local/opt", folder, folder + "/layouts", folder + "/data",
                                 folder + "/data/more", folder + "/icons", folder + "/icons/hicolor",
                                 folder + "/icons/hicolor/48x48", folder + "/icons/hicolor/48x48/apps"}));
    // The uninstaller comes first.
    QStringList files;
    for (int i = 0; i < log("Files.Total", logFile).toInt(); ++i)
        files << log(QString("Files.%1").arg(i), logFile);
    EXPECT_EQ(files, QStringList({folder + "/duruzove", folder + "/prog", folder + "/layouts/layout one.lyt",
                                  folder + "/data/more/words.txt", folder + "/icons/hicolor/48x48/apps/quillane.png"}));

    // Values: entry 3 belongs to option 2 through [Files] 3.Option.
    EXPECT_EQ(log("HKEY_CURRENT_USER.Total", logFile), "1");
    EXPECT_EQ(log("HKEY_CURRENT_USER.0", logFile), "Software\\Maker\\Labeller");
    EXPECT_EQ(log("HKEY_CURRENT_USER.0.Value", logFile), "Folder");
    EXPECT_EQ(log("HKEY_CLASSES_ROOT.0.Value", logFile), "");
    reg::Registry check(reg::Root::CurrentUser);
    ASSERT_TRUE(check.openKey("\\Software\\Maker\\Labeller", false));
    EXPECT_EQ(check.readString("Folder"), folder);
    EXPECT_FALSE(check.keyExists("\\Software\\Maker\\Samples"));
    // A key without data to hold is not made.
    EXPECT_FALSE(reg::Registry(reg::Root::LocalMachine).keyExists("\\Software\\Maker\\Nothing"));
    EXPECT_EQ(log("HKEY_LOCAL_MACHINE.Total", logFile), "0");

    // The menu group, its entries and the desktop entry.
    const QString group = home + "/.local/share/applications/Labeller";
    EXPECT_EQ(log("StartMenu.Folder", logFile), group);
    EXPECT_EQ(log("StartMenu.Total", logFile), "2");
    // The uninstaller's entry is made with the uninstaller, before the others.
    EXPECT_EQ(log("StartMenu.0", logFile), group + "/Uninstall Labeller.desktop");
    EXPECT_EQ(log("StartMenu.1", logFile), group + "/Labeller.desktop");
    const QByteArray uninstallEntry = read(group + "/Uninstall Labeller.desktop");
    EXPECT_EQ(execOf(group + "/Uninstall Labeller.desktop"), QStringList({folder + "/duruzove", folder + "/DURUZOVE.DAT"}))
        << uninstallEntry.toStdString();
    EXPECT_TRUE(uninstallEntry.contains(("Path=" + folder + "\n").toUtf8()));
    EXPECT_EQ(log("DesktopIcon", logFile), home + "/Desktop/Labeller.desktop");
    EXPECT_EQ(execOf(home + "/Desktop/Labeller.desktop"), QStringList(folder + "/prog"));

    // The documents' registration, with the program's icon.
    QStringList registered;
    for (int i = 0; i < log("Desktop.Total", logFile).toInt(); ++i)
        registered << log(QString("Desktop.%1").arg(i), logFile);
    const QString data = home + "/.local/share";
    EXPECT_EQ(registered, QStringList({data + "/mime/packages/quillane.xml", data + "/applications/quillane.desktop",
                                       data + "/icons/hicolor/48x48/apps/quillane.png"}));
    EXPECT_EQ(execOf(data + "/applications/quillane.desktop"), QStringList({folder + "/prog", "%F"}));
}

TEST_F(InstallTest, NewerInstalledFilesStayOlderOnesAreReplaced)
{
    const QDateTime then = QDateTime::currentDateTime().addDays(-10);
    for (const char* name : {"prog", "words.txt"})
        setTime(src + "/" + name, then);
    struct Case {
        const char* name;
        const char* target;
        int days; // the installed file's age relative to the source
        bool replaced;
    } cases[] = {
        {"prog", "/prog", 3, false},                // newer: kept, not logged
        {"words.txt", "/data/more/words.txt", -3, true}, // older: replaced
    };
    for (const Case& c : cases) {
        write(folder + c.target, "installed before");
        setTime(folder + c.target, then.addDays(c.days));
    }
    write(src + "/layout one.lyt", "same age");
    write(folder + "/layouts/layout one.lyt", "installed before");
    setTime(src + "/layout one.lyt", then);
    setTime(folder + "/layouts/layout one.lyt", then); // as old: replaced

    Installer inst(src);
    ASSERT_TRUE(install(inst));
    EXPECT_TRUE(prompter.log.contains("message: " + SetupString(IDS_DIR_EXISTS, folder)));
    QStringList files;
    for (int i = 0; i < log("Files.Total", logFile).toInt(); ++i)
        files << log(QString("Files.%1").arg(i), logFile);
    for (const Case& c : cases) {
        EXPECT_EQ(read(folder + c.target), c.replaced ? QByteArray("contents of ") + c.name : "installed before")
            << c.name;
        EXPECT_EQ(files.contains(folder + c.target), c.replaced) << c.name;
    }
    EXPECT_EQ(read(folder + "/layouts/layout one.lyt"), "same age");
    // A copied file keeps the source's time, as the rule compares them.
    EXPECT_EQ(QFileInfo(folder + "/data/more/words.txt").lastModified().toSecsSinceEpoch(), then.toSecsSinceEpoch());
}

TEST_F(InstallTest, FailedAndCancelledInstallsLeaveALogOfExactlyWhatExists)
{
    struct Case {
        const char* what;
        bool missingSource; // words.txt cannot be read, the user aborts
        int cancelAfter;    // Cancel pressed after this many files, the user confirms
        QStringList files;  // installed, relative to the folder
    } cases[] = {
        {"failed", true, -1, {"/duruzove", "/prog", "/layouts/layout one.lyt"}},
        {"cancelled", false, 2, {"/duruzove", "/prog"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QDir(home + "/.local/opt").removeRecursively();
        if (c.missingSource)
            QFile::rename(src + "/words.txt", src + "/words.gone");
        progress = RecordingProgress();
        progress.cancelAfterSteps = c.cancelAfter;
        prompter.log.clear();
        prompter.push(QMessageBox::Ok);                         // create the folder
        prompter.push(c.missingSource ? QMessageBox::Abort : QMessageBox::Yes); // abort / confirm cancel
        Installer inst(src);
        EXPECT_FALSE(install(inst));
        EXPECT_EQ(progress.statuses.value(rowFiles), "Error");
        EXPECT_FALSE(progress.statuses.contains(rowRegistry)); // later steps skipped
        QStringList logged;
        for (int i = 0; i < log("Files.Total", logFile).toInt(); ++i)
            logged << log(QString("Files.%1").arg(i), logFile);
        QStringList expected;
        for (const QString& f : c.files)
            expected << folder + f;
        EXPECT_EQ(logged, expected);
        QStringList onDisk;
        for (const QString& f : tree(folder))
            if (!f.endsWith('/') && f != "DURUZOVE.DAT")
                onDisk << folder + "/" + f;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(onDisk, expected);
        // The uninstaller's menu entry is there, made with the uninstaller.
        EXPECT_EQ(log("StartMenu.Total", logFile), "1");
        EXPECT_EQ(log("StartMenu.0", logFile), home + "/.local/share/applications/Labeller/Uninstall Labeller.desktop");
        EXPECT_TRUE(QFileInfo(home + "/.local/share/applications/Labeller/Uninstall Labeller.desktop").isFile());
        if (c.missingSource) {
            EXPECT_TRUE(prompter.log.contains("message: " + SetupString(IDS_CANNOT_READ, "words.txt")));
            QFile::rename(src + "/words.gone", src + "/words.txt");
        } else {
            EXPECT_TRUE(prompter.log.contains("message: " + SetupString(IDS_CANCEL)));
        }

        // The uninstaller takes away what the log names, and the folders.
        prompter.push(QMessageBox::Yes);
        Uninstaller un(logFile);
        ASSERT_TRUE(un.Load());
        EXPECT_TRUE(un.RunUninstall());
        EXPECT_FALSE(un.failed()) << un.resultText().toStdString();
        EXPECT_FALSE(QFileInfo::exists(home + "/.local/opt"));
    }
}

TEST_F(InstallTest, HostileScriptsAreRefusedBeforeAnythingIsMade)
{
    struct Case {
        const char* what;
        QByteArray from, to; // replaced in the good script
    } cases[] = {
        {"file name with ..", "0.Name=prog", "0.Name=.."},
        {"file name with a separator", "0.Name=prog", "0.Name=../../.bashrc"},
        {"absolute file name", "0.Name=prog", "0.Name=/etc/passwd"},
        {"folder outside the installation folder", "5=#00/data", "5=/etc/cron.d"},
        {"folder climbing out", "5=#00/data", "5=#00/../../.config"},
        {"Windows folder", "4.Destination=6", "4.Destination=1"},
        {"folder of an unchecked option", "2.Option=1", "2.Option=0"},
        {"over-long value", "Caption=Labeller Setup", "Caption=" + QByteArray(60, 'c')},
        {"program group outside the menu", "Folder=Labeller", "Folder=../../../.ssh"},
        {"shortcut name with a separator", "0.Name=Labeller", "0.Name=../autostart/x"},
        {"readme outside the setup folder", "[Options]", "ReadMeFile=../../secret\n[Options]"},
        {"too many files", "Total=6", "Total=99999999"},
        {"document program climbing out", "Documents=#00/prog", "Documents=#00/../.."},
        {"document program elsewhere", "Documents=#00/prog", "Documents=/usr/bin/env"},
        {"the installation folder as the document program", "Documents=#00/prog", "Documents=#00"},
    };
    for (const Case& c : cases) {
        QByteArray text = kScript;
        ASSERT_TRUE(text.contains(c.from)) << c.what;
        text.replace(text.indexOf(c.from), c.from.size(), c.to);
        script(text);
        Installer inst(src);
        EXPECT_FALSE(inst.LoadSetupScript()) << c.what;
        EXPECT_FALSE(inst.problems().isEmpty()) << c.what;
    }
    script(kScript);
    Installer good(src);
    EXPECT_TRUE(good.LoadSetupScript()) << good.problems().join("\n").toStdString();
    EXPECT_EQ(tree(home), QStringList({".local/", ".local/share/", "Desktop/"}));
}

TEST_F(InstallTest, DestinationFolderQuestionsAndFailures)
{
    Installer inst(src);
    ASSERT_TRUE(inst.LoadSetupScript());

    // A folder that exists: the user is asked, No keeps the wizard open.
    QDir().mkpath(folder);
    inst.setInstallFolder(folder);
    prompter.push(QMessageBox::No);
    EXPECT_FALSE(inst.PrepareDirectories());
    EXPECT_EQ(prompter.log.last(), "message: " + SetupString(IDS_DIR_EXISTS, folder));
    EXPECT_FALSE(QFileInfo::exists(logFile));

    // Something in the way of the folder, or on the way to it: refused
    // before the question, naming it first, and nothing is made.
    const auto fifo = [](const QString& p) { return mkfifo(QFile::encodeName(p).constData(), 0600) == 0; };
    const auto file = [this](const QString& p) {
        write(p, "x");
        return QFileInfo(p).isFile();
    };
    const auto nothing = [](const QString& p) { return QFile::link(p + ".gone", p); };
    const auto linkToFolder = [this](const QString& p) {
        return QDir().mkpath(root + "/elsewhere") && QFile::link(root + "/elsewhere", p);
    };
    const struct {
        const char* what;
        QString at;   // what is in the way
        std::function<bool(const QString&)> put;
        QString into; // the folder asked for
        const char* why;
    } inTheWay[] = {
        {"a file above the folder", home + "/.local/opt", file, folder, "is not a folder."},
        {"a pipe above the folder", home + "/.local/opt", fifo, folder, "is not a folder."},
        {"a link to nothing above it", home + "/.local/opt", nothing, folder, "is a symbolic link to nothing."},
        {"a link to nothing at the folder", folder, nothing, folder, "is a symbolic link to nothing."},
        {"a link to a folder at the folder", folder, linkToFolder, folder, "is a symbolic link."},
        {"a file at the folder", folder, file, folder, "is not a folder."},
        {"a pipe at the folder", folder, fifo, folder, "is not a folder."},
        {"a file further up", home + "/plain", file, home + "/plain/sub/Labeller", "is not a folder."},
    };
    QDir(home + "/.local/opt").removeRecursively();
    for (const auto& c : inTheWay) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(QFileInfo(c.at).path());
        ASSERT_TRUE(c.put(c.at));
        const QStringList before = tree(home);
        prompter.log.clear();
        inst.setInstallFolder(c.into);
        EXPECT_FALSE(inst.PrepareDirectories());
        ASSERT_EQ(prompter.log.size(), 1) << prompter.log.join("\n").toStdString();
        EXPECT_TRUE(prompter.log.first().startsWith("message: " + c.at + " " + c.why + "\n\n"))
            << prompter.log.first().toStdString();
        EXPECT_EQ(tree(home), before);
        QFile::remove(c.at);
    }

    // A folder the system does not let Setup make: the reason is given.
    prompter.log.clear();
    inst.setInstallFolder("/sys/labeller-setup-test/Labeller");
    prompter.push(QMessageBox::Ok);
    EXPECT_FALSE(inst.PrepareDirectories());
    ASSERT_FALSE(prompter.log.isEmpty());
    EXPECT_TRUE(prompter.log.last().startsWith("message: " + SetupString(IDS_DIR_FAILED, "/sys/labeller-setup-test/Labeller") + "\n\n"))
        << prompter.log.last().toStdString();
    EXPECT_FALSE(prompter.log.last().contains("TEMP")) << prompter.log.last().toStdString();

    // A relative folder is not a place to install to.
    inst.setInstallFolder("Labeller");
    EXPECT_FALSE(inst.PrepareDirectories());

    // Cancel at "does not exist" makes nothing.
    inst.setInstallFolder(home + "/new/Labeller");
    prompter.push(QMessageBox::Cancel);
    EXPECT_FALSE(inst.PrepareDirectories());
    EXPECT_FALSE(QFileInfo::exists(home + "/new"));
}

TEST_F(InstallTest, ShortcutChoices)
{
    struct Case {
        const char* what;
        bool startMenu, desktop;
        int total;
        bool group, desktopEntry;
    } cases[] = {
        {"both, two entries", true, true, 2, true, true},
        {"desktop with one entry: no group", true, true, 1, false, true},
        {"menu only", true, false, 2, true, false},
        {"neither", false, false, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(home + "/.local/share/applications").removeRecursively();
        QDir(home + "/.local/opt").removeRecursively();
        QFile::remove(home + "/Desktop/Labeller.desktop");
        QByteArray text = kScript;
        text.replace("Folder=Labeller\nTotal=2", "Folder=Labeller\nTotal=" + QByteArray::number(c.total));
        script(text);
        Installer inst(src);
        ASSERT_TRUE(inst.LoadSetupScript());
        inst.setInstallFolder(folder);
        inst.startMenu = c.startMenu;
        inst.desktopIcon = c.desktop;
        ASSERT_TRUE(inst.PrepareDirectories());
        ASSERT_TRUE(inst.RunInstall());
        EXPECT_EQ(QFileInfo::exists(home + "/.local/share/applications/Labeller/Labeller.desktop"), c.group);
        EXPECT_EQ(QFileInfo::exists(home + "/Desktop/Labeller.desktop"), c.desktopEntry);
        EXPECT_EQ(log("DesktopIcon", logFile) != "<absent>", c.desktopEntry);
    }
}

// The program group Setup made goes with the installation also when it
// holds none of the entries any more, or never held one; a group that
// was there before stays, as the log says.
TEST_F(InstallTest, TheProgramGroupSetupMadeGoesWhenEmpty)
{
    const QString group = home + "/.local/share/applications/Labeller";
    const struct {
        const char* what;
        bool groupBefore;    // the group was there before Setup ran
        bool entriesOfOption; // every entry belongs to option 2, which is unchecked
        bool removed;
    } cases[] = {
        {"entries removed by the user", false, false, true},
        {"every entry of an unchecked option", false, true, true},
        {"a group there before", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(home + "/.local/share/applications").removeRecursively();
        QDir(home + "/.local/opt").removeRecursively();
        if (c.groupBefore)
            QDir().mkpath(group);
        QByteArray text = kScript;
        if (c.entriesOfOption)
            text.replace("0.Name=Labeller\n", "0.Name=Labeller\n0.Option=2\n")
                .replace("1.Name=Uninstall Labeller\n", "1.Name=Uninstall Labeller\n1.Option=2\n");
        script(text);
        Installer inst(src);
        ASSERT_TRUE(install(inst));
        ASSERT_TRUE(QFileInfo(group).isDir());
        EXPECT_EQ(log("StartMenu.FolderMade", logFile), c.groupBefore ? "0" : "1");
        for (const QString& entry : QDir(group).entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(group + "/" + entry));

        RecordingProgress shown;
        prompter.push(QMessageBox::Yes);
        Uninstaller un(logFile);
        un.progress = &shown;
        ASSERT_TRUE(un.Load());
        EXPECT_TRUE(un.RunUninstall());
        EXPECT_EQ(QFileInfo::exists(group), !c.removed);
        EXPECT_FALSE(un.failed()) << un.resultText().toStdString();
        EXPECT_EQ(shown.result, SetupString(IDS_UNINSTALL_DONE));
    }
}

TEST_F(InstallTest, UninstallRemovesTheInstallationAndLeavesTheUsersFiles)
{
    reg::Registry user(reg::Root::CurrentUser);
    ASSERT_TRUE(user.openKey("\\Software\\Maker\\Labeller", true));
    user.writeString("UserChoice", "kept");
    user.closeKey();
    const QStringList before = tree(home);

    for (bool userFile : {true, false}) {
        SCOPED_TRACE(userFile ? "with a file of the user's" : "nothing of the user's");
        Installer inst(src);
        ASSERT_TRUE(install(inst));
        if (userFile)
            write(folder + "/data/mine.qul", "the user's design");

        RecordingProgress shown;
        prompter.push(QMessageBox::Yes);
        Uninstaller un(logFile);
        un.progress = &shown;
        ASSERT_TRUE(un.Load());
        EXPECT_EQ(un.productName(), "Labeller");
        EXPECT_TRUE(un.RunUninstall());
        EXPECT_EQ(un.failed(), userFile);
        EXPECT_TRUE(un.refused().isEmpty()) << un.refused().join("\n").toStdString();
        EXPECT_EQ(shown.result, SetupString(userFile ? IDS_UNINSTALL_LEFT : IDS_UNINSTALL_DONE));
        EXPECT_EQ(prompter.log.last(), "message: Uninstall Complete");

        QStringList after = tree(home);
        // What the desktop's tools keep for themselves, and the user's
        // choice of default program, are the desktop's.
        after.removeIf([](const QString& f) {
            return (f.startsWith(".local/share/mime/") && !f.startsWith(".local/share/mime/packages/"))
                || f == ".local/share/mime/packages/" || f == ".local/share/applications/"
                || f == ".local/share/applications/mimeinfo.cache" || f.startsWith(".config/");
        });
        if (userFile) {
            QStringList expected = QStringList(before) << ".local/opt/" << ".local/opt/Labeller/"
                                                       << ".local/opt/Labeller/data/"
                                                       << ".local/opt/Labeller/data/mine.qul";
            std::sort(after.begin(), after.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(after, expected);
            EXPECT_EQ(read(folder + "/data/mine.qul"), "the user's design");
            QDir(home + "/.local/opt").removeRecursively();
        } else {
            std::sort(after.begin(), after.end());
            QStringList expected = before;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(after, expected);
        }
        EXPECT_TRUE(tree(home + "/.local/share/icons").filter(".png").isEmpty());

        // Only the values the installation wrote; a key only when emptied.
        reg::Registry check(reg::Root::CurrentUser);
        ASSERT_TRUE(check.openKey("\\Software\\Maker\\Labeller", false));
        EXPECT_FALSE(check.valueExists("Folder"));
        EXPECT_EQ(check.readString("UserChoice"), "kept");
        EXPECT_FALSE(reg::Registry(reg::Root::ClassesRoot).keyExists("\\Labeller.Document"));

        // The log is gone: a second run finds nothing to undo.
        EXPECT_FALSE(Uninstaller(logFile).Load());
    }
}

// The user's list of default programs is as it was before the
// installation once it is uninstalled, byte for byte: no list when there
// was none, no group of defaults when it had none.
TEST_F(InstallTest, TheListOfDefaultProgramsIsLeftAsItWas)
{
    const QString list = home + "/.config/mimeapps.list";
    const struct {
        const char* what;
        bool there;
        QByteArray before;
    } cases[] = {
        {"no list", false, ""},
        {"an empty group of defaults", true, "[Default Applications]\n"},
        {"an empty group between blank lines", true, "\n[Default Applications]\n\n"},
        {"an empty group without a line end", true, "[Default Applications]"},
        {"defaults of other programs", true, "[Default Applications]\ntext/plain=ed.desktop;\n"},
        // Without a group of defaults: the one Setup adds goes again.
        {"an empty list", true, ""},
        {"other groups only", true, "[Added Associations]\ntext/plain=ed.desktop;\n"},
        {"other groups without a line end", true, "[Added Associations]\ntext/plain=ed.desktop;"},
        {"other groups and a blank line", true, "[Added Associations]\ntext/plain=ed.desktop;\n\n"},
        {"a blank last line without a line end", true, "[Added Associations]\ntext/plain=ed.desktop;\n  "},
        {"a comment only", true, "# the user's\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(home + "/.local/opt").removeRecursively();
        QDir(home + "/.config").removeRecursively();
        if (c.there)
            write(list, c.before);
        Installer inst(src);
        ASSERT_TRUE(install(inst));
        ASSERT_TRUE(read(list).contains("application/x-quillane-design=quillane.desktop;"));
        prompter.push(QMessageBox::Yes);
        Uninstaller un(logFile);
        ASSERT_TRUE(un.Load());
        EXPECT_TRUE(un.RunUninstall());
        EXPECT_FALSE(un.failed()) << un.resultText().toStdString();
        EXPECT_EQ(QFileInfo::exists(list), c.there);
        EXPECT_EQ(read(list), c.before);
    }
}

// A deep installation folder whose installed paths are longer than a
// Windows path field, with letters outside any single-byte code page: the
// log records every path whole, and the uninstaller removes exactly them.
TEST_F(InstallTest, LongAndWideFolderPathsAreLoggedWhole)
{
    const QStringList before = tree(home);
    folder = home + "/Ünïcødé 日本語/" + QString(120, 'l') + "/" + QString(120, 'm') + "/Labeller";
    logFile = folder + "/DURUZOVE.DAT";
    prompter.push(QMessageBox::Ok); // create the folder
    Installer inst(src);
    ASSERT_TRUE(install(inst));
    QStringList files;
    for (int i = 0; i < log("Files.Total", logFile).toInt(); ++i)
        files << log(QString("Files.%1").arg(i), logFile);
    EXPECT_EQ(files, QStringList({folder + "/duruzove", folder + "/prog", folder + "/layouts/layout one.lyt",
                                  folder + "/data/more/words.txt", folder + "/icons/hicolor/48x48/apps/quillane.png"}));
    for (const QString& f : files)
        EXPECT_TRUE(QFileInfo(f).isFile()) << f.toStdString();
    EXPECT_EQ(log("Directories.0", logFile), home + "/Ünïcødé 日本語");

    uninstallLeaves(before);
}

namespace {

// Every file below `folder`, relative to it, with its bytes.
QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        QFile file(f);
        if (file.open(QIODevice::ReadOnly))
            out[QDir(folder).relativeFilePath(f)] = file.readAll();
    }
    return out;
}

QStringList logList(const QString& logFile, const QString& list)
{
    QStringList out;
    const int total = ini::getProfileInt("Uninstall", list + ".Total", 0, logFile);
    for (int i = 0; i < total; ++i)
        out << ini::getProfileString("Uninstall", QString("%1.%2").arg(list).arg(i), "<absent>", logFile);
    return out;
}

} // namespace

TEST_F(InstallTest, MakeSetupInstallsEveryFileOfTheProgramFolder)
{
    // A program folder as a build leaves it: the program and Setup, data
    // files, templates of the same name in two folders, icons, and what
    // must stay out (a test program, a run's download, the build's files).
    const QString bin = root + "/bin";
    const QMap<QString, QByteArray> shipped = {
        {"quil", "the program"},
        {"setup", "setup"},
        {"libquiltwain.so", "scanner module"},
        {"quilsane", "scanner helper"},
        {"A4 Labels.LYT", "layouts"},
        {"Template/A4/Business Cards/Classic.cct", "A4 classic"},
        {"Template/Standard/Business Cards/Classic.cct", "Letter classic"},
        {"Template/Standard/Greeting Cards/Birthday.cct", "birthday"},
        {"Background/Blue Sky.bmp", "sky"},
        {"icons/hicolor/256x256/apps/quillane.png", "icon"},
        {"icons/hicolor/scalable/mimetypes/application-x-quillane-design.svg", "document icon"},
    };
    for (auto it = shipped.begin(); it != shipped.end(); ++it)
        write(bin + "/" + it.key(), it.value());
    write(bin + "/test_engine", "a test");
    write(bin + "/NetHdr.msg", "a download");
    write(bin + "/CMakeFiles/rules.txt", "build");
    for (const char* program : {"quil", "setup", "quilsane", "test_engine"})
        QFile::setPermissions(bin + "/" + program, QFile::permissions(bin + "/" + program) | QFile::ExeOwner);

    const QString out = root + "/made";
    QProcess make;
    make.start("bash", {QString(QUIL_SOURCE_DIR) + "/setup/make-setup.sh", bin, out});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

    Installer inst(out);
    ASSERT_TRUE(inst.LoadSetupScript()) << inst.problems().join("\n").toStdString();
    inst.setInstallFolder(folder);
    inst.progress = &progress;
    ASSERT_TRUE(inst.PrepareDirectories());
    ASSERT_TRUE(inst.RunInstall());

    // What the program folder ships, in the same places (Setup itself as
    // the uninstaller), and nothing else but the log.
    QMap<QString, QByteArray> expected = shipped;
    expected["duruzove"] = expected.take("setup");
    QMap<QString, QByteArray> installed = filesBelow(folder);
    installed.remove("DURUZOVE.DAT");
    EXPECT_EQ(installed.keys(), expected.keys());
    EXPECT_EQ(installed, expected);
    // The scanner module starts its helper: it stays a program.
    EXPECT_TRUE(QFileInfo(folder + "/quilsane").isExecutable());

    // Every file and every folder made is in the log.
    QStringList files = logList(logFile, "Files"), dirs = logList(logFile, "Directories");
    for (const QString& f : expected.keys())
        EXPECT_TRUE(files.contains(folder + "/" + f)) << f.toStdString();
    for (const QString& f : tree(folder))
        if (f.endsWith('/')) {
            EXPECT_TRUE(dirs.contains(folder + "/" + f.chopped(1))) << f.toStdString();
        }
}

TEST_F(InstallTest, InstallingOverAnInstallationKeepsItsLog)
{
    const QStringList before = tree(home);
    Installer first(src);
    ASSERT_TRUE(install(first));
    const QStringList dirs = logList(logFile, "Directories"), files = logList(logFile, "Files");
    ASSERT_FALSE(dirs.isEmpty());
    // A file the user changed since is newer than the setup folder's: the
    // second run leaves it, and it is still the installation's.
    setTime(folder + "/prog", QDateTime::currentDateTime().addDays(1));

    prompter.push(QMessageBox::Yes); // the folder exists: use it anyway
    Installer second(src);
    ASSERT_TRUE(install(second));
    EXPECT_EQ(logList(logFile, "Directories"), dirs);
    QStringList again = logList(logFile, "Files");
    std::sort(again.begin(), again.end());
    QStringList once = files;
    std::sort(once.begin(), once.end());
    EXPECT_EQ(again, once);
    EXPECT_EQ(logList(logFile, "StartMenu").size(), 2);

    // A third run with a file the first ones did not have adds just it.
    const QStringList afterSecond = logList(logFile, "Files");
    QByteArray text = kScript;
    text.replace("Total=6", "Total=7\n6.Name=extra.txt");
    script(text);
    write(src + "/extra.txt", "extra");
    prompter.push(QMessageBox::Yes);
    Installer third(src);
    ASSERT_TRUE(install(third));
    EXPECT_EQ(logList(logFile, "Files"), QStringList(afterSecond) << folder + "/extra.txt");

    // So the uninstaller finds every folder and file again.
    uninstallLeaves(before);
}

// An earlier log as long as Setup takes: what a reinstall adds after its
// entries is removed with them.
TEST_F(InstallTest, ALongEarlierLogIsUndoneWhole)
{
    writeLog(logFile, "[Uninstall]\nName=Labeller\nFiles.Total=150000\n");
    QStringList before = tree(home); // the folder was there before: it stays
    before.removeOne(".local/opt/Labeller/DURUZOVE.DAT");
    prompter.push(QMessageBox::Yes); // the folder exists: use it anyway
    Installer inst(src);
    ASSERT_TRUE(install(inst));
    ASSERT_TRUE(logList(logFile, "Files").contains(folder + "/prog"));
    uninstallLeaves(before);
}

// Values are recorded so that they read back whole.
TEST_F(InstallTest, LogValuesReadBackWhole)
{
    const QString file = root + "/values.ini";
    for (const QString& v : {QString(""), QString(" lead"), QString("trail\t"), QString("\"quoted\""),
                             QString("'single'"), QString("a \"b\" c"), QString("\"")}) {
        ASSERT_TRUE(ini::writeProfileString("Uninstall", "V", LogValue(v), file));
        EXPECT_EQ(ini::getProfileString("Uninstall", "V", "<absent>", file), v);
    }
}

// A folder whose paths the system cannot take, or that a log line cannot
// hold, is refused before anything is made.
TEST_F(InstallTest, FoldersThatCannotHoldTheInstallationAreRefused)
{
    const QStringList before = tree(home);
    QString deep = home;
    for (int i = 0; i < 16; ++i)
        deep += "/" + QString(250, QChar('a' + i));
    // Its files fit, a folder of a high number does not.
    const QString filesFit = deep + "/" + QString(4050 - deep.size() - 1, 'z');
    struct Case {
        const char* what;
        QString folder;
        QByteArray folders; // more [Directories] of the script
    } cases[] = {
        {"too long for the system", deep + "/" + QString(100, 'z') + "/Labeller", ""},
        // The log's path fits, the deepest file's does not.
        {"short itself, but not its files", deep + "/" + QString(4070 - deep.size() - 1, 'z'), ""},
        {"a line break", home + "/two\nlines", ""},
        {"a control character", home + "/bell\x07", ""},
        {"too short for folder 25", filesFit, "25=#00/" + QByteArray(100, 'f') + "\n"},
        {"too short for folder 99", filesFit, "99=#05/" + QByteArray(100, 'f') + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray text = kScript;
        script(text.replace("[Files]", c.folders + "[Files]"));
        Installer inst(src);
        ASSERT_TRUE(inst.LoadSetupScript());
        inst.setInstallFolder(c.folder);
        prompter.log.clear();
        EXPECT_FALSE(inst.PrepareDirectories());
        ASSERT_EQ(prompter.log.size(), 1);
        EXPECT_EQ(tree(home), before);
    }
}

// The uninstall menu entry, started as the desktop starts it (by gio),
// hands the uninstaller the log's path as one argument, whatever blanks,
// tabs, quotes, percent and number signs and other characters the folder
// holds.
TEST_F(InstallTest, MenuEntriesKeepEachArgumentWhole)
{
    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty())
        GTEST_SKIP() << "gio is not installed";
    // The uninstaller stands in as a program that records its arguments.
    write(src + "/setup", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$HOME/arguments\"\n");
    QFile::setPermissions(src + "/setup", QFile::permissions(src + "/setup") | QFile::ExeOwner);
    folder = home + "/odd  name\twith 'quotes\" \\ $HOME `x` ;&|*?%s%%#00/Labeller";
    logFile = folder + "/DURUZOVE.DAT";
    prompter.push(QMessageBox::Ok);
    Installer inst(src);
    ASSERT_TRUE(install(inst));
    const QString entry = home + "/.local/share/applications/Labeller/Uninstall Labeller.desktop";
    ASSERT_TRUE(QFileInfo::exists(entry));

    QProcess p;
    p.start(gio, {"launch", entry});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QElapsedTimer waited;
    waited.start();
    while (read(home + "/arguments").isEmpty() && waited.elapsed() < 10000)
        QThread::msleep(50);
    EXPECT_EQ(QString::fromUtf8(read(home + "/arguments")), logFile + "\n");
    Uninstaller un(logFile);
    EXPECT_TRUE(un.Load());
    EXPECT_FALSE(QFileInfo::exists(home + "/.local/opt")) << tree(home + "/.local/opt").join(" ").toStdString();
}

// Folders with "%" and "#" in their names: installed where the user said,
// every entry starts as the desktop starts it (by gio), the program is the
// default of its documents, and the uninstaller takes it all away.
TEST_F(InstallTest, FoldersWithPercentAndNumberSignsInstallAndStart)
{
    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty())
        GTEST_SKIP() << "gio is not installed";
    // The program and the uninstaller stand in as programs that record how
    // they were started.
    write(src + "/prog", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$HOME/started\"\n");
    write(src + "/setup", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$HOME/started\"\n");
    for (const char* f : {"prog", "setup"})
        QFile::setPermissions(src + "/" + f, QFile::permissions(src + "/" + f) | QFile::ExeOwner);
    const QString apps = home + "/.local/share/applications";
    auto start = [&](const QString& entry) {
        QFile::remove(home + "/started");
        QProcess p;
        p.start(gio, {"launch", entry});
        EXPECT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << entry.toStdString() << ": " << p.readAllStandardError().toStdString();
        QElapsedTimer waited;
        waited.start();
        while (read(home + "/started").isEmpty() && waited.elapsed() < 10000)
            QThread::msleep(50);
        return QString::fromUtf8(read(home + "/started"));
    };
    const QStringList before = tree(home);
    const struct {
        const char* typed;
        const char* made; // below the home
    } cases[] = {
        {"~/Q#99x", "Q#99x"},
        {"~/Labels #1 for the office, kept apart from home", "Labels #1 for the office, kept apart from home"},
        {"~/100%/Labeller", "100%/Labeller"},
        {"~/a%%b%s%F%u#00c/Labeller", "a%%b%s%F%u#00c/Labeller"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        folder = home + "/" + c.made;
        logFile = folder + "/DURUZOVE.DAT";
        Installer inst(src);
        ASSERT_TRUE(inst.LoadSetupScript());
        inst.setInstallFolder(c.typed);
        inst.progress = &progress;
        prompter.log.clear();
        prompter.push(QMessageBox::Ok); // make the folder
        ASSERT_TRUE(inst.PrepareDirectories()) << prompter.log.join("\n").toStdString();
        ASSERT_TRUE(inst.RunInstall()) << prompter.log.join("\n").toStdString();
        EXPECT_EQ(read(folder + "/data/more/words.txt"), "contents of words.txt");
        EXPECT_TRUE(logList(logFile, "Files").contains(folder + "/prog"));

        EXPECT_EQ(start(apps + "/Labeller/Labeller.desktop"), folder + "/prog\n");
        EXPECT_EQ(start(home + "/Desktop/Labeller.desktop"), folder + "/prog\n");
        EXPECT_EQ(start(apps + "/quillane.desktop"), folder + "/prog\n");
        EXPECT_EQ(start(apps + "/Labeller/Uninstall Labeller.desktop"), folder + "/duruzove\n" + logFile + "\n");
        QProcess mime;
        mime.start(gio, {"mime", "application/x-quillane-design"});
        ASSERT_TRUE(mime.waitForFinished(20000));
        EXPECT_TRUE(mime.readAllStandardOutput().contains(": quillane.desktop\n"));

        QFile::remove(home + "/started");
        QDir(home + "/.cache").removeRecursively(); // what gio keeps for itself
        uninstallLeaves(before);
    }
}

TEST_F(InstallTest, TheLogNamesAFileBeforeItIsInPlace)
{
    // After two files the log cannot be written any more: the next file
    // must not arrive unrecorded.
    const QString aside = root + "/log-aside";
    progress.onStep = [&](int step) {
        if (step == 2) {
            QFile::rename(logFile, aside);
            QDir().mkdir(logFile);
        }
    };
    Installer inst(src);
    EXPECT_FALSE(install(inst));
    // With the system's reason.
    EXPECT_TRUE(prompter.log.contains("message: " + SetupString(IDS_LOG_FAILED) + "\n\n" + strerror(EISDIR)))
        << prompter.log.join("\n").toStdString();
    QDir().rmdir(logFile);
    QFile::rename(aside, logFile);
    const QStringList logged = logList(logFile, "Files");
    for (const QString& f : filesBelow(folder).keys())
        if (f != "DURUZOVE.DAT") {
            EXPECT_TRUE(logged.contains(folder + "/" + f)) << f.toStdString() << " is not in the log";
        }
    EXPECT_FALSE(QFileInfo::exists(folder + "/layouts/layout one.lyt"));
}

TEST_F(InstallTest, LinkedFoldersOfAnInstallationAreNotWrittenThrough)
{
    const QString guard = makeGuard();
    const auto guarded = snapshot(guard);
    struct Case {
        const char* what;
        bool beforeFinish; // the link is there when the folders are prepared
    } cases[] = {{"link there before", true}, {"link put there during the install", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(home + "/.local/opt").removeRecursively();
        QDir().mkpath(folder + "/data");
        const QString link = folder + "/data/more"; // words.txt goes there
        if (c.beforeFinish) {
            ASSERT_TRUE(QFile::link(guard, link));
        }
        prompter.log.clear();
        prompter.push(QMessageBox::Yes); // the folder exists
        Installer inst(src);
        ASSERT_TRUE(inst.LoadSetupScript());
        inst.setInstallFolder(folder);
        inst.progress = &progress;
        const bool prepared = inst.PrepareDirectories();
        // Refused by name, as a link.
        const QString refusal =
            "message: " + SetupString(IDS_SUBDIR_FAILED, link) + "\n\n" + link + " is a symbolic link.";
        if (c.beforeFinish) {
            EXPECT_FALSE(prepared);
            EXPECT_TRUE(prompter.log.contains(refusal)) << prompter.log.join("\n").toStdString();
        } else {
            ASSERT_TRUE(prepared);
            QDir(link).removeRecursively();
            ASSERT_TRUE(QFile::link(guard, link));
            EXPECT_FALSE(inst.RunInstall());
            EXPECT_TRUE(prompter.log.contains(refusal)) << prompter.log.join("\n").toStdString();
        }
        EXPECT_EQ(snapshot(guard), guarded);
    }
}

TEST_F(InstallTest, OnlyRegularFilesAreCopiedAndCancelStopsACopy)
{
    // Entries that are not regular files are refused, by name, before
    // anything is made.
    struct Case {
        const char* what;
        std::function<bool(const QString&)> make;
    } cases[] = {
        {"link to a device", [](const QString& p) { return QFile::link("/dev/zero", p); }},
        {"named pipe", [](const QString& p) { return mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
        {"folder", [](const QString& p) { return QDir().mkdir(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(src + "/words.txt");
        ASSERT_TRUE(c.make(src + "/words.txt"));
        Installer inst(src);
        ASSERT_FALSE(inst.LoadSetupScript());
        ASSERT_TRUE(inst.problems().join("\n").contains("words.txt")) << inst.problems().join("\n").toStdString();
        QFileInfo(src + "/words.txt").isDir() ? (void)QDir().rmdir(src + "/words.txt")
                                              : (void)QFile::remove(src + "/words.txt");
    }
    EXPECT_FALSE(QFileInfo::exists(folder));

    // One put there after the script was checked is not read either.
    write(src + "/words.txt", "words");
    {
        Installer inst(src);
        ASSERT_TRUE(inst.LoadSetupScript());
        QFile::remove(src + "/words.txt");
        ASSERT_TRUE(QFile::link("/dev/zero", src + "/words.txt"));
        inst.setInstallFolder(folder);
        inst.progress = &progress;
        prompter.push(QMessageBox::Ok);    // create the folder
        prompter.push(QMessageBox::Abort); // cannot read words.txt
        ASSERT_TRUE(inst.PrepareDirectories());
        EXPECT_FALSE(inst.RunInstall());
        EXPECT_TRUE(prompter.log.contains("message: " + SetupString(IDS_CANNOT_READ, "words.txt")));
        EXPECT_FALSE(QFileInfo::exists(folder + "/data/more/words.txt"));
    }
    QFile::remove(src + "/words.txt");
    write(src + "/words.txt", "words");

    // Cancel pressed while a large file is copied stops that copy.
    QDir(home + "/.local/opt").removeRecursively();
    write(src + "/layout one.lyt", QByteArray(4 << 20, 'x'));
    Installer inst(src);
    progress = RecordingProgress();
    progress.onPump = [&] {
        if (!progress.texts.isEmpty() && progress.texts.last() == "layout one.lyt")
            inst.cancel = true;
    };
    prompter.log.clear();
    prompter.push(QMessageBox::Ok);  // create the folder
    prompter.push(QMessageBox::Yes); // stop the installation
    EXPECT_FALSE(install(inst));
    EXPECT_TRUE(prompter.log.contains("message: " + SetupString(IDS_CANCEL)));
    EXPECT_FALSE(QFileInfo::exists(folder + "/layouts/layout one.lyt"));
    EXPECT_EQ(logList(logFile, "Files"), QStringList({folder + "/duruzove", folder + "/prog"}));
    EXPECT_EQ(QDir(folder + "/layouts").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

TEST_F(InstallTest, WhatIsInstalledIsTheScriptAsChecked)
{
    const QString guard = makeGuard();
    const auto guarded = snapshot(guard);
    Installer inst(src);
    ASSERT_TRUE(inst.LoadSetupScript());
    // Changed after it was checked: a folder that leads out.
    QByteArray text = kScript;
    text.replace("6=#05/more", "6=" + (guard + "/more").toUtf8());
    script(text);
    inst.setInstallFolder(folder);
    inst.progress = &progress;
    prompter.push(QMessageBox::Ok);
    ASSERT_TRUE(inst.PrepareDirectories());
    EXPECT_TRUE(inst.RunInstall());
    EXPECT_EQ(read(folder + "/data/more/words.txt"), "contents of words.txt");
    EXPECT_EQ(snapshot(guard), guarded);

    // Whether the folder can hold the files is judged on the files checked:
    // a script with a long file name, shortened after it was checked, is
    // refused in a folder too deep for that name.
    QDir(home + "/.local/opt").removeRecursively();
    const QString longName = QString(200, 'n');
    write(src + "/" + longName, "long");
    text = kScript;
    text.replace("Total=6", "Total=7\n6.Name=" + longName.toUtf8());
    script(text);
    QString deep = home;
    for (int i = 0; i < 15; ++i)
        deep += "/" + QString(250, QChar('a' + i));
    deep += "/" + QString(4000 - deep.size() - 1, 'z');
    const QStringList before = tree(home);
    Installer checked(src);
    ASSERT_TRUE(checked.LoadSetupScript()) << checked.problems().join("\n").toStdString();
    script(kScript);
    checked.setInstallFolder(deep);
    prompter.log.clear();
    EXPECT_FALSE(checked.PrepareDirectories());
    ASSERT_EQ(prompter.log.size(), 1);
    EXPECT_TRUE(prompter.log.first().contains("is too long")) << prompter.log.first().toStdString();
    EXPECT_EQ(tree(home), before);
}

TEST_F(InstallTest, ARefusedScriptsMessageStaysShort)
{
    QByteArray text = kScript;
    text.replace("Total=6", "Total=9999");
    script(text);
    Installer inst(src);
    EXPECT_FALSE(inst.LoadSetupScript());
    EXPECT_GT(inst.problems().size(), 9000);
    const QString message = RefusalText(inst.problems(), SetupString(IDS_BAD_SCRIPT));
    EXPECT_TRUE(message.endsWith(SetupString(IDS_BAD_SCRIPT)));
    EXPECT_TRUE(message.contains(QString("... and %1 more.").arg(inst.problems().size() - 10)));
    EXPECT_LE(message.count('\n'), 16);
    EXPECT_LT(message.size(), 2500);
    EXPECT_EQ(RefusalText({}, "closing"), "closing");
}

// A refusal names each of the first paths whole, with its reason, however
// long the path, and then how many more there are.
TEST_F(InstallTest, ARefusalShowsEachPathWholeWithItsReason)
{
    for (int length : {200, 4000}) {
        SCOPED_TRACE(length);
        QStringList found;
        for (int i = 0; i < 12; ++i)
            found << "/" + QString(length, QChar('a' + i)) + "/Uninstall Labeller.desktop is a symbolic link to nothing.";
        EXPECT_EQ(RefusalText(found, "closing"), QStringList(found.mid(0, 10)).join('\n') + "\n... and 2 more.\n\nclosing");
    }
}

// The desktop's type database is as it was before the installation once it
// is uninstalled: another program's package without a database keeps no
// database, one with its database keeps that database, and a database that
// holds no package (as another program's uninstaller leaves it) is there
// again byte for byte; a package another program adds after the
// installation keeps the database it needs.
TEST_F(InstallTest, TheTypeDatabaseIsLeftAsItWas)
{
    const QString tool = QStandardPaths::findExecutable("update-mime-database");
    if (tool.isEmpty())
        GTEST_SKIP() << "update-mime-database is not installed";
    const QString mime = home + "/.local/share/mime";
    const auto package = [](const char* type, const char* glob) {
        return QByteArray("<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/"
                          "shared-mime-info\"><mime-type type=\"")
            + type + "\"><comment>Other</comment><glob pattern=\"" + glob + "\"/></mime-type></mime-info>\n";
    };
    const auto updateDatabase = [&] {
        QProcess p;
        p.start(tool, {mime});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    };
    const struct {
        const char* what;
        bool package;      // another program's package is there before
        bool database;     // the database is there before
        bool packageAfter; // another program adds a package after the installation
    } cases[] = {
        {"another package, no database", true, false, false},
        {"another package and its database", true, true, false},
        {"a database without a package", false, true, false},
        {"a package added after the installation", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(mime).removeRecursively();
        QDir(home + "/.local/opt").removeRecursively();
        QDir().mkpath(mime + "/packages");
        if (c.package)
            write(mime + "/packages/other.xml", package("application/x-other", "*.zzqx"));
        if (c.database)
            updateDatabase();
        const QMap<QString, QByteArray> before = snapshot(mime);
        Installer inst(src);
        ASSERT_TRUE(install(inst));
        ASSERT_TRUE(QFileInfo(mime + "/application/x-quillane-design.xml").isFile());
        if (c.packageAfter) {
            write(mime + "/packages/later.xml", package("application/x-later", "*.zzql"));
            updateDatabase();
        }
        prompter.push(QMessageBox::Yes);
        Uninstaller un(logFile);
        ASSERT_TRUE(un.Load());
        EXPECT_TRUE(un.RunUninstall());
        EXPECT_FALSE(un.failed()) << un.resultText().toStdString();
        if (c.packageAfter) {
            EXPECT_TRUE(QFileInfo(mime + "/application/x-later.xml").isFile());
            EXPECT_TRUE(QFileInfo(mime + "/application/x-other.xml").isFile());
            EXPECT_FALSE(QFileInfo::exists(mime + "/application/x-quillane-design.xml"));
        } else {
            EXPECT_EQ(snapshot(mime), before);
        }
    }
}

// A home without ~/.local: the folders Setup makes there, for the
// installation folder and for the desktop's data folder alike, go with the
// installation, and the uninstaller says nothing was left.
TEST_F(InstallTest, FoldersMadeForTheInstallationAndTheDesktopGoTogether)
{
    QDir(home + "/.local").removeRecursively();
    const QStringList before = tree(home);
    Installer inst(src);
    ASSERT_TRUE(install(inst));
    ASSERT_TRUE(QFileInfo(home + "/.local/share/applications/Labeller").isDir());
    uninstallLeaves(before);
    EXPECT_FALSE(QFileInfo::exists(home + "/.local"));
}
