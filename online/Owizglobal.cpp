/*
 * Reads and writes the binary order formats: the signed catalogue (header, order key, fixed-size
 * product records, signature), the customer's order record, each order line's item record, and the
 * order package that carries them. Fixed layouts are described by offset tables; numbers go
 * through the le:: helpers, and texts are zero-terminated in fixed-width fields. Writing a package
 * runs SealOrderRecord, then AttachFiles for each product, then EncodeOrderPackage. Reading runs
 * ParseOrderPackage, then OpenOrderRecord and DecompressBytes. Catalogues are signed with EcSign
 * when written, and must pass EcVerify and an order-key check when read.
 */
#include "Owizglobal.h"

#include "Codepage.h"
#include "Ecc.h"
#include "Bytes.h"

#include <QFile>

#include <zlib.h>

#include <cmath>
#include <limits>

namespace {

// ---- fixed-width texts ---------------------------------------------------------

// A catalogue text: refused when it holds a zero byte or does not leave room
// for its terminating zero.
void putExactText(char* p, int width, const QByteArray& text, const char* what)
{
    // size >= width refuses a text that leaves no room for its zero: in a 50-byte field the
    // longest text allowed is 49 bytes. An embedded zero is refused because reading back would
    // stop there and lose the rest. The message quotes at most 40 bytes.
    if (text.size() >= width || text.contains('\0'))
        throw OrderFormatError(std::string("The ") + what + " \"" + text.left(40).toStdString()
                               + "\" does not fit its field of " + std::to_string(width - 1)
                               + " characters");
    le::putCstr(p, width, text);
}

// A text the customer typed: cut at a zero byte and to width - 1 characters.
void putCutText(char* p, int width, const QByteArray& text)
{
    // Customer texts are never refused. Only the part before the first zero byte is kept, and
    // fitting it to the width is left to le::putCstr.
    const qsizetype zero = text.indexOf('\0');
    le::putCstr(p, width, zero < 0 ? text : text.left(zero));
}

// A text read back: the bytes before its zero; a field without one is refused.
QByteArray takeText(const char* p, int width, const char* what)
{
    const QByteArray text = le::cstr(p, width);
    // A result as long as the field means no terminating zero was found inside it.
    if (text.size() >= width)
        throw OrderFormatError(std::string("The ") + what + " does not end within its field");
    return text;
}

// ---- record layouts ------------------------------------------------------------

struct TextField {
    // member points at the header text an entry fills, so one loop both encodes and decodes every
    // header text.
    int offset;
    int width;
    QByteArray CatalogueHeader::*member;
    const char* what;
};
// Each offset is the previous offset plus its width: 4 + 50 = 54, 54 + 128 = 182, and so on to 478
// + 128 = 606, where the product count sits.
const TextField kHeaderTexts[] = {
    {4, 50, &CatalogueHeader::contactName, "contact name"},
    {54, 128, &CatalogueHeader::contactEmail, "contact e-mail address"},
    {182, 20, &CatalogueHeader::contactPhone1, "first contact phone"},
    {202, 20, &CatalogueHeader::contactPhone2, "second contact phone"},
    {222, 128, &CatalogueHeader::updateUrl, "update address"},
    {350, 128, &CatalogueHeader::ftpHost, "upload host"},
    {478, 128, &CatalogueHeader::ftpFolder, "upload folder"},
};
// minimumVersion takes bytes 0 to 3, before the first text.
constexpr int kHeaderVersion = 0;
constexpr int kHeaderCount = 606;

// After the 2048-byte description at 32, the minimum quantity sits at 2080. Then come three arrays
// of 4-byte values, 32 bytes apart: prices at 2084, from at 2116, to at 2148. The 32-byte option
// names follow from 2180, then option prices, flat flags, and the three shipping charges.
constexpr int kProductName = 0, kProductNameWidth = 32;
constexpr int kProductDescription = 32, kProductDescriptionWidth = 2048;
constexpr int kProductMinimum = 2080;
constexpr int kProductTierPrice = 2084;
constexpr int kProductTierFrom = 2116;
constexpr int kProductTierTo = 2148;
constexpr int kProductOptionName = 2180, kOptionNameWidth = 32;
constexpr int kProductOptionPrice = 2436;
constexpr int kProductOptionFlat = 2468;
constexpr int kProductShipStandard = 2500;
constexpr int kProductShipExpress = 2504;
constexpr int kProductShipInternational = 2508;
// These assertions tie the offsets to kProductRecordSize and kOptionCount, so changing either
// without the layout fails to compile.
static_assert(kProductShipInternational + 4 == kProductRecordSize);
static_assert(kProductOptionName + kOptionCount * kOptionNameWidth == kProductOptionPrice);

// The checksum at 0 covers bytes 4 to the end. Shipping at 40 and format at 87 are single bytes,
// which puts later fields on odd offsets such as 41 and 73.
constexpr int kItemChecksum = 0;
constexpr int kItemName = 4, kItemNameWidth = 32;
constexpr int kItemQuantity = 36;
constexpr int kItemShipping = 40;
constexpr int kItemOption = 41, kItemOptionWidth = 32;
constexpr int kItemTotal = 73;
constexpr int kItemExtension = 77, kItemExtensionWidth = 10;
constexpr int kItemFormat = 87;
constexpr int kItemDesignCompressed = 88;
constexpr int kItemDesignLength = 92;
constexpr int kItemPictureCompressed = 96;
constexpr int kItemPictureLength = 100;
static_assert(kItemPictureLength + 4 == kOrderItemSize);

// Magic, version and record checksum come first, then two marker bytes at 12 and 13, then the
// compressed, encrypted and plain record lengths, then the product count.
constexpr int kPackageMagic = 0, kPackageVersion = 4, kPackageChecksum = 8, kPackageByte1 = 12,
              kPackageByte2 = 13, kPackageCompressed = 14, kPackageEncrypted = 18, kPackagePlain = 22,
              kPackageCount = 26;
static_assert(kPackageCount + 4 == kOrderPackageHeaderSize);

// The card type is the single byte between ShipNotes (680 + 256 = 936) and CardNo at 937.
constexpr int kOrderRecordCardType = 936;

} // namespace

