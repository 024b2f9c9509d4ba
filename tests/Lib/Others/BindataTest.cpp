// The program's own table format: byte layouts checked against an encoder
// written here from the format's tables, round trips, free-list reuse,
// refusals, passwords and whole-table operations.
#include "Bindata.h"
#include "FormatSettingsScope.h"
#include "Prompter.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

using testutil::readFile;
using testutil::writeFile;

namespace {

// --- An independent encoder of the file format -----------------------------

void put32(QByteArray& b, uint32_t v)
{
    // Little-endian, lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// One field descriptor as the file stores it. `width` is the bytes the field takes in a record,
// and `size` is a string's declared length (0 for other types).
struct Desc {
    const char* name;
    uint8_t type;
    uint32_t width;
    uint32_t size;
};

// Builds the 48-byte header: magic, version, 16 check bytes, then field count, record size, live
// and deleted counts, free-list head and data offset, 4 bytes each. The defaults are what
// CreateTable writes.
QByteArray header(uint32_t fields, uint32_t recSize, uint32_t live, uint32_t deleted, int32_t head,
                  int32_t dataOffset, char check = 23, int32_t version = 100, uint32_t magic = 11699)
{
    QByteArray b;
    put32(b, magic);
    put32(b, uint32_t(version));
    b.append(QByteArray(16, check));
    put32(b, fields);
    put32(b, recSize);
    put32(b, live);
    put32(b, deleted);
    put32(b, uint32_t(head));
    put32(b, uint32_t(dataOffset));
    return b;
}

// 28 name bytes padded with NULs, one type byte, then width, size and precision: 41 bytes in all.
// The name must fit in 28 bytes.
QByteArray descriptor(const Desc& d, uint32_t precision = 0)
{
    QByteArray b(28, '\0');
    std::memcpy(b.data(), d.name, std::strlen(d.name));
    b.append(char(d.type));
    put32(b, d.width);
    put32(b, d.size);
    put32(b, precision);
    return b;
}

// FNAME string 50 + AGE integer: the record is 8 + 54 + 4 = 66 bytes.
QByteArray personRecord(uint32_t link, const QByteArray& name, int32_t age)
{
    // The first word is the free-list link and the second is always zero. The 54-byte FNAME slot
    // holds the name with zeros after it.
    QByteArray r;
    put32(r, link);
    put32(r, 0);
    QByteArray s(54, '\0');
    std::memcpy(s.data(), name.constData(), size_t(name.size()));
    r += s;
    put32(r, uint32_t(age));
    return r;
}

// The data offset 130 is 48 + 2 × 41. The check block is written as zeros, so tests zero the
// file's check bytes before comparing with it.
QByteArray personTable(const QList<QByteArray>& records, uint32_t live, uint32_t deleted, int32_t head)
{
    return header(2, 66, live, deleted, head, 130, 0) + descriptor({"FNAME", 1, 54, 50})
        + descriptor({"AGE", 3, 4, 0}) + records.join();
}

// Every test gets a fresh temporary folder, removed when the test ends.
class BinaryTable : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Without an argument, every test works on the same file name within its own folder.
    QString path(const QString& name = QStringLiteral("people.dat")) const { return dir.filePath(name); }

    static void definePeople(TBinaryDataSet& ds)
    {
        ds.FieldDefs = {{QStringLiteral("FNAME"), TFieldType::ftString, 50},
                        {QStringLiteral("AGE"), TFieldType::ftInteger, 0}};
    }
    // A new table with `n` people "P0".."Pn-1", ages 20, 21, ...
    void makePeople(int n)
    {
        // Creates and opens the table on a separate dataset. The appends land in the file before
        // the function returns and the dataset is destroyed.
        TBinaryDataSet ds;
        ds.SetTableName(path());
        definePeople(ds);
        ds.CreateTable();
        ds.Open();
        for (int i = 0; i < n; ++i)
            ds.AppendRecord({QStringLiteral("P%1").arg(i), 20 + i});
    }
    // Walks with First and Next, so it moves the cursor and leaves the dataset at Eof.
    static QStringList names(TBinaryDataSet& ds)
    {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldAsString(0);
        return out;
    }
    // Only EBinaryDataSetError is caught. Any other exception propagates and fails the test, and
    // "(no error)" marks a call that did not throw.
    template <typename F>
    static std::string errorOf(F&& f)
    {
        try {
            f();
        } catch (const EBinaryDataSetError& e) {
            return e.what();
        }
        return "(no error)";
    }
};

} // namespace

