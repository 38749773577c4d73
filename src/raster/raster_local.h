// Inside the rasteriser: the kernel tables of the wide paths and the fused depth triangle (one at a
// time, or many in a batch) they are built from. A fused triangle is RASTER_Triangle with GRAD_W,
// EDGE_W and a SPAN_Depth member written into one routine: the same float operations in the same
// order on the same values (the edge values that carry over from one triangle to the next are read
// from and written back to the module's edge records), with each row's pixels drawn by the span
// kernel of an instruction set instead of through the span slot. Everything here has internal
// linkage, so the copies compiled for each instruction set never stand in for one another.
// raster/*.cpp only; demo thread.
#pragma once
#include "base/global.h"
#include "raster/raster.h"
#include "raster/tri.h"
#include "raster/zview.h"
#include "video/simd.h"
#include "video/view.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

// One walk of a dancer line along its major axis (LINE_Draw): steps a + 1 .. b, the minor
// coordinate starting at m and moving by slope, only steps in [lo, hi) able to plot.
struct TLineWalk {
    std::int32_t a, b;
    float m, slope;
    std::int32_t lo, hi;
    float depth;                  // the line's 1/z, tested against the depth buffer
    std::int32_t k2, k1, k0;      // colour bytes 2, 1, 0 (they land on pixel bytes 0, 1, 2)
};
using TLineWalkFn = void (*)(const TLineWalk *walk);

struct TRasterKernels {
    // [colour operation][depth mode - 1], as SPAN_Depth (TRasterTriangleFn, raster/tri.h): the plain
    // members load the scan converter's slots and corners and run it; the fused members take the
    // corners from the argument alone.
    TRasterTriangleFn depthTriangle[3][3];
    // TRI_DepthFlat of many records in a row, [depth mode - 1].
    TRasterBatchFn depthFlatBatch[3];
    // The walks of a line stepped along x (plotting columns) and along y (plotting rows).
    TLineWalkFn lineColumns, lineRows;
};

// The line walks: plain (line.cpp), SSE2 (line_sse2.cpp) and AVX2 (line_avx2.cpp).
void LINE_PlainColumns(const TLineWalk *walk);
void LINE_PlainRows(const TLineWalk *walk);
void LINE_WideColumns(const TLineWalk *walk);
void LINE_WideRows(const TLineWalk *walk);
void LINE_Avx2Columns(const TLineWalk *walk);
void LINE_Avx2Rows(const TLineWalk *walk);

extern const TRasterKernels RASTER_PlainKernels;
extern const TRasterKernels RASTER_Sse2Kernels;
extern const TRasterKernels RASTER_Avx2Kernels;

// LINE_Draw with the walks of one table (tests compare the tables).
void LINE_DrawWith(const TRasterKernels &kernels, float x0, float y0, float x1, float y1, float w0, float w1,
                   std::uint32_t colour);

// The table of a level, or null when this processor cannot run it.
const TRasterKernels *RASTER_KernelsFor(TSimdLevel level);
// The table of SIMD_Best(), picked once.
extern const TRasterKernels *const RASTER_BestKernels;
// The table of SIMD_Level(), read from the switch itself (one test per drawing call, no call).
static inline const TRasterKernels &RASTER_Kernels()
{
    return GBL_UseMMX.load(std::memory_order_relaxed) ? *RASTER_BestKernels : RASTER_PlainKernels;
}

// ---- Shared by the plain scan converter and the fused triangles ----

// Float value cut to [0, limit]; not-a-number becomes 0.
static inline float RASTER_Clamp(float value, float limit)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value < limit ? value : limit;
}

// Span ends cut to [0, limit] and rounded as RASTER_Round(RASTER_Clamp(x, limit)) does, for the
// four lanes of `values` at once: max(x, 0) gives 0 for not-a-number (the second operand) and for
// both zeros, as RASTER_Clamp does, and the conversion rounds to nearest even in the processor's
// rounding mode, as RASTER_Round does.
static inline __m128i RASTER_ClampRound4(__m128 values, __m128 limits)
{
    return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(values, _mm_setzero_ps()), limits));
}

// ceil of a value in [0, 2^31): what std::ceil gives, without the library call.
static inline std::int32_t RASTER_CeilPositive(float value)
{
    const std::int32_t t = static_cast<std::int32_t>(value);
    return t + (static_cast<float>(t) < value ? 1 : 0);
}

