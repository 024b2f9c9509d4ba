#pragma once
// Elliptic curves over binary fields: the signature check of the order
// wizard's catalogue (EcVerify), the encryption of the customer's order
// record to the order key (EcEncrypt), and the order service's side of both
// (EcSign, EcDecrypt, key pairs). A curve y^2 + xy = x^3 + b over GF(2^m) is
// built from one row of a table of 120 parameter sets; the program uses row
// 34. Every representation here (element and integer conversions, point
// compression, the encrypted record's header and key) is shared with the
// order service and must not change. Plain functions: nothing is kept
// between calls, and secrets are wiped after use.
#include "Biginteger.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class EccError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int kCurveSetCount = 120;
// The set the order wizard uses for signatures and order records.
constexpr int kOrderCurveSet = 34;
// Room for the coefficients of an unreduced product in the largest set.
constexpr int kMaxCoefficients = 385;
// The bytes EcEncrypt puts before the enciphered data.
constexpr size_t kEncryptedHeaderSize = 64;

// One row of the table: the curve over GF(2^m), m = L * K, with
// GF(2^L) = GF(2)[x] / (x^L + P) and GF(2^m) = GF(2^L)[x] / (x^K + x^T + 1).
struct CurveParameterSet {
    int32_t L; // bits of the small field, 8 to 16
    int32_t K; // degree of the extension, 3 to 193
    int32_t T; // middle exponent of the extension's trinomial
    int32_t P; // the small field's polynomial without its top term
    int32_t b; // the curve coefficient, an element of GF(2^L)
    int32_t s; // points over GF(2^L): 2^L - 2^((L+1) div 2 + 1) + 2s
    int32_t c; // cofactor multiplier
};

// A row of the table with room for the derived group order and compressed
// base point (both zero when loaded, and then computed by the set-up).
struct CurveParameters {
    CurveParameterSet set{};
    BigInteger order;
    BigInteger basePoint;
};

// Row i of the table; throws EccError for an index outside 0..119.
CurveParameters LoadCurveParameters(int index);

// An element of GF(2^m): coefficients from GF(2^L), coefficient 0 the
// constant term, `length` trimmed of leading zero coefficients (0 = zero).
struct FieldElement {
    uint16_t c[kMaxCoefficients];
    int length;
};

// A point (x, y); the point at infinity is held as x = y = 0.
struct CurvePoint {
    FieldElement x, y;
};

// A curve set up from a parameter set: the field tables, the order n, the
// cofactor h and the base point G.
class Curve {
public:
    // Builds the fields and computes the order and base point unless the
    // parameters carry them. Throws EccError for an unusable row.
    explicit Curve(const CurveParameters& parameters);
    ~Curve();
    Curve(const Curve&) = delete;
    Curve& operator=(const Curve&) = delete;

    int m() const { return m_; }
    const BigInteger& Order() const { return n_; }
    const BigInteger& Cofactor() const { return h_; }
    // #E, the number of points over GF(2^m).
    const BigInteger& PointCount() const { return count_; }
    const CurvePoint& BasePoint() const { return g_; }
    // The order and compressed base point, as the set-up found them.
    CurveParameters Parameters() const;

    // Field arithmetic.
    FieldElement Zero() const;
    FieldElement One() const;
    FieldElement Add(const FieldElement& a, const FieldElement& b) const;
    FieldElement Multiply(const FieldElement& a, const FieldElement& b) const;
    FieldElement Square(const FieldElement& a) const;
    // a^-1; the inverse of zero is zero.
    FieldElement Inverse(const FieldElement& a) const;
    FieldElement Divide(const FieldElement& a, const FieldElement& b) const;
    // Tr(a) = a + a^2 + ... + a^(2^(m-1)), 0 or 1.
    int Trace(const FieldElement& a) const;
    static bool Equal(const FieldElement& a, const FieldElement& b);

    // Sum over i of coefficient i * 2^(L * i).
    BigInteger ToInteger(const FieldElement& a) const;
    // Coefficient 0 the low L bits, and so on; false (and zero) when the
    // integer is negative or has more than m bits.
    bool FromInteger(const BigInteger& v, FieldElement& a) const;