// CreateTable writes the header and descriptors but leaves the dataset closed. A new table has no
// records and a free-list head of -1.
TEST_F(BinaryTable, CreateWritesHeaderAndDescriptorsAsLaidOut)
{
    TBinaryDataSet ds;
    ds.SetTableName(path());
    definePeople(ds);
    ds.CreateTable();
    EXPECT_FALSE(ds.Active());
    const QByteArray expected = header(2, 66, 0, 0, -1, 130) + descriptor({"FNAME", 1, 54, 50})
        + descriptor({"AGE", 3, 4, 0});
    EXPECT_EQ(readFile(path()).toHex().toStdString(), expected.toHex().toStdString());
}

// Deleting record number 4 (index 3) sets its link to 0xFFFFFFFF, since it is the only free slot.
// Live becomes 4, deleted 1, and the head 4 is the record number, not the index. The deleted
// record's field bytes stay as they were.
TEST_F(BinaryTable, AppendDeleteReuseMatchTheLayout)
{
    makePeople(5);
    // Five appended records, links 0.
    QList<QByteArray> recs;
    for (int i = 0; i < 5; ++i)
        recs << personRecord(0, "P" + QByteArray::number(i), 20 + i);
    // The new table's check block (23s) turns to zeros only when a password is
    // chosen; no crypt event is set, so it stays as created.
    QByteArray file = readFile(path());
    // The check block must still hold the 23s written at creation before it is zeroed for
    // comparison.
    EXPECT_EQ(file.mid(8, 16), QByteArray(16, char(23)));
    file.replace(8, 16, QByteArray(16, '\0'));
    EXPECT_EQ(file.toHex().toStdString(), personTable(recs, 5, 0, -1).toHex().toStdString());

    {
        TBinaryDataSet ds;
        ds.SetTableName(path());
        ds.Open();
        // Record numbers are 1-based, so 4 selects the fourth slot.
        ds.SetRecNo(4); // index 3
        ASSERT_EQ(ds.FieldAsString(0), QStringLiteral("P3"));
        ds.Delete();
    }
    recs[3] = personRecord(0xFFFFFFFF, "P3", 23);
    file = readFile(path());
    file.replace(8, 16, QByteArray(16, '\0'));
    EXPECT_EQ(file.toHex().toStdString(), personTable(recs, 4, 1, 4).toHex().toStdString());

    {
        TBinaryDataSet ds;
        ds.SetTableName(path());
        ds.Open();
        ds.Insert();
        ds.SetFieldValue(QStringLiteral("FNAME"), QStringLiteral("New"));
        ds.SetFieldValue(QStringLiteral("AGE"), 99);
        ds.Post();
        // Insert takes the free-list head, so the new row lands in slot 4. Its link returns to 0
        // and the header goes back to 5 live, 0 deleted, head -1.
        EXPECT_EQ(ds.RecNo(), 4); // written where P3 was
    }
    recs[3] = personRecord(0, "New", 99);
    file = readFile(path());
    file.replace(8, 16, QByteArray(16, '\0'));
    EXPECT_EQ(file.toHex().toStdString(), personTable(recs, 5, 0, -1).toHex().toStdString());
}

// The free slot left by P0 is skipped by AppendRecord, which grows the file to a fourth slot.
// InsertRecord then fills slot 0, so "Inserted" comes first. The file ends at 130 + 4 × 66 = 394
// bytes.
TEST_F(BinaryTable, AppendRecordAlwaysWritesAtTheEnd)
{
    makePeople(3);
    TBinaryDataSet ds;
    ds.SetTableName(path());
    ds.Open();
    ds.Delete(); // P0, index 0 becomes the free-list head
    ds.AppendRecord({QStringLiteral("Appended"), 1});
    ds.InsertRecord({QStringLiteral("Inserted"), 2});
    EXPECT_EQ(names(ds), (QStringList{QStringLiteral("Inserted"), QStringLiteral("P1"), QStringLiteral("P2"),
                                      QStringLiteral("Appended")}));
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(readFile(path()).size(), 130 + 4 * 66);
}

