// Small flat depth-tested triangles at 320 x 240 drawn by our rasteriser and by Mesa's llvmpipe
// (through OSMesa, one thread: LP_NUM_THREADS=0), the same seeded set for both: N = 500 and 5,000
// triangles of 10 to 40 pixels each, each frame cleared and drawn whole (llvmpipe to glFinish). Reports
// Mtri/s for both, "x_llvmpipe" (how many times faster ours is) and the covered pixels of both, so
// that it is seen to be the same work. Without OSMesa the benchmark is skipped with a line.
#include "base/global.h"
#include "raster/tri.h"
#include "raster/zview.h"
#include "video/simd.h"
#include "video/view.h"

#include <benchmark/benchmark.h>

#if defined(OMBRINE_HAVE_OSMESA)
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int W = 320, H = 240;

struct TTri {
    float x[3], y[3], w;       // screen corners (pixel centres at integers), clockwise; 1/z
    std::uint32_t colour;
};

// The seeded set: triangles of 10 to 40 pixels' area each (legs of 3 to 13 pixels, any shape),
// anywhere in the view, each at its own depth, wound clockwise on screen (as ours wants). Small
// triangles are where the cost of setting a triangle up shows.
std::vector<TTri> Triangles(int n)
{
    std::vector<TTri> out;
    std::uint32_t seed = 0x7E1A11u + static_cast<std::uint32_t>(n);
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < n; i++) {
        TTri t;
        const float area = 10.0f + 30.0f * next();
        const float aspect = 0.5f + 1.5f * next();
        const float a = std::sqrt(2.0f * area * aspect), b = 2.0f * area / a;
        const float x = 1.0f + next() * (W - a - 4.0f), y = 1.0f + next() * (H - b - 4.0f);
        t.x[0] = x;
        t.y[0] = y;
        t.x[1] = x + a;
        t.y[1] = y + next() - 0.5f;
        t.x[2] = x + next() - 0.5f;
        t.y[2] = y + b;
        const float cross = (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.y[1] - t.y[0]) * (t.x[2] - t.x[0]);
        if (cross < 0.0f) {
            std::swap(t.x[1], t.x[2]);
            std::swap(t.y[1], t.y[2]);
        }
        t.w = 0.05f + 0.9f * next();
        t.colour = (static_cast<std::uint32_t>(next() * 16777215.0f) | 0x404040u) & 0xFFFFFF;
        out.push_back(t);
    }
    return out;
}

// The set as our records (made once, as llvmpipe's vertex arrays are).
std::vector<TTriDepth> Records(const std::vector<TTri> &set)
{
    std::vector<TTriDepth> out;
    for (const TTri &t : set)
        out.push_back({t.x[0], t.y[0], t.w, t.x[1], t.y[1], t.w, t.x[2], t.y[2], t.w, t.colour});
    return out;
}

// Our side: a view and a Z view, cleared, and the set drawn with TRI_DepthFlatBatch (test and
// write), or one TRI_DepthFlat call a triangle.
struct TOurs {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(W * H);
    std::vector<float> depth = std::vector<float>(W * H);
    TView *view = VIEW_Create(W, H, W / 2, H / 2, W, pixels.data());
    TZView *zview = ZVIEW_Create(W, H, W, depth.data());
    void Frame(const std::vector<TTriDepth> &set, bool batch = true)
    {
        VIEW_Set(view);
        ZVIEW_Set(zview);
        MISC_Fill32(pixels.data(), 0, W * H);
        ZVIEW_Clear(0, H);
        RENDER_DepthMode = 3;
        if (batch) {
            TRI_DepthFlatBatch(set.data(), set.size());
        } else {
            for (const TTriDepth &r : set) {
                TTriDepth copy = r;
                TRI_DepthFlat(&copy);
            }
        }
    }
    std::int64_t Covered() const
    {
        std::int64_t n = 0;
        for (std::uint32_t p : pixels)
            n += p != 0;
        return n;
    }
};

