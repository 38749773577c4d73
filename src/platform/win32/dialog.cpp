// Dialog windows on Win32: framed, borderless or region-shaped windows (SetWindowRgn from the shape
// mask) showing the canvas the toolkit painted through SetDIBitsToDevice, window messages translated
// to the toolkit's neutral events, the dialog font through GDI ("MS Sans Serif" 8 point), BMP pictures
// through LoadImage and error boxes through MessageBoxA; plus the program facts the libraries ask for
// (their own folder, the program's switches). Dialogs made from templates are dialog_template.cpp;
// their keys go through the dialog manager (IsDialogMessage) in the same message loop.
#include "platform/dialog.h"
#include "platform/win32/dialog_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

// Runs dialog windows on Win32 and hides the message loop behind a queue of neutral events. The
// window procedure finds the TDlgwin of a handle in DLGWIN_Windows and pushes what happened onto
// DLGWIN_Queue; polling or waiting pumps the calling thread's messages until that queue has
// something to hand out. Pictures flow the other way: text is blended into the caller's pixel
// buffer, DLGWIN_Present copies that buffer into the window's canvas, and later repaints are
// served from the canvas. DLGWIN_Begin must succeed before a window is created, since it registers
// the class, and windows should be destroyed before the last DLGWIN_End unregisters it.
struct TDlgwinFont {
    // Owned here together with the DC; it stays selected in the DC until DLGWIN_CloseFont.
    HFONT font;
    HDC dc;          // a memory DC with the font selected, for measuring
    // Full cell height from the text metrics, so it can be larger than the 11 pixels asked for in
    // DLGWIN_OpenFont.
    int height;
};

static const char DLGWIN_ClassName[] = "OmbrineDialogWin32";
// Owning list of live windows. DLGWIN_Create adds an entry once the handle exists, and
// DLGWIN_Destroy removes it before the handle dies, so a handle missing here gets default handling
// in DLGWIN_Proc.
std::vector<TDlgwin *> DLGWIN_Windows;
// First in, first out. Events carry plain TDlgwin pointers, which is why DLGWIN_Destroy has to
// walk this queue.
static std::deque<TDlgwinEvent> DLGWIN_Queue;
// Number of successful DLGWIN_Begin calls not yet matched by DLGWIN_End; the class is registered
// going from 0 to 1 and unregistered going from 1 to 0.
static int DLGWIN_Sessions = 0;
static TDlgwin *DLGWIN_ButtonWindow = nullptr;   // where the last button went down (for the capture)

// Asks for the module that contains this very function, so the result is the DLL when the code is
// linked into one, and not the program. The reference count is left unchanged, so there is nothing
// to free.
HMODULE DLGWIN_Module()
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&DLGWIN_Module), &module);
    return module;
}

TDlgwin *DLGWIN_Find(HWND hwnd)
{
    for (TDlgwin *w : DLGWIN_Windows)
        if (w->hwnd == hwnd)
            return w;
    return nullptr;
}

// Shared by WM_PAINT and DLGWIN_Present. Until the first present the canvas is empty and nothing
// is drawn.
static void DLGWIN_Paint(TDlgwin *w, HDC dc)
{
    if (w->canvas.empty())
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w->width;
    // A negative height means the first row in memory is the top one, which is how the canvas is
    // stored.
    info.bmiHeader.biHeight = -w->height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(w->width), static_cast<DWORD>(w->height), 0, 0, 0,
                      static_cast<UINT>(w->height), w->canvas.data(), &info, DIB_RGB_COLORS);
}

