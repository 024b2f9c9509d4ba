/*
 * Exercises the order library's pieces directly: the weighted checksum, the price rule, package
 * names, zlib compression, and the byte layouts of the signed catalogue, the customer record, the
 * item and the order package. The helpers build one fixed product, catalogue, record and
 * two-product package, so expected byte offsets and totals can be worked out by hand. Prices are
 * in units of 1/100000 dollar, so 500000 is $5.00. The parsers are checked with every truncation,
 * random byte changes and hand-altered fields, each expected to fail with OrderFormatError or a
 * CatalogueError of the right kind.
 */
#include "Owizglobal.h"

#include "Bytes.h"
#include "Ecc.h"
#include "OrderKeys.h"
#include "Orderservice.h"
#include "TestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

namespace {

// The tiers of the price examples: (1, 99, 0.5), (100, 499, 0.4), (500 or more, 0.3).
ProductRecord examplePrices()
{
    ProductRecord p;
    p.name = "Address labels";
    p.description = "{\\rtf1 Labels}";
    p.minimumQuantity = 50;
    // Three of the tier slots are used and the rest stay at their defaults.
    p.tierFrom = {1, 100, 500};
    p.tierTo = {99, 499, 0xFFFFFFFF};
    p.tierPrice = {50000, 40000, 30000};
    p.optionName = {"Glossy", "Matte"};
    p.optionPrice = {1000000, 2000};
    // Glossy has flat set, so it is charged once per line. Matte's 0 charges its price per piece.
    p.optionFlat = {1, 0};
    p.shipStandard = 500000;
    p.shipExpress = 900000;
    p.shipInternational = 0;
    return p;
}

Catalogue exampleCatalogue(int products)
{
    Catalogue c;
    c.header.minimumVersion = 110;
    c.header.contactName = "Order Desk";
    c.header.contactEmail = "orders@example.com";
    c.header.contactPhone1 = "555-0100";
    c.header.contactPhone2 = "555-0101";
    c.header.updateUrl = "http://example.com/update";
    c.header.ftpHost = "ftp.example.com";
    c.header.ftpFolder = "/incoming";
    c.orderKey = StoredOrderKey(orderKeys().publicKey);
    for (int i = 0; i < products; ++i) {
        ProductRecord p = examplePrices();
        p.name = "Product " + QByteArray::number(i + 1);
        c.products.push_back(p);
    }
    return c;
}

QByteArray signedBytes(QByteArray body)
{
    // Signs exactly the given body with the service key, so a catalogue with damaged content still
    // passes the signature check and reaches the content checks.
    const EcSignature s = EcSign(kOrderCurveSet, reinterpret_cast<const uint8_t*>(body.constData()),
                                 size_t(body.size()), serviceKeys().privateKey);
    uint8_t words[64];
    // Each half of the signature takes 8 words, 32 bytes. The first number comes first, matching
    // where ReadCatalogue looks for it.
    IntegerToWords(s.first, words, 8);
    IntegerToWords(s.second, words + 32, 8);
    return body + QByteArray(reinterpret_cast<const char*>(words), 64);
}

OrderRecord exampleRecord()
{
    OrderRecord r;
    r.Name = "Ann Lee";
    r.Addr1 = "1 Main Street";
    r.City = "Springfield";
    r.State = "IL";
    r.Zip = "62701";
    r.Country = "USA";
    r.Email = "ann@example.com";
    r.ShipName = "Ann Lee";
    r.ShipNotes = "Leave at the door";
    // -1 is the value the record test finds stored as a signed byte at offset 936.
    r.CardType = -1;
    return r;
}

// A small package of two products, the first with a picture copy.
QByteArray examplePackage()
{
    const ProductRecord p = examplePrices();
    std::vector<PackedProduct> products;
    // 100 Glossy pieces at USA Standard. The design and picture are long runs, so they compress
    // well.
    products.push_back(AttachFiles(BuildOrderItem(p, 100, shipUsaStandard, 0), "/tmp/design.qlb",
                                   QByteArray(3000, 'd') + "design one", QByteArray(5000, 'b')));
    // 600 Matte pieces at USA Express, with no picture.
    products.push_back(AttachFiles(BuildOrderItem(p, 600, shipUsaExpress, 1), "/tmp/second.qlb",
                                   "design two", {}));
    // The count 2 matches the two products attached.
    return EncodeOrderPackage(SealOrderRecord(exampleRecord(), StoredOrderKey(orderKeys().publicKey)), 2, products);
}

CatalogueError::Kind catalogueRefusal(const QByteArray& bytes)
{
    try {
        ReadCatalogue(bytes, serviceKeys().publicKey);
    } catch (const CatalogueError& e) {
        return e.kind();
    }
    // An accepted catalogue is recorded as a failure. BadContent is returned only so the function
    // has a value to give back.
    ADD_FAILURE() << "a catalogue was accepted";
    return CatalogueError::BadContent;
}

} // namespace

