// The order catalogue, as downloaded: its contents (texts, products and
// their prices, the order key) decoded for every input of a catalogue's
// size, whatever the fuzzer did to its signature; and the whole checked
// read from memory and from a file against the fixed public key.
//
// Checking a signature costs two scalar multiplications on the order
// curve, a hundred times the rest of the read under the sanitizers, and
// its outcome does not depend on the contents beyond their digest. So the
// checked reads run for inputs that are no catalogue's size (they fail
// before the signature) and for one input in 16 of the rest, picked by the
// signed body's hash so an input is always treated alike.
#include "FuzzSupport.h"
#include "OrderKeys.h"
#include "Owizglobal.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cstring>

namespace {
void use(const Catalogue& c)
{
    for (const ProductRecord& p : c.products) {
        p.TierCount();
        p.OptionCount();
        for (int option = -1; option < std::max(p.OptionCount(), 0); ++option)
            try {
                OrderLineTotal(p, std::max(p.minimumQuantity, 0), shipUsaExpress, option);
            } catch (const OrderFormatError&) {
            }
    }
}

// Whether the bytes are as long as their product count gives.
bool catalogueSized(const QByteArray& bytes)
{
    if (bytes.size() < kCatalogueHeaderSize)
        return false;
    uint32_t count = 0;
    std::memcpy(&count, bytes.constData() + kCatalogueHeaderSize - 4, 4);
    return uint64_t(bytes.size()) == uint64_t(kCatalogueFixedSize) + uint64_t(kProductRecordSize) * count;
}

// Whether the signature of catalogue-sized bytes is checked: for one
// signed body in 16, by the first byte of its SHA-1 digest (the seeds
// "checked-*" are made to be among them).
bool checkSignature(const QByteArray& bytes)
{
    const QByteArray body = bytes.left(bytes.size() - kCatalogueSignatureSize);
    return uint8_t(QCryptographicHash::hash(body, QCryptographicHash::Sha1)[0]) % 16 == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const bool sized = catalogueSized(bytes);
    if (sized) {
        try {
            use(DecodeCheckedCatalogue(bytes));
        } catch (const OrderFormatError&) {
        }
    }
    if (sized && !checkSignature(bytes))
        return 0;
    try {
        use(ReadCatalogue(bytes, fuzz::orderPublicKey()));
    } catch (const OrderFormatError&) {
    }
    try {
        ReadCatalogueFile(fuzz::writeScratch(QStringLiteral("owiz.bin"), bytes), fuzz::orderPublicKey());
    } catch (const OrderFormatError&) {
    }
    return 0;
}
