// VIEW_Flip per depth for a 640 x 480 view, and MISC_Fill32 / MISC_Copy32 on both paths, each with
// the ratio of its time to a plain memcpy / memset of the same bytes measured in the same run
// (counter "vs_ref": 1.0 = as fast as the C library, below 1 = faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "base/config.h"
#include "base/global.h"
#include "video/present.h"
#include "video/video.h"
#include "video/view.h"

namespace {

// Nanoseconds per call of f, over enough calls to last a few milliseconds.
template <class F> double NsPerCall(F f)
{
    using Clock = std::chrono::steady_clock;
    int reps = 16;
    for (;;) {
        const auto t0 = Clock::now();
        for (int i = 0; i < reps; ++i)
            f();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        if (ns > 5e6 || reps > (1 << 24))
            return ns / reps;
        reps *= 4;
    }
}

constexpr std::int32_t Width = 640, Height = 480;

void BM_ViewFlip(benchmark::State &state)
{
    const std::uint32_t depth = std::uint32_t(state.range(0));
    GBL_UseMMX.store(1);
    GBL_Config.FixedScreen = 0;
    std::vector<std::uint32_t> pixels(std::size_t(Width) * Height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint32_t(i * 2654435761u) & 0xFFFFFF;
    TView *view = VIEW_Create(Width, Height, Width / 2, Height / 2, Width, pixels.data());
    VIEW_Set(view);
    const std::int32_t pitch = Width * std::int32_t((depth + 1) / 8);
    std::vector<std::uint8_t> surfaceBits(std::size_t(pitch) * Height);
    TVideoSurface surface{surfaceBits.data(), pitch, std::uint32_t(Width), std::uint32_t(Height),
                          depth == 15 ? 16u : depth, depth == 15 ? 0x7C00u : depth == 16 ? 0xF800u : 0xFF0000u};
    VIDEO_BackBuffer = &surface;
    VIDEO_Width = VIDEO_FrameWidth = Width;
    VIDEO_Height = VIDEO_FrameHeight = Height;
    for (auto _ : state) {
        VIEW_Flip();
        benchmark::DoNotOptimize(surfaceBits.data());
        benchmark::ClobberMemory();
    }
    std::vector<std::uint8_t> copy(pixels.size() * 4);
    const double ours = NsPerCall([&] { VIEW_Flip(); benchmark::ClobberMemory(); });
    const double ref = NsPerCall([&] {
        std::memcpy(copy.data(), pixels.data(), copy.size());
        benchmark::ClobberMemory();
    });
    state.counters["vs_ref"] = ours / ref;  // reference: memcpy of the 32-bit frame
    state.SetBytesProcessed(std::int64_t(state.iterations()) * Width * Height * 4);
    VIDEO_BackBuffer = nullptr;
    VIEW_Free(view);
}
BENCHMARK(BM_ViewFlip)->Arg(15)->Arg(16)->Arg(24)->Arg(32);

// range(0): words; range(1): 1 = wide path, 0 = plain path.
void BM_Fill32(benchmark::State &state)
{
    const std::int32_t count = std::int32_t(state.range(0));
    GBL_UseMMX.store(std::uint8_t(state.range(1)));
    std::vector<std::uint32_t> buffer(std::size_t(count) + 1);
    for (auto _ : state) {
        MISC_Fill32(buffer.data(), 0x00123456, count);
        benchmark::ClobberMemory();
    }
    const double ours = NsPerCall([&] { MISC_Fill32(buffer.data(), 0x00123456, count); benchmark::ClobberMemory(); });
    const double ref = NsPerCall([&] {
        std::memset(buffer.data(), 0x5A, std::size_t(count) * 4);
        benchmark::ClobberMemory();
    });
    state.counters["vs_ref"] = ours / ref;  // reference: memset of the same bytes
    state.SetBytesProcessed(std::int64_t(state.iterations()) * count * 4);
}
BENCHMARK(BM_Fill32)->ArgsProduct({{5, 640, 76800, 307200}, {1, 0}});

void BM_Copy32(benchmark::State &state)
{
    const std::int32_t count = std::int32_t(state.range(0));
    GBL_UseMMX.store(std::uint8_t(state.range(1)));
    std::vector<std::uint32_t> from(std::size_t(count) + 1, 0x00ABCDEF), to(std::size_t(count) + 1);
    for (auto _ : state) {
        MISC_Copy32(to.data(), from.data(), count);
        benchmark::ClobberMemory();
    }
    const double ours = NsPerCall([&] { MISC_Copy32(to.data(), from.data(), count); benchmark::ClobberMemory(); });
    const double ref = NsPerCall([&] {
        std::memcpy(to.data(), from.data(), std::size_t(count) * 4);
        benchmark::ClobberMemory();
    });
    state.counters["vs_ref"] = ours / ref;  // reference: memcpy of the same bytes
    state.SetBytesProcessed(std::int64_t(state.iterations()) * count * 4);
}
BENCHMARK(BM_Copy32)->ArgsProduct({{5, 640, 76800, 307200}, {1, 0}});

}  // namespace
