// The setup window and its About box: the dialog templates, the region that shapes the window, the
// grey background with its two lines, and the handlers that pass every change to the window state
// (setup.cpp).
#include "setup/dlg.h"
#include "setup/setup_local.h"
#include "setup/setupwin.h"

#include <cstdio>

// Picture files beside the library (made by the content generators).
const char *const SETUP_ArtEmblem = "setup_emblem.bmp";   // 257 x 233, 24 bits
const char *const SETUP_ArtTitle = "setup_title.bmp";     // 182 x 18, "Ombrine demo system"
const char *const SETUP_ArtArrow = "setup_arrow.bmp";     // 25 x 32, grey arrow ornament
const char *const SETUP_ArtIcon = "setup_icon.bmp";       // the library's icon

static const char *const SETUP_Priorities[] = {"LOWEST", "LOW", "NORMAL", "HIGH", "HIGHEST", "CRITICAL"};

// Setup window, 413 x 158 dialog units; controls in the order of the template (also the Tab order).
static const TDlgItem SETUP_Items[] = {
    {SETUP_IdDriver, DLG_COMBO, "", 226, 30, 129, 66, 0, nullptr},
    {SETUP_IdMode, DLG_COMBO, "", 272, 45, 83, 65, 0, nullptr},
    {SETUP_IdFullScreen, DLG_CHECK, "Full screen", 170, 59, 56, 11, DLG_SUNKEN, nullptr},
    {SETUP_IdLooped, DLG_CHECK, "Bilinear Filter", 170, 72, 56, 11, DLG_SUNKEN, nullptr},
    {SETUP_IdSound, DLG_CHECK, "Original Ratio", 170, 85, 56, 11, DLG_SUNKEN, nullptr},
    {SETUP_IdMMX, DLG_CHECK, "MMX", 170, 98, 56, 11, DLG_SUNKEN, nullptr},
    {SETUP_Id44, DLG_RADIO, "44 KHz", 231, 70, 40, 10, DLG_SUNKEN | DLG_GROUPSTART, nullptr},
    {SETUP_Id22, DLG_RADIO, "22 KHz", 272, 70, 39, 10, DLG_SUNKEN, nullptr},
    {SETUP_Id11, DLG_RADIO, "11 KHz", 312, 70, 40, 10, DLG_SUNKEN, nullptr},
    {SETUP_IdStereo, DLG_CHECK, "Stereo", 231, 96, 37, 10, DLG_SUNKEN, nullptr},
    {SETUP_Id3D, DLG_CHECK, "3D", 270, 96, 25, 10, DLG_SUNKEN, nullptr},
    {SETUP_IdPriority, DLG_COMBO, "", 305, 94, 84, 71, 0, nullptr},
    {DLG_OK, DLG_DEFPUSH, "RUN", 358, 17, 50, 21, 0, nullptr},
    {DLG_CANCEL, DLG_PUSH, "EXIT", 358, 40, 50, 21, 0, nullptr},
    {SETUP_IdHelp, DLG_PUSH, "HELP", 358, 63, 50, 21, 0, nullptr},
    {SETUP_IdClose, DLG_PUSH, "X", 397, 5, 13, 11, 0, nullptr},
    {-1, DLG_TEXT, "Video Driver", 170, 31, 51, 11, DLG_CENTRE | DLG_SUNKEN, nullptr},
    {-1, DLG_TEXT, "Screen size && Color depth", 170, 46, 97, 11, DLG_CENTRE | DLG_SUNKEN, nullptr},
    {-1, DLG_GROUP, "Sound quality", 228, 59, 127, 25, 0, nullptr},
    {-1, DLG_GROUP, "Sound properties", 228, 84, 71, 25, 0, nullptr},
    {-1, DLG_GROUP, "Priority", 301, 84, 91, 25, 0, nullptr},
    {-1, DLG_PICTURE, "", -2, 5, 171, 143, 0, SETUP_ArtEmblem},
    {-1, DLG_PICTURE, "", 276, 5, 121, 11, 0, SETUP_ArtTitle},
    {-1, DLG_BLACK, "", 170, 5, 106, 11, 0, nullptr},
    {-1, DLG_PICTURE, "", 394, 96, 17, 20, 0, SETUP_ArtArrow},
    {-1, DLG_PICTURE, "", 45, 42, 32, 30, 0, nullptr},   // transparent, empty
};

