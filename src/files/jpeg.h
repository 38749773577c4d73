// The JPEG decoder: baseline sequential JFIF files with three components Y, Cb, Cr in one
// interleaved Huffman-coded scan, as a 24-bit TImage top row first. Its failures are log lines only,
// never message boxes (JPG_Load adds none either beyond its own argument and memory errors).
#pragma once
#include "files/image.h"

#include <cstdint>

// A decoded picture: width x height pixels of three bytes.
struct TJpegPicture {
    std::int32_t width;
    std::int32_t height;
    std::uint8_t *pixels;
};

struct TJpegState;

// Output byte order of the next decode: blue, green, red when set, red, green, blue when clear.
extern std::uint8_t JPEG_OutputBGR;

TImage *JPG_Load(const char *path);
// Reads the file through the file layer and decodes it; 1 or 0. The picture's pixels come from
// MEM_GetMem and belong to the caller.
int JPEG_DecodeFile(const char *path, TJpegPicture *out);
// Decodes `size` bytes of a JPEG file with `state` (made by JPEG_DecodeFile); 1 or 0.
int JPEG_Decode(TJpegState *state, const std::uint8_t *data, std::uint32_t size, TJpegPicture *out);
