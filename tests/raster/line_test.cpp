// Lines set up beforehand: the four-lane set-up against the one-line set-up LINE_Draw runs, bit for
// bit over random and awkward lines, and set-up lines drawn against LINE_Draw on both paths.
#include "raster/line.h"
#include "raster/raster_local.h"

#include "base/global.h"
#include "raster/zview.h"
#include "video/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// A view and a Z view of w x h with a guard row above and below and guard columns on the right.
struct TLineBuffers {
    std::int32_t pitch;
    std::vector<std::uint32_t> pixels;
    std::vector<float> depth;
    TView *view = nullptr;
    TZView *zview = nullptr;
    TLineBuffers(std::int32_t w, std::int32_t h, std::mt19937 &random)
        : pitch(w + 3), pixels(static_cast<std::size_t>((h + 2) * pitch), 0xDEADBEEFu),
          depth(static_cast<std::size_t>((h + 2) * pitch), -7.0f)
    {
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                pixels[static_cast<std::size_t>((y + 1) * pitch + x)] = static_cast<std::uint32_t>(random());
                depth[static_cast<std::size_t>((y + 1) * pitch + x)] =
                    random() % 3 == 0 ? 0.0f : static_cast<float>(random() % 1000) * 0.001f;
            }
        view = VIEW_Create(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), w / 2, h / 2, pitch,
                           pixels.data() + pitch);
        zview = ZVIEW_Create(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), pitch, depth.data() + pitch);
    }
    ~TLineBuffers()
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

struct TLine {
    float x0, y0, x1, y1, w0, w1;
};

// A coordinate for a view edge of `size`: mostly around the view, sometimes a whole or half number,
// on a margin, far away, huge, not finite or a signed zero.
float LineCoordinate(std::mt19937 &random, float size)
{
    switch (random() % 24) {
    case 0:
        return std::numeric_limits<float>::quiet_NaN();
    case 1:
        return random() % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    case 2:
        return random() % 2 ? 1.0e6f : -1.0e6f;
    case 3:
        return random() % 2 ? 1.0000001e6f : 3.0e9f;
    case 4:
        return random() % 2 ? 0.0f : -0.0f;
    case 5:
        return static_cast<float>(random() % 8) + (random() % 2 ? 18.0f : size - 24.0f);   // around the margins
    case 6:
        return static_cast<float>(static_cast<int>(random() % 400) - 100) * 0.5f;
    case 7:
        return (static_cast<float>(random() % 100000) / 100000.0f - 0.5f) * 4000.0f;
    default:
        return static_cast<float>(random() % 100000) / 100000.0f * (size + 40.0f) - 20.0f;
    }
}

TLine RandomLine(std::mt19937 &random, float w, float h)
{
    TLine l;
    l.x0 = LineCoordinate(random, w);
    l.y0 = LineCoordinate(random, h);
    const float spread = random() % 4 == 0 ? 300.0f : 30.0f;
    l.x1 = random() % 6 == 0 ? LineCoordinate(random, w)
                             : l.x0 + (static_cast<float>(random() % 1000) / 1000.0f - 0.5f) * spread;
    l.y1 = random() % 6 == 0 ? LineCoordinate(random, h)
                             : l.y0 + (static_cast<float>(random() % 1000) / 1000.0f - 0.5f) * spread;
    switch (random() % 10) {
    case 0:
        l.y1 = l.y0;   // level
        break;
    case 1:
        l.x1 = l.x0;   // upright
        break;
    case 2:
        l.x1 = l.x0, l.y1 = l.y0;   // a point
        break;
    case 3:
        l.x0 = std::floor(l.x0), l.x1 = std::floor(l.x1);   // whole columns
        break;
    case 4:
        l.y1 = l.y0 + (l.x1 - l.x0);   // both axes alike
        break;
    case 5:
        l.x1 = l.x0 + 0.25f, l.y1 = l.y0 + 0.125f;   // inside one pixel
        break;
    default:
        break;
    }
    l.w0 = static_cast<float>(random() % 1000) * 0.001f;
    l.w1 = random() % 3 == 0 ? l.w0 : static_cast<float>(random() % 1000) * 0.001f;
    return l;
}

