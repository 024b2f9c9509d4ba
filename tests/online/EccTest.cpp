/*
 * Tests the curve code, signatures and encryption, comparing results with an independent Python
 * implementation (tools/ecc_ref.py) and with the ordertool program. Each cross-check builds a JSON
 * array of requests, sends it to the reference in one run, and reads answers back by index, so
 * requests and answers must stay in the same order. Integers travel as ToHex text and bytes as
 * lower-case hex, through the small converters below. Random inputs come from seeded mt19937_64
 * generators, so a failing run repeats exactly, while key pairs come from EcMakeKeyPair.
 */
#include "Ecc.h"

#include "Productinfo.h"
#include "TestUtil.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Expected ToHex text of the order and the compressed base point of kOrderCurveSet, compared as
// strings, so they must be spelled exactly as ToHex spells them.
const char* const kOrder34 = "105197F7D734041465FDF5CD01052D5986E1703CE8F6834F51511";
const char* const kBase34 = "A92CD62BA799A1ABDA044F7A1BA6948841A9C0CF08D66890803929";

// Both directions go through ToHex/FromHex, so a reference answer matches only if it writes hex
// the same way ToHex does.
QString hex(const BigInteger& v) { return QString::fromStdString(v.ToHex()); }
BigInteger num(const QJsonValue& v) { return BigInteger::FromHex(v.toString().toStdString()); }

QString bytesHex(const Bytes& b)
{
    // QByteArray::toHex writes lower-case digits, two per byte, in the vector's order.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())).toHex());
}

Bytes hexBytes(const QString& s)
{
    // Non-hex characters are skipped by QByteArray::fromHex, so a malformed answer shows up as a
    // length or content mismatch.
    const QByteArray b = QByteArray::fromHex(s.toLatin1());
    return Bytes(b.begin(), b.end());
}

// The independent implementation in tools/ecc_ref.py answers a list of requests.
QJsonArray reference(const QJsonArray& requests)
{
    const QByteArray out =
        testutil::runPython({testutil::toolsDir() + "/ecc_ref.py"}, QJsonDocument(requests).toJson());
    return QJsonDocument::fromJson(out).array();
}

BigInteger randomBelow(std::mt19937_64& rng, const BigInteger& n)
{
    // One 32-bit word more than n has is filled, then reduced modulo n, which keeps the bias of
    // the modulo small; the result lies in [0, n) and can be 0.
    std::vector<uint32_t> w(n.WordCount() + 1);
    for (auto& x : w)
        x = uint32_t(rng());
    BigInteger v;
    v.Load(w.data(), int(w.size()));
    return v % n;
}

Bytes randomBytes(std::mt19937_64& rng, size_t n)
{
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

BigInteger flipBit(const BigInteger& v, int bit)
{
    // Nine 32-bit words hold 288 bits, enough for the bits 0..255 the tests flip; XOR of one bit
    // in word bit/32, e.g. bit 37 is bit 5 of word 1.
    uint32_t w[9] = {};
    v.Store(w, 9);
    w[bit / 32] ^= 1u << (bit % 32);
    BigInteger r;
    r.Load(w, 9);
    return r;
}

// The public key the order wizard was first published with, in stored
// byte order.
const char* const kPublishedKey = "5e1a9c3f7b20d48e6f13a7c95b2e8d04c7f61a3b9e05d2c8714fa6e3b08d95c2";

} // namespace

TEST(CurveTable, RowsAreSortedAndTheTellingRowsHold)
{
    // m = L*K must rise strictly from row to row; even counts the rows whose m is even.
    int even = 0, previous = 0;
    for (int i = 0; i < kCurveSetCount; ++i) {
        const CurveParameterSet s = LoadCurveParameters(i).set;
        const int m = s.L * s.K;
        EXPECT_GT(m, previous) << i;
        previous = m;
        even += m % 2 == 0;
        EXPECT_TRUE(s.L >= 8 && s.L <= 16 && s.K >= 3 && s.K <= 193) << i;
        EXPECT_TRUE(s.c >= 1 && s.c <= 32041) << i;
    }
    // Fixed count of even-m rows in the table.
    EXPECT_EQ(even, 62);
    const struct {
        int index;
        CurveParameterSet row;
    } telling[] = {
        {0, {8, 3, 1, 0x1D, 0x6E, 6, 1}},
        {34, {13, 17, 3, 0x1B, 0x305, 0x30, 1}},
        {35, {10, 23, 5, 0x9, 0xC, 8, 139}},
        {119, {14, 137, 21, 0x2B, 0x2D, 0x74, 1}},
    };
    // Fields compared in the order L, K, T, P, b, s, c.
    for (const auto& t : telling) {
        const CurveParameters p = LoadCurveParameters(t.index);
        EXPECT_EQ(std::vector<int>({p.set.L, p.set.K, p.set.T, p.set.P, p.set.b, p.set.s, p.set.c}),
                  std::vector<int>({t.row.L, t.row.K, t.row.T, t.row.P, t.row.b, t.row.s, t.row.c}))
            << t.index;
        // Raw rows carry no order or base point; Curve derives them at construction.
        EXPECT_TRUE(p.order.IsZero());
        EXPECT_TRUE(p.basePoint.IsZero());
    }
    // Indices outside the table throw EccError rather than reading past it.
    EXPECT_THROW(LoadCurveParameters(-1), EccError);
    EXPECT_THROW(LoadCurveParameters(120), EccError);
}

