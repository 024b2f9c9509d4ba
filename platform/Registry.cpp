/*
 * Emulates a registry of nested keys and typed values on one JSON file per root, kept in a
 * settings folder. Store holds one file's tree in memory, reloads it whenever the file's inode,
 * size or modification time changes, and writes changes under a lock file. storeFor hands the same
 * Store to every Registry of one file. Registry keeps an open key path and resolves relative paths
 * against it. RegIniFile maps sections and identifiers onto keys and values, opening a fresh
 * Registry for each call and writing numbers as decimal text. Names compare by case folding, and
 * their first spelling is kept.
 */
#include "Registry.h"

#include "Savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>

#include <cmath>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <vector>

namespace reg {

// ---------------------------------------------------------------------------
// The in-memory tree of one root and its file.

namespace {

// A file whose "format" string differs is treated as corrupt, not read.
const char kFormat[] = "Quillane settings 1";

// Folding makes "Show" and "SHOW" the same name, for both values and subkeys.
QString fold(const QString& s) { return s.toCaseFolded(); }

struct Value {
    QString name;
    ValueType type = ValueType::String;
    QString text;
    int32_t number = 0;
};

struct Key {
    QString name;
    std::vector<Value> values;
    // Being keyed by folded name, children come out sorted by folded name in toJson and
    // getKeyNames. Values keep their insertion order.
    std::map<QString, std::unique_ptr<Key>> keys; // by folded name

    // This is a linear scan comparing folded names, and it returns the first match.
    Value* value(const QString& n)
    {
        const QString f = fold(n);
        for (auto& v : values)
            if (fold(v.name) == f)
                return &v;
        return nullptr;
    }
    const Value* value(const QString& n) const { return const_cast<Key*>(this)->value(n); }
    Key* child(const QString& n)
    {
        auto it = keys.find(fold(n));
        return it == keys.end() ? nullptr : it->second.get();
    }
    const Key* child(const QString& n) const { return const_cast<Key*>(this)->child(n); }
    Key* makeChild(const QString& n)
    {
        // The first spelling wins: makeChild("Foo") followed by makeChild("FOO") returns the same
        // key, still named "Foo".
        auto& slot = keys[fold(n)];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = n;
        }
        return slot.get();
    }
};

// Identity of the file's current version: a save replaces the file by a new
// one, so the inode changes with every save.
struct Stamp {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const QString& path)
{
    Stamp s;
    struct stat st {};
    // A failed stat (for example, no file) leaves every field zero. Two stamps of a missing file
    // compare equal, so the empty tree is not rebuilt on each access.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        s.exists = true;
        s.inode = st.st_ino;
        s.size = st.st_size;
        // The modification time is held in nanoseconds, so two saves within the same second still
        // differ when the filesystem records finer times.
        s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return s;
}

QJsonObject toJson(const Key& k)
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), k.name);
    QJsonArray values;
    for (const auto& v : k.values) {
        QJsonObject jv;
        jv.insert(QStringLiteral("name"), v.name);
        if (v.type == ValueType::Integer) {
            jv.insert(QStringLiteral("type"), QStringLiteral("integer"));
            // Integers are stored as JSON numbers holding the signed 32-bit value.
            jv.insert(QStringLiteral("data"), v.number);
        } else {
            jv.insert(QStringLiteral("type"), QStringLiteral("string"));
            jv.insert(QStringLiteral("data"), v.text);
        }
        values.append(jv);
    }
    // Empty arrays are left out; fromJson reads a missing array as empty.
    if (!values.isEmpty())
        o.insert(QStringLiteral("values"), values);
    QJsonArray keys;
    for (const auto& [f, child] : k.keys)
        keys.append(toJson(*child));
    if (!keys.isEmpty())
        o.insert(QStringLiteral("keys"), keys);
    return o;
}

