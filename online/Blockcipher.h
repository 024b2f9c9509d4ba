#pragma once
// The cryptography module's symmetric half: three block ciphers reached
// through one entry point that enciphers a buffer in place, and SHA-1.
// Blowfish enciphers order records; SHA-1 hashes signed catalogues. Key
// schedules live on the stack of each call and are wiped before it returns.
#include <cstddef>
#include <cstdint>

// Cipher numbers of BlockEncrypt.
enum BlockCipherKind : int {
    ciXorRound = 0, // eight rounds of XOR with round keys
    ciDesStyle = 1, // 16 Feistel rounds with DES substitution-permutation tables
    ciBlowfish = 2, // Blowfish
};

// Enciphers each whole 8-byte block of data in place (electronic code book,
// no chaining); a last partial block stays as it is. A key of any length
// above 0 is needed: without one, or with an unknown cipher, the data is left
// unchanged and false is returned.
bool BlockEncrypt(uint8_t* data, size_t length, const uint8_t* key, size_t keyLength, int cipher);
// The inverse of BlockEncrypt under the same key and cipher.
bool BlockDecrypt(uint8_t* data, size_t length, const uint8_t* key, size_t keyLength, int cipher);

// The round function of the DES-style cipher on one block held as two
// words: a one-bit left rotation of both halves, 16 Feistel rounds with the
// combined substitution-permutation tables under 16 round keys of two words
// (six-bit groups for S-boxes 1, 3, 5, 7 in bits 24, 16, 8, 0 of the first
// word and 2, 4, 6, 8 likewise in the second), and the rotation back; the
// halves come out swapped, as the DES rounds leave them.
void DesStyleRounds(uint32_t& left, uint32_t& right, const uint32_t roundKeys[32]);

// SHA-1 (FIPS 180-1) over data given in pieces of any length.
class Sha1 {
public:
    Sha1();
    ~Sha1();
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;
    void Update(const void* data, size_t length);
    // The five chaining words written big-endian, H0 first.
    void Final(uint8_t digest[20]);

private:
    void Block(const uint8_t* block);
    uint32_t h[5];
    uint32_t countLow = 0, countHigh = 0; // bits hashed so far
    uint8_t buffer[64];
    size_t buffered = 0;
};

// One-shot SHA-1 of data.
void Sha1Digest(const void* data, size_t length, uint8_t digest[20]);
