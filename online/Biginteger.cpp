/*
 * Implements the copy-on-write signed integers declared in the header as a magnitude in a shared
 * WordVector plus a sign flag. Copying raises the vector's share count. Each mutating method first
 * detaches through MakeUnique, directly or via Reserve or Load, so a write never reaches another
 * integer's words. Release zeroes and frees a vector only when no sharer remains. Mutators end in
 * Trim, which keeps the top word nonzero and clears the sign of zero, the form CompareMagnitudes
 * and BitLength rely on; division is binary long division built on comparison, subtraction and
 * shifts.
 */
#include "Biginteger.h"

#include <algorithm>
#include <cstring>
#include <string.h>

namespace {

// Capacity is at least 1 so words[0] always exists, and the () zero-fills the words, which
// operator* relies on when it accumulates into fresh storage.
WordVector* NewVector(int capacity)
{
    auto* vec = new WordVector;
    vec->capacity = std::max(capacity, 1);
    vec->words = new uint32_t[vec->capacity]();
    return vec;
}

// The bit lengths of the byte values.
struct ByteBits {
    uint8_t bits[256];
    // Fills the table at compile time with bits[i] = bits[i / 2] + 1, so bits[0] = 0, bits[1] = 1,
    // bits[2] and bits[3] = 2, and bits[255] = 8.
    constexpr ByteBits() : bits()
    {
        for (int i = 1; i < 256; ++i)
            bits[i] = static_cast<uint8_t>(bits[i / 2] + 1);
    }
};
constexpr ByteBits kByteBits;

// Drops whole bytes while the value exceeds one byte, then looks up the rest; e.g. 0x1234 becomes
// 0x12 with n = 8, and bits[0x12] = 5 gives 13.
int WordBits(uint32_t w)
{
    int n = 0;
    while (w > 0xFF) {
        w >>= 8;
        n += 8;
    }
    return n + kByteBits.bits[w];
}

// Comparing counts first is valid because Trim keeps every top word nonzero, so a longer vector is
// always the larger magnitude; equal counts fall back to a scan from the most significant word.
int CompareMagnitudes(const WordVector* a, const WordVector* b)
{
    if (a->count != b->count)
        return a->count < b->count ? -1 : 1;
    for (int i = a->count - 1; i >= 0; --i)
        if (a->words[i] != b->words[i])
            return a->words[i] < b->words[i] ? -1 : 1;
    return 0;
}

} // namespace

// Zero is stored with count 0 rather than as one zero word, the same form Trim produces.
BigInteger::BigInteger(uint32_t value) : v(NewVector(1))
{
    v->words[0] = value;
    v->count = value ? 1 : 0;
}

// Shares the vector instead of copying words; the sign belongs to each integer, so two sharers may
// differ in sign, as unary minus produces.
BigInteger::BigInteger(const BigInteger& other) : v(other.v), negative(other.negative)
{
    ++v->shares;
}

// Raising the other count before releasing keeps the vector alive; when both already use one
// vector only the sign is copied, which also covers self-assignment.
BigInteger& BigInteger::operator=(const BigInteger& other)
{
    if (v != other.v) {
        ++other.v->shares;
        Release(v);
        v = other.v;
    }
    negative = other.negative;
    return *this;
}

BigInteger::~BigInteger()
{
    Release(v);
}

// shares counts sharers beyond the first, so 0 means this is the last owner, and only then is the
// whole capacity zeroed and freed.
void BigInteger::Release(WordVector* vector)
{
    if (vector->shares > 0) {
        --vector->shares;
        return;
    }
    explicit_bzero(vector->words, sizeof(uint32_t) * vector->capacity);
    delete[] vector->words;
    delete vector;
}

// Copies just the counted words into a fresh vector of that size; the old vector loses one share
// and stays with the other integers.
void BigInteger::MakeUnique()
{
    if (v->shares == 0)
        return;
    WordVector* own = NewVector(v->count);
    std::copy(v->words, v->words + v->count, own->words);
    own->count = v->count;
    --v->shares;
    v = own;
}

// Growth at least doubles the capacity so repeated growth is amortised; e.g. capacity 4 asked for
// 5 becomes 8. The old buffer is wiped before deletion and the new words above count start at
// zero.
void BigInteger::Reserve(int words)
{
    MakeUnique();
    if (words <= v->capacity)
        return;
    const int capacity = std::max(words, v->capacity * 2);
    auto* grown = new uint32_t[capacity]();
    std::copy(v->words, v->words + v->count, grown);
    explicit_bzero(v->words, sizeof(uint32_t) * v->capacity);
    delete[] v->words;
    v->words = grown;
    v->capacity = capacity;
}

