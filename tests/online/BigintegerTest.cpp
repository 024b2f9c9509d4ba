/*
 * Checks BigInteger against Python's integers: thousands of random operations on operands chosen
 * to hit signs, zero, carries and word edges are sent as hex lines to a reference script. Each
 * local answer, formatted the same way, is compared line by line. Other tests cover copies that
 * share words until one is changed, storing and loading raw 32-bit words, a few hand-worked facts,
 * and rejection of division by zero and malformed hex.
 */
#include "Biginteger.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Operands that stress signs, zero, carries and word boundaries: small
// values, values around 2^32k, runs of all-one words, and random sizes.
BigInteger interesting(std::mt19937_64& rng)
{
    BigInteger v;
    switch (rng() % 6) {
    // Case 0 gives 0 to 4, case 1 gives 2^k ± up to 2 for k from 32 to 192, case 2 gives n all-one
    // words, and the remaining three of six cases give random words.
    case 0: v = BigInteger(uint32_t(rng() % 5)); break;
    case 1: {
        const int k = 32 * int(1 + rng() % 6);
        // Lands just above or below a word boundary, for example 2^64 + 2 - 1 = 2^64 + 1.
        v = BigInteger::Power2(k) + BigInteger(uint32_t(rng() % 3)) - BigInteger(uint32_t(rng() % 3));
        break;
    }
    case 2: v = BigInteger::Power2(32 * int(1 + rng() % 5)) - BigInteger(1); break;
    default: {
        std::vector<uint32_t> w(1 + rng() % 9);
        for (auto& x : w)
            x = uint32_t(rng());
        if (rng() % 3 == 0)
            w.back() = 0; // a zero top word to trim
        // Load trims the zero top word, so this also tests trimming.
        v.Load(w.data(), int(w.size()));
    }
    }
    // Negates half of all operands, zero included, which tests that negating zero keeps it
    // non-negative.
    return rng() % 2 ? -v : v;
}

struct Case {
    std::string op;
    BigInteger a, b;
    int k = 0; // bit count of shifts and bit operations
};

// Turns each case into the string the script prints: hex for values, and -1, 0 or 1 for
// comparisons.
std::string compute(const Case& c)
{
    const BigInteger& a = c.a;
    const BigInteger& b = c.b;
    if (c.op == "add") return (a + b).ToHex();
    if (c.op == "sub") return (a - b).ToHex();
    if (c.op == "mul") return (a * b).ToHex();
    if (c.op == "div") return (a / b).ToHex();
    if (c.op == "mod") return (a % b).ToHex();
    if (c.op == "cmp") {
        const int r = a.Compare(b);
        // The relational operators must agree with Compare.
        EXPECT_EQ(a < b, r < 0);
        EXPECT_EQ(a >= b, r >= 0);
        EXPECT_EQ(a == b, r == 0);
        EXPECT_EQ(a != b, r != 0);
        return r < 0 ? "-1" : r > 0 ? "1" : "0";
    }
    if (c.op == "and") {
        BigInteger r = a;
        r &= b;
        return r.ToHex();
    }
    if (c.op == "shl") return (a << c.k).ToHex();
    if (c.op == "shr") {
        BigInteger r = a;
        r >>= c.k;
        EXPECT_EQ(r, a >> c.k);
        return r.ToHex();
    }
    // Sends the bit length as hex, like every other answer.
    if (c.op == "bitlen") return BigInteger(uint32_t(a.BitLength())).ToHex();
    if (c.op == "testbit") return a.TestBit(c.k) ? "1" : "0";
    if (c.op == "setbit") {
        BigInteger r = a;
        r.SetBit(c.k);
        return r.ToHex();
    }
    if (c.op == "inv") return ModInverse(a, b).ToHex();
    // An unknown op returns "?", which never matches a script line.
    return "?";
}

} // namespace

