// Bitmap fonts: loading, the character-to-glyph table and glyph drawing.
#include "intro/font.h"

#include "files/image.h"
#include "intro/pixel.h"
#include "video/simd.h"
#include "base/log.h"
#include "base/mem.h"

#include <cstring>
#include <emmintrin.h>

// Cuts a picture of glyph cells into separately allocated glyphs, maps Latin-1 characters to glyph
// numbers and draws text with them into 32-bit pixels. Text drawing turns a character into a glyph
// and, for accented letters, a second accent glyph in the same cell; the glyph drawing then clips
// and colours the pixels. Glyph intensities of 0 are skipped throughout, so the background shows
// through. The clip height is shared by all drawing here and has to match the destination before
// text goes into it.
static constexpr std::int32_t FONT_DestinationWidth = 640;
// The mode 0 branch of FONT_DrawGlyph repeats the green and blue of this colour as 204 and 85, so
// a new colour has to be changed there too.
static constexpr std::uint32_t FONT_TextColour = 0xFFCC55;
static std::int32_t FONT_ClipHeight = 480;

// Returns a font the caller releases with FONT_Free, or null with everything allocated so far
// given back. The image is only needed while the glyphs are copied out.
TFont *FONT_Load(const char *fileName)
{
    TFont *font = static_cast<TFont *>(MEM_GetMem(sizeof(TFont)));
    if (!font)
        return nullptr;
    // The null glyph pointers let FONT_Free clean up a font whose loading stopped halfway.
    std::memset(font, 0, sizeof *font);
    TImage *image = IMAGE_Load(fileName, 8, 0);
    if (!image) {
        MEM_FreeMem(font);
        return nullptr;
    }
    // The minimum size guarantees glyph cells of at least 1 x 1 after the divisions below.
    if (image->bpp != 8 || image->width < 26 || image->height < 4) {
        LOG_Error("Font %s is not an 8-bit picture of 26 x 4 glyph cells", fileName);
        IMAGE_Free(image);
        MEM_FreeMem(font);
        return nullptr;
    }
    // Value 1 becomes 0 here, before the cells are copied, so those pixels are transparent when
    // drawn.
    std::size_t pixels = static_cast<std::size_t>(image->pitch) * image->height;
    for (std::size_t i = 0; i < pixels; i++)
        if (image->bits[i] == 1)
            image->bits[i] = 0;

    // The division drops a remainder: a picture 420 pixels wide gives cells of 16, and its last 4
    // columns are ignored.
    std::int32_t w = static_cast<std::int32_t>(image->width / 26);
    std::int32_t h = static_cast<std::int32_t>(image->height / 4);
    font->glyphWidth = w;
    font->glyphHeight = h;
    LOG_Message("Cargando fuente %s (%i,%i)", fileName, w, h);

    // Row 0 holds only the ten digits; the other three rows hold 26 glyphs each, 10 + 78 = 88.
    // Glyph 36 ('A') gives row 1 + 26 / 26 = 2, cell 0.
    for (int g = 0; g < FONT_GlyphCount; g++) {
        int row = g < 10 ? 0 : 1 + (g - 10) / 26;
        int cell = g < 10 ? g : (g - 10) % 26;
        // The 8 bytes are the width and height stored ahead of the intensities.
        TGlyph *glyph = static_cast<TGlyph *>(MEM_GetMem(static_cast<std::uint32_t>(8 + w * h)));
        if (!glyph) {
            IMAGE_Free(image);
            FONT_Free(font);
            return nullptr;
        }
        glyph->width = w;
        glyph->height = h;
        for (int y = 0; y < h; y++)
            std::memcpy(glyph->data + y * w, image->bits + static_cast<std::size_t>(row * h + y) * image->pitch + cell * w, w);
        font->glyphs[g] = glyph;
    }
    IMAGE_Free(image);
    return font;
}

// Accepts null and a partly loaded font.
void FONT_Free(TFont *font)
{
    if (!font)
        return;
    for (TGlyph *glyph : font->glyphs)
        if (glyph)
            MEM_FreeMem(glyph);
    MEM_FreeMem(font);
}

// Characters 62-82 of the glyph table, in glyph order.
static constexpr char FONT_Punctuation[] = ".,/\\(){}?:@<>+-!\"'`";

