// The AVX2 depth spans: eight pixels a step, the SSE2 kernel's arithmetic (scan_sse2.cpp) in 256-bit
// registers, with four-pixel and single steps for short spans. Built with -mavx2 and without
// contracted multiply-adds; only called after the processor check of SIMD_Best().
#include "raster/raster_local.h"

#include <immintrin.h>

namespace {

// Eight set lanes and eight clear ones: the eight words from spanLanes + 8 - n set the first n
// lanes of a step (n = 1 .. 8), those from spanLanes + 16 - n the lanes 8 .. n - 1 of the second
// step of a span of n = 9 .. 16.
alignas(64) constexpr std::int32_t spanLanes[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};

// The pixels and depth values of a step, loaded before anything of the span is written: a last
// step that overlaps the one before it then computes its shared pixels from the same values, and
// writes what that step wrote.
struct TInput8 {
    __m256i pixels;
    __m256 depth;
};
struct TInput4 {
    __m128i pixels;
    __m128 depth;
};

template <int Mode>
inline TInput8 Load8(const std::uint32_t *p, const float *z)
{
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)),
            (Mode & RASTER_DepthTest) != 0 ? _mm256_loadu_ps(z) : _mm256_setzero_ps()};
}

template <int Mode>
inline TInput4 Load4(const std::uint32_t *p, const float *z)
{
    return {_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
            (Mode & RASTER_DepthTest) != 0 ? _mm_loadu_ps(z) : _mm_setzero_ps()};
}

// Compares, blends and stores one step of eight pixels whose w words start at `bits`.
template <int Op, int Mode>
inline void Step8(std::uint32_t *p, float *z, const TInput8 &in, std::int32_t bits, __m256i lanes, __m256i colour)
{
    const __m256i wBits = _mm256_add_epi32(_mm256_set1_epi32(bits), lanes);
    const __m256 w = _mm256_castsi256_ps(wBits);
    __m256i out = colour;
    if constexpr (Op == SPAN_OpAverage)
        out = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_and_si256(in.pixels, _mm256_set1_epi32(static_cast<int>(0xFEFEFEFFu))), colour), 1);
    if constexpr ((Mode & RASTER_DepthTest) != 0) {
        const __m256 pass = _mm256_cmp_ps(w, in.depth, _CMP_GT_OQ);   // false for NaN, as "w > z"
        out = _mm256_blendv_epi8(in.pixels, out, _mm256_castps_si256(pass));
        if constexpr ((Mode & RASTER_DepthWrite) != 0)
            _mm256_storeu_ps(z, _mm256_blendv_ps(in.depth, w, pass));
    } else {
        _mm256_storeu_ps(z, w);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), out);
}

