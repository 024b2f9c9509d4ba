// The source manager's messages to and from its scanner helper.
#include "Saneproto.h"

#include <cstring>

namespace saneproto {

namespace {

// Appends v low byte first, so 0x01020304 goes out as the bytes 04 03 02 01, whatever the host's
// byte order.
void put32(std::string& out, uint32_t v)
{
    char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
    out.append(b, 4);
}

// Reverses put32; each char goes through uint8_t so a byte such as 0xff is not sign-extended into
// the upper bits. The caller must already know that four bytes are present at p.
uint32_t get32(const char* p)
{
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16
           | uint32_t(uint8_t(p[3])) << 24;
}

} // namespace

Writer& Writer::i32(int32_t v)
{
    put32(m_body, uint32_t(v));
    return *this;
}

// The length comes first, so an empty view writes only four zero bytes.
Writer& Writer::bytes(std::string_view b)
{
    put32(m_body, uint32_t(b.size()));
    m_body.append(b.data(), b.size());
    return *this;
}

// Fields go out in exactly the order Reader::option reads them. An absent option is the single
// word 0 with nothing after it.
Writer& Writer::option(const OptionWire& o)
{
    i32(o.present ? 1 : 0);
    if (!o.present)
        return *this;
    bytes(o.name).bytes(o.title).i32(o.type).i32(o.unit).i32(o.size).i32(o.cap).i32(o.constraintType);
    i32(o.min).i32(o.max).i32(o.quant);
    i32(int32_t(o.words.size()));
    for (int32_t w : o.words)
        i32(w);
    i32(int32_t(o.strings.size()));
    for (const std::string& s : o.strings)
        bytes(s);
    return *this;
}

Writer& Writer::device(const DeviceWire& d)
{
    return bytes(d.name).bytes(d.vendor).bytes(d.model).bytes(d.type);
}

Writer& Writer::frame(const FrameWire& f)
{
    return i32(f.status).i32(f.format).i32(f.lastFrame).i32(f.bytesPerLine).i32(f.pixelsPerLine).i32(f.lines)
        .i32(f.depth);
}

// The length counts the body, code byte included. For example, Writer(Init).i32(0) has a 5-byte
// body, so the message is 9 bytes starting 05 00 00 00.
std::string Writer::message() const
{
    std::string out;
    out.reserve(m_body.size() + 4);
    put32(out, uint32_t(m_body.size()));
    out += m_body;
    return out;
}

// Compares the bytes left against n rather than m_at + n against the size, so a huge n cannot
// overflow. m_ok never turns true again once false, so one failed read fails every later one.
bool Reader::need(size_t n)
{
    if (!m_ok || m_body.size() - m_at < n)
        m_ok = false;
    return m_ok;
}

uint8_t Reader::code()
{
    if (!need(1))
        return 0;
    return uint8_t(m_body[m_at++]);
}

int32_t Reader::i32()
{
    if (!need(4))
        return 0;
    uint32_t v = get32(m_body.data() + m_at);
    m_at += 4;
    return int32_t(v);
}

std::string Reader::bytes()
{
    // A length with its top bit set becomes a large unsigned n and fails need. If the length read
    // itself failed, m_ok is already false and need(0) fails too.
    uint32_t n = uint32_t(i32());
    if (!need(n))
        return {};
    std::string out(m_body.substr(m_at, n));
    m_at += n;
    return out;
}

// The product is taken in 64 bits so it cannot overflow. For example, 10 devices at 16 bytes each
// need 160 bytes; with 100 left the count is refused.
int32_t Reader::count(size_t minItemBytes)
{
    int32_t n = i32();
    if (!m_ok)
        return 0;
    size_t left = m_body.size() - m_at;
    if (n < 0 || uint32_t(n) > kMaxListItems || (minItemBytes && uint64_t(n) * minItemBytes > left)) {
        m_ok = false;
        return 0;
    }
    return n;
}

bool Reader::option(OptionWire* o)
{
    *o = OptionWire();
    o->present = i32() != 0;
    if (!o->present)
        return m_ok;
    o->name = bytes();
    o->title = bytes();
    o->type = i32();
    o->unit = i32();
    o->size = i32();
    o->cap = i32();
    o->constraintType = i32();
    o->min = i32();
    o->max = i32();
    o->quant = i32();
    // Each word takes 4 bytes, and each string takes at least its 4-byte length.
    int32_t words = count(4);
    for (int32_t i = 0; i < words && m_ok; ++i)
        o->words.push_back(i32());
    int32_t strings = count(4);
    for (int32_t i = 0; i < strings && m_ok; ++i)
        o->strings.push_back(bytes());
    return m_ok;
}

bool Reader::device(DeviceWire* d)
{
    d->name = bytes();
    d->vendor = bytes();
    d->model = bytes();
    d->type = bytes();
    return m_ok;
}

bool Reader::frame(FrameWire* f)
{
    f->status = i32();
    f->format = i32();
    f->lastFrame = i32();
    f->bytesPerLine = i32();
    f->pixelsPerLine = i32();
    f->lines = i32();
    f->depth = i32();
    return m_ok;
}

// 16 is four empty strings' length words. Parsing goes on even when the code is wrong; the list is
// emptied at the end if the code was wrong, any read failed (atEnd needs ok()) or bytes remain.
bool readDevicesReply(std::string_view body, int32_t* status, std::vector<DeviceWire>* out)
{
    out->clear();
    Reader r(body);
    bool isReply = r.code() == Devices;
    *status = r.i32();
    int32_t n = r.count(16);
    for (int32_t i = 0; i < n && r.ok(); ++i) {
        DeviceWire d;
        if (r.device(&d))
            out->push_back(std::move(d));
    }
    if (!isReply || !r.atEnd()) {
        out->clear();
        return false;
    }
    return true;
}

bool readOptionsReply(std::string_view body, int32_t* status, std::vector<OptionWire>* out)
{
    out->clear();
    Reader r(body);
    bool isReply = r.code() == Options;
    *status = r.i32();
    // 4 is the present flag that every option starts with.
    int32_t n = r.count(4);
    for (int32_t i = 0; i < n && r.ok(); ++i) {
        OptionWire o;
        if (r.option(&o))
            out->push_back(std::move(o));
    }
    if (!isReply || !r.atEnd()) {
        out->clear();
        return false;
    }
    return true;
}

// A body always holds at least its code byte, so a zero length can only come from a broken stream.
// A partial message leaves m_at where it was, so the same message is retried after more append
// calls.
bool Framer::next(std::string* body)
{
    if (m_broken || pending() < 4)
        return false;
    uint32_t n = get32(m_buffer.data() + m_at);
    if (n == 0 || n > kMaxMessage) {
        m_broken = true;
        return false;
    }
    if (pending() - 4 < n)
        return false;
    body->assign(m_buffer, m_at + 4, n);
    m_at += 4 + n;
    // Drop what was handed out once it is the larger part of the buffer.
    if (m_at > 65536 && m_at * 2 > m_buffer.size()) {
        m_buffer.erase(0, m_at);
        m_at = 0;
    }
    return true;
}

} // namespace saneproto
