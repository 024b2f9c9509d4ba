/*
 * Tests for the design and template file format, end to end. Designs are built on a live grid
 * panel and card, written with DocumentWriter, then read back with DocumentReader. They are
 * compared region by region, byte for byte, and against files that a separate Python encoder
 * writes from a JSON description. Header, layout and region bytes are poked directly to provoke
 * each refusal, each clamp and each kept byte. Shared helpers give a fixture design, a small
 * layout and a minimal metafile. A last test runs each reader in its list against folders, pipes
 * and devices and expects one reason from all of them, given at once.
 */
#include "Bytes.h"
#include "Card.h"
#include "Datareader.h"
#include "Docfile.h"
#include "Filler.h"
#include "Gridpnl.h"
#include "Import.h"
#include "Metafile.h"
#include "Picture.h"
#include "Prompter.h"
#include "Strings.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The owner widget is declared first, so it is built before the panel and card that take its
// address and destroyed after the card; the panel, made with the owner as parent, goes when the
// owner does.
struct Design {
    QWidget owner;
    TGridPanel* panel = new TGridPanel(&owner);
    Card card{&owner, panel};
    ObjectHandlers handlers;
};

// A 400 by 200 layout with fixed margins and spacing; tests pass 1 or rtSideFoldTallCard as
// regionType to get a folded card, whose regions RegionName calls Inside and Cover.
LayoutRecord letterLayout(uint8_t regionType = 0)
{
    LayoutRecord l;
    l.Name = "Test 2 x 4";
    l.Rows = 5;
    l.Columns = 2;
    l.Width = 400;
    l.Height = 200;
    l.TopMargin = 50;
    l.LeftMargin = 15;
    l.ColumnSpace = 20;
    l.RegionType = regionType;
    return l;
}

// A 5 by 3 bitmap of one colour: short bytes for hex dumps, and distinct colours give distinct
// backgrounds.
Graphic bitmap(QColor c)
{
    QImage img(5, 3, QImage::Format_RGB888);
    img.fill(c);
    return Graphic::fromImage(img);
}

// The smallest enhanced metafile: a header record and an end record.
QByteArray tinyEmf()
{
    // 108 bytes, zero except the fields set below; offset 48 holds the byte count, 108 here, the
    // field the metafile test's counting lambda rewrites.
    QByteArray b(108, '\0');
    char* p = b.data();
    le::put32(p + 0, 1);
    le::put32(p + 4, 88);
    le::put32(p + 24, 100); // frame right/bottom, 0.01 mm
    le::put32(p + 28, 100);
    le::put32(p + 40, 0x464D4520);
    le::put32(p + 44, 0x10000);
    le::put32(p + 48, 108);
    le::put32(p + 52, 2);
    le::put16(p + 56, 1);
    le::put32(p + 88, 14);
    le::put32(p + 92, 20);
    le::put32(p + 100, 16);
    le::put32(p + 104, 20);
    return b;
}

// Fills the design with every kind of object on the front, a background on
// front and back, margins, a password.
void fill(Design& d, int zoom)
{
    // Going by the calls in this file, the first pair names the region being left and the second
    // the one to show, -1 meaning none; a later switch stores what was on show into the card's
    // per-region arrays.
    d.card.ChangeRegion(-1, -1, 0, 0, zoom, d.handlers);
    // Sets the unzoomed record bounds, then lays the control out at the zoom; at zoom 200 the
    // text's 20, 30, 200, 60 shows as 40, 60, 400, 120, as the round-trip test checks.
    auto place = [zoom](ObjectControl* c, int l, int t, int w, int h) {
        c->record()->Left = l;
        c->record()->Top = t;
        c->record()->Width = w;
        c->record()->Height = h;
        c->record()->showAtZoom(zoom);
    };
    // Three lines with an empty last one, plus a rotation, so both must survive a round trip.
    TPaintBox* text = d.card.CreateTextObject(0, 0);
    text->record()->Lines = {"Jane Doe", "12 High St", ""};
    text->record()->Rotation = 900;
    place(text, 20, 30, 200, 60);
    // Seven objects in all on the front: text, line, box, round box, ellipse, bitmap and metafile,
    // the count the tests expect.
    place(d.card.CreateLineObject(0, 0), 5, 6, 100, 1);
    place(d.card.CreateBoxObject(0, 0), 7, 8, 50, 40);
    place(d.card.CreateRoundBoxObject(0, 0), 9, 10, 50, 40);
    place(d.card.CreateEllipseObject(0, 0), 11, 12, 50, 40);
    const Graphic pic = bitmap(Qt::red);
    place(d.card.CreateGraphicObject(&pic, 0, 0, true), 100, 100, 60, 36);
    // Created empty and given its metafile afterwards, so both ways of giving a picture object its
    // graphic are covered.
    TImage* meta = d.card.CreateGraphicObject(nullptr, 0, 0, true);
    meta->setPicture(Graphic::fromMetafile(tinyEmf()));
    place(meta, 1, 2, 3, 4);
    // The encoder test writes the front margins as 4, 8, 8, 12, so the two not set here stay at 8.
    d.panel->SetMarginLeft(4);
    d.panel->SetMarginBottom(12);
    d.panel->SetBackImage(bitmap(Qt::blue));
    // Leaving the front stores its objects, margins and bitmap background; the back then gets a
    // metafile background and no objects.
    d.card.ChangeRegion(0, 0, 1, 0, zoom, d.handlers);
    d.panel->SetBackImage(Graphic::fromMetafile(tinyEmf()));
    // Returning to the front stores the back region too, so both regions are in the card's arrays
    // before any save.
    d.card.ChangeRegion(1, 0, 0, 0, zoom, d.handlers);
    d.card.SetProtectionPassword("secret");
}

