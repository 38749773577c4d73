// Reads an RGB or RGBA PNG into 0x00RRGGBB pixels (tests only).
#pragma once
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

struct TPicture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

inline bool ReadPng(const char *path, TPicture &out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    image.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.assign(std::size_t(image.width) * image.height, 0);
    const bool ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
    for (auto &p : out.pixels)
        p &= 0xFFFFFF;
    return ok;
}

// True when every channel of a is within `tolerance` of b.
inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}