template <int Op, int Mode>
inline void Step4(std::uint32_t *p, float *z, const TInput4 &in, std::int32_t bits, __m128i lanes, __m128i colour)
{
    const __m128i wBits = _mm_add_epi32(_mm_set1_epi32(bits), lanes);
    const __m128 w = _mm_castsi128_ps(wBits);
    __m128i out = colour;
    if constexpr (Op == SPAN_OpAverage)
        out = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(in.pixels, _mm_set1_epi32(static_cast<int>(0xFEFEFEFFu))), colour), 1);
    if constexpr ((Mode & RASTER_DepthTest) != 0) {
        const __m128 pass = _mm_cmpgt_ps(w, in.depth);
        out = _mm_blendv_epi8(in.pixels, out, _mm_castps_si128(pass));
        if constexpr ((Mode & RASTER_DepthWrite) != 0)
            _mm_storeu_ps(z, _mm_blendv_ps(in.depth, w, pass));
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

struct Avx2Span {
    // A span of n pixels from column xl of a row of `width` columns (the view's and the Z view's
    // common width).
    template <int Op, int Mode>
    __attribute__((always_inline)) static inline void Draw(std::uint32_t *row, float *depthRow, std::int32_t xl, std::int32_t n, std::int32_t width,
                            float w, float dwdx, std::uint32_t colour, std::uint32_t weights, TWStep *wStep)
    {
        std::int32_t bits;
        if (Op == SPAN_OpAlpha || !RASTER_LinearW(w, dwdx, n, wStep, &bits))
            return RASTER_DepthSpanPlain<Op, Mode>(row + xl, depthRow + xl, n, w, dwdx, colour, weights);
        const std::int32_t step = wStep->step;
        const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i iotaStep = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(wStep->lanes));
        const __m256i colours = _mm256_set1_epi32(static_cast<int>(colour));
        if (n <= 8 && xl <= width - 8) {
            // A short span inside one step from its first column (most rows of small triangles):
            // the same step as below with lane 0 at xl, without the loop.
            const __m256i pass0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(spanLanes + 8 - n));
            const __m256 wv = _mm256_castsi256_ps(
                _mm256_add_epi32(_mm256_castps_si256(_mm256_broadcastss_ps(_mm_set_ss(w))), iotaStep));
            std::uint32_t *p = row + xl;
            float *z = depthRow + xl;
            const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
            const __m256 depth = _mm256_loadu_ps(z);
            __m256i out = colours;
            if constexpr (Op == SPAN_OpAverage)
                out = _mm256_srli_epi32(
                    _mm256_add_epi32(_mm256_and_si256(pixels, _mm256_set1_epi32(static_cast<int>(0xFEFEFEFFu))), colours), 1);
            __m256i pass = pass0;
            if constexpr ((Mode & RASTER_DepthTest) != 0)
                pass = _mm256_and_si256(pass, _mm256_castps_si256(_mm256_cmp_ps(wv, depth, _CMP_GT_OQ)));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), _mm256_blendv_epi8(pixels, out, pass));
            if constexpr ((Mode & RASTER_DepthWrite) != 0)
                _mm256_storeu_ps(z, _mm256_blendv_ps(depth, wv, _mm256_castsi256_ps(pass)));
            return;
        }
        if (n <= 16 && xl <= width - 16) {
            // A span of nine to sixteen pixels with sixteen columns of the row from its first: two
            // steps, the first all span, the second's lanes set from the table by the length.
            const __m256i pass1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(spanLanes + 16 - n));
            const __m256 w0 = _mm256_castsi256_ps(_mm256_add_epi32(_mm256_set1_epi32(bits), iotaStep));
            const __m256 w1 = _mm256_castsi256_ps(_mm256_add_epi32(
                _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(bits) + 8u * static_cast<std::uint32_t>(step))),
                iotaStep));
            std::uint32_t *p = row + xl;
            float *z = depthRow + xl;
            const __m256i pixels0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
            const __m256i pixels1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 8));
            const __m256 depth0 = _mm256_loadu_ps(z), depth1 = _mm256_loadu_ps(z + 8);
            __m256i out0 = colours, out1 = colours;
            if constexpr (Op == SPAN_OpAverage) {
                const __m256i keep = _mm256_set1_epi32(static_cast<int>(0xFEFEFEFFu));
                out0 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_and_si256(pixels0, keep), colours), 1);
                out1 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_and_si256(pixels1, keep), colours), 1);
            }
            __m256i pass0 = _mm256_set1_epi32(-1), pass = pass1;
            if constexpr ((Mode & RASTER_DepthTest) != 0) {
                pass0 = _mm256_castps_si256(_mm256_cmp_ps(w0, depth0, _CMP_GT_OQ));
                pass = _mm256_and_si256(pass, _mm256_castps_si256(_mm256_cmp_ps(w1, depth1, _CMP_GT_OQ)));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), _mm256_blendv_epi8(pixels0, out0, pass0));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + 8), _mm256_blendv_epi8(pixels1, out1, pass));
            if constexpr ((Mode & RASTER_DepthWrite) != 0) {
                _mm256_storeu_ps(z, _mm256_blendv_ps(depth0, w0, _mm256_castsi256_ps(pass0)));
                _mm256_storeu_ps(z + 8, _mm256_blendv_ps(depth1, w1, _mm256_castsi256_ps(pass)));
            }
            return;
        }
        if (width < 8)
            return RASTER_DepthSpanPlain<Op, Mode>(row + xl, depthRow + xl, n, w, dwdx, colour, weights);
        // Steps of eight columns of the row: the span's pixels are the lanes that pass its mask, the
        // other lanes (columns of the row beside the span) are written back as they were. A step
        // that would pass the row's end starts eight columns before it instead.
        for (std::int32_t k = 0; k < n;) {
            std::int32_t start = xl + k;
            if (start > width - 8)
                start = width - 8;
            const std::int32_t first = start - xl;   // the span's pixel index of lane 0
            const __m256i inSpan = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(k - first), iota),
                                                       _mm256_cmpgt_epi32(_mm256_set1_epi32(n - first), iota));
            const __m256 wv = _mm256_castsi256_ps(_mm256_add_epi32(_mm256_set1_epi32(bits + first * step), iotaStep));
            std::uint32_t *p = row + start;
            float *z = depthRow + start;
            const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
            const __m256 depth = _mm256_loadu_ps(z);
            __m256i out = colours;
            if constexpr (Op == SPAN_OpAverage)
                out = _mm256_srli_epi32(
                    _mm256_add_epi32(_mm256_and_si256(pixels, _mm256_set1_epi32(static_cast<int>(0xFEFEFEFFu))), colours), 1);
            __m256i pass = inSpan;
            if constexpr ((Mode & RASTER_DepthTest) != 0)
                pass = _mm256_and_si256(pass, _mm256_castps_si256(_mm256_cmp_ps(wv, depth, _CMP_GT_OQ)));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), _mm256_blendv_epi8(pixels, out, pass));
            if constexpr ((Mode & RASTER_DepthWrite) != 0)
                _mm256_storeu_ps(z, _mm256_blendv_ps(depth, wv, _mm256_castsi256_ps(pass)));
            k = first + 8;
        }
    }
};

}  // namespace

const TRasterKernels RASTER_Avx2Kernels = {{
    {RASTER_FusedDepthTriangle<SPAN_OpFill, 1, Avx2Span>, RASTER_FusedDepthTriangle<SPAN_OpFill, 2, Avx2Span>,
     RASTER_FusedDepthTriangle<SPAN_OpFill, 3, Avx2Span>},
    {RASTER_FusedDepthTriangle<SPAN_OpAverage, 1, Avx2Span>, RASTER_FusedDepthTriangle<SPAN_OpAverage, 2, Avx2Span>,
     RASTER_FusedDepthTriangle<SPAN_OpAverage, 3, Avx2Span>},
    {RASTER_FusedDepthTriangle<SPAN_OpAlpha, 1, Avx2Span>, RASTER_FusedDepthTriangle<SPAN_OpAlpha, 2, Avx2Span>,
     RASTER_FusedDepthTriangle<SPAN_OpAlpha, 3, Avx2Span>},
}, {RASTER_FusedDepthBatch<SPAN_OpFill, 1, Avx2Span>, RASTER_FusedDepthBatch<SPAN_OpFill, 2, Avx2Span>,
    RASTER_FusedDepthBatch<SPAN_OpFill, 3, Avx2Span>}, LINE_Avx2Columns, LINE_Avx2Rows};
