/*
 * Converts the catalogue, the order record and the order item between their in-memory structures
 * and JSON descriptions, and unpacks a received order package. Each FromDescription function
 * builds a Reader over one JSON object. The Reader refuses unknown keys before anything is read
 * and turns a missing key into 0 or empty; the function then fills the structure field by field.
 * Nested tiers, options, shipping and products get their own Reader with a longer location prefix,
 * so an OrderFormatError names where it arose. The Description functions go the other way, writing
 * texts as Latin-1 strings and numbers as doubles. UnpackOrder leaves the structural checks to
 * ParseOrderPackage, then decrypts the record and inflates each product's files.
 */
#include "Orderservice.h"

#include "Ecc.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace {

// Reads a description object, refusing unknown keys and values of the
// wrong kind with a message that names the key.
class Reader {
public:
    // Every key of the object is checked against the allowed list before any value is read, so a
    // misspelt key fails at once, with where_ as the prefix: for example, product 2: "nmae" is not
    // a known key.
    Reader(const QJsonObject& o, QString where, QStringList keys) : o_(o), where_(std::move(where))
    {
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!keys.contains(it.key()))
                fail(it.key(), "is not a known key");
    }
    // The message is where_, then the quoted key, then the reason. where_ carries its own
    // separator (such as "tier 1: ") or is empty at the top level.
    [[noreturn]] void fail(const QString& key, const char* what) const
    {
        throw OrderFormatError((where_ + QLatin1Char('"') + key + QStringLiteral("\" ") + QLatin1String(what))
                                   .toStdString());
    }
    // A missing key gives an empty byte array. Each character becomes the one byte equal to its
    // code point, so U+00E9 becomes byte 0xE9; a character above U+00FF is refused rather than
    // narrowed.
    QByteArray text(const QString& key) const
    {
        const QJsonValue v = o_.value(key);
        if (v.isUndefined())
            return {};
        if (!v.isString())
            fail(key, "is not a text");
        const QString s = v.toString();
        QByteArray out;
        out.reserve(s.size());
        for (const QChar c : s) {
            if (c.unicode() > 0xFF)
                fail(key, "holds a character that is not one byte (U+0000 to U+00FF)");
            out += char(c.unicode());
        }
        return out;
    }
    // A missing key gives 0 even when 0 lies outside lo to hi. isDouble refuses strings and other
    // kinds, the negated range test also refuses NaN, and the floor comparison refuses fractions,
    // so 3.5 fails while 3.0 passes.
    double number(const QString& key, double lo, double hi) const
    {
        const QJsonValue v = o_.value(key);
        if (v.isUndefined())
            return 0;
        const double d = v.toDouble(std::nan(""));
        if (!v.isDouble() || !(d >= lo && d <= hi) || d != std::floor(d))
            fail(key, "is not a whole number in its range");
        return d;
    }
    // The bounds equal the target type's range, so the cast never wraps; 4294967296 is refused
    // rather than becoming 0.
    uint32_t u32(const QString& key) const { return uint32_t(number(key, 0, 4294967295.0)); }
    int32_t i32(const QString& key) const { return int32_t(number(key, -2147483648.0, 2147483647.0)); }
    // A most of -1 removes the size limit. A missing key gives an empty list.
    QJsonArray array(const QString& key, int most) const
    {
        const QJsonValue v = o_.value(key);
        if (v.isUndefined())
            return {};
        if (!v.isArray())
            fail(key, "is not a list");
        if (most >= 0 && v.toArray().size() > most)
            fail(key, "has too many entries");
        return v.toArray();
    }
    // A missing key gives an empty object, which a nested Reader accepts and reads as all zero.
    QJsonObject object(const QString& key) const
    {
        const QJsonValue v = o_.value(key);
        if (v.isUndefined())
            return {};
        if (!v.isObject())
            fail(key, "is not an object");
        return v.toObject();
    }

private:
    // The object is held by value, so a Reader built over a temporary such as r.object("shipping")
    // stays usable after that temporary is gone.
    QJsonObject o_;
    QString where_;
};

// The inverse of Reader::text: each byte becomes the character with the same code, so a text
// survives a round trip through a description unchanged.
QString latin1(const QByteArray& b) { return QString::fromLatin1(b); }

// Entry numbers in messages are 1-based, so index 0 is reported as entry 1.
QJsonObject objectAt(const QJsonArray& a, int i, const QString& where)
{
    if (!a.at(i).isObject())
        throw OrderFormatError((where + QStringLiteral(" entry %1 is not an object").arg(i + 1)).toStdString());
    return a.at(i).toObject();
}