// d + trunc((s - d) a / 256) for one channel at bit `shift` (SPAN_Alpha's channel blend).
static inline std::uint32_t RASTER_AlphaChannel(std::uint32_t pixel, std::uint32_t colour, std::uint32_t weights, int shift)
{
    const std::int32_t d = static_cast<std::int32_t>(pixel >> shift & 0xFF);
    const std::int32_t s = static_cast<std::int32_t>(colour >> shift & 0xFF);
    const std::int32_t a = static_cast<std::int32_t>(weights >> shift & 0xFF);
    std::int32_t product = (s - d) * a;
    if (product < 0)
        product += 255;
    return static_cast<std::uint32_t>(d + (product >> 8)) << shift;
}

static inline std::uint32_t RASTER_AlphaPixel(std::uint32_t pixel, std::uint32_t colour, std::uint32_t weights)
{
    return RASTER_AlphaChannel(pixel, colour, weights, 16) | RASTER_AlphaChannel(pixel, colour, weights, 8) |
           RASTER_AlphaChannel(pixel, colour, weights, 0);
}

static inline std::uint32_t RASTER_AveragePixel(std::uint32_t pixel, std::uint32_t colour)
{
    return ((pixel & 0xFEFEFEFFu) + colour) >> 1;
}

enum { RASTER_DepthTest = 1, RASTER_DepthWrite = 2 };

// The colour operation of a depth span on one pixel.
template <int Op>
static inline std::uint32_t RASTER_ColourOp(std::uint32_t pixel, std::uint32_t colour, std::uint32_t weights)
{
    if constexpr (Op == SPAN_OpFill)
        return colour;
    else if constexpr (Op == SPAN_OpAverage)
        return RASTER_AveragePixel(pixel, colour);
    else
        return RASTER_AlphaPixel(pixel, colour, weights);
}

// One depth span as SPAN_Depth draws it: w starts at w and grows by dwdx per pixel, with a test
// and branch per pixel. The plain reference, and the wide kernels' way for spans they cannot step.
template <int Op, int Mode>
static inline void RASTER_DepthSpanPlain(std::uint32_t *p, float *z, std::int32_t n, float w, float dwdx,
                                  std::uint32_t colour, std::uint32_t weights)
{
    for (std::int32_t i = n; i > 0; --i, ++p, ++z, w += dwdx) {
        if constexpr (Mode & RASTER_DepthTest) {
            if (!(w > *z))
                continue;
        }
        *p = RASTER_ColourOp<Op>(*p, colour, weights);
        if constexpr (Mode & RASTER_DepthWrite)
            *z = w;
    }
}

// The values w, w + dwdx, (w + dwdx) + dwdx, ... of a span, each sum rounded to float, are the
// words bits + k * step while they stay inside one binade of positive normal floats and the step
// dwdx is not a tie of that binade's spacing: then every sum rounds by the same whole number of
// spacings. The step of a binade depends only on its exponent and dwdx, so a triangle keeps the
// last one it worked out (its rows mostly share a binade).
struct TWStep {
    std::uint32_t exponent = 0;   // the sign and exponent bits the step was worked out for
    bool ok = false;              // w steps as words in that binade
    std::int32_t step = 0;
    std::uint32_t low = 1;        // the binade's word with mantissa 1: (exponent << 23) + 1
    std::uint32_t size = 0;       // words from low that a span may start at: 2^23 - 2, or 0 unless ok
    std::int32_t lanes[8] = {};   // k * step for k = 0 .. 7, the words of a step's lanes (read unaligned)
};

// Works out the step of the binade with sign and exponent bits `exponent` for dwdx.
static inline void RASTER_WStepFor(TWStep *s, std::uint32_t exponent, float dwdx)
{
    s->exponent = exponent;
    s->low = (exponent << 23) + 1u;
    s->ok = false;
    s->size = 0;
    if (exponent - 1u >= 254u)   // the sign bit set, zero, denormal, infinite or not a number
        return;
    const std::uint64_t scaleBits = static_cast<std::uint64_t>(150 - static_cast<std::int32_t>(exponent) + 1023) << 52;
    double scale;
    std::memcpy(&scale, &scaleBits, 8);
    const double q = static_cast<double>(dwdx) * scale;   // dwdx in spacings of the binade (exact)
    if (!(q < 4194304.0 && q > -4194304.0))
        return;
    // The nearest whole number (the conversion rounds to nearest); q minus it is exact here.
    const std::int32_t nearest = _mm_cvtsd_si32(_mm_set_sd(q));
    const double fraction = q - static_cast<double>(nearest);
    if (!(fraction < 0.5 && fraction > -0.5))
        return;   // a tie rounds to even: the step would depend on the word
    s->step = nearest;
    for (int k = 0; k < 8; ++k)
        s->lanes[k] = k * nearest;
    s->ok = true;
    s->size = 0x7FFFFEu;
}

