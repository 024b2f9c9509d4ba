#include "Dib.h"

#include "Bytes.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <cstring>
#include <vector>

namespace dib {

namespace {

void fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// One channel described by a bit mask, widened to 8 bits by repeating its
// bits (so a full 5-bit value becomes 255).
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(uint32_t m) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            bits = 32 - std::countl_zero(m) - shift;
        }
    }
    uint32_t get(uint32_t px) const
    {
        if (!bits)
            return 0;
        const uint32_t v = (px & mask) >> shift;
        if (bits >= 8)
            return (v >> (bits - 8)) & 0xFF;
        uint32_t r = 0;
        for (int s = 8 - bits; s > -bits; s -= bits)
            r |= s >= 0 ? (v << s) : (v >> -s);
        return r & 0xFF;
    }
};

QImage makeImage(const Header& h, const QVector<QRgb>& table)
{
    QImage::Format f;
    if (h.bitCount <= 8)
        f = QImage::Format_Indexed8;
    else if (h.masks[3])
        f = QImage::Format_ARGB32;
    else
        f = QImage::Format_RGB32;
    QImage img(h.width, h.absHeight(), f);
    if (img.isNull())
        return img;
    if (f == QImage::Format_Indexed8) {
        // Every index a row can hold maps to a colour; entries the table
        // lacks are black.
        QVector<QRgb> ct = table;
        const int full = 1 << h.bitCount;
        while (ct.size() < full)
            ct.append(qRgb(0, 0, 0));
        img.setColorTable(ct);
        img.fill(0);
    }
    if (h.xPelsPerMeter > 0)
        img.setDotsPerMeterX(h.xPelsPerMeter);
    if (h.yPelsPerMeter > 0)
        img.setDotsPerMeterY(h.yPelsPerMeter);
    return img;
}

// The image row that holds DIB row `r` (counted in stored order).
int imageRow(const Header& h, int r) { return h.topDown() ? r : h.absHeight() - 1 - r; }

bool decodeRows(const Header& h, const char* bits, qint64 n, QImage& img, QString* error)
{
    const qint64 stride = h.stride();
    const int H = h.absHeight();
    if (stride * H > n) {
        fail(error, QStringLiteral("The bitmap's pixel data is truncated."));
        return false;
    }
    const int W = h.width;
    uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
    if (h.compression == BI_RGB) {
        if (h.bitCount == 16) {
            masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F; masks[3] = 0;
        } else if (h.bitCount == 32) {
            masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF; masks[3] = 0;
        }
    }
    const Channel cr(masks[0]), cg(masks[1]), cb(masks[2]), ca(masks[3]);
    for (int r = 0; r < H; ++r) {
        const auto* src = reinterpret_cast<const uchar*>(bits + stride * r);
        uchar* dst = img.scanLine(imageRow(h, r));
        switch (h.bitCount) {
        case 1:
            for (int x = 0; x < W; ++x)
                dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
            break;
        case 4:
            for (int x = 0; x < W; ++x)
                dst[x] = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
            break;
        case 8:
            std::memcpy(dst, src, size_t(W));
            break;
        case 24: {
            auto* out = reinterpret_cast<QRgb*>(dst);
            for (int x = 0; x < W; ++x)
                out[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
            break;
        }
        case 16:
        case 32: {
            auto* out = reinterpret_cast<QRgb*>(dst);
            const int bpp = h.bitCount / 8;
            for (int x = 0; x < W; ++x) {
                const uchar* p = src + bpp * x;
                const uint32_t px = bpp == 2 ? uint32_t(p[0] | (p[1] << 8))
                                             : uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24));
                out[x] = qRgba(int(cr.get(px)), int(cg.get(px)), int(cb.get(px)),
                               masks[3] ? int(ca.get(px)) : 255);
            }
            break;
        }
        default:
            break;
        }
    }
    return true;
}

