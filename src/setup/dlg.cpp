// The dialog toolkit's state and behaviour: controls placed from their templates, check, radio,
// list and focus state, hit tests, keys, mouse and drags, and one modal event loop per open dialog,
// nested for boxes opened from a dialog (the innermost gets the input, all of them repaint). The
// look is dlgpaint.cpp; the window, its events, the font and the picture files are the platform's.
// A dialog the platform made from its template keeps its controls there: the state calls go to the
// platform, and its clicks and selection changes come back through DLG_Command.
#include "setup/dlg.h"
#include "setup/dlg_local.h"

#include "platform/dialog.h"
#include "platform/os.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs modal dialogs from layout to result. DLG_Open places the controls and pushes the dialog on
// the stack, DLG_Run paints dirty dialogs and passes events to DLG_Handle until a result is set,
// and DLG_Close takes the dialog off and releases what it holds. Keys and mouse actions end in
// DLG_Click or DLG_SetSelection, which change the state first and then tell the owner through
// DLG_Command. Focus, open list and pressed button are indexes into the dialog's controls, with -1
// for none. The stack holds plain pointers, so a dialog must not move in memory while it is open.
static std::vector<TDialog *> DLG_Stack;     // open dialogs, innermost last
// One hook serves all dialogs; DLG_Run calls it when no event is queued, in place of waiting.
static TDlgHook DLG_Hook = nullptr;
static void *DLG_HookUser = nullptr;

// Returns a * b / c rounded half away from zero (how dialog units become pixels).
static int DLG_MulDiv(int a, int b, int c)
{
    // The product is taken in 64 bits so that it cannot overflow before the division. The sign is
    // removed before rounding: 5 * 6 / 4 is 7.5 and gives (30 + 2) / 4 = 8, and -5 gives -8. The
    // divisor must be positive.
    long long p = static_cast<long long>(a) * b;
    return static_cast<int>(p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c));
}

// Four horizontal units make 6 pixels and eight vertical units make 13, so 100 units are 150
// pixels across but 163 down (162.5 rounded up).
int DLG_X(int units) { return DLG_MulDiv(units, 6, 4); }
int DLG_Y(int units) { return DLG_MulDiv(units, 13, 8); }

// ---- art, boxes and the region -----------------------------------------------------------------

static char DLG_ArtFolder[4096];

// Keeps a copy, cut to the size of the buffer. Null or an empty text makes the next DLG_ArtDir
// call look for the folder again.
void DLG_SetArtDir(const char *dir) { std::snprintf(DLG_ArtFolder, sizeof DLG_ArtFolder, "%s", dir ? dir : ""); }

const char *DLG_ArtDir()
{
    // Installed, the libraries lie in their own folder and the art with the data (share/ombrine).
    if (!DLG_ArtFolder[0] && OS_Installed())
        std::snprintf(DLG_ArtFolder, sizeof DLG_ArtFolder, "%s", OS_DataDir());
    // Reached when no folder was set and the installed data folder did not supply one. The
    // function passes its own address to stand for the module it lies in. The answer stays in the
    // buffer, so later calls return it without a new search.
    if (!DLG_ArtFolder[0])
        DLGWIN_ModuleDir(reinterpret_cast<const void *>(&DLG_ArtDir), DLG_ArtFolder, sizeof DLG_ArtFolder);
    return DLG_ArtFolder;
}

bool DLG_BoxesOff()
{
    // Any value except an empty text and exactly "0" turns the boxes off; only then is the command
    // line switch left unasked.
    const char *env = std::getenv("OMBRINE_NOBOXES");
    if (env && env[0] && std::strcmp(env, "0") != 0)
        return true;
    return DLGWIN_ProgramHasSwitch("-noboxes");
}

// E = ((A | B) ^ C) ^ D: A the rectangle (128,7)-(right,189), B the ellipse in (2,7)-(254,241), C the
// triangle (right-16,189) (right-3,189) (right-3,155), D the strip (right-3,7)-(right,189).
// Rectangles exclude their right and bottom edges; a pixel is in the ellipse or the triangle when its
// centre is.
bool DLG_InEmblemRegion(int x, int y, int right)
{
    const bool a = x >= 128 && x < right && y >= 7 && y < 189;
    // Centre and radii follow from the bounding box: (2 + 254) / 2 = 128 and (7 + 241) / 2 = 124,
    // with half sizes 126 and 117. The added 0.5 moves from the pixel's corner to its centre.
    const double ex = (x + 0.5 - 128.0) / 126.0, ey = (y + 0.5 - 124.0) / 117.0;
    const bool b = ex * ex + ey * ey <= 1.0;
    const double px = x + 0.5, py = y + 0.5, tx = right - 16.0, tr = right - 3.0;
    // The last term tells on which side of the slanted edge the point lies; negative is the side
    // of the corner (right-3,189). For right = 300, pixel (295,187) gives 11.5 * -34 + 1.5 * 13 =
    // -371.5, so it is inside.
    const bool c = px < tr && py < 189.0 && py > 155.0 && (px - tx) * (155.0 - 189.0) - (py - 189.0) * (tr - tx) < 0.0;
    const bool d = x >= right - 3 && x < right && y >= 7 && y < 189;
    // Exclusive or removes what is already covered. From right = 131 on, the strip lies wholly
    // within the rectangle, so the shape ends at right - 3, and the triangle cuts a slanted piece
    // off its lower right corner.
    return ((a || b) != c) != d;
}

// ---- controls -----------------------------------------------------------------------------------

static bool DLG_TakesInput(const TDlgControl &c)
{
    // Static kinds such as pictures fall to the default, so neither focus nor arrow keys stop at
    // them.
    switch (c.item->kind) {
    case DLG_PUSH: case DLG_DEFPUSH: case DLG_CHECK: case DLG_RADIO: case DLG_COMBO:
        return c.enabled;
    default:
        return false;
    }
}