// True, with the first word, when the n values of a span starting at w are bits + k * s->step.
// Every word of the span must keep its mantissa inside 1 .. 2^23 - 2, so that every sum stays in
// the binade: the words low .. low + 2^23 - 3, one unsigned compare each for the first and last.
// A binade whose w cannot step has no words to start at (size 0), so the first compare refuses it.
static inline bool RASTER_LinearW(float w, float dwdx, std::int32_t n, TWStep *s, std::int32_t *bits)
{
    std::uint32_t b;
    std::memcpy(&b, &w, 4);
    if (b - s->low >= s->size) {
        const std::uint32_t exponent = b >> 23;
        if (exponent == s->exponent)
            return false;   // a mantissa of 0 or 2^23 - 1, or a binade without a step, already worked out
        RASTER_WStepFor(s, exponent, dwdx);
        if (b - s->low >= s->size)
            return false;
    }
    const std::int64_t last = static_cast<std::int64_t>(b - s->low) + static_cast<std::int64_t>(s->step) * (n - 1);
    if (static_cast<std::uint64_t>(last) > 0x7FFFFDu)
        return false;
    *bits = static_cast<std::int32_t>(b);
    return true;
}

// The values of an edge that a fused triangle steps, and that carry over to the next triangle when
// an edge has no height (the scan converter leaves its x, steps and w as they were).
struct TDepthEdge {
    float x, xStep, w, wStep;
};

// Sets up an edge from corner `start` to `end` at row y as SetupEdge does (with EDGE_W for a left
// edge of a depth triangle): the same operations on the same values, with the edge's quotients
// (end[0] - start[0]) / dy and 1 / dy worked out beforehand. An edge without positive height keeps
// x, its steps and w.
template <bool Left>
static inline void RASTER_DepthEdge(TDepthEdge *edge, const float *start, const float *end, float dy, float xStep,
                                    float invDy, std::int32_t y)
{
    if (!(dy > 0.0f))
        return;
    const float fy = static_cast<float>(y) - start[1];
    edge->xStep = xStep;
    edge->x = start[0] + xStep * fy;
    if constexpr (Left) {
        const float f = fy * invDy;
        const float delta = end[2] - start[2];
        edge->wStep = delta * invDy;
        edge->w = start[2] + delta * f;
    }
}

// One row of a fused triangle as EmitRows and the span emit it: the span ends of `edges` (the left x,
// right x and left w in lanes 0, 1 and 2) cut to the view and rounded together, w at the left end
// from the left edge, and the span (none when it is empty) drawn by Span::Draw.
template <int Op, int Mode, typename Span>
__attribute__((always_inline)) static inline void RASTER_DepthRow(__m128 edges, __m128 limits, std::uint32_t *row,
                                                                  float *depthRow, std::int32_t width, float dwdx,
                                                                  std::uint32_t colour, std::uint32_t weights,
                                                                  TWStep *wStep)
{
    const __m128i ends = RASTER_ClampRound4(edges, limits);
    const std::int32_t xl = _mm_cvtsi128_si32(ends);
    const std::int32_t n = _mm_cvtsi128_si32(_mm_shuffle_epi32(ends, 1)) - xl;
    if (n > 0) {
        const float ax = _mm_cvtss_f32(edges), aw = _mm_cvtss_f32(_mm_movehl_ps(edges, edges));
        const float w = aw + dwdx * (static_cast<float>(xl) - ax);
        Span::template Draw<Op, Mode>(row, depthRow, xl, n, width, w, dwdx, colour, weights, wStep);
    }
}

