// The one clock of the system: millisecond ticks, sleeps, the performance counter and the time stamp
// counter. Normally the wall clock; in render mode a virtual clock that advances only when a frame is
// presented (by exactly 1000/fps ms) or when someone sleeps, so a recording is the same every time.
// Nothing else in the system reads the OS clock. Any thread.
#pragma once
#include <cstdint>

// Milliseconds since the clock started (wraps after 49 days, as a tick count does).
std::uint32_t CLOCK_GetTicks();
// Sleeps; on the virtual clock it advances the time by `ms` and returns at once.
void CLOCK_Sleep(std::uint32_t ms);
// A high-resolution counter and its ticks per second.
std::uint64_t CLOCK_GetCounter();
std::uint64_t CLOCK_GetFrequency();
// The processor's time stamp counter; on the virtual clock a nominal 1 GHz counter.
std::uint64_t CLOCK_ReadTsc();
// Precise time in milliseconds since the clock started.
double CLOCK_GetTime();

// Switches to the virtual clock at time 0, advancing 1000/fps ms per presented frame.
void CLOCK_UseVirtual(double fps);
// Back to the wall clock (tests).
void CLOCK_UseWall();
bool CLOCK_IsVirtual();
double CLOCK_VirtualFps();
// Called by the presenter once per presented frame; nothing on the wall clock.
void CLOCK_AdvanceFrame();
// Advances the virtual clock by `ms` (tests step time this way); nothing on the wall clock.
void CLOCK_Advance(double ms);
// Frames presented since the virtual clock started.
std::int64_t CLOCK_FrameCount();
