// The timeline scheduler on the virtual clock: the present hook steps the clock by a fixed amount,
// so every frame's time is known exactly and nothing sleeps.
#include "platform/clock.h"
#include "base/config.h"
#include "sound/music.h"
#include "base/global.h"
#include "timeline/guio.h"
#include "app/sys.h"
#include "video/view.h"

#include "../sound/sound_files.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Call {
    int id;
    std::int32_t time;
    float progress;
};
std::vector<Call> Calls;
double StepMs = 100.0;
int Presented = 0;

template <int Id>
void Record(float progress)
{
    Calls.push_back({Id, GUIOv2.Time, progress});
}

void QuitAt2500(float)
{
    Calls.push_back({99, GUIOv2.Time, 0.0f});
    if (GUIOv2.Time >= 2500)
        GBL_Quit.store(1, std::memory_order_relaxed);
}

void StepPresent()
{
    Presented++;
    CLOCK_Advance(StepMs);
}

class Timeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        CLOCK_UseVirtual(60.0);
        GBL_Quit.store(0, std::memory_order_relaxed);
        // A fresh timeline for every case: the scheduler keeps its state for the whole process.
        if (GUIOv2.Initialised) {
            LIST_Clear(&GUIOv2.Bases);
            LIST_Clear(&GUIOv2.Layers);
            LIST_Clear(&GUIOv2.Actions);
            LIST_Clear(&GUIOv2.Functions);
            GUIOv2.Initialised = 0;
        }
        GUIOv2_ProcessorTest = SYS_TestCpuSpeed;  // as the application's run installs it
        GUIOv2_Init();
        GUIOv2_Present = StepPresent;
        Calls.clear();
        StepMs = 100.0;
        Presented = 0;
    }
    void TearDown() override
    {
        GBL_Quit.store(0, std::memory_order_relaxed);
        CLOCK_UseWall();
    }
    static std::vector<Call> CallsOf(int id)
    {
        std::vector<Call> out;
        for (const Call &c : Calls)
            if (c.id == id)
                out.push_back(c);
        return out;
    }
    static const TGuioEntry &Entry(TListNode *node, bool sorted)
    {
        return *static_cast<const TGuioEntry *>(sorted ? LIST_SortedData(node) : LIST_Data(node));
    }
};

TEST_F(Timeline, InitRunsOnceWithTheProcessorTestAndNothing)
{
    EXPECT_EQ(CLOCK_GetTicks(), 2000u);  // the processor test slept its 2000 ms on the virtual clock
    GUIOv2_Init();
    EXPECT_EQ(CLOCK_GetTicks(), 2000u);  // not again
    ASSERT_EQ(GUIOv2.Functions.count, 1u);
    const TGuioFunction *nothing = static_cast<const TGuioFunction *>(LIST_Data(GUIOv2.Functions.first));
    EXPECT_STREQ(nothing->Name, "NOTHING");
    EXPECT_EQ(nothing->Function, &GUIOv2_Nothing);
}

TEST_F(Timeline, AppendsPlaceEntriesInMilliseconds)
{
    GUIOv2_BaseAppend(Record<1>, 15.0f, 0.0f, 0.0f);
    const TGuioEntry &first = Entry(GUIOv2.Bases.first, false);
    EXPECT_EQ(first.Start, 0);
    EXPECT_EQ(first.End, 15000);
    EXPECT_EQ(first.Span, 15000);
    EXPECT_EQ(first.Length, 15000);
    EXPECT_EQ(GUIOv2.EndTime, 15000);

    GUIOv2_BaseAppend(Record<2>, 10.0f, 0.0f, 0.0f);
    GUIOv2_BaseAppend(Record<3>, 1.0f, 5.0f, 0.25f);
    const TGuioEntry &third = Entry(GUIOv2.Bases.last, false);
    EXPECT_EQ(third.Start, 25000);
    EXPECT_EQ(third.Span, 1000);
    EXPECT_EQ(third.Length, 5000);
    EXPECT_EQ(third.End, 30000);
    EXPECT_EQ(third.Delay, 250);
    EXPECT_EQ(GUIOv2.BaseStart, 25000);
    EXPECT_EQ(GUIOv2.EndTime, 30000);

    // Layers and actions sit relative to the last base; seconds are truncated toward zero.
    GUIOv2_LayerAppend(Record<4>, 7, 2.0f, 0.0019f, 0.0f, -0.0019f);
    const TGuioEntry &layer = Entry(GUIOv2.Layers.first, true);
    EXPECT_EQ(LIST_Key(GUIOv2.Layers.first), 7u);
    EXPECT_EQ(layer.Start, 27000);
    EXPECT_EQ(layer.Span, 1);
    EXPECT_EQ(layer.Delay, -1);
    EXPECT_EQ(GUIOv2.EndTime, 30000);  // layers never move the end
    GUIOv2_ActionInsert(Record<5>, 3.0f);
    const TGuioEntry &action = Entry(GUIOv2.Actions.first, false);
    EXPECT_EQ(action.Start, 28000);
    EXPECT_EQ(action.End, 38000);
    EXPECT_EQ(action.Span, 10000);
    EXPECT_EQ(action.Delay, 0);
}

