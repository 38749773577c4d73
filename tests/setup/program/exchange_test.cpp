// The exchange with the real setup library as the program makes it: the modes offered (the desktop's
// resolution first, each deepest first), and an untouched RUN in a run nobody can answer (SDL's dummy
// driver, asked for by the test environment): the desktop at 32 bits, and sound flags the player
// turns into stereo, as it does the settings' default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/global.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "sound/music.h"
#include "video/video.h"

namespace {

std::vector<std::string> Labels(int device)
{
    std::vector<std::string> labels;
    for (int m = 0; m < VIDEO_Devices[device].modeCount; ++m) {
        const TVideoMode &mode = VIDEO_Devices[device].modes[m];
        labels.push_back(std::to_string(mode.width) + "x" + std::to_string(mode.height) + "x" +
                         std::to_string(mode.bpp));
    }
    return labels;
}

TEST(SetupModes, DesktopFirstThenEachResolutionDeepestFirst)
{
    struct TCase {
        const char *name;
        std::vector<TVideoMode> resolutions;
        TVideoMode desktop;
        std::vector<std::string> modes;
    };
    const TCase cases[] = {
        {"DesktopInTheMiddle", {{640, 480, 0}, {800, 600, 0}, {1024, 768, 0}}, {800, 600, 0},
         {"800x600x32", "800x600x24", "800x600x16", "800x600x15", "640x480x32", "640x480x24", "640x480x16",
          "640x480x15", "1024x768x32", "1024x768x24", "1024x768x16", "1024x768x15"}},
        {"DesktopNotListed", {{640, 480, 0}}, {1280, 720, 0},
         {"1280x720x32", "1280x720x24", "1280x720x16", "1280x720x15", "640x480x32", "640x480x24", "640x480x16",
          "640x480x15"}},
        {"NoDesktop", {{320, 240, 0}}, {0, 0, 0}, {"320x240x32", "320x240x24", "320x240x16", "320x240x15"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        VIDEO_DeviceCount = 0;
        VIDEO_EnumDevice(nullptr, "Display", "dummy:0");
        VIDEO_EnumResolutions(0, c.resolutions.data(), int(c.resolutions.size()), c.desktop);
        EXPECT_EQ(Labels(0), c.modes);
    }
    VIDEO_DeviceCount = 0;
}

class SetupExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = GBL_Config;
        CONFIG_Load();
        setenv("OMBRINE_NOBOXES", "0", 1);   // the display alone must keep the window shut
    }
    void TearDown() override
    {
        setenv("OMBRINE_NOBOXES", "1", 1);
        GBL_Config = saved;
        VIDEO_DeviceCount = 0;
    }
    TConfig saved;
};

TEST_F(SetupExchange, UntouchedRunGivesTheDesktopAt32BitsAndStereo)
{
    TConfig &c = GBL_Config;
    c.Menu = 1;
    c.FixedScreen = 0;
    c.DefaultWidth = 640;   // a mode the dummy display does not offer: the setup takes its first
    c.DefaultHeight = 480;
    c.DefaultBpp = 16;
    c.SoundFlags = 0;
    ::testing::internal::CaptureStderr();
    const bool started = VIDEO_Init();
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started) << log;
    EXPECT_NE(log.find("Setup window not shown (the video driver asked for shows nothing)"), std::string::npos)
        << log;
    EXPECT_STREQ(std::getenv("OMBRINE_NOBOXES"), "1");   // the start menu library is told too

    char error[256];
    ASSERT_TRUE(DISPLAY_Init(error, sizeof error)) << error;
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(DISPLAY_DesktopSize(0, &width, &height));
    DISPLAY_Quit();
    ASSERT_GE(VIDEO_DeviceCount, 1);
    EXPECT_EQ(Labels(0).front(), std::to_string(width) + "x" + std::to_string(height) + "x32");
    EXPECT_EQ(VIDEO_Device, 0);
    EXPECT_EQ(VIDEO_Width, width);
    EXPECT_EQ(VIDEO_Height, height);
    EXPECT_EQ(VIDEO_Bpp, 32);
    // What RUN returns when nobody touched the window.
    EXPECT_EQ(c.SoundFlags, 4);
    EXPECT_EQ(c.SoundQuality, 44100);
    EXPECT_EQ(c.Priority, 3);
}

// The flags a plain run gives the player, with and without the setup window, play stereo; the
// window's Stereo box unchecked (flags 6) plays mono.
TEST_F(SetupExchange, SoundFlagsMeanWhatTheWindowShows)
{
    struct TCase {
        const char *name;
        int flags, channels;
    };
    const TCase cases[] = {
        {"SettingsDefault", GBL_Config.SoundFlags, 2},
        {"UntouchedWindow", 4, 2},
        {"StereoUnchecked", 4 + 2, 1},
        {"StereoAndThreeDUnchecked", 2, 1},
    };
    CLOCK_UseVirtual(60);   // mixed on the clock: no sound device
    for (const TCase &t : cases) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(MUSIC_Init(44100, t.flags));
        EXPECT_EQ(MUSIC_OutputChannels(), t.channels);
        MUSIC_Free();
    }
    CLOCK_UseWall();
}

}  // namespace
