#pragma once
// The fixed key pair of the order targets. The seed catalogues are signed
// with its private key and the seed packages' records are encrypted to its
// public key (tools/make_fuzz_seeds.py holds the same pair), so the fuzzer
// starts past the signature and the decryption.
#include "Biginteger.h"

namespace fuzz {

inline const BigInteger& orderPrivateKey()
{
    static const BigInteger key = BigInteger::FromHex("5EED0F0CA7A1061E0123456789ABCDEF");
    return key;
}

inline const BigInteger& orderPublicKey()
{
    static const BigInteger key = BigInteger::FromHex("1CE509B805F4CD07485B5D8EEF9FCC5302BC2E267E494A030486AEA6");
    return key;
}

} // namespace fuzz