// The fused depth triangle: RASTER_Triangle with the depth slots, each row's span drawn by
// Span::Draw<Op, Mode>(row, depth row, left x, n, width, w, dwdx, colour, weights, step of w).
// Rounding of the span ends goes through the processor's round-to-nearest-even conversion, as
// RASTER_Round does. The six divides of the set-up (the gradient's 1 / area, both edges' x steps
// and 1 / dy, and those of the second half's edge) run as two packed divides, each lane the same
// correctly rounded quotient as the scalar divide. What a later triangle can read of this one (the
// edges' x, steps and w) is written back to RASTER_EdgeA and RASTER_EdgeB.
template <int Op, int Mode, typename Span>
static void RASTER_FusedDepthTriangle(const float *corners)
{
    if (!GBL_Bits || !GBL_ZBits)
        return;
    std::int32_t clipWidth = static_cast<std::int32_t>(GBL_Width);
    std::int32_t clipHeight = static_cast<std::int32_t>(GBL_Height);
    if (static_cast<std::int32_t>(GBL_ZWidth) < clipWidth)
        clipWidth = static_cast<std::int32_t>(GBL_ZWidth);
    if (static_cast<std::int32_t>(GBL_ZHeight) < clipHeight)
        clipHeight = static_cast<std::int32_t>(GBL_ZHeight);
    const float width = static_cast<float>(clipWidth), height = static_cast<float>(clipHeight);

    const float *c0 = corners, *c1 = corners + 3, *c2 = corners + 6;
    const float y0 = c0[1], y1 = c1[1], y2 = c2[1];
    // Top and bottom corners as the scan converter picks them (on ties the lower index wins), from
    // the values already loaded.
    int top = y1 < y0 ? 1 : 0, bottom = y1 > y0 ? 1 : 0;
    const float yTop = top ? y1 : y0, yBottom = bottom ? y1 : y0;
    if (y2 < yTop)
        top = 2;
    if (y2 > yBottom)
        bottom = 2;
    const float *ct = corners + 3 * top, *cb = corners + 3 * bottom;
    // The corners before and after the top one: the ends of the left and right edges.
    const float *cl = top == 0 ? c2 : (top == 1 ? c0 : c1);
    const float *cr = top == 0 ? c1 : (top == 1 ? c2 : c0);
    const bool leftEndsFirst = cl[1] <= cr[1];
    const float *cm = leftEndsFirst ? cl : cr;   // where the second half's edge starts

    const float dy02 = y0 - y2, dy12 = y1 - y2;
    const float area = (c0[0] - c2[0]) * dy12 - (c1[0] - c2[0]) * dy02;
    const float dyA = cl[1] - ct[1], dyB = cr[1] - ct[1], dyC = cb[1] - cm[1];
    alignas(16) float qa[4], qc[4];
    _mm_store_ps(qa, _mm_div_ps(_mm_setr_ps(1.0f, cl[0] - ct[0], 1.0f, cr[0] - ct[0]), _mm_setr_ps(area, dyA, dyA, dyB)));
    _mm_store_ps(qc, _mm_div_ps(_mm_setr_ps(cb[0] - cm[0], 1.0f, 1.0f, 1.0f), _mm_setr_ps(dyC, dyC, 1.0f, 1.0f)));
    // GRAD_W.
    const float dwdx = ((c0[2] - c2[2]) * dy12 - (c1[2] - c2[2]) * dy02) * qa[0];

    std::int32_t y = RASTER_CeilPositive(RASTER_Clamp(ct[1], height));
    std::uint32_t *row = GBL_Bits + static_cast<std::ptrdiff_t>(y) * GBL_Pitch;
    float *depthRow = GBL_ZBits + static_cast<std::ptrdiff_t>(y) * GBL_ZPitch;
    const std::int32_t pitch = GBL_Pitch, zPitch = GBL_ZPitch;
    const std::uint32_t colour = RASTER_Colour, weights = RASTER_AlphaWeights;
    // The step of w for the binade of the top corner's w, worked out beside the edges: the rows'
    // w mostly share it, and a row in another binade works its own out.
    TWStep wStep;
    {
        std::uint32_t topBits;
        std::memcpy(&topBits, &ct[2], 4);
        RASTER_WStepFor(&wStep, topBits >> 23, dwdx);
    }

    TDepthEdge a = {RASTER_EdgeA.x, RASTER_EdgeA.xStep, RASTER_EdgeA.w, RASTER_EdgeA.wStep};
    TDepthEdge b = {RASTER_EdgeB.x, RASTER_EdgeB.xStep, 0.0f, 0.0f};
    RASTER_DepthEdge<true>(&a, ct, cl, dyA, qa[1], qa[2], y);
    RASTER_DepthEdge<false>(&b, ct, cr, dyB, qa[3], 0.0f, y);

    std::int32_t yEnd = RASTER_CeilPositive(RASTER_Clamp(cm[1], height));
    // Rows as EmitRows and the span emit them: the span ends cut to the view and rounded, w from
    // the left edge, then both edges and the rows step on; nothing but the steps for empty rows.
    // The left x, right x and left w ride in lanes 0, 1 and 2 of one register: one packed add
    // steps all three (the same sums lane by lane), and both span ends are cut and rounded together.
    const __m128 limits = _mm_set1_ps(width);
    for (int half = 0; half < 2; ++half) {
        __m128 edges = _mm_setr_ps(a.x, b.x, a.w, 0.0f);
        const __m128 steps = _mm_setr_ps(a.xStep, b.xStep, a.wStep, 0.0f);
        for (; y < yEnd; ++y) {
            RASTER_DepthRow<Op, Mode, Span>(edges, limits, row, depthRow, clipWidth, dwdx, colour, weights, &wStep);
            edges = _mm_add_ps(edges, steps);
            depthRow += zPitch;
            row += pitch;
        }
        alignas(16) float stepped[4];
        _mm_store_ps(stepped, edges);
        a.x = stepped[0];
        b.x = stepped[1];
        a.w = stepped[2];
        if (half == 1)
            break;
        yEnd = RASTER_CeilPositive(RASTER_Clamp(cb[1], height));
        if (y >= yEnd)
            break;
        if (leftEndsFirst)
            RASTER_DepthEdge<true>(&a, cm, cb, dyC, qc[0], qc[1], y);
        else
            RASTER_DepthEdge<false>(&b, cm, cb, dyC, qc[0], 0.0f, y);
    }
    RASTER_EdgeA.x = a.x;
    RASTER_EdgeA.xStep = a.xStep;
    RASTER_EdgeA.w = a.w;
    RASTER_EdgeA.wStep = a.wStep;
    RASTER_EdgeB.x = b.x;
    RASTER_EdgeB.xStep = b.xStep;
}

