/*
 * Provides elliptic-curve signatures, encryption and key text over GF(2^m), whose elements are
 * polynomials of degree below K over GF(2^L) reduced by x^K + x^T + 1, with GF(2^L) products taken
 * through log and exp tables. Each entry point builds a Curve from one row of the parameter table:
 * the constructor checks the row, builds the tables, derives group order and cofactor, then checks
 * or searches for a base point that later arithmetic reads. Points are affine on y^2 + xy = x^3 +
 * b and travel compressed as integers. Signing and verifying follow the ECDSA equations over SHA-1
 * digests; encryption derives a Blowfish key from a shared point behind a fixed-size header.
 */
#include "Ecc.h"

#include "Blockcipher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string.h>
#include <sys/random.h>

namespace {

// The parameter sets, sorted by m = L * K (written by
// tools/make_curve_table.py, which checks every row).
const CurveParameterSet kCurveParameterSets[kCurveSetCount] = {
    {8, 3, 1, 0x1D, 0x6E, 0x6, 1}, // 0: m = 24
    {10, 3, 1, 0x9, 0x3, 0x14, 1}, // 1: m = 30
    {11, 3, 1, 0x5, 0x6, 0x60, 3}, // 2: m = 33
    {13, 3, 1, 0x1B, 0x2, 0xC0, 139}, // 3: m = 39
    {8, 5, 2, 0x1D, 0x7, 0x18, 101}, // 4: m = 40
    {11, 4, 1, 0x5, 0x7, 0x42, 4092}, // 5: m = 44
    {9, 5, 2, 0x11, 0x2, 0x20, 821}, // 6: m = 45
    {16, 3, 1, 0x2D, 0x7, 0x1C0, 1}, // 7: m = 48
    {13, 4, 1, 0x1B, 0x13, 0x9E, 16268}, // 8: m = 52
    {11, 5, 2, 0x5, 0x2, 0x40, 7271}, // 9: m = 55
    {8, 7, 1, 0x1D, 0x8, 0xC, 197}, // 10: m = 56
    {12, 5, 2, 0x53, 0x6, 0x18, 1}, // 11: m = 60
    {9, 7, 1, 0x11, 0x6, 0x28, 2087}, // 12: m = 63
    {13, 5, 2, 0x1B, 0x8, 0x58, 1}, // 13: m = 65
    {10, 7, 1, 0x9, 0x7, 0x2C, 1}, // 14: m = 70
    {11, 7, 1, 0x5, 0x6, 0x60, 1}, // 15: m = 77
    {16, 5, 2, 0x2D, 0xC, 0x118, 1}, // 16: m = 80
    {12, 7, 1, 0x53, 0xD, 0x6C, 43}, // 17: m = 84
    {8, 11, 2, 0x1D, 0x32, 0x2, 18217}, // 18: m = 88
    {13, 7, 1, 0x1B, 0x8, 0x58, 1}, // 19: m = 91
    {9, 11, 2, 0x11, 0x3, 0x2E, 67}, // 20: m = 99
    {15, 7, 1, 0x3, 0x18, 0x60, 10837}, // 21: m = 105
    {10, 11, 2, 0x9, 0x29, 0x38, 1}, // 22: m = 110
    {16, 7, 1, 0x2D, 0xA, 0x40, 127}, // 23: m = 112
    {12, 11, 2, 0x53, 0xD, 0x6C, 1}, // 24: m = 132
    {8, 17, 3, 0x1D, 0x20, 0x1A, 1}, // 25: m = 136
    {13, 11, 2, 0x1B, 0x2, 0xC0, 1}, // 26: m = 143
    {9, 17, 3, 0x11, 0xF, 0x2A, 1}, // 27: m = 153
    {14, 11, 2, 0x2B, 0x3, 0x6C, 1}, // 28: m = 154
    {15, 11, 2, 0x3, 0x8, 0xC0, 1}, // 29: m = 165
    {10, 17, 3, 0x9, 0x8, 0x10, 31621}, // 30: m = 170
    {16, 11, 2, 0x2D, 0x3, 0xA0, 67}, // 31: m = 176
    {11, 17, 3, 0x5, 0x9, 0x4A, 13397}, // 32: m = 187
    {9, 23, 5, 0x11, 0x4A, 0x14, 2209}, // 33: m = 207
    {13, 17, 3, 0x1B, 0x305, 0x30, 1}, // 34: m = 221
    {10, 23, 5, 0x9, 0xC, 0x8, 139}, // 35: m = 230
    {14, 17, 3, 0x2B, 0x1B, 0xEC, 3571}, // 36: m = 238
    {11, 23, 5, 0x5, 0x1F, 0x3A, 1}, // 37: m = 253
    {15, 17, 3, 0x3, 0x8, 0xC0, 17}, // 38: m = 255
    {9, 29, 2, 0x11, 0xB, 0x16, 59}, // 39: m = 261
    {12, 23, 5, 0x53, 0xC, 0x5C, 1}, // 40: m = 276
    {9, 31, 3, 0x11, 0xC, 0x34, 1}, // 41: m = 279
    {10, 29, 2, 0x9, 0xC, 0x8, 1}, // 42: m = 290
    {13, 23, 5, 0x1B, 0xB, 0x96, 2209}, // 43: m = 299
    {10, 31, 3, 0x9, 0x2, 0x20, 1}, // 44: m = 310
    {11, 29, 2, 0x5, 0x2, 0x40, 17923}, // 45: m = 319
    {14, 23, 5, 0x2B, 0x1B, 0xEC, 1}, // 46: m = 322
    {8, 41, 3, 0x1D, 0x21, 0xE, 6151}, // 47: m = 328
    {11, 31, 3, 0x5, 0xD, 0x5A, 1}, // 48: m = 341
    {15, 23, 5, 0x3, 0x3, 0x8A, 1}, // 49: m = 345
    {12, 29, 2, 0x53, 0x13, 0x28, 1}, // 50: m = 348
    {16, 23, 5, 0x2D, 0x5C, 0x128, 1}, // 51: m = 368
    {9, 41, 3, 0x11, 0xC, 0x34, 1231}, // 52: m = 369
    {12, 31, 3, 0x53, 0x7, 0x20, 1}, // 53: m = 372
    {13, 29, 2, 0x1B, 0xB, 0x96, 29}, // 54: m = 377
    {13, 31, 3, 0x1B, 0x6, 0x40, 373}, // 55: m = 403
    {14, 29, 2, 0x2B, 0xA, 0x30, 1}, // 56: m = 406
    {10, 41, 3, 0x9, 0xB, 0xC, 41}, // 57: m = 410
    {9, 47, 5, 0x11, 0x9, 0x26, 1}, // 58: m = 423
    {14, 31, 3, 0x2B, 0x2F, 0x54, 1}, // 59: m = 434
    {15, 29, 2, 0x3, 0x8, 0xC0, 59}, // 60: m = 435
    {11, 41, 3, 0x5, 0x6A, 0x68, 83}, // 61: m = 451
    {16, 29, 2, 0x2D, 0x6E, 0x7C, 1}, // 62: m = 464
    {15, 31, 3, 0x3, 0xF, 0xCA, 1}, // 63: m = 465
    {10, 47, 5, 0x9, 0xB, 0xC, 1}, // 64: m = 470
    {12, 41, 3, 0x53, 0x16, 0x48, 6889}, // 65: m = 492
    {16, 31, 3, 0x2D, 0x62, 0x64, 31}, // 66: m = 496
    {11, 47, 5, 0x5, 0x1D, 0x1A, 283}, // 67: m = 517
    {13, 41, 3, 0x1B, 0x6A, 0xD0, 1}, // 68: m = 533
    {12, 47, 5, 0x53, 0x25, 0x60, 9871}, // 69: m = 564
    {8, 71, 6, 0x1D, 0x20, 0x1A, 1}, // 70: m = 568
    {14, 41, 3, 0x2B, 0xE, 0xB8, 1}, // 71: m = 574
    {13, 47, 5, 0x1B, 0xA, 0x78, 1}, // 72: m = 611
    {15, 41, 3, 0x3, 0xA, 0x180, 83}, // 73: m = 615
    {9, 71, 6, 0x11, 0x19, 0xE, 1}, // 74: m = 639
    {16, 41, 3, 0x2D, 0x72, 0x11C, 1}, // 75: m = 656
    {9, 73, 25, 0x11, 0x8, 0x10, 24821}, // 76: m = 657
    {15, 47, 5, 0x3, 0x2A, 0xB0, 1}, // 77: m = 705
    {9, 79, 9, 0x11, 0xD, 0x22, 5531}, // 78: m = 711
    {10, 73, 25, 0x9, 0x7, 0x2C, 877}, // 79: m = 730
    {16, 47, 5, 0x2D, 0x18, 0xE0, 17203}, // 80: m = 752
    {8, 97, 6, 0x1D, 0x32, 0x2, 29101}, // 81: m = 776
    {11, 71, 6, 0x5, 0x9, 0x4A, 1}, // 82: m = 781
    {8, 113, 9, 0x1D, 0x1F, 0x4, 1}, // 83: m = 904
    {9, 103, 9, 0x11, 0x2, 0x20, 1}, // 84: m = 927
    {12, 79, 9, 0x53, 0x17, 0x40, 1}, // 85: m = 948
    {13, 73, 25, 0x1B, 0x6, 0x40, 1}, // 86: m = 949
    {11, 89, 38, 0x5, 0x7, 0x42, 179}, // 87: m = 979
    {14, 71, 6, 0x2B, 0x21, 0x64, 1}, // 88: m = 994
    {14, 73, 25, 0x2B, 0x3, 0x6C, 1}, // 89: m = 1022
    {13, 79, 9, 0x1B, 0x21, 0xC2, 1}, // 90: m = 1027
    {11, 97, 6, 0x5, 0xF, 0x52, 389}, // 91: m = 1067
    {15, 73, 25, 0x3, 0xE2, 0x1AC, 877}, // 92: m = 1095
    {16, 71, 6, 0x2D, 0x2E, 0x168, 1}, // 93: m = 1136
    {16, 73, 25, 0x2D, 0xD2, 0x1B4, 1}, // 94: m = 1168
    {15, 79, 9, 0x3, 0x89, 0x9E, 1}, // 95: m = 1185
    {12, 103, 9, 0x53, 0x6, 0x18, 1}, // 96: m = 1236
    {13, 97, 6, 0x1B, 0x124, 0x68, 971}, // 97: m = 1261
    {16, 79, 9, 0x2D, 0xC, 0x118, 1}, // 98: m = 1264
    {15, 89, 38, 0x3, 0x1C, 0x110, 179}, // 99: m = 1335
    {13, 103, 9, 0x1B, 0x3, 0x66, 7829}, // 100: m = 1339
    {14, 97, 6, 0x2B, 0x16, 0x38, 1}, // 101: m = 1358
    {13, 113, 9, 0x1B, 0xA3, 0x32, 227}, // 102: m = 1469
    {11, 137, 21, 0x5, 0x36, 0x1C, 1097}, // 103: m = 1507
    {10, 151, 3, 0x9, 0x2, 0x20, 1}, // 104: m = 1510
    {8, 191, 9, 0x1D, 0x1F, 0x4, 1}, // 105: m = 1528
    {15, 103, 9, 0x3, 0x18, 0x60, 1237}, // 106: m = 1545
    {16, 97, 6, 0x2D, 0x1A, 0x140, 1}, // 107: m = 1552
    {14, 113, 9, 0x2B, 0x1F, 0x94, 1}, // 108: m = 1582
    {16, 103, 9, 0x2D, 0xA4, 0x14, 1}, // 109: m = 1648
    {13, 127, 1, 0x1B, 0x4F, 0x92, 1}, // 110: m = 1651
    {10, 167, 6, 0x9, 0xA, 0x30, 8017}, // 111: m = 1670
    {9, 193, 15, 0x11, 0x16, 0x24, 1}, // 112: m = 1737
    {14, 127, 1, 0x2B, 0x27, 0x4, 1}, // 113: m = 1778
    {13, 137, 21, 0x1B, 0xC, 0x98, 1}, // 114: m = 1781
    {16, 113, 9, 0x2D, 0x87, 0x104, 1}, // 115: m = 1808
    {11, 167, 6, 0x5, 0x21, 0x6A, 1}, // 116: m = 1837
    {15, 127, 1, 0x3, 0x58, 0x178, 1}, // 117: m = 1905
    {10, 191, 9, 0x9, 0x82, 0x3A, 1}, // 118: m = 1910
    {14, 137, 21, 0x2B, 0x2D, 0x74, 1}, // 119: m = 1918
};

// Overwrites a record of secrets on the stack with zeros.
template <typename T>
void Wipe(T& value)
{
    // explicit_bzero is used because a plain store to an object about to die may be removed by the
    // compiler.
    explicit_bzero(static_cast<void*>(&value), sizeof(T));
}

// Keeps length pointing past the last nonzero coefficient, so length 0 means zero and Equal can
// compare lengths first.
void Trim(FieldElement& a)
{
    while (a.length > 0 && a.c[a.length - 1] == 0)
        --a.length;
}

// The SHA-1 digest of data, its 20 bytes read as a little-endian number.
BigInteger DigestNumber(const uint8_t* data, size_t length)
{
    uint8_t digest[20];
    Sha1Digest(data, length, digest);
    // Each four digest bytes become one word, first byte lowest, so the number may exceed n and
    // callers reduce it modulo n.
    return IntegerFromWords(digest, 5);
}

// The Blowfish key of an encrypted record: the five low words of the shared
// integer, little-endian, word 0 first.
void SharedKey(const BigInteger& shared, uint8_t key[20])
{
    // Bits of the x value above 160 are not used, and a shorter value is padded with zero bytes.
    IntegerToWords(shared, key, 5);
}

} // namespace

