// The start menu window: language, fog and music of the current menu (menu_state.h), START and
// QUIT, in the look of the setup window. Runs modally on the caller's thread.
#pragma once

struct TDialog;

// The dialog template, for platforms that make dialogs from templates compiled into the library.
constexpr int MENU_Template = 4000;
constexpr int MENU_IdLanguage = 4001;
constexpr int MENU_IdMusic = 4002;
constexpr int MENU_IdFog = 4003;
constexpr int MENU_IdClose = 4004;   // "X"

// Shows the window for the menu begun with MENU_Begin: 1 when the viewer pressed START (Enter),
// 0 for QUIT, X or Escape, -1 when no window could be shown (the caller then confirms without one).
int MENU_RunWindow();

// True when the window pixel (x, y) lies inside the menu window's region.
bool MENU_InRegion(int x, int y);