// Run-length encoded rows (8 or 4 bits per pixel), bottom-up. Pixels the
// stream skips keep index 0; runs past the row's end are clipped.
bool decodeRle(const Header& h, const char* bits, qint64 n, QImage& img, QString* error)
{
    const bool four = h.compression == BI_RLE4;
    const int W = h.width;
    const int H = h.absHeight();
    ByteReader in(bits, n);
    int x = 0;
    int r = 0; // stored row
    auto put = [&](int index) {
        if (x < W && r < H)
            img.scanLine(imageRow(h, r))[x] = uchar(index);
        ++x;
    };
    while (r < H) {
        const uint8_t count = in.u8();
        const uint8_t value = in.u8();
        if (!in.ok())
            break; // a stream that ends without its end marker keeps what it drew
        if (count > 0) {
            for (int i = 0; i < count && x < W; ++i)
                put(four ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++r;
            break;
        case 1: // end of bitmap
            return true;
        case 2: { // delta
            const uint8_t dx = in.u8();
            const uint8_t dy = in.u8();
            if (!in.ok()) {
                fail(error, QStringLiteral("The bitmap's compressed data is truncated."));
                return false;
            }
            x += dx;
            r += dy;
            break;
        }
        default: { // absolute run of `value` pixels, padded to a 16-bit boundary
            const int pixels = value;
            const int bytes = four ? (pixels + 1) / 2 : pixels;
            const char* p = in.peek(bytes + (bytes & 1));
            if (!p) {
                fail(error, QStringLiteral("The bitmap's compressed data is truncated."));
                return false;
            }
            for (int i = 0; i < pixels; ++i) {
                const uint8_t b = uint8_t(p[four ? i / 2 : i]);
                put(four ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
            }
            in.skip(bytes + (bytes & 1));
            break;
        }
        }
    }
    return true;
}

} // namespace

int Header::defaultTableSize(int bitCount)
{
    return bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
}

bool parseHeader(const char* info, qint64 n, Header& h, QString* error)
{
    h = Header();
    if (n < 4) {
        fail(error, QStringLiteral("The bitmap header is truncated."));
        return false;
    }
    h.headerSize = le::u32(info);
    if (h.headerSize == kCoreHeaderSize) {
        if (n < kCoreHeaderSize) {
            fail(error, QStringLiteral("The bitmap header is truncated."));
            return false;
        }
        h.core = true;
        h.width = le::u16(info + 4);
        h.height = le::u16(info + 6);
        h.planes = le::u16(info + 8);
        h.bitCount = le::u16(info + 10);
    } else if (h.headerSize >= kInfoHeaderSize && h.headerSize <= 1024) {
        if (n < h.headerSize) {
            fail(error, QStringLiteral("The bitmap header is truncated."));
            return false;
        }
        h.width = le::i32(info + 4);
        h.height = le::i32(info + 8);
        h.planes = le::u16(info + 12);
        h.bitCount = le::u16(info + 14);
        h.compression = le::u32(info + 16);
        h.sizeImage = le::u32(info + 20);
        h.xPelsPerMeter = le::i32(info + 24);
        h.yPelsPerMeter = le::i32(info + 28);
        h.clrUsed = le::u32(info + 32);
        h.clrImportant = le::u32(info + 36);
    } else {
        fail(error, QStringLiteral("The picture is not a device-independent bitmap (header size %1).")
                        .arg(h.headerSize));
        return false;
    }

    switch (h.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default:
        fail(error, QStringLiteral("Bitmaps of %1 bits per pixel are not supported.").arg(h.bitCount));
        return false;
    }
    const bool okCompression =
        h.compression == BI_RGB
        || (h.compression == BI_RLE8 && h.bitCount == 8)
        || (h.compression == BI_RLE4 && h.bitCount == 4)
        || ((h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS)
            && (h.bitCount == 16 || h.bitCount == 32));
    if (!okCompression) {
        fail(error, QStringLiteral("The bitmap's compression (%1) is not supported.").arg(h.compression));
        return false;
    }
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN || h.width > kMaxSide
        || h.absHeight() > kMaxSide || qint64(h.width) * h.absHeight() > kMaxPixels) {
        fail(error, QStringLiteral("The bitmap's size (%1 x %2) is not valid.").arg(h.width).arg(h.height));
        return false;
    }
    if (h.topDown() && (h.compression == BI_RLE8 || h.compression == BI_RLE4)) {
        fail(error, QStringLiteral("A compressed bitmap cannot be stored top-down."));
        return false;
    }

    // Colour masks: inside a header of 52 bytes or more, else after it.
    if (h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS) {
        const int count = h.compression == BI_ALPHABITFIELDS ? 4 : 3;
        if (h.headerSize >= kInfoHeaderSize + 12) {
            for (int i = 0; i < 3; ++i)
                h.masks[i] = le::u32(info + 40 + 4 * i);
            if (h.headerSize >= kInfoHeaderSize + 16)
                h.masks[3] = le::u32(info + 52);
        } else {
            h.maskBytes = 4 * count;
            if (n < h.headerSize + h.maskBytes) {
                fail(error, QStringLiteral("The bitmap's colour masks are truncated."));
                return false;
            }
            for (int i = 0; i < count; ++i)
                h.masks[i] = le::u32(info + h.headerSize + 4 * i);
        }
        if (!h.masks[0] && !h.masks[1] && !h.masks[2]) {
            fail(error, QStringLiteral("The bitmap's colour masks are empty."));
            return false;
        }
    } else if (h.headerSize >= kInfoHeaderSize + 16 && h.bitCount == 32 && h.compression == BI_RGB) {
        // A larger header may name an alpha mask for 32-bit pixels.
        const uint32_t a = le::u32(info + 52);
        if (a == 0xFF000000u)
            h.masks[3] = a;
    }

    // The colour table: the used-colours count when set, else the full
    // table for the depth; deeper pixels may still carry a stored table.
    if (h.core)
        h.tableEntries = Header::defaultTableSize(h.bitCount);
    else if (h.clrUsed)
        h.tableEntries = h.clrUsed;
    else
        h.tableEntries = Header::defaultTableSize(h.bitCount);
    h.tableOffset = qint64(h.headerSize) + h.maskBytes;
    h.bitsOffset = h.tableOffset + h.tableEntries * h.entrySize();
    if (h.bitsOffset > n) {
        fail(error, QStringLiteral("The bitmap's colour table is truncated."));
        return false;
    }
    return true;
}

