// The uninstaller on logs written by hand: entries missing, entries that
// point at what the installation did not make.
#include "SetupFixture.h"

#include "Desktop.h"
#include "Progressdlg.h"
#include "Registry.h"
#include "Shell.h"
#include "Strings.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QTextEdit>

using namespace setup;

class UninstallTest : public SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        folder = home + "/apps/Labeller";
        logFile = folder + "/DURUZOVE.DAT";
        QDir().mkpath(folder);
        QDir().mkpath(home + "/.local/share/applications");
        QDir().mkpath(home + "/Desktop");
    }
    void logLines(const QByteArray& lines) { writeLog(logFile, "[Uninstall]\nName=Labeller\n" + lines); }
    // Everything in the home outside the installation folder: each file's
    // permissions and bytes, each link's target, each folder.
    QMap<QString, QByteArray> guard()
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(home, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo fi(it.next());
            if (fi.filePath() == folder || fi.filePath().startsWith(folder + "/"))
                continue;
            out[fi.filePath()] = fi.isSymLink() ? "link " + fi.symLinkTarget().toUtf8()
                : fi.isDir()                    ? QByteArray("folder")
                                                : QByteArray::number(int(fi.permissions())) + " " + read(fi.filePath());
        }
        return out;
    }
    bool uninstall(Uninstaller& un)
    {
        prompter.push(QMessageBox::Yes);
        return un.Load() && un.RunUninstall();
    }
    QString folder, logFile;
    ScriptedPrompter prompter;
};

TEST_F(UninstallTest, MissingEntriesAndFilesCountAsRemoved)
{
    write(folder + "/a", "a");
    write(folder + "/c", "c");
    logLines(("Files.Total=3\nFiles.0=" + folder + "/a\nFiles.2=" + folder + "/c\nDirectories.Total=1\nDirectories.0="
              + folder + "\nStartMenu.Total=1\nStartMenu.Folder=" + home + "/.local/share/applications/Labeller\nStartMenu.0=" + home
              + "/.local/share/applications/Labeller/gone.desktop\n")
                 .toUtf8());
    Uninstaller un(logFile);
    ASSERT_TRUE(uninstall(un));
    EXPECT_FALSE(un.failed()) << un.resultText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(UninstallTest, NoLogOrNoNameUndoesNothing)
{
    Uninstaller none(logFile);
    EXPECT_FALSE(none.Load());
    writeLog(logFile, "[Uninstall]\nFiles.Total=0\n");
    Uninstaller nameless(logFile);
    EXPECT_FALSE(nameless.Load());
    EXPECT_TRUE(QFileInfo::exists(logFile));
}

TEST_F(UninstallTest, NoMeansNothingIsRemoved)
{
    write(folder + "/a", "a");
    logLines(("Files.Total=1\nFiles.0=" + folder + "/a\n").toUtf8());
    prompter.push(QMessageBox::No);
    Uninstaller un(logFile);
    ASSERT_TRUE(un.Load());
    EXPECT_FALSE(un.RunUninstall());
    EXPECT_TRUE(QFileInfo::exists(folder + "/a"));
    EXPECT_TRUE(QFileInfo::exists(logFile));
}

TEST_F(UninstallTest, EntriesPointingElsewhereAreLeftAloneAndReported)
{
    // What the user has outside the installation.
    const QString victim = home + "/Documents/letter.qul";
    write(victim, "the user's letter");
    QDir().mkpath(home + "/Empty");
    write(home + "/.local/share/applications/other.desktop", "[Desktop Entry]\n");
    write(home + "/.local/share/applications/Other/x.desktop", "[Desktop Entry]\n");
    write(home + "/Desktop/notes.txt", "notes");
    write(home + "/.bashrc", "rc");
    // A folder inside the installation that leads out of it.
    QFile::link(home + "/Documents", folder + "/docs");
    write(home + "/ran", "");
    QFile::remove(home + "/ran");

    struct Case {
        const char* key;
        QString value;
        QString victim; // must survive
    } cases[] = {
        {"Files.0", victim, victim},
        {"Files.0", folder + "/../../Documents/letter.qul", victim},
        {"Files.0", folder + "/docs/letter.qul", victim},
        {"Files.0", "relative/letter.qul", victim},
        {"Directories.1", home + "/Empty", home + "/Empty"},
        {"Directories.1", home, home + "/.bashrc"},
        {"StartMenu.Folder", home + "/.local/share/applications/../../../Documents", victim},
        {"StartMenu.Folder", home + "/Documents", victim},
        {"StartMenu.0", home + "/.local/share/applications/other.desktop", home + "/.local/share/applications/other.desktop"},
        {"DesktopIcon", home + "/Desktop/notes.txt", home + "/Desktop/notes.txt"},
        {"Desktop.0", home + "/.bashrc", home + "/.bashrc"},
        {"Desktop.0", home + "/.local/share/applications/../../../.bashrc", home + "/.bashrc"},
        {"Run", "/bin/touch", home + "/Documents"},
    };
    const QMap<QString, QByteArray> before = guard();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value.toStdString());
        // The case's line comes first: the first of two equal keys counts.
        logLines(QString("%3=%4\nFiles.Total=1\nDirectories.Total=2\nStartMenu.Total=1\nDesktop.Total=1\nCmd=%1\n"
                         "StartMenu.Folder=%2\n")
                     .arg(home + "/ran", home + "/.local/share/applications/Labeller", c.key, c.value)
                     .toUtf8());
        Uninstaller un(logFile);
        ASSERT_TRUE(uninstall(un));
        EXPECT_TRUE(QFileInfo::exists(c.victim));
        EXPECT_TRUE(un.failed());
        EXPECT_EQ(un.refused(), QStringList(QString(c.key) + ": " + c.value));
        EXPECT_TRUE(un.resultText().contains(c.value));
        EXPECT_FALSE(QFileInfo::exists(home + "/ran"));
        EXPECT_EQ(read(victim), "the user's letter");
        EXPECT_EQ(guard(), before);
    }
}

