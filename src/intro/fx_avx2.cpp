// The AVX2 kernels of the frame passes: eight pixels a step in 256-bit registers, the same lane
// arithmetic as the SSE2 kernels (fx_sse2.cpp), the pixels after the last full step by the plain
// kernels. Built with -mavx2 and without contracted multiply-adds; only called after the processor
// check of SIMD_Best().
#include "intro/fx_local.h"

#include <immintrin.h>

namespace {

constexpr std::uint32_t HalfMask = 0xFEFEFF;

inline __m256i Load(const std::uint32_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

inline void Store(std::uint32_t *p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}

// Eight source pixels into sixteen of each row, as the SSE2 step in wider lanes: the in-lane
// unpacks want the pixels in the 64-bit pair order 0, 2, 1, 3 (one permute), and gathering the
// previous frame's even columns from the two loads by an in-lane shuffle gives them in that order.
// The previous columns are read before the row is written.
inline void ScaleStep(__m256i s, std::uint32_t *even, std::uint32_t *odd, __m256i mask)
{
    const __m256i previous = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(Load(even)), _mm256_castsi256_ps(Load(even + 8)), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i q = _mm256_permute4x64_epi64(s, 0xD8);
    const __m256i m = _mm256_and_si256(q, mask);
    const __m256i average = _mm256_srli_epi32(_mm256_add_epi32(m, _mm256_and_si256(previous, mask)), 1);
    const __m256i half = _mm256_srli_epi32(m, 1);
    Store(even, _mm256_unpacklo_epi32(q, average));
    Store(even + 8, _mm256_unpackhi_epi32(q, average));
    Store(odd, _mm256_unpacklo_epi32(half, half));
    Store(odd + 8, _mm256_unpackhi_epi32(half, half));
}

void ScaleRow(const std::uint32_t *source, std::uint32_t *even, std::uint32_t *odd, std::uint32_t n)
{
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(HalfMask));
    std::uint32_t x = 0;
    for (; x + 8 <= n; x += 8)
        ScaleStep(Load(source + x), even + 2 * x, odd + 2 * x, mask);
    FX_PlainScaleRow(source + x, even + 2 * x, odd + 2 * x, n - x);
}

struct TFogLanes {
    __m256 zero, one, start, scale, half, top, keepFrom;
    __m256i saturated, colourRB, colourGA, rbBytes, gaBytes, carry, fourth;
};

inline TFogLanes FogLanes(const TFogParams *fog)
{
    TFogLanes l;
    l.zero = _mm256_setzero_ps();
    l.one = _mm256_set1_ps(1.0f);
    l.start = _mm256_set1_ps(fog->start);
    l.scale = _mm256_set1_ps(fog->scale);
    l.half = _mm256_castsi256_ps(_mm256_set1_epi32(FX_FogHalfBits));
    l.top = _mm256_set1_ps(255.0f);
    l.keepFrom = _mm256_set1_ps(FX_FogKeepFromCached(fog));
    l.saturated = _mm256_set1_epi32(254);
    l.colourRB = _mm256_set1_epi32(static_cast<int>((fog->colour & 0x00FF00FFu) << 7));
    l.colourGA = _mm256_set1_epi32(static_cast<int>((fog->colour >> 8) & 0x00FF00FFu));
    l.rbBytes = _mm256_set1_epi32(0x7F807F80);
    l.gaBytes = _mm256_set1_epi32(0x00FF00FF);
    l.carry = _mm256_set1_epi32(static_cast<int>(0xFF00FF00u));
    l.fourth = _mm256_set1_epi32(0x01000000);
    return l;
}

// Eight pixels fogged by their depth values, as the SSE2 step (fx_sse2.cpp) in wider lanes.
inline __m256i FogStep(__m256i p, __m256 z, const TFogLanes &l)
{
    const __m256 d = _mm256_sub_ps(_mm256_div_ps(l.one, _mm256_max_ps(z, l.zero)), l.start);
    const __m256 x = _mm256_min_ps(_mm256_add_ps(_mm256_mul_ps(d, l.scale), l.half), l.top);
    __m256i c = _mm256_cvttps_epi32(x);
    c = _mm256_sub_epi32(c, _mm256_cmpgt_epi32(c, l.saturated));
    const __m256i weighted = _mm256_castps_si256(_mm256_cmp_ps(d, l.zero, _CMP_GT_OQ));
    c = _mm256_and_si256(c, weighted);
    const __m256i c2 = _mm256_add_epi32(c, c);
    const __m256i wRB = _mm256_or_si256(c2, _mm256_slli_epi32(c2, 16));
    const __m256i wGA = _mm256_or_si256(c, _mm256_and_si256(weighted, l.fourth));
    const __m256i dRB = _mm256_and_si256(_mm256_slli_epi32(p, 7), l.rbBytes);
    const __m256i dGA = _mm256_and_si256(_mm256_srli_epi32(p, 8), l.gaBytes);
    const __m256i tRB = _mm256_mulhi_epi16(_mm256_sub_epi16(l.colourRB, dRB), wRB);
    const __m256i tGA = _mm256_and_si256(_mm256_mullo_epi16(_mm256_sub_epi16(l.colourGA, dGA), wGA), l.carry);
    return _mm256_add_epi16(_mm256_add_epi16(p, tRB), tGA);
}

// True where the fog keeps every pixel of a step (all its depth values at least the fog's
// FX_FogKeepFrom, none not-a-number): the step's weights would all be 0, so it is neither blended
// nor stored.
inline bool FogKeepsAll(__m256 z, const TFogLanes &l)
{
    return _mm256_movemask_ps(_mm256_cmp_ps(z, l.keepFrom, _CMP_GE_OQ)) == 0xFF;
}

void Fog(std::uint32_t *pixels, const float *depth, std::int32_t n, const TFogParams *fog)
{
    if (!FX_FogFits(fog))
        return FX_PlainFog(pixels, depth, n, fog);
    const TFogLanes lanes = FogLanes(fog);
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 z = _mm256_loadu_ps(depth + i);
        if (!FogKeepsAll(z, lanes))
            Store(pixels + i, FogStep(Load(pixels + i), z, lanes));
    }
    FX_PlainFog(pixels + i, depth + i, n - i, fog);
}

