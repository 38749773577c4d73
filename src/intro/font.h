// The intro's two bitmap fonts, cut from 26 x 4 glyph cells of a GIF image, and text drawing into
// 32-bit views 640 pixels wide in the text colour (255, 204, 85). Demo thread.
#pragma once
#include <cstdint>

struct TGlyph {
    std::int32_t width;
    std::int32_t height;
    std::uint8_t data[1];  // width x height intensities, row by row (0 = transparent)
};

constexpr int FONT_GlyphCount = 88;
constexpr int FONT_GlyphGrave = 80;
constexpr int FONT_GlyphAcute = 81;
constexpr int FONT_GlyphTilde = 82;
constexpr int FONT_GlyphSemicolon = 83;
constexpr int FONT_GlyphBlank = 84;
constexpr int FONT_GlyphOpenExclamation = 85;  // Latin-1 0xA1
constexpr int FONT_GlyphOpenQuestion = 86;     // Latin-1 0xBF

struct TFont {
    TGlyph *glyphs[FONT_GlyphCount];
    std::int32_t glyphWidth;
    std::int32_t glyphHeight;
};

// Loads a font image (8 bits per pixel); null when the image cannot be loaded.
TFont *FONT_Load(const char *fileName);
void FONT_Free(TFont *font);
// Glyph number of a character of the Windows Latin-1 code page; accented letters give their base.
std::int32_t FONT_GlyphIndex(std::uint8_t character);
// 0 none, 1 acute, 2 grave, 3 tilde.
std::int32_t FONT_AccentOf(std::uint8_t character);

// Rows below which glyphs are not drawn (the destination's height; 480 unless set).
void FONT_SetClipHeight(std::int32_t height);

// Draws one glyph at (x, y) of `destination`, a view whose row length is `pitch` pixels. Mode
// non-zero blends the text colour by the glyph's intensity, mode 0 writes the intensity in the text
// colour. Odd destination rows are drawn at half intensity. Parts outside the view are cut off.
void FONT_DrawGlyph(std::int32_t x, std::int32_t y, const TGlyph *glyph, std::uint32_t *destination,
                    std::int32_t mode, std::int32_t pitch);
// Draws a terminated text; advance 0 uses the glyph width. Destinations are 640 pixels wide.
void FONT_DrawText(std::int32_t x, std::int32_t y, const char *text, const TFont *font,
                   std::uint32_t *destination, std::int32_t advance, std::int32_t mode);
