/*
 * Exercises the rtf reader and writer against QTextDocument: Read parses bytes into a document and
 * reports success, ReadFile does the same from a path, Write turns a document into bytes, and
 * IsRtf says whether bytes are taken as RTF. Table-driven cases compare the plain text a read
 * produces, formatAt inspects the character format inside a found word, and deepNesting builds
 * inputs with a chosen number of nested groups. Limits caps the input size, and the last test also
 * checks written output with an external converter when that program is installed.
 */
#include "Rtf.h"

#include "TestUtil.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

namespace {

// Reads into a throwaway document and returns its plain text; the success flag is stored only when
// the caller passes somewhere to put it.
QString plainOf(const QByteArray& rtfBytes, bool* ok = nullptr)
{
    QTextDocument doc;
    const bool read = rtf::Read(rtfBytes, &doc);
    if (ok)
        *ok = read;
    return doc.toPlainText();
}

// The character format at the first occurrence of `word`.
QTextCharFormat formatAt(const QTextDocument& doc, const QString& word)
{
    // find selects the first match, or gives a null cursor when the word is absent.
    const QTextCursor c = doc.find(word);
    EXPECT_FALSE(c.isNull()) << qPrintable(word);
    QTextCursor at = c;
    // A cursor reports the format of the character before its position, so one past the selection
    // start gives the word's first character rather than the text before it.
    at.setPosition(c.selectionStart() + 1);
    return at.charFormat();
}

QByteArray deepNesting(int depth)
{
    // For example depth 3 gives {\\rtf1 {{{x}}}}, with the text inside all of the added groups.
    return "{\\rtf1 " + QByteArray(depth, '{') + "x" + QByteArray(depth, '}') + "}";
}

} // namespace

TEST(Rtf, ReadsTextOfATableOfDocuments)
{
    struct Case { const char* name; QByteArray rtf; QString text; };
    // Each case must give the expected plain text, must read successfully and must be accepted by
    // IsRtf.
    const Case cases[] = {
        {"plain", "{\\rtf1\\ansi Hello world}", "Hello world"},
        {"paragraphs", "{\\rtf1 One\\par Two\\par\nThree}", "One\nTwo\nThree"},
        {"escaped backslash and braces", "{\\rtf1 a\\\\b\\{c\\}}", "a\\b{c}"},
        {"control word delimiter space is eaten", "{\\rtf1 \\b bold\\b0  plain}", "bold plain"},
        {"1252 hex escapes", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80 \\'93q\\'94}",
         QString::fromUtf8("café € “q”")},
        {"437 code page", "{\\rtf1\\pc \\'82\\'e1}", QString::fromUtf8("éß")},
        {"unicode with one fallback", "{\\rtf1 \\u8364?x}", QString::fromUtf8("€x")},
        {"unicode negative with two fallbacks", "{\\rtf1\\uc2 \\u-3913??y}", QString(QChar(char16_t(61623))) + "y"},
        {"fallback given as hex escape", "{\\rtf1 \\u233\\'e9!}", QString::fromUtf8("é!")},
        {"tab and line break", "{\\rtf1 a\\tab b\\line c}", "a\tb\nc"},
        {"special characters", "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\~}",
         QString::fromUtf8("—–•‘’ ")},
        {"font and colour tables are not text",
         "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Times;}}{\\colortbl;\\red255\\green0\\blue0;}\\f1 Body}", "Body"},
        {"skipped destinations",
         "{\\rtf1{\\info{\\title T}{\\author A}}{\\*\\generator G;}{\\stylesheet{\\s0 Normal;}}"
         "{\\pict\\wmetafile8 0102}{\\*\\unknownthing junk}Text}",
         "Text"},
        {"field result kept, instruction skipped",
         "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}", "link"},
        {"unknown words ignored", "{\\rtf1 \\foo42\\barbaz x}", "x"},
        {"list text kept", "{\\rtf1 {\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}Item\\par}",
         QString::fromUtf8("·\tItem\n")},
        {"binary data skipped", "{\\rtf1 a\\bin3 }{}b}", "ab"},
        {"text after the closing brace ignored", "{\\rtf1 in}out", "in"},
        {"leading white space", "\r\n {\\rtf1 x}", "x"},
        {"after a byte-order mark", "\xEF\xBB\xBF{\\rtf1 x}", "x"},
        {"after a byte-order mark and a blank line", "\xEF\xBB\xBF\r\n{\\rtf1 x}", "x"},
        {"hidden text left out", "{\\rtf1 Shown \\v secret\\v0 again}", "Shown again"},
        {"hidden group with its paragraph mark", "{\\rtf1 One\\par{\\v note\\tab \\u8364?\\line\\par}Two}", "One\nTwo"},
        {"plain ends hidden text", "{\\rtf1 {\\v\\b x\\plain y}}", "y"},
        {"symbol font byte", "{\\rtf1{\\fonttbl{\\f0\\fcharset2 Symbol;}}\\f0 \\'61}", QString(QChar(char16_t(0xF061)))},
    };
    // The case name is streamed with each check, so a failure names its row.
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(plainOf(c.rtf, &ok), c.text) << c.name;
        EXPECT_TRUE(ok) << c.name;
        EXPECT_TRUE(rtf::IsRtf(c.rtf)) << c.name;
    }
}

