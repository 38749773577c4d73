// The window, its messages and the presenter on Win32. Requests from other threads go through the
// main thread's mailbox; an auto-reset event wakes the main thread's MsgWaitForMultipleObjects.
// Presenter: DirectDraw 7 (a primary surface with a clipper for the window, a back surface in system
// memory that holds the frame, and a composition surface in system memory of the output's size where
// the frame is stretched and the overlays are drawn through GDI, blitted to the primary), or GDI
// (StretchDIBits into a memory bitmap, overlays, BitBlt to the window) when DirectDraw is not there or
// the software presenter was asked for.
#include "platform/window.h"

#include <windows.h>

#include <mmsystem.h>

#include <ddraw.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/mailbox.h"
#include "platform/os.h"
#include "platform/pngwrite.h"

// ---- State -------------------------------------------------------------------------------------
static const char WINDOW_ClassName[] = "OmbrineIntroWin32";
// Receives the key, close, minimise and restore events. WINDOW_Register sets it and
// WINDOW_Unregister clears it; while it is null, WINDOW_Dispatch drops events.
static TWindowProc WINDOW_Proc = nullptr;
// Created by the first WINDOW_Register and kept through WINDOW_Unregister, so a later
// WINDOW_Register uses the same event again.
static HANDLE WINDOW_WakeEvent = nullptr;
static HWND WINDOW_Window = nullptr;
// The style last asked of WINDOW_Create. PRESENTER_DoOpen needs it to give the window its frame
// back, because a full-screen set-up overwrites the window's own style bits with WS_POPUP.
static int WINDOW_Style = WINDOW_FixedFrame;
// The icon the window shows now, owned here. It must outlive its use by the window, so it is
// destroyed after a new icon has been set or after the window itself has gone.
static HICON WINDOW_Icon = nullptr;
// Written by WM_SIZE on the window's thread and read through WINDOW_IsMinimised from elsewhere.
// Relaxed order is enough because the flag stands alone and announces no other data.
static std::atomic<std::uint8_t> WINDOW_MinimisedFlag{0};
// The window class stays registered when WINDOW_Unregister runs, so this stays true and a second
// WINDOW_Register skips the registration.
static bool WINDOW_ClassUp = false;

namespace {
// The presenter's working state, changed by the request handlers and the message procedure. The
// sections, the composition surface and the picture rectangle all depend on outWidth and
// outHeight, so a new output size means releasing and making them again.
struct TPresenter {
    TPresentSetup setup{};
    bool open = false;
    // True once PRESENTER_OpenDirectDraw has succeeded as a whole. PRESENTER_DoShow and
    // PRESENTER_Flip choose their path by this flag, not by the pointers below.
    bool directDraw = false;
    bool exclusive = false;     // full screen with our display mode
    // Set when DirectDraw reports a lost surface. While it is set, PRESENTER_DoShow returns
    // PRESENT_Lost before drawing and repaints do nothing; PRESENTER_DoRestore or a fresh
    // PRESENTER_Create clears it.
    bool lost = false;
    std::uint32_t outWidth = 0, outHeight = 0;
    RECT picture{};             // where the frame goes inside the output (bars around it)
    char why[256] = "";         // why GDI shows the frames, when it does
    // DirectDraw
    IDirectDraw7 *dd = nullptr;
    IDirectDrawSurface7 *primary = nullptr;
    IDirectDrawSurface7 *back = nullptr;      // frame size, system memory, 32-bit
    IDirectDrawSurface7 *compose = nullptr;   // output size, system memory, 32-bit
    IDirectDrawClipper *clipper = nullptr;
    // GDI: a 32-bit top-down section of the frame's size and one of the output's size
    HDC frameDc = nullptr, composeDc = nullptr;
    HBITMAP frameBitmap = nullptr, composeBitmap = nullptr;
    // The bitmaps the two DCs held when they were made. They have to be selected back before our
    // own bitmaps can be deleted.
    HGDIOBJ frameOld = nullptr, composeOld = nullptr;
    // These point into the memory of the two bitmaps above and die with them. Rows follow each
    // other without padding, so pixel (x, y) of the output is composePixels[y * outWidth + x].
    std::uint32_t *framePixels = nullptr, *composePixels = nullptr;
    HFONT font = nullptr;
    // Frames that got as far as being composed since WINDOW_Register; the first one makes it 1.
    // Opening the presenter again does not reset it, so the test hooks count across set-ups.
    long shown = 0;
};
}  // namespace

static TPresenter PRESENTER;
// Copies of the output size that other threads can read without a request. PRESENTER_DoClose
// stores 0 in both, and PRESENTER_IsOpen takes a width of 0 as no presenter.
static std::atomic<std::uint32_t> PRESENTER_OutWidth{0}, PRESENTER_OutHeight{0};

// Test and capture hooks read once from the environment: OMBRINE_TEST_ESCAPE=N presses and releases
// ESC after N shown frames; OMBRINE_SCREENSHOT=FILE.png writes shown frame OMBRINE_SCREENSHOT_FRAME
// (default 5) as it went to the screen.
static long PRESENTER_EscapeAfter = -1;
// Null means no capture. Otherwise it is the pointer getenv returned, not a copy of the text.
static const char *PRESENTER_ShotPath = nullptr;
static long PRESENTER_ShotFrame = 5;

// ---- Requests for the main thread -------------------------------------------------------------
namespace {
enum TRequestKind {
    REQ_SetTitle, REQ_GetTitle, REQ_SetIcon, REQ_Box, REQ_Open, REQ_Close, REQ_Show, REQ_Restore,
};
// One shape for all requests, so the fields change meaning with the kind: `in` is the title, icon
// pixels, set-up, frame or box text, and `out` is a result or error buffer, except for REQ_Box,
// where it carries the owner's window handle inwards. The pointers stay the caller's.
struct TRequest {
    TRequestKind kind;
    const void *in;
    void *out;
    int outSize;
    const char *caption;
};
}  // namespace

static int WINDOW_Execute(TRequest &r);

// The mailbox carries a plain function and an untyped pointer; this turns the pointer back into
// the request that WINDOW_Call passed.
static int WINDOW_ExecuteRequest(void *request)
{
    return WINDOW_Execute(*static_cast<TRequest *>(request));
}

// The request is this call's own parameter and is handed over by address, so it relies on
// MAILBOX_Call not returning before the request is finished with. Negative results mean that the
// request did not run, since no known kind returns one.
static int WINDOW_Call(TRequest r)
{
    return MAILBOX_Call(WINDOW_ExecuteRequest, &r);
}

