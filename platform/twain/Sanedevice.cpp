// The SANE device behind a scanning source: options, pixel types, scanning,
// all through the scanner helper.
#include "Sanedevice.h"

#include "Dib.h"

#include <QtEndian>
#include <chrono>
#include <cmath>
#include <cstring>

namespace sanedsm {

namespace {

bool sameText(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

bool isLineart(const QString& mode)
{
    return sameText(mode, SANE_VALUE_SCAN_MODE_LINEART) || sameText(mode, SANE_VALUE_SCAN_MODE_HALFTONE)
           || sameText(mode, "Binary") || sameText(mode, "Black & White");
}

bool isGray(const QString& mode)
{
    return sameText(mode, SANE_VALUE_SCAN_MODE_GRAY) || sameText(mode, "Grey") || sameText(mode, "Grayscale");
}

bool isColor(const QString& mode)
{
    return sameText(mode, SANE_VALUE_SCAN_MODE_COLOR) || sameText(mode, "Colour") || sameText(mode, "RGB");
}

void put16(QByteArray& b, int at, uint16_t v) { qToLittleEndian(v, b.data() + at); }
void put32(QByteArray& b, int at, uint32_t v) { qToLittleEndian(v, b.data() + at); }

// Builds a 40-byte bitmap info header followed by `tableEntries` zeroed 4-byte colour-table slots,
// all little-endian. A positive height marks the rows as bottom-up, and compression 0 means
// uncompressed. The caller appends the pixel rows.
QByteArray dibHeader(int width, int height, int bitCount, int tableEntries, double dpi)
{
    // Rows are padded to whole 32-bit words, and the product is taken in 64 bits so it cannot
    // overflow int. Width 100 at 24 bits gives (2400+31)/32 = 75 words, or 300 bytes; at 1 bit it
    // gives 4 words, or 16 bytes.
    qint64 stride = ((qint64(bitCount) * width + 31) / 32) * 4;
    QByteArray b(40 + tableEntries * 4, '\0');
    put32(b, 0, 40);
    put32(b, 4, uint32_t(width));
    put32(b, 8, uint32_t(height));
    put16(b, 12, 1);
    put16(b, 14, uint16_t(bitCount));
    put32(b, 16, 0);
    put32(b, 20, uint32_t(stride * height));
    // Dots per inch become pixels per metre: 300 dpi × 10000 / 254 = 11811.02, which rounds to
    // 11811. A resolution of 0 gives 0.
    int32_t ppm = int32_t(std::lround(dpi * 10000.0 / 254.0));
    put32(b, 24, uint32_t(ppm));
    put32(b, 28, uint32_t(ppm));
    put32(b, 32, uint32_t(tableEntries));
    return b;
}

// Sample `index` of a row of 8 or 16-bit samples, as 8 bits.
inline uint8_t sample8(const char* row, int depth, qint64 index)
{
    // 8-bit samples are read directly. 16-bit samples are copied out in host byte order through
    // memcpy, which needs no alignment, and only the high byte is kept: 0x1234 becomes 0x12.
    if (depth == 8)
        return uint8_t(row[index]);
    uint16_t v;
    std::memcpy(&v, row + index * 2, 2);
    return uint8_t(v >> 8);
}

inline uint8_t sample1(const char* row, qint64 index)
{
    // Bits are packed most significant first, so pixel 10 is bit 5 of byte 1. A set bit is black
    // and maps to 0; a clear bit maps to 255.
    return (uint8_t(row[index >> 3]) >> (7 - (index & 7))) & 1 ? 0 : 255; // 1 is black
}

} // namespace

// Checks every frame against the first frame's geometry and settles one line count for all frames.
// It then builds one of four layouts: three-pass colour, 1-bit grey, 8- or 16-bit grey, or one
// interleaved RGB frame. Every failure returns an empty array and sets the text through `fail`.
QByteArray framesToDib(const QVector<Frame>& frames, double dpi, QString* error)
{
    auto fail = [&](const char* text) {
        if (error)
            *error = QString::fromLatin1(text);
        return QByteArray();
    };
    if (frames.isEmpty())
        return fail("The scanner delivered no image.");
    const SANE_Parameters& p0 = frames[0].params;
    int width = p0.pixels_per_line;
    int depth = p0.depth;
    qint64 bpl = p0.bytes_per_line;
    if (width <= 0 || width > dib::kMaxSide || bpl <= 0 || (depth != 1 && depth != 8 && depth != 16))
        return fail("The scanner delivered an image this program cannot read.");
    bool threePass = p0.format == SANE_FRAME_RED || p0.format == SANE_FRAME_GREEN || p0.format == SANE_FRAME_BLUE;
    int channels = p0.format == SANE_FRAME_RGB ? 3 : 1;
    // The announced line length must hold the pixels. Width 100 in 8-bit RGB needs 2400 bits, so
    // bytes_per_line must be at least 300.
    if (qint64(width) * channels * depth > bpl * 8)
        return fail("The scanner delivered an image this program cannot read.");

    // Lines: as announced, or as many as the data holds when unknown.
    qint64 lines = -1;
    // All frames must share width, line length and depth. A frame's usable lines are its announced
    // count capped by the whole lines its data holds: 1000 announced, with 300000 bytes at 600 per
    // line, gives 500. Across frames the smallest count wins.
    for (const Frame& f : frames) {
        if (f.params.pixels_per_line != width || f.params.bytes_per_line != bpl || f.params.depth != depth)
            return fail("The scanner delivered frames that do not match.");
        qint64 have = f.data.size() / bpl;
        qint64 n = f.params.lines >= 0 ? std::min<qint64>(f.params.lines, have) : have;
        lines = lines < 0 ? n : std::min(lines, n);
    }
    // This also catches data shorter than one whole line, which leaves 0 lines.
    if (lines <= 0 || lines > dib::kMaxSide || qint64(width) * lines > dib::kMaxPixels)
        return fail("The scanner delivered an empty image.");
    int height = int(lines);

    if (threePass) {
        // One frame per colour, in any order.
        const Frame* planes[3] = {nullptr, nullptr, nullptr};
        for (const Frame& f : frames) {
            // Each colour plane is stored by its format. A grey or RGB frame among them fails, and
            // a repeated colour replaces the earlier frame of that colour.
            int at = f.params.format == SANE_FRAME_RED ? 0 : f.params.format == SANE_FRAME_GREEN ? 1
                     : f.params.format == SANE_FRAME_BLUE ? 2 : -1;
            if (at < 0)
                return fail("The scanner delivered frames that do not match.");
            planes[at] = &f;
        }
        if (!planes[0] || !planes[1] || !planes[2])
            return fail("The scanner delivered an incomplete colour image.");
        qint64 stride = ((qint64(24) * width + 31) / 32) * 4;
        QByteArray out = dibHeader(width, height, 24, 0, dpi);
        qint64 bitsAt = out.size();
        out.resize(bitsAt + stride * height);
        for (int y = 0; y < height; ++y) {
            // Scanner line y goes to DIB row height-1-y, because the DIB is stored bottom-up.
            char* dst = out.data() + bitsAt + stride * (height - 1 - y);
            for (int c = 0; c < 3; ++c) {
                const char* row = planes[c]->data.constData() + bpl * y;
                for (int x = 0; x < width; ++x)
                    dst[x * 3 + (2 - c)] = char(depth == 1 ? sample1(row, x) : sample8(row, depth, x));
            }
        }
        return out;
    }

    // Apart from three-pass colour, only a single grey or RGB frame is accepted.
    if (frames.size() != 1 || (p0.format != SANE_FRAME_GRAY && p0.format != SANE_FRAME_RGB))
        return fail("The scanner delivered an image this program cannot read.");
    const QByteArray& data = frames[0].data;

    // 1-bit grey is copied as packed bytes. The scanner's bit order already matches the DIB's, and
    // palette entry 1 is black, as a set bit is black in the scanner's data.
    if (p0.format == SANE_FRAME_GRAY && depth == 1) {
        qint64 stride = ((qint64(width) + 31) / 32) * 4;
        QByteArray out = dibHeader(width, height, 1, 2, dpi);
        // Palette entries are written as little-endian 0x00RRGGBB, which stores the bytes blue,
        // green, red, 0.
        put32(out, 40, 0x00ffffff); // 0: white
        put32(out, 44, 0x00000000); // 1: black
        qint64 bitsAt = out.size();
        out.resize(bitsAt + stride * height);
        qint64 rowBytes = (width + 7) / 8;
        for (int y = 0; y < height; ++y) {
            char* dst = out.data() + bitsAt + stride * (height - 1 - y);
            // Zeroing first clears the padding bytes at the end of each row.
            std::memset(dst, 0, size_t(stride));
            std::memcpy(dst, data.constData() + bpl * y, size_t(rowBytes));
            // When the width is not a multiple of 8, the unused low bits of the last byte are
            // cleared. For width 10, 10 % 8 = 2, and 0xff << 6 truncated to 8 bits is 0xC0, which
            // keeps the two valid bits.
            if (width % 8)
                dst[rowBytes - 1] = char(uint8_t(dst[rowBytes - 1]) & uint8_t(0xff << (8 - width % 8)));
        }
        return out;
    }
    // 8- and 16-bit grey both become an 8-bit DIB whose palette maps index i to grey i, for
    // example 128 to 0x808080.
    if (p0.format == SANE_FRAME_GRAY) {
        qint64 stride = ((qint64(width) * 8 + 31) / 32) * 4;
        QByteArray out = dibHeader(width, height, 8, 256, dpi);
        for (int i = 0; i < 256; ++i)
            put32(out, 40 + i * 4, uint32_t(i) * 0x010101u);
        qint64 bitsAt = out.size();
        out.resize(bitsAt + stride * height);
        for (int y = 0; y < height; ++y) {
            char* dst = out.data() + bitsAt + stride * (height - 1 - y);
            std::memset(dst, 0, size_t(stride));
            const char* row = data.constData() + bpl * y;
            for (int x = 0; x < width; ++x)
                dst[x] = char(sample8(row, depth, x));
        }
        return out;
    }
    // One RGB frame.
    qint64 stride = ((qint64(24) * width + 31) / 32) * 4;
    QByteArray out = dibHeader(width, height, 24, 0, dpi);
    qint64 bitsAt = out.size();
    out.resize(bitsAt + stride * height);
    for (int y = 0; y < height; ++y) {
        char* dst = out.data() + bitsAt + stride * (height - 1 - y);
        std::memset(dst, 0, size_t(stride));
        const char* row = data.constData() + bpl * y;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                qint64 i = qint64(x) * 3 + c;
                dst[x * 3 + (2 - c)] = char(depth == 1 ? sample1(row, i) : sample8(row, depth, i));
            }
    }
    return out;
}

Device::Device(SaneClient& helper) : m_helper(helper)
{
    reload();
}

// Reloads the descriptors. If reading them fails the list is emptied, so every later lookup finds
// nothing. The setters call this after each write because they pass no info pointer, and one
// option's value can change others.
void Device::reload()
{
    if (m_helper.options(&m_options) != SANE_STATUS_GOOD)
        m_options.clear();
}

// An index out of range, including the -1 that `option` returns, or a slot not marked present
// yields null.
const saneproto::OptionWire* Device::descriptor(int index) const
{
    if (index < 0 || size_t(index) >= m_options.size() || !m_options[size_t(index)].present)
        return nullptr;
    return &m_options[size_t(index)];
}

// The search starts at 1 because SANE option 0 is the unnamed option count. The first present
// descriptor with the name decides: if it is inactive the answer is -1 and no later entries are
// tried.
int Device::option(const char* name) const
{
    for (size_t i = 1; i < m_options.size(); ++i) {
        const saneproto::OptionWire& d = m_options[i];
        if (d.present && d.name == name)
            return SANE_OPTION_IS_ACTIVE(d.cap) ? int(i) : -1;
    }
    return -1;
}

// Returns an empty string for a missing, inactive or non-string option, for a size of 0 or less,
// and for a failed read.
QString Device::getString(const char* name) const
{
    int i = option(name);
    const saneproto::OptionWire* d = descriptor(i);
    if (!d || d->type != SANE_TYPE_STRING || d->size <= 0)
        return {};
    std::string value;
    if (m_helper.getValue(i, &value) != SANE_STATUS_GOOD)
        return {};
    return QString::fromUtf8(value.c_str()); // up to the terminating zero
}

bool Device::setString(const char* name, const QString& value)
{
    int i = option(name);
    const saneproto::OptionWire* d = descriptor(i);
    if (!d || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap))
        return false;
    QByteArray v = value.toUtf8();
    // The value must leave room for its terminating zero, so an option of size 8 takes at most 7
    // UTF-8 bytes. The zero-filled buffer supplies the terminator and the padding.
    if (v.size() >= d->size)
        return false;
    std::string buf(size_t(d->size), '\0');
    std::memcpy(buf.data(), v.constData(), size_t(v.size()));
    int status = m_helper.setValue(i, buf, nullptr);
    reload();
    return status == SANE_STATUS_GOOD;
}

