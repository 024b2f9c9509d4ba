/*
 * Exercises a Registry that keeps per-root key trees of typed values in files under the folder
 * named by QUIL_REGISTRY_DIR, along with the RegIniFile section view and parseDecimal. Each
 * fixture test points that variable at a fresh temporary folder in SetUp and restores the earlier
 * value in TearDown, so every Registry built inside a test reads and writes only there. A test
 * drives the store through Registry calls, then checks the result through a second Registry or by
 * reading, editing or breaking the root's file on disk with the testutil helpers.
 */
#include "Registry.h"

#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace reg;

namespace {

// Every test gets a store of its own.
class RegistryTest : public ::testing::Test {
protected:
    // The variable is set before any test body runs, because each test constructs its Registry
    // objects afterwards and expects them to use the folder it names.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Keeps the caller's value so TearDown can put it back, including in tests that repoint
        // the variable to another folder partway through.
        m_previous = qgetenv("QUIL_REGISTRY_DIR");
        qputenv("QUIL_REGISTRY_DIR", m_dir.path().toLocal8Bit());
    }
    // Restores the saved value whatever folder the test left the variable pointing at.
    void TearDown() override { qputenv("QUIL_REGISTRY_DIR", m_previous); }

    // Gives the path of a root's store file inside this test's folder, so tests can check, copy or
    // tamper with that file directly.
    QString file(Root root = Root::CurrentUser) const { return m_dir.filePath(rootFileName(root)); }

    // Removed with its contents when the fixture is destroyed, taking every store file the test
    // made with it.
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

} // namespace

TEST_F(RegistryTest, NamesAreFoundWithoutRegardToCaseAndKeepTheirSpelling)
{
    Registry r;
    // Passing true creates each missing key on the path; the later opens pass false and succeed
    // only because this call made them.
    ASSERT_TRUE(r.openKey("\\Software\\Maker\\Product", true));
    r.writeString("Name", "first");
    r.writeInteger("Count", 3);

    struct Case { const char* key; const char* value; };
    // The spellings vary case and separators, with no leading backslash, a trailing one, or
    // doubled ones, and each must still reach the same key and value.
    const Case cases[] = {
        {"\\Software\\Maker\\Product", "Name"},
        {"\\SOFTWARE\\maker\\PRODUCT", "name"},
        {"software\\MAKER\\product\\", "NAME"},
        {"\\\\Software\\\\Maker\\Product", "nAmE"},
    };
    for (const auto& c : cases) {
        // A new Registry for each case, so no key left open by an earlier case can make the lookup
        // succeed.
        Registry q;
        ASSERT_TRUE(q.openKey(c.key, false)) << c.key;
        EXPECT_EQ(q.readString(c.value), "first") << c.key << " " << c.value;
        // Value names also match regardless of case, not only key names.
        EXPECT_EQ(q.readInteger("COUNT"), 3) << c.key;
    }

    // Writing under another spelling replaces the value and keeps the first spelling.
    Registry w;
    ASSERT_TRUE(w.openKey("\\software\\maker\\product", false));
    w.writeString("NAME", "second");
    // The rewrite under "NAME" kept both the original spelling and the order the values were first
    // written in.
    EXPECT_EQ(w.getValueNames(), QStringList({"Name", "Count"}));
    EXPECT_EQ(w.readString("name"), "second");
    // An absolute path replaces the open key; the child is listed under the spelling it was
    // created with, not the one used to open it.
    ASSERT_TRUE(w.openKey("\\SOFTWARE\\MAKER", false));
    EXPECT_EQ(w.getKeyNames(), QStringList({"Product"}));
}

