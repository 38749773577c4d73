// Cuts the intro's two bitmap fonts from a geometric sans with FreeType: 26 x 4 cells, glyph order
// digits / a-z / A-Z / punctuation and the three accents, pixel values = anti-aliased coverage
// (index 1 never used, the font loader clears it), a grey ramp as the palette.
// Usage: gen_fonts FONTFILE OUTDIR [PREVIEWDIR]  -> OUTDIR/font/avant.gif, OUTDIR/font/avant2.gif
#include "gen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

// Characters of the cells, row by row; 0 leaves a cell empty (glyph 84 is the blank).
constexpr const char32_t* kRows[4] = {
    U"0123456789",
    U"abcdefghijklmnopqrstuvwxyz",
    U"ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    U".,/\\(){}?:@<>+-!\"'`\u00B4\u02DC; \u00A1\u00BF",
};

struct TFontLayout {
    const char* name;
    int cellW, cellH;     // cell size in pixels
    int pixelSize;        // FreeType size
    int baseline;         // row of the baseline inside the cell
    int accentBottom;     // lowest row an accent may reach (just above the x-height)
    int inkW;             // widest ink allowed (wider glyphs are narrowed)
};

constexpr TFontLayout kFonts[] = {
    {"font/avant.gif", 32, 40, 36, 31, 11, 28},
    {"font/avant2.gif", 12, 16, 14, 12, 4, 11},
};

gen::TRgb Sample(const gen::TIndexed& img, const TFontLayout& layout);

struct TBitmap {
    int w = 0, h = 0, left = 0, top = 0, advance = 0;
    std::vector<std::uint8_t> a;
};

TBitmap Render(FT_Face face, char32_t ch, double squeeze)
{
    FT_Matrix m{FT_Fixed(squeeze * 65536.0), 0, 0, 0x10000};
    FT_Set_Transform(face, &m, nullptr);
    FT_UInt index = FT_Get_Char_Index(face, FT_ULong(ch));
    if (!index && ch == U'\u02DC')
        index = FT_Get_Char_Index(face, '~');
    if (!index)
        gen::Fail("typeface has no glyph for a needed character");
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) != 0
        || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        gen::Fail("FreeType cannot render a glyph");
    const FT_Bitmap& b = face->glyph->bitmap;
    TBitmap out;
    out.w = int(b.width);
    out.h = int(b.rows);
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    out.a.resize(std::size_t(out.w) * out.h);
    for (int y = 0; y < out.h; y++)
        std::memcpy(&out.a[std::size_t(y) * out.w], b.buffer + std::ptrdiff_t(y) * b.pitch, std::size_t(out.w));
    return out;
}

// Column span of the ink (first, last+1), ignoring faint pixels.
void InkSpan(const TBitmap& b, int& x0, int& x1)
{
    x0 = b.w; x1 = 0;
    for (int y = 0; y < b.h; y++)
        for (int x = 0; x < b.w; x++)
            if (b.a[std::size_t(y) * b.w + x] > 24) { x0 = std::min(x0, x); x1 = std::max(x1, x + 1); }
    if (x1 <= x0) { x0 = 0; x1 = b.w; }
}

// Glyph number of a Latin-1 character and its accent glyph (0 none), as the intro maps them.
int GlyphOf(unsigned char c, int& accent)
{
    static const char* punct = ".,/\\(){}?:@<>+-!\"'`\xB4~; \xA1\xBF";
    static const char* grave = "\xC0\xC8\xCC\xD2\xD9\xE0\xE8\xEC\xF2\xF9";
    static const char* acute = "\xC1\xC9\xCD\xD3\xDA\xE1\xE9\xED\xF3\xFA";
    static const char* base = "AEIOUaeiou";
    accent = 0;
    for (int i = 0; i < 10; i++) {
        if (c == (unsigned char)grave[i]) { accent = 80; c = (unsigned char)base[i]; }
        if (c == (unsigned char)acute[i]) { accent = 81; c = (unsigned char)base[i]; }
    }
    if (c == 0xD1 || c == 0xF1) { accent = 82; c = c == 0xD1 ? 'N' : 'n'; }
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 36;
    for (int i = 0; punct[i]; i++)
        if ((unsigned char)punct[i] == c) return 62 + i;
    return 84;
}