// A tier price of 0 or an empty option name is refused because TierCount and OptionCount stop at
// the first such slot, so every entry after it would silently vanish. Slots beyond the listed
// entries keep whatever a default ProductRecord holds.
ProductRecord ProductFromDescription(const QJsonObject& o, const QString& where)
{
    const Reader r(o, where, {"name", "description", "minimum_quantity", "tiers", "options", "shipping"});
    ProductRecord p;
    p.name = r.text("name");
    p.description = r.text("description");
    p.minimumQuantity = r.i32("minimum_quantity");
    // At most kTierCount entries are allowed, and entry j goes straight into slot j.
    const QJsonArray tiers = r.array("tiers", kTierCount);
    for (int j = 0; j < tiers.size(); ++j) {
        const QString w = where + QStringLiteral("tier %1: ").arg(j + 1);
        const Reader t(objectAt(tiers, j, where + "tier"), w, {"from", "to", "price"});
        p.tierFrom[size_t(j)] = t.u32("from");
        p.tierTo[size_t(j)] = t.u32("to");
        p.tierPrice[size_t(j)] = t.u32("price");
        if (p.tierPrice[size_t(j)] == 0)
            t.fail("price", "is 0, which would end the list of tiers");
    }
    const QJsonArray options = r.array("options", kOptionCount);
    for (int k = 0; k < options.size(); ++k) {
        const QString w = where + QStringLiteral("option %1: ").arg(k + 1);
        const Reader t(objectAt(options, k, where + "option"), w, {"name", "price", "flat"});
        p.optionName[size_t(k)] = t.text("name");
        p.optionPrice[size_t(k)] = t.u32("price");
        p.optionFlat[size_t(k)] = t.i32("flat");
        if (p.optionName[size_t(k)].isEmpty())
            t.fail("name", "is empty, which would end the list of options");
    }
    // A missing shipping object reads as all three charges 0.
    const Reader s(r.object("shipping"), where + "shipping: ", {"standard", "express", "international"});
    p.shipStandard = s.u32("standard");
    p.shipExpress = s.u32("express");
    p.shipInternational = s.u32("international");
    return p;
}

// Only tiers and options before the first empty slot are written, the same counts the reader
// enforces, so reading the result back restores those entries. Unsigned values go out as doubles,
// which hold any 32-bit value exactly.
QJsonObject ProductDescription(const ProductRecord& p)
{
    QJsonArray tiers, options;
    for (int j = 0; j < p.TierCount(); ++j)
        tiers.append(QJsonObject{{"from", double(p.tierFrom[size_t(j)])},
                                 {"to", double(p.tierTo[size_t(j)])},
                                 {"price", double(p.tierPrice[size_t(j)])}});
    for (int k = 0; k < p.OptionCount(); ++k)
        options.append(QJsonObject{{"name", latin1(p.optionName[size_t(k)])},
                                   {"price", double(p.optionPrice[size_t(k)])},
                                   {"flat", p.optionFlat[size_t(k)]}});
    return QJsonObject{{"name", latin1(p.name)},
                       {"description", latin1(p.description)},
                       {"minimum_quantity", p.minimumQuantity},
                       {"tiers", tiers},
                       {"options", options},
                       {"shipping", QJsonObject{{"standard", double(p.shipStandard)},
                                                {"express", double(p.shipExpress)},
                                                {"international", double(p.shipInternational)}}}};
}

} // namespace

// The order key is written as 64 hex digits through its integer value, the form
// CatalogueFromDescription parses back. header.productCount is not written; reading recomputes it
// from the list.
QJsonObject CatalogueDescription(const Catalogue& c)
{
    QJsonArray products;
    for (const ProductRecord& p : c.products)
        products.append(ProductDescription(p));
    return QJsonObject{{"minimum_version", double(c.header.minimumVersion)},
                       {"contact_name", latin1(c.header.contactName)},
                       {"contact_email", latin1(c.header.contactEmail)},
                       {"contact_phone1", latin1(c.header.contactPhone1)},
                       {"contact_phone2", latin1(c.header.contactPhone2)},
                       {"update_url", latin1(c.header.updateUrl)},
                       {"ftp_host", latin1(c.header.ftpHost)},
                       {"ftp_folder", latin1(c.header.ftpFolder)},
                       {"order_key", QString::fromStdString(StoredKeyText(OrderKeyInteger(c.orderKey)))},
                       {"products", products}};
}