bool WINDOW_IsMainThread()
{
    return MAILBOX_IsMainThread();
}

// Given to the mailbox as its way to rouse the main thread. The event stays set until a wait
// consumes it, so a wake that comes just before the main thread starts waiting still ends that
// wait.
void WINDOW_Wake()
{
    if (WINDOW_WakeEvent)
        SetEvent(WINDOW_WakeEvent);
}

// ---- Keys ---------------------------------------------------------------------------------------
// The system's codes are the virtual-key codes; keys the other backends have no code for give 0, so
// every backend reports the same keys.
static int WINDOW_VirtualKey(WPARAM vk)
{
    // Windows gives digits and letters the codes of their ASCII characters, so A comes out as 65
    // whether Shift is down or not. The number pad has codes of its own (VK_NUMPAD0 is 96), which
    // fall through to 0.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return static_cast<int>(vk);
    if (vk >= VK_F1 && vk <= VK_F12)
        return static_cast<int>(vk);
    switch (vk) {
    case VK_BACK: case VK_TAB: case VK_RETURN: case VK_ESCAPE: case VK_SPACE: case VK_PRIOR: case VK_NEXT:
    case VK_END: case VK_HOME: case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: case VK_INSERT:
    case VK_DELETE:
        return static_cast<int>(vk);
    default:
        return 0;
    }
}

// Calls the program's handler directly, from within the message procedure or the drain loop, so a
// slow handler holds up the messages behind it. Keys without a code are still passed on, with key
// 0.
static void WINDOW_Dispatch(int kind, int key)
{
    if (WINDOW_Proc)
        WINDOW_Proc(TWindowEvent{kind, key});
}

static void PRESENTER_Repaint();

// A case that returns keeps the message from Windows; a case that breaks lets DefWindowProcA act
// on it as well, as Alt+F4 and resizing need.
static LRESULT CALLBACK WINDOW_MessageProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:  // F10 and Alt combinations come as system keys
        if (message == WM_SYSKEYDOWN && wparam == VK_F4)
            break;       // Alt+F4: the system closes the window (WM_CLOSE)
        // Holding a key makes Windows send this message again and again, and each repeat is passed
        // on as another press. Returning here also keeps F10 and Alt combinations from opening the
        // window menu.
        WINDOW_Dispatch(WINDOW_KeyDown, WINDOW_VirtualKey(wparam));
        return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // A release can arrive without its press: for Alt+F4 the press was left to Windows, but
        // the release of F4 still comes through here.
        WINDOW_Dispatch(WINDOW_KeyUp, WINDOW_VirtualKey(wparam));
        return 0;
    case WM_SYSCHAR:
        return 0;        // no menu beep for Alt + letter
    case WM_CLOSE:
        WINDOW_Dispatch(WINDOW_Closed, 0);
        return 0;        // the program ends the show and destroys the window itself
    case WM_SIZE:
        if (wparam == SIZE_MINIMIZED) {
            WINDOW_MinimisedFlag.store(1, std::memory_order_relaxed);
            WINDOW_Dispatch(WINDOW_Minimised, 0);
        } else if (WINDOW_MinimisedFlag.exchange(0, std::memory_order_relaxed)) {
            // The exchange reads and clears the flag in one step, so this is sent for the first
            // WM_SIZE after a minimise. Other size changes find 0 and report nothing.
            WINDOW_Dispatch(WINDOW_Restored, 0);
        }
        break;
    case WM_ERASEBKGND:
        // Returning 1 tells Windows the background is done. Otherwise the class's black brush
        // would be painted over the picture before a frame is drawn, which shows as flicker.
        if (PRESENTER.open)
            return 1;    // the next frame covers it
        break;
    case WM_PAINT:
        if (PRESENTER.open) {
            PAINTSTRUCT paint;
            // The empty pair marks the window as painted; without it Windows would keep sending
            // WM_PAINT. The drawing itself goes through PRESENTER_Repaint, which does not use the
            // paint DC.
            BeginPaint(hwnd, &paint);
            EndPaint(hwnd, &paint);
            PRESENTER_Repaint();
            return 0;
        }
        break;
    case WM_ACTIVATEAPP:
        // On return to the program, checks whether another one took the screen meanwhile. The
        // first operand keeps a loss already noted, and the next PRESENTER_DoShow then answers
        // PRESENT_Lost instead of trying to draw.
        if (wparam && PRESENTER.directDraw)
            PRESENTER.lost = PRESENTER.lost || (PRESENTER.primary && PRESENTER.primary->IsLost() == DDERR_SURFACELOST);
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

// ---- Window ------------------------------------------------------------------------------------
bool WINDOW_Register(TWindowProc proc, char *error, int errorSize)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!WINDOW_ClassUp) {
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = WINDOW_MessageProc;
        wc.hInstance = instance;
        wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = WINDOW_ClassName;
        // A class that already exists under this name counts as success.
        if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            std::snprintf(error, static_cast<std::size_t>(errorSize), "RegisterClass: error %lu", GetLastError());
            return false;
        }
        WINDOW_ClassUp = true;
    }
    // The two FALSE arguments make the event auto-reset and initially unset: one wait that returns
    // for it also clears it.
    if (!WINDOW_WakeEvent)
        WINDOW_WakeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!WINDOW_WakeEvent) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "CreateEvent: error %lu", GetLastError());
        return false;
    }
    // Sleeps and waits at millisecond steps (the default is 15.6 ms on Windows).
    timeBeginPeriod(1);
    WINDOW_Proc = proc;
    WINDOW_MinimisedFlag.store(0, std::memory_order_relaxed);
    // Text without a number reads as 0, and that never fires, because the counter is at least 1
    // when PRESENTER_DoShow compares it.
    if (const char *n = std::getenv("OMBRINE_TEST_ESCAPE"))
        PRESENTER_EscapeAfter = std::atol(n);
    PRESENTER_ShotPath = std::getenv("OMBRINE_SCREENSHOT");
    if (const char *n = std::getenv("OMBRINE_SCREENSHOT_FRAME"))
        PRESENTER_ShotFrame = std::atol(n);
    PRESENTER.shown = 0;
    // Comes after the event is made, because the mailbox is given WINDOW_Wake, which does nothing
    // without it.
    MAILBOX_Open(WINDOW_Wake);
    OS_SetBoxHandler(WINDOW_ShowBox);
    return true;
}

