// The dialog toolkit: controls drawn into a memory canvas in the classic raised-and-sunken look on
// grey 204, copied to the window surface; one modal event loop per open dialog, nested for boxes
// opened from a dialog (the innermost gets the input, all of them repaint).
#include "setup/dlg.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The stand-in for "MS Sans Serif" 8 point at 96 dpi: DejaVu Sans Condensed at 10 pixels, or DejaVu
// Sans at 9 pixels, set the templates' labels in the same widths, so each fits its control as it
// did there ("Bilinear Filter" in its 56-unit check box, "Screen size & Color depth" in 97 units).
struct TDlgFontFile {
    const char *path;
    int pixels;
};
static const TDlgFontFile DLG_FontFiles[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf", 10},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 9},
};

constexpr Uint32 DLG_Face = 0xFFCCCCCC;      // grey 204
constexpr Uint32 DLG_Light = 0xFFFFFFFF;
constexpr Uint32 DLG_Light2 = 0xFFE3E3E3;
constexpr Uint32 DLG_Shadow = 0xFF808080;
constexpr Uint32 DLG_Dark = 0xFF404040;
constexpr Uint32 DLG_Black = 0xFF000000;
constexpr Uint32 DLG_White = 0xFFFFFFFF;
constexpr Uint32 DLG_Select = 0xFF000080;    // selected list entry
constexpr int DLG_ArrowWidth = 16;           // drop button and scroll bar width

static std::vector<TDialog *> DLG_Stack;     // open dialogs, innermost last
static TDlgHook DLG_Hook = nullptr;
static void *DLG_HookUser = nullptr;

// Returns a * b / c rounded half away from zero (how dialog units become pixels).
static int DLG_MulDiv(int a, int b, int c)
{
    long long p = static_cast<long long>(a) * b;
    return static_cast<int>(p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c));
}

int DLG_X(int units) { return DLG_MulDiv(units, 6, 4); }
int DLG_Y(int units) { return DLG_MulDiv(units, 13, 8); }

// ---- art and look -------------------------------------------------------------------------------

static char DLG_ArtFolder[4096];

void DLG_SetArtDir(const char *dir) { std::snprintf(DLG_ArtFolder, sizeof DLG_ArtFolder, "%s", dir ? dir : ""); }

const char *DLG_ArtDir()
{
    if (!DLG_ArtFolder[0]) {
        Dl_info info;
        std::strcpy(DLG_ArtFolder, "./");
        if (dladdr(reinterpret_cast<void *>(&DLG_ArtDir), &info) && info.dli_fname) {
            std::snprintf(DLG_ArtFolder, sizeof DLG_ArtFolder, "%s", info.dli_fname);
            char *slash = std::strrchr(DLG_ArtFolder, '/');
            if (slash)
                slash[1] = 0;
            else
                std::strcpy(DLG_ArtFolder, "./");
        }
    }
    return DLG_ArtFolder;
}

bool DLG_BoxesOff()
{
    const char *env = std::getenv("OMBRINE_NOBOXES");
    if (env && env[0] && std::strcmp(env, "0") != 0)
        return true;
    // The program's own switch: its arguments as the kernel keeps them, NUL-separated.
    std::FILE *f = std::fopen("/proc/self/cmdline", "rb");
    if (!f)
        return false;
    std::string arg;
    bool off = false;
    for (int c; !off && (c = std::fgetc(f)) != EOF;) {
        if (c != 0) {
            if (arg.size() < 16)
                arg += static_cast<char>(std::tolower(c));
            continue;
        }
        off = arg == "-noboxes";
        arg.clear();
    }
    std::fclose(f);
    return off;
}

// E = ((A | B) ^ C) ^ D: A the rectangle (128,7)-(right,189), B the ellipse in (2,7)-(254,241), C the
// triangle (right-16,189) (right-3,189) (right-3,155), D the strip (right-3,7)-(right,189).
// Rectangles exclude their right and bottom edges; a pixel is in the ellipse or the triangle when its
// centre is.
bool DLG_InEmblemRegion(int x, int y, int right)
{
    const bool a = x >= 128 && x < right && y >= 7 && y < 189;
    const double ex = (x + 0.5 - 128.0) / 126.0, ey = (y + 0.5 - 124.0) / 117.0;
    const bool b = ex * ex + ey * ey <= 1.0;
    const double px = x + 0.5, py = y + 0.5, tx = right - 16.0, tr = right - 3.0;
    const bool c = px < tr && py < 189.0 && py > 155.0 && (px - tx) * (155.0 - 189.0) - (py - 189.0) * (tr - tx) < 0.0;
    const bool d = x >= right - 3 && x < right && y >= 7 && y < 189;
    return ((a || b) != c) != d;
}

void DLG_PaintEmblemBackground(SDL_Surface *canvas, int right)
{
    SDL_FillRect(canvas, nullptr, 0xFFCCCCCC);
    SDL_Rect h{240, 188, right + 30 - 240, 1}, v{right - 4, 1, 1, 188 - 1};
    SDL_FillRect(canvas, &h, 0xFF000000);
    SDL_FillRect(canvas, &v, 0xFF000000);
}

// ---- drawing primitives -------------------------------------------------------------------------

static void DLG_Fill(SDL_Surface *s, int x, int y, int w, int h, Uint32 c)
{
    SDL_Rect r{x, y, w, h};
    SDL_FillRect(s, &r, c);
}

static void DLG_Pixel(SDL_Surface *s, int x, int y, Uint32 c)
{
    if (x < 0 || y < 0 || x >= s->w || y >= s->h)
        return;
    static_cast<Uint32 *>(s->pixels)[y * (s->pitch / 4) + x] = c;
}

