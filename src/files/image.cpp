// IMAGE_Load and the conversions between the decoders' depths and the 32-bit view format.
#include "files/image.h"
#include "platform/os.h"

#include "files/bmp.h"
#include "files/file.h"
#include "files/files_local.h"
#include "files/gif.h"
#include "files/jpeg.h"
#include "files/tga.h"
#include "base/log.h"
#include "base/mem.h"

#include <cstring>

// Releases bits and palette (not the record).
static void IMAGE_FreeBuffers(TImage *image)
{
    if (image->bits)
        MEM_FreeMem(image->bits);
    if (image->palette)
        MEM_FreeMem(image->palette);
    // Cleared pointers make a second call on the same record harmless.
    image->bits = nullptr;
    image->palette = nullptr;
}

TImage *IMAGE_Load(const char *path, std::int32_t bpp, std::uint8_t flip)
{
    if (!path) {
        LOG_Error("Loading a NULL filename image?");
        return nullptr;
    }
    // The extension lies in the shared static buffer, so it has to be used before anything asks
    // for another one. It alone picks the decoder; the file's contents are not examined here.
    const char *ext = MISC_GetFileExtension(path);
    if (!ext) {
        LOG_Error("Bad extension returned from MISC_GetFileExtension in IMAGE_Load");
        return nullptr;
    }
    TImage *image;
    if (!OS_CompareNoCase(ext, "gif"))
        image = GIF_Load(path);
    else if (!OS_CompareNoCase(ext, "bmp"))
        image = BMP_Load(path);
    else if (!OS_CompareNoCase(ext, "tga"))
        image = TGA_Load(path);
    else if (!OS_CompareNoCase(ext, "jpg") || !OS_CompareNoCase(ext, "jpeg") || !OS_CompareNoCase(ext, "jpe") ||
             !OS_CompareNoCase(ext, "jfif"))
        image = JPG_Load(path);
    else {
        LOG_Error("Unknown image type %s in IMAGE_Load of %s", ext, path);
        return nullptr;
    }
    if (!image)
        return nullptr;
    // With the right depth already there, the decoder's own picture is handed on and no second
    // buffer is needed. A failed flip frees it, so the caller gets either a finished picture or
    // null.
    if (static_cast<std::int32_t>(image->bpp) == bpp) {
        if (flip && !IMAGE_FlipV(image)) {
            IMAGE_Free(image);
            return nullptr;
        }
        return image;
    }
    TImage *converted = static_cast<TImage *>(MEM_GetMem(sizeof(TImage)));
    bool done = false;
    if (converted) {
        // The conversions fill the record only after their checks pass. Zeroing it first keeps the
        // pointers null when they refuse early.
        std::memset(converted, 0, sizeof *converted);
        if (image->bpp == 8 && bpp == 32)
            done = IMAGE_8To32(converted, image);
        else if (image->bpp == 24 && bpp == 32)
            done = IMAGE_24To32(converted, image);
        else if ((image->bpp == 15 || image->bpp == 16) && bpp == 32)
            done = IMAGE_16To32(converted, image);
        else
            LOG_Error("IMAGE_Load can not convert %i bpp to %i bpp in %s", image->bpp, bpp, path);
    }
    // The decoded picture is finished with whether or not the conversion worked: the converted one
    // has its own bits and no palette, so the two share nothing.
    IMAGE_Free(image);
    if (!done) {
        // Freeing the bare record is enough here, because a conversion fails only before it owns a
        // bits buffer. Once it has succeeded, as in the flip below, IMAGE_Free is needed instead.
        if (converted)
            MEM_FreeMem(converted);
        return nullptr;
    }
    if (flip && !IMAGE_FlipV(converted)) {
        IMAGE_Free(converted);
        return nullptr;
    }
    return converted;
}

// The checks and the destination shared by both conversions; false after an error line.
static bool IMAGE_StartConversion(TImage *destination, const TImage *source, std::uint32_t depth,
                                  const char *name, const char *notDepth)
{
    if (!destination) {
        LOG_Error("%s NULL destination", name);
        return false;
    }
    if (!source) {
        LOG_Error("%s NULL source", name);
        return false;
    }
    if (!source->bits) {
        LOG_Error("%s NULL source bits", name);
        return false;
    }
    // 15 and 16 bits hold the same 5-5-5 pixels.
    if (source->bpp != depth && !(depth == 16 && source->bpp == 15)) {
        LOG_Error("%s source is not %s", name, notDepth);
        return false;
    }
    if (depth == 8 && !source->palette) {
        LOG_Error("%s NULL source palette", name);
        return false;
    }
    // The size is worked out in 64 bits: 32768 x 32768 pixels need 4294967296 bytes, which would
    // wrap to 0 in 32 bits. The limit also keeps the pixel counts of the conversions below within
    // 32 bits.
    std::uint64_t bytes = static_cast<std::uint64_t>(source->width) * 4 * source->height;
    if (bytes == 0 || bytes > 0xFFFFFFFFu) {
        LOG_Error("%s Error getting memory from destination", name);
        return false;
    }
    LOG_Message("Converting image %u to 32", source->bpp);
    destination->width = source->width;
    destination->height = source->height;
    destination->pitch = source->width * 4;
    destination->bpp = 32;
    // View pixels hold their colours themselves, and the null keeps IMAGE_FreeBuffers from freeing
    // a palette that is not there.
    destination->palette = nullptr;
    destination->bits = static_cast<std::uint8_t *>(MEM_GetMem(static_cast<std::uint32_t>(bytes)));
    if (!destination->bits) {
        LOG_Error("%s Error getting memory from destination", name);
        return false;
    }
    return true;
}

