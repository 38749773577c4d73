// The window, events and presenter on SDL2 and SDL2_ttf. Requests from other threads go through the
// main thread's mailbox; an SDL user event wakes the main thread's SDL_WaitEventTimeout.
#include "platform/window.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mailbox.h"
#include "platform/os.h"
#include "platform/pngwrite.h"
#include "platform/sdl/sdl_local.h"

// ---- Key table ----------------------------------------------------------------------------------
namespace {
struct TKeyMap {
    SDL_Keycode sdl;
    int vk;
};
}  // namespace

static constexpr TKeyMap WINDOW_Keys[] = {
    {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09}, {SDLK_RETURN, 0x0D}, {SDLK_KP_ENTER, 0x0D},
    {SDLK_ESCAPE, 0x1B}, {SDLK_SPACE, 0x20}, {SDLK_PAGEUP, 0x21}, {SDLK_PAGEDOWN, 0x22},
    {SDLK_END, 0x23}, {SDLK_HOME, 0x24}, {SDLK_LEFT, 0x25}, {SDLK_UP, 0x26}, {SDLK_RIGHT, 0x27},
    {SDLK_DOWN, 0x28}, {SDLK_INSERT, 0x2D}, {SDLK_DELETE, 0x2E},
    {SDLK_F1, 0x70}, {SDLK_F2, 0x71}, {SDLK_F3, 0x72}, {SDLK_F4, 0x73}, {SDLK_F5, 0x74},
    {SDLK_F6, 0x75}, {SDLK_F7, 0x76}, {SDLK_F8, 0x77}, {SDLK_F9, 0x78}, {SDLK_F10, 0x79},
    {SDLK_F11, 0x7A}, {SDLK_F12, 0x7B},
};

int WINDOW_VirtualKey(std::int32_t sdlKey)
{
    // Digits and letters keep their ASCII codes (letters upper case), as the virtual-key codes do.
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9)
        return 0x30 + (sdlKey - SDLK_0);
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z)
        return 0x41 + (sdlKey - SDLK_a);
    for (const TKeyMap &k : WINDOW_Keys)
        if (k.sdl == sdlKey)
            return k.vk;
    return 0;
}

// ---- State -------------------------------------------------------------------------------------
static TWindowProc WINDOW_Proc = nullptr;
static Uint32 WINDOW_WakeEvent = 0;
static SDL_Window *WINDOW_Window = nullptr;
static std::atomic<std::uint8_t> WINDOW_MinimisedFlag{0};

static SDL_Renderer *PRESENTER_Renderer = nullptr;
static SDL_Texture *PRESENTER_Texture = nullptr;
static TPresentSetup PRESENTER_Setup{};
static bool PRESENTER_Vsync = false;
static bool PRESENTER_ExactMode = false;
static bool PRESENTER_LostFlag = false;
static std::atomic<std::uint32_t> PRESENTER_OutWidth{0}, PRESENTER_OutHeight{0};
static TTF_Font *PRESENTER_Font = nullptr;
static bool PRESENTER_TtfUp = false;
static long PRESENTER_Shown = 0;

// Test and capture hooks read once from the environment: OMBRINE_TEST_ESCAPE=N presses and releases
// ESC (through the SDL event queue) after N shown frames; OMBRINE_SCREENSHOT=FILE.png writes shown
// frame OMBRINE_SCREENSHOT_FRAME (default 5) as it went to the screen.
static long PRESENTER_EscapeAfter = -1;
static const char *PRESENTER_ShotPath = nullptr;
static long PRESENTER_ShotFrame = 5;

// ---- Requests for the main thread -------------------------------------------------------------
namespace {
enum TRequestKind {
    REQ_SetTitle, REQ_GetTitle, REQ_SetIcon, REQ_Box, REQ_Open, REQ_Close, REQ_Show, REQ_Restore,
};
struct TRequest {
    TRequestKind kind;
    const void *in;
    void *out;
    int outSize;
    const char *caption;
};
}  // namespace

static int WINDOW_Execute(TRequest &r);