// A result of zero also drops the negative flag, so 5 - 5 never reads as negative zero.
void BigInteger::Trim()
{
    while (v->count > 0 && v->words[v->count - 1] == 0)
        --v->count;
    if (v->count == 0)
        negative = false;
}

BigInteger BigInteger::Power2(int k)
{
    BigInteger r;
    r.SetBit(k);
    return r;
}

// Clears the whole capacity, not just n words, so words left from an earlier larger value cannot
// reappear when later code raises count; a null pointer with n = 0 resets to zero.
void BigInteger::Load(const uint32_t* words, int n)
{
    MakeUnique();
    Reserve(std::max(n, 1));
    std::fill(v->words, v->words + v->capacity, 0u);
    if (n > 0)
        std::copy(words, words + n, v->words);
    v->count = std::max(n, 0);
    negative = false;
    Trim();
}

void BigInteger::Store(uint32_t* words, int n) const
{
    for (int i = 0; i < n; ++i)
        words[i] = Word(i);
}

uint32_t BigInteger::ToUInt32() const
{
    return Word(0);
}

// Signs are taken through IsNegative, which is false for zero, so a zero with a stale flag still
// equals 0; for two negatives the magnitude order is reversed, e.g. -7 < -3.
int BigInteger::Compare(const BigInteger& other) const
{
    const bool an = IsNegative(), bn = other.IsNegative();
    if (an != bn)
        return an ? -1 : 1;
    const int c = CompareMagnitudes(v, other.v);
    return an ? -c : c;
}

// |this| = |this| + |o| when add, else |this| = ||this| - |o||, flipping the
// sign when |o| was the larger magnitude.
BigInteger& BigInteger::operator+=(const BigInteger& o)
{
    const BigInteger b = o; // keeps o alive and unchanged when it is *this
    if (IsNegative() == b.IsNegative() || IsZero() || b.IsZero()) {
        if (IsZero())
            negative = b.negative;
        if (b.IsZero())
            return *this;
        // One word above the longer operand holds the final carry, e.g. 0xFFFFFFFF + 1 needs two
        // words; Reserve also detaches this from b when they shared a vector.
        const int n = std::max(v->count, b.v->count) + 1;
        Reserve(n);
        uint64_t carry = 0;
        for (int i = 0; i < n; ++i) {
            // carry is at most the previous carry plus two words, below 2^33, so the 64-bit sum
            // cannot overflow.
            carry += uint64_t(i < v->count ? v->words[i] : 0) + b.Word(i);
            v->words[i] = static_cast<uint32_t>(carry);
            carry >>= 32;
        }
        v->count = n;
        Trim();
        return *this;
    }
    // Different signs: subtract the smaller magnitude from the larger.
    const int c = CompareMagnitudes(v, b.v);
    if (c == 0) {
        Load(nullptr, 0);
        return *this;
    }
    const WordVector* big = c > 0 ? v : b.v;
    const WordVector* small = c > 0 ? b.v : v;
    // The result takes the sign of the larger magnitude: -7 + 3 becomes 7 - 3 = 4 with the sign of
    // -7.
    const bool sign = c > 0 ? negative : b.negative;
    // The difference goes into a new vector that is swapped in afterwards, since v may be the very
    // vector b reads from.
    WordVector* out = NewVector(big->count);
    int64_t borrow = 0;
    for (int i = 0; i < big->count; ++i) {
        int64_t d = int64_t(big->words[i]) - (i < small->count ? small->words[i] : 0) - borrow;
        borrow = d < 0;
        // Adding 2^32 back on a borrow wraps the negative difference into one word; e.g. 1 - 2
        // gives d = -1, borrow 1 and word 0xFFFFFFFF.
        out->words[i] = static_cast<uint32_t>(d + (borrow << 32));
    }
    out->count = big->count;
    Release(v);
    v = out;
    negative = sign;
    Trim();
    return *this;
}

BigInteger& BigInteger::operator-=(const BigInteger& o)
{
    return *this += -o;
}

BigInteger& BigInteger::operator&=(const BigInteger& o)
{
    // Only this integer's words are visited and b's missing words read as 0 through Word, so the
    // count can only shrink.
    const BigInteger b = o;
    MakeUnique();
    for (int i = 0; i < v->count; ++i)
        v->words[i] &= b.Word(i);
    Trim();
    return *this;
}