TEST_F(RegistryTest, ValuesAreTypedAndReadsOfTheOtherTypeGiveTheDefault)
{
    Registry r;
    ASSERT_TRUE(r.openKey("\\Software\\Typed", true));
    r.writeString("Text", "42");
    r.writeInteger("Number", 42);
    r.writeBool("Flag", true);
    r.writeInteger("Negative", -1);
    r.writeInteger("Smallest", INT32_MIN);
    // The empty name addresses the key's default value.
    r.writeString("", "the default value");

    EXPECT_EQ(r.getDataType("Text"), ValueType::String);
    EXPECT_EQ(r.getDataType("Number"), ValueType::Integer);
    // A bool is stored as an integer, so there is no separate bool type to report.
    EXPECT_EQ(r.getDataType("Flag"), ValueType::Integer);
    EXPECT_EQ(r.getDataType("Missing"), ValueType::None);

    // A read of the wrong type gives the supplied default instead of converting, so the string
    // "42" is not read as 42.
    EXPECT_EQ(r.readInteger("Text", 7), 7);
    EXPECT_EQ(r.readString("Number", "def"), "def");
    // true was stored as 1, and readBool reads that integer back as true.
    EXPECT_EQ(r.readInteger("Flag"), 1);
    EXPECT_TRUE(r.readBool("Flag"));
    EXPECT_EQ(r.readInteger("Negative"), -1);
    // The lowest 32-bit value is kept exactly.
    EXPECT_EQ(r.readInteger("Smallest"), INT32_MIN);
    EXPECT_EQ(r.readString("Missing", "def"), "def");
    EXPECT_EQ(r.readInteger("Missing", 9), 9);
    // A missing value gives the caller's default even when that default is true.
    EXPECT_TRUE(r.readBool("Missing", true));

    // The default value is a value of its own, not any named one.
    EXPECT_EQ(r.readString(""), "the default value");
    // Writing the empty-named value left the named value "Text" unchanged.
    EXPECT_EQ(r.readString("Text"), "42");

    // A write of the other type replaces the value.
    r.writeInteger("Text", 5);
    // The integer write changed the stored type, so a string read of the same name now gets the
    // default.
    EXPECT_EQ(r.getDataType("Text"), ValueType::Integer);
    EXPECT_EQ(r.readString("Text", "gone"), "gone");
}

TEST_F(RegistryTest, KeysAreOpenedCreatedAndResolvedRelativeToTheOpenKey)
{
    Registry r;
    // Opening a missing key without create fails and leaves no key open; keyExists takes its own
    // absolute path and does not need an open key.
    EXPECT_FALSE(r.openKey("\\Software\\Missing", false));
    EXPECT_FALSE(r.hasCurrentKey());
    EXPECT_FALSE(r.keyExists("\\Software\\Missing"));

    ASSERT_TRUE(r.openKey("\\Software\\Maker", true));
    // The reported path has no leading separator.
    EXPECT_EQ(r.currentPath(), "Software\\Maker");
    // A key with no values: everything reads as its default.
    EXPECT_TRUE(r.getValueNames().isEmpty());
    EXPECT_FALSE(r.valueExists("Anything"));
    EXPECT_EQ(r.readString("Anything", "d"), "d");
    EXPECT_FALSE(r.hasSubKeys());

    // A relative path goes below the open key; a failed open keeps it open.
    EXPECT_FALSE(r.openKey("Child", false));
    EXPECT_EQ(r.currentPath(), "Software\\Maker");
    // With create, the relative path is made below Software\\Maker and becomes the open key.
    ASSERT_TRUE(r.openKey("Child", true));
    EXPECT_EQ(r.currentPath(), "Software\\Maker\\Child");
    EXPECT_TRUE(r.keyExists("\\Software\\Maker\\Child"));
    r.writeString("Where", "child");
    // Back at the parent, the value written in Child belongs only to Child.
    ASSERT_TRUE(r.openKey("\\Software\\Maker", false));
    EXPECT_TRUE(r.hasSubKeys());
    EXPECT_FALSE(r.valueExists("Where"));

    // createKey makes every missing parent.
    EXPECT_TRUE(r.createKey("\\A\\B\\C"));
    // Parents made along the way are found regardless of case.
    EXPECT_TRUE(r.keyExists("\\a\\b"));
    EXPECT_TRUE(r.keyExists("\\A\\B\\C"));

    // Without an open key, values go to the root itself.
    r.closeKey();
    r.writeString("AtRoot", "yes");
    // Only "AtRoot" is listed, so the root's own values are kept apart from those of every key.
    EXPECT_EQ(r.getValueNames(), QStringList({"AtRoot"}));
}