// With ten fields the data starts at 48 + 10 × 41 = 458. A record is 8 header bytes plus 9 + 2 + 4
// + 2 + 2 + 8 + 8 + 4 + 4 + 8 = 51 field bytes. A 5-character string takes 9 bytes.
TEST_F(BinaryTable, EveryFieldTypeRoundTripsInItsNativeLayout)
{
    TBinaryDataSet ds;
    ds.SetTableName(path());
    ds.FieldDefs = {{"S", TFieldType::ftString, 5},       {"SI", TFieldType::ftSmallint},
                    {"I", TFieldType::ftInteger},         {"W", TFieldType::ftWord},
                    {"B", TFieldType::ftBoolean},         {"F", TFieldType::ftFloat},
                    {"C", TFieldType::ftCurrency},        {"D", TFieldType::ftDate},
                    {"T", TFieldType::ftTime},            {"DT", TFieldType::ftDateTime}};
    ds.CreateTable();
    ds.Open();
    const QDateTime when(QDate(2000, 1, 1), QTime(12, 0, 0, 500), Qt::UTC);
    ds.AppendRecord({QStringLiteral("Zoë"), -2, -70000, 65535, true, 2.5, 1234.5678, QDate(2000, 1, 1),
                     QTime(1, 2, 3, 4), when});
    ds.Close();

    // Record at 48 + 10 * 41: 8-byte header, then the fields.
    const QByteArray file = readFile(path());
    ASSERT_EQ(file.size(), 458 + 8 + 9 + 2 + 4 + 2 + 2 + 8 + 8 + 4 + 4 + 8);
    const char* r = file.constData() + 458 + 8;
    EXPECT_EQ(QByteArray(r, 4), QByteArray("Zo\xEB\0", 4)); // Windows-1252 text and its NUL
    r += 9;
    // -2 as a little-endian 16-bit value is fe ff.
    EXPECT_EQ(QByteArray(r, 2).toHex(), "feff");
    r += 2;
    // -70000 is 0xFFFEEE90, stored lowest byte first as 90 ee fe ff.
    EXPECT_EQ(QByteArray(r, 4).toHex(), "90eefeff");
    r += 4;
    EXPECT_EQ(QByteArray(r, 2).toHex(), "ffff");
    r += 2;
    // True is stored as the 16-bit value 1.
    EXPECT_EQ(QByteArray(r, 2).toHex(), "0100");
    r += 2;
    double f;
    std::memcpy(&f, r, 8);
    EXPECT_EQ(f, 2.5);
    // Steps over the float and the 8-byte currency field together.
    r += 16;
    int32_t day;
    std::memcpy(&day, r, 4);
    EXPECT_EQ(day, 730120); // 1 January 2000, 1 January of year 1 being day 1
    r += 4;
    int32_t ms;
    std::memcpy(&ms, r, 4);
    // 1 h 2 min 3 s 4 ms is 3600000 + 120000 + 3000 + 4 = 3723004 milliseconds.
    EXPECT_EQ(ms, 3723004);
    r += 4;
    double dt;
    std::memcpy(&dt, r, 8);
    // A date-time is its day number in milliseconds plus the time of day. 12:00:00.500 is 43200500
    // ms.
    EXPECT_EQ(dt, 730120.0 * 86400000.0 + 43200500.0);

    TBinaryDataSet back;
    back.SetTableName(path());
    back.SetReadOnly(true);
    back.Open();
    ASSERT_EQ(back.RecordCount(), 1);
    EXPECT_EQ(back.FieldAsString(0), QStringLiteral("Zoë"));
    EXPECT_EQ(back.FieldValue(1).toInt(), -2);
    EXPECT_EQ(back.FieldValue(2).toInt(), -70000);
    EXPECT_EQ(back.FieldValue(3).toInt(), 65535);
    // A boolean reads back as the text "True".
    EXPECT_EQ(back.FieldAsString(4), QStringLiteral("True"));
    EXPECT_EQ(back.FieldValue(5).toDouble(), 2.5);
    EXPECT_EQ(back.FieldValue(6).toDouble(), 1234.5678);
    EXPECT_EQ(back.FieldValue(7).toDate(), QDate(2000, 1, 1));
    EXPECT_EQ(back.FieldValue(8).toTime(), QTime(1, 2, 3, 4));
    EXPECT_EQ(back.FieldValue(9).toDateTime(), when);
}

TEST_F(BinaryTable, TextOfValuesFollowsTheFormatSettings)
{
    TBinaryDataSet ds;
    ds.SetTableName(path());
    ds.FieldDefs = {{"F", TFieldType::ftFloat}, {"D", TFieldType::ftDate}, {"DT", TFieldType::ftDateTime},
                    {"N", TFieldType::ftInteger}};
    ds.CreateTable();
    ds.Open();
    ds.AppendRecord({12.5, QDate(2000, 12, 31), QDateTime(QDate(2000, 12, 31), QTime(0, 0), Qt::UTC), 7});
    ds.AppendRecord({1e-7, QDate(2001, 2, 3), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC), -1});
    // Set after the rows are written, so only the text produced from here on uses the comma
    // separator and day-first date format.
    const FormatSettingsScope format(QLatin1Char(','), QStringLiteral("dd.MM.yyyy"));
    ds.First();
    EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("12,5"));
    EXPECT_EQ(ds.FieldAsString(1), QStringLiteral("31.12.2000"));
    EXPECT_EQ(ds.FieldAsString(2), QStringLiteral("31.12.2000")); // midnight shows no time
    ds.Next();
    // A small float shows in exponent form, with no comma needed.
    EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("1E-7"));
    EXPECT_EQ(ds.FieldAsString(2), QStringLiteral("03.02.2001 04:05:06"));
    EXPECT_EQ(ds.FieldAsString(3), QStringLiteral("-1"));
}

