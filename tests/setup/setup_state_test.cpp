// The setup library's state without a window: the driver table, SETUP_Init's preparation of the
// window state, the results on RUN and on cancel, and the window region.
#include "setup/setup.h"
#include "setup/setup_local.h"
#include "setup/setupwin.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs the setup library's exchange with no window: the fixture puts in a runner that copies
// SETUP_State to Seen and answers with RunnerResult, and a box handler that gathers message texts
// in Boxes. SETUP_Init prepares the window state, calls the runner, and on 1 copies the state to
// the results the getters give. That state is global, so SetUp resets it and adds the drivers
// before a test calls SETUP_Init.
std::vector<std::string> Boxes;
TSetupState Seen;          // window state as the runner found it
// 1 answers as RUN does, 0 as a cancel; SETUP_Init hands the same value back.
int RunnerResult = 1;

void RecordBox(const char *caption, const char *text) { Boxes.emplace_back(text); }
int FakeRunner()
{
    // A copy, so Seen still holds what SETUP_Init prepared after the call has gone on to fill the
    // results.
    Seen = SETUP_State;
    return RunnerResult;
}

class SetupState : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first: without it the drivers below would join those of the test before, and their
        // indexes would shift.
        SETUP_Reset();
        Boxes.clear();
        RunnerResult = 1;
        SETUP_SetBoxHandler(RecordBox);
        SETUP_SetRunner(FakeRunner);
        // Driver 0: three modes; driver 1: none, so the program sends one 0 x 0 x 0.
        SETUP_AddDriver("First display");
        SETUP_AddResolution(320, 240, 16);
        SETUP_AddResolution(640, 480, 16);
        SETUP_AddResolution(640, 480, 0x120);   // only the low byte (32) is kept
        SETUP_AddDriver("Second display");
        SETUP_AddResolution(0, 0, 0);
    }
    void TearDown() override
    {
        SETUP_SetRunner(nullptr);
        SETUP_SetBoxHandler(nullptr);
    }
};

TEST_F(SetupState, TableHoldsLabelsAndLowByteOfDepth)
{
    ASSERT_EQ(SETUP_DriverCount, 2);
    EXPECT_STREQ(SETUP_Drivers[0].name, "First display");
    EXPECT_EQ(SETUP_Drivers[0].modeCount, 3);
    EXPECT_STREQ(SETUP_Drivers[0].labels[0], "320x240x16");
    // 0x120 is 288, and 288 - 256 leaves 32; the label is made from the kept depth, so it reads
    // 640x480x32.
    EXPECT_EQ(SETUP_Drivers[0].depths[2], 32);
    EXPECT_STREQ(SETUP_Drivers[0].labels[2], "640x480x32");
    EXPECT_EQ(SETUP_Drivers[1].modeCount, 1);
    EXPECT_STREQ(SETUP_Drivers[1].labels[0], "0x0x0");
}

TEST_F(SetupState, LoadedLibraryStartsWithFlagsFourAndRate44100)
{
    SETUP_Reset();
    EXPECT_EQ(SETUP_State.soundFlags, 4);
    EXPECT_EQ(SETUP_State.soundRate, 44100);
    // Start values that differ from the expected zeros, so a getter that wrote nothing would be
    // noticed.
    std::int32_t w = -1, h = -1;
    std::uint8_t d = 9;
    SETUP_GetResolution(&w, &h, &d);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(d, 0);
    // The window state already holds 4 and 44100, but the results stay zero until a RUN copies
    // them.
    EXPECT_EQ(SETUP_GetSoundFlags(), 0);
    EXPECT_EQ(SETUP_GetSoundQuality(), 0);
    EXPECT_EQ(SETUP_GetPriority(), 0);
}

struct TInitCase {
    const char *name;
    std::int32_t driver, width, height, depth;
    bool box;                      // "Wrong driver initialization" shown
    std::int32_t expDriver, expMode, expWidth, expHeight, expDepth;
};

