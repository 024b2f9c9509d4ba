#pragma once
// The order wizard's three binary formats, exchanged with the maker's order
// service, and their small helpers:
// - the signed catalogue "owiz.bin" (CatalogueHeader, the order key, the
//   ProductRecords and a signature over all of them);
// - the customer's OrderRecord, compressed and encrypted to the order key;
// - the order package ".owz": an OrderPackageHeader, the encrypted record,
//   and per ordered product an OrderItem with its compressed design file and
//   picture copy.
// Everything here is a pure function over byte buffers; the file handling
// (ReadCompressedFile, ReadCatalogueFile) is a thin wrapper. Integers are
// little-endian at fixed offsets; texts are 8-bit strings ending in a zero
// inside their fixed-width field. Money is in units of 0.00001 dollar.
// Every reader bounds lengths, counts and texts by the bytes present and
// refuses bad input with an OrderFormatError, never using part of it.
#include "Biginteger.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class OrderFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A catalogue that cannot be used, with the reason the wizard tells apart.
class CatalogueError : public OrderFormatError {
public:
    enum Kind {
        ShortHead,    // fewer bytes than the header
        ShortBody,    // fewer bytes than the header's product count needs
        BadSignature, // the signature does not verify
        BadContent,   // signed, but its contents do not fit
    };
    CatalogueError(Kind kind, const std::string& what) : OrderFormatError(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

constexpr int kCatalogueHeaderSize = 610;
constexpr int kOrderKeySize = 32;
constexpr int kProductRecordSize = 2512;
constexpr int kCatalogueSignatureSize = 64;
// A catalogue of N products is kCatalogueFixedSize + kProductRecordSize * N bytes.
constexpr int kCatalogueFixedSize = kCatalogueHeaderSize + kOrderKeySize + kCatalogueSignatureSize;
static_assert(kCatalogueFixedSize == 706);
constexpr int kOrderRecordSize = 977;
constexpr int kOrderItemSize = 104;
constexpr int kOrderPackageHeaderSize = 30;
constexpr uint32_t kOrderPackageMagic = 0x00072370;
constexpr uint32_t kOrderPackageVersion = 200;
// The wizard's own version; a catalogue asking for more shows the update notice.
constexpr uint32_t kWizardVersion = 110;
constexpr int kTierCount = 8;
constexpr int kOptionCount = 8;
// The largest design file or picture copy a package may declare.
constexpr uint32_t kMaxAttachmentLength = 256u << 20;

// Shipping choices of an order line.
enum ShippingChoice : int { shipUsaStandard = 0, shipUsaExpress = 1, shipInternational = 2 };

struct CatalogueHeader {
    uint32_t minimumVersion = 0;
    QByteArray contactName;   // 50
    QByteArray contactEmail;  // 128
    QByteArray contactPhone1; // 20
    QByteArray contactPhone2; // 20
    QByteArray updateUrl;     // 128
    QByteArray ftpHost;       // 128
    QByteArray ftpFolder;     // 128
    uint32_t productCount = 0;
};

struct ProductRecord {
    QByteArray name;        // 32
    QByteArray description; // 2048, RTF
    int32_t minimumQuantity = 0;
    // Tiers: the list ends at the first price of 0.
    std::array<uint32_t, kTierCount> tierPrice{};
    std::array<uint32_t, kTierCount> tierFrom{};
    std::array<uint32_t, kTierCount> tierTo{};
    // Options: the list ends at the first empty name (32 bytes each).
    std::array<QByteArray, kOptionCount> optionName;
    std::array<uint32_t, kOptionCount> optionPrice{};
    // Non-zero: the option is charged once per order line, else per piece.
    std::array<int32_t, kOptionCount> optionFlat{};
    uint32_t shipStandard = 0;
    uint32_t shipExpress = 0;
    uint32_t shipInternational = 0; // 0: varies, the customer is contacted

    int TierCount() const;
    int OptionCount() const;
};

struct Catalogue {
    CatalogueHeader header;   // productCount is products.size() when encoded
    QByteArray orderKey;      // 32 bytes: the compressed point orders are encrypted to
    std::vector<ProductRecord> products;
};

// The customer's data; texts are cut to their field's width minus one when
// encoded, so each keeps its terminating zero.
struct OrderRecord {
    QByteArray Name, ShipName, Addr1, ShipAddr1, Addr2, ShipAddr2, City, ShipCity, State, ShipState,
        Zip, ShipZip, Country, ShipCountry, DayPhone, EvePhone, Fax, Email, ShipNotes;
    int8_t CardType = 0; // 0 Visa, 1 MasterCard, 2 AMEX, 3 Discover, -1 none
    QByteArray CardNo, CardExp;
};

// The text fields of an OrderRecord with their offsets and widths, in the
// record's order (the card type at 936 is the one field not listed).
struct OrderRecordField {
    const char* name;
    int offset;
    int width;
    QByteArray OrderRecord::*member;
};
extern const std::array<OrderRecordField, 21> kOrderRecordFields;

struct OrderItem {
    QByteArray name;       // 32
    int32_t quantity = 0;
    uint8_t shipping = 0;  // a ShippingChoice
    QByteArray optionText; // 32
    int32_t total = 0;     // 0.00001 dollar
    QByteArray extension;  // 10: the last three characters of the design file's path
    uint8_t format = 1;
    uint32_t designCompressedLength = 0;
    uint32_t designLength = 0;
    uint32_t pictureCompressedLength = 0; // 0 when there is no picture copy
    uint32_t pictureLength = 0;
};

struct OrderPackageHeader {
    uint32_t recordChecksum = 0;   // WeightedChecksum of the encrypted record's first 4 bytes
    uint32_t compressedLength = 0; // of the OrderRecord
    uint32_t encryptedLength = 0;  // compressedLength + 64
    uint32_t productCount = 0;     // ordered products counted by the wizard
};

// ---- helpers ----------------------------------------------------------------

// A 32-byte key as stored (eight little-endian words, word 0 first) and back;
// a key of another size reads as 0.
BigInteger OrderKeyInteger(const QByteArray& stored);
QByteArray StoredOrderKey(const BigInteger& key);

// Sum over i of bytes[i] * (i + 1), bytes unsigned, modulo 2^32.
uint32_t WeightedChecksum(const uint8_t* bytes, size_t n);
uint32_t WeightedChecksum(const QByteArray& bytes);

// zlib's one-call compress at the default level; the compressed length, or 0
// on any zlib error (a destination too small among them).
size_t CompressBuffer(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length);
// The destination capacity that always holds the compressed form of
// `length` bytes.
size_t CompressCapacity(size_t length);
// The compressed bytes; empty when compression fails.
QByteArray CompressBytes(const QByteArray& bytes);
// Inflates exactly `length` bytes; throws OrderFormatError when the data is
// not a zlib stream of that length, or declares more than the compressed
// size can hold (deflate packs at most 1032 bytes into one) or more than
// `limit` bytes.
QByteArray DecompressBytes(const QByteArray& compressed, uint32_t length,
                           uint32_t limit = kMaxAttachmentLength);

// Reads a file whole and compresses it: the file's length, with the
// compressed bytes in `buffer` and their count in `compressedLength`; 0 (and
// nothing set) when the file cannot be read whole, is empty or too large.
uint32_t ReadCompressedFile(const QString& path, uint32_t& compressedLength, QByteArray& buffer);

// ---- the catalogue ------------------------------------------------------------

// Encoders refuse (OrderFormatError) a text too long for its field.
QByteArray EncodeCatalogueHeader(const CatalogueHeader& header);
QByteArray EncodeProductRecord(const ProductRecord& product);
// Header, order key and product records: the span the signature covers.
QByteArray EncodeCatalogueBody(const Catalogue& catalogue);
// The body followed by its signature under the order service's private key.
QByteArray EncodeSignedCatalogue(const Catalogue& catalogue, const BigInteger& privateKey);

// Decoders read the fixed-size record at `p` (the caller checks the size)
// and refuse a text without its terminating zero.
CatalogueHeader DecodeCatalogueHeader(const char* p);
ProductRecord DecodeProductRecord(const char* p);

// Checks and decodes a downloaded catalogue against the order service's
// public key. Throws CatalogueError: ShortHead below 610 bytes; ShortBody
// when the bytes do not reach the end its product count gives; BadSignature;
// BadContent for a text without its zero or an order key that is no key of
// the order curve. The catalogue is the 706 + 2512 x N bytes its count
// gives; bytes after its signature are ignored. All N products are returned.
Catalogue ReadCatalogue(const QByteArray& bytes, const BigInteger& publicKey);
// The same for a file, reading only the bytes the count gives; an
// unreadable file is a ShortHead.
Catalogue ReadCatalogueFile(const QString& path, const BigInteger& publicKey);
// The contents of a catalogue whose size and signature ReadCatalogue has
// checked (`bytes` is exactly as long as its product count gives): the
// header, the products and the order key. Throws CatalogueError BadContent.
Catalogue DecodeCheckedCatalogue(const QByteArray& bytes);

// ---- the order record -----------------------------------------------------------

QByteArray EncodeOrderRecord(const OrderRecord& record);
// Refuses fewer than 977 bytes or a text without its terminating zero.
OrderRecord DecodeOrderRecord(const QByteArray& bytes);

// ---- order lines ----------------------------------------------------------------

// The total of one order line in 0.00001 dollar, computed in binary floating
// point as the wizard always has: the first tier whose from..to holds the
// quantity gives quantity * price; shipping adds the chosen price; the option
// adds its price once (flat) or per piece; the sum * 100000 is truncated
// toward zero. `option` is -1 for a product without options. Throws
// OrderFormatError for a negative quantity, an option outside 0..7, or a
// total beyond the 32-bit field.
int32_t OrderLineTotal(const ProductRecord& product, int32_t quantity, int shipping, int option);
// The item of one order line: name, quantity, shipping, option text and
// total; extension, format and sizes are the attachment's (AttachFiles).
OrderItem BuildOrderItem(const ProductRecord& product, int32_t quantity, int shipping, int option);
// The extension field's text: the last three characters of the path.
QByteArray AttachmentExtension(const QByteArray& path);

// Texts cut to their field; the checksum over bytes 4 to 103 is filled in.
QByteArray EncodeOrderItem(const OrderItem& item);
// Refuses fewer than 104 bytes, a checksum that does not match, or a text
// without its terminating zero.
OrderItem DecodeOrderItem(const char* p, size_t size);

// ---- the order package ----------------------------------------------------------

// "%c%c%02d%02d%02d%02d.owz": the Name's first character, the character after
// its last blank (else its second), day of the month, hour, minute, second.
// A zero character is left out and one that cannot stand in a file name
// becomes '_', so the name always ends in ".owz" and names no other folder.
QString OrderPackageName(const QByteArray& customerName, const QDateTime& localTime);

// The record as it travels: compressed, then encrypted to the order key.
struct SealedOrderRecord {
    QByteArray encrypted;          // 64 bytes of key material, then the enciphered bytes
    uint32_t compressedLength = 0; // encrypted.size() - 64
};
// Throws OrderFormatError when compression or encryption fails (a bad key).
SealedOrderRecord SealOrderRecord(const OrderRecord& record, const QByteArray& orderKey);

// One product of a package: its item and the compressed files.
struct PackedProduct {
    OrderItem item;
    QByteArray compressedDesign;
    QByteArray compressedPicture; // empty when there is no picture copy
};
// Compresses a design file and its picture copy (may be empty) and sets the
// item's extension, format byte and sizes. Throws for an empty design.
PackedProduct AttachFiles(OrderItem item, const QByteArray& designPath, const QByteArray& design,
                          const QByteArray& picture);

QByteArray EncodeOrderPackageHeader(const OrderPackageHeader& header);
OrderPackageHeader MakeOrderPackageHeader(const SealedOrderRecord& record, uint32_t productCount);
// The whole package: header, encrypted record, then each product.
QByteArray EncodeOrderPackage(const SealedOrderRecord& record, uint32_t productCount,
                              const std::vector<PackedProduct>& products);

// A package's structure, checked: the header's constants and lengths, the
// record's checksum, each item's checksum and format, and every length
// within the bytes present; nothing may follow the last product.
struct ParsedOrderPackage {
    OrderPackageHeader header;
    SealedOrderRecord record;
    std::vector<PackedProduct> products; // may be fewer than header.productCount
};
ParsedOrderPackage ParseOrderPackage(const QByteArray& bytes);
// Decrypts and inflates the record with the order service's private key.
OrderRecord OpenOrderRecord(const SealedOrderRecord& record, const BigInteger& privateKey);
