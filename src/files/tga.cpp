// The TGA loader. Reads the whole file through the file layer, then the header, the image ID (skipped)
// and the colour map, and the pixels: true-colour (types 2, 10), colour-mapped (1, 9) and grey (3, 11),
// raw or run-length coded. True-colour pixels stay as stored: 15 and 16 bits are 5-5-5 with an unused
// top bit (IMAGE_Load converts them), 24 and 32 bits blue, green, red. Rows end up bottom row first
// whatever the file's origin; a file that ends early leaves its missing pixels black.
#include "files/tga.h"

#include "files/file.h"
#include "files/files_local.h"
#include "base/log.h"
#include "base/mem.h"

#include <cstring>

static constexpr std::uint64_t TGA_MaxBytes = 1u << 26;  // 64 MiB: 4096 x 4096 at 32 bits

// Reverses the row order (top-origin files) and, for right-to-left files, each row's pixel order.
static void TGA_Orient(TImage *image, bool topFirst, bool rightToLeft)
{
    std::uint32_t bpp = IMAGE_BytesPerPixel(image->bpp);
    if (rightToLeft)
        for (std::uint32_t y = 0; y < image->height; y++) {
            std::uint8_t *a = image->bits + y * image->pitch, *b = a + (image->width - 1) * bpp;
            for (; a < b; a += bpp, b -= bpp)
                for (std::uint32_t k = 0; k < bpp; k++) {
                    std::uint8_t t = a[k];
                    a[k] = b[k];
                    b[k] = t;
                }
        }
    if (topFirst)
        for (std::uint32_t y = 0; y < image->height / 2; y++) {
            std::uint8_t *a = image->bits + y * image->pitch;
            std::uint8_t *b = image->bits + (image->height - 1 - y) * image->pitch;
            for (std::uint32_t k = 0; k < image->pitch; k++) {
                std::uint8_t t = a[k];
                a[k] = b[k];
                b[k] = t;
            }
        }
}

// Decodes run-length packets into `out` (bytes bytes of pixels of size px); returns the bytes written.
static std::uint32_t TGA_Unpack(const std::uint8_t *in, std::uint32_t inSize, std::uint8_t *out,
                                std::uint32_t bytes, std::uint32_t px)
{
    std::uint32_t i = 0, o = 0;
    while (o < bytes && i < inSize) {
        std::uint32_t header = in[i++];
        std::uint32_t run = ((header & 0x7F) + 1) * px;
        if (run > bytes - o)
            run = bytes - o;  // a packet may not carry the picture past its end
        if (header & 0x80) {
            if (inSize - i < px)
                break;
            for (std::uint32_t k = 0; k < run; k++)
                out[o + k] = in[i + k % px];
            i += px;
        } else {
            std::uint32_t n = inSize - i < run ? (inSize - i) / px * px : run;
            std::memcpy(out + o, in + i, n);
            i += n;
            if (n < run)
                return o + n;  // the data ends inside the packet
        }
        o += run;
    }
    return o;
}

