// The window, events and presenter on SDL2 and SDL2_ttf. Requests from other threads go through the
// main thread's mailbox; an SDL user event wakes the main thread's SDL_WaitEventTimeout. The
// presenter shows frames through an SDL renderer or through the window surface (SDL_GetWindowSurface,
// SDL_UpdateWindowSurface); which renderer SDL would pick is asked of a child process, this program
// started again with OMBRINE_PRESENTER_PROBE set, which answers before main and ends.
#include "platform/window.h"

#include <SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mailbox.h"
#include "platform/os.h"
#include "platform/pngwrite.h"
#include "platform/sdl/fontlib.h"
#include "platform/sdl/sdl_local.h"
#include "platform/typeface.h"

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
// The window-surface path: the back surface's pixels wrapped as an SDL surface (its pixels pointer
// is set per frame), the window surface last seen, and the pixels of it lent for the next frame.
static bool PRESENTER_SurfacePath = false;
static SDL_Surface *PRESENTER_Back = nullptr;
static SDL_Surface *PRESENTER_Converted = nullptr;  // a stretched frame of another format, converted
static SDL_Surface *PRESENTER_WindowSurface = nullptr;
static void *PRESENTER_Lent = nullptr;
static bool PRESENTER_SoftwareGl = false;  // the renderer is an OpenGL drawn by the processor
static int PRESENTER_Refresh = 0;
static char PRESENTER_Description[320] = "";
static bool PRESENTER_ExactMode = false;
static bool PRESENTER_LostFlag = false;
static std::atomic<std::uint32_t> PRESENTER_OutWidth{0}, PRESENTER_OutHeight{0};
// The overlay texts' font, opened when the first text is drawn (a show without texts never loads the
// font engine); tried once per opened presenter, a failure left as a note for the log.
static const TFontEngine *PRESENTER_Ttf = nullptr;
static TTF_Font *PRESENTER_Font = nullptr;
static bool PRESENTER_TtfUp = false;
static bool PRESENTER_FontTried = false;
static std::mutex PRESENTER_NoteLock;  // guards PRESENTER_Note, taken by the show's thread
static char PRESENTER_Note[5400] = "";  // room for a font path and the reason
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
    REQ_SetTitle, REQ_GetTitle, REQ_SetIcon, REQ_Box, REQ_Open, REQ_Close, REQ_Show, REQ_Restore, REQ_Target,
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
    DISPLAY_BeforeVideo();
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
    // A window surface is the X11 (shared-memory) image itself, not a texture of an OpenGL renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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

int PRESENTER_Show(const TFrame &frame, TPresentTarget *next)
{
    TPresentTarget target{nullptr, 0};
    const int r = WINDOW_Call(TRequest{REQ_Show, &frame, &target, 0, nullptr});
    if (next)
        *next = r < 0 ? TPresentTarget{nullptr, 0} : target;
    return r < 0 ? PRESENT_Failed : r;
}

