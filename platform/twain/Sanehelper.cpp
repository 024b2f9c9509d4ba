// quilsane: the scanner helper. Started by the source manager each time it
// is opened, with its end of a socket as file descriptor 3, it makes the SANE
// calls the manager asks for (see Saneproto.h) and answers each one. A
// scanner library that hangs holds up only this process; the manager ends it
// when it stops answering.
//
// It ends when asked to (after sane_exit), when the manager closes the
// socket, and when the program that started it ends.
#include "Saneproto.h"

#include <sane/sane.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace saneproto;

namespace {

constexpr int kSocket = 3;
// Time allowed to close the device and SANE when the manager went away.
constexpr unsigned kLeaveSeconds = 5;

bool inited = false;
SANE_Handle handle = nullptr;
saneproto::Framer framer;

bool sendAll(const std::string& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = ::send(kSocket, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += size_t(n);
    }
    return true;
}

// Reads from the socket into the framer; false at its end or on an error.
// With wait false, only what is there already.
bool fill(bool wait)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = ::recv(kSocket, buffer, sizeof buffer, wait ? 0 : MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && !wait && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n <= 0)
            return false;
        framer.append(buffer, size_t(n));
        return true;
    }
}

// The manager is gone: close what is open, within a limit, and end.
[[noreturn]] void leave()
{
    alarm(kLeaveSeconds); // a library that hangs here ends with the alarm
    if (handle) {
        sane_cancel(handle);
        sane_close(handle);
    }
    if (inited)
        sane_exit();
    _exit(0);
}

std::string text(const char* s)
{
    return s ? std::string(s) : std::string();
}

void devices()
{
    const SANE_Device** list = nullptr;
    SANE_Status status = sane_get_devices(&list, SANE_FALSE);
    std::vector<DeviceWire> found;
    if (status == SANE_STATUS_GOOD && list)
        for (const SANE_Device** d = list; *d && found.size() < kMaxListItems; ++d)
            found.push_back({text((*d)->name), text((*d)->vendor), text((*d)->model), text((*d)->type)});
    Writer w(Devices);
    w.i32(status).i32(int32_t(found.size()));
    for (const DeviceWire& d : found)
        w.device(d);
    sendAll(w.message());
}

void options()
{
    Writer w(Options);
    SANE_Int count = 0;
    SANE_Status status = handle ? sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr)
                                : SANE_STATUS_INVAL;
    if (status != SANE_STATUS_GOOD || count < 1) {
        w.i32(status == SANE_STATUS_GOOD ? SANE_STATUS_INVAL : status).i32(0);
        sendAll(w.message());
        return;
    }
    count = std::min<SANE_Int>(count, SANE_Int(kMaxListItems));
    w.i32(SANE_STATUS_GOOD).i32(count);
    for (SANE_Int i = 0; i < count; ++i) {
        OptionWire o;
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
        if (d) {
            o.present = true;
            o.name = text(d->name);
            o.title = text(d->title);
            o.type = d->type;
            o.unit = d->unit;
            o.size = d->size;
            o.cap = d->cap;
            o.constraintType = d->constraint_type;
            if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
                o.min = d->constraint.range->min;
                o.max = d->constraint.range->max;
                o.quant = d->constraint.range->quant;
            } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
                SANE_Int n = std::clamp<SANE_Int>(d->constraint.word_list[0], 0, SANE_Int(kMaxListItems));
                o.words.assign(d->constraint.word_list + 1, d->constraint.word_list + 1 + n);
            } else if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list) {
                for (const SANE_String_Const* s = d->constraint.string_list; *s && o.strings.size() < kMaxListItems;
                     ++s)
                    o.strings.push_back(*s);
            } else {
                o.constraintType = SANE_CONSTRAINT_NONE;
            }
        }
        w.option(o);
    }
    sendAll(w.message());
}

// A buffer for option i's value: its size, and room for a terminating zero.
std::vector<char> valueBuffer(SANE_Int i, const SANE_Option_Descriptor** d)
{
    *d = handle ? sane_get_option_descriptor(handle, i) : nullptr;
    size_t size = *d && (*d)->size > 0 ? size_t((*d)->size) : sizeof(SANE_Word);
    return std::vector<char>(std::min<size_t>(size, kMaxMessage / 2) + 1, '\0');
}

void getValue(Reader& r)
{
    SANE_Int i = r.i32();
    const SANE_Option_Descriptor* d = nullptr;
    std::vector<char> buffer = valueBuffer(i, &d);
    SANE_Status status = SANE_STATUS_INVAL;
    if (r.ok() && d)
        status = sane_control_option(handle, i, SANE_ACTION_GET_VALUE, buffer.data(), nullptr);
    Writer w(Get);
    w.i32(status).bytes(status == SANE_STATUS_GOOD ? std::string_view(buffer.data(), buffer.size() - 1)
                                                   : std::string_view());
    sendAll(w.message());
}