QVector<QRgb> colorTable(const char* info, const Header& h)
{
    QVector<QRgb> t;
    if (h.bitCount > 8)
        return t;
    const qint64 count = std::min<qint64>(h.tableEntries, 256);
    t.reserve(int(count));
    for (qint64 i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const uchar*>(info + h.tableOffset + i * h.entrySize());
        t.append(qRgb(p[2], p[1], p[0]));
    }
    return t;
}

QImage toImage(const char* info, qint64 infoSize, const char* bits, qint64 bitsSize, QString* error)
{
    Header h;
    if (!info || !parseHeader(info, infoSize, h, error))
        return QImage();
    QImage img = makeImage(h, colorTable(info, h));
    if (img.isNull()) {
        fail(error, QStringLiteral("Not enough memory for the bitmap."));
        return img;
    }
    if (!bits)
        bitsSize = 0;
    const bool ok = (h.compression == BI_RLE8 || h.compression == BI_RLE4)
        ? decodeRle(h, bits, bitsSize, img, error)
        : decodeRows(h, bits, bitsSize, img, error);
    return ok ? img : QImage();
}

QImage toImage(const QByteArray& packed, QString* error)
{
    Header h;
    if (!parseHeader(packed.constData(), packed.size(), h, error))
        return QImage();
    return toImage(packed.constData(), h.bitsOffset, packed.constData() + h.bitsOffset,
                   packed.size() - h.bitsOffset, error);
}