// Offset, width and member of each order-record text, shared by the binary coder here and the JSON
// description. The texts lie back to back around the card type byte at 936, and CardExp ends at
// 967 + 10 = 977.
const std::array<OrderRecordField, 21> kOrderRecordFields = {{
    {"Name", 0, 50, &OrderRecord::Name},
    {"ShipName", 50, 50, &OrderRecord::ShipName},
    {"Addr1", 100, 50, &OrderRecord::Addr1},
    {"ShipAddr1", 150, 50, &OrderRecord::ShipAddr1},
    {"Addr2", 200, 50, &OrderRecord::Addr2},
    {"ShipAddr2", 250, 50, &OrderRecord::ShipAddr2},
    {"City", 300, 40, &OrderRecord::City},
    {"ShipCity", 340, 40, &OrderRecord::ShipCity},
    {"State", 380, 20, &OrderRecord::State},
    {"ShipState", 400, 20, &OrderRecord::ShipState},
    {"Zip", 420, 20, &OrderRecord::Zip},
    {"ShipZip", 440, 20, &OrderRecord::ShipZip},
    {"Country", 460, 30, &OrderRecord::Country},
    {"ShipCountry", 490, 30, &OrderRecord::ShipCountry},
    {"DayPhone", 520, 20, &OrderRecord::DayPhone},
    {"EvePhone", 540, 20, &OrderRecord::EvePhone},
    {"Fax", 560, 20, &OrderRecord::Fax},
    {"Email", 580, 100, &OrderRecord::Email},
    {"ShipNotes", 680, 256, &OrderRecord::ShipNotes},
    {"CardNo", 937, 30, &OrderRecord::CardNo},
    {"CardExp", 967, 10, &OrderRecord::CardExp},
}};

int ProductRecord::TierCount() const
{
    int n = 0;
    // The list ends at the first price of 0, even if later slots hold values.
    while (n < kTierCount && tierPrice[size_t(n)] != 0)
        ++n;
    return n;
}

int ProductRecord::OptionCount() const
{
    int n = 0;
    // The list ends at the first empty name, even if later slots are filled.
    while (n < kOptionCount && !optionName[size_t(n)].isEmpty())
        ++n;
    return n;
}

// ---- helpers ----------------------------------------------------------------

BigInteger OrderKeyInteger(const QByteArray& stored)
{
    // A stored key of the wrong size gives a default BigInteger instead of throwing. kOrderKeySize
    // / 4 is the number of 32-bit words.
    if (stored.size() != kOrderKeySize)
        return BigInteger();
    return IntegerFromWords(reinterpret_cast<const uint8_t*>(stored.constData()), kOrderKeySize / 4);
}

QByteArray StoredOrderKey(const BigInteger& key)
{
    QByteArray out(kOrderKeySize, '\0');
    IntegerToWords(key, reinterpret_cast<uint8_t*>(out.data()), kOrderKeySize / 4);
    return out;
}

// Each byte is multiplied by its 1-based position and the products are summed modulo 2^32; bytes
// 1, 2 give 1*1 + 2*2 = 5. Unlike a plain sum, the result changes when two different bytes swap
// places.
uint32_t WeightedChecksum(const uint8_t* bytes, size_t n)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += uint32_t(bytes[i]) * uint32_t(i + 1);
    return sum;
}

