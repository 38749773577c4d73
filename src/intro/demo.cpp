// The show's placeholder until the intro exists: brings the screen view up as the engine start-up
// will (display, screen view at the frame size, frame-rate counter, profiler) and shows a moving
// test card until ESC or the window is closed, so the whole chain can be watched and measured.
#include <cmath>
#include <cstdint>

#include "platform/clock.h"
#include "shell/config.h"
#include "shell/log.h"
#include "shell/shell.h"
#include "video/present.h"
#include "video/profile.h"
#include "video/video.h"
#include "video/view.h"

// Colour bars, a grey ramp, a moving checker disc and a sweeping line, drawn into the current view.
static void DEMO_DrawCard(std::uint32_t ms)
{
    static constexpr std::uint32_t bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                              0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
    const std::int32_t w = std::int32_t(GBL_Width), h = std::int32_t(GBL_Height);
    const std::int32_t barRows = h / 2;
    for (std::int32_t y = 0; y < barRows; ++y)
        for (std::int32_t b = 0; b < 8; ++b) {
            const std::int32_t x0 = b * w / 8, x1 = (b + 1) * w / 8;
            MISC_Fill32(GBL_Bits + y * GBL_Pitch + x0, bars[b], x1 - x0);
        }
    const std::int32_t rampRows = h / 8;
    for (std::int32_t y = barRows; y < barRows + rampRows; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint32_t g = std::uint32_t(x * 255 / (w > 1 ? w - 1 : 1));
            GBL_Bits[y * GBL_Pitch + x] = g * 0x010101u;
        }
    // The lower part scrolls a colour wash with the time.
    const std::int32_t shift = std::int32_t(ms / 8);
    for (std::int32_t y = barRows + rampRows; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint32_t r = std::uint32_t((x + shift) & 0xFF), b = std::uint32_t((y * 2 + shift / 2) & 0xFF);
            GBL_Bits[y * GBL_Pitch + x] = (r << 16) | (0x30u << 8) | b;
        }
    // A checker disc circling the centre.
    const double a = ms * 0.0015;
    const std::int32_t radius = h / 8;
    const std::int32_t cx = w / 2 + std::int32_t(std::cos(a) * w / 4), cy = h / 2 + std::int32_t(std::sin(a) * h / 4);
    for (std::int32_t y = cy - radius; y <= cy + radius; ++y) {
        if (y < 0 || y >= h)
            continue;
        for (std::int32_t x = cx - radius; x <= cx + radius; ++x) {
            if (x < 0 || x >= w || (x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius)
                continue;
            GBL_Bits[y * GBL_Pitch + x] = (((x - cx + 64) / 8 + (y - cy + 64) / 8) & 1) ? 0xFFFFFF : 0x202020;
        }
    }
    // A vertical line sweeping left to right once every four seconds.
    const std::int32_t lx = std::int32_t((ms % 4000) * std::uint32_t(w) / 4000);
    for (std::int32_t y = 0; y < h; ++y)
        GBL_Bits[y * GBL_Pitch + lx] = 0xFF8000;
}

void DEMO_Main(int argCount, char **args)
{
    LOG_Message("Test card until ESC");
    if (!VIDEO_Open())
        return;
    TView *screen = VIEW_Create(std::int32_t(VIDEO_FrameWidth), std::int32_t(VIDEO_FrameHeight),
                                std::int32_t(VIDEO_FrameWidth / 2), std::int32_t(VIDEO_FrameHeight / 2),
                                std::int32_t(VIDEO_FrameWidth), nullptr);
    if (!screen) {
        VIDEO_Close();
        return;
    }
    VIEW_Set(screen);
    FPS_Init(GBL_Config.Fps);
    if (!PROFILE_Init(16, GBL_Config.Profile)) {
        VIEW_Free(screen);
        VIDEO_Close();
        return;
    }
    PROFILE_SetSection(0, "Flip from Memory", 0xFF0000);
    PROFILE_SetSection(1, "Flip from Video", 0x0000FF);
    PROFILE_SetSection(2, "Test card", 0x00FF00);
    const std::uint32_t start = CLOCK_GetTicks();
    std::uint32_t frames = 0;
    while (!GBL_Quit.load(std::memory_order_relaxed)) {
        PROFILE_Begin(2);
        DEMO_DrawCard(CLOCK_GetTicks() - start);
        PROFILE_End();
        VIDEO_Present();
        ++frames;
    }
    LOG_Message("Test card shown for %u frames", frames);
    PROFILE_Close();
    VIEW_Free(screen);
    VIDEO_Close();
}
