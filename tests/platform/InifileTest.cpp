/*
 * Checks the ini module's profile functions (getProfileString, getProfileInt, writeProfileString)
 * and the IniFile object interface against one sample file that gathers the awkward cases. The
 * fixture writes the sample afresh into a temporary folder before every test, so the writes in one
 * test never reach another. Reads are checked for trimming, quoting, case, duplicates and text
 * encoding. Writes are checked for changing only what they name, keeping the file's line endings
 * and encoding, and refusing text that would alter the file's structure.
 */
#include "Inifile.h"

#include "TestUtil.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ini;

namespace {

// Each line is a case: a key before any section, padded and quoted values, two keys differing only
// in case, a line with no '=', a commented key and backslashes. A second header names Proxy again
// with spaces, other case and trailing text. Name holds a byte outside ASCII.
const char kSample[] =
    "; settings\r\n"
    "Orphan=before any section\r\n"
    "[Proxy]\r\n"
    "Server = proxy.example  \r\n"
    "Port=\t8080\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mismatched=\"x'\r\n"
    "Inner=a \"b\" c\r\n"
    "Empty=\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "NoEquals\r\n"
    ";Server=commented\r\n"
    "Escaped=C:\\new\\table\r\n"
    "\r\n"
    "  [ proxy ]  trailing\r\n"
    "Later=in the second Proxy section\r\n"
    "[Customer]\r\n"
    "Name=Caf\xE9\r\n"
    "Count=12abc\r\n"
    "Minus=-5\r\n"
    "Plain=17\r\n";

class IniFileTest : public ::testing::Test {
protected:
    // SetUp runs before each test, so every test starts from the unmodified sample in owiz.ini.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath("owiz.ini");
        testutil::writeFile(m_file, kSample);
    }
    QTemporaryDir m_dir;
    QString m_file;
};

} // namespace

