// The order catalogue: the input read as downloaded, from memory and from a
// file, against the fixed public key. An input of a catalogue's exact size
// is also signed anew, so its contents (texts, products, the order key) are
// read whatever the fuzzer did to them.
#include "Ecc.h"
#include "FuzzSupport.h"
#include "OrderKeys.h"
#include "Owizglobal.h"

#include <algorithm>
#include <cstring>

namespace {
void read(const QByteArray& bytes)
{
    try {
        const Catalogue c = ReadCatalogue(bytes, fuzz::orderPublicKey());
        for (const ProductRecord& p : c.products) {
            p.TierCount();
            p.OptionCount();
            for (int option = -1; option < std::max(p.OptionCount(), 0); ++option)
                try {
                    OrderLineTotal(p, std::max(p.minimumQuantity, 0), shipUsaExpress, option);
                } catch (const OrderFormatError&) {
                }
        }
    } catch (const OrderFormatError&) {
    }
}

// The input with its last 64 bytes replaced by its signature under the
// fixed key; empty when it is no catalogue's size.
QByteArray resigned(const QByteArray& bytes)
{
    if (bytes.size() < kCatalogueFixedSize)
        return {};
    uint32_t count = 0;
    std::memcpy(&count, bytes.constData() + kCatalogueHeaderSize - 4, 4);
    if (uint64_t(bytes.size()) != uint64_t(kCatalogueFixedSize) + uint64_t(kProductRecordSize) * count)
        return {};
    const qsizetype body = bytes.size() - kCatalogueSignatureSize;
    const EcSignature s = EcSign(kOrderCurveSet, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(body),
                                 fuzz::orderPrivateKey());
    return bytes.left(body) + StoredOrderKey(s.first) + StoredOrderKey(s.second);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    read(bytes);
    const QByteArray signedAgain = resigned(bytes);
    if (!signedAgain.isEmpty())
        read(signedAgain);
    try {
        ReadCatalogueFile(fuzz::writeScratch(QStringLiteral("owiz.bin"), bytes), fuzz::orderPublicKey());
    } catch (const OrderFormatError&) {
    }
    return 0;
}