CurveParameters LoadCurveParameters(int index)
{
    // Only the set is filled in here; the order and base point are left to the Curve.
    if (index < 0 || index >= kCurveSetCount)
        throw EccError("curve parameter set " + std::to_string(index) + " does not exist");
    CurveParameters p;
    p.set = kCurveParameterSets[index];
    return p;
}

// ---- set-up -------------------------------------------------------------------

Curve::Curve(const CurveParameters& parameters) : set_(parameters.set)
{
    const auto& s = set_;
    // L up to 16 keeps coefficients in uint16_t, 2K - 1 coefficients must fit a product buffer, T
    // lies strictly between 0 and K for the trinomial, and P and b must be elements of GF(2^L)
    // with b nonzero.
    if (s.L < 2 || s.L > 16 || s.K < 3 || 2 * s.K - 1 > kMaxCoefficients || s.T < 1 || s.T >= s.K || s.P < 0
        || s.P >= (1 << s.L) || s.b < 1 || s.b >= (1 << s.L) || s.s < 0 || s.c < 1)
        throw EccError("unusable curve parameter set");
    m_ = s.L * s.K;
    // Size of the multiplicative group of GF(2^L), e.g. 255 for L = 8.
    q1_ = (1 << s.L) - 1;

    // GF(2^L): x generates the multiplicative group.
    exp_.assign(2 * (q1_ + 1), 0);
    log_.assign(q1_ + 1, 0);
    uint32_t v = 1;
    // Walks the powers of x: shift once and, when bit L appears, XOR with x^L + P. For L = 8 and P
    // = 0x1D, 0x80 shifts to 0x100, which becomes 0x1D.
    for (int i = 0; i < q1_; ++i) {
        exp_[i] = uint16_t(v);
        log_[v] = uint16_t(i);
        v <<= 1;
        if (v & (1u << s.L))
            v ^= (1u << s.L) | uint32_t(s.P);
    }
    // If x does not generate the group, its powers repeat or reach zero before q1_ steps, so a
    // later write overwrites log_ for an earlier power and this test fails.
    for (int i = 0; i < q1_; ++i)
        if (exp_[i] == 0 || log_[exp_[i]] != i)
            throw EccError("the small field's polynomial is not primitive");
    for (int i = q1_; i < int(exp_.size()); ++i)
        exp_[i] = exp_[i - q1_];

    // b is a constant of the subfield, a single coefficient.
    b_ = Zero();
    b_.c[0] = uint16_t(s.b);
    b_.length = 1;

    // Group order from the traces over the extension.
    const BigInteger q = BigInteger::Power2(s.L);
    // m0 is taken as the point count over GF(2^L) and t = q + 1 - m0 as its trace; t_(k+1) = t *
    // t_k - q * t_(k-1) from t_0 = 2, t_1 = t gives the trace over the K-fold extension. Example L
    // = 8, s = 6, K = 3, c = 1: m0 = 236, t = 21, t_2 = -71, t_3 = -6867, count_ = 16784084, h_ =
    // 236, n_ = 71119.
    const BigInteger m0 = q - BigInteger::Power2((s.L + 1) / 2 + 1) + BigInteger(uint32_t(2 * s.s));
    BigInteger t = q + BigInteger(1) - m0;
    BigInteger t0 = 2, t1 = t;
    for (int k = 1; k < s.K; ++k) {
        BigInteger t2 = t * t1 - q * t0;
        t0 = t1;
        t1 = t2;
    }
    count_ = BigInteger::Power2(m_) + BigInteger(1) - t1;
    h_ = m0 * BigInteger(uint32_t(s.c));
    // The cofactor must divide the count exactly and leave an order above 3, otherwise the row is
    // rejected.
    if (m0.IsNegative() || m0.IsZero() || !(count_ % h_).IsZero())
        throw EccError("inconsistent curve parameter set");
    n_ = count_ / h_;
    if (n_ <= BigInteger(3))
        throw EccError("inconsistent curve parameter set");

    if (m_ % 2 == 0) {
        // The quadratic solver of an even m needs an element of trace 1. The
        // trace is linear and not zero, so one of the basis elements
        // 2^i * x^j has trace 1.
        bool found = false;
        for (int j = 0; j < s.K && !found; ++j)
            for (int i = 0; i < s.L && !found; ++i) {
                traceOne_ = Zero();
                traceOne_.c[j] = uint16_t(1u << i);
                traceOne_.length = j + 1;
                found = Trace(traceOne_) == 1;
            }
        if (!found)
            throw EccError("no element of trace 1");
    }

    // An order and base point passed in, as Parameters returns them, must equal the computed order
    // and decompress to a finite point; when either is zero the base point is searched for
    // instead.
    if (!parameters.order.IsZero() && !parameters.basePoint.IsZero()) {
        if (parameters.order != n_ || !Decompress(parameters.basePoint, g_) || IsInfinity(g_))
            throw EccError("the parameter set's base point is not a point of the curve");
    } else if (!FindBasePoint()) {
        throw EccError("no base point found");
    }
}

