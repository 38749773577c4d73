// The SSE2 kernels of the frame passes: four pixels a step in 128-bit registers, the pixels after
// the last full step by the plain kernels. Channels are blended in 16-bit lanes as
// (d * (256 - w) + c * w) >> 8, which equals d + floor((c - d) * w / 256) and never leaves 0..65280
// (the fog takes the same integers from a high-half multiply, FogStep).
#include "intro/fx_local.h"

#include <emmintrin.h>

namespace {

constexpr std::uint32_t HalfMask = 0xFEFEFF;   // as FX_HalfMask: the carries land in cleared bits

inline __m128i Load(const std::uint32_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

inline void Store(std::uint32_t *p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

// Four source pixels into eight of each row: the previous frame's even columns (the even words of
// the eight) gathered into one register, the four averages worked out together, and each row
// interleaved from the source and its averages or halves. The previous columns are read before the
// row is written.
inline void ScaleStep(__m128i s, std::uint32_t *even, std::uint32_t *odd, __m128i mask)
{
    const __m128i previous = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(Load(even)), _mm_castsi128_ps(Load(even + 4)), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i m = _mm_and_si128(s, mask);
    const __m128i average = _mm_srli_epi32(_mm_add_epi32(m, _mm_and_si128(previous, mask)), 1);
    const __m128i half = _mm_srli_epi32(m, 1);
    Store(even, _mm_unpacklo_epi32(s, average));
    Store(even + 4, _mm_unpackhi_epi32(s, average));
    Store(odd, _mm_unpacklo_epi32(half, half));
    Store(odd + 4, _mm_unpackhi_epi32(half, half));
}

void ScaleRow(const std::uint32_t *source, std::uint32_t *even, std::uint32_t *odd, std::uint32_t n)
{
    const __m128i mask = _mm_set1_epi32(static_cast<int>(HalfMask));
    std::uint32_t x = 0;
    for (; x + 4 <= n; x += 4)
        ScaleStep(Load(source + x), even + 2 * x, odd + 2 * x, mask);
    FX_PlainScaleRow(source + x, even + 2 * x, odd + 2 * x, n - x);
}

// The constants of a fog step, set once per call.
struct TFogLanes {
    __m128 zero, one, start, scale, half, top, keepFrom;
    __m128i saturated, colourRB, colourGA, rbBytes, gaBytes, carry, fourth;
};

inline TFogLanes FogLanes(const TFogParams *fog)
{
    TFogLanes l;
    l.zero = _mm_setzero_ps();
    l.one = _mm_set1_ps(1.0f);
    l.start = _mm_set1_ps(fog->start);
    l.scale = _mm_set1_ps(fog->scale);
    l.half = _mm_castsi128_ps(_mm_set1_epi32(FX_FogHalfBits));
    l.top = _mm_set1_ps(255.0f);
    l.keepFrom = _mm_set1_ps(FX_FogKeepFromCached(fog));
    l.saturated = _mm_set1_epi32(254);
    l.colourRB = _mm_set1_epi32(static_cast<int>((fog->colour & 0x00FF00FFu) << 7));
    l.colourGA = _mm_set1_epi32(static_cast<int>((fog->colour >> 8) & 0x00FF00FFu));
    l.rbBytes = _mm_set1_epi32(0x7F807F80);
    l.gaBytes = _mm_set1_epi32(0x00FF00FF);
    l.carry = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    l.fourth = _mm_set1_epi32(0x01000000);
    return l;
}

// Four pixels fogged by their depth values, the plain kernel's divide, subtract and multiply in
// each lane. No geometry (0, negative or not-a-number) is made +0 first, so its 1/z is infinite and
// it takes the colour as the far fog does. The weight round(x) is the truncation of x + (0.5 - 2^-25)
// (for x >= 0 the same integer, halves included), clamped so 255 and more give 256; where d is not
// above 0 the pixel is kept by a weight of 0. Blue and red are blended as words shifted up by 7:
// d + floor((c - d) * w / 256) is the high half of ((c - d) << 7) * 2w; green and the fourth byte
// take (c - d) * w in 16-bit lanes, whose bits 8..15 are floor((c - d) * w / 256) mod 256 in the
// byte above each channel, added to the pixel. The fourth byte is blended with 256 toward 0
// wherever a weight is used, so it ends 0 as PIXEL_Blend leaves it, and stays where the pixel is kept.
inline __m128i FogStep(__m128i p, __m128 z, const TFogLanes &l)
{
    const __m128 d = _mm_sub_ps(_mm_div_ps(l.one, _mm_max_ps(z, l.zero)), l.start);
    const __m128 x = _mm_min_ps(_mm_add_ps(_mm_mul_ps(d, l.scale), l.half), l.top);
    __m128i c = _mm_cvttps_epi32(x);
    c = _mm_sub_epi32(c, _mm_cmpgt_epi32(c, l.saturated));
    const __m128i weighted = _mm_castps_si128(_mm_cmpgt_ps(d, l.zero));
    c = _mm_and_si128(c, weighted);
    const __m128i c2 = _mm_add_epi32(c, c);
    const __m128i wRB = _mm_or_si128(c2, _mm_slli_epi32(c2, 16));
    const __m128i wGA = _mm_or_si128(c, _mm_and_si128(weighted, l.fourth));
    const __m128i dRB = _mm_and_si128(_mm_slli_epi32(p, 7), l.rbBytes);
    const __m128i dGA = _mm_and_si128(_mm_srli_epi32(p, 8), l.gaBytes);
    const __m128i tRB = _mm_mulhi_epi16(_mm_sub_epi16(l.colourRB, dRB), wRB);
    const __m128i tGA = _mm_and_si128(_mm_mullo_epi16(_mm_sub_epi16(l.colourGA, dGA), wGA), l.carry);
    return _mm_add_epi16(_mm_add_epi16(p, tRB), tGA);
}

// True where the fog keeps every pixel of a step (all its depth values at least the fog's
// FX_FogKeepFrom, none not-a-number): the step's weights would all be 0, so it is neither blended
// nor stored.
inline bool FogKeepsAll(__m128 z, const TFogLanes &l)
{
    return _mm_movemask_ps(_mm_cmpge_ps(z, l.keepFrom)) == 0xF;
}

void Fog(std::uint32_t *pixels, const float *depth, std::int32_t n, const TFogParams *fog)
{
    if (!FX_FogFits(fog))
        return FX_PlainFog(pixels, depth, n, fog);
    const TFogLanes lanes = FogLanes(fog);
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 z = _mm_loadu_ps(depth + i);
        if (!FogKeepsAll(z, lanes))
            Store(pixels + i, FogStep(Load(pixels + i), z, lanes));
    }
    FX_PlainFog(pixels + i, depth + i, n - i, fog);
}

// The fog and the scale-up of one row: the row fogged whole and then scaled up while it is still
// in the nearest cache (one step doing both holds too many constants for the registers). While the
// fog works, the screen lines the scale-up reads and writes next are fetched (the 64 bytes of each
// row that every second step's eight pixels become, as the AVX2 kernel).
void FogScaleRow(std::uint32_t *source, const float *depth, std::uint32_t *even, std::uint32_t *odd, std::uint32_t n,
                 const TFogParams *fog)
{
    if (!FX_FogFits(fog)) {
        FX_PlainFog(source, depth, static_cast<std::int32_t>(n), fog);
        return ScaleRow(source, even, odd, n);
    }
    const TFogLanes lanes = FogLanes(fog);
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        if ((i & 4) == 0) {
            _mm_prefetch(reinterpret_cast<const char *>(even + 2 * i), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char *>(odd + 2 * i), _MM_HINT_T0);
        }
        const __m128 z = _mm_loadu_ps(depth + i);
        if (!FogKeepsAll(z, lanes))
            Store(source + i, FogStep(Load(source + i), z, lanes));
    }
    FX_PlainFog(source + i, depth + i, static_cast<std::int32_t>(n - i), fog);
    ScaleRow(source, even, odd, n);
}

void FadeBlack(std::uint32_t *pixels, std::int32_t n, std::uint32_t w)
{
    // Blue, green and red times w; the fourth byte times 256, so it stays.
    const __m128i weights = _mm_setr_epi16(static_cast<short>(w), static_cast<short>(w), static_cast<short>(w), 256,
                                           static_cast<short>(w), static_cast<short>(w), static_cast<short>(w), 256);
    const __m128i zero = _mm_setzero_si128();
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i p = Load(pixels + i);
        const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), weights), 8);
        const __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), weights), 8);
        Store(pixels + i, _mm_packus_epi16(low, high));
    }
    FX_PlainFadeBlack(pixels + i, n - i, w);
}

