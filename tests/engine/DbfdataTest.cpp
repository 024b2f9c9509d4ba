// dBASE tables: what we read equals what an independent reader reads from
// tables an independent writer made; hand-made tables for the layout's edge
// cases; writing, creating, packing and the filter.
#include "Datareader.h"
#include "Dbfdata.h"
#include "FormatSettingsScope.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

using testutil::readFile;
using testutil::writeFile;

namespace {

// The Debian interpreter, which has the dBASE packages.
const QString kPython = QStringLiteral("/usr/bin/python3");

// Runs a script from the tools folder with the fixed interpreter and returns what runTool returns.
// The dump script's result is parsed below as a JSON document.
QByteArray runScript(const QString& script, const QStringList& args)
{
    return testutil::runTool(kPython, QStringList{testutil::toolsDir() + QLatin1Char('/') + script} + args);
}

// --- A small dBASE writer for hand-made tables ------------------------------

struct FieldSpec {
    // The name is copied into the descriptor and cut to 11 bytes, or to 32 bytes for dBASE 7.
    const char* name;
    // A one-letter dBASE field type such as 'C', 'N', 'D', 'L', 'F', 'M' or '0'.
    char type;
    int length;
    int decimals = 0;
    uint8_t flags = 0; // Visual FoxPro's field flags
    uint32_t offset = 0; // the field's place in the record, where the layout records it
};

// Describes a table for dbfBytes. Each -1 default lets dbfBytes derive the value, and setting it
// writes a header that disagrees with the data.
struct TableSpec {
    std::vector<FieldSpec> fields{};
    // Each record starts with its flag byte: ' ' marks a live record and '*' a deleted one.
    QList<QByteArray> records{}; // each with its flag byte
    uint8_t version = 3;
    uint8_t driver = 0;
    int padding = 0;           // bytes between the terminator and the records
    int64_t count = -1;        // header's record count (default: the records)
    int recordSize = -1;       // header's record size (default: computed)
    int headerSize = -1;       // header's size (default: up to the records)
    bool terminator = true;    // the 0x0D after the descriptors
};

// Builds a whole table as bytes: the header, one descriptor per field, an optional terminator, the
// padding, the records and a closing 0x1A. For example, C(10) plus N(3) at version 3 gives a
// record size of 1+10+3=14 and a header size of 32+2*32+1=97.
QByteArray dbfBytes(const TableSpec& t)
{
    // The 1 counts the flag byte in front of every record.
    int recSize = 1;
    for (const FieldSpec& f : t.fields)
        recSize += f.length;
    if (t.recordSize >= 0)
        recSize = t.recordSize;
    // dBASE 7: a 68-byte header and 48-byte descriptors.
    const bool level7 = t.version == 0x04 || t.version == 0x8C;
    const int start = level7 ? 68 : 32;
    const int descSize = level7 ? 48 : 32;
    // The derived size runs up to the first record: the header, the descriptors, the terminator
    // byte if present, and the padding.
    const int headerSize =
        t.headerSize >= 0 ? t.headerSize : start + descSize * int(t.fields.size()) + int(t.terminator) + t.padding;
    QByteArray b(start, '\0');
    b[0] = char(t.version);
    b[1] = 100;
    b[2] = 1;
    b[3] = 2;
    const uint32_t count = t.count >= 0 ? uint32_t(t.count) : uint32_t(t.records.size());
    // The record count is stored as four little-endian bytes from byte 4. Header and record sizes
    // follow as two little-endian bytes each.
    for (int i = 0; i < 4; ++i)
        b[4 + i] = char((count >> (8 * i)) & 0xFF);
    b[8] = char(headerSize & 0xFF);
    b[9] = char(headerSize >> 8);
    b[10] = char(recSize & 0xFF);
    b[11] = char(recSize >> 8);
    // Byte 29 holds the language driver that the code-page test varies.
    b[29] = char(t.driver);
    if (level7)
        b.replace(32, 7, "DBWINUS");
    for (const FieldSpec& f : t.fields) {
        QByteArray d(descSize, '\0');
        // The descriptor starts zero-filled, so a short name needs no terminator of its own.
        std::memcpy(d.data(), f.name, std::min<size_t>(std::strlen(f.name), level7 ? 32 : 11));
        d[level7 ? 32 : 11] = f.type;
        d[level7 ? 33 : 16] = char(f.length);
        // A character field's length above 255 keeps its high byte in the decimals byte.
        d[level7 ? 34 : 17] = char(f.type == 'C' && f.length > 255 ? f.length >> 8 : f.decimals);
        // Only 32-byte descriptors carry the flags and the stored offset, which sits at bytes 12
        // to 15.
        if (!level7) {
            d[18] = char(f.flags);
            for (int i = 0; i < 4; ++i)
                d[12 + i] = char((f.offset >> (8 * i)) & 0xFF);
        }
        b += d;
    }
    if (t.terminator)
        b += '\r';
    b += QByteArray(t.padding, '\0');
    for (const QByteArray& r : t.records)
        b += r;
    b += '\x1A';
    return b;
}

// Fixture holding a temporary folder. Every table written with openOn goes to the same t.dbf path.
class DbfTable : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name = QStringLiteral("t.dbf")) const { return dir.filePath(name); }

    // Overwrites t.dbf with the bytes and opens it. Open throws on a refused table, which is why
    // callers wrap this in errorOf to read the message.
    void openOn(TDBFDataSet& ds, const QByteArray& bytes, bool readOnly = true)
    {
        writeFile(path(), bytes);
        ds.SetTableName(path());
        ds.SetReadOnly(readOnly);
        ds.Open();
    }
    // Returns the message of an EDBFError thrown by `f`, or "(no error)". Any other exception type
    // passes through to the test.
    template <typename F>
    static std::string errorOf(F&& f)
    {
        try {
            f();
        } catch (const EDBFError& e) {
            return e.what();
        }
        return "(no error)";
    }
    // Steps through the live records from First until Eof and collects one field's text. It leaves
    // the dataset at Eof, and an active filter decides which records it sees.
    static QStringList column(TDBFDataSet& ds, int field)
    {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldAsString(field);
        return out;
    }
};

