// The BMP loader. Reads the whole file through the file layer; takes the Windows (40 bytes and
// longer) and OS/2 (12 bytes) information headers, uncompressed pixels of 1, 4 and 8 bits with their
// colour table (as an 8-bit image with palette) and of 16, 24 and 32 bits (32 also with the standard
// bit-field masks). Rows are unpadded from their 4-byte multiples and end up bottom row first; a
// file that ends early leaves its missing rows black. Run-length and other compressions are refused.
#include "files/bmp.h"

#include "files/file.h"
#include "files/files_local.h"
#include "base/log.h"
#include "base/mem.h"

#include <cstring>

static constexpr std::uint64_t BMP_MaxBytes = 1u << 26;  // 64 MiB: 4096 x 4096 at 32 bits

static std::uint32_t BMP_U16(const std::uint8_t *p)
{
    return p[0] | (p[1] << 8);
}

static std::uint32_t BMP_U32(const std::uint8_t *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

TImage *BMP_Load(const char *path)
{
    if (!path) {
        LOG_Error("Openng a BMP with NULL filename");
        return nullptr;
    }
    LOG_Begin("Loading BMP File %s", path);
    std::uint32_t size = 0;
    std::uint8_t *data = FILE_ReadWhole(path, &size, "Opening a BMP file %s");
    if (!data)
        return nullptr;
    const char *fault = nullptr;
    TImage *image = nullptr;
    std::uint32_t offset = 0, info = 0, bpp = 0, compression = 0, colours = 0, entryBytes = 4;
    std::int64_t width = 0, height = 0;
    if (size < 26 || data[0] != 'B' || data[1] != 'M') {
        fault = "Not a valid BMP file %s";
    } else {
        offset = BMP_U32(data + 10);
        info = BMP_U32(data + 14);
        if (info == 12) {
            // OS/2 header: 16-bit sizes, three-byte colour table entries.
            width = BMP_U16(data + 18);
            height = BMP_U16(data + 20);
            bpp = BMP_U16(data + 24);
            entryBytes = 3;
        } else if (info >= 40 && size >= 14 + 40) {
            width = static_cast<std::int32_t>(BMP_U32(data + 18));
            height = static_cast<std::int32_t>(BMP_U32(data + 22));
            bpp = BMP_U16(data + 28);
            compression = BMP_U32(data + 30);
            colours = BMP_U32(data + 46);
        } else {
            fault = "Not a valid BMP file %s";
        }
    }
    if (!fault) {
        LOG_Message("Width: %i Height: %i Color: %i", static_cast<int>(width), static_cast<int>(height),
                    bpp);
        // Standard masks of a 32-bit bit-field file: the same bytes as an uncompressed one.
        const std::uint32_t masks = 54;  // after a 40-byte header, or inside a longer one
        bool plainFields = compression == 3 && bpp == 32 && size >= masks + 12 &&
                           BMP_U32(data + masks) == 0xFF0000 && BMP_U32(data + masks + 4) == 0xFF00 &&
                           BMP_U32(data + masks + 8) == 0xFF;
        if (compression != 0 && !plainFields)
            fault = "Compressed BMP files are not supported: %s";
        else if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
            fault = "Unsupported BMP depth in %s";
    }
    bool topFirst = height < 0;
    if (topFirst)
        height = -height;
    std::uint32_t depth = bpp <= 8 ? 8 : bpp;
    std::uint64_t pitch = static_cast<std::uint64_t>(width) * IMAGE_BytesPerPixel(depth);
    std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bpp + 31) / 32 * 4;
    std::uint64_t bytes = pitch * height;
    if (!fault && (width <= 0 || height == 0 || bytes > BMP_MaxBytes || offset > size))
        fault = "Header does not fit the data in BMP file %s";
    if (!fault && bpp <= 8) {
        std::uint32_t most = 1u << bpp;
        if (colours == 0 || colours > most)
            colours = most;
        if (static_cast<std::uint64_t>(14) + info + colours * entryBytes > size)
            fault = "Header does not fit the data in BMP file %s";
    }
    if (!fault && !(image = static_cast<TImage *>(MEM_GetMem(sizeof(TImage)))))
        fault = "Error getting memory for TImage in BMP loading of %s";
    if (!fault) {
        std::memset(image, 0, sizeof *image);
        image->width = static_cast<std::uint32_t>(width);
        image->height = static_cast<std::uint32_t>(height);
        image->bpp = depth;
        image->pitch = static_cast<std::uint32_t>(pitch);
        image->bits = static_cast<std::uint8_t *>(MEM_GetMem(static_cast<std::uint32_t>(bytes)));
        if (!image->bits)
            fault = "Error getting memory for Bits in BMP loading of %s";
        else if (bpp <= 8 && !(image->palette = static_cast<std::uint8_t *>(MEM_GetMem(768))))
            fault = "Error getting memory for Bits in BMP loading of %s";
    }
    if (!fault) {
        if (image->palette) {
            std::memset(image->palette, 0, 768);
            const std::uint8_t *entry = data + 14 + info;
            for (std::uint32_t i = 0; i < colours; i++, entry += entryBytes) {
                image->palette[3 * i] = entry[2] >> 2;
                image->palette[3 * i + 1] = entry[1] >> 2;
                image->palette[3 * i + 2] = entry[0] >> 2;
            }
        }
        // Each stored row is padded to 4 bytes; the image's rows are packed. Rows the file does not
        // hold stay black.
        std::uint32_t rows = 0;
        for (std::uint32_t y = 0; y < image->height; y++) {
            std::uint64_t at = offset + y * rowBytes;
            std::uint32_t row = topFirst ? image->height - 1 - y : y;
            std::uint8_t *out = image->bits + static_cast<std::size_t>(row) * image->pitch;
            if (at + rowBytes > size) {
                std::memset(out, 0, image->pitch);
                continue;
            }
            const std::uint8_t *in = data + at;
            if (bpp >= 8) {
                std::memcpy(out, in, image->pitch);
            } else {
                // 1 and 4 bits: indices packed from the most significant bit.
                for (std::uint32_t x = 0; x < image->width; x++) {
                    std::uint32_t bit = x * bpp;
                    out[x] = (in[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                }
            }
            rows++;
        }
        if (rows < image->height)
            LOG_Message("BMP file %s ends early: %u of %u rows read, the rest left black", path, rows,
                        image->height);
    }
    return IMAGE_LoadEnd(data, image, fault, path);
}
