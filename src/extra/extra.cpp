// libextra.so: the start menu's five plain C exports. ShowMenu takes the intro's music name and
// blocks until the viewer has chosen in the menu window; unattended runs (boxes off, or "Ask=0" in the
// menu's settings) and machines without a display confirm at once with the remembered choices. The
// texts handed out stay valid until FreeMenu.
#include "menu_state.h"
#include "menuwin.h"
#include "setup/dlg.h"

#include <unistd.h>

#include <cstring>

#define EXTRA_EXPORT extern "C" __attribute__((visibility("default")))

static char EXTRA_ProgramDir[4096];
static char EXTRA_Language[MENU_NameSize];
static char EXTRA_Music[MENU_NameSize];
static unsigned char EXTRA_Fog = 1;

// The folder of the running program, with a trailing '/' ("" when unknown).
static const char *EXTRA_FindProgramDir()
{
    ssize_t n = readlink("/proc/self/exe", EXTRA_ProgramDir, sizeof EXTRA_ProgramDir - 1);
    if (n <= 0) {
        EXTRA_ProgramDir[0] = 0;
        return EXTRA_ProgramDir;
    }
    EXTRA_ProgramDir[n] = 0;
    char *slash = std::strrchr(EXTRA_ProgramDir, '/');
    if (slash)
        slash[1] = 0;
    return EXTRA_ProgramDir;
}

static void EXTRA_Copy(char *field, const char *text)
{
    std::strncpy(field, text ? text : "", MENU_NameSize - 1);
    field[MENU_NameSize - 1] = 0;
}

EXTRA_EXPORT unsigned char ShowMenu(char *music)
{
    // The buffer holds at most 256 bytes; it need not be terminated inside them.
    char own[MENU_NameSize] = {};
    if (music)
        std::memcpy(own, music, strnlen(music, MENU_NameSize - 1));
    MENU_Begin(own, EXTRA_FindProgramDir(), "extra.cfg");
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
