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
