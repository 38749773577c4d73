// What the SDL half of the dialog toolkit offers its tests (and nothing above the platform): the SDL
// window of a dialog window, and synthetic events pushed into SDL's queue as the window system would
// deliver them, so the tests drive the dialogs through the same translation as real input.
#pragma once
#include "platform/dialog.h"

#include <SDL.h>

SDL_Window *DLGWIN_SdlWindow(TDlgwin *window);

void DLGWIN_PushKey(TDlgwin *window, SDL_Keycode key, Uint16 mod = 0);
void DLGWIN_PushButton(TDlgwin *window, bool down, int x, int y);
void DLGWIN_PushMotion(TDlgwin *window, int x, int y);
void DLGWIN_PushWheel(TDlgwin *window, int steps);