// Every operation over a large random table, answered by Python's integers.
TEST(BigInteger, AgreesWithPythonIntegers)
{
    // 13 operations times 300 cases, plus six fixed shifts, from a fixed seed so a failure
    // repeats.
    std::mt19937_64 rng(20261212);
    const std::vector<std::string> ops = {"add", "sub", "mul", "div", "mod", "cmp", "and",
                                          "shl", "shr", "bitlen", "testbit", "setbit", "inv"};
    std::vector<Case> cases;
    for (const auto& op : ops)
        for (int i = 0; i < 300; ++i) {
            Case c{op, interesting(rng), interesting(rng)};
            if (op == "shl" || op == "shr" || op == "testbit" || op == "setbit")
                c.k = int(rng() % 300);
            // Division or remainder by zero would throw, so a zero divisor becomes 7.
            if ((op == "div" || op == "mod") && c.b.IsZero())
                c.b = BigInteger(7);
            if (op == "inv") {
                // A modulus of at least 2 and a non-negative value, prime or not.
                c.a = c.a < BigInteger(0) ? -c.a : c.a;
                // The absolute value plus 2 makes the modulus at least 2.
                c.b = (c.b < BigInteger(0) ? -c.b : c.b) + BigInteger(2);
            }
            cases.push_back(c);
        }
    // A few shifts by whole words and by zero.
    for (int k : {0, 31, 32, 33, 64, 96})
        cases.push_back({"shl", interesting(rng), BigInteger(), k});
    QByteArray input;
    for (const auto& c : cases) {
        // Bit counts go to the script in hexadecimal like every operand.
        const std::string second = c.k || c.op == "shl" || c.op == "shr" || c.op == "testbit" || c.op == "setbit"
                                       ? BigInteger(uint32_t(c.k)).ToHex()
                                       : c.b.ToHex();
        // Shift and bit operations send k in place of b; every other op has k 0 and sends b.
        input += QByteArray::fromStdString(c.op + " " + c.a.ToHex() + " " + second + "\n");
    }
    const QList<QByteArray> expected =
        testutil::runPython({testutil::toolsDir() + "/bigint_ref.py"}, input).split('\n');
    // Uses GE because the script's last newline leaves an empty element after the split.
    ASSERT_GE(expected.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(compute(cases[i]), expected[qsizetype(i)].toStdString())
            << cases[i].op << " " << cases[i].a.ToHex() << " " << cases[i].b.ToHex() << " k=" << cases[i].k;
}

// A copy shares its words with its source; the first change gives it its own words, and the source
// stays as it was.
TEST(BigInteger, CopiesShareWordsUntilOneChanges)
{
    BigInteger a = BigInteger::FromHex("123456789ABCDEF0123456789");
    BigInteger b = a;
    EXPECT_TRUE(a.SharesWith(b));
    b += BigInteger(1);
    EXPECT_FALSE(a.SharesWith(b));
    EXPECT_EQ(a.ToHex(), "123456789ABCDEF0123456789");
    EXPECT_EQ(b.ToHex(), "123456789ABCDEF012345678A");

    // Every changing operation separates a sharer from its source.
    const BigInteger source = BigInteger::FromHex("FFFFFFFFFFFFFFFFFFFF");
    std::vector<void (*)(BigInteger&)> changes = {
        [](BigInteger& x) { x -= BigInteger(5); },
        [](BigInteger& x) { x &= BigInteger(0xF0); },
        [](BigInteger& x) { x >>= 3; },
        [](BigInteger& x) { x.SetBit(100); },
        [](BigInteger& x) { const uint32_t w[2] = {1, 2}; x.Load(w, 2); },
    };
    for (auto change : changes) {
        BigInteger copy = source;
        change(copy);
        EXPECT_EQ(source.ToHex(), "FFFFFFFFFFFFFFFFFFFF");
    }
    // Adding an integer to itself and assigning it to itself.
    BigInteger twice = source;
    // Both operands are the target itself, so the sum must be read before it is written:
    // FFFFFFFFFFFFFFFFFFFF × 2 = 1FFFFFFFFFFFFFFFFFFFE.
    twice += twice;
    EXPECT_EQ(twice.ToHex(), "1FFFFFFFFFFFFFFFFFFFE");
    twice = twice;
    EXPECT_EQ(twice.ToHex(), "1FFFFFFFFFFFFFFFFFFFE");
}

TEST(BigInteger, StoresAndLoadsWords)
{
    // 2^64 + 5 has the words 5, 0, 1. Store into two words keeps only the low two, and into four
    // it pads the top with zero.
    const BigInteger v = BigInteger::Power2(64) + BigInteger(5);
    uint32_t two[2], four[4];
    v.Store(two, 2);
    v.Store(four, 4);
    EXPECT_EQ(two[0], 5u);
    EXPECT_EQ(two[1], 0u);
    EXPECT_EQ(four[0], 5u);
    EXPECT_EQ(four[1], 0u);
    EXPECT_EQ(four[2], 1u);
    EXPECT_EQ(four[3], 0u);

    const uint32_t words[4] = {7, 0, 0, 0};
    BigInteger w;
    w.Load(words, 4);
    EXPECT_EQ(w.WordCount(), 1); // top zeros trimmed
    EXPECT_EQ(w.ToUInt32(), 7u);
    // A default-built value has no words.
    EXPECT_EQ(BigInteger().WordCount(), 0);
}

TEST(BigInteger, SmallFacts)
{
    // 3 × 5 = 15 = 2 × 7 + 1.
    EXPECT_EQ(ModInverse(BigInteger(3), BigInteger(7)), BigInteger(5));
    const BigInteger p = BigInteger::Power2(100);
    EXPECT_EQ(p / BigInteger(3) * BigInteger(3) + p % BigInteger(3), p);
    EXPECT_EQ(BigInteger(0).BitLength(), 0);
    EXPECT_EQ(BigInteger(1).BitLength(), 1);
    // 2^31 needs 32 bits.
    EXPECT_EQ(BigInteger::Power2(31).BitLength(), 32);
    // Zero is never negative, however it was reached.
    const BigInteger z = BigInteger(5) - BigInteger(5);
    EXPECT_FALSE(z.IsNegative());
    EXPECT_FALSE((-BigInteger(0)).IsNegative());
    EXPECT_EQ(-BigInteger(0), BigInteger(0));
    // No inverse when the value and the modulus share a factor.
    EXPECT_TRUE(ModInverse(BigInteger(6), BigInteger(9)).IsZero());
}

TEST(BigInteger, RejectsBadInput)
{
    EXPECT_THROW(BigInteger(1) / BigInteger(0), BigIntegerError);
    EXPECT_THROW(BigInteger(1) % BigInteger(0), BigIntegerError);
    // Rejects empty text, a lone sign, a non-hex digit, a 0x prefix and a leading space.
    for (const char* text : {"", "-", "12G", "0x12", " 1"})
        EXPECT_THROW(BigInteger::FromHex(text), BigIntegerError) << text;
    // Accepts a sign and leading zeros; the sign is kept and the zeros are trimmed.
    EXPECT_EQ(BigInteger::FromHex("-00ff").ToHex(), "-FF");
}
