// The two presenters show the same picture: every depth, a frame centred on a larger surface, the
// frame stretched into a larger window and onto a full screen, and the overlays (filled and outlined
// rectangles, texts), each shown once through the renderer and once through the window surface and
// compared pixel for pixel from the screenshot hook. On SDL's dummy driver the renderer is SDL's own
// software one; under Xvfb (the PresenterPaths.UnderXvfb test) it is OpenGL. Also: what "auto"
// chooses, the Presenter setting, and the pacing of a live run (sleeping, one frame per refresh).
#include <gtest/gtest.h>

#include <SDL.h>
#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/window.h"
#include "png_read.h"
#include "base/config.h"
#include "base/global.h"
#include "app/sys.h"
#include "video/overlay.h"
#include "video/present.h"
#include "video/video.h"
#include "video/view.h"

namespace {

bool UnderX11()
{
    const char *driver = std::getenv("SDL_VIDEODRIVER");
    return driver && std::strcmp(driver, "x11") == 0 && std::getenv("DISPLAY");
}

// Threads of this process whose name holds `part` (Mesa names its llvmpipe workers).
int ThreadsNamed(const char *part)
{
    int count = 0;
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    while (dirent *e = readdir(tasks)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        count += name.find(part) != std::string::npos;
    }
    closedir(tasks);
    return count;
}

struct TPathCase {
    const char *name;
    int bpp;
    bool fullScreen, fixedScreen, scaled;
    int displayW, displayH;  // the display mode asked for (a window's client area when windowed)
    int frameW, frameH;      // the frame the show draws
};

// The cases: every depth in a window, the fixed frame centred (black around it) and stretched into
// a larger window, a full screen of a mode the display does not offer (the desktop's mode with the
// picture scaled to fit), and one in the display's own mode.
constexpr TPathCase PathCases[] = {
    {"windowed32", 32, false, false, false, 96, 72, 96, 72},
    {"windowed24", 24, false, false, false, 96, 72, 96, 72},
    {"windowed16", 16, false, false, false, 96, 72, 96, 72},
    {"windowed15", 15, false, false, false, 96, 72, 96, 72},
    {"centred", 32, false, true, false, 96, 72, 64, 40},
    {"stretched", 16, false, true, true, 192, 144, 96, 72},
    {"fullscaled", 32, true, true, true, 96, 72, 96, 72},
    {"fullmode", 32, true, false, false, 1024, 768, 1024, 768},
};

class PresenterPaths : public ::testing::Test {
protected:
    // SDL's X11 driver does not start again in a process that had an OpenGL renderer and then a
    // window surface: the suite keeps the video subsystem up between its windows.
    static void SetUpTestSuite() { SDL_InitSubSystem(SDL_INIT_VIDEO); }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    void SetUp() override
    {
        unsetenv("OMBRINE_TEST_ESCAPE");
        saved = GBL_Config;
        CONFIG_Load();
        GBL_Config.Menu = 0;
        GBL_Config.MaxFps = 0;
        GBL_Config.Debug = 1;
    }
    void TearDown() override
    {
        if (view)
            VIEW_Free(view);
        view = nullptr;
        VIDEO_Close();
        SYS_CloseWindow();
        GBL_Config = saved;
        CLOCK_UseWall();
        unsetenv("OMBRINE_SCREENSHOT");
        unsetenv("OMBRINE_SCREENSHOT_FRAME");
    }
    // Opens window and presenter for the case with the given Presenter setting.
    void open(const TPathCase &c, const char *presenter)
    {
        GBL_Config.DefaultWidth = c.displayW;
        GBL_Config.DefaultHeight = c.displayH;
        GBL_Config.DefaultBpp = static_cast<std::uint8_t>(c.bpp);
        GBL_Config.FullScreen = c.fullScreen;
        GBL_Config.FixedScreen = c.fixedScreen;
        GBL_Config.FixedScaled = c.scaled;
        GBL_Config.FixedWidth = c.frameW;
        GBL_Config.FixedHeight = c.frameH;
        std::snprintf(GBL_Config.Presenter, sizeof GBL_Config.Presenter, "%s", presenter);
        ASSERT_TRUE(VIDEO_Init());
        ASSERT_TRUE(SYS_RegisterClass());
        SYS_InitVariables();
        ASSERT_TRUE(SYS_CreateWindow());
        ASSERT_TRUE(VIDEO_Open());
        view = VIEW_Create(c.frameW, c.frameH, c.frameW / 2, c.frameH / 2, c.frameW, nullptr);
        ASSERT_NE(view, nullptr);
        VIEW_Set(view);
        // A picture in which a pixel out of place, a column sampled twice or a truncated component
        // changes the colour.
        for (int y = 0; y < c.frameH; ++y)
            for (int x = 0; x < c.frameW; ++x)
                view->bits[y * c.frameW + x] = std::uint32_t((x * 37) & 0xFF) << 16 | std::uint32_t((y * 29) & 0xFF) << 8
                                               | std::uint32_t((x + y) * 11 & 0xFF);
    }
    // The overlays the profiler and the frame rate use, recorded for the next frame.
    static void addOverlays()
    {
        OVERLAY_AddFill(2, 2, 40, 12, 0xFF0000);
        OVERLAY_AddFrame(5, 16, 50, 30, 0x00FF00);
        OVERLAY_AddFrame(60, 4, 61, 40, 0xFFFF00);  // one pixel wide
        OVERLAY_AddFill(-5, 60, 10, 200, 0x0000FF);  // partly outside
        for (int dx : {-1, 1})
            for (int dy : {-1, 1})
                OVERLAY_AddText(20 + dx, 40 + dy, 0xFFFFFF, "fps: 59.94");
        OVERLAY_AddText(20, 40, 0x000000, "fps: 59.94");
    }
    // Shows two frames through the presenter named and returns the second as it went to the screen.
    TPicture show(const TPathCase &c, const char *presenter)
    {
        const std::string shot = std::string("paths_") + c.name + "_" + presenter + ".png";
        std::remove(shot.c_str());
        setenv("OMBRINE_SCREENSHOT", shot.c_str(), 1);
        setenv("OMBRINE_SCREENSHOT_FRAME", "2", 1);
        TPicture picture;
        open(c, presenter);
        if (::testing::Test::HasFatalFailure())
            return picture;
        for (int i = 0; i < 2; ++i) {
            addOverlays();
            VIDEO_Present();
        }
        EXPECT_TRUE(ReadPng(shot.c_str(), picture)) << shot;
        EXPECT_EQ(PRESENTER_IsSoftware(), std::strcmp(presenter, "software") == 0);
        VIEW_Free(view);
        view = nullptr;
        VIDEO_Close();
        SYS_CloseWindow();
        return picture;
    }
    TConfig saved;
    TView *view = nullptr;
};

TEST_F(PresenterPaths, RendererAndWindowSurfaceShowTheSamePixels)
{
    for (const TPathCase &c : PathCases) {
        SCOPED_TRACE(c.name);
        const TPicture gpu = show(c, "gpu");
        const TPicture software = show(c, "software");
        ASSERT_GT(gpu.width, 0);
        ASSERT_EQ(software.width, gpu.width);
        ASSERT_EQ(software.height, gpu.height);
        // The outlined texts are blended with their alpha, rounded as an OpenGL renderer rounds; SDL's
        // own software renderer (the renderer on the dummy driver) takes shortcuts there, a few steps
        // off. Every other pixel is the same.
        // That renderer also expands the 5- and 6-bit components of a stretched 15- or 16-bit frame
        // one step differently from its own unstretched copy (OpenGL and the window surface do not).
        const int textTolerance = UnderX11() ? 0 : 10;
        const int pictureTolerance = !UnderX11() && c.scaled && c.bpp < 24 ? 1 : 0;
        int different = 0, textDifferent = 0, worst = 0;
        for (int y = 0; y < gpu.height; ++y)
            for (int x = 0; x < gpu.width; ++x) {
                const std::uint32_t a = gpu.at(x, y), b = software.at(x, y);
                if (a == b)
                    continue;
                const bool text = x >= 18 && x < 80 && y >= 38 && y < 58;
                if (!text && !Near(a, b, pictureTolerance)) {
                    if (++different <= 5)
                        ADD_FAILURE() << "at " << x << "," << y << std::hex << " renderer " << a << " surface " << b;
                    continue;
                }
                if (!text)
                    continue;
                ++textDifferent;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
                    worst = d > worst ? d : worst;
                }
            }
        EXPECT_EQ(different, 0);
        EXPECT_LE(worst, textTolerance) << textDifferent << " text pixels differ";
        // And the picture is the right one: black around a centred frame, the frame's bottom-right
        // pixel at the picture's bottom-right corner, the red fill over the picture.
        int right = gpu.width - 1, bottom = gpu.height - 1;
        if (c.fixedScreen && !c.scaled) {
            right = (c.displayW - c.frameW) / 2 + c.frameW - 1;
            bottom = (c.displayH - c.frameH) / 2 + c.frameH - 1;
            EXPECT_EQ(software.at(gpu.width - 1, gpu.height - 1), 0u);
        }
        const int fx = c.frameW - 1, fy = c.frameH - 1;
        const std::uint32_t want = std::uint32_t((fx * 37) & 0xFF) << 16 | std::uint32_t((fy * 29) & 0xFF) << 8
                                   | std::uint32_t((fx + fy) * 11 & 0xFF);
        EXPECT_TRUE(Near(software.at(right, bottom), want, c.bpp < 24 ? 8 : 0))
            << std::hex << software.at(right, bottom) << " for " << want;
        EXPECT_EQ(software.at(5, 5), 0xFF0000u);
    }
}