// Deleting record numbers 1, 3 and 6 removes P0, P2 and P5, leaving P1, P3 and P4 as record
// numbers 2, 4 and 5.
TEST_F(BinaryTable, NavigationSkipsDeletedRecords)
{
    makePeople(6);
    TBinaryDataSet ds;
    ds.SetTableName(path());
    ds.Open();
    for (int recNo : {1, 3, 6}) {
        ds.SetRecNo(recNo);
        ds.Delete();
    }
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(names(ds), (QStringList{QStringLiteral("P1"), QStringLiteral("P3"), QStringLiteral("P4")}));

    ds.Last();
    EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("P4"));
    ds.Prior();
    EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("P3"));
    ds.Prior();
    // The third Prior has no live record before P1. It sets Bof and stays on P1.
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("P1"));
    EXPECT_EQ(ds.RecNo(), 2);

    // Record numbers count every record; deleted ones cannot be selected.
    ds.SetRecNo(5);
    EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("P4"));
    // Record number 4 is P3, already deleted, so the cursor stays on P4. Number 99 is out of range
    // and is ignored as well.
    ds.SetRecNo(3); // deleted: ignored
    EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("P4"));
    ds.SetRecNo(1); // deleted: ignored
    ds.SetRecNo(99);
    EXPECT_EQ(ds.RecNo(), 5);

    const qint64 mark = ds.Bookmark();
    ds.First();
    ds.GotoBookmark(mark);
    EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("P4"));
    EXPECT_EQ(errorOf([&] { ds.GotoBookmark(6); }), "Bookmark 6 not found");
    EXPECT_THROW(ds.GotoBookmark(0), EDatabaseError); // a deleted record

    // The ordinal counts live records from 0 and is clamped: -5 lands on the first live record and
    // 50 on the last.
    for (auto [ordinal, name] : {std::pair{-5, "P1"}, {0, "P1"}, {1, "P3"}, {2, "P4"}, {50, "P4"}}) {
        ds.MoveToOrdinal(ordinal);
        EXPECT_EQ(ds.FieldAsString(0), QLatin1String(name)) << ordinal;
    }
    // Deleting every record leaves an empty dataset.
    for (int i = 0; i < 3; ++i) {
        ds.First();
        ds.Delete();
    }
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Eof() && ds.Bof());
    EXPECT_FALSE(ds.FieldValue(0).isValid());
}

// Each case is written, opened read-only and must fail with an error that starts with its message,
// leaving the dataset closed. "One byte short" holds 130 + 65 = 195 bytes where 196 are needed.
TEST_F(BinaryTable, OpeningRefusesBadFiles)
{
    const QByteArray descs = descriptor({"FNAME", 1, 54, 50}) + descriptor({"AGE", 3, 4, 0});
    const QByteArray rec = personRecord(0, "A", 1);
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* message; // prefix of the error
    };
    // Record size 12 is 8 header bytes plus one 4-byte field, and offset 89 is 48 + 41. Type 8 is
    // not accepted. Type 6 with width 4 is too narrow for its value. A string of size 10 cannot
    // fit in width 4.
    const Case cases[] = {
        {"wrong magic", header(2, 66, 0, 0, -1, 130, 0, 100, 11698) + descs, "Invalid file type."},
        {"version 101", header(2, 66, 0, 0, -1, 130, 0, 101) + descs, "Invalid file version."},
        {"no fields", header(0, 8, 0, 0, -1, 48, 0), "Invalid number of fields."},
        {"record size differs", header(2, 70, 1, 0, -1, 130, 0) + descs + rec, "Open: File record size mismatch."},
        {"one byte short", header(2, 66, 1, 0, -1, 130, 0) + descs + rec.left(65),
         "Open: Invalid record size.\rStartData   : 130\rfRecordCount: 1\rfRecordSize : 66\rfStream.SIze: 195"},
        {"counts overflow 32 bits", header(2, 66, 0xFFFFFFFF, 0xFFFFFFFF, -1, 130, 0) + descs + rec,
         "Open: Invalid record size."},
        {"data inside the descriptors", header(2, 66, 1, 0, -1, 100, 0) + descs + rec.left(36),
         "Open: Invalid record size."},
        {"descriptors cut off", header(2, 66, 0, 0, -1, 130, 0) + descs.left(60), "Invalid file"},
        {"huge field count", header(0x7FFFFFFF, 66, 0, 0, -1, 130, 0) + descs, "Invalid file"},
        {"unknown field type", header(1, 12, 0, 0, -1, 89, 0) + descriptor({"X", 8, 4, 0}),
         "InitFieldsDefs: Unsupported field type"},
        {"field narrower than its value", header(1, 12, 0, 0, -1, 89, 0) + descriptor({"X", 6, 4, 0}),
         "Invalid file"},
        {"string longer than its width", header(1, 12, 0, 0, -1, 89, 0) + descriptor({"X", 1, 4, 10}),
         "Invalid file"},
        {"header cut off", header(2, 66, 0, 0, -1, 130, 0).left(30), "Invalid file"},
        {"empty file", QByteArray(), "Invalid file type."},
    };
    // rfind with position 0 returns 0 only when the error starts with the expected text.
    for (const Case& c : cases) {
        writeFile(path(), c.bytes);
        TBinaryDataSet ds;
        ds.SetTableName(path());
        ds.SetReadOnly(true);
        const std::string err = errorOf([&] { ds.Open(); });
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << c.what << ": " << err;
        EXPECT_FALSE(ds.Active()) << c.what;
    }
    TBinaryDataSet missing;
    missing.SetTableName(dir.filePath(QStringLiteral("none.dat")));
    EXPECT_EQ(errorOf([&] { missing.Open(); }), "Table file not found.");
}