void WINDOW_Unregister()
{
    if (!WINDOW_IsMainThread())
        return;
    MAILBOX_StopServing();
    OS_SetBoxHandler(nullptr);
    // Must come before the window is destroyed: leaving exclusive mode passes the window to
    // DirectDraw. It must also come before MAILBOX_Close, since it is itself a request sent
    // through the mailbox.
    PRESENTER_Close();
    if (WINDOW_Window) {
        DestroyWindow(WINDOW_Window);
        WINDOW_Window = nullptr;
    }
    if (WINDOW_Icon) {
        DestroyIcon(WINDOW_Icon);
        WINDOW_Icon = nullptr;
    }
    MAILBOX_Close();
    // Cleared after DestroyWindow, so events sent during the destruction still reach the program's
    // handler.
    WINDOW_Proc = nullptr;
    // Pairs with timeBeginPeriod(1) in WINDOW_Register; Windows wants each begin matched by an end
    // with the same value.
    timeEndPeriod(1);
}

static DWORD WINDOW_StyleBits(int style)
{
    switch (style) {
    case WINDOW_SizableFrame: return WS_OVERLAPPEDWINDOW;
    case WINDOW_Popup: return WS_POPUP;
    // Also the answer for a style not listed: a caption and a minimise box, but no sizing border
    // and no maximise box.
    default: return WS_CAPTION | WS_SYSMENU | WS_BORDER | WS_MINIMIZEBOX;
    }
}

// Sets the window's client area to width x height at (x, y) of the screen.
static void WINDOW_Place(int x, int y, int width, int height)
{
    // AdjustWindowRect grows the client rectangle outwards, so left and top become negative. If it
    // turns 640 x 480 into (-3, -26, 643, 483), the window is placed at (x - 3, y - 26) with size
    // 646 x 509, and its client corner lands exactly on (x, y).
    RECT r{0, 0, width, height};
    DWORD style = static_cast<DWORD>(GetWindowLongPtrA(WINDOW_Window, GWL_STYLE));
    AdjustWindowRect(&r, style, FALSE);
    SetWindowPos(WINDOW_Window, nullptr, x + r.left, y + r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

bool WINDOW_Create(const char *title, int width, int height, int style, bool showCursor, char *error, int errorSize)
{
    // Windows delivers a window's messages to the thread that created it, and only the main thread
    // runs the loops that fetch them.
    if (!WINDOW_IsMainThread()) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "the window is created on the main thread");
        return false;
    }
    if (width <= 0 || height <= 0) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "window size %i x %i", width, height);
        return false;
    }
    WINDOW_Style = style;
    const DWORD bits = WINDOW_StyleBits(style);
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, bits, FALSE);
    // The style bits hold no WS_VISIBLE, so the window stays hidden until WINDOW_Show. The size
    // passed is the outer one, grown from the client size that was asked for.
    WINDOW_Window = CreateWindowExA(0, WINDOW_ClassName, title, bits, 0, 0, r.right - r.left, r.bottom - r.top,
                                    nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!WINDOW_Window) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "CreateWindowEx: error %lu", GetLastError());
        return false;
    }
    // Moves the client area, not the frame, to the screen's corner, so a caption and left border
    // end up beyond the screen's edge.
    WINDOW_Place(0, 0, width, height);
    // ShowCursor keeps a counter rather than a switch: this lowers it by one, and the pointer is
    // hidden while the counter is below zero.
    if (!showCursor)
        ShowCursor(FALSE);
    return true;
}

void WINDOW_Show()
{
    if (WINDOW_Window && WINDOW_IsMainThread()) {
        ShowWindow(WINDOW_Window, SW_SHOW);
        SetForegroundWindow(WINDOW_Window);
        // Sends a pending WM_PAINT at once instead of leaving it to the next round of messages.
        UpdateWindow(WINDOW_Window);
    }
}

void *WINDOW_Handle()
{
    return WINDOW_Window;
}

bool WINDOW_IsMinimised()
{
    return WINDOW_MinimisedFlag.load(std::memory_order_relaxed) != 0;
}

