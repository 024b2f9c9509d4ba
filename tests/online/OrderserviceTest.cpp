/*
 * Checks the order formats' JSON descriptions, then checks the library against an independent
 * Python implementation and against the service's command-line tool. Random builds catalogues,
 * products, records and items from a fixed seed, so every run sends the same contents. Each
 * reference test collects many requests into one JSON array, runs the reference once, and matches
 * its answers by position to values computed here, with canonical() making JSON comparable as
 * text. Catalogues are signed with the service keys, and records are sealed and opened with the
 * order keys; both pairs come from OrderKeys.h.
 */
#include "Orderservice.h"

#include "Ecc.h"
#include "OrderKeys.h"
#include "TestUtil.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>
#include <tuple>

namespace {

// Key text in the form the catalogue description's "order_key" expects; the tests insert it into
// JSON descriptions.
QString keyText(const BigInteger& v) { return QString::fromStdString(StoredKeyText(v)); }
// Plain hexadecimal of a number. The reference receives it as its "d" and "q" arguments, for
// private and public keys alike.
QString privateText(const BigInteger& v) { return QString::fromStdString(v.ToHex()); }

// The independent implementation in tools/order_ref.py answers a list of requests.
QJsonArray reference(const QJsonArray& requests)
{
    // The requests go to the script as one JSON document and its output is read back as one array.
    // The tests rely on answer i belonging to request i.
    const QByteArray out =
        testutil::runPython({testutil::toolsDir() + "/order_ref.py"}, QJsonDocument(requests).toJson());
    // Output that is not a JSON array reads as an empty array, which the size assertions that
    // follow then catch.
    return QJsonDocument::fromJson(out).array();
}

// JSON compared as text: objects sort their keys, and whole numbers read
// back from either side print alike.
QByteArray canonical(const QJsonValue& v)
{
    // The value is wrapped in an array because a bare string or number cannot be a document of its
    // own. Compact output keeps whitespace out of the comparison.
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
}

QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex()); }

class Random {
public:
    explicit Random(uint32_t seed) : rng(seed) {}
    uint32_t u32() { return uint32_t(rng()); }
    // Result lies in 0 to n-1. The modulo has a slight bias, which is harmless for test data, and
    // n must be positive.
    int below(int n) { return int(rng() % uint32_t(n)); }
    // Non-zero bytes, up to `most` of them.
    QByteArray text(int most)
    {
        // Length 0 to most, so empty texts occur too.
        QByteArray t(below(most + 1), '\0');
        for (char& c : t)
            c = char(1 + below(255));
        return t;
    }
    QByteArray bytes(int n, bool compressible)
    {
        QByteArray b(n, '\0');
        for (char& c : b)
            c = char(compressible ? 'a' + below(4) : below(256));
        return b;
    }
    ProductRecord product()
    {
        ProductRecord p;
        p.name = text(31);
        // One product in eight gets a description of up to 2047 bytes, which fills the 2048-byte
        // field when its terminator is added.
        p.description = text(below(8) == 0 ? 2047 : 200);
        // A full 32-bit value cast to int32_t, so negative minimum quantities occur as well.
        p.minimumQuantity = int32_t(u32());
        // Anywhere from zero tiers up to the full kTierCount.
        const int tiers = below(kTierCount + 1);
        uint32_t from = uint32_t(below(5));
        for (int j = 0; j < tiers; ++j) {
            // Each tier starts one past the end of the previous one, so the tiers never overlap,
            // although they may be narrow.
            const uint32_t to = from + uint32_t(below(300));
            p.tierFrom[size_t(j)] = from;
            // Half the time the last tier is left open-ended at 0xFFFFFFFF.
            p.tierTo[size_t(j)] = j + 1 == tiers && below(2) ? 0xFFFFFFFFu : to;
            // 1 + u32() % 0xFFFFFFFF lies in 1 to 0xFFFFFFFF and is never 0. A price of 0 would
            // end the tier list early. One tier in four gets a huge price, so that totals overflow
            // and get refused.
            p.tierPrice[size_t(j)] = below(4) == 0 ? 1 + u32() % 0xFFFFFFFFu : 1 + uint32_t(below(200000));
            from = to + 1;
        }
        const int options = below(kOptionCount + 1);
        for (int k = 0; k < options; ++k) {
            // The first byte is non-zero, so an option's name is never empty. The reference
            // refuses an option with an empty name.
            p.optionName[size_t(k)] = QByteArray(1, char(1 + below(255))) + text(30);
            p.optionPrice[size_t(k)] = below(4) == 0 ? u32() : uint32_t(below(2000000));
            p.optionFlat[size_t(k)] = below(2) ? int32_t(u32()) : 0;
        }
        p.shipStandard = uint32_t(below(1000000));
        p.shipExpress = below(8) == 0 ? u32() : uint32_t(below(3000000));
        // International shipping is 0 for about one product in three.
        p.shipInternational = below(3) == 0 ? 0 : uint32_t(below(5000000));
        return p;
    }
    Catalogue catalogue(int products)
    {
        Catalogue c;
        // 110 half the time, otherwise any 32-bit version number.
        c.header.minimumVersion = below(2) ? 110 : u32();
        c.header.contactName = text(49);
        c.header.contactEmail = text(127);
        c.header.contactPhone1 = text(19);
        c.header.contactPhone2 = text(19);
        c.header.updateUrl = text(127);
        c.header.ftpHost = text(127);
        c.header.ftpFolder = text(127);
        // Every catalogue carries the real order public key, so the description's "order_key"
        // parses and the reference can use it.
        c.orderKey = StoredOrderKey(orderKeys().publicKey);
        for (int i = 0; i < products; ++i)
            c.products.push_back(product());
        // The count is set to match the products just pushed, as the encoder writes it into the
        // header.
        c.header.productCount = uint32_t(products);
        return c;
    }
    OrderRecord record()
    {
        OrderRecord r;
        for (const OrderRecordField& f : kOrderRecordFields)
            r.*f.member = text(below(5) == 0 ? f.width + 10 : f.width - 1); // some are cut
        // CardType lies in -1 to 4.
        r.CardType = int8_t(below(6) - 1);
        return r;
    }
    std::mt19937 rng;
};

} // namespace

