// The one PNG writer: a row source feeds libpng, which writes to a stdio file or a memory buffer.
// libpng is loaded by its soname the first time a picture is written on Linux (a live show writes
// none, and its pages stayed resident), linked on Windows.
#include "platform/pngwrite.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#ifndef _WIN32
#include "platform/latelib.h"

#include <mutex>
#endif

namespace {
// The libpng calls the writer makes.
struct TPngCalls {
    decltype(&png_create_write_struct) CreateWrite;
    decltype(&png_create_info_struct) CreateInfo;
    decltype(&png_destroy_write_struct) DestroyWrite;
    decltype(&png_set_longjmp_fn) SetLongjmp;
    decltype(&png_init_io) InitIo;
    decltype(&png_set_write_fn) SetWriteFn;
    decltype(&png_get_io_ptr) GetIoPtr;
    decltype(&png_set_compression_level) SetCompressionLevel;
    decltype(&png_set_filter) SetFilter;
    decltype(&png_set_IHDR) SetIhdr;
    decltype(&png_write_info) WriteInfo;
    decltype(&png_write_row) WriteRow;
    decltype(&png_write_end) WriteEnd;
};
} // namespace

#ifdef _WIN32
static constexpr TPngCalls PNGWRITE_Linked = {
    &png_create_write_struct, &png_create_info_struct, &png_destroy_write_struct, &png_set_longjmp_fn,
    &png_init_io, &png_set_write_fn, &png_get_io_ptr, &png_set_compression_level, &png_set_filter,
    &png_set_IHDR, &png_write_info, &png_write_row, &png_write_end,
};

static const TPngCalls *PNGWRITE_Calls()
{
    return &PNGWRITE_Linked;
}

static const TPngCalls &PNGWRITE_Loaded()
{
    return PNGWRITE_Linked;
}
#else
static std::mutex PNGWRITE_Lock;  // guards the loading; the table is only read once it is filled
static TLateLibrary PNGWRITE_Library{"libpng", "libpng16.so.16"};
static TPngCalls PNGWRITE_Table{};

// The calls, or null when libpng cannot be loaded (every write then fails).
static const TPngCalls *PNGWRITE_Calls()
{
    std::lock_guard<std::mutex> hold(PNGWRITE_Lock);
    const bool tried = PNGWRITE_Library.state != 0;
    if (void *handle = LATELIB_Open(PNGWRITE_Library)) {
        TLateCalls calls(handle);
        TPngCalls c{};
        calls.Take("png_create_write_struct", c.CreateWrite);
        calls.Take("png_create_info_struct", c.CreateInfo);
        calls.Take("png_destroy_write_struct", c.DestroyWrite);
        calls.Take("png_set_longjmp_fn", c.SetLongjmp);
        calls.Take("png_init_io", c.InitIo);
        calls.Take("png_set_write_fn", c.SetWriteFn);
        calls.Take("png_get_io_ptr", c.GetIoPtr);
        calls.Take("png_set_compression_level", c.SetCompressionLevel);
        calls.Take("png_set_filter", c.SetFilter);
        calls.Take("png_set_IHDR", c.SetIhdr);
        calls.Take("png_write_info", c.WriteInfo);
        calls.Take("png_write_row", c.WriteRow);
        calls.Take("png_write_end", c.WriteEnd);
        if (calls.Settle(PNGWRITE_Library))
            PNGWRITE_Table = c;
    }
    // Said once, by the first write that needed the library; the later ones fail quietly.
    if (!tried && PNGWRITE_Library.state < 0)
        OS_ErrorOutput(PNGWRITE_Library.line.c_str());
    return PNGWRITE_Library.state > 0 ? &PNGWRITE_Table : nullptr;
}

// The calls while a picture is being written (libpng's own callbacks): loaded by then, no lock.
static const TPngCalls &PNGWRITE_Loaded()
{
    return PNGWRITE_Table;
}
#endif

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
    auto *buffer = static_cast<std::vector<std::uint8_t> *>(PNGWRITE_Loaded().GetIoPtr(png));
    buffer->insert(buffer->end(), data, data + size);
}

static void PNGWRITE_NoFlush(png_structp) {}

// Runs libpng over the source into `file` or, when that is null, into `buffer`. False on any libpng error.
static bool PNGWRITE_Run(const TPngSource &source, int level, std::FILE *file, std::vector<std::uint8_t> *buffer,
                         int filter = PNGWRITE_AdaptiveFilter)
{
    const TPngCalls *lib = PNGWRITE_Calls();
    if (!lib)
        return false;
    png_structp png = lib->CreateWrite(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? lib->CreateInfo(png) : nullptr;
    if (!info) {
        lib->DestroyWrite(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(source.pixels ? static_cast<std::size_t>(source.width) * 3 : 0);
    if (setjmp(*lib->SetLongjmp(png, longjmp, sizeof(jmp_buf)))) {  // png_jmpbuf
        lib->DestroyWrite(&png, &info);
        return false;
    }
    if (file)
        lib->InitIo(png, file);
    else
        lib->SetWriteFn(png, buffer, PNGWRITE_Append, PNGWRITE_NoFlush);
    if (level != PNGWRITE_DefaultLevel)
        lib->SetCompressionLevel(png, level);
    if (filter == PNGWRITE_NoFilter)
        lib->SetFilter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    lib->SetIhdr(png, info, static_cast<png_uint_32>(source.width), static_cast<png_uint_32>(source.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    lib->WriteInfo(png, info);
    const std::size_t width = static_cast<std::size_t>(source.width);
    for (int y = 0; y < source.height; y++) {
        if (!source.pixels) {
            lib->WriteRow(png, source.rgb + static_cast<std::size_t>(y) * width * 3);
            continue;
        }
        const std::uint32_t *line = source.pixels + y * source.pitch;
        for (std::size_t x = 0; x < width; x++) {
            row[3 * x] = static_cast<png_byte>(line[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(line[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(line[x]);
        }
        lib->WriteRow(png, row.data());
    }
    lib->WriteEnd(png, nullptr);
    lib->DestroyWrite(&png, &info);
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
