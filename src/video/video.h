// The display device and its modes: the device listing from the platform's displays (the desktop's
// resolution first, each offered at 32, 24, 16 and 15 bits, because the back surface's format is
// ours), the exchange with the setup library libombrine.so, the settled display state, and the
// opening of the display (window or full screen, presenter, back surface). VIDEO_Init runs on the
// main thread before the demo thread exists; VIDEO_Open and VIDEO_Close run on the demo thread (their
// window-system work goes to the main thread as requests).
#pragma once
#include <atomic>
#include <cstdint>

constexpr int VIDEO_MaxDevices = 16;
constexpr int VIDEO_MaxModes = 128;  // per device: the setup library's own limit
constexpr int VIDEO_NameSize = 256;

struct TVideoMode {
    std::uint32_t width;
    std::uint32_t height;
    std::uint8_t bpp;
};

struct TVideoDevice {
    std::uint8_t identifier[16];   // all zero for the primary display; else the display number
    char driverName[VIDEO_NameSize];
    char description[VIDEO_NameSize];
    TVideoMode modes[VIDEO_MaxModes];
    std::int32_t modeCount;
};

// A surface in memory: the back surface that VIEW_Flip converts into and the presenter shows.
struct TVideoSurface {
    std::uint8_t *bits;
    std::int32_t pitchBytes;
    std::uint32_t width, height;
    std::uint32_t bitCount;   // 16 for both 5-5-5 and 5-6-5 (the red mask tells them apart), 24 or 32
    std::uint32_t redMask;
};

extern TVideoDevice VIDEO_Devices[VIDEO_MaxDevices];
extern std::int32_t VIDEO_DeviceCount;

// Display state, settled by VIDEO_Init.
extern std::int32_t VIDEO_Device;
extern std::uint32_t VIDEO_Width, VIDEO_Height;            // display mode / client-area size
extern std::uint8_t VIDEO_Bpp;
extern std::uint32_t VIDEO_FrameWidth, VIDEO_FrameHeight;  // the screen view's size
// The frame size the show is drawn for (0: whatever the display gives), set before VIDEO_Init; a
// full screen of another size then shows the frame stretched (VIDEO_ScaleFrame).
extern std::uint32_t VIDEO_RequiredWidth, VIDEO_RequiredHeight;
extern std::uint8_t VIDEO_ScaleFrame;
extern std::uint8_t VIDEO_Windowed;
extern std::uint8_t VIDEO_Debug;
extern std::uint8_t VIDEO_Mouse;
extern std::atomic<std::uint8_t> VIDEO_EraseBackground;

// The opened display: VIDEO_Primary is the screen (null until VIDEO_Open, and without a window);
// VIDEO_BackBuffer the memory surface frames are converted into.
extern TVideoSurface *VIDEO_Primary;
extern TVideoSurface *VIDEO_BackBuffer;
// Set before VIDEO_Open for runs without any window (render mode): only the 32-bit back surface
// is made, nothing is shown, frames reach the frame sink of present.h.
extern std::uint8_t VIDEO_Headless;

// Device listing, setup window and display state; false ends the program quietly (cancelled setup)
// or after an error line (a live run without a display anybody sees: "no display: ...").
bool VIDEO_Init();
// Why nobody can answer a window in this run (boxes off, a video driver asked for that shows
// nothing), or null when somebody can: the setup window and the start menu then take their choices
// without showing. Set by VIDEO_Init.
extern const char *VIDEO_NoViewer;
// The setup-library exchange; all five are in/out.
bool VIDEO_SetupMenu(std::int32_t *width, std::int32_t *height, std::uint8_t *bpp, std::int32_t *windowed,
                     std::int32_t *device);
// The setup library's file name, beside the executable (tests point it elsewhere).
extern const char *VIDEO_SetupLibrary;
// Enumeration callbacks: a device (identifier may be null: the primary display) and one mode.
bool VIDEO_EnumDevice(const std::uint8_t *identifier, const char *description, const char *driverName);
bool VIDEO_EnumMode(std::uint32_t width, std::uint32_t height, std::uint8_t bpp, std::int32_t device);
// A device's modes from its resolutions (bpp unused): the desktop's first (listed even when the
// resolutions lack it; none for a 0 x 0 desktop), then the others in their order, each at 32, 24, 16
// and 15 bits.
void VIDEO_EnumResolutions(std::int32_t device, const TVideoMode *resolutions, int count, const TVideoMode &desktop);
// True when the mode passes the setup window's three filters (screen-mode list, fixed frame, 8 bits).
bool VIDEO_ModeOffered(const TVideoMode &mode);

// Opens the display for the settled state; false after an error line.
bool VIDEO_Open();
// Releases the presenter and the back surface.
void VIDEO_Close();

// The depth VIEW_Flip converts to for a surface: 15 for a 16-bit surface without red bit 15.
std::uint32_t VIDEO_SurfaceDepth(const TVideoSurface &surface);

const char *VIDEO_ErrorName(std::int32_t code);