TImage *TGA_Load(const char *path)
{
    if (!path) {
        LOG_Error("Opening a TGA with NULL filename");
        return nullptr;
    }
    LOG_Begin("Loading TGA image %s", path);
    std::uint32_t size = 0;
    std::uint8_t *data = FILE_ReadWhole(path, &size, "Can't load %s", "Closing in TGA load of file %s");
    if (!data)
        return nullptr;
    const char *fault = nullptr;
    TImage *image = nullptr;
    std::uint32_t idLength = 0, mapType = 0, type = 0, mapFirst = 0, mapLength = 0, mapBits = 0;
    std::uint32_t width = 0, height = 0, bpp = 0, descriptor = 0;
    if (size < 18) {
        fault = "Getting header info in TGA load of file %s";
    } else {
        idLength = data[0];
        mapType = data[1];
        type = data[2];
        mapFirst = data[3] | (data[4] << 8);
        mapLength = data[5] | (data[6] << 8);
        mapBits = data[7];
        width = data[12] | (data[13] << 8);
        height = data[14] | (data[15] << 8);
        bpp = data[16];
        descriptor = data[17];
        LOG_Message("Width: %i Height: %i Bpp: %i", width, height, bpp);
    }
    std::uint32_t mapped = type & 7;  // 1 colour-mapped, 2 true-colour, 3 grey; +8 run-length
    bool rle = type & 8;
    std::uint64_t mapBytes = mapType == 1 ? static_cast<std::uint64_t>(mapLength) * ((mapBits + 7) / 8) : 0;
    std::uint64_t start = 18 + static_cast<std::uint64_t>(idLength) + mapBytes;
    std::uint64_t bytes = static_cast<std::uint64_t>(width) * IMAGE_BytesPerPixel(bpp) * height;
    if (fault) {
    } else if ((type & ~8u) < 1 || (type & ~8u) > 3) {
        fault = "Unsupported TGA image type in TGA load of file %s";
    } else if ((mapped == 2 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32) ||
               (mapped == 1 && (bpp != 8 || mapType != 1 || mapFirst + mapLength > 256 ||
                                (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32))) ||
               (mapped == 3 && bpp != 8)) {
        fault = "Unsupported TGA pixel depth or colour map in TGA load of file %s";
    } else if (bytes == 0 || bytes > TGA_MaxBytes || start > size) {
        fault = "Header does not fit the data in TGA load of file %s";
    } else if (!(image = static_cast<TImage *>(MEM_GetMem(sizeof(TImage))))) {
        fault = "Getting memory for TImage in TGA load of file %s";
    } else {
        std::memset(image, 0, sizeof *image);
        image->width = width;
        image->height = height;
        image->bpp = bpp;
        image->pitch = width * IMAGE_BytesPerPixel(bpp);
        image->bits = static_cast<std::uint8_t *>(MEM_GetMem(static_cast<std::uint32_t>(bytes)));
        if (!image->bits)
            fault = "Getting memory for Bits in TGA load of file %s";
        else if (mapped != 2 && !(image->palette = static_cast<std::uint8_t *>(MEM_GetMem(768))))
            fault = "Getting memory for TImage in TGA load of file %s";
    }
    if (!fault) {
        if (image->palette) {
            std::memset(image->palette, 0, 768);
            const std::uint8_t *entry = data + 18 + idLength;
            for (std::uint32_t i = 0; mapped == 3 && i < 256; i++)
                image->palette[3 * i] = image->palette[3 * i + 1] = image->palette[3 * i + 2] = i >> 2;
            for (std::uint32_t i = 0; mapped == 1 && i < mapLength; i++) {
                std::uint8_t *p = image->palette + 3 * (mapFirst + i);
                if (mapBits <= 16) {
                    std::uint32_t v = entry[0] | (entry[1] << 8);
                    // Five bits per component become six.
                    p[0] = ((v >> 10) & 31) << 1;
                    p[1] = ((v >> 5) & 31) << 1;
                    p[2] = (v & 31) << 1;
                    entry += 2;
                } else {
                    p[0] = entry[2] >> 2;
                    p[1] = entry[1] >> 2;
                    p[2] = entry[0] >> 2;
                    entry += mapBits / 8;
                }
            }
        }
        const std::uint8_t *pixels = data + start;
        std::uint32_t available = size - static_cast<std::uint32_t>(start), got;
        if (rle) {
            got = TGA_Unpack(pixels, available, image->bits, static_cast<std::uint32_t>(bytes),
                             IMAGE_BytesPerPixel(bpp));
        } else {
            got = available < bytes ? available : static_cast<std::uint32_t>(bytes);
            std::memcpy(image->bits, pixels, got);
        }
        std::memset(image->bits + got, 0, static_cast<std::size_t>(bytes - got));
        if (got < bytes)
            LOG_Message("TGA file %s ends early: %u of %u rows read, the rest left black", path,
                        got / image->pitch, height);
        TGA_Orient(image, descriptor & 0x20, descriptor & 0x10);
    }
    return IMAGE_LoadEnd(data, image, fault, path);
}
