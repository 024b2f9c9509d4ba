// Scanned frames turned into a bitmap, as the scanning source manager does
// with what a SANE device delivers, then into the bitmap a picture object
// holds. The input: a count of frames (1 to 3), then for each frame its
// parameters (format, last-frame flag, depth, pixels and bytes per line,
// lines; little-endian 16-bit numbers, lines signed) and the length of its
// data (16 bits), then the frames' data one after another.
#include "FuzzSupport.h"
#include "Picture.h"
#include "Sanedevice.h"

#include <QtEndian>

namespace {
struct Reader {
    const QByteArray& b;
    qsizetype at = 0;
    int u8() { return at < b.size() ? uint8_t(b[at++]) : 0; }
    int u16()
    {
        const int lo = u8();
        return lo | (u8() << 8);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    Reader r{input};
    const int count = 1 + r.u8() % 3;
    QVector<sanedsm::Frame> frames(count);
    QVector<int> lengths;
    for (sanedsm::Frame& f : frames) {
        f.params.format = SANE_Frame(r.u8() % 5);
        f.params.last_frame = r.u8() & 1;
        f.params.depth = r.u8();
        f.params.pixels_per_line = r.u16();
        f.params.bytes_per_line = r.u16();
        f.params.lines = int16_t(r.u16());
        lengths << r.u16();
    }
    for (int i = 0; i < count; ++i) {
        frames[i].data = input.mid(r.at, lengths[i]);
        r.at += frames[i].data.size();
    }
    QString error;
    const QByteArray dib = sanedsm::framesToDib(frames, 150, &error);
    if (!dib.isEmpty()) {
        const Graphic g = DibToBitmap(dib);
        g.size();
        g.toImage();
    }
    return 0;
}
