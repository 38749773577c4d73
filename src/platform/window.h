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
// Two ways to show the back surface: a renderer of the window system (a texture drawn by the GPU,
// with vertical sync where it has it), or the window's own surface, written by the processor and
// handed to the window system as it is. A renderer that is itself software (an OpenGL drawn by the
// processor) costs more than the show, so "auto" takes the window surface then.
enum TPresentMode : int {
    PRESENT_Windowed = 0,   // back surface stretched into the client area
    PRESENT_FullScaled,     // full screen, the frame-size back surface stretched to the whole screen
    PRESENT_FullFlip,       // full screen at the display mode, back surface of the display size
};
enum TPresenterChoice : int {
    PRESENTER_Auto = 0,     // the renderer where it is hardware, else the window surface
    PRESENTER_Gpu,          // the renderer, whatever draws it
    PRESENTER_Software,     // the window surface
};
struct TPresentSetup {
    int mode;
    int display;                  // display index (DISPLAY_ numbering)
    std::uint32_t width, height;  // display mode (full screen) or client-area size (windowed)
    std::uint32_t surfaceWidth, surfaceHeight;
    int depth;                    // 15, 16, 24 or 32: the back surface's pixel format
    int choice;                   // TPresenterChoice
};
// Creates the presenter (renderer and texture, or the window surface), sets the window size or the
// display mode, and clears the screen. False with the reason in `error`; a note for the log may be
// left in `error` on success.
bool PRESENTER_Open(const TPresentSetup &setup, char *error, int errorSize);
void PRESENTER_Close();
bool PRESENTER_IsOpen();
bool PRESENTER_HasVsync();       // showing a frame waits for the vertical retrace (a hardware renderer)
bool PRESENTER_UsesDisplayMode(); // full screen with the exact display mode (else on the desktop)
bool PRESENTER_IsSoftware();     // the window surface shows the frames
// The display's refresh rate in Hz, 0 when the display does not say.
int PRESENTER_RefreshRate();
// What shows the frames and why, for the log ("window surface: the renderer is llvmpipe ...").
void PRESENTER_Describe(char *out, int outSize);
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
// Memory the next frame may be converted into: the window surface itself, when it has the back
// surface's format and size and nothing is scaled, so the frame is never copied on its way. Valid
// until the next PRESENTER_Show, PRESENTER_Restore or PRESENTER_Close (the window system replaces
// the surface only inside those calls); null pixels when frames go through the back surface.
struct TPresentTarget {
    void *pixels;
    std::int32_t pitchBytes;
};
enum TPresentResult : int { PRESENT_Ok = 0, PRESENT_Lost, PRESENT_Failed };
// Shows a frame (done with its pixels when it returns); frame.pixels may be the lent target. `next`
// (may be null) receives the target for the next frame. PRESENT_Lost after the renderer was reset:
// PRESENTER_Restore makes it usable again.
int PRESENTER_Show(const TFrame &frame, TPresentTarget *next);
bool PRESENTER_Restore();
// A note for the log that showing left (an overlay font that could not be opened when the first text
// came), each given once: true with the note in `out`, false when there is none.
bool PRESENTER_TakeNote(char *out, int outSize);
// The target for the next frame as things stand (after PRESENTER_Open or PRESENTER_Restore).
void PRESENTER_Target(TPresentTarget *target);

// Writes 32-bit 0x00RRGGBB pixels as an RGB PNG file; any thread.
bool WINDOW_SavePng(const char *path, const std::uint32_t *pixels, int width, int height, int pitchPixels);
