// The intro window: its events (translated to the system's virtual-key codes), its title and icon,
// message boxes, and the presenter (what shows the back surface, plus the overlay rectangles and
// texts recorded with the frame). The window system's calls run on the main thread only (the thread
// that called WINDOW_Register): called from any other thread, the functions below hand a request to
// the main thread through its mailbox, wake it, and wait for its result. On the main thread they act
// at once.
#pragma once
#include <atomic>
#include <cstdint>

// ---- Events -----------------------------------------------------------------------------------
enum TWindowEventKind : int {
    WINDOW_KeyDown = 1,
    WINDOW_KeyUp,
    WINDOW_Closed,      // the window was closed (or the session asked the program to quit)
    WINDOW_Minimised,
    WINDOW_Restored,
};
struct TWindowEvent {
    int kind;
    int key;            // virtual-key code for key events, 0 for a key the system has no code for
};
using TWindowProc = void (*)(const TWindowEvent &event);

// ---- Window -----------------------------------------------------------------------------------
// Starts the window system on the calling thread, which becomes the main thread, records the window
// procedure and installs the message-box handler. False (reason in `error`) when it cannot start.
bool WINDOW_Register(TWindowProc proc, char *error, int errorSize);
// Serves what is still queued, refuses further requests, closes the presenter and the window, and
// stops the window system. Main thread.
void WINDOW_Unregister();
bool WINDOW_IsMainThread();

enum TWindowStyle : int {
    WINDOW_FixedFrame = 0,  // border and minimise box only (EasyWindow)
    WINDOW_SizableFrame,    // border, system menu, sizing frame, minimise and maximise boxes
    WINDOW_Popup,           // no frame (full screen)
};
// Creates the window hidden, with a client area of width x height at (0, 0), and sets the cursor.
bool WINDOW_Create(const char *title, int width, int height, int style, bool showCursor, char *error, int errorSize);
void WINDOW_Show();
void *WINDOW_Handle();      // the platform's window handle, null before WINDOW_Create
bool WINDOW_IsMinimised();  // any thread; follows the window events

// Main thread: dispatches every pending event to the window procedure and serves queued requests.
void WINDOW_PumpEvents();
// Main thread: waits on events and requests (no polling sleep) until `done` is set.
void WINDOW_RunLoop(const std::atomic<std::uint8_t> *done);
// Any thread: wakes the main thread's wait.
void WINDOW_Wake();

void WINDOW_SetTitle(const char *title);
void WINDOW_GetTitle(char *out, int outSize);
// Sets the window icon from 32 x 32 pixels 0x00RRGGBB (opaque).
void WINDOW_SetIcon(const std::uint32_t *pixels);
// The message-box handler: on the main thread, or through it.
int WINDOW_ShowBox(void *owner, const char *caption, const char *text);

// ---- Presenter --------------------------------------------------------------------------------
enum TPresentMode : int {
    PRESENT_Windowed = 0,   // back surface stretched into the client area
    PRESENT_FullScaled,     // full screen, the frame-size back surface stretched to the whole screen
    PRESENT_FullFlip,       // full screen at the display mode, back surface of the display size
};
struct TPresentSetup {
    int mode;
    int display;                  // display index (DISPLAY_ numbering)
    std::uint32_t width, height;  // display mode (full screen) or client-area size (windowed)
    std::uint32_t surfaceWidth, surfaceHeight;
    int depth;                    // 15, 16, 24 or 32: the back surface's pixel format
};
// Creates the renderer and the back surface's texture, sets the window size or the display mode,
// and clears the screen. False with the reason in `error`.
bool PRESENTER_Open(const TPresentSetup &setup, char *error, int errorSize);
void PRESENTER_Close();
bool PRESENTER_IsOpen();
bool PRESENTER_HasVsync();       // the renderer waits for the vertical retrace
bool PRESENTER_UsesDisplayMode(); // full screen with the exact display mode (else on the desktop)
// Size of what the overlays draw on (client area or screen), in pixels; any thread.
void PRESENTER_OutputSize(std::uint32_t *width, std::uint32_t *height);

enum TOverlayKind : int {
    OVERLAY_Frame = 1,  // rectangle outline, one pixel wide
    OVERLAY_Fill,       // filled rectangle (x0, y0) - (x1, y1), right and bottom edges excluded
    OVERLAY_Text,       // text with its top-left corner at (x0, y0)
};
struct TOverlayItem {
    int kind;
    int x0, y0, x1, y1;
    std::uint32_t colour;  // 0x00RRGGBB
    const char *text;
};
struct TFrame {
    const void *pixels;            // the back surface
    std::int32_t pitchBytes;
    const TOverlayItem *items;     // drawn after the picture, in order
    int itemCount;
};
enum TPresentResult : int { PRESENT_Ok = 0, PRESENT_Lost, PRESENT_Failed };
// Shows a frame (copies the pixels before it returns). PRESENT_Lost after the renderer was reset:
// PRESENTER_Restore makes it usable again.
int PRESENTER_Show(const TFrame &frame);
bool PRESENTER_Restore();

// Writes 32-bit 0x00RRGGBB pixels as an RGB PNG file; any thread.
bool WINDOW_SavePng(const char *path, const std::uint32_t *pixels, int width, int height, int pitchPixels);
