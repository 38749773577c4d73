// Engine math and animation speed. The fast square root and the plane builder carry "speedup": how
// many times faster they run than the plain library square root and divide over the same inputs,
// measured in the same run. On a current processor (vectorised square-root instructions) it is below
// 1: the table is kept because its results, bit for bit, are what the engine computes with. The
// animation benchmark evaluates a 50-object hierarchy per frame.
#include "base/math3d.h"
#include "engine/z3d.h"

#include <benchmark/benchmark.h>
#include <z3dwriter.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<float> Inputs()
{
    std::vector<float> v(4096);
    for (std::size_t i = 0; i < v.size(); i++)
        v[i] = 0.001f + static_cast<float>(i) * 37.25f;
    return v;
}

std::vector<TVector> Points()
{
    std::vector<TVector> p(3 * 1024);
    for (std::size_t i = 0; i < p.size(); i++)
        p[i] = {std::sin(i * 0.7f) * 100, std::cos(i * 1.3f) * 50, static_cast<float>(i % 97)};
    return p;
}

// Seconds per call of f over many rounds.
template <typename F>
double Time(F f)
{
    const auto start = std::chrono::steady_clock::now();
    int rounds = 0;
    double seconds = 0;
    do {
        f();
        rounds++;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (seconds < 0.2);
    return seconds / rounds;
}

float SqrtReference(const std::vector<float> &in)
{
    float sum = 0;
    for (float x : in)
        sum += std::sqrt(x);
    return sum;
}

float SqrtFast(const std::vector<float> &in)
{
    float sum = 0;
    for (float x : in)
        sum += FASTMATH_Sqrt(x);
    return sum;
}

// The plane of three points normalised with the library square root and a divide.
void PlaneReference(TPlane *p, const TVector *a, const TVector *b, const TVector *c)
{
    float ux = b->x - a->x, uy = b->y - a->y, uz = b->z - a->z;
    float vx = c->x - a->x, vy = c->y - a->y, vz = c->z - a->z;
    float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    float l = std::sqrt(nx * nx + ny * ny + nz * nz);
    float inv = l != 0 ? 1.0f / l : 0.0f;
    p->nx = nx * inv, p->ny = ny * inv, p->nz = nz * inv;
    p->d = p->nx * a->x + p->ny * a->y + p->nz * a->z;
}

template <bool Fast>
float Planes(const std::vector<TVector> &pts)
{
    float sum = 0;
    TPlane p;
    for (std::size_t i = 0; i + 2 < pts.size(); i += 3) {
        if (Fast)
            PLANE_FromPoints(&p, &pts[i], &pts[i + 1], &pts[i + 2]);
        else
            PlaneReference(&p, &pts[i], &pts[i + 1], &pts[i + 2]);
        sum += p.d;
    }
    return sum;
}

void BM_FastSqrt(benchmark::State &state)
{
    FASTMATH_Init();
    const auto in = Inputs();
    for (auto _ : state)
        benchmark::DoNotOptimize(SqrtFast(in));
    const double reference = Time([&] { benchmark::DoNotOptimize(SqrtReference(in)); });
    const double fast = Time([&] { benchmark::DoNotOptimize(SqrtFast(in)); });
    state.counters["speedup"] = reference / fast;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}
BENCHMARK(BM_FastSqrt);

void BM_PlaneFromPoints(benchmark::State &state)
{
    const auto pts = Points();
    for (auto _ : state)
        benchmark::DoNotOptimize(Planes<true>(pts));
    const double reference = Time([&] { benchmark::DoNotOptimize(Planes<false>(pts)); });
    const double fast = Time([&] { benchmark::DoNotOptimize(Planes<true>(pts)); });
    state.counters["speedup"] = reference / fast;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pts.size() / 3));
}
BENCHMARK(BM_PlaneFromPoints);

// A chain of ten objects under each of five roots, every one with position and rotation tracks.
void BM_HierarchyFrame(benchmark::State &state)
{
    TZ3DWScene s;
    for (int root = 0; root < 5; root++)
        for (int level = 0; level < 10; level++) {
            TZ3DWObject o;
            o.name = "o" + std::to_string(root) + "_" + std::to_string(level);
            if (level)
                o.parent = TZ3DWParent{"o" + std::to_string(root) + "_" + std::to_string(level - 1), 1};
            o.scale = TZ3DWVec{1, 1, 1};
            o.pivot = Z3DW_Identity();
            o.positionTrack = std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(0, 0, 0, 0), Z3DW_VectorKey(50, 5, 0, 0),
                                                          Z3DW_VectorKey(99, 0, 5, 0)};
            o.rotationTrack = std::vector<TZ3DWRotationKey>{Z3DW_RotationKey(0, 0, {0, 1, 0}),
                                                            Z3DW_RotationKey(50, 90, {0, 1, 0}),
                                                            Z3DW_RotationKey(99, 90, {1, 0, 0})};
            s.objects.push_back(o);
        }
    const std::string path = "bench_engine_hierarchy.z3d";
    Z3DW_Save(s, path);
    TZ3DScene scene{};
    if (!Z3D_Load(&scene, path.c_str(), "")) {
        state.SkipWithError("scene did not load");
        return;
    }
    float frame = 1.0f;
    TMatrix m;
    for (auto _ : state) {
        for (std::uint16_t i = 0; i < scene.objectCount; i++)
            Z3D_GetObjectMatrix(&scene, &m, i, frame, SPLINE_WrapScene);
        benchmark::DoNotOptimize(m);
        frame += 0.37f;
    }
    state.SetItemsProcessed(state.iterations() * scene.objectCount);
    Z3D_Free(&scene);
    std::remove(path.c_str());
}
BENCHMARK(BM_HierarchyFrame);

}  // namespace
