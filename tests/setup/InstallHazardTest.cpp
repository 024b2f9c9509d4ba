// Setup against what can go wrong around it: symbolic links where it
// writes, a log that can no longer grow, a disk too small, a stop before the
// end, a second Setup into the same folder, a kill at any moment, and the
// hidden files a copy has for a moment. Each case ends in a whole, logged
// installation or in a reported failure that leaves nothing the uninstaller
// cannot remove, and nothing outside the home changes.
#include "SetupFixture.h"

#include "Codepage.h"
#include "Filecopy.h"
#include "Logfile.h"
#include "Registry.h"
#include "Strings.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <optional>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace setup;

namespace {

// Files of this process grow no larger than a limit while it lives, as
// on a disk that is full (writes beyond it fail with "File too large").
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = m_old;
        r.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

// The entries of one list of a log, as the uninstaller reads them.
QStringList logList(const QString& logFile, const QString& list)
{
    const QHash<QString, QString> values = ini::IniFile(logFile).readSectionValues("Uninstall");
    QStringList out;
    const int total = ini::profileInteger(values.value(list.toLower() + ".total"));
    for (int i = 0; i < total; ++i) {
        const QString v = values.value(QString("%1.%2").arg(list.toLower()).arg(i));
        if (!v.isEmpty())
            out << v;
    }
    return out;
}

QString reason(int e)
{
    return QString::fromLocal8Bit(strerror(e));
}

} // namespace

class InstallHazardTest : public LabellerSetupTest {
protected:
    void SetUp() override
    {
        LabellerSetupTest::SetUp();
        labellerSetupFolder();
        guard = makeGuard();
        guarded = snapshot(guard);
    }
    // The home as the uninstaller should leave it: what the desktop's own
    // tools keep for themselves left out.
    QStringList homeTree()
    {
        QStringList t = tree(home);
        t.removeIf([](const QString& f) {
            return (f.startsWith(".local/share/mime/") && !f.startsWith(".local/share/mime/packages/"))
                || f == ".local/share/mime/" || f == ".local/share/mime/packages/"
                || f == ".local/share/applications/" || f == ".local/share/applications/mimeinfo.cache"
                || f.startsWith(".config/");
        });
        return t;
    }
    // Runs the uninstaller on the log, its progress shown to `shown`;
    // whether something failed or was left alone.
    bool uninstall(RecordingProgress* shown)
    {
        prompter.answers.clear();
        prompter.push(QMessageBox::Yes);
        Uninstaller un(logFile);
        un.progress = shown;
        EXPECT_TRUE(un.Load());
        EXPECT_TRUE(un.RunUninstall());
        return un.failed();
    }
    // Runs the uninstaller on the log and expects it to leave the home as
    // `before`, with nothing refused or left.
    void uninstallRestores(const QStringList& before)
    {
        RecordingProgress shown;
        EXPECT_FALSE(uninstall(&shown)) << shown.result.toStdString();
        EXPECT_EQ(homeTree(), before);
        EXPECT_FALSE(reg::Registry(reg::Root::CurrentUser).keyExists("\\Software\\Maker\\Labeller"));
    }
    bool prompted(const QString& text) { return prompter.log.contains("message: " + text); }
    bool promptedStarting(const QString& text)
    {
        return std::any_of(prompter.log.begin(), prompter.log.end(),
                           [&](const QString& l) { return l.startsWith("message: " + text); });
    }

    QString guard;
    QMap<QString, QByteArray> guarded;
};

