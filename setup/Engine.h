#pragma once
// The install engine: the installation's steps, from the
// wizard's Finish (the installation folder and the folders of the script)
// through the copy, the values of the settings store, the menu and desktop
// shortcuts and the registration of the product's documents with the
// desktop, to the programs the script names to run. Everything it makes is
// recorded in the uninstall log "DURUZOVE.DAT" of the installation folder
// as it is made, so a failed or cancelled installation leaves a log that
// describes exactly what exists.
//
// Where the rest lives: the setup script, its checking and its macros in
// Script.h; the path plan (every path an installation writes, and what is
// in the way of each) in Plan.h, the installation's parts of it in
// Plan.cpp; the log's bookkeeping in Logbook.h, its writer in Logfile.h.
//
// The script is read once, when it is loaded, and checked whole: what is
// installed is what was checked; a script that breaks a rule is refused
// with the list of its faults before anything is made.
//
// Installing over an earlier installation keeps what its log holds: every
// list of the log (folders, files, values, shortcuts, registration files)
// keeps its entries and gains only new ones. A file, a value, a shortcut or
// a registration file is recorded in the log before it is made, so the log
// names everything Setup made, even when Setup is killed halfway; every
// write of the log is checked, and one that fails stops the installation
// with the system's reason.
//
// Every path Setup writes is checked, with the plan, when the wizard
// finishes, before anything is made; the links on the way to the home's
// own folders are followed then, once, and Setup installs below where they
// lead (and records those paths). What is put in one of these places later
// is not written through: the step that meets it says so by name, and Setup
// makes there only what its log already names. The folders Setup makes or
// enters are held open from then on (Foldertree.h): the files of the
// installation, and its log, are written, placed and taken back through
// them, so a link put in the place of one of them redirects nothing. A list
// of default programs that is a link to a file has that file edited in
// place; one that leads nowhere is left alone, and Setup says that the
// default was not set.
//
// The uninstaller, and its menu entry, are put in place before the other
// files and before the folders of the script, so an installation that
// stops after them can be removed from the menu. One that stops before them
// (a disk too small for the uninstaller, Cancel at the first file, a
// refused Finish) takes back what it made, so nothing of it is left; one
// killed then leaves at most the installation folder and its log, which a
// new Setup into that folder takes over. While Setup installs into a folder
// it holds a lock on it: a second Setup into the same folder, or the
// uninstaller, is refused until the first has ended, and the log is read
// only once the lock is held.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "Desktop.h"
#include "Foldertree.h"
#include "Logbook.h"
#include "Plan.h"
#include "Progress.h"
#include "Registry.h"
#include "Script.h"

class QWidget;

namespace setup {

// Setup's own program and the name it is installed under.
inline constexpr char kSetupProgram[] = "setup";
inline constexpr char kUninstallProgram[] = "duruzove";

// The roots of the settings store, in the order Setup writes them and the
// uninstaller removes what was written.
inline constexpr reg::Root kRootsInOrder[] = {reg::Root::ClassesRoot, reg::Root::CurrentUser, reg::Root::LocalMachine};

// The lock on an installation's folder: Setup holds it while it installs
// into the folder, the uninstaller while it removes the installation, so
// that one of them works there at a time.
class FolderLock {
public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() { release(); }
    // False when another Setup or uninstaller holds the folder (given by
    // its descriptor; a folder that cannot be opened is not held).
    bool take(int folder);
    void release();

private:
    int m_fd = -1;
};

class Installer {
public:
    explicit Installer(const QString& setupFolder);
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    // Reads [Info] and [Options] and checks the whole script. False when it is
    // invalid; problems() then tells why when a rule of the script was broken.
    bool LoadSetupScript();
    QStringList problems() const { return m_problems; }