TEST(WeightedChecksum, WeighsEachByteByItsPosition)
{
    // Each byte is weighted by its 1-based position: 1x1 + 2x2 + 3x3 = 14.
    EXPECT_EQ(WeightedChecksum(QByteArray::fromHex("010203")), 14u);
    EXPECT_EQ(WeightedChecksum(QByteArray()), 0u);
    EXPECT_EQ(WeightedChecksum(QByteArray::fromHex("ff")), 255u); // bytes are unsigned
    // 10000 bytes of 0xFF: 255 * 10000 * 10001 / 2, modulo 2^32.
    EXPECT_EQ(WeightedChecksum(QByteArray(10000, char(0xFF))), uint32_t(255ull * 10000 * 10001 / 2));
}

TEST(OrderLine, PriceRuleFollowsTiersShippingAndOptions)
{
    const ProductRecord p = examplePrices();
    const struct {
        int32_t quantity;
        int shipping, option;
        int32_t total;
    } cases[] = {
        {100, shipUsaStandard, 0, 5500000},  // 100 x 0.40 + 5 + 10 flat
        {50, shipUsaStandard, 0, 4000000},   // in the first tier: 25 + 5 + 10
        {99, shipUsaExpress, 1, 4950000 + 900000 + 99 * 2000}, // per-piece option
        {500, shipInternational, 0, 15000000 + 0 + 1000000},   // international varies: 0
        {0, shipUsaStandard, -1, 500000},    // no tier holds 0: shipping only
        {1, shipUsaStandard, -1, 550000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrderLineTotal(p, c.quantity, c.shipping, c.option), c.total) << c.quantity;

    // Tiers starting at 100: a quantity of 50 pays shipping and option only.
    ProductRecord high = p;
    high.tierFrom = {100, 500};
    high.tierTo = {499, 0xFFFFFFFF};
    // The trailing 0 makes the list end after two tiers.
    high.tierPrice = {40000, 30000, 0};
    // 50 lies below the first tier, so the total is 500000 shipping + 1000000 flat = 1500000.
    EXPECT_EQ(OrderLineTotal(high, 50, shipUsaStandard, 0), 1500000);
    // The list of tiers ends at the first price of 0, even when later ones hold the quantity.
    high.tierFrom[2] = 1;
    high.tierTo[2] = 99;
    // Tier 3 now holds 50, but it comes after the price of 0, so the total stays 1500000.
    EXPECT_EQ(OrderLineTotal(high, 50, shipUsaStandard, 0), 1500000);

    // Binary floating point: 3 x 0.00137 + 0.00001 truncates to one unit less.
    ProductRecord small;
    small.tierFrom[0] = 1;
    small.tierTo[0] = 10;
    small.tierPrice[0] = 137;
    small.shipStandard = 1;
    // Exact arithmetic would give 411 + 1 = 412. The floating-point sum lands just below 412 and
    // truncates to 411.
    EXPECT_EQ(OrderLineTotal(small, 3, shipUsaStandard, -1), 411);
}

TEST(OrderLine, TotalsBeyondTheFieldAndBadChoicesAreRefused)
{
    ProductRecord p = examplePrices();
    p.tierPrice[2] = 0xFFFFFFFF;
    // 99999 pieces fall into the third tier, whose price is now 0xFFFFFFFF, and the product
    // overflows the 32-bit total.
    EXPECT_THROW(OrderLineTotal(p, 99999, shipUsaStandard, 0), OrderFormatError);
    // Just inside the limit: 2147483647 units.
    ProductRecord edge;
    edge.tierFrom[0] = 1;
    edge.tierTo[0] = 1;
    edge.tierPrice[0] = 2147483647;
    // 2147483647 is the largest value an int32 total can hold.
    EXPECT_EQ(OrderLineTotal(edge, 1, shipUsaStandard, -1), 2147483647);
    edge.shipStandard = 1;
    // One more unit of shipping pushes the same line past the limit.
    EXPECT_THROW(OrderLineTotal(edge, 1, shipUsaStandard, -1), OrderFormatError);

    const ProductRecord q = examplePrices();
    // In turn: a negative quantity, shipping choice 3, which is not one of the three, and option
    // 8, which lies beyond the product's slots.
    EXPECT_THROW(OrderLineTotal(q, -1, shipUsaStandard, 0), OrderFormatError);
    EXPECT_THROW(OrderLineTotal(q, 1, 3, 0), OrderFormatError);
    EXPECT_THROW(OrderLineTotal(q, 1, shipUsaStandard, 8), OrderFormatError);
    // Only -1 means no option, so -2 is refused.
    EXPECT_THROW(BuildOrderItem(q, 1, shipUsaStandard, -2), OrderFormatError);
}

TEST(OrderLine, ItemCarriesNameOptionAndTotal)
{
    ProductRecord p = examplePrices();
    // 31 bytes is the longest name that fits its 32-byte field with the terminator.
    p.name = QByteArray(31, 'N');
    const OrderItem item = BuildOrderItem(p, 100, shipUsaExpress, 1);
    EXPECT_EQ(item.name, p.name);
    EXPECT_EQ(item.optionText, "Matte");
    EXPECT_EQ(item.quantity, 100);
    EXPECT_EQ(item.shipping, shipUsaExpress);
    // 100 x 40000 plus 900000 express plus 100 x 2000 for the per-piece Matte option.
    EXPECT_EQ(item.total, 4000000 + 900000 + 200000);
    EXPECT_EQ(BuildOrderItem(p, 100, shipUsaExpress, -1).optionText, "");
}

TEST(OrderPackageName, TakesInitialsAndTime)
{
    const QDateTime at(QDate(2026, 3, 9), QTime(14, 5, 7));
    const struct {
        QByteArray name;
        QString file;
    } cases[] = {
        {"Ann Lee", "AL09140507.owz"},
        {"Mary Ann Lee", "ML09140507.owz"}, // after the last blank
        {"Cher", "Ch09140507.owz"},         // no blank: the second character
        {"Ann ", "A09140507.owz"},          // nothing after the blank is left out
        {"A", "A09140507.owz"},
        {"", "09140507.owz"},
        {"Ann /etc", "A_09140507.owz"},     // never a folder separator
        {"Ann \\x", "A_09140507.owz"},
        {"\xC9mile Zola", QString::fromUtf8("\xC3\x89Z09140507.owz")}, // ANSI text
        {" Bo", " B09140507.owz"},          // the first character is not searched
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrderPackageName(c.name, at), c.file) << c.name.toStdString();
    // Day, hour, minute and second always take two digits, with zeros kept.
    EXPECT_EQ(OrderPackageName("Ann Lee", QDateTime(QDate(2026, 12, 31), QTime(0, 0, 0))), "AL31000000.owz");
}

TEST(Compression, CompressesAndInflatesWithinBounds)
{
    // A buffer too small for zlib's output gives 0.
    const QByteArray text(4000, 'x');
    uint8_t tiny[4];
    // A 4-byte buffer cannot hold even an empty zlib stream, so the call returns 0 rather than a
    // partial length.
    EXPECT_EQ(CompressBuffer(tiny, sizeof tiny, reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size())),
              0u);
    // Incompressible bytes still fit the capacity given for them.
    std::mt19937 rng(7);
    QByteArray noise(1000, '\0');
    for (char& c : noise)
        c = char(rng());
    const QByteArray packed = CompressBytes(noise);
    ASSERT_FALSE(packed.isEmpty());
    // The random bytes grow when compressed, so the compressor must allow more room than the
    // input's size.
    EXPECT_GT(packed.size(), noise.size());
    EXPECT_EQ(DecompressBytes(packed, uint32_t(noise.size())), noise);

    // A bomb: 8 MB of zeros packed into a few kilobytes is refused beyond the
    // limit, and a length that the compressed size cannot hold is refused
    // before anything is allocated.
    const QByteArray bomb = CompressBytes(QByteArray(8 << 20, '\0'));
    EXPECT_LT(bomb.size(), 10000);
    // The third argument is a limit on the output. 1 MB is below the stream's 8 MB, so the call is
    // refused.
    EXPECT_THROW(DecompressBytes(bomb, 8u << 20, 1u << 20), OrderFormatError);
    EXPECT_EQ(DecompressBytes(bomb, 8u << 20).size(), 8 << 20);
    // Three bytes of compressed data cannot expand to 0xFFFFFFFF bytes, so the length is refused
    // before any buffer is allocated.
    EXPECT_THROW(DecompressBytes(CompressBytes("abc"), 0xFFFFFFFFu), OrderFormatError);
    // Lengths that differ from the stream's, trailing bytes and damage.
    const QByteArray abc = CompressBytes("abcdef");
    // The length given must equal the stream's length exactly, neither shorter nor longer.
    EXPECT_THROW(DecompressBytes(abc, 5), OrderFormatError);
    EXPECT_THROW(DecompressBytes(abc, 7), OrderFormatError);
    // A trailing byte after the end of the stream is refused.
    EXPECT_THROW(DecompressBytes(abc + "x", 6), OrderFormatError);
    QByteArray damaged = abc;
    // The flip in the last byte damages the stream's trailing check.
    damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 1);
    EXPECT_THROW(DecompressBytes(damaged, 6), OrderFormatError);
}