// A symbolic link at any path Setup would write (the installation folder,
// its log, an installed file, a menu entry or their group, the desktop
// shortcut, the document registration) is refused by name when the wizard
// finishes, before anything is made; nothing is written through it.
TEST_F(InstallHazardTest, LinksWhereSetupWouldWriteAreRefusedByNameBeforeAnythingIsMade)
{
    const QString data = home + "/.local/share";
    struct Case {
        const char* what;
        QString link;
        QString to;
        bool folderExists; // the installation folder is there already
    } cases[] = {
        {"the installation folder", folder, guard + "/more", false},
        {"the log", folder + "/DURUZOVE.DAT", guard + "/notes.txt", true},
        {"an installed file", folder + "/data/words.txt", guard + "/notes.txt", true},
        {"a menu entry", data + "/applications/Labeller/Uninstall Labeller.desktop", guard + "/notes.txt", false},
        {"the menu group", data + "/applications/Labeller", guard + "/more", false},
        {"the desktop shortcut", home + "/Desktop/Labeller.desktop", guard + "/notes.txt", false},
        {"the type package", data + "/mime/packages/quillane.xml", guard + "/notes.txt", false},
        {"the type packages' folder", data + "/mime/packages", guard + "/more", false},
        {"the program's entry", data + "/applications/quillane.desktop", guard + "/notes.txt", false},
        {"the program's icon", data + "/icons/hicolor/48x48/apps/quillane.png", guard + "/notes.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.folderExists)
            QDir().mkpath(folder + "/data");
        QDir().mkpath(QFileInfo(c.link).path());
        ASSERT_TRUE(QFile::link(c.to, c.link));
        const auto before = snapshot(home);
        prompter.log.clear();
        prompter.answers.clear();
        prompter.push(c.folderExists ? QMessageBox::Yes : QMessageBox::Ok);
        Installer inst(src);
        EXPECT_FALSE(prepare(inst));
        EXPECT_TRUE(std::any_of(prompter.log.begin(), prompter.log.end(),
                                [&](const QString& l) { return l.contains(c.link); }))
            << prompter.log.join("\n").toStdString();
        EXPECT_EQ(snapshot(home), before);
        EXPECT_EQ(snapshot(guard), guarded);
        QFile::remove(c.link);
        for (const QString& made : {home + "/.local/opt", data + "/applications/Labeller", data + "/mime", data + "/icons"})
            QDir(made).removeRecursively();
    }
}

// Links put in those places while Setup runs are not written through
// either: those entries are reported as not made, the log does not name
// them, and the uninstaller then removes everything without a complaint.
TEST_F(InstallHazardTest, LinksPutThereDuringTheInstallAreNotWrittenThrough)
{
    const QStringList before = homeTree();
    const QString data = home + "/.local/share";
    const QStringList links = {home + "/Desktop/Labeller.desktop", data + "/applications/Labeller/Labeller.desktop",
                               data + "/mime/packages/quillane.xml", home + "/.config/mimeapps.list"};
    progress.onStep = [&](int step) {
        if (step == 1) {
            for (const QString& l : links) {
                QDir().mkpath(QFileInfo(l).path());
                QFile::link(guard + "/notes.txt", l);
            }
        } else if (step == 2) {
            // (Once its folder is there.)
            QFile::link(guard + "/more/deep.txt", folder + "/data/words.txt");
        }
    };
    prompter.push(QMessageBox::Ok);     // create the folder
    prompter.push(QMessageBox::Ignore); // words.txt cannot be put in place
    Installer inst(src);
    EXPECT_TRUE(install(inst));
    EXPECT_TRUE(promptedStarting(SetupString(IDS_CANNOT_ACCESS, "words.txt")));
    // Each named, with the reason.
    for (const QString& l : links)
        EXPECT_TRUE(promptedStarting(SetupString(IDS_SHORTCUTS_FAILED) + "\n\n")
                    && prompter.log.filter(SetupString(IDS_SHORTCUTS_FAILED))
                           .join("")
                           .contains(l + " is a symbolic link."))
            << l.toStdString() << "\n" << prompter.log.join("\n").toStdString();
    EXPECT_EQ(snapshot(guard), guarded);
    for (const QString& l : links)
        EXPECT_TRUE(QFileInfo(l).isSymLink()) << l.toStdString();
    QStringList named = logList(logFile, "Files") + logList(logFile, "StartMenu") + logList(logFile, "Desktop");
    named << ini::getProfileString("Uninstall", "DesktopIcon", QString(), logFile);
    for (const QString& l : links + QStringList{folder + "/data/words.txt"})
        EXPECT_FALSE(named.contains(l)) << l.toStdString();

    for (const QString& l : links + QStringList{folder + "/data/words.txt"})
        QFile::remove(l);
    uninstallRestores(before);
    EXPECT_EQ(snapshot(guard), guarded);
}

// A folder of the home that Setup followed when the wizard finished,
// swapped for a link to another folder while it copies: nothing is written
// through the link, and Setup says so by name.
TEST_F(InstallHazardTest, AFolderOfTheHomeSwappedForALinkIsNotWrittenThrough)
{
    const QString data = home + "/.local/share", moved = root + "/moved-share";
    progress.onStep = [&](int step) {
        if (step == 2) {
            ASSERT_TRUE(QDir().rename(data, moved));
            ASSERT_TRUE(QFile::link(guard + "/more", data));
        }
    };
    prompter.push(QMessageBox::Ok); // create the folder
    Installer inst(src);
    EXPECT_TRUE(install(inst));
    progress.onStep = nullptr;
    EXPECT_TRUE(prompter.log.filter(SetupString(IDS_SHORTCUTS_FAILED)).join("").contains(data + " is a symbolic link."))
        << prompter.log.join("\n").toStdString();
    EXPECT_EQ(snapshot(guard), guarded);
    prompter.answers.clear();
    prompter.push(QMessageBox::Yes);
    Uninstaller un(logFile);
    ASSERT_TRUE(un.Load());
    EXPECT_TRUE(un.RunUninstall());
    EXPECT_EQ(snapshot(guard), guarded);
}

// A folder of the installation swapped for a link to another folder after
// Setup checked it: while a file is copied into it, or once the
// uninstaller has judged the installed file it removes there. The copy
// goes into the folder Setup made, wherever that is now, and the removal
// takes the installed file from it; nothing is written or removed through
// the link.
TEST_F(InstallHazardTest, AFolderSwappedForALinkAfterItWasCheckedRedirectsNothing)
{
    const QString data = folder + "/data", moved = folder + "/data-moved";
    bool swapped = false;
    const auto swap = [&] {
        swapped = QDir().rename(data, moved) && QFile::link(guard + "/more", data);
        ASSERT_TRUE(swapped);
    };
    // While words.txt is copied.
    progress.onPump = [&] {
        if (!swapped && !progress.texts.isEmpty() && progress.texts.last() == "words.txt")
            swap();
    };
    prompter.push(QMessageBox::Ok); // create the folder
    Installer inst(src);
    EXPECT_TRUE(install(inst)) << prompter.log.join("\n").toStdString();
    progress.onPump = nullptr;
    ASSERT_TRUE(swapped);
    EXPECT_EQ(snapshot(guard), guarded);
    EXPECT_EQ(read(moved + "/words.txt"), "contents of words.txt");

    // Once the uninstaller has judged words.txt, a file of the same name
    // where the link leads.
    QFile::remove(data);
    ASSERT_TRUE(QDir().rename(moved, data));
    swapped = false;
    write(guard + "/more/words.txt", "the guard's words");
    guarded = snapshot(guard);
    RecordingProgress shown;
    shown.onText = [&](const QString& text) {
        if (!swapped && text == data + "/words.txt")
            swap();
    };
    uninstall(&shown);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(snapshot(guard), guarded);
    EXPECT_FALSE(QFileInfo::exists(moved + "/words.txt"));
}

// A copy of the log, run where the link to the folder of its installation
// now leads to another folder: it is not the log of an installation there.
// The uninstaller removes nothing of the installation, keeps the copy and
// says so, and the installation's own log still removes it whole.
TEST_F(InstallHazardTest, ACopyOfTheLogElsewhereRemovesNothingOfTheInstallation)
{
    const QString opt = home + "/.local/opt", first = root + "/first", second = root + "/second";
    QDir().mkpath(first);
    QDir().mkpath(second + "/Labeller");
    ASSERT_TRUE(QFile::link(first, opt));
    const QStringList before = homeTree();
    prompter.push(QMessageBox::Ok); // create the folder
    Installer inst(src);
    ASSERT_TRUE(install(inst));
    const QMap<QString, QByteArray> installed = snapshot(first);
    const QString copy = second + "/Labeller/DURUZOVE.DAT";
    ASSERT_TRUE(QFile::copy(first + "/Labeller/DURUZOVE.DAT", copy));
    const QByteArray copied = read(copy);
    ASSERT_TRUE(QFile::remove(opt));
    ASSERT_TRUE(QFile::link(second, opt));

    RecordingProgress shown;
    EXPECT_TRUE(uninstall(&shown));
    EXPECT_EQ(read(copy), copied);
    EXPECT_EQ(snapshot(first), installed);
    EXPECT_TRUE(shown.result.startsWith("The uninstall log " + copy + " ")) << shown.result.toStdString();
    EXPECT_FALSE(shown.result.contains(SetupString(IDS_UNINSTALL_LEFT))) << shown.result.toStdString();
    EXPECT_FALSE(shown.result.contains(SetupString(IDS_UNINSTALL_DONE))) << shown.result.toStdString();

    // The installation's own log, where the link led when it was made.
    QFile::remove(copy);
    ASSERT_TRUE(QFile::remove(opt));
    ASSERT_TRUE(QFile::link(first, opt));
    uninstallRestores(before);
    EXPECT_FALSE(QFileInfo::exists(first + "/Labeller"));
}

// The log can no longer grow (a full disk) when the settings values, the
// menu entries, the desktop shortcut or the documents' registration are
// made: Setup says so and fails, and everything it made is in the log.
TEST_F(InstallHazardTest, EveryWriteOfTheLogIsCheckedAndNothingMadeIsLeftUnlogged)
{
    struct Case {
        const char* what;
        int afterStep; // the log stops growing after this step of the progress bar
    } cases[] = {
        {"settings values", 4},        // the four files are in
        {"menu group and entries", 34}, // and the thirty steps of the settings
        {"desktop shortcut", 36},      // and the two menu entries
        {"documents' registration", 37},
    };
    const QStringList before = homeTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<FileSizeLimit> full;
        progress = RecordingProgress();
        progress.onStep = [&](int step) {
            if (step == c.afterStep)
                full.emplace(QFileInfo(logFile).size());
        };
        prompter.log.clear();
        prompter.answers.clear();
        prompter.push(QMessageBox::Ok); // create the folder
        Installer inst(src);
        EXPECT_FALSE(install(inst));
        full.reset();
        EXPECT_TRUE(promptedStarting(SetupString(IDS_LOG_FAILED))) << prompter.log.join("\n").toStdString();
        EXPECT_FALSE(prompted(SetupString(IDS_INSTALLED)));
        uninstallRestores(before);
        EXPECT_EQ(snapshot(guard), guarded);
    }
}

