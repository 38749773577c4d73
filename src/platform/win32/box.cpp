// Message boxes of the Win32 backend when no window handler is installed.
#include "platform/platform_local.h"

#include <windows.h>

bool OS_SystemBox(void *owner, const char *caption, const char *text)
{
    return MessageBoxA(static_cast<HWND>(owner), text, caption, MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND) != 0;
}