// A record size of 999 would be refused with one record present, but with zero records no size is
// checked.
TEST_F(BinaryTable, EmptyTableOpensWhateverItsHeaderRecordSize)
{
    writeFile(path(), header(2, 999, 0, 0, -1, 130, 0) + descriptor({"FNAME", 1, 54, 50})
                          + descriptor({"AGE", 3, 4, 0}));
    TBinaryDataSet ds;
    ds.SetTableName(path());
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(ds.FieldNames(), (QStringList{QStringLiteral("FNAME"), QStringLiteral("AGE")}));
}

// Each refused change leaves the cursor readable. After Close the file bytes are identical to
// those before opening.
TEST_F(BinaryTable, ReadOnlyRefusesEveryChange)
{
    makePeople(2);
    const QByteArray before = readFile(path());
    TBinaryDataSet ds;
    ds.SetTableName(path());
    ds.SetReadOnly(true);
    ds.Open();
    const std::string change = "Dataset must be opened for read/write to add or change records.";
    EXPECT_EQ(errorOf([&] { ds.Edit(); }), change);
    EXPECT_EQ(errorOf([&] { ds.Insert(); }), change);
    EXPECT_EQ(errorOf([&] { ds.AppendRecord({QStringLiteral("X"), 1}); }), change);
    EXPECT_EQ(errorOf([&] { ds.Delete(); }), "Dataset must be opened for read/write to delete records.");
    EXPECT_EQ(errorOf([&] { ds.SortTable({QStringLiteral("AGE")}); }),
              "Dataset must be opened for read/write to perform sort.");
    EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("P0"));
    ds.Close();
    EXPECT_EQ(readFile(path()), before);
}

// A writer shuts out a second writer and CreateTable, but not a read-only reader. The same dataset
// that failed to open succeeds once the writer has closed.
TEST_F(BinaryTable, OneWriterAtATimeWhileReadersShare)
{
    makePeople(2);
    const QByteArray before = readFile(path());
    TBinaryDataSet writer;
    writer.SetTableName(path());
    writer.Open();

    // A second writer is kept out; a reader is not.
    TBinaryDataSet second;
    second.SetTableName(path());
    EXPECT_NE(errorOf([&] { second.Open(); }), "(no error)");
    EXPECT_FALSE(second.Active());
    TBinaryDataSet reader;
    reader.SetTableName(path());
    reader.SetReadOnly(true);
    reader.Open();
    EXPECT_EQ(names(reader), (QStringList{"P0", "P1"}));

    // A new table is not made over one that is open for writing.
    TBinaryDataSet creator;
    creator.SetTableName(path());
    definePeople(creator);
    EXPECT_EQ(errorOf([&] { creator.CreateTable(); }), QStringLiteral("Cannot create the table file %1.").arg(path()).toStdString());
    EXPECT_EQ(readFile(path()), before);

    writer.Close();
    second.Open();
    EXPECT_EQ(names(second), (QStringList{"P0", "P1"}));
}

// Each case holds four records with the fourth marked deleted. Live records still read, but taking
// a slot from the list throws "Invalid file" and leaves the file byte for byte as it was.
TEST_F(BinaryTable, BrokenFreeListRefusesReuseAndKeepsLiveRecords)
{
    // Records 0..3; record 3 deleted. Each case damages the list.
    struct Case {
        const char* what;
        uint32_t link3; // link stored in record 3
        int32_t head;
        uint32_t live, deleted;
    };
    // Record numbers are 1-based: head 2 is the live B, head 9 and link 77 lie past four slots,
    // and link 4 points record 4 back at itself.
    const Case cases[] = {
        {"head names a live record", 0xFFFFFFFF, 2, 3, 1},
        {"head past the end", 0xFFFFFFFF, 9, 3, 1},
        {"record links to itself", 4, 4, 3, 1},
        {"link past the end", 77, 4, 3, 1},
    };
    for (const Case& c : cases) {
        QList<QByteArray> recs{personRecord(0, "A", 1), personRecord(0, "B", 2), personRecord(0, "C", 3),
                               personRecord(c.link3, "D", 4)};
        writeFile(path(), personTable(recs, c.live, c.deleted, c.head));
        const QByteArray before = readFile(path());
        TBinaryDataSet ds;
        ds.SetTableName(path());
        ds.Open();
        EXPECT_EQ(names(ds), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})) << c.what;
        EXPECT_EQ(errorOf([&] { ds.InsertRecord({QStringLiteral("X"), 9}); }), "Invalid file") << c.what;
        ds.Close();
        EXPECT_EQ(readFile(path()), before) << c.what;
    }
}

