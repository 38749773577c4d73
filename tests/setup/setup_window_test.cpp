// The setup window driven by synthetic events (SDL's dummy video driver): what it shows, the clicks,
// keys, lists and drags that change the state, and how it closes.
#include "dlg_script.h"
#include "setup/setup.h"
#include "setup/setup_local.h"
#include "setup/setupwin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Plays scripted keys, clicks and checks against the real setup window. A test adds its drivers
// and queues its steps first, then calls SETUP_Init, which returns only once a step has closed the
// window; the steps run inside that call, so their checks see the open dialog and SETUP_State,
// while the getters are read afterwards. The library's state, the art folder and OMBRINE_NOBOXES
// are shared by the whole process, so the fixture sets them anew for each test.
std::vector<std::string> Boxes;
void RecordBox(const char *, const char *text) { Boxes.emplace_back(text); }

// Gives a copy of the list's entries; a control that is not in the dialog gives an empty list, so
// the comparison fails instead of reading through null.
std::vector<std::string> Entries(TDialog &d, int id)
{
    TDlgControl *c = DLG_Control(d, id);
    return c ? c->entries : std::vector<std::string>{};
}

class SetupWindow : public ::testing::Test {
protected:
    // Installed while still empty: the steps a test queues later are played all the same, so the
    // object must outlive the SETUP_Init call.
    TDlgScript script;

    void SetUp() override
    {
        SETUP_Reset();
        Boxes.clear();
        SETUP_SetBoxHandler(RecordBox);
        SETUP_SetRunner(nullptr);
        DLG_SetArtDir(OMBRINE_RUN_DIR "/");
        setenv("OMBRINE_NOBOXES", "0", 1);   // with boxes off the window would not show
        script.Install();
    }
    void TearDown() override
    {
        // Switches boxes off again, so that code run after this fixture does not wait on a window.
        setenv("OMBRINE_NOBOXES", "1", 1);
        SETUP_SetBoxHandler(nullptr);
    }

    // Driver 0 with three modes, driver 1 without (one 0 x 0 x 0), driver 2 with two.
    static void AddDrivers()
    {
        // 640x480x16 is mode 1 on driver 0 and also on driver 2, but driver 1 does not have it;
        // the tests that switch drivers count on this.
        SETUP_AddDriver("Primary display");
        SETUP_AddResolution(320, 240, 16);
        SETUP_AddResolution(640, 480, 16);
        SETUP_AddResolution(800, 600, 16);
        SETUP_AddDriver("Secondary display");
        SETUP_AddResolution(0, 0, 0);
        SETUP_AddDriver("Third display");
        SETUP_AddResolution(640, 480, 32);
        SETUP_AddResolution(640, 480, 16);
    }
    // Reads the results and not the window state, so it tells something only after SETUP_Init has
    // returned.
    static void ExpectResolution(std::int32_t w, std::int32_t h, std::uint8_t d)
    {
        std::int32_t rw, rh;
        std::uint8_t rd;
        SETUP_GetResolution(&rw, &rh, &rd);
        EXPECT_EQ(rw, w);
        EXPECT_EQ(rh, h);
        EXPECT_EQ(rd, d);
    }
};

