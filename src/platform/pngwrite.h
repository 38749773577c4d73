// PNG output for screenshots, recorded frames, the tool and the tests: 8-bit RGB, no interlace, no
// time or text chunks, so the same picture with the same compression level gives the same bytes.
// No window state; any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// libpng's own compression level (zlib's default).
constexpr int PNGWRITE_DefaultLevel = -1;

// Row filters: libpng's choice for each row, or none (the fastest).
constexpr int PNGWRITE_AdaptiveFilter = -1;
constexpr int PNGWRITE_NoFilter = 0;

// Encodes 32-bit 0x00RRGGBB pixels (`pitch` pixels from one row to the next, at least `width`) into
// `out`, replacing its contents. `level` is the zlib level 0-9 or PNGWRITE_DefaultLevel. False on bad
// arguments or an encoder failure.
bool PNGWRITE_Encode(const std::uint32_t *pixels, int width, int height, std::ptrdiff_t pitch, int level,
                     std::vector<std::uint8_t> *out, int filter = PNGWRITE_AdaptiveFilter);
// Writes the same pixels as a PNG file. False when the file cannot be written completely.
bool PNGWRITE_Save(const char *path, const std::uint32_t *pixels, int width, int height, std::ptrdiff_t pitch,
                   int level = PNGWRITE_DefaultLevel);
// Writes packed 24-bit R, G, B bytes, top row first, as a PNG file.
bool PNGWRITE_SaveRgb(const char *path, const std::uint8_t *rgb, int width, int height,
                      int level = PNGWRITE_DefaultLevel);