// Whatever stops an installation, it can be removed by the uninstaller
// from its menu entry (the uninstaller and that entry come first), or
// nothing of it is left. A file that does not fit says why.
TEST_F(InstallHazardTest, AStoppedInstallationIsRemovableOrGone)
{
    const QStringList before = homeTree();
    const QString entry = home + "/.local/share/applications/Labeller/Uninstall Labeller.desktop";
    struct Case {
        const char* what;
        const char* big;               // a file larger than the disk takes, or nullptr
        QMessageBox::StandardButton answer; // to the question the stop asks
        bool removable;                // the uninstaller and its entry are there
    } cases[] = {
        {"no room for the program", "prog", QMessageBox::Abort, true},
        {"no room for the uninstaller", "setup", QMessageBox::Abort, false},
        {"cancelled at the first file", nullptr, QMessageBox::Yes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"prog", "setup"})
            write(src + "/" + name, QByteArray("contents of ") + name);
        if (c.big)
            write(src + "/" + c.big, QByteArray(1 << 20, 'x'));
        progress = RecordingProgress();
        Installer inst(src);
        progress.onPump = [&] {
            if (!c.big)
                inst.cancel = true;
        };
        prompter.log.clear();
        prompter.answers.clear();
        prompter.push(QMessageBox::Ok); // create the folder
        prompter.push(c.answer);
        ASSERT_TRUE(prepare(inst));
        {
            std::optional<FileSizeLimit> full;
            if (c.big)
                full.emplace(1 << 19);
            EXPECT_FALSE(inst.RunInstall());
        }
        if (c.big) {
            EXPECT_TRUE(prompted(SetupString(IDS_CANNOT_ACCESS, c.big) + "\n\n" + reason(EFBIG)))
                << prompter.log.join("\n").toStdString();
        }
        EXPECT_EQ(QFileInfo(folder + "/duruzove").isFile(), c.removable);
        EXPECT_EQ(QFileInfo(entry).isFile(), c.removable);
        if (c.removable) {
            EXPECT_EQ(execOf(entry), QStringList({folder + "/duruzove", logFile}));
            uninstallRestores(before);
        } else {
            EXPECT_EQ(homeTree(), before);
        }
        progress.onPump = nullptr; // it names this case's installer
    }

    // Not enough space, and the user does not try anyway: nothing is left.
    QByteArray text = kLabellerScript;
    text.replace("SpaceKB=1", "SpaceKB=2000000000");
    script(text);
    prompter.answers.clear();
    prompter.push(QMessageBox::Ok); // create the folder
    prompter.push(QMessageBox::No); // not enough space: do not try
    Installer inst(src);
    EXPECT_FALSE(install(inst));
    EXPECT_TRUE(prompted(SetupString(IDS_NO_SPACE)));
    EXPECT_EQ(homeTree(), before);
}

