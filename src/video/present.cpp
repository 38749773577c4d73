// Presentation: pixel conversion, hand-over to the main thread, ticker and icon, pacing.
#include "video/present.h"

#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "platform/window.h"
#include "base/config.h"
#include "base/log.h"
#include "base/global.h"
#include "base/errorname.h"
#include "video/overlay.h"
#include "video/profile.h"
#include "video/video.h"
#include "video/view.h"

// Takes a finished view through conversion, hand-over and pacing. VIDEO_Present drives the steps
// in a fixed order: VIEW_Flip converts the pixels and notes in PRESENT_InPlace where they went,
// VIDEO_Flip reads that note to choose what it passes to the presenter, and PRESENT_Pace counts
// the frame if VIDEO_Flip marked it as shown. The presenter gives back the target for the
// following frame in PRESENT_Target, so state carries over from call to call until
// VIDEO_PresentStart resets it.
static bool PRESENT_TickerOn = false;
static std::int32_t PRESENT_TickerLength = 0;
static std::int32_t PRESENT_TickerPosition = 0;
static std::uint32_t PRESENT_TickerLast = 0;
static std::uint32_t PRESENT_Icon[32 * 32];
static TFrameSink PRESENT_Sink = nullptr;
// Time at which the next frame is due, in milliseconds of CLOCK_GetTime; negative until
// PRESENT_Pace has set a rhythm.
static double PRESENT_NextFrame = -1.0;
// The presenter's pixels lent for the next frame (none: the back surface), and whether VIEW_Flip
// converted the current frame into them.
static TPresentTarget PRESENT_Target{nullptr, 0};
static bool PRESENT_InPlace = false;
// Counters of the shown frames: the time of the last one, frames shown, refreshes missed.
static bool PRESENT_JustShown = false;
static double PRESENT_LastShown = -1.0;
static std::int64_t PRESENT_ShownCount = 0;
static std::int64_t PRESENT_DroppedCount = 0;

void VIDEO_SetFrameSink(TFrameSink sink)
{
    PRESENT_Sink = sink;
}

void VIEW_FlipOffsets(std::int32_t *dx, std::int32_t *dy)
{
    *dx = *dy = 0;
    // The sizes are cast to signed before the subtraction: an 800 pixel wide frame on a 640 pixel
    // wide surface must give -80, not a huge positive number.
    if (GBL_Config.FixedScreen && !GBL_Config.FixedScaled) {
        *dx = (std::int32_t(VIDEO_Width) - std::int32_t(VIDEO_FrameWidth)) / 2;
        *dy = (std::int32_t(VIDEO_Height) - std::int32_t(VIDEO_FrameHeight)) / 2;
    }
}

// Per-pixel conversions of one row; components are truncated.
static void PRESENT_Row15(std::uint8_t *out, const std::uint32_t *in, std::uint32_t count)
{
    auto *d = reinterpret_cast<std::uint16_t *>(out);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t p = in[i];
        // Five bits per component: 0x00FF8040 gives 0x7C00 for red, 0x0200 for green and 0x0008
        // for blue, together 0x7E08.
        d[i] = static_cast<std::uint16_t>(((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F));
    }
}

static void PRESENT_Row16(std::uint8_t *out, const std::uint32_t *in, std::uint32_t count)
{
    auto *d = reinterpret_cast<std::uint16_t *>(out);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t p = in[i];
        // Green keeps six bits here, so 0x00FF8040 becomes 0xF800 | 0x0400 | 0x0008 = 0xFC08.
        d[i] = static_cast<std::uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
    }
}

static void PRESENT_Row24(std::uint8_t *out, const std::uint32_t *in, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t p = in[i];
        // The bytes go out as blue, green, red. Writing them one by one keeps the row within count
        // * 3 bytes, where a 32-bit store would spill past the last pixel.
        out[0] = static_cast<std::uint8_t>(p);
        out[1] = static_cast<std::uint8_t>(p >> 8);
        out[2] = static_cast<std::uint8_t>(p >> 16);
        out += 3;
    }
}