// The fixture has drivers 0 and 1, so -1 and 2 bring the box and fall back to driver 0, where the
// asked mode is still looked up: 640x480x16 is mode 1 there. A mode the driver does not list gives
// mode 0.
constexpr TInitCase InitCases[] = {
    {"ListedMode", 0, 640, 480, 16, false, 0, 1, 640, 480, 16},
    {"DepthMustMatchToo", 0, 640, 480, 32, false, 0, 2, 640, 480, 32},
    {"UnlistedModeTakesFirst", 0, 1024, 768, 16, false, 0, 0, 320, 240, 16},
    {"DriverWithoutModes", 1, 640, 480, 16, false, 1, 0, 0, 0, 0},
    {"NegativeDriver", -1, 640, 480, 16, true, 0, 1, 640, 480, 16},
    {"DriverPastTable", 2, 640, 480, 16, true, 0, 1, 640, 480, 16},
};

TEST_F(SetupState, InitPreparesWindowStateAndRunCopiesIt)
{
    // No reset between the cases: each SETUP_Init must work out driver and mode anew, whatever the
    // case before left.
    for (const TInitCase &c : InitCases) {
        SCOPED_TRACE(c.name);
        Boxes.clear();
        ASSERT_EQ(SETUP_Init(c.driver, c.width, c.height, c.depth, 1, 0, 1, 1), 1);
        EXPECT_EQ(Boxes.size(), c.box ? 1u : 0u);
        if (c.box && !Boxes.empty()) {
            EXPECT_EQ(Boxes[0], "Ombrine ERROR: Wrong driver initialization!");
        }
        EXPECT_EQ(Seen.driver, c.expDriver);
        EXPECT_EQ(Seen.mode, c.expMode);
        EXPECT_EQ(Seen.priority, 3);
        EXPECT_EQ(SETUP_GetDriver(), c.expDriver);
        std::int32_t w, h;
        std::uint8_t d;
        SETUP_GetResolution(&w, &h, &d);
        EXPECT_EQ(w, c.expWidth);
        EXPECT_EQ(h, c.expHeight);
        EXPECT_EQ(d, c.expDepth);
        EXPECT_EQ(SETUP_GetFullScreen(), 1);
        EXPECT_EQ(SETUP_GetLooped(), 0);
        EXPECT_EQ(SETUP_GetSound(), 1);
        EXPECT_EQ(SETUP_GetMMX(), 1);
        EXPECT_EQ(SETUP_GetSoundFlags(), 4);
        EXPECT_EQ(SETUP_GetSoundQuality(), 44100);
        EXPECT_EQ(SETUP_GetPriority(), 3);
    }
}

TEST_F(SetupState, CancelKeepsEarlierResultsButTakesTheFourFlags)
{
    ASSERT_EQ(SETUP_Init(0, 640, 480, 16, 1, 1, 1, 1), 1);
    RunnerResult = 0;
    // These change the window state only; the getters below must still give the first run's 44100
    // and 4.
    SETUP_SetRate(11000);
    SETUP_SetStereo(false);
    EXPECT_EQ(SETUP_Init(1, 320, 240, 16, 0, 0, 0, 0), 0);
    EXPECT_EQ(SETUP_GetDriver(), 0);
    std::int32_t w, h;
    std::uint8_t d;
    SETUP_GetResolution(&w, &h, &d);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(SETUP_GetSoundQuality(), 44100);
    EXPECT_EQ(SETUP_GetSoundFlags(), 4);
    EXPECT_EQ(SETUP_GetFullScreen(), 0);
    EXPECT_EQ(SETUP_GetLooped(), 0);
    EXPECT_EQ(SETUP_GetSound(), 0);
    EXPECT_EQ(SETUP_GetMMX(), 0);
}