bool IMAGE_8To32(TImage *destination, const TImage *source)
{
    if (!IMAGE_StartConversion(destination, source, 8, "IMAGE_8To32", "8bpp"))
        return false;
    // The fourth byte carries nothing in a view pixel; it is set to 0 (as IMAGE_24To32 does) so no
    // byte of the picture is left undefined and a recording stays the same from run to run.
    const std::uint8_t *in = source->bits, *pal = source->palette;
    std::uint8_t *out = destination->bits;
    // The pixels are walked as one run without looking at the source's pitch, so its rows must
    // follow each other without padding. The same holds for the 24-bit and 16-bit conversions.
    std::uint32_t count = source->width * source->height;
    for (std::uint32_t i = 0; i < count; i++, out += 4) {
        // A palette entry is three bytes, so index 5 starts at byte 15.
        const std::uint8_t *entry = pal + 3 * in[i];
        // Components are 6-bit, so times 4 brings 63 to 252. Their order is reversed: the entry's
        // third byte comes first in the view pixel.
        out[0] = static_cast<std::uint8_t>(entry[2] * 4);
        out[1] = static_cast<std::uint8_t>(entry[1] * 4);
        out[2] = static_cast<std::uint8_t>(entry[0] * 4);
        out[3] = 0;
    }
    return true;
}

bool IMAGE_24To32(TImage *destination, const TImage *source)
{
    // "32bpp" is the system's own text for a source that is not 24 bits.
    if (!IMAGE_StartConversion(destination, source, 24, "IMAGE_24To32", "32bpp"))
        return false;
    const std::uint8_t *in = source->bits;
    std::uint8_t *out = destination->bits;
    std::uint32_t count = source->width * source->height;
    for (std::uint32_t i = 0; i < count; i++, in += 3, out += 4) {
        // Unlike palette entries, 24-bit pixels already have the view format's byte order and are
        // copied straight.
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 0;
    }
    return true;
}

bool IMAGE_16To32(TImage *destination, const TImage *source)
{
    if (!IMAGE_StartConversion(destination, source, 16, "IMAGE_16To32", "15 or 16bpp"))
        return false;
    // Each 5-bit value abcde becomes abcdeabc: 31 gives 255, and the steps stay even.
    std::uint8_t scale[32];
    // The top three bits are repeated at the bottom: 16 gives 128 | 4 = 132. The table does this
    // once for each of the 32 values instead of three times per pixel.
    for (std::uint32_t v = 0; v < 32; v++)
        scale[v] = static_cast<std::uint8_t>((v << 3) | (v >> 2));
    const std::uint8_t *in = source->bits;
    std::uint8_t *out = destination->bits;
    std::uint32_t count = source->width * source->height;
    for (std::uint32_t i = 0; i < count; i++, in += 2, out += 4) {
        // The pixel is put together low byte first. Bytes 00 7C make 0x7C00, which gives 0, 0 and
        // 255; the masks drop the top bit, so its value does not matter.
        std::uint32_t v = in[0] | (in[1] << 8);
        out[0] = scale[v & 31];
        out[1] = scale[(v >> 5) & 31];
        out[2] = scale[(v >> 10) & 31];
        out[3] = 0;
    }
    return true;
}

bool IMAGE_FlipV(TImage *image)
{
    if (!image) {
        LOG_Error("IMAGE_FlipV NULL source");
        return false;
    }
    if (!image->bits) {
        LOG_Error("IMAGE_FlipV NULL source bits");
        return false;
    }
    LOG_Message("Flipping image vertical");
    // With fewer than two rows there is nothing to exchange, and that counts as success without
    // needing a row buffer.
    if (image->height < 2 || image->pitch == 0)
        return true;
    std::uint8_t *row = static_cast<std::uint8_t *>(MEM_GetMem(image->pitch));
    if (!row) {
        LOG_Error("IMAGE_FlipV Not enough memory for tmp exchange bits");
        return false;
    }
    LOG_Message("Flipping image");
    std::uint8_t *top = image->bits;
    // The cast widens the product before the multiplication where size_t is 64 bits wide.
    std::uint8_t *bottom = image->bits + static_cast<std::size_t>(image->height - 1) * image->pitch;
    // Rows are exchanged in pairs from the outside in until the pointers meet or cross. With 5
    // rows, 0 and 4 change places, then 1 and 3, and row 2 stays.
    for (; top < bottom; top += image->pitch, bottom -= image->pitch) {
        std::memcpy(row, top, image->pitch);
        std::memcpy(top, bottom, image->pitch);
        std::memcpy(bottom, row, image->pitch);
    }
    MEM_FreeMem(row);
    return true;
}

void IMAGE_Free(TImage *image)
{
    LOG_Message("Freeing image");
    if (!image)
        return;
    // The buffers go first, since their addresses are kept in the record.
    IMAGE_FreeBuffers(image);
    MEM_FreeMem(image);
}

TImage *IMAGE_LoadEnd(std::uint8_t *data, TImage *image, const char *fault, const char *path)
{
    // The file's bytes are released on both outcomes, so the picture must not point into them.
    MEM_FreeMem(data);
    if (fault) {
        LOG_Error(fault, path);
        // A fault can come before the record exists, as when GIF_Load rejects the header, or with
        // only some buffers allocated. IMAGE_Free copes with the latter because null buffers are
        // skipped.
        if (image)
            IMAGE_Free(image);
        return nullptr;
    }
    LOG_End();
    return image;
}