static void WINDOW_DrainMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A quit message does not end the loop. It is passed on as a closed window, and the
        // program then decides when to stop.
        if (msg.message == WM_QUIT) {
            WINDOW_Dispatch(WINDOW_Closed, 0);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void WINDOW_PumpEvents()
{
    if (!WINDOW_IsMainThread())
        return;
    MAILBOX_Serve();
    WINDOW_DrainMessages();
    // Takes up requests that came in while the messages were being handled, rather than leaving
    // them until the next call.
    MAILBOX_Serve();
}

void WINDOW_RunLoop(const std::atomic<std::uint8_t> *done)
{
    if (!WINDOW_IsMainThread())
        return;
    while (!done->load(std::memory_order_acquire)) {
        // Served before each wait. A request that arrives after this point leaves the wake event
        // set, so the wait below returns at once and the next round serves it.
        MAILBOX_Serve();
        // The timeout is only a safety net: requests and the end of the demo set the wake event.
        MsgWaitForMultipleObjects(1, &WINDOW_WakeEvent, FALSE, 250, QS_ALLINPUT);
        WINDOW_DrainMessages();
    }
    // Requests may have come in between the last round and the moment `done` was seen; this picks
    // them up before the loop is left.
    MAILBOX_Serve();
}

// ---- Requests ----------------------------------------------------------------------------------
void WINDOW_SetTitle(const char *title)
{
    WINDOW_Call(TRequest{REQ_SetTitle, title, nullptr, 0, nullptr});
}

void WINDOW_GetTitle(char *out, int outSize)
{
    if (outSize <= 0)
        return;
    // Leaves an empty title when there is no window or the request cannot run.
    out[0] = 0;
    WINDOW_Call(TRequest{REQ_GetTitle, nullptr, out, outSize, nullptr});
}

void WINDOW_SetIcon(const std::uint32_t *pixels)
{
    WINDOW_Call(TRequest{REQ_SetIcon, pixels, nullptr, 0, nullptr});
}

int WINDOW_ShowBox(void *owner, const char *caption, const char *text)
{
    const int result = WINDOW_Call(TRequest{REQ_Box, text, owner, 0, caption});
    // A box request that ran returns 1, so a negative value means it never reached the main
    // thread. The text then goes to stderr, and the caller gets the same 1 as after a shown box.
    if (result < 0) {
        std::fprintf(stderr, "[%s] %s\n", caption, text);
        std::fflush(stderr);
        return 1;
    }
    return result;
}

bool PRESENTER_Open(const TPresentSetup &setup, char *error, int errorSize)
{
    const int r = WINDOW_Call(TRequest{REQ_Open, &setup, error, errorSize, nullptr});
    // PRESENTER_DoOpen empties the error text, but when the request did not run nothing has
    // touched it. The caller therefore has to pass a buffer that already holds a terminated
    // string.
    if (r < 0 && errorSize > 0 && !error[0])
        std::snprintf(error, static_cast<std::size_t>(errorSize), "the window thread has ended");
    return r == 1;
}

void PRESENTER_Close()
{
    WINDOW_Call(TRequest{REQ_Close, nullptr, nullptr, 0, nullptr});
}

int PRESENTER_Show(const TFrame &frame, TPresentTarget *next)
{
    const int r = WINDOW_Call(TRequest{REQ_Show, &frame, nullptr, 0, nullptr});
    // The next target is filled in even when showing failed, so the caller can go on drawing
    // frames while it deals with the result.
    PRESENTER_Target(next);
    return r < 0 ? PRESENT_Failed : r;
}

bool PRESENTER_Restore()
{
    return WINDOW_Call(TRequest{REQ_Restore, nullptr, nullptr, 0, nullptr}) == 1;
}

bool PRESENTER_TakeNote(char *, int)
{
    return false;  // GDI's own font draws the texts: nothing is opened late here
}

void PRESENTER_Target(TPresentTarget *target)
{
    // Frames always go through the back surface here (it is converted to 32 bits on its way).
    if (target) {
        // A null pointer says there is no memory of ours to draw into; the caller draws into its
        // own and passes that as the frame's pixels.
        target->pixels = nullptr;
        target->pitchBytes = 0;
    }
}

bool PRESENTER_IsOpen()
{
    return PRESENTER_OutWidth.load(std::memory_order_acquire) != 0;
}

bool PRESENTER_HasVsync()
{
    // Neither path waits for the vertical blank: DDBLT_WAIT waits for a busy blitter, not for the
    // screen.
    return false;
}

bool PRESENTER_UsesDisplayMode()
{
    return PRESENTER.exclusive;
}

bool PRESENTER_IsSoftware()
{
    return PRESENTER.open && !PRESENTER.directDraw;
}

int PRESENTER_RefreshRate()
{
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    // Windows reports a rate of 0 or 1 for the hardware's default, which is no real frequency, so
    // both come back as 0 for unknown.
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) || mode.dmDisplayFrequency <= 1)
        return 0;
    return static_cast<int>(mode.dmDisplayFrequency);
}

void PRESENTER_Describe(char *out, int outSize)
{
    if (!PRESENTER.open)
        std::snprintf(out, static_cast<std::size_t>(outSize), "no presenter");
    else if (PRESENTER.directDraw)
        std::snprintf(out, static_cast<std::size_t>(outSize), "DirectDraw: %s, back surface in system memory, blit",
                      PRESENTER.exclusive ? "exclusive full screen" : "primary surface with a clipper");
    else
        std::snprintf(out, static_cast<std::size_t>(outSize), "GDI StretchDIBits: %s", PRESENTER.why);
}

void PRESENTER_OutputSize(std::uint32_t *width, std::uint32_t *height)
{
    *width = PRESENTER_OutWidth.load(std::memory_order_acquire);
    *height = PRESENTER_OutHeight.load(std::memory_order_acquire);
}

// ---- Main-thread work: frames ------------------------------------------------------------------
// Converts one frame row of the back surface's format into 0x00RRGGBB words.
static void PRESENTER_ConvertRow(const std::uint8_t *in, std::uint32_t *out, std::uint32_t width, int depth)
{
    switch (depth) {
    case 15:
        for (std::uint32_t x = 0; x < width; x++) {
            std::uint32_t p = reinterpret_cast<const std::uint16_t *>(in)[x];
            // Five bits become eight by repeating the top bits at the bottom, so both ends of the
            // range are reached: 31 gives 248 | 7 = 255, 16 gives 128 | 4 = 132, and 0 stays 0. A
            // shift alone would stop at 248.
            std::uint32_t r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
            out[x] = ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
        }
        break;
    case 16:
        for (std::uint32_t x = 0; x < width; x++) {
            std::uint32_t p = reinterpret_cast<const std::uint16_t *>(in)[x];
            // Green has six bits here, so it moves by 2 and repeats its top two: 63 gives 252 | 3
            // = 255. A pixel of 0xF800 becomes 0x00FF0000, pure red.
            std::uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            out[x] = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
        }
        break;
    case 24:
        // The bytes lie in the order blue, green, red, three to a pixel, so pixel 2 starts at byte
        // 6.
        for (std::uint32_t x = 0; x < width; x++)
            out[x] = std::uint32_t(in[3 * x + 2]) << 16 | std::uint32_t(in[3 * x + 1]) << 8 | in[3 * x];
        break;
    default:
        // Depth 32, the one other depth PRESENTER_DoOpen lets through: the words already have the
        // right layout.
        std::memcpy(out, in, width * 4);
        break;
    }
}

