// The fused depth triangles of the wide paths against the plain scan converter, and the wide line
// walks against the plain ones: runs of random
// triangles (small and large, clockwise and not, corners outside the view, flat tops, not-a-number
// corners) over random pixels and depth values (equal ones, not-a-number ones, the edges of
// binades) must leave the view, the Z view and the guard words around them exactly as the plain
// way leaves them, in every colour operation and depth mode.
#include "raster/line.h"
#include "raster/raster.h"
#include "raster/raster_local.h"
#include "raster/tri.h"

#include "base/global.h"
#include "raster/zview.h"
#include "video/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int W = 61, H = 47, Pitch = W + 3;

// The same floats, a not-a-number matching any other (its sign and payload follow the order the
// compiler gave an operation's operands, and it compares with nothing either way).
bool SameDepth(const std::vector<float> &a, const std::vector<float> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], 4) != 0 && !(a[i] != a[i] && b[i] != b[i]))
            return false;
    return true;
}
constexpr std::uint32_t Guard = 0xDEADBEEF;

// A view and a Z view with a guard row above and below and guard columns on the right.
struct TBuffers {
    std::vector<std::uint32_t> pixels;
    std::vector<float> depth;
    TView *view = nullptr;
    TZView *zview = nullptr;
    TBuffers(const std::vector<std::uint32_t> &p = std::vector<std::uint32_t>((H + 2) * Pitch, Guard),
             const std::vector<float> &d = std::vector<float>((H + 2) * Pitch, -7.0f))
        : pixels(p), depth(d)
    {
        view = VIEW_Create(W, H, W / 2, H / 2, Pitch, pixels.data() + Pitch);
        zview = ZVIEW_Create(W, H, Pitch, depth.data() + Pitch);
    }
    ~TBuffers()
    {
        VIEW_Free(view);
        ZVIEW_Free(zview);
    }
    void Use() const
    {
        VIEW_Set(view);
        ZVIEW_Set(zview);
    }
};

struct TKernelCase {
    TSimdLevel level;
    const char *name;
};

class DepthKernels : public ::testing::TestWithParam<TKernelCase> {
protected:
    void SetUp() override
    {
        wide = RASTER_KernelsFor(GetParam().level);
        if (!wide)
            GTEST_SKIP() << "this processor has no " << GetParam().name;
    }
    const TRasterKernels *wide = nullptr;
};

// A depth value: mostly near the triangles' own w, with repeats, binade edges, zeros and NaN.
float Depth(std::mt19937 &random)
{
    switch (random() % 10) {
    case 0:
        return 0.0f;
    case 1:
        return std::numeric_limits<float>::quiet_NaN();
    case 2:
        return 0.25f;
    case 3:
        return std::nextafter(0.125f, 1.0f);
    default:
        return static_cast<float>(random() % 1000) / 1000.0f * 0.5f;
    }
}

float Coordinate(std::mt19937 &random, float size)
{
    return static_cast<float>(random() % 100000) / 100000.0f * (size + 20.0f) - 10.0f;
}

// w at a corner: 1/z values of a scene, sometimes exactly at powers of two or all alike.
float W0(std::mt19937 &random)
{
    switch (random() % 6) {
    case 0:
        return 0.25f;
    case 1:
        return 0.125f;
    default:
        return 1.0f / (1.5f + static_cast<float>(random() % 4000) * 0.01f);
    }
}

struct TTriangle {
    float c[9];
};

