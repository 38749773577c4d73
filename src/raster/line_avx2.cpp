// The AVX2 walks of the dancers' lines: the SSE2 walks' steps (line_sse2.cpp), with both pixels of
// a step blended in one 256-bit register (channels as eight 32-bit lanes, the fourth byte of each
// pixel passing through as (byte - 0) * 1 + 0) and kept or written by their two depth tests. The
// floor of the minor coordinate is one rounding instruction (the same float as the plain floor, so
// the same fraction), the two weights come from the fraction by one multiply and add (t * 1 + 0 and
// t * -1 + 1 are exactly t and 1 - t), and the depth values of a row's two pixels are one load.
// Built with -mavx2 and without contracted multiply-adds; only called after the processor check.
#include "raster/raster_local.h"

#include <immintrin.h>

namespace {

// The walk's constants: the line colour as lanes (k and as floats), its depth in every lane, and the
// lanes that make the weights (t, t, t, 1, 1 - t, 1 - t, 1 - t, 1) from t.
struct TLanes {
    __m256i k;
    __m256 kf, scale, offset;
    __m128 depth;
};

inline TLanes Lanes(const TLineWalk *w)
{
    TLanes l;
    l.k = _mm256_setr_epi32(w->k2, w->k1, w->k0, 0, w->k2, w->k1, w->k0, 0);
    l.kf = _mm256_cvtepi32_ps(l.k);
    l.scale = _mm256_setr_ps(1.0f, 1.0f, 1.0f, 0.0f, -1.0f, -1.0f, -1.0f, 0.0f);
    l.offset = _mm256_setr_ps(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    l.depth = _mm_set1_ps(w->depth);
    return l;
}

// Two pixels (a, b in the low and high word of `pixels`) blended by weights t and 1 - t, each kept
// where the line is not nearer than its depth value (the low two lanes of `z`); returns the two
// results in the low two words (the words above are not stored).
inline __m128i Blend2(__m128i pixels, float t, __m128 z, const TLanes &l)
{
    const __m256i bytes = _mm256_cvtepu8_epi32(pixels);
    const __m256 weights = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(t), l.scale), l.offset);
    const __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(bytes, l.k)), weights), l.kf);
    const __m256i q = _mm256_and_si256(_mm256_cvttps_epi32(v), _mm256_set1_epi32(0xFF));
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    const __m128i blended = _mm_packus_epi16(words, words);
    return _mm_blendv_epi8(pixels, blended, _mm_castps_si128(_mm_cmpgt_ps(l.depth, z)));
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
    const TLanes l = Lanes(w);
    const float slope = w->slope;
    const std::int32_t pitch = GBL_Pitch, zPitch = GBL_ZPitch;
    // The view's pointers held here: the pixel stores could alias them, so each step would load them
    // again.
    std::uint32_t *const bits = GBL_Bits;
    const float *const zBits = GBL_ZBits;
    while (a < last) {
        m += slope;
        ++a;
        const __m128 floor = _mm_floor_ss(_mm_setzero_ps(), _mm_set_ss(m));
        const std::int32_t r = _mm_cvttss_si32(floor);
        if (a < 2 || r < 20 || r >= height - 20)
            continue;
        const float t = m - _mm_cvtss_f32(floor);
        std::uint32_t *p = bits + static_cast<std::ptrdiff_t>(r) * pitch + a;
        const float *z = zBits + static_cast<std::ptrdiff_t>(r) * zPitch + a;
        const __m128i pixels = _mm_setr_epi32(static_cast<int>(p[0]), static_cast<int>(p[pitch]), 0, 0);
        const __m128i out = Blend2(pixels, t, _mm_setr_ps(z[0], z[zPitch], 0.0f, 0.0f), l);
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
    const TLanes l = Lanes(w);
    const float slope = w->slope;
    const std::int32_t pitch = GBL_Pitch, zPitch = GBL_ZPitch;
    // The view's pointers held here: the pixel stores could alias them, so each step would load them
    // again.
    std::uint32_t *const bits = GBL_Bits;
    const float *const zBits = GBL_ZBits;
    while (a < last) {
        m += slope;
        ++a;
        const __m128 floor = _mm_floor_ss(_mm_setzero_ps(), _mm_set_ss(m));
        const std::int32_t c = _mm_cvttss_si32(floor);
        if (a < 20 || c < 2 || c >= width - 2)
            continue;
        const float t = m - _mm_cvtss_f32(floor);
        std::uint32_t *p = bits + static_cast<std::ptrdiff_t>(a) * pitch + c;
        const float *z = zBits + static_cast<std::ptrdiff_t>(a) * zPitch + c;
        const __m128i pixels = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
        const __m128 depths = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(z)));
        const __m128i out = Blend2(pixels, t, depths, l);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(p), out);
    }
}
