/*
 * Tests how CompoundStorage and CompoundStream read a compound file that the fixture writes into a
 * temporary folder before each test. A root storage is opened on the file's path. Storages and
 * streams inside it are opened by name with a pointer to their parent, and each Open returns a cr
 * code that the tests compare. The cases cover reads of several sizes, names that differ only in
 * case, modes that would create or write, a parent that is missing or closed, and a read-write
 * transacted session that must leave the file's bytes as they were.
 */
#include "CompoundFixture.h"

#include "Storage.h"
#include "TestUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Byte i is (i * 31 + seed) & 0xFF, so for seed 2 byte 1 is 33. Each stream gets its own seed, so
// bytes from the wrong stream do not compare equal.
QByteArray pattern(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return b;
}

// Reads the whole stream in reads of `step` bytes.
QByteArray readAll(CompoundStream& s, int step)
{
    QByteArray all;
    QByteArray buf(step, '\0');
    for (;;) {
        // A result of zero or below ends the loop, so an empty stream gives an empty array after
        // one read.
        const int64_t n = s.Read(buf.data(), step);
        if (n <= 0)
            break;
        // Only n bytes are appended because the last read can fill part of buf. With step 7 on 300
        // bytes, 42 reads give 294 bytes and the 43rd gives 6.
        all.append(buf.constData(), n);
    }
    return all;
}

class StorageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file;
    // A stream small enough for the mini-stream, one in regular sectors and
    // a stream inside a storage.
    QByteArray small = pattern(300, 1);
    QByteArray large = pattern(70000, 2);
    QByteArray inner = pattern(5000, 3);

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath("doc.cf");
        // "Other/" ends in a slash and OpenResults opens "Other" as a storage. "Folder/Inner" is a
        // stream inside Folder, and "Empty" is a stream of zero bytes.
        ASSERT_TRUE(fixture::writeCompoundFile(
            file, {{"Small", small}, {"Large", large}, {"Folder/Inner", inner}, {"Empty", {}}, {"Other/", {}}}));
    }
};

TEST_F(StorageTest, ReadsStreamsInStoragesWhateverTheirSize)
{
    CompoundStorage root(file);
    ASSERT_EQ(root.Open(comOpenExisting, stgm::Read), crOpened);
    struct Case {
        const char* name;
        QByteArray expected;
        int step;
    };
    // Step 4096 on 70000 bytes takes 17 full reads and then 368 bytes. A step of 131072 is larger
    // than the stream, so one read returns all of it.
    for (const Case& c : {Case{"Small", small, 7}, Case{"Large", large, 4096}, Case{"Large", large, 65536 * 2},
                          Case{"Empty", {}, 16}}) {
        SCOPED_TRACE(c.name);
        CompoundStream s(QString::fromLatin1(c.name), &root);
        ASSERT_EQ(s.Open(comOpenExisting, stgm::Read), crOpened);
        EXPECT_EQ(readAll(s, c.step), c.expected);
        // At the end a read gives nothing more.
        char b[4];
        // After readAll has hit the end, a further read still returns 0 and not an error code.
        EXPECT_EQ(s.Read(b, 4), 0);
        EXPECT_EQ(s.Close(false), crOpened);
    }

    CompoundStorage folder(QStringLiteral("Folder"), &root);
    ASSERT_EQ(folder.Open(comOpenExisting, stgm::Read), crOpened);
    CompoundStream s(QStringLiteral("Inner"), &folder);
    ASSERT_EQ(s.Open(comOpenExisting, stgm::Read), crOpened);
    // A read of more than is left gives what is left.
    QByteArray buf(8000, '\0');
    ASSERT_EQ(s.Read(buf.data(), 8000), 5000);
    EXPECT_EQ(buf.left(5000), inner);
}