// Compares every live record with the reference reader's JSON dump.
void expectSameAsReference(TDBFDataSet& ds, const QByteArray& json, const std::string& what)
{
    // The dump holds a "fields" array of names and a "records" array of objects keyed by field
    // name.
    const QJsonObject ref = QJsonDocument::fromJson(json).object();
    const QJsonArray fields = ref.value(QStringLiteral("fields")).toArray();
    const QJsonArray records = ref.value(QStringLiteral("records")).toArray();
    // An empty dump would let the loop below pass without comparing anything.
    ASSERT_FALSE(records.isEmpty()) << what;
    QStringList names;
    for (const auto& f : fields)
        names << f.toString();
    EXPECT_EQ(ds.FieldNames(), names) << what;
    EXPECT_EQ(ds.RecordCount(), records.size()) << what;
    int row = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++row) {
        ASSERT_LT(row, records.size()) << what;
        const QJsonObject rec = records[row].toObject();
        for (int i = 0; i < ds.FieldCount(); ++i) {
            const QString name = ds.FieldDefs[i].Name;
            const QVariant ours = ds.FieldValue(i);
            const std::string where = what + " row " + std::to_string(row) + " " + name.toStdString();
            if (!rec.contains(name)) { // memo: left out of the dump, empty here
                EXPECT_EQ(ds.FieldAsString(i), QString()) << where;
                continue;
            }
            const QJsonValue theirs = rec.value(name);
            // Each type is compared as the dump writes it, and JSON null must match an invalid
            // QVariant. Dates are compared as ISO text, and a null date in the dump gives an empty
            // string, just as an invalid value does here.
            switch (ds.FieldDefs[i].DataType) {
            case TFieldType::ftString: EXPECT_EQ(ds.FieldAsString(i), theirs.toString()) << where; break;
            case TFieldType::ftFloat:
                if (theirs.isNull())
                    EXPECT_FALSE(ours.isValid()) << where;
                else
                    EXPECT_DOUBLE_EQ(ours.toDouble(), theirs.toDouble()) << where;
                break;
            case TFieldType::ftDate:
                EXPECT_EQ(ours.isValid() ? ours.toDate().toString(Qt::ISODate) : QString(), theirs.toString())
                    << where;
                break;
            case TFieldType::ftBoolean:
                if (theirs.isNull())
                    EXPECT_FALSE(ours.isValid()) << where;
                else
                    EXPECT_EQ(ours.toBool(), theirs.toBool()) << where;
                break;
            // Any other field type fails the test, because the dump gives no way to compare it.
            default: ADD_FAILURE() << "unexpected type " << where;
            }
        }
    }
    // Ensures the dataset did not stop before the dump's last record.
    EXPECT_EQ(row, records.size()) << what;
}

} // namespace

// Three code pages, each with and without a memo field, give six tables built by the fixture
// script and checked against its dump.
TEST_F(DbfTable, ReadsWhatTheReferenceReaderReads)
{
    for (const char* cp : {"cp437", "cp850", "cp1252"}) {
        for (bool memo : {false, true}) {
            const QString file = path(QStringLiteral("%1%2.dbf").arg(QLatin1String(cp)).arg(memo));
            QStringList args{file, QLatin1String(cp)};
            if (memo)
                args << QStringLiteral("--memo");
            runScript(QStringLiteral("make_dbf_fixture.py"), args);
            const QByteArray json = runScript(QStringLiteral("dump_dbf.py"), {file});
            TDBFDataSet ds;
            ds.SetTableName(file);
            ds.SetReadOnly(true);
            ds.Open();
            expectSameAsReference(ds, json, std::string(cp) + (memo ? " memo" : ""));
        }
    }
}

TEST_F(DbfTable, ReadsTheCommonVariantsAsTheReferenceReaderDoes)
{
    // Visual FoxPro tables written by an independent writer.
    for (const char* cp : {"cp437", "cp1252"}) {
        const QString file = path(QStringLiteral("vfp-%1.dbf").arg(QLatin1String(cp)));
        runScript(QStringLiteral("make_dbf_fixture.py"), {file, QLatin1String(cp), QStringLiteral("--vfp")});
        // Byte 0 must be 0x30, so the table really was written in Visual FoxPro form.
        ASSERT_EQ(uint8_t(readFile(file).at(0)), 0x30);
        TDBFDataSet ds;
        ds.SetTableName(file);
        ds.SetReadOnly(true);
        ds.Open();
        expectSameAsReference(ds, runScript(QStringLiteral("dump_dbf.py"), {file}), std::string("vfp ") + cp);
    }

    // Hand-made tables of each version, Visual FoxPro's with the back link
    // after the descriptors and a hidden null-flags field.
    const std::vector<FieldSpec> fields = {{"NAME", 'C', 10}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8},
                                           {"MEMBER", 'L', 1}, {"RATE", 'F', 6, 1}};
    // The second record is deleted. In the third, blank numbers and dates and a '?' logical must
    // read as no value.
    const QList<QByteArray> records = {
        QByteArray(" ") + "  Ann Lee " + "   12.50" + "20001231" + "T" + "  -0.5",
        QByteArray("*") + "Gone      " + "    1.00" + "19990101" + "F" + "   1.0",
        QByteArray(" ") + "Bob       " + "        " + "        " + "?" + "      ",
        QByteArray(" ") + "Cy        " + "  -40.25" + "19700102" + "n" + "  99.9",
    };
    // For the Visual FoxPro versions, 263 bytes of padding stand for the back link. A hidden
    // _NullFlags field of type '0' with flags 0x05 is also added, and each record gets one NUL
    // byte to fill it.
    for (uint8_t v : {0x02, 0xF5, 0xFB, 0x30, 0x31, 0x32}) {
        const bool visual = v >= 0x30 && v <= 0x32;
        TableSpec t{fields, records};
        t.version = v;
        if (visual) {
            t.padding = 263;
            t.fields.push_back({"_NullFlags", '0', 1, 0, 0x05});
            for (QByteArray& r : t.records)
                r += '\0';
        }
        // The name carries the version as two hex digits, such as v30.dbf.
        const QString file = path(QStringLiteral("v%1.dbf").arg(v, 2, 16, QLatin1Char('0')));
        writeFile(file, dbfBytes(t));
        TDBFDataSet ds;
        ds.SetTableName(file);
        ds.SetReadOnly(true);
        ds.Open();
        // The hidden _NullFlags field must not appear among the names.
        EXPECT_EQ(ds.FieldNames(), (QStringList{"NAME", "AMOUNT", "BORN", "MEMBER", "RATE"})) << int(v);
        expectSameAsReference(ds, runScript(QStringLiteral("dump_dbf.py"), {file}), "version " + std::to_string(v));
    }
}