TEST_F(RegistryTest, DeletingValuesAndKeys)
{
    Registry r;
    ASSERT_TRUE(r.openKey("\\Top\\Mid\\Leaf", true));
    r.writeString("V", "x");
    ASSERT_TRUE(r.openKey("\\Top", false));
    r.writeString("A", "1");
    r.writeInteger("B", 2);

    // Deletion matches the name regardless of case; deleting it again, or deleting a name never
    // written, returns false.
    EXPECT_TRUE(r.deleteValue("a"));
    EXPECT_FALSE(r.deleteValue("A"));
    EXPECT_FALSE(r.deleteValue("Never"));
    EXPECT_EQ(r.getValueNames(), QStringList({"B"}));

    // Without sub-keys allowed a key that has some stays.
    EXPECT_FALSE(r.deleteKey("\\Top\\Mid", false));
    EXPECT_TRUE(r.keyExists("\\Top\\Mid\\Leaf"));
    // A key with no sub-keys can be deleted even when sub-keys are not allowed.
    EXPECT_TRUE(r.deleteKey("\\Top\\Mid\\Leaf", false));
    EXPECT_FALSE(r.keyExists("\\Top\\Mid\\Leaf"));
    EXPECT_TRUE(r.createKey("\\Top\\Mid\\Leaf"));
    // The one-argument form removed Mid together with its Leaf child, matching the path regardless
    // of case.
    EXPECT_TRUE(r.deleteKey("\\TOP\\MID"));
    EXPECT_FALSE(r.keyExists("\\Top\\Mid"));
    // A key that is already gone reports false, and the root path itself cannot be deleted.
    EXPECT_FALSE(r.deleteKey("\\Top\\Mid"));
    EXPECT_FALSE(r.deleteKey("\\"));

    // Deleting the key that is open closes it; writes then need a new key.
    ASSERT_TRUE(r.openKey("\\Top", false));
    // Deleting the key that is open also closes it, so hasCurrentKey turns false.
    EXPECT_TRUE(r.deleteKey("\\Top"));
    EXPECT_FALSE(r.hasCurrentKey());
    EXPECT_FALSE(r.keyExists("\\Top"));
}

TEST_F(RegistryTest, ReadOnlyKeysRefuseWrites)
{
    Registry r;
    ASSERT_TRUE(r.openKey("\\Software\\RO", true));
    r.writeString("V", "kept");
    ASSERT_TRUE(r.openKeyReadOnly("\\Software\\RO"));
    // A write to a read-only key throws RegistryError, while deleteValue signals the refusal by
    // returning false.
    EXPECT_THROW(r.writeString("V", "changed"), RegistryError);
    EXPECT_FALSE(r.deleteValue("V"));
    EXPECT_EQ(r.readString("V"), "kept");
    // A read-only open never creates the key.
    EXPECT_FALSE(r.openKeyReadOnly("\\Software\\Missing"));
}