TEST_F(SetupState, SwitchingDriversReselectsTheInitialMode)
{
    SETUP_AddDriver("Third display");
    SETUP_AddResolution(800, 600, 16);
    SETUP_AddResolution(640, 480, 16);
    RunnerResult = 1;
    // Takes the window's place inside SETUP_Init, after the state is prepared and before the
    // results are copied.
    SETUP_SetRunner([] {
        SETUP_SelectMode(2);                  // 640x480x32 on driver 0
        EXPECT_EQ(SETUP_State.width, 640);
        EXPECT_EQ(SETUP_State.depth, 32);
        SETUP_SelectDriver(2);
        // The search uses the mode given to SETUP_Init, 640x480x16, not the 32 bit one selected
        // above.
        EXPECT_EQ(SETUP_State.mode, 1);       // 640x480x16 there
        SETUP_SelectDriver(1);
        EXPECT_EQ(SETUP_State.width, 0);      // its single 0x0x0 mode
        SETUP_SelectDriver(0);
        EXPECT_EQ(SETUP_State.mode, 1);       // the initial mode again, not mode 2
        SETUP_SelectMode(7);                  // out of range: ignored
        SETUP_SelectDriver(9);
        return 1;
    });
    ASSERT_EQ(SETUP_Init(0, 640, 480, 16, 0, 0, 0, 0), 1);
    std::int32_t w, h;
    std::uint8_t d;
    SETUP_GetResolution(&w, &h, &d);
    EXPECT_EQ(SETUP_GetDriver(), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(d, 16);
}

TEST_F(SetupState, OverfullTablesAndStrayModesAreRefused)
{
    SETUP_Reset();
    SETUP_AddResolution(640, 480, 16);        // no driver yet
    EXPECT_EQ(SETUP_DriverCount, 0);
    const std::string longName(300, 'n');
    for (int i = 0; i < SETUP_MaxDrivers + 3; i++)
        SETUP_AddDriver(longName.c_str());
    EXPECT_EQ(SETUP_DriverCount, SETUP_MaxDrivers);
    // 300 letters are cut to 127, and std::string finding that length shows the cut name is still
    // terminated.
    EXPECT_EQ(std::string(SETUP_Drivers[0].name).size(), 127u);
    for (int i = 0; i < SETUP_MaxModes + 5; i++)
        SETUP_AddResolution(i, i, 8);
    // Modes go to the last driver that found room; the three refused ones do not disturb it.
    EXPECT_EQ(SETUP_Drivers[SETUP_MaxDrivers - 1].modeCount, SETUP_MaxModes);
    SETUP_AddDriver(nullptr);                 // ignored (table full), no crash
}

TEST_F(SetupState, InitWithoutDriversShowsTheBoxAndReturnsNoMode)
{
    SETUP_Reset();
    ASSERT_EQ(SETUP_Init(0, 640, 480, 16, 1, 0, 0, 1), 1);
    ASSERT_EQ(Boxes.size(), 1u);
    std::int32_t w, h;
    std::uint8_t d;
    SETUP_GetResolution(&w, &h, &d);
    EXPECT_EQ(w, 0);
}

TEST(SetupRegion, PixelsInsideAndOutside)
{
    struct TPixel { int x, y; bool inside; };
    // Neighbours pin the edges down: at y 100 the right line has x 616 inside and 617 outside; at
    // y 189 x 200 is inside but 400 is not.
    constexpr TPixel pixels[] = {
        {130, 10, true},   {619, 100, false}, {617, 100, false}, {616, 100, true},
        {615, 188, false}, {605, 160, true},  {616, 150, true},  {10, 124, true},
        {3, 20, false},    {128, 240, true},  {300, 200, false}, {0, 0, false},
        {128, 6, false},   {200, 188, true},  {200, 189, true},  {400, 189, false},
    };
    for (const TPixel &p : pixels)
        EXPECT_EQ(SETUP_InRegion(p.x, p.y), p.inside) << p.x << "," << p.y;
}

} // namespace