// Reads what is sound in a stored key and skips the rest.
void fromJson(const QJsonObject& o, Key& k)
{
    for (const auto& jv : o.value(QStringLiteral("values")).toArray()) {
        const QJsonObject v = jv.toObject();
        const QJsonValue name = v.value(QStringLiteral("name"));
        // Values without a string name are skipped, as are later values whose name folds to one
        // already read, so the first one wins.
        if (!name.isString() || k.value(name.toString()))
            continue;
        const QString type = v.value(QStringLiteral("type")).toString();
        const QJsonValue data = v.value(QStringLiteral("data"));
        Value val;
        val.name = name.toString();
        if (type == QLatin1String("string") && data.isString()) {
            val.type = ValueType::String;
            val.text = data.toString();
        } else if (type == QLatin1String("integer") && data.isDouble()) {
            const double d = data.toDouble();
            // The range first: a number beyond it has no 64-bit integer to compare with.
            if (!(d >= -2147483648.0 && d <= 4294967295.0) || d != std::trunc(d))
                continue;
            val.type = ValueType::Integer;
            // The range check accepts both the signed and unsigned 32-bit forms. 4294967295 goes
            // through uint32 0xFFFFFFFF to -1, and 3.5 is rejected because it is not whole.
            val.number = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(d)));
        } else {
            continue;
        }
        k.values.push_back(std::move(val));
    }
    for (const auto& jk : o.value(QStringLiteral("keys")).toArray()) {
        const QJsonObject c = jk.toObject();
        const QJsonValue name = c.value(QStringLiteral("name"));
        // Child names must be non-empty and free of backslashes, because backslash separates path
        // parts. A duplicate folded name is skipped.
        if (!name.isString() || name.toString().isEmpty() || name.toString().contains(QLatin1Char('\\'))
            || k.child(name.toString()))
            continue;
        fromJson(c, *k.makeChild(name.toString()));
    }
}

} // namespace

// Holds one settings file's tree. It is shared through storeFor, so every Registry of the same
// root sees the same cache and stamp.
class Store {
public:
    explicit Store(QString file) : m_file(std::move(file)) {}

    // The tree as the file now holds it.
    const Key& tree()
    {
        refresh();
        return m_root;
    }