// Auto takes the window surface when the renderer would be drawn by the processor, without
// loading that renderer here (it asks a child process).
TEST_F(PresenterPaths, AutoTakesTheWindowSurfaceOverASoftwareRenderer)
{
    const int before = ThreadsNamed("llvmpipe");
    open(PathCases[0], "auto");
    char description[320];
    PRESENTER_Describe(description, sizeof description);
    const std::string text = description;
    if (!UnderX11()) {
        EXPECT_TRUE(PRESENTER_IsSoftware()) << text;
        EXPECT_NE(text.find("dummy"), std::string::npos) << text;
        return;
    }
    // Xvfb has no hardware: its OpenGL is Mesa's software one.
    EXPECT_TRUE(PRESENTER_IsSoftware()) << text;
    EXPECT_NE(text.find("window surface"), std::string::npos) << text;
    EXPECT_TRUE(text.find("llvmpipe") != std::string::npos || text.find("softpipe") != std::string::npos
                || text.find("swrast") != std::string::npos || text.find("software") != std::string::npos)
        << text;
    EXPECT_EQ(ThreadsNamed("llvmpipe"), before) << "the OpenGL was loaded into this process";
    EXPECT_FALSE(PRESENTER_HasVsync());
}

// The font engine is loaded with the first text to draw, not with the presenter: frames without
// texts never map SDL2_ttf, fontconfig and what they bring. The texts are drawn then all the same.
TEST_F(PresenterPaths, FontEngineLoadsWithTheFirstText)
{
    const auto mapped = [](const char *part) {
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    };
    // An earlier test of this process (the suite run at once under Xvfb) may have drawn texts.
    const bool earlier = mapped("libSDL2_ttf");
    setenv("OMBRINE_SCREENSHOT", "first_text.png", 1);
    setenv("OMBRINE_SCREENSHOT_FRAME", "3", 1);
    std::remove("first_text.png");
    open(PathCases[0], "software");
    for (int i = 0; i < 2; ++i) {
        OVERLAY_AddFill(2, 2, 40, 12, 0xFF0000);
        VIDEO_Present();
    }
    if (!earlier) {
        for (const char *library : {"libSDL2_ttf", "libfontconfig", "libfreetype"})
            EXPECT_FALSE(mapped(library)) << library << " is loaded before any text was drawn";
    }
    addOverlays();
    VIDEO_Present();
    EXPECT_TRUE(mapped("libSDL2_ttf"));
    EXPECT_TRUE(mapped("libfontconfig"));
    // The black text inside its white outline: dark pixels of the glyphs in the text's box.
    TPicture picture;
    ASSERT_TRUE(ReadPng("first_text.png", picture));
    int black = 0;
    for (int y = 38; y < 58; ++y)
        for (int x = 18; x < 80; ++x)
            black += picture.at(x, y) == 0;
    EXPECT_GT(black, 20) << "no text drawn";
}