// ---- Many fused depth triangles in a row ----

// Lanes of a where mask is set, else those of b (every mask lane all ones or all zeros).
static inline __m128 RASTER_Select4(__m128 mask, __m128 a, __m128 b)
{
#if defined(__SSE4_1__)
    return _mm_blendv_ps(b, a, mask);
#else
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
#endif
}

// ceil of four values in [0, 2^31), as RASTER_CeilPositive.
static inline __m128i RASTER_CeilPositive4(__m128 values)
{
    const __m128i t = _mm_cvttps_epi32(values);
    return _mm_sub_epi32(t, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(t), values)));
}

// RASTER_Clamp of four values against one limit (see RASTER_ClampRound4 for why max and min agree).
static inline __m128 RASTER_Clamp4(__m128 values, __m128 limits)
{
    return _mm_min_ps(_mm_max_ps(values, _mm_setzero_ps()), limits);
}

// The set-up of four triangles: what RASTER_FusedDepthTriangle works out before its rows, the same
// operations on the same values, four triangles a lane each, and then turned into one record of
// lanes a triangle. The edge values ride as the rows step them: the left x, the right x and the
// left w in lanes 0, 1 and 2. Edge c is the second half's edge, set up at the row the first half
// ends on (max(yStart, yMid)); it takes over the lanes `switchLanes` (the left edge's x and w, or
// the right edge's x) at that row, switchRow (INT32_MIN when it does not: no height or no rows left).
struct alignas(16) TDepthSetup4 {
    struct alignas(16) TTriangle {
        __m128 edges, steps;       // at the first row
        __m128 taken;              // the lanes of edges and steps an edge with height sets (else kept)
        __m128 cEdges, cSteps, switchLanes;
    } triangle[4];
    float dwdx[4];
    std::int32_t yStart[4], yLast[4], switchRow[4];
    std::uint32_t wExponent[4];   // sign and exponent bits of the top corner's w
    std::int32_t wStep[4];        // its step, where wOk
    std::int32_t wOk[4];
};