void VIEW_Flip()
{
    if (!GBL_Bits) {
        LOG_Error("GBL_Bits is NULL and view can't flip");
        return;
    }
    TVideoSurface *surface = VIDEO_BackBuffer;
    if (!surface || !surface->bits) {
        GBL_LastResult = DDERR_INVALIDOBJECT;
        LOG_ErrorCode("VIDEO_BackBuffer->Lock, View flip!");
        return;
    }
    const std::uint32_t depth = VIDEO_SurfaceDepth(*surface);
    if (depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return;  // an 8-bit surface is left as it is
    // Adding 1 makes 15 bits count as two bytes (16 / 8); the integer division still gives 2, 3
    // and 4 for depths 16, 24 and 32.
    const std::int32_t bytesPerPixel = std::int32_t(depth + 1) / 8;
    std::int32_t dx, dy;
    VIEW_FlipOffsets(&dx, &dy);
    // Clip: a frame larger than the surface loses its edges, never writes outside.
    const std::int32_t srcX = dx < 0 ? -dx : 0, srcY = dy < 0 ? -dy : 0;
    // A negative offset skips source pixels and a positive one skips surface pixels. With a view
    // 800 wide, a surface 640 wide and dx = -80, srcX is 80, the remaining 720 columns are cut to
    // 640, and both sides lose 80.
    const std::int32_t dstX = dx > 0 ? dx : 0, dstY = dy > 0 ? dy : 0;
    std::int64_t columns = std::int64_t(GBL_Width) - srcX;
    std::int64_t rows = std::int64_t(GBL_Height) - srcY;
    if (columns > std::int64_t(surface->width) - dstX)
        columns = std::int64_t(surface->width) - dstX;
    if (rows > std::int64_t(surface->height) - dstY)
        rows = std::int64_t(surface->height) - dstY;
    if (columns <= 0 || rows <= 0)
        return;
    // The lent window pixels take the frame when it covers every one of them (nothing of an older
    // frame or its overlays may show through); else the back surface does.
    std::uint8_t *bits = surface->bits;
    std::int32_t pitchBytes = surface->pitchBytes;
    PRESENT_InPlace = PRESENT_Target.pixels && dx == 0 && dy == 0 && columns == std::int64_t(surface->width)
                      && rows == std::int64_t(surface->height);
    if (PRESENT_InPlace) {
        bits = static_cast<std::uint8_t *>(PRESENT_Target.pixels);
        pitchBytes = PRESENT_Target.pitchBytes;
    }
    // GBL_Pitch counts pixels and pitchBytes counts bytes, so the two pointers are stepped in
    // different units; the 64-bit products keep large offsets from overflowing.
    const std::uint32_t *src = GBL_Bits + std::int64_t(srcY) * GBL_Pitch + srcX;
    std::uint8_t *dst = bits + std::int64_t(dstY) * pitchBytes + std::int64_t(dstX) * bytesPerPixel;
    const std::uint32_t n = static_cast<std::uint32_t>(columns);
    // One pass per row; the depth is chosen once, outside the row loop.
    switch (depth) {
    case 15:
        for (std::int64_t y = 0; y < rows; ++y, src += GBL_Pitch, dst += pitchBytes)
            PRESENT_Row15(dst, src, n);
        break;
    case 16:
        for (std::int64_t y = 0; y < rows; ++y, src += GBL_Pitch, dst += pitchBytes)
            PRESENT_Row16(dst, src, n);
        break;
    case 24:
        for (std::int64_t y = 0; y < rows; ++y, src += GBL_Pitch, dst += pitchBytes)
            PRESENT_Row24(dst, src, n);
        break;
    default:
        for (std::int64_t y = 0; y < rows; ++y, src += GBL_Pitch, dst += pitchBytes)
            MISC_Copy32(reinterpret_cast<std::uint32_t *>(dst), src, static_cast<std::int32_t>(n));
        break;
    }
}

void VIDEO_Flip()
{
    int count = 0;
    const TOverlayItem *items = OVERLAY_Items(&count);
    if (WINDOW_IsMinimised() || !VIDEO_Primary || !VIDEO_BackBuffer) {
        OVERLAY_Clear();
        return;
    }
    TFrame frame{VIDEO_BackBuffer->bits, VIDEO_BackBuffer->pitchBytes, items, count};
    // The frame holds its own copy of the lent pointer and pitch, so PRESENTER_Show can overwrite
    // PRESENT_Target with the next target while this frame is being shown.
    if (PRESENT_InPlace)
        frame = TFrame{PRESENT_Target.pixels, PRESENT_Target.pitchBytes, items, count};
    PRESENT_InPlace = false;
    const int result = PRESENTER_Show(frame, &PRESENT_Target);
    // Cleared after the call and not before, because items points straight into the overlay's
    // storage.
    OVERLAY_Clear();
    if (char note[512]; count > 0 && PRESENTER_TakeNote(note, sizeof note))
        LOG_Message("Presenter: %s", note);
    PRESENT_JustShown = result == PRESENT_Ok;
    if (result == PRESENT_Lost) {
        // The target is asked for again after the restore, so that the next VIEW_Flip does not
        // write through a pointer obtained before it.
        PRESENTER_Restore();
        PRESENTER_Target(&PRESENT_Target);
    } else if (result != PRESENT_Ok && !VIDEO_Windowed && !GBL_Config.FixedScaled) {
        GBL_LastResult = DDERR_GENERIC;
        LOG_ErrorCode("Video flip!");
    }
}

const std::uint32_t *VIEW_MakeIcon()
{
    std::memset(PRESENT_Icon, 0, sizeof PRESENT_Icon);
    if (!GBL_Bits || VIDEO_FrameWidth == 0)
        return PRESENT_Icon;
    // The thumbnail is 32 pixels wide and keeps the frame's proportions: 640 x 480 gives 24 rows,
    // steps of 20 in both directions and a top margin of 4. The memset above leaves the margins
    // black.
    const std::uint32_t rows = VIDEO_FrameHeight * 32 / VIDEO_FrameWidth;
    // A very flat frame, such as 640 x 16, rounds down to no rows; leaving here also avoids the
    // division by rows below.
    if (rows == 0)
        return PRESENT_Icon;
    const std::uint32_t stepX = VIDEO_FrameWidth / 32, stepY = VIDEO_FrameHeight / rows;
    const std::uint32_t top = rows < 32 ? (32 - rows) / 2 : 0;
    for (std::uint32_t r = 0; r < rows && top + r < 32; ++r) {
        const std::uint32_t viewRow = r * stepY;
        // The steps come from the frame size but the pixels from the current view, which may be
        // smaller, so rows and columns are checked against the view.
        if (viewRow >= GBL_Height)
            break;
        const std::uint32_t *line = GBL_Bits + std::int64_t(viewRow) * GBL_Pitch;
        for (std::uint32_t c = 0; c < 32 && c * stepX < GBL_Width; ++c)
            PRESENT_Icon[(top + r) * 32 + c] = line[c * stepX] & 0xFFFFFF;
    }
    return PRESENT_Icon;
}

bool VIDEO_TickerActive()
{
    return PRESENT_TickerOn;
}

void VIDEO_TickerStep(char title[25])
{
    const char *text = GBL_Config.ScrollText;
    // Each time the ticker is switched on it measures the text afresh and starts at minus its
    // length, so a text of 10 characters first appears at column 10 of the title and moves left
    // from there.
    if (!PRESENT_TickerOn) {
        PRESENT_TickerLength = static_cast<std::int32_t>(strnlen(text, sizeof GBL_Config.ScrollText));
        PRESENT_TickerPosition = -PRESENT_TickerLength;
        PRESENT_TickerLast = 0;
        PRESENT_TickerOn = true;
    }
    const std::uint32_t now = CLOCK_GetTicks();
    // Unsigned subtraction keeps the 80 ms step right when the tick counter wraps. Calls that come
    // sooner rebuild the same title.
    if (now - PRESENT_TickerLast >= 80) {
        PRESENT_TickerLast = now;
        // At a position equal to the length, the whole title is blank; one step further the text
        // starts over.
        if (++PRESENT_TickerPosition > PRESENT_TickerLength)
            PRESENT_TickerPosition = -PRESENT_TickerLength;
    }
    for (int i = 0; i < 24; ++i) {
        const std::int32_t at = PRESENT_TickerPosition + i;
        title[i] = at >= 0 && at < PRESENT_TickerLength ? text[at] : ' ';
    }
    title[24] = 0;
}

void VIDEO_PresentStart()
{
    PRESENT_Target = TPresentTarget{nullptr, 0};
    PRESENT_InPlace = false;
    // The first target has to be fetched here, since later ones arrive with PRESENTER_Show and
    // VIEW_Flip runs before it.
    if (VIDEO_Primary)
        PRESENTER_Target(&PRESENT_Target);
    PRESENT_JustShown = false;
    PRESENT_LastShown = -1.0;
    PRESENT_NextFrame = -1.0;
    PRESENT_ShownCount = 0;
    PRESENT_DroppedCount = 0;
}

void VIDEO_PresentEnd()
{
    if (VIDEO_Primary)
        LOG_Message("Frames shown %lld, dropped %lld (display refreshes without a new frame, %.2f ms apart)",
                    static_cast<long long>(PRESENT_ShownCount), static_cast<long long>(PRESENT_DroppedCount),
                    VIDEO_FramePeriod());
    // Forgetting the lent pixels keeps a later VIEW_Flip from writing to them after the display
    // has closed.
    PRESENT_Target = TPresentTarget{nullptr, 0};
    PRESENT_InPlace = false;
}

void VIDEO_PresentCounts(std::int64_t *shown, std::int64_t *dropped)
{
    *shown = PRESENT_ShownCount;
    *dropped = PRESENT_DroppedCount;
}

double VIDEO_FramePeriod()
{
    const std::int32_t maxFps = GBL_Config.MaxFps;
    // Zero or less means unpaced, and it leaves before the refresh limit below is applied.
    if (maxFps <= 0)
        return 0.0;
    double period = 1000.0 / maxFps;
    // Without a wait for the retrace, a frame shown sooner than one refresh after the last would
    // replace it before anyone saw it.
    if (VIDEO_Primary && !PRESENTER_HasVsync()) {
        const int refresh = PRESENTER_RefreshRate() > 0 ? PRESENTER_RefreshRate() : VIDEO_AssumedRefresh;
        // The longer period wins: MaxFps 100 on a 60 Hz display gives 16.67 ms instead of 10,
        // while MaxFps 30 stays at 33.33 ms.
        if (1000.0 / refresh > period)
            period = 1000.0 / refresh;
    }
    return period;
}

// Counts a shown frame and the refreshes missed since the last one (the gap in whole periods).
static void PRESENT_Count(double now, double period)
{
    ++PRESENT_ShownCount;
    if (PRESENT_LastShown >= 0 && period > 0) {
        // Rounded to the nearest whole period, so small jitter is not counted: with a period of 20
        // ms, a gap of 25 ms is one period and no drop, and a gap of 61 ms is three periods and
        // two drops.
        const double periods = std::floor((now - PRESENT_LastShown) / period + 0.5);
        if (periods > 1)
            PRESENT_DroppedCount += static_cast<std::int64_t>(periods) - 1;
    }
    PRESENT_LastShown = now;
}

// At most one frame per period on the wall clock, sleeping until its time; one virtual frame per
// call on the virtual clock.
static void PRESENT_Pace()
{
    if (CLOCK_IsVirtual()) {
        CLOCK_AdvanceFrame();
        return;
    }
    const double period = VIDEO_FramePeriod();
    const double now = CLOCK_GetTime();
    if (PRESENT_JustShown)
        PRESENT_Count(now, period);
    // VIDEO_Flip can return early without touching this mark, so it is cleared here or the same
    // frame would be counted again.
    PRESENT_JustShown = false;
    if (period <= 0)
        return;
    // With a period of 20 ms and a frame due at 100, arriving at 125 is more than one period late
    // and sets the next time to 145. Without this restart, a long stall would be followed by a
    // burst of frames without any sleep.
    if (PRESENT_NextFrame < 0 || now - PRESENT_NextFrame > period) {
        PRESENT_NextFrame = now + period;  // late (or first): start the rhythm again from now
        return;
    }
    if (now < PRESENT_NextFrame)
        CLOCK_Sleep(static_cast<std::uint32_t>(PRESENT_NextFrame - now));
    // Advanced from the planned time and not from now, so a small delay does not add up: due at
    // 100 and arriving at 105, the next frame is still due at 120.
    PRESENT_NextFrame += period;
}

void VIDEO_Present()
{
    const bool minimised = WINDOW_IsMinimised() && VIDEO_Primary;
    if (minimised) {
        char title[25];
        VIDEO_TickerStep(title);
        WINDOW_SetTitle(title);
        PROFILE_Begin(0);
        WINDOW_SetIcon(VIEW_MakeIcon());
    } else {
        // The first frame after the window comes back restores the caption; switching the ticker
        // off makes the next minimising start its text from the beginning.
        if (PRESENT_TickerOn) {
            WINDOW_SetTitle(GBL_Config.Caption);
            PRESENT_TickerOn = false;
        }
        PROFILE_Begin(0);
        VIEW_Flip();
    }
    PROFILE_End();
    PROFILE_Begin(1);
    VIDEO_Flip();
    PROFILE_End();
    PROFILE_FrameEnd();
    // Painted after VIDEO_Flip has emptied the overlay list, so the figures of this frame appear
    // over the next one.
    PROFILE_Paint();
    FPS_Update();
    // The next frame's measurement starts here, so the sink, the pacing sleep and the event pump
    // below count towards its length.
    PROFILE_FrameStart();
    if (PRESENT_Sink && GBL_Bits)
        PRESENT_Sink(GBL_Bits, GBL_Width, GBL_Height, GBL_Pitch);
    PRESENT_Pace();
    // Single-thread mode: the keys are read here, between frames.
    if (WINDOW_IsMainThread())
        WINDOW_PumpEvents();
}
