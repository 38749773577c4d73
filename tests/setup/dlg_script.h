// Drives a modal dialog from a test: a list of steps, one run each time the dialog's loop is idle.
// A step pushes events or checks the state; when the steps run out the dialog is ended with 9999, so a
// test whose events did not close the window fails instead of hanging.
#pragma once
#include "platform/sdl/dialog_sdl.h"
#include "setup/dlg.h"

#include <functional>
#include <string>
#include <vector>

struct TDlgScript {
    std::vector<std::function<void(TDialog &)>> steps;
    size_t next = 0;
    std::vector<std::string> titles;   // title of the dialog each step ran in

    static void Hook(TDialog &dlg, void *user)
    {
        auto *s = static_cast<TDlgScript *>(user);
        if (s->next >= s->steps.size()) {
            DLG_End(dlg, 9999);
            return;
        }
        s->titles.emplace_back(dlg.title);
        s->steps[s->next++](dlg);
    }
    void Install() { DLG_SetHook(&TDlgScript::Hook, this); }
    ~TDlgScript() { DLG_SetHook(nullptr, nullptr); }

    // Step helpers.
    void Key(SDL_Keycode key, Uint16 mod = 0)
    {
        steps.push_back([key, mod](TDialog &d) { DLGWIN_PushKey(d.window, key, mod); });
    }
    void Click(int id)
    {
        steps.push_back([id](TDialog &d) {
            TDlgPoint p = DLG_Centre(d, id);
            DLGWIN_PushButton(d.window, true, p.x, p.y);
            DLGWIN_PushButton(d.window, false, p.x, p.y);
        });
    }
    void ClickAt(int x, int y)
    {
        steps.push_back([x, y](TDialog &d) {
            DLGWIN_PushButton(d.window, true, x, y);
            DLGWIN_PushButton(d.window, false, x, y);
        });
    }
    // Opens a drop-down list with the mouse and picks an entry (which must be visible).
    void Pick(int id, int entry)
    {
        Click(id);
        steps.push_back([entry](TDialog &d) {
            const TDlgRect r = d.openRect;
            const int y = r.y + 1 + (entry - d.openTop) * d.itemHeight + d.itemHeight / 2;
            DLGWIN_PushButton(d.window, true, r.x + 10, y);
            DLGWIN_PushButton(d.window, false, r.x + 10, y);
        });
    }
    void Check(std::function<void(TDialog &)> f) { steps.push_back(std::move(f)); }
};