// Only the first word is read, and fixed-point values are divided by 65536. On any failure
// `*value` is left untouched; `pixelType` and `bitDepth` rely on this to keep their default of 8.
bool Device::getNumber(const char* name, double* value) const
{
    int i = option(name);
    const saneproto::OptionWire* d = descriptor(i);
    if (!d || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size < SANE_Int(sizeof(SANE_Word)))
        return false;
    std::string bytes;
    if (m_helper.getValue(i, &bytes) != SANE_STATUS_GOOD || bytes.size() < sizeof(SANE_Word))
        return false;
    SANE_Word w;
    std::memcpy(&w, bytes.data(), sizeof w);
    *value = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
    return true;
}

bool Device::setNumber(const char* name, double value)
{
    int i = option(name);
    const saneproto::OptionWire* d = descriptor(i);
    if (!d || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || !SANE_OPTION_IS_SETTABLE(d->cap)
        || d->size < SANE_Int(sizeof(SANE_Word)))
        return false;
    // The value is snapped into the option's constraint before it is written. A list picks the
    // nearest entry, and on a tie the first: with {75, 150, 300, 600}, 200 becomes 150. A range is
    // only clamped to min and max, not to its step.
    NumberChoices c = numberChoices(name);
    if (c.valid) {
        if (!c.list.isEmpty()) {
            double best = c.list[0];
            for (double v : c.list)
                if (std::abs(v - value) < std::abs(best - value))
                    best = v;
            value = best;
        } else {
            value = std::clamp(value, c.min, c.max);
        }
    }
    // Array options get the same word in every element. The buffer is then filled out with zeros
    // when the option's size is not a whole number of words.
    QVector<SANE_Word> words(d->size / SANE_Int(sizeof(SANE_Word)));
    // Fixed point scales by 65536, so 1.5 becomes 98304. Integers are rounded, so 2.5 becomes 3.
    SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : SANE_Word(std::lround(value));
    for (SANE_Word& x : words)
        x = w;
    std::string buf(reinterpret_cast<const char*>(words.constData()), size_t(words.size()) * sizeof(SANE_Word));
    buf.resize(size_t(d->size), '\0');
    int status = m_helper.setValue(i, buf, nullptr);
    reload();
    return status == SANE_STATUS_GOOD;
}