Curve::~Curve()
{
    // Only g_ is wiped here; the integer members zero their own words when they are released.
    Wipe(g_);
}

// Candidate points drawn from a counter: x gets K coefficients, each the next
// counter value modulo 2^L, and y the solution with bit 0; the base point is
// the first candidate that h does not send to infinity.
bool Curve::FindBasePoint()
{
    // The counter runs on across attempts, so each candidate x is new; a zero x or one without y
    // is skipped, and multiplying by h_ clears the cofactor so a finite result has order dividing
    // n_ whenever count_ = h_ * n_.
    uint32_t counter = 0;
    for (int attempt = 0; attempt < 4096; ++attempt) {
        CurvePoint p{};
        p.x.length = set_.K;
        for (int i = 0; i < set_.K; ++i)
            p.x.c[i] = uint16_t(++counter % (uint32_t(q1_) + 1));
        Trim(p.x);
        if (p.x.length == 0 || !SolveY(p.x, 0, p.y))
            continue;
        g_ = Multiply(h_, p);
        if (!IsInfinity(g_))
            return true;
    }
    return false;
}

CurveParameters Curve::Parameters() const
{
    CurveParameters p;
    p.set = set_;
    p.order = n_;
    // Passing this result back into the constructor replaces the base-point search by a check of
    // the stored point.
    p.basePoint = Compress(g_);
    return p;
}

