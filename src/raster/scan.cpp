// The scan converter, the 1/z gradient and edge routines and the flat span loops (opaque, wide,
// average, alpha, and the nine depth-tested members).
#include "raster/raster.h"

#include "raster/raster_local.h"
#include "raster/zview.h"
#include "video/view.h"

#include <cmath>
#include <cstring>

const float *RASTER_Corner[3];
const float *RASTER_Attr[3];
const float *RASTER_AttrW[3];
TRasterFn RASTER_GradientFn = nullptr;
TRasterEdgeFn RASTER_EdgeFn = nullptr;
TRasterFn RASTER_SpanFn = SPAN_Fill;
std::uint32_t RASTER_Colour = 0;
std::uint32_t RASTER_AlphaWeights = 0;
bool RASTER_UseDepth = false;

float RASTER_Dy02, RASTER_Dy12, RASTER_Inv;
float RASTER_EdgeF, RASTER_EdgeInvDy;
TEdge RASTER_EdgeA, RASTER_EdgeB;
TRasterSpan RASTER_Span;
TRasterGradients RASTER_Grad;

// The clipping rectangle of the current triangle: the view, and the Z view for depth spans.
static std::int32_t clipWidth, clipHeight;

// Float value cut to [0, limit]; not-a-number becomes 0.
static inline float Clamp(float value, float limit)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value < limit ? value : limit;
}

// Sets up an edge from start to end at row y. Returns false (edge left as it was) when it has no
// positive height.
static bool SetupEdge(TEdge *edge, int startIndex, int endIndex, std::int32_t y, bool left)
{
    const float *start = RASTER_Corner[startIndex];
    const float *end = RASTER_Corner[endIndex];
    edge->start = start;
    edge->end = end;
    edge->attrStart = RASTER_Attr[startIndex];
    edge->attrEnd = RASTER_Attr[endIndex];
    edge->attrWStart = RASTER_AttrW[startIndex];
    edge->attrWEnd = RASTER_AttrW[endIndex];
    edge->dy = end[1] - start[1];
    if (!(edge->dy > 0.0f))
        return false;
    float fy = static_cast<float>(y) - start[1];
    edge->xStep = (end[0] - start[0]) / edge->dy;
    edge->x = start[0] + edge->xStep * fy;
    if (left && RASTER_EdgeFn) {
        RASTER_EdgeInvDy = 1.0f / edge->dy;
        RASTER_EdgeF = fy * RASTER_EdgeInvDy;
        RASTER_EdgeFn(edge);
    }
    return true;
}

// Emits rows y .. yEnd - 1 between the two edges.
static std::int32_t EmitRows(std::int32_t y, std::int32_t yEnd)
{
    const float width = static_cast<float>(clipWidth);
    std::uint32_t *row = RASTER_Span.row;
    const std::int32_t pitch = GBL_Pitch;
    TRasterFn span = RASTER_SpanFn;
    // Per row only the two edge x values move; span ends are cut to the view before rounding so that
    // columns stay inside it whatever the corners were.
    for (; y < yEnd; ++y) {
        std::int32_t xl = RASTER_Round(Clamp(RASTER_EdgeA.x, width));
        std::int32_t xr = RASTER_Round(Clamp(RASTER_EdgeB.x, width));
        RASTER_Span.pixels = row + xl;
        RASTER_Span.count = xr - xl;
        RASTER_Span.left = xl;
        RASTER_Span.y = y;
        RASTER_Span.row = row;
        span();
        RASTER_EdgeB.x += RASTER_EdgeB.xStep;
        row += pitch;
        RASTER_EdgeA.x += RASTER_EdgeA.xStep;
    }
    RASTER_Span.row = row;
    return y;
}