QStringList Device::stringChoices(const char* name) const
{
    QStringList out;
    const saneproto::OptionWire* d = descriptor(option(name));
    if (d && d->constraintType == SANE_CONSTRAINT_STRING_LIST)
        for (const std::string& s : d->strings)
            out.append(QString::fromStdString(s));
    return out;
}

// Returns valid=false for a missing option, for an option without a list or range constraint, and
// for an empty list. At most the first 4096 list entries are used. A range counts as valid only
// when max ≥ min.
NumberChoices Device::numberChoices(const char* name) const
{
    NumberChoices c;
    const saneproto::OptionWire* d = descriptor(option(name));
    if (!d)
        return c;
    bool fixed = d->type == SANE_TYPE_FIXED;
    auto num = [fixed](SANE_Word w) { return fixed ? SANE_UNFIX(w) : double(w); };
    if (d->constraintType == SANE_CONSTRAINT_WORD_LIST) {
        for (size_t k = 0; k < d->words.size() && k < 4096; ++k)
            c.list.append(num(d->words[k]));
        c.valid = !c.list.isEmpty();
        if (c.valid) {
            c.min = *std::min_element(c.list.begin(), c.list.end());
            c.max = *std::max_element(c.list.begin(), c.list.end());
        }
    } else if (d->constraintType == SANE_CONSTRAINT_RANGE) {
        c.min = num(d->min);
        c.max = num(d->max);
        c.step = num(d->quant);
        c.valid = c.max >= c.min;
    }
    return c;
}

