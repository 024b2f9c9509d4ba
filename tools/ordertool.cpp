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
//   ordertool catalogue KEYFILE DESCRIPTION OUT
//                                     writes the signed catalogue described
//                                     by the JSON file DESCRIPTION (see
//                                     online/Orderservice.h)
//   ordertool unpack KEYFILE PACKAGE FOLDER
//                                     checks an order package, lists its
//                                     products and writes into FOLDER the
//                                     customer's record (customer.json), the
//                                     order items (items.json) and
//                                     each design file and picture copy
//
// A public key is written as 64 hexadecimal digits in stored byte order
// (eight little-endian 32-bit words, word 0 first); a private key file holds
// the private scalar in hexadecimal. Exit status: 0 success, 1 a signature
// that does not verify, a record that cannot be decrypted or a package that
// cannot be unpacked, 2 bad use or unreadable files.
#include "Ecc.h"
#include "Orderservice.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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

QByteArray ToBytes(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

std::vector<uint8_t> FromBytes(const QByteArray& b) { return std::vector<uint8_t>(b.begin(), b.end()); }

std::string Money(int64_t units)
{
    char text[48];
    std::snprintf(text, sizeof text, "$%.2f", double(units) * 0.00001);
    return text;
}

// The extension of a written design file: only letters and digits of the
// item's extension field, so a package cannot name another folder.
std::string SafeExtension(const QByteArray& extension)
{
    std::string out;
    for (const char c : extension)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += c;
    return out.empty() ? "bin" : out;
}

int WriteCatalogue(const std::string& keyFile, const std::string& descriptionFile, const std::string& outFile)
{
    const BigInteger d = ReadPrivateKey(keyFile);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(ToBytes(ReadAll(descriptionFile)), &error);
    if (!doc.isObject())
        throw Failure(descriptionFile + " is no JSON object: " + error.errorString().toStdString());
    const Catalogue catalogue = CatalogueFromDescription(doc.object());
    WriteAll(outFile, FromBytes(EncodeSignedCatalogue(catalogue, d)));
    std::cout << catalogue.products.size() << " products signed\n";
    return 0;
}

int Unpack(const std::string& keyFile, const std::string& packageFile, const std::string& folder)
{
    const BigInteger d = ReadPrivateKey(keyFile);
    const QByteArray package = ToBytes(ReadAll(packageFile));
    UnpackedOrder order;
    try {
        order = UnpackOrder(package, d);
    } catch (const OrderFormatError& e) {
        std::cerr << "ordertool: " << packageFile << ": " << e.what() << "\n";
        return 1;
    }
    if (!QDir().mkpath(QString::fromStdString(folder)))
        throw Failure("cannot make " + folder);
    const QByteArray record = QJsonDocument(OrderRecordDescription(order.record)).toJson();
    WriteAll(folder + "/customer.json", FromBytes(record), true);
    std::cout << "customer: " << order.record.Name.toStdString() << " <" << order.record.Email.toStdString() << ">\n";
    std::cout << "products counted: " << order.header.productCount << ", present: " << order.products.size() << "\n";
    if (order.products.size() < order.header.productCount)
        std::cout << "note: " << order.header.productCount - order.products.size()
                  << " counted products are not in the package (left out by the customer's program, or the file is "
                     "cut short)\n";
    QJsonArray items;
    for (const UnpackedProduct& p : order.products)
        items.append(OrderItemDescription(p.item));
    WriteAll(folder + "/items.json", FromBytes(QJsonDocument(items).toJson()));
    static const char* const shipping[] = {"USA Standard", "USA Express", "International"};
    for (size_t i = 0; i < order.products.size(); ++i) {
        const UnpackedProduct& p = order.products[i];
        const std::string design = "product-" + std::to_string(i + 1) + "." + SafeExtension(p.item.extension);
        WriteAll(folder + "/" + design, FromBytes(p.design));
        std::cout << i + 1 << ". " << p.item.name.toStdString() << "; quantity " << p.item.quantity << "; "
                  << shipping[std::min<int>(p.item.shipping, 2)] << "; option \"" << p.item.optionText.toStdString()
                  << "\"; total " << Money(p.item.total) << "; design " << design << " (" << p.design.size()
                  << " bytes)";
        if (!p.picture.isEmpty()) {
            WriteAll(folder + "/" + design + ".bmp", FromBytes(p.picture));
            std::cout << ", picture " << design << ".bmp (" << p.picture.size() << " bytes)";
        }
        std::cout << "\n";
    }
    return 0;
}

int Usage()
{
    std::cerr << "usage: ordertool keygen KEYFILE | public KEYFILE | sign KEYFILE IN OUT |\n"
                 "       verify PUBLIC IN | encrypt PUBLIC IN OUT | decrypt KEYFILE IN OUT |\n"
                 "       catalogue KEYFILE DESCRIPTION OUT | unpack KEYFILE PACKAGE FOLDER\n";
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
    if (a.size() == 4 && a[0] == "catalogue")
        return WriteCatalogue(a[1], a[2], a[3]);
    if (a.size() == 4 && a[0] == "unpack")
        return Unpack(a[1], a[2], a[3]);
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
