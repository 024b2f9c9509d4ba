// What the scanner helper sends, as the source manager reads it: the input
// is the byte stream from the helper's socket, cut into messages by their
// lengths. Each message is offered as the reply with a device list, the
// reply with the options, and the next message of a scan's stream; a scan
// that ends whole is turned into a bitmap as a picture object holds it.
#include "FuzzSupport.h"
#include "Picture.h"
#include "Saneproto.h"
#include "Sanedevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    saneproto::Framer framer;
    framer.append(reinterpret_cast<const char*>(data), size);
    sanedsm::ScanReceiver receiver;
    bool refused = false;
    std::string body;
    while (framer.next(&body)) {
        int32_t status = 0;
        std::vector<saneproto::DeviceWire> devices;
        saneproto::readDevicesReply(body, &status, &devices);
        std::vector<saneproto::OptionWire> options;
        saneproto::readOptionsReply(body, &status, &options);
        if (!refused && !receiver.take(body))
            refused = true;
    }
    if (!refused && receiver.finished() && receiver.status() == SANE_STATUS_GOOD) {
        QString error;
        const QByteArray dib = sanedsm::framesToDib(receiver.frames(), 150, &error);
        if (!dib.isEmpty()) {
            const Graphic g = DibToBitmap(dib);
            g.size();
            g.toImage();
        }
    }
    return 0;
}
