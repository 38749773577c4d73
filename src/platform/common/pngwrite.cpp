// The one PNG writer: a row source feeds libpng, which writes to a stdio file or a memory buffer.
#include "platform/pngwrite.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace {
// Where the rows come from: 0x00RRGGBB words (converted one row at a time) or packed RGB bytes.
struct TPngSource {
    const std::uint32_t *pixels = nullptr;
    const std::uint8_t *rgb = nullptr;
    int width = 0, height = 0;
    std::ptrdiff_t pitch = 0;  // pixels from one row to the next (for `pixels`)
};
} // namespace

static void PNGWRITE_Append(png_structp png, png_bytep data, png_size_t size)
{
    auto *buffer = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
    buffer->insert(buffer->end(), data, data + size);
}

static void PNGWRITE_NoFlush(png_structp) {}

// Runs libpng over the source into `file` or, when that is null, into `buffer`. False on any libpng error.
static bool PNGWRITE_Run(const TPngSource &source, int level, std::FILE *file, std::vector<std::uint8_t> *buffer,
                         int filter = PNGWRITE_AdaptiveFilter)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(source.pixels ? static_cast<std::size_t>(source.width) * 3 : 0);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    if (file)
        png_init_io(png, file);
    else
        png_set_write_fn(png, buffer, PNGWRITE_Append, PNGWRITE_NoFlush);
    if (level != PNGWRITE_DefaultLevel)
        png_set_compression_level(png, level);
    if (filter == PNGWRITE_NoFilter)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(source.width), static_cast<png_uint_32>(source.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t width = static_cast<std::size_t>(source.width);
    for (int y = 0; y < source.height; y++) {
        if (!source.pixels) {
            png_write_row(png, source.rgb + static_cast<std::size_t>(y) * width * 3);
            continue;
        }
        const std::uint32_t *line = source.pixels + y * source.pitch;
        for (std::size_t x = 0; x < width; x++) {
            row[3 * x] = static_cast<png_byte>(line[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(line[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(line[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

static bool PNGWRITE_Valid(const TPngSource &source, int level)
{
    if (source.width <= 0 || source.height <= 0 || level < PNGWRITE_DefaultLevel || level > 9)
        return false;
    return source.pixels ? source.pitch >= source.width : source.rgb != nullptr;
}

static bool PNGWRITE_ToFile(const char *path, const TPngSource &source, int level)
{
    if (!path || !PNGWRITE_Valid(source, level))
        return false;
    std::FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = PNGWRITE_Run(source, level, f, nullptr);
    return std::fclose(f) == 0 && ok;
}

bool PNGWRITE_Encode(const std::uint32_t *pixels, int width, int height, std::ptrdiff_t pitch, int level,
                     std::vector<std::uint8_t> *out, int filter)
{
    if (!out)
        return false;
    out->clear();
    const TPngSource source{pixels, nullptr, width, height, pitch};
    return pixels && PNGWRITE_Valid(source, level) && PNGWRITE_Run(source, level, nullptr, out, filter);
}

bool PNGWRITE_Save(const char *path, const std::uint32_t *pixels, int width, int height, std::ptrdiff_t pitch,
                   int level)
{
    return pixels && PNGWRITE_ToFile(path, TPngSource{pixels, nullptr, width, height, pitch}, level);
}

bool PNGWRITE_SaveRgb(const char *path, const std::uint8_t *rgb, int width, int height, int level)
{
    return PNGWRITE_ToFile(path, TPngSource{nullptr, rgb, width, height, 0}, level);
}