TEST_F(SetupWindow, OpensWithTheProgramsChoicesAndRunReturnsThem)
{
    SETUP_AddDriver("Primary display");
    SETUP_AddResolution(320, 240, 16);
    SETUP_AddResolution(640, 480, 16);
    SETUP_AddResolution(800, 600, 16);
    SETUP_AddDriver("Secondary display");
    SETUP_AddResolution(0, 0, 0);
    script.Check([](TDialog &d) {
        EXPECT_STREQ(d.title, "Ombrine");
        EXPECT_EQ(d.pixelWidth, 620);
        EXPECT_EQ(d.pixelHeight, 257);
        EXPECT_EQ(Entries(d, SETUP_IdDriver), (std::vector<std::string>{"Primary display", "Secondary display"}));
        EXPECT_EQ(DLG_ComboSelection(d, SETUP_IdDriver), 1);
        EXPECT_EQ(Entries(d, SETUP_IdMode), std::vector<std::string>{"0x0x0"});
        // The program asks for 640x480x16, which driver 1 does not list, so its first mode is
        // selected.
        EXPECT_EQ(DLG_ComboSelection(d, SETUP_IdMode), 0);
        EXPECT_EQ(Entries(d, SETUP_IdPriority),
                  (std::vector<std::string>{"LOWEST", "LOW", "NORMAL", "HIGH", "HIGHEST", "CRITICAL"}));
        EXPECT_EQ(DLG_ComboSelection(d, SETUP_IdPriority), 3);
        EXPECT_TRUE(DLG_GetCheck(d, SETUP_IdFullScreen));
        EXPECT_FALSE(DLG_GetCheck(d, SETUP_IdLooped));
        EXPECT_TRUE(DLG_GetCheck(d, SETUP_IdSound));
        EXPECT_TRUE(DLG_GetCheck(d, SETUP_IdMMX));
        EXPECT_TRUE(DLG_Control(d, SETUP_IdMMX)->enabled);
        // Flags 4 show as both boxes checked: the 4 stands for 3D on, and Stereo is checked as
        // long as the 2 is absent.
        EXPECT_TRUE(DLG_GetCheck(d, SETUP_IdStereo));
        EXPECT_TRUE(DLG_GetCheck(d, SETUP_Id3D));
        EXPECT_TRUE(DLG_GetCheck(d, SETUP_Id44));
        EXPECT_FALSE(DLG_GetCheck(d, SETUP_Id22));
        // Controls at their template places: RUN at (358, 17) units, 50 x 21.
        const TDlgRect run = DLG_Control(d, DLG_OK)->rect;
        // The places fit 1.5 pixels a unit across and 1.625 down: 358 x 1.5 = 537 and 50 x 1.5 =
        // 75; 17 x 1.625 = 27.6, rounded to 28, and 21 x 1.625 = 34.1, rounded to 34.
        EXPECT_EQ(run.x, 537);
        EXPECT_EQ(run.y, 28);
        EXPECT_EQ(run.w, 75);
        EXPECT_EQ(run.h, 34);
    });
    script.Key(SDLK_RETURN);
    ASSERT_EQ(SETUP_Init(1, 640, 480, 16, 1, 0, 1, 1), 1);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(SETUP_GetDriver(), 1);
    ExpectResolution(0, 0, 0);
    EXPECT_EQ(SETUP_GetFullScreen(), 1);
    EXPECT_EQ(SETUP_GetLooped(), 0);
    EXPECT_EQ(SETUP_GetSound(), 1);
    EXPECT_EQ(SETUP_GetMMX(), 1);
    EXPECT_EQ(SETUP_GetSoundFlags(), 4);
    EXPECT_EQ(SETUP_GetSoundQuality(), 44100);
    EXPECT_EQ(SETUP_GetPriority(), 3);
}

// One row of clicks and the results RUN must give after them; the window opens with flags 4, rate
// 44100 and the three switches off.
struct TClickCase {
    const char *name;
    std::vector<int> clicks;   // control ids clicked in order
    std::int32_t flags, rate;
    std::uint8_t fullScreen, looped, sound;
};

