#pragma once
// The program on a freedesktop desktop: the document types of designs and
// templates (a shared-mime-info package), the program's menu entry (a
// desktop entry), the icons of both, and the program as the default
// application of its documents (mimeapps.list). The program installs these
// into the user's folders at every start; Setup installs the same files
// into the place it installs the program to.
//
// Files are written only when they are missing or differ, each atomically
// and never through a symbolic link (a link in a file's place is left as it
// is and reported);
// the desktop's caches are then refreshed with update-mime-database and
// update-desktop-database where those are installed. Nothing here throws:
// what cannot be done is listed in the outcome for the caller to log.
#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace desktop {

inline constexpr char kDesignType[] = "application/x-quillane-design";
inline constexpr char kTemplateType[] = "application/x-quillane-template";
// The desktop entry's file name, which is also its id in mimeapps.list.
inline constexpr char kEntryId[] = "quillane.desktop";
// Icon names in the icon theme: the program's (context "apps") and the
// documents' (context "mimetypes", shared by both types).
inline constexpr char kProgramIcon[] = "quillane";
inline constexpr char kDocumentIcon[] = "application-x-quillane-design";

// The shared-mime-info package: designs by the glob "*.qul" and by the
// magic number of their file header, templates by the glob "*.cct" (their
// files share the designs' format, so they are a kind of design file).
QByteArray MimePackage(const QString& productName);

// One argument of a desktop entry's Exec key, quoted as that key requires:
// as it stands when it holds no reserved character, else in double quotes
// with ", `, $ and \ escaped by a backslash. Every % is doubled, and the
// backslashes are then escaped once more as the entry's string values need.
QString ExecArgument(const QString& argument);
// The start of an Exec key that runs `program`: the program as one
// argument. A program whose path holds a "%" is started through /bin/sh
// (which runs its first argument with the rest), as desktops look the
// program of an entry up before they read "%%" as "%".
QString ExecProgram(const QString& program);

// The desktop entry that starts `programFile` with the files to open.
QByteArray DesktopEntry(const QString& productName, const QString& programFile);

// `list` (the text of a mimeapps.list) with `desktopId` recorded as the
// default application of `mimeType` in [Default Applications], unless the
// list already names one for the type: then `list` is returned unchanged.
// Everything else in the list is kept as it was. `changed` tells which.
QByteArray WithDefaultApplication(const QByteArray& list, const QString& mimeType, const QString& desktopId,
                                  bool* changed = nullptr);

// How WithDefaultApplication adds the group [Default Applications] to
// `list` when it has none: the number of line ends it puts before the
// group's header (0 to 2); -1 when `list` has the group.
int DefaultsGroupBreaks(const QByteArray& list);

// Where the files go.
struct Target {
    QString productName;
    QString programFile;  // the program the entry starts
    QString iconTheme;    // folder of the icon theme to install from (".../icons/hicolor"); empty: no icons
    QString dataFolder;   // receives mime/, applications/ and icons/ ($XDG_DATA_HOME, or a prefix's share/)
    QString configFolder; // holds the mimeapps.list the defaults go into; empty: no defaults recorded
    // The list the defaults go into when the one in configFolder is a
    // symbolic link to it (the link stays as it is); empty: configFolder's
    // own mimeapps.list, never written through a link.
    QString listFile;
};

// The current user's folders ($XDG_DATA_HOME and $XDG_CONFIG_HOME).
Target UserTarget(const QString& productName, const QString& programFile, const QString& iconTheme);

struct Outcome {
    QStringList written;  // files created or replaced
    QStringList ran;      // the tools run, each as its command line
    QStringList problems; // what could not be done, one sentence each
    bool listMade = false; // Install made the mimeapps.list: there was none before
};

// Installs the mime package, the icons and the desktop entry, records the
// defaults, and refreshes the caches that a changed or missing file needs.
Outcome Install(const Target& target);

// The files Install writes into the target's data folder: the mime package,
// the desktop entry and the icons the theme folder holds.
QStringList RegistrationFiles(const Target& target);

// The file Install writes into the target's data folder for `themeFile`, a
// file of the target's icon theme folder; empty when it installs none.
QString RegistrationFileOf(const Target& target, const QString& themeFile);

// The files the desktop's cache tools write into `dataFolder` when Install
// runs them: the mime database (each file also under the name the tool
// writes it under first, with ".new" added), the documents' type files and
// the applications' cache.
QStringList CacheFiles(const QString& dataFolder);

// Whether `path` is one of the files Install writes into `dataFolder`: the
// mime package, the desktop entry, or an icon of the program or of its
// documents in the hicolor theme.
bool IsRegistrationFile(const QString& dataFolder, const QString& path);

// Whether `path` is a folder Install makes in `dataFolder` to hold those
// files: mime, mime/packages, the type folder of the mime database,
// applications, icons, icons/hicolor and its size and context folders.
bool IsRegistrationFolder(const QString& dataFolder, const QString& path);

// The arguments of a desktop entry's Exec key (of its [Desktop Entry]
// group), unquoted and unescaped as the format says, field codes kept as
// they stand; empty when the entry has none.
QStringList ExecArguments(const QByteArray& entry);

// What a registration made, as the installation recorded it, so that
// taking it away gives back what was there.
struct Made {
    bool list = false;     // the mimeapps.list: there was none
    bool cache = false;    // the applications' cache
    bool database = false; // the mime database: there was none, and the other packages are those there were then
    bool databaseKept = false; // the mime database was there before: it is brought up to date, never taken away
    int groupBreaks = -1;  // the group [Default Applications] was added to the list after that many line ends; -1: not
    QString listFile;      // the list, when the settings folder's is a symbolic link to it
};

// After the registration files of `dataFolder` were removed: brings the
// desktop's caches up to date. A mime database left without any package
// (unless `made.databaseKept` says it was there before the registration),
// or one the registration made (`made.database`), is taken away (its
// generated files, those a tool stopped by a full disk left under their
// first names, and the emptied type folders), as is an applications cache
// that lists nothing. When `configFolder` is given and the program's
// desktop entry is gone, the lines of its mimeapps.list (or of
// `made.listFile`) that name that entry alone as the application of the
// program's document types are taken out (every other line stays as it
// is); a list left without any entry is removed when `made.list` says the
// registration made it, and otherwise keeps the rest of what it held, less
// the group of defaults the registration added when that holds nothing
// more. A list that is not a regular file (a symbolic link, say) is left
// as it is. Likewise an applications' cache that lists no type any more
// goes when `made.cache` says the registration made it.
Outcome Unregister(const QString& dataFolder, const QString& configFolder, const Made& made);

// The icon of one name in an icon theme folder, with every PNG size the
// theme holds; a null icon when it holds none.
QIcon ThemeIcon(const QString& iconTheme, const QString& context, const QString& name);

} // namespace desktop