TEST(Compression, ReadCompressedFileReadsWholeFilesOnly)
{
    QTemporaryDir dir;
    const QString design = dir.filePath("card.qlb");
    std::mt19937 rng(3);
    QByteArray bytes(2000, '\0');
    for (char& c : bytes)
        c = char(rng()); // incompressible: needs more room than the file's length
    testutil::writeFile(design, bytes);
    uint32_t compressed = 0;
    QByteArray buffer;
    // The return value is the file's original length. The compressed length and the buffer come
    // back through the two out-parameters.
    EXPECT_EQ(ReadCompressedFile(design, compressed, buffer), 2000u);
    EXPECT_EQ(compressed, uint32_t(buffer.size()));
    EXPECT_EQ(DecompressBytes(buffer, 2000), bytes);

    testutil::writeFile(dir.filePath("empty.qlb"), {});
    uint32_t untouched = 77;
    QByteArray kept = "kept";
    // An empty file, a missing file and a folder all return 0 and leave both out-parameters as
    // they were.
    EXPECT_EQ(ReadCompressedFile(dir.filePath("empty.qlb"), untouched, kept), 0u);
    EXPECT_EQ(ReadCompressedFile(dir.filePath("missing.qlb"), untouched, kept), 0u);
    EXPECT_EQ(ReadCompressedFile(dir.path(), untouched, kept), 0u); // a folder
    EXPECT_EQ(untouched, 77u);
    EXPECT_EQ(kept, "kept");
}

