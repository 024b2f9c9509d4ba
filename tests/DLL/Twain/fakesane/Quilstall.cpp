// A SANE backend for the tests: one small grey scanner, "quilstall:stall",
// that can be told to hang or to end its process at any of its calls. It
// reads quilstall.conf from the folder SANE_CONFIG_DIR names, one directive a
// line:
//   stall <call>   the call never returns
//   crash <call>   the call ends the process at once
//   once           the above happen only in the first process that reaches
//                  them (a marker file in the same folder records it)
// where <call> is init, devices, open, options, start, read, cancel, close or
// exit. SANE's dll backend loads it as libsane-quilstall.so.1 from a folder
// named in LD_LIBRARY_PATH.
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace {

constexpr int kWidth = 8;
constexpr int kLines = 6;

std::set<std::string> stalls, crashes;
bool once = false;
std::string folder;
int offset = 0;
SANE_Int optionCount = 1;

void readConfig()
{
    stalls.clear();
    crashes.clear();
    once = false;
    const char* dir = std::getenv("SANE_CONFIG_DIR");
    folder = dir ? std::string(dir).substr(0, std::string(dir).find(':')) : std::string();
    std::ifstream in(folder + "/quilstall.conf");
    std::string word, call;
    while (in >> word) {
        if (word == "once") {
            once = true;
        } else if (in >> call) {
            (word == "stall" ? stalls : crashes).insert(call);
        }
    }
}

// Whether this process is the one the directives apply to.
bool applies()
{
    if (!once)
        return true;
    static int mine = -1;
    if (mine < 0) {
        int fd = ::open((folder + "/quilstall.once").c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        mine = fd >= 0;
        if (fd >= 0)
            ::close(fd);
    }
    return mine == 1;
}

void at(const char* call)
{
    if (crashes.count(call) && applies())
        ::raise(SIGKILL);
    if (stalls.count(call) && applies())
        for (;;)
            ::pause();
}

const SANE_Device device = {"stall", "Quillane", "Stall test scanner", "flatbed scanner"};
const SANE_Device* devices[] = {&device, nullptr};

const SANE_Option_Descriptor countOption = {SANE_NAME_NUM_OPTIONS, SANE_TITLE_NUM_OPTIONS, SANE_DESC_NUM_OPTIONS,
                                            SANE_TYPE_INT, SANE_UNIT_NONE, sizeof(SANE_Word),
                                            SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_NONE, {nullptr}};

// The picture: a grey ramp, each line a little darker.
SANE_Byte pixel(int i)
{
    return SANE_Byte(255 - (i % kWidth) * 30 - (i / kWidth) * 4);
}

} // namespace

extern "C" {

SANE_Status sane_quilstall_init(SANE_Int* version, SANE_Auth_Callback)
{
    readConfig();
    at("init");
    if (version)
        *version = SANE_VERSION_CODE(1, 0, 0);
    return SANE_STATUS_GOOD;
}

void sane_quilstall_exit(void)
{
    at("exit");
}

SANE_Status sane_quilstall_get_devices(const SANE_Device*** list, SANE_Bool)
{
    at("devices");
    *list = devices;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_quilstall_open(SANE_String_Const name, SANE_Handle* handle)
{
    at("open");
    if (name && *name && std::strcmp(name, device.name) != 0)
        return SANE_STATUS_INVAL;
    *handle = const_cast<SANE_Device*>(&device);
    return SANE_STATUS_GOOD;
}

void sane_quilstall_close(SANE_Handle)
{
    at("close");
}

const SANE_Option_Descriptor* sane_quilstall_get_option_descriptor(SANE_Handle, SANE_Int option)
{
    return option == 0 ? &countOption : nullptr;
}

SANE_Status sane_quilstall_control_option(SANE_Handle, SANE_Int option, SANE_Action action, void* value,
                                          SANE_Int* info)
{
    at("options");
    if (info)
        *info = 0;
    if (option != 0 || action != SANE_ACTION_GET_VALUE || !value)
        return SANE_STATUS_INVAL;
    std::memcpy(value, &optionCount, sizeof optionCount);
    return SANE_STATUS_GOOD;
}

SANE_Status sane_quilstall_get_parameters(SANE_Handle, SANE_Parameters* p)
{
    p->format = SANE_FRAME_GRAY;
    p->last_frame = SANE_TRUE;
    p->bytes_per_line = kWidth;
    p->pixels_per_line = kWidth;
    p->lines = kLines;
    p->depth = 8;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_quilstall_start(SANE_Handle)
{
    at("start");
    offset = 0;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_quilstall_read(SANE_Handle, SANE_Byte* data, SANE_Int max, SANE_Int* length)
{
    at("read");
    *length = 0;
    if (offset >= kWidth * kLines)
        return SANE_STATUS_EOF;
    while (*length < max && offset < kWidth * kLines)
        data[(*length)++] = pixel(offset++);
    return SANE_STATUS_GOOD;
}

void sane_quilstall_cancel(SANE_Handle)
{
    at("cancel");
}

SANE_Status sane_quilstall_set_io_mode(SANE_Handle, SANE_Bool nonBlocking)
{
    return nonBlocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
}

SANE_Status sane_quilstall_get_select_fd(SANE_Handle, SANE_Int*)
{
    return SANE_STATUS_UNSUPPORTED;
}

} // extern "C"