TEST(Curve, OrderSetYieldsItsOrderAndBasePoint)
{
    // Building a Curve from a raw row computes order, cofactor and base point, checked here
    // against the fixed values.
    const Curve curve(LoadCurveParameters(kOrderCurveSet));
    EXPECT_EQ(curve.Order().ToHex(), kOrder34);
    EXPECT_EQ(curve.Compress(curve.BasePoint()).ToHex(), kBase34);
    EXPECT_EQ(curve.Cofactor(), BigInteger(8032));
    // The number of points is n times the cofactor h.
    EXPECT_EQ(curve.PointCount(), curve.Order() * curve.Cofactor());
    EXPECT_TRUE(curve.OnCurve(curve.BasePoint()));
    // G has order exactly n: n*G is infinity but (n-1)*G is not.
    EXPECT_TRUE(Curve::IsInfinity(curve.Multiply(curve.Order(), curve.BasePoint())));
    EXPECT_FALSE(Curve::IsInfinity(curve.Multiply(curve.Order() - BigInteger(1), curve.BasePoint())));

    // A record that carries its order and base point is taken as it is...
    const CurveParameters carried = curve.Parameters();
    // Parameters() returns the record with order and base point filled in, so the second
    // construction uses them without recomputing.
    const Curve again(carried);
    EXPECT_EQ(again.Compress(again.BasePoint()).ToHex(), kBase34);
    // ...and one whose base point is not on the curve is refused.
    CurveParameters wrong = carried;
    // Any base point value that is not on the curve must make the constructor throw.
    wrong.basePoint = BigInteger::Power2(230);
    EXPECT_THROW(Curve{wrong}, EccError);
}

// Set-up of many rows of every kind (small and large m, even and odd m,
// cofactor multipliers above 1) against the independent implementation;
// n * G is infinity on every row.
TEST(Curve, SetUpAgreesWithReference)
{
    // Rows 0 to 39 (m up to 276) and a few larger ones: the reference in
    // Python takes seconds for each large row.
    std::vector<int> rows;
    // Rows 0..39 plus six larger rows; the reference is slow on large m.
    for (int i = 0; i < 40; ++i)
        rows.push_back(i);
    for (int i : {43, 46, 49, 55, 61, 67})
        rows.push_back(i);
    QJsonArray requests;
    for (int i : rows)
        requests.append(QJsonObject{{"op", "setup"}, {"set", i}});
    // One reference run answers every row; the size check guards the index-based reads below.
    const QJsonArray answers = reference(requests);
    ASSERT_EQ(answers.size(), qsizetype(rows.size()));
    for (size_t j = 0; j < rows.size(); ++j) {
        const QJsonObject a = answers[qsizetype(j)].toObject();
        const Curve curve(LoadCurveParameters(rows[j]));
        // Each answer object has n, count, h and g (compressed base point) as hex text.
        EXPECT_EQ(hex(curve.Order()), a["n"].toString()) << "row " << rows[j];
        EXPECT_EQ(hex(curve.PointCount()), a["count"].toString()) << "row " << rows[j];
        EXPECT_EQ(hex(curve.Cofactor()), a["h"].toString()) << "row " << rows[j];
        EXPECT_EQ(hex(curve.Compress(curve.BasePoint())), a["g"].toString()) << "row " << rows[j];
    }
    // Every row of the table, not only the compared ones, must give a base point on the curve with
    // n*G at infinity.
    for (int i = 0; i < kCurveSetCount; ++i) {
        const Curve curve(LoadCurveParameters(i));
        EXPECT_TRUE(curve.OnCurve(curve.BasePoint())) << "row " << i;
        EXPECT_TRUE(Curve::IsInfinity(curve.Multiply(curve.Order(), curve.BasePoint()))) << "row " << i;
    }
}