// ---- GF(2^L) ------------------------------------------------------------------

uint16_t Curve::SmallMul(uint16_t a, uint16_t b) const
{
    // Zero has no logarithm, so it is handled first; otherwise logs add, e.g. x^3 * x^5 = exp_[8].
    if (a == 0 || b == 0)
        return 0;
    return exp_[log_[a] + log_[b]];
}

uint16_t Curve::SmallInv(uint16_t a) const
{
    // a^-1 = x^(q1 - log a), and the % maps a = 1 (log 0) to exp_[0] = 1. Callers pass only
    // leading coefficients, which Trim and the degree loops keep nonzero.
    return exp_[(q1_ - log_[a]) % q1_];
}

// ---- GF(2^m) ------------------------------------------------------------------

FieldElement Curve::Zero() const
{
    FieldElement z;
    // All coefficients are cleared, not only length, so copies never carry leftover values above
    // length.
    std::fill(z.c, z.c + kMaxCoefficients, uint16_t(0));
    z.length = 0;
    return z;
}

FieldElement Curve::One() const
{
    FieldElement one = Zero();
    one.c[0] = 1;
    one.length = 1;
    return one;
}

bool Curve::Equal(const FieldElement& a, const FieldElement& b)
{
    return a.length == b.length && std::equal(a.c, a.c + a.length, b.c);
}

FieldElement Curve::Add(const FieldElement& a, const FieldElement& b) const
{
    FieldElement r = Zero();
    // Addition in characteristic 2 is coefficient-wise XOR, so a + a = 0 and Trim may shorten the
    // result.
    r.length = std::max(a.length, b.length);
    for (int i = 0; i < r.length; ++i)
        r.c[i] = uint16_t((i < a.length ? a.c[i] : 0) ^ (i < b.length ? b.c[i] : 0));
    Trim(r);
    return r;
}

// Reduces a product of `length` coefficients modulo x^K + x^T + 1: each
// coefficient of x^d with d >= K is added into x^(d-K) and x^(d-K+T), from
// the top down.
void Curve::Reduce(uint16_t* c, int length, FieldElement& out) const
{
    const int K = set_.K, T = set_.T;
    // Uses x^K = x^T + 1. Working from the top matters: a coefficient folded to x^(d-K+T) may
    // still be at or above K and is reduced when the loop reaches it. Example K = 3, T = 1: x^4
    // goes to x^1 and x^2.
    for (int d = length - 1; d >= K; --d) {
        const uint16_t v = c[d];
        if (v) {
            c[d - K] ^= v;
            c[d - K + T] ^= v;
            c[d] = 0;
        }
    }
    out = Zero();
    out.length = std::min(length, K);
    std::copy(c, c + out.length, out.c);
    Trim(out);
}

