// The body shared by the image loaders' fuzz targets: serves the bytes from memory through the file
// layer under `name` and runs `load` on them; no crash or overrun. A picture that loads has consistent
// fields and every byte of its rows and palette can be read; a picture of moderate size is also
// converted to 32 bits and flipped.
#pragma once
#include "files/file.h"
#include "files/files_local.h"
#include "files/image.h"
#include "platform/os.h"
#include "base/mem.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Takes the sum of every byte of a loaded picture, so the reads cannot be left out.
inline volatile unsigned FUZZ_ImageSink;

// Pictures of more than 2^14 pixels are declared by a few header bytes and then only cost time (the
// loaders allocate and fill them); the targets whose headers say the size skip them unread, but keep
// sizes past 2^32 pixels, where the loaders' overflow checks refuse them at once.
inline bool FUZZ_SkipPixels(std::uint64_t pixels)
{
    return pixels > (1u << 14) && pixels <= (std::uint64_t(1) << 32);
}

inline std::uint32_t FUZZ_Le(const std::uint8_t *data, std::size_t size, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = (v << 8) | (at + i < size ? data[at + i] : 0u);
    return v;
}

inline int FUZZ_ImageLoader(const std::uint8_t *data, std::size_t size, const char *name,
                            TImage *(*load)(const char *path))
{
    // The log's lines would cost more than the decoding; libFuzzer and the sanitizers keep their output.
    static bool quiet = (OS_SetBoxesEnabled(false), stderr = std::fopen("/dev/null", "w"), true);
    (void)quiet;
    FILE_MountMemory(name, data, static_cast<std::uint32_t>(size));
    TImage *image = load(name);
    FILE_UnmountMemory();
    if (!image)
        return 0;
    if (!image->bits || !image->width || !image->height ||
        image->pitch != image->width * IMAGE_BytesPerPixel(image->bpp) || (image->bpp == 8) != (image->palette != nullptr))
        std::abort();
    unsigned sum = 0;
    for (std::size_t i = 0, n = static_cast<std::size_t>(image->pitch) * image->height; i < n; i++)
        sum += image->bits[i];
    for (int i = 0; image->palette && i < 768; i++)
        if (image->palette[i] > 63)
            std::abort();
    // Large pictures (a few bytes can declare them) only cost time from here on: the conversions
    // are the same few steps for every pixel, and small pictures reach all of them.
    if (static_cast<std::uint64_t>(image->width) * image->height <= (1u << 14) && image->bpp != 32) {
        TImage converted = {};
        bool ok = image->bpp == 8    ? IMAGE_8To32(&converted, image)
                  : image->bpp == 24 ? IMAGE_24To32(&converted, image)
                                     : IMAGE_16To32(&converted, image);
        if (!ok || !IMAGE_FlipV(&converted))
            std::abort();
        MEM_FreeMem(converted.bits);
    }
    IMAGE_Free(image);
    FUZZ_ImageSink = sum;  // every byte was read
    return 0;
}