#if defined(OMBRINE_HAVE_OSMESA)
// llvmpipe's side: an RGBA buffer with a 24-bit depth buffer; vertices in normalised coordinates
// with half a pixel added, so our integer pixel centres are its pixel centres; depth 1 - w with
// GL_LESS, so nearer wins as with our 1/z test.
struct TLlvmpipe {
    std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(W * H * 4);
    OSMesaContext context = nullptr;
    std::vector<float> vertices;
    std::vector<std::uint8_t> colours;
    bool Open()
    {
        // One thread: llvmpipe rasterises in the calling thread.
        setenv("LP_NUM_THREADS", "0", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        return context && OSMesaMakeCurrent(context, rgba.data(), GL_UNSIGNED_BYTE, W, H);
    }
    void Load(const std::vector<TTri> &set)
    {
        vertices.clear();
        colours.clear();
        for (const TTri &t : set)
            for (int k = 0; k < 3; k++) {
                vertices.push_back((t.x[k] + 0.5f) * 2.0f / W - 1.0f);
                vertices.push_back(1.0f - (t.y[k] + 0.5f) * 2.0f / H);
                vertices.push_back(2.0f * (1.0f - t.w) - 1.0f);
                colours.push_back(static_cast<std::uint8_t>(t.colour >> 16));
                colours.push_back(static_cast<std::uint8_t>(t.colour >> 8));
                colours.push_back(static_cast<std::uint8_t>(t.colour));
                colours.push_back(255);
            }
        glViewport(0, 0, W, H);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DITHER);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glShadeModel(GL_FLAT);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, vertices.data());
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours.data());
    }
    void Frame(int n)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, 3 * n);
        glFinish();
    }
    std::int64_t Covered() const
    {
        std::int64_t n = 0;
        for (int i = 0; i < W * H; i++)
            n += (rgba[4 * i] | rgba[4 * i + 1] | rgba[4 * i + 2]) != 0;
        return n;
    }
};
#endif

using Clock = std::chrono::steady_clock;

void BM_VersusLlvmpipe(benchmark::State &state)
{
#if !defined(OMBRINE_HAVE_OSMESA)
    state.SkipWithError("llvmpipe comparison skipped: OSMesa (libosmesa6-dev) was not found at configure time");
    return;
#else
    static TLlvmpipe mesa;
    static bool opened = mesa.Open();
    if (!opened) {
        state.SkipWithError("llvmpipe comparison skipped: OSMesa could not create a context");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    const std::vector<TTri> set = Triangles(n);
    const std::vector<TTriDepth> records = Records(set);
    static TOurs ours;
    mesa.Load(set);
    // Both warm, then interleaved: one frame of each per iteration.
    ours.Frame(records);
    mesa.Frame(n);
    double oursSeconds = 0.0, mesaSeconds = 0.0;
    for (auto _ : state) {
        auto start = Clock::now();
        ours.Frame(records);
        const double a = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::ClobberMemory();
        start = Clock::now();
        mesa.Frame(n);
        const double b = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(a);
        oursSeconds += a;
        mesaSeconds += b;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["ours_Mtri_s"] = n * frames / oursSeconds * 1e-6;
    state.counters["llvmpipe_Mtri_s"] = n * frames / mesaSeconds * 1e-6;
    state.counters["x_llvmpipe"] = mesaSeconds / oursSeconds;
    state.counters["ours_pixels"] = static_cast<double>(ours.Covered());
    state.counters["llvmpipe_pixels"] = static_cast<double>(mesa.Covered());
    state.SetLabel(SIMD_Name(SIMD_Level()));
#endif
}
BENCHMARK(BM_VersusLlvmpipe)->Arg(500)->Arg(5000)->ArgName("triangles")->UseManualTime()->Unit(benchmark::kMicrosecond);

// Our side of the comparison alone (no OSMesa needed), for profiling the set-up and row loop of
// small triangles; "clear" draws nothing but the clears, the fixed cost of each frame; "batch" 0
// draws with one TRI_DepthFlat call a triangle.
void BM_SmallDepthOurs(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<TTriDepth> set = Records(Triangles(n));
    const std::vector<TTriDepth> none;
    static TOurs ours;
    const bool clearOnly = state.range(1) != 0, batch = state.range(2) != 0;
    for (auto _ : state) {
        ours.Frame(clearOnly ? none : set, batch);
        benchmark::ClobberMemory();
    }
    // Millions of triangles per second ("Mtri=8.1/s").
    state.counters["Mtri"] = benchmark::Counter(clearOnly ? 0.0 : 1e-6 * n * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
    state.SetLabel(SIMD_Name(SIMD_Level()));
}
BENCHMARK(BM_SmallDepthOurs)->Args({500, 0, 1})->Args({5000, 0, 1})->Args({5000, 0, 0})->Args({0, 1, 1})->ArgNames({"triangles", "clear", "batch"})->Unit(benchmark::kMicrosecond);

}  // namespace
