// The URL coder, the header string list and the base64/uuencode coder,
// checked against Python's urllib.parse, base64 and binascii.
#include "KqExtstr.h"
#include "KqURL.h"
#include "KqUUE.h"
#include "TestUtil.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Bytes 0..255 and some random text, the input of the round trips.
QByteArray sampleBytes(int size, quint32 seed)
{
    // The first 256 bytes are the values 0..255 in order, so any size of 256 or more covers every
    // byte value.
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(static_cast<char>(i));
    // A fixed seed gives the same bytes each run, so a failure repeats.
    QRandomGenerator rng(seed);
    while (b.size() < size)
        b.append(static_cast<char>(rng.bounded(256)));
    // For sizes under 256 the random loop adds nothing and left cuts the range, e.g. size 1 gives
    // just byte 0.
    return b.left(size);
}

// Runs Python code that reads bytes from standard input (as hexadecimal)
// and returns what it prints.
QByteArray python(const char* code, const QByteArray& input)
{
    // Input goes as hex so NUL, newlines and high bytes cross the text pipe; trimmed drops the
    // newline print adds.
    return testutil::runPython({QStringLiteral("-c"), QString::fromLatin1(code)}, input.toHex()).trimmed();
}

} // namespace

TEST(KqURL, EncodesLettersDigitsBlankAndEverythingElse)
{
    struct Case {
        QByteArray in, out;
    } cases[] = {
        {"Abc 123", "Abc+123"},
        {"a/b", "a%2fb"},
        {"gr\xfc\xdf", "gr%fc%df"},  // umlaut and sharp s as Windows-1252 bytes
        {"a_b.c-d~e*", "a%5fb%2ec%2dd%7ee%2a"},
        {QByteArray("\x00\x0d\x0a", 3), "%00%0d%0a"},
        {"", ""},
    };
    // Only letters and digits stay as they are, a blank becomes '+', and every other byte becomes
    // '%' with two lower-case hex digits; each case is checked both ways.
    for (const Case& c : cases) {
        // The input is logged as hex because it may hold unprintable bytes.
        EXPECT_EQ(TKqURL::URLEncode(c.in), c.out) << c.in.toHex().constData();
        EXPECT_EQ(TKqURL::URLDecode(c.out), c.in);
    }
    // Upper-case hexadecimal digits and stray percent signs decode sensibly.
    EXPECT_EQ(TKqURL::URLDecode("%2F%zz%4"), QByteArray("/%zz%4"));
}

TEST(KqURL, AgreesWithPythonBothWays)
{
    // 2000 bytes: each byte value once, then random bytes.
    const QByteArray bytes = sampleBytes(2000, 7);
    const QByteArray ours = TKqURL::URLEncode(bytes);
    // Python decodes ours back to the bytes...
    const QByteArray back = python("import sys,urllib.parse;"
                                   "s=bytes.fromhex(sys.stdin.read()).decode('latin-1');"
                                   "print(urllib.parse.unquote_plus(s,encoding='latin-1').encode('latin-1').hex())",
                                   ours);
    // Our text is read as Latin-1 so one character is one byte, and unquote_plus maps each %xx
    // back to one byte.
    EXPECT_EQ(QByteArray::fromHex(back), bytes);
    // ...and we decode Python's encoding.
    const QByteArray theirs = python("import sys,urllib.parse;"
                                     "print(urllib.parse.quote_plus(bytes.fromhex(sys.stdin.read()),safe=''))",
                                     bytes);
    // Python writes upper-case hex digits and leaves some punctuation unescaped, so this checks
    // that URLDecode accepts both.
    EXPECT_EQ(TKqURL::URLDecode(theirs), bytes);

    // The instance interface reads InputString, which is set before each call, and must match the
    // static functions.
    TKqURL coder;
    coder.InputString = bytes;
    EXPECT_EQ(coder.GetEncodeString(), ours);
    coder.InputString = ours;
    EXPECT_EQ(coder.GetDecodeString(), bytes);
}