// A folder the installation needs cannot be made: Finish is refused and
// what it made (here the log in a folder that was there) is taken back.
TEST_F(InstallHazardTest, ARefusedFinishLeavesNothing)
{
    write(folder + "/data", "a file where a folder goes");
    const auto before = snapshot(home);
    prompter.push(QMessageBox::Yes); // the folder exists
    Installer inst(src);
    EXPECT_FALSE(prepare(inst));
    EXPECT_TRUE(prompted(SetupString(IDS_SUBDIR_FAILED, folder + "/data") + "\n\n" + folder + "/data is not a folder."))
        << prompter.log.join("\n").toStdString();
    EXPECT_EQ(snapshot(home), before);
}

// A second Setup into a folder that an installation is running into is
// refused, with the reason, until the first has ended.
TEST_F(InstallHazardTest, ASecondSetupIntoTheSameFolderWaitsForTheFirst)
{
    const QStringList before = homeTree();
    prompter.push(QMessageBox::Ok); // create the folder
    Installer first(src);
    ASSERT_TRUE(prepare(first));
    const auto during = snapshot(home);

    Installer second(src);
    prompter.log.clear();
    prompter.push(QMessageBox::Yes); // the folder exists
    ASSERT_TRUE(second.LoadSetupScript());
    second.setInstallFolder(folder);
    EXPECT_FALSE(second.PrepareDirectories());
    ASSERT_FALSE(prompter.log.isEmpty());
    EXPECT_TRUE(prompter.log.last().contains(folder)) << prompter.log.join("\n").toStdString();
    EXPECT_TRUE(prompter.log.last().contains("running")) << prompter.log.join("\n").toStdString();
    EXPECT_EQ(snapshot(home), during);

    ASSERT_TRUE(first.RunInstall());
    prompter.answers.clear();
    prompter.push(QMessageBox::Yes); // the folder exists
    ASSERT_TRUE(second.PrepareDirectories());
    ASSERT_TRUE(second.RunInstall());
    QStringList files = logList(logFile, "Files");
    EXPECT_EQ(files.size(), 4);
    files.removeDuplicates();
    EXPECT_EQ(files.size(), 4);
    uninstallRestores(before);
}