TEST(CatalogueFormat, FieldsLieAtTheirOffsetsAndTheSignatureCoversTheBody)
{
    Catalogue c = exampleCatalogue(2);
    c.products[1].shipInternational = 0x01020304;
    c.products[1].optionName[7] = "Last";
    const QByteArray bytes = EncodeSignedCatalogue(c, serviceKeys().privateKey);
    // 642 header bytes, 2 x 2512 product bytes and a 64-byte signature make 5730.
    ASSERT_EQ(bytes.size(), 5730);
    const char* p = bytes.constData();
    EXPECT_EQ(le::u32(p), 110u);
    EXPECT_EQ(le::cstr(p + 4, 50), "Order Desk");
    EXPECT_EQ(le::cstr(p + 54, 128), "orders@example.com");
    EXPECT_EQ(le::cstr(p + 222, 128), "http://example.com/update");
    EXPECT_EQ(le::cstr(p + 478, 128), "/incoming");
    // The product count at 606 and the 32-byte order key at 610 close the header, which ends at
    // 642.
    EXPECT_EQ(le::u32(p + 606), 2u);
    EXPECT_EQ(bytes.mid(610, 32), c.orderKey);
    // The second product starts one product length, 2512 bytes, after the first.
    const char* second = p + 642 + 2512;
    EXPECT_EQ(le::cstr(second, 32), "Product 2");
    EXPECT_EQ(le::i32(second + 2080), 50);
    // Within a product, the tier prices start at 2084, so +4 reads the second price.
    EXPECT_EQ(le::u32(second + 2084 + 4), 40000u);
    // The tier ends start at 2148, so +8 reads the third tier's open-ended end.
    EXPECT_EQ(le::u32(second + 2148 + 8), 0xFFFFFFFFu);
    // Eight 32-byte option names start at 2180, so name 7 is the last slot.
    EXPECT_EQ(le::cstr(second + 2180 + 7 * 32, 32), "Last");
    EXPECT_EQ(le::u32(second + 2436), 1000000u);
    EXPECT_EQ(le::i32(second + 2468), 1);
    EXPECT_EQ(le::u32(second + 2500), 500000u);
    // The raw bytes show that the numbers are stored little-endian.
    EXPECT_EQ(QByteArray(second + 2508, 4), QByteArray::fromHex("04030201"));

    // The signature of the first 5666 bytes: the first number at end - 64.
    EcSignature s;
    // The signature covers the body up to offset 5666. Its two numbers take 32 bytes each, at 5666
    // and 5698.
    s.first = IntegerFromWords(reinterpret_cast<const uint8_t*>(p + 5666), 8);
    s.second = IntegerFromWords(reinterpret_cast<const uint8_t*>(p + 5698), 8);
    EXPECT_TRUE(EcVerify(kOrderCurveSet, reinterpret_cast<const uint8_t*>(p), 5666, s, serviceKeys().publicKey));

    const Catalogue back = ReadCatalogue(bytes, serviceKeys().publicKey);
    EXPECT_EQ(EncodeCatalogueBody(back), bytes.left(5666));
    EXPECT_EQ(back.header.productCount, 2u);
    // The counts of tiers and options are derived from the stored arrays: 3 tiers and 2 options.
    EXPECT_EQ(back.products[1].TierCount(), 3);
    EXPECT_EQ(back.products[1].OptionCount(), 2);
}