// Four lines at a time set up in lanes give the lanes LINE_SetUp does not skip, and for each of
// them LINE_SetUp's record, in views of several sizes.
TEST(LineSetUp, FourLanesMatchOneLineAtATime)
{
    std::mt19937 random(41);
    int drawn = 0, skipped = 0;
    for (const auto &size : {std::pair<int, int>{61, 47}, {320, 240}, {640, 480}, {7, 45}}) {
        TLineBuffers buffers(size.first, size.second, random);
        buffers.Use();
        const float w = static_cast<float>(size.first), h = static_cast<float>(size.second);
        for (int round = 0; round < 4000; ++round) {
            TLine l[4];
            for (TLine &line : l)
                line = RandomLine(random, w, h);
            const std::uint32_t colour = static_cast<std::uint32_t>(random());
            TLineSetUp wide[4];
            const unsigned mask = LINE_SetUp4(_mm_setr_ps(l[0].x0, l[1].x0, l[2].x0, l[3].x0),
                                              _mm_setr_ps(l[0].y0, l[1].y0, l[2].y0, l[3].y0),
                                              _mm_setr_ps(l[0].x1, l[1].x1, l[2].x1, l[3].x1),
                                              _mm_setr_ps(l[0].y1, l[1].y1, l[2].y1, l[3].y1),
                                              _mm_setr_ps(l[0].w0, l[1].w0, l[2].w0, l[3].w0),
                                              _mm_setr_ps(l[0].w1, l[1].w1, l[2].w1, l[3].w1), colour, wide);
            for (int k = 0; k < 4; ++k) {
                TLineSetUp plain;
                const bool drawsPlain = LINE_SetUp(l[k].x0, l[k].y0, l[k].x1, l[k].y1, l[k].w0, l[k].w1, colour, &plain);
                ASSERT_EQ((mask >> k & 1) != 0, drawsPlain)
                    << "line (" << l[k].x0 << ", " << l[k].y0 << ") - (" << l[k].x1 << ", " << l[k].y1 << ")";
                ASSERT_EQ(drawsPlain, !LINE_Skipped(l[k].x0, l[k].y0, l[k].x1, l[k].y1));
                if (!drawsPlain) {
                    ++skipped;
                    continue;
                }
                ++drawn;
                ASSERT_EQ(std::memcmp(wide[k].bytes, plain.bytes, sizeof plain.bytes), 0)
                    << "line (" << l[k].x0 << ", " << l[k].y0 << ") - (" << l[k].x1 << ", " << l[k].y1 << ") in "
                    << size.first << " x " << size.second;
            }
        }
    }
    EXPECT_GT(drawn, 10000);
    EXPECT_GT(skipped, 5000);
}

// Without a view or a Z view nothing is set up.
TEST(LineSetUp, NothingWithoutBothViews)
{
    std::mt19937 random(42);
    TLineBuffers buffers(64, 64, random);
    buffers.Use();
    const __m128 from = _mm_set1_ps(30.0f), to = _mm_set1_ps(40.0f), w = _mm_set1_ps(0.5f);
    TLineSetUp out[4];
    EXPECT_EQ(LINE_SetUp4(from, from, to, to, w, w, 0xFFFFFF, out), 15u);
    for (int which = 0; which < 2; ++which) {
        std::uint32_t *const bits = GBL_Bits;
        float *const zBits = GBL_ZBits;
        if (which)
            GBL_ZBits = nullptr;
        else
            GBL_Bits = nullptr;
        EXPECT_EQ(LINE_SetUp4(from, from, to, to, w, w, 0xFFFFFF, out), 0u);
        EXPECT_FALSE(LINE_SetUp(30.0f, 30.0f, 40.0f, 40.0f, 0.5f, 0.5f, 0xFFFFFF, out));
        GBL_Bits = bits;
        GBL_ZBits = zBits;
    }
}

