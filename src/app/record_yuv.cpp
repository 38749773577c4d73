// The recorder's pixel work: RGB to BT.601 limited-range 4:2:0 for the Y4M frames and the copy of a
// presented frame into the recorder, each as a plain reference with its SSE2 twin beside it. Both
// give the same bytes; SSE2 is part of every x86-64 processor, so no run-time check is needed.
#include "app/record_local.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::size_t RECORD_Yuv420Size(std::uint32_t width, std::uint32_t height)
{
    const std::size_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    return std::size_t(width) * height + 2 * cw * ch;
}

// ---- Plain -------------------------------------------------------------------------------------

// Y of one pixel: 16 + (66 R + 129 G + 25 B + 128) / 256.
static inline std::uint8_t RECORD_Luma(std::uint32_t p)
{
    const int R = (p >> 16) & 0xFF, G = (p >> 8) & 0xFF, B = p & 0xFF;
    return static_cast<std::uint8_t>(16 + ((66 * R + 129 * G + 25 * B + 128) >> 8));
}

// U and V of the 2 x 2 block at column `x0` (its right column `x1`, the same at an odd edge).
static inline void RECORD_Chroma(const std::uint32_t *row0, const std::uint32_t *row1, std::uint32_t x0,
                                 std::uint32_t x1, std::uint8_t *u, std::uint8_t *v)
{
    const std::uint32_t p[4] = {row0[x0], row0[x1], row1[x0], row1[x1]};
    int R = 0, G = 0, B = 0;
    for (std::uint32_t q : p) {
        R += (q >> 16) & 0xFF;
        G += (q >> 8) & 0xFF;
        B += q & 0xFF;
    }
    // Sums of four: the mean's conversion with two more bits of shift.
    *u = static_cast<std::uint8_t>(128 + ((-38 * R - 74 * G + 112 * B + 512) >> 10));
    *v = static_cast<std::uint8_t>(128 + ((112 * R - 94 * G - 18 * B + 512) >> 10));
}

// Luma of columns [from, width) of every row, chroma of block columns [from, cw) of every block row.
static void RECORD_Yuv420Rest(const std::uint32_t *bits, std::uint32_t width, std::uint32_t height,
                              std::int32_t pitch, std::uint32_t lumaFrom, std::uint32_t chromaFrom,
                              std::uint8_t *out)
{
    for (std::uint32_t r = 0; r < height; r++) {
        const std::uint32_t *row = bits + std::int64_t(r) * pitch;
        std::uint8_t *y = out + std::size_t(r) * width;
        for (std::uint32_t c = lumaFrom; c < width; c++)
            y[c] = RECORD_Luma(row[c]);
    }
    const std::uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    std::uint8_t *u = out + std::size_t(width) * height;
    std::uint8_t *v = u + std::size_t(cw) * ch;
    for (std::uint32_t r = 0; r < ch; r++) {
        const std::uint32_t *row0 = bits + std::int64_t(2 * r) * pitch;
        const std::uint32_t *row1 = 2 * r + 1 < height ? row0 + pitch : row0;
        for (std::uint32_t c = chromaFrom; c < cw; c++) {
            const std::uint32_t x0 = 2 * c, x1 = 2 * c + 1 < width ? 2 * c + 1 : 2 * c;
            RECORD_Chroma(row0, row1, x0, x1, u + std::size_t(r) * cw + c, v + std::size_t(r) * cw + c);
        }
    }
}

void RECORD_ToYuv420Plain(const std::uint32_t *bits, std::uint32_t width, std::uint32_t height, std::int32_t pitch,
                          std::uint8_t *out)
{
    RECORD_Yuv420Rest(bits, width, height, pitch, 0, 0, out);
}

void RECORD_CopyFramePlain(std::uint32_t *to, const std::uint32_t *from, std::size_t count)
{
    for (std::size_t i = 0; i < count; i++)
        to[i] = from[i] & 0xFFFFFF;
}

// ---- SSE2 --------------------------------------------------------------------------------------

#if defined(__SSE2__)

// Eight pixels as their R, G and B in 16-bit lanes (the top byte of each word is ignored).
static inline void RECORD_Channels8(const std::uint32_t *p, __m128i *r, __m128i *g, __m128i *b)
{
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 4));
    *b = _mm_packs_epi32(_mm_and_si128(lo, mask), _mm_and_si128(hi, mask));
    *g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 8), mask), _mm_and_si128(_mm_srli_epi32(hi, 8), mask));
    *r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 16), mask), _mm_and_si128(_mm_srli_epi32(hi, 16), mask));
}

// Y of eight pixels in 16-bit lanes. 66 R + 129 G + 25 B + 128 stays below 65536, so 16-bit lanes
// that wrap as unsigned numbers hold it exactly and a logical shift divides it.
static inline __m128i RECORD_Luma8(const std::uint32_t *p)
{
    __m128i r, g, b;
    RECORD_Channels8(p, &r, &g, &b);
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(66)), _mm_mullo_epi16(g, _mm_set1_epi16(129)));
    sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(25)), _mm_set1_epi16(128)));
    return _mm_add_epi16(_mm_srli_epi16(sum, 8), _mm_set1_epi16(16));
}

