// The merge-data reader over text files, dBASE tables and the program's own
// tables.
#include "Bindata.h"
#include "Datareader.h"
#include "FormatSettingsScope.h"
#include "TestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using testutil::readFile;
using testutil::writeFile;

namespace {

// Fixture for the merge-reader tests: each test gets a new temporary folder and a new reader, and
// `fields` is the list that every Open call fills or clears.
class MergeReader : public ::testing::Test {
protected:
    QTemporaryDir dir;
    MergeDataReader reader;
    QStringList fields;

    // Writes the bytes under `name` in the temporary folder and opens that file. It returns what
    // Open returns: the field count, or -1 when the file is refused. Reusing a name overwrites the
    // earlier file.
    int openText(const QString& name, const QByteArray& bytes)
    {
        writeFile(dir.filePath(name), bytes);
        return reader.Open(dir.filePath(name), fields);
    }
    // Moves to `record` and reads the generated names TEXTFIELD-0 up to TEXTFIELD-(count-1). The
    // EXPECT requires GoToRecord to return the index it was given, also for indexes past the end
    // or below zero, such as 5 or -1.
    QStringList values(int record, int count)
    {
        EXPECT_EQ(reader.GoToRecord(record), record);
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << reader.FieldValue(QStringLiteral("TEXTFIELD-%1").arg(i));
        return out;
    }
};

// Converts SplitCommaText's byte arrays to Latin-1 strings so the cases can compare whole
// QStringLists. Latin-1 maps each byte to one character, so the bytes reach the comparison
// unchanged.
QStringList split(const QByteArray& line)
{
    QStringList out;
    for (const QByteArray& v : SplitCommaText(line))
        out << QString::fromLatin1(v);
    return out;
}

} // namespace