FieldElement Curve::Multiply(const FieldElement& a, const FieldElement& b) const
{
    FieldElement r;
    if (a.length == 0 || b.length == 0)
        return Zero();
    // The 2K - 1 product coefficients fit because the constructor checked that bound; each term
    // uses the doubled exp_ table directly.
    uint16_t product[kMaxCoefficients] = {};
    for (int i = 0; i < a.length; ++i) {
        if (!a.c[i])
            continue;
        const int la = log_[a.c[i]];
        for (int j = 0; j < b.length; ++j)
            if (b.c[j])
                product[i + j] ^= exp_[la + log_[b.c[j]]];
    }
    Reduce(product, a.length + b.length - 1, r);
    return r;
}

FieldElement Curve::Square(const FieldElement& a) const
{
    FieldElement r;
    if (a.length == 0)
        return Zero();
    uint16_t product[kMaxCoefficients] = {};
    // Cross terms appear twice and cancel in characteristic 2, leaving a_i^2 x^(2i), and a_i^2 is
    // exp_[2 log a_i].
    for (int i = 0; i < a.length; ++i)
        if (a.c[i])
            product[2 * i] = exp_[2 * log_[a.c[i]]];
    Reduce(product, 2 * a.length - 1, r);
    return r;
}

// Extended Euclidean algorithm on polynomials over GF(2^L), keeping
// r_i = s_i * a modulo the reduction polynomial.
FieldElement Curve::Inverse(const FieldElement& a) const
{
    if (a.length == 0)
        return Zero();
    const int K = set_.K;
    uint16_t rA[kMaxCoefficients + 1] = {}, rB[kMaxCoefficients + 1] = {};
    uint16_t sA[kMaxCoefficients + 1] = {}, sB[kMaxCoefficients + 1] = {};
    uint16_t *r0 = rA, *r1 = rB, *s0 = sA, *s1 = sB;
    // r0 starts as the modulus x^K + x^T + 1 with s0 = 0 (degree -1), and r1 = a with s1 = 1, so r
    // = s * a modulo the modulus holds for both pairs.
    r0[0] = 1;
    r0[set_.T] = 1;
    r0[K] = 1;
    int d0 = K;
    std::copy(a.c, a.c + a.length, r1);
    int d1 = a.length - 1;
    s1[0] = 1;
    int e0 = -1, e1 = 0; // degrees of s0, s1
    while (d1 > 0) {
        const uint16_t leadInv = SmallInv(r1[d1]);
        // Divides r0 by r1: each pass cancels r0's leading term with f x^shift r1 and applies the
        // same step to s0, keeping the invariant.
        while (d0 >= d1) {
            const int shift = d0 - d1;
            const uint16_t f = SmallMul(r0[d0], leadInv);
            for (int i = 0; i <= d1; ++i)
                r0[i + shift] ^= SmallMul(f, r1[i]);
            for (int i = 0; i <= e1; ++i)
                s0[i + shift] ^= SmallMul(f, s1[i]);
            e0 = std::max(e0, e1 + shift);
            while (d0 >= 0 && r0[d0] == 0)
                --d0;
        }
        while (e0 >= 0 && s0[e0] == 0)
            --e0;
        if (d0 < 0)
            return Zero(); // not invertible: cannot happen for an irreducible modulus
        std::swap(r0, r1);
        std::swap(s0, s1);
        std::swap(d0, d1);
        std::swap(e0, e1);
    }
    // The loop ends when r1 is a nonzero constant c, so s1 * a = c and s1 / c is the inverse; a
    // constant a skips the loop and yields 1 / a.c[0].
    FieldElement r = Zero();
    const uint16_t f = SmallInv(r1[0]);
    r.length = std::min(e1 + 1, K);
    for (int i = 0; i < r.length; ++i)
        r.c[i] = SmallMul(s1[i], f);
    Trim(r);
    return r;
}

FieldElement Curve::Divide(const FieldElement& a, const FieldElement& b) const
{
    return Multiply(a, Inverse(b));
}

int Curve::Trace(const FieldElement& a) const
{
    // Sums a^(2^i) for i = 0..m-1 by repeated squaring; the trace lies in GF(2), so the sum is 0
    // or 1.
    FieldElement t = a, sum = a;
    for (int i = 1; i < m_; ++i) {
        t = Square(t);
        sum = Add(sum, t);
    }
    return sum.length == 1 && sum.c[0] == 1 ? 1 : 0;
}

BigInteger Curve::ToInteger(const FieldElement& a) const
{
    const int L = set_.L;
    // Coefficient i occupies bits i*L up to i*L+L-1; one crossing a word boundary, e.g. L = 10 at
    // bit 30, spills its high bits into the next word, which the extra word leaves room for.
    std::vector<uint32_t> words((a.length * L + 31) / 32 + 1, 0);
    for (int i = 0; i < a.length; ++i) {
        const int bit = i * L;
        const uint64_t v = uint64_t(a.c[i]) << (bit % 32);
        words[bit / 32] |= uint32_t(v);
        if (v >> 32)
            words[bit / 32 + 1] |= uint32_t(v >> 32);
    }
    BigInteger r;
    r.Load(words.data(), int(words.size()));
    explicit_bzero(words.data(), words.size() * sizeof(uint32_t));
    return r;
}

