// Frame presentation: VIDEO_Present converts the current view into the back surface (VIEW_Flip; or
// straight into the window's own pixels when the presenter lends them), shows it (VIDEO_Flip: handed
// to the main thread, which draws it with the overlays), updates the profiler and the frame rate,
// and paces the run, sleeping between frames: at most MaxFps frames a second and one per display
// refresh on the wall clock, exactly one virtual frame (CLOCK_AdvanceFrame) per call on the virtual
// clock. While the window is minimised the title becomes a ticker of ScrollText and the icon a
// thumbnail of the frame.
// Demo thread (the main thread in single-thread mode, where VIDEO_Present also pumps the events).
#pragma once
#include <cstdint>

void VIDEO_Present();
// Converts the current view into VIDEO_BackBuffer (centred when FixedScreen without FixedScaled,
// clipped to the surface).
void VIEW_Flip();
// Shows VIDEO_BackBuffer with the recorded overlays.
void VIDEO_Flip();
// The 32 x 32 thumbnail of the current view (0x00RRGGBB rows, top to bottom); the buffer is reused.
const std::uint32_t *VIEW_MakeIcon();

// The centring offsets VIEW_Flip uses (may be negative when the surface is smaller than the frame).
void VIEW_FlipOffsets(std::int32_t *dx, std::int32_t *dy);

// The ticker: one step at the clock's present time, and the 24-character title it shows.
void VIDEO_TickerStep(char title[25]);
bool VIDEO_TickerActive();

// The presentation's start and end with the display (VIDEO_Open, VIDEO_Close): the first frame's
// target and fresh counters; at the end the counters' log line.
void VIDEO_PresentStart();
void VIDEO_PresentEnd();
// Frames shown since VIDEO_PresentStart, and display refreshes that passed without a new frame
// (each pacing period beyond the first between two shown frames).
void VIDEO_PresentCounts(std::int64_t *shown, std::int64_t *dropped);
// The pacing period in ms on the wall clock, 0 when unpaced (MaxFps 0): 1000 / MaxFps, and never
// shorter than one display refresh unless the presenter waits for the retrace itself.
double VIDEO_FramePeriod();
// The refresh rate taken when the display does not report one.
constexpr int VIDEO_AssumedRefresh = 60;

// Receives every presented view (before conversion), e.g. for recording; null for none.
using TFrameSink = void (*)(const std::uint32_t *bits, std::uint32_t width, std::uint32_t height,
                            std::int32_t pitch);
void VIDEO_SetFrameSink(TFrameSink sink);
