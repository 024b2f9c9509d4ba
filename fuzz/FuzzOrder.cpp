// The order package, as the order service unpacks it: its structure
// checked, the customer's record decrypted with the fixed private key and
// inflated, each design file and picture copy inflated.
#include "FuzzSupport.h"
#include "OrderKeys.h"
#include "Orderservice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    try {
        const UnpackedOrder order = UnpackOrder(bytes, fuzz::orderPrivateKey());
        OrderRecordDescription(order.record);
        for (const UnpackedProduct& p : order.products)
            OrderItemDescription(p.item);
    } catch (const OrderFormatError&) {
    }
    return 0;
}