TEST_F(SetupWindow, ClicksChangeFlagsRateAndSwitches)
{
    // Unchecking Stereo adds 2 (4 + 2 = 6) and unchecking 3D takes 4 away (4 - 4 = 0), so both
    // give 2 whatever the order. The radio buttons replace the rate, so the last one clicked
    // counts.
    const TClickCase cases[] = {
        {"StereoOffRaisesFlags", {SETUP_IdStereo}, 6, 44100, 0, 0, 0},
        {"StereoOffAndOnAgain", {SETUP_IdStereo, SETUP_IdStereo}, 4, 44100, 0, 0, 0},
        {"ThreeDOffLowersFlags", {SETUP_Id3D}, 0, 44100, 0, 0, 0},
        {"BothOff", {SETUP_Id3D, SETUP_IdStereo}, 2, 44100, 0, 0, 0},
        {"ElevenKHzIs11000", {SETUP_Id11}, 4, 11000, 0, 0, 0},
        {"TwentyTwoThenBack", {SETUP_Id22, SETUP_Id44}, 4, 44100, 0, 0, 0},
        {"Switches", {SETUP_IdFullScreen, SETUP_IdLooped, SETUP_IdSound}, 4, 44100, 1, 1, 1},
    };
    for (const TClickCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset the drivers would pile up and the clicked flags and rate would carry
        // over from the case before.
        SETUP_Reset();
        AddDrivers();
        // A script of its own for each case, installed over the fixture's, so its steps are
        // counted from the start.
        TDlgScript s;
        for (int id : c.clicks)
            s.Click(id);
        s.Key(SDLK_RETURN);
        s.Install();
        ASSERT_EQ(SETUP_Init(0, 640, 480, 16, 0, 0, 0, 1), 1);
        EXPECT_EQ(SETUP_GetSoundFlags(), c.flags);
        EXPECT_EQ(SETUP_GetSoundQuality(), c.rate);
        EXPECT_EQ(SETUP_GetFullScreen(), c.fullScreen);
        EXPECT_EQ(SETUP_GetLooped(), c.looped);
        EXPECT_EQ(SETUP_GetSound(), c.sound);
    }
}

TEST_F(SetupWindow, ExitAfterChangesReturnsZeroAndKeepsTheFourFlags)
{
    AddDrivers();
    script.Click(SETUP_IdFullScreen);
    script.Click(SETUP_Id11);
    script.Pick(SETUP_IdPriority, 0);
    script.Click(DLG_CANCEL);
    ASSERT_EQ(SETUP_Init(0, 640, 480, 16, 1, 1, 0, 1), 0);
    // The click unchecked the box, yet the 1 passed to SETUP_Init comes back: a cancel drops what
    // was changed in the window.
    EXPECT_EQ(SETUP_GetFullScreen(), 1);
    EXPECT_EQ(SETUP_GetLooped(), 1);
    EXPECT_EQ(SETUP_GetSound(), 0);
    EXPECT_EQ(SETUP_GetMMX(), 1);
    EXPECT_EQ(SETUP_GetSoundQuality(), 0);   // results as loaded
    EXPECT_EQ(SETUP_GetPriority(), 0);
    ExpectResolution(0, 0, 0);
}

// One way of closing the window and what SETUP_Init must return for it: 1 for RUN, 0 for a cancel.
struct TCloseCase {
    const char *name;
    SDL_Keycode key;   // 0: click `id` instead
    int id;
    int tabs;          // Tab presses before the key
    std::uint8_t result;
};

TEST_F(SetupWindow, EnterRunsEscapeExitAndXCancel)
{
    // The Tab counts hold with MMX passed on, which makes its box a stop: ten Tabs from the driver
    // list reach RUN and eleven reach EXIT. With MMX off it would be one less each.
    const TCloseCase cases[] = {
        {"Enter", SDLK_RETURN, 0, 0, 1},
        {"KeypadEnter", SDLK_KP_ENTER, 0, 0, 1},
        {"Escape", SDLK_ESCAPE, 0, 0, 0},
        {"RunButton", 0, DLG_OK, 0, 1},
        {"ExitButton", 0, DLG_CANCEL, 0, 0},
        {"XButton", 0, SETUP_IdClose, 0, 0},
        {"EnterOnFocusedExit", SDLK_RETURN, 0, 11, 0},   // Tab to EXIT: Enter presses it
        {"SpaceOnFocusedRun", SDLK_SPACE, 0, 10, 1},
    };
    for (const TCloseCase &c : cases) {
        SCOPED_TRACE(c.name);
        SETUP_Reset();
        AddDrivers();
        TDlgScript s;
        for (int i = 0; i < c.tabs; i++)
            s.Key(SDLK_TAB);
        if (c.key)
            s.Key(c.key);
        else
            s.Click(c.id);
        s.Install();
        EXPECT_EQ(SETUP_Init(0, 640, 480, 16, 0, 0, 0, 1), c.result);
        EXPECT_EQ(s.next, s.steps.size());   // closed by the last step, not by running out
    }
}