// Digits keep their character code and letters become lower case, so 'A' (65) gives 97 whether or
// not Shift is down; Shift travels separately in the event's mods. Keys not listed give 0, and
// their key event is still queued.
static int DLGWIN_KeyCode(WPARAM vk, LPARAM lparam)
{
    if (vk >= '0' && vk <= '9')
        return static_cast<int>(vk);
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<int>(vk - 'A' + 'a');
    switch (vk) {
    case VK_TAB: return DLGWIN_KeyTab;
    // Bit 24 of lparam marks an extended key, which tells the Enter of the number pad from the
    // main one.
    case VK_RETURN: return (lparam & (1 << 24)) ? DLGWIN_KeyPadEnter : DLGWIN_KeyReturn;
    case VK_ESCAPE: return DLGWIN_KeyEscape;
    case VK_SPACE: return DLGWIN_KeySpace;
    case VK_BACK: return 8;
    case VK_UP: return DLGWIN_KeyUp;
    case VK_DOWN: return DLGWIN_KeyDown;
    case VK_LEFT: return DLGWIN_KeyLeft;
    case VK_RIGHT: return DLGWIN_KeyRight;
    case VK_PRIOR: return DLGWIN_KeyPageUp;
    case VK_NEXT: return DLGWIN_KeyPageDown;
    case VK_HOME: return DLGWIN_KeyHome;
    case VK_END: return DLGWIN_KeyEnd;
    case VK_F4: return DLGWIN_KeyF4;
    default: return 0;
    }
}

// Queues an event that has only a kind and a window; the other fields stay zero.
void DLGWIN_Push(TDlgwin *w, int kind)
{
    TDlgwinEvent e{};
    e.kind = kind;
    e.window = w;
    DLGWIN_Queue.push_back(e);
}

static LRESULT CALLBACK DLGWIN_Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    TDlgwin *w = DLGWIN_Find(hwnd);
    // Messages sent while CreateWindowExA is still running, or from DestroyWindow, arrive when the
    // window is not in the list, and take the default path without making events.
    if (!w)
        return DefWindowProcA(hwnd, message, wparam, lparam);
    TDlgwinEvent e{};
    e.window = w;
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint also marks the area as valid. Without the BeginPaint and EndPaint pair
        // Windows would keep sending WM_PAINT, even when the canvas is empty.
        HDC dc = BeginPaint(hwnd, &paint);
        DLGWIN_Paint(w, dc);
        EndPaint(hwnd, &paint);
        DLGWIN_Push(w, DLGWIN_EventExposed);
        return 0;
    }
    case WM_ERASEBKGND:
        // Claims the background is erased, so no blank flash comes before the canvas is drawn over
        // it.
        return 1;
    case WM_CLOSE:
        // Only reports the wish to close. DefWindowProcA would destroy the window here and leave
        // its TDlgwin with a dead handle; whoever takes the event decides about DLGWIN_Destroy.
        DLGWIN_Push(w, DLGWIN_EventClose);
        return 0;
    case WM_KILLFOCUS:
        DLGWIN_Push(w, DLGWIN_EventFocusLost);
        return 0;
    case WM_KEYDOWN:
    // System keys do not reach DefWindowProcA, so Alt+F4 arrives as the F4 key with DLGWIN_ModAlt
    // and does not turn into WM_CLOSE.
    case WM_SYSKEYDOWN:
        e.kind = DLGWIN_EventKeyDown;
        e.key = DLGWIN_KeyCode(wparam, lparam);
        e.mods = ((GetKeyState(VK_SHIFT) & 0x8000) ? DLGWIN_ModShift : 0u) |
                 ((message == WM_SYSKEYDOWN || (GetKeyState(VK_MENU) & 0x8000)) ? DLGWIN_ModAlt : 0u);
        DLGWIN_Queue.push_back(e);
        return 0;
    case WM_SYSCHAR:
    case WM_CHAR:
        // The key was already reported by its key-down message. Swallowing the character keeps the
        // default handler from beeping at Alt combinations.
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
        e.kind = message == WM_LBUTTONDOWN ? DLGWIN_EventButtonDown
                 : message == WM_LBUTTONUP ? DLGWIN_EventButtonUp : DLGWIN_EventMotion;
        // The casts to short keep the sign: with the mouse captured, a pointer one pixel left of
        // the window gives 0xFFFF, which must read as -1 and not 65535.
        e.x = static_cast<short>(LOWORD(lparam));
        e.y = static_cast<short>(HIWORD(lparam));
        if (message == WM_LBUTTONDOWN)
            DLGWIN_ButtonWindow = w;
        DLGWIN_Queue.push_back(e);
        return 0;
    case WM_MOUSEWHEEL:
        e.kind = DLGWIN_EventWheel;
        // Counts notches of WHEEL_DELTA (120): 240 gives 2, and a backward turn of -120 gives -1.
        e.wheel = GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA;
        DLGWIN_Queue.push_back(e);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