void PRESENTER_Target(TPresentTarget *target)
{
    *target = TPresentTarget{nullptr, 0};
    WINDOW_Call(TRequest{REQ_Target, nullptr, target, 0, nullptr});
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

bool PRESENTER_IsSoftware()
{
    return PRESENTER_SurfacePath;
}

int PRESENTER_RefreshRate()
{
    return PRESENTER_Refresh;
}

void PRESENTER_Describe(char *out, int outSize)
{
    if (outSize > 0)
        std::snprintf(out, static_cast<std::size_t>(outSize), "%s", PRESENTER_Description);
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

static void PRESENTER_SetOutputSize(int w, int h)
{
    PRESENTER_OutWidth.store(static_cast<std::uint32_t>(w > 0 ? w : 0), std::memory_order_release);
    PRESENTER_OutHeight.store(static_cast<std::uint32_t>(h > 0 ? h : 0), std::memory_order_release);
}

static void PRESENTER_UpdateOutputSize()
{
    int w = 0, h = 0;
    if (PRESENTER_Renderer)
        SDL_GetRendererOutputSize(PRESENTER_Renderer, &w, &h);
    else if (PRESENTER_WindowSurface)
        w = PRESENTER_WindowSurface->w, h = PRESENTER_WindowSurface->h;
    PRESENTER_SetOutputSize(w, h);
}

static void PRESENTER_Destroy()
{
    if (PRESENTER_Texture)
        SDL_DestroyTexture(PRESENTER_Texture);
    if (PRESENTER_Renderer)
        SDL_DestroyRenderer(PRESENTER_Renderer);
    if (PRESENTER_Back)
        SDL_FreeSurface(PRESENTER_Back);
    if (PRESENTER_Converted)
        SDL_FreeSurface(PRESENTER_Converted);
    PRESENTER_Converted = nullptr;
    PRESENTER_Texture = nullptr;
    PRESENTER_Renderer = nullptr;
    PRESENTER_Back = nullptr;
    PRESENTER_WindowSurface = nullptr;  // the window owns it
    PRESENTER_Lent = nullptr;
}

// An OpenGL drawn by the processor: Mesa's llvmpipe, softpipe and swrast.
static bool PRESENTER_IsSoftwareGl(const char *glRenderer)
{
    static constexpr const char *names[] = {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"};
    for (const char *name : names)
        if (std::strstr(glRenderer, name))
            return true;
    return false;
}

// The renderer SDL picks for the window, with vertical sync when it can.
static SDL_Renderer *PRESENTER_NewRenderer(SDL_Window *window)
{
    SDL_Renderer *renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    return renderer ? renderer : SDL_CreateRenderer(window, -1, 0);
}

// The renderer's name and, for an OpenGL one, its GL_RENDERER string (its context is current).
static void PRESENTER_RendererNames(SDL_Renderer *renderer, char *name, int nameSize, char *gl, int glSize)
{
    SDL_RendererInfo info;
    std::snprintf(name, static_cast<std::size_t>(nameSize), "%s",
                  SDL_GetRendererInfo(renderer, &info) == 0 && info.name ? info.name : "?");
    gl[0] = 0;
    if (std::strncmp(name, "opengl", 6) != 0)
        return;
    using TGetString = const unsigned char *(*)(unsigned);
    auto getString = reinterpret_cast<TGetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char *text = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
    std::snprintf(gl, static_cast<std::size_t>(glSize), "%s", text ? reinterpret_cast<const char *>(text) : "");
}

// ---- Renderer probe ----------------------------------------------------------------------------
// A software OpenGL, once loaded, keeps its threads and tens of megabytes in the process even after
// its renderer is destroyed, so the question is asked in a child: this program again, which sees
// OMBRINE_PRESENTER_PROBE before main, makes a hidden window and the renderer SDL picks, prints
// "NAME\nGL_RENDERER\n" and ends.
static const char *const PRESENTER_ProbeVariable = "OMBRINE_PRESENTER_PROBE";
static constexpr int PRESENTER_ProbeTimeoutMs = 5000;

static void PRESENTER_ProbeChild()
{
    DISPLAY_BeforeVideo();
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        _exit(2);
    SDL_Window *window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    SDL_Renderer *renderer = window ? PRESENTER_NewRenderer(window) : nullptr;
    if (!renderer)
        _exit(3);
    char name[64], gl[256], line[330];
    PRESENTER_RendererNames(renderer, name, sizeof name, gl, sizeof gl);
    const int n = std::snprintf(line, sizeof line, "%s\n%s\n", name, gl);
    const bool written = n > 0 && write(1, line, static_cast<std::size_t>(n)) == n;
    _exit(written ? 0 : 4);  // no clean-up: the process ends here, before main
}

namespace {
struct TProbeHook {
    TProbeHook()
    {
        const char *probe = std::getenv(PRESENTER_ProbeVariable);
        if (probe && std::strcmp(probe, "1") == 0)
            PRESENTER_ProbeChild();
    }
};
const TProbeHook PRESENTER_ProbeHook;
}  // namespace

// Starts the probe and reads its answer within the time-out. False with the reason in `error`.
static bool PRESENTER_Probe(char *name, int nameSize, char *gl, int glSize, char *error, int errorSize)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "pipe: %s", std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);  // the drivers' chatter
    std::vector<std::string> variables;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, PRESENTER_ProbeVariable, std::strlen(PRESENTER_ProbeVariable)) != 0)
            variables.emplace_back(*e);
    variables.emplace_back(std::string(PRESENTER_ProbeVariable) + "=1");
    std::vector<char *> envp;
    for (std::string &v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char argument[] = "presenter-probe";
    char *argv[] = {argument, nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        std::snprintf(error, static_cast<std::size_t>(errorSize), "cannot start: %s", std::strerror(spawned));
        return false;
    }
    std::string answer;
    const Uint64 deadline = SDL_GetTicks64() + PRESENTER_ProbeTimeoutMs;
    bool timedOut = false;
    for (;;) {
        const Uint64 now = SDL_GetTicks64();
        if (now >= deadline) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(deadline - now));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[256];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || answer.size() > 4096)
            break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const std::size_t first = answer.find('\n');
    const std::size_t second = first == std::string::npos ? first : answer.find('\n', first + 1);
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || second == std::string::npos) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "%s",
                      timedOut ? "no answer within 5 s"
                      : WIFEXITED(status) && WEXITSTATUS(status) == 3 ? "SDL has no renderer for the window"
                                                                        : "it failed");
        return false;
    }
    std::snprintf(name, static_cast<std::size_t>(nameSize), "%s", answer.substr(0, first).c_str());
    std::snprintf(gl, static_cast<std::size_t>(glSize), "%s", answer.substr(first + 1, second - first - 1).c_str());
    return true;
}

