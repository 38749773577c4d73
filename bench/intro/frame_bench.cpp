// Frame cost of the intro: the disco frame and each of its stages at fixed moments of the disco, the
// logo and water frames at fixed progress values, each as a multiple ("x_copy") of copying one
// 640 x 480 frame of 32-bit pixels. The copy is timed beside every measured frame or stage, one
// after the other, so the ratio compares times taken under the same conditions.
//
// Fixed frames: the show is played from its start on the virtual clock at 60 frames a second, with
// a seeded sound (beats and noise at the music's tempo) in the analyser, up to the moment asked for;
// then the clock stands still and every iteration draws that same frame again (the scene time is
// put back before each; dancers, floor and camera depend on the clock only). The first two
// iterations are not timed. Runs from the run folder's data (OMBRINE_BENCH_RUN names another folder
// holding dovra3.zdf, fonts and pages), without a display.
#include "engine/engine.h"
#include "engine/render.h"
#include "engine/texture.h"
#include "engine/zorder.h"
#include "intro/dancers.h"
#include "intro/disco.h"
#include "intro/fx.h"
#include "intro/intro.h"
#include "intro/intro_local.h"
#include "intro/logo.h"
#include "intro/pages.h"
#include "intro/water.h"
#include "platform/clock.h"
#include "platform/os.h"
#include "base/config.h"
#include "base/global.h"
#include "raster/zview.h"
#include "sound/soundin.h"
#include "video/simd.h"
#include "video/view.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The copy reference: one 640 x 480 frame of 32-bit pixels.
struct TCopy {
    std::vector<std::uint32_t> from = std::vector<std::uint32_t>(640 * 480, 0x123456);
    std::vector<std::uint32_t> to = std::vector<std::uint32_t>(640 * 480);
    double Run()
    {
        const auto start = Clock::now();
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

TCopy &Copy()
{
    static TCopy copy;
    return copy;
}

// Times `work` (seconds per iteration, manual time) and a frame copy right after it; reports the
// sum of the one over the sum of the other as x_copy (a plain number, no unit) and the copy's
// mean time as copy_us.
template <typename F>
void Measure(benchmark::State &state, F work)
{
    for (int warm = 0; warm < 2; warm++) {
        work();
        Copy().Run();
    }
    double workSeconds = 0.0, copySeconds = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        work();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        workSeconds += seconds;
        // The reference is a copy of buffers already in the caches, as when it is timed alone: the
        // first copy after the work brings them back.
        Copy().Run();
        copySeconds += Copy().Run();
    }
    if (copySeconds > 0.0)
        state.counters["x_copy"] = workSeconds / copySeconds;
    state.counters["copy_us"] = copySeconds * 1e6 / static_cast<double>(state.iterations());
    state.SetLabel(SIMD_Name(SIMD_Level()));
}

// A seeded sound at 126 beats a minute: a decaying low beat, a tone that changes with the bar and
// noise, so the analyser's measures move as they do with music (camera cuts, dancer speed, floor).
std::vector<std::int16_t> Sound(double seconds)
{
    const int n = static_cast<int>(seconds * SOUNDIN_Rate);
    std::vector<std::int16_t> samples(n);
    std::uint32_t noise = 0x5EED;
    const double beat = 60.0 / 126.0;
    for (int i = 0; i < n; i++) {
        const double t = static_cast<double>(i) / SOUNDIN_Rate;
        const double inBeat = std::fmod(t, beat);
        const int bar = static_cast<int>(t / (4 * beat));
        noise = noise * 1664525u + 1013904223u;
        double v = 0.6 * std::exp(-inBeat * 12.0) * std::sin(2 * M_PI * 55.0 * inBeat);
        v += 0.2 * std::sin(2 * M_PI * (220.0 + 110.0 * (bar % 4)) * t);
        v += (bar % 2 ? 0.15 : 0.05) * (static_cast<double>(noise >> 16) / 32768.0 - 1.0);
        samples[i] = static_cast<std::int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 30000.0));
    }
    return samples;
}

