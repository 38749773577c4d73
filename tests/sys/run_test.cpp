// The run modes and the display chain on SDL's dummy video driver: thread mode's shutdown order,
// single-thread mode, presentation at each depth read back from the shown frame, the minimised
// window's ticker title, and the bad inputs of the display start-up.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "png_read.h"
#include "base/config.h"
#include "base/mem.h"
#include "base/global.h"
#include "app/sys.h"
#include "video/present.h"
#include "video/video.h"
#include "video/view.h"

namespace {

std::mutex RunLock;
std::vector<std::string> RunOrder;

void Record(const std::string &what)
{
    std::lock_guard<std::mutex> guard(RunLock);
    RunOrder.push_back(what);
}

// A window of 64 x 48 and a display state as VIDEO_Init settles it without the setup library.
class Run : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("OMBRINE_TEST_ESCAPE");
        saved = GBL_Config;
        CONFIG_Load();
        GBL_Config.Menu = 0;
        GBL_Config.DefaultWidth = 64;
        GBL_Config.DefaultHeight = 48;
        GBL_Config.DefaultBpp = 32;
        GBL_Config.MaxFps = 0;
        ASSERT_TRUE(VIDEO_Init());
        RunOrder.clear();
        blocks = MEM_Counters().currentBlocks;
    }
    void TearDown() override
    {
        SYS_CloseWindow();
        EXPECT_EQ(MEM_Counters().currentBlocks, blocks) << "memory left allocated";
        GBL_Config = saved;
        GBL_Quit.store(0);
        GBL_MainDone.store(0);
        CLOCK_UseWall();
        unsetenv("OMBRINE_SCREENSHOT");
    }
    void startWindow()
    {
        ASSERT_TRUE(SYS_RegisterClass());
        SYS_InitVariables();
        SYS_SetStartPriority();
        ASSERT_TRUE(SYS_CreateWindow());
    }
    TConfig saved;
    std::uint32_t blocks = 0;
};

// The demo routine of the thread-mode test: opens the display through the main thread, presents,
// then has the window closed under it and goes on presenting before it returns.
void ThreadDemo(int, char **)
{
    Record("demo start");
    EXPECT_FALSE(WINDOW_IsMainThread());
    EXPECT_EQ(GBL_MainThread.load(), THREAD_Current());
    ASSERT_TRUE(VIDEO_Open());
    TView *view = VIEW_Create(64, 48, 32, 24, 64, nullptr);
    VIEW_Set(view);
    MISC_Fill32(GBL_Bits, 0x336699, GBL_PixelCount);
    for (int i = 0; i < 3; ++i)
        VIDEO_Present();
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    // Each title request is a round trip through the main thread, which meanwhile reads the event.
    while (!GBL_Quit.load())
        WINDOW_SetTitle("closing");
    Record("quit seen");
    for (int i = 0; i < 3; ++i)
        VIDEO_Present();  // the main thread still serves frames after the window was closed
    VIEW_Free(view);
    VIDEO_Close();
    Record("demo end");
}

TEST_F(Run, ThreadModeWaitsForTheDemoBeforeEnding)
{
    GBL_Config.SingleThread = 0;
    startWindow();
    ASSERT_TRUE(SYS_Run(ThreadDemo));
    Record("run returned");
    const std::vector<std::string> want = {"demo start", "quit seen", "demo end", "run returned"};
    EXPECT_EQ(RunOrder, want);
    EXPECT_EQ(GBL_MainDone.load(), 1);
    EXPECT_EQ(GBL_Quit.load(), 1);
    EXPECT_EQ(GBL_MainThread.load(), THREAD_Invalid);
}

void SingleDemo(int, char **)
{
    Record(WINDOW_IsMainThread() ? "demo on the main thread" : "demo elsewhere");
    EXPECT_EQ(GBL_MainThread.load(), THREAD_Current());
}

TEST_F(Run, SingleThreadModeRunsTheDemoOnTheMainThread)
{
    GBL_Config.SingleThread = 1;
    startWindow();
    ASSERT_TRUE(SYS_Run(SingleDemo));
    EXPECT_EQ(RunOrder, std::vector<std::string>{"demo on the main thread"});
}

// Each depth goes through the texture of its own format; the shown frame comes back close to the
// view's pixels (within the depth's step).
TEST_F(Run, PresentsEveryDepthOnTheScreen)
{
    struct TCase {
        std::uint8_t bpp;
        int tolerance;
    };
    constexpr TCase cases[] = {{15, 8}, {16, 8}, {24, 0}, {32, 0}};
    constexpr std::uint32_t colours[4] = {0xFF8007, 0x10E0A0, 0x808080, 0x0000FF};
    for (const TCase &c : cases) {
        SCOPED_TRACE(int(c.bpp));
        const std::string shot = "present_" + std::to_string(c.bpp) + ".png";
        setenv("OMBRINE_SCREENSHOT", shot.c_str(), 1);
        setenv("OMBRINE_SCREENSHOT_FRAME", "2", 1);
        std::remove(shot.c_str());
        VIDEO_Bpp = c.bpp;
        startWindow();
        ASSERT_TRUE(VIDEO_Open());
        ASSERT_NE(VIDEO_BackBuffer, nullptr);
        EXPECT_EQ(VIDEO_SurfaceDepth(*VIDEO_BackBuffer), c.bpp);
        TView *view = VIEW_Create(64, 48, 32, 24, 64, nullptr);
        VIEW_Set(view);
        for (int q = 0; q < 4; ++q)
            for (int y = 0; y < 48; ++y)
                MISC_Fill32(GBL_Bits + y * 64 + q * 16, colours[q], 16);
        VIDEO_Present();
        VIDEO_Present();
        TPicture picture;
        ASSERT_TRUE(ReadPng(shot.c_str(), picture));
        ASSERT_EQ(picture.width, 64);
        ASSERT_EQ(picture.height, 48);
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE(Near(picture.at(q * 16 + 8, 24), colours[q], c.tolerance))
                << std::hex << picture.at(q * 16 + 8, 24) << " for " << colours[q];
        VIEW_Free(view);
        VIDEO_Close();
        SYS_CloseWindow();
    }
}