void setValue(Reader& r)
{
    SANE_Int i = r.i32();
    std::string value = r.bytes();
    const SANE_Option_Descriptor* d = nullptr;
    std::vector<char> buffer = valueBuffer(i, &d);
    SANE_Status status = SANE_STATUS_INVAL;
    SANE_Int info = 0;
    if (r.ok() && d && value.size() < buffer.size()) {
        std::memcpy(buffer.data(), value.data(), value.size());
        status = sane_control_option(handle, i, SANE_ACTION_SET_VALUE, buffer.data(), &info);
    }
    Writer w(Set);
    w.i32(status).i32(info);
    sendAll(w.message());
}

// Whether the manager asked to cancel; reads what has arrived without
// waiting. The manager gone counts as cancelled.
bool cancelAsked(bool* gone)
{
    if (!fill(false)) {
        *gone = true;
        return true;
    }
    std::string body;
    bool cancel = false;
    while (framer.next(&body))
        if (!body.empty() && uint8_t(body[0]) == Cancel)
            cancel = true;
    return cancel || framer.broken();
}

void done(SANE_Status status)
{
    Writer w(Done);
    w.i32(status).bytes(text(sane_strstatus(status)));
    sendAll(w.message());
}

// Scans one image: up to three frames, each announced, then its data. The
// result goes to the manager before the device is reset, so a reset that
// hangs does not hold up the answer.
void scan()
{
    if (!handle) {
        done(SANE_STATUS_INVAL);
        return;
    }
    std::vector<SANE_Byte> buffer(kDataPiece);
    SANE_Status status = SANE_STATUS_GOOD;
    bool gone = false;
    for (int frames = 0; frames < kMaxFrames; ++frames) {
        status = sane_start(handle);
        SANE_Parameters p{};
        if (status == SANE_STATUS_GOOD)
            status = sane_get_parameters(handle, &p);
        FrameWire f{status, p.format, p.last_frame, p.bytes_per_line, p.pixels_per_line, p.lines, p.depth};
        if (!sendAll(Writer(Frame).frame(f).message()))
            leave();
        if (status != SANE_STATUS_GOOD)
            break;
        for (;;) {
            if (cancelAsked(&gone)) {
                if (gone)
                    leave();
                sane_cancel(handle);
                status = SANE_STATUS_CANCELLED;
                break;
            }
            SANE_Int len = 0;
            status = sane_read(handle, buffer.data(), SANE_Int(buffer.size()), &len);
            if (status != SANE_STATUS_GOOD)
                break;
            if (len < 0 || len > SANE_Int(buffer.size())) {
                status = SANE_STATUS_IO_ERROR;
                break;
            }
            if (len > 0
                && !sendAll(Writer(Data).bytes(std::string_view(reinterpret_cast<char*>(buffer.data()), size_t(len)))
                                .message()))
                leave();
        }
        if (status != SANE_STATUS_EOF)
            break;
        status = SANE_STATUS_GOOD;
        if (p.last_frame)
            break;
    }
    done(status);
    sane_cancel(handle);
}

} // namespace

int main()
{
    // End with the program that started this helper; a write to a socket
    // whose other end is gone fails instead of ending the process.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGPIPE, SIG_IGN);
    if (getppid() == 1)
        return 1;

    for (;;) {
        std::string body;
        while (!framer.next(&body)) {
            if (framer.broken() || !fill(true))
                leave();
        }
        Reader r(body);
        uint8_t code = r.code();
        switch (code) {
        case Init: {
            SANE_Int version = 0;
            SANE_Status status = sane_init(&version, nullptr);
            inited = status == SANE_STATUS_GOOD;
            sendAll(Writer(Init).i32(status).i32(version).message());
            break;
        }
        case Devices:
            devices();
            break;
        case Open: {
            std::string name = r.bytes();
            SANE_Status status = SANE_STATUS_INVAL;
            if (r.ok() && !handle) {
                status = sane_open(name.c_str(), &handle);
                if (status != SANE_STATUS_GOOD)
                    handle = nullptr;
                else if (!handle)
                    status = SANE_STATUS_INVAL;
            }
            sendAll(Writer(Open).i32(status).message());
            break;
        }
        case Options:
            options();
            break;
        case Get:
            getValue(r);
            break;
        case Set:
            setValue(r);
            break;
        case Scan:
            scan();
            break;
        case Cancel:
            break; // a scan that ended already
        case Close:
            if (handle)
                sane_close(handle);
            handle = nullptr;
            break;
        case Exit:
            if (handle)
                sane_close(handle);
            handle = nullptr;
            if (inited)
                sane_exit();
            _exit(0);
        default:
            leave();
        }
    }
}