bool Setup()
{
    static bool ready = false, ok = false;
    if (ready)
        return ok;
    ready = true;
    OS_SetBoxesEnabled(false);
    const char *folder = std::getenv("OMBRINE_BENCH_RUN");
    if (chdir(folder ? folder : OMBRINE_RUN_DIR) != 0)
        return false;
    CONFIG_Load();
    CLOCK_UseVirtual(60.0);
    if (!ENGINE_InitRender(GBL_Config.Texel))
        return false;
    TEXTURE_InitSlots(32);
    INTRO_ScreenView = VIEW_Create(640, 480, 320, 240, 640, nullptr);
    INTRO_ZOrder = &ENGINE_ZOrder;
    INTRO_Clipper = &ENGINE_Clipper;
    ok = INTRO_ScreenView && INTRO_Prepare() && INTRO_InitFonts() && INTRO_DiscoScene.objectCount > 0;
    GBL_Fog = 1;
    return ok;
}

// The disco from its first frame: clock, camera, dancers, sound and both views as at the start.
void Restart()
{
    CLOCK_UseVirtual(60.0);
    DISCO_ResetCamera();
    DANCERS_Init(DISCO_DancerCount());
    INTRO_SceneTime = 0.0f;
    static const std::vector<std::int16_t> sound = Sound(40.0);
    SOUNDIN_Stop();
    SOUNDIN_StartSamples(sound.data(), static_cast<std::int64_t>(sound.size()));
    VIEW_Set(INTRO_WorkView);
    MISC_Fill32(GBL_Bits, 0, GBL_PixelCount);
    MISC_Fill32(INTRO_ScreenView->bits, 0, 640 * 480);
}

void Overlays()
{
    VIEW_Set(INTRO_ScreenView);
    FX_SoundOverlay(0.0f);
    INTRO_DrawWebLine();
}

// Plays the disco frame by frame up to `ms` on the clock and leaves the clock there.
float GoTo(std::uint32_t ms)
{
    if (CLOCK_GetTicks() > ms || CLOCK_FrameCount() == 0)
        Restart();
    while (CLOCK_GetTicks() < ms) {
        SOUNDIN_Update();
        INTRO_DiscoFrame();
        Overlays();
        CLOCK_AdvanceFrame();
    }
    SOUNDIN_Update();
    return INTRO_SceneTime;
}

// The stages of a disco frame as INTRO_DiscoFrame and the reading loop run them.
enum TStage { StageFrame, StageClear, StageScene, StageDancers, StageFog, StageScaleUp, StageFogScaleUp, StageOverlays };
constexpr const char *stageNames[] = {"frame", "clear", "scene", "dancers", "fog", "scale_up", "fog_scale_up", "overlays"};

void Clear()
{
    VIEW_Set(INTRO_WorkView);
    MISC_Fill32(GBL_Bits, 0, 6400);
    MISC_Fill32(GBL_Bits + 220 * 320, 0, 6400);
    ZVIEW_Clear(20, 200);
}

// The scene with its dancers, without the fog (the fog is a stage of its own).
void Scene()
{
    Clear();
    GBL_Fog = 0;
    TMatrix camera;
    DISCO_Camera(&camera);
    DISCO_Render(&camera, INTRO_SceneTime);
    GBL_Fog = 1;
}

// The dancers alone over the drawn scene: poses, line commands and their flush.
void Dancers()
{
    TMatrix camera;
    DISCO_Camera(&camera);
    VIEW_Set(INTRO_WorkView);
    ZORDER_Reset(INTRO_ZOrder);
    DISCO_DrawDancers(&camera, INTRO_SceneTime);
    ZORDER_DrawBackToFront(INTRO_ZOrder);
}

