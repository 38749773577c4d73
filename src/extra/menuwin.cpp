// The start menu window on the setup window's dialog toolkit: the emblem on the left, the two lists
// and the fog switch in the middle, START and QUIT on the right. Every change goes straight to the
// menu's choices; confirming and remembering them is the caller's (extra.cpp).
#include "menuwin.h"
#include "menu_state.h"
#include "setup/dlg.h"

#include <cstdio>

// Runs the start menu as one modal dialog over the choices held in the menu state. MENU_RunWindow
// describes the dialog, opens it, fills its controls from that state and blocks in DLG_Run.
// Meanwhile MENU_Command writes each change straight back, so leaving by QUIT does not undo it.
// MENU_Begin must have been called first, since the controls show what it set up.
constexpr int MENU_Width = 352;          // dialog units; 528 pixels
// MENU_Width at 1.5 pixels a unit: 352 * 3 / 2 = 528. Change both together, as the window's region
// and its background are both drawn to this edge.
constexpr int MENU_RightPixels = 528;

static const TDlgItem MENU_Items[] = {
    {MENU_IdLanguage, DLG_COMBO, "", 226, 30, 70, 60, 0, nullptr},
    {MENU_IdMusic, DLG_COMBO, "", 226, 45, 70, 80, 0, nullptr},
    {MENU_IdFog, DLG_CHECK, "Fog in the disco", 175, 70, 80, 10, DLG_SUNKEN, nullptr},
    {DLG_OK, DLG_DEFPUSH, "START", 300, 17, 45, 21, 0, nullptr},
    {DLG_CANCEL, DLG_PUSH, "QUIT", 300, 40, 45, 21, 0, nullptr},
    {MENU_IdClose, DLG_PUSH, "X", 336, 5, 13, 11, 0, nullptr},
    {-1, DLG_TEXT, "Language", 170, 31, 51, 11, DLG_CENTRE | DLG_SUNKEN, nullptr},
    {-1, DLG_TEXT, "Music", 170, 46, 51, 11, DLG_CENTRE | DLG_SUNKEN, nullptr},
    {-1, DLG_GROUP, "Disco", 170, 59, 126, 25, 0, nullptr},
    {-1, DLG_TEXT, "Enter: start the show    Esc: quit", 170, 92, 126, 8, 0, nullptr},
    {-1, DLG_PICTURE, "", -2, 5, 171, 143, 0, DLG_ArtEmblem},
    {-1, DLG_PICTURE, "", 215, 5, 121, 11, 0, DLG_ArtTitle},
    {-1, DLG_BLACK, "", 170, 5, 45, 11, 0, nullptr},
    {-1, DLG_PICTURE, "", 333, 96, 17, 20, 0, DLG_ArtArrow},
};

bool MENU_InRegion(int x, int y) { return DLG_InEmblemRegion(x, y, MENU_RightPixels); }

static void MENU_Erase(TDialog &dlg) { DLG_PaintEmblemBackground(dlg, MENU_RightPixels); }

// START and QUIT carry the ids DLG_OK and DLG_CANCEL, which have no case here: they get false, the
// answer for a command not handled.
static bool MENU_Command(TDialog &dlg, int id, TDlgNotify code)
{
    switch (id) {
    case MENU_IdLanguage:
        if (code == DLG_SELCHANGE)
            MENU_SetLanguage(DLG_ComboSelection(dlg, id));
        return true;
    case MENU_IdMusic:
        if (code == DLG_SELCHANGE)
            MENU_SetMusic(DLG_ComboSelection(dlg, id));
        return true;
    case MENU_IdFog: MENU_SetFog(DLG_GetCheck(dlg, id)); return true;
    // Ends with the same code as QUIT, so MENU_RunWindow returns 0 for both.
    case MENU_IdClose: DLG_End(dlg, DLG_CANCEL); return true;
    default: return false;
    }
}

int MENU_RunWindow()
{
    TDialog dlg;
    dlg.title = "Ombrine start menu";
    dlg.width = MENU_Width;
    dlg.height = 158;
    dlg.items = MENU_Items;
    dlg.itemCount = static_cast<int>(sizeof MENU_Items / sizeof MENU_Items[0]);
    dlg.shape = MENU_InRegion;
    dlg.command = MENU_Command;
    dlg.erase = MENU_Erase;
    dlg.artDir = DLG_ArtDir();
    dlg.iconArt = DLG_ArtIcon;
    dlg.templateId = MENU_Template;
    if (!DLG_Open(dlg)) {
        std::fprintf(stderr, "Ombrine menu: the start menu window cannot be shown; the remembered choices stand\n");
        return -1;
    }
    // Added in index order, because MENU_Command passes the list position back as the index into
    // MENU_Languages; the music list below relies on the same match.
    for (int i = 0; i < MENU_LanguageCount; i++)
        DLG_ComboAdd(dlg, MENU_IdLanguage, MENU_Languages[i].label);
    DLG_ComboSelect(dlg, MENU_IdLanguage, MENU_Language());
    for (int i = 0; i < MENU_MusicCount(); i++)
        DLG_ComboAdd(dlg, MENU_IdMusic, MENU_MusicName(i));
    DLG_ComboSelect(dlg, MENU_IdMusic, MENU_Music());
    // With no music the list is empty and has nothing to select.
    if (MENU_MusicCount() == 0)
        DLG_Enable(dlg, MENU_IdMusic, false);
    DLG_SetCheck(dlg, MENU_IdFog, MENU_Fog());

    const int r = DLG_Run(dlg);
    DLG_Close(dlg);
    // Every result other than DLG_OK counts as quitting; -1 is kept for a window that never
    // opened.
    return r == DLG_OK ? 1 : 0;
}