bool Curve::FromInteger(const BigInteger& v, FieldElement& a) const
{
    a = Zero();
    // Negative values and values over m bits do not fit K coefficients and are rejected.
    if (v.IsNegative() || v.BitLength() > m_)
        return false;
    const int L = set_.L;
    a.length = set_.K;
    for (int i = 0; i < set_.K; ++i) {
        const int bit = i * L;
        // Two words are joined so a coefficient crossing a word boundary is read whole; Word gives
        // 0 beyond the value.
        const uint64_t w = uint64_t(v.Word(bit / 32)) | uint64_t(v.Word(bit / 32 + 1)) << 32;
        a.c[i] = uint16_t((w >> (bit % 32)) & uint32_t(q1_));
    }
    Trim(a);
    return true;
}

// ---- points -------------------------------------------------------------------

bool Curve::IsInfinity(const CurvePoint& p)
{
    // Infinity is (0, 0); the point (0, sqrt b) also has zero x but nonzero y, so both parts are
    // tested.
    return p.x.length == 0 && p.y.length == 0;
}

CurvePoint Curve::Infinity() const
{
    CurvePoint p;
    p.x = Zero();
    p.y = Zero();
    return p;
}

bool Curve::OnCurve(const CurvePoint& p) const
{
    if (IsInfinity(p))
        return true;
    const FieldElement x2 = Square(p.x);
    const FieldElement left = Add(Square(p.y), Multiply(p.x, p.y));
    const FieldElement right = Add(Multiply(x2, p.x), b_);
    return Equal(left, right);
}

CurvePoint Curve::Negate(const CurvePoint& p) const
{
    if (IsInfinity(p))
        return p;
    CurvePoint r;
    r.x = p.x;
    // On this curve -(x, y) = (x, x + y).
    r.y = Add(p.x, p.y);
    return r;
}

CurvePoint Curve::Double(const CurvePoint& p) const
{
    if (IsInfinity(p) || p.x.length == 0)
        return Infinity(); // (0, sqrt b) has order 2
    // lambda = x + y / x; with no x^2 term in the curve the new x is lambda^2 + lambda and the new
    // y is x^2 + lambda x3 + x3.
    const FieldElement lambda = Add(p.x, Divide(p.y, p.x));
    CurvePoint r;
    r.x = Add(Square(lambda), lambda);
    r.y = Add(Add(Square(p.x), Multiply(lambda, r.x)), r.x);
    return r;
}

CurvePoint Curve::AddPoints(const CurvePoint& p, const CurvePoint& q) const
{
    if (IsInfinity(p))
        return q;
    if (IsInfinity(q))
        return p;
    // Equal x means q is p or -p, which calls for doubling or gives infinity.
    if (Equal(p.x, q.x))
        return Equal(p.y, q.y) ? Double(p) : Infinity();
    const FieldElement sx = Add(p.x, q.x);
    const FieldElement lambda = Divide(Add(p.y, q.y), sx);
    CurvePoint r;
    r.x = Add(Add(Square(lambda), lambda), sx);
    r.y = Add(Add(Multiply(lambda, Add(p.x, r.x)), r.x), p.y);
    return r;
}

// The signed binary method on 3k and k: a bit set in 3k but not in k adds p,
// one set in k but not in 3k subtracts it.
CurvePoint Curve::Multiply(const BigInteger& k, const CurvePoint& p) const
{
    if (k.IsNegative() || k.IsZero() || IsInfinity(p))
        return Infinity();
    const BigInteger h = k * BigInteger(3);
    const CurvePoint minus = Negate(p);
    CurvePoint r = p;
    // Digit i of the signed form weighs 2^(i-1) and bit 0 of 3k and k always agree, so the loop
    // stops at 1; 3k's top bit lies above k's, hence r starts at p. Example k = 5: 3k = 1111b, k =
    // 101b; i = 2 gives 2p, i = 1 gives 4p + p = 5p.
    for (int i = h.BitLength() - 2; i >= 1; --i) {
        r = Double(r);
        const bool hi = h.TestBit(i), ki = k.TestBit(i);
        if (hi && !ki)
            r = AddPoints(r, p);
        else if (!hi && ki)
            r = AddPoints(r, minus);
    }
    return r;
}

bool Curve::SolveY(const FieldElement& x, int bit, FieldElement& y) const
{
    y = Zero();
    if (x.length == 0)
        return false;
    const FieldElement x2 = Square(x);
    const FieldElement rhs = Add(Multiply(x2, x), b_);
    // x^3 = b gives the one point with y = 0, for which bit is not used.
    if (rhs.length == 0)
        return true; // y = 0
    // Substituting y = x z turns the equation into z^2 + z = beta with beta = (x^3 + b) / x^2,
    // solvable only when Tr(beta) = 0.
    const FieldElement beta = Divide(rhs, x2);
    if (Trace(beta) == 1)
        return false;
    FieldElement z;
    if (m_ % 2 == 1) {
        // The half-trace: z = beta, then (m - 1) / 2 times z = z^4 + beta.
        z = beta;
        for (int i = 0; i < (m_ - 1) / 2; ++i)
            z = Add(Square(Square(z)), beta);
    } else {
        // With tau of trace 1: z = sum over i = 1..m-1 of
        // (beta + beta^2 + ... + beta^(2^(i-1))) * tau^(2^i).
        FieldElement theta = traceOne_, partial = beta;
        z = Zero();
        for (int i = 1; i < m_; ++i) {
            theta = Square(theta);
            z = Add(z, Multiply(partial, theta));
            partial = Add(Square(partial), beta);
        }
    }
    if (!Equal(Add(Square(z), z), beta))
        return false;
    // z and z + 1 both solve the equation, giving (x, xz) and its negative (x, xz + x); flipping
    // bit 0 of the constant coefficient selects the one whose low bit matches bit.
    if ((z.length > 0 ? z.c[0] & 1 : 0) != (bit & 1)) {
        if (z.length == 0)
            z.length = 1;
        z.c[0] ^= 1;
        Trim(z);
    }
    y = Multiply(x, z);
    return true;
}