TEST(CatalogueFormat, EncoderRefusesTextsThatDoNotFit)
{
    Catalogue c = exampleCatalogue(1);
    c.products[0].name = QByteArray(31, 'n');
    EXPECT_NO_THROW(EncodeCatalogueBody(c));
    // 32 bytes leave no room for the name field's terminator.
    c.products[0].name = QByteArray(32, 'n');
    EXPECT_THROW(EncodeCatalogueBody(c), OrderFormatError);
    c = exampleCatalogue(1);
    // A zero byte inside a text is refused, because the text would read back cut short.
    c.header.contactPhone1 = QByteArray("555\0-0100", 9);
    EXPECT_THROW(EncodeCatalogueBody(c), OrderFormatError);
    c = exampleCatalogue(1);
    // An order key must be exactly 32 bytes.
    c.orderKey.chop(1);
    EXPECT_THROW(EncodeCatalogueBody(c), OrderFormatError);
}

TEST(CatalogueFormat, BadCataloguesAreRefusedWithTheirReason)
{
    const Catalogue c = exampleCatalogue(1);
    const QByteArray good = EncodeSignedCatalogue(c, serviceKeys().privateKey);
    ASSERT_NO_THROW(ReadCatalogue(good, serviceKeys().publicKey));

    QByteArray huge = good;
    // A product count of 0xFFFFFFFF makes the expected body longer than any file, so the read
    // fails as ShortBody instead of allocating for it.
    le::put32(huge.data() + 606, 0xFFFFFFFF);
    QByteArray flipped = good;
    // Byte 700 lies in the first product's description, inside the signed body.
    flipped[700] = char(flipped[700] ^ 0x20);
    QByteArray zeroSignature = good;
    zeroSignature.replace(good.size() - 64, 64, QByteArray(64, '\0'));

    // Signed, but a text runs to the end of its field.
    QByteArray body = EncodeCatalogueBody(c);
    // The 50-byte contact name is filled completely, leaving no terminating zero.
    body.replace(4, 50, QByteArray(50, 'x'));
    const QByteArray unterminated = signedBytes(body);
    // Signed, but the order key is no point of the curve's group.
    body = EncodeCatalogueBody(c);
    // 32 bytes of 0xFF as the order key, which fails the reader's check that the key is a point of
    // the curve's group.
    body.replace(610, 32, QByteArray(32, char(0xFF)));
    const QByteArray badKey = signedBytes(body);

    const struct {
        const char* what;
        QByteArray bytes;
        CatalogueError::Kind kind;
    } cases[] = {
        {"empty", {}, CatalogueError::ShortHead},
        {"header less a byte", good.left(609), CatalogueError::ShortHead},
        {"header only", good.left(610), CatalogueError::ShortBody},
        {"no signature", good.left(good.size() - 64), CatalogueError::ShortBody},
        {"count beyond any file", huge, CatalogueError::ShortBody},
        {"a changed byte", flipped, CatalogueError::BadSignature},
        {"a zero signature", zeroSignature, CatalogueError::BadSignature},
        {"a text without its zero", unterminated, CatalogueError::BadContent},
        {"an order key off the curve", badKey, CatalogueError::BadContent},
    };
    for (const auto& t : cases)
        EXPECT_EQ(catalogueRefusal(t.bytes), t.kind) << t.what;

    // What follows the signature is not part of the catalogue: a line end
    // a server added, or a second copy, leaves it as it was.
    for (const QByteArray& tail : {QByteArray("\n"), QByteArray("\r\n"), good}) {
        const Catalogue read = ReadCatalogue(good + tail, serviceKeys().publicKey);
        // Only the counted products and the 64 bytes after them are read, so a tail of any length
        // leaves the result the same.
        EXPECT_EQ(EncodeCatalogueBody(read), good.left(good.size() - 64));
    }

    // Another service's key does not verify.
    EXPECT_THROW(ReadCatalogue(good, orderKeys().publicKey), CatalogueError);
}