void BM_Disco(benchmark::State &state, int seconds, TStage stage)
{
    if (!Setup())
        return state.SkipWithError("run folder data missing");
    const std::uint32_t ms = static_cast<std::uint32_t>(seconds) * 1000;
    const float sceneTime = GoTo(ms);
    // Every stage starts from the whole frame of this moment.
    INTRO_DiscoFrame();
    const std::uint32_t blocksBefore = RENDER_BlocksLeftOut;
    switch (stage) {
    case StageFrame:
        Measure(state, [&] {
            INTRO_SceneTime = sceneTime;
            INTRO_DiscoFrame();
            Overlays();
        });
        break;
    case StageClear:
        Measure(state, Clear);
        break;
    case StageScene:
        Measure(state, [&] {
            INTRO_SceneTime = sceneTime;
            Scene();
        });
        break;
    case StageDancers:
        Measure(state, Dancers);
        state.counters["dancers"] = DISCO_DancerCount();
        break;
    case StageFog:
        Measure(state, [] {
            VIEW_Set(INTRO_WorkView);
            FOG_Set(79, 63, 63, 50.0f, 150.0f);
            FOG_Apply(GBL_Bits, GBL_ZBits);
        });
        break;
    case StageScaleUp:
        Measure(state, [] {
            VIEW_Set(INTRO_WorkView);
            FX_ScaleUp();
        });
        break;
    case StageFogScaleUp:
        // The two before in one pass, as the frame runs them.
        Measure(state, [] {
            VIEW_Set(INTRO_WorkView);
            DISCO_FogScaleUp();
        });
        break;
    case StageOverlays:
        Measure(state, Overlays);
        break;
    }
    INTRO_SceneTime = sceneTime;
    // Blocks of faces left out whole per drawing of the stage (two warm-up drawings and the timed ones).
    if (stage == StageFrame || stage == StageScene)
        state.counters["blocks_out"] =
            static_cast<double>(RENDER_BlocksLeftOut - blocksBefore) / static_cast<double>(state.iterations() + 2);
    state.counters["commands"] = INTRO_ZOrder->count;
    state.counters["camera"] = DISCO_CameraIndex();
}

// Three moments of the disco (seconds on its clock), each with every stage, in this order so the
// show is played forward once.
const bool discoRegistered = [] {
    for (int seconds : {6, 13, 21})
        for (int stage = StageFrame; stage <= StageOverlays; stage++) {
            const std::string name = "BM_Disco/" + std::to_string(seconds) + "s/" + stageNames[stage];
            auto *b = benchmark::RegisterBenchmark(name.c_str(), BM_Disco, seconds, static_cast<TStage>(stage))
                          ->UseManualTime()
                          ->Unit(benchmark::kMicrosecond);
            // A fixed number of iterations (for counting instructions or cycles per frame under perf
            // stat: the difference of two runs).
            if (const char *n = std::getenv("OMBRINE_BENCH_ITERATIONS"); n && std::atoi(n) > 0)
                b->Iterations(std::atoi(n));
            // The whole frame is measured in several repetitions, each with its own copy reference:
            // on a shared (virtual) machine a neighbour can slow a loop that computes by up to two
            // times for seconds on end while a copy hardly moves, so one run's ratio can be either.
            // The median and the best repetition are printed ("_median", "_min").
            if (stage == StageFrame) {
                int repetitions = 5;
                if (const char *r = std::getenv("OMBRINE_BENCH_REPETITIONS"); r && std::atoi(r) > 0)
                    repetitions = std::atoi(r);
                b->Repetitions(repetitions)
                    ->ReportAggregatesOnly(true)
                    ->ComputeStatistics("min", [](const std::vector<double> &v) {
                        double best = v.empty() ? 0.0 : v[0];
                        for (double x : v)
                            best = x < best ? x : best;
                        return best;
                    });
            }
        }
    return true;
}();

void BM_LogoFrame(benchmark::State &state)
{
    if (!Setup())
        return state.SkipWithError("run folder data missing");
    const float p = static_cast<float>(state.range(0)) * 0.01f;
    Measure(state, [p] {
        VIEW_Set(INTRO_WorkView);
        MISC_Fill32(GBL_Bits, 0, GBL_PixelCount);
        LOGO_Frame(p - 0.5f);
        for (int k = 0; k < 6; k++)
            LOGO_Letter(k + 1, p - 0.1f * k);
        LOGO_Object(p);
        FX_ScaleUp();
    });
}
BENCHMARK(BM_LogoFrame)->Arg(40)->Arg(90)->ArgName("progress_pct")->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_WaterFrame(benchmark::State &state)
{
    if (!Setup())
        return state.SkipWithError("run folder data missing");
    const float p = static_cast<float>(state.range(0)) * 0.01f;
    Measure(state, [p] { WATER_Base(p); });
}
BENCHMARK(BM_WaterFrame)->Arg(20)->Arg(70)->ArgName("progress_pct")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
