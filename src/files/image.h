// The image record and its loader: IMAGE_Load picks the decoder by extension (gif, bmp, tga, and
// jpg, jpeg, jpe, jfif) and converts to 32 bits per pixel when asked; the conversions and the
// vertical flip. Records and buffers come from MEM_GetMem. Demo thread (loading time).
#pragma once
#include <cstdint>

struct TImage {
    std::uint32_t width;    // pixels per row
    std::uint32_t height;   // rows
    std::uint32_t bpp;      // 8, 24 or 32; TGA and BMP may give 15 or 16: x1r5g5b5, little-endian
    std::uint32_t pitch;    // bytes per row = width * ((bpp + 1) / 8); rows packed, no padding
    std::uint8_t *palette;  // 8 bpp: 256 entries of red, green, blue in 0..63; null otherwise
    std::uint8_t *bits;     // the rows: GIF and JPEG top row first, TGA and BMP bottom row first
};

// Decodes `path` and, when its depth differs from `bpp`, converts it to 32 bits (8, 15, 16 and 24
// bit sources). flip turns the rows upside down. Null (after an error line) on failure.
TImage *IMAGE_Load(const char *path, std::int32_t bpp, std::uint8_t flip);
// Turns the rows upside down in place.
bool IMAGE_FlipV(TImage *image);
// Fill `destination` (a record of the caller's) with a new 32-bit copy of `source`: pixels
// 0x00RRGGBB, palette entries scaled by 4 (63 becomes 252).
bool IMAGE_8To32(TImage *destination, const TImage *source);
bool IMAGE_24To32(TImage *destination, const TImage *source);
// 15 or 16 bits of 5-5-5 (the top bit carries nothing): each 5-bit component abcde becomes the
// 8-bit abcdeabc, so 31 gives 255.
bool IMAGE_16To32(TImage *destination, const TImage *source);
// Releases the image's bits and palette and then the record itself, which must come from
// IMAGE_Load or MEM_GetMem (a record of one's own, such as an IMAGE_8To32 destination on the
// stack, is released with MEM_FreeMem(record.bits) instead).
void IMAGE_Free(TImage *image);

// Bytes per pixel for a depth: (bpp + 1) / 8, so 15 and 16 give 2.
constexpr std::uint32_t IMAGE_BytesPerPixel(std::uint32_t bpp)
{
    return (bpp + 1) / 8;
}