void RASTER_Triangle()
{
    if (!GBL_Bits || !RASTER_SpanFn)
        return;
    clipWidth = static_cast<std::int32_t>(GBL_Width);
    clipHeight = static_cast<std::int32_t>(GBL_Height);
    if (RASTER_UseDepth) {
        if (!GBL_ZBits)
            return;
        if (static_cast<std::int32_t>(GBL_ZWidth) < clipWidth)
            clipWidth = static_cast<std::int32_t>(GBL_ZWidth);
        if (static_cast<std::int32_t>(GBL_ZHeight) < clipHeight)
            clipHeight = static_cast<std::int32_t>(GBL_ZHeight);
    }
    const float height = static_cast<float>(clipHeight);

    // Top and bottom corners; on ties the lower index wins.
    const float y0 = RASTER_Corner[0][1], y1 = RASTER_Corner[1][1], y2 = RASTER_Corner[2][1];
    int top = 0, bottom = 0;
    if (y1 < y0)
        top = 1;
    if (y2 < RASTER_Corner[top][1])
        top = 2;
    if (y1 > y0)
        bottom = 1;
    if (y2 > RASTER_Corner[bottom][1])
        bottom = 2;
    const int leftEnd = (top + 2) % 3;
    const int rightEnd = (top + 1) % 3;

    if (RASTER_GradientFn) {
        const float x0 = RASTER_Corner[0][0], x1 = RASTER_Corner[1][0], x2 = RASTER_Corner[2][0];
        RASTER_Dy02 = y0 - y2;
        RASTER_Dy12 = y1 - y2;
        RASTER_Inv = 1.0f / ((x0 - x2) * RASTER_Dy12 - (x1 - x2) * RASTER_Dy02);
        RASTER_GradientFn();
    }

    std::int32_t y = static_cast<std::int32_t>(std::ceil(Clamp(RASTER_Corner[top][1], height)));
    RASTER_Span.row = GBL_Bits + static_cast<std::ptrdiff_t>(y) * GBL_Pitch;
    RASTER_Span.depthRow = GBL_ZBits ? GBL_ZBits + static_cast<std::ptrdiff_t>(y) * GBL_ZPitch : nullptr;

    SetupEdge(&RASTER_EdgeA, top, leftEnd, y, true);
    SetupEdge(&RASTER_EdgeB, top, rightEnd, y, false);

    const bool leftEndsFirst = RASTER_EdgeA.end[1] <= RASTER_EdgeB.end[1];
    const float middle = leftEndsFirst ? RASTER_EdgeA.end[1] : RASTER_EdgeB.end[1];
    y = EmitRows(y, static_cast<std::int32_t>(std::ceil(Clamp(middle, height))));

    std::int32_t yEnd = static_cast<std::int32_t>(std::ceil(Clamp(RASTER_Corner[bottom][1], height)));
    if (y >= yEnd)
        return;
    if (leftEndsFirst)
        SetupEdge(&RASTER_EdgeA, leftEnd, bottom, y, true);
    else
        SetupEdge(&RASTER_EdgeB, rightEnd, bottom, y, false);
    EmitRows(y, yEnd);
}

// ---- 1/z ----

void GRAD_W()
{
    const float w0 = RASTER_Corner[0][2], w1 = RASTER_Corner[1][2], w2 = RASTER_Corner[2][2];
    RASTER_Grad.dwdx = ((w0 - w2) * RASTER_Dy12 - (w1 - w2) * RASTER_Dy02) * RASTER_Inv;
}

void EDGE_W(TEdge *edge)
{
    const float delta = edge->end[2] - edge->start[2];
    edge->wStep = delta * RASTER_EdgeInvDy;
    edge->w = edge->start[2] + delta * RASTER_EdgeF;
}

// ---- Spans without depth buffer ----

void SPAN_Fill()
{
    std::uint32_t *p = RASTER_Span.pixels;
    const std::uint32_t colour = RASTER_Colour;
    // One store per pixel over a running pointer and a down-counter.
    for (std::int32_t n = RASTER_Span.count; n > 0; --n)
        *p++ = colour;
}

void SPAN_FillWide()
{
    std::int32_t n = RASTER_Span.count;
    if (n <= 0)
        return;
    std::uint32_t *p = RASTER_Span.pixels;
    const std::uint32_t colour = RASTER_Colour;
    if (n & 1) {
        *p++ = colour;
        --n;
    }
    const std::uint64_t pair = static_cast<std::uint64_t>(colour) << 32 | colour;
    // Two pixels per 64-bit store after the odd one; memcpy keeps the store free of alignment rules.
    for (n >>= 1; n > 0; --n, p += 2)
        std::memcpy(p, &pair, 8);
}

static inline std::uint32_t Average(std::uint32_t pixel, std::uint32_t colour)
{
    return ((pixel & 0xFEFEFEFFu) + colour) >> 1;
}

void SPAN_Average()
{
    std::int32_t n = RASTER_Span.count;
    if (n <= 0)
        return;
    std::uint32_t *p = RASTER_Span.pixels;
    const std::uint32_t c = RASTER_Colour & 0xFEFEFEFFu;
    if (n & 1) {
        *p = Average(*p, c);
        ++p;
    }
    // Pairs of pixels per iteration; each pixel keeps its own 32-bit sum, so no carry crosses pixels.
    for (n >>= 1; n > 0; --n, p += 2) {
        p[0] = Average(p[0], c);
        p[1] = Average(p[1], c);
    }
}

// d + trunc((s - d) a / 256) for one channel at bit `shift`.
static inline std::uint32_t BlendChannel(std::uint32_t pixel, std::uint32_t colour, std::uint32_t weights, int shift)
{
    const std::int32_t d = static_cast<std::int32_t>(pixel >> shift & 0xFF);
    const std::int32_t s = static_cast<std::int32_t>(colour >> shift & 0xFF);
    const std::int32_t a = static_cast<std::int32_t>(weights >> shift & 0xFF);
    std::int32_t product = (s - d) * a;
    if (product < 0)
        product += 255;
    return static_cast<std::uint32_t>(d + (product >> 8)) << shift;
}