TEST(OrderDescriptions, CatalogueDescriptionRoundTrips)
{
    Random rnd(1);
    for (int i = 0; i < 20; ++i) {
        const Catalogue c = rnd.catalogue(rnd.below(4));
        const QJsonObject d = CatalogueDescription(c);
        const Catalogue back = CatalogueFromDescription(d);
        // The comparison goes through the encoded bodies, because the structures themselves have
        // no equality test here. It catches any field the description loses.
        EXPECT_EQ(EncodeCatalogueBody(back), EncodeCatalogueBody(c)) << i;
        // Reading a description back and describing it again must give the same JSON text.
        EXPECT_EQ(canonical(CatalogueDescription(back)), canonical(d));
    }
}

TEST(OrderDescriptions, BadDescriptionsNameTheirFault)
{
    // Malformed JSON gives an empty object, which would fail on some other ground. Every case here
    // is well-formed.
    const auto doc = [](const char* json) { return QJsonDocument::fromJson(json).object(); };
    const struct {
        const char* json;
        const char* says;
    } cases[] = {
        {R"({"contact_nmae": "x"})", "\"contact_nmae\" is not a known key"},
        {R"({"minimum_version": -1})", "\"minimum_version\" is not a whole number"},
        {R"({"minimum_version": 4294967296})", "\"minimum_version\" is not a whole number"},
        {R"({"minimum_version": 1.5})", "\"minimum_version\" is not a whole number"},
        {R"({"contact_name": 5})", "\"contact_name\" is not a text"},
        {R"({"contact_name": "Zo\u0107"})", "is not one byte"},
        {R"({"order_key": "1234"})", "\"order_key\" is not 64 hexadecimal digits"},
        {R"({"products": {}})", "\"products\" is not a list"},
        {R"({"products": [{"tiers": [{"from": 1, "to": 9, "price": 0}]}]})", "product 1: tier 1: \"price\" is 0"},
        {R"({"products": [{"tiers": [{},{},{},{},{},{},{},{},{}]}]})", "\"tiers\" has too many entries"},
        {R"({"products": [{}, {"options": [{"price": 5}]}]})", "product 2: option 1: \"name\" is empty"},
        {R"({"products": [{"shipping": {"economy": 1}}]})", "\"economy\" is not a known key"},
    };
    for (const auto& c : cases) {
        QJsonObject o = doc(c.json);
        // Each case gets a valid order key unless it tests that key itself. This way the refusal
        // comes from the fault the case names, not from a missing key.
        if (!o.contains("order_key"))
            o.insert("order_key", keyText(orderKeys().publicKey));
        try {
            CatalogueFromDescription(o);
            // Reached only when no exception was thrown, and then it records a failure.
            ADD_FAILURE() << c.json;
        } catch (const OrderFormatError& e) {
            // Only a substring is checked. Product and tier positions are 1-based in the messages,
            // as in "product 2: option 1".
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // A text too long for its field is refused when the catalogue is written.
    const QJsonObject longName{{"order_key", keyText(orderKeys().publicKey)},
                               {"products", QJsonArray{QJsonObject{{"name", QString(32, 'n')}}}}};
    // The description reader takes a 32-byte name, but the 32-byte name field needs room for a
    // terminator. So the refusal comes from EncodeCatalogueBody.
    EXPECT_THROW(EncodeCatalogueBody(CatalogueFromDescription(longName)), OrderFormatError);
}

// The catalogue, the record and the item against the independent encoder and
// decoder, on random contents, in both directions.
TEST(OrderReference, FormatsAgreeByteForByte)
{
    Random rnd(2);
    QJsonArray requests;
    std::vector<QByteArray> expected;
    std::vector<QJsonObject> descriptions;
    for (int i = 0; i < 12; ++i) {
        const Catalogue c = rnd.catalogue(rnd.below(4));
        requests.append(QJsonObject{{"op", "catalogue_encode"}, {"catalogue", CatalogueDescription(c)}});
        // expected holds encoder outputs in request order. It is consumed by counter e in the loop
        // at the end.
        expected.push_back(EncodeCatalogueBody(c));
    }
    for (int i = 0; i < 30; ++i) {
        const OrderRecord r = rnd.record();
        requests.append(QJsonObject{{"op", "record_encode"}, {"record", OrderRecordDescription(r)}});
        expected.push_back(EncodeOrderRecord(r));
        // Every record is sent twice: once as a description to encode, and once as our bytes to
        // decode.
        requests.append(QJsonObject{{"op", "record_decode"}, {"data", hex(EncodeOrderRecord(r))}});
        // The expected decode answer is built from the encoded bytes, not from r. Encoding cuts
        // long fields, so the reference has to report the cut texts.
        descriptions.push_back(OrderRecordDescription(DecodeOrderRecord(EncodeOrderRecord(r))));
    }
    for (int i = 0; i < 30; ++i) {
        OrderItem item;
        item.name = rnd.text(40);
        item.optionText = rnd.text(40);
        item.quantity = int32_t(rnd.u32());
        item.total = int32_t(rnd.u32());
        // Values 0 to 2, the three shipping choices.
        item.shipping = uint8_t(rnd.below(3));
        item.extension = rnd.text(12);
        item.designCompressedLength = rnd.u32();
        item.designLength = rnd.u32();
        item.pictureCompressedLength = rnd.u32();
        item.pictureLength = rnd.u32();
        requests.append(QJsonObject{{"op", "item_encode"}, {"item", OrderItemDescription(item)}});
        const QByteArray bytes = EncodeOrderItem(item);
        expected.push_back(bytes);
        requests.append(QJsonObject{{"op", "item_decode"}, {"data", hex(bytes)}});
        // Decoded from the bytes just sent, so the reference must read every field, including the
        // checksum, the same way.
        descriptions.push_back(OrderItemDescription(DecodeOrderItem(bytes.constData(), size_t(bytes.size()))));
    }
    const QJsonArray answers = reference(requests);
    ASSERT_EQ(answers.size(), requests.size());
    // Encode and decode requests alternate, so each kind has its own running index into its
    // vector.
    size_t e = 0, d = 0;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const QString op = requests[i].toObject()["op"].toString();
        if (op.endsWith("_encode"))
            EXPECT_EQ(answers[i].toString(), hex(expected[e++])) << op.toStdString() << " " << i;
        else
            EXPECT_EQ(canonical(answers[i]), canonical(descriptions[d++])) << op.toStdString() << " " << i;
    }
}

TEST(OrderReference, SignedCataloguesReadOnBothSides)
{
    Random rnd(3);
    // Two catalogues of different sizes: ours is signed here, theirs is signed by the reference.
    const Catalogue ours = rnd.catalogue(2);
    const Catalogue theirs = rnd.catalogue(3);
    const QByteArray oursSigned = EncodeSignedCatalogue(ours, serviceKeys().privateKey);
    QByteArray forged = oursSigned;
    // Byte 5 lies inside the contact name, within the signed body. The flip leaves the bytes
    // well-formed, but the signature no longer verifies, and the reference must say so with the
    // error "signature".
    forged[5] = char(forged[5] ^ 1);
    const QJsonArray answers = reference(
        {QJsonObject{{"op", "catalogue_decode"}, {"data", hex(oursSigned)}, {"q", privateText(serviceKeys().publicKey)}},
         QJsonObject{{"op", "catalogue_decode"}, {"data", hex(forged)}, {"q", privateText(serviceKeys().publicKey)}},
         QJsonObject{{"op", "catalogue_encode"},
                     {"catalogue", CatalogueDescription(theirs)},
                     {"d", privateText(serviceKeys().privateKey)}}});
    ASSERT_EQ(answers.size(), 3);
    EXPECT_EQ(canonical(answers[0]), canonical(CatalogueDescription(ours)));
    EXPECT_EQ(answers[1].toObject()["error"].toString(), "signature");
    // The reference's signed catalogue is accepted by ReadCatalogue here with the service's public
    // key.
    const QByteArray theirsSigned = QByteArray::fromHex(answers[2].toString().toLatin1());
    const Catalogue read = ReadCatalogue(theirsSigned, serviceKeys().publicKey);
    EXPECT_EQ(canonical(CatalogueDescription(read)), canonical(CatalogueDescription(theirs)));
    // The signature is the last 64 bytes. Only the body before it is compared byte for byte, while
    // the signature is checked by the ReadCatalogue call above.
    EXPECT_EQ(theirsSigned.left(theirsSigned.size() - 64), EncodeCatalogueBody(theirs));
}

TEST(OrderReference, PricesNamesAndChecksumsAgree)
{
    Random rnd(4);
    QJsonArray requests;
    std::vector<QJsonValue> expected;
    for (int i = 0; i < 400; ++i) {
        const ProductRecord p = rnd.product();
        // About one quantity in ten is any 32-bit value, often negative or large enough to
        // overflow, so refusals occur.
        const int32_t q = rnd.below(10) == 0 ? int32_t(rnd.u32()) : rnd.below(100000);
        // About one choice in twelve is 3, outside the three shipping choices, which
        // OrderLineTotal refuses.
        const int s = rnd.below(12) == 0 ? 3 : rnd.below(3);
        // -1 means no option. It is the only choice when the product has none.
        const int k = p.OptionCount() ? rnd.below(p.OptionCount()) : -1;
        // Only products[0] of the description is sent. The catalogue is built just to use
        // CatalogueDescription's product form.
        QJsonObject product = CatalogueDescription(Catalogue{{}, QByteArray(32, '\0'), {p}})["products"][0].toObject();
        requests.append(QJsonObject{{"op", "price"}, {"product", product}, {"quantity", q}, {"shipping", s}, {"option", k}});
        try {
            expected.push_back(OrderLineTotal(p, q, s, k));
        } catch (const OrderFormatError&) {
            // A refused line is expected as null, and the reference must refuse the same lines.
            expected.push_back(QJsonValue::Null);
        }
    }
    // The worked examples, with their known answers.
    const QJsonObject example = QJsonDocument::fromJson(R"({
        "tiers": [{"from": 1, "to": 99, "price": 50000}, {"from": 100, "to": 499, "price": 40000},
                  {"from": 500, "to": 4294967295, "price": 30000}],
        "options": [{"name": "Glossy", "price": 1000000, "flat": 1}],
        "shipping": {"standard": 500000}})").object();
    QJsonObject late = example;
    // The tiers now start at 100. A quantity of 50 matches no tier and pays 500000 shipping plus
    // the 1000000 flat option, giving 1500000.
    late["tiers"] = QJsonArray{QJsonObject{{"from", 100}, {"to", 499}, {"price", 40000}}};
    const QJsonObject rounding = QJsonDocument::fromJson(
        R"({"tiers": [{"from": 1, "to": 10, "price": 137}], "shipping": {"standard": 1}})").object();
    // Worked: 100 pieces in the 40000 tier give 4000000, plus 500000 shipping and the 1000000 flat
    // option, for 5500000. For rounding, 3 x 137 + 1 would be 412, but the expected answer is 411.
    for (const auto& [product, q, k, total] : {std::tuple{example, 100, 0, 5500000}, std::tuple{late, 50, 0, 1500000},
                                               std::tuple{rounding, 3, -1, 411}}) {
        requests.append(QJsonObject{{"op", "price"}, {"product", product}, {"quantity", q}, {"shipping", 0}, {"option", k}});
        expected.push_back(total);
    }
    // The weighted checksum of 01 02 03 is 1x1 + 2x2 + 3x3 = 14.
    requests.append(QJsonObject{{"op", "checksum"}, {"data", "010203"}});
    expected.push_back(14);
    // Initials A and L, then day 09, 14:05:07, then ".owz".
    requests.append(QJsonObject{{"op", "package_name"}, {"name", "Ann Lee"}, {"day", 9}, {"hour", 14}, {"minute", 5}, {"second", 7}});
    expected.push_back("AL09140507.owz");
    // Names with a trailing blank, no blank, an empty name, a slash, three words, a non-ASCII byte
    // (0xC9) and a single letter.
    for (const char* name : {"Ann Lee", "Cher", "Ann ", "", "Ann /x", "Mary Ann Lee", "\xC9mile Zola", "A"}) {
        const int day = 1 + rnd.below(31), hour = rnd.below(24), minute = rnd.below(60), second = rnd.below(60);
        // Sent as Latin-1 so the reference gets the byte 0xC9 as the character U+00C9, while
        // OrderPackageName below gets the raw bytes.
        requests.append(QJsonObject{{"op", "package_name"}, {"name", QString::fromLatin1(name)}, {"day", day},
                                    {"hour", hour}, {"minute", minute}, {"second", second}});
        // Month and year are arbitrary, since only the day and the time enter the name.
        expected.push_back(OrderPackageName(name, QDateTime(QDate(2026, 1, day), QTime(hour, minute, second))));
    }
    // Empty, tiny and large inputs. At 70000 bytes the weighted sum passes 2^32 and wraps.
    for (int n : {0, 1, 3, 104, 70000}) {
        const QByteArray b = rnd.bytes(n, false);
        requests.append(QJsonObject{{"op", "checksum"}, {"data", hex(b)}});
        // Stored as double to match how JSON holds the reference's number.
        expected.push_back(double(WeightedChecksum(b)));
    }
    const QJsonArray answers = reference(requests);
    ASSERT_EQ(answers.size(), requests.size());
    int refused = 0;
    for (qsizetype i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(canonical(answers[i]), canonical(expected[size_t(i)])) << canonical(requests[i]).left(300).toStdString();
        refused += expected[size_t(i)].isNull();
    }
    // More than ten null answers make sure the random lines actually reached the refusal paths.
    EXPECT_GT(refused, 10); // refusals were met on both sides
}