// Logs edited to name what other programs own: their menu group and
// entries, their desktop entry, another installation's registration of the
// documents, empty folders of the desktop's, a program outside reached by
// a link inside. Nothing outside the installation changes, nothing is
// run, and each such entry is reported.
TEST_F(UninstallTest, LogsNamingOtherProgramsThingsChangeNothingOutside)
{
    const QString apps = home + "/.local/share/applications", data = home + "/.local/share";
    const QByteArray otherEntry = "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other %F\n";
    write(apps + "/Other/x.desktop", otherEntry);
    write(home + "/Desktop/Other.desktop", otherEntry);
    QDir().mkpath(apps + "/Empty");
    QDir().mkpath(data + "/keyrings");
    // Quillane registered by another copy of it.
    write(apps + "/quillane.desktop", "[Desktop Entry]\nType=Application\nName=Labeller\nExec=/opt/elsewhere/quil %F\n");
    write(data + "/mime/packages/quillane.xml", "<mime-info/>\n");
    write(data + "/mime/mime.cache", "cache");
    write(home + "/.config/mimeapps.list", "[Default Applications]\napplication/x-quillane-design=quillane.desktop;\n"
                                           "text/plain=other.desktop;\n");
    write(home + "/Documents/letter.qul", "the user's letter");
    // Links inside the installation to a shell and to another program's entry.
    QFile::link("/bin/sh", folder + "/sh");
    QFile::link(home + "/Desktop/Other.desktop", folder + "/entry.desktop");
    QFile::link(folder + "/entry.desktop", home + "/Desktop/Labeller.desktop");

    struct Case {
        const char* what;
        QString lines;
        QStringList refused; // the keys left alone
    } cases[] = {
        {"another program's menu group",
         "StartMenu.Folder=" + apps + "/Other\nStartMenu.Total=1\nStartMenu.0=" + apps + "/Other/x.desktop\n",
         {"StartMenu.0", "StartMenu.Folder"}},
        {"an empty group of another program", "StartMenu.Folder=" + apps + "/Empty\nStartMenu.Total=0\n",
         {"StartMenu.Folder"}},
        {"another program's group said to be made by Setup",
         "StartMenu.Folder=" + apps + "/Other\nStartMenu.FolderMade=1\nStartMenu.Total=1\nStartMenu.0=" + apps
             + "/Other/x.desktop\n",
         {"StartMenu.0"}},
        {"another program's desktop entry", "DesktopIcon=" + home + "/Desktop/Other.desktop\n", {"DesktopIcon"}},
        {"a desktop entry that is a link", "DesktopIcon=" + home + "/Desktop/Labeller.desktop\n", {"DesktopIcon"}},
        {"another copy's registration",
         "Desktop.Total=3\nDesktop.0=" + apps + "/quillane.desktop\nDesktop.1=" + data
             + "/mime/packages/quillane.xml\nDesktop.2=" + data + "/icons/hicolor/48x48/apps/quillane.png\n",
         {"Desktop.0", "Desktop.1"}},
        {"an empty folder of the desktop's data",
         "DesktopFolders.Total=2\nDesktopFolders.0=" + data + "/keyrings\nDesktopFolders.1=" + apps + "/Empty\n",
         {"DesktopFolders.1", "DesktopFolders.0"}},
        {"a link to a shell", "Run=" + folder + "/sh\nCmd=-c \"touch " + home + "/ran\"\n", {"Run"}},
    };
    const QMap<QString, QByteArray> before = guard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logLines(c.lines.toUtf8());
        Uninstaller un(logFile);
        ASSERT_TRUE(uninstall(un));
        QStringList keys;
        for (const QString& r : un.refused())
            keys << r.section(':', 0, 0);
        EXPECT_EQ(keys, c.refused);
        EXPECT_TRUE(un.failed());
        EXPECT_EQ(guard(), before);
    }
}