// Top-level messages have an empty location prefix, so they start with the quoted key.
Catalogue CatalogueFromDescription(const QJsonObject& o)
{
    const Reader r(o, QString(),
                   {"minimum_version", "contact_name", "contact_email", "contact_phone1", "contact_phone2",
                    "update_url", "ftp_host", "ftp_folder", "order_key", "products"});
    Catalogue c;
    c.header.minimumVersion = r.u32("minimum_version");
    c.header.contactName = r.text("contact_name");
    c.header.contactEmail = r.text("contact_email");
    c.header.contactPhone1 = r.text("contact_phone1");
    c.header.contactPhone2 = r.text("contact_phone2");
    c.header.updateUrl = r.text("update_url");
    c.header.ftpHost = r.text("ftp_host");
    c.header.ftpFolder = r.text("ftp_folder");
    // The key is parsed into an integer and stored back in its fixed-size byte form.
    BigInteger key;
    if (!ParseStoredKey(r.text("order_key").toStdString(), key))
        r.fail("order_key", "is not 64 hexadecimal digits");
    c.orderKey = StoredOrderKey(key);
    const QJsonArray products = r.array("products", -1);
    for (int i = 0; i < products.size(); ++i)
        c.products.push_back(
            ProductFromDescription(objectAt(products, i, "product"), QStringLiteral("product %1: ").arg(i + 1)));
    // The count is taken from the list actually read, so it always agrees with products.
    c.header.productCount = uint32_t(c.products.size());
    return c;
}

// Keys come from the shared kOrderRecordFields table, so a field added there appears here and in
// the reader below without further change.
QJsonObject OrderRecordDescription(const OrderRecord& record)
{
    QJsonObject o;
    for (const OrderRecordField& f : kOrderRecordFields)
        o.insert(QLatin1String(f.name), latin1(record.*f.member));
    o.insert("CardType", int(record.CardType));
    return o;
}

OrderRecord OrderRecordFromDescription(const QJsonObject& description)
{
    QStringList keys{"CardType"};
    for (const OrderRecordField& f : kOrderRecordFields)
        keys << QLatin1String(f.name);
    const Reader r(description, QStringLiteral("order record: "), keys);
    OrderRecord record;
    for (const OrderRecordField& f : kOrderRecordFields)
        record.*f.member = r.text(QLatin1String(f.name));
    // CardType is a signed byte, hence the range -128 to 127.
    record.CardType = int8_t(r.number("CardType", -128, 127));
    return record;
}

QJsonObject OrderItemDescription(const OrderItem& item)
{
    return QJsonObject{{"name", latin1(item.name)},
                       {"quantity", item.quantity},
                       {"shipping", item.shipping},
                       {"option", latin1(item.optionText)},
                       {"total", item.total},
                       {"extension", latin1(item.extension)},
                       {"format", item.format},
                       {"design_compressed_length", double(item.designCompressedLength)},
                       {"design_length", double(item.designLength)},
                       {"picture_compressed_length", double(item.pictureCompressedLength)},
                       {"picture_length", double(item.pictureLength)}};
}

OrderItem OrderItemFromDescription(const QJsonObject& description)
{
    const Reader r(description, QStringLiteral("order item: "),
                   {"name", "quantity", "shipping", "option", "total", "extension", "format",
                    "design_compressed_length", "design_length", "picture_compressed_length", "picture_length"});
    OrderItem item;
    item.name = r.text("name");
    item.quantity = r.i32("quantity");
    // shipping and format are single bytes, so 256 is refused.
    item.shipping = uint8_t(r.number("shipping", 0, 255));
    item.optionText = r.text("option");
    item.total = r.i32("total");
    item.extension = r.text("extension");
    // A missing format reads as 1 rather than 0; 1 is the only format ParseOrderPackage accepts.
    // Every other missing key reads as 0 or empty.
    item.format = description.contains("format") ? uint8_t(r.number("format", 0, 255)) : 1;
    item.designCompressedLength = r.u32("design_compressed_length");
    item.designLength = r.u32("design_length");
    item.pictureCompressedLength = r.u32("picture_compressed_length");
    item.pictureLength = r.u32("picture_length");
    return item;
}

// Parsing first checks the structure and each item's checksum. The record is then decrypted with
// the private key, and designs and pictures are inflated to the lengths their items state. An
// inflation failure is rethrown with the 1-based product number, for example "Product 2: A
// compressed part is damaged or not of its stated length".
UnpackedOrder UnpackOrder(const QByteArray& package, const BigInteger& privateKey)
{
    const ParsedOrderPackage parsed = ParseOrderPackage(package);
    UnpackedOrder order;
    order.header = parsed.header;
    order.record = OpenOrderRecord(parsed.record, privateKey);
    for (size_t i = 0; i < parsed.products.size(); ++i) {
        const PackedProduct& p = parsed.products[i];
        UnpackedProduct u;
        u.item = p.item;
        try {
            u.design = DecompressBytes(p.compressedDesign, p.item.designLength);
            // An empty compressed picture means none was attached; the parser has already required
            // its stated length to be 0 as well.
            if (!p.compressedPicture.isEmpty())
                u.picture = DecompressBytes(p.compressedPicture, p.item.pictureLength);
        } catch (const OrderFormatError& e) {
            throw OrderFormatError("Product " + std::to_string(i + 1) + ": " + e.what());
        }
        order.products.push_back(std::move(u));
    }
    return order;
}