static bool DLG_IsPush(const TDlgControl &c) { return c.item->kind == DLG_PUSH || c.item->kind == DLG_DEFPUSH; }

// Index range [first, last] of the radio group holding control i.
static void DLG_RadioGroup(TDialog &d, int i, int &first, int &last)
{
    // The start flag belongs to the first button of a group, so the backward walk stops on it and
    // the forward walk stops before it. With radio buttons 3 to 6 and the flag on 3 and 5, control
    // 4 gives 3 to 4 and control 6 gives 5 to 6.
    first = i;
    while (first > 0 && !(d.controls[first].item->flags & DLG_GROUPSTART) &&
           d.controls[first - 1].item->kind == DLG_RADIO)
        first--;
    last = i;
    while (last + 1 < static_cast<int>(d.controls.size()) && d.controls[last + 1].item->kind == DLG_RADIO &&
           !(d.controls[last + 1].item->flags & DLG_GROUPSTART))
        last++;
}

// A control Tab stops at: every control that takes input, but of a radio group only its checked
// button (or its first when none is checked).
static bool DLG_TabStop(TDialog &d, int i)
{
    const TDlgControl &c = d.controls[i];
    if (!DLG_TakesInput(c))
        return false;
    if (c.item->kind != DLG_RADIO)
        return true;
    int first, last;
    DLG_RadioGroup(d, i, first, last);
    for (int j = first; j <= last; j++)
        if (d.controls[j].checked)
            return j == i;
    return i == first;
}

int DLG_DefaultIndex(TDialog &d)
{
    // A focused push button takes over from the template's default button, so Return presses what
    // the user has tabbed to. The result -1 makes DLG_Key send DLG_OK without a button.
    if (d.focus >= 0 && DLG_IsPush(d.controls[d.focus]))
        return d.focus;
    for (int i = 0; i < static_cast<int>(d.controls.size()); i++)
        if (d.controls[i].item->kind == DLG_DEFPUSH)
            return i;
    return -1;
}

// The 2 is the one-pixel border above and below the rows: a list 82 pixels high with rows of 16
// shows 5. The result describes the open list only, since openRect is set when a list opens, and
// it is at least 1 because callers page by it.
int DLG_Visible(TDialog &d) { return std::max(1, (d.openRect.h - 2) / d.itemHeight); }

bool DLG_HasScrollBar(TDialog &d)
{
    // The test of d.open comes first because it is then used as an index.
    return d.open >= 0 && static_cast<int>(d.controls[d.open].entries.size()) > DLG_Visible(d);
}

TDlgRect DLG_Thumb(TDialog &d, int &trackTop, int &trackLength)
{
    // Needs an open list, as d.open is used as an index unchecked. The bar lies inside the right
    // border, with an arrow box at each end that is as high as it is wide.
    const TDlgRect r = d.openRect;
    const int visible = DLG_Visible(d);
    const int count = std::max(1, static_cast<int>(d.controls[d.open].entries.size()));
    const int bx = r.x + r.w - 1 - DLG_ArrowWidth, by = r.y + 1, bh = r.h - 2;
    trackTop = by + DLG_ArrowWidth;
    trackLength = bh - 2 * DLG_ArrowWidth;
    // The box takes the visible share of the track, but at least 8 pixels. A track of 50 with 5 of
    // 20 entries visible gives 12; at the last position, openTop 15, it starts 38 below the track
    // top and so ends exactly at the track's end.
    const int thumb = std::min(trackLength, std::max(8, trackLength * visible / count));
    const int range = count - visible;
    const int ty = trackTop + (range > 0 ? (trackLength - thumb) * d.openTop / range : 0);
    return {bx, ty, DLG_ArrowWidth, thumb};
}

// ---- opening and closing ------------------------------------------------------------------------

static void DLG_Command(TDialog &d, int id, TDlgNotify code);

// A click or selection change in a dialog the platform made from its template.
static void DLG_TemplateCommand(void *user, int id, int code)
{
    // Every code other than a selection change counts as a click.
    DLG_Command(*static_cast<TDialog *>(user), id, code == DLGWIN_SelChange ? DLG_SELCHANGE : DLG_CLICKED);
}

// Opens the dialog from the library's template: the platform makes the controls; the toolkit gives
// it the region and the background it paints for the template's size.
static bool DLG_OpenTemplate(TDialog &d)
{
    // The control list stays empty for such a dialog, so DLG_Control finds nothing in it and the
    // state calls must go through the window.
    d.controls.clear();
    d.focus = d.open = d.pressed = d.thumbGrab = -1;
    d.dragging = false;
    d.result = -1;
    d.canvas.clear();
    // Painted before the window is made, because the template description carries a pointer to the
    // finished pixels. Without an erase routine the canvas stays empty and no background is
    // passed.
    if (d.erase) {
        d.canvas.assign(static_cast<size_t>(d.pixelWidth) * d.pixelHeight, 0);
        d.erase(d);
    }
    TDlgwinTemplate t{};
    t.id = d.templateId;
    t.title = d.title;
    t.owner = d.owner;
    t.width = d.pixelWidth;
    t.height = d.pixelHeight;
    t.inside = d.framed ? nullptr : d.shape;
    t.background = d.canvas.empty() ? nullptr : d.canvas.data();
    t.command = DLG_TemplateCommand;
    t.user = &d;
    char error[512] = "";
    d.window = DLGWIN_CreateFromTemplate(t, error, sizeof error);
    if (!d.window) {
        std::fprintf(stderr, "Ombrine dialog: cannot create the window \"%s\" from its template %d (%s)\n", d.title,
                     d.templateId, error);
        // Undoes DLGWIN_Begin and drops the canvas; the dialog is not on the stack yet, which
        // DLG_Close allows for.
        DLG_Close(d);
        return false;
    }
    // Set only once the window exists: from here the state calls are passed to it and DLG_Run no
    // longer paints this dialog.
    d.fromTemplate = true;
    d.dirty = false;
    DLG_Stack.push_back(&d);
    return true;
}

