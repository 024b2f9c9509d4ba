#pragma once
// The setup script "SETUP.DAT" as Setup reads it: once and
// whole, each value as its field holds it, checked before anything is
// installed; and the directory macros of its paths.
//
// Paths in the script are absolute paths with "/" between their parts (the
// offered installation folder may begin with "~/", the user's home); a
// macro "#NN" stands for a folder: 00 the installation folder (taken as the
// user typed it: a "#" in its name starts no macro), 03 and 04 the
// [Directories] folders of option 1 and 2 (only while that option is
// checked), any other number the [Directories] value of that number. The
// Windows and System folders (01, 02) do not exist here. Expansion goes no
// deeper than a few macros, and no expanded path is longer than the system
// takes.
//
// The script is read defensively: a file is named by its path inside the
// setup folder (plain names joined by "/", installed under the last of
// them) and must be a regular file there, shortcut names must be plain
// names, every folder the script installs into must lie inside the
// installation folder, and no value may be longer than its field; check()
// lists every rule the script breaks.
#include <QHash>
#include <QString>
#include <QStringList>

namespace setup {

inline constexpr char kScriptName[] = "SETUP.DAT";
inline constexpr int kPathSize = 260; // a value of the script, its terminating character included
inline constexpr int kNameSize = 50;
inline constexpr int kMessageSize = 255;
// The longest path the system takes (in bytes of the file-name encoding,
// its terminating character not counted). Expanded paths and the paths in
// the uninstall log may be this long; they are never cut.
inline constexpr int kMaxPathBytes = 4095;
// Whether `path` is within the system's limit.
bool FitsPathLimit(const QString& path);
// The folder numbers [Directories] may give (a macro has two digits).
inline constexpr int kFirstFolder = 3, kLastFolder = 99;
// The most entries [Files] and [StartMenu] may list.
inline constexpr int kMaxFiles = 10000;
inline constexpr int kMaxShortcuts = 100;

// The first few of `items`, one a line, each whole, then how many more
// there are.
QString ShortList(const QStringList& items);
// The text of the message that refuses a script: the first few of its
// `problems`, how many more there are, and `closing`.
QString RefusalText(const QStringList& problems, const QString& closing);

// The key of field `field` of entry n ("3.Name").
QString EntryKey(int n, const char* field);
// Whether `name` names a file of the setup folder: plain names joined by "/".
bool IsSetupFileName(const QString& name);
// The name a file of the setup folder is installed under: its last part.
QString InstalledName(const QString& name);

class Script {
public:
    explicit Script(const QString& path = QString());
    QString path() const { return m_path; }

    // Reads the script whole; false when it is not a regular file of the
    // size a script can have.
    bool read();

    // A value as read (null when missing); section and key without regard to case.
    const QString* value(const QString& section, const QString& key) const;
    // A value cut to `size` - 1 characters (empty when missing).
    QString text(const QString& section, const QString& key, int size = kPathSize) const;
    // A value read as a decimal integer, `def` when missing.
    int integer(const QString& section, const QString& key, int def) const;
    // Every value of a section, by key case-folded.
    QHash<QString, QString> section(const QString& name) const;

    // Whether an entry with the option value `optionValue` ("n.Option") is
    // chosen while the options are `options`.
    static bool selected(int optionValue, const bool options[2]);

    // Expands the macros of `path` in place, `installFolder` standing for
    // 00; false (and `path` unchanged) when a macro cannot be expanded or
    // the result is longer than a path may be.
    bool expand(QString& path, const QString& installFolder, const bool options[2], int depth = 0) const;

    // The rules the script breaks, one sentence each; the files it names
    // are looked at in `setupFolder`.
    QStringList check(const QString& setupFolder) const;

    // Stands for the installation folder while the script is checked,
    // before the user has chosen it.
    static QString checkFolder();

private:
    QString m_path;
    // Read once: section and key names case-folded.
    QHash<QString, QHash<QString, QString>> m_values;
};

} // namespace setup
