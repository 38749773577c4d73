// The window procedure on synthetic SDL events (dummy video driver): the key table, key states,
// the actions on release and the closed window.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/sdl/sdl_local.h"
#include "sound/music.h"
#include "base/global.h"
#include "app/sys.h"
#include "video/profile.h"

namespace {

class WindowProc : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("OMBRINE_TEST_ESCAPE");
        char error[256];
        ASSERT_TRUE(WINDOW_Register(SYS_WindowProc, error, sizeof error)) << error;
        GBL_Quit.store(0);
        for (auto &k : GBL_Keys)
            k.store(0);
        for (auto &t : GBL_KeyTaps)
            t.store(0);
    }
    void TearDown() override
    {
        WINDOW_Unregister();
        GBL_Quit.store(0);
        PROFILE_Display.store(0);
        FPS_Display.store(0);
    }
    static void push(Uint32 type, SDL_Keycode key, int repeat = 0)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = static_cast<Uint8>(repeat);
        e.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
};

TEST_F(WindowProc, KeyTableGivesTheVirtualKeyCodes)
{
    struct TCase {
        SDL_Keycode sdl;
        int vk;
    };
    constexpr TCase cases[] = {
        {SDLK_ESCAPE, 0x1B}, {SDLK_SPACE, 0x20}, {SDLK_PAGEUP, 0x21}, {SDLK_PAGEDOWN, 0x22},
        {SDLK_LEFT, 0x25}, {SDLK_UP, 0x26}, {SDLK_RIGHT, 0x27}, {SDLK_DOWN, 0x28},
        {SDLK_0, 0x30}, {SDLK_5, 0x35}, {SDLK_9, 0x39}, {SDLK_F1, 0x70}, {SDLK_F8, 0x77},
        {SDLK_F9, 0x78}, {SDLK_F11, 0x7A}, {SDLK_F12, 0x7B}, {SDLK_a, 0x41}, {SDLK_z, 0x5A},
        {SDLK_CAPSLOCK, 0}, {SDLK_KP_5, 0},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(WINDOW_VirtualKey(c.sdl), c.vk) << SDL_GetKeyName(c.sdl);
}

TEST_F(WindowProc, HeldKeySetsItsStateAndReleaseClearsIt)
{
    push(SDL_KEYDOWN, SDLK_LEFT);
    push(SDL_KEYDOWN, SDLK_LEFT, 1);  // auto-repeat
    push(SDL_KEYDOWN, SDLK_7);
    WINDOW_PumpEvents();
    EXPECT_EQ(GBL_Keys[VK_LEFT].load(), 1);
    EXPECT_EQ(GBL_Keys[0x37].load(), 1);
    push(SDL_KEYUP, SDLK_LEFT);
    push(SDL_KEYDOWN, SDLK_CAPSLOCK);  // no code: nothing changes
    WINDOW_PumpEvents();
    EXPECT_EQ(GBL_Keys[VK_LEFT].load(), 0);
    EXPECT_EQ(GBL_Keys[0x37].load(), 1);
    EXPECT_EQ(GBL_Keys[0].load(), 0);
    EXPECT_EQ(GBL_Quit.load(), 0);
}

TEST_F(WindowProc, EscapeQuitsOnReleaseAfterClearingItsState)
{
    push(SDL_KEYDOWN, SDLK_ESCAPE);
    WINDOW_PumpEvents();
    EXPECT_EQ(GBL_Keys[VK_ESCAPE].load(), 1);
    EXPECT_EQ(GBL_Quit.load(), 0);  // only the release quits
    push(SDL_KEYUP, SDLK_ESCAPE);
    WINDOW_PumpEvents();
    EXPECT_EQ(GBL_Keys[VK_ESCAPE].load(), 0);
    EXPECT_EQ(GBL_Quit.load(), 1);
}

TEST_F(WindowProc, FunctionKeysToggleTheirFlagsOnEveryRelease)
{
    struct TCase {
        SDL_Keycode key;
        std::atomic<std::uint8_t> *flag;
        std::uint8_t mmxPresent;
        int changes;  // toggles after two press-release pairs
    };
    const TCase cases[] = {
        {SDLK_F8, &PROFILE_Display, 1, 2},
        {SDLK_F12, &FPS_Display, 1, 2},
        {SDLK_F11, &GBL_UseMMX, 1, 2},
        {SDLK_F11, &GBL_UseMMX, 0, 0},  // without MMX F11 changes nothing
    };
    const std::uint8_t present = GBL_MMXPresent.load(), use = GBL_UseMMX.load();
    for (const TCase &c : cases) {
        GBL_MMXPresent.store(c.mmxPresent);
        c.flag->store(0);
        push(SDL_KEYDOWN, c.key);
        WINDOW_PumpEvents();
        EXPECT_EQ(c.flag->load(), 0) << SDL_GetKeyName(c.key);  // nothing on the press
        push(SDL_KEYUP, c.key);
        WINDOW_PumpEvents();
        EXPECT_EQ(c.flag->load(), c.changes ? 1 : 0) << SDL_GetKeyName(c.key);
        push(SDL_KEYDOWN, c.key);
        push(SDL_KEYUP, c.key);
        WINDOW_PumpEvents();
        EXPECT_EQ(c.flag->load(), 0) << SDL_GetKeyName(c.key);
    }
    GBL_MMXPresent.store(present);
    GBL_UseMMX.store(use);
    EXPECT_EQ(GBL_Quit.load(), 0);
}

// F9 turns the music off when it plays and back on (volume 255) when it is off.
TEST_F(WindowProc, F9SwitchesTheMusicOffAndOn)
{
    CLOCK_UseVirtual(60);  // the player mixes on the clock, no sound device
    ASSERT_TRUE(MUSIC_Init(44100, 6));
    ASSERT_NE(MUSIC_GetVolume(), 0);
    const int after[] = {0, 255, 0};
    for (int volume : after) {
        push(SDL_KEYDOWN, SDLK_F9);
        push(SDL_KEYUP, SDLK_F9);
        WINDOW_PumpEvents();
        EXPECT_EQ(MUSIC_GetVolume(), volume);
    }
    MUSIC_Free();
    CLOCK_UseWall();
}

// A press that comes and goes before the show looks (between two frames) still counts, once; an
// auto-repeat of a held key is not a new press.
TEST_F(WindowProc, QuickTapCountsOnce)
{
    push(SDL_KEYDOWN, SDLK_PAGEDOWN);
    push(SDL_KEYUP, SDLK_PAGEDOWN);
    WINDOW_PumpEvents();
    EXPECT_EQ(GBL_Keys[VK_NEXT].load(), 0);
    EXPECT_TRUE(GBL_KeyActive(VK_NEXT));
    EXPECT_FALSE(GBL_KeyActive(VK_NEXT));

    push(SDL_KEYDOWN, SDLK_RIGHT);
    WINDOW_PumpEvents();
    EXPECT_TRUE(GBL_KeyActive(VK_RIGHT));
    push(SDL_KEYDOWN, SDLK_RIGHT, 1);  // auto-repeat while held
    push(SDL_KEYUP, SDLK_RIGHT);
    WINDOW_PumpEvents();
    EXPECT_FALSE(GBL_KeyActive(VK_RIGHT)) << "the repeat counted as a press after the release";
}

TEST_F(WindowProc, ClosedWindowQuits)
{
    for (Uint32 type : {Uint32(SDL_QUIT), Uint32(SDL_WINDOWEVENT)}) {
        GBL_Quit.store(0);
        GBL_Close.store(0);
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        WINDOW_PumpEvents();
        EXPECT_EQ(GBL_Quit.load(), 1) << type;
        EXPECT_EQ(GBL_Close.load(), 1) << "closing skips the ending: " << type;
    }
    GBL_Close.store(0);
}

// The video's start leaves the input method without a compose table, unless the user named one.
TEST(VideoStart, NoComposeTableUnlessTheUserNamedOne)
{
    unsetenv("XCOMPOSEFILE");
    DISPLAY_BeforeVideo();
    ASSERT_NE(std::getenv("XCOMPOSEFILE"), nullptr);
    EXPECT_STREQ(std::getenv("XCOMPOSEFILE"), "/dev/null");
    setenv("XCOMPOSEFILE", "/home/someone/.XCompose", 1);
    DISPLAY_BeforeVideo();
    EXPECT_STREQ(std::getenv("XCOMPOSEFILE"), "/home/someone/.XCompose");
    unsetenv("XCOMPOSEFILE");
}

}  // namespace