QString Device::unitSuffix(const char* name) const
{
    const saneproto::OptionWire* d = descriptor(option(name));
    if (!d)
        return {};
    switch (d->unit) {
    case SANE_UNIT_MM: return QStringLiteral("mm");
    case SANE_UNIT_DPI: return QStringLiteral("dpi");
    case SANE_UNIT_PIXEL: return QStringLiteral("px");
    case SANE_UNIT_PERCENT: return QStringLiteral("%");
    default: return {};
    }
}

// Returns the first entry in the device's own mode list that belongs to the pixel type's family,
// spelled as the device spells it, or an empty string when none does.
QString Device::modeFor(int type) const
{
    const QStringList modes = stringChoices(SANE_NAME_SCAN_MODE);
    for (const QString& m : modes) {
        if ((type == TWPT_BW && isLineart(m)) || (type == TWPT_GRAY && isGray(m)) || (type == TWPT_RGB && isColor(m)))
            return m;
    }
    return {};
}

// Black and white is offered either through a line-art mode or through a grey mode whose bit-depth
// list contains 1. A bit-depth range does not count, since it leaves the list empty.
unsigned Device::pixelTypes() const
{
    unsigned mask = 0;
    if (!modeFor(TWPT_GRAY).isEmpty()) {
        mask |= 1u << TWPT_GRAY;
        NumberChoices depths = numberChoices(SANE_NAME_BIT_DEPTH);
        if (depths.list.contains(1.0))
            mask |= 1u << TWPT_BW;
    }
    if (!modeFor(TWPT_BW).isEmpty())
        mask |= 1u << TWPT_BW;
    if (!modeFor(TWPT_RGB).isEmpty())
        mask |= 1u << TWPT_RGB;
    if (mask == 0)
        mask = 1u << TWPT_GRAY; // a device without modes scans grey
    return mask;
}

