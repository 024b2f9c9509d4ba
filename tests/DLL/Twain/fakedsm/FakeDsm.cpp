// A scripted source manager: logs every triplet it receives and answers as
// its script says.
#include "FakeDsm.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Answers every triplet is matched against. FakeDsm_Reset restores the header defaults. Tests edit
// the fields through the pointer from FakeDsm_Script, and the edits take effect on the next
// DSM_Entry call.
FakeScript script;
// Grows by one line per DSM_Entry call. Only FakeDsm_Reset empties it, so a test sees every
// triplet since its last reset.
std::string log;
// A copy of the `from` identity of the most recent DSM_Entry call, overwritten on each call.
TW_IDENTITY origin;
// Index into script.events of the next message to hand out. It advances only past non-null
// messages, so once a zero entry is reached every later event call answers MSG_NULL.
int nextEvent = 0;

// Unlisted codes print as "?" so each log line keeps its shape.
const char* datName(TW_UINT16 dat)
{
    switch (dat) {
    case DAT_CAPABILITY: return "CAPABILITY";
    case DAT_EVENT: return "EVENT";
    case DAT_IDENTITY: return "IDENTITY";
    case DAT_PARENT: return "PARENT";
    case DAT_PENDINGXFERS: return "PENDINGXFERS";
    case DAT_STATUS: return "STATUS";
    case DAT_STATUSUTF8: return "STATUSUTF8";
    case DAT_USERINTERFACE: return "USERINTERFACE";
    case DAT_IMAGENATIVEXFER: return "IMAGENATIVEXFER";
    default: return "?";
    }
}

const char* msgName(TW_UINT16 msg)
{
    switch (msg) {
    case MSG_GET: return "GET";
    case MSG_GETCURRENT: return "GETCURRENT";
    case MSG_SET: return "SET";
    case MSG_RESET: return "RESET";
    case MSG_OPENDSM: return "OPENDSM";
    case MSG_CLOSEDSM: return "CLOSEDSM";
    case MSG_OPENDS: return "OPENDS";
    case MSG_CLOSEDS: return "CLOSEDS";
    case MSG_USERSELECT: return "USERSELECT";
    case MSG_ENABLEDS: return "ENABLEDS";
    case MSG_DISABLEDS: return "DISABLEDS";
    case MSG_PROCESSEVENT: return "PROCESSEVENT";
    case MSG_ENDXFER: return "ENDXFER";
    default: return "?";
    }
}

// Returns std::string rather than a literal so that an unlisted capability can appear in the log
// as its decimal value.
std::string capName(TW_UINT16 cap)
{
    switch (cap) {
    case ICAP_PIXELTYPE: return "PIXELTYPE";
    case ICAP_XFERMECH: return "XFERMECH";
    case CAP_XFERCOUNT: return "XFERCOUNT";
    default: return std::to_string(cap);
    }
}

// Allocated with malloc and handed out through hContainer. The fake keeps no pointer to it, so
// whoever receives the container owns it.
void* oneValue(TW_UINT16 type, TW_UINT32 item)
{
    auto* c = static_cast<TW_ONEVALUE*>(std::malloc(sizeof(TW_ONEVALUE)));
    c->ItemType = type;
    c->Item = item;
    return c;
}

// A container's 16-bit items as text: "[a,b,c]" with "cur=i def=j" for an
// enumeration.
std::string describe(const TW_CAPABILITY& cap)
{
    // A one-value container prints as " one(type,item)". Arrays and enumerations are read as
    // 16-bit items whatever their ItemType says. The default pixel enumeration prints as "
    // enum[0,1,2] cur=0 def=0".
    std::string s;
    if (cap.ConType == TWON_ONEVALUE) {
        auto* one = static_cast<const TW_ONEVALUE*>(cap.hContainer);
        return " one(" + std::to_string(one->ItemType) + "," + std::to_string(one->Item) + ")";
    }
    // Both views are taken from the same pointer, and isEnum picks which one's NumItems and
    // ItemList to read.
    bool isEnum = cap.ConType == TWON_ENUMERATION;
    auto* arr = static_cast<const TW_ARRAY*>(cap.hContainer);
    auto* en = static_cast<const TW_ENUMERATION*>(cap.hContainer);
    TW_UINT32 n = isEnum ? en->NumItems : arr->NumItems;
    const TW_UINT8* list = isEnum ? en->ItemList : arr->ItemList;
    s = isEnum ? " enum[" : " array[";
    for (TW_UINT32 i = 0; i < n; ++i) {
        TW_UINT16 v;
        // memcpy reads each two-byte item without assuming the list is aligned; item i starts at
        // byte 2*i.
        std::memcpy(&v, list + i * 2, 2);
        s += (i ? "," : "") + std::to_string(v);
    }
    s += "]";
    if (isEnum)
        s += " cur=" + std::to_string(en->CurrentIndex) + " def=" + std::to_string(en->DefaultIndex);
    return s;
}