std::vector<TTriangle> Triangles(std::mt19937 &random, int count)
{
    std::vector<TTriangle> out;
    for (int i = 0; i < count; ++i) {
        TTriangle t;
        const bool small = random() % 3 != 0;
        const float x = Coordinate(random, W), y = Coordinate(random, H);
        for (int k = 0; k < 3; ++k) {
            const float spread = small ? 12.0f : 80.0f;
            t.c[3 * k] = x + (static_cast<float>(random() % 1000) / 1000.0f - 0.5f) * spread;
            t.c[3 * k + 1] = y + (static_cast<float>(random() % 1000) / 1000.0f - 0.5f) * spread;
            t.c[3 * k + 2] = W0(random);
        }
        switch (random() % 12) {
        case 0:
            t.c[4] = t.c[1];   // a flat top or bottom
            break;
        case 1:
            t.c[5] = t.c[8] = t.c[2];   // one w everywhere: a zero gradient
            break;
        case 2:
            t.c[3 * (random() % 3) + random() % 3] = std::numeric_limits<float>::quiet_NaN();
            break;
        case 3:
            std::swap(t.c[0], t.c[3]);   // the other winding
            break;
        case 4:
            t.c[4] = t.c[1] + 0.001f;   // a nearly flat top: a steep x step on a short edge
            break;
        default:
            break;
        }
        out.push_back(t);
    }
    return out;
}

// The words of a view and a Z view with guard bands (as TBuffers lays them out): random pixels and
// depth values inside, the guards around.
void RandomViews(std::mt19937 &random, std::vector<std::uint32_t> *pixels, std::vector<float> *depth)
{
    pixels->assign((H + 2) * Pitch, Guard);
    depth->assign((H + 2) * Pitch, -7.0f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            (*pixels)[(y + 1) * Pitch + x] = static_cast<std::uint32_t>(random());
            (*depth)[(y + 1) * Pitch + x] = Depth(random);
        }
}

TEST_P(DepthKernels, FusedTrianglesMatchThePlainScanConverter)
{
    std::mt19937 random(2024);
    for (int round = 0; round < 12; ++round) {
        const std::vector<TTriangle> triangles = Triangles(random, 150);
        std::vector<std::uint32_t> pixels;
        std::vector<float> depth;
        RandomViews(random, &pixels, &depth);
        const std::uint32_t colour = static_cast<std::uint32_t>(random()), weights = static_cast<std::uint32_t>(random());
        for (int op = 0; op < 3; ++op) {
            for (int mode = 1; mode <= 3; ++mode) {
                TBuffers plain(pixels, depth), fast(pixels, depth);
                for (TBuffers *b : {&plain, &fast}) {
                    b->Use();
                    // The edge records carry over between triangles: each run starts from one state.
                    std::memset(&RASTER_EdgeA, 0, sizeof RASTER_EdgeA);
                    std::memset(&RASTER_EdgeB, 0, sizeof RASTER_EdgeB);
                    for (const TTriangle &t : triangles) {
                        RASTER_Colour = op == SPAN_OpAverage ? colour & 0xFEFEFEFFu : colour;
                        RASTER_AlphaWeights = weights;
                        (b == &plain ? RASTER_PlainKernels : *wide).depthTriangle[op][mode - 1](t.c);
                    }
                }
                ASSERT_EQ(fast.pixels, plain.pixels) << "round " << round << " op " << op << " mode " << mode;
                ASSERT_TRUE(SameDepth(fast.depth, plain.depth)) << "round " << round << " op " << op << " mode " << mode;
            }
        }
    }
}