// A head stored as 0 counts as an empty list. After A is deleted, its link at offset 130 is the
// end marker ffffffff, and the deletion survives reopening.
TEST_F(BinaryTable, EmptyFreeListStoredAsZeroStillDeletes)
{
    writeFile(path(), personTable({personRecord(0, "A", 1), personRecord(0, "B", 2)}, 2, 0, 0));
    TBinaryDataSet ds;
    ds.SetTableName(path());
    ds.Open();
    ds.Delete();
    EXPECT_EQ(names(ds), QStringList{QStringLiteral("B")});
    ds.Close();
    ds.Open();
    EXPECT_EQ(names(ds), QStringList{QStringLiteral("B")});
    EXPECT_EQ(readFile(path()).mid(130, 4).toHex(), "ffffffff");
}

// No failed call may create the file. The 28-character name and the BCD field are refused before
// anything is written.
TEST_F(BinaryTable, CreateTableChecksItsInput)
{
    TBinaryDataSet ds;
    EXPECT_EQ(errorOf([&] { ds.CreateTable(); }), "Table filename not specified.");
    ds.SetTableName(path());
    ds.SetReadOnly(true);
    EXPECT_EQ(errorOf([&] { ds.CreateTable(); }), "Dataset must be opened for read/write to create a new table.");
    ds.SetReadOnly(false);
    ds.FieldDefs = {{"X", TFieldType::ftBCD}};
    EXPECT_EQ(errorOf([&] { ds.CreateTable(); }), "InitFieldsDefs: Unsupported field type");
    ds.FieldDefs = {{QString(28, QLatin1Char('N')), TFieldType::ftInteger}};
    EXPECT_NE(errorOf([&] { ds.CreateTable(); }), "(no error)");
    EXPECT_FALSE(QFile::exists(path()));

    // Without field definitions the declared data fields are used.
    ds.FieldDefs.clear();
    // Without FieldDefs, only fields of kind fkData become columns; the calculated one is left out
    // of the file.
    ds.PersistentFields = {{{"NAME", TFieldType::ftString, 10}, TFieldKind::fkData},
                           {{"CALC", TFieldType::ftInteger}, TFieldKind::fkCalculated},
                           {{"N", TFieldType::ftInteger}, TFieldKind::fkData}};
    ds.CreateTable();
    ds.Open();
    EXPECT_EQ(ds.FieldNames(), (QStringList{QStringLiteral("NAME"), QStringLiteral("N")}));
    EXPECT_THROW(ds.CreateTable(), EDatabaseError); // open
}

// PackTable needs a closed dataset. It removes P1 and P3, keeps P0, P2 and P4 in order with links
// 0, head -1 and no deleted count, and leaves no other file in the folder.
TEST_F(BinaryTable, PackKeepsLiveRecordsInOrder)
{
    makePeople(5);
    {
        TBinaryDataSet ds;
        ds.SetTableName(path());
        ds.Open();
        ds.SetRecNo(2);
        ds.Delete();
        ds.SetRecNo(4);
        ds.Delete();
        EXPECT_THROW(ds.PackTable(), EDatabaseError); // must be closed
    }
    TBinaryDataSet ds;
    ds.SetTableName(path());
    ds.PackTable();
    QList<QByteArray> recs{personRecord(0, "P0", 20), personRecord(0, "P2", 22), personRecord(0, "P4", 24)};
    QByteArray file = readFile(path());
    file.replace(8, 16, QByteArray(16, '\0'));
    EXPECT_EQ(file.toHex().toStdString(), personTable(recs, 3, 0, -1).toHex().toStdString());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("people.dat")});

    ds.SetTableName(dir.filePath(QStringLiteral("none.dat")));
    EXPECT_EQ(errorOf([&] { ds.PackTable(); }), "Table " + dir.filePath(QStringLiteral("none.dat")).toStdString()
                                                    + " does not exist.");
}