// The uninstaller started while a Setup installs into the folder says so
// and removes nothing; a Setup started while the uninstaller removes the
// installation is refused the same way. Each works once the other has ended.
TEST_F(InstallHazardTest, TheUninstallerAndSetupTakeTurnsInTheFolder)
{
    const QStringList before = homeTree();
    prompter.push(QMessageBox::Ok); // create the folder
    Installer first(src);
    ASSERT_TRUE(install(first));
    // A second Setup over it holds the folder from its Finish to its end.
    prompter.push(QMessageBox::Yes); // the folder exists
    Installer second(src);
    ASSERT_TRUE(prepare(second));
    const auto during = snapshot(home);
    prompter.log.clear();
    {
        Uninstaller un(logFile);
        ASSERT_TRUE(un.Load());
        EXPECT_FALSE(un.RunUninstall());
        ASSERT_EQ(prompter.log.size(), 1) << prompter.log.join("\n").toStdString();
        EXPECT_TRUE(prompter.log.first().contains(folder)) << prompter.log.first().toStdString();
        EXPECT_TRUE(prompter.log.first().contains("Setup is installing")) << prompter.log.first().toStdString();
        EXPECT_TRUE(prompter.log.first().contains("Nothing has been removed")) << prompter.log.first().toStdString();
        EXPECT_EQ(snapshot(home), during);
    }
    ASSERT_TRUE(second.RunInstall());

    Uninstaller un(logFile);
    RecordingProgress shown;
    bool tried = false;
    shown.onPump = [&] {
        if (tried)
            return;
        tried = true;
        Installer third(src);
        ASSERT_TRUE(third.LoadSetupScript());
        third.setInstallFolder(folder);
        prompter.log.clear();
        EXPECT_FALSE(third.PrepareDirectories());
        ASSERT_EQ(prompter.log.size(), 1);
        EXPECT_TRUE(prompter.log.first().contains(folder) && prompter.log.first().contains("running"))
            << prompter.log.first().toStdString();
    };
    un.progress = &shown;
    prompter.push(QMessageBox::Yes);
    ASSERT_TRUE(un.Load());
    EXPECT_TRUE(un.RunUninstall());
    EXPECT_TRUE(tried);
    EXPECT_FALSE(un.failed()) << un.resultText().toStdString();
    EXPECT_EQ(homeTree(), before);
}

