// The wide walks of the dancers' lines: the major axis is cut once to the steps that can plot (the
// 2-pixel and 20-row margins), the minor coordinate keeps the plain walk's running float sum (its
// fraction is the blend weight, so it must be the same float), its floor comes from a conversion
// instead of a library call, and each pixel is blended with its three channels in one register and
// written through the depth test's mask instead of a branch.
#include "raster/raster_local.h"

#include <emmintrin.h>

namespace {

// floor of a value within the int range, exactly.
inline std::int32_t Floor(float value)
{
    const std::int32_t t = static_cast<std::int32_t>(value);
    return t - (static_cast<float>(t) > value ? 1 : 0);
}

// The colour of the line blended into one pixel by the weights in `t` (t, t, t, 1), kept where the
// line is not nearer than the depth value: (byte - k) * t + k per channel, truncated, as the plain
// plot computes it; the fourth byte comes through as (byte - 0) * 1 + 0.
inline void Plot(std::uint32_t *p, const float *z, float depth, __m128 t, __m128i k, __m128 kf)
{
    const std::uint32_t pixel = *p;
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(pixel)), zero), zero);
    const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(bytes, k)), t), kf);
    __m128i q = _mm_and_si128(_mm_cvttps_epi32(v), _mm_set1_epi32(0xFF));
    q = _mm_packus_epi16(_mm_packs_epi32(q, q), zero);
    const std::uint32_t blended = static_cast<std::uint32_t>(_mm_cvtsi128_si32(q));
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(depth > *z);
    *p = (blended & mask) | (pixel & ~mask);
}

inline __m128 Weights(float t)
{
    return _mm_setr_ps(t, t, t, 1.0f);
}

// The walk's start as the plain walk cuts it: steps before lo - 1 are taken in one multiply.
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

void LINE_WideColumns(const TLineWalk *w)
{
    std::int32_t a, b;
    float m;
    Start(w, &a, &b, &m);
    const std::int32_t width = static_cast<std::int32_t>(GBL_Width), height = static_cast<std::int32_t>(GBL_Height);
    // Columns 2 .. width - 3 plot; the walk ends at the last of them.
    const std::int32_t last = b < width - 3 ? b : width - 3;
    const __m128i k = _mm_setr_epi32(w->k2, w->k1, w->k0, 0);
    const __m128 kf = _mm_cvtepi32_ps(k);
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
        Plot(p, z, depth, Weights(t), k, kf);
        Plot(p + pitch, z + zPitch, depth, Weights(1.0f - t), k, kf);
    }
}

void LINE_WideRows(const TLineWalk *w)
{
    std::int32_t a, b;
    float m;
    Start(w, &a, &b, &m);
    const std::int32_t width = static_cast<std::int32_t>(GBL_Width), height = static_cast<std::int32_t>(GBL_Height);
    // Rows 20 .. height - 21 plot; the walk ends at the last of them.
    const std::int32_t last = b < height - 21 ? b : height - 21;
    const __m128i k = _mm_setr_epi32(w->k2, w->k1, w->k0, 0);
    const __m128 kf = _mm_cvtepi32_ps(k);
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
        Plot(p, z, depth, Weights(t), k, kf);
        Plot(p + 1, z + 1, depth, Weights(1.0f - t), k, kf);
    }
}

