// The anti-aliased depth-tested line: the major axis is stepped one pixel at a time and each step
// shares the colour between the two pixels around the minor coordinate. LINE_Draw sets the walk up
// (LINE_SetUp's one-line set-up, the reference of LINE_SetUp4 in line_sse2.cpp); the walk itself is
// a kernel (raster_local.h): the plain one here, the wide ones in line_sse2.cpp and line_avx2.cpp.
#include "raster/line.h"

#include "raster/raster_local.h"
#include "raster/zview.h"
#include "video/view.h"

#include <cmath>
#include <cstddef>
#include <cstring>

// Blends the line colour into one pixel by weight t (0 = all colour) when the line is nearer.
static inline void LINE_Plot(std::uint32_t *pixel, float *depthValue, float depth, float t, std::int32_t k2,
                             std::int32_t k1, std::int32_t k0)
{
    if (!(depth > *depthValue))
        return;
    std::uint32_t p = *pixel;
    std::int32_t b0 = p & 0xFF, b1 = (p >> 8) & 0xFF, b2 = (p >> 16) & 0xFF;
    b0 = static_cast<std::int32_t>((b0 - k2) * t + k2);
    b1 = static_cast<std::int32_t>((b1 - k1) * t + k1);
    b2 = static_cast<std::int32_t>((b2 - k0) * t + k0);
    *pixel = (p & 0xFF000000u) | (static_cast<std::uint32_t>(b2 & 0xFF) << 16) |
             (static_cast<std::uint32_t>(b1 & 0xFF) << 8) | static_cast<std::uint32_t>(b0 & 0xFF);
}

// Column x at height y: the two rows around y share the colour by the fraction of y.
static void LINE_PlotColumn(std::int32_t x, float y, float depth, std::int32_t k2, std::int32_t k1, std::int32_t k0)
{
    std::int32_t w = static_cast<std::int32_t>(GBL_Width), h = static_cast<std::int32_t>(GBL_Height);
    float fr = std::floor(y);
    if (x < 2 || x >= w - 2 || !(fr >= 20.0f) || !(fr < static_cast<float>(h - 20)))
        return;
    std::int32_t r = static_cast<std::int32_t>(fr);
    float t = y - fr;
    std::size_t at = static_cast<std::size_t>(r) * GBL_Pitch + x;
    std::size_t zAt = static_cast<std::size_t>(r) * GBL_ZPitch + x;
    LINE_Plot(GBL_Bits + at, GBL_ZBits + zAt, depth, t, k2, k1, k0);
    LINE_Plot(GBL_Bits + at + GBL_Pitch, GBL_ZBits + zAt + GBL_ZPitch, depth, 1.0f - t, k2, k1, k0);
}

// Row r at position x: the two columns around x share the colour by the fraction of x.
static void LINE_PlotRow(std::int32_t r, float x, float depth, std::int32_t k2, std::int32_t k1, std::int32_t k0)
{
    std::int32_t w = static_cast<std::int32_t>(GBL_Width), h = static_cast<std::int32_t>(GBL_Height);
    float fc = std::floor(x);
    if (r < 20 || r >= h - 20 || !(fc >= 2.0f) || !(fc < static_cast<float>(w - 2)))
        return;
    std::int32_t c = static_cast<std::int32_t>(fc);
    float t = x - fc;
    std::size_t at = static_cast<std::size_t>(r) * GBL_Pitch + c;
    std::size_t zAt = static_cast<std::size_t>(r) * GBL_ZPitch + c;
    LINE_Plot(GBL_Bits + at, GBL_ZBits + zAt, depth, t, k2, k1, k0);
    LINE_Plot(GBL_Bits + at + 1, GBL_ZBits + zAt + 1, depth, 1.0f - t, k2, k1, k0);
}

// Steps the major axis from a to b (a < b as integers), the minor coordinate starting at m and
// moving by slope; only steps inside [lo, hi) can plot, so the walk is cut to them first.
template <typename TPlotter>
static void LINE_Walk(std::int32_t a, std::int32_t b, float m, float slope, std::int32_t lo, std::int32_t hi,
                      TPlotter plot)
{
    if (a < lo - 1) {
        m += static_cast<float>(lo - 1 - a) * slope;
        a = lo - 1;
    }
    if (b > hi)
        b = hi;
    while (a < b) {
        m += slope;
        a += 1;
        plot(a, m);
    }
}

// The plain walks: a floor, the margin tests and a depth branch per plotted pixel.
void LINE_PlainColumns(const TLineWalk *w)
{
    LINE_Walk(w->a, w->b, w->m, w->slope, w->lo, w->hi,
              [w](std::int32_t x, float y) { LINE_PlotColumn(x, y, w->depth, w->k2, w->k1, w->k0); });
}

void LINE_PlainRows(const TLineWalk *w)
{
    LINE_Walk(w->a, w->b, w->m, w->slope, w->lo, w->hi,
              [w](std::int32_t r, float x) { LINE_PlotRow(r, x, w->depth, w->k2, w->k1, w->k0); });
}

void LINE_Draw(float x0, float y0, float x1, float y1, float w0, float w1, std::uint32_t colour)
{
    LINE_DrawWith(RASTER_Kernels(), x0, y0, x1, y1, w0, w1, colour);
}