// Sets up the four triangles of `r` (ten words each, as TTriDepth), their rows cut to `height`.
static inline void RASTER_DepthSetup4(TDepthSetup4 *s, const TTriDepth *r, __m128 height)
{
    // Corners to lanes: words 0..3 and 4..7 of the records transposed, w2 gathered.
    __m128 x0 = _mm_loadu_ps(&r[0].sx0), y0 = _mm_loadu_ps(&r[1].sx0), w0 = _mm_loadu_ps(&r[2].sx0),
           x1 = _mm_loadu_ps(&r[3].sx0);
    _MM_TRANSPOSE4_PS(x0, y0, w0, x1);
    __m128 y1 = _mm_loadu_ps(&r[0].sy1), w1 = _mm_loadu_ps(&r[1].sy1), x2 = _mm_loadu_ps(&r[2].sy1),
           y2 = _mm_loadu_ps(&r[3].sy1);
    _MM_TRANSPOSE4_PS(y1, w1, x2, y2);
    const __m128 w2 = _mm_setr_ps(r[0].w2, r[1].w2, r[2].w2, r[3].w2);

    // Top and bottom corners (on ties the lower index wins), and the corners around the top.
    const __m128 top1 = _mm_cmplt_ps(y1, y0), bottom1 = _mm_cmpgt_ps(y1, y0);
    const __m128 top2 = _mm_cmplt_ps(y2, RASTER_Select4(top1, y1, y0));
    const __m128 bottom2 = _mm_cmpgt_ps(y2, RASTER_Select4(bottom1, y1, y0));
    auto pick = [](__m128 m2, __m128 m1, __m128 v2, __m128 v1, __m128 v0) {
        return RASTER_Select4(m2, v2, RASTER_Select4(m1, v1, v0));
    };
    const __m128 tx = pick(top2, top1, x2, x1, x0), ty = pick(top2, top1, y2, y1, y0), tw = pick(top2, top1, w2, w1, w0);
    const __m128 bx = pick(bottom2, bottom1, x2, x1, x0), by = pick(bottom2, bottom1, y2, y1, y0),
                 bw = pick(bottom2, bottom1, w2, w1, w0);
    const __m128 lx = pick(top2, top1, x1, x0, x2), ly = pick(top2, top1, y1, y0, y2), lw = pick(top2, top1, w1, w0, w2);
    const __m128 rx = pick(top2, top1, x0, x2, x1), ry = pick(top2, top1, y0, y2, y1);
    const __m128 leftFirst = _mm_cmple_ps(ly, ry);
    const __m128 mx = RASTER_Select4(leftFirst, lx, rx), my = RASTER_Select4(leftFirst, ly, ry);
    const __m128 mw = RASTER_Select4(leftFirst, lw, pick(top2, top1, w0, w2, w1));

    const __m128 dy02 = _mm_sub_ps(y0, y2), dy12 = _mm_sub_ps(y1, y2);
    const __m128 area = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(x0, x2), dy12), _mm_mul_ps(_mm_sub_ps(x1, x2), dy02));
    const __m128 dyA = _mm_sub_ps(ly, ty), dyB = _mm_sub_ps(ry, ty), dyC = _mm_sub_ps(by, my);
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 dwdx = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_sub_ps(w0, w2), dy12), _mm_mul_ps(_mm_sub_ps(w1, w2), dy02)),
                                   _mm_div_ps(one, area));
    _mm_store_ps(s->dwdx, dwdx);

    const __m128i yStart = RASTER_CeilPositive4(RASTER_Clamp4(ty, height));
    const __m128i yMid = RASTER_CeilPositive4(RASTER_Clamp4(my, height));
    const __m128i yEnd = RASTER_CeilPositive4(RASTER_Clamp4(by, height));
    auto larger = [](__m128i p, __m128i q) {
        const __m128i more = _mm_cmpgt_epi32(p, q);
        return _mm_or_si128(_mm_and_si128(more, p), _mm_andnot_si128(more, q));
    };
    _mm_store_si128(reinterpret_cast<__m128i *>(s->yStart), yStart);
    _mm_store_si128(reinterpret_cast<__m128i *>(s->yLast), larger(yMid, yEnd));

    // The left and right edges at the first row (RASTER_DepthEdge).
    const __m128 fy = _mm_sub_ps(_mm_cvtepi32_ps(yStart), ty);
    const __m128 axStep = _mm_div_ps(_mm_sub_ps(lx, tx), dyA), invDyA = _mm_div_ps(one, dyA);
    const __m128 deltaA = _mm_sub_ps(lw, tw);
    __m128 ax = _mm_add_ps(tx, _mm_mul_ps(axStep, fy));
    __m128 awStep = _mm_mul_ps(deltaA, invDyA);
    __m128 aw = _mm_add_ps(tw, _mm_mul_ps(deltaA, _mm_mul_ps(fy, invDyA)));
    __m128 bxStep = _mm_div_ps(_mm_sub_ps(rx, tx), dyB);
    __m128 bx0 = _mm_add_ps(tx, _mm_mul_ps(bxStep, fy));

    // The second half's edge at max(yStart, yMid), when it has height and rows are left for it.
    const __m128i ySwitch = larger(yMid, yStart);
    const __m128 fyC = _mm_sub_ps(_mm_cvtepi32_ps(ySwitch), my);
    __m128 cxStep = _mm_div_ps(_mm_sub_ps(bx, mx), dyC);
    const __m128 invDyC = _mm_div_ps(one, dyC);
    const __m128 deltaC = _mm_sub_ps(bw, mw);
    __m128 cx = _mm_add_ps(mx, _mm_mul_ps(cxStep, fyC));
    __m128 cwStep = _mm_mul_ps(deltaC, invDyC);
    __m128 cw = _mm_add_ps(mw, _mm_mul_ps(deltaC, _mm_mul_ps(fyC, invDyC)));
    const __m128i switches = _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(dyC, zero)), _mm_cmpgt_epi32(yEnd, ySwitch));
    _mm_store_si128(reinterpret_cast<__m128i *>(s->switchRow),
                    _mm_or_si128(_mm_and_si128(switches, ySwitch), _mm_andnot_si128(switches, _mm_set1_epi32(INT32_MIN))));

    // Lanes to triangles: each triangle's edge values, steps and lane masks as one vector each.
    __m128 hasA = _mm_cmpgt_ps(dyA, zero), hasB = _mm_cmpgt_ps(dyB, zero), hasA2 = hasA, none4 = zero;
    _MM_TRANSPOSE4_PS(hasA, hasB, hasA2, none4);
    __m128 zeros0 = zero;
    _MM_TRANSPOSE4_PS(ax, bx0, aw, zeros0);
    __m128 zeros1 = zero, axStep1 = axStep;
    _MM_TRANSPOSE4_PS(axStep1, bxStep, awStep, zeros1);
    __m128 cx2 = cx, zeros2 = zero;
    _MM_TRANSPOSE4_PS(cx, cx2, cw, zeros2);
    __m128 cxStep2 = cxStep, zeros3 = zero;
    _MM_TRANSPOSE4_PS(cxStep, cxStep2, cwStep, zeros3);
    __m128 left = leftFirst, right = _mm_andnot_ps(leftFirst, _mm_castsi128_ps(_mm_set1_epi32(-1))), left2 = leftFirst,
           zeros4 = zero;
    _MM_TRANSPOSE4_PS(left, right, left2, zeros4);
    s->triangle[0] = {ax, axStep1, hasA, cx, cxStep, left};
    s->triangle[1] = {bx0, bxStep, hasB, cx2, cxStep2, right};
    s->triangle[2] = {aw, awStep, hasA2, cw, cwStep, left2};
    s->triangle[3] = {zeros0, zeros1, none4, zeros2, zeros3, zeros4};

    // RASTER_WStepFor of the top corner's w, two lanes at a time in doubles: dwdx scaled by 2^(150 -
    // exponent) (exact), its nearest whole number, and whether that is a step (inside +-2^22, no tie).
    const __m128i exponent = _mm_srli_epi32(_mm_castps_si128(tw), 23);
    _mm_store_si128(reinterpret_cast<__m128i *>(s->wExponent), exponent);
    const __m128i scaleExponent = _mm_sub_epi32(_mm_set1_epi32(150 + 1023), exponent);
    const __m128i none = _mm_setzero_si128();
    const __m128d scaleLow = _mm_castsi128_pd(_mm_slli_epi64(_mm_unpacklo_epi32(scaleExponent, none), 52));
    const __m128d scaleHigh = _mm_castsi128_pd(_mm_slli_epi64(_mm_unpackhi_epi32(scaleExponent, none), 52));
    const __m128d qLow = _mm_mul_pd(_mm_cvtps_pd(dwdx), scaleLow);
    const __m128d qHigh = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(dwdx, dwdx)), scaleHigh);
    const __m128i nearestLow = _mm_cvtpd_epi32(qLow), nearestHigh = _mm_cvtpd_epi32(qHigh);
    const __m128d limit = _mm_set1_pd(4194304.0), half = _mm_set1_pd(0.5);
    auto stepOk = [&](__m128d q, __m128i nearest) {
        const __m128d fraction = _mm_sub_pd(q, _mm_cvtepi32_pd(nearest));
        const __m128d inside = _mm_and_pd(_mm_cmplt_pd(q, limit), _mm_cmpgt_pd(q, _mm_sub_pd(_mm_setzero_pd(), limit)));
        const __m128d noTie =
            _mm_and_pd(_mm_cmplt_pd(fraction, half), _mm_cmpgt_pd(fraction, _mm_sub_pd(_mm_setzero_pd(), half)));
        return _mm_castpd_si128(_mm_and_pd(inside, noTie));   // two 64-bit lanes
    };
    const __m128i okLow = stepOk(qLow, nearestLow), okHigh = stepOk(qHigh, nearestHigh);
    // The 64-bit lane masks narrowed to 32 bits, beside the exponent's range 1 .. 254.
    const __m128i ok = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(okLow), _mm_castsi128_ps(okHigh), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i normal =
        _mm_and_si128(_mm_cmpgt_epi32(exponent, none), _mm_cmplt_epi32(exponent, _mm_set1_epi32(255)));
    _mm_store_si128(reinterpret_cast<__m128i *>(s->wOk), _mm_and_si128(ok, normal));
    _mm_store_si128(reinterpret_cast<__m128i *>(s->wStep), _mm_unpacklo_epi64(nearestLow, nearestHigh));
}