TEST(Curve, FieldArithmetic)
{
    std::mt19937_64 rng(1);
    for (int row : {0, 34, 35}) {
        const Curve curve(LoadCurveParameters(row));
        // top = 2^m, so randomBelow gives integers of at most m bits, each a valid field element.
        const BigInteger top = BigInteger::Power2(curve.m());
        for (int i = 0; i < 20; ++i) {
            FieldElement a, b;
            ASSERT_TRUE(curve.FromInteger(randomBelow(rng, top), a));
            ASSERT_TRUE(curve.FromInteger(randomBelow(rng, top), b));
            // A zero element (length 0) has no inverse, so such draws are skipped.
            if (a.length == 0)
                continue;
            // Inverse, Divide, Square and a round trip through ToInteger/FromInteger must agree
            // with Multiply.
            EXPECT_TRUE(Curve::Equal(curve.Multiply(curve.Inverse(a), a), curve.One())) << row;
            EXPECT_TRUE(Curve::Equal(curve.Multiply(curve.Divide(b, a), a), b)) << row;
            EXPECT_TRUE(Curve::Equal(curve.Square(a), curve.Multiply(a, a))) << row;
            FieldElement back;
            ASSERT_TRUE(curve.FromInteger(curve.ToInteger(a), back));
            EXPECT_TRUE(Curve::Equal(back, a));
        }
        // Integers of more than m bits, or negative ones, are no elements.
        FieldElement e;
        // FromInteger accepts exactly [0, 2^m - 1]: 2^m and negatives fail.
        EXPECT_FALSE(curve.FromInteger(top, e));
        EXPECT_FALSE(curve.FromInteger(-BigInteger(5), e));
        EXPECT_TRUE(curve.FromInteger(top - BigInteger(1), e));
    }
}

// Compression against the independent implementation: random integers (some
// with no point), multiples of G, infinity and the point with x = 0.
TEST(Curve, CompressionAgreesWithReference)
{
    std::mt19937_64 rng(2);
    for (int row : {34, 35, 3, 5}) {
        SCOPED_TRACE(row);
        const Curve curve(LoadCurveParameters(row));
        // Compressed values span m+1 bits, since tests pass 2*x to pick x and 2^(m+1) is out of
        // range; random values below 2^(m+1) sometimes name no point.
        const BigInteger top = BigInteger::Power2(curve.m() + 1);
        std::vector<BigInteger> values = {BigInteger(0), BigInteger(1), BigInteger(2), BigInteger(3)};
        for (int i = 0; i < 16; ++i)
            values.push_back(randomBelow(rng, top));
        for (int i = 0; i < 4; ++i)
            values.push_back(curve.Compress(curve.Multiply(randomBelow(rng, curve.Order()), curve.BasePoint())));
        QJsonArray requests;
        for (const auto& v : values)
            requests.append(QJsonObject{{"op", "decompress"}, {"set", row}, {"v", hex(v)}});
        const QJsonArray answers = reference(requests);
        ASSERT_EQ(answers.size(), qsizetype(values.size()));
        int withPoint = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            CurvePoint p;
            const bool ok = curve.Decompress(values[i], p);
            const QJsonValue a = answers[qsizetype(i)];
            // A null answer means the reference found no point; both sides must agree on that
            // before coordinates are compared.
            EXPECT_EQ(ok, !a.isNull()) << values[i].ToHex();
            if (!ok || a.isNull())
                continue;
            ++withPoint;
            EXPECT_TRUE(curve.OnCurve(p));
            EXPECT_EQ(hex(curve.ToInteger(p.x)), a.toObject()["x"].toString());
            EXPECT_EQ(hex(curve.ToInteger(p.y)), a.toObject()["y"].toString());
            // Decompressing then compressing must give back the same value.
            EXPECT_EQ(curve.Compress(p), values[i]) << values[i].ToHex();
        }
        // More than 8 of the 24 values must have a point, so the coordinate checks are not
        // vacuous.
        EXPECT_GT(withPoint, 8);
    }
    const Curve curve(LoadCurveParameters(kOrderCurveSet));
    // Infinity compresses to 0, and 0 decompresses to infinity.
    EXPECT_EQ(curve.Compress(curve.Infinity()), BigInteger(0));
    CurvePoint p;
    ASSERT_TRUE(curve.Decompress(BigInteger(0), p));
    EXPECT_TRUE(Curve::IsInfinity(p));
    ASSERT_TRUE(curve.Decompress(BigInteger(1), p)); // (0, sqrt b), a point of order 2
    EXPECT_TRUE(curve.OnCurve(p));
    EXPECT_EQ(p.x.length, 0);
    // Doubling the x = 0 point gives infinity, confirming order 2.
    EXPECT_TRUE(Curve::IsInfinity(curve.Double(p)));
    // Out of range: negative, or x of more than m bits.
    EXPECT_FALSE(curve.Decompress(-BigInteger(4), p));
    // 2^(m+1) is one bit too many; 2^100000 checks that a huge value is refused too.
    EXPECT_FALSE(curve.Decompress(BigInteger::Power2(curve.m() + 1), p));
    EXPECT_FALSE(curve.Decompress(BigInteger::Power2(100000), p));
}