BigInteger Curve::Compress(const CurvePoint& p) const
{
    // 0 encodes infinity and 1 the point with x = 0; any other point is 2 * x plus the low bit of
    // y / x, the bit SolveY uses to pick y back.
    if (IsInfinity(p))
        return BigInteger(0);
    if (p.x.length == 0)
        return BigInteger(1);
    const FieldElement ratio = Divide(p.y, p.x);
    BigInteger v = ToInteger(p.x) << 1;
    if (ratio.length > 0 && (ratio.c[0] & 1))
        v += BigInteger(1);
    return v;
}

bool Curve::Decompress(const BigInteger& v, CurvePoint& p) const
{
    p = Infinity();
    // m bits for x plus one bit for the choice of y.
    if (v.IsNegative() || v.BitLength() > m_ + 1)
        return false;
    const int bit = v.TestBit(0) ? 1 : 0;
    if (!FromInteger(v >> 1, p.x))
        return false;
    if (p.x.length == 0) {
        if (bit == 0)
            return true; // infinity
        // (0, sqrt b) with sqrt b = b^(2^(m-1)).
        FieldElement r = b_;
        for (int i = 0; i < m_ - 1; ++i)
            r = Square(r);
        p.y = r;
        return true;
    }
    if (!SolveY(p.x, bit, p.y)) {
        p = Infinity();
        return false;
    }
    return true;
}

bool Curve::ValidKey(const CurvePoint& q) const
{
    // Besides lying on the curve, the key must have order dividing n_, which excludes points
    // outside the subgroup of order n_.
    return !IsInfinity(q) && OnCurve(q) && IsInfinity(Multiply(n_, q));
}

// ---- signatures and encryption -----------------------------------------------

EcSignature::~EcSignature() = default; // the integers wipe their words

// Rejection sampling: draw as many bits as range has and retry until the draw is below range;
// since range >= 2^(bits-1), each draw is kept with probability above one half. Example lo = 2, hi
// = 10: range 9 has 4 bits, draws 0..15 are kept below 9, giving 2..10.
BigInteger RandomScalar(const BigInteger& lo, const BigInteger& hi)
{
    if (hi < lo)
        throw EccError("empty range for a random scalar");
    const BigInteger range = hi - lo + BigInteger(1);
    const int bits = range.BitLength();
    const int words = (bits + 31) / 32;
    std::vector<uint32_t> buffer(words);
    BigInteger v;
    for (;;) {
        auto* p = reinterpret_cast<uint8_t*>(buffer.data());
        size_t need = buffer.size() * sizeof(uint32_t);
        while (need > 0) {
            // getrandom may return fewer bytes than asked, so filling resumes where it stopped;
            // EINTR retries, any other error wipes the buffer and throws.
            const ssize_t got = getrandom(p, need, 0);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                explicit_bzero(buffer.data(), buffer.size() * sizeof(uint32_t));
                throw EccError(std::string("the system's random source failed: ") + strerror(errno));
            }
            p += got;
            need -= size_t(got);
        }
        if (bits % 32)
            buffer[words - 1] &= (1u << (bits % 32)) - 1;
        v.Load(buffer.data(), words);
        if (v < range)
            break;
    }
    explicit_bzero(buffer.data(), buffer.size() * sizeof(uint32_t));
    return lo + v;
}

bool EcVerify(int setIndex, const uint8_t* data, size_t length, const EcSignature& signature,
              const BigInteger& publicKey)
{
    // Bad arguments and any exception inside, e.g. from curve set-up, make verification return
    // false instead of throwing.
    if (setIndex < 0 || setIndex >= kCurveSetCount || (!data && length > 0))
        return false;
    try {
        const Curve curve(LoadCurveParameters(setIndex));
        const BigInteger& n = curve.Order();
        const BigInteger one(1);
        // first plays the part of s and second of r; both must lie in 1..n-1.
        if (signature.second < one || signature.second >= n || signature.first < one || signature.first >= n)
            return false;
        CurvePoint q;
        if (!curve.Decompress(publicKey, q) || !curve.ValidKey(q))
            return false;
        const BigInteger e = DigestNumber(data, length);
        // With w = s^-1, u1 G + u2 Q equals k G for a matching signature, so its x reduced mod n
        // must equal r.
        const BigInteger w = ModInverse(signature.first, n);
        const BigInteger u1 = e * w % n;
        const BigInteger u2 = signature.second * w % n;
        const CurvePoint x = curve.AddPoints(curve.Multiply(u1, curve.BasePoint()), curve.Multiply(u2, q));
        if (Curve::IsInfinity(x))
            return false;
        return curve.ToInteger(x.x) % n == signature.second;
    } catch (const std::exception&) {
        return false;
    }
}

size_t EcEncrypt(int setIndex, const uint8_t* data, size_t length, std::vector<uint8_t>& out,
                 const BigInteger& publicKey)
{
    out.clear();
    if (setIndex < 0 || setIndex >= kCurveSetCount || (!data && length > 0))
        return 0;
    try {
        const Curve curve(LoadCurveParameters(setIndex));
        // The header holds the compressed point in 512 bits.
        if (curve.m() + 1 > 8 * int(kEncryptedHeaderSize))
            return 0;
        CurvePoint q;
        if (!curve.Decompress(publicKey, q) || !curve.ValidKey(q))
            return 0;
        const BigInteger& n = curve.Order();
        // k G goes into the header and k Q supplies the key; the private key holder rebuilds k Q
        // as d (k G).
        const BigInteger k = RandomScalar(BigInteger(2), n - BigInteger(2));
        const BigInteger header = curve.Compress(curve.Multiply(k, curve.BasePoint()));
        CurvePoint shared = curve.Multiply(k, q);
        uint8_t key[20];
        SharedKey(curve.ToInteger(shared.x), key);
        Wipe(shared);
        out.resize(length + kEncryptedHeaderSize);
        // Header words are written little-endian and padded with zeros above the point.
        IntegerToWords(header, out.data(), int(kEncryptedHeaderSize / 4));
        if (length > 0)
            std::memcpy(out.data() + kEncryptedHeaderSize, data, length);
        BlockEncrypt(out.data() + kEncryptedHeaderSize, length, key, sizeof key, ciBlowfish);
        explicit_bzero(key, sizeof key);
        return out.size();
    } catch (const std::exception&) {
        out.clear();
        return 0;
    }
}

