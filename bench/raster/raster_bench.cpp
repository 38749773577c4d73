// Rasteriser speed at 320 x 240: triangles and pixels per second per drawing routine (many small
// and a few large triangles), and a whole deferred scene of about 5,000 triangles with the depth
// buffer. Every result carries "fill_ratio": its pixel rate divided by the memory fill rate
// (MISC_Fill32 over the same view) measured in the same run.
#include "engine/engine.h"
#include "engine/texture.h"
#include "raster/raster.h"
#include "engine/render.h"
#include "raster/tri.h"
#include "base/global.h"
#include "video/view.h"

#include <benchmark/benchmark.h>
#include <z3dwriter.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Measures drawing speed against plain memory filling. The drawing benchmarks share one static
// target, whose views are made current again before use, and pass their totals to a common report
// that divides by a fill rate measured once. Routines are chosen partly through global switches,
// so a benchmark sets those it depends on before its loop. The last benchmark draws nothing and
// times only the filing of commands by depth.
constexpr int W = 320, H = 240;

// The views are created on the vectors' own storage, so the vectors must never be resized or moved
// while the views are in use.
struct TTarget {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(W * H, 0);
    std::vector<float> depth = std::vector<float>(W * H, 0.0f);
    TView *view = nullptr;
    TZView *zview = nullptr;
    TTarget()
    {
        view = VIEW_Create(W, H, W / 2, H / 2, W, pixels.data());
        zview = ZVIEW_Create(W, H, W, depth.data());
        VIEW_Set(view);
        ZVIEW_Set(zview);
    }
};

// Selects the views on every call, not just the first, because other code may have made different
// ones current in between.
TTarget &Target()
{
    static TTarget target;
    VIEW_Set(target.view);
    ZVIEW_Set(target.zview);
    return target;
}

// Pixels per second of MISC_Fill32 over the whole view, measured once per run.
double FillRate()
{
    // Zero means not measured yet; later calls return the stored rate.
    static double rate = 0.0;
    if (rate == 0.0) {
        TTarget &t = Target();
        const auto start = std::chrono::steady_clock::now();
        std::int64_t pixels = 0;
        double seconds = 0.0;
        do {
            // Fifty fills, 3,840,000 pixels, pass between clock readings, so reading the clock
            // weighs little in the rate.
            for (int i = 0; i < 50; ++i)
                MISC_Fill32(t.pixels.data(), static_cast<std::uint32_t>(i), W * H);
            pixels += 50LL * W * H;
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        } while (seconds < 0.2);
        benchmark::DoNotOptimize(t.pixels.data());
        rate = pixels / seconds;
    }
    return rate;
}