TEST_F(Run, MinimisedWindowShowsTheTickerAndGetsItsCaptionBack)
{
    CLOCK_UseVirtual(50);
    startWindow();
    ASSERT_TRUE(VIDEO_Open());
    TView *view = VIEW_Create(64, 48, 32, 24, 64, nullptr);
    VIEW_Set(view);
    MISC_Fill32(GBL_Bits, 0x00FF00, GBL_PixelCount);
    auto windowEvent = [](Uint8 which) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_WINDOWEVENT;
        e.window.event = which;
        SDL_PushEvent(&e);
        WINDOW_PumpEvents();
    };
    const std::int64_t frames = CLOCK_FrameCount();
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    ASSERT_TRUE(WINDOW_IsMinimised());
    VIDEO_Present();
    EXPECT_EQ(CLOCK_FrameCount(), frames + 1);  // one virtual frame per presented frame
    char title[256];
    WINDOW_GetTitle(title, sizeof title);
    EXPECT_EQ(std::string(title), std::string(24, ' '));
    for (int i = 0; i < 30; ++i)
        VIDEO_Present();  // 20 ms per frame: 600 ms, 7 steps of the ticker
    WINDOW_GetTitle(title, sizeof title);
    EXPECT_EQ(std::string(title).size(), 24u);
    EXPECT_EQ(CLOCK_FrameCount(), frames + 31);
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    VIDEO_Present();
    WINDOW_GetTitle(title, sizeof title);
    EXPECT_STREQ(title, GBL_Config.Caption);
    EXPECT_FALSE(VIDEO_TickerActive());
    VIEW_Free(view);
    VIDEO_Close();
}

// A reset renderer (the lost surfaces of old) is restored on the spot and the next frame shows.
TEST_F(Run, LostRendererIsRestoredAndTheShowGoesOn)
{
    std::snprintf(GBL_Config.Presenter, sizeof GBL_Config.Presenter, "gpu");
    setenv("OMBRINE_SCREENSHOT", "restored.png", 1);
    setenv("OMBRINE_SCREENSHOT_FRAME", "2", 1);
    std::remove("restored.png");
    startWindow();
    ASSERT_TRUE(VIDEO_Open());
    TView *view = VIEW_Create(64, 48, 32, 24, 64, nullptr);
    VIEW_Set(view);
    MISC_Fill32(GBL_Bits, 0xC08040, GBL_PixelCount);
    VIDEO_Present();  // shown frame 1
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_RENDER_DEVICE_RESET;
    SDL_PushEvent(&e);
    WINDOW_PumpEvents();
    MISC_Fill32(GBL_Bits, 0x102030, GBL_PixelCount);
    VIDEO_Present();  // lost: restored, this frame is not shown
    MISC_Fill32(GBL_Bits, 0x40A0F0, GBL_PixelCount);
    VIDEO_Present();  // shown frame 2
    TPicture picture;
    ASSERT_TRUE(ReadPng("restored.png", picture));
    EXPECT_EQ(picture.at(10, 10), 0x40A0F0u);
    VIEW_Free(view);
    VIDEO_Close();
}

TEST_F(Run, BadDisplayInputsGiveADefinedResult)
{
    startWindow();
    // A depth the display cannot take: 32 bits instead.
    VIDEO_Bpp = 12;
    ASSERT_TRUE(VIDEO_Open());
    EXPECT_EQ(VIDEO_Bpp, 32);
    EXPECT_EQ(VIDEO_BackBuffer->bitCount, 32u);
    VIDEO_Close();
    // The window was closed before the display opened: nothing is opened.
    GBL_Quit.store(1);
    EXPECT_FALSE(VIDEO_Open());
    EXPECT_EQ(VIDEO_BackBuffer, nullptr);
    EXPECT_EQ(VIDEO_Primary, nullptr);
    GBL_Quit.store(0);
    // A fixed frame larger than the display: opened, and the frame is clipped when converted.
    GBL_Config.FixedScreen = 1;
    VIDEO_FrameWidth = 100;
    VIDEO_FrameHeight = 80;
    ASSERT_TRUE(VIDEO_Open());
    TView *view = VIEW_Create(100, 80, 50, 40, 100, nullptr);
    VIEW_Set(view);
    MISC_Fill32(GBL_Bits, 0xFFFFFF, GBL_PixelCount);
    VIDEO_Present();
    VIEW_Free(view);
    VIDEO_Close();
}

}  // namespace