    // Expands the macros of `path` in place; false (and `path` unchanged) when
    // a macro cannot be expanded or the result is longer than a path may be.
    bool ExpandDirMacros(QString& path) const;
    // Creates an absolute folder path, part by part; with `log`, each folder
    // made is recorded in the log. False at the first folder that cannot be made.
    bool CreateDirPath(const QString& path, bool log);
    // On Finish of the Destination page: the installation folder and the
    // [Directories] folders. Returns whether the wizard may finish.
    bool PrepareDirectories();
    // The installation steps.
    bool CheckFreeSpace();
    bool CopySetupFile(int n);
    void WriteRegistry();
    bool WriteRegistryRoot(reg::Root root);
    void CreateShortcuts();
    bool CreateShellLink(const QString& linkFile, const QString& name, const QString& target,
                         const QString& workingFolder, const QStringList& arguments, QString* error = nullptr);
    // The arguments of a command line of the script: split as a shell
    // does, then each expanded on its own, so that a folder with blanks
    // stays one argument. False when one cannot be expanded.
    bool ExpandArguments(const QString& commandLine, QStringList* arguments) const;
    // The whole installation; true when it succeeded.
    bool RunInstall();
    // After RunInstall: the closing message, and the program offered to run.
    void ShowResult(bool success);

    // State the wizard sets and reads.
    QString setupFolder() const { return m_setupFolder; }
    QString scriptPath() const { return m_script.path(); }
    QString logPath() const { return m_log; }
    QString installFolder() const { return m_installFolder; }
    void setInstallFolder(const QString& folder) { m_installFolder = folder; }
    QString productName() const { return m_name; }
    QString maker() const { return m_by; }
    QString caption() const { return m_caption; }
    int spaceKB() const { return m_spaceKB; }
    bool showIconsPage() const { return m_showIcons; }
    bool showOptionsPage() const { return m_showOptions; }
    bool startMenu = true;
    bool desktopIcon = true;
    QString optionText[2];
    QString optionMsg[2];
    bool option[2] = {false, false};
    // Set by the progress dialog's Cancel; tested before each file and
    // while a file is copied.
    bool cancel = false;

    // A value of the script as it was loaded (empty when missing, cut to
    // `size` - 1 characters).
    QString scriptText(const QString& section, const QString& key, int size = kPathSize) const;
    int scriptInt(const QString& section, const QString& key, int def) const;

    // Where messages and the progress go.
    QWidget* parent = nullptr;
    Progress* progress = nullptr;

private:
    bool selected(int optionValue) const;
    int ask(const QString& text, int buttons);
    void pump();
    void marker(Row row, bool on);
    void status(Row row, const char* text);
    bool confirmCancel();

    // The path plan (Plan.cpp).
    // The folders of the home the installation writes into, resolved once
    // when the wizard finishes: Setup writes below the folders they lead to.
    struct Places {
        ResolvedFolder way;      // the folder that holds the installation folder
        ResolvedFolder data;     // the desktop's data folder
        ResolvedFolder config;   // the desktop's settings folder
        ResolvedFolder desktop;  // the desktop folder
        ResolvedFolder storeWay; // the folder that holds the settings store's folder
        QString store;           // the settings store's folder
        // The list of default programs Setup edits: the file in the settings
        // folder, or the file a link there leads to (edited in place);
        // empty when it is left alone, `listNote` saying why.
        QString list;
        bool listLinked = false;
        QString listNote;
    };
    // Resolves the places for an installation into `folder`.
    void resolvePlaces(const QString& folder);
    // Where the registration of the documents that `program` opens goes.
    desktop::Target registrationTarget(const QString& program) const;
    // The program group's folder; empty when there is no data folder.
    QString groupFolder() const;
    // The desktop folder; empty when the desktop has none.
    QString desktopFolder() const;
    // The file entry n installs, where it goes; empty when its folder does
    // not expand.
    QString targetOf(int n) const;
    // The entry of [Files] that installs Setup as the uninstaller; -1 when none.
    int uninstallerEntry() const;
    // Whether the shortcut step makes a program group.
    bool groupWanted() const;
    // The folders of the script the options choose, expanded.
    QStringList scriptFolders() const;
    // Whether the registry step writes a value under `root`.
    bool writesRoot(reg::Root root) const;
    // Every path the installation as now chosen writes, with the folders
    // on the way to them, parents first.
    QList<Planned> plannedPaths() const;
    // Those of the documents' registration (with `installed`, the files of
    // the installation it may take icons from) and of the settings store
    // for `root`.
    QList<Planned> registrationPaths(const QStringList& installed) const;
    QList<Planned> storePaths(reg::Root root) const;
    // The folders of the home that cannot be resolved, each as a sentence
    // naming what is in the way (listed in `at`).
    QStringList unresolvedPlaces(QStringList* at = nullptr) const;
    // Those, and the paths Setup would write where something else is, each
    // as a sentence naming it.
    QStringList pathsInTheWay() const;
    // Why a folder on the way from the installation folder to `dir` (itself
    // included) cannot be entered or made; empty when none.
    QString folderInTheWay(const QString& dir) const;
    // Why the installation folder cannot take the installation (empty when it can).
    QString unfitFolder() const;