// kIsRate makes the library divide by the measured time, which turns the second counter into a
// ratio of rates. With 10 million pixels in 0.01 s and a fill rate of 4 billion a second, 0.0025 /
// 0.01 gives 0.25. The first call also runs the fill measurement, which overwrites the target's
// pixels.
void Report(benchmark::State &state, std::int64_t triangles, std::int64_t pixels)
{
    state.SetItemsProcessed(triangles);
    state.counters["pixels_per_s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
    state.counters["fill_ratio"] = benchmark::Counter(static_cast<double>(pixels) / FillRate(), benchmark::Counter::kIsRate);
}

std::uint32_t *Texture()
{
    static std::vector<std::uint32_t> texels(256 * 256);
    // The unsigned product wraps, so neighbouring texels differ widely yet are the same in every
    // run: texel 1 becomes 0x3779B1.
    for (int i = 0; i < 256 * 256; ++i)
        texels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    return texels.data();
}

// The values serve as benchmark arguments and as indices into kindNames, so both lists must keep
// the same order. A kind added at the end also has to become the upper bound in TriangleArgs.
enum TKind { KindFlat, KindFlatWide, KindAverage, KindAlpha, KindDepth, KindGouraud, KindGouraudPacked, KindAffine,
             KindPerspective, KindPerspectiveFast };

// Draws `count` triangles of side `size` pixels (each covering about size^2 / 2 pixels), spread over
// the view, with one drawing routine.
void DrawTriangles(benchmark::State &state, TKind kind, int size)
{
    Target();
    static TTexture texture = {0, 256, 256, 0, Texture()};
    // The wide and packed kinds call the same routines as their plain partners; this switch is the
    // only difference between them.
    GBL_UseMMX = (kind == KindFlatWide || kind == KindGouraudPacked) ? 1 : 0;
    RENDER_DepthMode = 3;
    // Side 8 gives 40 x 30 = 1,200 triangles a pass; side 120 gives 2 x 2 = 4 and leaves the right
    // 80 columns empty.
    const int perRow = W / size, rows = H / size;
    const int count = perRow * rows;
    std::int64_t triangles = 0;
    for (auto _ : state) {
        // Without this, each pass would be tested against the depths it wrote the time before. It
        // is timed for every kind, including those that use no depth.
        std::memset(Target().depth.data(), 0, W * H * sizeof(float));
        for (int i = 0; i < count; ++i) {
            // The offsets keep corners off whole pixels and each triangle inside its cell: at side
            // 8 the first spans 0.3 to 7.7 across.
            const float x = static_cast<float>((i % perRow) * size) + 0.3f;
            const float y = static_cast<float>((i / perRow) * size) + 0.2f;
            const float s = static_cast<float>(size) - 0.6f;
            const float w0 = 0.01f, w1 = 0.02f, w2 = 0.015f;
            switch (kind) {
            case KindFlat:
            case KindFlatWide: {
                // Records are built anew for each call, so nothing a routine might write into one
                // can reach the next triangle. Building them is part of the measured time.
                TTriFlat r = {x, y, x + s, y, x, y + s, 0x336699};
                TRI_Flat(&r);
                break;
            }
            case KindAverage: {
                TTriFlat r = {x, y, x + s, y, x, y + s, 0x336699};
                TRI_FlatAverage(&r);
                break;
            }
            case KindAlpha: {
                TTriFlatAlpha r = {x, y, x + s, y, x, y + s, 0x404040, 0x336699};
                TRI_FlatAlpha(&r);
                break;
            }
            case KindDepth: {
                TTriDepth r = {x, y, w0, x + s, y, w1, x, y + s, w2, 0x336699};
                TRI_DepthFlat(&r);
                break;
            }
            case KindGouraud:
            case KindGouraudPacked: {
                TTriGouraud r = {x, y, x + s, y, x, y + s, 255, 0, 0, 0, 255, 0, 0, 0, 255};
                TRI_Gouraud(&r);
                break;
            }
            case KindAffine: {
                TTriAffine r = {x, y, x + s, y, x, y + s, 0, 0, 0, 200, 200, 0, &texture};
                TRI_TextureAffine(&r);
                break;
            }
            case KindPerspective:
            case KindPerspectiveFast: {
                TTriPerspective r = {x, y, w0, x + s, y, w1, x, y + s, w2, 0, 0, 0, 200, 200, 0, &texture};
                (kind == KindPerspective ? TRI_TexturePerspective : TRI_TexturePerspectiveFast)(&r);
                break;
            }
            }
        }
        triangles += count;
        benchmark::ClobberMemory();
    }
    // Put back so that later benchmarks do not inherit the setting.
    GBL_UseMMX = 0;
    // Each triangle covers about half its size x size cell.
    Report(state, triangles, triangles * size * size / 2);
}

// Declared ahead because BM_Triangles uses the names before their definition.
extern const char *const kindNames[];

void BM_Triangles(benchmark::State &state)
{
    state.SetLabel(kindNames[state.range(0)]);
    DrawTriangles(state, static_cast<TKind>(state.range(0)), static_cast<int>(state.range(1)));
}

extern const char *const kindNames[];
const char *const kindNames[] = {"flat", "flat_wide", "average", "alpha", "depth_flat", "gouraud", "gouraud_packed",
                                 "affine", "perspective", "perspective_fast"};

// Registers ten kinds at two sizes, 20 runs; the names follow the order of the values in Args.
void TriangleArgs(benchmark::internal::Benchmark *b)
{
    for (int kind = KindFlat; kind <= KindPerspectiveFast; ++kind)
        for (int size : {8, 120})   // many small, a few large
            b->Args({kind, size});
    b->ArgNames({"kind", "size"});
}
BENCHMARK(BM_Triangles)->Apply(TriangleArgs);

// A sphere of 50 x 50 quads (5,000 triangles) and the scene around it.
struct TSphereScene {
    TZ3DScene scene;
    // Writes the scene to a file and reads it back, so the benchmark draws what the engine's own
    // loader produces.
    TSphereScene()
    {
        ENGINE_InitRender(16);
        TZ3DWScene s;
        TZ3DWObject o;
        o.name = "Ball";
        std::vector<TZ3DWVec> v;
        std::vector<TZ3DWFace> f;
        constexpr int N = 50;
        // Makes 51 x 51 = 2,601 vertices. The last column repeats the first, so quads at the seam
        // can use j + 1 without wrapping. Each pole is a row of coinciding points, which leaves
        // one triangle of every quad there with practically no area.
        for (int i = 0; i <= N; ++i)
            for (int j = 0; j <= N; ++j) {
                const float th = 3.14159265f * i / N, ph = 2 * 3.14159265f * j / N;
                v.push_back({2 * std::sin(th) * std::cos(ph), 2 * std::cos(th), 2 * std::sin(th) * std::sin(ph)});
            }
        // The largest index is 50 * 51 + 50 = 2,600; 16 bits would suffice up to N = 255.
        auto at = [](int i, int j) { return static_cast<std::uint16_t>(i * (N + 1) + j); };
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j) {
                // Both halves of the quad are wound the same way, so culling by side treats them
                // alike.
                f.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1), 0xFFFF});
                f.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j), 0xFFFF});
            }
        o.vertices = v;
        o.faces = f;
        o.colour = 0xC08040;
        o.matrix = Z3DW_Identity();
        s.objects.push_back(o);
        TZ3DWCamera cam;
        cam.name = "Camera";
        cam.position = TZ3DWVec{0, 1, -6};
        cam.target = TZ3DWTarget{"Target", TZ3DWVec{0, 0, 0}, {}};
        s.cameras.push_back(cam);
        Z3DW_Save(s, "bench_sphere.z3d");
        // The structure has no initialiser, so it is cleared before the loader receives it.
        std::memset(&scene, 0, sizeof scene);
        Z3D_Load(&scene, "bench_sphere.z3d", "");
        ENGINE_BakeStatic(&scene);
        // Done after the bake, so the faces end with the object's plain colour.
        for (std::uint32_t k = 0; k < scene.objects[0].faceCount; ++k)
            scene.objects[0].faces[k].colour = scene.objects[0].colour;
    }
};