// MSG_SET only logs the capability and its container, then returns setCapRc. XFERMECH answers any
// other message with one TWTY_UINT16 value. PIXELTYPE answers only MSG_GET. Every other capability
// or message returns TWRC_FAILURE after its name is logged.
TW_UINT16 capability(TW_UINT16 msg, TW_CAPABILITY* cap)
{
    if (msg == MSG_SET) {
        log += " " + capName(cap->Cap) + describe(*cap);
        return script.setCapRc;
    }
    log += " " + capName(cap->Cap);
    if (cap->Cap == ICAP_XFERMECH) {
        cap->ConType = TWON_ONEVALUE;
        cap->hContainer = oneValue(TWTY_UINT16, script.xferMech);
        return TWRC_SUCCESS;
    }
    if (cap->Cap == ICAP_PIXELTYPE && msg == MSG_GET) {
        cap->ConType = script.pixelConType;
        if (script.pixelConType == TWON_ONEVALUE) {
            cap->hContainer = oneValue(script.pixelItemType, script.pixelItems[0]);
            return TWRC_SUCCESS;
        }
        bool isEnum = script.pixelConType == TWON_ENUMERATION;
        // The item list starts later in an enumeration because CurrentIndex and DefaultIndex come
        // before it. The block always has room for 16 two-byte items past that header.
        size_t head = isEnum ? offsetof(TW_ENUMERATION, ItemList) : offsetof(TW_ARRAY, ItemList);
        auto* block = static_cast<TW_UINT8*>(std::calloc(1, head + 16 * 2));
        // ItemType and NumItems lead both structs, so writing them through the enumeration view
        // serves an array too. The index fields are written only for an enumeration.
        auto* en = reinterpret_cast<TW_ENUMERATION*>(block);
        en->ItemType = script.pixelItemType;
        en->NumItems = script.pixelCount;
        if (isEnum) {
            en->CurrentIndex = script.pixelCurrent;
            en->DefaultIndex = script.pixelDefault;
        }
        // Copies pixelCount 16-bit items. With the defaults that is 3 items, or 6 bytes, after the
        // header.
        std::memcpy(block + head, script.pixelItems, script.pixelCount * 2);
        cap->hContainer = block;
        return TWRC_SUCCESS;
    }
    return TWRC_FAILURE;
}

// A 2 x 2 8-bit grey DIB: rows bottom-up, pixels 10, 20 (bottom) and 30, 40.
void* makeDib()
{
    // A 40-byte info header, then a 256-entry palette of 4 bytes each, then 2 rows. Each row holds
    // 2 one-byte pixels padded to a 4-byte stride.
    const int size = 40 + 256 * 4 + 2 * 4;
    auto* p = static_cast<TW_UINT8*>(std::calloc(1, size));
    TW_UINT32 v;
    // Header size 40, width 2 and height 2. A positive height means the rows run bottom-up. calloc
    // leaves the remaining fields zero, which includes no compression.
    v = 40; std::memcpy(p, &v, 4);
    v = 2; std::memcpy(p + 4, &v, 4);
    v = 2; std::memcpy(p + 8, &v, 4);
    TW_UINT16 w = 1; std::memcpy(p + 12, &w, 2);
    w = 8; std::memcpy(p + 14, &w, 2);
    for (TW_UINT32 i = 0; i < 256; ++i) {
        // Puts i in the blue, green and red bytes, so entry i is the grey of level i. Entry 10,
        // for example, is 0x0A0A0A.
        v = i * 0x010101u;
        std::memcpy(p + 40 + i * 4, &v, 4);
    }
    TW_UINT8* bits = p + 40 + 1024;
    // With a 4-byte stride, bytes 0 and 1 are the bottom row and bytes 4 and 5 the top row. Bytes
    // 2, 3, 6 and 7 are padding.
    bits[0] = 10; bits[1] = 20; bits[4] = 30; bits[5] = 40;
    return p;
}

} // namespace

// Clears the script, log, origin and event position together, so each test starts from the
// defaults. Tests call it before each scenario.
extern "C" __attribute__((visibility("default"))) void FakeDsm_Reset()
{
    script = FakeScript();
    log.clear();
    std::memset(&origin, 0, sizeof origin);
    nextEvent = 0;
}

extern "C" __attribute__((visibility("default"))) FakeScript* FakeDsm_Script()
{
    return &script;
}

