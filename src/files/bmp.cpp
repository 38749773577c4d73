// The BMP loader. Reads the whole file through the file layer; takes the Windows (40 bytes and
// longer) and OS/2 (12 bytes) information headers. Pixels of 1, 4 and 8 bits with their colour table
// give an 8-bit image with palette, uncompressed or run-length coded (RLE8, RLE4); 16 bits of 5-5-5
// give a 16-bit image (IMAGE_Load converts it), 24 and 32 bits are taken as stored; bit fields with
// other masks (5-6-5, 4-4-4-4, 10-10-10 and the like) are converted to 24 bits (16-bit files) or 32
// bits. Rows are unpadded from their 4-byte multiples and end up bottom row first; a file that ends
// early leaves its missing rows black. JPEG and PNG inside a BMP are refused.
#include "files/bmp.h"

#include "files/file.h"
#include "files/files_local.h"
#include "base/log.h"
#include "base/mem.h"

#include <cstring>

static constexpr std::uint64_t BMP_MaxBytes = 1u << 26;  // 64 MiB: 4096 x 4096 at 32 bits

// Compression field values.
enum : std::uint32_t { BMP_Rgb = 0, BMP_Rle8 = 1, BMP_Rle4 = 2, BMP_BitFields = 3, BMP_Jpeg = 4, BMP_Png = 5,
                       BMP_AlphaBitFields = 6 };

static std::uint32_t BMP_U16(const std::uint8_t *p)
{
    return p[0] | (p[1] << 8);
}