// ---- Opening -----------------------------------------------------------------------------------
static bool PRESENTER_CreateRenderer(char *error, int errorSize)
{
    PRESENTER_Renderer = PRESENTER_NewRenderer(WINDOW_Window);
    if (!PRESENTER_Renderer) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "SDL_CreateRenderer: %s", SDL_GetError());
        return false;
    }
    SDL_RendererInfo info;
    char name[64], gl[256];
    PRESENTER_RendererNames(PRESENTER_Renderer, name, sizeof name, gl, sizeof gl);
    PRESENTER_SoftwareGl = PRESENTER_IsSoftwareGl(gl);
    // A software OpenGL may claim vertical sync without a retrace to wait for (Xvfb): not trusted.
    PRESENTER_Vsync = SDL_GetRendererInfo(PRESENTER_Renderer, &info) == 0
                      && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && !PRESENTER_SoftwareGl
                      && std::strcmp(name, "software") != 0;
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

static bool PRESENTER_OpenSurface(char *error, int errorSize)
{
    SDL_Surface *surface = SDL_GetWindowSurface(WINDOW_Window);
    if (!surface) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "SDL_GetWindowSurface: %s", SDL_GetError());
        return false;
    }
    PRESENTER_WindowSurface = surface;
    PRESENTER_Vsync = false;
    PRESENTER_SoftwareGl = false;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(WINDOW_Window);
    PRESENTER_UpdateOutputSize();
    return true;
}

// Chooses and makes the presenter; PRESENTER_Description says what and why.
static bool PRESENTER_Make(int choice, char *error, int errorSize)
{
    char name[64] = "", gl[256] = "", why[300] = "";
    bool surface = choice == PRESENTER_Software;
    if (choice != PRESENTER_Auto)
        std::snprintf(why, sizeof why, "chosen");
    else if (const char *driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "dummy") == 0) {
        surface = true;
        std::snprintf(why, sizeof why, "no renderer of its own on the dummy video driver");
    } else {
        char probeError[128] = "";
        if (PRESENTER_Probe(name, sizeof name, gl, sizeof gl, probeError, sizeof probeError)) {
            surface = std::strcmp(name, "software") == 0 || PRESENTER_IsSoftwareGl(gl);
            std::snprintf(why, sizeof why, "the renderer is %s%s%s", name, gl[0] ? " on " : "", gl);
        } else {
            // Asked here instead: the answer holds, but a software OpenGL stays loaded.
            if (!PRESENTER_CreateRenderer(error, errorSize))
                return false;
            PRESENTER_RendererNames(PRESENTER_Renderer, name, sizeof name, gl, sizeof gl);
            surface = std::strcmp(name, "software") == 0 || PRESENTER_SoftwareGl;
            std::snprintf(why, sizeof why, "the renderer is %s%s%s (probe: %s)", name, gl[0] ? " on " : "", gl,
                          probeError);
            if (surface)
                PRESENTER_Destroy();
        }
    }
    if (surface) {
        char surfaceError[200] = "";
        if (PRESENTER_OpenSurface(surfaceError, sizeof surfaceError)) {
            PRESENTER_SurfacePath = true;
            const char *format = SDL_GetPixelFormatName(PRESENTER_WindowSurface->format->format);
            if (std::strncmp(format, "SDL_PIXELFORMAT_", 16) == 0)
                format += 16;
            std::snprintf(PRESENTER_Description, sizeof PRESENTER_Description, "window surface %s (%s)", format, why);
            return true;
        }
        std::snprintf(why, sizeof why, "the window surface failed: %s", surfaceError);
    }
    PRESENTER_SurfacePath = false;
    if (!PRESENTER_Renderer && !PRESENTER_CreateRenderer(error, errorSize))
        return false;
    PRESENTER_RendererNames(PRESENTER_Renderer, name, sizeof name, gl, sizeof gl);
    std::snprintf(PRESENTER_Description, sizeof PRESENTER_Description, "renderer %s%s%s (%s)", name,
                  gl[0] ? " on " : "", gl, why);
    return true;
}

