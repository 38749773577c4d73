// Display listing on SDL: displays are the devices, their modes folded to distinct resolutions.
#include "platform/display.h"
#include "platform/sdl/sdl_local.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <utility>
#include <vector>

// Reports SDL's displays, their names and their resolutions, and counts the video references taken
// here. The range checks go through the display count, which is 0 while video is down, so the
// listing calls then come back empty or false. Readiness is asked of SDL itself, so video started
// elsewhere in the program counts too. Resolutions are listed afresh on each call, so an index
// holds only while the display's modes stay the same.
static int DISPLAY_InitCount = 0;

void DISPLAY_BeforeVideo()
{
    // Xlib reads this variable when it loads its compose table, so it must be set before video
    // starts. The final 0 keeps a value the user has already set.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
}

bool DISPLAY_Init(char *error, int errorSize)
{
    DISPLAY_BeforeVideo();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "%s", SDL_GetError());
        return false;
    }
    ++DISPLAY_InitCount;
    return true;
}

void DISPLAY_Quit()
{
    // Stops a surplus call from giving back a video reference that another user of SDL, such as a
    // dialog session, still holds.
    if (DISPLAY_InitCount <= 0)
        return;
    --DISPLAY_InitCount;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool DISPLAY_Ready()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

int DISPLAY_Count()
{
    if (!DISPLAY_Ready())
        return 0;
    int count = SDL_GetNumVideoDisplays();
    return count < 0 ? 0 : count;
}

const char *DISPLAY_Name(int display)
{
    if (display < 0 || display >= DISPLAY_Count())
        return "";
    const char *name = SDL_GetDisplayName(display);
    return name ? name : "";
}

void DISPLAY_DriverName(int display, char *out, int outSize)
{
    const char *driver = SDL_GetCurrentVideoDriver();
    // Gives for example "x11:0", or "none:0" without a driver. The display number is not checked.
    std::snprintf(out, static_cast<std::size_t>(outSize), "%s:%i", driver ? driver : "none", display);
}

// The display's distinct resolutions, ascending.
static std::vector<std::pair<std::uint32_t, std::uint32_t>> DISPLAY_List(int display)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
    if (display < 0 || display >= DISPLAY_Count())
        return list;
    // Negative when SDL fails, in which case the loop does not run and the list stays empty.
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
            list.emplace_back(static_cast<std::uint32_t>(mode.w), static_cast<std::uint32_t>(mode.h));
    }
    // A size appears once per refresh rate, so 1920x1080 at 60 and 144 Hz arrives twice. Sorting
    // makes equal sizes neighbours, which std::unique needs; the order is by width, then height.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

int DISPLAY_ResolutionCount(int display)
{
    return static_cast<int>(DISPLAY_List(display).size());
}

bool DISPLAY_Resolution(int display, int index, std::uint32_t *width, std::uint32_t *height)
{
    auto list = DISPLAY_List(display);
    if (index < 0 || index >= static_cast<int>(list.size()))
        return false;
    *width = list[static_cast<std::size_t>(index)].first;
    *height = list[static_cast<std::size_t>(index)].second;
    return true;
}

bool DISPLAY_DesktopSize(int display, std::uint32_t *width, std::uint32_t *height)
{
    // The desktop's own mode, which SDL keeps reporting even while a fullscreen window has
    // switched the resolution.
    SDL_DisplayMode mode;
    if (display < 0 || display >= DISPLAY_Count() || SDL_GetDesktopDisplayMode(display, &mode) != 0)
        return false;
    *width = static_cast<std::uint32_t>(mode.w);
    *height = static_cast<std::uint32_t>(mode.h);
    return true;
}

// True when the running driver shows nothing on a screen. The asked flag then tells whether the
// driver hint names that driver: with "x11,dummy" and dummy running, it is set.
bool DISPLAY_Unseen(bool *asked, char *driver, int driverSize)
{
    const char *name = DISPLAY_Ready() ? SDL_GetCurrentVideoDriver() : nullptr;
    std::snprintf(driver, static_cast<std::size_t>(driverSize), "%s", name ? name : "none");
    *asked = false;
    if (!name || (SDL_strcasecmp(name, "offscreen") != 0 && SDL_strcasecmp(name, "dummy") != 0))
        return false;
    // SDL_VIDEODRIVER (the hint falls back to it) is a comma-separated list of drivers to try.
    const char *wanted = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const std::size_t length = SDL_strlen(name);
    for (const char *p = wanted; p && *p;) {
        const char *end = SDL_strchr(p, ',');
        const std::size_t n = end ? static_cast<std::size_t>(end - p) : SDL_strlen(p);
        // The lengths must agree as well, so a longer or shorter entry that merely begins alike
        // does not count.
        if (n == length && SDL_strncasecmp(p, name, n) == 0)
            *asked = true;
        p = end ? end + 1 : nullptr;
    }
    return true;
}

bool DISPLAY_HasResolution(int display, std::uint32_t width, std::uint32_t height)
{
    for (const auto &r : DISPLAY_List(display))
        if (r.first == width && r.second == height)
            return true;
    return false;
}