TEST(TExStringList, FindsReplacesAndDeletesByNameWithoutCase)
{
    TExStringList list;
    // A line's name is the text before its colon; "no colon" has none.
    list << "GET / HTTP/1.0" << "host: old" << "Accept: a" << "Accept: b" << "no colon";
    // Names match without regard to case and the first match wins, so the duplicate Accept gives
    // index 2.
    EXPECT_EQ(list.IndexOfName("HOST"), 1);
    EXPECT_EQ(list.IndexOfName("accept"), 2);
    EXPECT_EQ(list.IndexOfName("no colon"), -1);
    // A prefix of a name does not match.
    EXPECT_EQ(list.IndexOfName("Hos"), -1);
    EXPECT_EQ(list.GetValue("Host"), "old");
    // A missing name reads as an empty string.
    EXPECT_EQ(list.GetValue("missing"), "");

    // Rewriting an existing line uses the caller's spelling of the name and ": " as separator.
    list.SetValue("Host", "example.org");
    EXPECT_EQ(list[1], "Host: example.org");
    // An unknown name is appended at the end.
    list.SetValue("Cookie", "a=b");
    EXPECT_EQ(list.last(), "Cookie: a=b");
    // An empty value deletes the line: 5 lines, plus Cookie gives 6, minus Host gives 5.
    list.SetValue("Host", "");
    EXPECT_EQ(list.IndexOfName("Host"), -1);
    EXPECT_EQ(list.size(), 5);
    // Text ends every line with CRLF, the last one too.
    EXPECT_EQ(list.Text(), "GET / HTTP/1.0\r\nAccept: a\r\nAccept: b\r\nno colon\r\nCookie: a=b\r\n");

    // Only one blank after the colon belongs to the separator.
    TExStringList spaced;
    spaced << "X:  two blanks" << "Y:none";
    EXPECT_EQ(spaced.GetValue("x"), " two blanks");
    EXPECT_EQ(spaced.GetValue("y"), "none");
}

TEST(TExStringList, SortedListFindsEveryNameByBinarySearch)
{
    TExStringList list;
    // With Sorted set, SetValue and lookups must order names by the same case-insensitive
    // comparison, or some of these mixed-case and '-' names would be missed.
    list.Sorted = true;
    const QStringList names{"Zeta", "alpha", "A-B", "Mid", "b", "A", "content-length", "Accept"};
    for (const QString& n : names)
        list.SetValue(n, n.toLower() + "-value");
    // No two names are equal when case is ignored, so each SetValue adds one line.
    ASSERT_EQ(list.size(), names.size());
    for (const QString& n : names) {
        EXPECT_EQ(list.GetValue(n.toUpper()), n.toLower() + "-value") << n.toStdString();
    }
    // Updating with another case keeps the count and replaces the value.
    list.SetValue("MID", "changed");
    EXPECT_EQ(list.size(), names.size());
    EXPECT_EQ(list.GetValue("mid"), "changed");
    EXPECT_EQ(list.IndexOfName("nothing"), -1);
}

TEST(TKqUUProcessor, EncodesShortGroupsAsDocumented)
{
    struct Case {
        QByteArray in;
        UUMethods method;
        QByteArray out;
    } cases[] = {
        {"abc", UUMethods::uuMime, "YWJj\r\n"},
        {"ab", UUMethods::uuMime, "YWI=\r\n"},
        {"a", UUMethods::uuMime, "YQ==\r\n"},
        {"", UUMethods::uuMime, ""},
        {"abc", UUMethods::uuCode, "#86)C\r\n`\r\n"},
        {"ab", UUMethods::uuCode, "\"86(\r\n`\r\n"},
        {"", UUMethods::uuCode, "`\r\n"},
    };
    // uuMime is base64 with '=' padding and CRLF per line, and empty input gives empty output;
    // uuCode starts each line with a length character (' ' + 3 is '#') and always ends with a '`'
    // line, even for empty input.
    for (const Case& c : cases) {
        EXPECT_EQ(TKqUUProcessor::EncodeBytes(c.in, c.method), c.out) << c.in.constData();
        EXPECT_EQ(TKqUUProcessor::DecodeBytes(c.out, c.method), c.in) << c.out.constData();
    }
}

// Runs Python code once for a list of inputs: the code reads the variable
// d (bytes) and sets r (bytes); returns the r of each input.
static QList<QByteArray> pythonEach(const char* code, const QList<QByteArray>& inputs)
{
    QByteArray in;
    for (const QByteArray& b : inputs)
        in += b.toHex() + "\n";
    // The code line is inserted after four spaces, inside the loop body, so it must be a single
    // statement line.
    const QByteArray script = QByteArray("import sys,base64,binascii\n"
                                         "for line in sys.stdin.read().split():\n"
                                         "    d=bytes.fromhex(line)\n    ") +
                              code + "\n    print(r.hex())\n";
    const QByteArray out = testutil::runPython({QStringLiteral("-c"), QString::fromLatin1(script)}, in);
    QList<QByteArray> results;
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty())
            results << QByteArray::fromHex(line);
    // A Python error gives fewer lines; this reports it instead of comparing misaligned results.
    if (results.size() != inputs.size())
        ADD_FAILURE() << "python gave " << results.size() << " results for " << inputs.size() << " inputs";
    return results;
}

