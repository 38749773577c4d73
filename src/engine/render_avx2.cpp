// AVX2 kernels of the face loop (built with -mavx2 and without contracted multiply-adds).
#include "engine/render_wide.h"

#include "raster/clip.h"

#include <immintrin.h>

// Each step loads eight packed vertices, splits them into x, y and z lanes, tests those
// object-space positions against the flagged planes, then transforms, projects and interleaves the
// results again. The arrays are indexed by absolute vertex number, so in, out and states point at
// vertex 0, not at first.
std::uint32_t RENDER_TransformAvx2(const float *in, float *out, std::uint16_t *states, std::uint32_t first,
                                   std::uint32_t end, const TMatrix *m, const TRenderView *view,
                                   const TRenderPlanes *planes)
{
    const __m256 m0 = _mm256_set1_ps(m->m0), m1 = _mm256_set1_ps(m->m1), m2 = _mm256_set1_ps(m->m2);
    const __m256 m3 = _mm256_set1_ps(m->m3), m4 = _mm256_set1_ps(m->m4), m5 = _mm256_set1_ps(m->m5);
    const __m256 m6 = _mm256_set1_ps(m->m6), m7 = _mm256_set1_ps(m->m7), m8 = _mm256_set1_ps(m->m8);
    const __m256 m9 = _mm256_set1_ps(m->m9), m10 = _mm256_set1_ps(m->m10), m11 = _mm256_set1_ps(m->m11);
    const __m256 factorX = _mm256_set1_ps(view->factorX), centreX = _mm256_set1_ps(view->centreX);
    const __m256 factorY = _mm256_set1_ps(view->factorY), centreY = _mm256_set1_ps(view->centreY);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 below = _mm256_set1_ps(CLIP_Epsilon), outside = _mm256_set1_ps(-CLIP_Epsilon);
    // Null planes count as no flagged planes; states, if given, then receive only the known bit.
    const int flagged = planes ? planes->flagged : 0;
    std::uint32_t i = first;
    // The subtraction is unsigned, so first > end would wrap to a huge count; the second test
    // stops that. With first = 0 and end = 20 the loop does vertices 0 to 15 and 16 is returned.
    for (; end - i >= 8 && i < end; i += 8) {
        // Vertices i .. i + 3 in the low lanes, i + 4 .. i + 7 in the high ones, each half packed
        // as x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3 and sorted into x, y and z lanes in place.
        const float *p = in + 3 * static_cast<std::size_t>(i);
        // The three loads cover exactly the 24 floats of eight vertices, so nothing past the last
        // one is read.
        const __m256 a = _mm256_loadu2_m128(p + 12, p), b = _mm256_loadu2_m128(p + 16, p + 4);
        const __m256 c = _mm256_loadu2_m128(p + 20, p + 8);
        const __m256 x = _mm256_shuffle_ps(a, _mm256_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
        const __m256 y = _mm256_shuffle_ps(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                                           _mm256_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 z = _mm256_shuffle_ps(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                                           _mm256_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
        if (states) {
            // The known bit is set for every vertex, so a tested vertex inside all planes still
            // has a nonzero state.
            __m256i bits = _mm256_set1_epi32(0x8000);
            for (int k = 0; k < flagged; ++k) {
                // The terms are added in the order x, z, y; float addition is not associative, so
                // another order could change a bit near a threshold.
                const __m256 distance = _mm256_sub_ps(
                    _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, _mm256_set1_ps(planes->nx[k])),
                                                _mm256_mul_ps(z, _mm256_set1_ps(planes->nz[k]))),
                                  _mm256_mul_ps(y, _mm256_set1_ps(planes->ny[k]))),
                    _mm256_set1_ps(planes->d[k]));
                bits = _mm256_or_si256(bits, _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(distance, outside, _CMP_LT_OQ)),
                                                              _mm256_set1_epi32(planes->outBit[k])));
                bits = _mm256_or_si256(bits, _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(distance, below, _CMP_LT_OQ)),
                                                              _mm256_set1_epi32(planes->belowBit[k])));
            }
            // Unsigned packing keeps 0x8000, which a signed pack would clamp to 0x7FFF. Packing
            // the two extracted halves also keeps vertex order.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(states + i),
                             _mm_packus_epi32(_mm256_castsi256_si128(bits), _mm256_extracti128_si256(bits, 1)));
        }
        const __m256 vx = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m0, x), _mm256_mul_ps(m1, y)), _mm256_mul_ps(m2, z)), m3);
        const __m256 vy = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m4, x), _mm256_mul_ps(m5, y)), _mm256_mul_ps(m6, z)), m7);
        const __m256 vz = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m8, x), _mm256_mul_ps(m9, y)), _mm256_mul_ps(m10, z)), m11);
        // Depth is not tested here: z = 0 gives an infinite 1/z, and negative z is projected like
        // any other.
        const __m256 inv = _mm256_div_ps(one, vz);
        const __m256 sx = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(inv, vx), factorX), centreX);
        // Screen y grows downwards, hence the subtraction: factorY 256, centreY 120, vy 0.5 and vz
        // 2 give 120 - 64 = 56. The product order differs from sx and affects rounding.
        const __m256 sy = _mm256_sub_ps(centreY, _mm256_mul_ps(_mm256_mul_ps(factorY, vy), inv));
        // One entry (sx, sy, 1/z, z) per vertex: a 4 x 4 transpose in each half, then the halves'
        // entries put in vertex order.
        const __m256 t0 = _mm256_unpacklo_ps(sx, sy), t1 = _mm256_unpackhi_ps(sx, sy);
        const __m256 t2 = _mm256_unpacklo_ps(inv, vz), t3 = _mm256_unpackhi_ps(inv, vz);
        const __m256 e0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));   // vertices 0 | 4
        const __m256 e1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));   // 1 | 5
        const __m256 e2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));   // 2 | 6
        const __m256 e3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));   // 3 | 7
        float *o = out + 4 * static_cast<std::size_t>(i);
        // Selector 0x20 joins the low halves (vertices 0 to 3), 0x31 the high halves (4 to 7).
        _mm256_storeu_ps(o, _mm256_permute2f128_ps(e0, e1, 0x20));
        _mm256_storeu_ps(o + 8, _mm256_permute2f128_ps(e2, e3, 0x20));
        _mm256_storeu_ps(o + 16, _mm256_permute2f128_ps(e0, e1, 0x31));
        _mm256_storeu_ps(o + 24, _mm256_permute2f128_ps(e2, e3, 0x31));
    }
    // Up to seven vertices remain for the caller; a range shorter than eight returns first
    // unchanged.
    return i;
}
