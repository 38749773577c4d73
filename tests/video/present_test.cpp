// The minimised window's title ticker (stepped on the virtual clock) and the 32 x 32 icon thumbnail.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "base/config.h"
#include "video/present.h"
#include "video/video.h"
#include "video/view.h"

namespace {

TEST(Ticker, ScrollsOneCharacterEvery80MsAndStartsAgain)
{
    const TConfig saved = GBL_Config;
    const std::string text = "0123456789abcdefghijABCDEFGHIJklmnopqrst";  // 40 characters
    std::snprintf(GBL_Config.ScrollText, sizeof GBL_Config.ScrollText, "%s", text.c_str());
    CLOCK_UseVirtual(60);
    ASSERT_FALSE(VIDEO_TickerActive());
    // Expected title after k steps: the text at position -40 + k, wrapping after position 40.
    auto expected = [&](int position) {
        std::string t(24, ' ');
        for (int i = 0; i < 24; ++i)
            if (position + i >= 0 && position + i < 40)
                t[i] = text[position + i];
        return t;
    };
    struct TStep {
        double advanceMs;  // before the step
        int position;      // scroll position it must show
    };
    const TStep steps[] = {
        {0, -40},   // at time 0: 24 blanks
        {79, -40},  // not yet 80 ms
        {1, -39},   // 80 ms: one step
        {200, -38}, // a long gap still moves one character only
    };
    char title[25];
    for (const TStep &s : steps) {
        CLOCK_Advance(s.advanceMs);
        VIDEO_TickerStep(title);
        EXPECT_EQ(std::string(title), expected(s.position)) << "position " << s.position;
    }
    int position = -38;
    for (int k = 0; k < 100; ++k) {
        CLOCK_Advance(80);
        VIDEO_TickerStep(title);
        if (++position > 40)
            position = -40;
        if (position == -23) {
            EXPECT_EQ(std::string(title), std::string(23, ' ') + "0");  // the first character enters right
        }
        if (position == 40) {
            EXPECT_EQ(std::string(title), std::string(24, ' '));  // the last one has left
        }
        ASSERT_EQ(std::string(title), expected(position)) << "step " << k;
    }
    EXPECT_TRUE(VIDEO_TickerActive());
    CLOCK_UseWall();
    GBL_Config = saved;
}

class Icon : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (view)
            VIEW_Free(view);
    }
    void makeFrame(std::uint32_t w, std::uint32_t h)
    {
        VIDEO_FrameWidth = w;
        VIDEO_FrameHeight = h;
        view = VIEW_Create(std::int32_t(w), std::int32_t(h), std::int32_t(w / 2), std::int32_t(h / 2), std::int32_t(w), nullptr);
        ASSERT_NE(view, nullptr);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                view->bits[y * w + x] = 0x800000u | (y << 12) | x;
        VIEW_Set(view);
    }
    TView *view = nullptr;
};

TEST_F(Icon, SamplesEvery20thPixelOfA640x480Frame)
{
    makeFrame(640, 480);
    const std::uint32_t *icon = VIEW_MakeIcon();
    for (std::uint32_t row = 0; row < 32; ++row)
        for (std::uint32_t c = 0; c < 32; ++c) {
            const bool picture = row >= 4 && row <= 27;
            const std::uint32_t want = picture ? (0x800000u | (((row - 4) * 20) << 12) | (c * 20)) : 0;
            ASSERT_EQ(icon[row * 32 + c], want) << row << " " << c;
        }
}

TEST_F(Icon, VeryWideFrameGivesABlackIcon)
{
    makeFrame(3300, 100);
    const std::uint32_t *icon = VIEW_MakeIcon();
    for (int i = 0; i < 32 * 32; ++i)
        ASSERT_EQ(icon[i], 0u);
}

// A frame taller than wide asks for more than 32 rows: they are cut at the icon's bottom.
TEST_F(Icon, TallFrameFillsTheIconWithoutOverrun)
{
    makeFrame(300, 640);
    const std::uint32_t *icon = VIEW_MakeIcon();
    const std::uint32_t rows = 640 * 32 / 300, stepY = 640 / rows, stepX = 300 / 32;
    for (std::uint32_t row = 0; row < 32; ++row)
        ASSERT_EQ(icon[row * 32 + 5], 0x800000u | ((row * stepY) << 12) | (5 * stepX)) << row;
}

}  // namespace