    // The install steps (Engine.cpp).
    // Reports that the log cannot be written, with `why`; false.
    void logFailed(const QString& why);
    bool registerDocuments();
    // Creates the folder paths, recording every folder made (all in one write
    // of the log); false, with the path in `failed` and the system's reason
    // in `why`, at the first that cannot be made.
    bool createDirPaths(const QStringList& paths, QString* failed, QString* why = nullptr);
    // Enters the folder `path`, making the folders missing on the way to it
    // (itself included), parents first, listing them in `made`; false at the
    // first that cannot be made or entered (a symbolic link is not), with
    // the reason in `why`. The folders entered are held.
    bool makeDirs(const QString& path, QStringList* made, QString* why = nullptr);
    // Makes the folders `dirs` of the installation folder that are missing,
    // recorded first; a folder that something else is in the way of, or
    // that cannot be made, is reported (string 2503 with the reason) and
    // stops it.
    bool makeInstallFolders(const QStringList& dirs);
    // The program group, made and recorded when missing; `group` is empty
    // when there is none to write into. False when the log cannot be written.
    bool makeGroup(QString* group);
    // Menu entry n in `group`, recorded before it is made. False when it
    // is not made (a log failure fails the log's book).
    bool makeMenuEntry(const QString& group, int n);
    // Once the uninstaller is in place: its menu entry.
    void placeUninstallEntry(const QString& uninstaller);
    // Removes what this run made, last first (folders only when empty), and
    // the log when this run made it and nothing is left.
    void takeBack();
    // Lets go of the installation folder's lock and of the folders held.
    void letGo();
    QString linkIcon(const QString& target) const;

    QString m_setupFolder, m_log, m_installFolder;
    Places m_places;
    Script m_script;
    QString m_name, m_by, m_caption;
    int m_spaceKB = 0;
    bool m_showIcons = true, m_showOptions = false;
    QStringList m_problems;
    LogBook m_book;
    // The folders Setup writes into, held once entered; the installation
    // folder's lock.
    FolderTree m_tree;
    FolderLock m_lock;
    // What this run made (paths; folders marked true), in order, while the
    // installation cannot be removed yet.
    QList<QPair<QString, bool>> m_made;
    bool m_removable = false;
    // What the registry and the shortcut steps could not do, one sentence
    // each, for their messages; and why the default program of the
    // documents was not set, when it was not.
    QStringList m_registryProblems, m_shortcutProblems, m_shortcutNotes;
    // The uninstaller in place, and the name of its menu entry when made.
    QString m_uninstaller, m_uninstallEntry;
};

// Runs `program` with `arguments` (a command line, split as a shell does)
// and waits for it to end while the windows stay painted. False when it
// cannot be started.
bool RunAndWait(const QString& program, const QString& arguments);

} // namespace setup