// Accented letters of the Latin-1 code page: the letter, its base and its accent.
struct TAccented {
    std::uint8_t code;
    char base;
    std::uint8_t accent;  // 1 acute, 2 grave, 3 tilde
};
static constexpr TAccented FONT_Accented[] = {
    {0xC0, 'A', 2}, {0xC1, 'A', 1}, {0xC8, 'E', 2}, {0xC9, 'E', 1}, {0xCC, 'I', 2}, {0xCD, 'I', 1},
    {0xD1, 'N', 3}, {0xD2, 'O', 2}, {0xD3, 'O', 1}, {0xD9, 'U', 2}, {0xDA, 'U', 1},
    {0xE0, 'a', 2}, {0xE1, 'a', 1}, {0xE8, 'e', 2}, {0xE9, 'e', 1}, {0xEC, 'i', 2}, {0xED, 'i', 1},
    {0xF1, 'n', 3}, {0xF2, 'o', 2}, {0xF3, 'o', 1}, {0xF9, 'u', 2}, {0xFA, 'u', 1},
};

// An accented letter is first replaced by its base, then the ranges are tried: digits 0-9, lower
// case 10-35, upper case 36-61, punctuation from 62. So 0xE9 becomes 'e' and gives 14.
std::int32_t FONT_GlyphIndex(std::uint8_t character)
{
    for (const TAccented &a : FONT_Accented)
        if (a.code == character)
            character = static_cast<std::uint8_t>(a.base);
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'a' && character <= 'z')
        return 10 + character - 'a';
    if (character >= 'A' && character <= 'Z')
        return 36 + character - 'A';
    // The position in the string is the glyph number less 62, so its order must follow the
    // picture. The backquote, at position 18, gives 80, the same glyph that serves as the grave
    // accent.
    for (int i = 0; FONT_Punctuation[i]; i++)
        if (static_cast<std::uint8_t>(FONT_Punctuation[i]) == character)
            return 62 + i;
    if (character == 180)
        return FONT_GlyphAcute;
    if (character == '~')
        return FONT_GlyphTilde;
    // The cells after the accents: the semicolon and the Spanish opening marks (cell 84 stays the
    // blank of every character without a glyph).
    if (character == ';')
        return FONT_GlyphSemicolon;
    if (character == 0xA1)
        return FONT_GlyphOpenExclamation;
    if (character == 0xBF)
        return FONT_GlyphOpenQuestion;
    return FONT_GlyphBlank;
}

// The result indexes accentGlyph in FONT_DrawText, so both must keep the same numbering.
std::int32_t FONT_AccentOf(std::uint8_t character)
{
    for (const TAccented &a : FONT_Accented)
        if (a.code == character)
            return a.accent;
    return 0;
}

void FONT_SetClipHeight(std::int32_t height)
{
    FONT_ClipHeight = height;
}

// One row of a blended glyph (mode non-zero), columns x0 .. x1, the fast way: four pixels a step in
// 16-bit lanes, each channel (d (256 - v) + c v) >> 8 as PIXEL_BlendWords works it out (the sums stay
// below 2^16), the fourth byte cleared as there, and the pixels whose intensity is 0 left as they are.
static void FONT_BlendRow(std::uint32_t *row, const std::uint8_t *source, std::int32_t x0, std::int32_t x1, bool half)
{
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
    const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(FONT_TextColour)), zero);
    const __m128i low3 = _mm_set1_epi32(0x00FFFFFF);
    std::int32_t gx = x0;
    // Steps only while four columns remain, so neither the glyph nor the destination is touched
    // beyond x1.
    for (; x1 - gx >= 4; gx += 4) {
        std::uint32_t four;
        std::memcpy(&four, source + gx, 4);
        if (!four)
            continue;
        __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);   // 16-bit intensities
        if (half)
            v = _mm_srli_epi16(v, 1);
        // The mask comes from the intensities before halving, as in the single-pixel loop: an
        // intensity of 1 on a half row still counts as drawn, though its weight is 0.
        const __m128i f32 = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero), zero);
        const __m128i keep = _mm_cmpeq_epi32(f32, zero);   // intensity 0: the pixel stays
        const __m128i w = _mm_unpacklo_epi16(v, v);          // v0 v0 v1 v1 v2 v2 v3 v3
        // Each weight is spread over the four channels of its pixel, two pixels to a register.
        const __m128i w01 = _mm_unpacklo_epi32(w, w), w23 = _mm_unpackhi_epi32(w, w);
        __m128i *at = reinterpret_cast<__m128i *>(row + gx);
        const __m128i d = _mm_loadu_si128(at);
        const __m128i d01 = _mm_unpacklo_epi8(d, zero), d23 = _mm_unpackhi_epi8(d, zero);
        // With d = 100, c = 255 and v = 128 this gives (12800 + 32640) >> 8 = 177.
        const __m128i r01 = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(d01, _mm_sub_epi16(full, w01)), _mm_mullo_epi16(colour, w01)), 8);
        const __m128i r23 = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(d23, _mm_sub_epi16(full, w23)), _mm_mullo_epi16(colour, w23)), 8);
        const __m128i blended = _mm_and_si128(_mm_packus_epi16(r01, r23), low3);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, blended)));
    }
    // The last columns, fewer than four, go one at a time with the same result.
    for (; gx < x1; gx++) {
        const std::int32_t f = source[gx];
        if (f)
            row[gx] = PIXEL_BlendWords(row[gx], FONT_TextColour, static_cast<std::uint32_t>(half ? f / 2 : f));
    }
}

