// What the two halves of the Win32 dialog backend share: the window record, the list of dialog
// windows and the event queue (dialog.cpp), and the dialogs made from templates (dialog_template.cpp).
// Calling thread only.
#pragma once
#include "platform/dialog.h"

#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

struct TDlgwin {
    HWND hwnd;
    HWND owner;                          // disabled while this window is up (modal for it)
    std::vector<std::uint32_t> canvas;   // the last presented picture, for WM_PAINT
    int width, height;

    // Dialogs made from a template (dialog_template.cpp).
    bool fromTemplate = false;
    TDlgwinTemplate setup{};                        // background points into `background`
    std::vector<std::uint32_t> background;          // setup.width x setup.height, or empty
    std::vector<std::pair<COLORREF, HBRUSH>> brushes;   // behind the controls' texts, by colour
    bool dragging = false;                          // a drag by a free spot of a borderless dialog
    POINT dragFrom{};                               // the cursor where the drag last moved the window
    HICON icon = nullptr;                           // the library's icon (shared, never destroyed)
};

extern std::vector<TDlgwin *> DLGWIN_Windows;

// The module that holds this code (the DLL, not the program): its resources and window classes.
HMODULE DLGWIN_Module();
TDlgwin *DLGWIN_Find(HWND hwnd);
// Queues an event of that kind for the window.
void DLGWIN_Push(TDlgwin *window, int kind);
// A region of one rectangle per run of non-zero bytes in each row of a width x height mask.
HRGN DLGWIN_RegionFromMask(const std::uint8_t *mask, int width, int height);
// Releases what a dialog made from a template holds besides its window (called before destroying it).
void DLGWIN_ReleaseTemplate(TDlgwin *window);