TEST(Rtf, KeepsCharacterAndParagraphFormats)
{
    QTextDocument doc;
    // With \\deff0, text that has no \\f uses font 0, Arial.
    ASSERT_TRUE(rtf::Read("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}"
                          "{\\colortbl;\\red0\\green0\\blue255;}"
                          "\\pard\\qc\\sb120\\sa240{\\b Title}\\par"
                          "\\pard\\li720\\fi-360\\tx720 {\\i ital} {\\ul under} {\\fs36 big} {\\cf1 blue} {\\f1 mono} "
                          "{\\strike gone} x{\\super 2}\\par"
                          "\\pard plain\\par}",
                          &doc));
    const QTextCharFormat bold = formatAt(doc, "Title");
    EXPECT_EQ(bold.fontWeight(), QFont::Bold);
    EXPECT_EQ(bold.fontFamilies().toStringList().value(0), "Arial");
    EXPECT_TRUE(formatAt(doc, "ital").fontItalic());
    EXPECT_FALSE(formatAt(doc, "ital").fontWeight() == QFont::Bold);
    EXPECT_TRUE(formatAt(doc, "under").fontUnderline());
    // \\fs counts half-points, so 36 gives 18 points, while text with no \\fs gets 12.
    EXPECT_DOUBLE_EQ(formatAt(doc, "big").fontPointSize(), 18.0);
    EXPECT_DOUBLE_EQ(formatAt(doc, "ital").fontPointSize(), 12.0);
    EXPECT_EQ(formatAt(doc, "blue").foreground().color(), QColor(0, 0, 255));
    // The \\cf colour ended with its group, so later text has no foreground set at all.
    EXPECT_FALSE(formatAt(doc, "mono").hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(formatAt(doc, "mono").fontFamilies().toStringList().value(0), "Courier New");
    EXPECT_TRUE(formatAt(doc, "gone").fontStrikeOut());
    EXPECT_EQ(formatAt(doc, "2").verticalAlignment(), QTextCharFormat::AlignSuperScript);

    const QTextBlockFormat title = doc.findBlockByNumber(0).blockFormat();
    EXPECT_TRUE(title.alignment() & Qt::AlignHCenter);
    // Spacing in twips is divided by 15: 120 gives 8 and 240 gives 16.
    EXPECT_DOUBLE_EQ(title.topMargin(), 8.0);
    EXPECT_DOUBLE_EQ(title.bottomMargin(), 16.0);
    const QTextBlockFormat item = doc.findBlockByNumber(1).blockFormat();
    // \\li720 gives 720 / 15 = 48 and \\fi-360 gives -360 / 15 = -24.
    EXPECT_DOUBLE_EQ(item.leftMargin(), 48.0);
    EXPECT_DOUBLE_EQ(item.textIndent(), -24.0);
    // A tab stop at the left indent, measured from where the hanging first line starts.
    ASSERT_EQ(item.tabPositions().size(), 1);
    // \\tx720 lies at 48, and the hanging first line starts at 48 - 24 = 24, so the stored
    // position is 24.
    EXPECT_DOUBLE_EQ(item.tabPositions().first().position, 24.0);
    const QTextBlockFormat plain = doc.findBlockByNumber(2).blockFormat();
    EXPECT_DOUBLE_EQ(plain.leftMargin(), 0.0);
    EXPECT_TRUE(plain.alignment() & Qt::AlignLeft);
}

TEST(Rtf, HostileInputNeverCrashesOrHangs)
{
    QByteArray manyGroups = "{\\rtf1 ";
    // 100000 repeats of two groups, each holding a single letter.
    for (int i = 0; i < 100000; ++i)
        manyGroups += "{\\b x}{\\i y}";
    manyGroups += "}";
    QByteArray longWord = "{\\rtf1 \\" + QByteArray(100000, 'a') + " y}";
    QByteArray longNumber = "{\\rtf1 \\fs" + QByteArray(100000, '9') + " z}";

    struct Case { const char* name; QByteArray rtf; bool readable; QString text; };
    // readable is the result Read must return; every row must also finish without crashing.
    const Case cases[] = {
        {"empty", "", false, ""},
        {"not rtf", "Hello", false, ""},
        {"only a byte-order mark", "\xEF\xBB\xBF", false, ""},
        {"a byte-order mark after a blank", " \xEF\xBB\xBF{\\rtf1 x}", false, ""},
        {"a byte-order mark cut short", "\xEF\xBB{\\rtf1 x}", false, ""},
        {"only the opening", "{\\rtf", true, ""},
        {"unclosed groups keep the text", "{\\rtf1 {\\b abc", true, "abc"},
        {"extra closing braces end the document", "{\\rtf1 a}}}}b", true, "a"},
        {"nesting at the limit", deepNesting(198), true, "x"},
        {"nesting past the limit", deepNesting(100000), false, ""},
        {"huge bin count", "{\\rtf1 a\\bin4294967295 xyz}", true, "a"},
        {"negative bin count", "{\\rtf1 a\\bin-5 b}", true, "ab"},
        {"truncated hex escape", "{\\rtf1 a\\'4", true, "a"},
        {"hex escape with bad digits", "{\\rtf1 a\\'zzb}", true, "azzb"},
        {"backslash at the end", "{\\rtf1 a\\", true, "a"},
        {"unicode past the range", "{\\rtf1 \\u99999999999 ?q}", true, "q"},
        {"huge uc count", "{\\rtf1\\uc2000000000 \\u65 abcdefghijk}", true, "Aijk"},
        {"huge font and colour numbers", "{\\rtf1{\\colortbl;}\\cf2147483647\\f-2147483648 \\fs-5 w}", true, "w"},
        {"overlong control word", longWord, true, "y"},
        {"overlong parameter", longNumber, true, "z"},
        {"nul bytes", QByteArray("{\\rtf1 a\0b}", 11), true, "ab"},
    };
    for (const Case& c : cases) {
        bool ok = true;
        const QString text = plainOf(c.rtf, &ok);
        EXPECT_EQ(ok, c.readable) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        // Bytes that IsRtf rejects must also fail to read.
        if (!rtf::IsRtf(c.rtf)) {
            EXPECT_FALSE(ok) << c.name;
        }
    }

    // A megabyte of short groups of changing formats reads in linear time.
    QElapsedTimer t;
    t.start();
    bool ok = false;
    // Each group adds one letter, so all 200000 letters must appear.
    EXPECT_EQ(plainOf(manyGroups, &ok).size(), 200000);
    EXPECT_TRUE(ok);
    // The run must finish within 20 seconds.
    EXPECT_LT(t.elapsed(), 20000);

    // Larger than the limit: refused without being read.
    QTextDocument doc;
    rtf::Limits small;
    // A limit smaller than the 208-byte input that follows.
    small.maxBytes = 100;
    QString why;
    EXPECT_FALSE(rtf::Read("{\\rtf1 " + QByteArray(200, 'x') + "}", &doc, &why, small));
    EXPECT_FALSE(why.isEmpty());
    // A refused input leaves the document empty.
    EXPECT_TRUE(doc.isEmpty());
}

TEST(Rtf, ReadFileReportsMissingAndOversizedFiles)
{
    QTemporaryDir dir;
    QTextDocument doc;
    QString why;
    // A missing file fails and gives a reason.
    EXPECT_FALSE(rtf::ReadFile(dir.filePath("missing.rtf"), &doc, &why));
    EXPECT_FALSE(why.isEmpty());

    testutil::writeFile(dir.filePath("big.rtf"), "{\\rtf1 " + QByteArray(1000, 'x') + "}");
    rtf::Limits small;
    small.maxBytes = 500;
    // The size limit applies to files as well; the default limit admits the same 1008-byte file.
    EXPECT_FALSE(rtf::ReadFile(dir.filePath("big.rtf"), &doc, &why, small));
    EXPECT_TRUE(rtf::ReadFile(dir.filePath("big.rtf"), &doc, &why));
    EXPECT_EQ(doc.toPlainText().size(), 1000);
}

TEST(Rtf, WrittenDocumentsReadBackWithTheirFormats)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setBottomMargin(8);
    c.setBlockFormat(centred);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(16);
    // Braces and a backslash in the text must survive the round trip.
    c.insertText("Title {with} \\braces", bold);
    QTextBlockFormat indented;
    indented.setLeftMargin(48);
    indented.setTextIndent(-24);
    c.insertBlock(indented);
    QTextCharFormat red;
    red.setForeground(QColor(200, 0, 0));
    red.setFontItalic(true);
    red.setFontFamilies({"Courier New"});
    // Mixes characters inside and outside Latin-1, plus a tab.
    c.insertText(QString::fromUtf8("café € – Ω\t日本"), red);
    c.insertText(" ", QTextCharFormat());

    // On a failed read, the written bytes are printed with the failure.
    const QByteArray written = rtf::Write(doc);
    QTextDocument back;
    ASSERT_TRUE(rtf::Read(written, &back)) << written.constData();
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());
    const QTextCharFormat t = formatAt(back, "Title");
    EXPECT_EQ(t.fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(t.fontPointSize(), 16.0);
    EXPECT_TRUE(back.findBlockByNumber(0).blockFormat().alignment() & Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(back.findBlockByNumber(0).blockFormat().bottomMargin(), 8.0);
    EXPECT_DOUBLE_EQ(back.findBlockByNumber(1).blockFormat().leftMargin(), 48.0);
    EXPECT_DOUBLE_EQ(back.findBlockByNumber(1).blockFormat().textIndent(), -24.0);
    const QTextCharFormat r = formatAt(back, "caf");
    EXPECT_EQ(r.foreground().color(), QColor(200, 0, 0));
    EXPECT_TRUE(r.fontItalic());
    EXPECT_EQ(r.fontFamilies().toStringList().value(0), "Courier New");

    // An independent reader sees the same text.
    if (!testutil::haveProgram("unrtf"))
        GTEST_SKIP() << "unrtf is not installed";
    QTemporaryDir dir;
    testutil::writeFile(dir.filePath("w.rtf"), written);
    // It writes 8-bit text as Latin-1 and has no \\u escapes in its text output.
    const QString text = QString::fromLatin1(testutil::runTool("unrtf", {"--text", dir.filePath("w.rtf")}));
    // The braces and backslash come through as plain text, not as RTF syntax.
    EXPECT_TRUE(text.contains("Title {with} \\braces")) << qPrintable(text);
    EXPECT_TRUE(text.contains(QString::fromUtf8("café"))) << qPrintable(text);
}