// An installation over an earlier log in the older single-byte text with
// CR LF line ends, a section of another program after its own and an entry
// beyond its count: the log stays what the uninstaller reads, and nothing
// of the earlier lines is lost or hides a new one.
TEST_F(InstallHazardTest, AnEarlierLogStaysReadable)
{
    // The older text holds the folder's path in its own encoding.
    bool exact = false;
    const QByteArray older = codepage::encode1252(folder, &exact);
    if (!exact)
        GTEST_SKIP() << "the single-byte text cannot hold the folder's path " << folder.toStdString();
    QDir().mkpath(folder + "/old");
    write(folder + "/old/caf\u00e9.txt", "earlier");
    write(logFile, "[Uninstall]\r\nName=Labeller\r\nFiles.Total=1\r\nFiles.0=" + older
                       + "/old/caf\xe9.txt\r\nFiles.1=/somewhere/else\r\nDirectories.Total=1\r\nDirectories.0="
                       + older + "/old\r\n[Other]\r\nkept=1\r\n");
    prompter.push(QMessageBox::Yes); // the folder exists
    Installer inst(src);
    ASSERT_TRUE(install(inst));
    const QStringList files = logList(logFile, "Files");
    EXPECT_EQ(files, QStringList({folder + "/old/caf\u00e9.txt", folder + "/duruzove", folder + "/prog",
                                  folder + "/data/words.txt", folder + "/icons/hicolor/48x48/apps/quillane.png"}));
    EXPECT_EQ(ini::getProfileString("Other", "kept", QString(), logFile), "1");
    EXPECT_TRUE(read(logFile).startsWith("\xEF\xBB\xBF[Uninstall]\r\n"));
    prompter.push(QMessageBox::Yes);
    Uninstaller un(logFile);
    ASSERT_TRUE(un.Load());
    EXPECT_TRUE(un.RunUninstall());
    EXPECT_FALSE(QFileInfo::exists(folder + "/old/caf\u00e9.txt"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/prog"));
}

namespace {

// What a child installing on its own does at a moment it lets its window
// paint: go on, kill itself, ask the parent to kill it now, or wait for
// that kill.
enum class AtPump { Go, Kill, Signal, Stop };
// Runs `run` in a process of its own; `at` is asked at each moment the
// installation there lets its window paint, with the number of that
// moment. True when the child was killed, not when it ended.
bool killedMidInstall(RecordingProgress& progress, const std::function<AtPump(int)>& at,
                      const std::function<void()>& run)
{
    int toParent[2], fromParent[2];
    if (pipe(toParent) != 0 || pipe(fromParent) != 0)
        return false;
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(toParent[0]);
        close(fromParent[1]);
        int pumps = 0;
        progress.onPump = [&] {
            switch (at(++pumps)) {
            case AtPump::Go: break;
            case AtPump::Kill: raise(SIGKILL); break;
            case AtPump::Signal: (void)!write(toParent[1], "k", 1); break;
            case AtPump::Stop: {
                // Waits for the kill; the parent never writes.
                char c;
                (void)!read(fromParent[0], &c, 1);
                _exit(4);
            }
            }
        };
        run();
        _exit(3); // ended without being killed
    }
    close(toParent[1]);
    close(fromParent[0]);
    // The child asked to be killed now (or killed itself, or ended).
    pollfd p{toParent[0], POLLIN, 0};
    const bool signalled = poll(&p, 1, 120000) == 1 && (p.revents & POLLIN);
    char c;
    if (signalled && read(toParent[0], &c, 1) == 1)
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(toParent[0]);
    close(fromParent[1]);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
} // namespace

// Setup killed at every moment it lets its window paint: what it leaves is
// the installation folder holding the log and nothing else, which a new
// Setup into the folder takes over, or an installation whose uninstaller
// is in place and takes everything back, the home as it was.
TEST_F(InstallHazardTest, ASetupKilledAtAnyStepLeavesWhatCanBeTakenBack)
{
    const auto before = snapshot(home);
    int pumps = 0;
    const auto uninstallAll = [&] {
        prompter.answers.clear();
        prompter.push(QMessageBox::Yes);
        Uninstaller un(logFile);
        ASSERT_TRUE(un.Load());
        EXPECT_TRUE(un.RunUninstall());
        EXPECT_EQ(snapshot(home), before);
        EXPECT_EQ(snapshot(guard), guarded);
    };
    {
        progress.onPump = [&] { ++pumps; };
        prompter.push(QMessageBox::Ok); // create the folder
        Installer inst(src);
        ASSERT_TRUE(install(inst));
        progress.onPump = nullptr;
        uninstallAll();
    }
    ASSERT_GT(pumps, 5);
    const QStringList folderAndLog = {".local/opt/", ".local/opt/Labeller/", ".local/opt/Labeller/DURUZOVE.DAT"};
    for (int k = 1; k <= pumps; ++k) {
        SCOPED_TRACE(QString("killed at moment %1 of %2").arg(k).arg(pumps).toStdString());
        prompter.answers.clear();
        prompter.push(QMessageBox::Ok); // create the folder
        ASSERT_TRUE(killedMidInstall(
            progress, [k](int n) { return n == k ? AtPump::Kill : AtPump::Go; },
            [&] {
                Installer inst(src);
                install(inst);
            }))
            << "the installation ended before it was killed";
        if (!QFileInfo(folder + "/duruzove").isFile()) {
            QStringList left = tree(home);
            left.removeIf([&](const QString& f) { return before.contains(f); });
            for (const QString& f : left)
                EXPECT_TRUE(folderAndLog.contains(f)) << "left without an uninstaller: " << f.toStdString();
            if (!QFileInfo::exists(folder))
                continue;
            // A new Setup into the folder takes it over.
            prompter.answers.clear();
            prompter.push(QMessageBox::Yes); // the folder exists
            Installer again(src);
            ASSERT_TRUE(install(again));
        }
        uninstallAll();
    }
}

// Setup killed at any moment of a long installation (the kill comes from
// outside while it copies, the child waiting for it at the latest a few
// files later) leaves no file that its log does not name, and the log
// whole: the uninstaller then removes the installation entirely.
TEST_F(InstallHazardTest, AKilledSetupLeavesNoUnloggedFile)
{
    const int count = 1500;
    QByteArray text = "[Info]\nName=Many\nDefaultDir=/nowhere\nCaption=Many Setup\nSpaceKB=1\n"
                      "[Directories]\n5=#00/data\n[Files]\nTotal="
        + QByteArray::number(count) + "\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "file" + QByteArray::number(i) + ".txt";
        write(src + "/" + name, "contents of " + name);
        text += QByteArray::number(i) + ".Name=" + name + "\n" + QByteArray::number(i) + ".Destination="
            + (i % 2 ? "5" : "0") + "\n";
    }
    script(text);
    // The installation lets its window paint at least once per file: the
    // kill comes between these moments, well before the end.
    for (const int from : {1, count / 3, count / 2, count - 100}) {
        SCOPED_TRACE(from);
        QDir(home + "/.local/opt").removeRecursively();
        ASSERT_TRUE(killedMidInstall(
            progress,
            [from](int n) {
                return n == from ? AtPump::Signal : n == from + 40 ? AtPump::Stop : AtPump::Go;
            },
            [&] {
                Installer inst(src);
                inst.progress = &progress;
                inst.startMenu = inst.desktopIcon = false;
                if (inst.LoadSetupScript() && (inst.setInstallFolder(folder), inst.PrepareDirectories()))
                    inst.RunInstall();
            }))
            << "the installation ended before it was killed";

        QStringList onDisk;
        for (const QString& f : tree(folder))
            if (!f.endsWith('/') && f != "DURUZOVE.DAT")
                onDisk << folder + "/" + f;
        if (!QFileInfo::exists(logFile)) {
            EXPECT_TRUE(onDisk.isEmpty()) << onDisk.join("\n").toStdString();
            continue;
        }
        const QStringList logged = logList(logFile, "Files");
        // (Setup's own files under their hidden names the uninstaller knows.)
        for (const QString& f : onDisk)
            if (!QFileInfo(f).fileName().startsWith(".setup-") && !f.startsWith(logFile + ".")) {
                EXPECT_TRUE(logged.contains(f)) << f.toStdString() << " is not in the log";
            }
        for (const QString& f : logged)
            EXPECT_TRUE(f.startsWith(folder + "/") && f.endsWith(".txt")) << f.toStdString();
        prompter.answers.clear();
        prompter.push(QMessageBox::Yes);
        Uninstaller un(logFile);
        ASSERT_TRUE(un.Load());
        EXPECT_TRUE(un.RunUninstall());
        EXPECT_FALSE(un.failed()) << un.resultText().toStdString();
        EXPECT_FALSE(QFileInfo::exists(home + "/.local/opt")) << tree(home + "/.local/opt").join("\n").toStdString();
    }
}

// A list of the log that holds as many entries as the uninstaller reads
// takes no more: Setup stops, and says why.
TEST_F(InstallHazardTest, ALogListThatIsFullStopsSetupWithTheReason)
{
    QDir().mkpath(folder);
    writeLog(logFile, "[Uninstall]\nName=Labeller\nFiles.Total=" + QByteArray::number(kMaxLogEntries) + "\nFiles."
                       + QByteArray::number(kMaxLogEntries - 1) + "=" + QFile::encodeName(folder) + "/old.txt\n");
    prompter.push(QMessageBox::Yes); // the folder exists
    Installer inst(src);
    EXPECT_FALSE(install(inst));
    EXPECT_TRUE(promptedStarting(SetupString(IDS_LOG_FAILED) + "\n\n")) << prompter.log.join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + "/duruzove"));
}