TEST_F(IniFileTest, ProfileStringsFollowTheClassicRules)
{
    struct Case { const char* section; const char* key; const char* expected; };
    const Case cases[] = {
        {"Proxy", "Server", "proxy.example"},     // trimmed
        {"PROXY", "server", "proxy.example"},     // case-insensitive
        {"Proxy", "Port", "8080"},                // tabs trimmed
        {"Proxy", "Quoted", "  spaced  "},        // one pair of quotes removed
        {"Proxy", "Single", "x"},
        {"Proxy", "Mismatched", "\"x'"},          // unmatched quotes stay
        {"Proxy", "Inner", "a \"b\" c"},
        {"Proxy", "Empty", ""},                   // present but empty: not the default
        {"Proxy", "Dup", "first"},                // first match wins
        {"Proxy", "NoEquals", "<def>"},
        {"Proxy", ";Server", "<def>"},
        {"Proxy", "Escaped", "C:\\new\\table"},   // no escapes
        {"Proxy", "Later", "<def>"},              // only the first matching section
        {"Proxy", "Orphan", "<def>"},
        {"Customer", "Name", "Caf\u00E9"},        // Windows-1252
        {"Missing", "Server", "<def>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getProfileString(c.section, c.key, "<def>", m_file), QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
    // A file that does not exist gives the default, just as an absent key does.
    EXPECT_EQ(getProfileString("Proxy", "Server", "<def>", m_dir.filePath("none.ini")), "<def>");

    // The one-pass read of a section agrees with the lookups.
    const QHash<QString, QString> proxy = IniFile(m_file).readSectionValues("PROXY");
    for (const auto& c : cases) {
        if (QString(c.section).compare("Proxy", Qt::CaseInsensitive) == 0) {
            EXPECT_EQ(proxy.value(QString(c.key).toCaseFolded(), "<def>"), QString::fromUtf8(c.expected)) << c.key;
        }
    }
    // A missing section gives an empty hash rather than an error.
    EXPECT_TRUE(IniFile(m_file).readSectionValues("Missing").isEmpty());
}

TEST_F(IniFileTest, IntegersReadTheWaysBothInterfacesPromise)
{
    // profile follows getProfileInt, which reads leading digits and gives 0 when there are none,
    // so "12abc" gives 12 and the text in Name gives 0. strict follows readInteger, which falls
    // back to 99 for both.
    struct Case { const char* key; int32_t profile; int32_t strict; };
    const Case cases[] = {
        {"Plain", 17, 17}, {"Minus", -5, -5}, {"Count", 12, 99}, {"Name", 0, 99}, {"Missing", 99, 99},
    };
    IniFile f(m_file);
    for (const auto& c : cases) {
        EXPECT_EQ(getProfileInt("Customer", c.key, 99, m_file), c.profile) << c.key;
        EXPECT_EQ(f.readInteger("Customer", c.key, 99), c.strict) << c.key;
    }
    // Plain holds 17, which readBool must read as true; a missing key gives the default passed in.
    EXPECT_TRUE(f.readBool("Customer", "Plain", false));
    EXPECT_TRUE(f.readBool("Customer", "Missing", true));
}

TEST_F(IniFileTest, WritesChangeOnlyWhatTheyNameAndKeepTheFileStyle)
{
    // The writes run in this order, and the Customer Name write is later wiped by removing the
    // whole section, so the expected file shows no trace of it.
    ASSERT_TRUE(writeProfileString("proxy", "SERVER", "other.example", m_file));  // replaced in place
    ASSERT_TRUE(writeProfileString("Proxy", "New", "added", m_file));             // end of the first section
    ASSERT_TRUE(writeProfileString("Fresh", "Key", "value", m_file));             // new section at the end
    ASSERT_TRUE(writeProfileString("Customer", "Name", "Ren\u00E9e", m_file));
    // A null value deletes only the first matching key, so the differently cased dup=second
    // survives and becomes the value found for Dup.
    ASSERT_TRUE(writeProfileString("Proxy", "Dup", QString(), m_file));           // first Dup removed
    ASSERT_TRUE(writeProfileString("Customer", QString(), QString(), m_file));    // whole section removed

    // The replaced line keeps the file's spelling Server but loses the spaces around '=' and after
    // the value. New lands after the last line of the first Proxy section, before the blank line.
    // Fresh is appended after the second Proxy section.
    const QByteArray expected =
        "; settings\r\n"
        "Orphan=before any section\r\n"
        "[Proxy]\r\n"
        "Server=other.example\r\n"
        "Port=\t8080\r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Single='x'\r\n"
        "Mismatched=\"x'\r\n"
        "Inner=a \"b\" c\r\n"
        "Empty=\r\n"
        "dup=second\r\n"
        "NoEquals\r\n"
        ";Server=commented\r\n"
        "Escaped=C:\\new\\table\r\n"
        "New=added\r\n"
        "\r\n"
        "  [ proxy ]  trailing\r\n"
        "Later=in the second Proxy section\r\n"
        "[Fresh]\r\n"
        "Key=value\r\n";
    EXPECT_EQ(testutil::readFile(m_file), expected);
    EXPECT_EQ(getProfileString("Proxy", "Dup", "", m_file), "second");
}

TEST_F(IniFileTest, NewFilesAndLineEndings)
{
    // A new file is written with CR LF; a file with LF keeps LF; 1252 text round-trips.
    const QString fresh = m_dir.filePath("new.ini");
    ASSERT_TRUE(writeProfileString("Uninstall", "Files.Total", "2", fresh));
    ASSERT_TRUE(writeProfileString("Uninstall", "Files.0", "C:\\Program Files\\Caf\u00E9", fresh));
    // The new file gets CR LF line endings, and é is written as one Windows-1252 byte.
    EXPECT_EQ(testutil::readFile(fresh), QByteArray("[Uninstall]\r\nFiles.Total=2\r\nFiles.0=C:\\Program Files\\Caf\xE9\r\n"));

    const QString unix = m_dir.filePath("unix.ini");
    testutil::writeFile(unix, "[A]\nx=1\n");
    ASSERT_TRUE(writeProfileString("A", "y", "2", unix));
    // The existing LF endings are detected and used for the appended line.
    EXPECT_EQ(testutil::readFile(unix), QByteArray("[A]\nx=1\ny=2\n"));

    // A file with a UTF-8 byte-order mark is read and written as UTF-8.
    const QString utf8 = m_dir.filePath("utf8.ini");
    testutil::writeFile(utf8, "\xEF\xBB\xBF[A]\nname=\xE6\x97\xA5\n");
    EXPECT_EQ(getProfileString("A", "name", "", utf8), QString::fromUtf8("\xE6\x97\xA5"));
    ASSERT_TRUE(writeProfileString("A", "more", QString::fromUtf8("\xC3\xBC"), utf8));
    // The byte-order mark stays at the front, and the new value is written as UTF-8.
    EXPECT_EQ(testutil::readFile(utf8), QByteArray("\xEF\xBB\xBF[A]\nname=\xE6\x97\xA5\nmore=\xC3\xBC\n"));
}

TEST_F(IniFileTest, WritesThatWouldBreakTheFileAreRefused)
{
    const QByteArray before = testutil::readFile(m_file);
    struct Case { QString section, key, value; };
    // Each case tries to sneak in a line break, a section bracket, an '=' inside a key, an empty
    // key or a key starting with ';'; any of these would change how the file reads back.
    const Case cases[] = {
        {"Proxy", "Server", "a\r\n[Evil]\r\nx=1"},
        {"Proxy", "Server", "line\nbreak"},
        {"Pro]xy", "Server", "v"},
        {"Proxy\n", "Server", "v"},
        {"Proxy", "Ser=ver", "v"},
        {"Proxy", "", "v"},
        {"Proxy", ";Server", "v"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(writeProfileString(c.section, c.key, c.value, m_file)) << c.section.toStdString() << "/"
                                                                            << c.key.toStdString();
    // Refused writes must leave the file exactly as it was.
    EXPECT_EQ(testutil::readFile(m_file), before);

    IniFile f(m_file);
    // The object interface reports the same refusal by throwing IniFileError instead of returning
    // false.
    EXPECT_THROW(f.writeString("Proxy", "Server", "a\nb"), IniFileError);
    // A file in a folder that does not exist cannot be written.
    IniFile nowhere(m_dir.filePath("missing/owiz.ini"));
    EXPECT_THROW(nowhere.writeString("A", "b", "c"), IniFileError);
    EXPECT_FALSE(writeProfileString("A", "b", "c", m_dir.filePath("missing/owiz.ini")));
}

TEST_F(IniFileTest, ObjectInterfaceListsAndErases)
{
    IniFile f(m_file);
    // The repeated "[ proxy ]" header is not listed a second time. readSection gives the first
    // Proxy section's keys in file order, without NoEquals, the commented key or the second
    // spelling of dup.
    EXPECT_EQ(f.readSections(), QStringList({"Proxy", "Customer"}));
    EXPECT_EQ(f.readSection("proxy"), QStringList({"Server", "Port", "Quoted", "Single", "Mismatched", "Inner",
                                                   "Empty", "Dup", "Escaped"}));
    EXPECT_TRUE(f.sectionExists("CUSTOMER"));
    EXPECT_TRUE(f.valueExists("Proxy", "Empty"));
    // NoEquals has no '=', so it is not a value, whereas Empty counts as one despite holding
    // nothing.
    EXPECT_FALSE(f.valueExists("Proxy", "NoEquals"));

    // Integers and booleans are stored as text: -42, then 1 and 0. Numbers is a new section, added
    // after the existing ones.
    f.writeInteger("Numbers", "N", -42);
    f.writeBool("Numbers", "On", true);
    f.writeBool("Numbers", "Off", false);
    EXPECT_EQ(f.readString("Numbers", "N"), "-42");
    EXPECT_EQ(f.readString("Numbers", "On"), "1");
    EXPECT_EQ(f.readString("Numbers", "Off"), "0");
    EXPECT_EQ(f.readInteger("Numbers", "N", 0), -42);

    f.deleteKey("Numbers", "N");
    EXPECT_FALSE(f.valueExists("Numbers", "N"));
    f.eraseSection("Customer");
    EXPECT_FALSE(f.sectionExists("Customer"));
    // After Customer is erased, Numbers moves up to second place.
    EXPECT_EQ(f.readSections(), QStringList({"Proxy", "Numbers"}));
}
