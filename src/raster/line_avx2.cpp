// The AVX2 walks of the dancers' lines: the SSE2 walks' steps (line_sse2.cpp), with both pixels of
// a step blended in one 256-bit register (channels as eight 32-bit lanes, the fourth byte of each
// pixel passing through as (byte - 0) * 1 + 0) and kept or written by their two depth tests. Built
// with -mavx2 and without contracted multiply-adds; only called after the processor check.
#include "raster/raster_local.h"

#include <immintrin.h>

namespace {

inline std::int32_t Floor(float value)
{
    const std::int32_t t = static_cast<std::int32_t>(value);
    return t - (static_cast<float>(t) > value ? 1 : 0);
}

// Two pixels (a, b in the low and high word of `pixels`) blended by weights t and 1 - t, each kept
// where the line is not nearer than its depth value; returns the two results the same way.
inline __m128i Blend2(__m128i pixels, float t, float depth, float za, float zb, __m256i k, __m256 kf)
{
    const __m256i bytes = _mm256_cvtepu8_epi32(pixels);
    const float u = 1.0f - t;
    const __m256 weights = _mm256_setr_ps(t, t, t, 1.0f, u, u, u, 1.0f);
    const __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(bytes, k)), weights), kf);
    const __m256i q = _mm256_and_si256(_mm256_cvttps_epi32(v), _mm256_set1_epi32(0xFF));
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    const __m128i blended = _mm_packus_epi16(words, words);
    // The depth tests of the two pixels as a mask of their two words.
    const __m128 nearer = _mm_cmpgt_ps(_mm_set1_ps(depth), _mm_setr_ps(za, zb, 0.0f, 0.0f));
    const __m128i mask = _mm_shuffle_epi32(_mm_castps_si128(nearer), _MM_SHUFFLE(3, 3, 1, 0));
    return _mm_blendv_epi8(pixels, blended, mask);
}

inline void Start(const TLineWalk *w, std::int32_t *a, std::int32_t *b, float *m)
{
    *a = w->a;
    *b = w->b;
    *m = w->m;
    if (*a < w->lo - 1) {
        *m += static_cast<float>(w->lo - 1 - *a) * w->slope;
        *a = w->lo - 1;
    }
    if (*b > w->hi)
        *b = w->hi;
}

}  // namespace

void LINE_Avx2Columns(const TLineWalk *w)
{
    std::int32_t a, b;
    float m;
    Start(w, &a, &b, &m);
    const std::int32_t width = static_cast<std::int32_t>(GBL_Width), height = static_cast<std::int32_t>(GBL_Height);
    const std::int32_t last = b < width - 3 ? b : width - 3;
    const __m256i k = _mm256_setr_epi32(w->k2, w->k1, w->k0, 0, w->k2, w->k1, w->k0, 0);
    const __m256 kf = _mm256_cvtepi32_ps(k);
    const float slope = w->slope, depth = w->depth;
    const std::int32_t pitch = GBL_Pitch, zPitch = GBL_ZPitch;
    // The view's pointers held here: the pixel stores could alias them, so each step would load them
    // again.
    std::uint32_t *const bits = GBL_Bits;
    const float *const zBits = GBL_ZBits;
    while (a < last) {
        m += slope;
        ++a;
        const std::int32_t r = Floor(m);
        if (a < 2 || r < 20 || r >= height - 20)
            continue;
        const float t = m - static_cast<float>(r);
        std::uint32_t *p = bits + static_cast<std::ptrdiff_t>(r) * pitch + a;
        const float *z = zBits + static_cast<std::ptrdiff_t>(r) * zPitch + a;
        const __m128i pixels = _mm_setr_epi32(static_cast<int>(p[0]), static_cast<int>(p[pitch]), 0, 0);
        const __m128i out = Blend2(pixels, t, depth, z[0], z[zPitch], k, kf);
        p[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(out));
        p[pitch] = static_cast<std::uint32_t>(_mm_extract_epi32(out, 1));
    }
}

void LINE_Avx2Rows(const TLineWalk *w)
{
    std::int32_t a, b;
    float m;
    Start(w, &a, &b, &m);
    const std::int32_t width = static_cast<std::int32_t>(GBL_Width), height = static_cast<std::int32_t>(GBL_Height);
    const std::int32_t last = b < height - 21 ? b : height - 21;
    const __m256i k = _mm256_setr_epi32(w->k2, w->k1, w->k0, 0, w->k2, w->k1, w->k0, 0);
    const __m256 kf = _mm256_cvtepi32_ps(k);
    const float slope = w->slope, depth = w->depth;
    const std::int32_t pitch = GBL_Pitch, zPitch = GBL_ZPitch;
    // The view's pointers held here: the pixel stores could alias them, so each step would load them
    // again.
    std::uint32_t *const bits = GBL_Bits;
    const float *const zBits = GBL_ZBits;
    while (a < last) {
        m += slope;
        ++a;
        const std::int32_t c = Floor(m);
        if (a < 20 || c < 2 || c >= width - 2)
            continue;
        const float t = m - static_cast<float>(c);
        std::uint32_t *p = bits + static_cast<std::ptrdiff_t>(a) * pitch + c;
        const float *z = zBits + static_cast<std::ptrdiff_t>(a) * zPitch + c;
        const __m128i pixels = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
        const __m128i out = Blend2(pixels, t, depth, z[0], z[1], k, kf);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(p), out);
    }
}