static int WINDOW_ExecuteRequest(void *request)
{
    return WINDOW_Execute(*static_cast<TRequest *>(request));
}

// Runs a request on the main thread: at once when called there, else queued and waited for.
// Returns -1 when no main thread serves requests any more.
static int WINDOW_Call(TRequest r)
{
    return MAILBOX_Call(WINDOW_ExecuteRequest, &r);
}

bool WINDOW_IsMainThread()
{
    return MAILBOX_IsMainThread();
}

void WINDOW_Wake()
{
    if (!MAILBOX_IsOpen() || WINDOW_WakeEvent == 0)
        return;
    SDL_Event event;
    SDL_zero(event);
    event.type = WINDOW_WakeEvent;
    SDL_PushEvent(&event);
}

// ---- Window ------------------------------------------------------------------------------------
bool WINDOW_Register(TWindowProc proc, char *error, int errorSize)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "%s", SDL_GetError());
        return false;
    }
    if (WINDOW_WakeEvent == 0)
        WINDOW_WakeEvent = SDL_RegisterEvents(1);
    if (WINDOW_WakeEvent == static_cast<Uint32>(-1)) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "no user event left: %s", SDL_GetError());
        WINDOW_WakeEvent = 0;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    WINDOW_Proc = proc;
    WINDOW_MinimisedFlag.store(0, std::memory_order_relaxed);
    if (const char *n = std::getenv("OMBRINE_TEST_ESCAPE"))
        PRESENTER_EscapeAfter = std::atol(n);
    PRESENTER_ShotPath = std::getenv("OMBRINE_SCREENSHOT");
    if (const char *n = std::getenv("OMBRINE_SCREENSHOT_FRAME"))
        PRESENTER_ShotFrame = std::atol(n);
    PRESENTER_Shown = 0;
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
    PRESENTER_Close();
    if (WINDOW_Window) {
        SDL_DestroyWindow(WINDOW_Window);
        WINDOW_Window = nullptr;
    }
    MAILBOX_Close();
    WINDOW_Proc = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool WINDOW_Create(const char *title, int width, int height, int style, bool showCursor, char *error, int errorSize)
{
    if (!WINDOW_IsMainThread()) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "the window is created on the main thread");
        return false;
    }
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (style == WINDOW_SizableFrame)
        flags |= SDL_WINDOW_RESIZABLE;
    else if (style == WINDOW_Popup)
        flags |= SDL_WINDOW_BORDERLESS;
    if (width <= 0 || height <= 0) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "window size %i x %i", width, height);
        return false;
    }
    WINDOW_Window = SDL_CreateWindow(title, 0, 0, width, height, flags);
    if (!WINDOW_Window) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "%s", SDL_GetError());
        return false;
    }
    SDL_ShowCursor(showCursor ? SDL_ENABLE : SDL_DISABLE);
    return true;
}