// The mode decides first. A grey or unrecognised mode counts as black and white when the bit depth
// reads 1; without a bit-depth option the depth stays at 8.
int Device::pixelType() const
{
    QString mode = getString(SANE_NAME_SCAN_MODE);
    double depth = 8;
    getNumber(SANE_NAME_BIT_DEPTH, &depth);
    if (isLineart(mode))
        return TWPT_BW;
    if (isColor(mode))
        return TWPT_RGB;
    return depth == 1 ? TWPT_BW : TWPT_GRAY;
}

bool Device::setPixelType(int type)
{
    if (!(pixelTypes() & (1u << type)))
        return false;
    QString mode = modeFor(type);
    // Without a line-art mode, black and white is produced as grey at 1 bit. Both writes must
    // succeed.
    if (type == TWPT_BW && mode.isEmpty()) {
        // Line art as 1-bit grey.
        return setString(SANE_NAME_SCAN_MODE, modeFor(TWPT_GRAY)) && setNumber(SANE_NAME_BIT_DEPTH, 1);
    }
    if (!mode.isEmpty() && !setString(SANE_NAME_SCAN_MODE, mode))
        return false;
    double depth = 8;
    // When leaving black and white, a depth of 1 is raised to 8 so that the new type is not left
    // bilevel. A failure of that write is ignored.
    if (type != TWPT_BW && getNumber(SANE_NAME_BIT_DEPTH, &depth) && depth == 1)
        setNumber(SANE_NAME_BIT_DEPTH, 8);
    return true;
}