// U and V of the four 2 x 2 blocks under eight columns of two rows, in 32-bit lanes. The vertical
// sums fit 16 bits; madd multiplies each lane and adds neighbours, which gives coefficient times
// the block's sum of four exactly in 32 bits, then the plain path's rounding and shift.
static inline void RECORD_Chroma8(const std::uint32_t *row0, const std::uint32_t *row1, __m128i *u, __m128i *v)
{
    __m128i r0, g0, b0, r1, g1, b1;
    RECORD_Channels8(row0, &r0, &g0, &b0);
    RECORD_Channels8(row1, &r1, &g1, &b1);
    const __m128i r = _mm_add_epi16(r0, r1), g = _mm_add_epi16(g0, g1), b = _mm_add_epi16(b0, b1);
    const __m128i round = _mm_set1_epi32(512), centre = _mm_set1_epi32(128);
    __m128i su = _mm_add_epi32(_mm_madd_epi16(r, _mm_set1_epi16(-38)), _mm_madd_epi16(g, _mm_set1_epi16(-74)));
    su = _mm_add_epi32(su, _mm_add_epi32(_mm_madd_epi16(b, _mm_set1_epi16(112)), round));
    __m128i sv = _mm_add_epi32(_mm_madd_epi16(r, _mm_set1_epi16(112)), _mm_madd_epi16(g, _mm_set1_epi16(-94)));
    sv = _mm_add_epi32(sv, _mm_add_epi32(_mm_madd_epi16(b, _mm_set1_epi16(-18)), round));
    *u = _mm_add_epi32(_mm_srai_epi32(su, 10), centre);
    *v = _mm_add_epi32(_mm_srai_epi32(sv, 10), centre);
}

// Sixteen pixels of each row and eight blocks of each block row at a time; the columns left over
// (and an odd last column) go through the plain code.
static void RECORD_ToYuv420Sse2(const std::uint32_t *bits, std::uint32_t width, std::uint32_t height,
                                std::int32_t pitch, std::uint8_t *out)
{
    const std::uint32_t lumaEnd = width & ~15u;
    for (std::uint32_t r = 0; r < height; r++) {
        const std::uint32_t *row = bits + std::int64_t(r) * pitch;
        std::uint8_t *y = out + std::size_t(r) * width;
        for (std::uint32_t c = 0; c < lumaEnd; c += 16) {
            const __m128i bytes = _mm_packus_epi16(RECORD_Luma8(row + c), RECORD_Luma8(row + c + 8));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(y + c), bytes);
        }
    }
    const std::uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    const std::uint32_t chromaEnd = (width / 16) * 8;  // blocks whose both columns lie in a 16-pixel run
    std::uint8_t *u = out + std::size_t(width) * height;
    std::uint8_t *v = u + std::size_t(cw) * ch;
    for (std::uint32_t r = 0; r < ch; r++) {
        const std::uint32_t *row0 = bits + std::int64_t(2 * r) * pitch;
        const std::uint32_t *row1 = 2 * r + 1 < height ? row0 + pitch : row0;
        std::uint8_t *ur = u + std::size_t(r) * cw, *vr = v + std::size_t(r) * cw;
        for (std::uint32_t c = 0; c < chromaEnd; c += 8) {
            __m128i ua, va, ub, vb;
            RECORD_Chroma8(row0 + 2 * c, row1 + 2 * c, &ua, &va);
            RECORD_Chroma8(row0 + 2 * c + 8, row1 + 2 * c + 8, &ub, &vb);
            const __m128i u16 = _mm_packs_epi32(ua, ub), v16 = _mm_packs_epi32(va, vb);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(ur + c), _mm_packus_epi16(u16, u16));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(vr + c), _mm_packus_epi16(v16, v16));
        }
    }
    RECORD_Yuv420Rest(bits, width, height, pitch, lumaEnd, chromaEnd, out);
}

// Streaming stores: the copy goes to another thread, so it skips this core's cache (and reading
// the old slot contents in first); that halves the time of the copy on the show's thread.
static void RECORD_CopyFrameSse2(std::uint32_t *to, const std::uint32_t *from, std::size_t count)
{
    std::size_t i = 0;
    for (; i < count && (reinterpret_cast<std::uintptr_t>(to + i) & 15) != 0; i++)
        to[i] = from[i] & 0xFFFFFF;
    const __m128i mask = _mm_set1_epi32(0xFFFFFF);
    for (; i + 4 <= count; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        _mm_stream_si128(reinterpret_cast<__m128i *>(to + i), _mm_and_si128(p, mask));
    }
    _mm_sfence();  // the stores are seen by the thread the slot is handed to
    RECORD_CopyFramePlain(to + i, from + i, count - i);
}

#endif

void RECORD_ToYuv420(const std::uint32_t *bits, std::uint32_t width, std::uint32_t height, std::int32_t pitch,
                     std::uint8_t *out)
{
#if defined(__SSE2__)
    RECORD_ToYuv420Sse2(bits, width, height, pitch, out);
#else
    RECORD_ToYuv420Plain(bits, width, height, pitch, out);
#endif
}

void RECORD_CopyFrame(std::uint32_t *to, const std::uint32_t *from, std::size_t count)
{
#if defined(__SSE2__)
    RECORD_CopyFrameSse2(to, from, count);
#else
    RECORD_CopyFramePlain(to, from, count);
#endif
}