static void PRESENTER_UpdateOutput(std::uint32_t w, std::uint32_t h)
{
    PRESENTER.outWidth = w;
    PRESENTER.outHeight = h;
    PRESENTER.picture = RECT{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    // In the first attempt at FullFlip, w and h are the set-up's own size, so the scale is 1 and
    // the picture still fills the output.
    if (PRESENTER.setup.mode != PRESENT_Windowed && !PRESENTER.exclusive && PRESENTER.setup.width
        && PRESENTER.setup.height) {
        // Full screen on the desktop's own mode: keep the picture's shape, black bars around it.
        const double sx = double(w) / PRESENTER.setup.width, sy = double(h) / PRESENTER.setup.height;
        // The smaller scale makes the whole picture fit. For 640 x 480 on a 1920 x 1080 screen the
        // scales are 3 and 2.25, so the picture is 1440 x 1080 and runs from x = 240 to 1680, with
        // bars left and right.
        const double s = sx < sy ? sx : sy;
        const LONG pw = static_cast<LONG>(PRESENTER.setup.width * s), ph = static_cast<LONG>(PRESENTER.setup.height * s);
        PRESENTER.picture = RECT{static_cast<LONG>((w - pw) / 2), static_cast<LONG>((h - ph) / 2),
                                 static_cast<LONG>((w - pw) / 2) + pw, static_cast<LONG>((h - ph) / 2) + ph};
    }
    PRESENTER_OutWidth.store(w, std::memory_order_release);
    PRESENTER_OutHeight.store(h, std::memory_order_release);
}

// A 32-bit top-down DIB section selected into a new memory DC.
static bool PRESENTER_MakeSection(std::uint32_t w, std::uint32_t h, HDC *dc, HBITMAP *bitmap, HGDIOBJ *old,
                                  std::uint32_t **pixels)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(w);
    // A negative height puts the top row first in memory, which lets row y start at y * width.
    info.bmiHeader.biHeight = -static_cast<LONG>(h);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    *dc = CreateCompatibleDC(nullptr);
    *bitmap = *dc ? CreateDIBSection(*dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    // On failure both handles are left null, which PRESENTER_FreeSection skips.
    if (!*bitmap) {
        if (*dc)
            DeleteDC(*dc);
        *dc = nullptr;
        return false;
    }
    *old = SelectObject(*dc, *bitmap);
    *pixels = static_cast<std::uint32_t *>(bits);
    return true;
}

static void PRESENTER_FreeSection(HDC *dc, HBITMAP *bitmap, HGDIOBJ *old, std::uint32_t **pixels)
{
    if (*dc) {
        // A bitmap cannot be deleted while it is selected into a DC, so the DC's own one goes back
        // in first.
        SelectObject(*dc, *old);
        DeleteDC(*dc);
    }
    if (*bitmap)
        DeleteObject(*bitmap);
    *dc = nullptr;
    *bitmap = nullptr;
    *pixels = nullptr;
}

// Copes with a half-finished set-up, as PRESENTER_OpenDirectDraw calls it from its failure paths.
// The surfaces and the clipper go before the DirectDraw object that made them, and the pointers
// are nulled so that a second call finds nothing to release.
static void PRESENTER_ReleaseDirectDraw()
{
    TPresenter &p = PRESENTER;
    if (p.compose)
        p.compose->Release();
    if (p.back)
        p.back->Release();
    if (p.primary)
        p.primary->Release();
    if (p.clipper)
        p.clipper->Release();
    if (p.dd) {
        // The display mode and the exclusive level are given back only if we took them;
        // `exclusive` must therefore not be reset before this runs.
        if (p.exclusive) {
            p.dd->RestoreDisplayMode();
            p.dd->SetCooperativeLevel(WINDOW_Window, DDSCL_NORMAL);
        }
        p.dd->Release();
    }
    p.compose = p.back = p.primary = nullptr;
    p.clipper = nullptr;
    p.dd = nullptr;
    p.exclusive = false;
}

// A system-memory plain surface of 32-bit 0x00RRGGBB pixels.
static IDirectDrawSurface7 *PRESENTER_SystemSurface(std::uint32_t w, std::uint32_t h)
{
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    // The pixel format is stated rather than inherited from the screen, so rows can be copied to
    // and from GDI's 32-bit sections without conversion.
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.dwWidth = w;
    desc.dwHeight = h;
    desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = 32;
    desc.ddpfPixelFormat.dwRBitMask = 0x00FF0000;
    desc.ddpfPixelFormat.dwGBitMask = 0x0000FF00;
    desc.ddpfPixelFormat.dwBBitMask = 0x000000FF;
    IDirectDrawSurface7 *surface = nullptr;
    if (FAILED(PRESENTER.dd->CreateSurface(&desc, &surface, nullptr)))
        return nullptr;
    return surface;
}

// DirectDraw's surfaces for the set-up; false (everything released, the reason in `why`) when any is
// refused, so GDI takes over.
static bool PRESENTER_OpenDirectDraw(char *why, std::size_t whySize)
{
    TPresenter &p = PRESENTER;
    HRESULT r = DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&p.dd), IID_IDirectDraw7, nullptr);
    if (FAILED(r)) {
        std::snprintf(why, whySize, "DirectDrawCreateEx failed (0x%08lx)", static_cast<unsigned long>(r));
        p.dd = nullptr;
        return false;
    }
    // Exclusive use and the display mode are taken together or not at all. If the mode is refused,
    // the window goes back to the normal level and `exclusive` stays false, which PRESENTER_DoOpen
    // later reads as a sign to scale the picture instead.
    if (p.setup.mode == PRESENT_FullFlip
        && SUCCEEDED(p.dd->SetCooperativeLevel(WINDOW_Window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN))) {
        if (SUCCEEDED(p.dd->SetDisplayMode(p.setup.width, p.setup.height, 32, 0, 0)))
            p.exclusive = true;
        else
            p.dd->SetCooperativeLevel(WINDOW_Window, DDSCL_NORMAL);
    }
    if (!p.exclusive && FAILED(r = p.dd->SetCooperativeLevel(WINDOW_Window, DDSCL_NORMAL))) {
        std::snprintf(why, whySize, "SetCooperativeLevel failed (0x%08lx)", static_cast<unsigned long>(r));
        PRESENTER_ReleaseDirectDraw();
        return false;
    }
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (FAILED(r = p.dd->CreateSurface(&desc, &p.primary, nullptr))) {
        std::snprintf(why, whySize, "no primary surface (0x%08lx)", static_cast<unsigned long>(r));
        p.primary = nullptr;
        PRESENTER_ReleaseDirectDraw();
        return false;
    }
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    p.primary->GetPixelFormat(&format);
    // The composed picture is 32-bit with red in the high bits and blue in the low ones. A screen
    // laid out differently is refused here, and GDI, which converts by itself, shows the frames.
    if (format.dwRGBBitCount != 32 || format.dwRBitMask != 0x00FF0000 || format.dwBBitMask != 0x000000FF) {
        std::snprintf(why, whySize, "the screen is not 32-bit RGB (%lu bits)",
                      static_cast<unsigned long>(format.dwRGBBitCount));
        PRESENTER_ReleaseDirectDraw();
        return false;
    }
    // The primary surface is the whole screen, so in a shared desktop the clipper keeps our blits
    // off windows lying over ours. With exclusive use there is nothing to protect.
    if (!p.exclusive) {
        if (FAILED(r = p.dd->CreateClipper(0, &p.clipper, nullptr)) || FAILED(r = p.clipper->SetHWnd(0, WINDOW_Window))
            || FAILED(r = p.primary->SetClipper(p.clipper))) {
            std::snprintf(why, whySize, "no clipper (0x%08lx)", static_cast<unsigned long>(r));
            PRESENTER_ReleaseDirectDraw();
            return false;
        }
    }
    p.back = PRESENTER_SystemSurface(p.setup.surfaceWidth, p.setup.surfaceHeight);
    // Exactly the output's size, so the stretch happens once, into this surface, and the blit to
    // the screen copies pixel for pixel.
    p.compose = PRESENTER_SystemSurface(p.outWidth, p.outHeight);
    if (!p.back || !p.compose) {
        std::snprintf(why, whySize, "no system-memory surfaces");
        PRESENTER_ReleaseDirectDraw();
        return false;
    }
    return true;
}