TEST_F(UninstallTest, RegistryEntriesRemoveOnlyTheirValues)
{
    {
        reg::Registry r(reg::Root::CurrentUser);
        ASSERT_TRUE(r.openKey("\\Software\\Maker\\Labeller", true));
        r.writeString("Folder", folder);
        r.writeString("Window", "the user's");
        ASSERT_TRUE(r.openKey("\\Software\\Maker\\Only", true));
        r.writeString("Folder", folder);
        ASSERT_TRUE(r.openKey("\\Software\\Maker\\Parent\\Child", true));
        ASSERT_TRUE(r.openKey("\\Software\\Maker\\Parent", false));
        r.writeString("", "default");
        ASSERT_TRUE(r.openKey("\\Software\\Maker\\Unnamed", true));
        r.writeString("Options", "the user's");
    }
    logLines("HKEY_CURRENT_USER.Total=4\n"
             "HKEY_CURRENT_USER.0=Software\\Maker\\Labeller\nHKEY_CURRENT_USER.0.Value=Folder\n"
             "HKEY_CURRENT_USER.1=Software\\Maker\\Only\nHKEY_CURRENT_USER.1.Value=Folder\n"
             "HKEY_CURRENT_USER.2=Software\\Maker\\Parent\nHKEY_CURRENT_USER.2.Value=\n"
             "HKEY_CURRENT_USER.3=Software\\Maker\\Unnamed\n");
    Uninstaller un(logFile);
    ASSERT_TRUE(uninstall(un));
    reg::Registry r(reg::Root::CurrentUser);
    ASSERT_TRUE(r.openKey("\\Software\\Maker\\Labeller", false));
    EXPECT_FALSE(r.valueExists("Folder"));
    EXPECT_EQ(r.readString("Window"), "the user's");
    EXPECT_FALSE(r.keyExists("\\Software\\Maker\\Only"));           // emptied
    EXPECT_TRUE(r.keyExists("\\Software\\Maker\\Parent\\Child"));   // has a sub-key
    ASSERT_TRUE(r.openKey("\\Software\\Maker\\Parent", false));
    EXPECT_FALSE(r.valueExists(""));
    ASSERT_TRUE(r.openKey("\\Software\\Maker\\Unnamed", false));     // names no value: left
    EXPECT_EQ(r.readString("Options"), "the user's");
    EXPECT_EQ(un.refused(), QStringList("HKEY_CURRENT_USER.3: Software\\Maker\\Unnamed"));
}

