// Pixel blends and whole-frame filters on known pixels.
#include "intro/fx.h"
#include "intro/pixel.h"
#include "video/view.h"

#include <gtest/gtest.h>

#include <vector>

// Holds the per-pixel blends and the filters over pixel buffers to exact integer results, so a
// change of rounding by one step fails. Blend weights run to 256, where the colour replaces the
// destination; the fades stop at 255 and so end one short of full. The scale-up also depends on
// what the screen held before, which is why its test runs two frames in order.
TEST(PixelBlend, ChannelsFloorTowardTheColour)
{
    constexpr struct {
        std::uint32_t d, c;
        std::int32_t w;
        std::uint32_t expected;
    } cases[] = {
        {0x000000, 0xFFFFFF, 256, 0xFFFFFF},
        {0x000000, 0xFFFFFF, 255, 0xFEFEFE},
        {0xFFFFFF, 0x000000, 1, 0xFEFEFE},  // floor of a negative step goes one further down
        {0x102030, 0x102030, 77, 0x102030},
        {0x804020, 0xFFCC55, 0, 0x804020},
        {0x000000, 0xFFCC55, 128, 0x7F662A},
    };
    // A channel becomes d + ((c - d) * w >> 8): 0xCC over 0 at 128 gives 204 * 128 / 256 = 102, or
    // 0x66. The mask leaves the fourth byte out of this check.
    for (const auto &c : cases)
        EXPECT_EQ(PIXEL_Blend(c.d, c.c, c.w) & 0xFFFFFF, c.expected) << std::hex << c.d << " " << c.c << " " << c.w;
}

// Every pair of channel values at every weight, each channel with its own pairs and a fourth byte
// that both blends leave out.
TEST(PixelBlend, WordBlendMatchesTheChannelBlendEverywhere)
{
    for (std::uint32_t w = 0; w <= 256; w++)
        for (std::uint32_t d = 0; d < 256; d++)
            for (std::uint32_t c = 0; c < 256; c++) {
                // The three channels get different pairs, so a carry or borrow leaking between
                // them in the word arithmetic shows up. The comparison is unmasked, so both blends
                // must also agree on the fourth byte.
                const std::uint32_t destination = 0xA5000000u | d << 16 | (255 - d) << 8 | (d ^ 0x3C);
                const std::uint32_t colour = 0x5A000000u | c << 16 | (c ^ 0xC3) << 8 | (255 - c);
                const std::uint32_t plain = PIXEL_Blend(destination, colour, static_cast<std::int32_t>(w));
                ASSERT_EQ(PIXEL_BlendWords(destination, colour, w), plain) << std::hex << destination << " " << colour << " " << w;
            }
}

TEST(PixelBlend, SelfWeightUsesTheSourceChannel)
{
    constexpr struct {
        std::uint32_t d, s, expected;
    } cases[] = {
        {0x000000, 0xFFFFFF, 0xFEFEFE},
        {0x000000, 0x800000, 0x400000},
        {0xFFFFFF, 0x000000, 0xFFFFFF},  // weight 0 keeps the destination
        {0xFF000000u | 0x202020, 0x404040, 0x282828},
    };
    // For 0x40 over 0x20 the step is (64 - 32) * 64 / 256 = 8, giving 0x28. The last case also
    // expects the destination's fourth byte to be cleared.
    for (const auto &c : cases)
        EXPECT_EQ(PIXEL_BlendSelf(c.d, c.s), c.expected) << std::hex << c.d << " " << c.s;
}

TEST(Fades, AmountsClampAndKeepOrSetTheFourthByte)
{
    std::vector<std::uint32_t> a = {0xAA804020u}, b = a;
    // 2.0 clamps to 1.0, which is weight 255: 0x80 becomes 128 * 255 / 256, floored to 0x7F. The
    // 0xAA byte stays.
    FX_FadeBlack(2.0f, a.data(), 1);
    FX_FadeBlack(1.0f, b.data(), 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[0], 0xAA7F3F1Fu);
    FX_FadeBlack(-1.0f, a.data(), 1);
    EXPECT_EQ(a[0], 0xAA000000u);

    std::uint32_t p = 0x00804020u;
    FX_FadeWhite(0.0f, &p, 1);
    EXPECT_EQ(p, 0xFF804020u);
    p = 0;
    FX_FadeWhite(1.0f, &p, 1);
    EXPECT_EQ(p, 0xFFFEFEFEu);
    p = 0;
    FX_FadeWhite(0.5f, &p, 1);  // w = round(127.5) = 128, 255 * 128 / 256 = 127
    EXPECT_EQ(p, 0xFF7F7F7Fu);
}

TEST(Tint, BlackBecomesDarkBlue)
{
    std::uint32_t p[2] = {0xFF000000u, 0xFFFFFF};
    FX_Tint(p, 2);
    // Black shows the tint's constant offsets, and its 0xFF fourth byte must come out 0.
    EXPECT_EQ(p[0], (20u << 16) | (1u << 8) | 50u);
    EXPECT_EQ(p[1], (83u << 16) | (33u << 8) | 177u);
}

TEST(ScaleUp, WhiteOverBlackGivesScanLinesAndBlendedColumns)
{
    TView *work = VIEW_Create(320, 240, 160, 120, 320, nullptr);
    TView *screen = VIEW_Create(640, 480, 320, 240, 640, nullptr);
    ASSERT_TRUE(work && screen);
    MISC_Fill32(work->bits, 0xFFFFFF, 320 * 240);
    // Must be cleared first, since the odd columns and odd rows average with the old screen
    // contents.
    MISC_Fill32(screen->bits, 0, 640 * 480);
    FX_SetViews(work, screen);
    FX_ScaleUp();
    EXPECT_EQ(GBL_Bits, screen->bits);
    for (int y : {0, 2, 478}) {
        EXPECT_EQ(screen->bits[y * 640 + 0], 0xFFFFFFu);
        EXPECT_EQ(screen->bits[y * 640 + 1], 0x7F7F7Fu);
        EXPECT_EQ(screen->bits[y * 640 + 639], 0x7F7F7Fu);
    }
    for (int y : {1, 479})
        for (int x : {0, 1, 639})
            EXPECT_EQ(screen->bits[y * 640 + x], 0x7F7F7Fu);
    // A second frame blends with the white now in the even columns.
    FX_ScaleUp();
    // Averaging with this column's own old 0x7F would give about 0xBF instead. Red and green lose
    // their lowest bit, blue keeps it.
    EXPECT_EQ(screen->bits[1], 0xFFFFFFu & 0xFEFEFF);
    // FX_ScaleUp takes its views from this call, so they are detached before being freed.
    FX_SetViews(nullptr, nullptr);
    VIEW_Free(work);
    VIEW_Free(screen);
}