    // Runs op on the file's current tree under the lock and saves when op
    // reports a change, through a link at the file only when `followLinks`.
    // Throws RegistryError when the change cannot be saved.
    bool change(const std::function<bool(Key&)>& op, bool followLinks = true)
    {
        const QFileInfo fi(m_file);
        // With links not followed, a settings folder that is itself a symbolic link is refused
        // before anything is created.
        if (!followLinks && QFileInfo(fi.absolutePath()).isSymLink())
            throw RegistryError("The settings folder " + fi.absolutePath().toStdString()
                                + " is a symbolic link, which is not written through");
        if (!QDir().mkpath(fi.absolutePath()))
            throw RegistryError("Cannot create the settings folder " + fi.absolutePath().toStdString());
        // The lock file sits beside the settings file. A lock older than 10 s counts as stale, and
        // waiting stops after 5 s.
        QLockFile lock(m_file + QStringLiteral(".lock"));
        lock.setStaleLockTime(10000);
        if (!lock.tryLock(5000))
            throw RegistryError("The settings file " + m_file.toStdString() + " is locked");
        // Refreshing under the lock makes op see what another process saved before the lock was
        // taken. Without it, that save would be overwritten.
        refresh();
        // An op that returns false made no change, so the file is left untouched and not even
        // rewritten.
        if (!op(m_root))
            return false;
        save(followLinks);
        return true;
    }

private:
    void refresh()
    {
        const Stamp now = stampOf(m_file);
        // An unchanged stamp keeps the cached tree. Clearing m_loaded forces the next access to
        // read the file again.
        if (m_loaded && now == m_stamp)
            return;
        // The tree is reset first, so a missing, unreadable or foreign file all give an empty
        // tree.
        m_root = Key();
        m_corrupt = false;
        m_stamp = now;
        m_loaded = true;
        if (!now.exists)
            return;
        QFile f(m_file);
        // An unreadable file gives an empty tree and is marked corrupt, so the next save moves it
        // aside instead of silently overwriting it.
        if (!f.open(QIODevice::ReadOnly)) {
            m_corrupt = true;
            return;
        }
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject()
            || doc.object().value(QStringLiteral("format")).toString() != QLatin1String(kFormat)) {
            m_corrupt = true;
            return;
        }
        // A missing or non-object "root" reads as an empty object, which gives an empty tree.
        fromJson(doc.object().value(QStringLiteral("root")).toObject(), m_root);
    }

    void save(bool followLinks)
    {
        struct stat st {};
        // lstat does not follow a link, so a link at the file itself is refused. A missing file
        // fails lstat and passes, because it will simply be created.
        if (!followLinks && ::lstat(QFile::encodeName(m_file).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
            m_loaded = false;
            throw RegistryError("The settings file " + m_file.toStdString()
                                + (S_ISLNK(st.st_mode) ? " is a symbolic link, which is not written through"
                                                       : " is not a regular file"));
        }
        // A file that could not be understood is kept aside rather than lost.
        if (m_corrupt && QFile::exists(m_file)) {
            // An earlier ".corrupt" copy is removed first, because QFile::rename does not replace
            // an existing target.
            const QString aside = m_file + QStringLiteral(".corrupt");
            QFile::remove(aside);
            QFile::rename(m_file, aside);
        }
        QJsonObject doc;
        doc.insert(QStringLiteral("format"), QLatin1String(kFormat));
        doc.insert(QStringLiteral("root"), toJson(m_root));
        const QByteArray bytes = QJsonDocument(doc).toJson(QJsonDocument::Indented);
        bool ok = false;
        QString why;
        if (followLinks) {
            QSaveFile out(m_file);
            // QSaveFile writes to a temporary file and replaces the settings file only on commit,
            // so a failed write leaves the old file in place.
            ok = out.open(QIODevice::WriteOnly) && out.write(bytes) >= 0 && commitWhole(out);
        } else {
            // Saved beside the file and renamed over it: a link put there
            // meanwhile is replaced, never written through.
            ok = saveNoFollow(m_file, bytes, &why);
        }
        if (!ok) {
            m_loaded = false; // the next access reads the file again
            throw RegistryError("Cannot write the settings file " + m_file.toStdString()
                                + (why.isEmpty() ? std::string() : ": " + why.toStdString()));
        }
        // The stamp of the file just written is taken, so the next tree() does not reload this
        // process's own save.
        m_corrupt = false;
        m_stamp = stampOf(m_file);
    }

    QString m_file;
    Key m_root;
    Stamp m_stamp;
    bool m_loaded = false;
    bool m_corrupt = false;
};

namespace {

std::shared_ptr<Store> storeFor(Root root)
{
    // Stores are keyed by full file path, and the folder is looked up again on each call. Changing
    // QUIL_REGISTRY_DIR therefore leads to a separate Store.
    static std::map<QString, std::shared_ptr<Store>> stores;
    const QString file = QDir(storeFolder()).filePath(rootFileName(root));
    auto& s = stores[file];
    if (!s)
        s = std::make_shared<Store>(file);
    return s;
}

const Key* find(const Key& root, const QStringList& path)
{
    // An empty path yields the root itself.
    const Key* k = &root;
    for (const auto& part : path) {
        k = k->child(part);
        if (!k)
            return nullptr;
    }
    return k;
}

Key* find(Key& root, const QStringList& path) { return const_cast<Key*>(find(const_cast<const Key&>(root), path)); }

// Empty parts are skipped: "\A\\B\" gives [A, B], so leading, doubled and trailing backslashes do
// not matter.
QStringList splitPath(const QString& key) { return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts); }

} // namespace

QString storeFolder()
{
    // QUIL_REGISTRY_DIR wins. Otherwise the folder is a subfolder of XDG_CONFIG_HOME, or of
    // ~/.config when that variable is empty.
    const QString own = qEnvironmentVariable("QUIL_REGISTRY_DIR");
    if (!own.isEmpty())
        return own;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Quillane");
}

