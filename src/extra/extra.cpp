// libextra.so: the start menu's five plain C exports. ShowMenu takes the intro's music name and
// blocks until the viewer has chosen in the menu window; unattended runs (boxes off, or "Ask=0" in the
// menu's settings) and machines without a display confirm at once with the remembered choices. The
// texts handed out stay valid until FreeMenu.
#include "menu_state.h"
#include "menuwin.h"
#include "platform/os.h"
#include "setup/dlg.h"

#include <cstring>

#define EXTRA_EXPORT extern "C" __attribute__((visibility("default")))

static char EXTRA_Language[MENU_NameSize];
static char EXTRA_Music[MENU_NameSize];
static unsigned char EXTRA_Fog = 1;

static void EXTRA_Copy(char *field, const char *text)
{
    std::strncpy(field, text ? text : "", MENU_NameSize - 1);
    field[MENU_NameSize - 1] = 0;
}

EXTRA_EXPORT unsigned char ShowMenu(char *music)
{
    // The buffer holds at most 256 bytes; it need not be terminated inside them.
    // The menu's own error lines (its settings file) show a box only where the intro would.
    if (DLG_BoxesOff())
        OS_SetBoxesEnabled(false);
    char own[MENU_NameSize] = {};
    if (music)
        std::memcpy(own, music, strnlen(music, MENU_NameSize - 1));
    // The other music files lie beside the program in its build's run folder, with the data once
    // installed.
    MENU_Begin(own, OS_Installed() ? OS_DataDir() : OS_ExeDir(), MENU_SettingsPath().c_str());
    // Declining in the window ends the show; nothing is remembered then.
    if (MENU_WantsWindow() && !DLG_BoxesOff() && MENU_RunWindow() == 0)
        return 0;
    MENU_Confirm(false);
    EXTRA_Copy(EXTRA_Language, MENU_LanguageFile());
    EXTRA_Copy(EXTRA_Music, MENU_MusicFile());
    EXTRA_Fog = MENU_Fog() ? 1 : 0;
    return 1;
}

EXTRA_EXPORT void FreeMenu()
{
    MENU_End();
}

EXTRA_EXPORT const char *GetIdioma()
{
    return EXTRA_Language;
}

EXTRA_EXPORT unsigned char GetNiebla()
{
    return EXTRA_Fog;
}

EXTRA_EXPORT const char *GetMusic()
{
    return EXTRA_Music;
}