    // Point arithmetic.
    static bool IsInfinity(const CurvePoint& p);
    CurvePoint Infinity() const;
    bool OnCurve(const CurvePoint& p) const;
    CurvePoint AddPoints(const CurvePoint& p, const CurvePoint& q) const;
    CurvePoint Double(const CurvePoint& p) const;
    CurvePoint Negate(const CurvePoint& p) const;
    // k * p for k >= 0 (a negative k gives infinity).
    CurvePoint Multiply(const BigInteger& k, const CurvePoint& p) const;

    // The y with y^2 + xy = x^3 + b whose constant coefficient of y / x has
    // the lowest bit `bit` (x != 0); false when x has no point.
    bool SolveY(const FieldElement& x, int bit, FieldElement& y) const;
    // Infinity -> 0; x = 0 -> 1; else 2 * int(x) + lowest bit of the
    // constant coefficient of y / x.
    BigInteger Compress(const CurvePoint& p) const;
    // The point of a compressed integer; false for an integer out of range
    // or an x that has no point.
    bool Decompress(const BigInteger& v, CurvePoint& p) const;
    // A usable public key: a point of order n (not infinity, on the curve).
    bool ValidKey(const CurvePoint& q) const;

private:
    uint16_t SmallMul(uint16_t a, uint16_t b) const;
    uint16_t SmallInv(uint16_t a) const;
    void Reduce(uint16_t* c, int length, FieldElement& out) const;
    bool FindBasePoint();

    CurveParameterSet set_;
    int m_ = 0;
    int q1_ = 0; // 2^L - 1
    std::vector<uint16_t> exp_, log_;
    FieldElement b_{};
    FieldElement traceOne_{}; // for even m: an element of trace 1
    BigInteger n_, h_, count_;
    CurvePoint g_{};
};

// A signature (first, second): second plays the part of r and first that of
// s of a DSA-style signature; the words are wiped when it goes.
struct EcSignature {
    BigInteger first;
    BigInteger second;
    ~EcSignature();
};

// Whether `signature` signs `data` under the public key (a compressed
// point). Any bad input (unknown set, integers out of range, a key that is no
// point of order n) gives false.
bool EcVerify(int setIndex, const uint8_t* data, size_t length, const EcSignature& signature,
              const BigInteger& publicKey);

// Encrypts data to the public key: 64 bytes of header (the compressed point
// k * G as sixteen little-endian words) followed by the data enciphered with
// Blowfish under the five low words of x(k * Q). Returns length + 64 with the
// result in `out`, or 0 (out empty) for an unknown set, a bad key or a curve
// whose points do not fit the header.
size_t EcEncrypt(int setIndex, const uint8_t* data, size_t length, std::vector<uint8_t>& out,
                 const BigInteger& publicKey);

// The order service's side. A private key is a scalar d in 2..n-2 with the
// public key compress(d * G).
struct EcKeyPair {
    BigInteger privateKey;
    BigInteger publicKey;
};
EcKeyPair EcMakeKeyPair(int setIndex);
BigInteger EcPublicKey(int setIndex, const BigInteger& privateKey);
// Signs data (the SHA-1 digest read little-endian); throws EccError for an
// unknown set or a private key out of range.
EcSignature EcSign(int setIndex, const uint8_t* data, size_t length, const BigInteger& privateKey);
// Reverses EcEncrypt; false for input shorter than the header or a header
// that is no point of the curve.
bool EcDecrypt(int setIndex, const uint8_t* data, size_t length, std::vector<uint8_t>& out,
               const BigInteger& privateKey);

// A scalar drawn uniformly from lo..hi with the system's secure random source.
BigInteger RandomScalar(const BigInteger& lo, const BigInteger& hi);

// An integer as `words` 32-bit words, word 0 first, each little-endian
// (higher words are dropped), and back.
void IntegerToWords(const BigInteger& v, uint8_t* bytes, int words);
BigInteger IntegerFromWords(const uint8_t* bytes, int words);

// 32-byte keys and signature halves as stored: eight 32-bit words, word 0
// first, each little-endian; written as 64 hexadecimal digits in byte order.
// ParseStoredKey is false for anything but 64 hexadecimal digits.
bool ParseStoredKey(const std::string& hex, BigInteger& key);
std::string StoredKeyText(const BigInteger& key);