int Device::bitDepth() const
{
    int type = pixelType();
    if (type == TWPT_BW)
        return 1;
    double depth = 8;
    getNumber(SANE_NAME_BIT_DEPTH, &depth);
    // Colour reports three samples per pixel, so 16-bit samples give 48.
    return type == TWPT_RGB ? int(depth) * 3 : int(depth);
}

bool Device::setBitDepth(int bits)
{
    int type = pixelType();
    if (type == TWPT_BW)
        return bits == 1;
    // Colour depths must divide by 3: 24 becomes 8 per sample, while 25 is refused.
    int perSample = type == TWPT_RGB ? bits / 3 : bits;
    if (type == TWPT_RGB && bits % 3)
        return false;
    NumberChoices depths = numberChoices(SANE_NAME_BIT_DEPTH);
    // A depth the list does not offer, or 1 per sample, succeeds only as 8 on a device with no
    // bit-depth option, which is taken to scan at 8. Black and white is reached through the pixel
    // type instead.
    if (!depths.list.contains(double(perSample)) || perSample == 1)
        return perSample == 8 && !hasOption(SANE_NAME_BIT_DEPTH);
    return setNumber(SANE_NAME_BIT_DEPTH, perSample);
}

double Device::resolution() const
{
    // Gives 0 when the resolution cannot be read. A scan then gets 0 dpi, which puts 0 pixels per
    // metre in the DIB.
    double dpi = 0;
    if (!getNumber(SANE_NAME_SCAN_RESOLUTION, &dpi))
        return 0;
    return dpi;
}

bool Device::setResolution(double dpi)
{
    return setNumber(SANE_NAME_SCAN_RESOLUTION, dpi);
}

bool ScanReceiver::take(const std::string& body)
{
    // Each body is one message. Once the end has been taken, or when the body cannot be parsed,
    // every message is refused.
    saneproto::Reader r(body);
    uint8_t code = r.code();
    if (m_finished || !r.ok())
        return false;
    switch (code) {
    case saneproto::Frame: {
        saneproto::FrameWire f;
        if (!r.frame(&f) || !r.atEnd() || m_frames.size() >= saneproto::kMaxFrames)
            return false;
        // A frame that reports a failed status stops taking data and records that status. Because
        // the status is no longer good, the later end message keeps it.
        if (f.status != SANE_STATUS_GOOD) {
            // The scan stops here; its end follows.
            m_open = false;
            m_status = f.status;
            return true;
        }
        // Only the SANE frame formats from grey through blue are accepted.
        if (f.format < SANE_FRAME_GRAY || f.format > SANE_FRAME_BLUE)
            return false;
        Frame frame;
        frame.params.format = SANE_Frame(f.format);
        frame.params.last_frame = f.lastFrame ? SANE_TRUE : SANE_FALSE;
        frame.params.bytes_per_line = f.bytesPerLine;
        frame.params.pixels_per_line = f.pixelsPerLine;
        frame.params.lines = f.lines;
        frame.params.depth = f.depth;
        m_frames.append(frame);
        m_open = true;
        return true;
    }
    case saneproto::Data: {
        // Data belongs to the last announced frame and is accepted only while that frame is open.
        std::string data = r.bytes();
        if (!r.atEnd() || !m_open)
            return false;
        m_total += qint64(data.size());
        // Past 512 MiB in total, everything kept so far is dropped once. From then on data is
        // still counted but not stored, while `scan` sends a cancel.
        if (m_total > kMaxScanBytes && !m_tooLarge) {
            m_tooLarge = true;
            for (Frame& f : m_frames)
                f.data = QByteArray();
        }
        if (!m_tooLarge)
            m_frames.last().data.append(data.data(), qsizetype(data.size()));
        return true;
    }
    case saneproto::Done: {
        int status = r.i32();
        std::string text = r.bytes();
        if (!r.atEnd())
            return false;
        // The first status that is not good wins over the status the end message reports.
        if (m_status == SANE_STATUS_GOOD)
            m_status = status;
        // At most 1024 bytes of the text are decoded.
        m_statusText = QString::fromUtf8(text.data(), qsizetype(std::min<size_t>(text.size(), 1024)));
        m_open = false;
        m_finished = true;
        return true;
    }
    default:
        return false;
    }
}