void FadeWhite(std::uint32_t *pixels, std::int32_t n, std::uint32_t w)
{
    const __m128i weights = _mm_set1_epi16(static_cast<short>(w));
    const __m128i white = _mm_set1_epi16(255), zero = _mm_setzero_si128();
    const __m128i fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i p = Load(pixels + i);
        __m128i low = _mm_unpacklo_epi8(p, zero), high = _mm_unpackhi_epi8(p, zero);
        low = _mm_add_epi16(low, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(white, low), weights), 8));
        high = _mm_add_epi16(high, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(white, high), weights), 8));
        Store(pixels + i, _mm_or_si128(_mm_packus_epi16(low, high), fourth));
    }
    FX_PlainFadeWhite(pixels + i, n - i, w);
}

void Tint(std::uint32_t *pixels, std::int32_t n)
{
    const __m128i byte = _mm_set1_epi32(0xFF);
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i p = Load(pixels + i);
        const __m128i r = _mm_add_epi32(_mm_srli_epi32(_mm_and_si128(_mm_srli_epi32(p, 16), byte), 2), _mm_set1_epi32(20));
        const __m128i g = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(_mm_srli_epi32(p, 8), byte), _mm_set1_epi32(15)), 3);
        const __m128i b = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(p, byte), _mm_set1_epi32(100)), 1);
        Store(pixels + i, _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(g, 8)), b));
    }
    FX_PlainTint(pixels + i, n - i);
}