void WINDOW_Show()
{
    if (WINDOW_Window && WINDOW_IsMainThread()) {
        SDL_ShowWindow(WINDOW_Window);
        SDL_RaiseWindow(WINDOW_Window);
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

static void WINDOW_Dispatch(int kind, int key)
{
    if (WINDOW_Proc)
        WINDOW_Proc(TWindowEvent{kind, key});
}

static void WINDOW_HandleEvent(const SDL_Event &e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
        WINDOW_Dispatch(WINDOW_KeyDown, WINDOW_VirtualKey(e.key.keysym.sym));
        break;
    case SDL_KEYUP:
        WINDOW_Dispatch(WINDOW_KeyUp, WINDOW_VirtualKey(e.key.keysym.sym));
        break;
    case SDL_QUIT:
        WINDOW_Dispatch(WINDOW_Closed, 0);
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            WINDOW_Dispatch(WINDOW_Closed, 0);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            WINDOW_MinimisedFlag.store(1, std::memory_order_relaxed);
            WINDOW_Dispatch(WINDOW_Minimised, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (WINDOW_MinimisedFlag.exchange(0, std::memory_order_relaxed))
                WINDOW_Dispatch(WINDOW_Restored, 0);
            break;
        default:
            break;
        }
        break;
    case SDL_RENDER_DEVICE_RESET:
        PRESENTER_LostFlag = true;
        break;
    default:
        break;
    }
}

void WINDOW_PumpEvents()
{
    if (!WINDOW_IsMainThread())
        return;
    MAILBOX_Serve();
    SDL_Event e;
    while (SDL_PollEvent(&e))
        WINDOW_HandleEvent(e);
    MAILBOX_Serve();
}

void WINDOW_RunLoop(const std::atomic<std::uint8_t> *done)
{
    if (!WINDOW_IsMainThread())
        return;
    while (!done->load(std::memory_order_acquire)) {
        MAILBOX_Serve();
        SDL_Event e;
        // The timeout is only a safety net: requests and the end of the demo push a wake event.
        if (SDL_WaitEventTimeout(&e, 250)) {
            WINDOW_HandleEvent(e);
            while (SDL_PollEvent(&e))
                WINDOW_HandleEvent(e);
        }
    }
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
    if (result < 0) {
        // Nobody can show it any more: the text still reaches a person.
        std::fprintf(stderr, "[%s] %s\n", caption, text);
        std::fflush(stderr);
        return 1;
    }
    return result;
}

bool PRESENTER_Open(const TPresentSetup &setup, char *error, int errorSize)
{
    const int r = WINDOW_Call(TRequest{REQ_Open, &setup, error, errorSize, nullptr});
    if (r < 0 && errorSize > 0 && !error[0])
        std::snprintf(error, static_cast<std::size_t>(errorSize), "the window thread has ended");
    return r == 1;
}

void PRESENTER_Close()
{
    WINDOW_Call(TRequest{REQ_Close, nullptr, nullptr, 0, nullptr});
}

int PRESENTER_Show(const TFrame &frame)
{
    const int r = WINDOW_Call(TRequest{REQ_Show, &frame, nullptr, 0, nullptr});
    return r < 0 ? PRESENT_Failed : r;
}

bool PRESENTER_Restore()
{
    return WINDOW_Call(TRequest{REQ_Restore, nullptr, nullptr, 0, nullptr}) == 1;
}

bool PRESENTER_IsOpen()
{
    return PRESENTER_OutWidth.load(std::memory_order_acquire) != 0;
}

bool PRESENTER_HasVsync()
{
    return PRESENTER_Vsync;
}

bool PRESENTER_UsesDisplayMode()
{
    return PRESENTER_ExactMode;
}

void PRESENTER_OutputSize(std::uint32_t *width, std::uint32_t *height)
{
    *width = PRESENTER_OutWidth.load(std::memory_order_acquire);
    *height = PRESENTER_OutHeight.load(std::memory_order_acquire);
}

// ---- Main-thread work --------------------------------------------------------------------------
static Uint32 PRESENTER_Format(int depth)
{
    switch (depth) {
    case 15: return SDL_PIXELFORMAT_RGB555;
    case 16: return SDL_PIXELFORMAT_RGB565;
    case 24: return SDL_PIXELFORMAT_BGR24;  // bytes B, G, R in memory
    case 32: return SDL_PIXELFORMAT_RGB888; // 0x00RRGGBB words
    default: return SDL_PIXELFORMAT_UNKNOWN;
    }
}

static void PRESENTER_UpdateOutputSize()
{
    int w = 0, h = 0;
    if (PRESENTER_Renderer)
        SDL_GetRendererOutputSize(PRESENTER_Renderer, &w, &h);
    PRESENTER_OutWidth.store(static_cast<std::uint32_t>(w), std::memory_order_release);
    PRESENTER_OutHeight.store(static_cast<std::uint32_t>(h), std::memory_order_release);
}

static void PRESENTER_Destroy()
{
    if (PRESENTER_Texture)
        SDL_DestroyTexture(PRESENTER_Texture);
    if (PRESENTER_Renderer)
        SDL_DestroyRenderer(PRESENTER_Renderer);
    PRESENTER_Texture = nullptr;
    PRESENTER_Renderer = nullptr;
}

static bool PRESENTER_CreateRenderer(char *error, int errorSize)
{
    PRESENTER_Renderer = SDL_CreateRenderer(WINDOW_Window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!PRESENTER_Renderer)
        PRESENTER_Renderer = SDL_CreateRenderer(WINDOW_Window, -1, 0);
    if (!PRESENTER_Renderer) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "SDL_CreateRenderer: %s", SDL_GetError());
        return false;
    }
    SDL_RendererInfo info;
    PRESENTER_Vsync = SDL_GetRendererInfo(PRESENTER_Renderer, &info) == 0
                      && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    PRESENTER_Texture = SDL_CreateTexture(PRESENTER_Renderer, PRESENTER_Format(PRESENTER_Setup.depth),
                                          SDL_TEXTUREACCESS_STREAMING,
                                          static_cast<int>(PRESENTER_Setup.surfaceWidth),
                                          static_cast<int>(PRESENTER_Setup.surfaceHeight));
    if (!PRESENTER_Texture) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "SDL_CreateTexture: %s", SDL_GetError());
        PRESENTER_Destroy();
        return false;
    }
    SDL_SetRenderDrawColor(PRESENTER_Renderer, 0, 0, 0, 255);
    SDL_RenderClear(PRESENTER_Renderer);
    SDL_RenderPresent(PRESENTER_Renderer);
    PRESENTER_UpdateOutputSize();
    return true;
}

