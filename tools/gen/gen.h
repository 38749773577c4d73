// Helpers shared by the content generators: a repeatable random generator, folders, and writers for
// the picture formats the engine reads (GIF without extensions, baseline JFIF JPEG, BMP) plus PNG
// previews. Generators are build-time programs; they report a failure on stderr and exit 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gen {

// xorshift64*: the same start value gives the same numbers on every machine.
class TRandom {
public:
    explicit TRandom(std::uint64_t start) : state(start ? start : 0x9E3779B97F4A7C15ull) {}
    std::uint32_t Next();
    double Unit();                          // [0, 1)
    double Range(double lo, double hi);     // [lo, hi)
    int Int(int n);                         // [0, n)
private:
    std::uint64_t state;
};

[[noreturn]] void Fail(const std::string& message);
void MakeDirs(const std::string& path);                   // creates every folder of a file's path
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::string& path);

// 8-bit picture with a 256-entry palette of 8-bit RGB triples.
struct TIndexed {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;       // width x height indices, top row first
    std::uint8_t palette[768] = {};
};

// RGB picture, 3 bytes per pixel red, green, blue, top row first.
struct TRgb {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    TRgb() = default;
    TRgb(int w, int h) : width(w), height(h), pixels(std::size_t(w) * h * 3, 0) {}
    std::uint8_t* At(int x, int y) { return &pixels[(std::size_t(y) * width + x) * 3]; }
    void Put(int x, int y, double r, double g, double b);   // clamps to 0..255, rounds
};

// Single image, global 256-colour table followed directly by the image: no extension blocks,
// no local table, not interlaced (the only layout the engine's GIF reader takes).
void WriteGif(const std::string& path, const TIndexed& image);
// Baseline JFIF; subsampling 420 or 444; restart interval in MCUs (0 = none).
void WriteJpeg(const std::string& path, const TRgb& image, int quality, bool subsample420, int restart);
void WritePng(const std::string& path, const TRgb& image);
void WritePngIndexed(const std::string& path, const TIndexed& image);
// Uncompressed BMP, bottom row first: 24 bits, or 4 bits with a 16-colour table (indices 0..15).
void WriteBmp24(const std::string& path, const TRgb& image);
void WriteBmp4(const std::string& path, const TIndexed& image);

// Median-cut quantiser: at most 256 colours chosen from the picture, each pixel mapped to the nearest
// with Floyd-Steinberg error diffusion when dither is set.
TIndexed Quantise(const TRgb& image, bool dither);

} // namespace gen