// Reads the resolution first for the DIB header, then asks the helper to scan and takes messages
// until the end message. Before a cancel, the deadline is renewed by every message. After a cancel
// the deadline is fixed at cancelMs from the cancel, and if it passes with nothing received the
// helper is killed.
ScanResult Device::scan(const std::function<bool()>& keepGoing)
{
    using Clock = std::chrono::steady_clock;
    ScanResult result;
    auto helperGone = [&] {
        result.error = m_helper.failure() + QStringLiteral(" Close this window and scan again.");
        return result;
    };
    double dpi = resolution();
    if (!m_helper.alive() || !m_helper.send(saneproto::Writer(saneproto::Scan).message()))
        return helperGone();

    const HelperLimits& limits = m_helper.limits();
    ScanReceiver receiver;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.scanQuietMs);
    bool cancelSent = false;
    bool stopped = false;
    while (!receiver.finished()) {
        if (!cancelSent) {
            if (keepGoing && !keepGoing())
                stopped = true;
            if (stopped || receiver.tooLarge()) {
                if (!m_helper.send(saneproto::Writer(saneproto::Cancel).message()))
                    return helperGone();
                cancelSent = true;
                deadline = Clock::now() + std::chrono::milliseconds(limits.cancelMs);
            }
        }
        // In short steps while someone is asked between them. Once the scan
        // is being stopped nobody is asked: the wait goes to the helper's
        // waiter, which serves the program's windows while it takes long,
        // and lasts until the scan's end, whatever comes meanwhile, within
        // the limit counted from the cancel.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const bool served = keepGoing && cancelSent;
        // Before a cancel, a wait lasts at most 20 ms when keepGoing exists, so it can be asked
        // often, and at most 1000 ms without it. After a cancel with keepGoing, all the remaining
        // time goes to the helper's waiter with a message shown.
        int step = int(served ? std::max<long long>(left, 0) : std::clamp<long long>(left, 0, keepGoing ? 20 : 1000));
        bool unreadable = false;
        // Returning true stops the current wait. An unreadable message stops it at once. Before a
        // cancel every message stops it, so the loop can ask keepGoing and renew the deadline;
        // after a cancel it goes on until the end message.
        auto take = [&](std::string& body) {
            if (!receiver.take(body)) {
                unreadable = true;
                return true;
            }
            return !cancelSent || receiver.finished();
        };
        switch (m_helper.receiveUntil(step, take, served ? QStringLiteral("Waiting for the scan to stop...") : QString())) {
        case SaneClient::Wait::Message:
            if (unreadable) {
                m_helper.kill(QStringLiteral("The scanner helper program sent an answer this program cannot read."));
                return helperGone();
            }
            if (!cancelSent)
                deadline = Clock::now() + std::chrono::milliseconds(limits.scanQuietMs);
            break;
        case SaneClient::Wait::Nothing:
            if (Clock::now() >= deadline) {
                m_helper.kill(SaneClient::stoppedAnswering());
                return helperGone();
            }
            break;
        case SaneClient::Wait::Gone:
            return helperGone();
        }
    }
    // Too large is checked before cancelled: that case also sends a cancel, and the scan's status
    // would otherwise read as a user cancel.
    if (receiver.tooLarge()) {
        result.error = QStringLiteral("The scanned image is too large.");
        return result;
    }
    if (stopped || receiver.status() == SANE_STATUS_CANCELLED) {
        result.cancelled = true;
        return result;
    }
    if (receiver.status() != SANE_STATUS_GOOD) {
        result.error = QStringLiteral("The scan failed: %1.").arg(receiver.statusText());
        return result;
    }
    // Uses the resolution read before the scan started.
    result.dib = framesToDib(receiver.frames(), dpi, &result.error);
    return result;
}

} // namespace sanedsm
