// Pictures as makers bring them, written here at test time by Debian's tools (cjpeg, exiftool and
// ImageMagick's convert) and read by the engine's loaders, compared with the reference decoders:
// JPEG with libjpeg-turbo within the decoder's limits, BMP and TGA with ImageMagick and GIF with
// giflib exactly at the palette's 6 bits. A test whose tool is missing says so and is skipped.
#include "compare.h"
#include "helpers.h"
#include "refcodec.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// True when `command` runs and succeeds (its output discarded).
bool Succeeds(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool HaveTool(const char *tool)
{
    return Succeeds(std::string("command -v ") + tool);
}

// ImageMagick itself: `convert` may be another program of that name.
bool HaveImageMagick()
{
    return Succeeds("convert -version | grep -q ImageMagick");
}

// A folder of this test's own, emptied.
std::string Folder(const char *name)
{
    std::string dir = std::string("realworld_") + name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir + "/";
}

// The test picture as a binary PPM.
void WritePpm(const std::string &path, int w, int h)
{
    TBytes file = Text("P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n");
    TBytes rgb = Picture(w, h);
    file.insert(file.end(), rgb.begin(), rgb.end());
    WriteBytes(path, file);
}

// Where the first marker with this code starts, or 0.
std::size_t Marker(const TBytes &file, std::uint8_t code)
{
    for (std::size_t i = 2; i + 1 < file.size(); i++)
        if (file[i] == 0xFF && file[i + 1] == code)
            return i;
    return 0;
}

// A picture loaded at 32 bits as red, green, blue, top row first (TGA and BMP rows come bottom first).
TBytes LoadRgb(const std::string &path, bool bottomFirst, std::string *log)
{
    TImage *image = LoadMemory(fs::path(path).filename().c_str(), ReadBytes(path), 32, log);
    if (!image)
        return {};
    TBytes rgb;
    for (std::uint32_t y = 0; y < image->height; y++) {
        const std::uint8_t *row = image->bits + (bottomFirst ? image->height - 1 - y : y) * image->pitch;
        for (std::uint32_t x = 0; x < image->width; x++, row += 4)
            rgb.insert(rgb.end(), {row[2], row[1], row[0]});
    }
    IMAGE_Free(image);
    return rgb;
}

// Two pictures of red, green, blue bytes are the same in their top `bits` bits (6: the palette's).
void ExpectSame(const TBytes &ours, const TBytes &reference, int bits, const char *what)
{
    ASSERT_EQ(ours.size(), reference.size()) << what;
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < ours.size(); i++)
        if ((ours[i] >> (8 - bits)) != (reference[i] >> (8 - bits)) && differ++ == 0)
            first = i;
    EXPECT_EQ(differ, 0u) << what << ": first at byte " << first << ", " << int(ours[first]) << " against "
                          << int(reference[first]);
}

