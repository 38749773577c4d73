// Screenshot steps of a dialog script under an X server: wait until the dialog is on the screen,
// repaint it, grab it, write it as a PNG and run the caller's checks on the picture.
#pragma once
#include "dlg_script.h"
#include "xshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Adds the steps that wait until the dialog is viewable (at most 500 steps), repaint it and write
// `path`; `check` (may be empty) then looks at the picture.
inline void XSHOT_AddShot(TDlgScript &s, const std::string &path, std::function<void(const TXShot &)> check)
{
    static int waits;
    s.Check([](TDialog &) { waits = 0; });
    s.Check([&s](TDialog &d) {
        if (!XSHOT_Viewable(DLGWIN_SdlWindow(d.window)) && ++waits < 500)
            s.next--;   // run this step again
        d.dirty = true;
    });
    s.Check([](TDialog &d) { d.dirty = true; });
    s.Check([path, check](TDialog &d) {
        TXShot shot;
        ASSERT_TRUE(XSHOT_Grab(DLGWIN_SdlWindow(d.window), 8, shot));
        EXPECT_TRUE(XSHOT_WritePng(shot, path));
        if (check)
            check(shot);
    });
}