// Sorting by NAME puts "B" before "a", so names compare by character code, not alphabetically
// ignoring case. A record is 8 + 14 + 4 + 4 = 30 bytes.
TEST_F(BinaryTable, SortOrdersRecordsAndKeepsTheFreeListUsable)
{
    TBinaryDataSet ds;
    ds.SetTableName(path());
    ds.FieldDefs = {{"NAME", TFieldType::ftString, 10}, {"N", TFieldType::ftInteger}, {"D", TFieldType::ftDate}};
    ds.CreateTable();
    ds.Open();
    ds.AppendRecord({"b", 2, QDate(2001, 1, 1)});
    ds.AppendRecord({"a", 10, QDate(1999, 1, 1)});
    ds.AppendRecord({"zz", 0, QDate(2005, 1, 1)});
    ds.AppendRecord({"b", 1, QDate(2000, 1, 1)});
    ds.AppendRecord({"B", 5, QDate(2010, 1, 1)});
    ds.SetRecNo(3);
    ds.Delete(); // zz
    ds.SortTable({QStringLiteral("NAME"), QStringLiteral("N")});
    QStringList order;
    for (ds.First(); !ds.Eof(); ds.Next())
        order << ds.FieldAsString(0) + ds.FieldAsString(1);
    EXPECT_EQ(order, (QStringList{"B5", "a10", "b1", "b2"}));
    // By date: a (1999), b1 (2000), b2 (2001), B (2010), giving N values 10, 1, 2, 5.
    ds.SortTable({QStringLiteral("D")});
    order.clear();
    for (ds.First(); !ds.Eof(); ds.Next())
        order << ds.FieldAsString(1);
    EXPECT_EQ(order, (QStringList{"10", "1", "2", "5"}));
    // The deleted record is still deleted and its place is reused.
    ds.InsertRecord({"new", 7, QDate(2020, 1, 1)});
    EXPECT_EQ(ds.RecordCount(), 5);
    ds.Close();
    // 48 + 123 + 150 = 321 bytes: the insert filled the deleted slot instead of adding a sixth.
    EXPECT_EQ(readFile(path()).size(), 48 + 3 * 41 + 5 * (8 + 14 + 4 + 4));
}

namespace {

// A toy cipher for the tests: XOR with the password's bytes.
void xorCrypt(TBinaryDataSet&, char* buf, int size, const QString& pw, bool)
{
    // XOR with the same key both enciphers and deciphers, so the direction flag is ignored.
    const QByteArray key = pw.toUtf8();
    for (int i = 0; i < size; ++i)
        buf[i] = char(buf[i] ^ key[i % key.size()]);
}

// Answers are given in order, and once they run out the answer is empty, which reports the prompt
// as cancelled. `creating` records the create flag of each ask.
struct PasswordScript {
    explicit PasswordScript(QStringList a) : answers(std::move(a)) {}
    QStringList answers; // an empty answer cancels
    int asked = 0;
    QList<bool> creating;
    void attach(TBinaryDataSet& ds)
    {
        ds.OnCryptData = xorCrypt;
        ds.OnGetPassword = [this](TBinaryDataSet&, QString& pw, bool& handled, bool create) {
            creating << create;
            const QString a = asked < answers.size() ? answers[asked] : QString();
            ++asked;
            handled = !a.isEmpty();
            pw = a;
        };
    }
};

} // namespace

TEST_F(BinaryTable, PasswordProtectsAndEnciphersRecords)
{
    ScriptedPrompter prompter;
    {
        PasswordScript script({QStringLiteral("secret")});
        TBinaryDataSet ds;
        ds.SetTableName(path());
        definePeople(ds);
        script.attach(ds);
        ds.CreateTable();
        ds.Open();
        ds.AppendRecord({QStringLiteral("Hidden name"), 42});
        // Creating the table asks once, with create set. Opening and appending right after do not
        // ask again.
        EXPECT_EQ(script.creating, QList<bool>{true});
    }
    const QByteArray file = readFile(path());
    QByteArray block = file.mid(8, 16);
    const QByteArray key = "secret";
    for (int i = 0; i < 16; ++i)
        block[i] = char(block[i] ^ key[i % key.size()]);
    // Reversing the XOR on the 16 check bytes gives this fixed marker, which is how a password is
    // checked.
    EXPECT_EQ(block, QByteArray("%~~BlAnKsEaLs~~%"));
    EXPECT_FALSE(file.contains("Hidden name"));

    // A wrong password is told and asked again; the right one reads.
    PasswordScript script({QStringLiteral("wrong"), QStringLiteral("secret")});
    TBinaryDataSet ds;
    ds.SetTableName(path());
    script.attach(ds);
    ds.Open();
    EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("Hidden name"));
    EXPECT_EQ(prompter.log.filter(QStringLiteral("Incorrect password.  Please try again.")).size(), 1);
    // "wrong" fails the check and is followed by one retry message. Both asks on opening pass
    // create as false.
    EXPECT_EQ(script.creating, (QList<bool>{false, false}));

    // The password stays entered across closing; Lock forgets it, and a
    // cancelled prompt refuses reads and changes.
    ds.Close();
    ds.Open();
    // Reopening reuses the password already entered, so no further answer is taken.
    EXPECT_EQ(script.asked, 2);
    ds.Lock();
    EXPECT_THROW(ds.First(), EBinaryDataSetError);
    EXPECT_EQ(errorOf([&] { ds.AppendRecord({QStringLiteral("x"), 1}); }),
              "You must enter the password before modifying or viewing this table.");
}