// Scalar multiples and sums against the independent implementation, on the
// order set and on an even-m set.
TEST(Curve, PointArithmeticAgreesWithReference)
{
    std::mt19937_64 rng(3);
    for (int row : {34, 35}) {
        SCOPED_TRACE(row);
        const Curve curve(LoadCurveParameters(row));
        const BigInteger& n = curve.Order();
        // A random multiple of G, used as a second base for multiples and sums.
        const CurvePoint other = curve.Multiply(randomBelow(rng, n), curve.BasePoint());
        const BigInteger g = curve.Compress(curve.BasePoint()), o = curve.Compress(other);
        // Pairs of scalar and compressed point, covering k = 0, 1, 2, 3, n-1, n, n+1 (so n*G and
        // (n+1)*G test wrap-around) and cofactor times another point.
        std::vector<std::pair<BigInteger, BigInteger>> multiples = {
            {BigInteger(0), g}, {BigInteger(1), g}, {BigInteger(2), g}, {BigInteger(3), g},
            {n - BigInteger(1), g}, {n, g}, {n + BigInteger(1), g}, {curve.Cofactor(), o},
        };
        for (int i = 0; i < 6; ++i)
            multiples.push_back({randomBelow(rng, n), i % 2 ? g : o});
        // A point outside the group of G: any point with a random x.
        for (uint32_t x = 5;; ++x) {
            CurvePoint p;
            if (curve.Decompress(BigInteger(2 * x), p)) {
                multiples.push_back({randomBelow(rng, n), BigInteger(2 * x)});
                break;
            }
        }
        QJsonArray requests;
        for (const auto& [k, v] : multiples)
            requests.append(QJsonObject{{"op", "mul"}, {"set", row}, {"k", hex(k)}, {"v", hex(v)}});
        requests.append(QJsonObject{{"op", "add"}, {"set", row}, {"v", hex(g)}, {"w", hex(o)}});
        // G + G exercises the case where both summands are equal.
        requests.append(QJsonObject{{"op", "add"}, {"set", row}, {"v", hex(g)}, {"w", hex(g)}});
        const QJsonArray answers = reference(requests);
        ASSERT_EQ(answers.size(), requests.size());
        for (size_t i = 0; i < multiples.size(); ++i) {
            CurvePoint p;
            // Values are decompressed locally, then multiplied and compressed again for the string
            // comparison.
            ASSERT_TRUE(curve.Decompress(multiples[i].second, p));
            EXPECT_EQ(hex(curve.Compress(curve.Multiply(multiples[i].first, p))), answers[qsizetype(i)].toString())
                << multiples[i].first.ToHex();
        }
        EXPECT_EQ(hex(curve.Compress(curve.AddPoints(curve.BasePoint(), other))),
                  answers[qsizetype(multiples.size())].toString());
        EXPECT_EQ(hex(curve.Compress(curve.AddPoints(curve.BasePoint(), curve.BasePoint()))),
                  answers[qsizetype(multiples.size() + 1)].toString());
        // P + (-P) is infinity; -(-P) is P.
        EXPECT_TRUE(Curve::IsInfinity(curve.AddPoints(other, curve.Negate(other))));
        // Double negation must restore the same compressed value.
        EXPECT_EQ(curve.Compress(curve.Negate(curve.Negate(other))), o);
    }
}

// Signatures made by either implementation verify in the other, and one
// flipped bit anywhere (data, either integer, the key) fails the check.
TEST(EcSignatures, CrossCheckAndTampering)
{
    std::mt19937_64 rng(4);
    // A pair is consistent when the public key derived from the private one equals the stored
    // public key.
    const EcKeyPair keys = EcMakeKeyPair(kOrderCurveSet);
    EXPECT_EQ(EcPublicKey(kOrderCurveSet, keys.privateKey), keys.publicKey);
    const Bytes data = randomBytes(rng, 40);
    const EcSignature ours = EcSign(kOrderCurveSet, data.data(), data.size(), keys.privateKey);
    EXPECT_TRUE(EcVerify(kOrderCurveSet, data.data(), data.size(), ours, keys.publicKey));

    const Bytes other = randomBytes(rng, 3000);
    // Requests: the reference verifies our signature, signs other data, derives the public key,
    // and verifies our signature over the wrong data.
    const QJsonArray answers = reference({
        QJsonObject{{"op", "verify"}, {"set", kOrderCurveSet}, {"q", hex(keys.publicKey)}, {"data", bytesHex(data)},
                    {"first", hex(ours.first)}, {"second", hex(ours.second)}},
        QJsonObject{{"op", "sign"}, {"set", kOrderCurveSet}, {"d", hex(keys.privateKey)}, {"data", bytesHex(other)}},
        QJsonObject{{"op", "pubkey"}, {"set", kOrderCurveSet}, {"d", hex(keys.privateKey)}},
        QJsonObject{{"op", "verify"}, {"set", kOrderCurveSet}, {"q", hex(keys.publicKey)}, {"data", bytesHex(other)},
                    {"first", hex(ours.first)}, {"second", hex(ours.second)}},
    });
    ASSERT_EQ(answers.size(), 4);
    EXPECT_TRUE(answers[0].toBool());
    EcSignature theirs;
    // The reference's signature comes back as two hex integers, first and second.
    theirs.first = num(answers[1].toObject()["first"]);
    theirs.second = num(answers[1].toObject()["second"]);
    EXPECT_TRUE(EcVerify(kOrderCurveSet, other.data(), other.size(), theirs, keys.publicKey));
    EXPECT_EQ(hex(keys.publicKey), answers[2].toString());
    // The reference must reject our signature over the 3000 other bytes, and so must EcVerify
    // below.
    EXPECT_FALSE(answers[3].toBool());
    EXPECT_FALSE(EcVerify(kOrderCurveSet, other.data(), other.size(), ours, keys.publicKey));

    // Each of the 320 single-bit changes of the 40 data bytes must fail verification.
    for (size_t bit = 0; bit < 8 * data.size(); ++bit) {
        Bytes bad = data;
        bad[bit / 8] ^= uint8_t(1u << (bit % 8));
        EXPECT_FALSE(EcVerify(kOrderCurveSet, bad.data(), bad.size(), ours, keys.publicKey)) << "data bit " << bit;
    }
    // Bits 0..255 of each signature integer and of the public key are flipped one at a time; every
    // change must fail.
    for (int bit = 0; bit < 256; ++bit) {
        EcSignature bad;
        bad.first = flipBit(ours.first, bit);
        bad.second = ours.second;
        EXPECT_FALSE(EcVerify(kOrderCurveSet, data.data(), data.size(), bad, keys.publicKey)) << "first bit " << bit;
        bad.first = ours.first;
        bad.second = flipBit(ours.second, bit);
        EXPECT_FALSE(EcVerify(kOrderCurveSet, data.data(), data.size(), bad, keys.publicKey)) << "second bit " << bit;
        EXPECT_FALSE(EcVerify(kOrderCurveSet, data.data(), data.size(), ours, flipBit(keys.publicKey, bit)))
            << "key bit " << bit;
    }
    // The empty span signs and verifies too.
    const EcSignature empty = EcSign(kOrderCurveSet, nullptr, 0, keys.privateKey);
    // Signing and verifying work on a null pointer with length 0.
    EXPECT_TRUE(EcVerify(kOrderCurveSet, nullptr, 0, empty, keys.publicKey));
}

