// A small dialog toolkit for the setup window and the start menu: a dialog is a template of controls
// placed in dialog units, run modally on the calling thread. It keeps push buttons, check boxes, radio
// groups, drop-down lists, texts, group boxes and pictures with their state, paints them into a canvas
// of its own, handles mouse, Tab, arrow keys, Enter and Escape, and moves a borderless window dragged
// by a free spot. The window, its input, the font and the pictures' files come from the platform
// (platform/dialog.h). A platform that makes dialogs from templates compiled into the library shows
// the dialog's template instead (same ids and places); the toolkit then passes the state calls to its
// controls and its clicks to the dialog's handler. Used by libombrine.so and libextra.so; hidden
// inside both.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TDlgwin;       // the platform's window of an open dialog
struct TDlgwinFont;

enum TDlgKind : unsigned char {
    DLG_PUSH,       // push button
    DLG_DEFPUSH,    // default push button (Enter)
    DLG_CHECK,      // check box
    DLG_RADIO,      // radio button; DLG_GROUPSTART marks the first of a group
    DLG_COMBO,      // drop-down list; the template height is the height when dropped
    DLG_TEXT,       // static text
    DLG_GROUP,      // group box
    DLG_PICTURE,    // bitmap at its own size, read from the art folder
    DLG_BLACK,      // black rectangle
};

enum : unsigned {
    DLG_SUNKEN = 1,      // sunken edge around the control
    DLG_CENTRE = 2,      // centred text (texts, group captions)
    DLG_GROUPSTART = 4,  // first radio button of a group
    DLG_KEYBLACK = 8,    // pictures: black pixels are transparent (icons)
};

struct TDlgItem {
    int id;
    TDlgKind kind;
    const char *text;    // "&&" shows one ampersand
    int x, y, w, h;      // dialog units
    unsigned flags;
    const char *art;     // file name of a picture, or null
};

enum TDlgNotify { DLG_CLICKED, DLG_SELCHANGE };

struct TDlgRect {
    int x, y, w, h;      // pixels; right and bottom edges excluded
};
struct TDlgPoint {
    int x, y;
};

// A picture: 0xAARRGGBB pixels, rows top to bottom.
struct TDlgImage {
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
};

struct TDlgControl {
    const TDlgItem *item;
    TDlgRect rect;                     // pixels; for a drop-down list the closed field
    int dropHeight;                    // drop-down lists: template height in pixels
    bool checked, enabled;
    std::vector<std::string> entries;  // drop-down list entries
    int sel;                           // selected entry, -1 for none
    TDlgImage *picture;                // pictures: null when the file is missing or unreadable
};

struct TDialog;
// Returns true when it handled the command; unhandled clicks on ids 1 and 2 end the dialog with it.
using TDlgCommand = bool (*)(TDialog &dlg, int id, TDlgNotify code);
using TDlgPaint = void (*)(TDialog &dlg);   // paints the background into dlg.canvas
using TDlgShape = bool (*)(int x, int y);

constexpr int DLG_OK = 1;
constexpr int DLG_CANCEL = 2;

struct TDialog {
    // Filled by the caller before DLG_Open.
    const char *title = "";
    int width = 0, height = 0;         // dialog units
    const TDlgItem *items = nullptr;
    int itemCount = 0;
    bool framed = false;               // a normal captioned window; else borderless
    TDlgShape shape = nullptr;         // window region in pixels (borderless windows)
    TDlgCommand command = nullptr;
    TDlgPaint erase = nullptr;         // paints the background; default fills grey 204
    TDlgwin *owner = nullptr;          // the window this one is modal for
    const char *artDir = "";           // folder of the picture files, with a trailing '/'
    const char *iconArt = nullptr;     // file name of the window icon
    int templateId = 0;                // the library's dialog template of these items (0: none)
    void *user = nullptr;