TEST_F(DbfTable, LongCharacterFieldsAndStoredFieldOffsets)
{
    // A Clipper table written by an independent writer: NAME C(300), AGE N(3).
    const QString clipper = path(QStringLiteral("clipper.dbf"));
    testutil::runTool(kPython, {QStringLiteral("-c"),
                                QStringLiteral("import dbf, sys\n"
                                               "t = dbf.Table(sys.argv[1], 'name C(300); age N(3,0)', dbf_type='clp')\n"
                                               "t.open(dbf.READ_WRITE)\n"
                                               "t.append(('A' * 280 + ' end', 42))\n"
                                               "t.append(('Bob', 7))\n"
                                               "t.close()\n"),
                                clipper});
    {
        TDBFDataSet ds;
        ds.SetTableName(clipper);
        ds.SetReadOnly(true);
        ds.Open();
        expectSameAsReference(ds, runScript(QStringLiteral("dump_dbf.py"), {clipper}), "clipper");
        // The size of 300 comes from reading the decimals byte as the high byte of the length.
        EXPECT_EQ(ds.FieldDefs[0].Size, 300);
        EXPECT_EQ(column(ds, 0), (QStringList{QString(280, QLatin1Char('A')) + " end", "Bob"}));
        EXPECT_EQ(column(ds, 1), (QStringList{"42", "7"}));
    }

    // Visual FoxPro records each field's place in the record; the fields
    // there need not follow the order of the descriptors.
    const QByteArray name = QByteArray(296, 'x') + "Zed ";
    // NAME lies at offset 1, AGE at 301 and the null flags at 304, which makes a 305-byte record.
    // The second record is deleted.
    TableSpec vfp{{{"NAME", 'C', 300, 0, 0, 1}, {"AGE", 'N', 3, 0, 0, 301}, {"_NullFlags", '0', 1, 0, 0x05, 304}},
                  {" " + name + " 42" + '\0', "*" + QByteArray(300, 'y') + " 99" + '\0'}};
    vfp.version = 0x30;
    vfp.padding = 263;
    TDBFDataSet ds;
    openOn(ds, dbfBytes(vfp));
    expectSameAsReference(ds, runScript(QStringLiteral("dump_dbf.py"), {path()}), "vfp long");
    // Only the live record's age is read.
    EXPECT_EQ(column(ds, 1), QStringList{"42"});
    ds.Close();
    TableSpec swapped = vfp;
    swapped.fields[0].offset = 4;
    swapped.fields[1].offset = 1;
    // The flag byte and " 42" fill bytes 0 to 3, and the name starts at offset 4. Reading by
    // stored offset gives the age 42 and the trimmed name.
    swapped.records = {"  42" + name + '\0'};
    openOn(ds, dbfBytes(swapped));
    EXPECT_EQ(column(ds, 0), QStringList{QString(name.trimmed())});
    EXPECT_EQ(column(ds, 1), QStringList{"42"});
    ds.Close();

    // Fields that do not fit the record are refused.
    const auto refused = [&](TableSpec t, const char* what) {
        TDBFDataSet d;
        EXPECT_EQ(errorOf([&] { openOn(d, dbfBytes(t)); }), "Open: Invalid table file.") << what;
        EXPECT_FALSE(d.Active()) << what;
    };
    TableSpec past = vfp;
    // AGE at 303 needs bytes 303 to 305, past the 305-byte record.
    past.fields[1].offset = 303;
    refused(past, "a stored offset past the record");
    TableSpec longer = vfp;
    // A record size of 300 cannot hold the flag byte and the 300-byte NAME.
    longer.recordSize = 300;
    refused(longer, "a long field past the record size");
    TableSpec db3{{{"NAME", 'C', 300}, {"AGE", 'N', 3}}, {" " + QByteArray(300, 'z') + " 42"}};
    // The long reading needs 1+300+3=304 bytes and the one-byte reading (length 44) needs
    // 1+44+3=48. Neither fits in 40.
    db3.recordSize = 40;
    refused(db3, "neither the long nor the one-byte length fits the record");
}

TEST_F(DbfTable, DecimalsOfAShortCharacterFieldLeaveItsLength)
{
    // Some writers leave a number in a character field's decimals byte. The
    // length byte alone is the length wherever that lays out the record, also
    // when the record has spare bytes the decimals byte taken as the high
    // byte of the length would reach into.
    const QByteArray spare(600, ' ');
    struct Case {
        const char* what;
        TableSpec table;
    };
    std::vector<Case> cases;
    for (uint8_t v : {0x03, 0x83, 0x8B, 0xF5}) {
        // The decimals byte 2 taken as the high byte would make NAME 2*256+10=522 long. The roomy
        // records of 614 bytes could even hold 1+522+3=526, yet the length must stay 10.
        TableSpec exact{{{"NAME", 'C', 10, 2}, {"AGE", 'N', 3}}, {" Smith      42", " Bob         7"}};
        exact.version = v;
        cases.push_back({"fields fill the record", exact});
        TableSpec roomy = exact;
        roomy.records = {" Smith      42" + spare, " Bob         7" + spare};
        roomy.recordSize = 14 + 600;
        cases.push_back({"600 spare bytes in each record", roomy});
    }
    TableSpec vfp{{{"NAME", 'C', 10, 2, 0, 1}, {"AGE", 'N', 3, 0, 0, 11}, {"_NullFlags", '0', 1, 0, 0x05, 14}},
                  {" Smith      42" + QByteArray(1, '\0') + spare, " Bob         7" + QByteArray(1, '\0') + spare}};
    vfp.version = 0x30;
    vfp.padding = 263;
    vfp.recordSize = 15 + 600;
    cases.push_back({"Visual FoxPro, 600 spare bytes in each record", vfp});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", version " << int(c.table.version));
        TDBFDataSet ds;
        // ASSERT stops this case early, because the reads below assume an open table.
        ASSERT_EQ(errorOf([&] { openOn(ds, dbfBytes(c.table)); }), "(no error)");
        EXPECT_EQ(ds.FieldDefs[0].Size, 10);
        EXPECT_EQ(column(ds, 0), (QStringList{"Smith", "Bob"}));
        EXPECT_EQ(column(ds, 1), (QStringList{"42", "7"}));
        ds.Close();
        // The merge data reads the table alike.
        MergeDataReader merge;
        QStringList names;
        // The merge reader opens the same t.dbf and must see the same first record.
        ASSERT_GE(merge.Open(path(), names), 2);
        ASSERT_EQ(merge.GoToRecord(0), 0);
        EXPECT_EQ(merge.FieldValue(QStringLiteral("NAME")), QStringLiteral("Smith"));
        EXPECT_EQ(merge.FieldValue(QStringLiteral("AGE")), QStringLiteral("42"));
    }
}

