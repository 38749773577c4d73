// Preloaded into the intro by bench_startup: writes to standard error, on the monotonic clock, when
// the first frame is presented and every sleep of half a second or more (the processor test), and
// ends the process right after the first frame, since the benchmark needs nothing later. A frame is
// presented by an SDL renderer (the first SDL_RenderPresent after a frame was uploaded with
// SDL_UpdateTexture) or on the window surface (the first SDL_UpdateWindowSurface that shows more
// than the black of a new window: the show's first frame comes out of white).
#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

long long Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

bool frameUploaded = false;

template <typename F>
F Next(F *cache, const char *name)
{
    if (!*cache)
        *cache = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    return *cache;
}

void NoteSleep(long long start, long long end)
{
    if (end - start > 500000000LL)
        std::fprintf(stderr, "PROBE sleep %lld %lld\n", start, end);
}

}  // namespace

extern "C" int SDL_UpdateTexture(SDL_Texture *texture, const SDL_Rect *rect, const void *pixels, int pitch)
{
    using F = int (*)(SDL_Texture *, const SDL_Rect *, const void *, int);
    static F next = nullptr;
    frameUploaded = true;
    return Next(&next, "SDL_UpdateTexture")(texture, rect, pixels, pitch);
}

extern "C" void SDL_RenderPresent(SDL_Renderer *renderer)
{
    using F = void (*)(SDL_Renderer *);
    static F next = nullptr;
    Next(&next, "SDL_RenderPresent")(renderer);
    if (frameUploaded) {
        std::fprintf(stderr, "PROBE present %lld\n", Now());
        _exit(0);
    }
}

extern "C" int SDL_UpdateWindowSurface(SDL_Window *window)
{
    using F = int (*)(SDL_Window *);
    static F next = nullptr;
    const int result = Next(&next, "SDL_UpdateWindowSurface")(window);
    const SDL_Surface *surface = SDL_GetWindowSurface(window);
    if (surface && surface->pixels && surface->format) {
        const int rowBytes = surface->w * surface->format->BytesPerPixel;
        for (int y = 0; y < surface->h; y++) {
            const unsigned char *row = static_cast<const unsigned char *>(surface->pixels) + y * surface->pitch;
            for (int x = 0; x < rowBytes; x++)
                if (row[x]) {
                    std::fprintf(stderr, "PROBE present %lld\n", Now());
                    _exit(0);
                }
        }
    }
    return result;
}

extern "C" int nanosleep(const timespec *wanted, timespec *left)
{
    using F = int (*)(const timespec *, timespec *);
    static F next = nullptr;
    const long long start = Now();
    const int result = Next(&next, "nanosleep")(wanted, left);
    NoteSleep(start, Now());
    return result;
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec *wanted, timespec *left)
{
    using F = int (*)(clockid_t, int, const timespec *, timespec *);
    static F next = nullptr;
    const long long start = Now();
    const int result = Next(&next, "clock_nanosleep")(clock, flags, wanted, left);
    NoteSleep(start, Now());
    return result;
}
