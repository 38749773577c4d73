// What the SDL backend's files share (and its tests reach): the key-code translation and what is
// set before SDL's video starts.
#pragma once
#include <cstdint>

// The virtual-key code of an SDL key code (SDL_Keycode value), 0 when the system has none.
int WINDOW_VirtualKey(std::int32_t sdlKey);

// Before SDL's video starts: the X input method is told to read no compose table (XCOMPOSEFILE,
// unless the user set one). Nothing here takes typed text, and the table of the usual UTF-8 locales
// keeps about 0.5 MB for the whole run; keys come through as before.
void DISPLAY_BeforeVideo();