// Lines set up and then drawn plot what LINE_Draw plots, on the plain and the wide paths, over
// random pixels and depth values.
TEST(LineSetUp, DrawnSetUpLinesAreLineDraw)
{
    for (int fast = 0; fast < 2; ++fast) {
        GBL_UseMMX = static_cast<std::uint8_t>(fast);
        std::mt19937 random(43);
        std::mt19937 copy = random;
        TLineBuffers drawn(320, 240, random), setUp(320, 240, copy);
        std::vector<TLine> lines;
        std::vector<std::uint32_t> colours;
        for (int i = 0; i < 3000; ++i) {
            lines.push_back(RandomLine(random, 320.0f, 240.0f));
            colours.push_back(static_cast<std::uint32_t>(random()));
        }
        drawn.Use();
        for (std::size_t i = 0; i < lines.size(); ++i)
            LINE_Draw(lines[i].x0, lines[i].y0, lines[i].x1, lines[i].y1, lines[i].w0, lines[i].w1, colours[i]);
        setUp.Use();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            TLineSetUp line;
            if (LINE_SetUp(lines[i].x0, lines[i].y0, lines[i].x1, lines[i].y1, lines[i].w0, lines[i].w1, colours[i], &line))
                LINE_DrawSetUp(&line);
        }
        EXPECT_EQ(setUp.pixels, drawn.pixels) << (fast ? "wide" : "plain");
        EXPECT_EQ(setUp.depth, drawn.depth);
    }
    GBL_UseMMX = 1;
}

// The wide walks against the plain ones in views of every size around the margins (the walks
// leave 2 columns and 20 rows on each side): views too small to plot in, views of one plottable
// row or column, and larger ones, with lines crossing every margin.
TEST(LineSetUp, WideWalksMatchThePlainOnesInEveryViewSize)
{
    std::mt19937 random(47);
    for (TSimdLevel level : {SIMD_Sse2, SIMD_Avx2}) {
        const TRasterKernels *wide = RASTER_KernelsFor(level);
        if (!wide)
            continue;   // this processor has no such level
        for (const auto &size : {std::pair<int, int>{3, 60}, {4, 60}, {5, 60}, {60, 30}, {60, 40}, {60, 41}, {6, 42}, {30, 44}, {61, 47}}) {
            std::mt19937 copy = random;
            TLineBuffers plain(size.first, size.second, random), fast(size.first, size.second, copy);
            std::vector<TLine> lines;
            std::vector<std::uint32_t> colours;
            // Ends anywhere from a little outside the view to a little beyond it, and some lines
            // of the general kind.
            auto across = [&](int n) { return static_cast<float>(random() % 10000) / 10000.0f * (n + 10.0f) - 5.0f; };
            for (int i = 0; i < 1000; ++i) {
                if (i % 4 == 0) {
                    lines.push_back(RandomLine(random, static_cast<float>(size.first), static_cast<float>(size.second)));
                } else {
                    const float x0 = across(size.first), y0 = across(size.second);
                    lines.push_back({x0, y0, across(size.first), across(size.second),
                                     static_cast<float>(random() % 1000) * 0.001f, static_cast<float>(random() % 1000) * 0.001f});
                }
                colours.push_back(static_cast<std::uint32_t>(random()));
            }
            for (TLineBuffers *b : {&plain, &fast}) {
                b->Use();
                for (std::size_t i = 0; i < lines.size(); ++i)
                    LINE_DrawWith(b == &fast ? *wide : RASTER_PlainKernels, lines[i].x0, lines[i].y0, lines[i].x1,
                                  lines[i].y1, lines[i].w0, lines[i].w1, colours[i]);
            }
            EXPECT_EQ(fast.pixels, plain.pixels) << SIMD_Name(level) << " in " << size.first << " x " << size.second;
        }
    }
}

}  // namespace
