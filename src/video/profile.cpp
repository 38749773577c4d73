// Profiler sections, frame-rate counter and debug text as overlay items.
#include "video/profile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/window.h"
#include "base/log.h"
#include "base/mem.h"
#include "base/global.h"
#include "video/overlay.h"
#include "video/video.h"

// Times numbered sections with the time-stamp counter, measures the frame rate and turns both into
// overlay items. A measured frame runs from PROFILE_FrameStart through pairs of PROFILE_Begin and
// PROFILE_End to PROFILE_FrameEnd, after which PROFILE_Paint records the result. The pairs share
// one current index, so they must not nest. PROFILE_Measured is set by PROFILE_FrameStart and
// keeps a frame without a start stamp, as when the display is switched on halfway, from being
// painted.
std::atomic<std::uint8_t> PROFILE_Display{0};
std::atomic<std::uint8_t> FPS_Display{0};

static TProfileSection *PROFILE_List = nullptr;
static std::uint32_t PROFILE_Count = 0;
static std::uint32_t PROFILE_Current = 0;
static std::uint8_t PROFILE_Measured = 0;
static std::uint32_t PROFILE_FrameStartStamp = 0, PROFILE_FrameEndStamp = 0;
static std::uint32_t PROFILE_PairOverhead = 0;

static std::uint32_t FPS_Frames = 0;
// The frequency starts at 1 so that the division in FPS_Update is defined even before FPS_Init.
static std::uint64_t FPS_Last = 0, FPS_Frequency = 1;
static float FPS_LastRate = 0.0f;

static std::uint32_t PROFILE_Stamp()
{
    // Just the low 32 bits are kept. Differences are taken unsigned, so they survive a wrap as
    // long as the interval is shorter than 2^32 ticks.
    return static_cast<std::uint32_t>(CLOCK_ReadTsc());
}

static bool PROFILE_On()
{
    // Also false without a section list, which turns the measuring calls into no-ops before
    // PROFILE_Init and after PROFILE_Close.
    return PROFILE_Display.load(std::memory_order_relaxed) != 0 && PROFILE_List;
}

// 0x00BBGGRR colour reference to 0x00RRGGBB.
static std::uint32_t PROFILE_Rgb(std::uint32_t ref)
{
    // Swaps the outer bytes and leaves green in place: 0x7F0000 becomes 0x00007F.
    return ((ref & 0xFF) << 16) | (ref & 0xFF00) | ((ref >> 16) & 0xFF);
}

bool PROFILE_Init(std::uint32_t count, std::uint8_t display)
{
    LOG_Message("Initializing Profile");
    if (count == 0 || count > 1024) {
        LOG_Error("Profile with %u sections?", count);
        return false;
    }
    PROFILE_List = static_cast<TProfileSection *>(MEM_GetMem(count * sizeof(TProfileSection)));
    if (!PROFILE_List) {
        LOG_Error("Not enough memory for the profile sections");
        return false;
    }
    std::memset(PROFILE_List, 0, count * sizeof(TProfileSection));
    PROFILE_Count = count;
    // Calibration: the cost of 10,000 empty pairs, measured with the display on for the moment.
    PROFILE_Display.store(1, std::memory_order_relaxed);
    // PROFILE_Begin and PROFILE_End return at once while the display is off, so it is forced on
    // above or the loop would measure nothing.
    PROFILE_Measured = 1;
    PROFILE_FrameStartStamp = PROFILE_Stamp();
    for (int i = 0; i < 10000; ++i) {
        PROFILE_Begin(0);
        PROFILE_End();
    }
    PROFILE_FrameEndStamp = PROFILE_Stamp();
    PROFILE_Display.store(display ? 1 : 0, std::memory_order_relaxed);
    PROFILE_Measured = 0;
    // A total of 400,000 ticks gives 400,000 / 10,000 + 3 = 43 ticks per pair. It must be read
    // before the loop below clears the totals.
    PROFILE_PairOverhead = PROFILE_List[0].total / 10000 + 3;
    for (std::uint32_t i = 0; i < count; ++i) {
        PROFILE_List[i].total = 0;
        PROFILE_List[i].calls = 0;
        // Names are reset here, so PROFILE_SetSection has its effect only when called after
        // PROFILE_Init.
        std::snprintf(PROFILE_List[i].name, PROFILE_NameSize, "Undefined!");
    }
    return true;
}