TEST_F(SetupWindow, TabAndArrowsMoveBetweenAndWithinControls)
{
    AddDrivers();
    // The expected Tab stops, ending with the first again because Tab wraps round. The radio group
    // is a single stop, at its checked button, here 44 KHz.
    const int order[] = {SETUP_IdDriver, SETUP_IdMode, SETUP_IdFullScreen, SETUP_IdLooped, SETUP_IdSound,
                         SETUP_Id44, SETUP_IdStereo, SETUP_Id3D, SETUP_IdPriority, DLG_OK, DLG_CANCEL,
                         SETUP_IdHelp, SETUP_IdClose, SETUP_IdDriver};
    script.Check([](TDialog &d) { EXPECT_EQ(DLG_FocusId(d), SETUP_IdDriver); });
    // Starts at 1, since entry 0 has the focus when the window opens.
    for (size_t i = 1; i < sizeof order / sizeof order[0]; i++) {
        script.Key(SDLK_TAB);
        // The id is captured by value because the check runs later, inside SETUP_Init, when the
        // loop is over.
        script.Check([id = order[i]](TDialog &d) { EXPECT_EQ(DLG_FocusId(d), id); });   // MMX is disabled
    }
    script.Key(SDLK_TAB, KMOD_SHIFT);
    script.Check([](TDialog &d) { EXPECT_EQ(DLG_FocusId(d), SETUP_IdClose); });
    // Back to the driver list: Down picks the next driver; on the mode list Down the next mode.
    script.Key(SDLK_TAB);
    script.Key(SDLK_DOWN);
    script.Check([](TDialog &d) {
        EXPECT_EQ(SETUP_State.driver, 1);
        EXPECT_EQ(Entries(d, SETUP_IdMode), std::vector<std::string>{"0x0x0"});
    });
    // Going back to driver 0 selects the initial mode 1 again, so the Down on the mode list ends
    // on mode 2, 800x600x16.
    script.Key(SDLK_UP);
    script.Key(SDLK_TAB);
    script.Key(SDLK_DOWN);
    script.Check([](TDialog &d) {
        EXPECT_EQ(SETUP_State.driver, 0);
        EXPECT_EQ(SETUP_State.width, 800);
    });
    // Into the radio group: Right checks 22 KHz, Left twice wraps to 11 KHz.
    for (int i = 0; i < 4; i++)
        script.Key(SDLK_TAB);
    // The four Tabs went from the mode list over full screen, looped and sound to the 44 KHz
    // button, passing the disabled MMX box.
    script.Key(SDLK_RIGHT);
    script.Check([](TDialog &d) {
        EXPECT_EQ(DLG_FocusId(d), SETUP_Id22);
        EXPECT_EQ(SETUP_State.soundRate, 22050);
    });
    // From 22 KHz the first Left gives 44 KHz and the second goes round to 11 KHz at the group's
    // other end.
    script.Key(SDLK_LEFT);
    script.Key(SDLK_LEFT);
    script.Check([](TDialog &d) {
        EXPECT_TRUE(DLG_GetCheck(d, SETUP_Id11));
        EXPECT_FALSE(DLG_GetCheck(d, SETUP_Id44));
    });
    script.Key(SDLK_TAB);   // to Stereo; Space unchecks it
    script.Key(SDLK_SPACE);
    script.Key(SDLK_RETURN);
    ASSERT_EQ(SETUP_Init(0, 640, 480, 16, 0, 0, 0, 0), 1);
    EXPECT_EQ(SETUP_GetSoundQuality(), 11000);
    // Space unchecked Stereo, which adds 2 to the initial 4.
    EXPECT_EQ(SETUP_GetSoundFlags(), 6);
    ExpectResolution(800, 600, 16);
    EXPECT_EQ(SETUP_GetMMX(), 0);
}