// Many records drawn at once (the set-up of several in lanes, the last group padded) against the
// plain scan converter drawing them one by one: the same pixels, depth values, the edge values the
// next triangle would take over, and the colour left in RASTER_Colour, in every depth mode and for
// batches that end at every lane of a group.
TEST_P(DepthKernels, BatchesMatchThePlainTrianglesOneByOne)
{
    std::mt19937 random(31);
    const std::size_t sizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 150};
    for (int round = 0; round < 6; ++round) {
        for (std::size_t size : sizes) {
            const std::vector<TTriangle> triangles = Triangles(random, static_cast<int>(size));
            std::vector<TTriDepth> records(size);
            for (std::size_t i = 0; i < size; ++i) {
                std::memcpy(&records[i], triangles[i].c, sizeof triangles[i].c);
                records[i].colour = static_cast<std::uint32_t>(random());
            }
            std::vector<std::uint32_t> pixels;
            std::vector<float> depth;
            RandomViews(random, &pixels, &depth);
            for (int mode = 1; mode <= 3; ++mode) {
                for (const TRasterKernels *kernels : {&RASTER_PlainKernels, wide}) {
                    TBuffers plain(pixels, depth), fast(pixels, depth);
                    TEdge edges[2][2];
                    std::uint32_t colours[2];
                    for (TBuffers *b : {&plain, &fast}) {
                        b->Use();
                        std::memset(&RASTER_EdgeA, 0, sizeof RASTER_EdgeA);
                        std::memset(&RASTER_EdgeB, 0, sizeof RASTER_EdgeB);
                        RASTER_EdgeA.x = 3.5f;   // taken over by a first triangle whose edge has no height
                        RASTER_EdgeB.xStep = -0.25f;
                        if (b == &plain) {
                            for (const TTriDepth &r : records) {
                                RASTER_Colour = r.colour;
                                RASTER_PlainKernels.depthTriangle[SPAN_OpFill][mode - 1](&r.sx0);
                            }
                        } else {
                            kernels->depthFlatBatch[mode - 1](records.data(), records.size());
                        }
                        const int k = b == &plain ? 0 : 1;
                        edges[k][0] = RASTER_EdgeA;
                        edges[k][1] = RASTER_EdgeB;
                        colours[k] = RASTER_Colour;
                    }
                    const std::string where = "round " + std::to_string(round) + " size " + std::to_string(size) +
                                              " mode " + std::to_string(mode) + (kernels == wide ? " wide" : " plain");
                    ASSERT_EQ(fast.pixels, plain.pixels) << where;
                    ASSERT_TRUE(SameDepth(fast.depth, plain.depth)) << where;
                    EXPECT_EQ(colours[1], colours[0]) << where;
                    for (int e = 0; e < 2; ++e) {
                        const std::vector<float> want = {edges[0][e].x, edges[0][e].xStep, edges[0][e].w, edges[0][e].wStep};
                        const std::vector<float> got = {edges[1][e].x, edges[1][e].xStep, edges[1][e].w, edges[1][e].wStep};
                        EXPECT_TRUE(SameDepth(got, e == 0 ? want : std::vector<float>{want[0], want[1], got[2], got[3]}))
                            << where << " edge " << e;
                    }
                }
            }
        }
    }
}

// Short one-row spans whose w words run up to, onto and over the ends of a binade, and steps that are
// ties, drawn as one batch and one by one: the words a batch row steps in its lanes must be the
// plain sums wherever it steps them.
TEST_P(DepthKernels, BatchedShortSpansAtBinadeEdgesMatchThePlainSum)
{
    const float ends[] = {0.25f, 0.5f, 0.125f};
    const float steps[] = {1.4901161e-8f /* 2^-26 */, 2.9802322e-8f, -1.4901161e-8f, 3.7252903e-9f /* a tie */, 0.0f, 1e-9f};
    std::vector<TTriDepth> records;
    for (float end : ends)
        for (float dwdx : steps)
            for (int before = -9; before <= 9; ++before) {
                const int n = 1 + (before + 9) % 8, xl = (before + 9) % (W - 8);
                // w reaches `end` about `before` pixels into the span.
                const float w0 = end - static_cast<float>(before) * dwdx;
                const float y = static_cast<float>(records.size() % H);
                records.push_back({static_cast<float>(xl), y, w0, static_cast<float>(xl + n), y, w0 + n * dwdx,
                                   static_cast<float>(xl), y + 1.0f, w0, 0x00A0B0C0u + static_cast<std::uint32_t>(n)});
            }
    TBuffers plain, fast;
    for (TBuffers *b : {&plain, &fast}) {
        b->Use();
        std::memset(&RASTER_EdgeA, 0, sizeof RASTER_EdgeA);
        std::memset(&RASTER_EdgeB, 0, sizeof RASTER_EdgeB);
        for (int i = 0; i < W * H; ++i)
            b->depth[Pitch + i] = 0.0f;
        if (b == &plain) {
            for (const TTriDepth &r : records) {
                RASTER_Colour = r.colour;
                RASTER_PlainKernels.depthTriangle[SPAN_OpFill][1](&r.sx0);   // write only: every span's words land
            }
        } else {
            wide->depthFlatBatch[1](records.data(), records.size());
        }
    }
    ASSERT_EQ(fast.pixels, plain.pixels);
    ASSERT_TRUE(SameDepth(fast.depth, plain.depth));
}