// The overlay texts' typeface, found by name through the font catalogue.
static constexpr const char *PRESENTER_FontPattern = "DejaVu Sans:style=Book";
static constexpr int PRESENTER_FontPixels = 11;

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
    SDL_DisplayMode current{};
    PRESENTER_Refresh = 0;
    if (SDL_GetWindowDisplayMode(WINDOW_Window, &current) == 0 && current.refresh_rate > 0)
        PRESENTER_Refresh = current.refresh_rate;
    else if (SDL_GetCurrentDisplayMode(PRESENTER_Setup.display, &current) == 0 && current.refresh_rate > 0)
        PRESENTER_Refresh = current.refresh_rate;
    if (!PRESENTER_Make(setup.choice, error, errorSize))
        return 0;
    PRESENTER_LostFlag = false;
    return 1;
}

// Opens the overlay font for the first text of this presenter: the font engine, the typeface found
// by name, the font at its size. False when there is none; the first failure leaves a note for the
// log (PRESENTER_TakeNote), and a missing font is said once on stderr as well.
static bool PRESENTER_TakeFont()
{
    if (PRESENTER_Font || PRESENTER_FontTried)
        return PRESENTER_Font != nullptr;
    PRESENTER_FontTried = true;
    char why[1024] = "", note[sizeof PRESENTER_Note] = "";
    if (!PRESENTER_TtfUp)
        PRESENTER_Ttf = FONTLIB_Engine(why, sizeof why);
    if (PRESENTER_Ttf && !PRESENTER_TtfUp && PRESENTER_Ttf->Init() == 0)
        PRESENTER_TtfUp = true;
    char path[4096];
    if (!PRESENTER_TtfUp)
        std::snprintf(note, sizeof note, "the overlay texts are not drawn: no font engine (%s)",
                      PRESENTER_Ttf ? TTF_GetError() : why);
    else if (!TYPEFACE_FindFile(PRESENTER_FontPattern, path, sizeof path, why, sizeof why))
        std::snprintf(note, sizeof note, "the overlay texts are not drawn: %s", why);
    else if ((PRESENTER_Font = PRESENTER_Ttf->OpenFont(path, PRESENTER_FontPixels)) == nullptr)
        std::snprintf(note, sizeof note, "the overlay texts are not drawn: %s: %s", path, TTF_GetError());
    if (PRESENTER_Font)
        return true;
    {
        std::lock_guard<std::mutex> hold(PRESENTER_NoteLock);
        std::memcpy(PRESENTER_Note, note, sizeof note);
    }
    // A missing font is said once on stderr as well: the bars still show, only their texts are missing.
    static bool told = false;
    if (PRESENTER_TtfUp && !told) {
        told = true;
        OS_ErrorOutput(note);
    }
    return false;
}

bool PRESENTER_TakeNote(char *out, int outSize)
{
    std::lock_guard<std::mutex> hold(PRESENTER_NoteLock);
    if (!PRESENTER_Note[0])
        return false;
    if (out && outSize > 0)
        std::snprintf(out, static_cast<std::size_t>(outSize), "%s", PRESENTER_Note);
    PRESENTER_Note[0] = 0;
    return true;
}

static void PRESENTER_DoClose()
{
    PRESENTER_Destroy();
    PRESENTER_SurfacePath = false;
    if (PRESENTER_Font)
        PRESENTER_Ttf->CloseFont(PRESENTER_Font);
    PRESENTER_Font = nullptr;
    if (PRESENTER_TtfUp)
        PRESENTER_Ttf->Quit();
    PRESENTER_TtfUp = false;
    PRESENTER_FontTried = false;
    if (WINDOW_Window && (SDL_GetWindowFlags(WINDOW_Window) & SDL_WINDOW_FULLSCREEN))
        SDL_SetWindowFullscreen(WINDOW_Window, 0);
    PRESENTER_SetOutputSize(0, 0);
}

