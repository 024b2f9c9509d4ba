#pragma once
// The settings store: a tree of keys holding named values, in three roots
// (current user, local machine, classes). Key and value names are compared
// without regard to case and keep the spelling they were created with.
// Values are typed: a string or a 32-bit integer. The value with the empty
// name is the key's default value.
//
// Each root is one file in the store's folder: $QUIL_REGISTRY_DIR when set,
// else $XDG_CONFIG_HOME/Quillane (~/.config/Quillane without XDG_CONFIG_HOME).
// Every change is written through at once, atomically, under a lock file, on
// top of the file's current contents, so two processes sharing the store do
// not lose each other's changes and a crash never leaves a half-written file.
// Reads notice changes another process made to the file.
//
// A save replaces the file through a symbolic link in its place (to the
// file the link names), unless the Registry object that changes it was told
// to write through no link: then a link at the file or at the store's
// folder is refused (RegistryError) and never followed.
//
// Key paths use backslashes. A path that begins with a backslash starts at
// the root; any other path is relative to the key currently open (or to the
// root when none is). Empty path parts are ignored.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace reg {

enum class Root { CurrentUser, LocalMachine, ClassesRoot };
enum class ValueType { None, String, Integer };

// A change that could not be stored (the store's folder or file cannot be
// written, or its lock cannot be taken), or a write with no key to write to.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder that holds the store's files.
QString storeFolder();
// The file that holds one root ("HKEY_CURRENT_USER.json" and so on).
QString rootFileName(Root root);
// The conventional name of a root: "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
// "HKEY_CLASSES_ROOT".
QString rootName(Root root);

class Store; // one root's tree, shared by every Registry object of the process

// A cursor into the store: a root and at most one open key, through which
// values are read and written. The store's folder is looked up when the
// object is made (and when its root changes).
class Registry {
public:
    explicit Registry(Root root = Root::CurrentUser);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    Root rootKey() const { return m_root; }
    // Whether the changes made through this object may be saved through a
    // symbolic link at the root's file (by default they may).
    void setWritesThroughLinks(bool follow) { m_followLinks = follow; }
    // Changes the root; closes the open key.
    void setRootKey(Root root);

    // Opens a key (see the path rules above). With canCreate the key and any
    // missing parents are created; without it a missing key is not opened.
    // Returns whether the key is now open; on false the previous key stays open.
    // Throws RegistryError when a key to be created cannot be stored.
    bool openKey(const QString& key, bool canCreate);
    // Opens an existing key for reading only: writes through it are refused.
    bool openKeyReadOnly(const QString& key);
    void closeKey();
    // The open key's full path from the root, without a leading backslash
    // (empty for the root itself or when no key is open).
    QString currentPath() const { return m_path; }
    bool hasCurrentKey() const { return m_open; }

    bool keyExists(const QString& key) const;
    // Creates a key (and its parents); true when it exists afterwards.
    // Throws RegistryError when it cannot be stored.
    bool createKey(const QString& key);
    // Deletes a key with its values and, when withSubKeys, everything below
    // it; without withSubKeys a key that has sub-keys is left and false is
    // returned. The root itself cannot be deleted. Closes the open key when
    // it was inside the deleted one.
    bool deleteKey(const QString& key, bool withSubKeys = true);

    // About the open key (the root when none is open).
    QStringList getKeyNames() const;   // sub-keys, sorted without regard to case
    QStringList getValueNames() const; // in the order they were created
    bool hasSubKeys() const;
    bool valueExists(const QString& name) const;
    ValueType getDataType(const QString& name) const;

    // Reads never throw: a missing value, or one of the other type, gives def.
    QString readString(const QString& name, const QString& def = QString()) const;
    int32_t readInteger(const QString& name, int32_t def = 0) const;
    // An integer value: true when not 0.
    bool readBool(const QString& name, bool def = false) const;

    // Writes replace a value of either type. They throw RegistryError when
    // the change cannot be stored or the key was opened read-only.
    void writeString(const QString& name, const QString& value);
    void writeInteger(const QString& name, int32_t value);
    // An integer value 1 or 0.
    void writeBool(const QString& name, bool value);
    // False when the value did not exist.
    bool deleteValue(const QString& name);

private:
    QStringList resolve(const QString& key) const;

    Root m_root;
    std::shared_ptr<Store> m_store;
    bool m_open = false;
    bool m_readOnly = false;
    bool m_followLinks = true;
    QString m_path;
};

// The string-only view of the store used for window placement, tool-window
// positions and file lists: one key (below the current-user root unless told
// otherwise), whose sub-keys are the sections and whose values are the
// entries. Every value is a string: integers are written in decimal and
// booleans as "1" or "0". Reading an integer gives the default when the value
// is missing or not a decimal integer. A section's key is created when the
// first value is written to it. The section "" is the key itself.
class RegIniFile {
public:
    explicit RegIniFile(const QString& key, Root root = Root::CurrentUser);

    QString key() const { return m_key; }

    QString readString(const QString& section, const QString& ident, const QString& def = QString()) const;
    int32_t readInteger(const QString& section, const QString& ident, int32_t def) const;
    bool readBool(const QString& section, const QString& ident, bool def) const;
    void writeString(const QString& section, const QString& ident, const QString& value);
    void writeInteger(const QString& section, const QString& ident, int32_t value);
    void writeBool(const QString& section, const QString& ident, bool value);

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& ident) const;
    QStringList readSections() const;                      // the sub-keys
    QStringList readSection(const QString& section) const; // the value names
    // Removes a section's key with everything in it.
    void eraseSection(const QString& section);
    // Removes one value; false when it did not exist.
    bool deleteKey(const QString& section, const QString& ident);

private:
    QString sectionPath(const QString& section) const;

    Root m_root;
    QString m_key;
};

// Strict decimal conversion shared by the string views: optional sign,
// digits, surrounding blanks allowed; false when the text is not a 32-bit
// decimal integer.
bool parseDecimal(const QString& text, int32_t* out);

} // namespace reg