EcKeyPair EcMakeKeyPair(int setIndex)
{
    // Unlike verify, encrypt and decrypt, this throws on failure, including an unknown setIndex.
    const Curve curve(LoadCurveParameters(setIndex));
    EcKeyPair pair;
    pair.privateKey = RandomScalar(BigInteger(2), curve.Order() - BigInteger(2));
    pair.publicKey = curve.Compress(curve.Multiply(pair.privateKey, curve.BasePoint()));
    return pair;
}

BigInteger EcPublicKey(int setIndex, const BigInteger& privateKey)
{
    const Curve curve(LoadCurveParameters(setIndex));
    // Keys are accepted in 1..n-1, a wider range than EcMakeKeyPair produces.
    if (privateKey < BigInteger(1) || privateKey >= curve.Order())
        throw EccError("the private key is out of range");
    return curve.Compress(curve.Multiply(privateKey, curve.BasePoint()));
}

EcSignature EcSign(int setIndex, const uint8_t* data, size_t length, const BigInteger& privateKey)
{
    const Curve curve(LoadCurveParameters(setIndex));
    const BigInteger& n = curve.Order();
    if (privateKey < BigInteger(1) || privateKey >= n)
        throw EccError("the private key is out of range");
    const BigInteger e = DigestNumber(data, length);
    for (;;) {
        // Each try takes a new k in 1..n-1; r = x(kG) mod n and s = k^-1 (e + d r) mod n, retried
        // when either is zero.
        const BigInteger k = RandomScalar(BigInteger(1), n - BigInteger(1));
        CurvePoint r = curve.Multiply(k, curve.BasePoint());
        EcSignature sig;
        sig.second = curve.ToInteger(r.x) % n;
        Wipe(r);
        if (sig.second.IsZero())
            continue;
        sig.first = ModInverse(k, n) * (e + privateKey * sig.second) % n;
        if (sig.first.IsZero())
            continue;
        return sig;
    }
}

bool EcDecrypt(int setIndex, const uint8_t* data, size_t length, std::vector<uint8_t>& out,
               const BigInteger& privateKey)
{
    out.clear();
    // Input shorter than the header is rejected before any curve is built.
    if (setIndex < 0 || setIndex >= kCurveSetCount || !data || length < kEncryptedHeaderSize)
        return false;
    try {
        const Curve curve(LoadCurveParameters(setIndex));
        if (privateKey < BigInteger(1) || privateKey >= curve.Order())
            return false;
        CurvePoint r;
        // The header point must pass the same validity check as a public key.
        if (!curve.Decompress(IntegerFromWords(data, int(kEncryptedHeaderSize / 4)), r) || !curve.ValidKey(r))
            return false;
        // d (k G) = k (d G) = k Q, so the same x and key come out as in EcEncrypt.
        CurvePoint shared = curve.Multiply(privateKey, r);
        uint8_t key[20];
        SharedKey(curve.ToInteger(shared.x), key);
        Wipe(shared);
        out.assign(data + kEncryptedHeaderSize, data + length);
        BlockDecrypt(out.data(), out.size(), key, sizeof key, ciBlowfish);
        explicit_bzero(key, sizeof key);
        return true;
    } catch (const std::exception&) {
        out.clear();
        return false;
    }
}

// Four bytes per word, lowest first; words above the value's length come out as zeros and higher
// words are dropped.
void IntegerToWords(const BigInteger& v, uint8_t* out, int words)
{
    for (int i = 0; i < words; ++i) {
        const uint32_t w = v.Word(i);
        out[4 * i] = uint8_t(w);
        out[4 * i + 1] = uint8_t(w >> 8);
        out[4 * i + 2] = uint8_t(w >> 16);
        out[4 * i + 3] = uint8_t(w >> 24);
    }
}

BigInteger IntegerFromWords(const uint8_t* in, int words)
{
    std::vector<uint32_t> w(words);
    for (int i = 0; i < words; ++i)
        w[i] = uint32_t(in[4 * i]) | uint32_t(in[4 * i + 1]) << 8 | uint32_t(in[4 * i + 2]) << 16
               | uint32_t(in[4 * i + 3]) << 24;
    BigInteger v;
    v.Load(w.data(), words);
    return v;
}

// Exactly 64 hex digits of either case; each pair is one byte, and the bytes are read as eight
// little-endian words, so the first pair is the least significant byte.
bool ParseStoredKey(const std::string& hex, BigInteger& key)
{
    if (hex.size() != 64)
        return false;
    uint8_t bytes[32];
    for (int i = 0; i < 32; ++i) {
        const int high = HexDigitValue(hex[2 * i]), low = HexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = uint8_t(high << 4 | low);
    }
    key = IntegerFromWords(bytes, 8);
    return true;
}

// Writes the ParseStoredKey format in lower case; only the low 256 bits of key appear.
std::string StoredKeyText(const BigInteger& key)
{
    uint8_t bytes[32];
    IntegerToWords(key, bytes, 8);
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 0xF];
    }
    return s;
}