    // Live state.
    std::vector<TDlgControl> controls;
    TDlgwin *window = nullptr;
    std::vector<std::uint32_t> canvas; // pixelWidth x pixelHeight, 0xAARRGGBB
    TDlgImage *icon = nullptr;
    TDlgwinFont *font = nullptr;
    bool begun = false;                // the platform's dialog session is started
    bool fromTemplate = false;         // the platform made it from templateId: it keeps the controls
    int pixelWidth = 0, pixelHeight = 0;
    int itemHeight = 13;               // one line of a list
    int focus = -1;                    // control index with the keyboard focus
    int open = -1;                     // drop-down list that is open
    int openTop = 0, openHot = -1;     // first visible entry, highlighted entry
    TDlgRect openRect{};               // the dropped list, pixels
    int pressed = -1;                  // button held down by the mouse
    bool pressInside = false;
    int thumbGrab = -1;                // dragging the list's scroll box: cursor offset in it, else -1
    bool dragging = false;
    int dragX = 0, dragY = 0;          // last cursor position of a drag, screen pixels
    int result = -1;
    bool dirty = true;
};

// The engine's art, beside the library that shows the dialog or, installed, in the data folder (made
// by the content generators).
constexpr const char *DLG_ArtEmblem = "setup_emblem.bmp";   // 257 x 233, 24 bits: round emblem
constexpr const char *DLG_ArtTitle = "setup_title.bmp";     // 182 x 18: "Ombrine demo system"
constexpr const char *DLG_ArtArrow = "setup_arrow.bmp";     // 25 x 32: grey arrow ornament
constexpr const char *DLG_ArtIcon = "setup_icon.bmp";       // window and About box icon

// Folder the art is read from, with a trailing '/': the folder of the library holding this code
// (installed: the data folder), unless a test set another.
const char *DLG_ArtDir();
void DLG_SetArtDir(const char *dir);

// True for unattended runs, where no box or menu window may wait for a person: OMBRINE_NOBOXES is
// set (and not "0"), or the program was started with the switch -noboxes (any case).
bool DLG_BoxesOff();

// The emblem look shared by the setup window and the start menu, in window pixels for a window
// `right` pixels wide: a rectangle from x 128 with a slanted lower-right corner, ending 3 pixels
// before `right`, joined to the emblem's ellipse at the left; grey 204 with a line under the
// controls and one down the right edge.
bool DLG_InEmblemRegion(int x, int y, int right);
void DLG_PaintEmblemBackground(TDialog &dlg, int right);

// Dialog units to pixels ("MS Sans Serif" 8 point at 96 dpi: 1.5 x 1.625 pixels per unit).
int DLG_X(int units);
int DLG_Y(int units);

bool DLG_Open(TDialog &dlg);        // creates the window and its controls; false with a stderr line
int DLG_Run(TDialog &dlg);          // modal loop; returns the end code
void DLG_End(TDialog &dlg, int result);
void DLG_Close(TDialog &dlg);       // destroys the window; the dialog can be opened again

TDlgControl *DLG_Control(TDialog &dlg, int id);
void DLG_SetCheck(TDialog &dlg, int id, bool checked);
bool DLG_GetCheck(TDialog &dlg, int id);
void DLG_Enable(TDialog &dlg, int id, bool enabled);
void DLG_ComboClear(TDialog &dlg, int id);
void DLG_ComboAdd(TDialog &dlg, int id, const char *text);
void DLG_ComboSelect(TDialog &dlg, int id, int index);
int DLG_ComboSelection(TDialog &dlg, int id);
int DLG_FocusId(TDialog &dlg);      // id of the focused control, -1 for none

// Tests: the hook runs whenever the modal loop of the topmost dialog has no event left, after
// painting; it may push events (through the platform backend's test helpers) or end the dialog.
using TDlgHook = void (*)(TDialog &dlg, void *user);
void DLG_SetHook(TDlgHook hook, void *user);
TDlgPoint DLG_Centre(TDialog &dlg, int id);   // centre of a control, window pixels
TDlgRect DLG_ListThumb(TDialog &dlg);         // scroll box of the open list (w 0 without one)