void BlendWhite(std::uint32_t *row, const std::uint32_t *picture, std::int32_t n, std::int32_t w)
{
    if (w < 0 || w > 255)
        return FX_PlainBlendWhite(row, picture, n, w);
    // 255 * (256 - w) is the same for every channel; the picture's channels add c * w.
    const __m128i weights = _mm_set1_epi16(static_cast<short>(w));
    const __m128i base = _mm_set1_epi16(static_cast<short>(255 * (256 - w)));
    const __m128i zero = _mm_setzero_si128(), rgb = _mm_set1_epi32(0x00FFFFFF);
    std::int32_t x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i c = picture ? Load(picture + x) : _mm_set1_epi32(0xFFFFFF);
        const __m128i low = _mm_srli_epi16(_mm_add_epi16(base, _mm_mullo_epi16(_mm_unpacklo_epi8(c, zero), weights)), 8);
        const __m128i high = _mm_srli_epi16(_mm_add_epi16(base, _mm_mullo_epi16(_mm_unpackhi_epi8(c, zero), weights)), 8);
        Store(row + x, _mm_and_si128(_mm_packus_epi16(low, high), rgb));
    }
    FX_PlainBlendWhite(row + x, picture ? picture + x : nullptr, n - x, w);
}

}  // namespace

const TFxKernels FX_Sse2Kernels = {ScaleRow, Fog, FadeBlack, FadeWhite, Tint, BlendWhite, FogScaleRow};