TEST(CatalogueFormat, EveryTruncationAndRandomMutationIsRefused)
{
    const QByteArray good = EncodeSignedCatalogue(exampleCatalogue(1), serviceKeys().privateKey);
    // Every prefix shorter than the whole file is refused, including the empty one.
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_THROW(ReadCatalogue(good.left(n), serviceKeys().publicKey), CatalogueError) << n;

    std::mt19937 rng(11);
    for (int i = 0; i < 2000; ++i) {
        QByteArray bad = good;
        // Between one and four bytes change, each XORed with a non-zero value.
        const int changes = 1 + int(rng() % 4);
        for (int k = 0; k < changes; ++k) {
            const qsizetype at = qsizetype(rng() % uint32_t(bad.size()));
            bad[at] = char(bad[at] ^ char(1 + rng() % 255));
        }
        if (bad == good) // two changes of one byte that cancel out
            continue;
        EXPECT_THROW(ReadCatalogue(bad, serviceKeys().publicKey), CatalogueError) << i;
    }
}

TEST(CatalogueFile, ReadsTheFileAndRefusesWhatIsMissing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("owiz.bin");
    const QByteArray good = EncodeSignedCatalogue(exampleCatalogue(3), serviceKeys().privateKey);
    testutil::writeFile(path, good);
    // The file holds three products.
    EXPECT_EQ(ReadCatalogueFile(path, serviceKeys().publicKey).products.size(), 3u);
    // A line end after the signature is left unread.
    testutil::writeFile(path, good + "\r\n");
    EXPECT_EQ(ReadCatalogueFile(path, serviceKeys().publicKey).products.size(), 3u);
    try {
        ReadCatalogueFile(dir.filePath("missing.bin"), serviceKeys().publicKey);
        ADD_FAILURE();
    } catch (const CatalogueError& e) {
        // A missing file is reported like an empty one, as ShortHead.
        EXPECT_EQ(e.kind(), CatalogueError::ShortHead);
    }
}

TEST(OrderRecordFormat, FieldsLieAtTheirOffsetsAndAreCut)
{
    OrderRecord r = exampleRecord();
    r.Name = QByteArray(60, 'N');  // cut to 49
    r.CardExp = "12/2030-extra";   // cut to 9
    r.CardNo = "4111111111111111";
    r.ShipCountry = "Canada";
    const QByteArray bytes = EncodeOrderRecord(r);
    // 977 bytes is the record's fixed size, which the package header also records.
    ASSERT_EQ(bytes.size(), 977);
    const char* p = bytes.constData();
    // 60 bytes are cut to 49, followed by the field's terminating zero.
    EXPECT_EQ(QByteArray(p, 50), QByteArray(49, 'N') + '\0');
    EXPECT_EQ(le::cstr(p + 100, 50), "1 Main Street");
    EXPECT_EQ(le::cstr(p + 300, 40), "Springfield");
    EXPECT_EQ(le::cstr(p + 490, 30), "Canada");
    EXPECT_EQ(le::cstr(p + 580, 100), "ann@example.com");
    EXPECT_EQ(le::cstr(p + 680, 256), "Leave at the door");
    // CardType is a signed byte at 936.
    EXPECT_EQ(le::i8(p + 936), -1);
    EXPECT_EQ(le::cstr(p + 937, 30), "4111111111111111");
    // CardExp is cut to 9 bytes so the zero fits its 10-byte field.
    EXPECT_EQ(QByteArray(p + 967, 10), QByteArray("12/2030-e") + '\0');

    const OrderRecord back = DecodeOrderRecord(bytes);
    EXPECT_EQ(EncodeOrderRecord(back), bytes);
    EXPECT_EQ(back.CardType, -1);
    // One byte short is refused.
    EXPECT_THROW(DecodeOrderRecord(bytes.left(976)), OrderFormatError);
    QByteArray unterminated = bytes;
    // The last field is filled without a terminator and must be refused.
    unterminated.replace(967, 10, "0123456789");
    EXPECT_THROW(DecodeOrderRecord(unterminated), OrderFormatError);
}

