// Dialog windows on SDL2 and SDL2_ttf (loaded when the first session begins): framed, borderless or
// shaped windows showing a canvas the toolkit painted, SDL's events translated to the toolkit's
// neutral ones, the dialog font, BMP pictures and error boxes; plus the program facts the libraries
// ask for (their own folder, the program's switches).
#include "platform/dialog.h"
#include "platform/sdl/dialog_sdl.h"
#include "platform/sdl/fontlib.h"
#include "platform/sdl/sdl_local.h"
#include "platform/typeface.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

// Puts the toolkit's painted dialogs on screen through SDL. A counted session brings up video and
// the font engine, and the windows created are kept in one shared list. Waiting or polling takes
// one SDL event, translates it and finds its window in that list by SDL's id. Text is blended into
// the caller's pixel memory, and nothing shows until that memory is presented to a window. A font
// opens only after a session has loaded the engine, and must be closed before the last session
// ends.
struct TDlgwin {
    SDL_Window *sdl;
    Uint32 id;
};

// Owned by the caller from DLGWIN_OpenFont until DLGWIN_CloseFont. A null pointer stands for "no
// font" and is accepted by the measuring and drawing calls.
struct TDlgwinFont {
    TTF_Font *ttf;
};

// The stand-in for "MS Sans Serif" 8 point at 96 dpi: DejaVu Sans Condensed at 10 pixels, or DejaVu
// Sans at 9 pixels, set the templates' labels in the same widths, so each fits its control as it
// did there ("Bilinear Filter" in its 56-unit check box, "Screen size & Color depth" in 97 units).
// Found by name through the font catalogue, in this order.
struct TDlgwinFontFile {
    const char *pattern;
    // Passed to OpenFont as the point size. SDL_ttf works at 72 dpi by default, where one point is
    // one pixel.
    int pixels;
};
static const TDlgwinFontFile DLGWIN_FontFiles[] = {
    {"DejaVu Sans Condensed:style=Condensed", 10},
    {"DejaVu Sans:style=Book", 9},
};

static std::vector<TDlgwin *> DLGWIN_Windows;   // every dialog window that exists
// Keeps its value after the last session ends; the next first session asks FONTLIB_Engine again
// and replaces it.
static const TFontEngine *DLGWIN_Ttf = nullptr;  // the font engine, loaded by the first session
static int DLGWIN_Sessions = 0;                 // DLGWIN_Begin calls not yet ended
// The hint as it was before the first session. The flag beside it tells a hint that was unset from
// one set to an empty text.
static std::string DLGWIN_SavedAcceleration;
static bool DLGWIN_HadAcceleration = false;

// ---- session ------------------------------------------------------------------------------------

static void DLGWIN_RestoreAcceleration()
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, DLGWIN_HadAcceleration ? DLGWIN_SavedAcceleration.c_str() : nullptr);
}

// Each successful call needs one DLGWIN_End. Every call takes its own reference on SDL video and
// on the font engine, but the hint is saved and the engine loaded only when no session is open. A
// failed call gives back what it took and puts the reason in error.
bool DLGWIN_Begin(char *error, int errorSize)
{
    if (DLGWIN_Sessions == 0) {
        const char *old = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        DLGWIN_HadAcceleration = old != nullptr;
        // Copied, because SDL may free the text behind this pointer when the hint is set again
        // below.
        DLGWIN_SavedAcceleration = old ? old : "";
        // Makes SDL_GetWindowSurface, used by DLGWIN_Present, work without 3D acceleration. It has
        // to be set before a window's surface is first requested.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // Must come before video starts, since it prepares the environment that the start-up reads.
    DISPLAY_BeforeVideo();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::snprintf(error, errorSize, "no video (%s)", SDL_GetError());
        if (DLGWIN_Sessions == 0)
            DLGWIN_RestoreAcceleration();
        return false;
    }
    char why[600] = "";
    // A nested session reuses the loaded engine. The text in why matters only when no engine was
    // found; if the engine is there but Init fails, the reason comes from TTF_GetError instead.
    const TFontEngine *ttf = DLGWIN_Sessions > 0 ? DLGWIN_Ttf : FONTLIB_Engine(why, sizeof why);
    if (!ttf || ttf->Init() != 0) {
        std::snprintf(error, errorSize, "no font engine (%s)", ttf ? TTF_GetError() : why);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (DLGWIN_Sessions == 0)
            DLGWIN_RestoreAcceleration();
        return false;
    }
    DLGWIN_Ttf = ttf;
    DLGWIN_Sessions++;
    return true;
}