// A copy that replaces an installed file takes its place in one step: the
// folder never sees the installed file go before the new one is there.
TEST_F(InstallHazardTest, AReplacedFileIsThereUntilItsCopyTakesItsPlace)
{
    const QString dir = root + "/place";
    write(dir + "/target.txt", "installed before");
    write(src + "/target.txt", "the new copy");
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(dir).constData(), IN_DELETE), 0);
    const int folder = ::open(QFile::encodeName(dir).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    PendingCopy copy;
    ASSERT_EQ(copy.copy(src + "/target.txt", folder, {}), PendingCopy::Result::Done);
    ASSERT_TRUE(copy.place("target.txt", true)) << copy.error().toStdString();
    ::close(folder);
    alignas(inotify_event) char buffer[4096];
    QStringList deleted;
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len)
                deleted << QString::fromLocal8Bit(e->name);
            p += sizeof(inotify_event) + e->len;
        }
    ::close(watch);
    EXPECT_FALSE(deleted.contains("target.txt")) << deleted.join(" ").toStdString();
    EXPECT_EQ(read(dir + "/target.txt"), "the new copy");
    EXPECT_EQ(tree(dir), QStringList({"target.txt"}));
}

// A Setup killed on a file system without nameless files leaves a copy
// under its hidden name, and the log's own new text under the log's name
// with six letters added: the uninstaller removes exactly these, and only
// inside the installation.
TEST_F(InstallHazardTest, TheUninstallerRemovesSetupsOwnLeftovers)
{
    const QStringList before = homeTree();
    prompter.push(QMessageBox::Ok);
    Installer inst(src);
    ASSERT_TRUE(install(inst));
    const QStringList leftovers = {folder + "/.setup-Ab3dE9", folder + "/data/.setup-x1y2z3",
                                   folder + "/DURUZOVE.DAT.Qw12Er"};
    const QStringList others = {folder + "/.setup-abc", folder + "/data/.setup-toolong1", folder + "/DURUZOVE.DAT.bak"};
    for (const QString& f : leftovers + others)
        write(f, "left over");
    write(home + "/.setup-aaaaaa", "not the installation's");
    QFile::link(guard + "/notes.txt", folder + "/data/.setup-LINK00");

    prompter.push(QMessageBox::Yes);
    Uninstaller un(logFile);
    ASSERT_TRUE(un.Load());
    EXPECT_TRUE(un.RunUninstall());
    for (const QString& f : leftovers)
        EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    for (const QString& f : others + QStringList{home + "/.setup-aaaaaa"})
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    EXPECT_TRUE(QFileInfo(folder + "/data/.setup-LINK00").isSymLink());
    EXPECT_EQ(snapshot(guard), guarded);

    // Without the others, nothing is left.
    QDir(home + "/.local/opt").removeRecursively();
    QFile::remove(home + "/.setup-aaaaaa");
    prompter.answers.clear();
    prompter.push(QMessageBox::Ok); // create the folder
    Installer again(src);
    ASSERT_TRUE(install(again));
    for (const QString& f : leftovers)
        write(f, "left over");
    uninstallRestores(before);
}