// A file's 4-bit BMP pixel rows coded again as RLE4 (runs of one index, literal runs of three and
// more, end of line, end of bitmap); ImageMagick writes no RLE4 itself.
TBytes ToRle4(const TBytes &bmp)
{
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | std::uint32_t(bmp[at + 3]) << 24);
    };
    std::uint32_t offset = u32(10), w = u32(18), h = u32(22), stride = (w * 4 + 31) / 32 * 4;
    TBytes data;
    for (std::uint32_t y = 0; y < h; y++) {
        auto px = [&](std::uint32_t x) { return (bmp[offset + y * stride + x / 2] >> (x & 1 ? 0 : 4)) & 15; };
        for (std::uint32_t x = 0; x < w;) {
            std::uint32_t run = 1;
            while (x + run < w && run < 255 && px(x + run) == px(x))
                run++;
            std::uint32_t literal = 0;
            while (run == 1 && x + literal < w && literal < 254 && (x + literal + 1 >= w || px(x + literal + 1) != px(x + literal)))
                literal++;
            if (run == 1 && literal >= 3) {
                data.insert(data.end(), {0, static_cast<std::uint8_t>(literal)});
                for (std::uint32_t k = 0; k < literal; k += 2)
                    data.push_back(static_cast<std::uint8_t>(px(x + k) << 4 | (k + 1 < literal ? px(x + k + 1) : 0)));
                if ((literal + 1) / 2 % 2)
                    data.push_back(0);
                x += literal;
            } else {
                data.insert(data.end(), {static_cast<std::uint8_t>(run), static_cast<std::uint8_t>(px(x) * 17)});
                x += run;
            }
        }
        data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    TBytes out(bmp.begin(), bmp.begin() + offset);
    out[30] = 2;  // compression: RLE4
    for (int k = 0; k < 4; k++) {
        out[2 + k] = static_cast<std::uint8_t>((offset + data.size()) >> (8 * k));  // file size
        out[34 + k] = static_cast<std::uint8_t>(data.size() >> (8 * k));           // image size
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace

TEST(RealWorldFiles, CjpegFilesMatchLibjpeg)
{
    if (!HaveTool("cjpeg"))
        GTEST_SKIP() << "cjpeg not found (Debian package libjpeg-turbo-progs): the cjpeg files are not tested";
    const std::string dir = Folder("cjpeg");
    WritePpm(dir + "in.ppm", 97, 61);
    // Successive approximation for DC and AC with one component a scan, as a maker's script may have.
    WriteBytes(dir + "scans.txt", Text("0: 0 0 0 1; 1: 0 0 0 0; 2: 0 0 0 0; 0: 1 63 0 2; 0: 1 63 2 1;\n"
                                       "0: 0 0 1 0; 1: 1 63 0 0; 2: 1 63 0 0; 0: 1 63 1 0;\n"));
    struct TCase {
        const char *options;
        std::uint8_t frame;  // the frame marker the file must carry
        bool restart;        // a restart interval is set
    };
    const TCase cases[] = {
        {"-progressive", 0xC2, false},
        {"-progressive -sample 1x1 -restart 3", 0xC2, true},
        {"-progressive -sample 2x1 -restart 1B", 0xC2, true},
        {"-progressive -quality 100", 0xC2, false},
        {"-grayscale", 0xC0, false},
        {"-grayscale -progressive", 0xC2, false},
        {"-grayscale -restart 2B", 0xC0, true},
        {"-sample 2x1 -restart 1B", 0xC0, true},
        {"-optimize -sample 1x1", 0xC0, false},
        {"-scans scans.txt", 0xC2, false},
    };
    for (const TCase &c : cases) {
        const std::string out = dir + "out.jpg";
        ASSERT_TRUE(Succeeds("cd " + dir + " && cjpeg -quality 90 " + c.options + " -outfile out.jpg in.ppm")) << c.options;
        TBytes file = ReadBytes(out);
        ASSERT_GT(Marker(file, c.frame), 0u) << c.options;
        EXPECT_EQ(Marker(file, 0xDD) > 0, c.restart) << c.options;
        ExpectCloseToLibjpeg(file, 97, 61, c.options);
    }
}

TEST(RealWorldFiles, ExifWithoutJfifMatchesLibjpeg)
{
    if (!HaveTool("cjpeg") || !HaveTool("exiftool"))
        GTEST_SKIP() << "cjpeg or exiftool not found (Debian packages libjpeg-turbo-progs, libimage-exiftool-perl): "
                        "the Exif file is not tested";
    const std::string dir = Folder("exif");
    WritePpm(dir + "in.ppm", 64, 40);
    // A camera's kind of file: the JFIF header gone, an Exif one in its place.
    for (const char *options : {"", "-progressive"}) {
        ASSERT_TRUE(Succeeds("cd " + dir + " && rm -f exif.jpg && cjpeg " + options +
                             " -outfile out.jpg in.ppm && exiftool -q -o exif.jpg -JFIF:all= -EXIF:Artist=Maker "
                             "-EXIF:Orientation#=1 out.jpg"));
        TBytes file = ReadBytes(dir + "exif.jpg");
        ASSERT_GT(file.size(), 10u);
        EXPECT_EQ(file[3], 0xE1) << "the first segment is APP1";
        EXPECT_EQ(std::memcmp(&file[6], "Exif", 4), 0);
        EXPECT_EQ(Marker(file, 0xE0), 0u) << "no JFIF segment";
        ExpectCloseToLibjpeg(file, 64, 40, options);
    }
}

TEST(RealWorldFiles, ConvertBmpAndTgaMatchImageMagick)
{
    if (!HaveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert not found (Debian package imagemagick): the BMP and TGA files are not tested";
    const std::string dir = Folder("convert");
    WritePpm(dir + "in.ppm", 61, 37);
    // Pictures with a palette are compared at its 6 bits, true colour at 8. The loaders widen a
    // channel by repeating its bits (ImageMagick does so for 5 and 6-bit BMP channels); ImageMagick
    // shifts 4-bit BMP channels and truncates 255 / 31 for 16-bit TGA, so those agree in the bits
    // the file holds.
    struct TCase {
        const char *name;
        const char *options;  // convert's, before the output kind
        int bpp;              // the file's depth
        int compression;      // BMP: the compression field; TGA: the image type
        int bits;             // compared bits
    };
    const TCase cases[] = {
        {"rle8.bmp", "-colors 60 -compress RLE BMP3:", 8, 1, 6},  // dithered: runs and literal runs
        {"pal4.bmp", "-colors 12 BMP3:", 4, 0, 6},
        {"pal1.bmp", "-colorspace gray +dither -colors 2 BMP3:", 1, 0, 6},
        {"rgb565.bmp", "-define bmp:subtype=RGB565 BMP:", 16, 3, 8},
        {"rgb555.bmp", "-define bmp:subtype=RGB555 BMP:", 16, 3, 8},
        {"argb4444.bmp", "-alpha set -define bmp:subtype=ARGB4444 BMP:", 16, 3, 4},
        {"os2_555.bmp", "-define bmp:subtype=RGB555 BMP2:", 16, 0, 8},
        {"argb8888.bmp", "-alpha set -define bmp:subtype=ARGB8888 BMP:", 32, 3, 8},
        {"rgb24.bmp", "BMP3:", 24, 0, 8},
        {"rgb16.tga", "-depth 5 TGA:", 16, 2, 5},
        {"rle16.tga", "-depth 5 -compress RLE TGA:", 16, 10, 5},
        {"rle24.tga", "-compress RLE TGA:", 24, 10, 8},
        {"mapped.tga", "+dither -colors 50 TGA:", 8, 1, 6},
    };
    for (const TCase &c : cases) {
        const std::string file = dir + c.name;
        ASSERT_TRUE(Succeeds("convert " + dir + "in.ppm " + c.options + file)) << c.name;
        TBytes bytes = ReadBytes(file);
        bool bmp = bytes[0] == 'B';
        // The file is of the kind the case names.
        if (bmp) {
            bool os2 = bytes[14] == 12;
            EXPECT_EQ(bytes[os2 ? 24 : 28], c.bpp) << c.name;
            EXPECT_EQ(os2 ? 0 : bytes[30], c.compression) << c.name;
        } else {
            EXPECT_EQ(bytes[16], c.bpp) << c.name;
            EXPECT_EQ(bytes[2], c.compression) << c.name;
        }
        std::string log;
        TBytes ours = LoadRgb(file, true, &log);
        ASSERT_FALSE(ours.empty()) << c.name << "\n" << log;
        // -auto-orient: this ImageMagick writes TGA rows top first under a bottom-left origin and marks
        // its picture BottomLeft, so only with it does its reading follow the origin bit.
        ASSERT_TRUE(Succeeds("convert " + file + " -auto-orient -depth 8 rgb:" + dir + "reference.rgb")) << c.name;
        ExpectSame(ours, ReadBytes(dir + "reference.rgb"), c.bits, c.name);
    }
    // RLE4, which ImageMagick reads but does not write: the 4-bit file coded again.
    WriteBytes(dir + "rle4.bmp", ToRle4(ReadBytes(dir + "pal4.bmp")));
    std::string log;
    TBytes ours = LoadRgb(dir + "rle4.bmp", true, &log);
    ASSERT_FALSE(ours.empty()) << log;
    EXPECT_EQ(log.find("ends before"), std::string::npos) << log;
    ASSERT_TRUE(Succeeds("convert " + dir + "rle4.bmp -depth 8 rgb:" + dir + "reference.rgb"));
    ExpectSame(ours, ReadBytes(dir + "reference.rgb"), 6, "rle4.bmp");
    ExpectSame(ours, LoadRgb(dir + "pal4.bmp", true, nullptr), 8, "rle4.bmp against pal4.bmp");
}

TEST(RealWorldFiles, ConvertGifMatchesGiflib)
{
    if (!HaveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert not found (Debian package imagemagick): the GIF files are not tested";
    const std::string dir = Folder("gif");
    WritePpm(dir + "in.ppm", 61, 37);
    for (const char *options : {"+dither -colors 64", "+dither -colors 7 -interlace GIF", "-colors 200"}) {
        const std::string file = dir + "out.gif";
        ASSERT_TRUE(Succeeds("convert " + dir + "in.ppm " + options + " " + file)) << options;
        TBytes bytes = ReadBytes(file);
        // giflib's reading: the first image's indices (DGifSlurp puts interlaced rows in their places)
        // and its colours.
        TGifReader reader = {&bytes, 0};
        int error = 0;
        GifFileType *gif = DGifOpen(&reader, GifRead, &error);
        ASSERT_NE(gif, nullptr) << options;
        ASSERT_EQ(DGifSlurp(gif), GIF_OK) << options;
        const SavedImage &first = gif->SavedImages[0];
        const int w = first.ImageDesc.Width, h = first.ImageDesc.Height;
        EXPECT_EQ(first.ImageDesc.Interlace, std::strstr(options, "interlace") != nullptr) << options;
        const ColorMapObject *map = first.ImageDesc.ColorMap ? first.ImageDesc.ColorMap : gif->SColorMap;
        ASSERT_NE(map, nullptr);
        TBytes reference;
        for (int i = 0; i < w * h; i++) {
            const GifColorType &colour = map->Colors[first.RasterBits[i]];
            reference.insert(reference.end(), {colour.Red, colour.Green, colour.Blue});
        }
        DGifCloseFile(gif, &error);
        std::string log;
        TBytes ours = LoadRgb(file, false, &log);
        ASSERT_FALSE(ours.empty()) << options << "\n" << log;
        ExpectSame(ours, reference, 6, options);
    }
}
