// Profiler sums, averaged and skipped sections and the frame-rate text, measured on the virtual clock
// (its time stamp counter runs at a nominal 1 GHz) and read back from the overlay list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "base/global.h"
#include "video/overlay.h"
#include "video/profile.h"
#include "video/video.h"

namespace {

class Profiler : public ::testing::Test {
protected:
    void SetUp() override
    {
        CLOCK_UseVirtual(60);
        VIDEO_Primary = &screen;  // overlays are recorded only while a screen exists
        VIDEO_Width = 640;
        VIDEO_Debug = 1;
        OVERLAY_Clear();
        ASSERT_TRUE(PROFILE_Init(16, 1));
    }
    void TearDown() override
    {
        PROFILE_Close();
        OVERLAY_Clear();
        VIDEO_Primary = nullptr;
        PROFILE_Display.store(0);
        FPS_Display.store(0);
        CLOCK_UseWall();
    }
    static void timed(std::uint32_t section, double ms)
    {
        PROFILE_Begin(section);
        CLOCK_Advance(ms);
        PROFILE_End();
    }
    // The texts drawn in black or the total's colour (the last of each five copies).
    static std::vector<std::string> texts()
    {
        int count = 0;
        const TOverlayItem *items = OVERLAY_Items(&count);
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            if (items[i].kind == OVERLAY_Text && items[i].colour != 0xFFFFFF)
                out.emplace_back(items[i].text);
        return out;
    }
    TVideoSurface screen{};
};

TEST_F(Profiler, CalibratesToTheFixedOverheadOnAStillClock)
{
    EXPECT_EQ(PROFILE_Overhead(), 3u);
    std::uint32_t count = 0;
    const TProfileSection *s = PROFILE_Sections(&count);
    ASSERT_EQ(count, 16u);
    EXPECT_STREQ(s[15].name, "Undefined!");
    EXPECT_EQ(s[0].total, 0u);
}

TEST_F(Profiler, LegendShowsAveragesSkipsUnusedSectionsAndTotals)
{
    PROFILE_SetSection(2, "Draw", 0x00FF00);
    PROFILE_SetSection(3, "Scale", 0xFF0000);  // blue as a colour reference
    PROFILE_FrameStart();
    timed(2, 1.0);
    timed(3, 2.0);
    timed(3, 4.0);  // two pairs: the legend shows their average, 3 ms
    CLOCK_Advance(1.0);
    PROFILE_FrameEnd();
    PROFILE_Paint();
    // Frame: 8 ms = 8,000,000 cycles less 3 pairs x 3 cycles.
    const std::vector<std::string> want = {
        "Draw [T:999997] [12.50%]",
        "Scale [T:2999997] [37.50%]",
        "[Total: 50.00%]",
    };
    EXPECT_EQ(texts(), want);

    int count = 0;
    const TOverlayItem *items = OVERLAY_Items(&count);
    std::vector<const TOverlayItem *> fills, legendTexts;
    for (int i = 0; i < count; ++i) {
        if (items[i].kind == OVERLAY_Fill)
            fills.push_back(&items[i]);
        if (items[i].kind == OVERLAY_Text && items[i].colour != 0xFFFFFF)
            legendTexts.push_back(&items[i]);
    }
    ASSERT_EQ(fills.size(), 4u);  // bar piece and legend box per shown section
    // Bar pieces follow each other across the 640-pixel bar, with the average's length.
    EXPECT_EQ(fills[0]->x0, 0);
    EXPECT_EQ(fills[0]->x1, 79);
    EXPECT_EQ(fills[0]->colour, 0x00FF00u);
    EXPECT_EQ(fills[2]->x0, 79);
    EXPECT_EQ(fills[2]->x1, 319);
    EXPECT_EQ(fills[2]->colour, 0x0000FFu);
    // Legend lines 16 pixels apart from y = 30; the unused section 2.5 leaves no gap.
    ASSERT_EQ(legendTexts.size(), 3u);
    EXPECT_EQ(legendTexts[0]->y0, 30);
    EXPECT_EQ(legendTexts[1]->y0, 46);
    EXPECT_EQ(legendTexts[2]->y0, 62);
    EXPECT_EQ(legendTexts[2]->colour, 0x00007Fu);  // dark blue total
    // Each text has four white copies around it, one pixel off in x and y.
    int white = 0;
    for (int i = 0; i < count; ++i)
        if (items[i].kind == OVERLAY_Text && items[i].colour == 0xFFFFFF && std::string(items[i].text) == want[0]) {
            EXPECT_EQ(std::abs(items[i].x0 - 21), 1);
            EXPECT_EQ(std::abs(items[i].y0 - 30), 1);
            ++white;
        }
    EXPECT_EQ(white, 4);

    // Each measured frame is drawn once.
    OVERLAY_Clear();
    PROFILE_Paint();
    EXPECT_TRUE(texts().empty());
}

TEST_F(Profiler, DisplayOffMeasuresAndDrawsNothing)
{
    PROFILE_Display.store(0);
    PROFILE_FrameStart();
    timed(2, 5.0);
    PROFILE_FrameEnd();
    PROFILE_Paint();
    std::uint32_t count = 0;
    const TProfileSection *s = PROFILE_Sections(&count);
    EXPECT_EQ(s[2].total, 0u);
    EXPECT_EQ(s[2].calls, 0u);
    int items = 0;
    OVERLAY_Items(&items);
    EXPECT_EQ(items, 0);
}

TEST_F(Profiler, IndexOutsideTheSectionsChangesNothing)
{
    PROFILE_SetSection(16, "Outside", 0x123456);
    PROFILE_FrameStart();
    timed(1, 1.0);
    PROFILE_Begin(16);  // ignored: section 1 stays current
    CLOCK_Advance(1.0);
    PROFILE_End();
    std::uint32_t count = 0;
    const TProfileSection *s = PROFILE_Sections(&count);
    EXPECT_EQ(s[1].calls, 2u);
    for (std::uint32_t i = 0; i < count; ++i)
        EXPECT_STRNE(s[i].name, "Outside");
}

TEST_F(Profiler, FrameRateTextAfter32Frames)
{
    FPS_Init(1);
    GBL_UseMMX.store(1);
    for (int i = 0; i < 31; ++i) {
        CLOCK_Advance(10.0);
        FPS_Update();
    }
    EXPECT_EQ(texts().back(), "fps: 0.00 (MMX)");  // no measurement before the 32nd frame
    OVERLAY_Clear();
    CLOCK_Advance(10.0);
    GBL_UseMMX.store(0);
    FPS_Update();
    EXPECT_EQ(texts(), std::vector<std::string>{"fps: 100.00"});
    // Without the debug setting no text appears, even with the rate display on.
    VIDEO_Debug = 0;
    OVERLAY_Clear();
    FPS_Update();
    EXPECT_TRUE(texts().empty());
}

}  // namespace