QStringList describe(const Card& c)
{
    // One line per region, side then face, 2 by 4, with object count and byte size, four margins,
    // background kind and object bytes in hex, so two cards compare with a readable diff.
    QStringList out;
    for (int s = 0; s < 2; ++s)
        for (int f = 0; f < 4; ++f) {
            out << QStringLiteral("%1/%2 n=%3 b=%4 m=%5,%6,%7,%8 bg=%9 %10")
                       .arg(s).arg(f).arg(c.ObjectCount[s][f]).arg(c.ObjectBytes[s][f])
                       .arg(c.Margins[s][f][0]).arg(c.Margins[s][f][1]).arg(c.Margins[s][f][2])
                       .arg(c.Margins[s][f][3]).arg(int(c.Backgrounds[s][f].dataKind()))
                       .arg(QString::fromLatin1(c.Objects[s][f].toHex()));
        }
    return out;
}

} // namespace

TEST(DesignFile, RoundTripKeepsEveryRegionObjectAndSetting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("design.qul");
    Design a;
    fill(a, 200);
    // An undo step before saving: this test expects a good save to leave nothing to undo or redo,
    // and the failed-save test expects the step to stay.
    a.card.Undo.PushUndo(ukMoved, 1, 0, 0, nullptr, nullptr, {}, {});
    // A path with non-ASCII letters, to check that the stored data file name comes back the same.
    ASSERT_TRUE(DocumentWriter(a.card, path, letterLayout(), "/home/me/Adresses \u00e9t\u00e9.csv", 200, 0, 0,
                               false));
    EXPECT_FALSE(a.card.Undo.CanUndo());
    EXPECT_FALSE(a.card.Undo.CanRedo());

    Design b;
    LayoutRecord layout;
    QString dataFile;
    int zoom = 0;
    // 1 is the success result that each read here asserts.
    ASSERT_EQ(DocumentReader(b.card, path, &layout, &dataFile, &zoom, b.handlers), 1);
    EXPECT_EQ(layout, letterLayout());
    EXPECT_EQ(dataFile, QString::fromUtf8("/home/me/Adresses \u00e9t\u00e9.csv"));
    EXPECT_EQ(zoom, 200);
    EXPECT_EQ(b.card.Password, a.card.Password);
    EXPECT_TRUE(b.card.CheckProtectionPassword("secret"));
    EXPECT_EQ(describe(b.card), describe(a.card));
    EXPECT_EQ(b.card.Backgrounds[0][0], a.card.Backgrounds[0][0]);
    EXPECT_EQ(b.card.Backgrounds[1][0], a.card.Backgrounds[1][0]);

    // The first region is on show at the stored zoom: panel and objects at twice their size.
    EXPECT_EQ(b.panel->size(), QSize(800, 400));
    EXPECT_EQ(b.card.ShownSide, 0);
    // The seven objects of fill's front, the text first.
    EXPECT_EQ(ObjectControls(b.panel).size(), 7);
    ObjectControl* text = ObjectControls(b.panel).first();
    EXPECT_EQ(text->geometry(), QRect(40, 60, 400, 120));
    EXPECT_EQ(text->record()->Lines, (QList<QByteArray>{"Jane Doe", "12 High St", ""}));
    EXPECT_EQ(b.panel->MarginLeft(), 4);
    EXPECT_EQ(b.panel->Background(), a.card.Backgrounds[0][0]);

    // Saving the loaded design again gives the same bytes.
    const QString again = dir.filePath("again.qul");
    ASSERT_TRUE(DocumentWriter(b.card, again, layout, dataFile, zoom, 0, 0, false));
    // Rewriting a design that was read must give the same bytes, so nothing read may be altered on
    // the way.
    EXPECT_EQ(testutil::readFile(again), testutil::readFile(path));
}

TEST(DesignFile, BytesMatchAnIndependentEncoder)
{
    QTemporaryDir dir;
    Design a;
    fill(a, 100);
    const QString ours = dir.filePath("ours.qul");
    // A Windows path, which the data file test shows is stored as given.
    ASSERT_TRUE(DocumentWriter(a.card, ours, letterLayout(), "C:\\data.csv", 100, 0, 0, false));

    // The encoder's input: per region its side, face, background kind letter (B for a bitmap and M
    // for a metafile as used here), background bytes, margins, object count and object bytes; the
    // back region has no objects.
    QJsonArray regions;
    regions.append(QJsonObject{{"side", 0}, {"face", 0}, {"bgkind", "B"},
                               {"background", QString::fromLatin1(a.card.Backgrounds[0][0].bytes().toHex())},
                               {"margins", QJsonArray{4, 8, 8, 12}}, {"count", 7},
                               {"objects", QString::fromLatin1(a.card.Objects[0][0].toHex())}});
    regions.append(QJsonObject{{"side", 1}, {"face", 0}, {"bgkind", "M"},
                               {"background", QString::fromLatin1(tinyEmf().toHex())},
                               {"margins", QJsonArray{8, 8, 8, 8}}});
    // The password as its 8 stored bytes and the layout as its encoded record; the encoder places
    // every field itself, so a match checks each field's place.
    QJsonObject doc{{"zoom", 100},
                    {"password", QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(a.card.Password.data()), 8).toHex())},
                    {"datafile", "C:\\data.csv"},
                    {"layout", QString::fromLatin1(letterLayout().encoded().toHex())},
                    {"regions", regions}};
    const QString theirs = dir.filePath("theirs.qul");
    testutil::runPython({testutil::toolsDir() + "/design_file.py", theirs}, QJsonDocument(doc).toJson());
    // Compared as hex so that a mismatch prints the differing bytes.
    EXPECT_EQ(testutil::readFile(ours).toHex(), testutil::readFile(theirs).toHex());

    // And the independently written file reads back.
    Design b;
    LayoutRecord layout;
    QString dataFile;
    int zoom = 0;
    ASSERT_EQ(DocumentReader(b.card, theirs, &layout, &dataFile, &zoom, b.handlers), 1);
    EXPECT_EQ(describe(b.card), describe(a.card));
}

