// The window-system half of the dialog toolkit of the setup and menu libraries (setup/dlg.h): dialog
// windows (framed, borderless or shaped by a mask), their input as neutral events, the dialog font,
// pictures read from BMP files, and the copy of a painted canvas to the screen. The toolkit keeps the
// controls, their look and their behaviour; nothing here knows a control, except in the dialogs a
// platform makes from templates of its own (see "Dialogs from templates"). Calling thread only (the
// thread that runs the modal dialog).
#pragma once
#include <cstdint>
#include <vector>

struct TDlgwin;       // one dialog window
struct TDlgwinFont;   // the dialog font

struct TDlgwinRect {
    int x, y, w, h;   // pixels
};

// ---- Session ----------------------------------------------------------------------------------
// Starts the window system's video and the font engine for one dialog (counted: each successful call
// needs a DLGWIN_End). While any dialog is up, window surfaces stay in the window system's own
// framebuffer (an accelerated one would recreate the window and lose a shaped window's place); the
// program's setting comes back with the last DLGWIN_End. False with the reason in `error`.
bool DLGWIN_Begin(char *error, int errorSize);
void DLGWIN_End();

// ---- Windows ----------------------------------------------------------------------------------
struct TDlgwinSetup {
    const char *title;
    int width, height;                  // client area, pixels
    bool framed;                        // a normal captioned window; else borderless
    TDlgwin *owner;                     // framed: centred over it and modal for it (may be null)
    const std::uint8_t *shape;          // borderless: width * height bytes, non-zero inside (may be null)
    const std::uint32_t *icon;          // window icon 0xAARRGGBB, black transparent (may be null)
    int iconWidth, iconHeight;
};
// Creates the window centred on the screen, shown and raised. A shape the window system cannot make
// gives a plain borderless window of the same size. Null with the reason in `error`.
TDlgwin *DLGWIN_Create(const TDlgwinSetup &setup, char *error, int errorSize);
void DLGWIN_Destroy(TDlgwin *window);
// Window position on the screen (its top-left corner), pixels.
void DLGWIN_GetPosition(TDlgwin *window, int *x, int *y);
void DLGWIN_SetPosition(TDlgwin *window, int x, int y);
// Keeps the mouse reporting to the dialog while a drag leaves its window.
void DLGWIN_CaptureMouse(bool on);
// Copies a painted canvas (0xAARRGGBB, `pitch` pixels a row) into the window and shows it.
void DLGWIN_Present(TDlgwin *window, const std::uint32_t *pixels, int width, int height, int pitch);

// ---- Events -----------------------------------------------------------------------------------
enum TDlgwinEventKind : int {
    DLGWIN_EventNone = 0,   // an event the dialogs do not use (taken from the queue all the same)
    DLGWIN_EventQuit,       // the session asks the program to end
    DLGWIN_EventExposed,    // the window must be painted again
    DLGWIN_EventClose,      // the window's close button
    DLGWIN_EventFocusLost,
    DLGWIN_EventKeyDown,
    DLGWIN_EventButtonDown, // left mouse button only
    DLGWIN_EventButtonUp,
    DLGWIN_EventMotion,
    DLGWIN_EventWheel,
};
// Key codes: ASCII for Tab (9), Return (13), Escape (27), Space (32), digits and lower-case letters;
// the keys below for the rest the dialogs use; 0 for any other key.
enum : int {
    DLGWIN_KeyTab = 9,
    DLGWIN_KeyReturn = 13,
    DLGWIN_KeyEscape = 27,
    DLGWIN_KeySpace = 32,
    DLGWIN_KeyUp = 0x100,
    DLGWIN_KeyDown,
    DLGWIN_KeyLeft,
    DLGWIN_KeyRight,
    DLGWIN_KeyPageUp,
    DLGWIN_KeyPageDown,
    DLGWIN_KeyHome,
    DLGWIN_KeyEnd,
    DLGWIN_KeyF4,
    DLGWIN_KeyPadEnter,
};
enum : unsigned { DLGWIN_ModShift = 1, DLGWIN_ModAlt = 2 };

struct TDlgwinEvent {
    int kind;
    TDlgwin *window;   // the dialog window it is for; null when it names no window or another one
    bool foreign;      // it names a window that is no dialog's
    int key;           // key events
    unsigned mods;     // key events: DLGWIN_Mod...
    int x, y;          // button and motion events: window pixels
    int wheel;         // wheel events: steps, positive away from the user
};
// Takes the next event from the queue: false when there is none (the wait form waits up to
// `timeoutMs` for one).
bool DLGWIN_PollEvent(TDlgwinEvent &event);
bool DLGWIN_WaitEvent(TDlgwinEvent &event, int timeoutMs);

