// Sound costs: the analyser's 1024-point real transform next to FFTW's real transform of the same
// size (counter "fftw_ratio": our time over FFTW's, measured in the same run), SOUNDIN_Analyse per
// frame (also as a share of a 60 fps frame), and the mixer's cost per second of music for a module
// and a stream (counter "realtime_x": seconds of music mixed per second of processor time).
#include "platform/clock.h"
#include "base/fft.h"
#include "sound/music.h"
#include "sound/soundin.h"
#include "sound_files.h"

#include <benchmark/benchmark.h>
#ifdef OMBRINE_HAVE_FFTW
#include <fftw3.h>
#endif

#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr int N = 1024;

std::vector<float> Signal()
{
    std::vector<float> v(N);
    for (int i = 0; i < N; i++)
        v[i] = 0.3f * std::sin(i * 0.05f) + 0.1f * std::sin(i * 1.7f);
    return v;
}

// Seconds per call of `f`, timed over at least 0.2 s.
template <typename F>
double SecondsPerCall(F f)
{
    const auto start = std::chrono::steady_clock::now();
    std::int64_t calls = 0;
    double seconds = 0.0;
    do {
        for (int i = 0; i < 1000; i++)
            f();
        calls += 1000;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (seconds < 0.2);
    return seconds / static_cast<double>(calls);
}

#ifdef OMBRINE_HAVE_FFTW
struct TFftw {
    float *in = fftwf_alloc_real(N);
    fftwf_complex *out = fftwf_alloc_complex(N / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(N, in, out, FFTW_MEASURE);
    TFftw()
    {
        const std::vector<float> s = Signal();
        std::copy(s.begin(), s.end(), in);
    }
};

TFftw &Fftw()
{
    static TFftw fftw;
    return fftw;
}

// FFTW's time for one 1024-point real transform, measured once per run.
double FftwSeconds()
{
    static double seconds = 0.0;
    if (seconds == 0.0) {
        TFftw &f = Fftw();
        seconds = SecondsPerCall([&] { fftwf_execute(f.plan); });
    }
    return seconds;
}

void BM_FftwReal1024(benchmark::State &state)
{
    TFftw &f = Fftw();
    for (auto _ : state) {
        fftwf_execute(f.plan);
        benchmark::DoNotOptimize(f.out);
    }
}
BENCHMARK(BM_FftwReal1024);
#endif

void BM_FftReal1024(benchmark::State &state)
{
    const std::vector<float> signal = Signal();
    std::vector<float> re(N), im(N);
    auto once = [&] {
        std::copy(signal.begin(), signal.end(), re.begin());  // the transform works in place
        FFT_Real(N, 10, re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
    };
    for (auto _ : state)
        once();
#ifdef OMBRINE_HAVE_FFTW
    state.counters["fftw_ratio"] = SecondsPerCall(once) / FftwSeconds();
#endif
}
BENCHMARK(BM_FftReal1024);

void BM_SoundinAnalyse(benchmark::State &state)
{
    for (int k = 0; k < SOUNDIN_WindowSize; k++)
        SOUNDIN_Window[k] = static_cast<std::int16_t>(12000 * std::sin(k * 0.07) + 4000 * std::sin(k * 0.9));
    for (auto _ : state) {
        SOUNDIN_Analyse();
        benchmark::DoNotOptimize(SOUNDIN_Smooth);
    }
    const double seconds = SecondsPerCall([] { SOUNDIN_Analyse(); });
    state.counters["frame_share_60fps"] = seconds * 60.0;
#ifdef OMBRINE_HAVE_FFTW
    state.counters["fftw_ratio"] = seconds / FftwSeconds();
#endif
}
BENCHMARK(BM_SoundinAnalyse);

// Mixes one second of music per iteration on the virtual clock (what a device would pull).
void MixSeconds(benchmark::State &state, const std::string &file, int flags)
{
    CLOCK_UseVirtual(60.0);
    if (!MUSIC_Init(44100, flags) || !MUSIC_Load(file.c_str())) {
        state.SkipWithError("the music did not load");
        return;
    }
    MUSIC_Play();
    static std::vector<std::int16_t> pcm(44100 * 2);
    double seconds = 0.0;
    std::int64_t mixed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CLOCK_Advance(1000.0);
        mixed += MUSIC_TakeFramePcm(pcm.data(), 44100);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["realtime_x"] = seconds > 0.0 ? static_cast<double>(mixed) / 44100.0 / seconds : 0.0;
    MUSIC_Free();
    CLOCK_UseWall();
}

void BM_MixModulePerSecond(benchmark::State &state)
{
    static const std::string file = TEST_WriteModule("bench-square.mod");
    MixSeconds(state, file, MUSIC_FlagInterpolate);
}
BENCHMARK(BM_MixModulePerSecond)->Unit(benchmark::kMillisecond);

void BM_MixStreamPerSecond(benchmark::State &state)
{
    // 22050 Hz stereo: the resampler works on every output sample.
    static const std::string file = TEST_WriteWav("bench-stream.wav", 22050, 2, 22050 * 3, [](int i, int c) {
        return static_cast<int>(9000 * std::sin(i * (c ? 0.031 : 0.017)));
    });
    MixSeconds(state, file, MUSIC_FlagInterpolate);
}
BENCHMARK(BM_MixStreamPerSecond)->Unit(benchmark::kMillisecond);

}  // namespace
