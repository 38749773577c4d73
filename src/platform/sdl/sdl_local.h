// What the SDL backend's files share (and its tests reach): the key-code translation.
#pragma once
#include <cstdint>

// The virtual-key code of an SDL key code (SDL_Keycode value), 0 when the system has none.
int WINDOW_VirtualKey(std::int32_t sdlKey);
