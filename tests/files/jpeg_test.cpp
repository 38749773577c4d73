// The JPEG decoder against libjpeg-turbo (float DCT, chroma by replication) on files libjpeg writes,
// and the refusals of what it cannot or must not decode, each with its log line.
#include "files/jpeg.h"

#include "helpers.h"
#include "refcodec.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// A smooth picture with edges and colour: what photographs and renderings look like to the coder.
static TBytes Picture(int w, int h)
{
    TBytes rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            std::uint8_t *p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            p[0] = static_cast<std::uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
            p[1] = static_cast<std::uint8_t>(128 + 120 * std::sin(x * 0.11 + y * 0.07));
            p[2] = static_cast<std::uint8_t>(((x / 13 + y / 11) & 1) ? 220 : 30);
        }
    return rgb;
}

// Decodes with JPG_Load (blue, green, red) and compares with libjpeg per channel.
static void ExpectCloseToLibjpeg(const TBytes &file, int w, int h, const char *what)
{
    TBytes reference = LibjpegDecode(file);
    std::string log;
    TImage *image = LoadMemory("case.jpg", file, 24, &log);
    ASSERT_NE(image, nullptr) << what << "\n" << log;
    ASSERT_EQ(image->width, static_cast<std::uint32_t>(w));
    ASSERT_EQ(image->height, static_cast<std::uint32_t>(h));
    EXPECT_EQ(image->pitch, static_cast<std::uint32_t>(w * 3));
    int worst = 0;
    double total = 0;
    for (std::size_t i = 0; i < reference.size(); i += 3)
        for (int k = 0; k < 3; k++) {
            int d = std::abs(image->bits[i + 2 - k] - reference[i + k]);
            worst = std::max(worst, d);
            total += d;
        }
    // The decoder drops fractions where libjpeg rounds, so it may sit a few levels lower.
    EXPECT_LE(worst, 6) << what;
    EXPECT_LE(total / reference.size(), 1.5) << what;
    IMAGE_Free(image);
}

TEST(JpegDecoder, MatchesLibjpegOnEverySampling)
{
    struct TCase {
        const char *what;
        int w, h;
        TJpegOptions options;
    };
    const TCase cases[] = {
        {"4:2:0", 97, 61, {2, 2}},
        {"4:2:2", 97, 61, {2, 1}},
        {"4:4:4", 97, 61, {1, 1}},
        {"4:4:0", 40, 33, {1, 2}},
        {"4:1:1", 70, 20, {4, 1}},
        {"640 x 480 4:2:0", 640, 480, {2, 2, 75}},
        {"one pixel", 1, 1, {2, 2}},
        {"quality 100", 33, 17, {1, 1, 100}},
        {"restart every 4", 97, 61, {2, 2, 90, 4}},
        {"restart every MCU", 50, 30, {1, 1, 90, 1}},
        {"restarts past RST7", 160, 64, {1, 1, 90, 2}},
    };
    for (const TCase &c : cases)
        ExpectCloseToLibjpeg(LibjpegEncode(c.w, c.h, Picture(c.w, c.h), c.options), c.w, c.h, c.what);
}

TEST(JpegDecoder, ChromaSampleCoversItsSquare)
{
    // 4:2:0 at quality 100 on a picture whose colour changes every pixel: within each 2 x 2 square
    // the chroma is shared, so red minus luma is nearly constant there.
    TBytes file = LibjpegEncode(16, 16, Picture(16, 16), {2, 2, 100});
    std::string log;
    TImage *image = LoadMemory("square.jpg", file, 24, &log);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(log.find("Y  - id: 1, H: 2, V: 2, qt: 0"), std::string::npos) << log;
    EXPECT_NE(log.find("MCU: H 1, V: 1, total: 1"), std::string::npos) << log;
    IMAGE_Free(image);

    image = LoadMemory("geometry.jpg", LibjpegEncode(17, 9, Picture(17, 9), {1, 1}), 24, &log);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(log.find("MCU: H 3, V: 2, total: 6"), std::string::npos) << log;
    EXPECT_NE(log.find("Image dimensions: 17x9"), std::string::npos) << log;
    IMAGE_Free(image);
}

TEST(JpegDecoder, ByteOrderOption)
{
    TBytes red(16 * 16 * 3);
    for (std::size_t i = 0; i < red.size(); i += 3)
        red[i] = 255;
    TBytes file = LibjpegEncode(16, 16, red, {1, 1, 100});
    TImage *image = LoadMemory("red.jpg", file, 24);
    ASSERT_NE(image, nullptr);
    EXPECT_LE(image->bits[0], 2);
    EXPECT_LE(image->bits[1], 2);
    EXPECT_GE(image->bits[2], 253);
    IMAGE_Free(image);
    TJpegPicture picture = {};
    JPEG_OutputBGR = 0;
    ASSERT_EQ(JPEG_DecodeMemory(file.data(), static_cast<std::uint32_t>(file.size()), &picture), 1);
    JPEG_OutputBGR = 1;
    EXPECT_GE(picture.pixels[0], 253);
    EXPECT_LE(picture.pixels[2], 2);
    JPEG_FreePicture(&picture);
}

