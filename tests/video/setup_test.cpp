// The exchange with the setup library, against a stand-in that records what it was sent: the three
// mode filters, the choices read back, the cancelled setup, the missing library and a device index
// the display list does not have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os.h"
#include "base/config.h"
#include "standin/standin.h"
#include "video/video.h"

namespace {

class Setup : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = GBL_Config;
        CONFIG_Load();
        library = OS_LoadLibrary("libsetupstandin.so");  // kept loaded, so its state outlives the exchange
        ASSERT_NE(library, nullptr) << OS_LibraryError();
        auto **state = static_cast<TStandinState **>(OS_GetSymbol(library, "STANDIN_State"));
        ASSERT_NE(state, nullptr);
        standin = *state;
        *standin = TStandinState{};
        VIDEO_SetupLibrary = "setupstandin";
        // Two devices: the first with four sizes at 8 and 32 bits, the second with none.
        VIDEO_DeviceCount = 0;
        VIDEO_EnumDevice(nullptr, "First display", "x11:0");
        const std::uint8_t id[16] = {1};
        VIDEO_EnumDevice(id, "Second display", "x11:1");
        constexpr std::uint32_t sizes[4][2] = {{320, 240}, {400, 300}, {640, 480}, {800, 600}};
        for (const auto &s : sizes)
            for (std::uint8_t bpp : {std::uint8_t(8), std::uint8_t(32)})
                VIDEO_EnumMode(s[0], s[1], bpp, 0);
    }
    void TearDown() override
    {
        VIDEO_SetupLibrary = "ombrine";
        if (library)
            OS_FreeLibrary(library);
        GBL_Config = saved;
    }
    bool exchange()
    {
        return VIDEO_SetupMenu(&width, &height, &bpp, &windowed, &device);
    }
    TConfig saved;
    void *library = nullptr;
    TStandinState *standin = nullptr;
    std::int32_t width = 640, height = 480, windowed = 1, device = 0;
    std::uint8_t bpp = 16;
};