void MakeFont(FT_Face face, const TFontLayout& layout, const std::string& outDir, const std::string& previewDir)
{
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(layout.pixelSize)) != 0)
        gen::Fail("cannot set the pixel size");
    gen::TIndexed img;
    img.width = layout.cellW * 26;
    img.height = layout.cellH * 4;
    img.pixels.assign(std::size_t(img.width) * img.height, 0);
    for (int i = 0; i < 256; i++)
        img.palette[i * 3] = img.palette[i * 3 + 1] = img.palette[i * 3 + 2] = std::uint8_t(i);

    for (int row = 0; row < 4; row++) {
        const char32_t* chars = kRows[row];
        for (int cell = 0; chars[cell]; cell++) {
            char32_t ch = chars[cell];
            bool accent = ch == U'`' || ch == U'\u00B4' || ch == U'\u02DC';
            TBitmap b = Render(face, ch, 1.0);
            int x0, x1;
            InkSpan(b, x0, x1);
            if (x1 - x0 > layout.inkW) {
                b = Render(face, ch, double(layout.inkW) / (x1 - x0));
                InkSpan(b, x0, x1);
            }
            // Centre the ink in the cell; letters sit on the baseline, accents just above the x-height.
            int dx = (layout.cellW - (x1 - x0)) / 2 - x0;
            int dy = layout.baseline - b.top;
            if (accent) {
                int bottom = 0;
                for (int y = 0; y < b.h; y++)
                    for (int x = 0; x < b.w; x++)
                        if (b.a[std::size_t(y) * b.w + x] > 24) bottom = y;
                dy = layout.accentBottom - bottom;
            }
            for (int y = 0; y < b.h; y++) {
                int cy = y + dy;
                if (cy < 0 || cy >= layout.cellH)
                    continue;
                // White at the top of the cell fading to a light grey at the bottom.
                double shade = 255.0 - 70.0 * cy / (layout.cellH - 1);
                for (int x = 0; x < b.w; x++) {
                    int cx = x + dx;
                    if (cx < 0 || cx >= layout.cellW)
                        continue;
                    int v = int(std::lround(b.a[std::size_t(y) * b.w + x] * shade / 255.0));
                    if (v == 1)
                        v = 0;   // index 1 is cleared by the loader anyway
                    std::size_t at = std::size_t(row * layout.cellH + cy) * img.width + std::size_t(cell * layout.cellW + cx);
                    img.pixels[at] = std::uint8_t(std::max<int>(img.pixels[at], v));
                }
            }
        }
    }
    gen::WriteGif(outDir + "/" + layout.name, img);
    if (!previewDir.empty()) {
        std::string base = layout.name + 5;   // drop "font/"
        gen::WritePngIndexed(previewDir + "/" + base.substr(0, base.size() - 4) + ".png", img);
        gen::WritePng(previewDir + "/" + base.substr(0, base.size() - 4) + "_sample.png", Sample(img, layout));
    }
}

// A line of text drawn the way the intro draws it (accent first, amber colour), for a person to look at.
gen::TRgb Sample(const gen::TIndexed& img, const TFontLayout& layout)
{
    const char* text = layout.cellW > 16 ? "Introducci\xF3n \xC0 la m\xFAsica: ESPA\xD1" "A!" :
                       "Introducci\xF3n, l'\xE8xit, m\xFAsica, espa\xF1ol: (1/2) info@example.org";
    int advance = layout.cellW;
    int n = int(std::strlen(text));
    gen::TRgb out(n * advance + 16, layout.cellH + 8);
    for (auto& p : out.pixels) p = 20;
    for (int i = 0; i < n; i++) {
        int accent = 0;
        int g = GlyphOf((unsigned char)text[i], accent);
        for (int pass = 0; pass < 2; pass++) {
            int glyph = pass == 0 ? accent : g;
            if (glyph == 0 && pass == 0) continue;
            int cx = glyph < 10 ? glyph : (glyph - 10) % 26, cy = glyph < 10 ? 0 : 1 + (glyph - 10) / 26;
            for (int y = 0; y < layout.cellH; y++)
                for (int x = 0; x < layout.cellW; x++) {
                    int v = img.pixels[std::size_t(cy * layout.cellH + y) * img.width + cx * layout.cellW + x];
                    if (!v) continue;
                    std::uint8_t* p = out.At(8 + i * advance + x, 4 + y);
                    p[0] = std::uint8_t(p[0] + (255 - p[0]) * v / 256);
                    p[1] = std::uint8_t(p[1] + (204 - p[1]) * v / 256);
                    p[2] = std::uint8_t(p[2] + (85 - p[2]) * v / 256);
                }
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        gen::Fail("usage: gen_fonts FONTFILE OUTDIR [PREVIEWDIR]");
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, argv[1], 0, &face) != 0)
        gen::Fail(std::string("cannot open typeface ") + argv[1]);
    for (const TFontLayout& layout : kFonts)
        MakeFont(face, layout, argv[2], argc > 3 ? argv[3] : "");
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return 0;
}
