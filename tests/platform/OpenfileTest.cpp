/*
 * Checks that openRegularFile opens regular files and links to them, reports missing paths through
 * its "gone" flag and message, and refuses folders, named pipes and devices without waiting on
 * them. It then checks that CompoundStorage and imagelib::identify refuse the same kinds of
 * target. Special targets come from testutil::makeSpecialFiles. Each open of one runs inside
 * testutil::endsWithoutPipeWriter, and the test requires that call to return true.
 */
#include "CompoundFixture.h"

#include "Imagelib.h"
#include "Openfile.h"
#include "Storage.h"
#include "TestUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The exact refusal text expected for every target that exists but is no regular file, both from
// openRegularFile and from CompoundStorage::ErrorText.
const QString kNotAFile = QStringLiteral("It is not a file but a folder, pipe or device.");

} // namespace

TEST(OpenFile, OnlyRegularFilesOpenAndNothingIsWaitedOn)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.txt");
    testutil::writeFile(plain, "words");
    const QString link = dir.filePath("link.txt");
    ASSERT_TRUE(QFile::link(plain, link));
    const QString missing = dir.filePath("missing.txt");
    const QString inMissing = dir.filePath("missing/inside.txt");
    // Treats a regular file as if it were a folder; this must count as "does not exist", like a
    // path inside a missing folder.
    const QString underFile = plain + QStringLiteral("/inside.txt");

    // Both a plain read mode and an unbuffered read-write mode are tried, so the refusal of
    // special files must hold whether or not write access is asked for.
    for (const QIODevice::OpenMode mode :
         {QIODevice::OpenMode(QIODevice::ReadOnly), QIODevice::ReadWrite | QIODevice::Unbuffered}) {
        // What opens, and its bytes.
        for (const QString& path : {plain, link}) {
            QFile f;
            QString why;
            // Starts true so that the check below proves a successful open clears it.
            bool gone = true;
            ASSERT_TRUE(openRegularFile(f, path, mode, &why, &gone)) << path.toStdString() << ": " << why.toStdString();
            EXPECT_FALSE(gone);
            EXPECT_EQ(f.readAll(), "words");
            // After a successful open the QFile must report an empty fileName, for the link as
            // well as for the plain path.
            EXPECT_TRUE(f.fileName().isEmpty());
        }
        // What does not exist.
        for (const QString& path : {missing, inMissing, underFile}) {
            QFile f;
            QString why;
            // Starts false so that the check below proves a missing path sets it.
            bool gone = false;
            EXPECT_FALSE(openRegularFile(f, path, mode, &why, &gone)) << path.toStdString();
            EXPECT_TRUE(gone) << path.toStdString();
            EXPECT_EQ(why, QStringLiteral("The file does not exist.")) << path.toStdString();
            EXPECT_FALSE(f.isOpen());
        }
        // What is there but is no file: refused at once, as is a link to it.
        QTemporaryDir odd;
        QList<testutil::SpecialFile> special = testutil::makeSpecialFiles(odd.path(), QStringLiteral(".txt"));
        const QString linkToPipe = odd.filePath("link-to-pipe.txt");
        // The first special file is taken to be the named pipe, as the label appended below says.
        ASSERT_TRUE(QFile::link(special.first().path, linkToPipe));
        special.append({"a link to a named pipe", linkToPipe});
        for (const testutil::SpecialFile& s : special) {
            QFile f;
            QString why;
            bool gone = true;
            // Starts true so that a refused open must really store false here.
            bool opened = true;
            EXPECT_TRUE(testutil::endsWithoutPipeWriter(s.path, [&] { opened = openRegularFile(f, s.path, mode, &why, &gone); }))
                << s.kind;
            EXPECT_FALSE(opened) << s.kind;
            // A target that exists but is refused is not reported as gone.
            EXPECT_FALSE(gone) << s.kind;
            EXPECT_EQ(why, kNotAFile) << s.kind;
            EXPECT_FALSE(f.isOpen()) << s.kind;
        }
    }

    // Opened to be changed, the file is changed in place.
    QFile f;
    // Opened through the link, so the write must land in the target: "words" with byte 1
    // overwritten by "O" reads back as "wOrds".
    ASSERT_TRUE(openRegularFile(f, link, QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(1));
    EXPECT_EQ(f.write("O"), 1);
    f.close();
    EXPECT_EQ(testutil::readFile(plain), "wOrds");
    // An open file given to it is closed first.
    ASSERT_TRUE(openRegularFile(f, plain, QIODevice::ReadOnly));
    // f is still open from the previous call; a failed open must leave it closed rather than keep
    // the old file.
    EXPECT_FALSE(openRegularFile(f, missing, QIODevice::ReadOnly));
    EXPECT_FALSE(f.isOpen());
}

TEST(OpenFile, CompoundFilesAndPicturesAreReadOnlyFromRegularFiles)
{
    QTemporaryDir dir;
    for (const testutil::SpecialFile& s : testutil::makeSpecialFiles(dir.path(), QStringLiteral(".bmp"))) {
        CompoundStorage storage(s.path);
        // Starts at crOpened so the check proves the open reported crFailed, not crNotFound, for a
        // target that exists.
        int opened = crOpened;
        EXPECT_TRUE(testutil::endsWithoutPipeWriter(s.path, [&] { opened = storage.Open(comOpenExisting, stgm::Read); }))
            << s.kind;
        EXPECT_EQ(opened, crFailed) << s.kind;
        EXPECT_EQ(storage.ErrorText(), kNotAFile) << s.kind;

        imagelib::FileInfo info;
        // Starts non-zero so the check proves identify returned 0 for each special file.
        int identified = 1;
        EXPECT_TRUE(testutil::endsWithoutPipeWriter(s.path, [&] { identified = imagelib::identify(s.path, info); }))
            << s.kind;
        EXPECT_EQ(identified, 0) << s.kind;
    }
    // A compound file that is there opens; one that is not is not found.
    const QString doc = dir.filePath("doc.cf");
    // One stream named "Stream" holding the five bytes of "bytes".
    ASSERT_TRUE(fixture::writeCompoundFile(doc, {{"Stream", QByteArray("bytes")}}));
    CompoundStorage there(doc);
    EXPECT_EQ(there.Open(comOpenExisting, stgm::Read), crOpened);
    EXPECT_TRUE(there.ErrorText().isEmpty());
    CompoundStream stream(QStringLiteral("Stream"), &there);
    ASSERT_EQ(stream.Open(comOpenExisting, stgm::Read), crOpened);
    char buf[8] = {};
    // The 8-byte buffer is larger than the stream, so the read returns the stream's length, 5.
    EXPECT_EQ(stream.Read(buf, sizeof buf), 5);
    CompoundStorage gone(dir.filePath("gone.cf"));
    // A missing compound file gives crNotFound and the same "does not exist" text that
    // openRegularFile uses.
    EXPECT_EQ(gone.Open(comOpenExisting, stgm::Read), crNotFound);
    EXPECT_EQ(gone.ErrorText(), QStringLiteral("The file does not exist."));
}