static const char *const PRESENTER_FontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
};

static int PRESENTER_DoOpen(const TPresentSetup &setup, char *error, int errorSize)
{
    error[0] = 0;
    if (!WINDOW_Window) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "no window");
        return 0;
    }
    if (PRESENTER_Format(setup.depth) == SDL_PIXELFORMAT_UNKNOWN || setup.surfaceWidth == 0
        || setup.surfaceHeight == 0 || setup.width == 0 || setup.height == 0) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "bad set-up %ux%u, surface %ux%ux%i", setup.width,
                      setup.height, setup.surfaceWidth, setup.surfaceHeight, setup.depth);
        return 0;
    }
    PRESENTER_Destroy();
    PRESENTER_Setup = setup;
    if (setup.display < 0 || setup.display >= SDL_GetNumVideoDisplays())
        PRESENTER_Setup.display = 0;  // the caller reports unknown devices; never index past SDL's list
    PRESENTER_ExactMode = false;
    SDL_Rect bounds{0, 0, 0, 0};
    SDL_GetDisplayBounds(PRESENTER_Setup.display, &bounds);
    if (setup.mode == PRESENT_Windowed) {
        SDL_SetWindowFullscreen(WINDOW_Window, 0);
        SDL_SetWindowSize(WINDOW_Window, static_cast<int>(setup.width), static_cast<int>(setup.height));
        SDL_SetWindowPosition(WINDOW_Window, bounds.x, bounds.y);
    } else {
        SDL_SetWindowPosition(WINDOW_Window, bounds.x, bounds.y);
        SDL_DisplayMode want{}, mode{};
        want.w = static_cast<int>(setup.width);
        want.h = static_cast<int>(setup.height);
        if (SDL_GetClosestDisplayMode(PRESENTER_Setup.display, &want, &mode) && mode.w == want.w && mode.h == want.h
            && SDL_SetWindowDisplayMode(WINDOW_Window, &mode) == 0
            && SDL_SetWindowFullscreen(WINDOW_Window, SDL_WINDOW_FULLSCREEN) == 0) {
            PRESENTER_ExactMode = true;
        } else if ((SDL_SetWindowSize(WINDOW_Window, bounds.w, bounds.h),  // for X servers without a window manager
                    SDL_SetWindowFullscreen(WINDOW_Window, SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0) {
            std::snprintf(error, static_cast<std::size_t>(errorSize), "SDL_SetWindowFullscreen: %s", SDL_GetError());
            return 0;
        }
    }
    if (!PRESENTER_CreateRenderer(error, errorSize))
        return 0;
    if (!PRESENTER_TtfUp && TTF_Init() == 0)
        PRESENTER_TtfUp = true;
    if (PRESENTER_TtfUp && !PRESENTER_Font)
        for (const char *path : PRESENTER_FontPaths)
            if ((PRESENTER_Font = TTF_OpenFont(path, 11)) != nullptr)
                break;
    if (!PRESENTER_Font)
        std::snprintf(error, static_cast<std::size_t>(errorSize), "no overlay font (DejaVuSans.ttf): texts are not drawn");
    PRESENTER_LostFlag = false;
    return 1;
}

static void PRESENTER_DoClose()
{
    PRESENTER_Destroy();
    if (PRESENTER_Font)
        TTF_CloseFont(PRESENTER_Font);
    PRESENTER_Font = nullptr;
    if (PRESENTER_TtfUp)
        TTF_Quit();
    PRESENTER_TtfUp = false;
    if (WINDOW_Window && (SDL_GetWindowFlags(WINDOW_Window) & SDL_WINDOW_FULLSCREEN))
        SDL_SetWindowFullscreen(WINDOW_Window, 0);
    PRESENTER_OutWidth.store(0, std::memory_order_release);
    PRESENTER_OutHeight.store(0, std::memory_order_release);
}

// Draws one overlay text; consecutive items with the same text reuse its texture, tinted.
static void PRESENTER_DrawText(const TOverlayItem &item, SDL_Texture *&cached, const char *&cachedText)
{
    if (!PRESENTER_Font || !item.text || !item.text[0])
        return;
    if (!cached || std::strcmp(cachedText, item.text) != 0) {
        if (cached)
            SDL_DestroyTexture(cached);
        cached = nullptr;
        SDL_Surface *s = TTF_RenderUTF8_Blended(PRESENTER_Font, item.text, SDL_Color{255, 255, 255, 255});
        if (!s)
            return;
        cached = SDL_CreateTextureFromSurface(PRESENTER_Renderer, s);
        SDL_FreeSurface(s);
        if (!cached)
            return;
        cachedText = item.text;
    }
    int w = 0, h = 0;
    SDL_QueryTexture(cached, nullptr, nullptr, &w, &h);
    SDL_SetTextureColorMod(cached, static_cast<Uint8>(item.colour >> 16), static_cast<Uint8>(item.colour >> 8),
                           static_cast<Uint8>(item.colour));
    SDL_Rect dst{item.x0, item.y0, w, h};
    SDL_RenderCopy(PRESENTER_Renderer, cached, nullptr, &dst);
}

static void PRESENTER_Screenshot()
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(PRESENTER_Renderer, &w, &h);
    if (w <= 0 || h <= 0)
        return;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (SDL_RenderReadPixels(PRESENTER_Renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), w * 4) != 0) {
        std::fprintf(stderr, "Screenshot: %s\n", SDL_GetError());
        return;
    }
    if (!WINDOW_SavePng(PRESENTER_ShotPath, pixels.data(), w, h, w))
        std::fprintf(stderr, "Screenshot: cannot write %s\n", PRESENTER_ShotPath);
}