QByteArray fromImage(const QImage& source)
{
    if (source.isNull())
        return {};
    QImage img = source;
    int bits;
    QVector<QRgb> table;
    switch (img.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        img = img.convertToFormat(QImage::Format_Indexed8);
        table = img.colorTable();
        bits = table.size() <= 2 ? 1 : table.size() <= 16 ? 4 : 8;
        break;
    case QImage::Format_Grayscale8:
        img = img.convertToFormat(QImage::Format_Indexed8,
                                  [] { QVector<QRgb> g; for (int i = 0; i < 256; ++i) g.append(qRgb(i, i, i)); return g; }());
        table = img.colorTable();
        bits = 8;
        break;
    default:
        if (img.hasAlphaChannel()) {
            QImage flat(img.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < img.height(); ++y) {
                const auto* s = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
                auto* d = reinterpret_cast<QRgb*>(flat.scanLine(y));
                for (int x = 0; x < img.width(); ++x) {
                    const int a = qAlpha(s[x]);
                    auto mix = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
                    d[x] = qRgb(mix(qRed(s[x])), mix(qGreen(s[x])), mix(qBlue(s[x])));
                }
            }
            img = flat;
        } else {
            img = img.convertToFormat(QImage::Format_RGB32);
        }
        bits = 24;
        break;
    }

    Header h;
    h.width = img.width();
    h.height = img.height();
    h.bitCount = uint16_t(bits);
    const qint64 stride = h.stride();
    const int used = bits <= 8 ? int(table.size()) : 0;
    const int entries = bits <= 8 ? (used < (1 << bits) ? used : (1 << bits)) : 0;
    const qint64 bitsOffset = kInfoHeaderSize + qint64(entries) * 4;
    QByteArray out(bitsOffset + stride * h.height, '\0');
    char* p = out.data();
    le::put32(p, kInfoHeaderSize);
    le::putI32(p + 4, h.width);
    le::putI32(p + 8, h.height);
    le::put16(p + 12, 1);
    le::put16(p + 14, uint16_t(bits));
    le::put32(p + 16, BI_RGB);
    le::put32(p + 20, uint32_t(stride * h.height));
    le::putI32(p + 24, img.dotsPerMeterX());
    le::putI32(p + 28, img.dotsPerMeterY());
    le::put32(p + 32, uint32_t(entries < (1 << bits) && bits <= 8 ? entries : 0));
    le::put32(p + 36, 0);
    for (int i = 0; i < entries; ++i) {
        char* e = p + kInfoHeaderSize + 4 * i;
        e[0] = char(qBlue(table[i]));
        e[1] = char(qGreen(table[i]));
        e[2] = char(qRed(table[i]));
        e[3] = 0;
    }
    for (int y = 0; y < h.height; ++y) {
        auto* dst = reinterpret_cast<uchar*>(p + bitsOffset + stride * (h.height - 1 - y));
        const uchar* src = img.constScanLine(y);
        switch (bits) {
        case 1:
            for (int x = 0; x < h.width; ++x)
                if (src[x] & 1)
                    dst[x >> 3] |= uchar(0x80 >> (x & 7));
            break;
        case 4:
            for (int x = 0; x < h.width; ++x)
                dst[x >> 1] |= uchar((x & 1) ? (src[x] & 0x0F) : (src[x] << 4));
            break;
        case 8:
            std::memcpy(dst, src, size_t(h.width));
            break;
        default: {
            const auto* s = reinterpret_cast<const QRgb*>(src);
            for (int x = 0; x < h.width; ++x) {
                dst[3 * x] = uchar(qBlue(s[x]));
                dst[3 * x + 1] = uchar(qGreen(s[x]));
                dst[3 * x + 2] = uchar(qRed(s[x]));
            }
            break;
        }
        }
    }
    return out;
}