static inline std::uint32_t Alpha(std::uint32_t pixel, std::uint32_t colour, std::uint32_t weights)
{
    return BlendChannel(pixel, colour, weights, 16) | BlendChannel(pixel, colour, weights, 8) |
           BlendChannel(pixel, colour, weights, 0);
}

void SPAN_Alpha()
{
    std::uint32_t *p = RASTER_Span.pixels;
    const std::uint32_t colour = RASTER_Colour, weights = RASTER_AlphaWeights;
    // Three channel blends per pixel with the weights held in registers; no tests but the counter.
    for (std::int32_t n = RASTER_Span.count; n > 0; --n, ++p)
        *p = Alpha(*p, colour, weights);
}

// ---- Depth-tested spans ----

enum { DepthTest = 1, DepthWrite = 2 };

template <int Op>
static inline std::uint32_t ColourOp(std::uint32_t pixel)
{
    if constexpr (Op == SPAN_OpFill)
        return RASTER_Colour;
    else if constexpr (Op == SPAN_OpAverage)
        return Average(pixel, RASTER_Colour);
    else
        return Alpha(pixel, RASTER_Colour, RASTER_AlphaWeights);
}

template <int Op, int Mode>
static void SpanDepth()
{
    const std::int32_t n = RASTER_Span.count;
    if (n > 0) {
        const float dwdx = RASTER_Grad.dwdx;
        float w = RASTER_EdgeA.w + dwdx * (static_cast<float>(RASTER_Span.left) - RASTER_EdgeA.x);
        std::uint32_t *p = RASTER_Span.pixels;
        float *z = RASTER_Span.depthRow + RASTER_Span.left;
        // The mode and operation are template constants, so each member is one tight loop; w is
        // carried from pixel to pixel by adding dw/dx, never recomputed. "w > z" fails for NaN.
        for (std::int32_t i = n; i > 0; --i, ++p, ++z, w += dwdx) {
            if constexpr (Mode & DepthTest) {
                if (!(w > *z))
                    continue;
            }
            *p = ColourOp<Op>(*p);
            if constexpr (Mode & DepthWrite)
                *z = w;
        }
    }
    RASTER_EdgeA.w += RASTER_EdgeA.wStep;
    RASTER_Span.depthRow += GBL_ZPitch;
}

const TRasterFn SPAN_Depth[3][3] = {
    {SpanDepth<SPAN_OpFill, 1>, SpanDepth<SPAN_OpFill, 2>, SpanDepth<SPAN_OpFill, 3>},
    {SpanDepth<SPAN_OpAverage, 1>, SpanDepth<SPAN_OpAverage, 2>, SpanDepth<SPAN_OpAverage, 3>},
    {SpanDepth<SPAN_OpAlpha, 1>, SpanDepth<SPAN_OpAlpha, 2>, SpanDepth<SPAN_OpAlpha, 3>},
};

// ---- Kernel tables ----

// The plain way of a depth triangle: the scan converter with the 1/z slots and the depth span.
template <int Op, int Mode>
static void PlainDepthTriangle(const float *corners)
{
    RASTER_Corner[0] = corners;
    RASTER_Corner[1] = corners + 3;
    RASTER_Corner[2] = corners + 6;
    RASTER_GradientFn = GRAD_W;
    RASTER_EdgeFn = EDGE_W;
    RASTER_SpanFn = SPAN_Depth[Op][Mode - 1];
    RASTER_UseDepth = true;
    RASTER_Triangle();
}

// The plain way of many: one record after another.
template <int Mode>
static void PlainDepthFlatBatch(const TTriDepth *records, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        RASTER_Colour = records[i].colour;
        PlainDepthTriangle<SPAN_OpFill, Mode>(&records[i].sx0);
    }
}

const TRasterKernels RASTER_PlainKernels = {{
    {PlainDepthTriangle<SPAN_OpFill, 1>, PlainDepthTriangle<SPAN_OpFill, 2>, PlainDepthTriangle<SPAN_OpFill, 3>},
    {PlainDepthTriangle<SPAN_OpAverage, 1>, PlainDepthTriangle<SPAN_OpAverage, 2>,
     PlainDepthTriangle<SPAN_OpAverage, 3>},
    {PlainDepthTriangle<SPAN_OpAlpha, 1>, PlainDepthTriangle<SPAN_OpAlpha, 2>, PlainDepthTriangle<SPAN_OpAlpha, 3>},
}, {PlainDepthFlatBatch<1>, PlainDepthFlatBatch<2>, PlainDepthFlatBatch<3>}, LINE_PlainColumns, LINE_PlainRows};

const TRasterKernels *const RASTER_BestKernels = RASTER_KernelsFor(SIMD_Best());

const TRasterKernels *RASTER_KernelsFor(TSimdLevel level)
{
    if (level > SIMD_Best())
        return nullptr;
    switch (level) {
    case SIMD_Avx2:
        return &RASTER_Avx2Kernels;
    case SIMD_Sse2:
        return &RASTER_Sse2Kernels;
    default:
        return &RASTER_PlainKernels;
    }
}