// The log's writer appends whole lines or none, and only to the file it
// wrote: one that another program grew, gave a second name or replaced is
// not appended to.
TEST_F(InstallHazardTest, TheLogIsAppendedToWholeLinesAndOnlyAsItWasLeft)
{
    const QString path = root + "/log/DURUZOVE.DAT";
    QDir().mkpath(root + "/log");
    const QString entry = "/a/path/long enough to be cut short by a file that can no longer grow " + QString(80, 'x');
    {
        LogWriter log;
        ASSERT_TRUE(log.open(path));
        ASSERT_TRUE(log.rewrite({{"Name", "Labeller"}, {"Files.Total", "2"}}));
        const QByteArray before = read(path);
        {
            FileSizeLimit full(before.size() + 10);
            EXPECT_FALSE(log.append({{"Files.0", entry}}));
            EXPECT_EQ(log.error(), reason(EFBIG));
        }
        EXPECT_EQ(read(path), before);
        ASSERT_TRUE(log.append({{"Files.0", entry}}));
        ASSERT_TRUE(log.append({{"Files.1", entry + "1"}}));
        EXPECT_EQ(ini::getProfileString("Uninstall", "Files.0", QString(), path), entry);
        EXPECT_EQ(ini::getProfileString("Uninstall", "Files.1", QString(), path), entry + "1");
    }
    struct Case {
        const char* what;
        std::function<void()> disturb;
    } cases[] = {
        {"grown by another program",
         [&] {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("Files.2=/etc/passwd\r\n");
         }},
        {"given a second name", [&] { ASSERT_EQ(::link(QFile::encodeName(path), QFile::encodeName(root + "/other")), 0); }},
        {"replaced", [&] {
             write(root + "/other", "[Uninstall]\r\n");
             ASSERT_EQ(::rename(QFile::encodeName(root + "/other"), QFile::encodeName(path)), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        QFile::remove(root + "/other");
        LogWriter log;
        ASSERT_TRUE(log.open(path));
        ASSERT_TRUE(log.rewrite({{"Name", "Labeller"}, {"Files.Total", "5"}}));
        c.disturb();
        const QByteArray disturbed = read(path);
        EXPECT_FALSE(log.append({{"Files.3", entry}}));
        EXPECT_EQ(read(path), disturbed);
    }
}
