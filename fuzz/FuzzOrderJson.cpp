// The order service tool's JSON descriptions: a catalogue description read
// as the tool reads it before signing, written in the catalogue's binary
// form and read back as the order wizard reads a catalogue's contents; the
// same object also read as an order record and an order item description
// and written in their binary forms. What the tool writes from a
// description it accepted, the program reads.
#include "FuzzSupport.h"
#include "Orderservice.h"

#include <QJsonDocument>
#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void fail(const char* what, const OrderFormatError& e)
{
    std::fprintf(stderr, "fuzz: %s: %s\n", what, e.what());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(fuzz::bytes(data, size));
    if (!doc.isObject())
        return 0;
    const QJsonObject o = doc.object();

    Catalogue c;
    bool described = false;
    try {
        c = CatalogueFromDescription(o);
        described = true;
    } catch (const OrderFormatError&) {
    }
    if (described) {
        QByteArray body;
        try {
            body = EncodeCatalogueBody(c);
        } catch (const OrderFormatError&) {
        }
        if (!body.isEmpty()) {
            try {
                DecodeCatalogueHeader(body.constData());
                for (size_t i = 0; i < c.products.size(); ++i)
                    DecodeProductRecord(body.constData() + kCatalogueHeaderSize + kOrderKeySize
                                        + size_t(kProductRecordSize) * i);
            } catch (const OrderFormatError& e) {
                fail("the program refuses a catalogue the tool wrote", e);
            }
        }
        CatalogueDescription(c);
    }

    try {
        const OrderRecord r = OrderRecordFromDescription(o);
        const QByteArray bytes = EncodeOrderRecord(r);
        OrderRecordDescription(DecodeOrderRecord(bytes));
    } catch (const OrderFormatError&) {
    }
    try {
        const OrderItem item = OrderItemFromDescription(o);
        const QByteArray bytes = EncodeOrderItem(item);
        OrderItemDescription(DecodeOrderItem(bytes.constData(), size_t(bytes.size())));
    } catch (const OrderFormatError&) {
    }
    return 0;
}
