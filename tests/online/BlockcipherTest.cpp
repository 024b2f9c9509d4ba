#include "Blockcipher.h"

#include "TestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes fromHex(const std::string& hex)
{
    const QByteArray b = QByteArray::fromHex(QByteArray::fromStdString(hex));
    return Bytes(b.begin(), b.end());
}

std::string toHex(const uint8_t* p, size_t n)
{
    return QByteArray(reinterpret_cast<const char*>(p), qsizetype(n)).toHex().toUpper().toStdString();
}

std::string sha1Hex(const Bytes& data)
{
    uint8_t d[20];
    Sha1Digest(data.data(), data.size(), d);
    return toHex(d, 20);
}

Bytes randomBytes(std::mt19937& rng, size_t n)
{
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

// A published 64-bit block as this program lays it out: the two halves of
// the block, each written little-endian.
Bytes halvesLittleEndian(const std::string& hex)
{
    Bytes b = fromHex(hex);
    std::reverse(b.begin(), b.begin() + 4);
    std::reverse(b.begin() + 4, b.end());
    return b;
}

// Answers of tools/cipher_ref.py (python3-cryptography).
QJsonArray cipherReference(const QJsonArray& requests)
{
    return QJsonDocument::fromJson(
               testutil::runPython({testutil::toolsDir() + "/cipher_ref.py"}, QJsonDocument(requests).toJson()))
        .array();
}

} // namespace

TEST(Sha1, PublishedExamples)
{
    const struct {
        std::string text;
        int repeat;
        const char* digest;
    } cases[] = {
        {"abc", 1, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1, "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {"a", 1000000, "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
        {"", 1, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
    };
    for (const auto& c : cases) {
        std::string text;
        for (int i = 0; i < c.repeat; ++i)
            text += c.text;
        EXPECT_EQ(sha1Hex(Bytes(text.begin(), text.end())), c.digest) << c.text.substr(0, 10);
    }
}

// Random inputs of every length from 0 to 300 and a few megabytes, hashed in
// one piece and in uneven pieces, against Python's hashlib.
TEST(Sha1, AgreesWithHashlib)
{
    std::mt19937 rng(7);
    std::vector<Bytes> inputs;
    for (size_t n = 0; n <= 300; ++n)
        inputs.push_back(randomBytes(rng, n));
    inputs.push_back(randomBytes(rng, 3 * 1024 * 1024 + 17));
    QByteArray request;
    for (const auto& in : inputs)
        request += QByteArray(reinterpret_cast<const char*>(in.data()), qsizetype(in.size())).toHex() + "\n";
    const QList<QByteArray> expected =
        testutil::runPython({"-c", "import sys, hashlib\n"
                                   "for line in sys.stdin:\n"
                                   "    print(hashlib.sha1(bytes.fromhex(line.strip())).hexdigest().upper())\n"},
                            request)
            .split('\n');
    ASSERT_GE(expected.size(), qsizetype(inputs.size()));
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Bytes& in = inputs[i];
        EXPECT_EQ(sha1Hex(in), expected[qsizetype(i)].toStdString()) << "length " << in.size();
        // The same bytes given in pieces of 1, 63, 64 and 65 bytes in turn.
        Sha1 sha;
        size_t at = 0, piece = 0;
        const size_t sizes[] = {1, 63, 64, 65};
        while (at < in.size()) {
            const size_t n = std::min(sizes[piece++ % 4], in.size() - at);
            sha.Update(in.data() + at, n);
            at += n;
        }
        uint8_t d[20];
        sha.Final(d);
        EXPECT_EQ(toHex(d, 20), expected[qsizetype(i)].toStdString()) << "in pieces, length " << in.size();
    }
}

TEST(Blowfish, PublishedVectors)
{
    const struct {
        const char *key, *plain, *cipher;
    } vectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    };
    for (const auto& v : vectors) {
        const Bytes key = fromHex(v.key);
        Bytes block = halvesLittleEndian(v.plain);
        ASSERT_TRUE(BlockEncrypt(block.data(), block.size(), key.data(), key.size(), ciBlowfish));
        EXPECT_EQ(block, halvesLittleEndian(v.cipher)) << v.key;
        ASSERT_TRUE(BlockDecrypt(block.data(), block.size(), key.data(), key.size(), ciBlowfish));
        EXPECT_EQ(block, halvesLittleEndian(v.plain)) << v.key;
    }
    // The all-zero case in this program's byte order.
    Bytes zero(8, 0), key(8, 0);
    BlockEncrypt(zero.data(), 8, key.data(), 8, ciBlowfish);
    EXPECT_EQ(zero, fromHex("4597F94E78DD9861"));
}

// Keys of many lengths (the order records use 20 bytes) and buffers with a
// partial last block, against python3-cryptography's Blowfish.
TEST(Blowfish, AgreesWithLibraryForEveryKeyLength)
{
    std::mt19937 rng(11);
    QJsonArray requests;
    std::vector<std::pair<Bytes, Bytes>> cases; // key, data
    for (size_t keyLength : {4, 5, 8, 16, 20, 33, 56}) {
        const Bytes key = randomBytes(rng, keyLength);
        const Bytes data = randomBytes(rng, 8 * (1 + rng() % 6) + rng() % 8);
        cases.push_back({key, data});
        requests.append(QJsonObject{{"op", "blowfish"},
                                    {"key", QString::fromStdString(toHex(key.data(), key.size()))},
                                    {"data", QString::fromStdString(toHex(data.data(), data.size()))}});
    }
    const QJsonArray expected = cipherReference(requests);
    ASSERT_EQ(expected.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        auto [key, data] = cases[i];
        BlockEncrypt(data.data(), data.size(), key.data(), key.size(), ciBlowfish);
        EXPECT_EQ(toHex(data.data(), data.size()), expected[qsizetype(i)].toString().toStdString())
            << "key length " << key.size();
    }
}

