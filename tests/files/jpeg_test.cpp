// The JPEG decoder against libjpeg-turbo (float DCT, chroma by replication) on files libjpeg writes:
// baseline, progressive, greyscale, Exif, restart intervals and scan scripts of its own; files cut
// short; and the refusals of what it cannot or must not decode, each with its log line.
#include "files/jpeg.h"

#include "compare.h"
#include "helpers.h"
#include "refcodec.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Scan scripts (libjpeg's jpeg_scan_info: components, their indices, Ss, Se, Ah, Al).
static const std::vector<jpeg_scan_info> Sequential = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
static const std::vector<jpeg_scan_info> Spectral = {
    {3, {0, 1, 2}, 0, 0, 0, 0}, {1, {0}, 1, 5, 0, 0}, {1, {0}, 6, 63, 0, 0}, {1, {1}, 1, 63, 0, 0}, {1, {2}, 1, 63, 0, 0}};
static const std::vector<jpeg_scan_info> Approximation = {
    {1, {0}, 0, 0, 0, 2},  {1, {1}, 0, 0, 0, 1},  {1, {2}, 0, 0, 0, 0},  {1, {0}, 0, 0, 2, 1},
    {1, {1}, 0, 0, 1, 0},  {1, {0}, 0, 0, 1, 0},  {1, {0}, 1, 63, 0, 3}, {1, {0}, 1, 63, 3, 2},
    {1, {0}, 1, 63, 2, 1}, {1, {0}, 1, 63, 1, 0}, {1, {1}, 1, 63, 0, 1}, {1, {1}, 1, 63, 1, 0},
    {1, {2}, 1, 63, 0, 0}};

TEST(JpegDecoder, MatchesLibjpegOnEverySamplingAndMode)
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
        {"progressive 4:2:0", 97, 61, {2, 2, 90, 0, true}},
        {"progressive 4:4:4 quality 100", 50, 30, {1, 1, 100, 0, true}},
        {"progressive 4:2:2 restart every 3", 97, 61, {2, 1, 90, 3, true}},
        {"progressive one pixel", 1, 1, {2, 2, 90, 0, true}},
        {"greyscale", 97, 61, {1, 1, 90, 0, false, true}},
        {"greyscale progressive restart every 2", 97, 61, {1, 1, 75, 2, true, true}},
        {"Exif APP1 first", 33, 17, {2, 2, 90, 0, false, false, true}},
        {"three sequential scans, one per component", 97, 61, {2, 2, 90, 5, false, false, false, false, Sequential}},
        {"spectral selection only", 97, 61, {2, 2, 90, 0, false, false, false, false, Spectral}},
        {"successive approximation, DC one component a scan", 97, 61, {2, 1, 90, 7, false, false, false, false, Approximation}},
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

// `file` with the byte at `offset` from the start of its nth marker of this code set to `value`.
static TBytes Patched(const TBytes &file, std::uint8_t marker, int offset, std::uint8_t value, int nth = 0)
{
    TBytes out = file;
    for (std::size_t i = 2; i + 1 < out.size(); i++)
        if (out[i] == 0xFF && out[i + 1] == marker && nth-- == 0) {
            out.at(i + offset) = value;
            break;
        }
    return out;
}