TEST_F(StorageTest, OpenResults)
{
    CompoundStorage root(file);
    ASSERT_EQ(root.Open(comOpenExisting, stgm::Read), crOpened);
    struct Case {
        const char* what;
        bool storage;
        QString name;
        int mode;
        int expected;
    };
    // A read-only root creates nothing, so the create modes return crFailed while an existing name
    // opens. Lookup covers only the direct children of a parent, so "Inner" is not found from the
    // root. A 261-character name fails rather than being reported as not found.
    const Case cases[] = {
        {"stream, other case", false, "sMALL", comOpenExisting, crOpened},
        {"storage, other case", true, "FOLDER", comOpenExisting, crOpened},
        {"empty storage", true, "Other", comOpenExisting, crOpened},
        {"missing stream", false, "Nothing", comOpenExisting, crNotFound},
        {"missing storage", true, "Nothing", comOpenExisting, crNotFound},
        {"storage opened as stream", false, "Folder", comOpenExisting, crNotFound},
        {"stream opened as storage", true, "Small", comOpenExisting, crNotFound},
        {"stream inside opened from root", false, "Inner", comOpenExisting, crNotFound},
        {"open or create, existing", false, "Small", comOpenOrCreate, crOpened},
        {"open or create, missing", false, "Nothing", comOpenOrCreate, crFailed},
        {"create", false, "New", comCreate, crFailed},
        {"create storage", true, "New", comCreate, crFailed},
        {"name too long", false, QString(261, 'a'), comOpenExisting, crFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.storage) {
            CompoundStorage s(c.name, &root);
            EXPECT_EQ(s.Open(c.mode, stgm::Read), c.expected);
            // IsOpen must be true exactly when Open returned crOpened, failures included.
            EXPECT_EQ(s.IsOpen(), c.expected == crOpened);
        } else {
            CompoundStream s(c.name, &root);
            EXPECT_EQ(s.Open(c.mode, stgm::Read), c.expected);
            EXPECT_EQ(s.IsOpen(), c.expected == crOpened);
        }
    }
}

TEST_F(StorageTest, RootOpenResults)
{
    const QString notCompound = dir.filePath("plain.txt");
    testutil::writeFile(notCompound, QByteArray(2048, 'x'));
    const QString truncated = dir.filePath("cut.cf");
    // The first 600 bytes of the valid file still begin like a compound file, but the rest of its
    // data is missing.
    testutil::writeFile(truncated, testutil::readFile(file).left(600));
    struct Case {
        const char* what;
        QString name;
        int mode;
        int expected;
    };
    const Case cases[] = {
        {"missing file", dir.filePath("none.cf"), comOpenExisting, crNotFound},
        {"missing file, open or create", dir.filePath("none.cf"), comOpenOrCreate, crFailed},
        {"create", dir.filePath("new.cf"), comCreate, crFailed},
        {"not a compound file", notCompound, comOpenExisting, crFailed},
        {"cut short", truncated, comOpenExisting, crFailed},
        {"a folder", dir.path(), comOpenExisting, crFailed},
        {"empty name", QString(), comOpenExisting, crFailed},
        {"read and write", file, comOpenExisting, crOpened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompoundStorage root(c.name);
        EXPECT_EQ(root.Open(c.mode, stgm::ReadWrite | stgm::Transacted), c.expected);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("new.cf")));
    EXPECT_FALSE(QFile::exists(dir.filePath("none.cf")));
}

TEST_F(StorageTest, WriteAccessNeedsAParentOpenedForWriting)
{
    CompoundStorage readOnly(file);
    ASSERT_EQ(readOnly.Open(comOpenExisting, stgm::Read), crOpened);
    CompoundStream s(QStringLiteral("Small"), &readOnly);
    EXPECT_EQ(s.Open(comOpenExisting, stgm::ReadWrite), crFailed);
    CompoundStorage folder(QStringLiteral("Folder"), &readOnly);
    // A failed Write open leaves the object usable, so the read open on the next line succeeds on
    // the same object.
    EXPECT_EQ(folder.Open(comOpenExisting, stgm::Write), crFailed);
    EXPECT_EQ(folder.Open(comOpenExisting, stgm::Read), crOpened);

    CompoundStorage writable(file);
    ASSERT_EQ(writable.Open(comOpenExisting, stgm::ReadWrite), crOpened);
    CompoundStream w(QStringLiteral("Small"), &writable);
    EXPECT_EQ(w.Open(comOpenExisting, stgm::ReadWrite), crOpened);
    w.Close(true);
    writable.Close(true);
}