// Presenter=auto|gpu|software in any letter case; anything else is reported and taken as auto.
TEST_F(PresenterPaths, SettingChoosesThePresenter)
{
    struct TCase {
        const char *value;
        bool software;  // on the dummy driver auto is the window surface
    };
    constexpr TCase cases[] = {{"gpu", false}, {"GPU", false}, {"Software", true}, {"auto", true}, {"opengl", true}};
    if (UnderX11())
        GTEST_SKIP() << "auto depends on the display here";
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.value);
        open(PathCases[0], c.value);
        EXPECT_EQ(PRESENTER_IsSoftware(), c.software);
        char description[320];
        PRESENTER_Describe(description, sizeof description);
        EXPECT_EQ(std::string(description).rfind(c.software ? "window surface" : "renderer", 0), 0u) << description;
        VIEW_Free(view);
        view = nullptr;
        VIDEO_Close();
        SYS_CloseWindow();
    }
}

// Converting into the lent window pixels: the frame goes there, and a window resized under it
// still shows the frame (stretched), never memory the window system has freed.
TEST_F(PresenterPaths, FrameConvertedInPlaceSurvivesAResize)
{
    setenv("OMBRINE_SCREENSHOT", "inplace_resized.png", 1);
    setenv("OMBRINE_SCREENSHOT_FRAME", "3", 1);
    std::remove("inplace_resized.png");
    open(PathCases[0], "software");
    MISC_Fill32(GBL_Bits, 0x2080C0, GBL_PixelCount);
    VIDEO_Present();
    TPresentTarget target;
    PRESENTER_Target(&target);
    if (target.pixels) {
        EXPECT_EQ(*static_cast<const std::uint32_t *>(target.pixels) & 0xFFFFFF, 0x2080C0u) << "converted in place";
    } else {
        EXPECT_NE(std::string(SDL_GetCurrentVideoDriver()), "dummy") << "the dummy surface is XRGB8888";
    }
    VIDEO_Present();
    SDL_SetWindowSize(static_cast<SDL_Window *>(WINDOW_Handle()), 192, 144);
    WINDOW_PumpEvents();
    MISC_Fill32(GBL_Bits, 0xC04010, GBL_PixelCount);
    VIDEO_Present();  // shown frame 3, converted before the new size is seen
    TPicture picture;
    ASSERT_TRUE(ReadPng("inplace_resized.png", picture));
    EXPECT_EQ(picture.at(picture.width / 2, picture.height / 2), 0xC04010u);
    EXPECT_EQ(picture.at(picture.width - 1, picture.height - 1), 0xC04010u);
    VIDEO_Present();  // the new surface: copied through the back surface from now on
    PRESENTER_Target(&target);
    EXPECT_EQ(target.pixels, nullptr);
}

