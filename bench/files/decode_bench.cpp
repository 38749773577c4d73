// The engine's JPEG and GIF decoders against libjpeg-turbo and giflib on the same pictures, 256 x 256
// and 640 x 480. Each iteration decodes with both; the reported time is the engine's, and the
// counter "ratio" is engine time / reference time (1 = as fast, 2 = twice as slow).
#include "files/files_local.h"
#include "files/gif.h"
#include "files/image.h"
#include "files/jpeg.h"
#include "platform/os.h"

#include "refcodec.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Compares two decoders on pictures that are drawn by formula and encoded in memory with the
// reference libraries. Each benchmark builds its file before the loop, so encoding is never timed.
// An iteration then takes three clock readings: the engine works between the first two, the
// reference between the last two. Only the first span goes to the library as the iteration's time,
// while the sums of both give the ratio.
static TBytes JpegFile(int w, int h)
{
    TBytes rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            std::uint8_t *p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            // Stays between 28 and 228, so the smooth channel never wraps; the next one does wrap,
            // since 639 * 479 >> 8 is 1195 and the cast keeps the low byte.
            p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.03));
            p[1] = static_cast<std::uint8_t>((x * y) >> 8);
            p[2] = static_cast<std::uint8_t>(((x / 16 + y / 16) & 1) ? 200 : 40);
        }
    TJpegOptions options;
    options.quality = 85;
    return LibjpegEncode(w, h, rgb, options);
}

// Encodes one non-interlaced image that uses the file's global table, since it gets no colour map
// of its own.
static TBytes GifFile(int w, int h)
{
    TBytes out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, GifWrite, &error);
    std::vector<GifColorType> table(256);
    // The third component wraps at 256: entry 100 gives 300, stored as 44.
    for (int i = 0; i < 256; i++)
        table[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), static_cast<GifByteType>(i * 3)};
    ColorMapObject *map = GifMakeMapObject(256, table.data());
    EGifPutScreenDesc(gif, w, h, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    std::vector<GifByteType> row(w);
    for (int y = 0; y < h; y++) {
        // Cells of 7 x 5 pixels share an index, and about one pixel in 23 is shifted by 99, which
        // breaks up the runs that LZW would otherwise pack very tightly.
        for (int x = 0; x < w; x++)
            row[x] = static_cast<GifByteType>((x / 7 + y / 5 + ((x * 31 + y * 17) % 23 == 0 ? 99 : 0)) & 255);
        EGifPutLine(gif, row.data(), w);
    }
    EGifCloseFile(gif, &error);
    // giflib keeps its own copy of the map for the screen, so this one is still ours to free.
    GifFreeMapObject(map);
    return out;
}

static double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Covers the whole life of a decode, from open to close, to match the engine's span, which
// includes freeing its image. The reader starts at offset 0 on each call.
static void GiflibDecode(const TBytes &file)
{
    TGifReader reader = {&file, 0};
    int error = 0;
    GifFileType *gif = DGifOpen(&reader, GifRead, &error);
    DGifSlurp(gif);
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits[0]);
    DGifCloseFile(gif, &error);
}

// The log's lines go to stderr; they would be measured with the decoders.
static void Quiet()
{
    // Being the initialiser of a function static, this runs once however often the library calls
    // the benchmarks.
    static bool done = (OS_SetBoxesEnabled(false), stderr = std::fopen("/dev/null", "w"), true);
    (void)done;
}

static void JpegDecode(benchmark::State &state)
{
    Quiet();
    TBytes file = JpegFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // Declared outside the loop so that its storage can be reused from one iteration to the next.
    std::vector<std::uint8_t> reference;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        TJpegPicture picture = {};
        if (!JPEG_DecodeMemory(file.data(), static_cast<std::uint32_t>(file.size()), &picture))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(picture.pixels);
        JPEG_FreePicture(&picture);
        auto t1 = std::chrono::steady_clock::now();
        LibjpegDecodeInto(file, reference);
        auto t2 = std::chrono::steady_clock::now();
        ours += Seconds(t0, t1);
        theirs += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

static void GifDecode(benchmark::State &state)
{
    Quiet();
    TBytes file = GifFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // Mounting and unmounting fall inside the engine's span, so their cost counts as part of
        // loading.
        FILE_MountMemory("bench.gif", file.data(), static_cast<std::uint32_t>(file.size()));
        TImage *image = GIF_Load("bench.gif");
        FILE_UnmountMemory();
        if (!image)
            state.SkipWithError("decode failed");
        else
            IMAGE_Free(image);
        auto t1 = std::chrono::steady_clock::now();
        GiflibDecode(file);
        auto t2 = std::chrono::steady_clock::now();
        ours += Seconds(t0, t1);
        theirs += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

// Manual time is needed because the loop also runs the reference decoder, which would otherwise be
// counted in the reported time.
BENCHMARK(JpegDecode)->Args({256, 256})->Args({640, 480})->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(GifDecode)->Args({256, 256})->Args({640, 480})->UseManualTime()->Unit(benchmark::kMicrosecond);