TEST_F(RegistryTest, RootsAreSeparateStores)
{
    // Each Registry is bound to a root when it is constructed.
    Registry user(Root::CurrentUser), machine(Root::LocalMachine), classes(Root::ClassesRoot);
    ASSERT_TRUE(user.openKey("\\Shared", true));
    user.writeString("Who", "user");
    EXPECT_FALSE(machine.keyExists("\\Shared"));
    ASSERT_TRUE(classes.openKey("\\.qul", true));
    classes.writeString("", "Document");
    EXPECT_FALSE(user.keyExists("\\.qul"));
    // Only the roots that were written have files; LocalMachine was only queried, so no file
    // exists for it.
    EXPECT_TRUE(QFile::exists(file(Root::CurrentUser)));
    EXPECT_TRUE(QFile::exists(file(Root::ClassesRoot)));
    EXPECT_FALSE(QFile::exists(file(Root::LocalMachine)));

    // setRootKey moves an existing object to another root's store, where the key is then opened
    // regardless of case.
    machine.setRootKey(Root::ClassesRoot);
    ASSERT_TRUE(machine.openKey("\\.QUL", false));
    EXPECT_EQ(machine.readString(""), "Document");
}

TEST_F(RegistryTest, EverythingPersistsInTheStoreFolder)
{
    {
        // Kept in its own scope so this Registry is gone before the file is copied.
        Registry r;
        ASSERT_TRUE(r.openKey("\\Software\\Persist", true));
        // Non-ASCII text checks that the stored form keeps every character.
        r.writeString("Folder", QString::fromUtf8("/home/ü/Bilder/日本"));
        r.writeInteger("Colour", int32_t(0x00FFEEDDu));
        // 0xFFFFFFFF converted to int32_t is -1, which is what is read back later, so integers are
        // stored as 32-bit signed values.
        r.writeInteger("Big", int32_t(0xFFFFFFFFu));
        // An empty sub-key, which must survive the copy even though it holds no values.
        ASSERT_TRUE(r.openKey("Empty", true));
    }
    // A second folder holding a copy of the files is read from scratch.
    QTemporaryDir other;
    // Only the CurrentUser file is copied, so everything read back below must come from that one
    // file.
    ASSERT_TRUE(QFile::copy(file(), QDir(other.path()).filePath(rootFileName(Root::CurrentUser))));
    // Repointed before the next Registry is built, so that Registry loads from the copy.
    qputenv("QUIL_REGISTRY_DIR", other.path().toLocal8Bit());
    Registry r;
    ASSERT_TRUE(r.openKey("\\software\\persist", false));
    EXPECT_EQ(r.readString("folder"), QString::fromUtf8("/home/ü/Bilder/日本"));
    EXPECT_EQ(uint32_t(r.readInteger("Colour")), 0x00FFEEDDu);
    // The value written from 0xFFFFFFFF reads back as -1.
    EXPECT_EQ(r.readInteger("Big"), -1);
    EXPECT_EQ(r.getKeyNames(), QStringList({"Empty"}));
}

TEST_F(RegistryTest, ChangesByAnotherProcessAreSeenAndKept)
{
    Registry r;
    ASSERT_TRUE(r.openKey("\\Software\\Shared", true));
    r.writeString("Mine", "1");

    // Another process adds a value to the file (here: rewrites it directly).
    QJsonDocument doc = QJsonDocument::fromJson(testutil::readFile(file()));
    QJsonObject root = doc.object();
    QJsonObject top = root["root"].toObject();
    QJsonArray keys = top["keys"].toArray();
    QJsonObject software = keys[0].toObject();
    QJsonObject shared = software["keys"].toArray()[0].toObject();
    QJsonArray values = shared["values"].toArray();
    // A value entry carries name, type and data fields.
    values.append(QJsonObject{{"name", "Theirs"}, {"type", "string"}, {"data", "2"}});
    shared["values"] = values;
    // toObject and toArray return copies, so each edited level must be assigned back, up to the
    // document's root object.
    software["keys"] = QJsonArray{shared};
    keys[0] = software;
    top["keys"] = keys;
    root["root"] = top;
    testutil::writeFile(file(), QJsonDocument(root).toJson());

    // The Registry that was already open sees the added value without being reopened.
    EXPECT_EQ(r.readString("Theirs"), "2");
    // Our next change is made on top of theirs, not over it.
    r.writeString("Mine", "3");
    // A second Registry checks that the file itself now holds both values.
    Registry fresh;
    ASSERT_TRUE(fresh.openKey("\\Software\\Shared", false));
    EXPECT_EQ(fresh.readString("Theirs"), "2");
    EXPECT_EQ(fresh.readString("Mine"), "3");
}