TEST_F(SetupWindow, MmxPassedOffIsUncheckedAndDisabled)
{
    AddDrivers();
    script.Check([](TDialog &d) {
        EXPECT_FALSE(DLG_GetCheck(d, SETUP_IdMMX));
        EXPECT_FALSE(DLG_Control(d, SETUP_IdMMX)->enabled);
    });
    // A click on a disabled box must change nothing; the next check and the result both rely on
    // it.
    script.Click(SETUP_IdMMX);
    script.Check([](TDialog &d) { EXPECT_FALSE(DLG_GetCheck(d, SETUP_IdMMX)); });
    script.Key(SDLK_RETURN);
    ASSERT_EQ(SETUP_Init(0, 640, 480, 16, 0, 0, 0, 0), 1);
    EXPECT_EQ(SETUP_GetMMX(), 0);
}

TEST_F(SetupWindow, SwitchingDriversWithTheListsReselectsTheInitialMode)
{
    AddDrivers();
    script.Pick(SETUP_IdMode, 2);            // 800x600x16
    script.Check([](TDialog &d) { EXPECT_EQ(SETUP_State.width, 800); });
    script.Pick(SETUP_IdDriver, 2);
    script.Check([](TDialog &d) {
        EXPECT_EQ(Entries(d, SETUP_IdMode), (std::vector<std::string>{"640x480x32", "640x480x16"}));
        // Entry 1 is 640x480x16, the mode given to SETUP_Init; the 800x600x16 picked before the
        // switch is forgotten.
        EXPECT_EQ(DLG_ComboSelection(d, SETUP_IdMode), 1);
    });
    script.Pick(SETUP_IdDriver, 0);
    // Back on driver 0 it is the initial mode 1 again, not the mode 2 picked there earlier.
    script.Check([](TDialog &d) { EXPECT_EQ(DLG_ComboSelection(d, SETUP_IdMode), 1); });
    script.Key(SDLK_RETURN);
    ASSERT_EQ(SETUP_Init(0, 640, 480, 16, 0, 0, 0, 0), 1);
    EXPECT_EQ(SETUP_GetDriver(), 0);
    ExpectResolution(640, 480, 16);
}

