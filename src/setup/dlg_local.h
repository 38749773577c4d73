// What the two halves of the dialog toolkit share: the state and geometry (dlg.cpp) tell the look
// (dlgpaint.cpp) which button is the default one and where the open list's rows and scroll box are;
// the look paints a dialog's canvas and hands it to its window.
#pragma once
#include "setup/dlg.h"

#include <string>

constexpr int DLG_ArrowWidth = 16;   // drop button and scroll bar width, pixels

// The push button Enter presses: the focused push button, else the default one (-1 for none).
int DLG_DefaultIndex(TDialog &dlg);
// Rows the open list shows at once.
int DLG_Visible(TDialog &dlg);
bool DLG_HasScrollBar(TDialog &dlg);
// The scroll box of the open list and the track it moves in (between the two arrow buttons).
TDlgRect DLG_Thumb(TDialog &dlg, int &trackTop, int &trackLength);
// The text a control shows: "&&" becomes "&", a single "&" (a keyboard mnemonic) is dropped.
std::string DLG_Label(const char *text);
// Font height in pixels (0 without a font).
int DLG_FontHeight(TDialog &dlg);

// Paints the background, the controls and the open list into the canvas and shows it in the window.
void DLG_Paint(TDialog &dlg);
