// The GIF decoder. The file is read whole through the file layer and parsed in memory with every
// read bounds-checked. Extension blocks are skipped, a local colour table replaces the global one,
// interlaced rows are put in place; codes outside the table and data that ends before the picture
// is complete are refused.
#include "files/gif.h"

#include "files/file.h"
#include "files/files_local.h"
#include "base/log.h"
#include "base/mem.h"

#include <cstring>

// Largest picture accepted: its index buffer must fit comfortably in memory.
static constexpr std::uint64_t GIF_MaxPixels = 1u << 26;  // 8192 x 8192
static constexpr int GIF_MaxCode = 4096;

// The raw data being parsed: every read checks the end.
struct TGifInput {
    const std::uint8_t *data;
    std::uint32_t size;
    std::uint32_t position;
};

// The next byte, or -1 at the end of the data.
static int GIF_Byte(TGifInput *in)
{
    return in->position < in->size ? in->data[in->position++] : -1;
}

// A 16-bit little-endian value, or -1 at the end of the data.
static std::int32_t GIF_Word(TGifInput *in)
{
    int lo = GIF_Byte(in), hi = GIF_Byte(in);
    return lo < 0 || hi < 0 ? -1 : lo | (hi << 8);
}

// Reads `entries` colours into the palette as 6-bit components; false when the data ends.
static bool GIF_ReadColours(TGifInput *in, std::uint8_t *palette, int entries)
{
    if (in->size - in->position < static_cast<std::uint32_t>(entries) * 3)
        return false;
    std::memset(palette, 0, 768);
    for (int i = 0; i < entries * 3; i++)
        palette[i] = in->data[in->position++] >> 2;
    return true;
}

// Skips data sub-blocks up to and including the zero-length terminator; false when the data ends.
static bool GIF_SkipBlocks(TGifInput *in)
{
    for (;;) {
        int n = GIF_Byte(in);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (in->size - in->position < static_cast<std::uint32_t>(n))
            return false;
        in->position += n;
    }
}

enum TGifResult { GIF_Done, GIF_BadCode, GIF_Truncated };