// Reads a picture of the art folder; null, with a stderr line, when it is missing or unreadable.
static TDlgImage *DLG_LoadArt(TDialog &d, const char *name)
{
    if (!name)
        return nullptr;
    // Folder and name are joined as they are, so the folder text has to bring its own closing
    // separator.
    const std::string path = std::string(d.artDir ? d.artDir : "") + name;
    // On success the caller owns the picture; DLG_Close deletes it through the control or the icon
    // that holds it.
    TDlgImage *art = new TDlgImage;
    char error[256] = "";
    const int status = DLGWIN_LoadBmp(path.c_str(), art->pixels, &art->w, &art->h, error, sizeof error);
    if (status == DLGWIN_ArtLoaded)
        return art;
    delete art;
    // Neither failure stops the dialog from opening: the caller stores null and the picture is
    // left out.
    if (status == DLGWIN_ArtMissing)
        std::fprintf(stderr, "Ombrine dialog: art file %s is missing; drawn without it\n", path.c_str());
    else
        std::fprintf(stderr, "Ombrine dialog: art file %s is unreadable (%s); drawn without it\n", path.c_str(),
                     error);
    return nullptr;
}

// The window region as a mask: non-zero inside the shape.
static std::vector<std::uint8_t> DLG_ShapeMask(TDialog &d)
{
    // One byte per pixel, row after row without padding, in the layout of the canvas. The shape
    // routine is called for each pixel, so it must not be null here.
    std::vector<std::uint8_t> mask(static_cast<size_t>(d.pixelWidth) * d.pixelHeight);
    for (int y = 0; y < d.pixelHeight; y++)
        for (int x = 0; x < d.pixelWidth; x++)
            mask[static_cast<size_t>(y) * d.pixelWidth + x] = d.shape(x, y) ? 1 : 0;
    return mask;
}

bool DLG_Open(TDialog &d)
{
    char error[512] = "";
    if (!DLGWIN_Begin(error, sizeof error)) {
        std::fprintf(stderr, "Ombrine dialog: %s\n", error);
        return false;
    }
    // Remembered so that DLG_Close calls DLGWIN_End once for this DLGWIN_Begin, also when a later
    // step of the opening fails.
    d.begun = true;
    d.pixelWidth = DLG_X(d.width);
    d.pixelHeight = DLG_Y(d.height);
    // Has to come after the pixel size is worked out, which the template path uses for its canvas
    // and window, and before the font and controls, which it does not need.
    if (d.templateId > 0 && DLGWIN_HasTemplate(d.templateId))
        return DLG_OpenTemplate(d);
    d.font = DLGWIN_OpenFont();
    // Set before the controls are placed, because the height of a closed drop-down list is derived
    // from it. Without a font the dialog keeps the row height it came with.
    if (d.font)
        d.itemHeight = DLG_FontHeight(d) + 1;
    d.canvas.assign(static_cast<size_t>(d.pixelWidth) * d.pixelHeight, 0);
    d.controls.clear();
    for (int i = 0; i < d.itemCount; i++) {
        const TDlgItem &it = d.items[i];
        TDlgControl c{};
        c.item = &it;
        // Sizes are differences of converted edges, so items that touch in dialog units also touch
        // in pixels. An item with x = 1 and w = 1 runs from pixel 2 to 3 and is 1 wide, where
        // converting the width alone would give 2.
        c.rect = {DLG_X(it.x), DLG_Y(it.y), DLG_X(it.x + it.w) - DLG_X(it.x), DLG_Y(it.y + it.h) - DLG_Y(it.y)};
        c.enabled = true;
        c.sel = -1;
        if (it.kind == DLG_COMBO) {
            // The template height covers the box together with its dropped list. It is kept for
            // DLG_OpenList, and the rectangle shrinks to the closed box so that hit tests do not
            // cover the list area.
            c.dropHeight = c.rect.h;
            c.rect.h = d.itemHeight + 6;
        }
        if (it.kind == DLG_PICTURE)
            c.picture = DLG_LoadArt(d, it.art);
        d.controls.push_back(std::move(c));
    }
    d.icon = DLG_LoadArt(d, d.iconArt);
    d.focus = -1;
    // Needs the complete control list, because DLG_TabStop looks at whole radio groups. No button
    // is checked yet, so a group is entered at its first button.
    for (int i = 0; i < static_cast<int>(d.controls.size()); i++)
        if (DLG_TabStop(d, i)) {
            d.focus = i;
            break;
        }
    d.open = -1;
    d.pressed = -1;
    d.dragging = false;
    d.thumbGrab = -1;
    d.result = -1;
    d.dirty = true;
    // Only a frameless dialog with a shape gets a mask. The vector has to live until DLGWIN_Create
    // returns, as the set-up holds a pointer into it.
    const std::vector<std::uint8_t> mask = (!d.framed && d.shape) ? DLG_ShapeMask(d) : std::vector<std::uint8_t>();
    TDlgwinSetup setup{};
    setup.title = d.title;
    setup.width = d.pixelWidth;
    setup.height = d.pixelHeight;
    setup.framed = d.framed;
    setup.owner = d.owner;
    setup.shape = mask.empty() ? nullptr : mask.data();
    if (d.icon) {
        setup.icon = d.icon->pixels.data();
        setup.iconWidth = d.icon->w;
        setup.iconHeight = d.icon->h;
    }
    // A dialog of zero width or height has an empty canvas and is treated as a failed window.
    d.window = d.canvas.empty() ? nullptr : DLGWIN_Create(setup, error, sizeof error);
    if (!d.window) {
        std::fprintf(stderr, "Ombrine dialog: cannot create the window \"%s\" (%s)\n", d.title, error);
        DLG_Close(d);
        return false;
    }
    DLG_Stack.push_back(&d);
    return true;
}