// Other rows sign and encrypt the same way: a small row whose digests exceed
// n (they are reduced only through the products of the check) and an
// even-m row, each both ways between the two implementations.
TEST(EcSignatures, OtherRowsCrossCheck)
{
    std::mt19937_64 rng(6);
    const Bytes data = randomBytes(rng, 100);
    // Row 4 is a small-order row and row 35 an even-m row, per the comment above.
    for (int row : {4, 35}) {
        SCOPED_TRACE(row);
        const EcKeyPair keys = EcMakeKeyPair(row);
        const EcSignature ours = EcSign(row, data.data(), data.size(), keys.privateKey);
        std::vector<uint8_t> sealed;
        // A sealed record is the data plus a 64-byte header, so EcEncrypt returns data.size() +
        // 64.
        ASSERT_EQ(EcEncrypt(row, data.data(), data.size(), sealed, keys.publicKey), data.size() + 64);
        // Requests: verify ours, sign, decrypt our record, and encrypt for our key.
        const QJsonArray answers = reference({
            QJsonObject{{"op", "verify"}, {"set", row}, {"q", hex(keys.publicKey)}, {"data", bytesHex(data)},
                        {"first", hex(ours.first)}, {"second", hex(ours.second)}},
            QJsonObject{{"op", "sign"}, {"set", row}, {"d", hex(keys.privateKey)}, {"data", bytesHex(data)}},
            QJsonObject{{"op", "decrypt"}, {"set", row}, {"d", hex(keys.privateKey)}, {"data", bytesHex(sealed)}},
            QJsonObject{{"op", "encrypt"}, {"set", row}, {"q", hex(keys.publicKey)}, {"data", bytesHex(data)}},
        });
        ASSERT_EQ(answers.size(), 4);
        EXPECT_TRUE(answers[0].toBool());
        EcSignature theirs;
        theirs.first = num(answers[1].toObject()["first"]);
        theirs.second = num(answers[1].toObject()["second"]);
        EXPECT_TRUE(EcVerify(row, data.data(), data.size(), theirs, keys.publicKey));
        // The reference's decryption of our record must equal the plain data.
        EXPECT_EQ(hexBytes(answers[2].toString()), data);
        const Bytes theirSealed = hexBytes(answers[3].toString());
        std::vector<uint8_t> opened;
        ASSERT_TRUE(EcDecrypt(row, theirSealed.data(), theirSealed.size(), opened, keys.privateKey));
        EXPECT_EQ(opened, data);
    }
    const Curve small(LoadCurveParameters(4));
    // Checks the premise of row 4: an order under 160 bits.
    EXPECT_LT(small.Order().BitLength(), 160); // so the digest's number exceeds n
}