// Line between two points (Bresenham), both ends drawn.
static void DLG_Line(SDL_Surface *s, int x0, int y0, int x1, int y1, Uint32 c)
{
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
    for (;;) {
        DLG_Pixel(s, x0, y0, c);
        if (x0 == x1 && y0 == y1)
            break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// One-pixel frame: top and left in `tl`, bottom and right in `br`.
static void DLG_Frame(SDL_Surface *s, SDL_Rect r, Uint32 tl, Uint32 br)
{
    DLG_Fill(s, r.x, r.y, r.w, 1, tl);
    DLG_Fill(s, r.x, r.y, 1, r.h, tl);
    DLG_Fill(s, r.x, r.y + r.h - 1, r.w, 1, br);
    DLG_Fill(s, r.x + r.w - 1, r.y, 1, r.h, br);
}

static SDL_Rect DLG_Inset(SDL_Rect r, int n) { return {r.x + n, r.y + n, r.w - 2 * n, r.h - 2 * n}; }

static void DLG_Raised(SDL_Surface *s, SDL_Rect r)
{
    DLG_Frame(s, r, DLG_Light, DLG_Dark);
    DLG_Frame(s, DLG_Inset(r, 1), DLG_Light2, DLG_Shadow);
}

static void DLG_Sunken2(SDL_Surface *s, SDL_Rect r)
{
    DLG_Frame(s, r, DLG_Shadow, DLG_Light);
    DLG_Frame(s, DLG_Inset(r, 1), DLG_Dark, DLG_Light2);
}

// Dotted focus rectangle, every other pixel.
static void DLG_FocusRect(SDL_Surface *s, SDL_Rect r)
{
    for (int x = r.x; x < r.x + r.w; x += 2) {
        DLG_Pixel(s, x, r.y, DLG_Black);
        DLG_Pixel(s, x, r.y + r.h - 1, DLG_Black);
    }
    for (int y = r.y; y < r.y + r.h; y += 2) {
        DLG_Pixel(s, r.x, y, DLG_Black);
        DLG_Pixel(s, r.x + r.w - 1, y, DLG_Black);
    }
}

// The text a control shows: "&&" becomes "&", a single "&" (a keyboard mnemonic) is dropped.
static std::string DLG_Label(const char *text)
{
    std::string out;
    for (const char *p = text ? text : ""; *p; p++) {
        if (*p == '&') {
            if (p[1] == '&')
                out += '&', p++;
            continue;
        }
        out += *p;
    }
    return out;
}

static int DLG_TextWidth(TDialog &d, const std::string &text)
{
    int w = 0, h = 0;
    if (!d.font || text.empty() || TTF_SizeUTF8(d.font, text.c_str(), &w, &h) != 0)
        return 0;
    return w;
}

static void DLG_Text(TDialog &d, const std::string &text, int x, int y, Uint32 colour, SDL_Rect *clip = nullptr)
{
    if (!d.font || text.empty())
        return;
    SDL_Color c{static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8), static_cast<Uint8>(colour), 255};
    SDL_Surface *t = TTF_RenderUTF8_Blended(d.font, text.c_str(), c);
    if (!t)
        return;
    SDL_Rect dst{x, y, t->w, t->h};
    if (clip)
        SDL_SetClipRect(d.canvas, clip);
    SDL_BlitSurface(t, nullptr, d.canvas, &dst);
    SDL_SetClipRect(d.canvas, nullptr);
    SDL_FreeSurface(t);
}

// Text drawn greyed (disabled): white shifted by one pixel under grey.
static void DLG_TextState(TDialog &d, const std::string &text, int x, int y, bool enabled, SDL_Rect *clip = nullptr)
{
    if (enabled) {
        DLG_Text(d, text, x, y, DLG_Black, clip);
    } else {
        DLG_Text(d, text, x + 1, y + 1, DLG_White, clip);
        DLG_Text(d, text, x, y, DLG_Shadow, clip);
    }
}

static int DLG_TextTop(TDialog &d, SDL_Rect r)
{
    int h = d.font ? TTF_FontHeight(d.font) : 0;
    return r.y + (r.h - h) / 2;
}

// ---- controls -----------------------------------------------------------------------------------

static bool DLG_TakesInput(const TDlgControl &c)
{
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

// The push button Enter presses: the focused push button, else the default one.
static int DLG_DefaultIndex(TDialog &d)
{
    if (d.focus >= 0 && DLG_IsPush(d.controls[d.focus]))
        return d.focus;
    for (int i = 0; i < static_cast<int>(d.controls.size()); i++)
        if (d.controls[i].item->kind == DLG_DEFPUSH)
            return i;
    return -1;
}

static void DLG_DrawCheck(TDialog &d, TDlgControl &c, int i)
{
    SDL_Surface *s = d.canvas;
    SDL_Rect r = c.rect;
    if (c.item->flags & DLG_SUNKEN) {
        DLG_Frame(s, r, DLG_Shadow, DLG_Light);
        r = DLG_Inset(r, 1);
    }
    const bool radio = c.item->kind == DLG_RADIO;
    const int box = radio ? 12 : 13;
    const int bx = r.x + 1, by = r.y + (r.h - box) / 2;
    const bool down = d.pressed == i && d.pressInside;
    const Uint32 fill = (!c.enabled || down) ? DLG_Face : DLG_White;
    if (radio) {
        // Circle of diameter 12: sunken outline, white inside, a dot when checked.
        for (int y = 0; y < box; y++) {
            for (int x = 0; x < box; x++) {
                const float fx = x + 0.5f - box / 2.0f, fy = y + 0.5f - box / 2.0f;
                const float rr = fx * fx + fy * fy;
                if (rr > 36.0f)
                    continue;
                Uint32 col = fill;
                if (rr > 25.0f)
                    col = (fx + fy < 0) ? DLG_Shadow : DLG_Light;
                else if (rr > 16.0f)
                    col = (fx + fy < 0) ? DLG_Dark : DLG_Light2;
                else if (c.checked && rr <= 4.5f)
                    col = c.enabled ? DLG_Black : DLG_Shadow;
                DLG_Pixel(s, bx + x, by + y, col);
            }
        }
    } else {
        SDL_Rect b{bx, by, box, box};
        DLG_Sunken2(s, b);
        DLG_Fill(s, bx + 2, by + 2, box - 4, box - 4, fill);
        if (c.checked) {
            const Uint32 mark = c.enabled ? DLG_Black : DLG_Shadow;
            for (int k = 0; k < 3; k++) {
                DLG_Line(s, bx + 3, by + 5 + k, bx + 5, by + 7 + k, mark);
                DLG_Line(s, bx + 5, by + 7 + k, bx + 9, by + 3 + k, mark);
            }
        }
    }
    const std::string text = DLG_Label(c.item->text);
    const int tx = bx + box + 3, ty = DLG_TextTop(d, r);
    DLG_TextState(d, text, tx, ty, c.enabled, &r);
    if (d.focus == i && d.window && !text.empty()) {
        const int tw = DLG_TextWidth(d, text);
        const int th = d.font ? TTF_FontHeight(d.font) : 12;
        DLG_FocusRect(s, {tx - 2, ty, std::min(tw + 4, r.x + r.w - tx + 2), th + 1});
    }
}

static void DLG_DrawPush(TDialog &d, TDlgControl &c, int i)
{
    SDL_Surface *s = d.canvas;
    SDL_Rect r = c.rect;
    DLG_Fill(s, r.x, r.y, r.w, r.h, DLG_Face);
    const bool isDefault = DLG_DefaultIndex(d) == i;
    if (isDefault) {
        DLG_Frame(s, r, DLG_Black, DLG_Black);
        r = DLG_Inset(r, 1);
    }
    const bool down = d.pressed == i && d.pressInside;
    if (down) {
        DLG_Frame(s, r, DLG_Shadow, DLG_Shadow);
    } else {
        DLG_Raised(s, r);
    }
    const std::string text = DLG_Label(c.item->text);
    const int tw = DLG_TextWidth(d, text);
    const int tx = r.x + (r.w - tw) / 2 + (down ? 1 : 0);
    const int ty = DLG_TextTop(d, r) + (down ? 1 : 0);
    DLG_TextState(d, text, tx, ty, c.enabled);
    if (d.focus == i)
        DLG_FocusRect(s, DLG_Inset(r, 3));
}

// Small black triangle pointing down (or up) centred in r.
static void DLG_Arrow(SDL_Surface *s, SDL_Rect r, bool up, Uint32 colour)
{
    const int cx = r.x + r.w / 2, cy = r.y + r.h / 2 - 1;
    for (int k = 0; k < 4; k++) {
        const int y = up ? cy + 2 - k : cy - 1 + k;
        DLG_Fill(s, cx - 3 + k, y, 7 - 2 * k, 1, colour);
    }
}

static void DLG_DrawCombo(TDialog &d, TDlgControl &c, int i)
{
    SDL_Surface *s = d.canvas;
    SDL_Rect r = c.rect;
    DLG_Sunken2(s, r);
    SDL_Rect in = DLG_Inset(r, 2);
    DLG_Fill(s, in.x, in.y, in.w, in.h, c.enabled ? DLG_White : DLG_Face);
    SDL_Rect btn{in.x + in.w - DLG_ArrowWidth, in.y, DLG_ArrowWidth, in.h};
    DLG_Fill(s, btn.x, btn.y, btn.w, btn.h, DLG_Face);
    if (d.open == i)
        DLG_Frame(s, btn, DLG_Shadow, DLG_Shadow);
    else
        DLG_Raised(s, btn);
    DLG_Arrow(s, btn, false, c.enabled ? DLG_Black : DLG_Shadow);
    SDL_Rect field{in.x + 1, in.y + 1, in.w - DLG_ArrowWidth - 2, in.h - 2};
    const bool focused = d.focus == i && d.open != i;
    if (focused)
        DLG_Fill(s, field.x, field.y, field.w, field.h, DLG_Select);
    if (c.sel >= 0 && c.sel < static_cast<int>(c.entries.size()))
        DLG_Text(d, c.entries[c.sel], field.x + 2, DLG_TextTop(d, field), focused ? DLG_White : DLG_Black, &field);
    if (focused)
        DLG_FocusRect(s, field);
}

// The dropped list of the open drop-down list, drawn over everything.
static int DLG_Visible(TDialog &d) { return std::max(1, (d.openRect.h - 2) / d.itemHeight); }

static bool DLG_HasScrollBar(TDialog &d)
{
    return d.open >= 0 && static_cast<int>(d.controls[d.open].entries.size()) > DLG_Visible(d);
}

// The scroll box of the open list and the track it moves in (between the two arrow buttons).
static SDL_Rect DLG_Thumb(TDialog &d, int &trackTop, int &trackLength)
{
    const SDL_Rect r = d.openRect;
    const int visible = DLG_Visible(d);
    const int count = std::max(1, static_cast<int>(d.controls[d.open].entries.size()));
    const int bx = r.x + r.w - 1 - DLG_ArrowWidth, by = r.y + 1, bh = r.h - 2;
    trackTop = by + DLG_ArrowWidth;
    trackLength = bh - 2 * DLG_ArrowWidth;
    const int thumb = std::min(trackLength, std::max(8, trackLength * visible / count));
    const int range = count - visible;
    const int ty = trackTop + (range > 0 ? (trackLength - thumb) * d.openTop / range : 0);
    return {bx, ty, DLG_ArrowWidth, thumb};
}

static void DLG_DrawDropped(TDialog &d)
{
    SDL_Surface *s = d.canvas;
    TDlgControl &c = d.controls[d.open];
    SDL_Rect r = d.openRect;
    DLG_Fill(s, r.x, r.y, r.w, r.h, DLG_White);
    DLG_Frame(s, r, DLG_Black, DLG_Black);
    const int visible = DLG_Visible(d);
    const int count = static_cast<int>(c.entries.size());
    const bool bar = DLG_HasScrollBar(d);
    const int listW = r.w - 2 - (bar ? DLG_ArrowWidth : 0);
    for (int k = 0; k < visible && d.openTop + k < count; k++) {
        const int e = d.openTop + k;
        SDL_Rect row{r.x + 1, r.y + 1 + k * d.itemHeight, listW, d.itemHeight};
        const bool hot = e == d.openHot;
        if (hot)
            DLG_Fill(s, row.x, row.y, row.w, row.h, DLG_Select);
        DLG_Text(d, c.entries[e], row.x + 2, DLG_TextTop(d, row), hot ? DLG_White : DLG_Black, &row);
    }
    if (bar) {
        const int bx = r.x + r.w - 1 - DLG_ArrowWidth, by = r.y + 1, bh = r.h - 2;
        DLG_Fill(s, bx, by, DLG_ArrowWidth, bh, 0xFFE6E6E6);
        SDL_Rect up{bx, by, DLG_ArrowWidth, DLG_ArrowWidth}, dn{bx, by + bh - DLG_ArrowWidth, DLG_ArrowWidth, DLG_ArrowWidth};
        DLG_Fill(s, up.x, up.y, up.w, up.h, DLG_Face);
        DLG_Raised(s, up);
        DLG_Arrow(s, up, true, DLG_Black);
        DLG_Fill(s, dn.x, dn.y, dn.w, dn.h, DLG_Face);
        DLG_Raised(s, dn);
        DLG_Arrow(s, dn, false, DLG_Black);
        int trackTop, trackLength;
        SDL_Rect t = DLG_Thumb(d, trackTop, trackLength);
        DLG_Fill(s, t.x, t.y, t.w, t.h, DLG_Face);
        DLG_Raised(s, t);
    }
}

static void DLG_DrawGroup(TDialog &d, TDlgControl &c)
{
    SDL_Surface *s = d.canvas;
    const int half = d.font ? TTF_FontHeight(d.font) / 2 : 6;
    SDL_Rect r{c.rect.x, c.rect.y + half, c.rect.w, c.rect.h - half};
    // Etched frame: a shadow line with a light line beside it.
    DLG_Frame(s, {r.x + 1, r.y + 1, r.w - 1, r.h - 1}, DLG_Light, DLG_Light);
    DLG_Frame(s, {r.x, r.y, r.w - 1, r.h - 1}, DLG_Shadow, DLG_Shadow);
    const std::string text = DLG_Label(c.item->text);
    if (text.empty())
        return;
    const int tw = DLG_TextWidth(d, text);
    const int tx = (c.item->flags & DLG_CENTRE) ? c.rect.x + (c.rect.w - tw) / 2 : c.rect.x + 6;
    DLG_Fill(s, tx - 2, c.rect.y, tw + 4, 2 * half + 1, DLG_Face);
    DLG_Text(d, text, tx, c.rect.y, DLG_Black);
}

static void DLG_DrawText(TDialog &d, TDlgControl &c)
{
    SDL_Rect r = c.rect;
    if (c.item->flags & DLG_SUNKEN) {
        DLG_Frame(d.canvas, r, DLG_Shadow, DLG_Light);
        r = DLG_Inset(r, 1);
    }
    const std::string text = DLG_Label(c.item->text);
    const int tw = DLG_TextWidth(d, text);
    const int tx = (c.item->flags & DLG_CENTRE) ? r.x + (r.w - tw) / 2 : r.x;
    const int ty = (c.item->flags & DLG_SUNKEN) ? DLG_TextTop(d, r) : r.y;
    DLG_Text(d, text, tx, ty, DLG_Black, &r);
}

static void DLG_Paint(TDialog &d)
{
    SDL_Surface *s = d.canvas;
    if (d.erase)
        d.erase(d, s);
    else
        SDL_FillRect(s, nullptr, DLG_Face);
    for (int i = 0; i < static_cast<int>(d.controls.size()); i++) {
        TDlgControl &c = d.controls[i];
        switch (c.item->kind) {
        case DLG_PICTURE:
            if (c.picture) {
                SDL_Rect dst{c.rect.x, c.rect.y, c.picture->w, c.picture->h};
                SDL_BlitSurface(c.picture, nullptr, s, &dst);
            }
            break;
        case DLG_BLACK: DLG_Fill(s, c.rect.x, c.rect.y, c.rect.w, c.rect.h, DLG_Black); break;
        case DLG_TEXT: DLG_DrawText(d, c); break;
        case DLG_GROUP: DLG_DrawGroup(d, c); break;
        case DLG_CHECK: case DLG_RADIO: DLG_DrawCheck(d, c, i); break;
        case DLG_PUSH: case DLG_DEFPUSH: DLG_DrawPush(d, c, i); break;
        case DLG_COMBO: DLG_DrawCombo(d, c, i); break;
        }
    }
    if (d.open >= 0)
        DLG_DrawDropped(d);
    if (d.window) {
        SDL_Surface *ws = SDL_GetWindowSurface(d.window);
        if (ws) {
            SDL_BlitSurface(s, nullptr, ws, nullptr);
            SDL_UpdateWindowSurface(d.window);
        }
    }
    d.dirty = false;
}

// ---- opening and closing ------------------------------------------------------------------------

static SDL_Surface *DLG_LoadArt(TDialog &d, const char *name)
{
    if (!name)
        return nullptr;
    std::string path = std::string(d.artDir ? d.artDir : "") + name;
    SDL_RWops *file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "Ombrine dialog: art file %s is missing; drawn without it\n", path.c_str());
        return nullptr;
    }
    SDL_Surface *raw = SDL_LoadBMP_RW(file, 1);
    if (!raw) {
        std::fprintf(stderr, "Ombrine dialog: art file %s is unreadable (%s); drawn without it\n", path.c_str(),
                     SDL_GetError());
        return nullptr;
    }
    SDL_Surface *art = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    if (art)
        SDL_SetSurfaceBlendMode(art, SDL_BLENDMODE_NONE);
    return art;
}

