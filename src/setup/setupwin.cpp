// The setup window and its About box: the dialog templates, the region that shapes the window, the
// grey background with its two lines, and the handlers that pass every change to the window state
// (setup.cpp).
#include "setup/dlg.h"
#include "setup/setup_local.h"
#include "setup/setupwin.h"

#include <cstdio>

// Shows the setup dialog, fills its controls from SETUP_State and turns the viewer's actions into
// changes of that state. SETUP_RunWindow opens the dialog, sets the controls and blocks in
// DLG_Run; meanwhile SETUP_Command receives the control events and either calls a handler of the
// library or stores a check box directly. Only RUN or another close is reported back, as 1 or 0,
// since the choices themselves already sit in the state. List positions serve as values
// throughout: a row of the driver, mode or priority list is the index stored, so this array must
// stay in priority order.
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
    {-1, DLG_PICTURE, "", -2, 5, 171, 143, 0, DLG_ArtEmblem},
    {-1, DLG_PICTURE, "", 276, 5, 121, 11, 0, DLG_ArtTitle},
    {-1, DLG_BLACK, "", 170, 5, 106, 11, 0, nullptr},
    {-1, DLG_PICTURE, "", 394, 96, 17, 20, 0, DLG_ArtArrow},
    {-1, DLG_PICTURE, "", 45, 42, 32, 30, 0, nullptr},   // transparent, empty
};

// About box, 210 x 146 dialog units.
static const TDlgItem SETUP_AboutItems[] = {
    {DLG_OK, DLG_DEFPUSH, "OK", 80, 32, 50, 14, 0, nullptr},
    {-1, DLG_PICTURE, "", 24, 17, 21, 20, DLG_KEYBLACK, DLG_ArtIcon},
    {-1, DLG_TEXT, "Ombrine demo system", 72, 7, 100, 8, 0, nullptr},
    {-1, DLG_TEXT, "Zelvaron 2000", 79, 18, 60, 8, 0, nullptr},
    {-1, DLG_GROUP, "Help", 14, 46, 181, 83, DLG_CENTRE, nullptr},
    {-1, DLG_TEXT, "\xC2\xB7 ESC: Quit demo", 20, 59, 160, 8, 0, nullptr},
    {-1, DLG_TEXT, "\xC2\xB7 F9: Toggle Music On/off", 20, 73, 160, 8, 0, nullptr},
    {-1, DLG_TEXT, "\xC2\xB7 F8: Show Profile", 20, 87, 160, 8, 0, nullptr},
    {-1, DLG_TEXT, "\xC2\xB7 F11: Toggle MMX On/Off", 20, 101, 160, 8, 0, nullptr},
    {-1, DLG_TEXT, "\xC2\xB7 F12: Show Frame Rate", 20, 115, 160, 8, 0, nullptr},
};

// Points at a local of SETUP_RunWindow, so it may be set only while that function is running the
// dialog.
static TDialog *SETUP_Window = nullptr;   // the open setup window, for tests

// The window region in pixels (the regions of the template, for a window 620 pixels wide).
bool SETUP_InRegion(int x, int y) { return DLG_InEmblemRegion(x, y, 620); }

// Grey 204 over the whole window, a line from (240, 188) to (650, 188) and one from (616, 1) to
// (616, 188).
static void SETUP_Erase(TDialog &dlg) { DLG_PaintEmblemBackground(dlg, 620); }

// Runs a second modal dialog owned by the setup window and returns its closing code, or -1 when it
// can't be opened. The HELP button ignores the result, so a failure here leaves the setup window
// usable.
static int SETUP_RunAbout(TDlgwin *owner)
{
    TDialog about;
    about.title = "About Ombrine";
    about.width = 210;
    about.height = 146;
    about.items = SETUP_AboutItems;
    about.itemCount = static_cast<int>(sizeof SETUP_AboutItems / sizeof SETUP_AboutItems[0]);
    about.framed = true;
    about.owner = owner;
    about.artDir = DLG_ArtDir();
    about.iconArt = DLG_ArtIcon;
    about.templateId = SETUP_TemplateAbout;
    if (!DLG_Open(about))
        return -1;
    const int r = DLG_Run(about);
    DLG_Close(about);
    return r;
}

// Refills the mode list from the selected driver and selects the state's mode.
static void SETUP_FillModes(TDialog &dlg)
{
    // Clearing comes before the test for drivers, so the list ends up empty when there are none.
    DLG_ComboClear(dlg, SETUP_IdMode);
    if (SETUP_DriverCount == 0)
        return;
    const TSetupDriver &drv = SETUP_Drivers[SETUP_State.driver];
    for (int i = 0; i < drv.modeCount; i++)
        DLG_ComboAdd(dlg, SETUP_IdMode, drv.labels[i]);
    // Labels were added in table order, so the state's mode index is also the row to select.
    DLG_ComboSelect(dlg, SETUP_IdMode, SETUP_State.mode);
}