// Unquoted values are trimmed of blanks and tabs at both ends but keep the blanks inside them. A
// doubled quote inside quotes gives one quote, and an unclosed quote runs to the end of the line.
// Text after a closing quote joins the value, so "ab"cd gives abcd, and a quote that is not at the
// start of a value stays literal. An empty or all-blank line gives no values, while a lone comma
// gives two empty ones.
TEST(CommaText, SplitsByTheRule)
{
    struct Case {
        const char* line;
        QStringList values;
    };
    const Case cases[] = {
        // three items: the quoted one keeps its comma, blanks stay inside a value
        {R"(Smith,"Main St, 5",New  York City)", {"Smith", "Main St, 5", "New  York City"}},
        {"Alice Archer,12 High Street,Little Snoring", {"Alice Archer", "12 High Street", "Little Snoring"}},
        {"a,,b", {"a", "", "b"}},
        {"a,b,", {"a", "b", ""}}, // a row whose last cell is empty
        {",a", {"", "a"}},
        {",", {"", ""}},
        {"   lead\t, trail  ", {"lead", "trail"}},
        {"a , b", {"a", "b"}},
        {R"("say ""hi""",x)", {R"(say "hi")", "x"}},
        {R"( "  padded  " , x)", {"  padded  ", "x"}},
        {R"("")", {""}},
        {R"("unmatched, to the end)", {"unmatched, to the end"}},
        {R"("ab"cd,e)", {"abcd", "e"}},
        {R"(it's "quoted" inside,x)", {R"(it's "quoted" inside)", "x"}},
        {"one", {"one"}},
        {"", {}},
        {"   ", {}},
    };
    // The streamed line names the failing case in the test output.
    for (const Case& c : cases)
        EXPECT_EQ(split(c.line), c.values) << c.line;
}

// The extension alone chooses the text reader, in any letter case. The two values in "x,y" give
// two generated names, and the reader keeps nothing of the line's text.
TEST_F(MergeReader, OpensByExtensionInEitherCase)
{
    for (const char* name : {"a.csv", "b.CSV", "c.txt", "d.Txt"}) {
        EXPECT_EQ(openText(QLatin1String(name), "x,y\n"), 2) << name;
        EXPECT_TRUE(reader.IsOpen()) << name;
        EXPECT_EQ(fields, (QStringList{"TEXTFIELD-0", "TEXTFIELD-1"})) << name;
    }
    // "g.csv.bak" shows that only the last suffix counts. `fields` still holds the names from the
    // loop above, so isEmpty proves that a refused open clears them.
    for (const char* name : {"e.xls", "f", "g.csv.bak"}) {
        EXPECT_EQ(openText(QLatin1String(name), "x,y\n"), -1) << name;
        EXPECT_FALSE(reader.IsOpen()) << name;
        EXPECT_TRUE(fields.isEmpty()) << name;
    }
    // A missing file with an accepted extension is refused in the same way.
    EXPECT_EQ(reader.Open(dir.filePath(QStringLiteral("missing.csv")), fields), -1);
    EXPECT_FALSE(reader.IsOpen());
}

// LF, CR LF, a lone CR, or any mix of them each end a line, and a final line ending adds no
// record.
TEST_F(MergeReader, TextFileLinesAreRecords)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        int records;
    };
    const Case cases[] = {
        {"LF with final newline", "a,1\nb,2\nc,3\n", 3},
        {"LF without final newline", "a,1\nb,2\nc,3", 3},
        {"CR LF", "a,1\r\nb,2\r\nc,3\r\n", 3},
        {"CR only", "a,1\rb,2\rc,3\r", 3},
        {"mixed", "a,1\r\nb,2\rc,3\n", 3},
    };
    for (const Case& c : cases) {
        // Open returns 2 because the first line "a,1" holds two values.
        ASSERT_EQ(openText(QStringLiteral("m.txt"), c.bytes), 2) << c.what;
        EXPECT_EQ(reader.RecordCount(), c.records) << c.what;
        EXPECT_EQ(values(0, 2), (QStringList{"a", "1"})) << c.what;
        EXPECT_EQ(values(2, 2), (QStringList{"c", "3"})) << c.what;
        // Past the end: the index is kept and every value is empty.
        EXPECT_EQ(values(5, 2), (QStringList{"", ""})) << c.what;
        // A negative index is also returned as given, and its values are empty.
        EXPECT_EQ(values(-1, 2), (QStringList{"", ""})) << c.what;
    }
    // An empty line in the middle is a record without values.
    ASSERT_EQ(openText(QStringLiteral("gap.txt"), "a\n\nb\n"), 1);
    // "a\n\nb\n" gives three records: a, an empty one, and b. The final newline adds none.
    EXPECT_EQ(reader.RecordCount(), 3);
    EXPECT_EQ(values(1, 1), QStringList{""});
}

// The field count comes from the first line only, yet later values can still be reached by index.
// The index is read from what follows the first ten characters of the name, which are not checked.
// "XXXXXXXXXX1" therefore gives value 1, while "ANYNAME-1" has only nine characters and gives
// nothing. A missing, non-numeric, negative or out-of-range index gives an empty string.
TEST_F(MergeReader, FieldNamesCountTheFirstLinesValues)
{
    ASSERT_EQ(openText(QStringLiteral("f.csv"), "x,y\n1,2,3,4\n"), 2);
    EXPECT_EQ(values(1, 4), (QStringList{"1", "2", "3", "4"})); // later lines may hold more
    EXPECT_EQ(reader.FieldValue(QStringLiteral("TEXTFIELD-3")), QStringLiteral("4"));
    EXPECT_EQ(reader.FieldValue(QStringLiteral("ANYNAME-1")), QString());
    EXPECT_EQ(reader.FieldValue(QStringLiteral("XXXXXXXXXX1")), QStringLiteral("2")); // the prefix is not checked
    for (const char* name : {"TEXTFIELD-", "TEXTFIELD-x", "TEXTFIELD", "", "TEXTFIELD--1", "TEXTFIELD-99"})
        EXPECT_EQ(reader.FieldValue(QLatin1String(name)), QString()) << name;
    // Text is Windows-1252.
    ASSERT_EQ(openText(QStringLiteral("w.csv"), "Z\xF6\x80\n"), 1);
    // The bytes are not valid UTF-8, so the file is decoded as Windows-1252.
    EXPECT_EQ(reader.FieldValue(QStringLiteral("TEXTFIELD-0")), QString::fromUtf8("Zö€"));
}

// The encoding is decided once for the whole file and then applies to every line.
TEST_F(MergeReader, TextIsUtf8WhenValidElseWindows1252)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList first; // the first line's values
    };
    const Case cases[] = {
        {"UTF-8", "Zo\xC3\xAB,S\xC3\xA3o Paulo\n", {QString::fromUtf8("Zoë"), QString::fromUtf8("São Paulo")}},
        // The mark is no part of the first value.
        {"UTF-8 with mark", "\xEF\xBB\xBFZo\xC3\xAB,x\r\n", {QString::fromUtf8("Zoë"), "x"}},
        {"UTF-8 decomposed", "Zoe\xCC\x88\n", {QString::fromUtf8("Zoë")}},
        {"UTF-8 beyond 1252", "\xC5\x81\xC3\xB3" "d\xC5\xBA,\xE6\x9D\xB1\n",
         {QString::fromUtf8("Łódź"), QString::fromUtf8("東")}},
        {"ASCII", "plain,text\n", {"plain", "text"}},
        // One byte that is no UTF-8 makes the whole file Windows-1252, the
        // lines before it included.
        {"1252", "S\xC3\xA3o\nZo\xEB \x80\n", {QString::fromUtf8("SÃ£o")}},
    };
    for (const Case& c : cases) {
        // Open returns the number of values on the first line.
        ASSERT_EQ(openText(QStringLiteral("enc.csv"), c.bytes), c.first.size()) << c.what;
        EXPECT_EQ(values(0, int(c.first.size())), c.first) << c.what;
    }
    // The reader still holds the last case's file, so record 1 is its second line, decoded as
    // Windows-1252.
    EXPECT_EQ(values(1, 1), QStringList{QString::fromUtf8("Zoë €")});
}

// IsUtf8Text judges the whole buffer. A leading mark settles the answer as UTF-8 whatever follows
// it, and a NUL does not disqualify the buffer. Truncated sequences, lone continuation bytes,
// overlong forms, surrogates and code points above U+10FFFF all make it not UTF-8.
TEST(MergeText, Utf8IsTheWholeFileValid)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII", "a,b\r\n", true},
        {"two, three and four bytes", "\xC3\xAB \xE7\x8E\x8B \xF0\x9F\x98\x80\n", true},
        {"the mark before bytes that are no UTF-8", "\xEF\xBB\xBF\xEB", true},
        {"Windows-1252", "Zo\xEB\n", false},
        {"a sequence cut short at the end", "ok \xE7\x8E", false},
        {"a continuation byte alone", "\x80", false},
        {"an overlong form", "\xC0\xAF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"a NUL inside", QByteArray("a\0\xC3\xAB", 4), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUtf8Text(c.bytes), c.utf8) << c.what;
}

// A numeric value is shown with its field's declared decimals: N(9,2) gives "-87.50", N(5,0) gives
// "12" and F(8,3) gives "2.000". The separator is the one set in the system format. The table is
// written by the Python dbf package, so it does not come from this program's own writer.
TEST_F(MergeReader, DbaseNumbersHaveTheFieldsDecimals)
{
    const QString file = dir.filePath(QStringLiteral("amounts.dbf"));
    testutil::runTool(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"), QStringLiteral("import dbf, sys\n"
                                                            "t = dbf.Table(sys.argv[1], 'amount N(9,2); qty N(5,0); "
                                                            "rate F(8,3)', dbf_type='db3')\n"
                                                            "t.open(dbf.READ_WRITE)\n"
                                                            "t.append((-87.5, 12, 2.0))\n"
                                                            "t.append((1000, 0, 0.125))\n"
                                                            "t.close()\n"),
                       file});
    // The three declared columns give a field count of 3.
    ASSERT_EQ(reader.Open(file, fields), 3);
    // With the system's decimal separator, whichever it is.
    for (const QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        // The scope sets the decimal separator only for this pass of the loop.
        const FormatSettingsScope format(separator);
        const QStringList expected[] = {{"-87.50", "12", "2.000"}, {"1000.00", "0", "0.125"}};
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(reader.GoToRecord(i), i);
            QStringList got;
            for (const QString& f : fields)
                got << reader.FieldValue(f);
            // The expected strings use '.', which is swapped for the separator under test, so
            // "1000.00" becomes "1000,00".
            EXPECT_EQ(got, QStringList(expected[i]).replaceInStrings(QStringLiteral("."), separator)) << i;
        }
    }
}

// An empty file has no first line and is refused, which leaves the count at 0.
TEST_F(MergeReader, EmptyTextFileIsRefused)
{
    EXPECT_EQ(openText(QStringLiteral("empty.csv"), ""), -1);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.RecordCount(), 0);
    // A lone line break is one record without values.
    EXPECT_EQ(openText(QStringLiteral("nl.csv"), "\n"), 0);
    EXPECT_EQ(reader.RecordCount(), 1);
}

// A reader that was never opened returns -1 from GoToRecord, whereas an open reader echoes the
// index it was given.
TEST_F(MergeReader, ClosedReaderHasNothing)
{
    EXPECT_EQ(reader.RecordCount(), 0);
    EXPECT_EQ(reader.GoToRecord(0), -1);
    EXPECT_EQ(reader.FieldValue(QStringLiteral("TEXTFIELD-0")), QString());
    // A failed open closes a reader that was open.
    ASSERT_EQ(openText(QStringLiteral("ok.csv"), "a\n"), 1);
    // The .dbf extension sends the file to the table reader, which refuses text. The earlier open
    // of ok.csv is then undone.
    EXPECT_EQ(openText(QStringLiteral("bad.dbf"), "not a table"), -1);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.GoToRecord(0), -1);
    EXPECT_EQ(reader.RecordCount(), 0);
}

// The fixture script writes nine records and deletes three of them. Names are matched without
// regard to letter case, and GoToRecord counts only live records. Unlike a text file, a table
// keeps showing its last record for an index past the end. Comparing the bytes before and after
// proves that reading never writes to the file.
TEST_F(MergeReader, ReadsDbaseTables)
{
    const QString file = dir.filePath(QStringLiteral("people.DBF"));
    testutil::runTool(QStringLiteral("/usr/bin/python3"),
                      {testutil::toolsDir() + QStringLiteral("/make_dbf_fixture.py"), file, QStringLiteral("cp850")});
    const QByteArray before = readFile(file);
    ASSERT_EQ(reader.Open(file, fields), 5);
    EXPECT_EQ(fields, (QStringList{"NAME", "AMOUNT", "QTY", "BORN", "MEMBER"}));
    EXPECT_EQ(reader.RecordCount(), 6); // 9 written, 3 deleted
    EXPECT_EQ(reader.GoToRecord(0), 0);
    EXPECT_EQ(reader.FieldValue(QStringLiteral("name")), QString::fromUtf8("Zoë Åström"));
    EXPECT_EQ(reader.FieldValue(QStringLiteral("MEMBER")), QStringLiteral("True"));
    EXPECT_EQ(reader.FieldValue(QStringLiteral("NOSUCH")), QString());
    EXPECT_EQ(reader.GoToRecord(2), 2); // the third live record: the fourth written
    EXPECT_EQ(reader.FieldValue(QStringLiteral("NAME")), QString::fromUtf8("Ana Peña"));
    EXPECT_EQ(reader.FieldValue(QStringLiteral("QTY")), QStringLiteral("21"));
    // A table stops at its last record.
    EXPECT_EQ(reader.GoToRecord(50), 50);
    EXPECT_EQ(reader.FieldValue(QStringLiteral("NAME")), QString::fromUtf8("Ñandú"));
    EXPECT_EQ(readFile(file), before);
}

// The inner block ends the dataset before the reader opens the file. SetRecNo(2) followed by
// Delete removes "Person 1", as the list of seen records shows. The reader skips that record,
// matches names without regard to case, shows the last live record for index 9, and leaves the
// file's bytes unchanged.
TEST_F(MergeReader, ReadsOwnTablesReadOnly)
{
    const QString file = dir.filePath(QStringLiteral("Personal Data.dat"));
    {
        TBinaryDataSet ds;
        ds.SetTableName(file);
        ds.FieldDefs = {{QStringLiteral("Name"), TFieldType::ftString, 30}, {QStringLiteral("Age"), TFieldType::ftInteger}};
        ds.CreateTable();
        ds.Open();
        for (int i = 0; i < 5; ++i)
            ds.AppendRecord({QStringLiteral("Person %1").arg(i), 30 + i});
        ds.SetRecNo(2);
        ds.Delete();
    }
    const QByteArray before = readFile(file);
    ASSERT_EQ(reader.Open(file, fields), 2);
    EXPECT_EQ(fields, (QStringList{"Name", "Age"}));
    EXPECT_EQ(reader.RecordCount(), 4);
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(reader.GoToRecord(i), i);
        seen << reader.FieldValue(QStringLiteral("NAME")) + "/" + reader.FieldValue(QStringLiteral("age"));
    }
    EXPECT_EQ(seen, (QStringList{"Person 0/30", "Person 2/32", "Person 3/33", "Person 4/34"}));
    EXPECT_EQ(reader.GoToRecord(9), 9);
    EXPECT_EQ(reader.FieldValue(QStringLiteral("Name")), QStringLiteral("Person 4"));
    EXPECT_EQ(readFile(file), before);

    // A table without records: any record gives empty values.
    const QString empty = dir.filePath(QStringLiteral("empty.dat"));
    {
        // A table that is created but never opened or appended to holds field definitions and no
        // records.
        TBinaryDataSet ds;
        ds.SetTableName(empty);
        ds.FieldDefs = {{QStringLiteral("Name"), TFieldType::ftString, 30}};
        ds.CreateTable();
    }
    ASSERT_EQ(reader.Open(empty, fields), 1);
    EXPECT_EQ(reader.RecordCount(), 0);
    EXPECT_EQ(reader.GoToRecord(3), 3);
    EXPECT_EQ(reader.FieldValue(QStringLiteral("Name")), QString());

    // A damaged table is refused and leaves the reader closed.
    writeFile(file, before.left(100));
    EXPECT_EQ(reader.Open(file, fields), -1);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_TRUE(fields.isEmpty());
}