TEST_F(Timeline, LayersRunInTheirWindowWithUnclampedProgress)
{
    GUIOv2_BaseAppend(Record<1>, 1.0f, 4.0f, 0.0f);      // progress runs to 3.9
    GUIOv2_LayerAppend(Record<2>, 0, 2.0f, 1.0f, 0.0f, 0.0f);  // 2000 .. 2999
    GUIOv2_LayerAppend(Record<3>, 0, 0.0f, 1.0f, 0.0f, 0.5f);  // first call at 500 with 0.5
    GUIOv2_Run();
    // Frames at 0, 100, ..., 3900, and one at 4000: the time is read at the start of a frame, so the
    // run only sees that it reached the end after that frame (which drops the base).
    EXPECT_EQ(Presented, 41);

    const std::vector<Call> base = CallsOf(1);
    ASSERT_EQ(base.size(), 40u);
    EXPECT_FLOAT_EQ(base[15].progress, 1.5f);
    EXPECT_FLOAT_EQ(base.back().progress, 3.9f);

    const std::vector<Call> layer = CallsOf(2);
    ASSERT_EQ(layer.size(), 10u);
    for (std::size_t i = 0; i < layer.size(); i++) {
        EXPECT_EQ(layer[i].time, 2000 + 100 * static_cast<int>(i));
        EXPECT_FLOAT_EQ(layer[i].progress, 0.1f * static_cast<float>(i));
    }
    const std::vector<Call> delayed = CallsOf(3);
    ASSERT_EQ(delayed.size(), 5u);  // 500 .. 900
    EXPECT_EQ(delayed.front().time, 500);
    EXPECT_FLOAT_EQ(delayed.front().progress, 0.5f);
    EXPECT_EQ(GUIOv2.Layers.count, 0u);  // both dropped once their end was reached
    EXPECT_EQ(GUIOv2.Bases.count, 0u);
}

TEST_F(Timeline, ActionsFireOnceBeforeBasesAndLayersAndLayersGoByNumber)
{
    StepMs = 700.0;  // frames at 0, 700, 1400, 2100, 2800, 3500, 4200
    GUIOv2_BaseAppend(Record<1>, 5.0f, 0.0f, 0.0f);
    GUIOv2_LayerAppend(Record<15>, 15, 0.0f, 5.0f, 0.0f, 0.0f);
    GUIOv2_LayerAppend(Record<3>, 3, 0.0f, 5.0f, 0.0f, 0.0f);
    GUIOv2_LayerAppend(Record<4>, 3, 0.0f, 5.0f, 0.0f, 0.0f);  // same number, added later: first
    GUIOv2_ActionInsert(Record<7>, 3.0f);
    GUIOv2_Run();

    const std::vector<Call> action = CallsOf(7);
    ASSERT_EQ(action.size(), 1u);
    EXPECT_EQ(action[0].time, 3500);
    EXPECT_EQ(action[0].progress, 0.0f);
    EXPECT_EQ(GUIOv2.Actions.count, 0u);

    // Within the frame at 3500: the action, the base, then layers 3 (newest first) and 15.
    std::vector<int> order;
    for (const Call &c : Calls)
        if (c.time == 3500)
            order.push_back(c.id);
    EXPECT_EQ(order, (std::vector<int>{7, 1, 4, 3, 15}));
}

TEST_F(Timeline, QuitEndsTheRunAfterTheCurrentFrame)
{
    GUIOv2_BaseAppend(QuitAt2500, 10.0f, 0.0f, 0.0f);
    GUIOv2_LayerAppend(Record<2>, 1, 0.0f, 10.0f, 0.0f, 0.0f);
    GUIOv2_Run();
    ASSERT_FALSE(Calls.empty());
    EXPECT_EQ(Calls.back().id, 2);  // the frame that set the flag still drew its layer
    EXPECT_EQ(Calls.back().time, 2500);
    EXPECT_EQ(Presented, 26);
}

TEST_F(Timeline, RunRestartsTheClockAndTheMusic)
{
    GBL_Config.Sound = 1;
    const std::string name = TEST_WriteWav("timeline.wav", 44100, 1, 44100, [](int i, int) { return 1000 + i % 7000; });
    ASSERT_TRUE(MUSIC_Init(44100, MUSIC_FlagMono));
    ASSERT_TRUE(MUSIC_Load(name.c_str()));
    MUSIC_Play();
    CLOCK_Advance(1000.0);  // the music has played a second before the timeline starts
    GUIOv2.Time = 12345;
    std::vector<std::int16_t> pcm(200000);
    MUSIC_TakeFramePcm(pcm.data(), 100000);

    GUIOv2_BaseAppend(Record<1>, 0.2f, 0.0f, 0.0f);  // frames at 0, 100 and 200 (the end)
    GUIOv2_Run();
    EXPECT_EQ(CallsOf(1).front().time, 0);
    const int frames = MUSIC_TakeFramePcm(pcm.data(), 100000);
    ASSERT_EQ(frames, 13230);  // the three frames' 300 ms
    for (int j = 0; j < frames; j++)
        ASSERT_EQ(pcm[j], 1000 + j % 7000) << j;  // from the beginning at the start of the run
    MUSIC_Free();
}

TEST(TimelineNothing, FillsWhiteUpToTheProgressThenBlack)
{
    std::uint32_t bits[8 * 4];
    TView *view = VIEW_Create(8, 4, 4, 2, 8, bits);
    ASSERT_NE(view, nullptr);
    VIEW_Set(view);
    struct Case { float progress; int white; };
    constexpr Case cases[] = {{0.0f, 0}, {0.25f, 8}, {0.99f, 31}, {1.0f, 32}, {3.5f, 32}, {-1.0f, 0}};
    for (const Case &c : cases) {
        std::fill(bits, bits + 32, 0x12345678u);
        GUIOv2_Nothing(c.progress);
        for (int i = 0; i < 32; i++)
            ASSERT_EQ(bits[i], i < c.white ? 0xFFFFFFFFu : 0u) << "progress " << c.progress << ", pixel " << i;
    }
    VIEW_Free(view);
}

}  // namespace
