// ombrine image: decodes a picture with the engine's own loaders (IMAGE_Load at 32 bits, loose
// files) and writes it as binary PPM or PNG, top row first as a viewer shows it.
#include "tool.h"

#include "files/file.h"
#include "files/image.h"
#include "platform/pngwrite.h"
#include "base/log.h"
#include "platform/os.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

static const char IMAGE_Usage[] =
    "usage: ombrine image convert IN OUT\n"
    "\n"
    "Decodes IN (.gif, .tga, .bmp or .jpg) with the engine's loaders at 32 bits per pixel and writes\n"
    "OUT as binary PPM (.ppm) or PNG (.png), chosen by OUT's extension, top row first (the bottom-up\n"
    "rows of TGA and BMP files are turned the right way). Failures print the engine's error line.\n";

// The extension of a path after its last '.', or "".
static std::string IMAGE_Extension(const char *path)
{
    const char *dot = std::strrchr(path, '.');
    const char *slash = std::strrchr(path, '/');
    return dot && (!slash || dot > slash) ? std::string(dot + 1) : std::string();
}

static bool IMAGE_WritePpm(const char *path, const std::vector<std::uint8_t> &rgb, std::uint32_t w, std::uint32_t h)
{
    std::FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%u %u\n255\n", w, h);
    bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return std::fclose(f) == 0 && ok;
}

static int IMAGE_Convert(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs(IMAGE_Usage, stderr);
        return 1;
    }
    const char *in = argv[1], *out = argv[2];
    std::string outType = IMAGE_Extension(out);
    bool png = !OS_CompareNoCase(outType.c_str(), "png");
    if (!png && OS_CompareNoCase(outType.c_str(), "ppm")) {
        LOG_Error("Unknown output type %s for %s (use .ppm or .png)", outType.c_str(), out);
        return 1;
    }
    // An absolute path: the engine's data-file search must not find a file of the same name elsewhere.
    std::error_code error;
    std::string path = std::filesystem::absolute(in, error).string();
    if (error)
        path = in;
    TImage *image = IMAGE_Load(path.c_str(), 32, 0);
    if (!image)
        return 1;
    // TGA and BMP rows come bottom row first.
    std::string inType = IMAGE_Extension(in);
    bool bottomUp = !OS_CompareNoCase(inType.c_str(), "tga") || !OS_CompareNoCase(inType.c_str(), "bmp");
    std::uint32_t w = image->width, h = image->height;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (std::uint32_t y = 0; y < h; y++) {
        const std::uint8_t *row = image->bits + static_cast<std::size_t>(bottomUp ? h - 1 - y : y) * image->pitch;
        std::uint8_t *to = rgb.data() + static_cast<std::size_t>(y) * w * 3;
        for (std::uint32_t x = 0; x < w; x++, row += 4, to += 3) {
            to[0] = row[2];
            to[1] = row[1];
            to[2] = row[0];
        }
    }
    IMAGE_Free(image);
    if (!(png ? PNGWRITE_SaveRgb(out, rgb.data(), int(w), int(h)) : IMAGE_WritePpm(out, rgb, w, h))) {
        LOG_Error("Writing image %s", out);
        return 1;
    }
    return 0;
}

static int ImageMain(int argc, char **argv)
{
    if (argc < 2 || TOOL_WantsHelp(argc, argv)) {
        std::fputs(IMAGE_Usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 1 : 0;
    }
    if (!std::strcmp(argv[1], "convert"))
        return IMAGE_Convert(argc - 1, argv + 1);
    std::fprintf(stderr, "ombrine image: unknown command '%s'\n\n%s", argv[1], IMAGE_Usage);
    return 1;
}

static TToolCommand cmd("image", "convert pictures with the engine's own decoders", ImageMain);