// Returns true for the ids it deals with. RUN and EXIT have no case and fall to the default, which
// leaves them to the dialog code.
static bool SETUP_Command(TDialog &dlg, int id, TDlgNotify code)
{
    switch (id) {
    case SETUP_IdDriver:
        // Other notifications of a list are taken as handled but change nothing.
        if (code == DLG_SELCHANGE) {
            // The state must change first, because SETUP_FillModes reads the new driver and its
            // chosen mode from it.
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
    // Stereo and 3D go through handlers because they shift the flags by an amount, while the four
    // boxes above simply store their value.
    case SETUP_IdStereo: SETUP_SetStereo(DLG_GetCheck(dlg, id)); return true;
    case SETUP_Id3D: SETUP_Set3D(DLG_GetCheck(dlg, id)); return true;
    case SETUP_Id44: SETUP_SetRate(44100); return true;
    case SETUP_Id22: SETUP_SetRate(22050); return true;
    case SETUP_Id11: SETUP_SetRate(11000); return true;
    case SETUP_IdHelp: SETUP_RunAbout(dlg.window); return true;
    // Ends with the same code as EXIT, so SETUP_RunWindow returns 0.
    case SETUP_IdClose: DLG_End(dlg, DLG_CANCEL); return true;
    default: return false;
    }
}

int SETUP_RunWindow()
{
    // Unattended runs (boxes off): nobody could answer the window, so it closes as RUN would at once.
    if (DLG_BoxesOff())
        return 1;
    TDialog dlg;
    dlg.title = "Ombrine";
    dlg.width = 413;
    dlg.height = 158;
    dlg.items = SETUP_Items;
    dlg.itemCount = static_cast<int>(sizeof SETUP_Items / sizeof SETUP_Items[0]);
    dlg.shape = SETUP_InRegion;
    dlg.command = SETUP_Command;
    dlg.erase = SETUP_Erase;
    dlg.artDir = DLG_ArtDir();
    dlg.iconArt = DLG_ArtIcon;
    dlg.templateId = SETUP_TemplateWindow;
    // A window that can't be shown gives the same 0 as EXIT, so SETUP_Init reports no choice and
    // the program can't tell the two apart.
    if (!DLG_Open(dlg)) {
        std::fprintf(stderr, "Ombrine setup ERROR - the setup window cannot be shown\n");
        return 0;
    }
    SETUP_Window = &dlg;

    DLG_SetCheck(dlg, SETUP_IdFullScreen, SETUP_State.fullScreen);
    DLG_SetCheck(dlg, SETUP_IdLooped, SETUP_State.looped);
    DLG_SetCheck(dlg, SETUP_IdSound, SETUP_State.sound);
    DLG_SetCheck(dlg, SETUP_IdMMX, SETUP_State.mmx);
    // When the program passes mmx as 0 the box is greyed out, so the viewer can turn MMX off but
    // not on.
    if (!SETUP_State.mmx)
        DLG_Enable(dlg, SETUP_IdMMX, false);
    // Stereo, 3D and 44 KHz show the flags 4 and the rate 44100 the state starts with.
    DLG_SetCheck(dlg, SETUP_IdStereo, true);
    DLG_SetCheck(dlg, SETUP_Id3D, true);
    DLG_SetCheck(dlg, SETUP_Id44, true);
    for (const char *p : SETUP_Priorities)
        DLG_ComboAdd(dlg, SETUP_IdPriority, p);
    // Row 3, HIGH, repeats the priority 3 that SETUP_Init puts in the state; the two numbers must
    // change together, or the list would show something other than what is stored.
    DLG_ComboSelect(dlg, SETUP_IdPriority, 3);
    if (SETUP_DriverCount > 0) {
        for (int i = 0; i < SETUP_DriverCount; i++)
            DLG_ComboAdd(dlg, SETUP_IdDriver, SETUP_Drivers[i].name);
        // The index must be inside the table before SETUP_FillModes uses it to reach the driver's
        // modes.
        if (SETUP_State.driver < 0 || SETUP_State.driver >= SETUP_DriverCount)
            SETUP_State.driver = 0;
        DLG_ComboSelect(dlg, SETUP_IdDriver, SETUP_State.driver);
        SETUP_FillModes(dlg);
    }

    const int r = DLG_Run(dlg);
    // Cleared before DLG_Close, so SETUP_OpenWindow doesn't hand out a dialog that is being
    // closed.
    SETUP_Window = nullptr;
    DLG_Close(dlg);
    return r == DLG_OK ? 1 : 0;
}

TDialog *SETUP_OpenWindow() { return SETUP_Window; }