BigInteger& BigInteger::operator>>=(int k)
{
    if (k <= 0 || IsZero())
        return *this;
    MakeUnique();
    // Example: k = 40 drops one whole word and shifts by 8 bits, each word taking its top byte
    // from the low bits of the next word up.
    const int words = k / 32, bits = k % 32;
    if (words >= v->count) {
        Load(nullptr, 0);
        return *this;
    }
    const int n = v->count - words;
    for (int i = 0; i < n; ++i) {
        uint32_t w = v->words[i + words] >> bits;
        // With bits = 0 the OR is skipped, because shifting a 32-bit word by 32 is undefined.
        if (bits && i + words + 1 < v->count)
            w |= v->words[i + words + 1] << (32 - bits);
        v->words[i] = w;
    }
    // Vacated words are zeroed so the words above count stay zero.
    std::fill(v->words + n, v->words + v->count, 0u);
    v->count = n;
    Trim();
    return *this;
}

BigInteger operator+(const BigInteger& a, const BigInteger& b)
{
    BigInteger r = a;
    r += b;
    return r;
}

BigInteger operator-(const BigInteger& a, const BigInteger& b)
{
    BigInteger r = a;
    r -= b;
    return r;
}

// Only the flag flips; a zero result still reads as non-negative through IsNegative.
BigInteger operator-(const BigInteger& a)
{
    BigInteger r = a;
    r.negative = !a.negative;
    return r;
}

BigInteger operator*(const BigInteger& a, const BigInteger& b)
{
    BigInteger r;
    if (a.IsZero() || b.IsZero())
        return r;
    // A product never needs more than a.count + b.count words. Each inner step adds a 32x32-bit
    // product, a stored word and a carry, at most 2^64 - 1, and row i's last carry goes into out[i
    // + b.count], which no earlier row wrote.
    const int n = a.v->count + b.v->count;
    r.Reserve(n);
    uint32_t* out = r.v->words;
    for (int i = 0; i < a.v->count; ++i) {
        uint64_t carry = 0;
        const uint64_t ai = a.v->words[i];
        for (int j = 0; j < b.v->count; ++j) {
            carry += ai * b.v->words[j] + out[i + j];
            out[i + j] = static_cast<uint32_t>(carry);
            carry >>= 32;
        }
        out[i + b.v->count] = static_cast<uint32_t>(carry);
    }
    r.v->count = n;
    r.Trim();
    r.negative = a.IsNegative() != b.IsNegative();
    return r;
}

BigInteger operator<<(const BigInteger& a, int k)
{
    BigInteger r = a;
    if (k <= 0 || a.IsZero())
        return r;
    const int words = k / 32, bits = k % 32;
    // The whole-word shift plus one word for bits pushed out of the top; words are read from a,
    // whose vector Reserve has just detached from r.
    const int n = a.v->count + words + 1;
    r.Reserve(n);
    uint32_t* w = r.v->words;
    for (int i = n - 1; i >= 0; --i) {
        const int src = i - words;
        uint32_t x = 0;
        if (src >= 0 && src < a.v->count)
            x = a.v->words[src] << bits;
        if (bits && src - 1 >= 0 && src - 1 < a.v->count)
            x |= a.v->words[src - 1] >> (32 - bits);
        w[i] = x;
    }
    r.v->count = n;
    r.Trim();
    return r;
}

BigInteger operator>>(const BigInteger& a, int k)
{
    BigInteger r = a;
    r >>= k;
    return r;
}

void BigInteger::DivMod(const BigInteger& a, const BigInteger& b, BigInteger* quotient, BigInteger* remainder)
{
    if (b.IsZero())
        throw BigIntegerError("division by zero");
    // Binary long division on the magnitudes: line the divisor up with the
    // remainder's top bit, then shift it back right one bit at a time,
    // subtracting wherever it fits and setting the matching quotient bit.
    BigInteger rem = a, div = b;
    rem.negative = false;
    div.negative = false;
    BigInteger q;
    // Example: 13 / 3 has bit lengths 4 and 2, so 3 is lined up as 12; at i = 2 it fits (rem 1,
    // quotient bit 2), then 6 and 3 do not, giving q = 4, rem = 1. When |a| < |b| the shift is
    // negative and q stays 0.
    const int shift = rem.BitLength() - div.BitLength();
    if (shift >= 0) {
        div = div << shift;
        for (int i = shift; i >= 0; --i) {
            if (rem >= div) {
                rem -= div;
                q.SetBit(i);
            }
            div >>= 1;
        }
    }
    // Signs are applied last: -13 / 3 gives q = -4 and rem = -1, so a == q * b + rem holds.
    q.negative = a.IsNegative() != b.IsNegative();
    rem.negative = a.IsNegative();
    if (quotient)
        *quotient = q;
    if (remainder)
        *remainder = rem;
}