static void PRESENTER_PushKey(SDL_Keycode key)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.windowID = SDL_GetWindowID(WINDOW_Window);
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

static int PRESENTER_DoShow(const TFrame &frame)
{
    if (!PRESENTER_Renderer || !PRESENTER_Texture)
        return PRESENT_Failed;
    if (PRESENTER_LostFlag)
        return PRESENT_Lost;
    if (SDL_UpdateTexture(PRESENTER_Texture, nullptr, frame.pixels, frame.pitchBytes) != 0)
        return PRESENT_Failed;
    // The output may have changed size (full screen on the desktop, a resized window) before the
    // renderer saw the event: draw on the whole of it.
    SDL_RenderSetViewport(PRESENTER_Renderer, nullptr);
    PRESENTER_UpdateOutputSize();
    const int outW = static_cast<int>(PRESENTER_OutWidth.load(std::memory_order_relaxed));
    const int outH = static_cast<int>(PRESENTER_OutHeight.load(std::memory_order_relaxed));
    SDL_Rect dst{0, 0, outW, outH};
    if (PRESENTER_Setup.mode != PRESENT_Windowed && !PRESENTER_ExactMode) {
        // Full screen on the desktop's own mode: keep the picture's shape, black bars around it.
        const double sx = double(outW) / PRESENTER_Setup.width, sy = double(outH) / PRESENTER_Setup.height;
        const double s = sx < sy ? sx : sy;
        dst.w = static_cast<int>(PRESENTER_Setup.width * s);
        dst.h = static_cast<int>(PRESENTER_Setup.height * s);
        dst.x = (outW - dst.w) / 2;
        dst.y = (outH - dst.h) / 2;
    }
    SDL_SetRenderDrawColor(PRESENTER_Renderer, 0, 0, 0, 255);
    SDL_RenderClear(PRESENTER_Renderer);
    SDL_RenderCopy(PRESENTER_Renderer, PRESENTER_Texture, nullptr, &dst);
    SDL_Texture *cached = nullptr;
    const char *cachedText = "";
    for (int i = 0; i < frame.itemCount; ++i) {
        const TOverlayItem &item = frame.items[i];
        SDL_SetRenderDrawColor(PRESENTER_Renderer, static_cast<Uint8>(item.colour >> 16),
                               static_cast<Uint8>(item.colour >> 8), static_cast<Uint8>(item.colour), 255);
        SDL_Rect r{item.x0, item.y0, item.x1 - item.x0, item.y1 - item.y0};
        if (item.kind == OVERLAY_Frame)
            SDL_RenderDrawRect(PRESENTER_Renderer, &r);
        else if (item.kind == OVERLAY_Fill && r.w > 0 && r.h > 0)
            SDL_RenderFillRect(PRESENTER_Renderer, &r);
        else if (item.kind == OVERLAY_Text)
            PRESENTER_DrawText(item, cached, cachedText);
    }
    if (cached)
        SDL_DestroyTexture(cached);
    ++PRESENTER_Shown;
    if (PRESENTER_ShotPath && PRESENTER_Shown == PRESENTER_ShotFrame)
        PRESENTER_Screenshot();
    SDL_RenderPresent(PRESENTER_Renderer);
    if (PRESENTER_EscapeAfter >= 0 && PRESENTER_Shown == PRESENTER_EscapeAfter)
        PRESENTER_PushKey(SDLK_ESCAPE);
    return PRESENT_Ok;
}