void DLG_Close(TDialog &d)
{
    // Failed openings come through here as well; for them the removal finds nothing and the rest
    // releases whatever had been set up.
    DLG_Stack.erase(std::remove(DLG_Stack.begin(), DLG_Stack.end(), &d), DLG_Stack.end());
    // A dialog closed in the middle of a drag would otherwise leave the mouse captured.
    if (d.dragging)
        DLGWIN_CaptureMouse(false);
    d.dragging = false;
    for (TDlgControl &c : d.controls)
        delete c.picture;
    d.controls.clear();
    DLGWIN_Destroy(d.window);
    d.window = nullptr;
    d.canvas.clear();
    delete d.icon;
    d.icon = nullptr;
    DLGWIN_CloseFont(d.font);
    d.font = nullptr;
    if (d.begun)
        DLGWIN_End();
    d.begun = false;
    d.fromTemplate = false;
    // The dialogs still open may have been covered by this one, so all of them are marked for
    // painting.
    for (TDialog *o : DLG_Stack)
        o->dirty = true;
}

// Only records the result. DLG_Run leaves its loop when it sees a value of 0 or more, so a
// negative one would not end the dialog, and the window stays until DLG_Close.
void DLG_End(TDialog &d, int result) { d.result = result; }

// ---- state access -------------------------------------------------------------------------------

static int DLG_Index(TDialog &d, int id)
{
    // If two controls share an id, the first in template order is found.
    for (int i = 0; i < static_cast<int>(d.controls.size()); i++)
        if (d.controls[i].item->id == id)
            return i;
    return -1;
}

TDlgControl *DLG_Control(TDialog &d, int id)
{
    // The pointer leads into the control vector and is no longer valid once the dialog is closed
    // or opened again.
    int i = DLG_Index(d, id);
    return i >= 0 ? &d.controls[i] : nullptr;
}

void DLG_SetCheck(TDialog &d, int id, bool checked)
{
    if (d.fromTemplate)
        return DLGWIN_SetCheck(d.window, id, checked);
    // Changes this one control without telling the owner. Unlike DLG_Click it does not uncheck the
    // other buttons of a radio group; the caller does that with further calls.
    if (TDlgControl *c = DLG_Control(d, id)) {
        c->checked = checked;
        d.dirty = true;
    }
}

bool DLG_GetCheck(TDialog &d, int id)
{
    if (d.fromTemplate)
        return DLGWIN_GetCheck(d.window, id);
    TDlgControl *c = DLG_Control(d, id);
    return c && c->checked;
}

void DLG_Enable(TDialog &d, int id, bool enabled)
{
    if (d.fromTemplate)
        return DLGWIN_EnableControl(d.window, id, enabled);
    int i = DLG_Index(d, id);
    if (i < 0)
        return;
    d.controls[i].enabled = enabled;
    // A disabled control must not keep the focus, or keys would still reach it. With no focus, the
    // next Tab begins at the start of the dialog.
    if (!enabled && d.focus == i)
        d.focus = -1;
    d.dirty = true;
}

void DLG_ComboClear(TDialog &d, int id)
{
    if (d.fromTemplate)
        return DLGWIN_ListClear(d.window, id);
    if (TDlgControl *c = DLG_Control(d, id)) {
        c->entries.clear();
        // The old index would point past the emptied list.
        c->sel = -1;
        d.dirty = true;
    }
}

void DLG_ComboAdd(TDialog &d, int id, const char *text)
{
    if (d.fromTemplate)
        return DLGWIN_ListAdd(d.window, id, text ? text : "");
    if (TDlgControl *c = DLG_Control(d, id)) {
        c->entries.emplace_back(text ? text : "");
        d.dirty = true;
    }
}

void DLG_ComboSelect(TDialog &d, int id, int index)
{
    if (d.fromTemplate)
        return DLGWIN_ListSelect(d.window, id, index);
    if (TDlgControl *c = DLG_Control(d, id)) {
        // An index outside the list clears the selection. The owner gets no DLG_SELCHANGE, which
        // is sent only for changes that go through DLG_SetSelection.
        c->sel = (index >= 0 && index < static_cast<int>(c->entries.size())) ? index : -1;
        d.dirty = true;
    }
}

int DLG_ComboSelection(TDialog &d, int id)
{
    if (d.fromTemplate)
        return DLGWIN_ListSelection(d.window, id);
    TDlgControl *c = DLG_Control(d, id);
    return c ? c->sel : -1;
}

int DLG_FocusId(TDialog &d)
{
    if (d.fromTemplate)
        return DLGWIN_FocusId(d.window);
    return d.focus >= 0 ? d.controls[d.focus].item->id : -1;
}

// ---- behaviour ----------------------------------------------------------------------------------

static void DLG_Command(TDialog &d, int id, TDlgNotify code)
{
    // The owner is asked first and can keep the dialog open on OK or Cancel by returning true.
    // Only an unhandled click on one of these two ends the dialog, with its id as the result.
    const bool handled = d.command && d.command(d, id, code);
    if (!handled && code == DLG_CLICKED && (id == DLG_OK || id == DLG_CANCEL))
        DLG_End(d, id);
    // The owner may have changed any control during the call, so the dialog is repainted in every
    // case.
    d.dirty = true;
}

// A click on check box, radio button or push button, from the mouse or the keyboard.
static void DLG_Click(TDialog &d, int i)
{
    TDlgControl &c = d.controls[i];
    if (!c.enabled)
        return;
    if (c.item->kind == DLG_CHECK) {
        c.checked = !c.checked;
    } else if (c.item->kind == DLG_RADIO) {
        // A click on the button already checked changes nothing, so the owner is not told. For
        // other buttons the whole group is updated before DLG_Command, and the owner reads the new
        // state.
        if (c.checked)
            return;
        int first, last;
        DLG_RadioGroup(d, i, first, last);
        for (int j = first; j <= last; j++)
            d.controls[j].checked = j == i;
    }
    DLG_Command(d, c.item->id, DLG_CLICKED);
}