// About box, 210 x 146 dialog units.
static const TDlgItem SETUP_AboutItems[] = {
    {DLG_OK, DLG_DEFPUSH, "OK", 80, 32, 50, 14, 0, nullptr},
    {-1, DLG_PICTURE, "", 24, 17, 21, 20, 0, SETUP_ArtIcon},
    {-1, DLG_TEXT, "Ombrine demo system", 72, 7, 100, 8, 0, nullptr},
    {-1, DLG_TEXT, "Zelvaron 2000", 79, 18, 60, 8, 0, nullptr},
    {-1, DLG_GROUP, "Help", 14, 46, 181, 83, DLG_CENTRE, nullptr},
    {-1, DLG_TEXT, "\xC2\xB7 ESC: Quit demo", 20, 59, 160, 8, 0, nullptr},
    {-1, DLG_TEXT, "\xC2\xB7 F9: Toggle Music On/off", 20, 73, 160, 8, 0, nullptr},
    {-1, DLG_TEXT, "\xC2\xB7 F10: Show Profile", 20, 87, 160, 8, 0, nullptr},
    {-1, DLG_TEXT, "\xC2\xB7 F11: Toggle MMX On/Off", 20, 101, 160, 8, 0, nullptr},
    {-1, DLG_TEXT, "\xC2\xB7 F12: Show Frame Rate", 20, 115, 160, 8, 0, nullptr},
};

static TDialog *SETUP_Window = nullptr;   // the open setup window, for tests

// The window region in pixels: E = ((A | B) ^ C) ^ D with A the rectangle (128,7)-(620,189), B the
// ellipse in (2,7)-(254,241), C the triangle (604,189) (617,189) (617,155) and D the strip
// (617,7)-(620,189). Rectangles exclude their right and bottom edges; a pixel belongs to the
// ellipse and the triangle when its centre does.
bool SETUP_InRegion(int x, int y)
{
    const bool a = x >= 128 && x < 620 && y >= 7 && y < 189;
    const double ex = (x + 0.5 - 128.0) / 126.0, ey = (y + 0.5 - 124.0) / 117.0;
    const bool b = ex * ex + ey * ey <= 1.0;
    // Triangle: below the slanted edge from (604,189) to (617,155), left of x 617, above y 189.
    const double px = x + 0.5, py = y + 0.5;
    const bool c = px < 617.0 && py < 189.0 && py > 155.0 &&
                   (px - 604.0) * (155.0 - 189.0) - (py - 189.0) * (617.0 - 604.0) < 0.0;
    const bool d = x >= 617 && x < 620 && y >= 7 && y < 189;
    return ((a || b) != c) != d;
}

// Grey 204 over the whole window, a line under the controls and one down the right edge.
static void SETUP_Erase(TDialog &dlg, SDL_Surface *canvas)
{
    SDL_FillRect(canvas, nullptr, 0xFFCCCCCC);
    SDL_Rect h{240, 188, 650 - 240, 1}, v{616, 1, 1, 188 - 1};
    SDL_FillRect(canvas, &h, 0xFF000000);
    SDL_FillRect(canvas, &v, 0xFF000000);
}

static int SETUP_RunAbout(SDL_Window *owner)
{
    TDialog about;
    about.title = "About Ombrine";
    about.width = 210;
    about.height = 146;
    about.items = SETUP_AboutItems;
    about.itemCount = static_cast<int>(sizeof SETUP_AboutItems / sizeof SETUP_AboutItems[0]);
    about.framed = true;
    about.owner = owner;
    about.artDir = SETUP_ArtDir();
    about.iconArt = SETUP_ArtIcon;
    if (!DLG_Open(about))
        return -1;
    const int r = DLG_Run(about);
    DLG_Close(about);
    return r;
}

// Refills the mode list from the selected driver and selects the state's mode.
static void SETUP_FillModes(TDialog &dlg)
{
    DLG_ComboClear(dlg, SETUP_IdMode);
    if (SETUP_DriverCount == 0)
        return;
    const TSetupDriver &drv = SETUP_Drivers[SETUP_State.driver];
    for (int i = 0; i < drv.modeCount; i++)
        DLG_ComboAdd(dlg, SETUP_IdMode, drv.labels[i]);
    DLG_ComboSelect(dlg, SETUP_IdMode, SETUP_State.mode);
}