// ---- session ------------------------------------------------------------------------------------

bool DLGWIN_Begin(char *error, int errorSize)
{
    if (DLGWIN_Sessions == 0) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DLGWIN_Proc;
        wc.hInstance = DLGWIN_Module();
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.lpszClassName = DLGWIN_ClassName;
        // A class of this name left registered by the same module is accepted and used.
        if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            std::snprintf(error, static_cast<std::size_t>(errorSize), "RegisterClass: error %lu", GetLastError());
            return false;
        }
    }
    DLGWIN_Sessions++;
    return true;
}

void DLGWIN_End()
{
    // A surplus call is ignored, so the count cannot go below zero.
    if (DLGWIN_Sessions <= 0)
        return;
    if (--DLGWIN_Sessions == 0) {
        DLGWIN_Queue.clear();
        UnregisterClassA(DLGWIN_ClassName, DLGWIN_Module());
    }
}

// ---- windows ------------------------------------------------------------------------------------

// The window icon: black is transparent (set in the mask).
static void DLGWIN_SetIcon(HWND hwnd, const TDlgwinSetup &s)
{
    if (!s.icon || s.iconWidth <= 0 || s.iconHeight <= 0)
        return;
    // Rows of a one-bit bitmap are padded to whole 16-bit words: a width of 16 takes 2 bytes, a
    // width of 17 takes 4.
    const int w = s.iconWidth, h = s.iconHeight, rowBytes = ((w + 15) / 16) * 2;
    std::vector<std::uint8_t> maskBits(static_cast<std::size_t>(rowBytes) * h, 0);
    std::vector<std::uint32_t> colour(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const std::uint32_t p = s.icon[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF;
            // Visible pixels get full alpha. Transparent ones must be 0 in the colour bitmap as
            // well as set in the mask, or they would be combined with the screen behind.
            colour[static_cast<std::size_t>(y) * w + x] = p ? (p | 0xFF000000u) : 0;
            // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1 of the
            // row.
            if (!p)
                maskBits[static_cast<std::size_t>(y) * rowBytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    HBITMAP mask = CreateBitmap(w, h, 1, 1, maskBits.data());
    HBITMAP bitmap = CreateBitmap(w, h, 1, 32, colour.data());
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = bitmap;
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect makes its own copies, so both bitmaps can go whether or not it succeeded.
    DeleteObject(mask);
    DeleteObject(bitmap);
    if (icon) {
        SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
}

// Turns a mask of one byte per pixel, width times height without padding, into a region with one
// rectangle for each horizontal run of nonzero bytes. A row 0 1 1 0 1 gives the runs 1 to 3 and 4
// to 5, right edge excluded. The caller owns the returned region.
HRGN DLGWIN_RegionFromMask(const std::uint8_t *mask, int width, int height)
{
    std::vector<RECT> runs;
    for (int y = 0; y < height; y++) {
        const std::uint8_t *row = mask + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width;) {
            if (!row[x]) {
                x++;
                continue;
            }
            int end = x;
            while (end < width && row[end])
                end++;
            runs.push_back(RECT{x, y, end, y + 1});
            x = end;
        }
    }
    // ExtCreateRegion wants the header and the rectangles in one block, in that order. Building
    // the region in one call avoids combining thousands of small regions.
    std::vector<std::uint8_t> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    auto *header = reinterpret_cast<RGNDATAHEADER *>(data.data());
    header->dwSize = sizeof(RGNDATAHEADER);
    header->iType = RDH_RECTANGLES;
    header->nCount = static_cast<DWORD>(runs.size());
    header->nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
    header->rcBound = RECT{0, 0, width, height};
    if (!runs.empty())
        std::memcpy(data.data() + sizeof(RGNDATAHEADER), runs.data(), runs.size() * sizeof(RECT));
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA *>(data.data()));
}

TDlgwin *DLGWIN_Create(const TDlgwinSetup &s, char *error, int errorSize)
{
    if (s.width <= 0 || s.height <= 0) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "window size %i x %i", s.width, s.height);
        return nullptr;
    }
    const DWORD style = s.framed ? (WS_POPUP | WS_CAPTION | WS_SYSMENU) : WS_POPUP;
    RECT frame{0, 0, s.width, s.height};
    // Grows the wanted client size by caption and borders, so that the canvas fills the client
    // area exactly.
    AdjustWindowRect(&frame, style, FALSE);
    const int fw = frame.right - frame.left, fh = frame.bottom - frame.top;
    // Centred on the screen, or over the owner.
    int x = (GetSystemMetrics(SM_CXSCREEN) - fw) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - fh) / 2;
    // Only framed windows take an owner; a borderless one is centred on the screen even when the
    // setup names an owner.
    HWND owner = s.framed && s.owner ? s.owner->hwnd : nullptr;
    if (owner) {
        RECT o;
        GetWindowRect(owner, &o);
        // An owner from 100 to 700 and a window 400 wide give x = 100 + (600 - 400) / 2 = 200.
        x = o.left + (o.right - o.left - fw) / 2;
        y = o.top + (o.bottom - o.top - fh) / 2;
    }
    HWND hwnd = CreateWindowExA(s.framed ? WS_EX_DLGMODALFRAME : 0, DLGWIN_ClassName, s.title ? s.title : "", style,
                                x, y, fw, fh, owner, nullptr, DLGWIN_Module(), nullptr);
    if (!hwnd) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "CreateWindowEx: error %lu", GetLastError());
        return nullptr;
    }
    TDlgwin *w = new TDlgwin{};
    w->hwnd = hwnd;
    w->owner = owner;
    w->width = s.width;
    w->height = s.height;
    // Must come before the window is shown, because DLGWIN_Proc needs the entry to turn the first
    // paint and focus messages into events.
    DLGWIN_Windows.push_back(w);
    // Region coordinates start at the window's outer corner. Without a frame that is also the
    // canvas corner, so mask and picture line up.
    if (!s.framed && s.shape) {
        HRGN region = DLGWIN_RegionFromMask(s.shape, s.width, s.height);
        // The window owns the region from here on; a refused region leaves a plain borderless window.
        if (region && !SetWindowRgn(hwnd, region, FALSE))
            DeleteObject(region);
    }
    DLGWIN_SetIcon(hwnd, s);
    if (owner)
        EnableWindow(owner, FALSE);
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    // Forces the first WM_PAINT now. The canvas is still empty, so its effect is a queued
    // DLGWIN_EventExposed, on which the caller can present.
    UpdateWindow(hwnd);
    return w;
}