QString rootName(Root root)
{
    switch (root) {
    case Root::CurrentUser: return QStringLiteral("HKEY_CURRENT_USER");
    case Root::LocalMachine: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case Root::ClassesRoot: return QStringLiteral("HKEY_CLASSES_ROOT");
    }
    // This is reached only for a value outside the enum, which gives an empty name.
    return QString();
}

// For example, Root::CurrentUser gives "HKEY_CURRENT_USER.json".
QString rootFileName(Root root) { return rootName(root) + QStringLiteral(".json"); }

// Accepts surrounding spaces, an optional sign and decimal digits only. "-2147483648" passes;
// "2147483648", "+", "1 2" and "0x10" fail and leave *out unchanged.
bool parseDecimal(const QString& text, int32_t* out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    int i = 0;
    bool negative = false;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
        negative = t[0] == QLatin1Char('-');
        i = 1;
    }
    if (i == t.size())
        return false;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
        // Stopping once the magnitude passes 2^31 keeps v far from overflowing int64, however many
        // digits follow. The bound allows -2147483648 to be negated.
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    // After the sign is applied, only the positive 2147483648 is out of range.
    if (v > 2147483647LL)
        return false;
    if (out)
        *out = static_cast<int32_t>(v);
    return true;
}

// ---------------------------------------------------------------------------
// Registry

Registry::Registry(Root root) : m_root(root), m_store(storeFor(root)) {}

Registry::~Registry() = default;

void Registry::setRootKey(Root root)
{
    // The open path belonged to the old root, so it is closed first.
    closeKey();
    m_root = root;
    m_store = storeFor(root);
}

QStringList Registry::resolve(const QString& key) const
{
    QStringList path;
    // A path is relative to the open key unless it starts with a backslash: "Sub" with "A\B" open
    // resolves to A\B\Sub.
    if (!key.startsWith(QLatin1Char('\\')) && m_open)
        path = splitPath(m_path);
    path += splitPath(key);
    return path;
}

bool Registry::openKey(const QString& key, bool canCreate)
{
    // createKey's result is not checked here; if creation failed, the find below fails and the
    // open reports false.
    if (canCreate)
        createKey(key);
    const QStringList path = resolve(key);
    if (!find(m_store->tree(), path))
        return false;
    m_open = true;
    // Opening this way always clears read-only. openKeyReadOnly sets it again afterwards.
    m_readOnly = false;
    // The stored path is absolute and normalised, so later relative paths append to it cleanly.
    m_path = path.join(QLatin1Char('\\'));
    return true;
}

bool Registry::openKeyReadOnly(const QString& key)
{
    if (!openKey(key, false))
        return false;
    m_readOnly = true;
    return true;
}

void Registry::closeKey()
{
    m_open = false;
    m_readOnly = false;
    m_path.clear();
}

bool Registry::keyExists(const QString& key) const { return find(m_store->tree(), resolve(key)) != nullptr; }

bool Registry::createKey(const QString& key)
{
    const QStringList path = resolve(key);
    // An existing key returns true without taking the lock or touching the file.
    if (find(m_store->tree(), path))
        return true;
    m_store->change(
        [&](Key& root) {
            Key* k = &root;
            for (const auto& part : path)
                k = k->makeChild(part);
            return true;
        },
        m_followLinks);
    // Success is judged from the reloaded tree rather than from the change call.
    return find(m_store->tree(), path) != nullptr;
}