static void PRESENTER_ReleaseAll()
{
    TPresenter &p = PRESENTER;
    // Both release steps skip what is already null, so this also serves before the first opening
    // and after a partial failure.
    PRESENTER_ReleaseDirectDraw();
    PRESENTER_FreeSection(&p.frameDc, &p.frameBitmap, &p.frameOld, &p.framePixels);
    PRESENTER_FreeSection(&p.composeDc, &p.composeBitmap, &p.composeOld, &p.composePixels);
    p.directDraw = false;
}

static bool PRESENTER_Create(char *error, int errorSize)
{
    TPresenter &p = PRESENTER;
    p.why[0] = 0;
    // GDI's sections are always made: the frame is converted into the first, and GDI shows the
    // output from the second when DirectDraw does not.
    if (!PRESENTER_MakeSection(p.setup.surfaceWidth, p.setup.surfaceHeight, &p.frameDc, &p.frameBitmap, &p.frameOld,
                               &p.framePixels)
        || !PRESENTER_MakeSection(p.outWidth, p.outHeight, &p.composeDc, &p.composeBitmap, &p.composeOld,
                                  &p.composePixels)) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "CreateDIBSection: error %lu", GetLastError());
        PRESENTER_ReleaseAll();
        return false;
    }
    // Not getting DirectDraw is no failure: the reason is kept for PRESENTER_Describe and the
    // function still returns true. Only missing sections make it fail.
    if (p.setup.choice == PRESENTER_Software)
        std::snprintf(p.why, sizeof p.why, "the software presenter was asked for");
    else
        p.directDraw = PRESENTER_OpenDirectDraw(p.why, sizeof p.why);
    p.lost = false;
    return true;
}

static int PRESENTER_DoOpen(const TPresentSetup &setup, char *error, int errorSize)
{
    error[0] = 0;
    if (!WINDOW_Window) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "no window");
        return 0;
    }
    // These are the depths PRESENTER_ConvertRow can read. Zero sizes are refused as well, because
    // the set-up's size is later a divisor and the surfaces need at least one pixel.
    const bool depthKnown = setup.depth == 15 || setup.depth == 16 || setup.depth == 24 || setup.depth == 32;
    if (!depthKnown || setup.surfaceWidth == 0 || setup.surfaceHeight == 0 || setup.width == 0 || setup.height == 0) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "bad set-up %ux%u, surface %ux%ux%i", setup.width,
                      setup.height, setup.surfaceWidth, setup.surfaceHeight, setup.depth);
        return 0;
    }
    // The old presenter goes while its state still says whether a display mode has to be restored;
    // the lines below overwrite that state.
    PRESENTER_ReleaseAll();
    PRESENTER.setup = setup;
    PRESENTER.exclusive = false;
    PRESENTER.open = false;
    std::uint32_t w = setup.width, h = setup.height;
    if (setup.mode == PRESENT_Windowed) {
        // Writing the style replaces all its bits, so WS_VISIBLE is read from the old style and
        // carried over; otherwise a window on show would lose it.
        SetWindowLongPtrA(WINDOW_Window, GWL_STYLE, WINDOW_StyleBits(WINDOW_Style) | (GetWindowLongPtrA(WINDOW_Window,
                                                                                     GWL_STYLE) & WS_VISIBLE));
        WINDOW_Place(0, 0, static_cast<int>(w), static_cast<int>(h));
    } else {
        // Full screen: a frameless window over the whole screen (the display mode changes for FullFlip
        // when DirectDraw gets exclusive use of it).
        SetWindowLongPtrA(WINDOW_Window, GWL_STYLE, WS_POPUP | (GetWindowLongPtrA(WINDOW_Window, GWL_STYLE) & WS_VISIBLE));
        // FullFlip keeps the set-up's size for now, since the display mode may be about to change
        // to it.
        if (setup.mode == PRESENT_FullScaled) {
            w = static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN));
            h = static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN));
        }
        // SWP_FRAMECHANGED makes Windows apply the style just written; without it the old frame
        // could stay in force.
        SetWindowPos(WINDOW_Window, HWND_TOP, 0, 0, static_cast<int>(w), static_cast<int>(h), SWP_FRAMECHANGED);
    }
    // Has to precede PRESENTER_Create, which takes the size of the output section and the
    // composition surface from here.
    PRESENTER_UpdateOutput(w, h);
    if (!PRESENTER_Create(error, errorSize))
        return 0;
    // Also reached when the software presenter was asked for or DirectDraw was refused, since
    // neither gives exclusive use.
    if (setup.mode == PRESENT_FullFlip && !PRESENTER.exclusive) {
        // No display mode of that size: the desktop's mode, the picture scaled into it.
        w = static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN));
        h = static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN));
        SetWindowPos(WINDOW_Window, HWND_TOP, 0, 0, static_cast<int>(w), static_cast<int>(h), SWP_FRAMECHANGED);
        // What the first attempt made has the set-up's size. It is all released and made again at
        // the screen's size, after PRESENTER_UpdateOutput has worked out the scaled picture and
        // its bars.
        PRESENTER_ReleaseAll();
        PRESENTER_UpdateOutput(w, h);
        if (!PRESENTER_Create(error, errorSize))
            return 0;
    }
    // Made once and kept when the set-up changes; PRESENTER_DoClose deletes it. The negative
    // height asks for characters 11 pixels high, not counting the internal leading.
    if (!PRESENTER.font)
        PRESENTER.font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
    // Set before the repaint below, which does nothing while the presenter is not open.
    PRESENTER.open = true;
    // Clear the output.
    std::memset(PRESENTER.composePixels, 0, std::size_t(w) * h * 4);
    PRESENTER_Repaint();
    return 1;
}

static void PRESENTER_DoClose()
{
    PRESENTER_ReleaseAll();
    if (PRESENTER.font)
        DeleteObject(PRESENTER.font);
    PRESENTER.font = nullptr;
    PRESENTER.open = false;
    PRESENTER_OutWidth.store(0, std::memory_order_release);
    PRESENTER_OutHeight.store(0, std::memory_order_release);
}