TEST(OrderReference, PackagesAgreeByteForByte)
{
    Random rnd(5);
    const Catalogue c = rnd.catalogue(3);
    std::vector<PackedProduct> products;
    QJsonArray designs;
    for (int i = 0; i < 3; ++i) {
        const ProductRecord& p = c.products[size_t(i)];
        // Option 0 is used when the product has options. The quantity lies in 0 to 999, and the
        // product's own prices set the total.
        OrderItem item = BuildOrderItem(p, rnd.below(1000), rnd.below(3), p.OptionCount() ? 0 : -1);
        // Design 1 is incompressible and the others are compressible, so both kinds of compressed
        // stream are exercised.
        const QByteArray design = rnd.bytes(1 + rnd.below(6000), i != 1);
        // Product 3 has no picture, which exercises zero picture lengths.
        const QByteArray picture = i == 2 ? QByteArray() : rnd.bytes(1 + rnd.below(9000), true);
        products.push_back(AttachFiles(item, "C:\\Designs\\card" + QByteArray::number(i) + ".qlb", design, picture));
    }
    const OrderRecord record = rnd.record();
    // The count 3 equals the number of products attached.
    const QByteArray ours = EncodeOrderPackage(SealOrderRecord(record, c.orderKey), 3, products);

    QJsonArray theirProducts;
    for (int i = 0; i < 2; ++i) {
        // Five pieces, USA Standard, no option, for each of the catalogue's first two products.
        OrderItem item = BuildOrderItem(c.products[size_t(i)], 5, shipUsaStandard, -1);
        const PackedProduct packed = AttachFiles(item, "x.qlb", rnd.bytes(100 + i, true), i ? rnd.bytes(50, false) : QByteArray());
        theirProducts.append(QJsonObject{{"item", OrderItemDescription(packed.item)},
                                         {"design", hex(packed.compressedDesign)},
                                         {"picture", hex(packed.compressedPicture)}});
    }
    const QJsonArray first = reference(
        {QJsonObject{{"op", "package_decode"}, {"data", hex(ours)}, {"d", privateText(orderKeys().privateKey)}},
         QJsonObject{{"op", "package_encode"},
                     {"count", 4},
                     {"record", OrderRecordDescription(record)},
                     {"q", privateText(orderKeys().publicKey)},
                     {"products", theirProducts}}});
    ASSERT_EQ(first.size(), 2);

    // Theirs of ours: everything read back, and written again to the same bytes.
    const QJsonObject decoded = first[0].toObject();
    const UnpackedOrder unpacked = UnpackOrder(ours, orderKeys().privateKey);
    EXPECT_EQ(canonical(decoded["record"]), canonical(OrderRecordDescription(unpacked.record)));
    EXPECT_EQ(decoded["count"].toInt(), 3);
    const QJsonArray decodedProducts = decoded["products"].toArray();
    ASSERT_EQ(decodedProducts.size(), 3);
    QJsonArray again;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject p = decodedProducts[i].toObject();
        EXPECT_EQ(canonical(p["item"]), canonical(OrderItemDescription(unpacked.products[size_t(i)].item)));
        EXPECT_EQ(p["design"].toString(), hex(unpacked.products[size_t(i)].design));
        EXPECT_EQ(p["picture"].toString(), hex(unpacked.products[size_t(i)].picture));
        // Our compressed bytes go back with the reference's own reading of each item.
        again.append(QJsonObject{{"item", p["item"]},
                                 {"design", hex(products[size_t(i)].compressedDesign)},
                                 {"picture", hex(products[size_t(i)].compressedPicture)}});
    }
    const QJsonArray second = reference({QJsonObject{
        {"op", "package_encode"}, {"count", 3}, {"sealed", decoded["sealed"]}, {"products", again}}});
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].toString(), hex(ours));

    // Ours of theirs: encrypted by the reference, opened here, and written
    // again to the same bytes.
    const QByteArray theirs = QByteArray::fromHex(first[1].toString().toLatin1());
    const UnpackedOrder opened = UnpackOrder(theirs, orderKeys().privateKey);
    // Compared through the encoding, which has a fixed size, because the record structure has no
    // equality test here.
    EXPECT_EQ(EncodeOrderRecord(opened.record), EncodeOrderRecord(record));
    EXPECT_EQ(opened.header.productCount, 4u);
    ASSERT_EQ(opened.products.size(), 2u);
    // ParseOrderPackage leaves the record sealed. Re-encoding the parsed parts with the same count
    // 4 must give back the reference's exact bytes.
    const ParsedOrderPackage parsed = ParseOrderPackage(theirs);
    EXPECT_EQ(EncodeOrderPackage(parsed.record, 4, parsed.products), theirs);
    EXPECT_EQ(canonical(OrderItemDescription(parsed.products[1].item)), canonical(theirProducts[1].toObject()["item"]));
}