static bool SETUP_Command(TDialog &dlg, int id, TDlgNotify code)
{
    switch (id) {
    case SETUP_IdDriver:
        if (code == DLG_SELCHANGE) {
            SETUP_SelectDriver(DLG_ComboSelection(dlg, SETUP_IdDriver));
            SETUP_FillModes(dlg);
        }
        return true;
    case SETUP_IdMode:
        if (code == DLG_SELCHANGE)
            SETUP_SelectMode(DLG_ComboSelection(dlg, SETUP_IdMode));
        return true;
    case SETUP_IdPriority:
        if (code == DLG_SELCHANGE)
            SETUP_SetPriority(DLG_ComboSelection(dlg, SETUP_IdPriority));
        return true;
    case SETUP_IdFullScreen: SETUP_State.fullScreen = DLG_GetCheck(dlg, id); return true;
    case SETUP_IdLooped: SETUP_State.looped = DLG_GetCheck(dlg, id); return true;
    case SETUP_IdSound: SETUP_State.sound = DLG_GetCheck(dlg, id); return true;
    case SETUP_IdMMX: SETUP_State.mmx = DLG_GetCheck(dlg, id); return true;
    case SETUP_IdStereo: SETUP_SetStereo(DLG_GetCheck(dlg, id)); return true;
    case SETUP_Id3D: SETUP_Set3D(DLG_GetCheck(dlg, id)); return true;
    case SETUP_Id44: SETUP_SetRate(44100); return true;
    case SETUP_Id22: SETUP_SetRate(22050); return true;
    case SETUP_Id11: SETUP_SetRate(11000); return true;
    case SETUP_IdHelp: SETUP_RunAbout(dlg.window); return true;
    case SETUP_IdClose: DLG_End(dlg, DLG_CANCEL); return true;
    default: return false;
    }
}

int SETUP_RunWindow()
{
    TDialog dlg;
    dlg.title = "Ombrine";
    dlg.width = 413;
    dlg.height = 158;
    dlg.items = SETUP_Items;
    dlg.itemCount = static_cast<int>(sizeof SETUP_Items / sizeof SETUP_Items[0]);
    dlg.shape = SETUP_InRegion;
    dlg.command = SETUP_Command;
    dlg.erase = SETUP_Erase;
    dlg.artDir = SETUP_ArtDir();
    dlg.iconArt = SETUP_ArtIcon;
    if (!DLG_Open(dlg)) {
        std::fprintf(stderr, "Ombrine setup ERROR - the setup window cannot be shown\n");
        return 0;
    }
    SETUP_Window = &dlg;

    DLG_SetCheck(dlg, SETUP_IdFullScreen, SETUP_State.fullScreen);
    DLG_SetCheck(dlg, SETUP_IdLooped, SETUP_State.looped);
    DLG_SetCheck(dlg, SETUP_IdSound, SETUP_State.sound);
    DLG_SetCheck(dlg, SETUP_IdMMX, SETUP_State.mmx);
    if (!SETUP_State.mmx)
        DLG_Enable(dlg, SETUP_IdMMX, false);
    // Stereo, 3D and 44 KHz show the flags 4 and the rate 44100 the state starts with.
    DLG_SetCheck(dlg, SETUP_IdStereo, true);
    DLG_SetCheck(dlg, SETUP_Id3D, true);
    DLG_SetCheck(dlg, SETUP_Id44, true);
    for (const char *p : SETUP_Priorities)
        DLG_ComboAdd(dlg, SETUP_IdPriority, p);
    DLG_ComboSelect(dlg, SETUP_IdPriority, 3);
    if (SETUP_DriverCount > 0) {
        for (int i = 0; i < SETUP_DriverCount; i++)
            DLG_ComboAdd(dlg, SETUP_IdDriver, SETUP_Drivers[i].name);
        if (SETUP_State.driver < 0 || SETUP_State.driver >= SETUP_DriverCount)
            SETUP_State.driver = 0;
        DLG_ComboSelect(dlg, SETUP_IdDriver, SETUP_State.driver);
        SETUP_FillModes(dlg);
    }

    const int r = DLG_Run(dlg);
    SETUP_Window = nullptr;
    DLG_Close(dlg);
    return r == DLG_OK ? 1 : 0;
}

TDialog *SETUP_OpenWindow() { return SETUP_Window; }
