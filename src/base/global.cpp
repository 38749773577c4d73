// Definitions of the process-wide state.
#include "base/global.h"

// Defines the storage behind the shared flags, and answers key queries by merging the held state
// with a one-shot tap.
TSharedByte GBL_MMXPresent{0};
TSharedByte GBL_UseMMX{1};
TSharedByte GBL_Quit{0};
TSharedByte GBL_Close{0};
TSharedByte GBL_MainDone{0};
TSharedByte GBL_DemoFailed{0};
TSharedByte GBL_Keys[256];
TSharedByte GBL_KeyTaps[256];

bool GBL_KeyActive(int key)
{
    if (key <= 0 || key >= 256)
        return false;
    // Taken before the held test, so a key still down also spends its tap and cannot report again
    // after release.
    const bool tapped = GBL_KeyTaps[key].exchange(0, std::memory_order_relaxed) != 0;
    return tapped || GBL_Keys[key].load(std::memory_order_relaxed) != 0;
}

char **GBL_Args = nullptr;
std::int32_t GBL_ArgCount = 0;
void *GBL_hWnd = nullptr;

THook GBL_FrameHook = nullptr;
THook GBL_FreeHook = nullptr;

char GBL_Language[GBL_LanguageSize];
std::uint8_t GBL_Fog = 0;