TEST_F(DbfTable, RecordsFollowATerminatorTheHeaderSizeLeavesOut)
{
    // A header size of 32 + 32 x the descriptors leaves no room for the
    // terminator that still follows them: the records begin after it.
    const QList<QByteArray> records = {" Smith      42", "*Gone        1", " Bob         7"};
    struct Case {
        const char* what;
        uint8_t version;
        bool terminator;
    };
    const Case cases[] = {
        {"terminator after the header", 0x03, true},
        {"terminator after the header", 0x83, true},
        {"terminator after the header", 0xF5, true},
        {"terminator after the header", 0x04, true},
        // Without a terminator the records still begin at the header size.
        {"no terminator", 0x03, false},
        {"no terminator", 0x04, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", version " << int(c.version));
        TableSpec t{{{"NAME", 'C', 10}, {"AGE", 'N', 3}}, records};
        t.version = c.version;
        t.terminator = c.terminator;
        // The header size 32+2*32=96, or 68+2*48=164 for dBASE 7, ends where the terminator sits.
        // The records then start one byte later when the terminator is written, and at the header
        // size when it is not.
        t.headerSize = (c.version == 0x04 ? 68 + 2 * 48 : 32 + 2 * 32);
        const QByteArray bytes = dbfBytes(t);
        {
            TDBFDataSet ds;
            ASSERT_EQ(errorOf([&] { openOn(ds, bytes); }), "(no error)");
            // The middle record is deleted, so two records are live.
            EXPECT_EQ(ds.RecordCount(), 2);
            EXPECT_EQ(column(ds, 0), (QStringList{"Smith", "Bob"}));
            EXPECT_EQ(column(ds, 1), (QStringList{"42", "7"}));
        }
        {
            // The merge data reads what the dataset reads.
            MergeDataReader merge;
            QStringList names;
            ASSERT_EQ(merge.Open(path(), names), 2);
            EXPECT_EQ(names, (QStringList{"NAME", "AGE"}));
            EXPECT_EQ(merge.RecordCount(), 2);
            ASSERT_EQ(merge.GoToRecord(1), 1);
            EXPECT_EQ(merge.FieldValue(QStringLiteral("NAME")), QStringLiteral("Bob"));
            EXPECT_EQ(merge.FieldValue(QStringLiteral("AGE")), QStringLiteral("7"));
        }
        {
            // A record added lands after the last one; packing keeps the
            // table read as before.
            TDBFDataSet ds;
            // Opened read-write to append a record. Closing, packing and reopening must keep the
            // odd layout readable, with "Cy" after the old records.
            openOn(ds, bytes, false);
            ds.AppendRecord({QStringLiteral("Cy"), 99});
            ds.Close();
            ds.PackTable();
            ds.Open();
            EXPECT_EQ(column(ds, 0), (QStringList{"Smith", "Bob", "Cy"}));
            EXPECT_EQ(column(ds, 1), (QStringList{"42", "7", "99"}));
        }
    }

    // One field, its header size 64.
    TableSpec one{{{"NAME", 'C', 10}}, {" Smith     "}};
    // 64 = 32+32 for the one descriptor, which again leaves the terminator outside the header
    // size.
    one.headerSize = 64;
    TDBFDataSet ds;
    ASSERT_EQ(errorOf([&] { openOn(ds, dbfBytes(one)); }), "(no error)");
    EXPECT_EQ(column(ds, 0), QStringList{"Smith"});
}

TEST_F(DbfTable, TablesThatCanBeReadTwoWaysAreReadRightOrRefused)
{
    // A header size too small for the descriptors, and character fields
    // whose decimals byte may or may not be the high byte of their length.
    // The table and the merge data read each the same way: its records, or
    // a refusal.
    const QByteArray spare20(20, ' ');
    const QByteArray spare600(600, ' ');
    const QByteArray y300 = QByteArray(299, 'y') + "!";
    // Pads text with blanks to `length`. It assumes the text is no longer than that.
    const auto padded = [](QByteArray text, int length) { return text + QByteArray(length - int(text.size()), ' '); };
    struct Case {
        const char* what;
        TableSpec table;
        QList<QStringList> rows; // every field of each live record as text; none: refused
        bool refused = false;
    };
    std::vector<Case> cases;
    // A case marked refused must be refused by both the dataset and the merge reader.
    const auto add = [&](const char* what, TableSpec t, QList<QStringList> rows, bool refused = false) {
        cases.push_back({what, std::move(t), std::move(rows), refused});
    };

    // Header sizes.
    const TableSpec smith{{{"NAME", 'C', 10}, {"AGE", 'N', 3}}, {" Smith      42"}};
    TableSpec cut = smith;
    cut.headerSize = 64; // room for NAME's descriptor only; the terminator follows AGE's
    add("header size ends inside the descriptors", cut, {}, true);
    cut.records = {" Smith      42", " Bob         7", " Cy         99"};
    add("header size ends inside the descriptors, three records", cut, {}, true);
    TableSpec cut7 = smith;
    cut7.version = 0x04;
    // 68+48 leaves room for only the first 48-byte descriptor.
    cut7.headerSize = 68 + 48;
    add("dBASE 7 header size ends inside the descriptors", cut7, {}, true);
    TableSpec noRoom = smith;
    // 96 = 32+2*32 ends exactly where the terminator is.
    noRoom.headerSize = 96;
    add("header size leaves out the terminator", noRoom, {{"Smith", "42"}});
    noRoom.terminator = false;
    add("no terminator, records at the header size", noRoom, {{"Smith", "42"}});
    TableSpec noRoomSpare = noRoom;
    noRoomSpare.records = {" Smith      42" + spare20};
    // 34 = 14+20. With no terminator the records start at 96, and the file holds them exactly.
    noRoomSpare.recordSize = 34;
    add("no terminator, spare bytes, records fill the file", noRoomSpare, {{"Smith", "42"}});

    // A 300-character field (length byte 44, decimals byte 1) with 20 spare
    // bytes in each record: the data rules out the reading that cuts it short.
    const std::vector<FieldSpec> noteAge = {{"NOTE", 'C', 300}, {"AGE", 'N', 3}};
    // The record is 1+300+3+20=324 bytes. Under the 44-character reading, AGE would sit at bytes
    // 45 to 47, which hold 'y', not a number. That rules this reading out.
    TableSpec note{noteAge, {" " + y300 + " 42" + spare20}};
    note.recordSize = 324;
    add("long character field, spare bytes", note, {{QString(y300), "42"}});
    TableSpec noteTwo = note;
    // The second record's blank age fits both readings, so the first record still decides.
    noteTwo.records << " " + padded("short note", 300) + "   " + spare20;
    add("long character field, a second record without an age", noteTwo, {{QString(y300), "42"}, {"short note", ""}});
    TableSpec noteDeleted = note;
    noteDeleted.records.prepend("*" + y300 + "zzz" + spare20); // not read, so not weighed
    add("long character field, a deleted record holding no number", noteDeleted, {{QString(y300), "42"}});
    // 1+300+8+20=329. The short reading would find 'y' bytes where the date belongs.
    TableSpec born{{{"NOTE", 'C', 300}, {"BORN", 'D', 8}}, {" " + y300 + "20001231" + spare20}};
    born.recordSize = 329;
    add("long character field decided by a date", born, {{QString(y300), "31/12/2000"}});
    const QByteArray x300(300, 'x');
    // 1+300+1+20=322. The short reading would read 'x' at byte 45 as the logical.
    TableSpec member{{{"NOTE", 'C', 300}, {"OK", 'L', 1}}, {" " + x300 + "T" + spare20}};
    member.recordSize = 322;
    add("long character field decided by a logical", member, {{QString(x300), "True"}});
    // Blanks fill bytes 45 to 47 and the age, so both readings give "Hello" with an empty age.
    TableSpec alike = note;
    alike.records = {" " + padded("Hello", 300) + "   " + spare20};
    add("both readings read the same", alike, {{"Hello", ""}});
    // No records leave nothing to weigh, and the table is still accepted.
    TableSpec empty = note;
    empty.records.clear();
    add("no records", empty, {});
    TableSpec undecided = note;
    // "123" at bytes 45 to 47 is a number under the short reading, while " 42" is one under the
    // long reading. The table is refused.
    undecided.records = {" " + QByteArray(44, 'x') + "123" + QByteArray(253, 'x') + " 42" + spare20};
    add("both readings hold numbers", undecided, {}, true);
    // A number too wide for its field (stored as asterisks) or a lone sign
    // in records the long reading fills exactly, where the 44-character
    // reading finds blanks inside the note. Such values read as they do in a
    // table without a long field.
    const QByteArray gapped = QByteArray("Leave parcels with the neighbour at number 9") + "   " + "if nobody answers";
    TableSpec overflow{noteAge, {" " + padded(gapped, 300) + "***"}};
    add("long character field, a number too wide for its field", overflow, {{QString(gapped), "***"}});
    TableSpec sign = overflow;
    sign.records = {" " + padded(gapped, 300) + "  -"};
    add("long character field, a lone sign", sign, {{QString(gapped), "-"}});
    TableSpec overflowTwo = overflow;
    overflowTwo.records << " " + y300 + " 42";
    add("long character field, a number too wide and a second record", overflowTwo,
        {{QString(gapped), "***"}, {QString(y300), "42"}});
    // With a plain C(100), the same "***" and "-" texts read as they stand.
    TableSpec shortNote{{{"NOTE", 'C', 100}, {"AGE", 'N', 3}},
                        {" " + padded(gapped, 100) + "***", " " + padded("Bob", 100) + "  -"}};
    add("no long field, a number too wide and a lone sign", shortNote, {{QString(gapped), "***"}, {"Bob", "-"}});
    // Where the records do not fill, the asterisks still rule out the
    // reading that finds them inside the note.
    TableSpec starsInNote = note;
    // The "***" lies at bytes 45 to 47, which the short reading would take as its AGE.
    starsInNote.records = {" " + padded(QByteArray(44, 'x') + "***", 300) + " 42" + spare20};
    add("long character field, spare bytes, asterisks inside it", starsInNote,
        {{QString(QByteArray(44, 'x') + "***"), "42"}});
    // Both fields are character fields, NAME carries decimals 2, and the record has 600 spare
    // bytes: 621 = 1+10+10+600. The table is refused.
    TableSpec texts{{{"NAME", 'C', 10, 2}, {"CITY", 'C', 10}}, {" Smith     Paris     " + spare600}};
    texts.recordSize = 621;
    add("character fields only, spare bytes", texts, {}, true);

    // The last round of tables with a number in a short character field's
    // decimals byte.
    TableSpec exact{{{"NAME", 'C', 10, 2}, {"AGE", 'N', 3}}, {" Smith      42", " Bob         7"}};
    add("short character field with decimals", exact, {{"Smith", "42"}, {"Bob", "7"}});
    TableSpec roomy = exact;
    roomy.records = {" Smith      42" + spare600, " Bob         7" + spare600};
    roomy.recordSize = 614;
    add("short character field with decimals, spare bytes", roomy, {{"Smith", "42"}, {"Bob", "7"}});
    TableSpec vfp{{{"NAME", 'C', 10, 2, 0, 1}, {"AGE", 'N', 3, 0, 0, 11}, {"_NullFlags", '0', 1, 0, 0x05, 14}},
                  {" Smith      42" + QByteArray(1, '\0') + spare600}};
    vfp.version = 0x30;
    vfp.padding = 263;
    vfp.recordSize = 615;
    add("Visual FoxPro short character field with decimals, spare bytes", vfp, {{"Smith", "42"}});

    // The fixed separator and date format make the date case read "31/12/2000".
    const FormatSettingsScope format(QLatin1Char('.'), QStringLiteral("dd/MM/yyyy"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDBFDataSet ds;
        MergeDataReader merge;
        QStringList names;
        // Both readers open the same bytes. The dataset's error is captured as text, and the merge
        // reader reports a refusal as -1.
        const std::string error = errorOf([&] { openOn(ds, dbfBytes(c.table)); });
        const int fields = merge.Open(path(), names);
        if (c.refused) {
            EXPECT_EQ(error, "Open: Invalid table file.");
            EXPECT_FALSE(ds.Active());
            EXPECT_EQ(fields, -1);
            EXPECT_FALSE(merge.IsOpen());
            continue;
        }
        ASSERT_EQ(error, "(no error)");
        ASSERT_EQ(fields, ds.FieldCount());
        EXPECT_EQ(names, ds.FieldNames());
        QList<QStringList> read, merged;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            QStringList row;
            for (int i = 0; i < ds.FieldCount(); ++i)
                row << ds.FieldAsString(i);
            read << row;
        }
        ASSERT_EQ(merge.RecordCount(), read.size());
        for (int r = 0; r < merge.RecordCount(); ++r) {
            EXPECT_EQ(merge.GoToRecord(r), r);
            QStringList row;
            for (const QString& name : names)
                row << merge.FieldValue(name);
            merged << row;
        }
        // Both readers must match the expected rows, and so each other.
        EXPECT_EQ(read, c.rows);
        EXPECT_EQ(merged, c.rows);
    }
}