uint32_t WeightedChecksum(const QByteArray& bytes)
{
    return WeightedChecksum(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

// Returns 0 on any zlib failure, which callers treat as failure. capacity should be at least
// CompressCapacity(length) so that compress cannot run out of room.
size_t CompressBuffer(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length)
{
    uLongf out = capacity;
    if (compress(destination, &out, source, length) != Z_OK)
        return 0;
    return out;
}

size_t CompressCapacity(size_t length) { return compressBound(length); }

QByteArray CompressBytes(const QByteArray& bytes)
{
    // The buffer is sized by compressBound and then trimmed to the real length; an empty result
    // means compression failed.
    QByteArray out(qsizetype(CompressCapacity(size_t(bytes.size()))), '\0');
    const size_t n = CompressBuffer(reinterpret_cast<uint8_t*>(out.data()), size_t(out.size()),
                                    reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    out.truncate(qsizetype(n));
    return out;
}

QByteArray DecompressBytes(const QByteArray& compressed, uint32_t length, uint32_t limit)
{
    // Deflate never packs more than 1032 bytes into one, so a larger claim
    // is refused before anything is allocated.
    if (length > limit || uint64_t(length) > uint64_t(compressed.size()) * 1032u)
        throw OrderFormatError("A compressed part claims " + std::to_string(length)
                               + " bytes, more than it can hold");
    QByteArray out(qsizetype(length), '\0');
    uLongf outLength = length;
    uLong inLength = uLong(compressed.size());
    const int rc = uncompress2(reinterpret_cast<Bytef*>(out.data()), &outLength,
                               reinterpret_cast<const Bytef*>(compressed.constData()), &inLength);
    // Only a complete, exact result is accepted: Z_OK, exactly length bytes produced, and every
    // input byte consumed, so trailing bytes after the stream are refused.
    if (rc != Z_OK || outLength != length || inLength != uLong(compressed.size()))
        throw OrderFormatError("A compressed part is damaged or not of its stated length");
    return out;
}

// Returns the file's uncompressed size and fills compressedLength and buffer. A file that cannot
// be opened, is empty, is longer than kMaxAttachmentLength or reads short, or a failed
// compression, returns 0 and leaves both outputs untouched.
uint32_t ReadCompressedFile(const QString& path, uint32_t& compressedLength, QByteArray& buffer)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 size = file.size();
    if (size <= 0 || size > qint64(kMaxAttachmentLength))
        return 0;
    const QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        return 0;
    QByteArray packed = CompressBytes(bytes);
    if (packed.isEmpty())
        return 0;
    compressedLength = uint32_t(packed.size());
    buffer = std::move(packed);
    return uint32_t(size);
}

// ---- the catalogue ------------------------------------------------------------

QByteArray EncodeCatalogueHeader(const CatalogueHeader& header)
{
    // The buffer starts zeroed, so the bytes after each text's terminator are zero.
    QByteArray out(kCatalogueHeaderSize, '\0');
    char* p = out.data();
    le::put32(p + kHeaderVersion, header.minimumVersion);
    for (const TextField& f : kHeaderTexts)
        putExactText(p + f.offset, f.width, header.*f.member, f.what);
    le::put32(p + kHeaderCount, header.productCount);
    return out;
}

// p must point to at least kCatalogueHeaderSize bytes; the callers check the length before
// calling.
CatalogueHeader DecodeCatalogueHeader(const char* p)
{
    CatalogueHeader h;
    h.minimumVersion = le::u32(p + kHeaderVersion);
    for (const TextField& f : kHeaderTexts)
        h.*f.member = takeText(p + f.offset, f.width, f.what);
    h.productCount = le::u32(p + kHeaderCount);
    return h;
}

QByteArray EncodeProductRecord(const ProductRecord& r)
{
    QByteArray out(kProductRecordSize, '\0');
    char* p = out.data();
    putExactText(p + kProductName, kProductNameWidth, r.name, "product name");
    putExactText(p + kProductDescription, kProductDescriptionWidth, r.description, "product description");
    le::putI32(p + kProductMinimum, r.minimumQuantity);
    // Every slot is written, including the empty ones after the counted tiers and options, so the
    // record always has its full size.
    for (int j = 0; j < kTierCount; ++j) {
        le::put32(p + kProductTierPrice + 4 * j, r.tierPrice[size_t(j)]);
        le::put32(p + kProductTierFrom + 4 * j, r.tierFrom[size_t(j)]);
        le::put32(p + kProductTierTo + 4 * j, r.tierTo[size_t(j)]);
    }
    for (int k = 0; k < kOptionCount; ++k) {
        putExactText(p + kProductOptionName + kOptionNameWidth * k, kOptionNameWidth, r.optionName[size_t(k)],
                     "option name");
        le::put32(p + kProductOptionPrice + 4 * k, r.optionPrice[size_t(k)]);
        le::putI32(p + kProductOptionFlat + 4 * k, r.optionFlat[size_t(k)]);
    }
    le::put32(p + kProductShipStandard, r.shipStandard);
    le::put32(p + kProductShipExpress, r.shipExpress);
    le::put32(p + kProductShipInternational, r.shipInternational);
    return out;
}

ProductRecord DecodeProductRecord(const char* p)
{
    ProductRecord r;
    r.name = takeText(p + kProductName, kProductNameWidth, "product name");
    r.description = takeText(p + kProductDescription, kProductDescriptionWidth, "product description");
    r.minimumQuantity = le::i32(p + kProductMinimum);
    // All slots are read back as stored; TierCount and OptionCount later decide how many of them
    // count.
    for (int j = 0; j < kTierCount; ++j) {
        r.tierPrice[size_t(j)] = le::u32(p + kProductTierPrice + 4 * j);
        r.tierFrom[size_t(j)] = le::u32(p + kProductTierFrom + 4 * j);
        r.tierTo[size_t(j)] = le::u32(p + kProductTierTo + 4 * j);
    }
    for (int k = 0; k < kOptionCount; ++k) {
        r.optionName[size_t(k)] = takeText(p + kProductOptionName + kOptionNameWidth * k, kOptionNameWidth, "option name");
        r.optionPrice[size_t(k)] = le::u32(p + kProductOptionPrice + 4 * k);
        r.optionFlat[size_t(k)] = le::i32(p + kProductOptionFlat + 4 * k);
    }
    r.shipStandard = le::u32(p + kProductShipStandard);
    r.shipExpress = le::u32(p + kProductShipExpress);
    r.shipInternational = le::u32(p + kProductShipInternational);
    return r;
}

QByteArray EncodeCatalogueBody(const Catalogue& catalogue)
{
    if (catalogue.orderKey.size() != kOrderKeySize)
        throw OrderFormatError("The order key is not 32 bytes");
    // The guard keeps header, key and records within int, so the QByteArray cannot outgrow its
    // size type.
    if (catalogue.products.size() > size_t((std::numeric_limits<int>::max() - kCatalogueFixedSize) / kProductRecordSize))
        throw OrderFormatError("The catalogue lists too many products");
    CatalogueHeader header = catalogue.header;
    // The count is recomputed from the list, so whatever catalogue.header holds is ignored.
    header.productCount = uint32_t(catalogue.products.size());
    QByteArray out = EncodeCatalogueHeader(header);
    out += catalogue.orderKey;
    for (const ProductRecord& r : catalogue.products)
        out += EncodeProductRecord(r);
    return out;
}

QByteArray EncodeSignedCatalogue(const Catalogue& catalogue, const BigInteger& privateKey)
{
    QByteArray out = EncodeCatalogueBody(catalogue);
    const EcSignature signature = EcSign(kOrderCurveSet, reinterpret_cast<const uint8_t*>(out.constData()),
                                         size_t(out.size()), privateKey);
    // The signature is two integers of eight 32-bit words each, 64 bytes appended after the body
    // they cover.
    uint8_t words[64];
    IntegerToWords(signature.first, words, 8);
    IntegerToWords(signature.second, words + 32, 8);
    out.append(reinterpret_cast<const char*>(words), 64);
    return out;
}

Catalogue ReadCatalogue(const QByteArray& bytes, const BigInteger& publicKey)
{
    if (bytes.size() < kCatalogueHeaderSize)
        throw CatalogueError(CatalogueError::ShortHead, "The catalogue is shorter than its header");
    const char* p = bytes.constData();
    const uint32_t count = le::u32(p + kHeaderCount);
    // The length is computed in 64 bits so that a huge count cannot wrap, and it includes the
    // trailing signature, which is why the signed part ends kCatalogueSignatureSize bytes earlier.
    const uint64_t expected = uint64_t(kCatalogueFixedSize) + uint64_t(kProductRecordSize) * count;
    if (uint64_t(bytes.size()) < expected)
        throw CatalogueError(CatalogueError::ShortBody, "The catalogue is shorter than its "
                                                            + std::to_string(count) + " products need");
    // Whatever follows the signature (a line end a server added) is not
    // part of the catalogue and is left unread.
    const size_t signedLength = size_t(expected) - kCatalogueSignatureSize;
    EcSignature signature;
    signature.first = IntegerFromWords(reinterpret_cast<const uint8_t*>(p + signedLength), 8);
    signature.second = IntegerFromWords(reinterpret_cast<const uint8_t*>(p + signedLength + 32), 8);
    if (!EcVerify(kOrderCurveSet, reinterpret_cast<const uint8_t*>(p), signedLength, signature, publicKey))
        throw CatalogueError(CatalogueError::BadSignature, "The catalogue's signature does not verify");
    // Only the first expected bytes, signature included, go on to decoding.
    return DecodeCheckedCatalogue(bytes.left(qsizetype(expected)));
}

// Expects exactly the length the count calls for; anything else is BadContent. Text errors are
// rethrown as BadContent with an "In the catalogue: " prefix. Finally the stored key must
// decompress to a point on the order curve that ValidKey accepts.
Catalogue DecodeCheckedCatalogue(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    // A buffer too short to hold the count reads as count 0; since the fixed size exceeds the
    // header, the length test then refuses it.
    const uint32_t count = bytes.size() >= kCatalogueHeaderSize ? le::u32(p + kHeaderCount) : 0;
    if (uint64_t(bytes.size()) != uint64_t(kCatalogueFixedSize) + uint64_t(kProductRecordSize) * count)
        throw CatalogueError(CatalogueError::BadContent, "The catalogue is not as long as its products need");
    Catalogue c;
    try {
        c.header = DecodeCatalogueHeader(p);
        for (uint32_t i = 0; i < count; ++i)
            c.products.push_back(DecodeProductRecord(p + kCatalogueHeaderSize + kOrderKeySize
                                                     + size_t(kProductRecordSize) * i));
    } catch (const OrderFormatError& e) {
        throw CatalogueError(CatalogueError::BadContent, std::string("In the catalogue: ") + e.what());
    }
    c.orderKey = bytes.mid(kCatalogueHeaderSize, kOrderKeySize);
    const Curve curve(LoadCurveParameters(kOrderCurveSet));
    CurvePoint q;
    if (!curve.Decompress(OrderKeyInteger(c.orderKey), q) || !curve.ValidKey(q))
        throw CatalogueError(CatalogueError::BadContent, "The catalogue's order key is no key of the order curve");
    return c;
}

Catalogue ReadCatalogueFile(const QString& path, const BigInteger& publicKey)
{
    QFile file(path);
    // A file that cannot be opened is reported as ShortHead, the same kind as a truncated header.
    if (!file.open(QIODevice::ReadOnly))
        throw CatalogueError(CatalogueError::ShortHead, "The catalogue cannot be opened");
    // Read what the header's count says and no more: the bytes the
    // signature covers and the signature. A longer file keeps the rest
    // unread; a count beyond the file reads only what is there.
    QByteArray bytes = file.read(kCatalogueHeaderSize);
    if (bytes.size() == kCatalogueHeaderSize) {
        const uint64_t expected =
            uint64_t(kCatalogueFixedSize) + uint64_t(kProductRecordSize) * le::u32(bytes.constData() + kHeaderCount);
        // want is capped at the file size, so a wrong count never asks for more than the file
        // holds; the short result then fails in ReadCatalogue as ShortBody.
        const uint64_t want = std::min<uint64_t>(expected, uint64_t(std::max<qint64>(file.size(), 0)));
        if (want > uint64_t(kCatalogueHeaderSize))
            bytes += file.read(qint64(want) - kCatalogueHeaderSize);
    }
    return ReadCatalogue(bytes, publicKey);
}

// ---- the order record -----------------------------------------------------------

QByteArray EncodeOrderRecord(const OrderRecord& record)
{
    // Every customer text is cut to fit its field rather than refused, and the card type byte is
    // written as it is.
    QByteArray out(kOrderRecordSize, '\0');
    for (const OrderRecordField& f : kOrderRecordFields)
        putCutText(out.data() + f.offset, f.width, record.*f.member);
    out[kOrderRecordCardType] = char(record.CardType);
    return out;
}

OrderRecord DecodeOrderRecord(const QByteArray& bytes)
{
    // Bytes after the first 977 are ignored. Each field's table name appears in its error message.
    if (bytes.size() < kOrderRecordSize)
        throw OrderFormatError("The order record is shorter than 977 bytes");
    OrderRecord r;
    for (const OrderRecordField& f : kOrderRecordFields)
        r.*f.member = takeText(bytes.constData() + f.offset, f.width, f.name);
    r.CardType = le::i8(bytes.constData() + kOrderRecordCardType);
    return r;
}

// ---- order lines ----------------------------------------------------------------

int32_t OrderLineTotal(const ProductRecord& product, int32_t quantity, int shipping, int option)
{
    if (quantity < 0)
        throw OrderFormatError("A quantity cannot be negative");
    if (shipping < shipUsaStandard || shipping > shipInternational)
        throw OrderFormatError("Unknown shipping choice " + std::to_string(shipping));
    // An option of -1 means no option.
    if (option < -1 || option >= kOptionCount)
        throw OrderFormatError("Unknown option " + std::to_string(option));
    const uint32_t q = uint32_t(quantity);
    const double dq = double(quantity);
    double sum = 0.0;
    // Tiers are matched inclusively at both ends, and the loop stops at the first zero price, as
    // TierCount does.
    for (int j = 0; j < kTierCount && product.tierPrice[size_t(j)] != 0; ++j) {
        if (product.tierFrom[size_t(j)] <= q && q <= product.tierTo[size_t(j)]) {
            sum = dq * double(product.tierPrice[size_t(j)]) * 0.00001;
            break;
        }
    }
    const uint32_t ship = shipping == shipUsaStandard  ? product.shipStandard
                          : shipping == shipUsaExpress ? product.shipExpress
                                                       : product.shipInternational;
    sum = sum + double(ship) * 0.00001;
    if (option >= 0) {
        const double price = double(product.optionPrice[size_t(option)]);
        sum = sum + (product.optionFlat[size_t(option)] != 0 ? price * 0.00001 : dq * price * 0.00001);
    }
    // Truncation drops fractions of a unit. The negated comparison also refuses NaN.
    const double total = std::trunc(sum * 100000.0);
    if (!(total <= double(std::numeric_limits<int32_t>::max())))
        throw OrderFormatError("The total of this order line is too large");
    return int32_t(total);
}

OrderItem BuildOrderItem(const ProductRecord& product, int32_t quantity, int shipping, int option)
{
    OrderItem item;
    item.total = OrderLineTotal(product, quantity, shipping, option);
    // The name and option text are cut to one byte less than their item fields, leaving room for
    // the zero; an option of -1 leaves the option text empty.
    item.name = product.name.left(kItemNameWidth - 1);
    item.quantity = quantity;
    item.shipping = uint8_t(shipping);
    if (option >= 0)
        item.optionText = product.optionName[size_t(option)].left(kItemOptionWidth - 1);
    return item;
}

// Returns the last three bytes of the path, so "a/b.xyz" gives "xyz"; a path shorter than three
// bytes comes back whole.
QByteArray AttachmentExtension(const QByteArray& path) { return path.right(3); }

QByteArray EncodeOrderItem(const OrderItem& item)
{
    QByteArray out(kOrderItemSize, '\0');
    char* p = out.data();
    putCutText(p + kItemName, kItemNameWidth, item.name);
    le::putI32(p + kItemQuantity, item.quantity);
    le::put8(p + kItemShipping, item.shipping);
    putCutText(p + kItemOption, kItemOptionWidth, item.optionText);
    le::putI32(p + kItemTotal, item.total);
    putCutText(p + kItemExtension, kItemExtensionWidth, item.extension);
    le::put8(p + kItemFormat, item.format);
    le::put32(p + kItemDesignCompressed, item.designCompressedLength);
    le::put32(p + kItemDesignLength, item.designLength);
    le::put32(p + kItemPictureCompressed, item.pictureCompressedLength);
    le::put32(p + kItemPictureLength, item.pictureLength);
    // The checksum covers everything after its own four bytes, so it has to be computed after
    // every other field is written.
    le::put32(p + kItemChecksum, WeightedChecksum(reinterpret_cast<const uint8_t*>(p + 4), kOrderItemSize - 4));
    return out;
}

OrderItem DecodeOrderItem(const char* p, size_t size)
{
    if (size < size_t(kOrderItemSize))
        throw OrderFormatError("An order item is cut short");
    // The checksum is verified before any field is read, and a mismatch refuses the whole item.
    if (le::u32(p + kItemChecksum) != WeightedChecksum(reinterpret_cast<const uint8_t*>(p + 4), kOrderItemSize - 4))
        throw OrderFormatError("An order item's checksum does not match");
    OrderItem item;
    item.name = takeText(p + kItemName, kItemNameWidth, "item's product name");
    item.quantity = le::i32(p + kItemQuantity);
    item.shipping = le::u8(p + kItemShipping);
    item.optionText = takeText(p + kItemOption, kItemOptionWidth, "item's option text");
    item.total = le::i32(p + kItemTotal);
    item.extension = takeText(p + kItemExtension, kItemExtensionWidth, "item's extension");
    item.format = le::u8(p + kItemFormat);
    item.designCompressedLength = le::u32(p + kItemDesignCompressed);
    item.designLength = le::u32(p + kItemDesignLength);
    item.pictureCompressedLength = le::u32(p + kItemPictureCompressed);
    item.pictureLength = le::u32(p + kItemPictureLength);
    return item;
}

// ---- the order package ----------------------------------------------------------

QString OrderPackageName(const QByteArray& customerName, const QDateTime& localTime)
{
    const QByteArray name = customerName.left(customerName.indexOf('\0') < 0 ? customerName.size()
                                                                               : customerName.indexOf('\0'));
    const auto at = [&](qsizetype i) { return i < name.size() ? name[i] : '\0'; };
    char second = at(1);
    // The search stops at index 1, so a leading space is never used. A trailing space yields '\0'
    // as the second letter, and that letter is skipped below.
    for (qsizetype i = name.size() - 1; i >= 1; --i) {
        if (name[i] == ' ') {
            second = at(i + 1);
            break;
        }
    }
    QString out;
    for (const char c : {at(0), second}) {
        const uint8_t b = uint8_t(c);
        if (b == 0)
            continue;
        if (b < 0x20 || b == 0x7F || c == '/' || c == '\\')
            out += QLatin1Char('_');
        else
            out += codepage::fromAnsi(QByteArray(1, c));
    }
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    return out + QString::asprintf("%02d%02d%02d%02d.owz", d.day(), t.hour(), t.minute(), t.second());
}

SealedOrderRecord SealOrderRecord(const OrderRecord& record, const QByteArray& orderKey)
{
    if (orderKey.size() != kOrderKeySize)
        throw OrderFormatError("The order key is not 32 bytes");
    // The record is encoded, compressed, and then encrypted to the catalogue's order key.
    // compressedLength is kept because the package header must state it.
    const QByteArray compressed = CompressBytes(EncodeOrderRecord(record));
    if (compressed.isEmpty())
        throw OrderFormatError("The order record cannot be compressed");
    std::vector<uint8_t> out;
    if (EcEncrypt(kOrderCurveSet, reinterpret_cast<const uint8_t*>(compressed.constData()), size_t(compressed.size()),
                  out, OrderKeyInteger(orderKey))
        == 0)
        throw OrderFormatError("The order record cannot be encrypted to the catalogue's order key");
    SealedOrderRecord sealed;
    sealed.encrypted = QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
    sealed.compressedLength = uint32_t(compressed.size());
    return sealed;
}

// Compresses the design and the optional picture and records both pairs of lengths in the item,
// sets format 1, and takes the extension from the design path. An empty picture means none,
// leaving its lengths at 0 as the parser requires.
PackedProduct AttachFiles(OrderItem item, const QByteArray& designPath, const QByteArray& design,
                          const QByteArray& picture)
{
    if (design.isEmpty())
        throw OrderFormatError("The design file is empty");
    PackedProduct p;
    p.compressedDesign = CompressBytes(design);
    if (!picture.isEmpty())
        p.compressedPicture = CompressBytes(picture);
    if (p.compressedDesign.isEmpty() || (!picture.isEmpty() && p.compressedPicture.isEmpty()))
        throw OrderFormatError("The design file cannot be compressed");
    item.extension = AttachmentExtension(designPath);
    item.format = 1;
    item.designCompressedLength = uint32_t(p.compressedDesign.size());
    item.designLength = uint32_t(design.size());
    item.pictureCompressedLength = uint32_t(p.compressedPicture.size());
    item.pictureLength = uint32_t(picture.size());
    p.item = item;
    return p;
}

QByteArray EncodeOrderPackageHeader(const OrderPackageHeader& h)
{
    QByteArray out(kOrderPackageHeaderSize, '\0');
    char* p = out.data();
    le::put32(p + kPackageMagic, kOrderPackageMagic);
    le::put32(p + kPackageVersion, kOrderPackageVersion);
    le::put32(p + kPackageChecksum, h.recordChecksum);
    le::put8(p + kPackageByte1, 1);
    le::put8(p + kPackageByte2, 2);
    le::put32(p + kPackageCompressed, h.compressedLength);
    le::put32(p + kPackageEncrypted, h.encryptedLength);
    // The plain-length field always holds kOrderRecordSize, and the marker bytes 1 and 2 are
    // constants; ParseOrderPackage checks all three.
    le::put32(p + kPackagePlain, kOrderRecordSize);
    le::put32(p + kPackageCount, h.productCount);
    return out;
}

OrderPackageHeader MakeOrderPackageHeader(const SealedOrderRecord& record, uint32_t productCount)
{
    OrderPackageHeader h;
    // The record checksum covers only the first four bytes of the encrypted record.
    h.recordChecksum = WeightedChecksum(record.encrypted.left(4));
    h.compressedLength = record.compressedLength;
    h.encryptedLength = uint32_t(record.encrypted.size());
    h.productCount = productCount;
    return h;
}

QByteArray EncodeOrderPackage(const SealedOrderRecord& record, uint32_t productCount,
                              const std::vector<PackedProduct>& products)
{
    // The encrypted record must be exactly compressedLength + kEncryptedHeaderSize long, the same
    // relation the parser enforces. productCount is written as given, and the parser accepts fewer
    // products than it counts.
    if (record.encrypted.size() != qsizetype(record.compressedLength) + qsizetype(kEncryptedHeaderSize))
        throw OrderFormatError("The sealed order record's lengths disagree");
    QByteArray out = EncodeOrderPackageHeader(MakeOrderPackageHeader(record, productCount));
    out += record.encrypted;
    // Each product is laid out as its item record, then its compressed design, then its compressed
    // picture, in the order ParseOrderPackage reads them.
    for (const PackedProduct& p : products) {
        if (uint32_t(p.compressedDesign.size()) != p.item.designCompressedLength
            || uint32_t(p.compressedPicture.size()) != p.item.pictureCompressedLength)
            throw OrderFormatError("An order item's lengths disagree with its files");
        out += EncodeOrderItem(p.item);
        out += p.compressedDesign;
        out += p.compressedPicture;
    }
    return out;
}

ParsedOrderPackage ParseOrderPackage(const QByteArray& bytes)
{
    ByteReader in(bytes);
    const char* h = in.peek(kOrderPackageHeaderSize);
    if (!h)
        throw OrderFormatError("The package is shorter than its header");
    if (le::u32(h + kPackageMagic) != kOrderPackageMagic || le::u32(h + kPackageVersion) != kOrderPackageVersion
        || le::u8(h + kPackageByte1) != 1 || le::u8(h + kPackageByte2) != 2
        || le::u32(h + kPackagePlain) != uint32_t(kOrderRecordSize))
        throw OrderFormatError("The file is no order package of this kind");
    ParsedOrderPackage pkg;
    pkg.header.recordChecksum = le::u32(h + kPackageChecksum);
    pkg.header.compressedLength = le::u32(h + kPackageCompressed);
    pkg.header.encryptedLength = le::u32(h + kPackageEncrypted);
    pkg.header.productCount = le::u32(h + kPackageCount);
    in.skip(kOrderPackageHeaderSize);
    // The compressed record may be no larger than compressBound of the record size, which bounds
    // what is read and decrypted before any allocation depends on the header.
    if (pkg.header.compressedLength == 0
        || pkg.header.compressedLength > CompressCapacity(kOrderRecordSize)
        || uint64_t(pkg.header.encryptedLength) != uint64_t(pkg.header.compressedLength) + kEncryptedHeaderSize)
        throw OrderFormatError("The package's record lengths do not fit");
    pkg.record.encrypted = in.bytes(qsizetype(pkg.header.encryptedLength));
    if (!in.ok())
        throw OrderFormatError("The package's record is cut short");
    pkg.record.compressedLength = pkg.header.compressedLength;
    if (WeightedChecksum(pkg.record.encrypted.left(4)) != pkg.header.recordChecksum)
        throw OrderFormatError("The package's record checksum does not match");

    // Products are read until the bytes run out. Fewer than productCount is accepted; one more is
    // refused.
    while (!in.atEnd()) {
        if (pkg.products.size() >= pkg.header.productCount)
            throw OrderFormatError("The package holds more products than its header counts");
        const qsizetype at = in.pos();
        const char* p = in.peek(kOrderItemSize);
        if (!p)
            throw OrderFormatError("Product " + std::to_string(pkg.products.size() + 1) + " is cut short");
        PackedProduct product;
        try {
            product.item = DecodeOrderItem(p, kOrderItemSize);
        } catch (const OrderFormatError& e) {
            throw OrderFormatError("Product " + std::to_string(pkg.products.size() + 1) + ": " + e.what());
        }
        const OrderItem& item = product.item;
        // Format must be 1 and the design non-empty, and the two picture lengths must be both zero
        // or both non-zero.
        if (item.format != 1 || item.designCompressedLength == 0 || item.designLength == 0
            || (item.pictureCompressedLength == 0) != (item.pictureLength == 0))
            throw OrderFormatError("Product " + std::to_string(pkg.products.size() + 1)
                                   + " has lengths or a format that do not fit");
        in.skip(kOrderItemSize);
        product.compressedDesign = in.bytes(qsizetype(item.designCompressedLength));
        product.compressedPicture = in.bytes(qsizetype(item.pictureCompressedLength));
        // The check comes after both reads, so either one falling past the end refuses the
        // product.
        if (!in.ok())
            throw OrderFormatError("Product " + std::to_string(pkg.products.size() + 1) + " at byte "
                                   + std::to_string(at) + " is cut short");
        pkg.products.push_back(std::move(product));
    }
    return pkg;
}

OrderRecord OpenOrderRecord(const SealedOrderRecord& record, const BigInteger& privateKey)
{
    std::vector<uint8_t> plain;
    if (!EcDecrypt(kOrderCurveSet, reinterpret_cast<const uint8_t*>(record.encrypted.constData()),
                   size_t(record.encrypted.size()), plain, privateKey))
        throw OrderFormatError("The order record cannot be decrypted with this key");
    const QByteArray compressed(reinterpret_cast<const char*>(plain.data()), qsizetype(plain.size()));
    // The decrypted bytes are wiped from plain once copied, so they are left only in the
    // compressed copy.
    std::fill(plain.begin(), plain.end(), uint8_t(0));
    try {
        // Inflates to exactly kOrderRecordSize. Any failure past decryption is reported as a
        // possible wrong key, since a wrong key can still decrypt to bytes that do not inflate.
        return DecodeOrderRecord(DecompressBytes(compressed, kOrderRecordSize));
    } catch (const OrderFormatError& e) {
        throw OrderFormatError(std::string("The order record cannot be read (the wrong key?): ") + e.what());
    }
}