// Draws the overlay items on a DC of the output's size.
static void PRESENTER_DrawOverlays(HDC dc, const TFrame &frame)
{
    HGDIOBJ oldFont = PRESENTER.font ? SelectObject(dc, PRESENTER.font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < frame.itemCount; ++i) {
        const TOverlayItem &item = frame.items[i];
        // Overlay colours are 0xRRGGBB, while GDI stores red in the lowest byte, so the parts are
        // taken out and put together again: 0xFF8000 becomes RGB(255, 128, 0).
        const COLORREF colour = RGB((item.colour >> 16) & 255, (item.colour >> 8) & 255, item.colour & 255);
        RECT r{item.x0, item.y0, item.x1, item.y1};
        // The right and bottom edges are not part of the rectangle, so a fill from 10 to 20 covers
        // 10 pixels. Fills with no area are skipped.
        if (item.kind == OVERLAY_Frame || (item.kind == OVERLAY_Fill && r.right > r.left && r.bottom > r.top)) {
            HBRUSH brush = CreateSolidBrush(colour);
            if (item.kind == OVERLAY_Frame)
                FrameRect(dc, &r, brush);
            else
                FillRect(dc, &r, brush);
            DeleteObject(brush);
        } else if (item.kind == OVERLAY_Text && item.text && item.text[0]) {
            SetTextColor(dc, colour);
            TextOutA(dc, item.x0, item.y0, item.text, static_cast<int>(std::strlen(item.text)));
        }
    }
    // The font is shared by all frames and must not stay selected in a DC that is about to be
    // released.
    if (oldFont)
        SelectObject(dc, oldFont);
}

// The composed output to the screen: GDI's bitmap to the window, or DirectDraw's composition surface
// to the primary surface (at the window's client area on the screen).
static int PRESENTER_Flip()
{
    TPresenter &p = PRESENTER;
    if (!p.directDraw) {
        HDC dc = GetDC(WINDOW_Window);
        BitBlt(dc, 0, 0, static_cast<int>(p.outWidth), static_cast<int>(p.outHeight), p.composeDc, 0, 0, SRCCOPY);
        ReleaseDC(WINDOW_Window, dc);
        // GDI may hold drawing calls back in a batch; this sends the blit out now rather than with
        // some later call.
        GdiFlush();
        return PRESENT_Ok;
    }
    RECT target{0, 0, static_cast<LONG>(p.outWidth), static_cast<LONG>(p.outHeight)};
    // Coordinates on the primary surface are screen coordinates. With the client corner at (100,
    // 50), an output of 640 x 480 goes to (100, 50, 740, 530); in exclusive mode the window starts
    // at the screen's corner and needs no shift.
    if (!p.exclusive) {
        POINT origin{0, 0};
        ClientToScreen(WINDOW_Window, &origin);
        OffsetRect(&target, origin.x, origin.y);
    }
    HRESULT r = p.primary->Blt(&target, p.compose, nullptr, DDBLT_WAIT, nullptr);
    if (r == DDERR_SURFACELOST) {
        p.lost = true;
        return PRESENT_Lost;
    }
    return SUCCEEDED(r) ? PRESENT_Ok : PRESENT_Failed;
}

static void PRESENTER_Repaint()
{
    // Shows the last composed output again without counting a frame, so repaints do not move the
    // test hooks on.
    if (PRESENTER.open && !PRESENTER.lost)
        PRESENTER_Flip();
}

static void PRESENTER_Screenshot()
{
    TPresenter &p = PRESENTER;
    if (!WINDOW_SavePng(PRESENTER_ShotPath, p.composePixels, static_cast<int>(p.outWidth),
                        static_cast<int>(p.outHeight), static_cast<int>(p.outWidth)))
        std::fprintf(stderr, "Screenshot: cannot write %s\n", PRESENTER_ShotPath);
}