TEST_F(DbfTable, ReadsDBase7Tables)
{
    // Not read by the reference reader: 48-byte descriptors with names of up
    // to 31 characters after a 68-byte header, and field properties after the
    // terminator.
    for (uint8_t v : {0x04, 0x8C}) {
        TableSpec t{{{"CUSTOMER_NAME_IN_FULL", 'C', 10}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8}, {"OK", 'L', 1}},
                    {QByteArray(" ") + "  Ann Lee " + "   12.50" + "20001231" + "T",
                     QByteArray("*") + "Gone      " + "    1.00" + "19990101" + "F",
                     QByteArray(" ") + "Bob       " + "        " + "00000000" + "N"}};
        t.version = v;
        // The 40 padding bytes stand for the field properties that follow the terminator.
        t.padding = 40;
        TDBFDataSet ds;
        openOn(ds, dbfBytes(t));
        EXPECT_EQ(ds.FieldNames(), (QStringList{"CUSTOMER_NAME_IN_FULL", "AMOUNT", "BORN", "OK"})) << int(v);
        EXPECT_EQ(ds.RecordCount(), 2);
        ds.First();
        EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("Ann Lee"));
        EXPECT_EQ(ds.FieldValue(1).toDouble(), 12.5);
        EXPECT_EQ(ds.FieldValue(2).toDate(), QDate(2000, 12, 31));
        EXPECT_EQ(ds.FieldValue(3), QVariant(true));
        ds.Next();
        EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("Bob"));
        // Blanks in AMOUNT and "00000000" in BORN read as null, while 'N' reads as false.
        EXPECT_TRUE(ds.IsNull(1));
        EXPECT_TRUE(ds.IsNull(2));
        EXPECT_EQ(ds.FieldValue(3), QVariant(false));
    }
}

