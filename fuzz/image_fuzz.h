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
    // Huge pictures (a few bytes can declare them) only cost time from here on.
    if (static_cast<std::uint64_t>(image->width) * image->height <= (1u << 20) && image->bpp != 32) {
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