TEST_F(RegistryTest, AnUnreadableFileReadsEmptyAndIsKeptAsideOnTheNextWrite)
{
    // Text that cannot be parsed as JSON.
    const QByteArray garbage = "{ this is not a settings file";
    testutil::writeFile(file(), garbage);
    Registry r;
    // An unparsable file reads as an empty store rather than failing.
    EXPECT_FALSE(r.keyExists("\\Software"));
    ASSERT_TRUE(r.openKey("\\Software\\New", true));
    r.writeString("V", "x");
    // At the first write the unreadable bytes were kept, unchanged, in a file of the same name
    // with ".corrupt" added.
    EXPECT_EQ(testutil::readFile(file() + ".corrupt"), garbage);
    Registry fresh;
    ASSERT_TRUE(fresh.openKey("\\Software\\New", false));
    EXPECT_EQ(fresh.readString("V"), "x");
}

TEST_F(RegistryTest, StoredEntriesOfTheWrongShapeAreSkipped)
{
    // After "Good", each value is bad in a different way: a fraction, a number beyond 32 bits,
    // data of the wrong JSON type, a name equal to "Good" apart from case, and no name at all;
    // among the keys, one name contains a separator, one is empty, and "Fine" has no values array
    // but is accepted.
    testutil::writeFile(file(), R"({"format": "Quillane settings 1", "root": {"name": "", "values": [
        {"name": "Good", "type": "integer", "data": 12},
        {"name": "Fraction", "type": "integer", "data": 1.5},
        {"name": "TooBig", "type": "integer", "data": 5000000000},
        {"name": "WrongData", "type": "string", "data": 3},
        {"name": "good", "type": "string", "data": "duplicate"},
        {"type": "string", "data": "no name"}],
      "keys": [{"name": "A\\B", "values": []}, {"name": "", "values": []}, {"name": "Fine"}]}})");
    Registry r;
    // Only "Good" is kept, and the later "good" does not replace it.
    EXPECT_EQ(r.getValueNames(), QStringList({"Good"}));
    EXPECT_EQ(r.readInteger("Good"), 12);
    EXPECT_EQ(r.getKeyNames(), QStringList({"Fine"}));
}

TEST_F(RegistryTest, AChangeThatCannotBeStoredThrows)
{
    // The store's folder would lie below a plain file.
    const QString blocker = m_dir.filePath("blocker");
    testutil::writeFile(blocker, "x");
    // The store's folder would have to be made below a plain file, which cannot succeed.
    qputenv("QUIL_REGISTRY_DIR", (blocker + "/store").toLocal8Bit());
    Registry r;
    // Creating the key needs a write, so openKey with create throws rather than returning false.
    EXPECT_THROW(r.openKey("\\Software\\X", true), RegistryError);
    // After the throw no key is open, and reads give their defaults.
    EXPECT_FALSE(r.hasCurrentKey());
    EXPECT_EQ(r.readString("V", "d"), "d");
}