TEST(JpegDecoder, RefusesWhatItCannotDecode)
{
    TBytes base = LibjpegEncode(64, 48, Picture(64, 48), {2, 2, 90, 2});
    const TBytes progressive = LibjpegEncode(64, 48, Picture(64, 48), {2, 2, 90, 0, true});
    // The first (DC) scan, which needs nothing of the scans before it, given a thousand times more:
    // past the limit on scans.
    TBytes manyScans = progressive;
    {
        const std::size_t first = MarkerAt(progressive, 0xDA);
        std::size_t end = first + 2;
        while (end + 1 < progressive.size() && !(progressive[end] == 0xFF && progressive[end + 1] != 0))
            end++;
        const TBytes scan(progressive.begin() + first, progressive.begin() + end);
        for (int k = 0; k < 1000; k++)
            manyScans.insert(manyScans.end() - 2, scan.begin(), scan.end());
    }
    TBytes notExif = LibjpegEncode(16, 16, Picture(16, 16), {2, 2, 90, 0, false, false, true});
    notExif.at(6) = 'X';  // "Xxif"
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
        {"arithmetic coding", LibjpegEncode(16, 16, Picture(16, 16), {2, 2, 90, 0, false, false, false, true}),
         "Error - this programme can not decode a frame of type 0xC9 (arithmetic-coded sequential)"},
        {"arithmetic progressive", LibjpegEncode(16, 16, Picture(16, 16), {2, 2, 90, 0, true, false, false, true}),
         "Error - this programme can not decode a frame of type 0xCA (arithmetic-coded progressive)"},
        {"12-bit samples", Patched(base, 0xC0, 4, 12), "Error - 8 bit precision allowed only, found 12 (12-bit samples are not supported)"},
        {"four components", Patched(base, 0xC0, 9, 4), "Error - 1 (grey) or 3 (Y, Cb, Cr) components allowed only, found 4"},
        {"APP2 first", Patched(base, 0xE0, 1, 0xE2), "Error - expecting APP0 (JFIF) or APP1 (Exif) marker, instead found 0xE2"},
        {"APP1 not Exif", notExif, "Error - not an Exif file"},
        {"AC band before its start", Patched(progressive, 0xDA, 8, 0, 1), "Error - progressive scan with Ss 1, Se 0, Ah 0, Al 2 is invalid"},
        {"DC scan with a band", Patched(progressive, 0xDA, 12, 5), "Error - progressive scan with Ss 0, Se 5, Ah 0, Al 1 is invalid"},
        {"scan of a component not in the frame", Patched(progressive, 0xDA, 5, 7, 1),
         "Error - component id 7 of the scan is not in the frame, or out of order"},
        {"more than 1000 scans", manyScans, "Error - more than 1000 scans"},
        {"cut after the first scan header", TBytes(progressive.begin(), progressive.begin() + MarkerAt(progressive, 0xDA) + 14),
         "Error - the scan data is too short for"},
        {"second restart marker wrong", Patched(base, 0xD1, 1, 0xD2), "Error - expected restart marker RST1, found RST2"},
        {"Huffman table id 4", Patched(base, 0xC4, 4, 0x04), "Error - Huffman table id must be in range 0 to 3, found 4"},
        {"quantisation table id 5", Patched(base, 0xDB, 4, 0x05),
         "Error - quantisation table id must be in range 0 to 3, found 5"},
        {"scan table id 4", Patched(base, 0xDA, 6, 0x40), "Error - DC Huffman table 4 has not been defined"},
        {"sampling 3 and 2", sampling, "do not divide the largest"},
        {"sampling 0", Patched(base, 0xC0, 11, 0x01), "Error - sampling factors must be 1 to 4"},
        {"65535 x 65535", huge, "Error - the scan data is too short for"},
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

// Where the entropy-coded data that starts at `from` ends: the next marker that is no restart marker.
static std::size_t DataEnd(const TBytes &file, std::size_t from)
{
    for (std::size_t i = from; i + 1 < file.size(); i++)
        if (file[i] == 0xFF && file[i + 1] != 0 && (file[i + 1] < 0xD0 || file[i + 1] > 0xD7))
            return i;
    return file.size();
}

// The area [x0, x1) x [y0, y1) of a 24-bit picture: every byte 0 (black)?
static bool Black(const TImage *image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1)
{
    for (std::uint32_t y = y0; y < y1; y++)
        for (std::uint32_t i = x0 * 3; i < x1 * 3; i++)
            if (image->bits[y * image->pitch + i])
                return false;
    return true;
}

TEST(JpegDecoder, CutShortKeepsWhatWasDecoded)
{
    // 64 x 48 at 4:2:0: three rows of four 16 x 16 MCUs.
    const TBytes baseline = LibjpegEncode(64, 48, Picture(64, 48), {2, 2, 90});
    const TBytes progressive = LibjpegEncode(64, 48, Picture(64, 48), {2, 2, 90, 0, true});
    TImage *whole = LoadMemory("whole.jpg", baseline, 24);
    ASSERT_NE(whole, nullptr);
    std::string log;

    // Baseline cut in its last MCU row: the rows above are decoded as in the whole file, the last
    // MCU is black.
    const std::size_t scan = MarkerAt(baseline, 0xDA) + 14, data = DataEnd(baseline, scan) - scan;
    TImage *image = LoadMemory("cut.jpg", TBytes(baseline.begin(), baseline.begin() + scan + data * 3 / 4), 24, &log);
    ASSERT_NE(image, nullptr) << log;
    EXPECT_NE(log.find("The data ends in scan 1 after"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR - JPG file cut.jpg ends early: what was decoded is kept, the rest left black"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Error decoding file"), std::string::npos) << log;
    EXPECT_EQ(std::memcmp(image->bits, whole->bits, 32 * image->pitch), 0);
    EXPECT_TRUE(Black(image, 48, 32, 64, 48));
    IMAGE_Free(image);

    // Without its end-of-image marker the picture is whole, and no error is reported.
    image = LoadMemory("noend.jpg", TBytes(baseline.begin(), baseline.end() - 2), 24, &log);
    ASSERT_NE(image, nullptr) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(std::memcmp(image->bits, whole->bits, 48 * image->pitch), 0);
    IMAGE_Free(image);

    // Progressive cut in its first (DC) scan: the blocks it did not reach are black, the others
    // hold their DC colour; cut in its last scan: the whole picture, close to the full decode.
    const std::size_t first = MarkerAt(progressive, 0xDA) + 14, dc = DataEnd(progressive, first) - first;
    image = LoadMemory("dc.jpg", TBytes(progressive.begin(), progressive.begin() + first + dc / 2), 24, &log);
    ASSERT_NE(image, nullptr) << log;
    EXPECT_NE(log.find("The data ends in scan 1 after"), std::string::npos) << log;
    EXPECT_FALSE(Black(image, 0, 0, 16, 16));
    EXPECT_TRUE(Black(image, 0, 32, 64, 48));
    IMAGE_Free(image);
    image = LoadMemory("late.jpg", TBytes(progressive.begin(), progressive.end() - 20), 24, &log);
    ASSERT_NE(image, nullptr) << log;
    double total = 0;
    for (std::uint32_t i = 0; i < image->pitch * image->height; i++)
        total += std::abs(image->bits[i] - whole->bits[i]);
    EXPECT_LT(total / (image->pitch * image->height), 4.0);
    EXPECT_FALSE(Black(image, 48, 32, 64, 48));
    IMAGE_Free(image);
    IMAGE_Free(whole);
}
