// The SSE2 depth spans: four pixels a step, each compared with its depth value and written through
// a mask (no branch per pixel). w steps as words (RASTER_LinearW), so every lane holds the float
// the plain span's running sum reaches there; spans whose w cannot be stepped that way take the
// plain span. A span of up to eight pixels with eight columns of the row from its first takes two
// steps whose lanes are set from a table by its length; in other spans the last step overlaps the
// one before it (a span of one to three pixels takes three single steps), with every input loaded
// first, so short spans need no loop.
#include "raster/raster_local.h"

#include <emmintrin.h>

namespace {

// Eight set lanes and eight clear ones: the four words from spanLanes + 8 - n set the first n
// lanes of a step, those from spanLanes + 12 - n the lanes 4 .. n - 1 of the next (n = 1 .. 8).
alignas(64) constexpr std::int32_t spanLanes[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};

// Selects a where mask is set, else b.
inline __m128i Select(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The pixels and depth values of a step, loaded before anything of the span is written: a last
// step that overlaps the one before it then computes its shared pixels from the same values, and
// writes what that step wrote.
struct TInput4 {
    __m128i pixels;
    __m128 depth;
};

template <int Mode>
inline TInput4 Load4(const std::uint32_t *p, const float *z)
{
    return {_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
            (Mode & RASTER_DepthTest) != 0 ? _mm_loadu_ps(z) : _mm_setzero_ps()};
}

// Compares, blends and stores one step of four pixels whose w words start at `bits`.
template <int Op, int Mode>
inline void Step4(std::uint32_t *p, float *z, const TInput4 &in, std::int32_t bits, __m128i lanes, __m128i colour)
{
    const __m128i wBits = _mm_add_epi32(_mm_set1_epi32(bits), lanes);
    const __m128 w = _mm_castsi128_ps(wBits);
    __m128i out = colour;
    if constexpr (Op == SPAN_OpAverage)
        out = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(in.pixels, _mm_set1_epi32(static_cast<int>(0xFEFEFEFFu))), colour), 1);
    if constexpr ((Mode & RASTER_DepthTest) != 0) {
        const __m128i pass = _mm_castps_si128(_mm_cmpgt_ps(w, in.depth));   // false for NaN, as "w > z"
        out = Select(pass, out, in.pixels);
        if constexpr ((Mode & RASTER_DepthWrite) != 0)
            _mm_storeu_ps(z, _mm_castsi128_ps(Select(pass, wBits, _mm_castps_si128(in.depth))));
    } else {
        _mm_storeu_ps(z, w);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), out);
}

// One pixel through the same mask arithmetic, from its loaded pixel and depth value.
template <int Op, int Mode>
inline void Step1(std::uint32_t *p, float *z, std::uint32_t pixel, float depth, std::int32_t bits, std::uint32_t colour)
{
    float w;
    std::memcpy(&w, &bits, 4);
    std::uint32_t mask = ~0u;
    if constexpr ((Mode & RASTER_DepthTest) != 0)
        mask = 0u - static_cast<std::uint32_t>(w > depth);
    *p = (RASTER_ColourOp<Op>(pixel, colour, 0) & mask) | (pixel & ~mask);
    if constexpr ((Mode & RASTER_DepthWrite) != 0) {
        std::uint32_t old;
        std::memcpy(&old, &depth, 4);
        const std::uint32_t value = (static_cast<std::uint32_t>(bits) & mask) | (old & ~mask);
        std::memcpy(z, &value, 4);
    }
}