// RASTER_FusedDepthTriangle for `count` records in a row, each in its own colour (RASTER_Colour is
// left at the last one's): the set-up of four at a time in lanes, then each triangle's rows. The edge
// values a triangle takes over from the one before it ride from one to the next in registers.
template <int Op, int Mode, typename Span>
static void RASTER_FusedDepthBatch(const TTriDepth *records, std::size_t count)
{
    if (count == 0)
        return;
    RASTER_Colour = records[count - 1].colour;
    if (!GBL_Bits || !GBL_ZBits)
        return;
    std::int32_t clipWidth = static_cast<std::int32_t>(GBL_Width);
    std::int32_t clipHeight = static_cast<std::int32_t>(GBL_Height);
    if (static_cast<std::int32_t>(GBL_ZWidth) < clipWidth)
        clipWidth = static_cast<std::int32_t>(GBL_ZWidth);
    if (static_cast<std::int32_t>(GBL_ZHeight) < clipHeight)
        clipHeight = static_cast<std::int32_t>(GBL_ZHeight);
    const __m128 limits = _mm_set1_ps(static_cast<float>(clipWidth));
    const __m128 height = _mm_set1_ps(static_cast<float>(clipHeight));
    std::uint32_t *const bits = GBL_Bits;
    float *const zBits = GBL_ZBits;
    const std::int32_t pitch = GBL_Pitch, zPitch = GBL_ZPitch;
    const std::uint32_t weights = RASTER_AlphaWeights;

    // The edge values a triangle takes over from the one before it (lanes as in TDepthSetup4).
    __m128 edges = _mm_setr_ps(RASTER_EdgeA.x, RASTER_EdgeB.x, RASTER_EdgeA.w, 0.0f);
    __m128 steps = _mm_setr_ps(RASTER_EdgeA.xStep, RASTER_EdgeB.xStep, RASTER_EdgeA.wStep, 0.0f);
    TDepthSetup4 s;
    TTriDepth tail[4];
    for (std::size_t first = 0; first < count; first += 4) {
        const std::size_t lanes = count - first < 4 ? count - first : 4;
        const TTriDepth *group = records + first;
        if (lanes < 4) {
            // The last records padded with copies of the last, whose lanes are set up and not drawn.
            for (std::size_t k = 0; k < 4; ++k)
                tail[k] = group[k < lanes ? k : lanes - 1];
            group = tail;
        }
        RASTER_DepthSetup4(&s, group, height);
        for (std::size_t i = 0; i < lanes; ++i) {
            const TDepthSetup4::TTriangle &t = s.triangle[i];
            const std::uint32_t colour = group[i].colour;
            const float dwdx = s.dwdx[i];
            TWStep wStep;
            wStep.exponent = s.wExponent[i];
            wStep.low = (s.wExponent[i] << 23) + 1u;
            if (s.wOk[i]) {
                const std::int32_t step = s.wStep[i];
                wStep.ok = true;
                wStep.step = step;
                wStep.size = 0x7FFFFEu;
                const __m128i k = _mm_setr_epi32(0, step, 2 * step, 3 * step);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(wStep.lanes), k);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(wStep.lanes + 4), _mm_add_epi32(k, _mm_set1_epi32(4 * step)));
            }
            // An edge with height sets its lanes; one without keeps what the triangle before left.
            edges = RASTER_Select4(t.taken, t.edges, edges);
            steps = RASTER_Select4(t.taken, t.steps, steps);
            // Rows as the two halves draw them, in one loop: [yStart, max(yMid, yEnd)), the second
            // half's edge taking over its lanes at its row.
            std::int32_t y = s.yStart[i];
            const std::int32_t yLast = s.yLast[i];
            const __m128i switchRow = _mm_set1_epi32(s.switchRow[i]);
            __m128i rowIndex = _mm_set1_epi32(y);
            std::uint32_t *row = bits + static_cast<std::ptrdiff_t>(y) * pitch;
            float *depthRow = zBits + static_cast<std::ptrdiff_t>(y) * zPitch;
            for (; y < yLast; ++y) {
                const __m128 take = _mm_and_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(rowIndex, switchRow)), t.switchLanes);
                edges = RASTER_Select4(take, t.cEdges, edges);
                steps = RASTER_Select4(take, t.cSteps, steps);
                RASTER_DepthRow<Op, Mode, Span>(edges, limits, row, depthRow, clipWidth, dwdx, colour, weights, &wStep);
                edges = _mm_add_ps(edges, steps);
                rowIndex = _mm_add_epi32(rowIndex, _mm_set1_epi32(1));
                depthRow += zPitch;
                row += pitch;
            }
        }
    }
    alignas(16) float stepped[4], stepValues[4];
    _mm_store_ps(stepped, edges);
    _mm_store_ps(stepValues, steps);
    RASTER_EdgeA.x = stepped[0];
    RASTER_EdgeA.xStep = stepValues[0];
    RASTER_EdgeA.w = stepped[2];
    RASTER_EdgeA.wStep = stepValues[2];
    RASTER_EdgeB.x = stepped[1];
    RASTER_EdgeB.xStep = stepValues[1];
}