TEST(DesignFile, TemplatesAndEmptyDesigns)
{
    QTemporaryDir dir;
    {
        // Nothing placed: header and layout only.
        Design d;
        // Only a shown region and nothing stored, so the file holds header and layout only: 650
        // bytes, with region count 0 at offset 12.
        d.card.ChangeRegion(-1, -1, 0, 0, 100, d.handlers);
        const QString p = dir.filePath("empty.qul");
        ASSERT_TRUE(DocumentWriter(d.card, p, letterLayout(), QString(), 100, 0, 0, false));
        const QByteArray bytes = testutil::readFile(p);
        EXPECT_EQ(bytes.size(), 650);
        EXPECT_EQ(le::u32(bytes.constData() + 12), 0u);
    }
    {
        // Only a background on the back: one block as a design, none as a template.
        Design d;
        d.card.ChangeRegion(-1, -1, 1, 0, 100, d.handlers);
        d.panel->SetBackImage(bitmap(Qt::green));
        const QString design = dir.filePath("back.qul");
        const QString tmpl = dir.filePath("back.cct");
        // The last argument marks a template: the template leaves the background block out and is
        // only the 650 header and layout bytes, while the design holds one block.
        ASSERT_TRUE(DocumentWriter(d.card, design, letterLayout(), QString(), 100, 1, 0, false));
        ASSERT_TRUE(DocumentWriter(d.card, tmpl, letterLayout(), QString(), 100, 1, 0, true));
        const QByteArray db = testutil::readFile(design);
        EXPECT_EQ(le::u32(db.constData() + 12), 1u);
        // Region blocks start right after the layout, at byte 650: face byte, side byte, then the
        // background kind.
        EXPECT_EQ(db.at(650), 0);     // face
        EXPECT_EQ(db.at(651), 1);     // side
        EXPECT_EQ(db.at(652), 'B');
        EXPECT_EQ(testutil::readFile(tmpl).size(), 650);

        // A block with a picture and no objects reads the picture only.
        Design r;
        LayoutRecord l;
        QString df;
        int z;
        ASSERT_EQ(DocumentReader(r.card, design, &l, &df, &z, r.handlers), 1);
        EXPECT_EQ(r.card.Backgrounds[1][0], d.panel->Background());
        EXPECT_EQ(r.card.ObjectCount[1][0], 0);
    }
    {
        // A folded card shows its "Inside" face first.
        Design d;
        // A folded layout, showing face 1 of side 0, with one text object placed on it.
        d.card.ChangeRegion(-1, -1, 0, 1, 100, d.handlers);
        d.card.CreateTextObject(1, 1);
        const QString p = dir.filePath("card.qul");
        ASSERT_TRUE(DocumentWriter(d.card, p, letterLayout(rtSideFoldTallCard), QString(), 100, 0, 1, false));
        Design r;
        LayoutRecord l;
        QString df;
        int z;
        ASSERT_EQ(DocumentReader(r.card, p, &l, &df, &z, r.handlers), 1);
        EXPECT_EQ(r.card.ShownSide, 0);
        EXPECT_EQ(r.card.ShownFace, 1);
        EXPECT_EQ(ObjectControls(r.panel).size(), 1);
        // With this layout the shown face is 200 by 200 at zoom 100, though the layout is 400 by
        // 200.
        EXPECT_EQ(r.panel->size(), QSize(200, 200));
    }
}