struct Sse2Span {
    template <int Op, int Mode>
    __attribute__((always_inline)) static inline void Draw(std::uint32_t *row, float *depthRow, std::int32_t xl, std::int32_t n, std::int32_t width,
                            float w, float dwdx, std::uint32_t colour, std::uint32_t weights, TWStep *wStep)
    {
        std::uint32_t *p = row + xl;
        float *z = depthRow + xl;
        std::int32_t bits;
        if (Op == SPAN_OpAlpha || !RASTER_LinearW(w, dwdx, n, wStep, &bits))
            return RASTER_DepthSpanPlain<Op, Mode>(p, z, n, w, dwdx, colour, weights);
        const std::int32_t step = wStep->step;
        if (n <= 8 && xl <= width - 8) {
            // A short span inside the eight columns from its first (most rows of small
            // triangles): two steps of four lanes, the span's lanes of each set from a table by
            // its length, so the length picks no branch; the other lanes are written back as read.
            const __m128i mask0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(spanLanes + 8 - n));
            const __m128i mask1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(spanLanes + 12 - n));
            const __m128i start = _mm_set1_epi32(bits);
            const __m128i w0 = _mm_add_epi32(start, _mm_loadu_si128(reinterpret_cast<const __m128i *>(wStep->lanes)));
            const __m128i w1 = _mm_add_epi32(start, _mm_loadu_si128(reinterpret_cast<const __m128i *>(wStep->lanes + 4)));
            const __m128i pixels0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i pixels1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 4));
            const __m128 depth0 = _mm_loadu_ps(z), depth1 = _mm_loadu_ps(z + 4);
            const __m128i wide = _mm_set1_epi32(static_cast<int>(colour));
            __m128i out0 = wide, out1 = wide;
            if constexpr (Op == SPAN_OpAverage) {
                const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFEFEFEFFu));
                out0 = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(pixels0, keep), wide), 1);
                out1 = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(pixels1, keep), wide), 1);
            }
            __m128i pass0 = mask0, pass1 = mask1;
            if constexpr ((Mode & RASTER_DepthTest) != 0) {
                pass0 = _mm_and_si128(pass0, _mm_castps_si128(_mm_cmpgt_ps(_mm_castsi128_ps(w0), depth0)));
                pass1 = _mm_and_si128(pass1, _mm_castps_si128(_mm_cmpgt_ps(_mm_castsi128_ps(w1), depth1)));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p), Select(pass0, out0, pixels0));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 4), Select(pass1, out1, pixels1));
            if constexpr ((Mode & RASTER_DepthWrite) != 0) {
                _mm_storeu_ps(z, _mm_castsi128_ps(Select(pass0, w0, _mm_castps_si128(depth0))));
                _mm_storeu_ps(z + 4, _mm_castsi128_ps(Select(pass1, w1, _mm_castps_si128(depth1))));
            }
            return;
        }
        // Other spans of up to 8 pixels (near the row's end) are two (or three single) steps, the
        // second overlapping the first, without a loop; longer ones step by four, their last step
        // overlapping.
        if (n < 4) {
            const std::int32_t mid = n >> 1, last = n - 1;
            const std::uint32_t p0 = p[0], p1 = p[mid], p2 = p[last];
            const float z0 = z[0], z1 = z[mid], z2 = z[last];
            Step1<Op, Mode>(p, z, p0, z0, bits, colour);
            Step1<Op, Mode>(p + mid, z + mid, p1, z1, bits + mid * step, colour);
            Step1<Op, Mode>(p + last, z + last, p2, z2, bits + last * step, colour);
            return;
        }
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(wStep->lanes));
        const __m128i wide = _mm_set1_epi32(static_cast<int>(colour));
        const std::int32_t last = n - 4;
        const TInput4 tail = Load4<Mode>(p + last, z + last);
        for (std::int32_t k = 0; k < last; k += 4) {
            const TInput4 in = Load4<Mode>(p + k, z + k);
            Step4<Op, Mode>(p + k, z + k, in, bits + k * step, lanes, wide);
        }
        Step4<Op, Mode>(p + last, z + last, tail, bits + last * step, lanes, wide);
    }
};

}  // namespace

const TRasterKernels RASTER_Sse2Kernels = {{
    {RASTER_FusedDepthTriangle<SPAN_OpFill, 1, Sse2Span>, RASTER_FusedDepthTriangle<SPAN_OpFill, 2, Sse2Span>,
     RASTER_FusedDepthTriangle<SPAN_OpFill, 3, Sse2Span>},
    {RASTER_FusedDepthTriangle<SPAN_OpAverage, 1, Sse2Span>, RASTER_FusedDepthTriangle<SPAN_OpAverage, 2, Sse2Span>,
     RASTER_FusedDepthTriangle<SPAN_OpAverage, 3, Sse2Span>},
    {RASTER_FusedDepthTriangle<SPAN_OpAlpha, 1, Sse2Span>, RASTER_FusedDepthTriangle<SPAN_OpAlpha, 2, Sse2Span>,
     RASTER_FusedDepthTriangle<SPAN_OpAlpha, 3, Sse2Span>},
}, {RASTER_FusedDepthBatch<SPAN_OpFill, 1, Sse2Span>, RASTER_FusedDepthBatch<SPAN_OpFill, 2, Sse2Span>,
    RASTER_FusedDepthBatch<SPAN_OpFill, 3, Sse2Span>}, LINE_WideColumns, LINE_WideRows};