TEST_F(SetupWindow, LongListsOpenScrollAndClose)
{
    // Each driver gets a width of its own, so the resolution returned at the end tells which
    // driver was taken.
    for (int i = 0; i < 12; i++) {
        SETUP_AddDriver(("Display " + std::to_string(i)).c_str());
        SETUP_AddResolution(640 + i, 480, 16);
    }
    script.Click(SETUP_IdDriver);
    script.Check([](TDialog &d) {
        // d.open is negative while no list is open; the ASSERT leaves only this check, not the
        // test.
        ASSERT_GE(d.open, 0);
        EXPECT_EQ(d.openTop, 0);
        // (openRect.h - 2) / itemHeight is the number of rows that fit; the same sum is used below
        // to find the last possible top entry.
        EXPECT_LT((d.openRect.h - 2) / d.itemHeight, 12);   // needs the scroll bar
        EXPECT_GT(d.openRect.y, DLG_Control(d, SETUP_IdDriver)->rect.y);   // opens downwards
        DLGWIN_PushWheel(d.window, -1);                        // three entries down
    });
    // What a check pushes is handled after it returns, so each effect is looked at in the step
    // that follows.
    script.Check([](TDialog &d) {
        EXPECT_EQ(d.openTop, 3);
        // The scroll bar's down arrow moves one more entry.
        DLGWIN_PushButton(d.window, true, d.openRect.x + d.openRect.w - 5, d.openRect.y + d.openRect.h - 5);
    });
    script.Check([](TDialog &d) {
        EXPECT_EQ(d.openTop, 4);
        // Dragging the scroll box to the end of its track shows the last entries.
        const TDlgRect t = DLG_ListThumb(d);
        ASSERT_GT(t.w, 0);
        // Grabs the box 2 pixels below its top and pulls it to the list's lower edge, past the end
        // of the track, so the position has to be held at the last entry.
        DLGWIN_PushButton(d.window, true, t.x + 4, t.y + 2);
        DLGWIN_PushMotion(d.window, t.x + 4, d.openRect.y + d.openRect.h);
        DLGWIN_PushButton(d.window, false, t.x + 4, d.openRect.y + d.openRect.h);
    });
    script.Check([](TDialog &d) {
        // The greatest top entry is the one that leaves no empty row: if 7 rows fitted, it would
        // be 12 - 7 = 5.
        EXPECT_EQ(d.openTop, 12 - (d.openRect.h - 2) / d.itemHeight);
        // Asked for again, because the box has moved since the drag.
        const TDlgRect t = DLG_ListThumb(d);
        DLGWIN_PushButton(d.window, true, t.x + 4, t.y - 2);   // the track above the box: a page up
    });
    script.Check([](TDialog &d) { EXPECT_EQ(d.openTop, 0); });
    script.Key(SDLK_ESCAPE);                                 // closes the list only
    script.Check([](TDialog &d) {
        EXPECT_LT(d.open, 0);
        // A negative result means the window has no answer yet; scrolling and the Escape picked
        // nothing either, so the driver is still 0.
        EXPECT_LT(d.result, 0);
        EXPECT_EQ(SETUP_State.driver, 0);
    });
    script.Key(SDLK_DOWN, KMOD_ALT);                         // opens it again
    script.Key(SDLK_END);
    // With a list open Enter belongs to the list and does not press RUN; the Enter further down
    // does that.
    script.Key(SDLK_RETURN);                                 // takes the last entry
    script.Check([](TDialog &d) {
        EXPECT_LT(d.open, 0);
        EXPECT_EQ(SETUP_State.driver, 11);
    });
    script.Pick(SETUP_IdPriority, 5);                        // the priority list fits: no scroll bar
    script.Check([](TDialog &d) { EXPECT_EQ(SETUP_State.priority, 5); });
    script.Key(SDLK_RETURN);
    ASSERT_EQ(SETUP_Init(0, 640, 480, 16, 0, 0, 0, 0), 1);
    EXPECT_EQ(SETUP_GetDriver(), 11);
    // Driver 11 has only 651x480x16 (640 + 11), so the asked 640x480x16 gives way to its first
    // mode.
    ExpectResolution(651, 480, 16);
    EXPECT_EQ(SETUP_GetPriority(), 5);
}

TEST_F(SetupWindow, LettersPickListEntriesByTheirFirstLetter)
{
    AddDrivers();
    script.Pick(SETUP_IdPriority, 3);   // leaves the focus on the priority list
    // A letter looks for the next entry after the current one and goes round at the end: from
    // CRITICAL (5) L finds LOWEST (0), then LOW (1), then LOWEST again; H gives HIGH (3), then
    // HIGHEST (4). X begins no entry, so 4 stays.
    const struct {
        SDL_Keycode key;
        int priority;
    } steps[] = {{SDLK_c, 5}, {SDLK_l, 0}, {SDLK_l, 1}, {SDLK_l, 0}, {SDLK_h, 3}, {SDLK_h, 4}, {SDLK_x, 4}};
    for (const auto &st : steps) {
        script.Key(st.key);
        script.Check([p = st.priority](TDialog &) { EXPECT_EQ(SETUP_State.priority, p); });
    }
    script.Key(SDLK_F4);                // opened, a letter moves the highlight only
    script.Key(SDLK_n);
    script.Check([](TDialog &d) {
        EXPECT_EQ(d.openHot, 2);
        EXPECT_EQ(SETUP_State.priority, 4);
    });
    // The first Enter takes the highlighted NORMAL (2) and closes the list, the second presses
    // RUN.
    script.Key(SDLK_RETURN);
    script.Key(SDLK_RETURN);
    ASSERT_EQ(SETUP_Init(0, 640, 480, 16, 0, 0, 0, 0), 1);
    EXPECT_EQ(SETUP_GetPriority(), 2);
}