TEST(TKqUUProcessor, Base64AgreesWithPythonBothWays)
{
    // 45 bytes make one 60-character line, so 44, 45, 46 and 90 exercise the line boundary.
    const QList<int> sizes{1, 44, 45, 46, 90, 1000, 4099};
    QList<QByteArray> inputs, ours;
    for (const int size : sizes) {
        inputs << sampleBytes(size, static_cast<quint32>(size));
        ours << TKqUUProcessor::EncodeBytes(inputs.last(), UUMethods::uuMime);
    }
    // Python writes the same 60-character lines (76 is its own default)...
    const auto theirs = pythonEach("r=b''.join(base64.b64encode(d[i:i+45])+b'\\r\\n' for i in range(0,len(d),45))",
                                   inputs);
    // ...and decodes ours.
    const auto decoded = pythonEach("r=base64.b64decode(d.replace(b'\\r\\n',b''))", ours);
    // Bounded by both result lists so a short Python answer cannot index out of range.
    for (qsizetype i = 0; i < theirs.size() && i < decoded.size(); ++i) {
        EXPECT_EQ(ours[i], theirs[i]) << sizes[i];
        EXPECT_EQ(decoded[i], inputs[i]) << sizes[i];
        EXPECT_EQ(TKqUUProcessor::DecodeBytes(ours[i], UUMethods::uuMime), inputs[i]) << sizes[i];
    }
    // Python's lines of 76 characters, and one line longer than 200, decode
    // without losing or repeating bytes.
    const QByteArray bytes = sampleBytes(3000, 3);
    // encodebytes writes 76-character lines ending in LF, and b64encode one 4000-character line;
    // the decoder must take both.
    for (const char* code : {"r=base64.encodebytes(d)", "r=base64.b64encode(d)"}) {
        const auto text = pythonEach(code, {bytes});
        // Skipped when Python returned nothing, which pythonEach already reported.
        if (!text.isEmpty()) {
            EXPECT_EQ(TKqUUProcessor::DecodeBytes(text[0], UUMethods::uuMime), bytes);
        }
    }
}

TEST(TKqUUProcessor, UuencodeAgreesWithPythonBothWays)
{
    // 1, 2 and 3 bytes cover partial groups, 45 one full line, 47 a full line plus 2 bytes.
    const QList<int> sizes{1, 2, 3, 45, 47, 1000};
    QList<QByteArray> inputs, ours;
    for (const int size : sizes) {
        inputs << sampleBytes(size, static_cast<quint32>(size) + 100);
        ours << TKqUUProcessor::EncodeBytes(inputs.last(), UUMethods::uuCode);
        // Every encoding ends with the terminator line.
        EXPECT_TRUE(ours.last().endsWith("\r\n`\r\n"));
    }
    // binascii decodes our lines (it pads a short last group itself).
    const auto decoded =
        pythonEach("r=b''.join(binascii.a2b_uu(l) for l in d.split(b'\\r\\n') if l and l!=b'`')", ours);
    // We decode binascii's lines, written with spaces and with back-ticks.
    const auto spaces = pythonEach(
        "r=b''.join(binascii.b2a_uu(d[i:i+45]) for i in range(0,len(d),45))+b'`\\n'", inputs);
    // By default b2a_uu writes the zero value as a blank, and with backtick=True as '`'; the
    // decoder must accept both.
    const auto ticks = pythonEach(
        "r=b''.join(binascii.b2a_uu(d[i:i+45],backtick=True) for i in range(0,len(d),45))+b'`\\n'", inputs);
    // Bounded by all three lists so no index runs past a short one.
    for (qsizetype i = 0; i < decoded.size() && i < spaces.size() && i < ticks.size(); ++i) {
        EXPECT_EQ(decoded[i], inputs[i]) << sizes[i];
        EXPECT_EQ(TKqUUProcessor::DecodeBytes(spaces[i], UUMethods::uuCode), inputs[i]) << sizes[i];
        EXPECT_EQ(TKqUUProcessor::DecodeBytes(ticks[i], UUMethods::uuCode), inputs[i]) << sizes[i];
    }
}

TEST(TKqUUProcessor, EncodeRunsItsEventsAndRewindsTheOutput)
{
    QByteArray in("hello"), out;
    QBuffer inBuf(&in), outBuf(&out);
    inBuf.open(QIODevice::ReadOnly);
    outBuf.open(QIODevice::ReadWrite);
    // Encode must read from the start, since the expected text is "hello" encoded whole.
    inBuf.seek(3); // read from the start all the same
    TKqUUProcessor p;
    QStringList events;
    p.OnBeginEncode = [&](TKqUUProcessor*) { events << "begin"; };
    // The recorded position 0 shows the output is rewound before OnEndEncode runs, and the event
    // list shows begin comes first.
    p.OnEndEncode = [&](TKqUUProcessor*) { events << "end" << QString::number(outBuf.pos()); };
    p.InputStream = &inBuf;
    p.OutputStream = &outBuf;
    p.Encode();
    EXPECT_EQ(events, QStringList({"begin", "end", "0"}));
    EXPECT_EQ(out, "aGVsbG8=\r\n");
}