static void DLG_SetSelection(TDialog &d, int i, int sel)
{
    TDlgControl &c = d.controls[i];
    const int count = static_cast<int>(c.entries.size());
    if (count == 0)
        return;
    // Callers may pass any index, such as the current one plus a page: in a list of 4, entry 3
    // plus 5 comes back to 3. As that is the current selection, no change is reported.
    sel = std::clamp(sel, 0, count - 1);
    if (sel == c.sel)
        return;
    c.sel = sel;
    DLG_Command(d, c.item->id, DLG_SELCHANGE);
}

// Keeps the highlighted entry of the open list in view.
static void DLG_ShowHot(TDialog &d)
{
    const int visible = DLG_Visible(d);
    const int count = static_cast<int>(d.controls[d.open].entries.size());
    // Scrolls just far enough: with 5 visible rows from entry 0, highlighting entry 7 moves the
    // first row to 3. The final clamp keeps a list shorter than its window at 0 and leaves no
    // blank rows at the end.
    if (d.openHot < d.openTop)
        d.openTop = d.openHot;
    if (d.openHot >= d.openTop + visible)
        d.openTop = d.openHot - visible + 1;
    d.openTop = std::clamp(d.openTop, 0, std::max(0, count - visible));
}

static void DLG_OpenList(TDialog &d, int i)
{
    TDlgControl &c = d.controls[i];
    const int count = std::max<int>(1, static_cast<int>(c.entries.size()));
    // What the template height leaves below the box, less the border. With rows of 16, a height of
    // 100 and a box of 22, the room is 76, which holds 4 rows and makes the list 66 pixels high.
    // An empty list still opens with one blank row.
    const int room = std::max(d.itemHeight, c.dropHeight - c.rect.h - 2);
    const int visible = std::min(count, std::max(1, room / d.itemHeight));
    const int h = visible * d.itemHeight + 2;
    TDlgRect r{c.rect.x, c.rect.y + c.rect.h, c.rect.w, h};
    // A list that would leave the window (or its region) opens upwards, as near a screen edge.
    const bool below = r.y + r.h <= d.pixelHeight && (!d.shape || d.shape(r.x + r.w - 1, r.y + r.h - 1));
    if (!below)
        r.y = c.rect.y - h;
    // The index and rectangle have to be stored before DLG_ShowHot, which reads both. The
    // highlight starts at the selection, or at -1 when there is none.
    d.open = i;
    d.openRect = r;
    d.openHot = c.sel;
    d.openTop = 0;
    if (c.sel >= 0)
        DLG_ShowHot(d);
    d.focus = i;
    d.dirty = true;
}

static void DLG_CloseList(TDialog &d, bool take)
{
    if (d.open < 0)
        return;
    // The list is closed before the selection is reported, because DLG_SetSelection calls the
    // owner, who may open another dialog and must find this one in a settled state.
    const int i = d.open, hot = d.openHot;
    d.open = -1;
    d.thumbGrab = -1;
    d.dirty = true;
    if (take && hot >= 0)
        DLG_SetSelection(d, i, hot);
}

static void DLG_Scroll(TDialog &d, int lines)
{
    const int visible = DLG_Visible(d);
    const int count = static_cast<int>(d.controls[d.open].entries.size());
    // Moves the view only; the highlighted entry may scroll out of sight and stays the one that
    // Return takes.
    d.openTop = std::clamp(d.openTop + lines, 0, std::max(0, count - visible));
    d.dirty = true;
}

static void DLG_MoveFocus(TDialog &d, int step)
{
    const int n = static_cast<int>(d.controls.size());
    // With no focus the start is chosen so that the first step lands on control 0 going forward
    // and on the last going backward. The loop makes at most one full round, so a dialog without
    // any stop keeps its focus as it was.
    int i = d.focus < 0 ? (step > 0 ? -1 : 0) : d.focus;
    for (int k = 0; k < n; k++) {
        i = (i + step + n) % n;
        if (DLG_TabStop(d, i)) {
            d.focus = i;
            break;
        }
    }
    d.dirty = true;
}

// Arrow keys: inside a radio group they check the next button; on a drop-down list they change its
// selection; elsewhere they move the focus to the next or previous control.
static void DLG_ArrowKey(TDialog &d, int step)
{
    if (d.focus < 0) {
        DLG_MoveFocus(d, step);
        return;
    }
    TDlgControl &c = d.controls[d.focus];
    if (c.item->kind == DLG_COMBO) {
        // With nothing selected, either direction picks the first entry. Stepping past an end is
        // held there by the clamp in DLG_SetSelection.
        DLG_SetSelection(d, d.focus, c.sel < 0 ? 0 : c.sel + step);
        return;
    }
    if (c.item->kind == DLG_RADIO) {
        int first, last;
        DLG_RadioGroup(d, d.focus, first, last);
        // Walks round the group and skips disabled buttons: in group 3 to 5, a step forward from 5
        // leads to 3. If no other button is enabled, the round ends where it began and DLG_Click
        // finds the button already checked.
        int j = d.focus;
        for (int k = first; k <= last; k++) {
            j = j + step > last ? first : (j + step < first ? last : j + step);
            if (d.controls[j].enabled)
                break;
        }
        d.focus = j;
        DLG_Click(d, j);
        d.dirty = true;
        return;
    }
    const int n = static_cast<int>(d.controls.size());
    int i = d.focus;
    for (int k = 0; k < n; k++) {
        i = (i + step + n) % n;
        // Radio buttons are passed over here and accepted only through DLG_TabStop, so a group is
        // entered at its checked button and not at whichever is nearest.
        if (DLG_TakesInput(d.controls[i]) && d.controls[i].item->kind != DLG_RADIO) {
            d.focus = i;
            break;
        }
        if (DLG_TabStop(d, i)) {
            d.focus = i;
            break;
        }
    }
    d.dirty = true;
}

