// The wide walks of the dancers' lines: the major axis is cut once to the steps that can plot (the
// 2-pixel and 20-row margins), the minor coordinate keeps the plain walk's running float sum (its
// fraction is the blend weight, so it must be the same float), its floor comes from a conversion
// instead of a library call, and each pixel is blended with its three channels in one register and
// written through the depth test's mask instead of a branch. Also the four-lane line set-up
// (LINE_SetUp4), the same for every level.
#include "raster/line.h"
#include "raster/raster_local.h"

#include <emmintrin.h>
#include <xmmintrin.h>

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


namespace {

// Lane by lane: `yes` where the mask is set, else `no`.
inline __m128 Select(__m128 mask, __m128 yes, __m128 no)
{
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

inline __m128i Select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// floor and ceil of values within the int range, exactly, four lanes.
inline __m128i Floor4(__m128 v)
{
    const __m128i t = _mm_cvttps_epi32(v);
    return _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), v)));
}

inline __m128i Ceil4(__m128 v)
{
    const __m128i t = _mm_cvttps_epi32(v);
    return _mm_sub_epi32(t, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(t), v)));
}

}  // namespace

// LINE_SkippedHere and LINE_WalkOf (line.cpp) in four lanes: both axes' cases are worked out in
// every lane and the lane's own picked, so each lane takes the same operations on the same values as
// the branch it stands for; the quotients are the same correctly rounded divides.
unsigned LINE_SetUp4(__m128 x0, __m128 y0, __m128 x1, __m128 y1, __m128 w0, __m128 w1, std::uint32_t colour,
                     TLineSetUp *out)
{
    if (!GBL_Bits || !GBL_ZBits)
        return 0;
    const float wf = static_cast<float>(GBL_Width), hf = static_cast<float>(GBL_Height);
    const __m128 width = _mm_set1_ps(wf);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    // Finite and within a million: |v| <= 1e6 is false for infinities and not-a-number.
    const __m128 limit = _mm_set1_ps(1.0e6f);
    const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmple_ps(_mm_and_ps(x0, magnitude), limit),
                                                _mm_cmple_ps(_mm_and_ps(y0, magnitude), limit)),
                                     _mm_and_ps(_mm_cmple_ps(_mm_and_ps(x1, magnitude), limit),
                                                _mm_cmple_ps(_mm_and_ps(y1, magnitude), limit)));
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(20.0f), bottom = _mm_set1_ps(hf - 21);
    const __m128 beyond =
        _mm_or_ps(_mm_or_ps(_mm_and_ps(_mm_cmplt_ps(x0, zero), _mm_cmplt_ps(x1, zero)),
                            _mm_and_ps(_mm_cmplt_ps(y0, top), _mm_cmplt_ps(y1, top))),
                  _mm_or_ps(_mm_and_ps(_mm_cmpge_ps(x0, width), _mm_cmpge_ps(x1, width)),
                            _mm_and_ps(_mm_cmpge_ps(y0, bottom), _mm_cmpge_ps(y1, bottom))));
    const unsigned drawn = static_cast<unsigned>(_mm_movemask_ps(_mm_andnot_ps(beyond, inside)));
    if (!drawn)
        return 0;

    const __m128 depth = _mm_mul_ps(_mm_add_ps(w0, w1), _mm_set1_ps(0.5f));
    const __m128 dx = _mm_and_ps(_mm_sub_ps(x1, x0), magnitude), dy = _mm_and_ps(_mm_sub_ps(y1, y0), magnitude);
    const __m128 columns = _mm_cmpgt_ps(dx, dy);
    // The major axis p and the minor q of each lane's case.
    const __m128 p0 = Select(columns, x0, y0), p1 = Select(columns, x1, y1);
    const __m128 q0 = Select(columns, y0, x0), q1 = Select(columns, y1, x1);
    const __m128 length = Select(columns, dx, dy);
    const __m128i i = Floor4(p0), j = Ceil4(p1);
    const __m128i same = _mm_cmpeq_epi32(i, j), forward = _mm_cmplt_epi32(i, j);
    const __m128 ahead = _mm_castsi128_ps(forward);
    // Forward: m = q0 - (p0 - i) * (q1 - q0) / (j - i); backward: m = q1 - (p1 - j) * (q0 - q1) / (i - j).
    const __m128 from = Select(ahead, p0, p1);
    const __m128 whole = _mm_cvtepi32_ps(Select(forward, i, j));
    const __m128 rise = Select(ahead, _mm_sub_ps(q1, q0), _mm_sub_ps(q0, q1));
    const __m128 steps = _mm_cvtepi32_ps(Select(forward, _mm_sub_epi32(j, i), _mm_sub_epi32(i, j)));
    const __m128 m = Select(_mm_castsi128_ps(same), q1,
                            _mm_sub_ps(Select(ahead, q0, q1), _mm_div_ps(_mm_mul_ps(_mm_sub_ps(from, whole), rise), steps)));
    __m128 slope = _mm_andnot_ps(_mm_castsi128_ps(same), _mm_div_ps(_mm_sub_ps(q1, q0), length));
    slope = Select(ahead, slope, _mm_xor_ps(slope, _mm_set1_ps(-0.0f)));
    const __m128i a = Select(forward, i, j);
    const __m128i b = Select(forward, j, Select(same, _mm_add_epi32(j, _mm_set1_epi32(1)), i));
    const __m128i hi = Select(_mm_castps_si128(columns), _mm_set1_epi32(static_cast<std::int32_t>(GBL_Width)),
                              _mm_set1_epi32(static_cast<std::int32_t>(GBL_Height)));
    const __m128i rows = _mm_andnot_si128(_mm_castps_si128(columns), _mm_set1_epi32(1));

    // Lanes to records: a, b, m, slope | lo, hi, depth, k2 | k1, k0, rows, 0.
    __m128 r0 = _mm_castsi128_ps(a), r1 = _mm_castsi128_ps(b), r2 = m, r3 = slope;
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_castsi128_ps(hi), s2 = depth,
           s3 = _mm_castsi128_ps(_mm_set1_epi32(static_cast<std::int32_t>((colour >> 16) & 0xFF)));
    _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
    __m128 t0 = _mm_castsi128_ps(_mm_set1_epi32(static_cast<std::int32_t>((colour >> 8) & 0xFF)));
    __m128 t1 = _mm_castsi128_ps(_mm_set1_epi32(static_cast<std::int32_t>(colour & 0xFF)));
    __m128 t2 = _mm_castsi128_ps(rows), t3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
    const __m128 words[3][4] = {{r0, r1, r2, r3}, {s0, s1, s2, s3}, {t0, t1, t2, t3}};
    for (int k = 0; k < 4; ++k)
        for (int w = 0; w < 3; ++w)
            _mm_store_ps(reinterpret_cast<float *>(out[k].bytes + 16 * w), words[w][k]);
    return drawn;
}
