// Screenshots of real windows under an X server (Xvfb in the tests): reads the screen around an SDL
// window with XGetImage, so the picture shows what the X server shows, the window's region
// included, and writes it as a PNG.
#pragma once
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pngwrite.h"

struct TXShot {
    int width = 0, height = 0;
    int windowX = 0, windowY = 0;     // the window's top-left inside the picture
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB

    std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // A pixel given in window coordinates.
    std::uint32_t AtWindow(int x, int y) const { return At(windowX + x, windowY + y); }
};

// True when the window is mapped and viewable on the X server.
inline bool XSHOT_Viewable(SDL_Window *window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    XSync(info.info.x11.display, False);
    XWindowAttributes a;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a))
        return false;
    return a.map_state == IsViewable;
}

// Grabs the window and a margin around it from the root window.
inline bool XSHOT_Grab(SDL_Window *window, int margin, TXShot &out)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display *dpy = info.info.x11.display;
    XSync(dpy, False);
    Window root = DefaultRootWindow(dpy), child;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, info.info.x11.window, &a))
        return false;
    int rx = 0, ry = 0;
    XTranslateCoordinates(dpy, info.info.x11.window, root, 0, 0, &rx, &ry, &child);
    XWindowAttributes ra;
    XGetWindowAttributes(dpy, root, &ra);
    int x0 = std::max(0, rx - margin), y0 = std::max(0, ry - margin);
    int x1 = std::min(ra.width, rx + a.width + margin), y1 = std::min(ra.height, ry + a.height + margin);
    XImage *img = XGetImage(dpy, root, x0, y0, x1 - x0, y1 - y0, AllPlanes, ZPixmap);
    if (!img)
        return false;
    out.width = x1 - x0;
    out.height = y1 - y0;
    out.windowX = rx - x0;
    out.windowY = ry - y0;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; y++)
        for (int x = 0; x < out.width; x++)
            out.pixels[static_cast<size_t>(y) * out.width + x] = XGetPixel(img, x, y) & 0xFFFFFF;
    XDestroyImage(img);
    return true;
}

// The window's X display and id (null display when it is no X11 window).
inline Display *XSHOT_Window(SDL_Window *window, Window &id)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    id = info.info.x11.window;
    return info.info.x11.display;
}

// The window's top-left corner on the screen, as the X server has it.
inline bool XSHOT_Position(SDL_Window *window, int &x, int &y)
{
    Window id, child;
    Display *dpy = XSHOT_Window(window, id);
    if (!dpy)
        return false;
    XSync(dpy, False);
    return XTranslateCoordinates(dpy, id, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
}

// Moves the real pointer to a window point (the X server then reports the motion to the window).
inline void XSHOT_Warp(Display *own, SDL_Window *window, int x, int y)
{
    int wx = 0, wy = 0;
    XSHOT_Position(window, wx, wy);
    XWarpPointer(own, None, DefaultRootWindow(own), 0, 0, 0, 0, wx + x, wy + y);
    XSync(own, False);
}

// Sends a left-button press or release at a window point to the window, as the X server would.
inline void XSHOT_Button(Display *own, SDL_Window *window, bool down, int x, int y)
{
    Window id;
    if (!XSHOT_Window(window, id))
        return;
    int wx = 0, wy = 0;
    XSHOT_Position(window, wx, wy);
    XButtonEvent e{};
    e.type = down ? ButtonPress : ButtonRelease;
    e.display = own;
    e.window = id;
    e.root = DefaultRootWindow(own);
    e.time = CurrentTime;
    e.x = x;
    e.y = y;
    e.x_root = wx + x;
    e.y_root = wy + y;
    e.button = Button1;
    e.state = down ? 0 : Button1Mask;
    e.same_screen = True;
    XSendEvent(own, id, True, down ? ButtonPressMask : ButtonReleaseMask, reinterpret_cast<XEvent *>(&e));
    XSync(own, False);
}

inline bool XSHOT_WritePng(const TXShot &shot, const std::string &path)
{
    return PNGWRITE_Save(path.c_str(), shot.pixels.data(), shot.width, shot.height, shot.width);
}