static int PRESENTER_DoShow(const TFrame &frame)
{
    TPresenter &p = PRESENTER;
    if (!p.open)
        return PRESENT_Failed;
    // Nothing is drawn or counted until PRESENTER_Restore has succeeded.
    if (p.lost)
        return PRESENT_Lost;
    const std::uint32_t fw = p.setup.surfaceWidth, fh = p.setup.surfaceHeight;
    const auto *source = static_cast<const std::uint8_t *>(frame.pixels);
    // The frame, as 32-bit pixels, in GDI's frame section; stretched into the output (black bars
    // around the picture when it keeps its shape).
    for (std::uint32_t y = 0; y < fh; y++)
        PRESENTER_ConvertRow(source + std::ptrdiff_t(y) * frame.pitchBytes, p.framePixels + std::size_t(y) * fw, fw,
                             p.setup.depth);
    const RECT &pic = p.picture;
    if (pic.left > 0 || pic.top > 0)
        std::memset(p.composePixels, 0, std::size_t(p.outWidth) * p.outHeight * 4);
    if (p.directDraw) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        HRESULT r = p.back->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
        if (r == DDERR_SURFACELOST) {
            p.lost = true;
            return PRESENT_Lost;
        }
        if (FAILED(r))
            return PRESENT_Failed;
        // Copied row by row because the surface's pitch may be larger than the fw * 4 bytes a row
        // holds.
        for (std::uint32_t y = 0; y < fh; y++)
            std::memcpy(static_cast<std::uint8_t *>(desc.lpSurface) + std::ptrdiff_t(y) * desc.lPitch,
                        p.framePixels + std::size_t(y) * fw, fw * 4);
        p.back->Unlock(nullptr);
        RECT to = pic;
        if (FAILED(p.compose->Blt(&to, p.back, nullptr, DDBLT_WAIT, nullptr)))
            return PRESENT_Failed;
        HDC dc = nullptr;
        // A surface is locked while its DC is out, so the DC is given back before the next lock or
        // blit. If no DC can be had, the frame is shown without its overlays.
        if (frame.itemCount > 0 && SUCCEEDED(p.compose->GetDC(&dc))) {
            PRESENTER_DrawOverlays(dc, frame);
            p.compose->ReleaseDC(dc);
        }
        // Screenshots read GDI's copy of the output.
        if (PRESENTER_ShotPath && p.shown + 1 == PRESENTER_ShotFrame) {
            // The counter has not been raised for this frame yet, hence the + 1 in the test above;
            // the copy is then ready when the raised counter triggers the screenshot below.
            DDSURFACEDESC2 read{};
            read.dwSize = sizeof read;
            if (SUCCEEDED(p.compose->Lock(nullptr, &read, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) {
                for (std::uint32_t y = 0; y < p.outHeight; y++)
                    std::memcpy(p.composePixels + std::size_t(y) * p.outWidth,
                                static_cast<std::uint8_t *>(read.lpSurface) + std::ptrdiff_t(y) * read.lPitch,
                                p.outWidth * 4);
                p.compose->Unlock(nullptr);
            }
        }
    } else {
        // Stretches by repeating or dropping pixels, without blending. It is a setting of the DC,
        // which is made anew with each set-up, so it is set for each frame.
        SetStretchBltMode(p.composeDc, COLORONCOLOR);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = static_cast<LONG>(fw);
        info.bmiHeader.biHeight = -static_cast<LONG>(fh);
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        StretchDIBits(p.composeDc, pic.left, pic.top, pic.right - pic.left, pic.bottom - pic.top, 0, 0,
                      static_cast<int>(fw), static_cast<int>(fh), p.framePixels, &info, DIB_RGB_COLORS, SRCCOPY);
        PRESENTER_DrawOverlays(p.composeDc, frame);
        // The screenshot reads the section's memory directly, so GDI must have finished its
        // pending drawing first.
        GdiFlush();
    }
    // Counted before the flip, so a frame whose flip fails counts too.
    ++p.shown;
    if (PRESENTER_ShotPath && p.shown == PRESENTER_ShotFrame)
        PRESENTER_Screenshot();
    const int result = PRESENTER_Flip();
    if (PRESENTER_EscapeAfter >= 0 && p.shown == PRESENTER_EscapeAfter) {
        // Posted rather than dispatched, so the key takes the same way as a real one and arrives
        // after this request has returned.
        PostMessageA(WINDOW_Window, WM_KEYDOWN, VK_ESCAPE, 1);
        // The low 1 is the repeat count; bits 30 and 31 say that the key was down before and is
        // now being released, as in a real key-up.
        PostMessageA(WINDOW_Window, WM_KEYUP, VK_ESCAPE, 1 | (3u << 30));
    }
    return result;
}

static int PRESENTER_DoRestore()
{
    TPresenter &p = PRESENTER;
    if (!p.open)
        return 0;
    // Restoring gives the surfaces their memory back but not their contents, so the picture
    // returns with the next frame.
    if (p.directDraw && p.dd && SUCCEEDED(p.dd->RestoreAllSurfaces())) {
        p.lost = false;
        return 1;
    }
    // With GDI, or when DirectDraw cannot restore, everything is made again for the same set-up
    // and output size. This may also end in GDI if DirectDraw now refuses.
    PRESENTER_ReleaseAll();
    char error[256];
    if (!PRESENTER_Create(error, sizeof error)) {
        std::fprintf(stderr, "Restoring the presenter: %s\n", error);
        // From here PRESENTER_DoShow returns PRESENT_Failed instead of PRESENT_Lost, until the
        // presenter is opened again.
        p.open = false;
        return 0;
    }
    return 1;
}

// The 32 x 32 icon: a 32-bit colour bitmap and an all-zero mask (opaque).
static void WINDOW_DoSetIcon(const std::uint32_t *pixels)
{
    if (!WINDOW_Window || !pixels)
        return;
    HDC dc = nullptr;
    HBITMAP colour = nullptr;
    HGDIOBJ old = nullptr;
    std::uint32_t *bits = nullptr;
    if (!PRESENTER_MakeSection(32, 32, &dc, &colour, &old, &bits))
        return;
    // Forces full alpha, so 0x00123456 becomes 0xFF123456; the caller's own top byte plays no
    // part.
    for (int i = 0; i < 32 * 32; i++)
        bits[i] = pixels[i] | 0xFF000000u;
    // Taken apart by hand because PRESENTER_FreeSection would delete the bitmap too, and the icon
    // is still to be made from it.
    SelectObject(dc, old);
    DeleteDC(dc);
    static const std::uint8_t zeros[32 * 32 / 8] = {};
    HBITMAP mask = CreateBitmap(32, 32, 1, 1, zeros);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect makes its own copies of both bitmaps, so ours can go whether or not it
    // succeeded.
    DeleteObject(colour);
    DeleteObject(mask);
    if (!icon)
        return;
    SendMessageA(WINDOW_Window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageA(WINDOW_Window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    // The old icon is destroyed only now that the window has been given the new one for both
    // sizes.
    if (WINDOW_Icon)
        DestroyIcon(WINDOW_Icon);
    WINDOW_Icon = icon;
}

static int WINDOW_Execute(TRequest &r)
{
    switch (r.kind) {
    case REQ_SetTitle:
        if (WINDOW_Window)
            SetWindowTextA(WINDOW_Window, static_cast<const char *>(r.in));
        return 0;
    case REQ_GetTitle:
        if (WINDOW_Window)
            GetWindowTextA(WINDOW_Window, static_cast<char *>(r.out), r.outSize);
        return 0;
    case REQ_SetIcon:
        WINDOW_DoSetIcon(static_cast<const std::uint32_t *>(r.in));
        return 0;
    case REQ_Box:
        // Zero means the box could not be shown; the text then goes to stderr so that it is not
        // lost.
        if (!MessageBoxA(static_cast<HWND>(r.out), static_cast<const char *>(r.in), r.caption,
                         MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND)) {
            std::fprintf(stderr, "[%s] %s\n", r.caption, static_cast<const char *>(r.in));
            std::fflush(stderr);
        }
        return 1;
    case REQ_Open:
        return PRESENTER_DoOpen(*static_cast<const TPresentSetup *>(r.in), static_cast<char *>(r.out), r.outSize);
    case REQ_Close:
        PRESENTER_DoClose();
        return 0;
    case REQ_Show:
        return PRESENTER_DoShow(*static_cast<const TFrame *>(r.in));
    case REQ_Restore:
        return PRESENTER_DoRestore();
    }
    // Reached only for a kind the switch does not know. Callers treat a negative result as a
    // request that did not run.
    return -1;
}

// ---- PNG ---------------------------------------------------------------------------------------
bool WINDOW_SavePng(const char *path, const std::uint32_t *pixels, int width, int height, int pitchPixels)
{
    return PNGWRITE_Save(path, pixels, width, height, pitchPixels);
}