TEST_F(UninstallTest, TheProgramToRunFirstMustBeTheInstallations)
{
    const QString marker = folder + "/ran";
    write(folder + "/cleanup", "#!/bin/sh\ntouch \"$1\"\n");
    QFile::setPermissions(folder + "/cleanup", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The arguments as a command line, the marker's path quoted (its folder
    // may hold a blank), and written into the log as Setup writes a value.
    const QString cmd = "\"" + marker + "\"";
    logLines(("Run=" + folder + "/cleanup\nCmd=" + LogValue(cmd) + "\nFiles.Total=1\nFiles.0=" + folder + "/cleanup\n")
                 .toUtf8());
    RecordingProgress shown;
    Uninstaller un(logFile);
    un.progress = &shown;
    ASSERT_TRUE(uninstall(un));
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_EQ(shown.statuses.value(rowExternal), "Done");
    EXPECT_FALSE(QFileInfo::exists(folder + "/cleanup"));
}

// A damaged log may claim any number of entries; each is looked up in the
// log as read once, not by reading the file again, so a long log with huge
// counts is undone promptly and its far entries still count.
TEST_F(UninstallTest, HugeCountsInALongLogAreUndonePromptly)
{
    write(folder + "/far", "x");
    QByteArray lines = "Files.Total=99999999\nStartMenu.Total=99999999\nDesktop.Total=99999999\n"
                       "DesktopFolders.Total=99999999\nHKEY_CURRENT_USER.Total=99999999\nFiles.99998="
        + (folder + "/far\n").toUtf8();
    for (int i = 0; i < 3000; ++i)
        lines += "Note." + QByteArray::number(i) + "=filler filler filler\n";
    logLines(lines);
    Uninstaller un(logFile);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(uninstall(un));
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_FALSE(QFileInfo::exists(folder + "/far"));
}

// The uninstaller reads as many entries of a list as Setup writes: far
// entries of a long log are the installation's too.
TEST_F(UninstallTest, EntriesAsFarAsSetupNumbersThemAreRemoved)
{
    write(folder + "/far", "x");
    QDir().mkpath(folder + "/far folder");
    logLines(("Files.Total=150000\nFiles.149999=" + folder + "/far\nDirectories.Total=120000\nDirectories.119999="
              + folder + "/far folder\n")
                 .toUtf8());
    Uninstaller un(logFile);
    ASSERT_TRUE(uninstall(un));
    EXPECT_FALSE(un.failed()) << un.resultText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + "/far"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/far folder"));
}

// However many entries were left alone, the closing text names the first
// few and counts the rest, and its dialog stays on the screen. A log that
// names only files elsewhere is not the log of an installation in its
// folder: it stays, and the text says so rather than speak of files the
// user made.
TEST_F(UninstallTest, TheClosingTextListsTheFirstEntriesLeftAloneAndCountsTheRest)
{
    QByteArray lines = "Files.Total=20000\n";
    for (int i = 0; i < 20000; ++i)
        lines += "Files." + QByteArray::number(i) + "=" + (home + "/Documents/letter").toUtf8() + QByteArray::number(i)
            + ".qul\n";
    logLines(lines);
    Uninstaller un(logFile);
    ASSERT_TRUE(uninstall(un));
    ASSERT_EQ(un.refused().size(), 20000);
    const QString text = un.resultText();
    EXPECT_TRUE(un.logKept());
    EXPECT_TRUE(QFileInfo::exists(logFile));
    EXPECT_TRUE(text.startsWith("The uninstall log " + logFile + " names no file or folder")) << text.left(300).toStdString();
    EXPECT_FALSE(text.contains(SetupString(IDS_UNINSTALL_LEFT)));
    EXPECT_TRUE(text.contains("Files.19999: " + home + "/Documents/letter19999.qul\n"));
    EXPECT_TRUE(text.contains("... and 19990 more."));
    EXPECT_FALSE(text.contains("letter19989.qul"));
    EXPECT_LE(text.count('\n'), 20);

}

// The closing text is readable whole as the uninstaller shows it: a short
// one at once, a longer one in a dialog as large as the screen lets it, its
// lines wrapped within its width (a long path too) and the rest scrolled to.
TEST_F(UninstallTest, TheClosingTextIsReadableWhole)
{
    const QString longPath = home + "/Documents/" + QString(40, 'd') + "/" + QString(120, 'e') + "/letter.qul";
    QString refused = SetupString(IDS_UNINSTALL_LEFT) + "\n\nThese entries of the uninstall log name something the "
                                                       "installation did not make and were left alone:";
    for (int i = 0; i < 10; ++i)
        refused += QString("\nFiles.%1: %2").arg(i).arg(longPath);
    refused += "\n... and 19990 more.";
    QString endless = SetupString(IDS_UNINSTALL_LEFT);
    for (int i = 0; i < 300; ++i)
        endless += QString("\nline %1").arg(i);
    const struct {
        const char* what;
        QString text;
        int scrolls; // 1: it scrolls, 0: it does not, -1: as the screen's size has it
    } cases[] = {
        {"the outcome", SetupString(IDS_UNINSTALL_DONE), 0},
        {"entries with long paths left alone", refused, -1},
        {"more lines than the screen holds", endless, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget owner;
        owner.resize(800, 600);
        owner.show();
        ProgressDialog dialog(ProgressDialog::Kind::Uninstall, &owner);
        dialog.adjustSize();
        dialog.show();
        dialog.setResult(c.text);
        QTextEdit* shown = nullptr;
        for (QTextEdit* view : dialog.findChildren<QTextEdit*>())
            if (view->toPlainText() == c.text)
                shown = view;
        ASSERT_NE(shown, nullptr);
        ExpectShownWhole(dialog, shown, c.scrolls);
    }
}

// Paths in the log are read whole: a path longer than a Windows path field
// is removed, and a file of the user's at the path's first 259 characters
// (where a cut path would point) stays. (A temporary folder longer than the
// field leaves no room for that file in the installation: then only the
// long path is removed.)
TEST_F(UninstallTest, LongPathsAreReadWhole)
{
    const int field = 259;
    const bool room = folder.size() + 2 + 5 < field;
    const QString deep = folder + "/" + QString(room ? field - folder.size() - 2 - 5 : 1, 'd');
    const QString installed = deep + "/words of the installation.txt";
    const QString cut = installed.left(field);
    write(installed, "installed");
    if (room) {
        ASSERT_EQ(cut, deep + "/words");
        write(cut, "the user's");
    }
    logLines(("Files.Total=1\nFiles.0=" + installed + "\n").toUtf8());
    Uninstaller un(logFile);
    ASSERT_TRUE(uninstall(un));
    EXPECT_FALSE(QFileInfo::exists(installed));
    if (room) {
        EXPECT_EQ(read(cut), "the user's");
    }
    EXPECT_TRUE(un.refused().isEmpty()) << un.refused().join("\n").toStdString();
}

// Entries the installation made start its programs or open its files with
// another program; both kinds go, with their group.
TEST_F(UninstallTest, EntriesOfTheInstallationGoWithTheirGroup)
{
    const QString group = home + "/.local/share/applications/Labeller";
    QDir().mkpath(group);
    ASSERT_TRUE(shell::writeLink(group + "/Labeller.desktop", "Labeller", folder + "/prog", {}, {}, {}));
    ASSERT_TRUE(shell::writeLink(group + "/Read Me.desktop", "Read Me", "/usr/bin/xdg-open", {folder + "/readme.txt"},
                                 {}, {}));
    ASSERT_TRUE(shell::writeLink(home + "/Desktop/Labeller.desktop", "Labeller", folder + "/prog", {}, {}, {}));
    logLines(("StartMenu.Folder=" + group + "\nStartMenu.Total=2\nStartMenu.0=" + group
              + "/Labeller.desktop\nStartMenu.1=" + group + "/Read Me.desktop\nDesktopIcon=" + home
              + "/Desktop/Labeller.desktop\n")
                 .toUtf8());
    Uninstaller un(logFile);
    ASSERT_TRUE(uninstall(un));
    EXPECT_FALSE(un.failed()) << un.resultText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(group));
    EXPECT_FALSE(QFileInfo::exists(home + "/Desktop/Labeller.desktop"));
}

// The desktop's registration of the documents as Setup leaves it on a disk
// that filled up: the type tool's files it could not finish, an empty
// applications' cache, the program's entry never written. The uninstaller
// takes all of it away with the type package; and a log written before
// Setup recorded whether it made the list of default programs has that
// list, once it holds nothing but its group, taken away too.
TEST_F(UninstallTest, WhatTheRegistrationLeftGoesWithIt)
{
    const QString data = home + "/.local/share", apps = data + "/applications";
    const QString list = home + "/.config/mimeapps.list";
    const QStringList before = tree(home);
    struct Case {
        const char* what;
        bool entryWritten;
        QByteArray listMade; // the log's Desktop.ListMade line, or none
        bool listGoes;
    } cases[] = {
        {"a full disk, an older log", false, "", true},
        {"an older log", true, "", true},
        {"the list was there before", true, "Desktop.ListMade=0\n", false},
        {"Setup made the list", true, "Desktop.ListMade=1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(data + "/mime/packages/quillane.xml", desktop::MimePackage("Labeller"));
        if (c.entryWritten)
            write(apps + "/quillane.desktop", desktop::DesktopEntry("Labeller", folder + "/prog"));
        for (const char* left : {"globs.new", "subclasses.new", "application/x-quillane-design.xml.new"})
            write(data + "/mime/" + left, "");
        write(apps + "/mimeinfo.cache", "");
        write(list, "[Default Applications]\napplication/x-quillane-design=quillane.desktop;\n"
                    "application/x-quillane-template=quillane.desktop;\n");
        logLines(("Desktop.Total=2\nDesktop.0=" + apps + "/quillane.desktop\nDesktop.1=" + data
                  + "/mime/packages/quillane.xml\nDesktopFolders.Total=2\nDesktopFolders.0=" + data
                  + "/mime\nDesktopFolders.1=" + data + "/mime/packages\n")
                     .toUtf8()
                 + c.listMade);
        Uninstaller un(logFile);
        ASSERT_TRUE(uninstall(un));
        EXPECT_FALSE(un.failed()) << un.resultText().toStdString();
        EXPECT_EQ(QFileInfo::exists(list), !c.listGoes);
        if (!c.listGoes) {
            EXPECT_EQ(read(list), "[Default Applications]\n");
        }
        QFile::remove(list);
        QDir().rmdir(home + "/.config");
        EXPECT_EQ(tree(home), before);
    }
}
