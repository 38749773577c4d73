// The exchange with the start-menu library: ShowMenu blocks until the viewer has chosen; the getters'
// texts are copied before FreeMenu releases them.
#include "app/startmenu.h"

#include "base/config.h"
#include "base/dll.h"
#include "base/global.h"
#include "base/log.h"
#include "platform/os.h"
#include "video/video.h"

#include <cstdio>

// The exports of the menu library (plain C functions).
extern "C" {
using TShowMenu = unsigned char (*)(char *music);
using TFreeMenu = void (*)();
using TGetText = const char *(*)();
using TGetByte = unsigned char (*)();
}

// Copies a returned text, cut to the field; a null text leaves the field as it was.
static void EXTRA_CopyText(char *field, std::size_t size, const char *text)
{
    if (text)
        std::snprintf(field, size, "%s", text);
}

bool EXTRA_MenuFrom(const char *libraryName)
{
    void *handle = DLL_Open(libraryName);
    void *show = nullptr, *freeMenu = nullptr, *getIdioma = nullptr, *getNiebla = nullptr,
         *getMusic = nullptr;
    // Every lookup is made, so each missing function has its own error line.
    bool found = DLL_GetFunction(handle, &show, "ShowMenu");
    found = DLL_GetFunction(handle, &freeMenu, "FreeMenu") && found;
    found = DLL_GetFunction(handle, &getIdioma, "GetIdioma") && found;
    found = DLL_GetFunction(handle, &getNiebla, "GetNiebla") && found;
    found = DLL_GetFunction(handle, &getMusic, "GetMusic") && found;
    if (!handle || !found)
        return false;
    // Nobody to answer: the library (told by VIDEO_Init through OMBRINE_NOBOXES) shows no window.
    if (VIDEO_NoViewer)
        LOG_Message("Start menu not shown (%s): its remembered choices are taken", VIDEO_NoViewer);
    // A declined menu leaves the library loaded until the process ends.
    if (!reinterpret_cast<TShowMenu>(show)(GBL_Config.Music))
        return false;
    EXTRA_CopyText(GBL_Language, sizeof GBL_Language, reinterpret_cast<TGetText>(getIdioma)());
    GBL_Fog = reinterpret_cast<TGetByte>(getNiebla)() != 0 ? 1 : 0;
    EXTRA_CopyText(GBL_Config.Music, sizeof GBL_Config.Music, reinterpret_cast<TGetText>(getMusic)());
    reinterpret_cast<TFreeMenu>(freeMenu)();
    OS_FreeLibrary(handle);
    return true;
}

bool EXTRA_Menu()
{
    return EXTRA_MenuFrom("extra.dll");
}
