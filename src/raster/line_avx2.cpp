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
    __m256i narrow;
    __m128 depth;
};

inline TLanes Lanes(const TLineWalk *w)
{
    TLanes l;
    l.k = _mm256_setr_epi32(w->k2, w->k1, w->k0, 0, w->k2, w->k1, w->k0, 0);
    l.kf = _mm256_cvtepi32_ps(l.k);
    l.scale = _mm256_setr_ps(1.0f, 1.0f, 1.0f, 0.0f, -1.0f, -1.0f, -1.0f, 0.0f);
    l.offset = _mm256_setr_ps(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    l.narrow = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    l.depth = _mm_set1_ps(w->depth);
    return l;
}

// Two pixels (a, b in the low and high word of `pixels`) blended by weights t and 1 - t (t in lane
// 0 of `t`), each kept where the line is not nearer than its depth value (the low two lanes of `z`);
// returns the two results in the low two words (the words above are not stored). Every blended
// channel is (byte - k) * w + k with w in [0, 1], which lies between byte and k, so it converts to
// 0 .. 255 and a byte of each word carries it (the plain plot's & 0xFF keeps it as it is).
inline __m128i Blend2(__m128i pixels, __m128 t, __m128 z, const TLanes &l)
{
    const __m256i bytes = _mm256_cvtepu8_epi32(pixels);
    const __m256 weights = _mm256_add_ps(_mm256_mul_ps(_mm256_broadcastss_ps(t), l.scale), l.offset);
    const __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(bytes, l.k)), weights), l.kf);
    // The low byte of each word to the low word of its half, then the high half's to word 1.
    const __m256i q = _mm256_shuffle_epi8(_mm256_cvttps_epi32(v), l.narrow);
    const __m128i blended = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(q, _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0)));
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

// Each step keeps the running sum in lane 0 of a register; the steps before the first that can
// plot (column 2, row 20) only take the sum, and the minor coordinate's range is one unsigned compare.
void LINE_Avx2Columns(const TLineWalk *w)
{
    std::int32_t a, b;
    float m;
    Start(w, &a, &b, &m);
    const std::int32_t width = static_cast<std::int32_t>(GBL_Width), height = static_cast<std::int32_t>(GBL_Height);
    const std::int32_t last = b < width - 3 ? b : width - 3;
    // Rows 20 .. height - 21 plot: none in a view of 40 rows or fewer.
    if (height <= 40)
        return;
    const std::uint32_t rows = static_cast<std::uint32_t>(height - 40);
    const float slope = w->slope;
    for (; a < last && a < 1; ++a)
        m += slope;
    if (a >= last)
        return;
    const TLanes l = Lanes(w);
    const __m128 step = _mm_set_ss(slope);
    __m128 sum = _mm_set_ss(m);
    const std::int32_t pitch = GBL_Pitch, zPitch = GBL_ZPitch;
    // The view's pointers held here: the pixel stores could alias them, so each step would load them
    // again.
    std::uint32_t *const bits = GBL_Bits;
    const float *const zBits = GBL_ZBits;
    while (a < last) {
        sum = _mm_add_ss(sum, step);
        ++a;
        const __m128 floor = _mm_floor_ss(sum, sum);
        const std::int32_t r = _mm_cvttss_si32(floor);
        if (static_cast<std::uint32_t>(r) - 20u >= rows)
            continue;
        const __m128 t = _mm_sub_ss(sum, floor);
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
    // Columns 2 .. width - 3 plot: none in a view of 4 columns or fewer.
    if (width <= 4)
        return;
    const std::uint32_t columns = static_cast<std::uint32_t>(width - 4);
    const float slope = w->slope;
    for (; a < last && a < 19; ++a)
        m += slope;
    if (a >= last)
        return;
    const TLanes l = Lanes(w);
    const __m128 step = _mm_set_ss(slope);
    __m128 sum = _mm_set_ss(m);
    const std::int32_t pitch = GBL_Pitch, zPitch = GBL_ZPitch;
    // The view's pointers held here: the pixel stores could alias them, so each step would load them
    // again.
    std::uint32_t *const bits = GBL_Bits;
    const float *const zBits = GBL_ZBits;
    while (a < last) {
        sum = _mm_add_ss(sum, step);
        ++a;
        const __m128 floor = _mm_floor_ss(sum, sum);
        const std::int32_t c = _mm_cvttss_si32(floor);
        if (static_cast<std::uint32_t>(c) - 2u >= columns)
            continue;
        const __m128 t = _mm_sub_ss(sum, floor);
        std::uint32_t *p = bits + static_cast<std::ptrdiff_t>(a) * pitch + c;
        const float *z = zBits + static_cast<std::ptrdiff_t>(a) * zPitch + c;
        const __m128i pixels = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
        const __m128 depths = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(z)));
        const __m128i out = Blend2(pixels, t, depths, l);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(p), out);
    }
}
