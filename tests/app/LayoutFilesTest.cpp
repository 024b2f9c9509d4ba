// Layout files, the list conventions of layout names, the opposite
// orientation and the sheet preview of the layouts dialog.
#include "Layouts.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// Rows grows with seed, so records built from the same name still differ; every other field is
// fixed.
LayoutRecord sample(const QByteArray& name, int seed = 0)
{
    LayoutRecord l;
    l.Name = name;
    l.Rows = 10 + seed;
    l.Columns = 3;
    l.Width = 263;
    l.Height = 100;
    l.TopMargin = 50;
    l.LeftMargin = 19;
    l.ColumnSpace = 12;
    l.RowSpace = 0;
    l.PaperType = 0;
    return l;
}

// Raw records in order, the form WriteLayoutFile takes and ReadLayoutFile returns.
QList<QByteArray> encodedAll(const QList<LayoutRecord>& layouts)
{
    QList<QByteArray> out;
    for (const LayoutRecord& l : layouts)
        out << l.encoded();
    return out;
}

} // namespace

TEST(LayoutFiles, RoundTripKeepsEveryByteAndTheOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Group.LYT"));
    QList<QByteArray> records = encodedAll({sample("First"), sample("Second<>note", 1), sample("=====", 2)});
    // Bytes no field reads (after the name's end, reserved areas) survive too.
    records[1][45] = 'x';
    records[1][85] = '\x7f';
    records[1][121] = '\x01';
    WriteLayoutFile(path, records);
    // The file is the records back to back, with no header or padding.
    EXPECT_EQ(QFileInfo(path).size(), 3 * LayoutRecord::kSize);
    EXPECT_EQ(ReadLayoutFile(path), records);

    // An empty group is an empty file.
    WriteLayoutFile(path, {});
    // Writing an empty list still creates the file, with zero bytes, and reading it gives an empty
    // list rather than throwing.
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_TRUE(ReadLayoutFile(path).isEmpty());
}

TEST(LayoutFiles, TrailingPartialRecordIsIgnoredAndDroppedOnRewrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Partial.LYT"));
    const QList<QByteArray> whole = encodedAll({sample("One"), sample("Two", 1)});
    testutil::writeFile(path, whole[0] + whole[1] + QByteArray(1, 'Z')); // 245 bytes
    // Reading takes whole 122-byte records only: 245 bytes give two records and the last byte is
    // skipped.
    const QList<QByteArray> read = ReadLayoutFile(path);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read, whole);
    WriteLayoutFile(path, read);
    // Only the two whole records are written back, so the stray byte is gone.
    EXPECT_EQ(QFileInfo(path).size(), 244);

    // Shorter than one record: no layouts.
    testutil::writeFile(path, QByteArray(121, 'a'));
    EXPECT_TRUE(ReadLayoutFile(path).isEmpty());
}

TEST(LayoutFiles, MissingOrUnwritableFilesThrow)
{
    QTemporaryDir dir;
    // A missing file on read and a missing folder on write both raise ELayoutFileError rather than
    // giving an empty result.
    EXPECT_THROW(ReadLayoutFile(dir.filePath(QStringLiteral("None.LYT"))), ELayoutFileError);
    EXPECT_THROW(WriteLayoutFile(dir.filePath(QStringLiteral("no/such/folder/G.LYT")), {sample("x").encoded()}),
                 ELayoutFileError);
}