// With a crypt event but no password handler the table opens empty and refuses reads. Without a
// crypt event the enciphered record is still counted.
TEST_F(BinaryTable, ProtectedTableWithoutPasswordPromptDoesNotHang)
{
    ScriptedPrompter prompter;
    {
        PasswordScript script({QStringLiteral("pw")});
        TBinaryDataSet ds;
        ds.SetTableName(path());
        definePeople(ds);
        script.attach(ds);
        ds.CreateTable();
        ds.Open();
        ds.AppendRecord({QStringLiteral("A"), 1});
    }
    TBinaryDataSet ds;
    ds.SetTableName(path());
    ds.OnCryptData = xorCrypt;
    ds.Open();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_THROW(ds.First(), EBinaryDataSetError);

    // Without a crypt event the table reads as stored (enciphered bytes).
    TBinaryDataSet plain;
    plain.SetTableName(path());
    plain.SetReadOnly(true);
    plain.Open();
    EXPECT_EQ(plain.RecordCount(), 1);
}

TEST_F(BinaryTable, ChangePasswordReenciphersEveryRecord)
{
    ScriptedPrompter prompter;
    // The first "one" is used when the table is created. The remaining answers serve
    // ChangePassword.
    PasswordScript script({QStringLiteral("one"), QStringLiteral("one"), QStringLiteral("two")});
    TBinaryDataSet ds;
    ds.SetTableName(path());
    definePeople(ds);
    script.attach(ds);
    ds.CreateTable();
    ds.Open();
    ds.AppendRecord({QStringLiteral("Alpha"), 1});
    ds.AppendRecord({QStringLiteral("Beta"), 2});
    ds.First();
    ds.Delete();
    EXPECT_TRUE(ds.ChangePassword());
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".bak")));
    ds.Close();

    PasswordScript next({QStringLiteral("two")});
    TBinaryDataSet back;
    back.SetTableName(path());
    next.attach(back);
    back.Open();
    EXPECT_EQ(names(back), QStringList{QStringLiteral("Beta")});
    // The deleted record was re-enciphered too: its place is reused.
    back.InsertRecord({QStringLiteral("Gamma"), 3});
    EXPECT_EQ(names(back), (QStringList{QStringLiteral("Gamma"), QStringLiteral("Beta")}));

    // Cancelling the new password changes nothing.
    PasswordScript cancel({QStringLiteral("two")});
    cancel.attach(back);
    back.Lock();
    const QByteArray before = readFile(path());
    EXPECT_FALSE(back.ChangePassword());
    EXPECT_EQ(readFile(path()), before);
    EXPECT_EQ(names(back), (QStringList{QStringLiteral("Gamma"), QStringLiteral("Beta")}));
}

TEST_F(BinaryTable, DamagedFilesNeverCrashTheReader)
{
    makePeople(12);
    {
        TBinaryDataSet ds;
        ds.SetTableName(path());
        ds.Open();
        ds.SetRecNo(5);
        ds.Delete();
        ds.SetRecNo(9);
        ds.Delete();
    }
    const QByteArray good = readFile(path());
    // A fixed seed makes every round repeatable. Two deleted records give the free list something
    // to damage.
    QRandomGenerator rng(7);
    for (int round = 0; round < 300; ++round) {
        QByteArray bad = good;
        // Every third round cuts the file short. The others overwrite 1 to 6 bytes, odd rounds
        // only within the first 130 bytes.
        if (round % 3 == 0) {
            bad.truncate(rng.bounded(int(good.size())));
        } else {
            for (int k = 0, n = 1 + rng.bounded(6); k < n; ++k) {
                // Mostly the header and descriptors, sometimes the records.
                const int at = round % 2 ? rng.bounded(130) : rng.bounded(int(bad.size()));
                bad[at] = char(rng.bounded(256));
            }
        }
        writeFile(path(), bad);
        TBinaryDataSet ds;
        ds.SetTableName(path());
        // Any EDatabaseError is accepted. Only a crash or a different exception fails the test.
        try {
            ds.Open();
            for (ds.First(); !ds.Eof(); ds.Next())
                for (int f = 0; f < ds.FieldCount(); ++f)
                    (void)ds.FieldAsString(f);
            ds.MoveToOrdinal(3);
            ds.InsertRecord({QStringLiteral("x"), 1});
        } catch (const EDatabaseError&) {
        }
    }
}