TEST_F(SetupWindow, DraggingAFreeSpotMovesTheWindow)
{
    AddDrivers();
    struct TPos { int x, y; };
    // Static, so that checks without captures can fill them and the test can compare them after
    // SETUP_Init.
    static TPos start, moved, afterButton;
    script.Check([](TDialog &d) {
        DLGWIN_GetPosition(d.window, &start.x, &start.y);
        // The pointer goes from (150, 170) to (190, 200), so the window must move by 40 and 30.
        DLGWIN_PushButton(d.window, true, 150, 170);   // on the emblem: no control there
        DLGWIN_PushMotion(d.window, 190, 200);
        DLGWIN_PushButton(d.window, false, 190, 200);
    });
    script.Check([](TDialog &d) {
        DLGWIN_GetPosition(d.window, &moved.x, &moved.y);
        const TDlgPoint run = DLG_Centre(d, DLG_OK);
        DLGWIN_PushButton(d.window, true, run.x, run.y);   // a control does not drag
        // 30 pixels down from the centre is outside RUN, which is 34 high and so reaches only 17
        // below it.
        DLGWIN_PushMotion(d.window, run.x + 30, run.y + 30);
        DLGWIN_PushButton(d.window, false, run.x + 30, run.y + 30);   // released outside: no click
    });
    script.Check([](TDialog &d) {
        DLGWIN_GetPosition(d.window, &afterButton.x, &afterButton.y);
        EXPECT_LT(d.result, 0);
        DLGWIN_PushKey(d.window, SDLK_ESCAPE);
    });
    ASSERT_EQ(SETUP_Init(0, 640, 480, 16, 0, 0, 0, 0), 0);
    EXPECT_EQ(moved.x - start.x, 40);
    EXPECT_EQ(moved.y - start.y, 30);
    // The same position as before: pressing RUN and moving the pointer did not drag the window.
    EXPECT_EQ(afterButton.x, moved.x);
    EXPECT_EQ(afterButton.y, moved.y);
}

TEST_F(SetupWindow, WrongDriverBoxComesBeforeTheWindow)
{
    AddDrivers();
    // 99 would remain if the check never ran, so the 1 expected later proves that the box came
    // before the window.
    static size_t boxesWhenShown = 99;
    script.Check([](TDialog &d) {
        boxesWhenShown = Boxes.size();
        EXPECT_EQ(DLG_ComboSelection(d, SETUP_IdDriver), 0);
        DLGWIN_PushKey(d.window, SDLK_RETURN);
    });
    ASSERT_EQ(SETUP_Init(-1, 640, 480, 16, 0, 0, 0, 0), 1);
    EXPECT_EQ(boxesWhenShown, 1u);
    // Still one after the window closed: the wrong driver is reported once.
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "Ombrine ERROR: Wrong driver initialization!");
    EXPECT_EQ(SETUP_GetDriver(), 0);
    ExpectResolution(640, 480, 16);
}

TEST_F(SetupWindow, HelpShowsTheAboutBoxAndReturns)
{
    AddDrivers();
    // The steps that follow go to the About box, as it is the open dialog until one of them closes
    // it.
    script.Click(SETUP_IdHelp);
    script.Check([](TDialog &d) {
        EXPECT_STREQ(d.title, "About Ombrine");
        EXPECT_TRUE(d.framed);
        std::vector<std::string> texts;
        // Collects the plain texts in the order of the controls and leaves buttons and pictures
        // out.
        for (const TDlgControl &c : d.controls)
            if (c.item->kind == DLG_TEXT)
                texts.emplace_back(c.item->text);
        // \xC2\xB7 is the UTF-8 middle dot. The space after it also ends the escape; without it
        // the F of F9 would be read as another hex digit.
        EXPECT_EQ(texts, (std::vector<std::string>{"Ombrine demo system", "Zelvaron 2000",
                                                   "\xC2\xB7 ESC: Quit demo", "\xC2\xB7 F9: Toggle Music On/off",
                                                   "\xC2\xB7 F8: Show Profile", "\xC2\xB7 F11: Toggle MMX On/Off",
                                                   "\xC2\xB7 F12: Show Frame Rate"}));
        DLGWIN_PushKey(d.window, SDLK_ESCAPE);   // closes the About box only
    });
    script.Check([](TDialog &d) { EXPECT_STREQ(d.title, "Ombrine"); });
    script.Click(SETUP_IdHelp);
    script.Click(DLG_OK);              // the About box's OK
    script.Check([](TDialog &d) { EXPECT_EQ(DLG_FocusId(d), SETUP_IdHelp); });   // Enter would open it again
    // The same id as in the step that closed the About box, but with the setup window in front it
    // is RUN.
    script.Click(DLG_OK);
    ASSERT_EQ(SETUP_Init(0, 640, 480, 16, 0, 0, 0, 0), 1);
    // An ASSERT, since the lines below index titles, which holds the title of the dialog that took
    // each step, counted from 0: step 1 is the first check, step 4 the click on the About box's
    // OK.
    ASSERT_EQ(script.next, script.steps.size());
    EXPECT_EQ(script.titles[1], "About Ombrine");
    EXPECT_EQ(script.titles[3], "Ombrine");
    EXPECT_EQ(script.titles[4], "About Ombrine");
    EXPECT_EQ(script.titles[5], "Ombrine");
}