TEST(DesignFile, HeaderProblemsAndStoredZoom)
{
    QTemporaryDir dir;
    Design d;
    d.card.ChangeRegion(-1, -1, 0, 0, 100, d.handlers);
    const QString good = dir.filePath("good.qul");
    ASSERT_TRUE(DocumentWriter(d.card, good, letterLayout(), QString(), 100, 0, 0, false));
    const QByteArray bytes = testutil::readFile(good);

    // Each refusal gives its result number and says what is wrong.
    struct Case { QByteArray content; int result; const char* reason; };
    // The version is little-endian: 600 is 0x0258, so a first byte of 0x59 reads as 601.
    QByteArray badVersion = bytes;
    badVersion[0] = 0x59;
    QByteArray badMagic = bytes;
    // Byte 4 lies in the bytes that mark the file as a design; zeroing it makes the file unknown.
    badMagic[4] = 0;
    QByteArray badRegionType = bytes;
    // The layout starts at byte 528, as a cut after 527 bytes ends in the header and one after 600
    // in the layout; 7 at byte 90 of the layout names a region type that does not exist.
    badRegionType[528 + 90] = 7;
    QByteArray hugeCount = bytes;
    // A region count of 0xFFFFFFFF must be refused as more than the file can hold, reported as
    // 4294967295.
    le::put32(hugeCount.data() + 12, 0xFFFFFFFF);
    // A PNG signature plus filler, longer than the 528-byte header, yet not a design.
    QByteArray picture("\x89PNG\r\n\x1a\n", 8);
    picture += QByteArray(600, '\x11');
    // Problems in the header (cut, version, format, empty) give sidLoadBadVersion; problems from
    // the layout on give sidLoadError.
    const Case cases[] = {
        {bytes.left(527), sidLoadBadVersion, "The file is cut short: it ends after 527 bytes, inside its header."},
        {bytes.left(6), sidLoadBadVersion, "The file is cut short: it ends after 6 bytes, inside its header."},
        {badVersion, sidLoadBadVersion, "The file is a design of format version 601, which this program cannot "
                                        "read (it reads version 600)."},
        {badMagic, sidLoadBadVersion, "The file is not a design or template file."},
        {picture, sidLoadBadVersion, "The file is not a design or template file."},
        {QByteArray(), sidLoadBadVersion, "The file is empty."},
        {bytes.left(600), sidLoadError, "The file is cut short: it ends after 600 bytes, inside its layout."},
        {badRegionType, sidLoadError, "The file is damaged: its layout names a kind of card (7) that does not exist."},
        {hugeCount, sidLoadError, "The file is damaged: it counts 4294967295 regions, more than it can hold."},
    };
    int i = 0;
    for (const auto& c : cases) {
        const QString p = dir.filePath(QStringLiteral("case%1.qul").arg(i++));
        testutil::writeFile(p, c.content);
        Design r;
        LayoutRecord l;
        QString df;
        int z;
        QString reason;
        // i was already advanced, so i - 1 names the case.
        EXPECT_EQ(DocumentReader(r.card, p, &l, &df, &z, r.handlers, &reason), c.result) << "case " << i - 1;
        EXPECT_EQ(reason, QString::fromLatin1(c.reason)) << "case " << i - 1;
    }
    Design r;
    LayoutRecord l;
    QString df;
    int z;
    QString reason;
    EXPECT_EQ(DocumentReader(r.card, dir.filePath("missing.qul"), &l, &df, &z, r.handlers, &reason), sidLoadError);
    EXPECT_EQ(reason, QStringLiteral("The file does not exist."));
    // A folder or a pipe of a design's name is refused at once.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.qul"));
    const QString pipe = dir.filePath("pipe.qul");
    // mkfifo makes a named pipe; opening it for reading blocks until a writer comes, so the reader
    // must refuse it from its type.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& odd : {dir.filePath("folder.qul"), pipe}) {
        Design o;
        reason.clear();
        EXPECT_EQ(DocumentReader(o.card, odd, &l, &df, &z, o.handlers, &reason), sidLoadError);
        EXPECT_EQ(reason, QStringLiteral("It is not a file but a folder, pipe or device.")) << odd.toStdString();
    }
    // The message names the file and the reason after the program's own words.
    EXPECT_EQ(LoadFailureMessage(sidLoadBadVersion, "/home/ann/card.qul", "The file is empty."),
              LoadStr(sidLoadBadVersion) + "\n\nFile: /home/ann/card.qul\nThe file is empty.");

    // A zoom below the zoom list's range reads as 100 %, one above it as the
    // largest zoom of the list.
    struct Zoom { uint32_t stored; int read; };
    // Stored zoom at offset 8: 0 and 24 fall below 25 and read as 100, 1001 and 0xFFFFFFFF read as
    // 1000, and the range's ends, 25 and 1000, read unchanged.
    for (const Zoom& c : {Zoom{0u, 100}, Zoom{24u, 100}, Zoom{25u, 25}, Zoom{1000u, 1000}, Zoom{1001u, 1000},
                          Zoom{0xFFFFFFFFu, 1000}}) {
        QByteArray odd = bytes;
        le::put32(odd.data() + 8, c.stored);
        const QString p = dir.filePath("zoom.qul");
        testutil::writeFile(p, odd);
        Design rz;
        ASSERT_EQ(DocumentReader(rz.card, p, &l, &df, &z, rz.handlers), 1);
        EXPECT_EQ(z, c.read) << c.stored;
    }
}

TEST(DesignFile, DamagedFilesGiveOnlyResultNumbers)
{
    QTemporaryDir dir;
    Design a;
    fill(a, 100);
    const QString good = dir.filePath("good.qul");
    ASSERT_TRUE(DocumentWriter(a.card, good, letterLayout(), "data.csv", 100, 0, 0, false));
    const QByteArray bytes = testutil::readFile(good);
    const QString p = dir.filePath("damaged.qul");

    QString reason;
    // Writes the bytes to one shared path and reads them back, clearing reason first so each case
    // sees only its own message.
    auto tryRead = [&](const QByteArray& content) {
        testutil::writeFile(p, content);
        Design r;
        LayoutRecord l;
        QString df;
        int z;
        reason.clear();
        return DocumentReader(r.card, p, &l, &df, &z, r.handlers, &reason);
    };
    // A design cut anywhere is refused as cut short, with the place it ends.
    for (qsizetype n = 1; n < bytes.size(); ++n) {
        const int result = tryRead(bytes.left(n));
        ASSERT_TRUE(result == sidLoadError || result == sidLoadBadVersion) << "cut at " << n << ": " << result;
        ASSERT_TRUE(reason.startsWith(QStringLiteral("The file is cut short: it ends after %1 bytes, ").arg(n)))
            << "cut at " << n << ": " << reason.toStdString();
    }
    // Fixed seed: the same 400 damaged files on every run, so a failure can be reproduced.
    std::mt19937 rng(4242);
    for (int i = 0; i < 400; ++i) {
        QByteArray m = bytes;
        // Sets 1 to 8 bytes at random places to random values.
        const int flips = 1 + int(rng() % 8);
        for (int k = 0; k < flips; ++k)
            m[qsizetype(rng() % uint32_t(m.size()))] = char(rng() & 0xFF);
        const int result = tryRead(m);
        // Damage may go unnoticed and read as 1; otherwise the result must be one of the three
        // failure numbers.
        ASSERT_TRUE(result == 1 || result == sidLoadError || result == sidLoadBadVersion || result == sidOutOfMemory)
            << result;
        // A reason is given exactly when the read fails.
        EXPECT_EQ(reason.isEmpty(), result == 1) << result << ": " << reason.toStdString();
    }
}