// Integers out of range are refused before any point arithmetic, and keys
// that are no point of order n never verify: negative, absurdly long, an x
// with no point, infinity, the point of order 2, and the published key.
TEST(EcSignatures, BadInputIsRefused)
{
    const EcKeyPair keys = EcMakeKeyPair(kOrderCurveSet);
    const Bytes data = {1, 2, 3};
    const EcSignature good = EcSign(kOrderCurveSet, data.data(), data.size(), keys.privateKey);
    const BigInteger n = BigInteger::FromHex(kOrder34);
    // Values outside [1, n-1] for either integer: 0, n, n+1, -1 and a 5000-bit number.
    const BigInteger bad[] = {BigInteger(0), n, n + BigInteger(1), -BigInteger(1), BigInteger::Power2(5000)};
    for (const auto& v : bad) {
        EcSignature s;
        s.first = v;
        s.second = good.second;
        EXPECT_FALSE(EcVerify(kOrderCurveSet, data.data(), data.size(), s, keys.publicKey)) << v.ToHex();
        s.first = good.first;
        s.second = v;
        EXPECT_FALSE(EcVerify(kOrderCurveSet, data.data(), data.size(), s, keys.publicKey)) << v.ToHex();
    }
    const Curve curve(LoadCurveParameters(kOrderCurveSet));
    BigInteger noPoint;
    // The first value 2x from 2 upward that names no point gives a key with no point.
    for (uint32_t x = 1;; ++x) {
        CurvePoint p;
        if (!curve.Decompress(BigInteger(2 * x), p)) {
            noPoint = BigInteger(2 * x);
            break;
        }
    }
    BigInteger published;
    ASSERT_TRUE(ParseStoredKey(kPublishedKey, published));
    CurvePoint p;
    EXPECT_FALSE(curve.Decompress(published, p)); // 255 bits: no x of this field
    BigInteger outsideGroup; // a point of the curve whose order is not n
    for (uint32_t x = 3;; ++x)
        if (curve.Decompress(BigInteger(2 * x), p) && !curve.ValidKey(p)) {
            outsideGroup = BigInteger(2 * x);
            break;
        }
    // 0 is infinity, 1 the order-2 point, the negated key is negative, 2^100000 is far out of
    // range.
    const BigInteger badKeys[] = {BigInteger(0), BigInteger(1), -keys.publicKey, BigInteger::Power2(100000),
                                  noPoint, published, outsideGroup};
    std::vector<uint8_t> out;
    for (const auto& key : badKeys) {
        EXPECT_FALSE(EcVerify(kOrderCurveSet, data.data(), data.size(), good, key)) << key.ToHex();
        // On a bad key, EcEncrypt returns 0 and leaves out empty.
        EXPECT_EQ(EcEncrypt(kOrderCurveSet, data.data(), data.size(), out, key), 0u) << key.ToHex();
        EXPECT_TRUE(out.empty());
    }
    // Set indices outside the table fail quietly in EcVerify and EcEncrypt, while EcSign with a
    // bad private key throws.
    for (int set : {-1, 120, 1000}) {
        EXPECT_FALSE(EcVerify(set, data.data(), data.size(), good, keys.publicKey));
        EXPECT_EQ(EcEncrypt(set, data.data(), data.size(), out, keys.publicKey), 0u);
    }
    // Private keys 0 and n are outside [1, n-1] and throw EccError.
    EXPECT_THROW(EcSign(kOrderCurveSet, data.data(), data.size(), BigInteger(0)), EccError);
    EXPECT_THROW(EcSign(kOrderCurveSet, data.data(), data.size(), n), EccError);
}

// Encrypted records made by either implementation decrypt in the other.
TEST(EcEncryption, CrossCheck)
{
    std::mt19937_64 rng(5);
    const EcKeyPair keys = EcMakeKeyPair(kOrderCurveSet);
    const Bytes record = randomBytes(rng, 985);
    std::vector<uint8_t> sealed;
    // 985 bytes in, 985 + 64 bytes out.
    ASSERT_EQ(EcEncrypt(kOrderCurveSet, record.data(), record.size(), sealed, keys.publicKey), record.size() + 64);
    const QJsonArray answers = reference({
        QJsonObject{{"op", "decrypt"}, {"set", kOrderCurveSet}, {"d", hex(keys.privateKey)}, {"data", bytesHex(sealed)}},
        QJsonObject{{"op", "encrypt"}, {"set", kOrderCurveSet}, {"q", hex(keys.publicKey)}, {"data", bytesHex(record)}},
    });
    ASSERT_EQ(answers.size(), 2);
    // The reference opens our record, and we open both its record and our own.
    EXPECT_EQ(hexBytes(answers[0].toString()), record);
    const Bytes theirs = hexBytes(answers[1].toString());
    std::vector<uint8_t> opened;
    ASSERT_TRUE(EcDecrypt(kOrderCurveSet, theirs.data(), theirs.size(), opened, keys.privateKey));
    EXPECT_EQ(opened, record);
    ASSERT_TRUE(EcDecrypt(kOrderCurveSet, sealed.data(), sealed.size(), opened, keys.privateKey));
    EXPECT_EQ(opened, record);

    // The header is a compressed point of the curve, and k is fresh each time.
    const Curve curve(LoadCurveParameters(kOrderCurveSet));
    // The 64-byte header read as 16 32-bit words is the compressed point, which must decompress to
    // a point of order n.
    const BigInteger header = IntegerFromWords(sealed.data(), 16);
    CurvePoint r;
    EXPECT_TRUE(curve.Decompress(header, r));
    EXPECT_TRUE(curve.ValidKey(r));
    std::vector<uint8_t> again;
    EcEncrypt(kOrderCurveSet, record.data(), record.size(), again, keys.publicKey);
    // A second encryption of the same record must differ in its header, showing fresh randomness
    // per call.
    EXPECT_NE(Bytes(again.begin(), again.begin() + 64), Bytes(sealed.begin(), sealed.begin() + 64));

    // Another key opens nothing readable.
    const EcKeyPair stranger = EcMakeKeyPair(kOrderCurveSet);
    // A wrong key still yields output, so decryption succeeds; only the content differs.
    ASSERT_TRUE(EcDecrypt(kOrderCurveSet, sealed.data(), sealed.size(), opened, stranger.privateKey));
    EXPECT_NE(opened, record);
}