// ---- Font -------------------------------------------------------------------------------------
// The dialog font (the stand-in for "MS Sans Serif" 8 point at 96 dpi); null, with a stderr line,
// when none can be opened (the dialogs then show no texts).
TDlgwinFont *DLGWIN_OpenFont();
void DLGWIN_CloseFont(TDlgwinFont *font);
int DLGWIN_FontHeight(TDlgwinFont *font);
// Width in pixels of a UTF-8 text (0 for an empty text or on failure).
int DLGWIN_TextWidth(TDlgwinFont *font, const char *text);
// Blends a UTF-8 text in `colour` (0x00RRGGBB) with its top-left corner at (x, y) into a canvas
// (0xAARRGGBB, `pitch` pixels a row), inside `clip` (the whole canvas when null).
void DLGWIN_DrawText(TDlgwinFont *font, const char *text, std::uint32_t colour, int x, int y, std::uint32_t *pixels,
                     int width, int height, int pitch, const TDlgwinRect *clip);

// ---- Pictures and boxes -----------------------------------------------------------------------
enum TDlgwinArt : int { DLGWIN_ArtLoaded = 0, DLGWIN_ArtMissing, DLGWIN_ArtUnreadable };
// Reads a BMP file into 0xAARRGGBB pixels (opaque), rows top to bottom. DLGWIN_ArtUnreadable comes with
// the reason in `error`.
int DLGWIN_LoadBmp(const char *path, std::vector<std::uint32_t> &pixels, int *width, int *height, char *error,
                   int errorSize);
// Shows a blocking error box with an OK button (nothing when no window system can show it).
void DLGWIN_ErrorBox(const char *caption, const char *text);

// ---- Dialogs from templates --------------------------------------------------------------------
// A platform whose dialogs are made from templates compiled into the library (Win32: dialog resources
// built with windres) shows those: it creates and paints the controls and handles their keys (Tab,
// arrows, Enter for the default button, Escape for Cancel) and a borderless window's drag; the
// toolkit sets and reads the controls' state through the calls below and hears every click and
// selection change through `command`. A platform without templates (SDL) has none of any id.
enum : int { DLGWIN_Clicked = 0, DLGWIN_SelChange = 1 };
struct TDlgwinTemplate {
    int id;                               // the template's resource id
    const char *title;                    // window text
    TDlgwin *owner;                       // centred over it and modal for it (may be null: the screen)
    int width, height;                    // pixels at 1.5 x 1.625 per dialog unit, the size `inside` and
                                          // `background` are made for (scaled to the real size)
    bool (*inside)(int x, int y);         // the window's region, or null for the template's own frame
    const std::uint32_t *background;      // width x height 0xAARRGGBB painted on erasing, or null for
                                          // the system's; controls' texts then stand on its colour
    void (*command)(void *user, int id, int code);   // code DLGWIN_Clicked or DLGWIN_SelChange
    void *user;
};
// True when the library holding this code has a dialog template of that id.
bool DLGWIN_HasTemplate(int id);
// Creates the dialog of the template, shown, with its controls in their initial state. Null with the
// reason in `error`.
TDlgwin *DLGWIN_CreateFromTemplate(const TDlgwinTemplate &t, char *error, int errorSize);
// The controls of a dialog made from a template, by id (unknown ids are ignored; reads give 0, -1).
void DLGWIN_SetCheck(TDlgwin *window, int id, bool checked);
bool DLGWIN_GetCheck(TDlgwin *window, int id);
void DLGWIN_EnableControl(TDlgwin *window, int id, bool enabled);
void DLGWIN_ListClear(TDlgwin *window, int id);
void DLGWIN_ListAdd(TDlgwin *window, int id, const char *text);
void DLGWIN_ListSelect(TDlgwin *window, int id, int index);   // -1 selects none
int DLGWIN_ListSelection(TDlgwin *window, int id);
int DLGWIN_FocusId(TDlgwin *window);                          // -1 for none

// ---- The program ------------------------------------------------------------------------------
// The folder of the library (or program) whose code holds `address`, with a trailing '/'; "./" when
// unknown.
void DLGWIN_ModuleDir(const void *address, char *out, int outSize);
// True when the running program was started with `word` among its arguments (any letter case).
bool DLGWIN_ProgramHasSwitch(const char *word);