TEST_F(DbfTable, CountsLiveRecordsAndSkipsDeletedOnes)
{
    // Records 0, 4 and 9 are deleted, which leaves seven live records.
    TableSpec t{{{"N", 'C', 3}}};
    for (int i = 0; i < 10; ++i)
        t.records << QByteArray(i == 0 || i == 4 || i == 9 ? "*" : " ") + "r" + QByteArray::number(i) + " ";
    TDBFDataSet ds;
    openOn(ds, dbfBytes(t));
    EXPECT_EQ(ds.RecordCount(), 7);
    EXPECT_EQ(column(ds, 0), (QStringList{"r1", "r2", "r3", "r5", "r6", "r7", "r8"}));
    ds.Last();
    EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("r8"));
    // RecNo counts physical records from 1: the last live record, r8, is the ninth physical one.
    EXPECT_EQ(ds.RecNo(), 9);
    // SetRecNo(4) reaches r3. SetRecNo(5) names the deleted r4, so the position stays on r3.
    ds.SetRecNo(4);
    EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("r3"));
    ds.SetRecNo(5); // deleted: ignored
    EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("r3"));
    ds.SetRecNo(2);
    EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("r1"));
    // Physical record 10 is the deleted r9, and GotoBookmark throws for it.
    EXPECT_EQ(errorOf([&] { ds.GotoBookmark(10); }), "Bookmark 10 not found");
    // MoveToOrdinal counts live records from 0 and clamps out-of-range values: -1 gives r1 and 99
    // gives r8.
    for (auto [ordinal, text] : {std::pair{-1, "r1"}, {0, "r1"}, {3, "r5"}, {6, "r8"}, {99, "r8"}}) {
        ds.MoveToOrdinal(ordinal);
        EXPECT_EQ(ds.FieldAsString(0), QLatin1String(text)) << ordinal;
    }
}

TEST_F(DbfTable, FieldTextsReadAsTheirValues)
{
    const TableSpec t{{{"NAME", 'C', 12}, {"AMT", 'N', 8, 2}, {"BORN", 'D', 8}, {"OK", 'L', 1}, {"NOTE", 'M', 10}},
                      {QByteArray(" ") + "  Smith     " + "   12.5 " + "00000000" + "?" + "0000000001",
                       QByteArray(" ") + QByteArray("Ann\0junk    ", 12) + "  -3.25 " + "20001231" + "t" + "          ",
                       QByteArray(" ") + "            " + "        " + "        " + "N" + "          ",
                       QByteArray(" ") + "Bad values  " + "  12.5.3" + "20001399" + "x" + "          ",
                       QByteArray(" ") + "Stars       " + "********" + "2000 131" + "Y" + "          "}};
    TDBFDataSet ds;
    openOn(ds, dbfBytes(t));
    QStringList rows;
    {
        // A comma separator and a month-first date format show that both come from the format
        // scope.
        const FormatSettingsScope format(QLatin1Char(','), QStringLiteral("MM-dd-yyyy"));
        for (ds.First(); !ds.Eof(); ds.Next()) {
            QStringList cells;
            for (int i = 0; i < ds.FieldCount(); ++i)
                cells << ds.FieldAsString(i);
            rows << cells.join(QLatin1Char('|'));
        }
    }
    EXPECT_EQ(rows, (QStringList{
                        "Smith|12,5|||",              // blanks trimmed; "00000000" and "?" have no value
                        "Ann|-3,25|12-31-2000|True|", // text ends at NUL; lower-case logical
                        "|||False|",                  // blank fields have no value
                        "Bad values|12.5.3|20001399||",
                        "Stars|********|2000 131|True|",
                    }));
    ds.First();
    // "   12.5 " reads as 12.5 despite its trailing blank.
    EXPECT_EQ(ds.FieldValue(1).toDouble(), 12.5);
    // Shown with the field's two decimals and the system's separator.
    for (const char* separator : {".", ","}) {
        const FormatSettingsScope format(QLatin1Char(*separator), QStringLiteral("dd/MM/yyyy"));
        // DisplayText pads to the field's two decimals, so 12.5 is shown as "12.50" with the
        // current separator.
        EXPECT_EQ(ds.DisplayText(1), QStringLiteral("12") + QLatin1String(separator) + QStringLiteral("50"));
    }
    ds.Next();
    EXPECT_EQ(ds.FieldValue(2).toDate(), QDate(2000, 12, 31));
    ds.Next();
    // The blank NAME is either invalid or empty.
    EXPECT_FALSE(ds.FieldValue(0).isValid() && !ds.FieldValue(0).toByteArray().isEmpty());
    EXPECT_EQ(ds.FieldValue(3), QVariant(false));
    EXPECT_TRUE(ds.IsNull(1));
    EXPECT_FALSE(ds.IsNull(3));
}

TEST_F(DbfTable, LayoutFollowsTheHeader)
{
    // Records start at the header size even with bytes after the terminator,
    // and at the header's record size when it is larger than the fields.
    TableSpec padded{{{"A", 'C', 2}, {"B", 'C', 1}}, {" abx", " cdy"}};
    padded.padding = 263;
    TDBFDataSet ds;
    openOn(ds, dbfBytes(padded));
    EXPECT_EQ(ds.FieldNames(), (QStringList{"A", "B"}));
    EXPECT_EQ(column(ds, 0), (QStringList{"ab", "cd"}));
    EXPECT_EQ(column(ds, 1), (QStringList{"x", "y"}));
    ds.Close();

    TableSpec wide{{{"A", 'C', 2}}, {QByteArray(" ab") + QByteArray(5, '#'), QByteArray(" cd") + QByteArray(5, '#')}};
    // 8 is larger than 1+2, so the '#' bytes are skipped as spare bytes.
    wide.recordSize = 8;
    openOn(ds, dbfBytes(wide));
    EXPECT_EQ(column(ds, 0), (QStringList{"ab", "cd"}));
    ds.Close();

    // The header's count bounds the records; a short file bounds it too.
    TableSpec more{{{"A", 'C', 1}}, {" a", " b", " c"}};
    // A count of 2 reads only two of the three records. A count of 1000 is cut down to the three
    // records the file holds.
    more.count = 2;
    openOn(ds, dbfBytes(more));
    EXPECT_EQ(column(ds, 0), (QStringList{"a", "b"}));
    ds.Close();
    more.count = 1000;
    openOn(ds, dbfBytes(more));
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(column(ds, 0), (QStringList{"a", "b", "c"}));
}

TEST_F(DbfTable, TextIsDecodedByTheLanguageDriver)
{
    // 0x81 is u-umlaut in 437 and 850, a control code in 1252; 0xE9 is
    // e-acute in 1252 and Theta in 437.
    struct Case {
        uint8_t driver;
        const char* expected;
    };
    // Each driver byte is paired with the UTF-8 of the two characters it must give. 0x00 decodes
    // as 0x03 and 0x57 do.
    const Case cases[] = {{0x00, "\xC2\x81\xC3\xA9"}, {0x03, "\xC2\x81\xC3\xA9"}, {0x57, "\xC2\x81\xC3\xA9"},
                          {0x01, "\xC3\xBC\xCE\x98"}, {0x02, "\xC3\xBC\xC3\x9A"}, {0x1B, "\xC3\xBC\xCE\x98"}};
    for (const Case& c : cases) {
        TableSpec t{{{"T", 'C', 2}}, {QByteArray(" \x81\xE9")}};
        t.driver = c.driver;
        TDBFDataSet ds;
        openOn(ds, dbfBytes(t));
        EXPECT_EQ(ds.FieldAsString(0), QString::fromUtf8(c.expected)) << int(c.driver);
    }
}

