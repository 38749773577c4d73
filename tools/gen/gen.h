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
// RGBA picture, 4 bytes per pixel (alpha 255 = opaque), top row first.
void WritePngRgba(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba);
// Uncompressed BMP, bottom row first: 24 bits, or 4 bits with a 16-colour table (indices 0..15).
void WriteBmp24(const std::string& path, const TRgb& image);
void WriteBmp4(const std::string& path, const TIndexed& image);

// Median-cut quantiser: at most 256 colours chosen from the picture, each pixel mapped to the nearest
// with Floyd-Steinberg error diffusion when dither is set.
TIndexed Quantise(const TRgb& image, bool dither);

// Float RGB canvas (0..255 per channel) for pictures built in layers.
struct TCanvas {
    int width = 0, height = 0;
    std::vector<float> c;   // 3 floats per pixel
    TCanvas(int w, int h) : width(w), height(h), c(std::size_t(w) * h * 3, 0.0f) {}
    float* At(int x, int y) { return &c[(std::size_t(y) * width + x) * 3]; }
    void Set(int x, int y, double r, double g, double b);
    void Blend(int x, int y, double r, double g, double b, double alpha);   // alpha 0..1
    void Add(int x, int y, double r, double g, double b);
    TRgb ToRgb() const;
};

// Coverage mask 0..1, as text and shapes are drawn before they are coloured.
struct TMask {
    int width = 0, height = 0;
    std::vector<float> a;
    TMask(int w, int h) : width(w), height(h), a(std::size_t(w) * h, 0.0f) {}
    float Get(int x, int y) const { return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : a[std::size_t(y) * width + x]; }
    float& Ref(int x, int y) { return a[std::size_t(y) * width + x]; }
};

// A typeface opened with FreeType for drawing text into masks. Text is Latin-1.
class TTypeface {
public:
    explicit TTypeface(const std::string& path);
    ~TTypeface();
    TTypeface(const TTypeface&) = delete;
    TTypeface& operator=(const TTypeface&) = delete;
    // Draws text with its left end at x and its baseline at y; returns the advance width.
    double Text(TMask& mask, double x, double y, double size, const std::string& text, double spacing = 0,
                double squeeze = 1);
    double Width(double size, const std::string& text, double spacing = 0, double squeeze = 1);
private:
    void* library = nullptr;
    void* face = nullptr;
};

} // namespace gen
