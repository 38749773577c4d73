// Frame presentation: VIDEO_Present converts the current view into the back surface (VIEW_Flip),
// shows it (VIDEO_Flip: handed to the main thread, which draws it with the overlays), updates the
// profiler and the frame rate, and paces the run: at most MaxFps frames a second on the wall clock,
// exactly one virtual frame (CLOCK_AdvanceFrame) per call on the virtual clock. While the window is
// minimised the title becomes a ticker of ScrollText and the icon a thumbnail of the frame.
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

// Receives every presented view (before conversion), e.g. for recording; null for none.
using TFrameSink = void (*)(const std::uint32_t *bits, std::uint32_t width, std::uint32_t height,
                            std::int32_t pitch);
void VIDEO_SetFrameSink(TFrameSink sink);
