// Frame filters. The scale-up and the fades work on whole 32-bit words with masks, one pass each;
// each pass runs the kernel table in force (fx_local.h), whose plain reference lives here.
#include "intro/fx.h"

#include "base/log.h"
#include "intro/fx_local.h"
#include "intro/pixel.h"
#include "sound/soundin.h"
#include "video/view.h"

#include <cmath>

static TView *FX_Work = nullptr;
static TView *FX_Screen = nullptr;

void FX_SetViews(TView *work, TView *screen)
{
    FX_Work = work;
    FX_Screen = screen;
}

// Masking the low bit of red and green (and the fourth byte) lets two pixels be added and halved in
// one word: each channel's carry lands in the cleared bit above it.
static constexpr std::uint32_t FX_HalfMask = 0xFEFEFF;

// ---- The plain kernels ----

void FX_PlainScaleRow(const std::uint32_t *source, std::uint32_t *even, std::uint32_t *odd, std::uint32_t n)
{
    // Column 2x + 1 blends the new pixel with what column 2x showed in the previous frame.
    for (std::uint32_t x = 0; x < n; x++) {
        std::uint32_t s = source[x];
        std::uint32_t previous = even[2 * x];
        even[2 * x] = s;
        even[2 * x + 1] = ((s & FX_HalfMask) + (previous & FX_HalfMask)) >> 1;
        std::uint32_t half = (s & FX_HalfMask) >> 1;
        odd[2 * x] = half;
        odd[2 * x + 1] = half;
    }
}

void FX_PlainFog(std::uint32_t *pixels, const float *depth, std::int32_t n, const TFogParams *fog)
{
    for (std::int32_t i = 0; i < n; i++) {
        // Nothing drawn (depth 0) counts as infinitely far: full fog.
        if (!(depth[i] > 0.0f)) {
            pixels[i] = fog->colour;
            continue;
        }
        float d = 1.0f / depth[i] - fog->start;
        if (d > 0.0f) {
            float c = std::round(d * fog->scale);
            // A weight below 0 (only a negative fog scale gives one) leaves the pixel as it is; the
            // integer weight is never outside 0..254.
            if (c >= 255.0f)
                pixels[i] = fog->colour;
            else if (c >= 0.0f)
                pixels[i] = PIXEL_Blend(pixels[i], fog->colour, static_cast<std::int32_t>(c));
        }
    }
}