TEST(EcEncryption, LengthsAndBadRecords)
{
    const EcKeyPair keys = EcMakeKeyPair(kOrderCurveSet);
    std::vector<uint8_t> out;
    // Empty input gives a record holding only the 64-byte header.
    EXPECT_EQ(EcEncrypt(kOrderCurveSet, nullptr, 0, out, keys.publicKey), 64u);
    EXPECT_EQ(out.size(), 64u);
    const Bytes thirteen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // 13 bytes give 77; the checks pin that the first 8 bytes are changed while the last 5 appear
    // as in the input.
    ASSERT_EQ(EcEncrypt(kOrderCurveSet, thirteen.data(), thirteen.size(), out, keys.publicKey), 77u);
    EXPECT_EQ(Bytes(out.end() - 5, out.end()), Bytes(thirteen.begin() + 8, thirteen.end()));
    EXPECT_NE(Bytes(out.begin() + 64, out.begin() + 72), Bytes(thirteen.begin(), thirteen.begin() + 8));
    std::vector<uint8_t> opened;
    ASSERT_TRUE(EcDecrypt(kOrderCurveSet, out.data(), out.size(), opened, keys.privateKey));
    EXPECT_EQ(opened, thirteen);

    // Short records, and headers that are no point of the group.
    EXPECT_FALSE(EcDecrypt(kOrderCurveSet, out.data(), 63, opened, keys.privateKey));
    // Headers of all 0xFF or all zero bytes decode to no point of the group.
    Bytes garbage(80, 0xFF);
    EXPECT_FALSE(EcDecrypt(kOrderCurveSet, garbage.data(), garbage.size(), opened, keys.privateKey));
    Bytes zeroHeader(80, 0);
    EXPECT_FALSE(EcDecrypt(kOrderCurveSet, zeroHeader.data(), zeroHeader.size(), opened, keys.privateKey));
    // A failed decryption leaves opened empty.
    EXPECT_TRUE(opened.empty());
    // Curves whose points do not fit the 64-byte header cannot encrypt.
    for (int set = 0; set < kCurveSetCount; ++set) {
        const CurveParameterSet s = LoadCurveParameters(set).set;
        // A compressed point takes m+1 bits, so rows with m+1 > 512 cannot fit the 64-byte header;
        // only the first such row is tried.
        if (s.L * s.K + 1 > 512) {
            EXPECT_EQ(EcEncrypt(set, thirteen.data(), thirteen.size(), out, BigInteger(2)), 0u);
            break;
        }
    }
}

// The program's own order-service key is a key of the order curve.
TEST(EcKeys, ProgramKeyIsAPointOfTheOrderGroup)
{
    // The variable is saved and cleared so FillProductInfo yields the built-in key, then restored
    // afterwards.
    const QByteArray previous = qgetenv(kOrderServiceKeyVariable);
    qunsetenv(kOrderServiceKeyVariable);
    BigInteger key;
    ASSERT_TRUE(ParseStoredKey(FillProductInfo().OrderServiceKey.toStdString(), key));
    const Curve curve(LoadCurveParameters(kOrderCurveSet));
    CurvePoint q;
    // The stored key must decompress to a point that ValidKey accepts.
    ASSERT_TRUE(curve.Decompress(key, q));
    EXPECT_TRUE(curve.ValidKey(q));
    if (!previous.isNull())
        qputenv(kOrderServiceKeyVariable, previous);
}

TEST(EcKeys, StoredText)
{
    BigInteger key;
    ASSERT_TRUE(ParseStoredKey(kPublishedKey, key));
    EXPECT_EQ(key.Word(0), 0x3F9C1A5Eu); // bytes 5e 1a 9c 3f, little-endian
    // StoredKeyText must give back exactly the text that was parsed.
    EXPECT_EQ(StoredKeyText(key), kPublishedKey);
    // Refused: empty, too short, a non-hex digit, and one byte too many.
    for (const char* bad : {"", "5e1a", "zz1a9c3f7b20d48e6f13a7c95b2e8d04c7f61a3b9e05d2c8714fa6e3b08d95c2",
                            "5e1a9c3f7b20d48e6f13a7c95b2e8d04c7f61a3b9e05d2c8714fa6e3b08d95c2ff"})
        EXPECT_FALSE(ParseStoredKey(bad, key)) << bad;
}