// Undoes one DLGWIN_Begin; a surplus call does nothing. With two sessions open, the first end
// lowers the count to 1 and leaves the hint at "0", and the second restores it.
void DLGWIN_End()
{
    if (DLGWIN_Sessions <= 0)
        return;
    DLGWIN_Ttf->Quit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (--DLGWIN_Sessions == 0)
        DLGWIN_RestoreAcceleration();
}

// ---- windows ------------------------------------------------------------------------------------

// The canvas as an SDL surface over the same pixels (no copy); free with SDL_FreeSurface.
static SDL_Surface *DLGWIN_Wrap(const std::uint32_t *pixels, int width, int height, int pitch)
{
    // The pitch comes in pixels while SDL wants bytes: 320 pixels become 1280. The surface only
    // points at the caller's memory, so that memory must outlive it.
    return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t *>(pixels), width, height, 32, pitch * 4,
                                              SDL_PIXELFORMAT_ARGB8888);
}

static void DLGWIN_SetIcon(SDL_Window *window, const TDlgwinSetup &s)
{
    if (!s.icon || s.iconWidth <= 0 || s.iconHeight <= 0)
        return;
    SDL_Surface *icon = DLGWIN_Wrap(s.icon, s.iconWidth, s.iconHeight, s.iconWidth);
    if (!icon)
        return;
    SDL_SetSurfaceBlendMode(icon, SDL_BLENDMODE_NONE);
    SDL_SetColorKey(icon, SDL_TRUE, SDL_MapRGB(icon->format, 0, 0, 0));   // the icon's black is transparent
    // SDL keeps its own copy of the icon, so neither this surface nor the caller's pixels are
    // needed afterwards.
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// A shaped borderless window, or null when the window system has no shaped windows.
static SDL_Window *DLGWIN_CreateShaped(const TDlgwinSetup &s)
{
    SDL_Window *window = SDL_CreateShapedWindow(s.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, s.width,
                                                s.height, SDL_WINDOW_BORDERLESS);
    if (!window)
        return nullptr;
    // The region as a mask: opaque inside the shape.
    SDL_Surface *mask = SDL_CreateRGBSurfaceWithFormat(0, s.width, s.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (mask) {
        for (int y = 0; y < mask->h; y++) {
            // The mask's rows are stepped by its pitch in bytes, whereas s.shape is packed with
            // exactly s.width entries per row: for a width of 200, the point x 5, y 3 is entry
            // 605.
            Uint32 *row = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(mask->pixels) + y * mask->pitch);
            for (int x = 0; x < mask->w; x++)
                row[x] = s.shape[static_cast<size_t>(y) * s.width + x] ? 0xFFFFFFFF : 0x00000000;
        }
    }
    SDL_WindowShapeMode mode;
    mode.mode = ShapeModeBinarizeAlpha;
    // The mask holds only alpha 255 and 0, which fall on either side of this cutoff.
    mode.parameters.binarizationCutoff = 128;
    if (mask && SDL_SetWindowShape(window, mask, &mode) == 0) {
        // Shaped windows are created off the screen; bring it to the centre.
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    } else {
        // Without a mask, or when the shape is refused, the window is dropped and null returned,
        // so DLGWIN_Create falls back to a rectangular one.
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    SDL_FreeSurface(mask);
    return window;
}

// The caller owns the result until DLGWIN_Destroy. Framed and plain borderless windows start
// hidden, so that position and icon are settled before they appear. On failure the result is null
// and error holds SDL's text.
TDlgwin *DLGWIN_Create(const TDlgwinSetup &s, char *error, int errorSize)
{
    SDL_Window *window = nullptr;
    if (s.framed) {
        window = SDL_CreateWindow(s.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, s.width, s.height,
                                  SDL_WINDOW_HIDDEN);
        if (window && s.owner) {
            int ox, oy, ow, oh;
            SDL_GetWindowPosition(s.owner->sdl, &ox, &oy);
            SDL_GetWindowSize(s.owner->sdl, &ow, &oh);
            // Centres the dialog over its owner: an owner at x 100 that is 800 wide puts a 400
            // wide dialog at 100 + 200 = 300. A dialog wider than its owner sticks out equally on
            // both sides.
            SDL_SetWindowPosition(window, ox + (ow - s.width) / 2, oy + (oh - s.height) / 2);
            // The result is not checked, so the dialog still opens where the window system cannot
            // make it modal.
            SDL_SetWindowModalFor(window, s.owner->sdl);
        }
    } else {
        if (s.shape)
            window = DLGWIN_CreateShaped(s);
        if (!window)   // the window system has no shaped windows: a plain borderless window of that size
            window = SDL_CreateWindow(s.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, s.width, s.height,
                                      SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    }
    if (!window) {
        std::snprintf(error, errorSize, "%s", SDL_GetError());
        return nullptr;
    }
    DLGWIN_SetIcon(window, s);
    SDL_ShowWindow(window);
    if (!s.framed)
        SDL_RaiseWindow(window);
    // SDL's events carry the window's id rather than a pointer, so the id is stored here for
    // DLGWIN_Address to compare.
    TDlgwin *w = new TDlgwin{window, SDL_GetWindowID(window)};
    DLGWIN_Windows.push_back(w);
    return w;
}

void DLGWIN_Destroy(TDlgwin *window)
{
    if (!window)
        return;
    // Leaves the list before it is freed, so an event still queued with this id is reported as
    // foreign instead of leading to a deleted window.
    DLGWIN_Windows.erase(std::remove(DLGWIN_Windows.begin(), DLGWIN_Windows.end(), window), DLGWIN_Windows.end());
    SDL_DestroyWindow(window->sdl);
    delete window;
}

void DLGWIN_GetPosition(TDlgwin *window, int *x, int *y)
{
    *x = *y = 0;
    if (window)
        SDL_GetWindowPosition(window->sdl, x, y);
}

void DLGWIN_SetPosition(TDlgwin *window, int x, int y)
{
    if (window)
        SDL_SetWindowPosition(window->sdl, x, y);
}

// While this is on, SDL goes on reporting the mouse outside the window, so a drag can be followed
// past its edge.
void DLGWIN_CaptureMouse(bool on) { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

void DLGWIN_Present(TDlgwin *window, const std::uint32_t *pixels, int width, int height, int pitch)
{
    if (!window)
        return;
    // Fetched on every call, because SDL invalidates the window surface when the window changes
    // size.
    SDL_Surface *target = SDL_GetWindowSurface(window->sdl);
    SDL_Surface *canvas = DLGWIN_Wrap(pixels, width, height, pitch);
    if (target && canvas) {
        // Copied unscaled from the top left corner; what exceeds the window is cut off. Surfaces
        // with an alpha channel blend by default in SDL, so canvas pixels need full alpha to
        // replace what the window showed before.
        SDL_BlitSurface(canvas, nullptr, target, nullptr);
        SDL_UpdateWindowSurface(window->sdl);
    }
    SDL_FreeSurface(canvas);
}

// ---- events -------------------------------------------------------------------------------------

static void DLGWIN_Address(TDlgwinEvent &e, Uint32 id)
{
    // Id 0 means SDL tied the event to no window, which gives a null window that is not foreign. A
    // nonzero id missing from the list gives a null window marked foreign.
    e.window = nullptr;
    for (TDlgwin *w : DLGWIN_Windows)
        if (id != 0 && w->id == id)
            e.window = w;
    e.foreign = id != 0 && !e.window;
}

static int DLGWIN_KeyCode(SDL_Keycode key)
{
    // SDL uses the character itself as the code for keys in this range, letters in lower case
    // whatever Shift does: the A key gives 97. Arrows and function keys have much larger codes and
    // need the table below; a key not listed there becomes 0.
    if (key >= 0 && key < 128)
        return key;
    switch (key) {
    case SDLK_UP: return DLGWIN_KeyUp;
    case SDLK_DOWN: return DLGWIN_KeyDown;
    case SDLK_LEFT: return DLGWIN_KeyLeft;
    case SDLK_RIGHT: return DLGWIN_KeyRight;
    case SDLK_PAGEUP: return DLGWIN_KeyPageUp;
    case SDLK_PAGEDOWN: return DLGWIN_KeyPageDown;
    case SDLK_HOME: return DLGWIN_KeyHome;
    case SDLK_END: return DLGWIN_KeyEnd;
    case SDLK_F4: return DLGWIN_KeyF4;
    case SDLK_KP_ENTER: return DLGWIN_KeyPadEnter;
    default: return 0;
    }
}

// Starts from a fresh event, so whatever is not handled here keeps the default kind. The event
// calls still return true for it.
static void DLGWIN_Translate(const SDL_Event &s, TDlgwinEvent &e)
{
    e = TDlgwinEvent{};
    switch (s.type) {
    case SDL_QUIT: e.kind = DLGWIN_EventQuit; break;
    case SDL_WINDOWEVENT:
        DLGWIN_Address(e, s.window.windowID);
        // Each of these leaves the window needing its canvas presented again; a size change also
        // invalidates the surface that was drawn to before.
        if (s.window.event == SDL_WINDOWEVENT_EXPOSED || s.window.event == SDL_WINDOWEVENT_SHOWN ||
            s.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            e.kind = DLGWIN_EventExposed;
        else if (s.window.event == SDL_WINDOWEVENT_CLOSE)
            e.kind = DLGWIN_EventClose;
        else if (s.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            e.kind = DLGWIN_EventFocusLost;
        break;
    case SDL_KEYDOWN:
        DLGWIN_Address(e, s.key.windowID);
        e.kind = DLGWIN_EventKeyDown;
        e.key = DLGWIN_KeyCode(s.key.keysym.sym);
        e.mods = ((s.key.keysym.mod & KMOD_SHIFT) ? DLGWIN_ModShift : 0u) |
                 ((s.key.keysym.mod & KMOD_ALT) ? DLGWIN_ModAlt : 0u);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Other buttons leave before the window lookup, so their events carry neither a kind nor a
        // window.
        if (s.button.button != SDL_BUTTON_LEFT)
            break;
        DLGWIN_Address(e, s.button.windowID);
        e.kind = s.type == SDL_MOUSEBUTTONDOWN ? DLGWIN_EventButtonDown : DLGWIN_EventButtonUp;
        e.x = s.button.x;
        e.y = s.button.y;
        break;
    case SDL_MOUSEMOTION:
        DLGWIN_Address(e, s.motion.windowID);
        e.kind = DLGWIN_EventMotion;
        e.x = s.motion.x;
        e.y = s.motion.y;
        break;
    case SDL_MOUSEWHEEL:
        DLGWIN_Address(e, s.wheel.windowID);
        e.kind = DLGWIN_EventWheel;
        // With a flipped wheel SDL reports the opposite sign, so -1 is turned back into 1 and a
        // positive value keeps one meaning.
        e.wheel = s.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -s.wheel.y : s.wheel.y;
        break;
    default: break;
    }
}

// True means an event was taken off the queue, not that it matters to a dialog. False leaves the
// caller's event untouched.
bool DLGWIN_PollEvent(TDlgwinEvent &event)
{
    SDL_Event e;
    if (!SDL_PollEvent(&e))
        return false;
    DLGWIN_Translate(e, event);
    return true;
}

bool DLGWIN_WaitEvent(TDlgwinEvent &event, int timeoutMs)
{
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, timeoutMs))
        return false;
    DLGWIN_Translate(e, event);
    return true;
}

// ---- font ---------------------------------------------------------------------------------------

TDlgwinFont *DLGWIN_OpenFont()
{
    std::string why;
    for (const TDlgwinFontFile &file : DLGWIN_FontFiles) {
        char path[4096], error[1024];
        if (!TYPEFACE_FindFile(file.pattern, path, sizeof path, error, sizeof error)) {
            why += (why.empty() ? "" : "; ") + std::string(error);
            continue;
        }
        // The engine is null when no session has ever begun; the font then counts as failed and
        // the reason is noted below.
        TTF_Font *f = DLGWIN_Ttf ? DLGWIN_Ttf->OpenFont(path, file.pixels) : nullptr;
        if (f) {
            DLGWIN_Ttf->SetFontHinting(f, TTF_HINTING_NORMAL);
            return new TDlgwinFont{f};
        }
        why += (why.empty() ? "" : "; ") + std::string(path) + ": " + (DLGWIN_Ttf ? TTF_GetError() : "no font engine");
    }
    // Reached only when every candidate failed, with their reasons joined by "; ". The null result
    // is usable: height and width come out as 0 and drawing does nothing.
    std::fprintf(stderr, "Ombrine dialog: no font found (%s); the window shows no texts\n", why.c_str());
    return nullptr;
}

void DLGWIN_CloseFont(TDlgwinFont *font)
{
    if (!font)
        return;
    // Needs the engine still running, so this has to happen before the DLGWIN_End that closes the
    // last session.
    DLGWIN_Ttf->CloseFont(font->ttf);
    delete font;
}

int DLGWIN_FontHeight(TDlgwinFont *font) { return font ? DLGWIN_Ttf->FontHeight(font->ttf) : 0; }

int DLGWIN_TextWidth(TDlgwinFont *font, const char *text)
{
    int w = 0, h = 0;
    if (!font || !text || !text[0] || DLGWIN_Ttf->SizeUTF8(font->ttf, text, &w, &h) != 0)
        return 0;
    return w;
}

void DLGWIN_DrawText(TDlgwinFont *font, const char *text, std::uint32_t colour, int x, int y, std::uint32_t *pixels,
                     int width, int height, int pitch, const TDlgwinRect *clip)
{
    if (!font || !text || !text[0])
        return;
    // The colour is read as 0xRRGGBB and its top byte is ignored: 0x00FF8000 gives red 255, green
    // 128, blue 0.
    SDL_Color c{static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8), static_cast<Uint8>(colour), 255};
    SDL_Surface *t = DLGWIN_Ttf->RenderUTF8Blended(font->ttf, text, c);
    SDL_Surface *canvas = t ? DLGWIN_Wrap(pixels, width, height, pitch) : nullptr;
    if (canvas) {
        SDL_Rect dst{x, y, t->w, t->h};
        // The clip is set on the temporary wrapper, so it ends with this call. Without one, SDL
        // still trims the text to the canvas bounds.
        if (clip) {
            const SDL_Rect r{clip->x, clip->y, clip->w, clip->h};
            SDL_SetClipRect(canvas, &r);
        }
        SDL_BlitSurface(t, nullptr, canvas, &dst);
    }
    SDL_FreeSurface(canvas);
    SDL_FreeSurface(t);
}

// ---- pictures and boxes -------------------------------------------------------------------------

int DLGWIN_LoadBmp(const char *path, std::vector<std::uint32_t> &pixels, int *width, int *height, char *error,
                   int errorSize)
{
    *width = *height = 0;
    // Emptied first, so a missing or unreadable file leaves no pixels and a size of 0 by 0.
    pixels.clear();
    // A file that does not open counts as missing and leaves error untouched; only a failed decode
    // or conversion fills it.
    SDL_RWops *file = SDL_RWFromFile(path, "rb");
    if (!file)
        return DLGWIN_ArtMissing;
    // The 1 makes SDL close the file, also when loading fails.
    SDL_Surface *raw = SDL_LoadBMP_RW(file, 1);
    SDL_Surface *art = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    if (!art) {
        std::snprintf(error, errorSize, "%s", SDL_GetError());
        SDL_FreeSurface(raw);
        return DLGWIN_ArtUnreadable;
    }
    SDL_FreeSurface(raw);
    pixels.resize(static_cast<size_t>(art->w) * art->h);
    // Copied row by row because the surface may pad its rows, while the result is packed at
    // exactly the picture's width.
    for (int y = 0; y < art->h; y++)
        std::memcpy(&pixels[static_cast<size_t>(y) * art->w], static_cast<Uint8 *>(art->pixels) + y * art->pitch,
                    static_cast<size_t>(art->w) * 4);
    *width = art->w;
    *height = art->h;
    SDL_FreeSurface(art);
    return DLGWIN_ArtLoaded;
}

void DLGWIN_ErrorBox(const char *caption, const char *text)
{
    // SDL allows this call before it is initialised, so the box needs no open session.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}

// ---- the program --------------------------------------------------------------------------------

void DLGWIN_ModuleDir(const void *address, char *out, int outSize)
{
    Dl_info info;
    // The answer when the module cannot be found. Otherwise its path is cut after the last slash,
    // so "/opt/app/lib.so" gives "/opt/app/", and a bare file name gives "./" again.
    std::snprintf(out, outSize, "./");
    if (!dladdr(address, &info) || !info.dli_fname)
        return;
    std::snprintf(out, outSize, "%s", info.dli_fname);
    char *slash = std::strrchr(out, '/');
    if (slash)
        slash[1] = 0;
    else
        std::snprintf(out, outSize, "./");
}

bool DLGWIN_ProgramHasSwitch(const char *word)
{
    // The program's arguments as the kernel keeps them, NUL-separated.
    std::FILE *f = std::fopen("/proc/self/cmdline", "rb");
    if (!f)
        return false;
    const size_t length = std::strlen(word);
    std::string arg;
    bool found = false;
    for (int c; !found && (c = std::fgetc(f)) != EOF;) {
        if (c != 0) {
            // Keeps at most one character more than the word has, which is enough to see that an
            // argument is too long. For "-safe", "-safely" is held as "-safel": 6 characters
            // against 5, no match.
            if (arg.size() <= length)
                arg += static_cast<char>(std::tolower(c));
            continue;
        }
        found = arg.size() == length && SDL_strncasecmp(arg.c_str(), word, length) == 0;
        arg.clear();
    }
    std::fclose(f);
    return found;
}

// ---- test support -------------------------------------------------------------------------------

SDL_Window *DLGWIN_SdlWindow(TDlgwin *window) { return window ? window->sdl : nullptr; }

// Without a window the id is 0, which the translation treats as belonging to no window. SDL copies
// the event into its queue, so the local one may go.
void DLGWIN_PushKey(TDlgwin *window, SDL_Keycode key, Uint16 mod)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window ? window->id : 0;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

void DLGWIN_PushButton(TDlgwin *window, bool down, int x, int y)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window ? window->id : 0;
    // Fixed to the left button, the only one the translation lets through.
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void DLGWIN_PushMotion(TDlgwin *window, int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window ? window->id : 0;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

void DLGWIN_PushWheel(TDlgwin *window, int steps)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = window ? window->id : 0;
    e.wheel.y = steps;
    // Not flipped, so the steps reach the dialog with their sign unchanged.
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}