void PROFILE_Close()
{
    LOG_Message("Closing Profile");
    if (PROFILE_List)
        MEM_FreeMem(PROFILE_List);
    // The null list and zero count make later calls return early instead of touching freed memory.
    PROFILE_List = nullptr;
    PROFILE_Count = 0;
}

void PROFILE_SetSection(std::uint32_t index, const char *name, std::uint32_t colour)
{
    if (index >= PROFILE_Count || !name)
        return;
    // The name goes through "%s", so percent signs in it are copied as they are, and a name that
    // is too long is cut and still terminated.
    std::snprintf(PROFILE_List[index].name, PROFILE_NameSize, "%s", name);
    PROFILE_List[index].colour = colour;
}

void PROFILE_FrameStart()
{
    if (!PROFILE_On())
        return;
    for (std::uint32_t i = 0; i < PROFILE_Count; ++i) {
        PROFILE_List[i].total = 0;
        PROFILE_List[i].calls = 0;
    }
    PROFILE_Measured = 1;
    PROFILE_FrameStartStamp = PROFILE_Stamp();
}

void PROFILE_Begin(std::uint32_t index)
{
    if (!PROFILE_On() || index >= PROFILE_Count)
        return;
    PROFILE_Current = index;
    PROFILE_List[index].start = PROFILE_Stamp();
}

void PROFILE_End()
{
    if (!PROFILE_On())
        return;
    // Closes whichever section was begun last; a PROFILE_Begin inside an open pair would redirect
    // this to the inner section.
    TProfileSection &s = PROFILE_List[PROFILE_Current];
    s.stop = PROFILE_Stamp();
    s.total += s.stop - s.start;
    s.calls++;
}

void PROFILE_FrameEnd()
{
    if (!PROFILE_On())
        return;
    PROFILE_FrameEndStamp = PROFILE_Stamp();
}

// Four white copies around the text, then the text itself in its colour.
static void PROFILE_Outlined(int x, int y, std::uint32_t colour, const char *text)
{
    OVERLAY_AddText(x - 1, y + 1, 0xFFFFFF, text);
    OVERLAY_AddText(x - 1, y - 1, 0xFFFFFF, text);
    OVERLAY_AddText(x + 1, y + 1, 0xFFFFFF, text);
    OVERLAY_AddText(x + 1, y - 1, 0xFFFFFF, text);
    OVERLAY_AddText(x, y, colour, text);
}