// Spans along one row with w stepping across powers of two and with steps that are ties of a
// binade's spacing: the words the wide kernels step must be the floats the plain sum reaches.
TEST_P(DepthKernels, SpansAcrossBinadesAndTiesMatchThePlainSum)
{
    const float starts[] = {0.25f, std::nextafter(0.25f, 0.0f), 0.5f - 1e-6f, 0.0999f, 1e-38f, 3.0f};
    const float steps[] = {0.0f, -0.0f, 1e-9f, -1e-9f, 7.450580596923828e-9f /* 2^-27 */, 1.4901161e-8f,
                           -2.2351742e-8f, 3.7252903e-9f /* 2^-28: half a spacing of [0.25, 0.5) */, 1e-3f, -1e-3f};
    for (float w0 : starts) {
        for (float dwdx : steps) {
            TBuffers plain, fast;
            for (TBuffers *b : {&plain, &fast}) {
                for (int x = 0; x < W; ++x) {
                    b->pixels[Pitch + x] = 0x10203040u + static_cast<std::uint32_t>(x);
                    b->depth[Pitch + x] = x % 3 == 0 ? w0 : 0.0f;
                }
                b->Use();
                // A triangle whose row 0 runs over the whole view with w = w0 at x = 0 and dw/dx:
                // corners (0, 0), (W, 0), (0, 1) with w0, w0 + W dw/dx, w0.
                const float c[9] = {0.0f, 0.0f, w0, static_cast<float>(W), 0.0f, w0 + W * dwdx, 0.0f, 1.0f, w0};
                RASTER_Colour = 0xFFFFFF;
                (b == &plain ? RASTER_PlainKernels : *wide).depthTriangle[SPAN_OpFill][2](c);
            }
            ASSERT_EQ(fast.pixels, plain.pixels) << w0 << " " << dwdx;
            ASSERT_TRUE(SameDepth(fast.depth, plain.depth)) << w0 << " " << dwdx;
        }
    }
}

// One-row spans of every length up to 17 at every column of the row, the last columns included,
// over random pixels and depth values, in every colour operation and depth mode: the short-span
// steps (lanes set by the span's length, steps that would pass the row's end) must write what the
// plain span writes and nothing beside it.
TEST_P(DepthKernels, ShortSpansAtEveryColumnMatchThePlainSpan)
{
    std::mt19937 random(77);
    for (int n = 1; n <= 17; ++n) {
        for (int xl = 0; xl + n <= W; ++xl) {
            std::vector<std::uint32_t> pixels((H + 2) * Pitch, Guard);
            std::vector<float> depth((H + 2) * Pitch, -7.0f);
            for (int x = 0; x < W; ++x) {
                pixels[Pitch + x] = static_cast<std::uint32_t>(random());
                depth[Pitch + x] = Depth(random);
            }
            const float w0 = W0(random), w1 = random() % 3 == 0 ? w0 : W0(random);
            const std::uint32_t colour = static_cast<std::uint32_t>(random());
            for (int op = 0; op < 2; ++op) {
                for (int mode = 1; mode <= 3; ++mode) {
                    TBuffers plain(pixels, depth), fast(pixels, depth);
                    for (TBuffers *b : {&plain, &fast}) {
                        b->Use();
                        std::memset(&RASTER_EdgeA, 0, sizeof RASTER_EdgeA);
                        std::memset(&RASTER_EdgeB, 0, sizeof RASTER_EdgeB);
                        // Row 0 runs from xl to xl + n: corners (xl, 0), (xl + n, 0), (xl, 1).
                        const float c[9] = {static_cast<float>(xl), 0.0f, w0, static_cast<float>(xl + n), 0.0f, w1,
                                            static_cast<float>(xl), 1.0f, w0};
                        RASTER_Colour = op == SPAN_OpAverage ? colour & 0xFEFEFEFFu : colour;
                        (b == &plain ? RASTER_PlainKernels : *wide).depthTriangle[op][mode - 1](c);
                    }
                    ASSERT_EQ(fast.pixels, plain.pixels) << "n " << n << " at " << xl << " op " << op << " mode " << mode;
                    ASSERT_TRUE(SameDepth(fast.depth, plain.depth)) << "n " << n << " at " << xl << " op " << op;
                }
            }
        }
    }
}