bool Registry::deleteKey(const QString& key, bool withSubKeys)
{
    const QStringList path = resolve(key);
    // An empty path would be the root, which cannot be deleted.
    if (path.isEmpty())
        return false;
    const bool deleted = m_store->change(
        [&](Key& root) {
            Key* parent = find(root, path.mid(0, path.size() - 1));
            if (!parent)
                return false;
            auto it = parent->keys.find(fold(path.last()));
            // Without withSubKeys, a key that has subkeys is kept. Its values do not count.
            if (it == parent->keys.end() || (!withSubKeys && !it->second->keys.empty()))
                return false;
            parent->keys.erase(it);
            return true;
        },
        m_followLinks);
    // When the open key is the deleted key or lies under it, the key is closed, so later reads do
    // not address a vanished path. Path parts compare by folded name.
    if (deleted && m_open) {
        const QStringList open = splitPath(m_path);
        bool inside = open.size() >= path.size();
        for (int i = 0; inside && i < path.size(); ++i)
            inside = fold(open[i]) == fold(path[i]);
        if (inside)
            closeKey();
    }
    return deleted;
}

QStringList Registry::getKeyNames() const
{
    QStringList names;
    // With no key open the path is empty, so the root's subkeys are listed.
    if (const Key* k = find(m_store->tree(), splitPath(m_path)))
        for (const auto& [f, child] : k->keys)
            names << child->name;
    return names;
}

QStringList Registry::getValueNames() const
{
    QStringList names;
    if (const Key* k = find(m_store->tree(), splitPath(m_path)))
        for (const auto& v : k->values)
            names << v.name;
    return names;
}

bool Registry::hasSubKeys() const
{
    const Key* k = find(m_store->tree(), splitPath(m_path));
    return k && !k->keys.empty();
}

// A value of either type counts as existing.
bool Registry::valueExists(const QString& name) const { return getDataType(name) != ValueType::None; }

ValueType Registry::getDataType(const QString& name) const
{
    const Key* k = find(m_store->tree(), splitPath(m_path));
    const Value* v = k ? k->value(name) : nullptr;
    return v ? v->type : ValueType::None;
}

QString Registry::readString(const QString& name, const QString& def) const
{
    const Key* k = find(m_store->tree(), splitPath(m_path));
    const Value* v = k ? k->value(name) : nullptr;
    // A value of the other type reads as def, just as a missing one does.
    return v && v->type == ValueType::String ? v->text : def;
}

int32_t Registry::readInteger(const QString& name, int32_t def) const
{
    const Key* k = find(m_store->tree(), splitPath(m_path));
    const Value* v = k ? k->value(name) : nullptr;
    return v && v->type == ValueType::Integer ? v->number : def;
}

// Any non-zero integer reads as true. A string value, even "1", gives def.
bool Registry::readBool(const QString& name, bool def) const { return readInteger(name, def ? 1 : 0) != 0; }

namespace {
void writeValue(Store& store, const QString& keyPath, bool readOnly, bool followLinks, const QString& name,
                const Value& value)
{
    // Writing through a read-only key throws before the file is touched.
    if (readOnly)
        throw RegistryError("Failed to set data for '" + name.toStdString() + "': the key is open for reading only");
    const QStringList path = splitPath(keyPath);
    const bool written = store.change(
        [&](Key& root) {
            Key* k = find(root, path);
            if (!k)
                return false;
            // An existing value is changed in place and keeps its first spelling and position; a
            // new value is appended.
            if (Value* v = k->value(name)) {
                v->type = value.type;
                v->text = value.text;
                v->number = value.number;
            } else {
                Value nv = value;
                nv.name = name;
                k->values.push_back(std::move(nv));
            }
            return true;
        },
        followLinks);
    if (!written)
        throw RegistryError("Failed to set data for '" + name.toStdString() + "': the key no longer exists");
}
} // namespace

void Registry::writeString(const QString& name, const QString& value)
{
    Value v;
    v.type = ValueType::String;
    v.text = value;
    writeValue(*m_store, m_path, m_readOnly, m_followLinks, name, v);
}

void Registry::writeInteger(const QString& name, int32_t value)
{
    Value v;
    v.type = ValueType::Integer;
    v.number = value;
    writeValue(*m_store, m_path, m_readOnly, m_followLinks, name, v);
}

void Registry::writeBool(const QString& name, bool value) { writeInteger(name, value ? 1 : 0); }