// ---- Showing -----------------------------------------------------------------------------------
// Where the picture goes in an output of outW x outH: all of it, or in a full screen on the desktop's
// own mode the largest rectangle of the display mode's shape, centred (black bars around it).
static SDL_Rect PRESENTER_PictureRect(int outW, int outH)
{
    SDL_Rect dst{0, 0, outW, outH};
    if (PRESENTER_Setup.mode != PRESENT_Windowed && !PRESENTER_ExactMode) {
        const double sx = double(outW) / PRESENTER_Setup.width, sy = double(outH) / PRESENTER_Setup.height;
        const double s = sx < sy ? sx : sy;
        dst.w = static_cast<int>(PRESENTER_Setup.width * s);
        dst.h = static_cast<int>(PRESENTER_Setup.height * s);
        dst.x = (outW - dst.w) / 2;
        dst.y = (outH - dst.h) / 2;
    }
    return dst;
}

// One overlay text, rendered white once for consecutive items with the same text and tinted.
namespace {
struct TTextCache {
    SDL_Surface *surface = nullptr;
    SDL_Texture *texture = nullptr;
    const char *text = "";
    ~TTextCache()
    {
        if (texture)
            SDL_DestroyTexture(texture);
        if (surface)
            SDL_FreeSurface(surface);
    }
    // Makes the white rendering of `item`'s text current; false when it cannot be drawn.
    bool take(const TOverlayItem &item)
    {
        if (!item.text || !item.text[0] || !PRESENTER_TakeFont())
            return false;
        if (surface && std::strcmp(text, item.text) == 0)
            return true;
        if (texture)
            SDL_DestroyTexture(texture);
        if (surface)
            SDL_FreeSurface(surface);
        texture = nullptr;
        surface = PRESENTER_Ttf->RenderUTF8Blended(PRESENTER_Font, item.text, SDL_Color{255, 255, 255, 255});
        if (!surface)
            return false;
        text = item.text;
        if (PRESENTER_Renderer && !(texture = SDL_CreateTextureFromSurface(PRESENTER_Renderer, surface)))
            return false;
        return true;
    }
};
}  // namespace

static void PRESENTER_DrawItemsRenderer(const TFrame &frame)
{
    TTextCache cache;
    for (int i = 0; i < frame.itemCount; ++i) {
        const TOverlayItem &item = frame.items[i];
        const Uint8 r = static_cast<Uint8>(item.colour >> 16), g = static_cast<Uint8>(item.colour >> 8),
                    b = static_cast<Uint8>(item.colour);
        SDL_SetRenderDrawColor(PRESENTER_Renderer, r, g, b, 255);
        SDL_Rect rect{item.x0, item.y0, item.x1 - item.x0, item.y1 - item.y0};
        if (item.kind == OVERLAY_Frame) {
            SDL_RenderDrawRect(PRESENTER_Renderer, &rect);
        } else if (item.kind == OVERLAY_Fill && rect.w > 0 && rect.h > 0) {
            SDL_RenderFillRect(PRESENTER_Renderer, &rect);
        } else if (item.kind == OVERLAY_Text && cache.take(item)) {
            SDL_SetTextureColorMod(cache.texture, r, g, b);
            SDL_Rect dst{item.x0, item.y0, cache.surface->w, cache.surface->h};
            SDL_RenderCopy(PRESENTER_Renderer, cache.texture, nullptr, &dst);
        }
    }
}

// x * y / 255 rounded to the nearest, for bytes (what a renderer's 8-bit blending gives).
static inline Uint32 PRESENTER_Mul255(Uint32 x, Uint32 y)
{
    const Uint32 p = x * y + 128;
    return (p + (p >> 8)) >> 8;
}