QByteArray toBmpFile(const QByteArray& packed)
{
    Header h;
    if (!parseHeader(packed.constData(), packed.size(), h))
        return {};
    QByteArray out(kFileHeaderSize, '\0');
    char* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    le::put32(p + 2, uint32_t(kFileHeaderSize + packed.size()));
    le::put32(p + 10, uint32_t(kFileHeaderSize + h.bitsOffset));
    out.append(packed);
    return out;
}

QByteArray fromBmpFile(const QByteArray& file, QString* error)
{
    if (file.size() < kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M') {
        fail(error, QStringLiteral("The picture is not a bitmap file."));
        return {};
    }
    QByteArray packed = file.mid(kFileHeaderSize);
    Header h;
    if (!parseHeader(packed.constData(), packed.size(), h, error))
        return {};
    // The stored pixel offset wins when it points past the colour table and
    // inside the file; 0 (or anything unusable) means right after the table.
    const qint64 offBits = le::u32(file.constData() + 10);
    if (offBits > kFileHeaderSize + h.bitsOffset && offBits < file.size())
        packed = packed.left(h.bitsOffset) + file.mid(offBits);
    return packed;
}

QImage bmpFileToImage(const QByteArray& file, QString* error)
{
    const QByteArray packed = fromBmpFile(file, error);
    return packed.isEmpty() ? QImage() : toImage(packed, error);
}

namespace {

// One colour of a picture and how many of its pixels have it.
struct Tally {
    QRgb colour;
    uint32_t count;
};

int channel(QRgb c, int k) { return k == 0 ? qRed(c) : k == 1 ? qGreen(c) : qBlue(c); }

// A set of 24-bit colours: one bit for each colour, and one bit for each
// word of those that holds any, so that going through the set takes as
// long as the set is, not the whole colour space. Its memory comes zeroed
// from the system, page by page as it is touched.
class ColourSet {
public:
    static constexpr size_t kWords = size_t(1) << 18;

