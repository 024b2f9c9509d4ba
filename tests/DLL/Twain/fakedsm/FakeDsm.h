#pragma once
// Controls of the scripted source manager, found by the tests with dlsym.
#include "platform/twain/Twaindef.h"

extern "C" {
// What the fake answers; every field has a default that completes one
// native transfer of a 2 x 2 grey picture.
struct FakeScript {
    TW_UINT16 openDsmRc = TWRC_SUCCESS;
    TW_UINT16 openDsRc = TWRC_SUCCESS;
    TW_UINT16 enableRc = TWRC_SUCCESS;
    TW_UINT16 setCapRc = TWRC_SUCCESS;
    TW_UINT16 nativeRc = TWRC_XFERDONE;
    TW_UINT16 conditionCode = TWCC_SUCCESS;  // answered to every status request
    // Why the last operation failed, answered to every status text request;
    // empty: such requests fail, as with a manager that has no texts.
    char reason[64] = "";
    TW_UINT16 xferMech = TWSX_NATIVE;
    TW_UINT16 pendingAfterEnd = 0;
    // Messages handed out by successive MSG_PROCESSEVENT calls (0 ends).
    TW_UINT16 events[8] = {MSG_XFERREADY};
    // The pixel-type container answered to MSG_GET.
    TW_UINT16 pixelConType = TWON_ENUMERATION;
    TW_UINT16 pixelItemType = TWTY_UINT16;
    TW_UINT32 pixelCount = 3;
    TW_UINT16 pixelItems[8] = {0, 1, 2};
    TW_UINT32 pixelCurrent = 0;
    TW_UINT32 pixelDefault = 0;
};

using FakeResetFn = void (*)();
using FakeScriptFn = FakeScript* (*)();
using FakeLogFn = const char* (*)();  // one triplet a line
using FakeIdentityFn = const TW_IDENTITY* (*)();
}