// Blends a white text rendering (ARGB8888) tinted r, g, b onto a 32-bit target at (x, y), as a
// renderer does: the tint rounded first, then source times alpha plus target times the rest, each
// rounded. False when the formats are not these (SDL's own blit then does it, a step or two off).
static bool PRESENTER_BlendText(const SDL_Surface *text, SDL_Surface *target, int x, int y, Uint8 r, Uint8 g, Uint8 b)
{
    const SDL_PixelFormat *f = target->format;
    if (text->format->format != SDL_PIXELFORMAT_ARGB8888 || f->BytesPerPixel != 4 || SDL_MUSTLOCK(target)
        || SDL_MUSTLOCK(text))
        return false;
    // Clip to the target's clip rectangle once; the loops then only step.
    const SDL_Rect clip = target->clip_rect;
    const int x0 = x > clip.x ? x : clip.x, y0 = y > clip.y ? y : clip.y;
    const int x1 = x + text->w < clip.x + clip.w ? x + text->w : clip.x + clip.w;
    const int y1 = y + text->h < clip.y + clip.h ? y + text->h : clip.y + clip.h;
    const Uint32 tint[3] = {r, g, b};
    const int shifts[3] = {f->Rshift, f->Gshift, f->Bshift};
    for (int ty = y0; ty < y1; ++ty) {
        const auto *src = reinterpret_cast<const Uint32 *>(static_cast<const Uint8 *>(text->pixels) + (ty - y) * text->pitch);
        auto *dst = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(target->pixels) + ty * target->pitch);
        for (int tx = x0; tx < x1; ++tx) {
            const Uint32 s = src[tx - x], a = s >> 24;
            if (a == 0)
                continue;
            Uint32 d = dst[tx];
            for (int c = 0; c < 3; ++c) {
                const Uint32 sc = PRESENTER_Mul255((s >> (16 - 8 * c)) & 0xFF, tint[c]);
                const Uint32 dc = (d >> shifts[c]) & 0xFF;
                Uint32 out = PRESENTER_Mul255(sc, a) + PRESENTER_Mul255(dc, 255 - a);
                out = out > 255 ? 255 : out;
                d = (d & ~(Uint32(0xFF) << shifts[c])) | (out << shifts[c]);
            }
            dst[tx] = d;
        }
    }
    return true;
}

// The same items with the processor: an outline is its four one-pixel edges, as the renderer draws
// it; texts are blended with their alpha.
static void PRESENTER_DrawItemsSurface(SDL_Surface *target, const TFrame &frame)
{
    TTextCache cache;
    for (int i = 0; i < frame.itemCount; ++i) {
        const TOverlayItem &item = frame.items[i];
        const Uint8 r = static_cast<Uint8>(item.colour >> 16), g = static_cast<Uint8>(item.colour >> 8),
                    b = static_cast<Uint8>(item.colour);
        const Uint32 colour = SDL_MapRGB(target->format, r, g, b);
        const int w = item.x1 - item.x0, h = item.y1 - item.y0;
        if (item.kind == OVERLAY_Frame && w > 0 && h > 0) {
            const SDL_Rect edges[4] = {{item.x0, item.y0, w, 1}, {item.x0, item.y1 - 1, w, 1},
                                       {item.x0, item.y0, 1, h}, {item.x1 - 1, item.y0, 1, h}};
            SDL_FillRects(target, edges, 4, colour);
        } else if (item.kind == OVERLAY_Fill && w > 0 && h > 0) {
            const SDL_Rect rect{item.x0, item.y0, w, h};
            SDL_FillRect(target, &rect, colour);
        } else if (item.kind == OVERLAY_Text && cache.take(item)
                   && !PRESENTER_BlendText(cache.surface, target, item.x0, item.y0, r, g, b)) {
            SDL_SetSurfaceColorMod(cache.surface, r, g, b);
            SDL_Rect dst{item.x0, item.y0, cache.surface->w, cache.surface->h};
            SDL_BlitSurface(cache.surface, nullptr, target, &dst);
        }
    }
}

static void PRESENTER_SaveShot(const std::uint32_t *pixels, int w, int h)
{
    if (!WINDOW_SavePng(PRESENTER_ShotPath, pixels, w, h, w))
        std::fprintf(stderr, "Screenshot: cannot write %s\n", PRESENTER_ShotPath);
}

