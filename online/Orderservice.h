#pragma once
// The order service's side of the order formats: a catalogue written from a
// readable description and signed, and an order package unpacked (its
// structure checked, the customer's record decrypted and inflated, each
// design file and picture copy inflated). Descriptions are JSON objects; a
// text is a string whose characters are its bytes (U+0000 to U+00FF), money
// is in units of 0.00001 dollar, the order key is 64 hexadecimal digits in
// stored byte order.
//
// A catalogue description:
//   {"minimum_version": 110, "contact_name": "...", "contact_email": "...",
//    "contact_phone1": "...", "contact_phone2": "...", "update_url": "...",
//    "ftp_host": "...", "ftp_folder": "...", "order_key": "64 hex digits",
//    "products": [{"name": "...", "description": "{\\rtf1 ...}",
//                  "minimum_quantity": 100,
//                  "tiers": [{"from": 100, "to": 499, "price": 40000}, ...],
//                  "options": [{"name": "...", "price": 1000000, "flat": 1}, ...],
//                  "shipping": {"standard": 500000, "express": 900000,
//                               "international": 0}}, ...]}
// Every key may be left out (0 or empty); an unknown key, a value of the
// wrong kind, more than eight tiers or options, a tier price of 0 or an
// option without a name is refused with a message naming the key.
#include "Owizglobal.h"

#include <QJsonObject>

QJsonObject CatalogueDescription(const Catalogue& catalogue);
// Throws OrderFormatError for a description that is not well-formed.
Catalogue CatalogueFromDescription(const QJsonObject& description);

// An order record: one key per field, as kOrderRecordFields names them, and
// "CardType".
QJsonObject OrderRecordDescription(const OrderRecord& record);
OrderRecord OrderRecordFromDescription(const QJsonObject& description);

// An order item: "name", "quantity", "shipping", "option", "total",
// "extension", "format", "design_compressed_length", "design_length",
// "picture_compressed_length", "picture_length".
QJsonObject OrderItemDescription(const OrderItem& item);
OrderItem OrderItemFromDescription(const QJsonObject& description);

struct UnpackedProduct {
    OrderItem item;
    QByteArray design;
    QByteArray picture; // empty when the package holds no picture copy
};
struct UnpackedOrder {
    OrderPackageHeader header;
    OrderRecord record;
    std::vector<UnpackedProduct> products; // may be fewer than header.productCount
};
// Checks, decrypts and inflates a whole package; throws OrderFormatError
// for anything that does not fit.
UnpackedOrder UnpackOrder(const QByteArray& package, const BigInteger& privateKey);
