// Glyph drawing: the fast blend of a glyph row (four pixels a step) against the plain one.
#include "intro/font.h"
#include "base/global.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

// Random glyphs (empty runs, full and faint intensities) at random places on and beyond every edge of
// views of several widths and clip heights, over random pixels with their fourth byte set, in both
// modes: the same pixels whether the wide paths are on or off, and nothing outside the view touched.
TEST(FontDraw, FastBlendDrawsWhatThePlainOneDraws)
{
    const std::uint8_t saved = GBL_UseMMX;
    std::uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    constexpr std::int32_t rows = 40, margin = 64;
    for (int round = 0; round < 300; ++round) {
        const std::int32_t w = 1 + static_cast<std::int32_t>(next() % 34), h = 1 + static_cast<std::int32_t>(next() % 34);
        std::vector<std::uint8_t> block(8 + static_cast<std::size_t>(w * h));
        auto *glyph = reinterpret_cast<TGlyph *>(block.data());
        glyph->width = w;
        glyph->height = h;
        for (std::int32_t i = 0; i < w * h; ++i) {
            const std::uint32_t r = next() >> 8;
            glyph->data[i] = static_cast<std::uint8_t>(r % 3 == 0 ? 0 : (r % 7 == 0 ? 255 : (r >> 4) & 0xFF));
        }
        const std::int32_t pitch = round % 3 == 0 ? 640 : 8 + static_cast<std::int32_t>(next() % 90);
        const std::int32_t x = static_cast<std::int32_t>(next() % static_cast<std::uint32_t>(pitch + 2 * w)) - w;
        const std::int32_t y = static_cast<std::int32_t>(next() % (rows + 2 * h)) - h;
        const std::int32_t mode = round % 4 == 3 ? 0 : 1;
        FONT_SetClipHeight(rows - static_cast<std::int32_t>(next() % 5));
        // The view with guard pixels before and after it.
        std::vector<std::uint32_t> start(static_cast<std::size_t>(pitch * rows + 2 * margin));
        for (std::uint32_t &p : start)
            p = next();
        std::vector<std::uint32_t> seen[2];
        for (int fast = 0; fast < 2; ++fast) {
            GBL_UseMMX = static_cast<std::uint8_t>(fast);
            seen[fast] = start;
            FONT_DrawGlyph(x, y, glyph, seen[fast].data() + margin, mode, pitch);
        }
        ASSERT_EQ(seen[1], seen[0]) << "round " << round << " glyph " << w << " x " << h << " at " << x << ", " << y;
        for (std::int32_t k = 0; k < margin; ++k) {
            ASSERT_EQ(seen[1][k], start[k]);
            ASSERT_EQ(seen[1][start.size() - 1 - k], start[start.size() - 1 - k]);
        }
    }
    FONT_SetClipHeight(480);
    GBL_UseMMX = saved;
}