TEST_F(Setup, OffersOnlyTheModesThatPassTheFilters)
{
    struct TCase {
        const char *what;
        std::vector<TScreenMode> list;
        std::uint8_t fixed, no8;
        std::vector<std::string> offered;
    };
    const TCase cases[] = {
        {"no filter", {}, 0, 0,
         {"320x240x8", "320x240x32", "400x300x8", "400x300x32", "640x480x8", "640x480x32", "800x600x8", "800x600x32"}},
        {"8 bits off", {}, 0, 1, {"320x240x32", "400x300x32", "640x480x32", "800x600x32"}},
        {"640 x 480 at any depth", {{640, 480, 0}}, 0, 0, {"640x480x8", "640x480x32"}},
        {"listed depth only", {{640, 480, 32}, {800, 600, 16}}, 0, 0, {"640x480x32"}},
        {"fixed 400 x 300 frame", {}, 1, 1, {"400x300x32", "640x480x32", "800x600x32"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        *standin = TStandinState{};
        GBL_Config.FixedScreen = c.fixed;
        GBL_Config.FixedWidth = 400;
        GBL_Config.FixedHeight = 300;
        GBL_Config.No8bpp = c.no8;
        for (std::size_t i = 0; i < c.list.size(); ++i)
            GBL_Config.ScreenModes[i] = c.list[i];
        GBL_Config.ScreenModes[c.list.size()].Width = 0;
        standin->width = 640;
        ASSERT_TRUE(exchange());
        ASSERT_EQ(standin->drivers, (std::vector<std::string>{"First display", "Second display"}));
        EXPECT_EQ(standin->modes[0], c.offered);
        // A device with nothing to offer sends one empty mode.
        EXPECT_EQ(standin->modes[1], std::vector<std::string>{"0x0x0"});
    }
}

TEST_F(Setup, ReadsTheChoicesBack)
{
    GBL_Config.Looped = 0;
    GBL_Config.Sound = 1;
    GBL_Config.MMX = 1;
    standin->driver = 1;
    standin->width = 800;
    standin->height = 600;
    standin->depth = 24;
    standin->fullScreen = 1;
    standin->looped = 1;
    standin->sound = 0;
    standin->soundFlags = 2;
    standin->soundQuality = 22050;
    standin->mmx = 0;
    standin->priority = 4;
    ASSERT_TRUE(exchange());
    // What the program passed: device, mode, full screen = not windowed, Looped, Sound, MMX.
    const std::int32_t args[8] = {0, 640, 480, 16, 0, 0, 1, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(standin->initArgs[i], args[i]) << i;
    EXPECT_EQ(device, 1);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(bpp, 24);
    EXPECT_EQ(windowed, 0);
    EXPECT_EQ(GBL_Config.Looped, 1);
    EXPECT_EQ(GBL_Config.Sound, 0);
    EXPECT_EQ(GBL_Config.SoundFlags, 2);
    EXPECT_EQ(GBL_Config.SoundQuality, 22050);
    EXPECT_EQ(GBL_Config.MMX, 0);
    EXPECT_EQ(GBL_Config.Priority, 4);
}

TEST_F(Setup, EmptyModeRunsWindowedAtThePreviousSize)
{
    standin->fullScreen = 1;
    standin->width = 0;  // the (0, 0, 0) entry was chosen
    ASSERT_TRUE(exchange());
    EXPECT_EQ(windowed, 1);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(bpp, 16);
}

TEST_F(Setup, CancelledSetupEndsTheStartUp)
{
    standin->run = 0;
    standin->width = 800;
    EXPECT_FALSE(exchange());
    EXPECT_EQ(width, 640);
    EXPECT_EQ(standin->initCalls, 1);
}

// VIDEO_Init lists the real displays (SDL's dummy driver has one), so device 1 is unknown.
TEST_F(Setup, InitUsesDeviceZeroForAnUnknownDevice)
{
    GBL_Config.Menu = 1;
    GBL_Config.FixedScreen = 0;
    standin->driver = 1 + VIDEO_MaxDevices;
    standin->width = 320;
    standin->height = 240;
    standin->depth = 15;
    ASSERT_TRUE(VIDEO_Init());
    EXPECT_EQ(VIDEO_Device, 0);
    EXPECT_EQ(VIDEO_Width, 320u);
    EXPECT_EQ(VIDEO_Bpp, 15);
    EXPECT_EQ(VIDEO_FrameWidth, 320u);
    EXPECT_GE(VIDEO_DeviceCount, 1);
    EXPECT_EQ(standin->drivers.size(), std::size_t(VIDEO_DeviceCount));
}

TEST_F(Setup, MissingLibraryClearsMenuAndKeepsTheDefaults)
{
    VIDEO_SetupLibrary = "nosuchsetup";
    GBL_Config.Menu = 1;
    GBL_Config.FullScreen = 1;
    GBL_Config.DefaultWidth = 512;
    GBL_Config.DefaultHeight = 384;
    GBL_Config.DefaultBpp = 16;
    GBL_Config.FixedScreen = 1;
    ASSERT_TRUE(VIDEO_Init());
    EXPECT_EQ(GBL_Config.Menu, 0);
    EXPECT_EQ(standin->initCalls, 0);
    EXPECT_EQ(VIDEO_Width, 512u);
    EXPECT_EQ(VIDEO_Height, 384u);
    EXPECT_EQ(VIDEO_Bpp, 16);
    EXPECT_EQ(VIDEO_Windowed, 0);
    EXPECT_EQ(VIDEO_FrameWidth, 400u);  // the fixed frame
    EXPECT_EQ(VIDEO_FrameHeight, 300u);
    // Sizes that make no sense are reported and replaced.
    GBL_Config.DefaultWidth = 0;
    GBL_Config.FixedWidth = -5;
    ASSERT_TRUE(VIDEO_Init());
    EXPECT_EQ(VIDEO_Width, 640u);
    EXPECT_EQ(VIDEO_Height, 480u);
    EXPECT_EQ(VIDEO_FrameWidth, 640u);  // no usable fixed frame: the display's size
}

}  // namespace