static void PRESENTER_Screenshot()
{
    int w = 0, h = 0;
    if (PRESENTER_Renderer)
        SDL_GetRendererOutputSize(PRESENTER_Renderer, &w, &h);
    else if (PRESENTER_WindowSurface)
        w = PRESENTER_WindowSurface->w, h = PRESENTER_WindowSurface->h;
    if (w <= 0 || h <= 0)
        return;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const int read = PRESENTER_Renderer
                         ? SDL_RenderReadPixels(PRESENTER_Renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), w * 4)
                         : SDL_ConvertPixels(w, h, PRESENTER_WindowSurface->format->format, PRESENTER_WindowSurface->pixels,
                                             PRESENTER_WindowSurface->pitch, SDL_PIXELFORMAT_RGB888, pixels.data(), w * 4);
    if (read != 0) {
        std::fprintf(stderr, "Screenshot: %s\n", SDL_GetError());
        return;
    }
    PRESENTER_SaveShot(pixels.data(), w, h);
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

// The window-surface pixels the next frame may be converted into: when the surface has the back
// surface's format and size and the picture fills it unscaled.
static void PRESENTER_Lend(TPresentTarget *target)
{
    SDL_Surface *s = PRESENTER_WindowSurface;
    PRESENTER_Lent = nullptr;
    if (PRESENTER_SurfacePath && s && !SDL_MUSTLOCK(s) && s->format->format == PRESENTER_Format(PRESENTER_Setup.depth)
        && s->w == static_cast<int>(PRESENTER_Setup.surfaceWidth) && s->h == static_cast<int>(PRESENTER_Setup.surfaceHeight)) {
        const SDL_Rect dst = PRESENTER_PictureRect(s->w, s->h);
        if (dst.x == 0 && dst.y == 0 && dst.w == s->w && dst.h == s->h)
            PRESENTER_Lent = s->pixels;
    }
    if (target)
        *target = TPresentTarget{PRESENTER_Lent, PRESENTER_Lent ? s->pitch : 0};
}

static int PRESENTER_ShowRenderer(const TFrame &frame)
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
    const SDL_Rect dst = PRESENTER_PictureRect(static_cast<int>(PRESENTER_OutWidth.load(std::memory_order_relaxed)),
                                               static_cast<int>(PRESENTER_OutHeight.load(std::memory_order_relaxed)));
    SDL_SetRenderDrawColor(PRESENTER_Renderer, 0, 0, 0, 255);
    SDL_RenderClear(PRESENTER_Renderer);
    SDL_RenderCopy(PRESENTER_Renderer, PRESENTER_Texture, nullptr, &dst);
    PRESENTER_DrawItemsRenderer(frame);
    ++PRESENTER_Shown;
    if (PRESENTER_ShotPath && PRESENTER_Shown == PRESENTER_ShotFrame)
        PRESENTER_Screenshot();
    SDL_RenderPresent(PRESENTER_Renderer);
    return PRESENT_Ok;
}

// Fills what lies outside `inside` on the surface with black.
static void PRESENTER_FillBars(SDL_Surface *s, const SDL_Rect &inside)
{
    const Uint32 black = SDL_MapRGB(s->format, 0, 0, 0);
    const SDL_Rect bars[4] = {{0, 0, s->w, inside.y},
                              {0, inside.y + inside.h, s->w, s->h - inside.y - inside.h},
                              {0, inside.y, inside.x, inside.h},
                              {inside.x + inside.w, inside.y, s->w - inside.x - inside.w, inside.h}};
    for (const SDL_Rect &bar : bars)
        if (bar.w > 0 && bar.h > 0)
            SDL_FillRect(s, &bar, black);
}

// Stretches with the nearest pixel. A source of another format is converted at its own size first,
// so every pixel gets the same conversion as an unstretched copy (SDL's stretching conversion
// expands 5- and 6-bit components differently).
static void PRESENTER_Stretch(SDL_Surface *source, SDL_Surface *target, SDL_Rect dst)
{
    if (source->format->format != target->format->format) {
        if (!PRESENTER_Converted || PRESENTER_Converted->w != source->w || PRESENTER_Converted->h != source->h
            || PRESENTER_Converted->format->format != target->format->format) {
            if (PRESENTER_Converted)
                SDL_FreeSurface(PRESENTER_Converted);
            PRESENTER_Converted =
                SDL_CreateRGBSurfaceWithFormat(0, source->w, source->h, 0, target->format->format);
            if (!PRESENTER_Converted)
                return;
        }
        SDL_BlitSurface(source, nullptr, PRESENTER_Converted, nullptr);
        source = PRESENTER_Converted;
    }
    SDL_BlitScaled(source, nullptr, target, &dst);
}