    ColourSet() : m_bits(static_cast<uint64_t*>(std::calloc(kWords, sizeof(uint64_t)))), m_used(kWords / 64)
    {
        if (!m_bits)
            throw std::bad_alloc();
    }
    bool contains(QRgb c) const { return m_bits[(c & 0xFFFFFF) >> 6] & bit(c); }
    void insert(QRgb c)
    {
        c &= 0xFFFFFF;
        m_bits[c >> 6] |= bit(c);
        m_used[c >> 12] |= uint64_t(1) << ((c >> 6) & 63);
    }
    // The word of the colour's bit.
    uint64_t word(QRgb c) const { return m_bits[(c & 0xFFFFFF) >> 6]; }
    // Calls f(first colour of the word, word) for each word that holds a
    // colour, in ascending order.
    template <typename F>
    void forEachWord(F f) const
    {
        for (size_t i = 0; i < m_used.size(); ++i)
            for (uint64_t used = m_used[i]; used; used &= used - 1) {
                const size_t w = i * 64 + size_t(std::countr_zero(used));
                f(QRgb(w * 64), m_bits[w]);
            }
    }
    // The bit of the colour within its word.
    static uint64_t bit(QRgb c) { return uint64_t(1) << (c & 63); }

private:
    struct Free {
        void operator()(uint64_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint64_t[], Free> m_bits;
    std::vector<uint64_t> m_used;
};

// The place of a colour among the colours of a set, in ascending order.
class ColourRank {
public:
    explicit ColourRank(const ColourSet& set) : m_set(set), m_before(new uint32_t[ColourSet::kWords])
    {
        uint32_t n = 0;
        set.forEachWord([this, &n](QRgb first, uint64_t word) {
            m_before[first >> 6] = n;
            n += uint32_t(std::popcount(word));
        });
    }
    // Only for a colour of the set.
    size_t operator()(QRgb c) const
    {
        c &= 0xFFFFFF;
        return m_before[c >> 6] + size_t(std::popcount(m_set.word(c) & (ColourSet::bit(c) - 1)));
    }

private:
    const ColourSet& m_set;
    std::unique_ptr<uint32_t[]> m_before; // by word; set for the words that hold a colour
};

// The colours of a picture with their counts, at most `exact` of them
// exactly; a picture of more colours is tallied in bins of 4 x 4 x 4
// neighbouring colours, each bin standing for its pixels' mean colour.
std::vector<Tally> tallyColours(const QImage& rgb, size_t exact)
{
    const int w = rgb.width(), h = rgb.height();
    const auto pixel = [&rgb](int x, int y) { return reinterpret_cast<const QRgb*>(rgb.constScanLine(y))[x] & 0xFFFFFF; };
    // Which colours the picture has.
    ColourSet seen;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            seen.insert(pixel(x, y));
    size_t distinct = 0;
    seen.forEachWord([&distinct](QRgb, uint64_t word) { distinct += size_t(std::popcount(word)); });
    std::vector<Tally> tallies;
    if (distinct <= exact) {
        tallies.reserve(distinct);
        seen.forEachWord([&tallies](QRgb first, uint64_t word) {
            for (; word; word &= word - 1)
                tallies.push_back({(first + QRgb(std::countr_zero(word))) | 0xFF000000u, 0});
        });
        const ColourRank rank(seen);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                tallies[rank(pixel(x, y))].count++;
        return tallies;
    }
    struct Bin {
        uint32_t count = 0;
        uint64_t sum[3] = {0, 0, 0};
    };
    std::vector<Bin> bins(size_t(1) << 18);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = pixel(x, y);
            Bin& b = bins[size_t(qRed(c) >> 2) << 12 | size_t(qGreen(c) >> 2) << 6 | size_t(qBlue(c) >> 2)];
            ++b.count;
            b.sum[0] += uint64_t(qRed(c));
            b.sum[1] += uint64_t(qGreen(c));
            b.sum[2] += uint64_t(qBlue(c));
        }
    for (const Bin& b : bins) {
        if (b.count == 0)
            continue;
        const auto mean = [&b](int k) { return int((b.sum[k] + b.count / 2) / b.count); };
        tallies.push_back({qRgb(mean(0), mean(1), mean(2)), b.count});
    }
    return tallies;
}

// A box of colours: a range of the tallies, with what splitting needs.
struct ColourBox {
    size_t begin, end;
    double count = 0;
    double sum[3] = {0, 0, 0};
    double error = 0; // sum of squared distances from the mean

    void measure(const std::vector<Tally>& t)
    {
        double squares = 0;
        for (size_t i = begin; i < end; ++i) {
            const double w = t[i].count;
            count += w;
            for (int k = 0; k < 3; ++k) {
                const double v = channel(t[i].colour, k);
                sum[k] += w * v;
                squares += w * v * v;
            }
        }
        error = squares - (sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]) / count;
    }
    QRgb mean() const
    {
        const auto c = [this](int k) { return std::clamp(int(std::lround(sum[k] / count)), 0, 255); };
        return qRgb(c(0), c(1), c(2));
    }
};

// Splits a box of more than one colour in two along the channel of the
// widest spread, where the two halves' squared error is smallest. The
// tallies of the box are reordered; returns the two halves.
std::pair<ColourBox, ColourBox> splitBox(std::vector<Tally>& t, const ColourBox& box)
{
    int axis = 0;
    double spread = -1;
    for (int k = 0; k < 3; ++k) {
        double squares = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            const double v = channel(t[i].colour, k);
            squares += t[i].count * v * v;
        }
        const double variance = squares - box.sum[k] * box.sum[k] / box.count;
        if (variance > spread) {
            spread = variance;
            axis = k;
        }
    }
    // Along that channel: the pixels, sums and squares of each value.
    double count[256] = {}, sums[256][3] = {}, squares[256] = {};
    for (size_t i = box.begin; i < box.end; ++i) {
        const int v = channel(t[i].colour, axis);
        const double w = t[i].count;
        count[v] += w;
        for (int k = 0; k < 3; ++k) {
            const double c = channel(t[i].colour, k);
            sums[v][k] += w * c;
            squares[v] += w * c * c;
        }
    }
    const auto sse = [](double n, const double* s, double q) {
        return n > 0 ? q - (s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) / n : 0.0;
    };
    double below = 0, belowSum[3] = {0, 0, 0}, belowSquares = 0, total = 0;
    for (int v = 0; v < 256; ++v)
        total += squares[v];
    int cut = -1;
    double best = 0;
    for (int v = 0; v < 255; ++v) {
        below += count[v];
        for (int k = 0; k < 3; ++k)
            belowSum[k] += sums[v][k];
        belowSquares += squares[v];
        if (count[v] == 0 || below == 0 || below == box.count)
            continue;
        const double aboveSum[3] = {box.sum[0] - belowSum[0], box.sum[1] - belowSum[1], box.sum[2] - belowSum[2]};
        const double e = sse(below, belowSum, belowSquares) + sse(box.count - below, aboveSum, total - belowSquares);
        if (cut < 0 || e < best) {
            cut = v;
            best = e;
        }
    }
    const auto middle = std::partition(t.begin() + qsizetype(box.begin), t.begin() + qsizetype(box.end),
                                       [axis, cut](const Tally& x) { return channel(x.colour, axis) <= cut; });
    ColourBox low{box.begin, size_t(middle - t.begin())}, high{size_t(middle - t.begin()), box.end};
    low.measure(t);
    high.measure(t);
    return {low, high};
}

