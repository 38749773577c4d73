// ombrine image: decodes a picture with the engine's own loaders (IMAGE_Load at 32 bits, loose
// files) and writes it as binary PPM or PNG, top row first as a viewer shows it.
#include "tool.h"

#include "base/log.h"
#include "files/file.h"
#include "files/image.h"
#include "platform/os.h"
#include "platform/pngwrite.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Decoding and encoding meet in one array of 0xRRGGBB words, top row first: the loader's surface
// is copied into it and freed, and both output formats are built from it. Row order and channel
// order are therefore settled once, in the copy loop. The operands and the output type are checked
// before anything is decoded. The output is written only when all its bytes are in memory, so an
// earlier failure leaves OUT alone.
extern const char IMAGE_Help[] =
    "usage: ombrine image convert IN OUT\n"
    "\n"
    "Decodes IN (.gif, .tga, .bmp or .jpg) with the engine's loaders at 32 bits per pixel and writes\n"
    "OUT as binary PPM (.ppm) or PNG (.png), chosen by OUT's extension, top row first (the bottom-up\n"
    "rows of TGA and BMP files are turned the right way). OUT `-` writes PNG to standard output.\n"
    "OUT is written under a temporary name and renamed when complete, so a failure keeps an old OUT.\n"
    "Failures print the engine's error line.\n"
    "\n"
    "options: -v, --verbose   -h, --help   -V, --version\n";

// The extension of a path after its last '.', or "".
static std::string IMAGE_Extension(const char *path)
{
    const char *dot = std::strrchr(path, '.');
    const char *slash = std::strrchr(path, '/');
    // A dot in a folder name does not count: `a.b/c` gives "", `a.b/c.tga` gives "tga".
    return dot && (!slash || dot > slash) ? std::string(dot + 1) : std::string();
}

int IMAGE_Convert(const TToolCommand &command, int argc, char **argv)
{
    std::vector<const char *> operands;
    const int parsed = TOOL_Parse(command, argc, argv, {}, [](int, const char *) { return TOOL_Run; }, operands);
    if (parsed != TOOL_Run)
        return parsed;
    if (operands.size() != 2)
        return TOOL_Usage(command, "IN and OUT are needed");
    const char *in = operands[0], *out = operands[1];
    const std::string outType = IMAGE_Extension(out);
    // `-` has no extension, so it is tested by itself and means PNG.
    const bool png = TOOL_IsStdout(out) || !OS_CompareNoCase(outType.c_str(), "png");
    if (!png && OS_CompareNoCase(outType.c_str(), "ppm")) {
        LOG_Error("Unknown output type %s for %s (use .ppm or .png)", outType.c_str(), out);
        return 1;
    }
    if (!TOOL_CheckInput(command, in))
        return 1;
    TImage *image = IMAGE_Load(TOOL_Absolute(in).c_str(), 32, 0);
    if (!image)
        return 1;
    // TGA and BMP rows come bottom row first.
    const std::string inType = IMAGE_Extension(in);
    const bool bottomUp = !OS_CompareNoCase(inType.c_str(), "tga") || !OS_CompareNoCase(inType.c_str(), "bmp");
    const std::uint32_t w = image->width, h = image->height;
    // Widened before multiplying, so the product is not cut to 32 bits.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    for (std::uint32_t y = 0; y < h; y++) {
        // With h = 3 and bottomUp, y = 0, 1, 2 reads rows 2, 1, 0. Source rows are pitch bytes
        // apart, which need not be w * 4; the copy has no gaps.
        const std::uint8_t *row = image->bits + static_cast<std::size_t>(bottomUp ? h - 1 - y : y) * image->pitch;
        std::uint32_t *to = pixels.data() + static_cast<std::size_t>(y) * w;
        // The bytes lie as blue, green, red and one that is dropped: 10 20 30 xx becomes 0x302010.
        for (std::uint32_t x = 0; x < w; x++, row += 4)
            to[x] = static_cast<std::uint32_t>(row[2]) << 16 | static_cast<std::uint32_t>(row[1]) << 8 | row[0];
    }
    // Nothing below reads the surface, so the returns that follow need not free it.
    IMAGE_Free(image);
    std::vector<std::uint8_t> bytes;
    if (png) {
        if (!PNGWRITE_Encode(pixels.data(), int(w), int(h), w, PNGWRITE_DefaultLevel, &bytes)) {
            LOG_Error("Writing image %s", out);
            return 1;
        }
    } else {
        // 640 by 480 gives a 15-byte header and 921600 bytes of pixels, three per pixel, red
        // first.
        const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        bytes.assign(header.begin(), header.end());
        bytes.reserve(header.size() + pixels.size() * 3);
        for (std::uint32_t p : pixels)
            bytes.insert(bytes.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
    }
    return TOOL_WriteOutput(command, out, bytes.data(), bytes.size()) ? 0 : 1;
}