TEST(OrderItemFormat, FieldsLieAtTheirOffsetsWithTheChecksum)
{
    OrderItem item = BuildOrderItem(examplePrices(), 100, shipUsaStandard, 0);
    item = AttachFiles(item, "/home/ann/My Card.qlb", QByteArray(500, 'x'), QByteArray(100, 'y')).item;
    const QByteArray bytes = EncodeOrderItem(item);
    // 104 bytes: a 4-byte checksum followed by 100 bytes of fields.
    ASSERT_EQ(bytes.size(), 104);
    const char* p = bytes.constData();
    // The checksum at offset 0 covers the 100 bytes after it.
    EXPECT_EQ(le::u32(p), WeightedChecksum(bytes.mid(4)));
    EXPECT_EQ(le::cstr(p + 4, 32), "Address labels");
    EXPECT_EQ(le::i32(p + 36), 100);
    EXPECT_EQ(le::u8(p + 40), 0);
    EXPECT_EQ(le::cstr(p + 41, 32), "Glossy");
    EXPECT_EQ(le::i32(p + 73), 5500000); // at its odd offset
    // The extension is taken from the design path after its last dot and padded with zeros.
    EXPECT_EQ(QByteArray(p + 77, 10), QByteArray("qlb") + QByteArray(7, '\0'));
    EXPECT_EQ(le::u8(p + 87), 1);
    // Both compressed lengths come from AttachFiles, so they are compared with the item instead of
    // fixed numbers.
    EXPECT_EQ(le::u32(p + 88), item.designCompressedLength);
    EXPECT_EQ(le::u32(p + 92), 500u);
    EXPECT_EQ(le::u32(p + 96), item.pictureCompressedLength);
    EXPECT_EQ(le::u32(p + 100), 100u);

    EXPECT_EQ(EncodeOrderItem(DecodeOrderItem(p, 104)), bytes);
    EXPECT_THROW(DecodeOrderItem(p, 103), OrderFormatError);
    // Changes in the checksum itself, at the first and last field bytes, and at the odd-offset
    // total all break the checksum match.
    for (int at : {0, 4, 73, 103}) {
        QByteArray bad = bytes;
        bad[at] = char(bad[at] ^ 0x40);
        EXPECT_THROW(DecodeOrderItem(bad.constData(), 104), OrderFormatError) << at;
    }
}

TEST(OrderPackage, HeaderRecordAndProductsFollowEachOther)
{
    const QByteArray bytes = examplePackage();
    const char* p = bytes.constData();
    // The first 30 bytes are the header. The next line checks the version, 200, at offset 4.
    EXPECT_EQ(le::u32(p), 0x00072370u);
    EXPECT_EQ(le::u32(p + 4), 200u);
    EXPECT_EQ(le::u8(p + 12), 1);
    EXPECT_EQ(le::u8(p + 13), 2);
    const uint32_t compressed = le::u32(p + 14);
    // The encrypted length is always the compressed length plus 64.
    EXPECT_EQ(le::u32(p + 18), compressed + 64);
    EXPECT_EQ(le::u32(p + 22), 977u);
    EXPECT_EQ(le::u32(p + 26), 2u);
    // The record checksum at offset 8 covers only the first 4 bytes of the encrypted record.
    EXPECT_EQ(le::u32(p + 8), WeightedChecksum(bytes.mid(30, 4)));
    // The first item follows the 30-byte header and the encrypted record.
    const int item = 30 + int(compressed) + 64;
    EXPECT_EQ(le::cstr(p + item + 4, 32), "Address labels");

    // The service's side gets everything back.
    const UnpackedOrder order = UnpackOrder(bytes, orderKeys().privateKey);
    EXPECT_EQ(EncodeOrderRecord(order.record), EncodeOrderRecord(exampleRecord()));
    ASSERT_EQ(order.products.size(), 2u);
    EXPECT_EQ(order.products[0].design, QByteArray(3000, 'd') + "design one");
    EXPECT_EQ(order.products[0].picture, QByteArray(5000, 'b'));
    EXPECT_EQ(order.products[1].design, "design two");
    EXPECT_TRUE(order.products[1].picture.isEmpty());
    // 600 pieces in the third tier cost 600 x 30000 = 18000000, plus 900000 express and 600 x 2000
    // for Matte.
    EXPECT_EQ(order.products[1].item.total, 18000000 + 900000 + 600 * 2000);

    // Another key does not open the record.
    EXPECT_THROW(UnpackOrder(bytes, serviceKeys().privateKey), OrderFormatError);
    // A bad order key cannot seal a record.
    EXPECT_THROW(SealOrderRecord(exampleRecord(), QByteArray(32, char(0xFF))), OrderFormatError);
}

