// The dialog toolkit's look: controls painted into the dialog's canvas in the classic raised-and-
// sunken look on grey 204, texts through the platform's dialog font, and the canvas handed to the
// window. Pixels are 0xAARRGGBB, opaque.
#include "setup/dlg.h"
#include "setup/dlg_local.h"

#include "platform/dialog.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

// Repaints a whole dialog into its canvas, one pass per call of DLG_Paint: background, controls in
// array order, the dropped list, then the hand-over to the window. The control painters read the
// dialog's state (focus, pressed, open, checked, sel) and write nothing but pixels, so a state
// change shows up at the next paint. Shapes go through DLG_Fill and DLG_Pixel, which cut them to
// the canvas, so painters may pass rectangles that stick out. This relies on the canvas holding
// pixelWidth x pixelHeight pixels.
constexpr std::uint32_t DLG_Face = 0xFFCCCCCC;      // grey 204
constexpr std::uint32_t DLG_Light = 0xFFFFFFFF;
constexpr std::uint32_t DLG_Light2 = 0xFFE3E3E3;
constexpr std::uint32_t DLG_Shadow = 0xFF808080;
constexpr std::uint32_t DLG_Dark = 0xFF404040;
constexpr std::uint32_t DLG_Black = 0xFF000000;
constexpr std::uint32_t DLG_White = 0xFFFFFFFF;
constexpr std::uint32_t DLG_Select = 0xFF000080;    // selected list entry

// ---- drawing primitives -------------------------------------------------------------------------

// Fills the part of the rectangle inside the canvas.
static void DLG_Fill(TDialog &d, int x, int y, int w, int h, std::uint32_t c)
{
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, d.pixelWidth), y1 = std::min(y + h, d.pixelHeight);
    // Without this test a rectangle wholly left or right of the canvas would index outside its
    // row. Height needs no test, since the loop does not run when y1 <= y0.
    if (x1 <= x0)
        return;
    for (int row = y0; row < y1; row++)
        std::fill_n(&d.canvas[static_cast<size_t>(row) * d.pixelWidth + x0], x1 - x0, c);
}

static void DLG_Pixel(TDialog &d, int x, int y, std::uint32_t c)
{
    if (x < 0 || y < 0 || x >= d.pixelWidth || y >= d.pixelHeight)
        return;
    d.canvas[static_cast<size_t>(y) * d.pixelWidth + x] = c;
}