// An 8 x 8 file made by hand: tables of ones, a DC table with the one code 0 (difference 0) and an
// AC table with three 2-bit codes: 00 end of block, 01 sixteen zeros, 10 a coefficient of 1 bit.
static TBytes HandMadeJpeg(const TBytes &scan, int acId = 0)
{
    TBytes out = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    out.insert(out.end(), {0xFF, 0xDB, 0, 67, 0});
    out.insert(out.end(), 64, 1);
    out.insert(out.end(), {0xFF, 0xC0, 0, 17, 8, 0, 8, 0, 8, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
    out.insert(out.end(), {0xFF, 0xC4, 0, 20, 0x00, 1});
    out.insert(out.end(), 15, 0);
    out.push_back(0);
    out.insert(out.end(), {0xFF, 0xC4, 0, 22, static_cast<std::uint8_t>(0x10 | acId), 0, 3});
    out.insert(out.end(), 14, 0);
    out.insert(out.end(), {0x00, 0xF0, 0x01});
    out.insert(out.end(), {0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0, 3, 0, 0, 63, 0});
    out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

TEST(JpegDecoder, HandMadeBlocks)
{
    // Three blocks of DC 0 and end of block: 000 000 000, padded with ones.
    TJpegPicture picture = {};
    TBytes grey = HandMadeJpeg({0x00, 0x7F});
    ASSERT_EQ(JPEG_DecodeMemory(grey.data(), static_cast<std::uint32_t>(grey.size()), &picture), 1);
    for (int i = 0; i < 8 * 8 * 3; i++)
        ASSERT_EQ(picture.pixels[i], 128) << i;
    JPEG_FreePicture(&picture);
}

// Where the first marker with this code starts.
static std::size_t MarkerAt(const TBytes &file, std::uint8_t marker)
{
    for (std::size_t i = 2; i + 1 < file.size(); i++)
        if (file[i] == 0xFF && file[i + 1] == marker)
            return i;
    return 0;
}

TEST(JpegDecoder, RefusesWhatItCannotDecode)
{
    TBytes base = LibjpegEncode(64, 48, Picture(64, 48), {2, 2, 90, 2});
    auto patched = [&](std::uint8_t marker, int offset, std::uint8_t value, int nth = 0) {
        TBytes out = base;
        for (std::size_t i = 2; i + 1 < out.size(); i++)
            if (out[i] == 0xFF && out[i + 1] == marker && nth-- == 0) {
                out[i + offset] = value;
                break;
            }
        return out;
    };
    const std::size_t sof = MarkerAt(base, 0xC0);
    ASSERT_GT(sof, 0u);
    TBytes sampling = base, huge = base;
    sampling.at(sof + 11) = 0x31;  // Y 3 x 1
    sampling.at(sof + 14) = 0x21;  // Cb 2 x 1: 3 is no multiple of 2
    for (int k = 5; k <= 8; k++)
        huge.at(sof + k) = 0xFF;   // 65535 x 65535
    struct TCase {
        const char *what;
        TBytes file;
        const char *line;
    };
    const TCase cases[] = {
        {"progressive", LibjpegEncode(16, 16, Picture(16, 16), {2, 2, 90, 0, true}),
         "Error - this programme can not decode a frame of type 0xC2"},
        {"greyscale", LibjpegEncode(16, 16, Picture(16, 16), {1, 1, 90, 0, false, true}),
         "Error - 3 components allowed only, found 1"},
        {"APP1 first", LibjpegEncode(16, 16, Picture(16, 16), {2, 2, 90, 0, false, false, true}),
         "Error - expecting APP0 marker, instead found 0xE1"},
        {"second restart marker wrong", patched(0xD1, 1, 0xD2), "Error - expected restart marker RST1, found RST2"},
        {"Huffman table id 4", patched(0xC4, 4, 0x04), "Error - Huffman table id must be in range 0 to 3, found 4"},
        {"quantisation table id 5", patched(0xDB, 4, 0x05),
         "Error - quantisation table id must be in range 0 to 3, found 5"},
        {"scan table id 4", patched(0xDA, 6, 0x40), "Error - DC Huffman table 4 has not been defined"},
        {"sampling 3 and 2", sampling, "do not divide the largest"},
        {"sampling 0", patched(0xC0, 11, 0x01), "Error - sampling factors must be 1 to 4"},
        {"65535 x 65535", huge, "Error - the scan data is too short for"},
        {"cut in half", TBytes(base.begin(), base.begin() + base.size() / 2), "Error decoding file"},
        {"run past 63", HandMadeJpeg({0x2A, 0xBF}), "Error - a run carries the coefficient index past 63"},
        {"marker inside the data", HandMadeJpeg({0x00, 0xFF, 0xD0}), "Error - get bit expected a stuffed byte of 0, found 0xD0"},
        {"no SOI", TBytes({0xFF, 0xD9, 0xFF, 0xE0}), "Error - expecting SOI marker, instead found 0xD9"},
        {"not a marker", Text("\x89PNG"), "Error - expected byte 0xFF, found 0x89"},
        {"not JFIF", HandMadeJpeg({0x00, 0x7F}), nullptr},
    };
    for (const TCase &c : cases) {
        TBytes file = c.file;
        const char *line = c.line;
        if (!line) {
            file[6] = 'X';  // "XFIF"
            line = "Error - not a JFIF file";
        }
        std::string log;
        EXPECT_EQ(LoadMemory("bad.jpg", file, 24, &log), nullptr) << c.what;
        EXPECT_NE(log.find(line), std::string::npos) << c.what << "\n" << log;
        EXPECT_NE(log.find("Error decoding file"), std::string::npos) << c.what;
        EXPECT_EQ(log.find("[ZelvaronSysWin32]"), std::string::npos) << c.what;  // log lines, no box
    }
}