static std::uint32_t BMP_U32(const std::uint8_t *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One colour channel of a bit-field pixel: its mask's position and width (0 for an empty mask).
struct TBmpChannel {
    std::uint32_t mask, shift, bits;
};

// Fills a channel from its mask; false when the mask's bits are not one contiguous run.
static bool BMP_Channel(std::uint32_t mask, TBmpChannel *c)
{
    c->mask = mask;
    c->shift = c->bits = 0;
    if (!mask)
        return true;
    while (!((mask >> c->shift) & 1))
        c->shift++;
    std::uint32_t run = mask >> c->shift;
    while (c->bits < 32 && ((run >> c->bits) & 1))
        c->bits++;
    return c->bits == 32 || (run >> c->bits) == 0;
}

// A channel's value widened to 8 bits by repeating its bits (5 bits abcde give abcdeabc), so that full
// scale stays full scale; wider channels keep their top 8 bits.
static std::uint8_t BMP_Scale(std::uint32_t pixel, const TBmpChannel &c)
{
    if (!c.bits)
        return 0;
    std::uint32_t v = (pixel & c.mask) >> c.shift;
    if (c.bits >= 8)
        return static_cast<std::uint8_t>(v >> (c.bits - 8));
    std::uint32_t out = v, width = c.bits;
    while (width < 8) {
        out = (out << c.bits) | v;
        width += c.bits;
    }
    return static_cast<std::uint8_t>(out >> (width - 8));
}

// Decodes RLE8 or RLE4 data (`in`, `size` bytes) into 8-bit rows of `width` x `height` indices, bottom
// row first (the file's order, or turned round when topFirst); pixels the data skips or never reaches
// stay 0. Returns the rows reached, `height` once the end-of-bitmap code has been read.
static std::uint32_t BMP_Unpack(const std::uint8_t *in, std::uint32_t size, bool rle4, bool topFirst,
                                std::uint8_t *out, std::uint32_t width, std::uint32_t height)
{
    // x and y may run past the picture through runs and deltas: pixels there are dropped. Each step
    // adds at most 255 to either, so 64 bits cannot overflow.
    std::uint64_t x = 0, y = 0;
    std::uint32_t i = 0;
    while (y < height && size - i >= 2) {
        std::uint32_t n = in[i], c = in[i + 1];
        i += 2;
        std::uint8_t *row = out + (topFirst ? height - 1 - y : y) * width;
        if (n) {
            // A run of n pixels: one index, or two alternating nibbles.
            for (std::uint32_t k = 0; k < n; k++, x++)
                if (x < width)
                    row[x] = static_cast<std::uint8_t>(!rle4 ? c : (k & 1) ? c & 15 : c >> 4);
        } else if (c == 0) {
            x = 0;
            y++;
        } else if (c == 1) {
            return height;
        } else if (c == 2) {
            if (size - i < 2)
                break;
            x += in[i];
            y += in[i + 1];
            i += 2;
        } else {
            // c literal pixels, padded to a whole 16-bit word.
            std::uint32_t bytes = rle4 ? (c + 1) / 2 : c;
            if (size - i < bytes)
                break;
            for (std::uint32_t k = 0; k < c; k++, x++) {
                std::uint32_t b = in[i + (rle4 ? k / 2 : k)];
                if (x < width)
                    row[x] = static_cast<std::uint8_t>(!rle4 ? b : (k & 1) ? b & 15 : b >> 4);
            }
            i += bytes + (bytes & 1);
            if (i > size)
                break;
        }
    }
    return static_cast<std::uint32_t>(y < height ? y : height);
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
    // Bit fields: the red, green and blue masks follow a 40-byte header, or sit at the same place
    // inside a longer one. The standard masks read the same as an uncompressed file.
    TBmpChannel red = {}, green = {}, blue = {};
    bool fields = compression == BMP_BitFields || compression == BMP_AlphaBitFields;
    bool convert = false;
    const std::uint32_t masks = 54;
    if (!fault) {
        LOG_Message("Width: %i Height: %i Color: %i", static_cast<int>(width), static_cast<int>(height),
                    bpp);
        if (compression == BMP_Jpeg || compression == BMP_Png)
            fault = "JPEG or PNG compressed BMP files are not supported: %s";
        else if (compression > BMP_AlphaBitFields || (compression == BMP_Rle8 && bpp != 8) ||
                 (compression == BMP_Rle4 && bpp != 4) || (fields && bpp != 16 && bpp != 32))
            fault = "Unsupported BMP compression for its depth in %s";
        else if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
            fault = "Unsupported BMP depth in %s";
        else if (fields && size < masks + 12)
            fault = "Header does not fit the data in BMP file %s";
    }
    if (!fault && fields) {
        std::uint32_t r = BMP_U32(data + masks), g = BMP_U32(data + masks + 4), b = BMP_U32(data + masks + 8);
        bool plain = bpp == 16 ? r == 0x7C00 && g == 0x3E0 && b == 0x1F
                               : r == 0xFF0000 && g == 0xFF00 && b == 0xFF;
        if (!BMP_Channel(r, &red) || !BMP_Channel(g, &green) || !BMP_Channel(b, &blue) ||
            (bpp == 16 && (r | g | b) > 0xFFFF))
            fault = "Unsupported BMP bit fields in %s";
        convert = !plain;
    }
    bool topFirst = height < 0;
    if (topFirst)
        height = -height;
    // 16-bit bit fields become 24 bits, 32-bit ones stay 32; indices are one byte each.
    std::uint32_t depth = bpp <= 8 ? 8 : convert && bpp == 16 ? 24 : bpp;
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
        if (compression == BMP_Rle8 || compression == BMP_Rle4) {
            std::memset(image->bits, 0, static_cast<std::size_t>(bytes));
            std::uint32_t rows = BMP_Unpack(data + offset, size - offset, compression == BMP_Rle4, topFirst,
                                            image->bits, image->width, image->height);
            if (rows < image->height)
                LOG_Message("BMP file %s ends before its end-of-bitmap code: %u of %u rows reached, the rest "
                            "left at colour 0", path, rows, image->height);
            return IMAGE_LoadEnd(data, image, nullptr, path);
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
            if (convert) {
                // Bit fields: each channel scaled to 8 bits, written blue, green, red (and a zero byte).
                std::uint32_t px = bpp / 8, outPx = depth / 8;
                for (std::uint32_t x = 0; x < image->width; x++, in += px, out += outPx) {
                    std::uint32_t v = px == 2 ? BMP_U16(in) : BMP_U32(in);
                    out[0] = BMP_Scale(v, blue);
                    out[1] = BMP_Scale(v, green);
                    out[2] = BMP_Scale(v, red);
                    if (outPx == 4)
                        out[3] = 0;
                }
            } else if (bpp >= 8) {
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