bool Registry::deleteValue(const QString& name)
{
    // A read-only key or a missing value returns false without taking the lock.
    if (m_readOnly || !valueExists(name))
        return false;
    const QStringList path = splitPath(m_path);
    return m_store->change(
        [&](Key& root) {
            Key* k = find(root, path);
            if (!k)
                return false;
            const QString f = fold(name);
            for (auto it = k->values.begin(); it != k->values.end(); ++it) {
                if (fold(it->name) == f) {
                    k->values.erase(it);
                    return true;
                }
            }
            return false;
        },
        m_followLinks);
}

// ---------------------------------------------------------------------------
// RegIniFile

RegIniFile::RegIniFile(const QString& key, Root root) : m_root(root), m_key(splitPath(key).join(QLatin1Char('\\'))) {}

QString RegIniFile::sectionPath(const QString& section) const
{
    // The path is always absolute from the base key, and an empty section addresses the base key
    // itself.
    QString p = QStringLiteral("\\") + m_key;
    if (!section.isEmpty())
        p += QLatin1Char('\\') + section;
    return p;
}

QString RegIniFile::readString(const QString& section, const QString& ident, const QString& def) const
{
    Registry r(m_root);
    if (!r.openKeyReadOnly(sectionPath(section)))
        return def;
    // An integer value is turned into decimal text, so callers read both types the same way.
    switch (r.getDataType(ident)) {
    case ValueType::String: return r.readString(ident);
    case ValueType::Integer: return QString::number(r.readInteger(ident));
    case ValueType::None: break;
    }
    return def;
}

int32_t RegIniFile::readInteger(const QString& section, const QString& ident, int32_t def) const
{
    int32_t v = def;
    // Both stored types pass through the text form: an Integer value 7 becomes "7" and parses back
    // to 7, while "abc" gives def.
    if (!parseDecimal(readString(section, ident), &v))
        return def;
    return v;
}

bool RegIniFile::readBool(const QString& section, const QString& ident, bool def) const
{
    // This relies on readInteger, so "1" and "-3" read as true, "0" as false, and unparsable text
    // as def.
    return readInteger(section, ident, def ? 1 : 0) != 0;
}

void RegIniFile::writeString(const QString& section, const QString& ident, const QString& value)
{
    Registry r(m_root);
    // Missing keys along the path are created.
    if (!r.openKey(sectionPath(section), true))
        throw RegistryError("Cannot create the settings key " + sectionPath(section).toStdString());
    r.writeString(ident, value);
}

void RegIniFile::writeInteger(const QString& section, const QString& ident, int32_t value)
{
    // Numbers are stored as strings, for example 42 as "42"; readInteger parses them back.
    writeString(section, ident, QString::number(value));
}

void RegIniFile::writeBool(const QString& section, const QString& ident, bool value)
{
    writeString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool RegIniFile::sectionExists(const QString& section) const
{
    return Registry(m_root).keyExists(sectionPath(section));
}

bool RegIniFile::valueExists(const QString& section, const QString& ident) const
{
    Registry r(m_root);
    return r.openKeyReadOnly(sectionPath(section)) && r.valueExists(ident);
}

QStringList RegIniFile::readSections() const
{
    Registry r(m_root);
    return r.openKeyReadOnly(sectionPath(QString())) ? r.getKeyNames() : QStringList();
}

QStringList RegIniFile::readSection(const QString& section) const
{
    Registry r(m_root);
    return r.openKeyReadOnly(sectionPath(section)) ? r.getValueNames() : QStringList();
}

void RegIniFile::eraseSection(const QString& section)
{
    // An empty section would delete the whole base key, so it is ignored.
    if (section.isEmpty())
        return;
    Registry(m_root).deleteKey(sectionPath(section));
}

bool RegIniFile::deleteKey(const QString& section, const QString& ident)
{
    Registry r(m_root);
    // The key is opened writable, because deleteValue refuses a read-only key.
    return r.openKey(sectionPath(section), false) && r.deleteValue(ident);
}

} // namespace reg