BigInteger operator/(const BigInteger& a, const BigInteger& b)
{
    BigInteger q;
    BigInteger::DivMod(a, b, &q, nullptr);
    return q;
}

BigInteger operator%(const BigInteger& a, const BigInteger& b)
{
    BigInteger r;
    BigInteger::DivMod(a, b, nullptr, &r);
    return r;
}

int BigInteger::BitLength() const
{
    if (v->count == 0)
        return 0;
    // e.g. two words with top word 1 give 32 + 1 = 33.
    return 32 * (v->count - 1) + WordBits(v->words[v->count - 1]);
}

bool BigInteger::TestBit(int k) const
{
    return k >= 0 && (Word(k / 32) >> (k % 32)) & 1;
}

void BigInteger::SetBit(int k)
{
    if (k < 0)
        return;
    const int word = k / 32;
    if (v->count == 0)
        negative = false; // a zero reached by negation has no sign to keep
    Reserve(word + 1);
    v->words[word] |= 1u << (k % 32);
    v->count = std::max(v->count, word + 1);
}

std::string BigInteger::ToHex() const
{
    if (IsZero())
        return "0";
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    // Starts at the lowest bit of the top nibble and steps down by 4; nibbles start at multiples
    // of 4 and never straddle words. For 0x1F, BitLength 5 gives i = 4 then 0, emitting 1 and F.
    for (int i = BitLength() - 1 - (BitLength() - 1) % 4; i >= 0; i -= 4)
        s += digits[(Word(i / 32) >> (i % 32)) & 0xF];
    return IsNegative() ? "-" + s : s;
}

BigInteger BigInteger::FromHex(const std::string& text)
{
    size_t start = 0;
    bool neg = false;
    if (!text.empty() && text[0] == '-') {
        neg = true;
        start = 1;
    }
    if (start == text.size())
        throw BigIntegerError("not a hexadecimal number: \"" + text + "\"");
    BigInteger r;
    const int digits = static_cast<int>(text.size() - start);
    r.Reserve(digits / 8 + 1);
    // The i-th digit from the right goes to word i / 8 at bit 4 * (i % 8), so in "1F" F lands at
    // bit 0 and 1 at bit 4.
    for (int i = 0; i < digits; ++i) {
        const int d = HexDigitValue(text[text.size() - 1 - i]);
        if (d < 0)
            throw BigIntegerError("not a hexadecimal number: \"" + text + "\"");
        r.v->words[i / 8] |= uint32_t(d) << (4 * (i % 8));
    }
    // One word above the full words covers a final partial word; Trim drops it when unused,
    // together with any leading zero digits.
    r.v->count = digits / 8 + 1;
    r.Trim();
    r.negative = neg;
    return r;
}

int HexDigitValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

BigInteger ModInverse(const BigInteger& a, const BigInteger& n)
{
    if (n <= BigInteger(1))
        return BigInteger();
    // Invariants: r0 = s0 * a (mod n), r1 = s1 * a (mod n).
    BigInteger r0 = n, r1 = a % n, s0 = 0, s1 = 1;
    // % keeps the dividend's sign, so a negative a gives a negative remainder that is moved into
    // 0..n-1.
    if (r1.IsNegative())
        r1 += n;
    // Example a = 3, n = 7: quotients 2 and 3 take r through 3, 1, 0 and s through 1, -2, 7,
    // leaving r0 = 1 and s0 = -2, which becomes 5, and 3 * 5 = 15 = 1 mod 7.
    while (!r1.IsZero()) {
        const BigInteger q = r0 / r1;
        BigInteger r2 = r0 - q * r1;
        BigInteger s2 = s0 - q * s1;
        r0 = r1;
        r1 = r2;
        s0 = s1;
        s1 = s2;
    }
    // A last nonzero remainder other than 1 is the gcd, so a and n share a factor.
    if (r0 != BigInteger(1))
        return BigInteger();
    if (s0.IsNegative())
        s0 += n;
    return s0;
}
