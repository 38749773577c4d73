// The JPEG decoder: Huffman-coded baseline, extended (8-bit) and progressive files with one (grey)
// or three (Y, Cb, Cr) components after a JFIF or Exif header, as a 24-bit TImage top row first. Every step is a log line
// (errors included); the decoder never shows a message box itself. Its work memory is on the C
// runtime heap; the TImage comes from MEM_GetMem.
#pragma once
#include "files/image.h"

#include <cstdint>

// A decoded picture: width x height pixels of three bytes, from std::malloc (JPEG_FreePicture).
struct TJpegPicture {
    std::int32_t width;
    std::int32_t height;
    std::uint8_t *pixels;
    std::uint8_t cutShort;  // 1: the data ended inside the picture; what it did not reach is black
};

struct TJpegState;

// Output byte order of the next decode: blue, green, red when set, red, green, blue when clear.
// JPG_Load sets it before every decode.
extern std::uint8_t JPEG_OutputBGR;

TImage *JPG_Load(const char *path);
// Reads the file through the file layer and decodes it; 1 or 0.
int JPEG_DecodeFile(const char *path, TJpegPicture *out);
// Decodes the `size` bytes of a JPEG file held in memory with `state`; 1 or 0.
int JPEG_Decode(TJpegState *state, const std::uint8_t *data, std::uint32_t size, TJpegPicture *out);
// Makes a state, decodes the bytes and releases the state; 1 or 0.
int JPEG_DecodeMemory(const std::uint8_t *data, std::uint32_t size, TJpegPicture *out);
void JPEG_FreePicture(TJpegPicture *picture);