static inline bool LINE_SkippedHere(float x0, float y0, float x1, float y1)
{
    if (!GBL_Bits || !GBL_ZBits)
        return true;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return true;
    float w = static_cast<float>(GBL_Width), h = static_cast<float>(GBL_Height);
    if ((x0 < 0 && x1 < 0) || (y0 < 20 && y1 < 20) || (x0 >= w && x1 >= w) || (y0 >= h - 21 && y1 >= h - 21))
        return true;
    // Far beyond the view nothing can be plotted; this also keeps the integer conversions exact.
    constexpr float limit = 1.0e6f;
    return std::fabs(x0) > limit || std::fabs(x1) > limit || std::fabs(y0) > limit || std::fabs(y1) > limit;
}

bool LINE_Skipped(float x0, float y0, float x1, float y1)
{
    return LINE_SkippedHere(x0, y0, x1, y1);
}

// The walk of a line that is not skipped; true when it steps along y (plotting rows).
static inline bool LINE_WalkOf(float x0, float y0, float x1, float y1, float w0, float w1, std::uint32_t colour,
                             TLineWalk *out)
{
    TLineWalk &walk = *out;
    walk.depth = (w0 + w1) * 0.5f;
    walk.k2 = (colour >> 16) & 0xFF;
    walk.k1 = (colour >> 8) & 0xFF;
    walk.k0 = colour & 0xFF;
    walk.lo = 0;
    std::int32_t width = static_cast<std::int32_t>(GBL_Width), height = static_cast<std::int32_t>(GBL_Height);

    if (std::fabs(x1 - x0) > std::fabs(y1 - y0)) {
        std::int32_t i = static_cast<std::int32_t>(std::floor(x0)), j = static_cast<std::int32_t>(std::ceil(x1));
        float slope = i == j ? 0.0f : (y1 - y0) / std::fabs(x1 - x0);
        walk.hi = width;
        if (i < j) {
            walk.m = y0 - (x0 - i) * (y1 - y0) / static_cast<float>(j - i);
            walk.a = i;
            walk.b = j;
            walk.slope = slope;
        } else {
            walk.m = i == j ? y1 : y1 - (x1 - j) * (y0 - y1) / static_cast<float>(i - j);
            walk.a = j;
            walk.b = i == j ? j + 1 : i;
            walk.slope = -slope;
        }
        return false;
    }
    std::int32_t i = static_cast<std::int32_t>(std::floor(y0)), j = static_cast<std::int32_t>(std::ceil(y1));
    float slope = i == j ? 0.0f : (x1 - x0) / std::fabs(y1 - y0);
    walk.hi = height;
    if (i < j) {
        walk.m = x0 - (y0 - i) * (x1 - x0) / static_cast<float>(j - i);
        walk.a = i;
        walk.b = j;
        walk.slope = slope;
    } else {
        walk.m = i == j ? x1 : x1 - (y1 - j) * (x0 - x1) / static_cast<float>(i - j);
        walk.a = j;
        walk.b = i == j ? j + 1 : i;
        walk.slope = -slope;
    }
    return true;
}

void LINE_DrawWith(const TRasterKernels &kernels, float x0, float y0, float x1, float y1, float w0, float w1,
                   std::uint32_t colour)
{
    if (LINE_SkippedHere(x0, y0, x1, y1))
        return;
    TLineWalk walk;
    if (LINE_WalkOf(x0, y0, x1, y1, w0, w1, colour, &walk))
        kernels.lineRows(&walk);
    else
        kernels.lineColumns(&walk);
}

// A set-up line: the walk, then a word that is 1 when it steps along y, then a zero word.
static_assert(sizeof(TLineWalk) == 40 && offsetof(TLineWalk, a) == 0 && offsetof(TLineWalk, m) == 8 &&
                  offsetof(TLineWalk, lo) == 16 && offsetof(TLineWalk, depth) == 24 && offsetof(TLineWalk, k1) == 32,
              "LINE_SetUp4 writes the walk as the words a, b, m, slope | lo, hi, depth, k2 | k1, k0");
static_assert(sizeof(TLineSetUp) == 48 && alignof(TLineSetUp) == 16, "three 16-byte words");
constexpr std::size_t LINE_RowsAt = sizeof(TLineWalk);

bool LINE_SetUp(float x0, float y0, float x1, float y1, float w0, float w1, std::uint32_t colour, TLineSetUp *out)
{
    if (LINE_SkippedHere(x0, y0, x1, y1))
        return false;
    TLineWalk walk;
    const std::uint32_t rows = LINE_WalkOf(x0, y0, x1, y1, w0, w1, colour, &walk) ? 1u : 0u;
    std::memset(out->bytes, 0, sizeof out->bytes);
    std::memcpy(out->bytes, &walk, sizeof walk);
    std::memcpy(out->bytes + LINE_RowsAt, &rows, 4);
    return true;
}

void LINE_DrawSetUp(void *setUp)
{
    // The record is a TLineWalk followed by the axis word (the layout asserted above).
    const std::uint8_t *bytes = static_cast<const std::uint8_t *>(setUp);
    const TLineWalk *walk = reinterpret_cast<const TLineWalk *>(bytes);
    std::uint32_t rows;
    std::memcpy(&rows, bytes + LINE_RowsAt, 4);
    const TRasterKernels &kernels = RASTER_Kernels();
    (rows ? kernels.lineRows : kernels.lineColumns)(walk);
}
