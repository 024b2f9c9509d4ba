#pragma once
// Signed integers of unlimited size for the cryptography module's group-order,
// scalar and signature arithmetic. Copies are cheap: integers share one word
// vector until one of them is changed, and the words of a vector are zeroed
// when its last owner lets go of it, so key material does not linger in freed
// memory.
#include <cstdint>
#include <stdexcept>
#include <string>

class BigIntegerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The magnitude shared by integers: 32-bit words, word 0 the least
// significant, `count` never including zero words at the top (zero has count
// 0). `shares` is the number of further integers sharing the vector beyond
// the first.
struct WordVector {
    uint32_t* words = nullptr;
    int capacity = 0;
    int count = 0;
    int shares = 0;
};

class BigInteger {
public:
    BigInteger(uint32_t value = 0);
    BigInteger(const BigInteger& other);
    BigInteger& operator=(const BigInteger& other);
    ~BigInteger();

    // The integer with only bit k set.
    static BigInteger Power2(int k);

    // Sets the value from n words, word 0 first (non-negative).
    void Load(const uint32_t* words, int n);
    // Writes the magnitude's words 0 to n - 1 (zeros beyond its length;
    // higher words are dropped).
    void Store(uint32_t* words, int n) const;
    // Word 0 of the magnitude.
    uint32_t ToUInt32() const;

    bool IsZero() const { return v->count == 0; }
    bool IsNegative() const { return negative && v->count != 0; }
    // Word i of the magnitude (0 at or beyond the word count).
    uint32_t Word(int i) const { return i >= 0 && i < v->count ? v->words[i] : 0; }
    int WordCount() const { return v->count; }
    // Whether two integers share one word vector.
    bool SharesWith(const BigInteger& other) const { return v == other.v; }

    // -1, 0 or 1.
    int Compare(const BigInteger& other) const;
    bool operator==(const BigInteger& o) const { return Compare(o) == 0; }
    bool operator!=(const BigInteger& o) const { return Compare(o) != 0; }
    bool operator<(const BigInteger& o) const { return Compare(o) < 0; }
    bool operator>(const BigInteger& o) const { return Compare(o) > 0; }
    bool operator<=(const BigInteger& o) const { return Compare(o) <= 0; }
    bool operator>=(const BigInteger& o) const { return Compare(o) >= 0; }

    BigInteger& operator+=(const BigInteger& o);
    BigInteger& operator-=(const BigInteger& o);
    // AND of the magnitudes; the sign stays.
    BigInteger& operator&=(const BigInteger& o);
    // Shifts the magnitude right by k bits; the sign stays.
    BigInteger& operator>>=(int k);

    friend BigInteger operator+(const BigInteger& a, const BigInteger& b);
    friend BigInteger operator-(const BigInteger& a, const BigInteger& b);
    friend BigInteger operator*(const BigInteger& a, const BigInteger& b);
    // Quotient rounded towards zero and the remainder with the dividend's
    // sign (a == a / b * b + a % b); a zero divisor throws BigIntegerError.
    friend BigInteger operator/(const BigInteger& a, const BigInteger& b);
    friend BigInteger operator%(const BigInteger& a, const BigInteger& b);
    friend BigInteger operator<<(const BigInteger& a, int k);
    friend BigInteger operator>>(const BigInteger& a, int k);
    friend BigInteger operator-(const BigInteger& a);

    // Index of the highest set bit + 1 (0 for zero).
    int BitLength() const;
    bool TestBit(int k) const;
    void SetBit(int k);

    // Hexadecimal digits, upper case, "-" before a negative value, "0" for zero.
    std::string ToHex() const;
    // Parses hexadecimal digits (an optional "-" first); throws
    // BigIntegerError on anything else.
    static BigInteger FromHex(const std::string& text);

private:
    void MakeUnique();
    void Reserve(int words);
    void Trim();
    static void Release(WordVector* vector);
    static void DivMod(const BigInteger& a, const BigInteger& b, BigInteger* quotient, BigInteger* remainder);

    WordVector* v;
    bool negative = false;
};

// The value of a hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(char ch);

// a^-1 mod n by the extended Euclidean algorithm, in 0..n-1; 0 when a has no
// inverse (a and n not coprime, or n below 2).
BigInteger ModInverse(const BigInteger& a, const BigInteger& n);
