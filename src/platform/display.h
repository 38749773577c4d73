// Display devices and their modes, from the window system's displays: what the video start-up lists
// and offers in the setup window. Main thread only (window-system calls).
#pragma once
#include <cstdint>

// Starts the window system's video and events (counted: each call needs a DISPLAY_Quit). False, with the
// reason in `error`, when no video driver can start.
bool DISPLAY_Init(char *error, int errorSize);
void DISPLAY_Quit();
bool DISPLAY_Ready();

// Number of displays (0 when the video subsystem is not up).
int DISPLAY_Count();
// The display's name, or "" for an unknown index.
const char *DISPLAY_Name(int display);
// The display's name for the driver column: the video driver and the display index.
void DISPLAY_DriverName(int display, char *out, int outSize);

// Distinct resolutions of a display, ascending by width then height (refresh rates folded together).
int DISPLAY_ResolutionCount(int display);
bool DISPLAY_Resolution(int display, int index, std::uint32_t *width, std::uint32_t *height);
// The desktop's size on a display; false for an unknown display.
bool DISPLAY_DesktopSize(int display, std::uint32_t *width, std::uint32_t *height);
// True when the display offers exactly this resolution as a full-screen mode.
bool DISPLAY_HasResolution(int display, std::uint32_t width, std::uint32_t height);
// After DISPLAY_Init: true when the video driver that started shows nothing a person can see (SDL's
// offscreen and dummy drivers). `asked` tells whether the user chose it (SDL_VIDEODRIVER names it)
// rather than getting it as the last fallback; `driver` receives its name.
bool DISPLAY_Unseen(bool *asked, char *driver, int driverSize);