// The fog and the scale-up of one row: the row fogged whole and then scaled up while it is still
// in the nearest cache (one step doing both holds too many constants for the registers). While the
// fog works, the screen lines the scale-up reads and writes next are fetched (the 64 bytes of each
// row that one step's eight pixels become): the 1.2 MB screen is not in the caches by then, and
// the fog's arithmetic hides the wait the scale-up's stores had.
void FogScaleRow(std::uint32_t *source, const float *depth, std::uint32_t *even, std::uint32_t *odd, std::uint32_t n,
                 const TFogParams *fog)
{
    if (!FX_FogFits(fog)) {
        FX_PlainFog(source, depth, static_cast<std::int32_t>(n), fog);
        return ScaleRow(source, even, odd, n);
    }
    const TFogLanes lanes = FogLanes(fog);
    std::uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        _mm_prefetch(reinterpret_cast<const char *>(even + 2 * i), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(odd + 2 * i), _MM_HINT_T0);
        const __m256 z = _mm256_loadu_ps(depth + i);
        if (!FogKeepsAll(z, lanes))
            Store(source + i, FogStep(Load(source + i), z, lanes));
    }
    FX_PlainFog(source + i, depth + i, static_cast<std::int32_t>(n - i), fog);
    ScaleRow(source, even, odd, n);
}

void FadeBlack(std::uint32_t *pixels, std::int32_t n, std::uint32_t w)
{
    const short s = static_cast<short>(w);
    const __m256i weights = _mm256_setr_epi16(s, s, s, 256, s, s, s, 256, s, s, s, 256, s, s, s, 256);
    const __m256i zero = _mm256_setzero_si256();
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i p = Load(pixels + i);
        const __m256i low = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(p, zero), weights), 8);
        const __m256i high = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(p, zero), weights), 8);
        Store(pixels + i, _mm256_packus_epi16(low, high));
    }
    FX_PlainFadeBlack(pixels + i, n - i, w);
}

void FadeWhite(std::uint32_t *pixels, std::int32_t n, std::uint32_t w)
{
    const __m256i weights = _mm256_set1_epi16(static_cast<short>(w));
    const __m256i white = _mm256_set1_epi16(255), zero = _mm256_setzero_si256();
    const __m256i fourth = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i p = Load(pixels + i);
        __m256i low = _mm256_unpacklo_epi8(p, zero), high = _mm256_unpackhi_epi8(p, zero);
        low = _mm256_add_epi16(low, _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(white, low), weights), 8));
        high = _mm256_add_epi16(high, _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(white, high), weights), 8));
        Store(pixels + i, _mm256_or_si256(_mm256_packus_epi16(low, high), fourth));
    }
    FX_PlainFadeWhite(pixels + i, n - i, w);
}

void Tint(std::uint32_t *pixels, std::int32_t n)
{
    const __m256i byte = _mm256_set1_epi32(0xFF);
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i p = Load(pixels + i);
        const __m256i r =
            _mm256_add_epi32(_mm256_srli_epi32(_mm256_and_si256(_mm256_srli_epi32(p, 16), byte), 2), _mm256_set1_epi32(20));
        const __m256i g =
            _mm256_srli_epi32(_mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(p, 8), byte), _mm256_set1_epi32(15)), 3);
        const __m256i b = _mm256_srli_epi32(_mm256_add_epi32(_mm256_and_si256(p, byte), _mm256_set1_epi32(100)), 1);
        Store(pixels + i, _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(g, 8)), b));
    }
    FX_PlainTint(pixels + i, n - i);
}

void BlendWhite(std::uint32_t *row, const std::uint32_t *picture, std::int32_t n, std::int32_t w)
{
    if (w < 0 || w > 255)
        return FX_PlainBlendWhite(row, picture, n, w);
    const __m256i weights = _mm256_set1_epi16(static_cast<short>(w));
    const __m256i base = _mm256_set1_epi16(static_cast<short>(255 * (256 - w)));
    const __m256i zero = _mm256_setzero_si256(), rgb = _mm256_set1_epi32(0x00FFFFFF);
    std::int32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i c = picture ? Load(picture + x) : _mm256_set1_epi32(0xFFFFFF);
        const __m256i low =
            _mm256_srli_epi16(_mm256_add_epi16(base, _mm256_mullo_epi16(_mm256_unpacklo_epi8(c, zero), weights)), 8);
        const __m256i high =
            _mm256_srli_epi16(_mm256_add_epi16(base, _mm256_mullo_epi16(_mm256_unpackhi_epi8(c, zero), weights)), 8);
        Store(row + x, _mm256_and_si256(_mm256_packus_epi16(low, high), rgb));
    }
    FX_PlainBlendWhite(row + x, picture ? picture + x : nullptr, n - x, w);
}

}  // namespace

const TFxKernels FX_Avx2Kernels = {ScaleRow, Fog, FadeBlack, FadeWhite, Tint, BlendWhite, FogScaleRow};
