#pragma once
// Little-endian field codecs for the program's fixed-offset records.
// Records are always encoded and decoded field by field at explicit offsets.
#include <QByteArray>
#include <cstdint>
#include <cstring>

namespace le {

inline uint8_t u8(const char* p) { return static_cast<uint8_t>(p[0]); }
inline int8_t i8(const char* p) { return static_cast<int8_t>(p[0]); }
inline uint16_t u16(const char* p)
{
    return static_cast<uint16_t>(u8(p) | (u8(p + 1) << 8));
}
inline int16_t i16(const char* p) { return static_cast<int16_t>(u16(p)); }
inline uint32_t u32(const char* p)
{
    return static_cast<uint32_t>(u8(p)) | (static_cast<uint32_t>(u8(p + 1)) << 8)
        | (static_cast<uint32_t>(u8(p + 2)) << 16) | (static_cast<uint32_t>(u8(p + 3)) << 24);
}
inline int32_t i32(const char* p) { return static_cast<int32_t>(u32(p)); }
inline double f64(const char* p)
{
    uint64_t v = u32(p) | (static_cast<uint64_t>(u32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

inline void put8(char* p, uint8_t v) { p[0] = static_cast<char>(v); }
inline void put16(char* p, uint16_t v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}
inline void put32(char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void putI32(char* p, int32_t v) { put32(p, static_cast<uint32_t>(v)); }
inline void putF64(char* p, double d)
{
    uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    put32(p, static_cast<uint32_t>(v));
    put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Copies a NUL-terminated 8-bit string out of a fixed field of `width` bytes.
// A field without a terminator yields all of its bytes.
inline QByteArray cstr(const char* p, int width)
{
    int n = 0;
    while (n < width && p[n] != '\0')
        ++n;
    return QByteArray(p, n);
}
// Writes `s` into a fixed field of `width` bytes, NUL-padded; at most
// width - 1 characters are kept so the field is always terminated.
inline void putCstr(char* p, int width, const QByteArray& s)
{
    std::memset(p, 0, static_cast<size_t>(width));
    const int n = std::min<int>(static_cast<int>(s.size()), width - 1);
    if (n > 0)
        std::memcpy(p, s.constData(), static_cast<size_t>(n));
}

} // namespace le

// A bounded reader over a byte range: every read checks the bytes present and
// sets `ok` to false (returning zero) instead of reading past the end.
class ByteReader {
public:
    ByteReader(const char* data, qsizetype size) : m_data(data), m_size(size) {}
    explicit ByteReader(const QByteArray& a) : ByteReader(a.constData(), a.size()) {}

    bool ok() const { return m_ok; }
    qsizetype pos() const { return m_pos; }
    qsizetype remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos >= m_size; }

    bool need(qsizetype n)
    {
        if (!m_ok || n < 0 || n > remaining()) {
            m_ok = false;
            return false;
        }
        return true;
    }
    bool skip(qsizetype n)
    {
        if (!need(n))
            return false;
        m_pos += n;
        return true;
    }
    bool seek(qsizetype p)
    {
        if (!m_ok || p < 0 || p > m_size) {
            m_ok = false;
            return false;
        }
        m_pos = p;
        return true;
    }
    const char* peek(qsizetype n) { return need(n) ? m_data + m_pos : nullptr; }

    uint8_t u8() { return need(1) ? le::u8(m_data + m_pos++) : 0; }
    int8_t i8() { return static_cast<int8_t>(u8()); }
    uint16_t u16() { return take<uint16_t>(2, le::u16); }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() { return take<uint32_t>(4, le::u32); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    double f64() { return take<double>(8, le::f64); }
    QByteArray bytes(qsizetype n)
    {
        if (!need(n))
            return {};
        QByteArray r(m_data + m_pos, n);
        m_pos += n;
        return r;
    }

private:
    template <typename T, typename F>
    T take(qsizetype n, F f)
    {
        if (!need(n))
            return T{};
        T v = f(m_data + m_pos);
        m_pos += n;
        return v;
    }

    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    bool m_ok = true;
};
