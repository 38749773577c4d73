// Wall clock from std::chrono::steady_clock; virtual clock from a frame count and a sum of sleeps.
#include "platform/clock.h"

#include <x86intrin.h>

#include <atomic>
#include <chrono>
#include <thread>

using SteadyClock = std::chrono::steady_clock;

// Serves all time readings from one of two sources, chosen by CLOCK_Virtual: the steady clock
// measured from program start, or a time computed from presented frames plus slept time.
// CLOCK_GetTime holds the virtual formula, and the ticks, counter and time stamp derive from it.
// Switching to virtual resets the counts first and raises the flag last.
static const SteadyClock::time_point CLOCK_Start = SteadyClock::now();
static std::atomic<bool> CLOCK_Virtual{false};
static std::atomic<double> CLOCK_Fps{60.0};
static std::atomic<std::int64_t> CLOCK_Frames{0};
// Sleeps and explicit steps, in nanoseconds, so the sum stays exact however many are added.
static std::atomic<std::int64_t> CLOCK_ExtraNs{0};

double CLOCK_GetTime()
{
    if (CLOCK_Virtual.load(std::memory_order_acquire)) {
        double frames = static_cast<double>(CLOCK_Frames.load(std::memory_order_acquire));
        double extra = static_cast<double>(CLOCK_ExtraNs.load(std::memory_order_acquire)) * 1e-6;
        // Computed from the frame count instead of adding up frame times, so rounding does not
        // build up: 3 frames at 60 fps plus a 10 ms sleep give 50 + 10 = 60 ms.
        return frames * 1000.0 / CLOCK_Fps.load(std::memory_order_relaxed) + extra;
    }
    auto elapsed = SteadyClock::now() - CLOCK_Start;
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

std::uint32_t CLOCK_GetTicks()
{
    // The 64-bit step makes the wrap well defined: 4294967301 ms becomes 5, whereas converting an
    // oversized double straight to 32 bits is undefined.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(CLOCK_GetTime()));
}

void CLOCK_Sleep(std::uint32_t ms)
{
    if (CLOCK_Virtual.load(std::memory_order_acquire)) {
        // Widened before multiplying, since 5000 ms is already 5000000000 ns, beyond 32 bits.
        CLOCK_ExtraNs.fetch_add(static_cast<std::int64_t>(ms) * 1000000, std::memory_order_acq_rel);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint64_t CLOCK_GetFrequency()
{
    return 1000000000ull;
}

std::uint64_t CLOCK_GetCounter()
{
    if (CLOCK_Virtual.load(std::memory_order_acquire))
        return static_cast<std::uint64_t>(CLOCK_GetTime() * 1e6);
    auto elapsed = SteadyClock::now() - CLOCK_Start;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

std::uint64_t CLOCK_ReadTsc()
{
    if (CLOCK_Virtual.load(std::memory_order_acquire))
        return static_cast<std::uint64_t>(CLOCK_GetTime() * 1e6);
    return __rdtsc();
}

void CLOCK_UseVirtual(double fps)
{
    // A rate of zero or below falls back to 60, which keeps the division in CLOCK_GetTime valid.
    CLOCK_Fps.store(fps > 0 ? fps : 60.0, std::memory_order_relaxed);
    CLOCK_Frames.store(0, std::memory_order_relaxed);
    CLOCK_ExtraNs.store(0, std::memory_order_relaxed);
    // The release store pairs with the acquire loads of the flag: a thread that sees it true also
    // sees the new rate and the zeroed counts.
    CLOCK_Virtual.store(true, std::memory_order_release);
}

void CLOCK_UseWall()
{
    CLOCK_Virtual.store(false, std::memory_order_release);
}

bool CLOCK_IsVirtual()
{
    return CLOCK_Virtual.load(std::memory_order_acquire);
}

double CLOCK_VirtualFps()
{
    return CLOCK_Fps.load(std::memory_order_relaxed);
}

void CLOCK_AdvanceFrame()
{
    if (CLOCK_Virtual.load(std::memory_order_acquire))
        CLOCK_Frames.fetch_add(1, std::memory_order_acq_rel);
}

void CLOCK_Advance(double ms)
{
    if (CLOCK_Virtual.load(std::memory_order_acquire))
        CLOCK_ExtraNs.fetch_add(static_cast<std::int64_t>(ms * 1e6), std::memory_order_acq_rel);
}

std::int64_t CLOCK_FrameCount()
{
    return CLOCK_Frames.load(std::memory_order_acquire);
}