// The pointer is into the log string, so the next DSM_Entry call or reset can invalidate it.
extern "C" __attribute__((visibility("default"))) const char* FakeDsm_Log()
{
    return log.c_str();
}

extern "C" __attribute__((visibility("default"))) const TW_IDENTITY* FakeDsm_Origin()
{
    return &origin;
}

// A null `dest` marks a call to the manager itself, a non-null one a call to a source. Triplets
// not handled below are only logged and succeed.
extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY* from, TW_IDENTITY* dest,
                                                                       TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                                                       TW_MEMREF data)
{
    // Copied before anything else, so even a triplet that fails records its caller.
    origin = *from;
    log += dest ? "DS " : "DSM ";
    log += dg == DG_IMAGE ? "IMAGE/" : "CONTROL/";
    log += datName(dat);
    log += "/";
    log += msgName(msg);
    TW_UINT16 rc = TWRC_SUCCESS;
    if (dat == DAT_STATUS) {
        static_cast<TW_STATUS*>(data)->ConditionCode = script.conditionCode;
    } else if (dat == DAT_STATUSUTF8) {
        auto* text = static_cast<TW_STATUSUTF8*>(data);
        // An empty reason gives size 1 and fails without allocating. Otherwise the text and its
        // NUL are copied into a fresh malloc block, so a reason of "busy" gives Size 5.
        size_t size = std::strlen(script.reason) + 1;
        if (size == 1 || !(text->UTF8string = std::malloc(size))) {
            rc = TWRC_FAILURE;
        } else {
            std::memcpy(text->UTF8string, script.reason, size);
            text->Size = TW_UINT32(size);
        }
    } else if (dat == DAT_PARENT && msg == MSG_OPENDSM) {
        rc = script.openDsmRc;
    } else if (dat == DAT_IDENTITY && msg == MSG_OPENDS) {
        rc = script.openDsRc;
        if (rc == TWRC_SUCCESS) {
            auto* id = static_cast<TW_IDENTITY*>(data);
            // Only a successful open fills in the Id and product name, so a failed open leaves the
            // caller's identity as it was.
            id->Id = 7;
            std::strcpy(id->ProductName, "Fake Scanner");
        }
    } else if (dat == DAT_IDENTITY && msg == MSG_USERSELECT) {
        // Logs whether the caller cleared every byte of the identity before asking the user to
        // pick a source.
        auto* id = static_cast<TW_IDENTITY*>(data);
        bool zeroed = true;
        for (size_t i = 0; i < sizeof *id; ++i)
            zeroed = zeroed && reinterpret_cast<const char*>(id)[i] == 0;
        log += zeroed ? " zeroed" : " not-zeroed";
    } else if (dat == DAT_USERINTERFACE && msg == MSG_ENABLEDS) {
        log += static_cast<TW_USERINTERFACE*>(data)->ShowUI ? " ui" : " no-ui";
        rc = script.enableRc;
    } else if (dat == DAT_CAPABILITY) {
        rc = capability(msg, static_cast<TW_CAPABILITY*>(data));
    } else if (dat == DAT_EVENT) {
        auto* ev = static_cast<TW_EVENT*>(data);
        // Past the eighth entry, or at the first zero, the answer is MSG_NULL. With the defaults,
        // the first call returns TWRC_DSEVENT with MSG_XFERREADY and every later call returns
        // TWRC_NOTDSEVENT.
        ev->TWMessage = nextEvent < 8 ? script.events[nextEvent] : MSG_NULL;
        if (ev->TWMessage != MSG_NULL)
            ++nextEvent;
        rc = ev->TWMessage != MSG_NULL ? TWRC_DSEVENT : TWRC_NOTDSEVENT;
        if (ev->TWMessage == MSG_XFERREADY)
            log += " XFERREADY";
        if (ev->TWMessage == MSG_CLOSEDSREQ)
            log += " CLOSEDSREQ";
    } else if (dat == DAT_IMAGENATIVEXFER) {
        // Only TWRC_XFERDONE stores a new DIB in the caller's handle. Any other scripted code
        // leaves the handle untouched.
        rc = script.nativeRc;
        if (rc == TWRC_XFERDONE)
            *static_cast<TW_HANDLE*>(data) = makeDib();
    } else if (dat == DAT_PENDINGXFERS) {
        // MSG_ENDXFER reports pendingAfterEnd. Any other message on this triplet, such as a reset,
        // reports zero.
        static_cast<TW_PENDINGXFERS*>(data)->Count = msg == MSG_ENDXFER ? script.pendingAfterEnd : 0;
    }
    // Ends the triplet's line after any extras added above.
    log += "\n";
    return rc;
}