TEST_F(DbfTable, OpeningRefusesOtherVersionsAndDamagedTables)
{
    const TableSpec good{{{"A", 'C', 4}}, {" abcd"}};
    // Twelve accepted version bytes, each of which must read the record "abcd".
    for (uint8_t v : {0x02, 0x03, 0x83, 0x8B, 0x43, 0xF5, 0xFB, 0x30, 0x31, 0x32, 0x04, 0x8C}) {
        TableSpec t = good;
        t.version = v;
        TDBFDataSet ds;
        EXPECT_EQ(errorOf([&] { openOn(ds, dbfBytes(t)); }), "(no error)") << int(v);
        EXPECT_EQ(column(ds, 0), QStringList{"abcd"}) << int(v);
    }
    for (uint8_t v : {0x00, 0x01, 0x05, 0x06, 0xFF}) {
        TableSpec t = good;
        t.version = v;
        TDBFDataSet ds;
        // The message shows the refused version byte as two hex digits, such as 0x05.
        EXPECT_EQ(errorOf([&] { openOn(ds, dbfBytes(t)); }),
                  QStringLiteral("Open: Unsupported table version (0x%1).").arg(v, 2, 16, QLatin1Char('0')).toStdString())
            << int(v);
        EXPECT_FALSE(ds.Active());
    }
    {
        // dBASE II also says version 2, with a header of its own: refused by its version.
        QByteArray ii(521, '\0');
        ii[0] = 2;
        ii[1] = 1;
        ii[6] = 5;
        ii.replace(8, 4, "NAME");
        ii[19] = 'C';
        ii[20] = 4;
        ii[21] = 1;
        ii[24] = '\r';
        ii += " abcd\x1A";
        TDBFDataSet ds;
        EXPECT_EQ(errorOf([&] { openOn(ds, ii); }), "Open: Unsupported table version (0x02).");
        EXPECT_FALSE(ds.Active());
    }
    const QByteArray bytes = dbfBytes(good);
    struct Case {
        const char* what;
        QByteArray data;
    };
    // Copies the good table and overwrites bytes starting at `at`.
    auto patched = [&](int at, QByteArray with) {
        QByteArray b = bytes;
        b.replace(at, with.size(), with);
        return b;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"header cut off", bytes.left(20)},
        {"descriptors cut off", bytes.left(50)},
        {"header size past the file", patched(8, QByteArray("\xFF\x7F", 2))},
        {"header size too small", patched(8, QByteArray("\x21\x00", 2))},
        {"record size smaller than the fields", patched(10, QByteArray("\x03\x00", 2))},
        {"record size zero", patched(10, QByteArray("\x00\x00", 2))},
        {"no field before the terminator", patched(32, QByteArray("\r"))},
        {"descriptor runs past the header size",
         [&] {
             // A header size of 0x50 = 80 and an 'x' where the terminator was make the second
             // descriptor read from 'x' bytes past byte 80.
             QByteArray b = patched(8, QByteArray("\x50\x00", 2));
             b[64] = 'x'; // no terminator after the first descriptor
             return b + QByteArray(40, 'x');
         }()},
    };
    for (const Case& c : cases) {
        TDBFDataSet ds;
        const std::string err = errorOf([&] { openOn(ds, c.data); });
        // An rfind starting at 0 that returns 0 means the message begins with "Open: ".
        EXPECT_EQ(err.rfind("Open: ", 0), 0u) << c.what << ": " << err;
        EXPECT_FALSE(ds.Active()) << c.what;
    }
    TDBFDataSet missing;
    missing.SetTableName(path(QStringLiteral("none.dbf")));
    EXPECT_EQ(errorOf([&] { missing.Open(); }), "Open: Table file not found");
}

// A fixed seed of 11 makes the 300 rounds repeat the same way. Every third round truncates the
// file, and the others overwrite one to six bytes. Odd rounds hit only bytes 0 to 192, the header
// and first descriptors, while even rounds hit anywhere. An EDatabaseError is allowed, but any
// other failure ends the test.
TEST_F(DbfTable, DamagedFilesNeverCrashTheReader)
{
    const QString file = path(QStringLiteral("fixture.dbf"));
    runScript(QStringLiteral("make_dbf_fixture.py"), {file, QStringLiteral("cp850")});
    const QByteArray good = readFile(file);
    ASSERT_FALSE(good.isEmpty());
    QRandomGenerator rng(11);
    for (int round = 0; round < 300; ++round) {
        QByteArray bad = good;
        if (round % 3 == 0) {
            bad.truncate(rng.bounded(int(good.size())));
        } else {
            for (int k = 0, n = 1 + rng.bounded(6); k < n; ++k) {
                const int at = round % 2 ? rng.bounded(32 + 32 * 5 + 1) : rng.bounded(int(bad.size()));
                bad[at] = char(rng.bounded(256));
            }
        }
        TDBFDataSet ds;
        try {
            openOn(ds, bad, false);
            for (ds.First(); !ds.Eof(); ds.Next())
                for (int f = 0; f < ds.FieldCount(); ++f)
                    (void)ds.FieldAsString(f);
            ds.MoveToOrdinal(2);
        } catch (const EDatabaseError&) {
        }
    }
}

// Field names match without regard to case, and text compares case-sensitively, so "smith" >
// "Smith". Miller's blank AMT and BORN fail every numeric and date comparison. Dates compare as
// yyyymmdd numbers, and the deleted Smith never matches. OK='T' matches nothing. An unknown field,
// or text without an operator, lets every live record through.
TEST_F(DbfTable, FilterSelectsRecordsByOneComparison)
{
    const TableSpec t{{{"NAME", 'C', 6}, {"AMT", 'N', 6, 1}, {"BORN", 'D', 8}, {"OK", 'L', 1}},
                      {QByteArray(" ") + "Smith " + "  10.5" + "19700101" + "T",
                       QByteArray(" ") + "Jones " + "   2.0" + "19850615" + "F",
                       QByteArray("*") + "Smith " + "  99.0" + "19990101" + "T",
                       QByteArray(" ") + "Miller" + "      " + "        " + "T",
                       QByteArray(" ") + "smith " + " 100.0" + "20000101" + "T"}};
    TDBFDataSet ds;
    openOn(ds, dbfBytes(t));
    struct Case {
        const char* filter;
        QStringList names;
    };
    const Case cases[] = {
        {"NAME='Smith'", {"Smith"}},
        {"name='Smith'", {"Smith"}},
        {"NAME>='M'", {"Smith", "Miller", "smith"}},
        {"NAME >= 'M'", {"Smith", "Miller", "smith"}},
        {"NAME<'S'", {"Jones", "Miller"}},
        {"NAME>'Smith'", {"smith"}},
        {"AMT>5", {"Smith", "smith"}},
        {"AMT<=10.5", {"Smith", "Jones"}},
        {"AMT=2", {"Jones"}},
        {"BORN<19800101", {"Smith"}},
        {"BORN>=19850615", {"Jones", "smith"}},
        {"OK='T'", {}},
        {"NOSUCH='x'", {"Smith", "Jones", "Miller", "smith"}},
        {"no operator", {"Smith", "Jones", "Miller", "smith"}},
    };
    // Once Filtered is set, each new Filter takes effect at the next First inside column().
    ds.Filtered = true;
    for (const Case& c : cases) {
        ds.Filter = QLatin1String(c.filter);
        EXPECT_EQ(column(ds, 0), c.names) << c.filter;
    }
    ds.Filter = QStringLiteral("AMT>5");
    ds.Last();
    EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("smith"));
    ds.Prior();
    EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("Smith"));
    ds.MoveToOrdinal(1);
    EXPECT_EQ(ds.FieldAsString(0), QStringLiteral("smith"));
    // RecordCount ignores the filter and still counts the four live records.
    EXPECT_EQ(ds.RecordCount(), 4);
}