void BM_DeferredScene(benchmark::State &state)
{
    // Built once and shared by both cull settings. It comes before Target(), so the target's views
    // are the current ones whatever the engine's set-up selected.
    static TSphereScene sphere;
    TTarget &t = Target();
    TView3D *view3d = VIEW3D_CreateCentred(W, H, 1.0f, 10000.0f, 75.0f, 1.0f);
    VIEW3D_Set(view3d);
    TSceneFrame frame;
    frame.cull = static_cast<std::uint32_t>(state.range(0));   // 2 draws both sides: 5,000 triangles
    std::int64_t frames = 0;
    for (auto _ : state) {
        // Clearing each frame leaves only the last frame's pixels for the count below.
        MISC_Fill32(t.pixels.data(), 0, W * H);
        ENGINE_RenderScene(&sphere.scene, &frame);
        ++frames;
        benchmark::ClobberMemory();
    }
    VIEW3D_Free(view3d);
    // Counts the last frame, which stands for all since the scene and settings do not change.
    // Overdraw is not included. This must precede Report, whose fill measurement may paint over
    // the view.
    std::int64_t drawn = 0;
    for (std::uint32_t p : t.pixels)
        drawn += p != 0;
    state.counters["commands_per_frame"] = ENGINE_ZOrder.count;
    Report(state, frames * ENGINE_ZOrder.count, frames * drawn);
}
BENCHMARK(BM_DeferredScene)->Arg(0)->Arg(2)->ArgName("cull");

// Its fill ratio should come out near 1, which makes it a check on the reference rate.
void BM_MemoryFill(benchmark::State &state)
{
    TTarget &t = Target();
    std::int64_t pixels = 0;
    for (auto _ : state) {
        MISC_Fill32(t.pixels.data(), 0x123456, W * H);
        pixels += W * H;
        benchmark::ClobberMemory();
    }
    Report(state, 1, pixels);
}
BENCHMARK(BM_MemoryFill);

}  // namespace

namespace {

// A placeholder to file; the benchmark records commands but never runs them.
void NoCommand(void *) {}

// Filing 5,000 commands into the depth-order buffer with keys in random order, rising, and falling:
// the sort tree is never rebalanced, so ordered keys make it a list.
void BM_ZOrderInsert(benchmark::State &state)
{
    static ZW3D_BufferZOrder buffer;
    // The static initialiser sets the buffer up once for all three key orders.
    static bool made = ZORDER_Init(&buffer, 20000, 2000000);
    (void)made;
    constexpr int N = 5000;
    std::vector<float> keys(N);
    std::uint32_t x = 12345;
    for (int i = 0; i < N; ++i) {
        // A fixed seed repeats the same keys in every run. The shift leaves 24 bits, which a float
        // holds exactly, so no two different keys are rounded together.
        x = x * 1664525u + 1013904223u;
        keys[i] = state.range(0) == 0 ? static_cast<float>(x >> 8) : state.range(0) == 1 ? i : N - i;
    }
    std::int64_t commands = 0;
    for (auto _ : state) {
        // Empties the buffer so every iteration files into the same starting state instead of an
        // ever larger tree; its cost is timed too.
        ZORDER_Reset(&buffer);
        for (int i = 0; i < N; ++i) {
            const std::uint32_t parameters = static_cast<std::uint32_t>(i);
            ZORDER_Record(&buffer, NoCommand, &parameters, sizeof parameters, keys[i]);
        }
        commands += N;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(commands);
    state.SetLabel(state.range(0) == 0 ? "random" : state.range(0) == 1 ? "rising" : "falling");
}
BENCHMARK(BM_ZOrderInsert)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