static TTF_Font *DLG_OpenFont()
{
    for (const TDlgFontFile &file : DLG_FontFiles) {
        TTF_Font *f = TTF_OpenFont(file.path, file.pixels);
        if (f) {
            TTF_SetFontHinting(f, TTF_HINTING_NORMAL);
            return f;
        }
    }
    std::fprintf(stderr, "Ombrine dialog: no font found (%s); the window shows no texts\n", TTF_GetError());
    return nullptr;
}

// The window region as a mask: opaque inside the shape.
static SDL_Surface *DLG_ShapeMask(TDialog &d)
{
    SDL_Surface *m = SDL_CreateRGBSurfaceWithFormat(0, d.pixelWidth, d.pixelHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!m)
        return nullptr;
    for (int y = 0; y < m->h; y++)
        for (int x = 0; x < m->w; x++)
            static_cast<Uint32 *>(m->pixels)[y * (m->pitch / 4) + x] = d.shape(x, y) ? 0xFFFFFFFF : 0x00000000;
    return m;
}

static bool DLG_CreateWindow(TDialog &d)
{
    const Uint32 hidden = SDL_WINDOW_HIDDEN;
    if (d.framed) {
        d.window = SDL_CreateWindow(d.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, d.pixelWidth,
                                    d.pixelHeight, hidden);
        if (!d.window)
            return false;
        if (d.owner) {
            int ox, oy, ow, oh;
            SDL_GetWindowPosition(d.owner, &ox, &oy);
            SDL_GetWindowSize(d.owner, &ow, &oh);
            SDL_SetWindowPosition(d.window, ox + (ow - d.pixelWidth) / 2, oy + (oh - d.pixelHeight) / 2);
            SDL_SetWindowModalFor(d.window, d.owner);
        }
        if (d.icon)
            SDL_SetWindowIcon(d.window, d.icon);
        SDL_ShowWindow(d.window);
        return true;
    }
    if (d.shape) {
        d.window = SDL_CreateShapedWindow(d.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, d.pixelWidth,
                                          d.pixelHeight, SDL_WINDOW_BORDERLESS);
        if (d.window) {
            SDL_Surface *mask = DLG_ShapeMask(d);
            SDL_WindowShapeMode mode;
            mode.mode = ShapeModeBinarizeAlpha;
            mode.parameters.binarizationCutoff = 128;
            if (mask && SDL_SetWindowShape(d.window, mask, &mode) == 0) {
                d.shaped = true;
                // Shaped windows are created off the screen; bring it to the centre.
                SDL_SetWindowPosition(d.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
            } else {
                SDL_DestroyWindow(d.window);
                d.window = nullptr;
            }
            SDL_FreeSurface(mask);
        }
    }
    if (!d.window) {
        // The window system has no shaped windows: a plain borderless window of the same size.
        d.window = SDL_CreateWindow(d.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, d.pixelWidth,
                                    d.pixelHeight, SDL_WINDOW_BORDERLESS | hidden);
        if (!d.window)
            return false;
    }
    if (d.icon)
        SDL_SetWindowIcon(d.window, d.icon);
    SDL_ShowWindow(d.window);
    SDL_RaiseWindow(d.window);
    return true;
}

// The window surface must be the window system's own framebuffer: an accelerated one would make SDL
// recreate the window for OpenGL, which loses a shaped window's place. The program's setting comes
// back when the last dialog closes.
static std::string DLG_SavedAcceleration;
static bool DLG_HadAcceleration = false;

bool DLG_Open(TDialog &d)
{
    if (DLG_Stack.empty()) {
        const char *old = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        DLG_HadAcceleration = old != nullptr;
        DLG_SavedAcceleration = old ? old : "";
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "Ombrine dialog: no video (%s)\n", SDL_GetError());
        return false;
    }
    if (TTF_Init() != 0) {
        std::fprintf(stderr, "Ombrine dialog: no font engine (%s)\n", TTF_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    d.font = DLG_OpenFont();
    if (d.font)
        d.itemHeight = TTF_FontHeight(d.font) + 1;
    d.pixelWidth = DLG_X(d.width);
    d.pixelHeight = DLG_Y(d.height);
    d.canvas = SDL_CreateRGBSurfaceWithFormat(0, d.pixelWidth, d.pixelHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    d.controls.clear();
    for (int i = 0; i < d.itemCount; i++) {
        const TDlgItem &it = d.items[i];
        TDlgControl c{};
        c.item = &it;
        c.rect = {DLG_X(it.x), DLG_Y(it.y), DLG_X(it.x + it.w) - DLG_X(it.x), DLG_Y(it.y + it.h) - DLG_Y(it.y)};
        c.enabled = true;
        c.sel = -1;
        if (it.kind == DLG_COMBO) {
            c.dropHeight = c.rect.h;
            c.rect.h = d.itemHeight + 6;
        }
        if (it.kind == DLG_PICTURE)
            c.picture = DLG_LoadArt(d, it.art);
        if (c.picture && (it.flags & DLG_KEYBLACK))
            SDL_SetColorKey(c.picture, SDL_TRUE, SDL_MapRGB(c.picture->format, 0, 0, 0));
        d.controls.push_back(std::move(c));
    }
    d.icon = DLG_LoadArt(d, d.iconArt);
    if (d.icon)   // the icon's black is transparent
        SDL_SetColorKey(d.icon, SDL_TRUE, SDL_MapRGB(d.icon->format, 0, 0, 0));
    d.focus = -1;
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
    if (!d.canvas || !DLG_CreateWindow(d)) {
        std::fprintf(stderr, "Ombrine dialog: cannot create the window \"%s\" (%s)\n", d.title, SDL_GetError());
        DLG_Close(d);
        return false;
    }
    DLG_Stack.push_back(&d);
    return true;
}

void DLG_Close(TDialog &d)
{
    DLG_Stack.erase(std::remove(DLG_Stack.begin(), DLG_Stack.end(), &d), DLG_Stack.end());
    if (d.dragging)
        SDL_CaptureMouse(SDL_FALSE);
    for (TDlgControl &c : d.controls)
        SDL_FreeSurface(c.picture);
    d.controls.clear();
    if (d.window)
        SDL_DestroyWindow(d.window);
    d.window = nullptr;
    SDL_FreeSurface(d.canvas);
    d.canvas = nullptr;
    SDL_FreeSurface(d.icon);
    d.icon = nullptr;
    if (d.font)
        TTF_CloseFont(d.font);
    d.font = nullptr;
    TTF_Quit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    for (TDialog *o : DLG_Stack)
        o->dirty = true;
    if (DLG_Stack.empty())
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, DLG_HadAcceleration ? DLG_SavedAcceleration.c_str() : nullptr);
}

void DLG_End(TDialog &d, int result) { d.result = result; }

// ---- state access -------------------------------------------------------------------------------

static int DLG_Index(TDialog &d, int id)
{
    for (int i = 0; i < static_cast<int>(d.controls.size()); i++)
        if (d.controls[i].item->id == id)
            return i;
    return -1;
}

TDlgControl *DLG_Control(TDialog &d, int id)
{
    int i = DLG_Index(d, id);
    return i >= 0 ? &d.controls[i] : nullptr;
}

void DLG_SetCheck(TDialog &d, int id, bool checked)
{
    if (TDlgControl *c = DLG_Control(d, id)) {
        c->checked = checked;
        d.dirty = true;
    }
}

bool DLG_GetCheck(TDialog &d, int id)
{
    TDlgControl *c = DLG_Control(d, id);
    return c && c->checked;
}

void DLG_Enable(TDialog &d, int id, bool enabled)
{
    int i = DLG_Index(d, id);
    if (i < 0)
        return;
    d.controls[i].enabled = enabled;
    if (!enabled && d.focus == i)
        d.focus = -1;
    d.dirty = true;
}

void DLG_ComboClear(TDialog &d, int id)
{
    if (TDlgControl *c = DLG_Control(d, id)) {
        c->entries.clear();
        c->sel = -1;
        d.dirty = true;
    }
}

void DLG_ComboAdd(TDialog &d, int id, const char *text)
{
    if (TDlgControl *c = DLG_Control(d, id)) {
        c->entries.emplace_back(text ? text : "");
        d.dirty = true;
    }
}

void DLG_ComboSelect(TDialog &d, int id, int index)
{
    if (TDlgControl *c = DLG_Control(d, id)) {
        c->sel = (index >= 0 && index < static_cast<int>(c->entries.size())) ? index : -1;
        d.dirty = true;
    }
}

int DLG_ComboSelection(TDialog &d, int id)
{
    TDlgControl *c = DLG_Control(d, id);
    return c ? c->sel : -1;
}

int DLG_FocusId(TDialog &d) { return d.focus >= 0 ? d.controls[d.focus].item->id : -1; }

// ---- behaviour ----------------------------------------------------------------------------------

static void DLG_Command(TDialog &d, int id, TDlgNotify code)
{
    const bool handled = d.command && d.command(d, id, code);
    if (!handled && code == DLG_CLICKED && (id == DLG_OK || id == DLG_CANCEL))
        DLG_End(d, id);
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
    const int room = std::max(d.itemHeight, c.dropHeight - c.rect.h - 2);
    const int visible = std::min(count, std::max(1, room / d.itemHeight));
    const int h = visible * d.itemHeight + 2;
    SDL_Rect r{c.rect.x, c.rect.y + c.rect.h, c.rect.w, h};
    // A list that would leave the window (or its region) opens upwards, as near a screen edge.
    const bool below = r.y + r.h <= d.pixelHeight && (!d.shape || d.shape(r.x + r.w - 1, r.y + r.h - 1));
    if (!below)
        r.y = c.rect.y - h;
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
    d.openTop = std::clamp(d.openTop + lines, 0, std::max(0, count - visible));
    d.dirty = true;
}

static void DLG_MoveFocus(TDialog &d, int step)
{
    const int n = static_cast<int>(d.controls.size());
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
        DLG_SetSelection(d, d.focus, c.sel < 0 ? 0 : c.sel + step);
        return;
    }
    if (c.item->kind == DLG_RADIO) {
        int first, last;
        DLG_RadioGroup(d, d.focus, first, last);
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
static bool DLG_TypeAhead(TDialog &d, SDL_Keycode key)
{
    if (key < 0 || key > 127 || !std::isalnum(static_cast<int>(key)))
        return false;
    const int ci = d.open >= 0 ? d.open : d.focus;
    if (ci < 0 || d.controls[ci].item->kind != DLG_COMBO)
        return false;
    TDlgControl &c = d.controls[ci];
    const int n = static_cast<int>(c.entries.size());
    const int from = d.open >= 0 ? d.openHot : c.sel;
    for (int k = 1; k <= n; k++) {
        const int j = ((from < 0 ? -1 : from) + k + n) % n;
        if (!c.entries[j].empty() && std::tolower(static_cast<unsigned char>(c.entries[j][0])) == key) {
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

static void DLG_Key(TDialog &d, const SDL_KeyboardEvent &k)
{
    const SDL_Keycode key = k.keysym.sym;
    const bool alt = (k.keysym.mod & KMOD_ALT) != 0;
    if (!alt && DLG_TypeAhead(d, key))
        return;
    if (d.open >= 0) {
        const int count = static_cast<int>(d.controls[d.open].entries.size());
        const int visible = DLG_Visible(d);
        switch (key) {
        case SDLK_ESCAPE: DLG_CloseList(d, false); return;
        case SDLK_RETURN: case SDLK_KP_ENTER: case SDLK_SPACE: case SDLK_F4: case SDLK_TAB:
            DLG_CloseList(d, true);
            return;
        case SDLK_UP: case SDLK_LEFT:
            if (alt) {
                DLG_CloseList(d, true);
                return;
            }
            d.openHot = std::max(0, d.openHot - 1);
            break;
        case SDLK_DOWN: case SDLK_RIGHT:
            if (alt) {
                DLG_CloseList(d, true);
                return;
            }
            d.openHot = std::min(count - 1, d.openHot + 1);
            break;
        case SDLK_PAGEUP: d.openHot = std::max(0, d.openHot - visible); break;
        case SDLK_PAGEDOWN: d.openHot = std::min(count - 1, d.openHot + visible); break;
        case SDLK_HOME: d.openHot = 0; break;
        case SDLK_END: d.openHot = count - 1; break;
        default: return;
        }
        if (count > 0) {
            d.openHot = std::max(0, d.openHot);
            DLG_ShowHot(d);
        }
        d.dirty = true;
        return;
    }
    TDlgControl *f = d.focus >= 0 ? &d.controls[d.focus] : nullptr;
    switch (key) {
    case SDLK_ESCAPE: DLG_Command(d, DLG_CANCEL, DLG_CLICKED); return;
    case SDLK_RETURN: case SDLK_KP_ENTER: {
        const int def = DLG_DefaultIndex(d);
        if (def >= 0)
            DLG_Click(d, def);
        else
            DLG_Command(d, DLG_OK, DLG_CLICKED);
        return;
    }
    case SDLK_TAB: DLG_MoveFocus(d, (k.keysym.mod & KMOD_SHIFT) ? -1 : 1); return;
    case SDLK_SPACE:
        if (f && f->item->kind != DLG_COMBO)
            DLG_Click(d, d.focus);
        return;
    case SDLK_F4:
        if (f && f->item->kind == DLG_COMBO)
            DLG_OpenList(d, d.focus);
        return;
    case SDLK_UP: case SDLK_LEFT:
        DLG_ArrowKey(d, -1);
        return;
    case SDLK_DOWN: case SDLK_RIGHT:
        if (alt && f && f->item->kind == DLG_COMBO)
            DLG_OpenList(d, d.focus);
        else
            DLG_ArrowKey(d, 1);
        return;
    case SDLK_HOME: case SDLK_END: case SDLK_PAGEUP: case SDLK_PAGEDOWN:
        if (f && f->item->kind == DLG_COMBO) {
            const int count = static_cast<int>(f->entries.size());
            int sel = f->sel;
            if (key == SDLK_HOME) sel = 0;
            if (key == SDLK_END) sel = count - 1;
            if (key == SDLK_PAGEUP) sel -= 5;
            if (key == SDLK_PAGEDOWN) sel += 5;
            DLG_SetSelection(d, d.focus, sel);
        }
        return;
    default: return;
    }
}

static bool DLG_In(SDL_Rect r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

static int DLG_HitControl(TDialog &d, int x, int y)
{
    for (int i = 0; i < static_cast<int>(d.controls.size()); i++) {
        const TDlgControl &c = d.controls[i];
        const TDlgKind k = c.item->kind;
        if ((k == DLG_PUSH || k == DLG_DEFPUSH || k == DLG_CHECK || k == DLG_RADIO || k == DLG_COMBO) &&
            DLG_In(c.rect, x, y))
            return i;
    }
    return -1;
}

// Screen position of a window point. The window system moves the window before SDL reports the
// new place (SDL waits for it), so events that follow are relative to where the window is; an event
// that was already on its way when the window moved makes one step too far, which the next event
// takes back, so the window still ends under the cursor.
static void DLG_ToScreen(TDialog &d, int x, int y, int &sx, int &sy)
{
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(d.window, &wx, &wy);
    sx = wx + x;
    sy = wy + y;
}

static void DLG_ButtonDown(TDialog &d, int x, int y)
{
    if (d.shape && !d.shape(x, y) && d.open < 0)
        return;   // outside the window's region
    if (d.open >= 0) {
        const SDL_Rect r = d.openRect;
        if (DLG_In(r, x, y)) {
            if (DLG_HasScrollBar(d) && x >= r.x + r.w - 1 - DLG_ArrowWidth) {
                const int visible = DLG_Visible(d);
                int trackTop, trackLength;
                const SDL_Rect t = DLG_Thumb(d, trackTop, trackLength);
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
        if (!d.dragging) {
            DLG_ToScreen(d, x, y, d.dragX, d.dragY);
            d.dragging = true;
            SDL_CaptureMouse(SDL_TRUE);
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
    d.pressed = i;
    d.pressInside = true;
    d.dirty = true;
}

static void DLG_Motion(TDialog &d, int x, int y)
{
    if (d.thumbGrab >= 0 && d.open >= 0) {
        // The scroll box follows the cursor; the first entry shown follows the box.
        int trackTop, trackLength;
        const SDL_Rect t = DLG_Thumb(d, trackTop, trackLength);
        const int count = static_cast<int>(d.controls[d.open].entries.size());
        const int range = count - DLG_Visible(d), room = trackLength - t.h;
        if (range > 0 && room > 0) {
            const int top = ((y - d.thumbGrab - trackTop) * range + room / 2) / room;
            DLG_Scroll(d, std::clamp(top, 0, range) - d.openTop);
        }
        return;
    }
    if (d.dragging) {
        int sx, sy, wx, wy;
        DLG_ToScreen(d, x, y, sx, sy);
        SDL_GetWindowPosition(d.window, &wx, &wy);
        if (sx != d.dragX || sy != d.dragY)
            SDL_SetWindowPosition(d.window, wx + sx - d.dragX, wy + sy - d.dragY);
        d.dragX = sx;
        d.dragY = sy;
        return;
    }
    if (d.pressed >= 0) {
        const bool inside = DLG_In(d.controls[d.pressed].rect, x, y);
        if (inside != d.pressInside) {
            d.pressInside = inside;
            d.dirty = true;
        }
        return;
    }
    if (d.open >= 0 && DLG_In(d.openRect, x, y)) {
        const int row = (y - d.openRect.y - 1) / d.itemHeight;
        const int e = d.openTop + row;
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
        SDL_CaptureMouse(SDL_FALSE);
    }
    if (d.pressed >= 0) {
        const int i = d.pressed;
        const bool inside = DLG_In(d.controls[i].rect, x, y);
        d.pressed = -1;
        d.dirty = true;
        if (inside)
            DLG_Click(d, i);
    }
}

static void DLG_Wheel(TDialog &d, int steps)
{
    if (d.open >= 0) {
        DLG_Scroll(d, -3 * steps);
        return;
    }
    if (d.focus >= 0 && d.controls[d.focus].item->kind == DLG_COMBO)
        DLG_SetSelection(d, d.focus, d.controls[d.focus].sel - steps);
}

static TDialog *DLG_ForWindow(Uint32 id)
{
    for (TDialog *o : DLG_Stack)
        if (o->window && SDL_GetWindowID(o->window) == id)
            return o;
    return nullptr;
}

// Input reaches the innermost dialog only (events without a window are taken as its own).
static void DLG_Handle(TDialog &d, const SDL_Event &e)
{
    const Uint32 mine = d.window ? SDL_GetWindowID(d.window) : 0;
    auto forMe = [&](Uint32 id) { return id == 0 || id == mine; };
    switch (e.type) {
    case SDL_QUIT: DLG_End(d, DLG_CANCEL); break;
    case SDL_WINDOWEVENT:
        if (TDialog *o = DLG_ForWindow(e.window.windowID)) {
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
                e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                o->dirty = true;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE && o == &d)
                DLG_Command(d, DLG_CANCEL, DLG_CLICKED);
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && o == &d) {
                // As a dropped list does when its window loses the focus.
                DLG_CloseList(d, false);
                d.thumbGrab = -1;
                d.pressed = -1;
            }
        }
        break;
    case SDL_KEYDOWN:
        if (forMe(e.key.windowID))
            DLG_Key(d, e.key);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (forMe(e.button.windowID) && e.button.button == SDL_BUTTON_LEFT)
            DLG_ButtonDown(d, e.button.x, e.button.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (forMe(e.button.windowID) && e.button.button == SDL_BUTTON_LEFT)
            DLG_ButtonUp(d, e.button.x, e.button.y);
        break;
    case SDL_MOUSEMOTION:
        if (forMe(e.motion.windowID))
            DLG_Motion(d, e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEWHEEL:
        if (forMe(e.wheel.windowID))
            DLG_Wheel(d, e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
        break;
    default: break;
    }
}

int DLG_Run(TDialog &d)
{
    if (!d.window)
        return -1;
    while (d.result < 0) {
        for (TDialog *o : DLG_Stack)
            if (o->dirty)
                DLG_Paint(*o);
        SDL_Event e;
        if (!SDL_PollEvent(&e)) {
            if (DLG_Hook) {
                DLG_Hook(d, DLG_HookUser);
                if (d.result >= 0)
                    break;
                if (!SDL_PollEvent(&e))
                    continue;
            } else if (!SDL_WaitEventTimeout(&e, 500)) {
                continue;
            }
        }
        DLG_Handle(d, e);
    }
    return d.result;
}

// ---- test support -------------------------------------------------------------------------------

void DLG_SetHook(TDlgHook hook, void *user)
{
    DLG_Hook = hook;
    DLG_HookUser = user;
}

SDL_Point DLG_Centre(TDialog &d, int id)
{
    TDlgControl *c = DLG_Control(d, id);
    if (!c)
        return {-1, -1};
    return {c->rect.x + c->rect.w / 2, c->rect.y + c->rect.h / 2};
}

SDL_Rect DLG_ListThumb(TDialog &d)
{
    if (!DLG_HasScrollBar(d))
        return {0, 0, 0, 0};
    int trackTop, trackLength;
    return DLG_Thumb(d, trackTop, trackLength);
}

void DLG_PushKey(TDialog &d, SDL_Keycode key, Uint16 mod)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = d.window ? SDL_GetWindowID(d.window) : 0;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

void DLG_PushButton(TDialog &d, bool down, int x, int y)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = d.window ? SDL_GetWindowID(d.window) : 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void DLG_PushMotion(TDialog &d, int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = d.window ? SDL_GetWindowID(d.window) : 0;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

void DLG_PushWheel(TDialog &d, int steps)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = d.window ? SDL_GetWindowID(d.window) : 0;
    e.wheel.y = steps;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}