// The round function of the DES-style cipher against a real DES: with the
// standard round keys and the initial permutation applied outside, the
// rounds must give the standard cipher's output.
TEST(DesStyleCipher, RoundsAgreeWithDes)
{
    std::mt19937 rng(3);
    QJsonArray requests;
    requests.append(QJsonObject{{"op", "des"}, {"key", "133457799BBCDFF1"}, {"block", "0123456789ABCDEF"}});
    requests.append(QJsonObject{{"op", "des"}, {"key", "0123456789ABCDEF"}, {"block", "4E6F772069732074"}});
    for (int i = 0; i < 30; ++i) {
        const Bytes k = randomBytes(rng, 8), b = randomBytes(rng, 8);
        requests.append(QJsonObject{{"op", "des"},
                                    {"key", QString::fromStdString(toHex(k.data(), 8))},
                                    {"block", QString::fromStdString(toHex(b.data(), 8))}});
    }
    const QJsonArray answers = cipherReference(requests);
    ASSERT_EQ(answers.size(), requests.size());
    // The published answers for the first two.
    EXPECT_EQ(answers[0].toObject()["ciphertext"].toString(), "85E813540F0AB405");
    EXPECT_EQ(answers[1].toObject()["ciphertext"].toString(), "3FA40E8A984D4815");
    for (const auto& a : answers) {
        const QJsonObject o = a.toObject();
        uint32_t keys[32];
        for (int i = 0; i < 32; ++i)
            keys[i] = uint32_t(o["keys"].toArray()[i].toDouble());
        uint32_t left = uint32_t(o["in"].toArray()[0].toDouble()), right = uint32_t(o["in"].toArray()[1].toDouble());
        DesStyleRounds(left, right, keys);
        EXPECT_EQ(left, uint32_t(o["out"].toArray()[0].toDouble())) << o["ciphertext"].toString().toStdString();
        EXPECT_EQ(right, uint32_t(o["out"].toArray()[1].toDouble()));
    }
}

// What every cipher shares: a round trip, a partial last block left as it is,
// no change without a key, keys equal once folded into eight bytes give the
// same output (for the two ciphers that fold their keys).
TEST(BlockEncrypt, EveryCipher)
{
    std::mt19937 rng(5);
    for (int cipher : {ciXorRound, ciDesStyle, ciBlowfish}) {
        SCOPED_TRACE(cipher);
        const Bytes key = randomBytes(rng, 11);
        const Bytes plain = randomBytes(rng, 45); // five blocks and five bytes
        Bytes data = plain;
        ASSERT_TRUE(BlockEncrypt(data.data(), data.size(), key.data(), key.size(), cipher));
        EXPECT_NE(Bytes(data.begin(), data.begin() + 40), Bytes(plain.begin(), plain.begin() + 40));
        EXPECT_EQ(Bytes(data.begin() + 40, data.end()), Bytes(plain.begin() + 40, plain.end()));
        // Electronic code book: equal blocks encipher equally, wherever they stand.
        Bytes twice(16);
        std::copy(plain.begin(), plain.begin() + 8, twice.begin());
        std::copy(plain.begin(), plain.begin() + 8, twice.begin() + 8);
        BlockEncrypt(twice.data(), 16, key.data(), key.size(), cipher);
        EXPECT_EQ(Bytes(twice.begin(), twice.begin() + 8), Bytes(data.begin(), data.begin() + 8));
        EXPECT_EQ(Bytes(twice.begin() + 8, twice.end()), Bytes(data.begin(), data.begin() + 8));

        ASSERT_TRUE(BlockDecrypt(data.data(), data.size(), key.data(), key.size(), cipher));
        EXPECT_EQ(data, plain);

        Bytes seven = randomBytes(rng, 7);
        const Bytes sevenBefore = seven;
        EXPECT_TRUE(BlockEncrypt(seven.data(), 7, key.data(), key.size(), cipher));
        EXPECT_EQ(seven, sevenBefore);

        data = plain;
        EXPECT_FALSE(BlockEncrypt(data.data(), data.size(), key.data(), 0, cipher));
        EXPECT_FALSE(BlockEncrypt(data.data(), data.size(), nullptr, 8, cipher));
        EXPECT_EQ(data, plain);

        // A different key gives a different output.
        Bytes other = plain, otherKey = key;
        otherKey[3] ^= 1;
        BlockEncrypt(other.data(), other.size(), otherKey.data(), otherKey.size(), cipher);
        data = plain;
        BlockEncrypt(data.data(), data.size(), key.data(), key.size(), cipher);
        EXPECT_NE(other, data);
    }
    // The folding adds byte i of the key into byte i mod 8, so "A" + 8 zero
    // bytes + "B" folds like "A" + 7 zero bytes with "B" added to byte 1.
    for (int cipher : {ciXorRound, ciDesStyle}) {
        const Bytes longKey = {0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0x42};
        const Bytes shortKey = {0x41, 0x42};
        Bytes a(16, 0x33), b(16, 0x33);
        BlockEncrypt(a.data(), 16, longKey.data(), longKey.size(), cipher);
        BlockEncrypt(b.data(), 16, shortKey.data(), shortKey.size(), cipher);
        EXPECT_EQ(a, b) << cipher;
    }
    Bytes data(8, 1);
    const Bytes key(8, 2);
    EXPECT_FALSE(BlockEncrypt(data.data(), 8, key.data(), 8, 3));
    EXPECT_FALSE(BlockEncrypt(data.data(), 8, key.data(), 8, -1));
    EXPECT_EQ(data, Bytes(8, 1));
}