// Up to `size` colours chosen for the tallied colours: the colour space
// they fill is split, box by box, where the error is largest, and each box
// gives its mean colour.
QVector<QRgb> choosePalette(std::vector<Tally>& tallies, int size)
{
    std::vector<ColourBox> boxes{{0, tallies.size()}};
    boxes.front().measure(tallies);
    while (int(boxes.size()) < size) {
        size_t worst = boxes.size();
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].end - boxes[i].begin > 1 && (worst == boxes.size() || boxes[i].error > boxes[worst].error))
                worst = i;
        }
        if (worst == boxes.size() || boxes[worst].error <= 0)
            break;
        auto [low, high] = splitBox(tallies, boxes[worst]);
        boxes[worst] = low;
        boxes.push_back(high);
    }
    QVector<QRgb> palette;
    for (const ColourBox& b : boxes)
        palette.append(b.mean());
    return palette;
}

// The palette entry nearest to a colour. The colour space is cut into
// cubes of 16 x 16 x 16; the entries that can be nearest to some colour of a
// cube (those no farther from the cube than the farthest corner of the
// entry nearest to it) are listed when a colour of the cube is first asked.
class NearestColour {
public:
    explicit NearestColour(const QVector<QRgb>& palette)
        : m_palette(palette.cbegin(), palette.cend()), m_cubes(4096), m_answer(new uint8_t[size_t(1) << 24])
    {
    }