// The service's tool writes a signed catalogue from a description and
// unpacks an order package into a folder.
TEST(OrderTool, WritesCataloguesAndUnpacksOrders)
{
    QTemporaryDir dir;
    // The tool's folder comes from the QUIL_BIN_DIR macro.
    const QString tool = QStringLiteral(QUIL_BIN_DIR) + "/ordertool";
    const QString key = dir.filePath("service.key");
    // Both private keys are written as hexadecimal text files, the form the tool reads.
    testutil::writeFile(key, QByteArray::fromStdString(serviceKeys().privateKey.ToHex()));
    const QString orderKey = dir.filePath("order.key");
    testutil::writeFile(orderKey, QByteArray::fromStdString(orderKeys().privateKey.ToHex()));

    const QByteArray description = R"({
        "minimum_version": 110, "contact_name": "Order Desk", "ftp_host": "ftp.example.com",
        "order_key": ")" + keyText(orderKeys().publicKey).toLatin1() + R"(",
        "products": [{"name": "Address labels", "description": "{\\rtf1 Labels}", "minimum_quantity": 50,
                      "tiers": [{"from": 1, "to": 99, "price": 50000}, {"from": 100, "to": 499, "price": 40000},
                                {"from": 500, "to": 4294967295, "price": 30000}],
                      "options": [{"name": "Glossy", "price": 1000000, "flat": 1}],
                      "shipping": {"standard": 500000, "express": 900000}}]})";
    testutil::writeFile(dir.filePath("owiz.json"), description);
    testutil::runTool(tool, {"catalogue", key, dir.filePath("owiz.json"), dir.filePath("owiz.bin")});
    const QByteArray catalogueBytes = testutil::readFile(dir.filePath("owiz.bin"));
    // 642 header bytes and 64 signature bytes make 706, and the one product adds 2512.
    EXPECT_EQ(catalogueBytes.size(), 706 + 2512);
    const Catalogue c = ReadCatalogue(catalogueBytes, serviceKeys().publicKey);
    ASSERT_EQ(c.products.size(), 1u);
    EXPECT_EQ(c.products[0].description, "{\\rtf1 Labels}");
    // 100 pieces at 40000 give 4000000, plus 500000 shipping and the 1000000 flat Glossy option,
    // for 5500000 ($55.00 in the listing).
    EXPECT_EQ(OrderLineTotal(c.products[0], 100, shipUsaStandard, 0), 5500000);
    EXPECT_EQ(testutil::runTool(tool, {"verify", keyText(serviceKeys().publicKey), dir.filePath("owiz.bin")}), "valid\n");

    // A package made as the wizard makes one, with a product whose
    // extension tries to leave the folder.
    OrderRecord record;
    record.Name = "Ann Lee";
    record.Email = "ann@example.com";
    OrderItem item = BuildOrderItem(c.products[0], 100, shipUsaStandard, 0);
    PackedProduct product = AttachFiles(item, "/home/ann/card.qlb", "the design", "the picture");
    // An extension that looks like a path. The tool still writes only product-2.bin inside the
    // output folder.
    PackedProduct sneaky = AttachFiles(item, "/x/../", "second design", {});
    const QByteArray package =
        EncodeOrderPackage(SealOrderRecord(record, c.orderKey), 3, {product, sneaky});
    testutil::writeFile(dir.filePath("AL09140507.owz"), package);
    const QString out = dir.filePath("order");
    const QByteArray listing = testutil::runTool(tool, {"unpack", orderKey, dir.filePath("AL09140507.owz"), out});
    EXPECT_TRUE(listing.contains("customer: Ann Lee <ann@example.com>")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("products counted: 3, present: 2")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("1. Address labels; quantity 100; USA Standard; option \"Glossy\"; total $55.00"))
        << listing.toStdString();
    EXPECT_EQ(testutil::readFile(out + "/product-1.qlb"), "the design");
    EXPECT_EQ(testutil::readFile(out + "/product-1.qlb.bmp"), "the picture");
    EXPECT_EQ(testutil::readFile(out + "/product-2.bin"), "second design");
    const QJsonObject customer = QJsonDocument::fromJson(testutil::readFile(out + "/customer.json")).object();
    EXPECT_EQ(customer["Name"].toString(), "Ann Lee");
    const QJsonArray items = QJsonDocument::fromJson(testutil::readFile(out + "/items.json")).array();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toObject()["option"].toString(), "Glossy");
    EXPECT_EQ(items[0].toObject()["total"].toInt(), 5500000);
    // Exactly five files: two designs, one picture, customer.json and items.json.
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 5);

    // A damaged package and the wrong key end with status 1 and a message.
    QByteArray damaged = package;
    // A bit flipped near the end lands in the last product's compressed design, so unpacking fails
    // after the record has been read.
    damaged[damaged.size() - 3] = char(damaged[damaged.size() - 3] ^ 0x10);
    testutil::writeFile(dir.filePath("damaged.owz"), damaged);
    for (const QStringList& args : {QStringList{"unpack", orderKey, dir.filePath("damaged.owz"), out + "2"},
                                    QStringList{"unpack", key, dir.filePath("AL09140507.owz"), out + "3"}}) {
        QProcess p;
        p.start(tool, args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1) << args.join(' ').toStdString();
        EXPECT_FALSE(p.readAllStandardError().isEmpty());
        // A failed unpack leaves no output folder behind.
        EXPECT_FALSE(QDir(args[3]).exists());
    }
    // A description that does not fit is refused with status 2.
    testutil::writeFile(dir.filePath("bad.json"), R"({"products": [{"tiers": [{"price": 0}]}]})");
    QProcess p;
    p.start(tool, {"catalogue", key, dir.filePath("bad.json"), dir.filePath("bad.bin")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    // A refused description leaves no output file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("bad.bin")));
}