TEST(OrderPackage, EveryTruncationAndRandomMutationIsRefused)
{
    const QByteArray good = examplePackage();
    const ParsedOrderPackage whole = ParseOrderPackage(good);
    ASSERT_EQ(whole.products.size(), 2u);
    // A package cut between two products cannot be told from one whose
    // second design was left out by the customer's program: it keeps fewer
    // products than it counts. Every other cut is refused.
    const qsizetype firstEnd = good.size() - 104 - whole.products[1].compressedDesign.size();
    for (qsizetype n = 0; n < good.size(); ++n) {
        // The cut right after the record also parses. Both kept cuts still report a count of 2
        // from the header.
        if (n == firstEnd || n == 30 + whole.record.encrypted.size()) {
            const UnpackedOrder order = UnpackOrder(good.left(n), orderKeys().privateKey);
            EXPECT_EQ(order.products.size(), n == firstEnd ? 1u : 0u);
            EXPECT_EQ(order.header.productCount, 2u);
            continue;
        }
        EXPECT_THROW(ParseOrderPackage(good.left(n)), OrderFormatError) << n;
    }
    // The cut just after the record leaves no product at all.
    EXPECT_EQ(ParseOrderPackage(good.left(30 + whole.record.encrypted.size())).products.size(), 0u);

    // Nothing guards the header's product count: a mutation that only raises
    // it reads as a package with products left out. Everything else is refused.
    std::mt19937 rng(5);
    for (int i = 0; i < 3000; ++i) {
        QByteArray bad = good;
        const int changes = 1 + int(rng() % 3);
        bool onlyCount = true;
        for (int k = 0; k < changes; ++k) {
            const qsizetype at = qsizetype(rng() % uint32_t(bad.size()));
            bad[at] = char(bad[at] ^ char(1 + rng() % 255));
            // onlyCount stays true only when every change falls in the count field at 26 to 29.
            onlyCount = onlyCount && at >= 26 && at < 30;
        }
        if (bad == good)
            continue;
        try {
            const UnpackedOrder order = UnpackOrder(bad, orderKeys().privateKey);
            EXPECT_TRUE(onlyCount) << "mutation " << i << " was accepted";
            // A lowered count is refused, because fewer products would be counted than are
            // present. Only a raised count can pass.
            EXPECT_GT(order.header.productCount, 2u);
            // Nothing from byte 30 on may have changed.
            EXPECT_EQ(bad.mid(30), good.mid(30));
        } catch (const OrderFormatError&) {
        }
    }
}

TEST(OrderPackage, ParserRefusesWhatDoesNotFit)
{
    const QByteArray good = examplePackage();
    const auto with32 = [&](int at, uint32_t v) {
        QByteArray b = good;
        le::put32(b.data() + at, v);
        return b;
    };
    const ParsedOrderPackage parsed = ParseOrderPackage(good);
    // The first item starts right after the encrypted record.
    const int item = 30 + parsed.record.encrypted.size();
    // An item whose lengths claim more than is present, with its checksum right.
    QByteArray longDesign = good;
    le::put32(longDesign.data() + item + 88, 0x7FFFFFFF);
    // The checksum is recomputed over the item's 100 field bytes, so the refusal must come from
    // the length check and not from the checksum.
    le::put32(longDesign.data() + item, WeightedChecksum(longDesign.mid(item + 4, 100)));
    QByteArray onlyPicture = good;
    // The picture's length becomes 0 while its compressed length stays non-zero.
    le::put32(onlyPicture.data() + item + 100, 0);
    le::put32(onlyPicture.data() + item, WeightedChecksum(onlyPicture.mid(item + 4, 100)));
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"another magic number", with32(0, 0x00072371)},
        {"another version", with32(4, 201)},
        {"another record size", with32(22, 976)},
        {"a record checksum that does not match", with32(8, parsed.header.recordChecksum + 1)},
        {"encrypted length not compressed + 64", with32(18, parsed.header.encryptedLength + 1)},
        {"an empty record", with32(14, 0)},
        {"a record longer than the file", with32(14, 0xFFFFFF00)},
        {"fewer products counted than present", with32(26, 1)},
        {"a design longer than the file", longDesign},
        {"a picture length without a picture", onlyPicture},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ParseOrderPackage(c.bytes), OrderFormatError) << c.what;
}