TEST(DesignFile, FailedSavesLeaveThePreviousFileAsItWas)
{
    QTemporaryDir dir;
    Design d;
    fill(d, 100);
    const QString path = dir.filePath("keep.qul");
    testutil::writeFile(path, "previous contents");

    // An unwritable folder.
    QDir().mkdir(dir.filePath("ro"));
    const QString roPath = dir.filePath("ro/keep.qul");
    testutil::writeFile(roPath, "previous contents");
    // Read and enter only, no write, so no file in this folder can be made or replaced.
    QFile::setPermissions(dir.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    d.card.Undo.PushUndo(ukMoved, 1, 0, 0, nullptr, nullptr, {}, {});
    if (::geteuid() != 0) { // root writes anywhere
        EXPECT_FALSE(DocumentWriter(d.card, roPath, letterLayout(), QString(), 100, 0, 0, false));
        EXPECT_EQ(testutil::readFile(roPath), QByteArray("previous contents"));
        // A failed save keeps the undo history, unlike the good save of the round-trip test.
        EXPECT_TRUE(d.card.Undo.CanUndo());
    }
    // Write permission is given back so the temporary folder can be removed.
    QFile::setPermissions(dir.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A name that is taken by a folder, and a folder that does not exist.
    QDir().mkdir(dir.filePath("taken.qul"));
    // The folder must still be a folder afterwards: a failed save neither removes nor replaces it.
    EXPECT_FALSE(DocumentWriter(d.card, dir.filePath("taken.qul"), letterLayout(), QString(), 100, 0, 0, false));
    EXPECT_TRUE(QFileInfo(dir.filePath("taken.qul")).isDir());
    EXPECT_FALSE(DocumentWriter(d.card, dir.filePath("no/such/folder/x.qul"), letterLayout(), QString(), 100, 0, 0,
                                false));

    EXPECT_EQ(testutil::readFile(path), QByteArray("previous contents"));
    EXPECT_TRUE(d.card.Undo.CanUndo());

    // A linked data file path the file cannot hold in any form is left out,
    // not cut, and the caller is told.
    bool dropped = false;
    // 300 letters do not fit the 256-byte name field at offset 272; the 255 letters below do.
    const QString tooLong = QString(300, QLatin1Char('a'));
    EXPECT_TRUE(DocumentWriter(d.card, path, letterLayout(), tooLong, 100, 0, 0, false, &dropped));
    EXPECT_TRUE(dropped);
    // The name field reads as empty, not as a shortened path.
    EXPECT_EQ(le::cstr(testutil::readFile(path).constData() + 272, 256), QByteArray());
    // The writer sets dropped each time: false after a save that keeps the path.
    EXPECT_TRUE(DocumentWriter(d.card, path, letterLayout(), QString(255, QLatin1Char('a')), 100, 0, 0, false,
                               &dropped));
    EXPECT_FALSE(dropped);
}

TEST(DesignFile, DataFilePathsAreStoredInTheFirstFormThatFits)
{
    const QString design = "/home/me/designs/card.qul";
    const QString utf8 = QString::fromUtf8("/data/\u4E2D/list.csv");
    struct Case {
        const char* what;
        QString path;
        QByteArray stored; // when checked
    };
    // Forms are tried in order: ANSI bytes (é stored as byte 0xE9), a path relative to the
    // design's folder, UTF-8 behind a byte-order mark, and a Windows path as given; an empty
    // stored value means only the round trip is checked.
    const Case cases[] = {
        {"ANSI", QString::fromUtf8("/data/Adresses \u00e9t\u00e9.csv"), "/data/Adresses \xE9t\xE9.csv"},
        {"in a folder of the design's", QString::fromUtf8("/home/me/designs/\u0414/list.csv"), ""},
        {"UTF-8", utf8, "\xEF\xBB\xBF" + utf8.toUtf8()},
        {"a Windows path as stored", "C:\\Data\\list.csv", "C:\\Data\\list.csv"},
        {"nothing", QString(), ""},
    };
    for (const Case& c : cases) {
        bool fits = false;
        const QByteArray stored = StoredDataFileName(c.path, design, &fits);
        EXPECT_TRUE(fits) << c.what;
        if (!c.stored.isEmpty()) {
            EXPECT_EQ(stored, c.stored) << c.what;
        }
        // Each stored form must read back as the original path.
        EXPECT_EQ(ReadDataFileName(stored, design), c.path) << c.what;
    }
    bool fits = true;
    // Relative to the design's own folder, when the path is not ANSI.
    const QString below = QString::fromUtf8("/home/me/\u4E2D/designs/x.csv");
    // Not ANSI and below the design's folder, so it is stored relative to that folder.
    EXPECT_EQ(StoredDataFileName(below, QString::fromUtf8("/home/me/\u4E2D/card.qul"), &fits), "designs/x.csv");
    // The same path outside this design's folder falls through to UTF-8 with the mark.
    EXPECT_EQ(StoredDataFileName(QString::fromUtf8("/home/me/designs/\u0414/list.csv"), "/home/me/x/c.qul", &fits),
              "\xEF\xBB\xBF" + QString::fromUtf8("/home/me/designs/\u0414/list.csv").toUtf8());
    // A relative name resolves against the design's folder, /home/me/designs, so .. leads to
    // /home/me.
    EXPECT_EQ(ReadDataFileName("../data/x.csv", design), "/home/me/data/x.csv");
    // 200 CJK letters take 600 bytes in UTF-8, too many for the field, and the path is not below
    // the design's folder, so nothing is stored and fits turns false.
    EXPECT_EQ(StoredDataFileName(QString(200, QChar(0x4E2D)), design, &fits), QByteArray());
    EXPECT_FALSE(fits);
}

TEST(DesignFile, BackgroundsThatCannotBeStoredAreLeftOutAndNamed)
{
    QTemporaryDir dir;
    Design d;
    d.card.ChangeRegion(-1, -1, 0, 0, 100, d.handlers);
    d.card.CreateTextObject(10, 10);
    d.panel->SetBackImage(bitmap(Qt::red));
    // A graphic from bytes that are no bitmap, so this background cannot be written.
    d.card.Backgrounds[1][0] = Graphic::fromBitmapFile("not a bitmap");
    // Seeded with a dummy, so the check proves the writer replaces the list rather than adding to
    // it.
    QList<std::pair<int, int>> leftOut{{7, 7}};
    const QString file = dir.filePath("d.qul");
    ASSERT_TRUE(DocumentWriter(d.card, file, letterLayout(), QString(), 100, 0, 0, false, nullptr, &leftOut));
    // Side 1, face 0 was left out; RegionName gives the words for such a pair, and an empty name
    // for a region the layout does not use.
    EXPECT_EQ(leftOut, (QList<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(RegionName(letterLayout(), 1, 0), "Back");
    EXPECT_EQ(RegionName(letterLayout(1), 0, 1), "Inside");
    EXPECT_EQ(RegionName(letterLayout(1), 1, 0), "Cover");
    EXPECT_EQ(RegionName(letterLayout(), 0, 3), "");

    // Read back: the front keeps its picture and text, the back its margins.
    Design e;
    LayoutRecord l;
    QString df;
    int z = 0;
    ASSERT_EQ(DocumentReader(e.card, file, &l, &df, &z, e.handlers), 1);
    EXPECT_EQ(ObjectControls(e.panel).size(), 1);
    EXPECT_FALSE(e.card.Backgrounds[0][0].isEmpty());
    EXPECT_TRUE(e.card.Backgrounds[1][0].isEmpty());
    const QByteArray bytes = testutil::readFile(file);
    // Two blocks: the back is still written, with its margins but no background.
    EXPECT_EQ(le::u32(bytes.constData() + 12), 2u);

    // A good save reports nothing left out.
    d.card.Backgrounds[1][0] = bitmap(Qt::blue);
    ASSERT_TRUE(DocumentWriter(d.card, file, letterLayout(), QString(), 100, 0, 0, false, nullptr, &leftOut));
    EXPECT_TRUE(leftOut.isEmpty());
}

TEST(DesignFile, BackgroundMetafilesAreStoredAsTheirOwnBytes)
{
    // Enhanced metafiles that load, with bytes after their end record or a
    // header that counts other bytes than their records: each is stored up
    // to its end record, the header counting those bytes. One whose header
    // counts the bytes after the end is stored as it was read.
    const QByteArray own = tinyEmf();
    // Rewrites the header's byte count at offset 48 on a copy, since the argument is taken by
    // value.
    const auto counting = [](QByteArray b, uint32_t count) {
        le::put32(b.data() + 48, count);
        return b;
    };
    struct Case {
        const char* what;
        QByteArray loaded;
        QByteArray stored;
    };
    // 108 + 16 = 124: in the last case the header counts everything loaded, so all of it is kept;
    // in the others the stored copy is the own 108 bytes with a count of 108.
    const Case cases[] = {
        {"16 zero bytes after the end", own + QByteArray(16, '\0'), own},
        {"a header counting more bytes than there are", counting(own, 4096), own},
        {"a header counting fewer bytes than the records", counting(own, 96), own},
        {"a header counting the bytes after the end", counting(own + QByteArray(16, '\0'), 124),
         counting(own + QByteArray(16, '\0'), 124)},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath("d.qul");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each loaded form must first be accepted as a metafile, or the case would test nothing.
        ASSERT_TRUE(Metafile::fromBytes(c.loaded));
        Design d;
        d.card.ChangeRegion(-1, -1, 0, 0, 100, d.handlers);
        d.card.CreateTextObject(10, 10);
        d.panel->SetBackImage(Graphic::fromMetafile(c.loaded));
        QList<std::pair<int, int>> leftOut{{7, 7}};
        ASSERT_TRUE(DocumentWriter(d.card, file, letterLayout(), QString(), 100, 0, 0, false, nullptr, &leftOut));
        EXPECT_TRUE(leftOut.isEmpty());

        Design e;
        LayoutRecord l;
        QString df;
        int z = 0;
        ASSERT_EQ(DocumentReader(e.card, file, &l, &df, &z, e.handlers), 1);
        EXPECT_EQ(e.panel->Background().bytes(), c.stored);
        EXPECT_EQ(ObjectControls(e.panel).size(), 1);
        // Saved again, the design is the same file.
        const QByteArray first = testutil::readFile(file);
        // A second save of the design that was read must repeat the first file, so the trimmed
        // form is stable.
        ASSERT_TRUE(DocumentWriter(e.card, file, letterLayout(), QString(), 100, 0, 0, false, nullptr, &leftOut));
        EXPECT_EQ(testutil::readFile(file), first);
    }
}

TEST(DesignFile, ObjectsOfUnknownKindAndEveryLayoutByteAreWrittenBack)
{
    QTemporaryDir dir;
    // A text and a box around a record of a kind the program does not know,
    // with its own data and bytes in every part of its header.
    Design a;
    a.card.ChangeRegion(-1, -1, 0, 0, 100, a.handlers);
    a.card.CreateTextObject(10, 10);
    a.card.CreateBoxObject(50, 60);
    a.card.ChangeRegion(0, 0, -1, -1, 100, a.handlers);
    // Switching to no region stores the shown objects, giving the text and box records as disk
    // bytes.
    const QByteArray known = a.card.Objects[0][0];
    // Byte length of the first record, the text, so the unknown record can be spliced in after it.
    const qsizetype textSize = DiskObjectSpan(known.constData(), known.size());
    QByteArray unknown(kDiskObjectHeaderSize, '\0');
    // A pattern in every header byte, so any byte the writer drops or rebuilds shows in the
    // comparison.
    for (int i = 1; i < kDiskObjectHeaderSize; ++i)
        unknown[i] = char(i * 7 + 3);
    // The kind byte, then left, top, height, width and flags as signed 32-bit values; the data
    // length says 6 bytes follow.
    unknown[0] = 'X';
    le::putI32(unknown.data() + 1, 30);   // left
    le::putI32(unknown.data() + 5, 40);   // top
    le::putI32(unknown.data() + 9, 25);   // height
    le::putI32(unknown.data() + 13, 90);  // width
    le::putI32(unknown.data() + 17, 0);   // flags
    le::putI32(unknown.data() + kDiskObjectDataLengthOffset, 6);
    unknown += QByteArray("\x01\x02\0\x04\xFF\x06", 6);
    // Text, unknown, box: three records, with the unknown one second.
    const QByteArray objects = known.left(textSize) + unknown + known.mid(textSize);

    // The layout's name field holds older bytes after the name's NUL.
    QByteArray layout = letterLayout().encoded();
    // The first 13 bytes of the name field: the name, its NUL, then leftover bytes the reader must
    // ignore and the writer keep.
    layout.replace(0, 13, QByteArray("Avery\0old\0\xE9x\x7F", 13));
    QJsonArray regions;
    regions.append(QJsonObject{{"side", 0}, {"face", 0}, {"count", 3},
                               {"objects", QString::fromLatin1(objects.toHex())}});
    const QJsonObject doc{{"zoom", 100}, {"layout", QString::fromLatin1(layout.toHex())}, {"regions", regions}};
    const QString theirs = dir.filePath("theirs.qul");
    testutil::runPython({testutil::toolsDir() + "/design_file.py", theirs}, QJsonDocument(doc).toJson());

    Design b;
    LayoutRecord l;
    QString df;
    int z = 0;
    ASSERT_EQ(DocumentReader(b.card, theirs, &l, &df, &z, b.handlers), 1);
    // The name ends at its first NUL.
    EXPECT_EQ(l.Name, "Avery");
    const QList<ObjectControl*> shown = ObjectControls(b.panel);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[1]->record()->Kind, 'X');
    // QRect takes width before height, so the stored width 90 and height 25 give 90 by 25.
    EXPECT_EQ(shown[1]->geometry(), QRect(30, 40, 90, 25));
    // A record of unknown kind still gets a control, a TPaintBox, so it can be shown and moved.
    EXPECT_NE(qobject_cast<TPaintBox*>(shown[1]), nullptr);

    // Saved again: the same bytes, layout and unknown record included.
    const QString ours = dir.filePath("ours.qul");
    ASSERT_TRUE(DocumentWriter(b.card, ours, l, df, z, 0, 0, false));
    // The unknown record's header and data and the name field's leftover bytes all survive the
    // save.
    EXPECT_EQ(testutil::readFile(ours).toHex(), testutil::readFile(theirs).toHex());

    // Bounds beyond what the program draws and edits are clamped on screen
    // and written back as read while the object stays where it is.
    {
        // A left beyond the bound, a negative top and height, and a huge width.
        QByteArray far = unknown;
        le::putI32(far.data() + 1, 40000);    // left
        le::putI32(far.data() + 5, -30000);   // top
        le::putI32(far.data() + 9, -25);      // height
        le::putI32(far.data() + 13, 90000);   // width
        QJsonArray farRegions;
        farRegions.append(QJsonObject{{"side", 0}, {"face", 0}, {"count", 1},
                                      {"objects", QString::fromLatin1(far.toHex())}});
        const QString farFile = dir.filePath("far.qul");
        testutil::runPython({testutil::toolsDir() + "/design_file.py", farFile},
                            QJsonDocument(QJsonObject{{"zoom", 150}, {"layout", QString::fromLatin1(layout.toHex())},
                                                      {"regions", farRegions}})
                                .toJson());
        Design c;
        LayoutRecord farLayout;
        QString farData;
        int farZoom = 0;
        ASSERT_EQ(DocumentReader(c.card, farFile, &farLayout, &farData, &farZoom, c.handlers), 1);
        ObjectControl* o = ObjectControls(c.panel).value(0);
        ASSERT_NE(o, nullptr);
        // On screen the left is clamped to kMaxObjectBound, while the writer must still put back
        // the bytes as read.
        EXPECT_EQ(o->record()->Left, kMaxObjectBound);
        const QString again = dir.filePath("far-again.qul");
        ASSERT_TRUE(DocumentWriter(c.card, again, farLayout, farData, farZoom, 0, 0, false));
        EXPECT_EQ(testutil::readFile(again).toHex(), testutil::readFile(farFile).toHex());
        // Moved: its new place is what it has now.
        o->move(30, o->y());
        ASSERT_TRUE(DocumentWriter(c.card, again, farLayout, farData, farZoom, 0, 0, false));
        QByteArray moved = testutil::readFile(farFile);
        le::putI32(moved.data() + kDesignRegionsOffset + kRegionHeaderSize + 16 + 1, 20);
        EXPECT_EQ(testutil::readFile(again).toHex(), moved.toHex());
    }

    // Moved, locked and renamed: only those bytes change.
    shown[1]->record()->Left = 130;
    shown[1]->record()->Flags = ofLocked;
    shown[1]->record()->showAtZoom(100);
    l.Name = "New";
    ASSERT_TRUE(DocumentWriter(b.card, ours, l, df, z, 0, 0, false));
    QByteArray expected = testutil::readFile(theirs);
    // The unknown record starts after the text in the region's object data; its left is at byte 1
    // and its flags at byte 17.
    const qsizetype at = kDesignRegionsOffset + kRegionHeaderSize + 16 + textSize;
    le::putI32(expected.data() + at + 1, 130);
    le::putI32(expected.data() + at + 17, ofLocked);
    // A rename writes the whole 50-byte name field anew, so the leftover bytes go with the old
    // name.
    expected.replace(kDesignLayoutOffset, LayoutRecord::kNameSize, QByteArray("New").leftJustified(50, '\0'));
    EXPECT_EQ(testutil::readFile(ours).toHex(), expected.toHex());
}

// Every reader of a file the user names meets a named pipe, a folder or a
// device under a name it reads, and refuses it at once: none waits on a pipe
// for a writer, none reads a device that never ends.
TEST(SpecialFiles, EveryReaderRefusesWhatIsNotARegularFileAtOnce)
{
    // A reader: the extension it reads, and a call that reads the file and
    // says what is wrong with it ("read" when it was read).
    struct Reader {
        const char* what;
        const char* suffix;
        std::function<QString(const QString&)> read;
    };
    // Counts as read if the open gave a field count, left the reader open or found records;
    // otherwise it returns the reason.
    const auto mergeData = [](const QString& path) {
        MergeDataReader reader;
        QStringList names;
        QString why;
        const int fields = reader.Open(path, names, &why);
        if (fields >= 0 || reader.IsOpen() || reader.RecordCount() != 0)
            return QStringLiteral("read");
        return why;
    };
    // An empty graphic means the file was refused, with the reason in why.
    const auto picture = [](const QString& path) {
        QString why;
        return GraphicLoader(path, false, &why).isEmpty() ? why : QStringLiteral("read");
    };
    // Designs and templates; Marrowby documents.
    const auto design = [](const QString& path) {
        Design d;
        LayoutRecord l;
        QString dataFile, why;
        int zoom = 100;
        DesignWizardData data;
        // .qul goes through the document reader and other suffixes through the template filler; a
        // load error returns its reason, anything else the result number, so an unexpected success
        // shows.
        const int r = path.endsWith(QLatin1String(".qul"))
                          ? DocumentReader(d.card, path, &l, &dataFile, &zoom, d.handlers, &why)
                          : TemplateFiller(d.card, path, &l, &dataFile, &zoom, &data, d.handlers, &why);
        return r == sidLoadError ? why : QStringLiteral("result %1").arg(r);
    };
    const auto marrowby = [](const QString& path) {
        Design d;
        LayoutRecord l;
        QString dataFile, why;
        QMenu menu;
        // Given a menu and two handlers that do nothing; only the result and the reason matter
        // here.
        const int r = SiblingImporter(d.card, path, &l, &dataFile, QStringLiteral(".MRB"), &menu,
                                      [](ObjectControl*, QMouseEvent*) {}, [](TPaintBox*, QPainter&) {}, &why);
        return r == sidImportError ? why : QStringLiteral("result %1").arg(r);
    };
    // Each extension is tried on its own, since a reader may be chosen by suffix.
    const QList<Reader> readers = {
        {"merge data, text", ".csv", mergeData},
        {"merge data, text", ".txt", mergeData},
        {"merge data, own table", ".dat", mergeData},
        {"merge data, dBASE table", ".dbf", mergeData},
        {"picture, bitmap", ".bmp", picture},
        {"picture, PNG", ".png", picture},
        {"picture, metafile", ".wmf", picture},
        {"design", ".qul", design},
        {"template", ".cct", design},
        {"Marrowby document", ".mrb", marrowby},
    };
    const QString notAFile = QStringLiteral("It is not a file but a folder, pipe or device.");
    for (const Reader& r : readers) {
        // A new temporary folder for each reader, so one reader's special files do not meet
        // another's.
        QTemporaryDir dir;
        for (const testutil::SpecialFile& f : testutil::makeSpecialFiles(dir.path(), QLatin1String(r.suffix))) {
            QString why;
            // Fails if the read is still waiting on a pipe that has no writer.
            EXPECT_TRUE(testutil::endsWithoutPipeWriter(f.path, [&] { why = r.read(f.path); }))
                << r.what << " (" << r.suffix << ") waited on " << f.kind;
            EXPECT_EQ(why, notAFile) << r.what << " (" << r.suffix << "), " << f.kind;
        }
    }
}