static int PRESENTER_DoRestore()
{
    PRESENTER_Destroy();
    char error[256];
    if (!PRESENTER_CreateRenderer(error, sizeof error)) {
        std::fprintf(stderr, "Restoring the presenter: %s\n", error);
        return 0;
    }
    PRESENTER_LostFlag = false;
    return 1;
}

static void WINDOW_DoSetIcon(const std::uint32_t *pixels)
{
    if (!WINDOW_Window)
        return;
    SDL_Surface *icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t *>(pixels), 32, 32, 32, 32 * 4,
                                                           SDL_PIXELFORMAT_RGB888);
    if (!icon)
        return;
    SDL_SetWindowIcon(WINDOW_Window, icon);
    SDL_FreeSurface(icon);
}

static int WINDOW_Execute(TRequest &r)
{
    switch (r.kind) {
    case REQ_SetTitle:
        if (WINDOW_Window)
            SDL_SetWindowTitle(WINDOW_Window, static_cast<const char *>(r.in));
        return 0;
    case REQ_GetTitle:
        std::snprintf(static_cast<char *>(r.out), static_cast<std::size_t>(r.outSize), "%s",
                      WINDOW_Window ? SDL_GetWindowTitle(WINDOW_Window) : "");
        return 0;
    case REQ_SetIcon:
        WINDOW_DoSetIcon(static_cast<const std::uint32_t *>(r.in));
        return 0;
    case REQ_Box:
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, r.caption, static_cast<const char *>(r.in),
                                     static_cast<SDL_Window *>(r.out)) != 0) {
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
    return -1;
}

// ---- PNG ---------------------------------------------------------------------------------------
bool WINDOW_SavePng(const char *path, const std::uint32_t *pixels, int width, int height, int pitchPixels)
{
    return PNGWRITE_Save(path, pixels, width, height, pitchPixels);
}