// A letter or digit on a drop-down list picks the next entry that starts with it.
static bool DLG_TypeAhead(TDialog &d, int key)
{
    // The range test comes first because isalnum is defined only for unsigned char values and EOF,
    // and key codes can lie outside them.
    if (key < 0 || key > 127 || !std::isalnum(static_cast<int>(key)))
        return false;
    const int ci = d.open >= 0 ? d.open : d.focus;
    if (ci < 0 || d.controls[ci].item->kind != DLG_COMBO)
        return false;
    TDlgControl &c = d.controls[ci];
    const int n = static_cast<int>(c.entries.size());
    const int from = d.open >= 0 ? d.openHot : c.sel;
    for (int k = 1; k <= n; k++) {
        // The search starts behind the current entry and reaches it last, at k = n, so repeated
        // presses cycle through the entries with the same letter. From -1 the first one tried is
        // entry 0.
        const int j = ((from < 0 ? -1 : from) + k + n) % n;
        if (!c.entries[j].empty() && std::tolower(static_cast<unsigned char>(c.entries[j][0])) == key) {
            // In an open list only the highlight moves and the choice is reported on closing; a
            // closed one changes its selection at once. The key counts as used even when nothing
            // matches.
            if (d.open >= 0) {
                d.openHot = j;
                DLG_ShowHot(d);
                d.dirty = true;
            } else {
                DLG_SetSelection(d, ci, j);
            }
            break;
        }
    }
    return true;
}

static void DLG_Key(TDialog &d, int key, unsigned mods)
{
    const bool alt = (mods & DLGWIN_ModAlt) != 0;
    if (!alt && DLG_TypeAhead(d, key))
        return;
    // An open list takes all keys, so Escape closes the list and not the dialog, and Tab accepts
    // the entry without moving the focus.
    if (d.open >= 0) {
        const int count = static_cast<int>(d.controls[d.open].entries.size());
        const int visible = DLG_Visible(d);
        switch (key) {
        case DLGWIN_KeyEscape: DLG_CloseList(d, false); return;
        case DLGWIN_KeyReturn: case DLGWIN_KeyPadEnter: case DLGWIN_KeySpace: case DLGWIN_KeyF4: case DLGWIN_KeyTab:
            DLG_CloseList(d, true);
            return;
        case DLGWIN_KeyUp: case DLGWIN_KeyLeft:
            if (alt) {
                DLG_CloseList(d, true);
                return;
            }
            d.openHot = std::max(0, d.openHot - 1);
            break;
        case DLGWIN_KeyDown: case DLGWIN_KeyRight:
            if (alt) {
                DLG_CloseList(d, true);
                return;
            }
            d.openHot = std::min(count - 1, d.openHot + 1);
            break;
        case DLGWIN_KeyPageUp: d.openHot = std::max(0, d.openHot - visible); break;
        case DLGWIN_KeyPageDown: d.openHot = std::min(count - 1, d.openHot + visible); break;
        case DLGWIN_KeyHome: d.openHot = 0; break;
        case DLGWIN_KeyEnd: d.openHot = count - 1; break;
        default: return;
        }
        // An empty list has no row to bring into view. DLG_CloseList stays harmless for it, since
        // DLG_SetSelection ignores a list without entries.
        if (count > 0) {
            d.openHot = std::max(0, d.openHot);
            DLG_ShowHot(d);
        }
        d.dirty = true;
        return;
    }
    TDlgControl *f = d.focus >= 0 ? &d.controls[d.focus] : nullptr;
    switch (key) {
    // Sent as a command, even if the dialog has no such button, so the owner can refuse to close.
    case DLGWIN_KeyEscape: DLG_Command(d, DLG_CANCEL, DLG_CLICKED); return;
    case DLGWIN_KeyReturn: case DLGWIN_KeyPadEnter: {
        // A disabled default button is still chosen here, and DLG_Click then ignores it; DLG_OK is
        // sent only when the dialog has no default at all.
        const int def = DLG_DefaultIndex(d);
        if (def >= 0)
            DLG_Click(d, def);
        else
            DLG_Command(d, DLG_OK, DLG_CLICKED);
        return;
    }
    case DLGWIN_KeyTab: DLG_MoveFocus(d, (mods & DLGWIN_ModShift) ? -1 : 1); return;
    case DLGWIN_KeySpace:
        if (f && f->item->kind != DLG_COMBO)
            DLG_Click(d, d.focus);
        return;
    case DLGWIN_KeyF4:
        if (f && f->item->kind == DLG_COMBO)
            DLG_OpenList(d, d.focus);
        return;
    case DLGWIN_KeyUp: case DLGWIN_KeyLeft:
        DLG_ArrowKey(d, -1);
        return;
    case DLGWIN_KeyDown: case DLGWIN_KeyRight:
        if (alt && f && f->item->kind == DLG_COMBO)
            DLG_OpenList(d, d.focus);
        else
            DLG_ArrowKey(d, 1);
        return;
    case DLGWIN_KeyHome: case DLGWIN_KeyEnd: case DLGWIN_KeyPageUp: case DLGWIN_KeyPageDown:
        if (f && f->item->kind == DLG_COMBO) {
            const int count = static_cast<int>(f->entries.size());
            // The value may leave the list, as DLG_SetSelection clamps it: page up from entry 2
            // gives -3 and selects entry 0.
            int sel = f->sel;
            if (key == DLGWIN_KeyHome) sel = 0;
            if (key == DLGWIN_KeyEnd) sel = count - 1;
            if (key == DLGWIN_KeyPageUp) sel -= 5;
            if (key == DLGWIN_KeyPageDown) sel += 5;
            DLG_SetSelection(d, d.focus, sel);
        }
        return;
    default: return;
    }
}