void PROFILE_Paint()
{
    if (!PROFILE_On() || !PROFILE_Measured)
        return;
    // Consumed before the checks below, so a frame that cannot be drawn is discarded rather than
    // painted later.
    PROFILE_Measured = 0;
    if (WINDOW_IsMinimised() || !VIDEO_Primary)
        return;
    // The area is the shown picture: the client area's origin is (0, 0) of the overlay.
    std::uint32_t outWidth = 0, outHeight = 0;
    PRESENTER_OutputSize(&outWidth, &outHeight);
    const int left = 0, top = 0;
    const int width = outWidth ? static_cast<int>(outWidth) : static_cast<int>(VIDEO_Width);
    std::uint32_t calls = 0;
    for (std::uint32_t i = 0; i < PROFILE_Count; ++i)
        calls += PROFILE_List[i].calls;
    // The measuring itself is taken out: 50 calls at 43 ticks each remove 2,150 ticks from the
    // frame.
    const std::uint32_t frame = PROFILE_FrameEndStamp - PROFILE_FrameStartStamp - calls * PROFILE_PairOverhead;
    // A frame of zero ticks counts as one, which keeps the divisions below defined.
    const double frameCycles = frame ? double(frame) : 1.0;
    const double percent = 100.0 / frameCycles, pixels = width / frameCycles;
    OVERLAY_AddFrame(left, top, left + width, top + 20, 0x000000);
    double x = left, sum = 0;
    int y = top + 30;
    char text[PROFILE_NameSize + 64];
    for (std::uint32_t i = 0; i < PROFILE_Count; ++i) {
        const TProfileSection &s = PROFILE_List[i];
        if (s.calls == 0)
            continue;
        // Average net ticks per call: a total of 1,000 over 2 calls with an overhead of 40 gives
        // (1,000 - 80) / 2 = 460. Working in double lets a section cheaper than the overhead go
        // slightly negative instead of wrapping.
        const double c = (double(s.total) - double(s.calls) * PROFILE_PairOverhead) / s.calls;
        const std::uint32_t colour = PROFILE_Rgb(s.colour);
        // With a width of 800 and a frame of 4,000,000 ticks, 1,000,000 ticks make a bar of 200
        // pixels and 25 percent; x then moves on so that the next bar joins this one.
        OVERLAY_AddFill(static_cast<int>(x), top + 1, static_cast<int>(x + c * pixels), top + 19, colour);
        OVERLAY_AddFill(left + 2, y, left + 18, y + 16, colour);
        OVERLAY_AddFrame(left + 2, y, left + 18, y + 16, 0x000000);
        std::snprintf(text, sizeof text, "%s [T:%i] [%3.2f%%]", s.name, static_cast<int>(c), c * percent);
        PROFILE_Outlined(left + 21, y, 0x000000, text);
        sum += c * percent;
        y += 16;
        x += c * pixels;
    }
    std::snprintf(text, sizeof text, "[Total: %3.2f%%]", sum);
    PROFILE_Outlined(left + 21, y, PROFILE_Rgb(0x7F0000), text);
}

const TProfileSection *PROFILE_Sections(std::uint32_t *count)
{
    *count = PROFILE_Count;
    return PROFILE_List;
}

std::uint32_t PROFILE_Overhead()
{
    return PROFILE_PairOverhead;
}

void FPS_Init(std::uint8_t display)
{
    FPS_Display.store(display ? 1 : 0, std::memory_order_relaxed);
    FPS_Frequency = CLOCK_GetFrequency();
    FPS_Last = CLOCK_GetCounter();
    FPS_Frames = 0;
    FPS_LastRate = 0.0f;
}

void FPS_Update()
{
    if (WINDOW_IsMinimised() || !FPS_Display.load(std::memory_order_relaxed))
        return;
    // The rate is renewed once per 32 counted frames, which steadies the figure: 32 frames in half
    // a second give 64. Until the first 32 are complete it shows 0.
    if (++FPS_Frames >= 32) {
        FPS_Frames = 0;
        const std::uint64_t now = CLOCK_GetCounter();
        const double seconds = double(now - FPS_Last) / double(FPS_Frequency);
        FPS_LastRate = seconds > 0 ? static_cast<float>(32.0 / seconds) : 0.0f;
        FPS_Last = now;
    }
    if (GBL_UseMMX.load(std::memory_order_relaxed))
        DEBUG_Print(2, 1, "fps: %3.2f (MMX)", FPS_LastRate);
    else
        DEBUG_Print(2, 1, "fps: %3.2f", FPS_LastRate);
}

float FPS_Rate()
{
    return FPS_LastRate;
}

void DEBUG_Print(int x, int y, const char *format, ...)
{
    if (!VIDEO_Debug || WINDOW_IsMinimised() || !VIDEO_Primary)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Formatted once into a local buffer and cut at 1,023 characters. The five copies below then
    // share one entry of the overlay's text pool, since they follow each other with the same text.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OVERLAY_AddText(x + 1, y + 1, 0xFFFFFF, text);
    OVERLAY_AddText(x - 1, y + 1, 0xFFFFFF, text);
    OVERLAY_AddText(x + 1, y - 1, 0xFFFFFF, text);
    OVERLAY_AddText(x - 1, y - 1, 0xFFFFFF, text);
    OVERLAY_AddText(x, y, 0x000000, text);
}
