#pragma once
// The install engine: reads the setup script "SETUP.DAT" of the setup
// folder, expands directory macros, creates folders, copies files, writes
// values into the settings store, makes the menu and desktop shortcuts,
// registers the product's documents with the desktop and runs the
// programs the script names. Everything it makes is recorded in the
// uninstall log "DURUZOVE.DAT" of the installation folder as it is made, so
// a failed or cancelled installation leaves a log that describes exactly
// what exists.
//
// Paths in the script are absolute paths with "/" between their parts (the
// offered installation folder may begin with "~/", the user's home); a
// macro "#NN" stands for a folder: 00 the installation folder, 03 and 04 the
// [Directories] folders of option 1 and 2, any other number the
// [Directories] value of that number. The Windows and System folders (01,
// 02) do not exist here.
//
// The script is read defensively: file and shortcut names must be plain
// names, every folder the script installs into must lie inside the
// installation folder, and no value may be longer than its field; a script
// that breaks a rule is refused with the list of its faults before anything
// is made.
#include <QString>
#include <QStringList>

#include "Progress.h"
#include "Registry.h"

class QWidget;

namespace setup {

inline constexpr char kScriptName[] = "SETUP.DAT";
inline constexpr char kLogName[] = "DURUZOVE.DAT";
inline constexpr char kLogSection[] = "Uninstall";
// Setup's own program and the name it is installed under.
inline constexpr char kSetupProgram[] = "setup";
inline constexpr char kUninstallProgram[] = "duruzove";
inline constexpr int kPathSize = 260; // a value of the script, its terminating character included
// The longest path the system takes (in bytes of the file-name encoding,
// its terminating character not counted). Expanded paths and the paths in
// the uninstall log may be this long; they are never cut.
inline constexpr int kMaxPathBytes = 4095;
// Whether `path` is within the system's limit.
bool FitsPathLimit(const QString& path);

class Installer {
public:
    explicit Installer(const QString& setupFolder);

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
                         const QString& workingFolder, const QStringList& arguments);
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
    QString scriptPath() const { return m_script; }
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
    // Set by the progress dialog's Cancel; tested before each file.
    bool cancel = false;

    // A value of the script (empty when missing, cut to `size` - 1 characters).
    QString scriptText(const QString& section, const QString& key, int size = kPathSize) const;
    int scriptInt(const QString& section, const QString& key, int def) const;

    // Where messages and the progress go.
    QWidget* parent = nullptr;
    Progress* progress = nullptr;

private:
    bool expand(QString& path, const QString& installFolder, int depth) const;
    // Why the installation folder cannot take the installation (empty when it can).
    QString unfitFolder() const;
    bool selected(int optionValue) const;
    void checkScript();
    bool writeLog(const QString& key, const QString& value);
    bool writeLogInt(const QString& key, int value);
    int ask(const QString& text, int buttons);
    bool copyOnce(const QString& source, const QString& target, bool overwrite, QString* error);
    bool registerDocuments();
    // The folders of the user's data folder missing on the way to `path`
    // (itself included), parents first.
    QStringList missingFolders(const QString& path) const;
    // Records folders made for the desktop (those that now exist).
    void logDesktopFolders(const QStringList& folders);
    QString linkIcon(const QString& target) const;
    void pump();
    void marker(Row row, bool on);
    void status(Row row, const char* text);

    QString m_setupFolder, m_script, m_log, m_installFolder;
    QString m_utf8Log; // the log known to be in UTF-8
    QString m_name, m_by, m_caption;
    int m_spaceKB = 0;
    bool m_showIcons = true, m_showOptions = false;
    int m_counter = 0;
    int m_desktopFolders = 0; // folders made for the desktop, recorded so far
    QStringList m_problems;
};

// A value as written into the uninstall log, so that reading it back
// through the profile-string rules gives `value` whole.
QString LogValue(const QString& value);

// Runs `program` with `arguments` (a command line, split as a shell does)
// and waits for it to end while the windows stay painted. False when it
// cannot be started.
bool RunAndWait(const QString& program, const QString& arguments);

} // namespace setup