TEST_F(RegistryTest, StringViewStoresEverythingAsText)
{
    // The view is based at this key; each section is a sub-key below it and each ident is a value
    // in that sub-key.
    RegIniFile ini("\\Software\\Maker\\Placement");
    EXPECT_FALSE(ini.sectionExists("WS"));
    // Integers and bools are written as text, as the getDataType check below shows.
    ini.writeInteger("WS", "Left", -12);
    ini.writeBool("WS", "Maximized", true);
    ini.writeString("WS", "Caption", "Main");
    // An empty section name addresses values on the base key itself.
    ini.writeString("", "AtKey", "top");
    // Section names are matched regardless of case.
    EXPECT_TRUE(ini.sectionExists("ws"));

    Registry r;
    ASSERT_TRUE(r.openKey("\\Software\\Maker\\Placement\\WS", false));
    EXPECT_EQ(r.getDataType("Left"), ValueType::String);
    EXPECT_EQ(r.readString("Left"), "-12");
    EXPECT_EQ(r.readString("Maximized"), "1");
    // Text that is not a plain decimal and a real integer value are added to see how readInteger
    // treats each.
    r.writeString("Top", "12px");
    r.writeInteger("Width", 300);

    struct Case { const char* ident; int32_t def; int32_t expected; };
    // Text that parses as a decimal is converted, "12px" and "Main" fall back to the default, an
    // integer value is returned as is, and the ident is matched regardless of case.
    const Case cases[] = {
        {"Left", 0, -12}, {"LEFT", 5, -12}, {"Top", 7, 7}, {"Width", 0, 300}, {"Missing", 9, 9}, {"Caption", 4, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.readInteger("WS", c.ident, c.def), c.expected) << c.ident;
    EXPECT_TRUE(ini.readBool("WS", "Maximized", false));
    EXPECT_FALSE(ini.readBool("WS", "Missing", false));
    // An integer value reads as text through this view.
    EXPECT_EQ(ini.readString("WS", "Width"), "300");
    EXPECT_EQ(ini.readString("Nowhere", "Caption", "def"), "def");
    EXPECT_EQ(ini.readString("", "AtKey"), "top");

    // Values on the base key are not listed among the sections.
    EXPECT_EQ(ini.readSections(), QStringList({"WS"}));
    // Idents come back in write order and with their original spelling.
    EXPECT_EQ(ini.readSection("WS"), QStringList({"Left", "Maximized", "Caption", "Top", "Width"}));
    EXPECT_TRUE(ini.valueExists("WS", "caption"));
    // deleteKey removes a single ident here; the second call finds nothing and returns false.
    EXPECT_TRUE(ini.deleteKey("WS", "Caption"));
    EXPECT_FALSE(ini.deleteKey("WS", "Caption"));
    EXPECT_FALSE(ini.valueExists("WS", "Caption"));
    // Erasing a section removes its sub-key but leaves values on the base key alone.
    ini.eraseSection("WS");
    EXPECT_FALSE(ini.sectionExists("WS"));
    EXPECT_EQ(ini.readString("", "AtKey"), "top");
}

TEST(RegistryDecimal, StrictDecimalConversion)
{
    struct Case { const char* text; bool ok; int32_t value; };
    // Surrounding blanks and a leading sign are accepted; values outside the 32-bit range, empty
    // or sign-only text, trailing characters, hex and inner spaces are refused.
    const Case cases[] = {
        {"0", true, 0},           {"42", true, 42},          {" -7 ", true, -7},         {"+3", true, 3},
        {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0},
        {"99999999999999999999", false, 0}, {"", false, 0}, {"-", false, 0}, {"12px", false, 0},
        {"0x10", false, 0},       {"1 2", false, 0},
    };
    for (const auto& c : cases) {
        // v is checked only when the parse succeeds, so what a failed parse leaves in it is not
        // tested.
        int32_t v = 0;
        EXPECT_EQ(parseDecimal(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST_F(RegistryTest, AChangeThatCannotBeWrittenLeavesTheStoredFileAsItWas)
{
    using testutil::SaveFailure;
    // Each failure mode gets its own store folder, named by its enum value, so no earlier run's
    // files are seen.
    for (SaveFailure failure : {SaveFailure::DiskFull, SaveFailure::ReadOnlyFolder, SaveFailure::VanishedFolder}) {
        SCOPED_TRACE(testutil::saveFailureName(failure));
        const QString folder = m_dir.filePath(QStringLiteral("store-%1").arg(int(failure)));
        qputenv("QUIL_REGISTRY_DIR", folder.toLocal8Bit());
        {
            Registry r;
            ASSERT_TRUE(r.openKey("\\Software\\Kept", true));
            // Writes a first version of the file, whose bytes and file list are recorded below.
            r.writeString("Name", QString(200, QLatin1Char('x')));
        }
        const QString name = rootFileName(Root::CurrentUser);
        const QByteArray before = testutil::readFile(QDir(folder).filePath(name));
        const QStringList filesBefore = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QString moved;
        QStringList filesAfter;
        {
            // The helper puts the folder into the chosen failure state for this scope; active()
            // confirms that it took effect.
            testutil::FailingFolder failing(folder, failure, 64);
            ASSERT_TRUE(failing.active());
            Registry r;
            if (failure == SaveFailure::VanishedFolder) {
                // The store's own folder is made again and the change kept
                // there; the moved file is left alone.
                ASSERT_TRUE(r.openKey("\\Software\\Kept", true));
                r.writeString("Name", "new");
                EXPECT_EQ(r.readString("Name"), "new");
            } else {
                // In the other modes the longer write must fail with RegistryError.
                EXPECT_THROW(
                    {
                        ASSERT_TRUE(r.openKey("\\Software\\Kept", false));
                        r.writeString("Name", QString(400, QLatin1Char('y')));
                    },
                    RegistryError);
            }
            // The bytes at the helper's moved path must equal those recorded before the failed
            // change.
            moved = failing.movedPath(name);
            filesAfter = QDir(QFileInfo(moved).path()).entryList(QDir::Files | QDir::Hidden);
        }
        EXPECT_EQ(testutil::readFile(moved), before);
        EXPECT_EQ(filesAfter, filesBefore); // no half-written file or lock left behind
        // In the other modes the folder holds the first version again once the helper's scope
        // ends.
        if (failure != SaveFailure::VanishedFolder) {
            Registry r;
            ASSERT_TRUE(r.openKey("\\Software\\Kept", false));
            EXPECT_EQ(r.readString("Name"), QString(200, QLatin1Char('x')));
        }
    }
}

// A link at a root's file (a file of a dotfiles folder, say) is saved
// through, to the file it names; a Registry told to write through no link
// refuses it, and a link at the store's folder, and writes nowhere.
TEST_F(RegistryTest, WritesThroughNoLinkWhenTold)
{
    // A second temporary folder outside the store, to be the target of the links.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString outside = elsewhere.filePath("settings.json");
    const QByteArray kept = R"({"format": "Quillane settings 1", "root": {"name": ""}})";
    testutil::writeFile(outside, kept);
    // The root's file becomes a symbolic link to a file outside the store.
    ASSERT_TRUE(QFile::link(outside, file()));
    {
        Registry r;
        // With links refused, the create throws; the target keeps its bytes and the link stays in
        // place.
        r.setWritesThroughLinks(false);
        EXPECT_THROW(r.openKey("\\Software\\X", true), RegistryError);
    }
    EXPECT_EQ(testutil::readFile(outside), kept);
    EXPECT_TRUE(QFileInfo(file()).isSymLink());
    {
        // By default the write goes through: the link stays a link and its target gets the new
        // value.
        Registry r;
        ASSERT_TRUE(r.openKey("\\Software\\X", true));
        r.writeString("V", "through");
    }
    EXPECT_TRUE(QFileInfo(file()).isSymLink());
    EXPECT_TRUE(testutil::readFile(outside).contains("through"));

    // The store's folder a link: nothing is written into what it names.
    const QString linked = m_dir.filePath("linked");
    ASSERT_TRUE(QFile::link(elsewhere.path(), linked));
    // Now the store's folder is itself a link; the LocalMachine root is used, and the target file
    // was removed, so nothing in that folder is left over.
    qputenv("QUIL_REGISTRY_DIR", linked.toLocal8Bit());
    QFile::remove(outside);
    Registry r(Root::LocalMachine);
    r.setWritesThroughLinks(false);
    EXPECT_THROW(r.openKey("\\Software\\X", true), RegistryError);
    // The folder the link names gained no file.
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}
