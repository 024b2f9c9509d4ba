// The order service's key tool for the curve set the program uses: makes a
// key pair, signs a catalogue, verifies a signed file, and encrypts and
// decrypts order records, in the same representations as the program.
//
//   ordertool keygen KEYFILE          new private key into KEYFILE (mode 600);
//                                     prints the public key
//   ordertool public KEYFILE          prints the public key of a private key
//   ordertool sign KEYFILE IN OUT     OUT = IN followed by its 64-byte signature
//   ordertool verify PUBLIC IN        checks IN's last 64 bytes against the rest
//   ordertool encrypt PUBLIC IN OUT   encrypts IN to the public key
//   ordertool decrypt KEYFILE IN OUT  decrypts an encrypted order record
//
// A public key is written as 64 hexadecimal digits in stored byte order
// (eight little-endian 32-bit words, word 0 first); a private key file holds
// the private scalar in hexadecimal. Exit status: 0 success, 1 a signature
// that does not verify or a record that cannot be decrypted, 2 bad use or
// unreadable files.
#include "Ecc.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes, bool secret = false)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, secret ? 0600 : 0644);
    if (fd < 0)
        throw Failure("cannot write " + path);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            throw Failure("cannot write " + path);
        }
        done += size_t(n);
    }
    if (::close(fd) != 0)
        throw Failure("cannot write " + path);
}

std::string Trimmed(const std::vector<uint8_t>& bytes)
{
    std::string s(bytes.begin(), bytes.end());
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

BigInteger ReadPrivateKey(const std::string& path)
{
    try {
        return BigInteger::FromHex(Trimmed(ReadAll(path)));
    } catch (const BigIntegerError&) {
        throw Failure(path + " holds no private key");
    }
}

BigInteger ParsePublicKey(const std::string& text)
{
    BigInteger key;
    if (!ParseStoredKey(text, key))
        throw Failure("a public key is 64 hexadecimal digits");
    return key;
}

void AppendWords(std::vector<uint8_t>& out, const BigInteger& v)
{
    uint8_t bytes[32];
    IntegerToWords(v, bytes, 8);
    out.insert(out.end(), bytes, bytes + 32);
}

int Usage()
{
    std::cerr << "usage: ordertool keygen KEYFILE | public KEYFILE | sign KEYFILE IN OUT |\n"
                 "       verify PUBLIC IN | encrypt PUBLIC IN OUT | decrypt KEYFILE IN OUT\n";
    return 2;
}

int Run(const std::vector<std::string>& a)
{
    const int set = kOrderCurveSet;
    if (a.size() == 2 && a[0] == "keygen") {
        const EcKeyPair pair = EcMakeKeyPair(set);
        const std::string hex = pair.privateKey.ToHex() + "\n";
        WriteAll(a[1], std::vector<uint8_t>(hex.begin(), hex.end()), true);
        std::cout << StoredKeyText(pair.publicKey) << "\n";
        return 0;
    }
    if (a.size() == 2 && a[0] == "public") {
        std::cout << StoredKeyText(EcPublicKey(set, ReadPrivateKey(a[1]))) << "\n";
        return 0;
    }
    if (a.size() == 4 && a[0] == "sign") {
        const BigInteger d = ReadPrivateKey(a[1]);
        std::vector<uint8_t> data = ReadAll(a[2]);
        const EcSignature sig = EcSign(set, data.data(), data.size(), d);
        AppendWords(data, sig.first);
        AppendWords(data, sig.second);
        WriteAll(a[3], data);
        return 0;
    }
    if (a.size() == 3 && a[0] == "verify") {
        const BigInteger q = ParsePublicKey(a[1]);
        const std::vector<uint8_t> data = ReadAll(a[2]);
        if (data.size() < 64) {
            std::cout << "invalid\n";
            return 1;
        }
        const size_t span = data.size() - 64;
        EcSignature sig;
        sig.first = IntegerFromWords(data.data() + span, 8);
        sig.second = IntegerFromWords(data.data() + span + 32, 8);
        const bool ok = EcVerify(set, data.data(), span, sig, q);
        std::cout << (ok ? "valid" : "invalid") << "\n";
        return ok ? 0 : 1;
    }
    if (a.size() == 4 && a[0] == "encrypt") {
        const BigInteger q = ParsePublicKey(a[1]);
        const std::vector<uint8_t> data = ReadAll(a[2]);
        std::vector<uint8_t> out;
        if (EcEncrypt(set, data.data(), data.size(), out, q) == 0)
            throw Failure("the public key is not a key of the order curve");
        WriteAll(a[3], out);
        return 0;
    }
    if (a.size() == 4 && a[0] == "decrypt") {
        const BigInteger d = ReadPrivateKey(a[1]);
        const std::vector<uint8_t> data = ReadAll(a[2]);
        std::vector<uint8_t> out;
        if (!EcDecrypt(set, data.data(), data.size(), out, d)) {
            std::cerr << "ordertool: " << a[2] << " is no order record encrypted to this key\n";
            return 1;
        }
        WriteAll(a[3], out, true);
        return 0;
    }
    return Usage();
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << "ordertool: " << e.what() << "\n";
        return 2;
    }
}