void FONT_DrawGlyph(std::int32_t x, std::int32_t y, const TGlyph *glyph, std::uint32_t *destination,
                    std::int32_t mode, std::int32_t pitch)
{
    if (!glyph || !destination)
        return;
    // Clip the glyph to the destination before the loops, so long titles never write outside it.
    std::int32_t x0 = x < 0 ? -x : 0;
    std::int32_t x1 = glyph->width;
    // At x = 630 with a pitch of 640, only columns 0 to 9 of a 16-wide glyph remain. A glyph
    // wholly outside ends with x1 <= x0, and the loops do nothing.
    if (x + x1 > pitch)
        x1 = pitch - x;
    std::int32_t y0 = y < 0 ? -y : 0;
    std::int32_t y1 = glyph->height;
    if (y + y1 > FONT_ClipHeight)
        y1 = FONT_ClipHeight - y;
    const bool fast = mode && SIMD_Fast();
    for (std::int32_t gy = y0; gy < y1; gy++) {
        // Parity comes from the destination row, not the glyph row, so the dimmed lines stay in
        // place whatever y is.
        bool half = ((y + gy) & 1) != 0;
        const std::uint8_t *source = glyph->data + gy * glyph->width;
        // With a negative x this points left of the row's start; columns begin at x0 = -x, which
        // brings the first write back to column 0.
        std::uint32_t *row = destination + static_cast<std::ptrdiff_t>(y + gy) * pitch + x;
        if (fast) {
            FONT_BlendRow(row, source, x0, x1, half);
            continue;
        }
        for (std::int32_t gx = x0; gx < x1; gx++) {
            std::int32_t f = source[gx];
            if (!f)
                continue;
            std::int32_t v = half ? f / 2 : f;
            if (mode) {
                row[gx] = PIXEL_BlendWords(row[gx], FONT_TextColour, static_cast<std::uint32_t>(v));
            } else {
                // The fourth byte is kept and the colour replaced, scaled by v: 128 gives red 128,
                // green 102 and blue 42.
                std::uint32_t keep = row[gx] & 0xFF000000u;
                row[gx] = keep | (static_cast<std::uint32_t>(v) << 16) |
                          (static_cast<std::uint32_t>(v * 204 / 255) << 8) | static_cast<std::uint32_t>(v * 85 / 255);
            }
        }
    }
}

// Every character takes one advance, including those that map to the blank glyph; there is no line
// breaking.
void FONT_DrawText(std::int32_t x, std::int32_t y, const char *text, const TFont *font,
                   std::uint32_t *destination, std::int32_t advance, std::int32_t mode)
{
    if (!text || !font || !destination)
        return;
    if (advance == 0)
        advance = font->glyphWidth;
    const std::uint8_t *chars = reinterpret_cast<const std::uint8_t *>(text);
    if (mode) {
        for (int i = 0; chars[i]; i++)
            FONT_DrawGlyph(x + i * advance, y, font->glyphs[FONT_GlyphIndex(chars[i])], destination, 1,
                           FONT_DestinationWidth);
    }
    static constexpr int accentGlyph[] = {0, FONT_GlyphAcute, FONT_GlyphGrave, FONT_GlyphTilde};
    for (int i = 0; chars[i]; i++) {
        std::int32_t accent = FONT_AccentOf(chars[i]);
        // The accent is blended even in mode 0 and goes first, so there the base letter overwrites
        // it wherever both have intensity.
        if (accent)
            FONT_DrawGlyph(x + i * advance, y, font->glyphs[accentGlyph[accent]], destination, 1,
                           FONT_DestinationWidth);
        FONT_DrawGlyph(x + i * advance, y, font->glyphs[FONT_GlyphIndex(chars[i])], destination, mode,
                       FONT_DestinationWidth);
    }
}