void DLGWIN_Destroy(TDlgwin *window)
{
    if (!window)
        return;
    if (window->owner) {
        // The owner is enabled before this window disappears; a disabled owner cannot be
        // activated, and Windows would bring some other window to the front.
        EnableWindow(window->owner, TRUE);
        SetForegroundWindow(window->owner);
    }
    if (DLGWIN_ButtonWindow == window)
        DLGWIN_ButtonWindow = nullptr;
    if (window->fromTemplate)
        DLGWIN_ReleaseTemplate(window);
    // Off the list before DestroyWindow, so the messages it sends, such as the loss of focus,
    // queue no new events for a pointer about to be deleted.
    DLGWIN_Windows.erase(std::remove(DLGWIN_Windows.begin(), DLGWIN_Windows.end(), window), DLGWIN_Windows.end());
    DestroyWindow(window->hwnd);
    // Events still queued for it name no window now.
    for (TDlgwinEvent &e : DLGWIN_Queue)
        if (e.window == window) {
            e.window = nullptr;
            e.foreign = true;
        }
    delete window;
}

// Gives the outer corner, frame included, in screen coordinates, the same measure
// DLGWIN_SetPosition takes. Without a window the result is 0, 0.
void DLGWIN_GetPosition(TDlgwin *window, int *x, int *y)
{
    *x = *y = 0;
    if (!window)
        return;
    RECT r;
    GetWindowRect(window->hwnd, &r);
    *x = r.left;
    *y = r.top;
}

