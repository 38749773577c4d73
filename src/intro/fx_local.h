// The kernels of the intro's whole-frame passes (scale-up, fog, fades, tint, the logo's blend), one
// table per instruction set: the plain reference in fx.cpp, SSE2 in fx_sse2.cpp and AVX2 in
// fx_avx2.cpp (each built with its own compiler flags). Every table gives the same pixels as the
// plain one; the passes take the table of SIMD_Level() once per call. Intro only; demo thread.
#pragma once
#include "video/simd.h"

#include <bit>
#include <cstdint>

// The fog of the disco: FOG_Set's colour, start depth and scale (255 / range).
struct TFogParams {
    std::uint32_t colour;
    float start;
    float scale;
};

struct TFxKernels {
    // One work-view row of n pixels into the two screen rows under it: the even row gets the pixel
    // and, between pixels, its average with what that even column held; the odd row half brightness.
    void (*scaleRow)(const std::uint32_t *source, std::uint32_t *even, std::uint32_t *odd, std::uint32_t n);
    // Fog on n pixels by their depth values (1/z): no geometry or beyond the range gives the colour,
    // nearer than the start leaves the pixel, in between PIXEL_Blend by round((1/z - start) * scale).
    void (*fog)(std::uint32_t *pixels, const float *depth, std::int32_t n, const TFogParams *fog);
    // Every channel times weight / 256 (fourth byte kept) / moved toward 255 (fourth byte 255).
    void (*fadeBlack)(std::uint32_t *pixels, std::int32_t n, std::uint32_t weight);
    void (*fadeWhite)(std::uint32_t *pixels, std::int32_t n, std::uint32_t weight);
    // The dark blue copy behind a text page.
    void (*tint)(std::uint32_t *pixels, std::int32_t n);
    // row[i] = PIXEL_Blend(0xFFFFFF, picture[i], weight), weight 0..255; a null picture is white.
    void (*blendWhite)(std::uint32_t *row, const std::uint32_t *picture, std::int32_t n, std::int32_t weight);
    // fog on the n source pixels (written back), then scaleRow of them: the two passes in one.
    void (*fogScaleRow)(std::uint32_t *source, const float *depth, std::uint32_t *even, std::uint32_t *odd,
                        std::uint32_t n, const TFogParams *fog);
};

// The fog helpers below have internal linkage, so the copies built for AVX2 never stand in for the
// others.
// True for the fogs the wide fog steps draw exactly as the plain kernel (a positive, finite scale,
// whose weights fit their 16-bit lanes; a finite start; a colour of three bytes with the fourth 0,
// as FOG_Set makes it); the plain kernel draws the others. FX_FogHalfBits: the bits of the float
// 0.5 - 2^-25, whose sum with any x >= 0 truncates to round(x), halves away from zero.
static inline bool FX_FogFits(const TFogParams *fog)
{
    return fog->scale > 0.0f && fog->scale <= 3.4e38f && fog->start - fog->start == 0.0f && fog->colour <= 0xFFFFFFu;
}
constexpr int FX_FogHalfBits = 0x3EFFFFFF;

// True where the fog leaves a pixel of depth value z as it is: geometry (z > 0) nearer than the
// start (1/z - start not above 0, in the plain kernel's float operations).
static inline bool FX_FogKeeps(float z, const TFogParams *fog)
{
    return z > 0.0f && !(1.0f / z - fog->start > 0.0f);
}

// The least depth value the fog keeps (FX_FogKeeps), or not-a-number where it keeps none (a start
// below 0). 1/z falls as z grows, so every z from it on is kept too and a group of pixels whose
// depth values all compare at least this one is left without a blend. Found from 1/start by a few
// float steps up and down (positive floats step as their bits); where rounding takes more steps
// than that (a start within a few steps of the smallest floats), a larger value that is kept.
static inline float FX_FogKeepFrom(const TFogParams *fog)
{
    if (!(fog->start >= 0.0f))
        return std::bit_cast<float>(0x7FC00000u);
    const auto step = [](float z, std::int32_t by) {
        return std::bit_cast<float>(std::bit_cast<std::uint32_t>(z) + static_cast<std::uint32_t>(by));
    };
    const float infinity = std::bit_cast<float>(0x7F800000u);
    float z = 1.0f / fog->start;    // infinite for a start of 0, where only an infinite z is kept
    for (int k = 0; k < 4 && !FX_FogKeeps(z, fog); k++)
        z = step(z, 1);
    if (!FX_FogKeeps(z, fog))
        z = infinity;
    for (int k = 0; k < 4 && z > 0.0f && FX_FogKeeps(step(z, -1), fog); k++)
        z = step(z, -1);
    return z;
}

// FX_FogKeepFrom of the fog, worked out again only when the start changes (its divides cost as
// much as a tenth of a row's fog, and a pass gives every row the same fog); one cache per kernel
// file and thread. The first bits kept are a not-a-number's, a start no wide fog step is given.
static inline float FX_FogKeepFromCached(const TFogParams *fog)
{
    thread_local std::uint32_t start = 0xFFFFFFFFu;
    thread_local float from = 0.0f;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(fog->start);
    if (bits != start) {
        start = bits;
        from = FX_FogKeepFrom(fog);
    }
    return from;
}

extern const TFxKernels FX_PlainKernels;
extern const TFxKernels FX_Sse2Kernels;
extern const TFxKernels FX_Avx2Kernels;

// The table of a level, or null when this processor cannot run it (tests compare every table).
const TFxKernels *FX_KernelsFor(TSimdLevel level);
// The table in force now.
static inline const TFxKernels &FX_Kernels()
{
    return *FX_KernelsFor(SIMD_Level());
}

// The plain per-pixel steps, shared by the wide kernels for the pixels after their last full step.
void FX_PlainScaleRow(const std::uint32_t *source, std::uint32_t *even, std::uint32_t *odd, std::uint32_t n);
void FX_PlainFog(std::uint32_t *pixels, const float *depth, std::int32_t n, const TFogParams *fog);
void FX_PlainFadeBlack(std::uint32_t *pixels, std::int32_t n, std::uint32_t weight);
void FX_PlainFadeWhite(std::uint32_t *pixels, std::int32_t n, std::uint32_t weight);
void FX_PlainTint(std::uint32_t *pixels, std::int32_t n);
void FX_PlainBlendWhite(std::uint32_t *row, const std::uint32_t *picture, std::int32_t n, std::int32_t weight);
void FX_PlainFogScaleRow(std::uint32_t *source, const float *depth, std::uint32_t *even, std::uint32_t *odd,
                         std::uint32_t n, const TFogParams *fog);