void FX_PlainFadeBlack(std::uint32_t *pixels, std::int32_t n, std::uint32_t w)
{
    for (std::int32_t i = 0; i < n; i++) {
        std::uint32_t p = pixels[i];
        std::uint32_t b = (p & 0xFF) * w >> 8;
        std::uint32_t g = ((p >> 8) & 0xFF) * w >> 8;
        std::uint32_t r = ((p >> 16) & 0xFF) * w >> 8;
        pixels[i] = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
}

void FX_PlainFadeWhite(std::uint32_t *pixels, std::int32_t n, std::uint32_t w)
{
    for (std::int32_t i = 0; i < n; i++) {
        std::uint32_t p = pixels[i];
        std::uint32_t b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
        b += (255 - b) * w >> 8;
        g += (255 - g) * w >> 8;
        r += (255 - r) * w >> 8;
        pixels[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
}

void FX_PlainTint(std::uint32_t *pixels, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; i++) {
        std::uint32_t p = pixels[i];
        std::uint32_t r = ((p >> 16) & 0xFF) / 4 + 20;
        std::uint32_t g = (((p >> 8) & 0xFF) + 15) / 8;
        std::uint32_t b = ((p & 0xFF) + 100) / 2;
        pixels[i] = (r << 16) | (g << 8) | b;
    }
}

void FX_PlainBlendWhite(std::uint32_t *row, const std::uint32_t *picture, std::int32_t n, std::int32_t w)
{
    for (std::int32_t x = 0; x < n; x++)
        row[x] = PIXEL_Blend(0xFFFFFF, picture ? picture[x] : 0xFFFFFF, w);
}

void FX_PlainFogScaleRow(std::uint32_t *source, const float *depth, std::uint32_t *even, std::uint32_t *odd,
                         std::uint32_t n, const TFogParams *fog)
{
    FX_PlainFog(source, depth, static_cast<std::int32_t>(n), fog);
    FX_PlainScaleRow(source, even, odd, n);
}

const TFxKernels FX_PlainKernels = {FX_PlainScaleRow,  FX_PlainFog,  FX_PlainFadeBlack,  FX_PlainFadeWhite,
                                    FX_PlainTint,      FX_PlainBlendWhite, FX_PlainFogScaleRow};

const TFxKernels *FX_KernelsFor(TSimdLevel level)
{
    if (level > SIMD_Best())
        return nullptr;
    switch (level) {
    case SIMD_Avx2:
        return &FX_Avx2Kernels;
    case SIMD_Sse2:
        return &FX_Sse2Kernels;
    default:
        return &FX_PlainKernels;
    }
}

// ---- The passes ----

void FX_ScaleUp()
{
    if (!FX_Work || !FX_Screen)
        return;
    VIEW_Set(FX_Screen);
    std::uint32_t rows = FX_Work->height;
    std::uint32_t cols = FX_Work->width;
    if (rows * 2 > FX_Screen->height)
        rows = FX_Screen->height / 2;
    if (cols * 2 > FX_Screen->width)
        cols = FX_Screen->width / 2;
    const auto scaleRow = FX_Kernels().scaleRow;
    for (std::uint32_t y = 0; y < rows; y++) {
        const std::uint32_t *source = FX_Work->bits + static_cast<std::size_t>(y) * FX_Work->pitch;
        std::uint32_t *even = FX_Screen->bits + static_cast<std::size_t>(2 * y) * FX_Screen->pitch;
        scaleRow(source, even, even + FX_Screen->pitch, cols);
    }
}

void FX_FogScaleUp(std::uint32_t *pixels, const float *depth, std::int32_t first, std::int32_t end,
                   std::uint32_t colour, float start, float scale)
{
    if (!FX_Work || !FX_Screen)
        return;
    const TFogParams fog = {colour, start, scale};
    const std::int32_t width = static_cast<std::int32_t>(FX_Work->width);
    std::uint32_t rows = FX_Work->height;
    if (rows * 2 > FX_Screen->height)
        rows = FX_Screen->height / 2;
    // One pass only where the fogged range is whole rows of the work view that the scale-up reads
    // in full; anything else fogs first and scales after, as two passes.
    const bool fused = end > first && first >= 0 && pixels == FX_Work->bits && FX_Work->pitch == width &&
                       width > 0 && FX_Work->width * 2 <= FX_Screen->width && first % width == 0 &&
                       end % width == 0 && static_cast<std::uint32_t>(end / width) <= rows;
    if (!fused) {
        if (end > first)
            FX_Kernels().fog(pixels + first, depth + first, end - first, &fog);
        return FX_ScaleUp();
    }
    VIEW_Set(FX_Screen);
    const std::uint32_t cols = FX_Work->width;
    const std::uint32_t fogFirst = static_cast<std::uint32_t>(first / width), fogEnd = static_cast<std::uint32_t>(end / width);
    const TFxKernels &kernels = FX_Kernels();
    for (std::uint32_t y = 0; y < rows; y++) {
        std::uint32_t *source = FX_Work->bits + static_cast<std::size_t>(y) * FX_Work->pitch;
        std::uint32_t *even = FX_Screen->bits + static_cast<std::size_t>(2 * y) * FX_Screen->pitch;
        if (y >= fogFirst && y < fogEnd)
            kernels.fogScaleRow(source, depth + static_cast<std::size_t>(y) * cols, even, even + FX_Screen->pitch,
                                cols, &fog);
        else
            kernels.scaleRow(source, even, even + FX_Screen->pitch, cols);
    }
}

// The weight of a fade: the amount clamped to 0..1, times 255, rounded to the nearest integer.
static std::uint32_t FX_Weight(float amount)
{
    float w;
    if (amount > 1.0f)
        w = 255.0f;
    else if (amount < 0.0f)
        w = 0.0f;
    else
        w = amount * 255.0f;
    return static_cast<std::uint32_t>(std::lround(w));
}

void FX_FadeBlack(float amount, std::uint32_t *pixels, std::int32_t count)
{
    if (count > 0)
        FX_Kernels().fadeBlack(pixels, count, FX_Weight(amount));
}

void FX_FadeWhite(float amount, std::uint32_t *pixels, std::int32_t count)
{
    if (count > 0)
        FX_Kernels().fadeWhite(pixels, count, FX_Weight(amount));
}

void FX_Tint(std::uint32_t *pixels, std::int32_t count)
{
    if (count > 0)
        FX_Kernels().tint(pixels, count);
}

void FX_SoundOverlay(float)
{
    if (!GBL_Bits || GBL_Width < 640 || GBL_Height < 480)
        return;
    std::uint32_t *bits = GBL_Bits;
    const std::int32_t pitch = GBL_Pitch;
    // Waveform: two traces of black dots down the right edge.
    for (int k = 0; k < 200; k++) {
        std::int32_t row = 40 + 2 * k;
        std::int32_t a = 600 + static_cast<std::int32_t>(20.0f * SOUNDIN_Wave[k]);
        std::int32_t b = 620 + static_cast<std::int32_t>(19.0f * SOUNDIN_Wave[200 - k]);
        bits[row * pitch + a] = 0;
        bits[row * pitch + b] = 0;
    }
    // Spectrum: dotted white bars mirrored around column 320, rising from row 438.
    for (int j = 0; j < 106; j++) {
        std::int32_t h = 1 + static_cast<std::int32_t>(60.0f * SOUNDIN_Spectrum[j / 2]);
        for (std::int32_t m = 0; 2 * m < h && 438 - 2 * m >= 0; m++) {
            bits[(438 - 2 * m) * pitch + 320 + 3 * j] = 0xFFFFFF;
            bits[(438 - 2 * m) * pitch + 320 - 3 * j] = 0xFFFFFF;
        }
    }
    // Level meters: one dot every second column from the right edge, 200 dots for a level of 1.
    static constexpr struct {
        int measure, row;
    } meters[] = {{SOUND_Mid, 40},      {SOUND_Volume, 41},   {SOUND_High, 43}, {SOUND_Total, 44},
                  {SOUND_Centroid, 46}, {SOUND_Low, 47},      {SOUND_Peak, 49}};
    for (const auto &meter : meters) {
        float v = SOUNDIN_Smooth[meter.measure];
        if (!(v > 0.0f))
            continue;
        std::int32_t dots = static_cast<std::int32_t>(std::ceil(200.0f * v));
        if (dots > 320)
            dots = 320;  // the row holds 320 dots
        for (std::int32_t d = 0; d < dots; d++)
            bits[meter.row * pitch + 639 - 2 * d] = 0xFFFFFF;
    }
}