// Line between two points (Bresenham), both ends drawn.
static void DLG_Line(TDialog &d, int x0, int y0, int x1, int y1, std::uint32_t c)
{
    // dy is kept negative, so err balances the two axes around zero. For the 45 degree strokes of
    // the check mark (dx 2, dy -2) err starts at 0, both tests pass in each round and x and y step
    // together.
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
    for (;;) {
        DLG_Pixel(d, x0, y0, c);
        if (x0 == x1 && y0 == y1)
            break;
        // Both tests must use the error from before this step, hence the copy; err itself changes
        // in between.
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
static void DLG_Frame(TDialog &d, TDlgRect r, std::uint32_t tl, std::uint32_t br)
{
    DLG_Fill(d, r.x, r.y, r.w, 1, tl);
    DLG_Fill(d, r.x, r.y, 1, r.h, tl);
    // Drawn after the top and left sides, so the top-right and bottom-left corners end up in `br`.
    DLG_Fill(d, r.x, r.y + r.h - 1, r.w, 1, br);
    DLG_Fill(d, r.x + r.w - 1, r.y, 1, r.h, br);
}

static TDlgRect DLG_Inset(TDlgRect r, int n) { return {r.x + n, r.y + n, r.w - 2 * n, r.h - 2 * n}; }

// Paints a two-pixel edge and leaves the inside alone; callers fill the face themselves.
static void DLG_Raised(TDialog &d, TDlgRect r)
{
    DLG_Frame(d, r, DLG_Light, DLG_Dark);
    DLG_Frame(d, DLG_Inset(r, 1), DLG_Light2, DLG_Shadow);
}

static void DLG_Sunken2(TDialog &d, TDlgRect r)
{
    DLG_Frame(d, r, DLG_Shadow, DLG_Light);
    DLG_Frame(d, DLG_Inset(r, 1), DLG_Dark, DLG_Light2);
}

// Dotted focus rectangle, every other pixel.
static void DLG_FocusRect(TDialog &d, TDlgRect r)
{
    for (int x = r.x; x < r.x + r.w; x += 2) {
        DLG_Pixel(d, x, r.y, DLG_Black);
        DLG_Pixel(d, x, r.y + r.h - 1, DLG_Black);
    }
    for (int y = r.y; y < r.y + r.h; y += 2) {
        DLG_Pixel(d, r.x, y, DLG_Black);
        DLG_Pixel(d, r.x + r.w - 1, y, DLG_Black);
    }
}

// Copies a picture with its top-left corner at (x, y), the part inside the canvas; with `keyBlack`
// its black pixels leave the canvas as it was.
static void DLG_Picture(TDialog &d, const TDlgImage &p, int x, int y, bool keyBlack)
{
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + p.w, d.pixelWidth), y1 = std::min(y + p.h, d.pixelHeight);
    for (int row = y0; row < y1; row++) {
        // Row and column are canvas positions, so the picture's own offset is subtracted. With x =
        // -5 the copy starts at canvas column 0 and reads from[5].
        const std::uint32_t *from = &p.pixels[static_cast<size_t>(row - y) * p.w];
        std::uint32_t *to = &d.canvas[static_cast<size_t>(row) * d.pixelWidth];
        for (int col = x0; col < x1; col++)
            if (!keyBlack || (from[col - x] & 0xFFFFFF) != 0)
                to[col] = from[col - x];
    }
}

std::string DLG_Label(const char *text)
{
    std::string out;
    for (const char *p = text ? text : ""; *p; p++) {
        if (*p == '&') {
            // Looking at p[1] is within bounds even at the last character, where it is the
            // terminator. "A && B" gives "A & B", "&Run" gives "Run", and a lone "&" at the end
            // vanishes.
            if (p[1] == '&')
                out += '&', p++;
            continue;
        }
        out += *p;
    }
    return out;
}

int DLG_FontHeight(TDialog &d) { return DLGWIN_FontHeight(d.font); }

static int DLG_TextWidth(TDialog &d, const std::string &text) { return DLGWIN_TextWidth(d.font, text.c_str()); }

static void DLG_Text(TDialog &d, const std::string &text, int x, int y, std::uint32_t colour, TDlgRect *clip = nullptr)
{
    if (!d.font || text.empty())
        return;
    const TDlgwinRect r = clip ? TDlgwinRect{clip->x, clip->y, clip->w, clip->h} : TDlgwinRect{};
    DLGWIN_DrawText(d.font, text.c_str(), colour & 0xFFFFFF, x, y, d.canvas.data(), d.pixelWidth, d.pixelHeight,
                    d.pixelWidth, clip ? &r : nullptr);
}

// Text drawn greyed (disabled): white shifted by one pixel under grey.
static void DLG_TextState(TDialog &d, const std::string &text, int x, int y, bool enabled, TDlgRect *clip = nullptr)
{
    if (enabled) {
        DLG_Text(d, text, x, y, DLG_Black, clip);
    } else {
        // The white copy goes first so that the grey one covers it where they overlap.
        DLG_Text(d, text, x + 1, y + 1, DLG_White, clip);
        DLG_Text(d, text, x, y, DLG_Shadow, clip);
    }
}

static int DLG_TextTop(TDialog &d, TDlgRect r)
{
    int h = DLG_FontHeight(d);
    // Text taller than the rectangle starts above it: height 11 with a 13 pixel font gives r.y -
    // 1. Callers that must not spill pass a clip rectangle.
    return r.y + (r.h - h) / 2;
}

// ---- controls -----------------------------------------------------------------------------------

static void DLG_DrawCheck(TDialog &d, TDlgControl &c, int i)
{
    TDlgRect r = c.rect;
    if (c.item->flags & DLG_SUNKEN) {
        DLG_Frame(d, r, DLG_Shadow, DLG_Light);
        r = DLG_Inset(r, 1);
    }
    const bool radio = c.item->kind == DLG_RADIO;
    const int box = radio ? 12 : 13;
    const int bx = r.x + 1, by = r.y + (r.h - box) / 2;
    // The held look goes away while the cursor is off the control, although the button is still
    // pressed.
    const bool down = d.pressed == i && d.pressInside;
    const std::uint32_t fill = (!c.enabled || down) ? DLG_Face : DLG_White;
    if (radio) {
        // Circle of diameter 12: sunken outline, white inside, a dot when checked.
        for (int y = 0; y < box; y++) {
            for (int x = 0; x < box; x++) {
                // Measured from pixel centres, so the 12 pixels run from -5.5 to 5.5 and the
                // circle is symmetric.
                const float fx = x + 0.5f - box / 2.0f, fy = y + 0.5f - box / 2.0f;
                const float rr = fx * fx + fy * fy;
                // The limits are squared radii: 36, 25 and 16 stand for 6, 5 and 4. Corner pixel
                // (0,0) has rr 60.5 and keeps the background; (0,5) has 30.5 and falls in the
                // outer ring, on the shadow side because fx + fy is -6.
                if (rr > 36.0f)
                    continue;
                std::uint32_t col = fill;
                if (rr > 25.0f)
                    col = (fx + fy < 0) ? DLG_Shadow : DLG_Light;
                else if (rr > 16.0f)
                    col = (fx + fy < 0) ? DLG_Dark : DLG_Light2;
                else if (c.checked && rr <= 4.5f)
                    col = c.enabled ? DLG_Black : DLG_Shadow;
                DLG_Pixel(d, bx + x, by + y, col);
            }
        }
    } else {
        TDlgRect b{bx, by, box, box};
        DLG_Sunken2(d, b);
        DLG_Fill(d, bx + 2, by + 2, box - 4, box - 4, fill);
        if (c.checked) {
            const std::uint32_t mark = c.enabled ? DLG_Black : DLG_Shadow;
            // The same tick three times, each one pixel lower, makes strokes three pixels high. It
            // covers offsets 3 to 9 both ways, inside the 9 x 9 field at offsets 2 to 10.
            for (int k = 0; k < 3; k++) {
                DLG_Line(d, bx + 3, by + 5 + k, bx + 5, by + 7 + k, mark);
                DLG_Line(d, bx + 5, by + 7 + k, bx + 9, by + 3 + k, mark);
            }
        }
    }
    const std::string text = DLG_Label(c.item->text);
    const int tx = bx + box + 3, ty = DLG_TextTop(d, r);
    DLG_TextState(d, text, tx, ty, c.enabled, &r);
    if (d.focus == i && d.window && !text.empty()) {
        const int tw = DLG_TextWidth(d, text);
        const int th = d.font ? DLG_FontHeight(d) : 12;
        // The frame starts two pixels left of the text, so the second limit makes it end at the
        // control's right edge when the label is too long.
        DLG_FocusRect(d, {tx - 2, ty, std::min(tw + 4, r.x + r.w - tx + 2), th + 1});
    }
}

static void DLG_DrawPush(TDialog &d, TDlgControl &c, int i)
{
    TDlgRect r = c.rect;
    DLG_Fill(d, r.x, r.y, r.w, r.h, DLG_Face);
    // The default button follows the focus: a focused push button takes the black border from the
    // template's default one.
    const bool isDefault = DLG_DefaultIndex(d) == i;
    if (isDefault) {
        DLG_Frame(d, r, DLG_Black, DLG_Black);
        // The border is taken from the button's own area, so everything below works on the smaller
        // rectangle and the button keeps its outer size.
        r = DLG_Inset(r, 1);
    }
    const bool down = d.pressed == i && d.pressInside;
    if (down) {
        DLG_Frame(d, r, DLG_Shadow, DLG_Shadow);
    } else {
        DLG_Raised(d, r);
    }
    const std::string text = DLG_Label(c.item->text);
    const int tw = DLG_TextWidth(d, text);
    // The label moves one pixel right and down while the button is held, which goes with the flat
    // frame above.
    const int tx = r.x + (r.w - tw) / 2 + (down ? 1 : 0);
    const int ty = DLG_TextTop(d, r) + (down ? 1 : 0);
    DLG_TextState(d, text, tx, ty, c.enabled);
    if (d.focus == i)
        DLG_FocusRect(d, DLG_Inset(r, 3));
}

// Small black triangle pointing down (or up) centred in r.
static void DLG_Arrow(TDialog &d, TDlgRect r, bool up, std::uint32_t colour)
{
    // Rows are 7, 5, 3 and 1 pixels wide. In a 16 x 16 button at (0,0) cx is 8 and cy is 7, so
    // both directions use rows 6 to 9; pointing up only reverses their order.
    const int cx = r.x + r.w / 2, cy = r.y + r.h / 2 - 1;
    for (int k = 0; k < 4; k++) {
        const int y = up ? cy + 2 - k : cy - 1 + k;
        DLG_Fill(d, cx - 3 + k, y, 7 - 2 * k, 1, colour);
    }
}

static void DLG_DrawCombo(TDialog &d, TDlgControl &c, int i)
{
    TDlgRect r = c.rect;
    DLG_Sunken2(d, r);
    TDlgRect in = DLG_Inset(r, 2);
    DLG_Fill(d, in.x, in.y, in.w, in.h, c.enabled ? DLG_White : DLG_Face);
    TDlgRect btn{in.x + in.w - DLG_ArrowWidth, in.y, DLG_ArrowWidth, in.h};
    DLG_Fill(d, btn.x, btn.y, btn.w, btn.h, DLG_Face);
    if (d.open == i)
        DLG_Frame(d, btn, DLG_Shadow, DLG_Shadow);
    else
        DLG_Raised(d, btn);
    DLG_Arrow(d, btn, false, c.enabled ? DLG_Black : DLG_Shadow);
    TDlgRect field{in.x + 1, in.y + 1, in.w - DLG_ArrowWidth - 2, in.h - 2};
    // While the list is open the highlight belongs to its hot entry, so the closed field is drawn
    // plain.
    const bool focused = d.focus == i && d.open != i;
    if (focused)
        DLG_Fill(d, field.x, field.y, field.w, field.h, DLG_Select);
    // A selection of -1, or one past the entries, leaves the field empty.
    if (c.sel >= 0 && c.sel < static_cast<int>(c.entries.size()))
        DLG_Text(d, c.entries[c.sel], field.x + 2, DLG_TextTop(d, field), focused ? DLG_White : DLG_Black, &field);
    if (focused)
        DLG_FocusRect(d, field);
}

// The dropped list of the open drop-down list, drawn over everything.
static void DLG_DrawDropped(TDialog &d)
{
    // Needs d.open to be a valid control index; DLG_Paint calls this when it is not negative.
    TDlgControl &c = d.controls[d.open];
    TDlgRect r = d.openRect;
    DLG_Fill(d, r.x, r.y, r.w, r.h, DLG_White);
    DLG_Frame(d, r, DLG_Black, DLG_Black);
    const int visible = DLG_Visible(d);
    const int count = static_cast<int>(c.entries.size());
    const bool bar = DLG_HasScrollBar(d);
    // Takes off the one-pixel frame at both sides and the scroll bar: a list 100 wide has rows of
    // 82 with a bar, 98 without.
    const int listW = r.w - 2 - (bar ? DLG_ArrowWidth : 0);
    for (int k = 0; k < visible && d.openTop + k < count; k++) {
        const int e = d.openTop + k;
        // Rows start below the frame's top line; with an itemHeight of 13 the third row (k = 2)
        // begins at r.y + 27.
        TDlgRect row{r.x + 1, r.y + 1 + k * d.itemHeight, listW, d.itemHeight};
        const bool hot = e == d.openHot;
        if (hot)
            DLG_Fill(d, row.x, row.y, row.w, row.h, DLG_Select);
        DLG_Text(d, c.entries[e], row.x + 2, DLG_TextTop(d, row), hot ? DLG_White : DLG_Black, &row);
    }
    if (bar) {
        const int bx = r.x + r.w - 1 - DLG_ArrowWidth, by = r.y + 1, bh = r.h - 2;
        DLG_Fill(d, bx, by, DLG_ArrowWidth, bh, 0xFFE6E6E6);
        TDlgRect up{bx, by, DLG_ArrowWidth, DLG_ArrowWidth};
        TDlgRect dn{bx, by + bh - DLG_ArrowWidth, DLG_ArrowWidth, DLG_ArrowWidth};
        DLG_Fill(d, up.x, up.y, up.w, up.h, DLG_Face);
        DLG_Raised(d, up);
        DLG_Arrow(d, up, true, DLG_Black);
        DLG_Fill(d, dn.x, dn.y, dn.w, dn.h, DLG_Face);
        DLG_Raised(d, dn);
        DLG_Arrow(d, dn, false, DLG_Black);
        // DLG_Thumb also reports the track through these two; painting needs just the box it
        // returns.
        int trackTop, trackLength;
        TDlgRect t = DLG_Thumb(d, trackTop, trackLength);
        DLG_Fill(d, t.x, t.y, t.w, t.h, DLG_Face);
        DLG_Raised(d, t);
    }
}

static void DLG_DrawGroup(TDialog &d, TDlgControl &c)
{
    // Lowers the frame by half a text line so its top edge runs through the middle of the caption.
    const int half = d.font ? DLG_FontHeight(d) / 2 : 6;
    TDlgRect r{c.rect.x, c.rect.y + half, c.rect.w, c.rect.h - half};
    // Etched frame: a shadow line with a light line beside it.
    DLG_Frame(d, {r.x + 1, r.y + 1, r.w - 1, r.h - 1}, DLG_Light, DLG_Light);
    // Drawn second so the shadow wins at the two pixels where the frames cross.
    DLG_Frame(d, {r.x, r.y, r.w - 1, r.h - 1}, DLG_Shadow, DLG_Shadow);
    const std::string text = DLG_Label(c.item->text);
    if (text.empty())
        return;
    const int tw = DLG_TextWidth(d, text);
    const int tx = (c.item->flags & DLG_CENTRE) ? c.rect.x + (c.rect.w - tw) / 2 : c.rect.x + 6;
    // Wipes the frame line behind the caption, with two pixels to spare on each side. The patch is
    // face grey, so it blends in where the background is that grey.
    DLG_Fill(d, tx - 2, c.rect.y, tw + 4, 2 * half + 1, DLG_Face);
    DLG_Text(d, text, tx, c.rect.y, DLG_Black);
}

static void DLG_DrawText(TDialog &d, TDlgControl &c)
{
    TDlgRect r = c.rect;
    if (c.item->flags & DLG_SUNKEN) {
        DLG_Frame(d, r, DLG_Shadow, DLG_Light);
        r = DLG_Inset(r, 1);
    }
    const std::string text = DLG_Label(c.item->text);
    const int tw = DLG_TextWidth(d, text);
    // A centred text wider than its rectangle starts left of it, and the clip cuts both ends.
    const int tx = (c.item->flags & DLG_CENTRE) ? r.x + (r.w - tw) / 2 : r.x;
    const int ty = (c.item->flags & DLG_SUNKEN) ? DLG_TextTop(d, r) : r.y;
    DLG_Text(d, text, tx, ty, DLG_Black, &r);
}

void DLG_Paint(TDialog &d)
{
    // Nothing clears the canvas beforehand, so a custom erase has to cover all of it or the last
    // paint shows through.
    if (d.erase)
        d.erase(d);
    else
        DLG_Fill(d, 0, 0, d.pixelWidth, d.pixelHeight, DLG_Face);
    // Array order is stacking order: a later item covers an earlier one where they overlap.
    for (int i = 0; i < static_cast<int>(d.controls.size()); i++) {
        TDlgControl &c = d.controls[i];
        switch (c.item->kind) {
        case DLG_PICTURE:
            if (c.picture)
                DLG_Picture(d, *c.picture, c.rect.x, c.rect.y, (c.item->flags & DLG_KEYBLACK) != 0);
            break;
        case DLG_BLACK: DLG_Fill(d, c.rect.x, c.rect.y, c.rect.w, c.rect.h, DLG_Black); break;
        case DLG_TEXT: DLG_DrawText(d, c); break;
        case DLG_GROUP: DLG_DrawGroup(d, c); break;
        case DLG_CHECK: case DLG_RADIO: DLG_DrawCheck(d, c, i); break;
        case DLG_PUSH: case DLG_DEFPUSH: DLG_DrawPush(d, c, i); break;
        case DLG_COMBO: DLG_DrawCombo(d, c, i); break;
        }
    }
    // Comes after the controls because the dropped list lies over whatever is below its field.
    if (d.open >= 0)
        DLG_DrawDropped(d);
    // Without a window the canvas is still painted in full and can be read from there.
    if (d.window)
        DLGWIN_Present(d.window, d.canvas.data(), d.pixelWidth, d.pixelHeight, d.pixelWidth);
    d.dirty = false;
}

// ---- the emblem look ----------------------------------------------------------------------------

void DLG_PaintEmblemBackground(TDialog &d, int right)
{
    DLG_Fill(d, 0, 0, d.pixelWidth, d.pixelHeight, DLG_Face);
    // Runs to 30 pixels past `right` and relies on DLG_Fill to cut it at the canvas edge.
    DLG_Fill(d, 240, 188, right + 30 - 240, 1, DLG_Black);
    // Covers rows 1 to 187, ending just above the horizontal line at 188; `right` - 4 is the last
    // column before the 3 pixel margin.
    DLG_Fill(d, right - 4, 1, 1, 188 - 1, DLG_Black);
}