// Process CPU time in milliseconds.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// A live run waits by sleeping, never shows more than one frame per display refresh without vertical
// sync, keeps MaxFps below that, and counts the refreshes a late frame missed.
TEST_F(PresenterPaths, PacingSleepsAndShowsOneFramePerRefresh)
{
    struct TCase {
        std::int32_t maxFps;
        double period;  // ms between frames
    };
    constexpr TCase cases[] = {{1000, 1000.0 / VIDEO_AssumedRefresh}, {70, 1000.0 / VIDEO_AssumedRefresh}, {25, 40.0}, {0, 0.0}};
    open(PathCases[0], "software");
    const int refresh = PRESENTER_RefreshRate() > 0 ? PRESENTER_RefreshRate() : VIDEO_AssumedRefresh;
    constexpr int frames = 13;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.maxFps);
        GBL_Config.MaxFps = c.maxFps;
        const double want = c.maxFps <= 0 ? 0.0 : std::max(1000.0 / c.maxFps, 1000.0 / refresh);
        EXPECT_NEAR(VIDEO_FramePeriod(), want, 1e-9);
        if (refresh == VIDEO_AssumedRefresh) {
            EXPECT_NEAR(VIDEO_FramePeriod(), c.period, 1e-9);
        }
        VIDEO_PresentStart();
        VIDEO_Present();  // starts the rhythm
        const double wall0 = CLOCK_GetTime(), cpu0 = CpuMs();
        for (int i = 0; i < frames; ++i)
            VIDEO_Present();
        const double wall = CLOCK_GetTime() - wall0, cpu = CpuMs() - cpu0;
        std::int64_t shown = 0, dropped = 0;
        VIDEO_PresentCounts(&shown, &dropped);
        EXPECT_EQ(shown, frames + 1);
        if (want > 0) {
            // Sleeps are whole milliseconds, so each may end up to 1 ms early; never a frame sooner.
            EXPECT_GE(wall, frames * want - frames - 1.0);
            EXPECT_LT(cpu, wall / 2) << "waiting must sleep";
        }
    }
    // A frame three periods later than its time (one period of pacing, then three): three
    // refreshes went by without a new frame.
    GBL_Config.MaxFps = 1000;
    VIDEO_PresentStart();
    VIDEO_Present();
    VIDEO_Present();
    SDL_Delay(static_cast<Uint32>(3 * VIDEO_FramePeriod()));
    VIDEO_Present();
    std::int64_t shown = 0, dropped = 0;
    VIDEO_PresentCounts(&shown, &dropped);
    EXPECT_EQ(shown, 3);
    EXPECT_GE(dropped, 3);
    EXPECT_LE(dropped, 5);  // a loaded machine may wake late
}

}  // namespace