TEST_F(StorageTest, WriteAccessNeedsAWritableFile)
{
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    CompoundStorage root(file);
    EXPECT_EQ(root.Open(comOpenExisting, stgm::Read), crOpened);
    // Permission bits do not bind every user (root, for one), so the test checks whether writing
    // is still allowed before it expects a failure.
    if (access(QFile::encodeName(file).constData(), W_OK) == 0)
        GTEST_SKIP() << "the file stays writable for this user";
    CompoundStorage rw(file);
    EXPECT_EQ(rw.Open(comOpenExisting, stgm::ReadWrite), crFailed);
}

TEST_F(StorageTest, ClosedStoragesAndStreams)
{
    CompoundStorage root(file);
    CompoundStream s(QStringLiteral("Small"), &root);
    CompoundStorage folder(QStringLiteral("Folder"), &root);
    char b[8];
    // Nothing is open yet.
    EXPECT_EQ(s.Open(comOpenExisting, stgm::Read), crParentClosed);
    EXPECT_EQ(folder.Open(comOpenExisting, stgm::Read), crParentClosed);
    EXPECT_EQ(s.Read(b, 8), crFailed);
    EXPECT_EQ(s.Close(true), crOpened);
    EXPECT_EQ(root.Close(false), crOpened);
    EXPECT_EQ(root.Commit(), crFailed);

    ASSERT_EQ(root.Open(comOpenExisting, stgm::Read), crOpened);
    ASSERT_EQ(s.Open(comOpenExisting, stgm::Read), crOpened);
    // A negative count returns crFailed rather than reading.
    EXPECT_EQ(s.Read(b, -1), crFailed);
    EXPECT_EQ(s.Read(b, 8), 8);
    EXPECT_EQ(root.Commit(), crOpened);
    EXPECT_EQ(s.Close(true), crOpened);
    EXPECT_EQ(s.Read(b, 8), crFailed);
    // A stream opened again starts at its beginning.
    ASSERT_EQ(s.Open(comOpenExisting, stgm::Read), crOpened);
    ASSERT_EQ(s.Read(b, 8), 8);
    EXPECT_EQ(QByteArray(b, 8), small.left(8));
    EXPECT_EQ(root.Close(true), crOpened);
    EXPECT_FALSE(root.IsOpen());
    // Closing the storage leaves an open stream readable.
    EXPECT_EQ(s.Read(b, 8), 8);
    EXPECT_EQ(QByteArray(b, 8), small.mid(8, 8));
    // A closed root refuses new children even though an already open stream still reads.
    EXPECT_EQ(folder.Open(comOpenExisting, stgm::Read), crParentClosed);
}

TEST_F(StorageTest, ReadingLeavesTheFileAsItWas)
{
    const QByteArray before = testutil::readFile(file);
    {
        CompoundStorage root(file);
        // The file is opened for writing and closed with true, yet only a read happened, so its
        // bytes must match the copy taken before.
        ASSERT_EQ(root.Open(comOpenExisting, stgm::ReadWrite | stgm::Transacted), crOpened);
        CompoundStream s(QStringLiteral("Large"), &root);
        ASSERT_EQ(s.Open(comOpenExisting, stgm::Read), crOpened);
        EXPECT_EQ(readAll(s, 1000), large);
        EXPECT_EQ(s.Close(true), crOpened);
        EXPECT_EQ(root.Close(true), crOpened);
    }
    EXPECT_EQ(testutil::readFile(file), before);
}

} // namespace
