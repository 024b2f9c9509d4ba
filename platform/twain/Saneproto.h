#pragma once
// The messages between the source manager and its scanner helper, the small
// program `quilsane` that makes every SANE call in a process of its own (so a
// scanner library that hangs holds up only the helper, which the source
// manager then ends).
//
// Over a stream socket, each message is a 32-bit little-endian length, then
// that many bytes: a one-byte code, then the code's fields. Numbers are
// 32-bit little-endian; texts and byte strings are a 32-bit length, then the
// bytes. Every length and count read is checked against the bytes present
// and against the limits below; a message that breaks them is refused.
//
// Requests (source manager -> helper) and their replies (same code):
//   Init                       -> status, version code
//   Devices                    -> status, count, count x (name, vendor, model, type)
//   Open (name)                -> status
//   Options                    -> status, count, count x option (see OptionWire)
//   Get (index)                -> status, value bytes
//   Set (index, value bytes)   -> status, info
//   Close                      -> (no reply)
//   Exit                       -> (no reply); the helper ends after sane_exit
//   Scan                       -> a stream: per frame, Frame (status, format,
//                                 last frame, bytes per line, pixels per line,
//                                 lines, depth), then Data (bytes) messages;
//                                 finally Done (status, status text). A status
//                                 other than good in Frame or Done ends the scan.
//   Cancel (during a scan)     -> the scan ends with Done (cancelled)
// Standard C++ only: the helper links no toolkit.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace saneproto {

// Largest message in either direction, and the largest counts inside one.
constexpr uint32_t kMaxMessage = 8u << 20;
constexpr uint32_t kMaxListItems = 4096;
// Image data is sent in pieces of at most this size.
constexpr uint32_t kDataPiece = 64 * 1024;
// Frames of one scan: one, or red, green and blue.
constexpr int kMaxFrames = 3;

enum Code : uint8_t {
    Init = 1,
    Devices = 2,
    Open = 3,
    Options = 4,
    Get = 5,
    Set = 6,
    Close = 7,
    Exit = 8,
    Scan = 9,
    Cancel = 10,
    Frame = 20,
    Data = 21,
    Done = 22,
};

// One option as sent: whether the device described it, then its fields.
struct OptionWire {
    bool present = false;
    std::string name;
    std::string title;
    int32_t type = 0;
    int32_t unit = 0;
    int32_t size = 0;
    int32_t cap = 0;
    int32_t constraintType = 0;  // SANE_CONSTRAINT_*
    int32_t min = 0, max = 0, quant = 0;  // a range
    std::vector<int32_t> words;           // a word list
    std::vector<std::string> strings;     // a string list
};

struct DeviceWire {
    std::string name, vendor, model, type;
};

struct FrameWire {
    int32_t status = 0;
    int32_t format = 0;
    int32_t lastFrame = 0;
    int32_t bytesPerLine = 0;
    int32_t pixelsPerLine = 0;
    int32_t lines = 0;
    int32_t depth = 0;
};

// Builds one message: the length is put in front by message().
class Writer {
public:
    explicit Writer(uint8_t code) { m_body.push_back(char(code)); }
    Writer& i32(int32_t v);
    Writer& bytes(std::string_view b);
    Writer& option(const OptionWire& o);
    Writer& device(const DeviceWire& d);
    Writer& frame(const FrameWire& f);
    // The whole message, length first.
    std::string message() const;

private:
    std::string m_body;
};

// Reads the fields of one message body, never past its end: once a read
// fails every later one fails too, and ok() tells.
class Reader {
public:
    explicit Reader(std::string_view body) : m_body(body) {}
    uint8_t code();
    int32_t i32();
    std::string bytes();
    bool option(OptionWire* o);
    bool device(DeviceWire* d);
    bool frame(FrameWire* f);
    // A count of items that each take at least minItemBytes: bounded by the
    // bytes left and by kMaxListItems.
    int32_t count(size_t minItemBytes);
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_ok && m_at == m_body.size(); }

private:
    bool need(size_t n);
    std::string_view m_body;
    size_t m_at = 0;
    bool m_ok = true;
};

// The replies that carry lists: false when the body is not such a reply,
// whole and nothing more.
bool readDevicesReply(std::string_view body, int32_t* status, std::vector<DeviceWire>* out);
bool readOptionsReply(std::string_view body, int32_t* status, std::vector<OptionWire>* out);

// Collects bytes from the socket and hands out whole message bodies.
class Framer {
public:
    void append(const char* data, size_t n) { m_buffer.append(data, n); }
    // The next whole message's body into *body; false when none is whole yet.
    // A length beyond kMaxMessage (or an empty message) sets broken().
    bool next(std::string* body);
    bool broken() const { return m_broken; }
    size_t pending() const { return m_buffer.size() - m_at; }

private:
    std::string m_buffer;
    size_t m_at = 0;
    bool m_broken = false;
};

} // namespace saneproto
