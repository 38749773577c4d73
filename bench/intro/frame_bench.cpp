// Frame cost of the intro's scenes and of each stage of a disco frame, next to a plain copy of the
// 640 x 480 frame measured in the same run ("x_memcpy" is the time as a multiple of that copy).
// Runs from the run folder's loose data, without a display: the stages are the drawing alone.
#include "engine/engine.h"
#include "engine/texture.h"
#include "raster/zview.h"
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
#include "video/view.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

// Nanoseconds of one copy of a 640 x 480 frame, measured once before the benchmarks.
static double BENCH_CopyNs = 0.0;

static double BENCH_MeasureCopy()
{
    std::vector<std::uint32_t> a(640 * 480, 0x123456), b(640 * 480);
    auto start = std::chrono::steady_clock::now();
    constexpr int rounds = 400;
    for (int i = 0; i < rounds; i++) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

static bool BENCH_Setup()
{
    static bool ready = false, ok = false;
    if (ready)
        return ok;
    ready = true;
    OS_SetBoxesEnabled(false);
    if (chdir(OMBRINE_RUN_DIR) != 0)
        return false;
    CONFIG_Load();
    CLOCK_UseVirtual(60.0);
    if (!ENGINE_InitRender(GBL_Config.Texel))
        return false;
    TEXTURE_InitSlots(32);
    INTRO_ScreenView = VIEW_Create(640, 480, 320, 240, 640, nullptr);
    INTRO_ZOrder = &ENGINE_ZOrder;
    INTRO_Clipper = &ENGINE_Clipper;
    ok = INTRO_ScreenView && INTRO_Prepare() && INTRO_InitFonts();
    DANCERS_Init(DISCO_DancerCount());
    GBL_Fog = 1;
    BENCH_CopyNs = BENCH_MeasureCopy();
    // Some seconds into the show, so the cameras and dancers are where they spend their time.
    for (int f = 0; f < 600 && ok; f++) {
        INTRO_DiscoFrame();
        CLOCK_AdvanceFrame();
    }
    return ok;
}

// Adds x_memcpy: the time of one iteration as a multiple of the frame copy. The framework turns
// "copy seconds times iterations per second" into that ratio once inverted.
static void BENCH_Report(benchmark::State &state)
{
    state.counters["x_memcpy"] = benchmark::Counter(
        BENCH_CopyNs * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The reference itself, so the table shows it beside the stages.
static void BM_CopyFrame(benchmark::State &state)
{
    std::vector<std::uint32_t> a(640 * 480, 0x123456), b(640 * 480);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyFrame);

static void BM_DiscoFrame(benchmark::State &state)
{
    if (!BENCH_Setup()) {
        state.SkipWithError("run folder data missing");
        return;
    }
    for (auto _ : state) {
        INTRO_DiscoFrame();
        VIEW_Set(INTRO_ScreenView);
        FX_SoundOverlay(0.0f);
        INTRO_DrawWebLine();
        CLOCK_AdvanceFrame();
    }
    BENCH_Report(state);
}
BENCHMARK(BM_DiscoFrame)->Unit(benchmark::kMicrosecond);

// The stages of a disco frame, each alone.
static void BM_StageClear(benchmark::State &state)
{
    if (!BENCH_Setup())
        return state.SkipWithError("run folder data missing");
    for (auto _ : state) {
        VIEW_Set(INTRO_WorkView);
        MISC_Fill32(GBL_Bits, 0, 6400);
        MISC_Fill32(GBL_Bits + 220 * 320, 0, 6400);
        ZVIEW_Clear(20, 200);
    }
    BENCH_Report(state);
}
BENCHMARK(BM_StageClear)->Unit(benchmark::kMicrosecond);

static void BM_StageSceneAndDancers(benchmark::State &state)
{
    if (!BENCH_Setup())
        return state.SkipWithError("run folder data missing");
    GBL_Fog = 0;
    for (auto _ : state) {
        VIEW_Set(INTRO_WorkView);
        ZVIEW_Clear(20, 200);
        TMatrix camera;
        DISCO_Camera(&camera);
        DISCO_Render(&camera, INTRO_SceneTime);
        INTRO_SceneTime += 30.0f;
        CLOCK_AdvanceFrame();
    }
    GBL_Fog = 1;
    BENCH_Report(state);
}
BENCHMARK(BM_StageSceneAndDancers)->Unit(benchmark::kMicrosecond);

static void BM_StageDancers(benchmark::State &state)
{
    if (!BENCH_Setup())
        return state.SkipWithError("run folder data missing");
    TMatrix camera;
    DISCO_Camera(&camera);
    TVector points[DANCERS_Points];
    for (auto _ : state) {
        VIEW_Set(INTRO_WorkView);
        ZORDER_Reset(INTRO_ZOrder);
        for (std::int32_t i = 0; i < DISCO_DancerCount(); i++) {
            DANCERS_Pose(&DANCERS_Disco[i], points);
            TVector p = {0, 0, 0};
            Z3D_GetLightPosition(&INTRO_DiscoScene, &p, 0, INTRO_SceneTime, 1);
            DANCERS_Draw(points, &p, &camera, 0xC8C8FF);
        }
        ZORDER_DrawBackToFront(INTRO_ZOrder);
    }
    state.counters["dancers"] = DISCO_DancerCount();
    BENCH_Report(state);
}
BENCHMARK(BM_StageDancers)->Unit(benchmark::kMicrosecond);

static void BM_StageFog(benchmark::State &state)
{
    if (!BENCH_Setup())
        return state.SkipWithError("run folder data missing");
    VIEW_Set(INTRO_WorkView);
    FOG_Set(79, 63, 63, 50.0f, 150.0f);
    for (auto _ : state)
        FOG_Apply(GBL_Bits, GBL_ZBits);
    BENCH_Report(state);
}
BENCHMARK(BM_StageFog)->Unit(benchmark::kMicrosecond);

static void BM_StageScaleUp(benchmark::State &state)
{
    if (!BENCH_Setup())
        return state.SkipWithError("run folder data missing");
    for (auto _ : state)
        FX_ScaleUp();
    BENCH_Report(state);
}
BENCHMARK(BM_StageScaleUp)->Unit(benchmark::kMicrosecond);

static void BM_StageOverlays(benchmark::State &state)
{
    if (!BENCH_Setup())
        return state.SkipWithError("run folder data missing");
    VIEW_Set(INTRO_ScreenView);
    for (auto _ : state) {
        FX_SoundOverlay(0.0f);
        INTRO_DrawWebLine();
    }
    BENCH_Report(state);
}
BENCHMARK(BM_StageOverlays)->Unit(benchmark::kMicrosecond);

static void BM_LogoFrame(benchmark::State &state)
{
    if (!BENCH_Setup())
        return state.SkipWithError("run folder data missing");
    float p = 0.0f;
    for (auto _ : state) {
        VIEW_Set(INTRO_WorkView);
        MISC_Fill32(GBL_Bits, 0, GBL_PixelCount);
        LOGO_Frame(p - 0.5f);
        for (int k = 0; k < 6; k++)
            LOGO_Letter(k + 1, p - 0.1f * k);
        LOGO_Object(p);
        FX_ScaleUp();
        p = p > 1.5f ? 0.0f : p + 0.01f;
    }
    BENCH_Report(state);
}
BENCHMARK(BM_LogoFrame)->Unit(benchmark::kMicrosecond);

static void BM_WaterFrame(benchmark::State &state)
{
    if (!BENCH_Setup())
        return state.SkipWithError("run folder data missing");
    float p = 0.0f;
    for (auto _ : state) {
        WATER_Base(p);
        p = p >= 0.99f ? 0.0f : p + 0.01f;
        CLOCK_AdvanceFrame();
    }
    BENCH_Report(state);
}
BENCHMARK(BM_WaterFrame)->Unit(benchmark::kMicrosecond);