void DLGWIN_SetPosition(TDlgwin *window, int x, int y)
{
    if (window)
        SetWindowPos(window->hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The call names no window, so capture goes to the one where the left button last went down;
// before any press, or once that window is destroyed, switching it on does nothing.
void DLGWIN_CaptureMouse(bool on)
{
    if (on && DLGWIN_ButtonWindow)
        SetCapture(DLGWIN_ButtonWindow->hwnd);
    else if (!on)
        ReleaseCapture();
}

// The pitch counts pixels, not bytes. The picture is copied, so the caller may change or free its
// buffer afterwards.
void DLGWIN_Present(TDlgwin *window, const std::uint32_t *pixels, int width, int height, int pitch)
{
    if (!window || !pixels)
        return;
    const int w = std::min(width, window->width), h = std::min(height, window->height);
    // Resets the whole canvas to black first: a 300 x 200 picture in a 320 x 240 window leaves 20
    // columns on the right and 40 rows below black. Larger pictures are cut off.
    window->canvas.assign(static_cast<std::size_t>(window->width) * window->height, 0);
    for (int y = 0; y < h; y++)
        std::memcpy(&window->canvas[static_cast<std::size_t>(y) * window->width],
                    pixels + static_cast<std::size_t>(y) * pitch, static_cast<std::size_t>(w) * 4);
    // Draws at once rather than invalidating the window, which would raise WM_PAINT and queue
    // another exposed event for each present.
    HDC dc = GetDC(window->hwnd);
    DLGWIN_Paint(window, dc);
    ReleaseDC(window->hwnd, dc);
}

// ---- events -------------------------------------------------------------------------------------

// Dispatches waiting messages until one becomes an event; false when the queue stays empty.
static bool DLGWIN_Take(TDlgwinEvent &event)
{
    MSG msg;
    // Stops pumping as soon as one event is queued, so later messages wait in Windows' queue.
    // PeekMessageA sees only the calling thread's messages, so this must run on the thread that
    // created the windows.
    while (DLGWIN_Queue.empty() && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            TDlgwinEvent e{};
            e.kind = DLGWIN_EventQuit;
            DLGWIN_Queue.push_back(e);
            break;
        }
        // Keys of a dialog made from a template (Tab, arrows, Enter, Escape) go to its dialog manager;
        // the event that follows lets the modal loop see what its handlers did.
        HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        TDlgwin *dialog = root ? DLGWIN_Find(root) : nullptr;
        if (dialog && dialog->fromTemplate && IsDialogMessageA(root, &msg)) {
            if (DLGWIN_Queue.empty())
                DLGWIN_Push(dialog, DLGWIN_EventNone);
            // IsDialogMessageA has already dispatched the message; going on to DispatchMessageA
            // would deliver it twice.
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (DLGWIN_Queue.empty() && msg.hwnd && !DLGWIN_Find(msg.hwnd)) {
            // A message for a window that is no dialog's: an event the dialogs leave alone.
            TDlgwinEvent e{};
            e.foreign = true;
            DLGWIN_Queue.push_back(e);
        }
    }
    if (DLGWIN_Queue.empty())
        return false;
    event = DLGWIN_Queue.front();
    DLGWIN_Queue.pop_front();
    return true;
}

bool DLGWIN_PollEvent(TDlgwinEvent &event)
{
    return DLGWIN_Take(event);
}

// A negative timeout waits without limit, and 0 checks once and returns.
bool DLGWIN_WaitEvent(TDlgwinEvent &event, int timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (DLGWIN_Take(event))
            return true;
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        const DWORD spent = GetTickCount() - start;
        if (timeoutMs >= 0 && spent >= static_cast<DWORD>(timeoutMs))
            return false;
        // Sleeps until new input arrives. DLGWIN_Take has just emptied the thread's message queue,
        // so nothing already waiting is slept over. What remains of the timeout is above zero
        // thanks to the check before.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs < 0 ? INFINITE : timeoutMs - spent, QS_ALLINPUT);
    }
}

// ---- font ---------------------------------------------------------------------------------------

static std::wstring DLGWIN_Wide(const char *text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
    // The count for a length of -1 includes the closing zero, which is dropped here. When the
    // conversion fails, the one-character string shrinks to an empty one.
    wide.resize(wide.size() - 1);
    return wide;
}

TDlgwinFont *DLGWIN_OpenFont()
{
    // 8 points at 96 dpi: 11 pixels of character height.
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
    HDC dc = font ? CreateCompatibleDC(nullptr) : nullptr;
    if (!dc) {
        if (font)
            DeleteObject(font);
        std::fprintf(stderr, "Ombrine dialog: no font (MS Sans Serif); the window shows no texts\n");
        return nullptr;
    }
    SelectObject(dc, font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    return new TDlgwinFont{font, dc, static_cast<int>(metrics.tmHeight)};
}

void DLGWIN_CloseFont(TDlgwinFont *font)
{
    if (!font)
        return;
    // The DC goes first, because a font still selected in a DC cannot be deleted.
    DeleteDC(font->dc);
    DeleteObject(font->font);
    delete font;
}

int DLGWIN_FontHeight(TDlgwinFont *font)
{
    return font ? font->height : 0;
}

// Uses the same conversion and the same DC as DLGWIN_DrawText, so measured and drawn widths agree.
// Missing or empty text is 0 wide.
int DLGWIN_TextWidth(TDlgwinFont *font, const char *text)
{
    if (!font || !text || !text[0])
        return 0;
    const std::wstring wide = DLGWIN_Wide(text);
    SIZE size{};
    if (!GetTextExtentPoint32W(font->dc, wide.c_str(), static_cast<int>(wide.size()), &size))
        return 0;
    return size.cx;
}

// Blends text into a 32-bit buffer with its top left corner at x, y. The pitch counts pixels, and
// a null clip means the whole buffer; parts outside buffer or clip are skipped, so x and y may be
// negative.
void DLGWIN_DrawText(TDlgwinFont *font, const char *text, std::uint32_t colour, int x, int y, std::uint32_t *pixels,
                     int width, int height, int pitch, const TDlgwinRect *clip)
{
    if (!font || !text || !text[0])
        return;
    const std::wstring wide = DLGWIN_Wide(text);
    SIZE size{};
    GetTextExtentPoint32W(font->dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    if (size.cx <= 0 || size.cy <= 0)
        return;
    // White on black in a section of the text's size; its grey is the coverage to blend with.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP section = CreateDIBSection(font->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section)
        return;
    HGDIOBJ old = SelectObject(font->dc, section);
    std::memset(bits, 0, static_cast<std::size_t>(size.cx) * size.cy * 4);
    SetBkMode(font->dc, TRANSPARENT);
    SetTextColor(font->dc, RGB(255, 255, 255));
    TextOutW(font->dc, 0, 0, wide.c_str(), static_cast<int>(wide.size()));
    // GDI may batch drawing calls; the bits must not be read before TextOutW has really been
    // carried out.
    GdiFlush();
    int cx0 = 0, cy0 = 0, cx1 = width, cy1 = height;
    if (clip) {
        cx0 = std::max(cx0, clip->x);
        cy0 = std::max(cy0, clip->y);
        // With a width of 25, a clip at x = 10 and 20 wide covers columns 10 to 24: the smaller of
        // 25 and 30 is the excluded end.
        cx1 = std::min(cx1, clip->x + clip->w);
        cy1 = std::min(cy1, clip->y + clip->h);
    }
    const auto *coverage = static_cast<const std::uint32_t *>(bits);
    const std::uint32_t cr = (colour >> 16) & 255, cg = (colour >> 8) & 255, cb = colour & 255;
    for (int ty = 0; ty < size.cy; ty++) {
        const int py = y + ty;
        if (py < cy0 || py >= cy1)
            continue;
        for (int tx = 0; tx < size.cx; tx++) {
            const int px = x + tx;
            const std::uint32_t a = coverage[static_cast<std::size_t>(ty) * size.cx + tx] & 255;
            if (px < cx0 || px >= cx1 || a == 0)
                continue;
            std::uint32_t &d = pixels[static_cast<std::size_t>(py) * pitch + px];
            const std::uint32_t dr = (d >> 16) & 255, dg = (d >> 8) & 255, db = d & 255;
            // Weighted mean per channel: coverage 255 gives the text colour exactly, and coverage
            // 128 of 255 over 0 gives 128. The top byte of the target is kept.
            d = (d & 0xFF000000u) | (((cr * a + dr * (255 - a)) / 255) << 16) | (((cg * a + dg * (255 - a)) / 255) << 8)
                | ((cb * a + db * (255 - a)) / 255);
        }
    }
    // The section must leave the DC before it can be deleted, and the DC is used again for the
    // next text.
    SelectObject(font->dc, old);
    DeleteObject(section);
}

// ---- pictures and boxes -------------------------------------------------------------------------

int DLGWIN_LoadBmp(const char *path, std::vector<std::uint32_t> &pixels, int *width, int *height, char *error,
                   int errorSize)
{
    *width = *height = 0;
    pixels.clear();
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return DLGWIN_ArtMissing;
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0,
                                                     LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    BITMAP facts{};
    if (!bitmap || !GetObjectA(bitmap, sizeof facts, &facts) || facts.bmWidth <= 0 || facts.bmHeight <= 0) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "not a BMP picture Windows can read (error %lu)",
                      GetLastError());
        if (bitmap)
            DeleteObject(bitmap);
        return DLGWIN_ArtUnreadable;
    }
    const int w = facts.bmWidth, h = facts.bmHeight < 0 ? -facts.bmHeight : facts.bmHeight;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // Asks for top-down rows in 32 bits whatever the file holds; GetDIBits converts depth, palette
    // and row order.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    pixels.resize(static_cast<std::size_t>(w) * h);
    HDC dc = CreateCompatibleDC(nullptr);
    const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(h), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    DeleteObject(bitmap);
    if (rows != h) {
        pixels.clear();
        std::snprintf(error, static_cast<std::size_t>(errorSize), "the picture's rows cannot be read");
        return DLGWIN_ArtUnreadable;
    }
    // The fourth byte of such a pixel carries no colour, so it is set to full alpha here.
    for (std::uint32_t &p : pixels)
        p |= 0xFF000000u;
    *width = w;
    *height = h;
    return DLGWIN_ArtLoaded;
}

// Blocks until the user answers. The box runs its own message loop, so events of open dialogs can
// gather in the queue meanwhile.
void DLGWIN_ErrorBox(const char *caption, const char *text)
{
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// ---- the program --------------------------------------------------------------------------------

void DLGWIN_ModuleDir(const void *address, char *out, int outSize)
{
    // The fallback is written first, so each early return below leaves the current folder as the
    // answer.
    std::snprintf(out, static_cast<std::size_t>(outSize), ".\\");
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module))
        return;
    char path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(module, path, sizeof path);
    // A result as large as the buffer means the path was cut off, so it is not used.
    if (n == 0 || n >= sizeof path)
        return;
    char *slash = nullptr;
    for (char *p = path; *p; p++)
        if (*p == '\\' || *p == '/')
            slash = p;
    if (!slash)
        return;
    // Cuts after the last separator and keeps it: C:\Apps\tool.exe becomes C:\Apps\, ready for a
    // file name to be appended.
    slash[1] = 0;
    std::snprintf(out, static_cast<std::size_t>(outSize), "%s", path);
}

bool DLGWIN_ProgramHasSwitch(const char *word)
{
    // The C runtime's copy of the program's arguments (it is the program's, also inside a DLL).
    const std::size_t length = std::strlen(word);
    // Starts at 1 because entry 0 is the program's own name.
    for (int i = 1; i < __argc; i++) {
        const char *arg = __argv[i];
        // Only whole words match, and equal lengths keep the comparison below inside both strings.
        if (!arg || std::strlen(arg) != length)
            continue;
        bool same = true;
        for (std::size_t k = 0; k < length && same; k++) {
            char a = arg[k], b = word[k];
            // Folds ASCII letters only, so -Window matches -window whatever the locale.
            a = (a >= 'A' && a <= 'Z') ? static_cast<char>(a + 32) : a;
            b = (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : b;
            same = a == b;
        }
        if (same)
            return true;
    }
    return false;
}