    // Each colour is looked up once: dithered pixels ask for the same
    // colours again and again.
    int operator()(int r, int g, int b)
    {
        const uint32_t c = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        if (!m_known.contains(c)) {
            m_answer[c] = uint8_t(search(r, g, b));
            m_known.insert(c);
        }
        return m_answer[c];
    }

private:
    int search(int r, int g, int b)
    {
        const int cube = (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
        std::vector<uint8_t>& candidates = m_cubes[size_t(cube)];
        if (candidates.empty())
            candidates = candidatesOf(r & ~15, g & ~15, b & ~15);
        int best = candidates.front(), bestDistance = INT_MAX;
        for (const uint8_t i : candidates) {
            const QRgb c = m_palette[i];
            const int dr = qRed(c) - r, dg = qGreen(c) - g, db = qBlue(c) - b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        return best;
    }

    std::vector<uint8_t> candidatesOf(int r0, int g0, int b0) const
    {
        const auto nearest = [](int v, int lo) { return v < lo ? lo - v : v > lo + 15 ? v - lo - 15 : 0; };
        const auto farthest = [](int v, int lo) { return std::max(std::abs(v - lo), std::abs(v - lo - 15)); };
        std::vector<int> near(size_t(m_palette.size()));
        int reach = INT_MAX;
        for (size_t i = 0; i < m_palette.size(); ++i) {
            const QRgb c = m_palette[i];
            const int nr = nearest(qRed(c), r0), ng = nearest(qGreen(c), g0), nb = nearest(qBlue(c), b0);
            const int fr = farthest(qRed(c), r0), fg = farthest(qGreen(c), g0), fb = farthest(qBlue(c), b0);
            near[size_t(i)] = nr * nr + ng * ng + nb * nb;
            reach = std::min(reach, fr * fr + fg * fg + fb * fb);
        }
        std::vector<uint8_t> out;
        for (size_t i = 0; i < m_palette.size(); ++i)
            if (near[size_t(i)] <= reach)
                out.push_back(uint8_t(i));
        return out;
    }

    const std::vector<QRgb> m_palette;
    std::vector<std::vector<uint8_t>> m_cubes;
    ColourSet m_known;                       // the colours answered
    std::unique_ptr<uint8_t[]> m_answer;     // the answers, by colour
};

} // namespace

QImage reduceColours(const QImage& image)
{
    if (image.isNull() || image.depth() <= 8)
        return image;
    // A picture with transparency is laid over white first, as it prints on paper.
    const QImage rgb = (image.hasAlphaChannel() ? toImage(fromImage(image)) : image).convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return QImage();
    std::vector<Tally> tallies = tallyColours(rgb, 65536);
    QImage out(rgb.size(), QImage::Format_Indexed8);
    if (out.isNull())
        return QImage();
    const int w = rgb.width(), h = rgb.height();
    if (tallies.size() <= 256) {
        // Few enough colours: each keeps its own entry.
        QVector<QRgb> palette;
        for (const Tally& t : tallies)
            palette.append(t.colour);
        out.setColorTable(palette);
        for (int y = 0; y < h; ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            uchar* line = out.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const auto it = std::lower_bound(tallies.begin(), tallies.end(), in[x] | 0xFF000000u,
                                                 [](const Tally& t, QRgb c) { return t.colour < c; });
                line[x] = uchar(it - tallies.begin());
            }
        }
        return out;
    }

    // Up to 256 colours chosen for the picture; each pixel takes the nearest
    // and passes its error on to the pixels after and below it
    // (Floyd-Steinberg), row by row in alternating directions.
    const QVector<QRgb> palette = choosePalette(tallies, 256);
    out.setColorTable(palette);
    NearestColour nearest(palette);
    std::vector<float> thisRow(size_t(w + 2) * 3), nextRow(size_t(w + 2) * 3);
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* line = out.scanLine(y);
        const bool forward = y % 2 == 0;
        const int step = forward ? 1 : -1;
        std::fill(nextRow.begin(), nextRow.end(), 0.0f);
        for (int i = 0; i < w; ++i) {
            const int x = forward ? i : w - 1 - i;
            float* e = &thisRow[size_t(x + 1) * 3];
            int want[3];
            for (int k = 0; k < 3; ++k)
                want[k] = int(std::clamp(float(channel(in[x], k)) + e[k], 0.0f, 255.0f) + 0.5f);
            const int index = nearest(want[0], want[1], want[2]);
            line[x] = uchar(index);
            for (int k = 0; k < 3; ++k) {
                const float error = float(want[k] - channel(palette[index], k));
                thisRow[size_t(x + 1 + step) * 3 + k] += error * 7 / 16;
                nextRow[size_t(x + 1 - step) * 3 + k] += error * 3 / 16;
                nextRow[size_t(x + 1) * 3 + k] += error * 5 / 16;
                nextRow[size_t(x + 1 + step) * 3 + k] += error * 1 / 16;
            }
        }
        thisRow.swap(nextRow);
    }
    return out;
}

} // namespace dib