// The step rule itself: wherever RASTER_LinearW accepts a span, its words are the plain sums and
// the lanes of a step are k times the step. Each dw/dx also runs a row of spans through one step
// record, as a triangle's rows do, with w moving between binades and onto a binade's first and
// last words.
TEST(DepthKernelsLinearW, AcceptedSpansAreThePlainSums)
{
    std::mt19937 random(7);
    int accepted = 0;
    auto check = [&](float w0, float dwdx, std::int32_t n, TWStep *s) {
        std::int32_t bits;
        if (!RASTER_LinearW(w0, dwdx, n, s, &bits))
            return;
        const std::int32_t step = s->step;
        ++accepted;
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ(s->lanes[k], k * step);
        float w = w0;
        for (std::int32_t k = 0; k < n; ++k, w += dwdx) {
            std::uint32_t expected;
            std::memcpy(&expected, &w, 4);
            ASSERT_EQ(static_cast<std::uint32_t>(bits + k * step), expected) << w0 << " " << dwdx << " at " << k;
        }
    };
    for (int i = 0; i < 20000; ++i) {
        std::uint32_t wb = 0x3C000000u + static_cast<std::uint32_t>(random() % 0x4000000u);
        float w0;
        std::memcpy(&w0, &wb, 4);
        const float dwdx = (static_cast<float>(random() % 20001) - 10000.0f) * 1e-10f * static_cast<float>(1 + random() % 100);
        const std::int32_t n = 1 + static_cast<std::int32_t>(random() % 300);
        TWStep fresh;
        check(w0, dwdx, n, &fresh);
        if (i % 10 != 0)
            continue;
        TWStep rows;
        for (int r = 0; r < 6; ++r) {
            std::uint32_t rb = wb + static_cast<std::uint32_t>(random() % 0x1000000u) - 0x800000u;
            if (r == 3)
                rb &= 0xFF800000u;   // a binade's first word (mantissa 0)
            if (r == 4)
                rb |= 0x007FFFFFu;   // and its last
            float rw;
            std::memcpy(&rw, &rb, 4);
            check(rw, dwdx, 1 + static_cast<std::int32_t>(random() % 40), &rows);
        }
    }
    EXPECT_GT(accepted, 15000);
}