// The order service's key tool: a key pair, a signed file, an encrypted
// record, each checked by the program's code and the independent one.
TEST(OrderTool, KeysSignaturesAndRecords)
{
    const QString tool = QStringLiteral(QUIL_BIN_DIR) + "/ordertool";
    QTemporaryDir dir;
    const QString keyFile = dir.filePath("order.key");
    // keygen writes the private key file and prints the 64-character public text.
    const QString publicText = QString::fromLatin1(testutil::runTool(tool, {"keygen", keyFile}).trimmed());
    ASSERT_EQ(publicText.size(), 64);
    // The key file must have no group or other read permission.
    EXPECT_EQ(QFile(keyFile).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_EQ(QString::fromLatin1(testutil::runTool(tool, {"public", keyFile}).trimmed()), publicText);
    BigInteger publicKey;
    ASSERT_TRUE(ParseStoredKey(publicText.toStdString(), publicKey));
    // The key file holds the private key as hex text.
    const BigInteger privateKey = BigInteger::FromHex(testutil::readFile(keyFile).trimmed().toStdString());
    EXPECT_EQ(EcPublicKey(kOrderCurveSet, privateKey), publicKey);

    // A signed catalogue: the span, then the two integers of eight words each.
    const QByteArray catalogue(642 + 2512, 'c');
    testutil::writeFile(dir.filePath("cat"), catalogue);
    testutil::runTool(tool, {"sign", keyFile, dir.filePath("cat"), dir.filePath("cat.signed")});
    const QByteArray signedFile = testutil::readFile(dir.filePath("cat.signed"));
    // The signed file is the data followed by 64 bytes: two integers of 8 32-bit words.
    ASSERT_EQ(signedFile.size(), catalogue.size() + 64);
    EXPECT_EQ(testutil::runTool(tool, {"verify", publicText, dir.filePath("cat.signed")}).trimmed(), "valid");
    EcSignature sig;
    // The stored signature starts right after the catalogue bytes.
    const auto* stored = reinterpret_cast<const uint8_t*>(signedFile.constData()) + catalogue.size();
    sig.first = IntegerFromWords(stored, 8);
    sig.second = IntegerFromWords(stored + 32, 8);
    EXPECT_TRUE(EcVerify(kOrderCurveSet, reinterpret_cast<const uint8_t*>(catalogue.constData()),
                         size_t(catalogue.size()), sig, publicKey));
    // The reference verifies the tool's signature and encrypts a record for the tool's key.
    const QJsonArray answers = reference({
        QJsonObject{{"op", "verify"}, {"set", kOrderCurveSet}, {"q", hex(publicKey)},
                    {"data", QString::fromLatin1(catalogue.toHex())}, {"first", hex(sig.first)},
                    {"second", hex(sig.second)}},
        QJsonObject{{"op", "encrypt"}, {"set", kOrderCurveSet}, {"q", hex(publicKey)},
                    {"data", QString::fromLatin1(QByteArray("an order record").toHex())}},
    });
    ASSERT_EQ(answers.size(), 2);
    EXPECT_TRUE(answers[0].toBool());

    QByteArray tampered = signedFile;
    // Byte 100 lies in the catalogue part, so the signature no longer matches.
    tampered[100] = char(tampered[100] ^ 0x10);
    testutil::writeFile(dir.filePath("cat.tampered"), tampered);
    QProcess verify;
    verify.start(tool, {"verify", publicText, dir.filePath("cat.tampered")});
    ASSERT_TRUE(verify.waitForFinished(30000));
    // verify exits with 1 and prints invalid on a bad signature.
    EXPECT_EQ(verify.exitCode(), 1);
    EXPECT_EQ(verify.readAllStandardOutput().trimmed(), "invalid");

    // A record the independent implementation encrypted, decrypted by the tool.
    testutil::writeFile(dir.filePath("order.enc"), QByteArray::fromHex(answers[1].toString().toLatin1()));
    // The tool opens a record sealed by the reference with the tool's private key.
    testutil::runTool(tool, {"decrypt", keyFile, dir.filePath("order.enc"), dir.filePath("order")});
    EXPECT_EQ(testutil::readFile(dir.filePath("order")), "an order record");

    // Bad use: no such command, a malformed public key, a missing file.
    for (const QStringList& args : {QStringList{"frobnicate"}, QStringList{"verify", "abc", dir.filePath("cat")},
                                    QStringList{"public", dir.filePath("missing")}}) {
        QProcess p;
        p.start(tool, args);
        ASSERT_TRUE(p.waitForFinished(30000));
        // Each kind of misuse exits with code 2.
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
    }
}