TEST_F(SetupWindow, ArtBesideTheLibraryIsShownAtItsSize)
{
    for (const char *f : {DLG_ArtEmblem, DLG_ArtTitle, DLG_ArtArrow, DLG_ArtIcon})
        if (!std::filesystem::exists(std::string(OMBRINE_RUN_DIR "/") + f))
            GTEST_SKIP() << f << " not made yet (the content target makes it)";
    AddDrivers();
    script.Check([](TDialog &d) {
        std::vector<std::pair<int, int>> sizes;
        for (const TDlgControl &c : d.controls)
            if (c.picture)
                sizes.emplace_back(c.picture->w, c.picture->h);
        // Three sizes for four files: the icon belongs to the window and not to a control, so it
        // is checked by itself.
        EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{257, 233}, {182, 18}, {25, 32}}));
        EXPECT_NE(d.icon, nullptr);
        // The emblem starts 2 units left of the window, so its ellipse fills the region's.
        for (const TDlgControl &c : d.controls)
            if (c.item->art == DLG_ArtEmblem) {
                // -2 units x 1.5 pixels = -3.
                EXPECT_EQ(c.rect.x, -3);
                EXPECT_EQ(c.rect.y, 8);
            }
    });
    script.Key(SDLK_RETURN);
    EXPECT_EQ(SETUP_Init(0, 640, 480, 16, 0, 0, 0, 0), 1);
}

TEST_F(SetupWindow, MissingOrBrokenArtIsNamedAndTheWindowStillWorks)
{
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes running side by side out of each other's
    // folder.
    const fs::path dir = fs::path(OMBRINE_BINARY_DIR) / "tests" / "setup" /
                         ("art_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    { std::ofstream(dir / "setup_title.bmp") << "BM not really a bitmap"; }
    // The slash at the end is needed, as for the run folder above: the file names are put straight
    // after it.
    DLG_SetArtDir((dir.string() + "/").c_str());
    AddDrivers();
    script.Check([](TDialog &d) {
        // A broken file counts like a missing one: the control stays, without a picture.
        for (const TDlgControl &c : d.controls)
            EXPECT_EQ(c.picture, nullptr);
    });
    script.Key(SDLK_RETURN);
    ::testing::internal::CaptureStderr();
    // The result is kept until the log is fetched and the art folder put back, so a failed check
    // cannot leave either behind.
    const int r = SETUP_Init(0, 640, 480, 16, 0, 0, 0, 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    DLG_SetArtDir(OMBRINE_RUN_DIR "/");
    fs::remove_all(dir);
    EXPECT_EQ(r, 1);
    EXPECT_NE(err.find("setup_emblem.bmp is missing"), std::string::npos) << err;
    EXPECT_NE(err.find("setup_arrow.bmp is missing"), std::string::npos) << err;
    EXPECT_NE(err.find("setup_icon.bmp is missing"), std::string::npos) << err;
    // The file begins with a bitmap's BM mark but has no valid header after it, so it is reported
    // as unreadable, not as missing.
    EXPECT_NE(err.find("setup_title.bmp is unreadable"), std::string::npos) << err;
}

} // namespace