TEST(LayoutFiles, FailedWriteLeavesThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Keep.LYT"));
    const QList<QByteArray> before = encodedAll({sample("Old one"), sample("Old two", 1)});
    WriteLayoutFile(path, before);

    // Limit the size of files this process may write, so writing a bigger
    // group fails part way through.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, passing the size limit makes the write fail with an error instead of
    // ending the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Room for three records, 366 bytes, while the new group needs 40 records.
    small.rlim_cur = 3 * LayoutRecord::kSize;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QList<QByteArray> bigger;
    for (int i = 0; i < 40; ++i)
        bigger << sample("New", i).encoded();
    EXPECT_THROW(WriteLayoutFile(path, bigger), ELayoutFileError);
    // The limit and the handler are restored before the checks, so later reads and other tests are
    // not bound by them.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // The old two records still read back and the folder holds no other file, so a failed write
    // leaves neither a cut-short group nor a stray file beside it.
    EXPECT_EQ(ReadLayoutFile(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Keep.LYT")});
}

TEST(LayoutFiles, GroupsAreTheLayoutFilesOfTheFolderSorted)
{
    QTemporaryDir dir;
    for (const char* name : {"Letter Labels.LYT", "a4 Cards.LYT", "Business.LYT", "notes.txt", "Old.LYT.bak"})
        testutil::writeFile(dir.filePath(QString::fromLatin1(name)), {});
    QDir(dir.path()).mkdir(QStringLiteral("Folder.LYT"));
    // Only files ending in .LYT count: the text file, the backup whose name only contains .LYT,
    // and the folder named Folder.LYT are left out. Names lose the extension and sort without
    // regard to case, so a4 Cards comes before Business.
    EXPECT_EQ(LayoutGroups(dir.path()),
              (QStringList{QStringLiteral("a4 Cards"), QStringLiteral("Business"), QStringLiteral("Letter Labels")}));
    // The path is the folder joined with the group name plus .LYT.
    EXPECT_EQ(LayoutGroupPath(dir.path(), QStringLiteral("Business")), dir.filePath(QStringLiteral("Business.LYT")));

    QTemporaryDir empty;
    // A folder with no layout files gives an empty list.
    EXPECT_TRUE(LayoutGroups(empty.path()).isEmpty());
}

TEST(LayoutNames, ListTextNotesAndSeparators)
{
    struct Case {
        QByteArray name;
        QString text;
        QString notes;
        bool layout;
    };
    // The text before the first <> is listed and the rest, including any later <>, is the note.
    // Five or more dots make a spacer with no text, while four dots are an ordinary layout. A name
    // starting with five = or five - keeps its listed text but is not a layout, though four - is.
    // Empty text is never a layout. Name bytes are read as Windows-1252, so 0x80 becomes the euro
    // sign.
    const Case cases[] = {
        {"Avery 5160", QStringLiteral("Avery 5160"), QString(), true},
        {"Title<>Remark", QStringLiteral("Title"), QStringLiteral("Remark"), true},
        {"A<>B<>C", QStringLiteral("A"), QStringLiteral("B<>C"), true},
        {"<>Only a note", QString(), QStringLiteral("Only a note"), false},
        {".....", QString(), QString(), false},
        {"......more", QString(), QString(), false},
        {"....", QStringLiteral("...."), QString(), true},
        {"===== Avery =====", QStringLiteral("===== Avery ====="), QString(), false},
        {"----- Cards<>note", QStringLiteral("----- Cards"), QStringLiteral("note"), false},
        {"----", QStringLiteral("----"), QString(), true},
        {"", QString(), QString(), false},
        {"Caf\xe9 \x80<>\xbd in", QStringLiteral("Caf\u00e9 \u20ac"), QStringLiteral("\u00bd in"), true},
    };
    for (const Case& c : cases) {
        LayoutRecord l;
        l.Name = c.name;
        EXPECT_EQ(LayoutListText(l), c.text) << c.name.constData();
        EXPECT_EQ(LayoutNotes(l), c.notes) << c.name.constData();
        // IsLayoutText judges the listed text, so a name that is only a note lists nothing and
        // counts as no layout.
        EXPECT_EQ(IsLayoutText(LayoutListText(l)), c.layout) << c.name.constData();
    }
}

TEST(TransposeLayout, SwapsTheFigureAndTheTypesAndIsItsOwnInverse)
{
    LayoutRecord l = sample("Card");
    l.Rows = 2;
    l.Columns = 5;
    l.Width = 350;
    l.Height = 200;
    l.TopMargin = 11;
    l.LeftMargin = 22;
    l.ColumnSpace = 33;
    l.RowSpace = 44;
    l.BackPrintable = 1;
    l.PaperType = 4;
    l.TemplateKind = 3;
    l.Units = 1;
    l.Reserved1[0] = 'r';
    l.Reserved2[5] = 's';
    l.Reserved3[1] = 't';

    LayoutRecord t = l;
    // The eight shape fields swap in pairs: rows with columns, width with height, top with left
    // margin, column with row space.
    TransposeLayout(t);
    EXPECT_EQ(t.Rows, 5);
    EXPECT_EQ(t.Columns, 2);
    EXPECT_EQ(t.Width, 200);
    EXPECT_EQ(t.Height, 350);
    EXPECT_EQ(t.TopMargin, 22);
    EXPECT_EQ(t.LeftMargin, 11);
    EXPECT_EQ(t.ColumnSpace, 44);
    EXPECT_EQ(t.RowSpace, 33);
    // Everything else as it was.
    LayoutRecord rest = t;
    rest.Rows = l.Rows, rest.Columns = l.Columns, rest.Width = l.Width, rest.Height = l.Height;
    rest.TopMargin = l.TopMargin, rest.LeftMargin = l.LeftMargin, rest.ColumnSpace = l.ColumnSpace,
    rest.RowSpace = l.RowSpace;
    // Copying the eight swapped fields back must give l exactly, so reserved bytes, paper, units
    // and every other field are untouched.
    EXPECT_EQ(rest, l);

    // Region and stock types: (before, after).
    const std::pair<int, int> regions[] = {{0, 0}, {1, 2}, {2, 1}, {3, 4}, {4, 3}, {5, 5}, {255, 255}};
    // Only stock types 1 and 2 trade places.
    const std::pair<int, int> stocks[] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {9, 9}};
    for (auto [before, after] : regions) {
        LayoutRecord r = l;
        r.RegionType = uint8_t(before);
        TransposeLayout(r);
        EXPECT_EQ(r.RegionType, after) << before;
        TransposeLayout(r);
        // A second transpose restores the whole record.
        EXPECT_EQ(r, [&] { LayoutRecord o = l; o.RegionType = uint8_t(before); return o; }());
    }
    for (auto [before, after] : stocks) {
        LayoutRecord r = l;
        r.StockType = uint8_t(before);
        TransposeLayout(r);
        EXPECT_EQ(r.StockType, after) << before;
        TransposeLayout(r);
        EXPECT_EQ(r.StockType, before);
    }
}

TEST(LayoutPreview, PortraitSheetWithElementsAndSizeText)
{
    // Letter: 850 x 1100 -> 141 x 183 preview pixels in a 201 x 233 box.
    LayoutRecord l = sample("Address");
    // In these figures one preview pixel stands for six hundredths of an inch, as the 12 / 6
    // column step below shows.
    const LayoutPreview p = ComputeLayoutPreview(l, false, QSize(201, 233));
    EXPECT_FALSE(p.Landscape);
    // The sheet rectangle is one pixel larger each way than the 141 x 183 figure, and elements
    // begin one pixel inside it, as the + 1 terms below show.
    EXPECT_EQ(p.Sheet, QRect(30, 25, 142, 184));
    EXPECT_EQ(p.SizeText, QStringLiteral("2.63 x 1.00 in"));
    EXPECT_EQ(p.Notes, QString());
    // 10 rows of 3 columns.
    ASSERT_EQ(p.Elements.size(), 30);
    // Element 263 x 100 -> 44 x 17 pixels; top 50 -> 8, left 19 -> 3.
    EXPECT_EQ(p.Elements[0], QRect(30 + 3 + 1, 25 + 8 + 1, 44, 17));
    // Column step 12 / 6 + 44 = 46, row step 0 + 17.
    EXPECT_EQ(p.Elements[1].topLeft(), QPoint(34 + 46, 34));
    EXPECT_EQ(p.Elements[3].topLeft(), QPoint(34, 34 + 17));
}

TEST(LayoutPreview, WideLayoutsAreShownOnATurnedSheet)
{
    struct Case {
        int columns, width, left, space;
        bool opposite;
        bool landscape;
    };
    // 3 columns using 1000/100 inch on Letter are landscape; turned back
    // with the opposite orientation.
    const Case cases[] = {
        {3, 320, 20, 10, false, true},
        {3, 320, 20, 10, true, false},
        {3, 250, 50, 25, false, false},
        {3, 250, 50, 25, true, true},
    };
    for (const Case& c : cases) {
        LayoutRecord l = sample("Wide");
        l.Columns = c.columns;
        l.Width = c.width;
        l.LeftMargin = c.left;
        l.ColumnSpace = c.space;
        l.Rows = 2;
        const LayoutPreview p = ComputeLayoutPreview(l, c.opposite, QSize(201, 233));
        // A row is 3 columns plus 2 column spaces plus the left margin. 960 + 20 + 20 = 1000
        // passes Letter's 850 and turns the sheet, while 750 + 50 + 50 = 850 just fits. The
        // opposite orientation flips either answer.
        EXPECT_EQ(p.Landscape, c.landscape) << c.width << c.opposite;
        // A turned sheet swaps the 142 x 184 rectangle.
        EXPECT_EQ(p.Sheet.size(), c.landscape ? QSize(184, 142) : QSize(142, 184)) << c.width << c.opposite;
    }
}

TEST(LayoutPreview, MillimetreLayoutsAndOppositeOrientation)
{
    LayoutRecord l = sample("A4<>Two per sheet");
    l.Units = 1;
    l.PaperType = 4;
    l.Rows = 2;
    l.Columns = 1;
    l.Width = 21000;
    l.Height = 14850;
    l.TopMargin = 0;
    l.LeftMargin = 0;
    l.ColumnSpace = 0;
    l.RowSpace = 0;
    LayoutPreview p = ComputeLayoutPreview(l, false, QSize(201, 233));
    // Metric sizes are shown in millimetres from hundredths, so 21000 reads 210.00 mm.
    EXPECT_EQ(p.SizeText, QStringLiteral("210.00 x 148.50 mm"));
    EXPECT_EQ(p.Notes, QStringLiteral("Two per sheet"));
    // 21000 mm/100 -> 826 -> 138 pixels; 14850 -> 584 -> 97 pixels.
    ASSERT_EQ(p.Elements.size(), 2);
    EXPECT_EQ(p.Elements[0].size(), QSize(138, 97));
    // The two rows stack down the sheet, one element height apart since RowSpace is 0.
    EXPECT_EQ(p.Elements[1].top() - p.Elements[0].top(), 97);

    // The opposite orientation transposes the layout before drawing: the size text swaps, elements
    // turn and stack across.
    p = ComputeLayoutPreview(l, true, QSize(201, 233));
    EXPECT_TRUE(p.Landscape);
    EXPECT_EQ(p.SizeText, QStringLiteral("148.50 x 210.00 mm"));
    ASSERT_EQ(p.Elements.size(), 2);
    EXPECT_EQ(p.Elements[0].size(), QSize(97, 138));
    EXPECT_EQ(p.Elements[1].left() - p.Elements[0].left(), 97);
}

TEST(LayoutPreview, DamagedRecordsStayBounded)
{
    LayoutRecord l = sample("Damaged");
    l.Rows = INT32_MAX;
    l.Columns = INT32_MAX;
    l.Width = 1;
    l.Height = 1;
    l.PaperType = 200; // unknown: Letter
    const LayoutPreview p = ComputeLayoutPreview(l, false, QSize(201, 233));
    // Huge row and column counts do not make the element list grow without bound.
    EXPECT_LE(p.Elements.size(), 236 * 236);

    l.Width = INT32_MAX;
    l.Height = INT32_MIN;
    l.ColumnSpace = INT32_MIN;
    l.Units = 1;
    const LayoutPreview q = ComputeLayoutPreview(l, true, QSize(201, 233));
    // With the size fields at their extremes, every element produced still overlaps the 201 x 233
    // box.
    for (const QRect& e : q.Elements)
        EXPECT_TRUE(e.intersects(QRect(0, 0, 201, 233)));
}

TEST(LayoutPreview, HugeMetricRowsAreWiderThanAnyPaper)
{
    // Millimetre rows whose width in 1/100 mm passes the 64-bit range when
    // multiplied for the conversion to 1/100 inch: the row is still far
    // wider than the paper, so the sheet is shown turned.
    struct Case {
        int32_t columns, width, columnSpace, leftMargin;
        bool landscape;
    };
    const Case cases[] = {
        {INT32_MAX, 1000000000, 0, 0, true},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, true},
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, true},
        {INT32_MAX, INT32_MIN, 0, INT32_MIN, false},
        {2, 9910, 250, 470, false}, // an ordinary A4 sheet
    };
    // The last case is 2 x 9910 + 250 + 470 = 20540, 205.4 mm or about 809 hundredths of an inch,
    // narrower than Letter's 850, so it stays upright.
    for (const Case& c : cases) {
        LayoutRecord l = sample("Huge metric");
        l.Units = 1;
        l.Columns = c.columns;
        l.Width = c.width;
        l.ColumnSpace = c.columnSpace;
        l.LeftMargin = c.leftMargin;
        // Despite the overflow, Landscape follows the row's true size: huge positive totals turn
        // the sheet, a hugely negative total does not, and the opposite flag always inverts the
        // answer.
        EXPECT_EQ(ComputeLayoutPreview(l, false, QSize(201, 233)).Landscape, c.landscape) << c.columns << " x " << c.width;
        EXPECT_EQ(ComputeLayoutPreview(l, true, QSize(201, 233)).Landscape, !c.landscape) << c.columns << " x " << c.width;
    }
}
