// Screenshots of the setup window, an open list and the About box as the X server shows them (run
// under Xvfb by the SetupScreenshot.UnderXvfb test; skipped elsewhere). The PNGs stay in the test's
// build folder for people to look at; the checks make sure the region and the background took.
#include "dlg_script.h"
#include "setup/setup.h"
#include "setup/setup_local.h"
#include "setup/setupwin.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

#ifdef OMBRINE_HAVE_X11
#include "xshot_script.h"
#endif

namespace {

TEST(SetupScreenshot, WindowListAndAboutBox)
{
#ifndef OMBRINE_HAVE_X11
    GTEST_SKIP() << "built without X11";
#else
    const char *want = std::getenv("OMBRINE_SCREENSHOTS");
    if (!want || std::string(want) != "1" || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "screenshots are taken under Xvfb only";
    SETUP_Reset();
    DLG_SetArtDir(OMBRINE_RUN_DIR "/");
    SETUP_AddDriver("Primary display (X11)");
    for (int w : {320, 640, 800, 1024})
        for (int b : {16, 32})
            SETUP_AddResolution(w, w * 3 / 4, b);
    SETUP_AddDriver("Secondary display");
    SETUP_AddResolution(0, 0, 0);

    TDlgScript s;
    XSHOT_AddShot(s, "setup_window.png", [](const TXShot &shot) {
        EXPECT_EQ(shot.AtWindow(500, 183), 0xCCCCCCu);   // the grey background
        EXPECT_EQ(shot.AtWindow(500, 188), 0x000000u);   // the lower line
        EXPECT_EQ(shot.AtWindow(616, 100), 0x000000u);   // the right line
        // Outside the region the screen behind shows, not the window's grey.
        EXPECT_NE(shot.AtWindow(610, 250), 0xCCCCCCu);
        EXPECT_NE(shot.AtWindow(618, 100), 0xCCCCCCu);
        EXPECT_NE(shot.AtWindow(1, 1), 0xCCCCCCu);
    });
    // The focus on "Bilinear Filter" (the fourth Tab stop), then the priority list open.
    for (int i = 0; i < 3; i++)
        s.Key(SDLK_TAB);
    XSHOT_AddShot(s, "setup_focus.png", nullptr);
    s.Click(SETUP_IdPriority);
    XSHOT_AddShot(s, "setup_list.png", nullptr);
    s.Key(SDLK_ESCAPE);
    s.Click(SETUP_IdHelp);
    XSHOT_AddShot(s, "setup_about.png", [](const TXShot &shot) {
        EXPECT_EQ(shot.AtWindow(5, 5), 0xCCCCCCu);
    });
    s.Key(SDLK_RETURN);   // OK of the About box
    s.Key(SDLK_ESCAPE);
    s.Install();
    EXPECT_EQ(SETUP_Init(0, 640, 480, 16, 1, 0, 1, 0), 0);   // MMX off: its box shows disabled
    EXPECT_EQ(s.next, s.steps.size());
#endif
}

// A drag with the real pointer: the X server reports the pointer's moves to the window, which
// follows the pointer on the screen.
TEST(SetupScreenshot, RealPointerDragsTheWindow)
{
#ifndef OMBRINE_HAVE_X11
    GTEST_SKIP() << "built without X11";
#else
    const char *want = std::getenv("OMBRINE_SCREENSHOTS");
    if (!want || std::string(want) != "1" || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "runs under Xvfb only";
    SETUP_Reset();
    SETUP_AddDriver("Primary display (X11)");
    SETUP_AddResolution(640, 480, 16);
    // SDL drops a click that comes within 10 ms of the window getting the focus; this one may.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    static Display *own;
    own = XOpenDisplay(nullptr);
    ASSERT_NE(own, nullptr);
    static int startX, startY, waits;
    TDlgScript s;
    s.Check([&s](TDialog &d) {
        if (!XSHOT_Viewable(DLGWIN_SdlWindow(d.window)) && ++waits < 500)
            s.next--;
    });
    s.Check([](TDialog &d) {
        ASSERT_TRUE(XSHOT_Position(DLGWIN_SdlWindow(d.window), startX, startY));
        waits = 0;
        XSHOT_Warp(own, DLGWIN_SdlWindow(d.window), 150, 170);      // on the emblem
        XSHOT_Button(own, DLGWIN_SdlWindow(d.window), true, 150, 170);
    });
    s.Check([&s](TDialog &d) {
        if (!d.dragging && ++waits < 500) {
            s.next--;   // the press is still on its way
            return;
        }
        EXPECT_TRUE(d.dragging);
        waits = 0;
        XSHOT_Warp(own, DLGWIN_SdlWindow(d.window), 190, 200);
    });
    s.Check([&s](TDialog &d) {
        int x = 0, y = 0;
        XSHOT_Position(DLGWIN_SdlWindow(d.window), x, y);
        if (x == startX && ++waits < 500)
            s.next--;   // the motion is still on its way
    });
    s.Check([](TDialog &d) {
        int x = 0, y = 0;
        XSHOT_Position(DLGWIN_SdlWindow(d.window), x, y);
        EXPECT_EQ(x - startX, 40);
        EXPECT_EQ(y - startY, 30);
        XSHOT_Button(own, DLGWIN_SdlWindow(d.window), false, 150, 170);
    });
    s.Check([](TDialog &d) {
        EXPECT_FALSE(d.dragging);
        DLGWIN_PushKey(d.window, SDLK_ESCAPE);
    });
    s.Install();
    EXPECT_EQ(SETUP_Init(0, 640, 480, 16, 1, 0, 1, 1), 0);
    EXPECT_EQ(s.next, s.steps.size());
    XCloseDisplay(own);
#endif
}

} // namespace