static int PRESENTER_ShowSurface(const TFrame &frame)
{
    const bool lent = PRESENTER_Lent && frame.pixels == PRESENTER_Lent;
    // The window system replaces the surface after a resize, inside SDL_GetWindowSurface: a frame
    // converted into the old one is saved first.
    SDL_Surface *saved = nullptr;
    int windowW = 0, windowH = 0;
    SDL_GetWindowSizeInPixels(WINDOW_Window, &windowW, &windowH);
    if (lent && PRESENTER_WindowSurface && (PRESENTER_WindowSurface->w != windowW || PRESENTER_WindowSurface->h != windowH))
        saved = SDL_DuplicateSurface(PRESENTER_WindowSurface);
    SDL_Surface *s = SDL_GetWindowSurface(WINDOW_Window);
    if (!s) {
        if (saved)
            SDL_FreeSurface(saved);
        PRESENTER_WindowSurface = nullptr;
        PRESENTER_Lent = nullptr;
        return PRESENT_Failed;
    }
    PRESENTER_WindowSurface = s;
    PRESENTER_SetOutputSize(s->w, s->h);
    SDL_Surface *source = saved;
    if (!lent) {
        if (!PRESENTER_Back || PRESENTER_Back->pitch != frame.pitchBytes) {
            if (PRESENTER_Back)
                SDL_FreeSurface(PRESENTER_Back);
            PRESENTER_Back = SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<void *>(frame.pixels), static_cast<int>(PRESENTER_Setup.surfaceWidth),
                static_cast<int>(PRESENTER_Setup.surfaceHeight), 0, frame.pitchBytes,
                PRESENTER_Format(PRESENTER_Setup.depth));
            if (!PRESENTER_Back)
                return PRESENT_Failed;
        }
        PRESENTER_Back->pixels = const_cast<void *>(frame.pixels);
        source = PRESENTER_Back;
    }
    if (!lent || s->pixels != frame.pixels) {
        // Not converted in place: copied (and converted, when the formats differ) or stretched with
        // the nearest pixel, as the renderer's texture is.
        SDL_Rect dst = PRESENTER_PictureRect(s->w, s->h);
        PRESENTER_FillBars(s, dst);
        if (!source)
            SDL_FillRect(s, &dst, SDL_MapRGB(s->format, 0, 0, 0));  // the frame was lost with its surface
        else if (dst.w == source->w && dst.h == source->h)
            SDL_BlitSurface(source, nullptr, s, &dst);
        else
            PRESENTER_Stretch(source, s, dst);
    }
    if (saved)
        SDL_FreeSurface(saved);
    PRESENTER_DrawItemsSurface(s, frame);
    ++PRESENTER_Shown;
    if (PRESENTER_ShotPath && PRESENTER_Shown == PRESENTER_ShotFrame)
        PRESENTER_Screenshot();
    return SDL_UpdateWindowSurface(WINDOW_Window) == 0 ? PRESENT_Ok : PRESENT_Failed;
}

static int PRESENTER_DoShow(const TFrame &frame, TPresentTarget *next)
{
    const int result = PRESENTER_SurfacePath ? PRESENTER_ShowSurface(frame) : PRESENTER_ShowRenderer(frame);
    PRESENTER_Lend(next);
    if (result == PRESENT_Ok && PRESENTER_EscapeAfter >= 0 && PRESENTER_Shown == PRESENTER_EscapeAfter)
        PRESENTER_PushKey(SDLK_ESCAPE);
    return result;
}

static int PRESENTER_DoRestore()
{
    if (PRESENTER_SurfacePath) {
        PRESENTER_WindowSurface = SDL_GetWindowSurface(WINDOW_Window);
        PRESENTER_Lent = nullptr;
        return PRESENTER_WindowSurface ? 1 : 0;
    }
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
        return PRESENTER_DoShow(*static_cast<const TFrame *>(r.in), static_cast<TPresentTarget *>(r.out));
    case REQ_Restore:
        return PRESENTER_DoRestore();
    case REQ_Target:
        PRESENTER_Lend(static_cast<TPresentTarget *>(r.out));
        return 0;
    }
    return -1;
}

// ---- PNG ---------------------------------------------------------------------------------------
bool WINDOW_SavePng(const char *path, const std::uint32_t *pixels, int width, int height, int pitchPixels)
{
    return PNGWRITE_Save(path, pixels, width, height, pitchPixels);
}