// Variable-length LZW decoding of the data sub-blocks into `out` (count pixels). Codes come least
// significant bit first; strings are built backwards on a stack through the prefix chains, which
// always point to smaller codes, so the stack never holds more than the table.
static TGifResult GIF_Decode(TGifInput *in, int minSize, std::uint8_t *out, std::uint32_t count,
                             std::uint32_t *decoded)
{
    static std::uint16_t prefix[GIF_MaxCode];
    static std::uint8_t suffix[GIF_MaxCode];
    static std::uint8_t stack[GIF_MaxCode + 1];
    const int clear = 1 << minSize, end = clear + 1, firstFree = clear + 2;
    int codeSize = minSize + 1, limit = 1 << codeSize, nextFree = firstFree;
    int previous = -1, firstChar = 0;
    std::uint32_t bits = 0, written = 0;
    int bitCount = 0;
    std::uint32_t blockEnd = in->position;  // the current sub-block ends here
    bool blocksEnded = false;

    *decoded = 0;
    while (written < count) {
        // Fill the bit buffer from the sub-blocks.
        while (bitCount < codeSize) {
            if (in->position == blockEnd) {
                int n = blocksEnded ? -1 : GIF_Byte(in);
                if (n <= 0)
                    return GIF_Truncated;  // the data ends before the picture is complete
                blockEnd = in->position + n;
                if (blockEnd > in->size)
                    blockEnd = in->size;
                if (in->position == blockEnd) {
                    blocksEnded = true;
                    continue;
                }
            }
            bits |= static_cast<std::uint32_t>(in->data[in->position++]) << bitCount;
            bitCount += 8;
        }
        int code = static_cast<int>(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;

        if (code == clear) {
            codeSize = minSize + 1;
            limit = 1 << codeSize;
            nextFree = firstFree;
            previous = -1;
            continue;
        }
        if (code == end) {
            *decoded = written;
            return GIF_Done;
        }
        if (previous < 0) {
            // The first code of a table must be a root that names a palette entry.
            if (code >= clear || code > 255)
                return GIF_BadCode;
            out[written++] = static_cast<std::uint8_t>(code);
            previous = firstChar = code;
            continue;
        }
        if (code > nextFree || (code == nextFree && nextFree >= GIF_MaxCode))
            return GIF_BadCode;
        int sp = 0, current = code;
        if (code == nextFree) {
            stack[sp++] = static_cast<std::uint8_t>(firstChar);
            current = previous;
        }
        while (current >= firstFree) {
            stack[sp++] = suffix[current];
            current = prefix[current];
        }
        if (current >= clear || current > 255)
            return GIF_BadCode;
        stack[sp++] = static_cast<std::uint8_t>(current);
        firstChar = current;
        if (nextFree < GIF_MaxCode) {
            prefix[nextFree] = static_cast<std::uint16_t>(previous);
            suffix[nextFree] = static_cast<std::uint8_t>(firstChar);
            nextFree++;
            if (nextFree == limit && codeSize < 12) {
                codeSize++;
                limit <<= 1;
            }
        }
        previous = code;
        // The string comes out in order; pixels beyond the picture are dropped.
        std::uint32_t room = count - written;
        std::uint32_t n = static_cast<std::uint32_t>(sp) < room ? static_cast<std::uint32_t>(sp) : room;
        for (std::uint32_t i = 0; i < n; i++)
            out[written++] = stack[--sp];
    }
    *decoded = written;
    return GIF_Done;
}

// Puts the rows of an interlaced picture (stored in four passes) in their places.
static bool GIF_Deinterlace(TImage *image)
{
    std::uint8_t *rows = static_cast<std::uint8_t *>(MEM_GetMem(image->pitch * image->height));
    if (!rows)
        return false;
    static constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    const std::uint8_t *from = image->bits;
    for (int pass = 0; pass < 4; pass++)
        for (std::uint32_t y = start[pass]; y < image->height; y += step[pass], from += image->pitch)
            std::memcpy(rows + y * image->pitch, from, image->pitch);
    MEM_FreeMem(image->bits);
    image->bits = rows;
    return true;
}

TImage *GIF_Load(const char *path)
{
    if (!path) {
        LOG_Error("Opening a GIF with NULL filename");
        return nullptr;
    }
    LOG_Begin("Loading GIF image %s", path);
    TGifInput in = {nullptr, 0, 0};
    std::uint8_t *data = FILE_ReadWhole(path, &in.size, "Opening a GIF file %s");
    if (!data)
        return nullptr;
    in.data = data;

    TImage *image = nullptr;
    const char *fault = nullptr;  // error pattern taking the path
    int packed = 0;
    if (in.size < 13 || std::memcmp(data, "GIF", 3) != 0) {
        fault = "Not a GIF file %s";
    } else {
        packed = data[10];  // the logical screen descriptor's packed byte
        in.position = 13;
        image = static_cast<TImage *>(MEM_GetMem(sizeof(TImage)));
        if (!image)
            fault = "Error getting memory for TImage in GIF loading of %s";
    }
    if (image) {
        std::memset(image, 0, sizeof *image);
        image->palette = static_cast<std::uint8_t *>(MEM_GetMem(768));
        if (!image->palette)
            fault = "Error getting memory for Paleta in GIF loading of %s";
        else
            std::memset(image->palette, 0, 768);
    }
    if (!fault && (packed & 0x80) && !GIF_ReadColours(&in, image->palette, 2 << (packed & 7)))
        fault = "Truncated GIF file %s";
    // Blocks before the image: extensions (graphic control, comment, application, plain text) are
    // skipped; the trailer or the end of the data before any image leaves nothing to decode.
    int separator = 0;
    while (!fault && (separator = GIF_Byte(&in)) == 0x21)
        if (GIF_Byte(&in) < 0 || !GIF_SkipBlocks(&in))
            fault = "Truncated GIF file %s";
    if (!fault && separator != 0x2C)
        fault = separator < 0 || separator == 0x3B ? "No image in GIF file %s" : "Not a GIF file %s";
    std::int32_t width = 0, height = 0;
    int imagePacked = 0;
    if (!fault) {
        GIF_Word(&in);  // left and top position: the picture is taken by itself
        GIF_Word(&in);
        width = GIF_Word(&in);
        height = GIF_Word(&in);
        imagePacked = GIF_Byte(&in);
        if (imagePacked < 0)
            fault = "Truncated GIF file %s";
    }
    if (!fault) {
        LOG_Message("Width: %i Height: %i Color: %i", width, height, 8);
        std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
        if (pixels == 0 || pixels > GIF_MaxPixels)
            fault = "Bad picture size in GIF loading of %s";
    }
    if (!fault) {
        image->width = width;
        image->height = height;
        image->bpp = 8;
        image->pitch = width;
        image->bits = static_cast<std::uint8_t *>(MEM_GetMem(image->pitch * image->height));
        if (!image->bits)
            fault = "Error getting memory for Bits in GIF loading of %s";
    }
    if (!fault && (imagePacked & 0x80) && !GIF_ReadColours(&in, image->palette, 2 << (imagePacked & 7)))
        fault = "Truncated GIF file %s";
    int minSize = fault ? 0 : GIF_Byte(&in);
    if (!fault && (minSize < 2 || minSize > 9))
        fault = minSize < 0 ? "Truncated GIF file %s" : "Not a GIF file %s";
    if (!fault) {
        std::uint32_t count = image->pitch * image->height, decoded = 0;
        TGifResult result = GIF_Decode(&in, minSize, image->bits, count, &decoded);
        // Pixels after an early end code are 0.
        if (result == GIF_Done)
            std::memset(image->bits + decoded, 0, count - decoded);
        if (result == GIF_BadCode)
            fault = "Code outside the table in GIF loading of %s";
        else if (result == GIF_Truncated)
            fault = "Truncated GIF file %s";
        else if ((imagePacked & 0x40) && !GIF_Deinterlace(image))
            fault = "Error getting memory for Bits in GIF loading of %s";
    }
    return IMAGE_LoadEnd(data, image, fault, path);
}
