// Frame filters. The scale-up and the fades work on whole 32-bit words with masks, one pass each.
#include "intro/fx.h"

#include "shell/log.h"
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
    for (std::uint32_t y = 0; y < rows; y++) {
        const std::uint32_t *source = FX_Work->bits + static_cast<std::size_t>(y) * FX_Work->pitch;
        std::uint32_t *even = FX_Screen->bits + static_cast<std::size_t>(2 * y) * FX_Screen->pitch;
        std::uint32_t *odd = even + FX_Screen->pitch;
        // Column 2x + 1 blends the new pixel with what column 2x showed in the previous frame.
        for (std::uint32_t x = 0; x < cols; x++) {
            std::uint32_t s = source[x];
            std::uint32_t previous = even[2 * x];
            even[2 * x] = s;
            even[2 * x + 1] = ((s & FX_HalfMask) + (previous & FX_HalfMask)) >> 1;
            std::uint32_t half = (s & FX_HalfMask) >> 1;
            odd[2 * x] = half;
            odd[2 * x + 1] = half;
        }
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
    std::uint32_t w = FX_Weight(amount);
    for (std::int32_t i = 0; i < count; i++) {
        std::uint32_t p = pixels[i];
        std::uint32_t b = (p & 0xFF) * w >> 8;
        std::uint32_t g = ((p >> 8) & 0xFF) * w >> 8;
        std::uint32_t r = ((p >> 16) & 0xFF) * w >> 8;
        pixels[i] = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
}

void FX_FadeWhite(float amount, std::uint32_t *pixels, std::int32_t count)
{
    std::uint32_t w = FX_Weight(amount);
    for (std::int32_t i = 0; i < count; i++) {
        std::uint32_t p = pixels[i];
        std::uint32_t b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
        b += (255 - b) * w >> 8;
        g += (255 - g) * w >> 8;
        r += (255 - r) * w >> 8;
        pixels[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
}

void FX_Tint(std::uint32_t *pixels, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; i++) {
        std::uint32_t p = pixels[i];
        std::uint32_t r = ((p >> 16) & 0xFF) / 4 + 20;
        std::uint32_t g = (((p >> 8) & 0xFF) + 15) / 8;
        std::uint32_t b = ((p & 0xFF) + 100) / 2;
        pixels[i] = (r << 16) | (g << 8) | b;
    }
}