TEST_F(DbfTable, CreatedTablesAreReadByTheReferenceReader)
{
    TDBFDataSet ds;
    ds.SetTableName(path());
    ds.FieldDefs = {{"NAME", TFieldType::ftString, 10}, {"QTY", TFieldType::ftInteger},
                    {"PRICE", TFieldType::ftFloat},      {"OK", TFieldType::ftBoolean},
                    {"DAY", TFieldType::ftDate}};
    ds.FieldDefs[2].Precision = 2;
    ds.CreateTable();
    ds.Open();
    // "  Zoë  " is stored trimmed. The dump shows the file's encoding as cp1252.
    ds.AppendRecord({QStringLiteral("  Zoë  "), 3, 2.5, true, QDate(2000, 12, 31)});
    ds.AppendRecord({QStringLiteral("Deleted"), 1, 1.0, false, QDate(2001, 1, 1)});
    ds.AppendRecord({QStringLiteral("Bob"), QVariant(), -0.25, QVariant(), QVariant()});
    ds.MoveToOrdinal(1);
    ds.Delete();
    ds.First();
    ds.Edit();
    ds.SetFieldValue(QStringLiteral("QTY"), 4);
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 2);
    // 123456789012 is too wide for QTY's field, so the append throws.
    EXPECT_EQ(errorOf([&] { ds.AppendRecord({QStringLiteral("X"), 123456789012LL}); }).empty(), false);
    ds.Close();

    const QJsonObject ref = QJsonDocument::fromJson(runScript(QStringLiteral("dump_dbf.py"), {path()})).object();
    EXPECT_EQ(ref.value("encoding").toString(), QStringLiteral("cp1252"));
    const QJsonArray recs = ref.value(QStringLiteral("records")).toArray();
    ASSERT_EQ(recs.size(), 2);
    EXPECT_EQ(recs[0].toObject().value("NAME").toString(), QStringLiteral("Zoë"));
    EXPECT_EQ(recs[0].toObject().value("QTY").toDouble(), 4);
    EXPECT_EQ(recs[0].toObject().value("PRICE").toDouble(), 2.5);
    EXPECT_TRUE(recs[0].toObject().value("OK").toBool());
    EXPECT_EQ(recs[0].toObject().value("DAY").toString(), QStringLiteral("2000-12-31"));
    EXPECT_EQ(recs[1].toObject().value("NAME").toString(), QStringLiteral("Bob"));
    EXPECT_TRUE(recs[1].toObject().value("QTY").isNull());
    EXPECT_EQ(recs[1].toObject().value("PRICE").toDouble(), -0.25);
    EXPECT_TRUE(recs[1].toObject().value("OK").isNull());
    EXPECT_TRUE(recs[1].toObject().value("DAY").isNull());

    // Packing drops the deleted record from the file.
    const qint64 before = QFile(path()).size();
    ds.PackTable();
    // The file shrinks by one record: 1 flag byte + NAME 10 + QTY 11 + PRICE 20 + OK 1 + DAY 8 =
    // 51 bytes.
    EXPECT_EQ(QFile(path()).size(), before - (1 + 10 + 11 + 20 + 1 + 8));
    // Packing must leave no other file in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.dbf")});
    const QByteArray again = runScript(QStringLiteral("dump_dbf.py"), {path()});
    EXPECT_EQ(QJsonDocument::fromJson(again).object().value("records").toArray(), recs);
}

TEST_F(DbfTable, WritesTextInTheTablesCodePage)
{
    const QString file = path(QStringLiteral("oem.dbf"));
    runScript(QStringLiteral("make_dbf_fixture.py"), {file, QStringLiteral("cp437")});
    TDBFDataSet ds;
    ds.SetTableName(file);
    ds.Open();
    // The fixture's cp437 driver is seen as Oem437, and appended text is encoded in it.
    EXPECT_EQ(ds.CodePage(), codepage::CodePage::Oem437);
    ds.AppendRecord({QStringLiteral("Grüße"), 1.5});
    ds.Close();
    const QJsonArray recs =
        QJsonDocument::fromJson(runScript(QStringLiteral("dump_dbf.py"), {file})).object().value("records").toArray();
    EXPECT_EQ(recs.last().toObject().value("NAME").toString(), QStringLiteral("Grüße"));
    EXPECT_EQ(recs.last().toObject().value("AMOUNT").toDouble(), 1.5);
}

TEST_F(DbfTable, RefusalsOfCreatePackAndChanges)
{
    TDBFDataSet ds;
    EXPECT_EQ(errorOf([&] { ds.CreateTable(); }), "Table filename not specified.");
    EXPECT_EQ(errorOf([&] { ds.PackTable(); }), "Table name not specified.");
    ds.SetTableName(path());
    EXPECT_EQ(errorOf([&] { ds.PackTable(); }), "Table " + path().toStdString() + " does not exist.");
    ds.SetReadOnly(true);
    EXPECT_EQ(errorOf([&] { ds.CreateTable(); }), "Dataset must be opened for read/write to create a new table.");
    ds.SetReadOnly(false);
    ds.FieldDefs = {{"LONGERTHAN10", TFieldType::ftString, 5}};
    // A name longer than 10 characters is refused, whatever the message.
    EXPECT_NE(errorOf([&] { ds.CreateTable(); }), "(no error)");
    ds.FieldDefs = {{"T", TFieldType::ftTime}};
    EXPECT_EQ(errorOf([&] { ds.CreateTable(); }), "CreateTable: Unsupported field type");
    // None of the refused creates left a file behind.
    EXPECT_FALSE(QFile::exists(path()));

    ds.FieldDefs.clear();
    // Only fkData fields become columns, so the lookup field L is left out of the table.
    ds.PersistentFields = {{{"A", TFieldType::ftString, 3}, TFieldKind::fkData},
                           {{"L", TFieldType::ftString, 3}, TFieldKind::fkLookup}};
    ds.CreateTable();
    ds.Open();
    EXPECT_EQ(ds.FieldNames(), QStringList{"A"});
    EXPECT_EQ(errorOf([&] { ds.PackTable(); }), "Dataset must be closed before packing.");
    ds.Close();

    const QByteArray before = readFile(path());
    ds.SetReadOnly(true);
    ds.Open();
    // A read-only dataset refuses both Append and Insert, and the file's bytes stay as they were.
    EXPECT_THROW(ds.AppendRecord({QStringLiteral("x")}), EDBFError);
    EXPECT_THROW(ds.Insert(), EDBFError);
    ds.Close();
    EXPECT_EQ(readFile(path()), before);
}
