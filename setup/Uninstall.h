#pragma once
// The uninstaller: undoes, from the uninstall log "DURUZOVE.DAT" alone,
// what an installation recorded there (the program it runs first, files,
// folders, values in the settings store, menu and desktop shortcuts, the
// desktop's registration of the product's documents) and then deletes the
// log.
//
// The log lies in the installation folder where anything could have
// edited it, so it is trusted only as far as it names what an installation
// makes: files and folders inside the installation folder (or, for folders,
// the parents made for it), menu entries, a desktop entry and the desktop's
// registration files only when they start this installation's programs or
// hand a program its files, the program group only when Setup made it (or,
// by a log that does not say, when it held such an entry), the folders of
// the data folder that the registration makes, and the folders on the way
// to the desktop's data and settings folders and to the settings store in
// the home that Setup made. The program run first must
// be, all links resolved, a file inside the installation. Paths are
// followed through no symbolic link out of those folders, folders are
// removed only when empty, and only the values the installation wrote are
// removed from the settings store (a key, and each key above it, only when
// that leaves it empty; a store file Setup made only when it then holds
// nothing).
// Every other entry is left alone and reported. Removing the registration
// also takes the program's document types and its defaults out of the
// desktop's databases, leaving other programs' lines as they are, and the
// applications' cache and the list of default programs when Setup made
// them and they hold nothing more (a list, too, by a log that does not say
// whether Setup made it). A list of default programs that is a link is
// edited where it leads, when that is the file Setup edited; the group of
// defaults Setup added to a list, and a type database it made (while no
// other program's package has come since), go too. The log
// is read whole (UTF-8 with its byte-order mark, or the older single-byte
// text), so no path is ever cut. What a Setup that was stopped leaves under
// names of its own in the installation's folders goes too.
//
// The folders of the home the installation wrote into are resolved once,
// as Setup resolved them (the links on the way to the home's data and
// settings folders, the desktop and the installation folder followed), and
// each path of the log is judged with the folders that hold it resolved;
// files and folders are removed through the descriptors of the folders
// that hold them, entered once with no link followed (Foldertree.h). Only
// the log of the installation in its folder is deleted: a log whose files
// and folders all lie elsewhere stays, and the closing text says so.
// The uninstaller takes the installation folder's lock, as Setup does: while
// a Setup installs there, it says so and removes nothing.
#include <QHash>
#include <QString>
#include <QStringList>

#include "Desktop.h"
#include "Foldertree.h"
#include "Progress.h"
#include "Registry.h"

class QWidget;

namespace setup {

inline constexpr char kUninstallCaption[] = "UnInstall";
inline constexpr char kUninstallComplete[] = "Uninstall Complete";

class Uninstaller {
public:
    explicit Uninstaller(const QString& logPath);

    // Reads the log (once: what RunUninstall undoes is what it held then)
    // and the product's name in it; false (nothing to undo) when
    // the log or the name is missing.
    bool Load();
    QString productName() const { return m_name; }
    QString caption() const { return QLatin1String(kUninstallCaption); }
    QString logPath() const { return m_log; }

    // Asks, then removes the installation. False when the user said No, or
    // when Setup is installing into the folder (which it says).
    bool RunUninstall();
    void DeleteRegistryRoot(reg::Root root);

    // Whether something could not be removed or was left alone.
    bool failed() const { return m_error; }
    // Whether the log was left as it is, not being the log of an
    // installation in its folder.
    bool logKept() const { return m_logKept; }
    // The log entries left alone because they name something the
    // installation did not make ("key: value").
    QStringList refused() const { return m_refused; }
    // The closing text: the outcome and the entries left alone.
    QString resultText() const;

    QWidget* parent = nullptr;
    Progress* progress = nullptr;

private:
    QString text(const QString& key) const;
    int count(const QString& key) const;
    // The numbers of the entries "<list>.%d" the log holds below the
    // list's total, in ascending order.
    QList<int> numbers(const QString& list) const;
    bool present(const QString& key) const;
    bool allowed(const QString& key, const QString& path, bool ok);
    // Each path a log entry names is resolved once (real()); it is judged
    // and removed as it was resolved then, never resolved anew.
    // Removes the file or (empty) folder at the resolved `path`.
    void removeFile(const QString& path);
    void removeFolder(const QString& path);
    // Whether the log's `path` (under `key`), resolved as `resolved`, is a
    // file or a folder of the installation; reported when it is not.
    bool isFile(const QString& key, const QString& path, const QString& resolved);
    bool isFolder(const QString& key, const QString& path, const QString& resolved);
    bool isProgram(const QString& key, const QString& path);
    bool startsThisInstallation(const QString& entryFile) const;
    // `path` as the log names it, the folders that hold it resolved.
    QString real(const QString& path) const;
    // A path of the installation folder as it stands (its folders are
    // entered one by one when it is judged); any other path as real() gives it.
    QString ownOrReal(const QString& path) const;
    // Whether the folder that holds `path` is entered from the root without
    // a symbolic link on the way, or is missing (nothing to remove there).
    bool reachable(const QString& path);
    // Something of the installation stayed.
    void leftOver();
    // What the registration of the documents made, as the log says.
    desktop::Made registrationMade() const;
    // Whether the resolved `path` is the settings store's folder or one on
    // the way to it in the home, which Setup makes for its values.
    bool isSettingsFolder(const QString& path) const;
    // Whether the resolved `path` is the desktop's data or settings folder or
    // one on the way to them in the home, which Setup makes for the
    // registration.
    bool isDesktopBase(const QString& path) const;
    // Removes what a Setup that was stopped may leave in the installation's
    // folders: copies under their hidden name (".setup-" and six letters or
    // digits) and the log's new text (its name, "." and six letters or
    // digits, in the log's folder); regular files only.
    void removeLeftovers();
    void pump();
    void marker(Row row, bool on);
    void status(Row row, const char* text);

    QString m_log, m_folder, m_name;
    // The folders of the home the installation wrote into, resolved once,
    // when the log is loaded: the home, the desktop's data and settings
    // folders, the desktop and the settings store's folder.
    QString m_home, m_data, m_config, m_desktop, m_store;
    // The log's entries, read once by Load() (a damaged log may claim any
    // number of entries, and each lookup must not read the file again).
    QHash<QString, QString> m_entries;
    // The folders removed from, held once entered.
    FolderTree m_tree;
    bool m_error = false;
    bool m_leftOver = false; // something of the installation could not be removed
    bool m_logKept = false;
    // The log's entries of files and folders, and those of the installation
    // folder among them.
    int m_named = 0, m_own = 0;
    QStringList m_refused;
};

} // namespace setup
