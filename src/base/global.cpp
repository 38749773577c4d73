// Definitions of the process-wide state.
#include "base/global.h"

TSharedByte GBL_MMXPresent{0};
TSharedByte GBL_UseMMX{1};
TSharedByte GBL_Quit{0};
TSharedByte GBL_MainDone{0};
TSharedByte GBL_Keys[256];

char **GBL_Args = nullptr;
std::int32_t GBL_ArgCount = 0;
void *GBL_hWnd = nullptr;

THook GBL_FrameHook = nullptr;
THook GBL_FreeHook = nullptr;

char GBL_Language[GBL_LanguageSize];
std::uint8_t GBL_Fog = 0;
