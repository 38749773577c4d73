// Message boxes of the SDL backend when no window handler is installed.
#include "platform/platform_local.h"

#include <SDL.h>

bool OS_SystemBox(void *owner, const char *caption, const char *text)
{
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, static_cast<SDL_Window *>(owner)) == 0;
}