// Right and bottom edges are excluded, so a point on the line between two touching rectangles
// belongs to just one of them.
static bool DLG_In(TDlgRect r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

static int DLG_HitControl(TDialog &d, int x, int y)
{
    // Disabled controls are found too, so that pressing one does not start a window drag. Other
    // kinds, such as pictures, are not, and the window can be dragged by them.
    for (int i = 0; i < static_cast<int>(d.controls.size()); i++) {
        const TDlgControl &c = d.controls[i];
        const TDlgKind k = c.item->kind;
        if ((k == DLG_PUSH || k == DLG_DEFPUSH || k == DLG_CHECK || k == DLG_RADIO || k == DLG_COMBO) &&
            DLG_In(c.rect, x, y))
            return i;
    }
    return -1;
}

// Screen position of a window point. The window system moves the window before it reports the
// new place (the platform waits for it), so events that follow are relative to where the window is; an event
// that was already on its way when the window moved makes one step too far, which the next event
// takes back, so the window still ends under the cursor.
static void DLG_ToScreen(TDialog &d, int x, int y, int &sx, int &sy)
{
    int wx = 0, wy = 0;
    DLGWIN_GetPosition(d.window, &wx, &wy);
    sx = wx + x;
    sy = wy + y;
}

static void DLG_ButtonDown(TDialog &d, int x, int y)
{
    // With a list open the shape is not asked, because a press outside must still get through to
    // close the list.
    if (d.shape && !d.shape(x, y) && d.open < 0)
        return;   // outside the window's region
    if (d.open >= 0) {
        const TDlgRect r = d.openRect;
        if (DLG_In(r, x, y)) {
            if (DLG_HasScrollBar(d) && x >= r.x + r.w - 1 - DLG_ArrowWidth) {
                const int visible = DLG_Visible(d);
                int trackTop, trackLength;
                const TDlgRect t = DLG_Thumb(d, trackTop, trackLength);
                // The order matters: the arrow boxes are ruled out first, then the track above and
                // below the box scrolls by a page. What remains is the box itself, and the
                // distance from its top is kept so that it does not jump under the cursor.
                if (y < trackTop)
                    DLG_Scroll(d, -1);
                else if (y >= trackTop + trackLength)
                    DLG_Scroll(d, 1);
                else if (y < t.y)
                    DLG_Scroll(d, -visible);
                else if (y >= t.y + t.h)
                    DLG_Scroll(d, visible);
                else
                    d.thumbGrab = y - t.y;
                return;
            }
            // The 1 is the top border. Integer division rounds towards zero, so the border line
            // itself counts as row 0. Rows below the last full one or past the last entry are
            // ignored, and the list stays open.
            const int row = (y - r.y - 1) / d.itemHeight;
            const int e = d.openTop + row;
            if (row >= 0 && row < DLG_Visible(d) && e < static_cast<int>(d.controls[d.open].entries.size())) {
                d.openHot = e;
                DLG_CloseList(d, true);
            }
            return;
        }
        // A click elsewhere closes the list and does nothing more.
        DLG_CloseList(d, false);
        return;
    }
    const int i = DLG_HitControl(d, x, y);
    if (i < 0) {
        // Any spot without a control drags the window. The mouse is captured so that motion and
        // the release still arrive when the cursor gets ahead of the window.
        if (!d.dragging) {
            DLG_ToScreen(d, x, y, d.dragX, d.dragY);
            d.dragging = true;
            DLGWIN_CaptureMouse(true);
        }
        return;
    }
    TDlgControl &c = d.controls[i];
    if (!c.enabled)
        return;
    d.focus = i;
    if (c.item->kind == DLG_COMBO) {
        DLG_OpenList(d, i);
        return;
    }
    // A button only takes the press here; DLG_ButtonUp clicks it if the cursor is still on it. A
    // drop-down list, in contrast, has already opened on the press.
    d.pressed = i;
    d.pressInside = true;
    d.dirty = true;
}

static void DLG_Motion(TDialog &d, int x, int y)
{
    if (d.thumbGrab >= 0 && d.open >= 0) {
        // The scroll box follows the cursor; the first entry shown follows the box.
        int trackTop, trackLength;
        const TDlgRect t = DLG_Thumb(d, trackTop, trackLength);
        const int count = static_cast<int>(d.controls[d.open].entries.size());
        const int range = count - DLG_Visible(d), room = trackLength - t.h;
        if (range > 0 && room > 0) {
            // Turns the pixel offset into an entry, rounded to the nearest: with 38 pixels of room
            // and 15 positions, 20 pixels give (300 + 19) / 38 = 8. DLG_Scroll takes a distance,
            // hence the subtraction of the current first entry.
            const int top = ((y - d.thumbGrab - trackTop) * range + room / 2) / room;
            DLG_Scroll(d, std::clamp(top, 0, range) - d.openTop);
        }
        return;
    }
    if (d.dragging) {
        int sx, sy, wx, wy;
        DLG_ToScreen(d, x, y, sx, sy);
        DLGWIN_GetPosition(d.window, &wx, &wy);
        // Works in screen positions because window positions shift with the window. At (100,100),
        // a press at (10,10) is kept as 110; motion to x = 15 gives 115 and moves the window to
        // 105. The next event at x = 10 is again 115, so nothing moves.
        if (sx != d.dragX || sy != d.dragY)
            DLGWIN_SetPosition(d.window, wx + sx - d.dragX, wy + sy - d.dragY);
        d.dragX = sx;
        d.dragY = sy;
        return;
    }
    if (d.pressed >= 0) {
        const bool inside = DLG_In(d.controls[d.pressed].rect, x, y);
        // Leaving the button with the mouse held releases its look and coming back presses it
        // again; repainting is needed only when that changes.
        if (inside != d.pressInside) {
            d.pressInside = inside;
            d.dirty = true;
        }
        return;
    }
    if (d.open >= 0 && DLG_In(d.openRect, x, y)) {
        const int row = (y - d.openRect.y - 1) / d.itemHeight;
        const int e = d.openTop + row;
        // Over the scroll bar the highlight stays where it is, so scrolling does not alter the
        // entry that would be taken.
        const bool bar = DLG_HasScrollBar(d) && x >= d.openRect.x + d.openRect.w - 1 - DLG_ArrowWidth;
        if (!bar && row >= 0 && row < DLG_Visible(d) && e < static_cast<int>(d.controls[d.open].entries.size()) &&
            e != d.openHot) {
            d.openHot = e;
            d.dirty = true;
        }
    }
}

static void DLG_ButtonUp(TDialog &d, int x, int y)
{
    d.thumbGrab = -1;
    if (d.dragging) {
        d.dragging = false;
        DLGWIN_CaptureMouse(false);
    }
    if (d.pressed >= 0) {
        const int i = d.pressed;
        const bool inside = DLG_In(d.controls[i].rect, x, y);
        // Cleared before the click is carried out, since the owner may run a nested dialog from
        // its command, during which this one is repainted and must not show a held button.
        d.pressed = -1;
        d.dirty = true;
        if (inside)
            DLG_Click(d, i);
    }
}

static void DLG_Wheel(TDialog &d, int steps)
{
    if (d.open >= 0) {
        // A positive step moves towards the start of the list, three rows at a time. On a closed
        // list each step changes the selection by one entry and is reported to the owner.
        DLG_Scroll(d, -3 * steps);
        return;
    }
    if (d.focus >= 0 && d.controls[d.focus].item->kind == DLG_COMBO)
        DLG_SetSelection(d, d.focus, d.controls[d.focus].sel - steps);
}

static TDialog *DLG_ForWindow(TDlgwin *window)
{
    // A null window matches no dialog, so a close or focus event without a window is ignored,
    // unlike a key or mouse event.
    for (TDialog *o : DLG_Stack)
        if (window && o->window == window)
            return o;
    return nullptr;
}

// Input reaches the innermost dialog only (events without a window are taken as its own).
static void DLG_Handle(TDialog &d, const TDlgwinEvent &e)
{
    // While a nested dialog runs, its loop also receives the events of the dialogs below; this
    // test keeps their keys and clicks from acting on either.
    const bool forMe = !e.foreign && (!e.window || e.window == d.window);
    switch (e.kind) {
    // Ends the dialog without asking the owner, whereas closing the window goes through
    // DLG_Command and can be refused.
    case DLGWIN_EventQuit: DLG_End(d, DLG_CANCEL); break;
    case DLGWIN_EventExposed:
        // Looked up over the whole stack, because any open dialog may need repainting, not just
        // the innermost.
        if (TDialog *o = DLG_ForWindow(e.window))
            o->dirty = true;
        break;
    case DLGWIN_EventClose:
        if (DLG_ForWindow(e.window) == &d)
            DLG_Command(d, DLG_CANCEL, DLG_CLICKED);
        break;
    case DLGWIN_EventFocusLost:
        if (DLG_ForWindow(e.window) == &d) {
            // As a dropped list does when its window loses the focus.
            DLG_CloseList(d, false);
            // The release may go to another window, so a held button or scroll box is let go here
            // without a click.
            d.thumbGrab = -1;
            d.pressed = -1;
        }
        break;
    case DLGWIN_EventKeyDown:
        if (forMe)
            DLG_Key(d, e.key, e.mods);
        break;
    case DLGWIN_EventButtonDown:
        if (forMe)
            DLG_ButtonDown(d, e.x, e.y);
        break;
    case DLGWIN_EventButtonUp:
        if (forMe)
            DLG_ButtonUp(d, e.x, e.y);
        break;
    case DLGWIN_EventMotion:
        if (forMe)
            DLG_Motion(d, e.x, e.y);
        break;
    case DLGWIN_EventWheel:
        if (forMe)
            DLG_Wheel(d, e.wheel);
        break;
    default: break;
    }
}

int DLG_Run(TDialog &d)
{
    // A dialog that failed to open has no window, so the caller gets -1 and no wait.
    if (!d.window)
        return -1;
    while (d.result < 0) {
        // Dialogs from templates paint themselves.
        for (TDialog *o : DLG_Stack)
            if (o->dirty && !o->fromTemplate)
                DLG_Paint(*o);
        TDlgwinEvent e;
        if (!DLGWIN_PollEvent(e)) {
            // The hook may end the dialog or queue input, so the result is checked and the queue
            // polled again before the loop goes round. Without a hook the wait is bounded, and a
            // dialog marked dirty in the meantime is painted even if no event comes.
            if (DLG_Hook) {
                DLG_Hook(d, DLG_HookUser);
                if (d.result >= 0)
                    break;
                if (!DLGWIN_PollEvent(e))
                    continue;
            } else if (!DLGWIN_WaitEvent(e, 500)) {
                continue;
            }
        }
        DLG_Handle(d, e);
    }
    // The window is still open at this point, so the caller can read the controls before it calls
    // DLG_Close.
    return d.result;
}

// ---- test support -------------------------------------------------------------------------------

void DLG_SetHook(TDlgHook hook, void *user)
{
    // Replaces the earlier hook for all dialogs; null brings back the waiting loop.
    DLG_Hook = hook;
    DLG_HookUser = user;
}

TDlgPoint DLG_Centre(TDialog &d, int id)
{
    TDlgControl *c = DLG_Control(d, id);
    // An unknown id gives (-1,-1), and so does any id of a template dialog, whose controls are not
    // kept here.
    if (!c)
        return {-1, -1};
    return {c->rect.x + c->rect.w / 2, c->rect.y + c->rect.h / 2};
}

TDlgRect DLG_ListThumb(TDialog &d)
{
    // Also covers the case of no open list, for which DLG_Thumb would have no control to index.
    if (!DLG_HasScrollBar(d))
        return {0, 0, 0, 0};
    int trackTop, trackLength;
    return DLG_Thumb(d, trackTop, trackLength);
}
