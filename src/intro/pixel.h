// The two pixel blends of the intro's effects, on 0x00RRGGBB words (the fourth byte carries nothing).
// Any thread; pure functions.
#pragma once
#include <cstdint>

// Per channel: d + floor((c - d) * weight / 256), weight 0..256.
inline std::uint32_t PIXEL_Blend(std::uint32_t destination, std::uint32_t colour, std::int32_t weight)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        std::int32_t d = (destination >> shift) & 0xFF;
        std::int32_t c = (colour >> shift) & 0xFF;
        // Arithmetic shift floors negative products as the blend requires.
        std::int32_t v = d + (((c - d) * weight) >> 8);
        out |= static_cast<std::uint32_t>(v & 0xFF) << shift;
    }
    return out;
}

// PIXEL_Blend in two multiplies a word: d + floor((c - d) * w / 256) equals
// (d * (256 - w) + c * w) / 256, whose products (at most 65280) fit red and blue side by side in
// 16-bit fields, and green on its own. The same words for every weight 0..256 (a test runs them all).
inline std::uint32_t PIXEL_BlendWords(std::uint32_t destination, std::uint32_t colour, std::uint32_t weight)
{
    const std::uint32_t inverse = 256 - weight;
    const std::uint32_t rb = ((destination & 0xFF00FFu) * inverse + (colour & 0xFF00FFu) * weight) >> 8;
    const std::uint32_t g = ((destination & 0xFF00u) * inverse + (colour & 0xFF00u) * weight) >> 8;
    return (rb & 0xFF00FFu) | (g & 0xFF00u);
}

// Per channel: d + trunc((s - d) * s / 256), the source channel being its own weight; fourth byte 0.
inline std::uint32_t PIXEL_BlendSelf(std::uint32_t destination, std::uint32_t source)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        std::int32_t d = (destination >> shift) & 0xFF;
        std::int32_t s = (source >> shift) & 0xFF;
        std::int32_t v = d + (s - d) * s / 256;
        out |= static_cast<std::uint32_t>(v & 0xFF) << shift;
    }
    return out;
}