// Binades whose w cannot step as words (negative, zero, denormal, infinite, not a number, or a step
// that is a tie of the spacing) are refused on the first span and again from the worked-out record,
// and the same record then steps a span of a binade that can.
TEST(DepthKernelsLinearW, RefusedBinadesStayRefused)
{
    struct TCase {
        std::uint32_t wBits;
        float dwdx;
    };
    const float half = std::ldexp(1.0f, -24);   // half the spacing of the binade [1, 2)
    const TCase cases[] = {
        {0xBF800000u, 0.0f},          // -1
        {0x00000000u, 0.0f},          // +0
        {0x80000000u, 0.0f},          // -0
        {0x00000005u, 0.0f},          // a denormal
        {0x7F800000u, 0.0f},          // infinity
        {0x7FC00000u, 0.0f},          // not a number
        {0x3F800010u, half},          // a tie in [1, 2)
        {0x3F800010u, 3.0f * half},   // and another
    };
    for (const TCase &c : cases) {
        float w;
        std::memcpy(&w, &c.wBits, 4);
        TWStep s;
        std::int32_t bits = 0;
        EXPECT_FALSE(RASTER_LinearW(w, c.dwdx, 4, &s, &bits)) << std::hex << c.wBits;
        EXPECT_FALSE(RASTER_LinearW(w, c.dwdx, 4, &s, &bits)) << std::hex << c.wBits;
        std::uint32_t next = c.wBits + 3u;
        float w2;
        std::memcpy(&w2, &next, 4);
        EXPECT_FALSE(RASTER_LinearW(w2, c.dwdx, 1, &s, &bits)) << std::hex << next;
        // A binade that steps, through the same record: the plain sums.
        const float dwdx = c.dwdx == 0.0f ? 1e-6f : 2.0f * half;
        ASSERT_TRUE(RASTER_LinearW(0.75f, dwdx, 5, &s, &bits));
        float sum = 0.75f;
        for (int k = 0; k < 5; ++k, sum += dwdx) {
            std::uint32_t expected;
            std::memcpy(&expected, &sum, 4);
            EXPECT_EQ(static_cast<std::uint32_t>(bits + k * s.step), expected);
        }
    }
}

// Dancer lines of every slope and length, from inside and far outside the view, over random pixels
// and depth values: the wide walks must plot exactly what the plain ones plot.
TEST_P(DepthKernels, LineWalksMatchThePlainOnes)
{
    std::mt19937 random(31);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::uint32_t> pixels;
        std::vector<float> depth;
        RandomViews(random, &pixels, &depth);
        struct TLine {
            float x0, y0, x1, y1, w0, w1;
            std::uint32_t colour;
        };
        std::vector<TLine> lines;
        for (int i = 0; i < 200; ++i) {
            const float spread = random() % 4 == 0 ? 400.0f : 40.0f;
            TLine l;
            l.x0 = Coordinate(random, W);
            l.y0 = Coordinate(random, H);
            l.x1 = l.x0 + (static_cast<float>(random() % 1000) / 1000.0f - 0.5f) * spread;
            l.y1 = l.y0 + (static_cast<float>(random() % 1000) / 1000.0f - 0.5f) * spread;
            if (random() % 8 == 0)
                l.x1 = std::floor(l.x1), l.x0 = std::floor(l.x0);   // whole columns
            if (random() % 8 == 0)
                l.y1 = l.y0;   // level
            l.w0 = W0(random);
            l.w1 = W0(random);
            l.colour = static_cast<std::uint32_t>(random());
            lines.push_back(l);
        }
        TBuffers plain(pixels, depth), fast(pixels, depth);
        for (TBuffers *b : {&plain, &fast}) {
            b->Use();
            const TRasterKernels &kernels = b == &fast ? *wide : RASTER_PlainKernels;
            for (const TLine &l : lines)
                LINE_DrawWith(kernels, l.x0, l.y0, l.x1, l.y1, l.w0, l.w1, l.colour);
        }
        ASSERT_EQ(fast.pixels, plain.pixels) << "round " << round;
        ASSERT_TRUE(SameDepth(fast.depth, plain.depth));
    }
}

constexpr TKernelCase kernelCases[] = {{SIMD_Sse2, "sse2"}, {SIMD_Avx2, "avx2"}};
INSTANTIATE_TEST_SUITE_P(Wide, DepthKernels, ::testing::ValuesIn(kernelCases),
                         [](const ::testing::TestParamInfo<TKernelCase> &info) { return std::string(info.param.name); });

}  // namespace
