/*
 * Tests the code-page conversions. Single bytes must decode to known characters in each page, and
 * every Windows-1252 byte from 1 to 255 must survive decode followed by encode1252. Characters
 * with no 1252 byte must become "?", with the exact flag cleared and unmappable1252 naming those
 * characters.
 */
#include "Codepage.h"

#include <gtest/gtest.h>

using namespace codepage;

TEST(Codepage, DecodesEachPageAgainstKnownCharacters)
{
    struct Case { CodePage cp; unsigned char byte; char16_t expected; };
    const Case cases[] = {
        {CodePage::Ansi1252, 0x80, 0x20AC}, {CodePage::Ansi1252, 0xE9, 0x00E9},
        {CodePage::Ansi1252, 0x9F, 0x0178}, {CodePage::Ansi1252, 0x81, 0x0081},
        {CodePage::Oem437, 0x82, 0x00E9},   {CodePage::Oem437, 0xE1, 0x00DF},
        {CodePage::Oem437, 0xB3, 0x2502},   {CodePage::Oem850, 0x82, 0x00E9},
        {CodePage::Oem850, 0x9D, 0x00D8},   {CodePage::Oem850, 0xD5, 0x0131},
        {CodePage::Ansi1252, 'A', u'A'},
    };
    for (const auto& c : cases) {
        // Each byte is decoded alone, so the result must be exactly one character.
        const QString s = decode(QByteArray(1, static_cast<char>(c.byte)), c.cp);
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s.at(0).unicode(), c.expected) << "byte " << int(c.byte);
    }
}

TEST(Codepage, Windows1252RoundTripsEveryByte)
{
    QByteArray all;
    // Starts at 1, so byte zero is left out of the round trip.
    for (int b = 1; b < 256; ++b)
        all.append(static_cast<char>(b));
    bool exact = false;
    EXPECT_EQ(encode1252(decode(all), &exact), all);
    EXPECT_TRUE(exact);
}

TEST(Codepage, UnmappableCharactersAreReported)
{
    bool exact = true;
    // exact starts true, so only encode1252 can clear it.
    EXPECT_EQ(encode1252(QString::fromUtf8("a\u4E2Db"), &exact), QByteArray("a?b"));
    EXPECT_FALSE(exact);
    EXPECT_EQ(encode1252(decodeSymbol("\x41\xB7")), QByteArray("\x41\xB7"));
    // A character outside the basic plane is one character, one "?".
    const QString typed = QString::fromUtf8("\u0141\u00f3d\u017a \u6771\u4eac \U0001F600 \u0141\u00e9\u20ac");
    EXPECT_EQ(encode1252(typed), QByteArray("?\xF3""d? ?? ? ?\xE9\x80"));
    // Which characters were replaced: each once, in order.
    EXPECT_EQ(unmappable1252(typed), QString::fromUtf8("\u0141\u017a\u6771\u4eac\U0001F600"));
    // Characters 1252 can hold give an empty result; this includes what decodeSymbol yields for
    // that byte.
    EXPECT_EQ(unmappable1252(QString::fromUtf8("Zo\u00eb \u20ac") + decodeSymbol("\x90")), QString());
}
