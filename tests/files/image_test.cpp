// The image record: IMAGE_Load's dispatch and depth handling, the conversions and the flip, and the
// TGA and BMP loaders with the variants common tools write and the damaged headers they refuse.
#include "files/image.h"

#include "files/bmp.h"
#include "files/tga.h"
#include "helpers.h"
#include "base/mem.h"

#include <cstring>

// A TGA file: header, optional image ID and colour map, then the pixel bytes.
static TBytes Tga(int type, int width, int height, int bpp, const TBytes &pixels, int descriptor = 0,
                  const std::string &id = "", const TBytes &map = {}, int mapLength = 0, int mapBits = 0)
{
    TBytes out = {static_cast<std::uint8_t>(id.size()), static_cast<std::uint8_t>(mapLength ? 1 : 0),
                  static_cast<std::uint8_t>(type)};
    PutU16(out, 0);
    PutU16(out, mapLength);
    out.push_back(static_cast<std::uint8_t>(mapBits));
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, width);
    PutU16(out, height);
    out.push_back(static_cast<std::uint8_t>(bpp));
    out.push_back(static_cast<std::uint8_t>(descriptor));
    out.insert(out.end(), id.begin(), id.end());
    out.insert(out.end(), map.begin(), map.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// A BMP file with a 40-byte information header; rows are given already padded.
static TBytes Bmp(int width, int height, int bpp, const TBytes &rows, const TBytes &table = {},
                  std::uint32_t compression = 0)
{
    TBytes out = {'B', 'M'};
    std::uint32_t offset = 54 + static_cast<std::uint32_t>(table.size());
    PutU32(out, offset + static_cast<std::uint32_t>(rows.size()));
    PutU32(out, 0);
    PutU32(out, offset);
    PutU32(out, 40);
    PutU32(out, static_cast<std::uint32_t>(width));
    PutU32(out, static_cast<std::uint32_t>(height));
    PutU16(out, 1);
    PutU16(out, bpp);
    PutU32(out, compression);
    PutU32(out, static_cast<std::uint32_t>(rows.size()));
    PutU32(out, 2835);
    PutU32(out, 2835);
    PutU32(out, static_cast<std::uint32_t>(table.size() / 4));
    PutU32(out, 0);
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// Pixel bytes of a width x height picture where byte k of pixel (x, y) is f(x, y, k).
static TBytes Pixels(int width, int height, int bytes, int (*f)(int, int, int))
{
    TBytes out;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int k = 0; k < bytes; k++)
                out.push_back(static_cast<std::uint8_t>(f(x, y, k)));
    return out;
}

static int Pattern(int x, int y, int k)
{
    return (x * 7 + y * 13 + k * 50) & 255;
}

TEST(ImageConvert, EightBitsThroughThePalette)
{
    std::uint8_t palette[768] = {};
    palette[3 * 5] = 63;
    palette[3 * 5 + 1] = 32;
    std::uint8_t bits[2] = {5, 0};
    TImage source = {2, 1, 8, 2, palette, bits}, out = {};
    ASSERT_TRUE(IMAGE_8To32(&out, &source));
    EXPECT_EQ(out.bpp, 32u);
    EXPECT_EQ(out.pitch, 8u);
    EXPECT_EQ(out.palette, nullptr);
    EXPECT_EQ(out.bits[2], 252);  // red
    EXPECT_EQ(out.bits[1], 128);  // green
    EXPECT_EQ(out.bits[0], 0);    // blue
    EXPECT_EQ(out.bits[3], 0);  // set, so no byte of the picture is undefined
    EXPECT_EQ(out.bits[4] | out.bits[5] | out.bits[6] | out.bits[7], 0);
    MEM_FreeMem(out.bits);
}

TEST(ImageConvert, TwentyFourBitsGiveViewPixels)
{
    std::uint8_t bits[3] = {10, 20, 30};
    TImage source = {1, 1, 24, 3, nullptr, bits}, out = {};
    ASSERT_TRUE(IMAGE_24To32(&out, &source));
    std::uint32_t pixel;
    std::memcpy(&pixel, out.bits, 4);
    EXPECT_EQ(pixel, 0x001E140Au);  // red 30, green 20, blue 10, fourth byte 0
    MEM_FreeMem(out.bits);
}

TEST(ImageConvert, RefusalsNameTheirCause)
{
    std::uint8_t bits[4] = {};
    TImage eight = {1, 1, 8, 1, nullptr, bits}, noBits = {1, 1, 24, 3, nullptr, nullptr};
    TImage twentyFour = {1, 1, 24, 3, nullptr, bits}, out = {};
    struct TCase {
        std::function<bool()> call;
        const char *line;
    };
    const TCase cases[] = {
        {[&] { return IMAGE_8To32(nullptr, &eight); }, "IMAGE_8To32 NULL destination"},
        {[&] { return IMAGE_8To32(&out, nullptr); }, "IMAGE_8To32 NULL source"},
        {[&] { return IMAGE_8To32(&out, &noBits); }, "IMAGE_8To32 NULL source bits"},
        {[&] { return IMAGE_8To32(&out, &twentyFour); }, "IMAGE_8To32 source is not 8bpp"},
        {[&] { return IMAGE_8To32(&out, &eight); }, "IMAGE_8To32 NULL source palette"},
        {[&] { return IMAGE_24To32(nullptr, &eight); }, "IMAGE_24To32 NULL destination"},
        {[&] { return IMAGE_24To32(&out, &eight); }, "IMAGE_24To32 source is not 32bpp"},
        {[&] { return IMAGE_16To32(&out, &twentyFour); }, "IMAGE_16To32 source is not 15 or 16bpp"},
        {[&] { return IMAGE_FlipV(nullptr); }, "IMAGE_FlipV NULL source"},
        {[&] { return IMAGE_FlipV(&noBits); }, "IMAGE_FlipV NULL source bits"},
    };
    for (const TCase &c : cases) {
        bool result = true;
        std::string log = Captured([&] { result = c.call(); });
        EXPECT_FALSE(result) << c.line;
        EXPECT_NE(log.find(std::string("ERROR - ") + c.line + " \n"), std::string::npos) << log;
    }
}

TEST(ImageConvert, FlipExchangesOuterRows)
{
    std::uint8_t bits[6] = {1, 1, 2, 2, 3, 3};
    TImage image = {2, 3, 8, 2, nullptr, bits};
    ASSERT_TRUE(IMAGE_FlipV(&image));
    const std::uint8_t expected[6] = {3, 3, 2, 2, 1, 1};
    EXPECT_EQ(std::memcmp(bits, expected, 6), 0);
}

TEST(ImageLoad, DispatchByExtension)
{
    std::string log;
    EXPECT_EQ(LoadMemory("picture.png", Text("PNG"), 32, &log), nullptr);
    EXPECT_NE(log.find("ERROR - Unknown image type png"), std::string::npos) << log;
    EXPECT_EQ(LoadMemory("picture", Text("x"), 32, &log), nullptr);
    EXPECT_NE(log.find("Bad extension returned from MISC_GetFileExtension in IMAGE_Load"), std::string::npos);
    EXPECT_EQ(LoadMemory(nullptr, {}, 32, &log), nullptr);
    EXPECT_NE(log.find("Loading a NULL filename image?"), std::string::npos);
    EXPECT_EQ(LoadMemory("scan.tiff", Text("II*"), 32, &log), nullptr);
    EXPECT_NE(log.find("ERROR - Unknown image type tiff"), std::string::npos) << log;
    // Upper-case extension: still the TGA loader; the longer JPEG names reach the JPEG decoder.
    TImage *image = LoadMemory("PIC.TGA", Tga(2, 1, 1, 24, {1, 2, 3}), 24);
    ASSERT_NE(image, nullptr);
    IMAGE_Free(image);
    for (const char *name : {"photo.jpeg", "photo.JPE", "photo.jfif"}) {
        EXPECT_EQ(LoadMemory(name, Text("x"), 32, &log), nullptr);
        EXPECT_NE(log.find("Loading JPG File"), std::string::npos) << name << log;
    }
}

TEST(ImageLoad, SameDepthComesBackUnchanged)
{
    TBytes pixels = Pixels(4, 2, 4, Pattern);
    std::string log;
    TImage *image = LoadMemory("same.tga", Tga(2, 4, 2, 32, pixels), 32, &log);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(log.find("Freeing image"), std::string::npos);
    EXPECT_EQ(image->pitch, 16u);
    EXPECT_EQ(TBytes(image->bits, image->bits + 32), pixels);
    IMAGE_Free(image);
}

TEST(ImageLoad, TwentyFourToThirtyTwoReleasesTheDecodedImage)
{
    TMemCounters before = MEM_Counters();
    std::string log;
    TImage *image = LoadMemory("conv.tga", Tga(2, 1, 1, 24, {10, 20, 30}), 32, &log);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(log.find("Freeing image"), std::string::npos);
    EXPECT_EQ(image->bpp, 32u);
    EXPECT_EQ(image->bits[0], 10);
    EXPECT_EQ(image->bits[1], 20);
    EXPECT_EQ(image->bits[2], 30);
    EXPECT_EQ(image->bits[3], 0);
    // Only the new record and its bits remain.
    EXPECT_EQ(MEM_Counters().currentBlocks, before.currentBlocks + 2);
    IMAGE_Free(image);
    EXPECT_EQ(MEM_Counters().currentBlocks, before.currentBlocks);
    // Only 32 bits are made.
    EXPECT_EQ(LoadMemory("deep.tga", Tga(2, 1, 1, 32, {1, 2, 3, 4}), 8, &log), nullptr);
    EXPECT_NE(log.find("can not convert 32 bpp to 8 bpp"), std::string::npos) << log;
}

TEST(ImageConvert, SixteenBitsScaleEachComponent)
{
    // Every 5-bit value in each component (blue v, green 31 - v, red v ^ 21), the unused top bit set
    // on every other pixel; 15 and 16 bits are the same pixels.
    TBytes pixels;
    for (int v = 0; v < 32; v++) {
        int word = v | ((31 - v) << 5) | ((v ^ 21) << 10) | ((v & 1) << 15);
        PutU16(pixels, word);
    }
    // The 5 bits repeated: 1 gives 8, 16 gives 132, 31 gives 255.
    auto scaled = [](int v) { return v * 8 + v / 4; };
    for (std::uint32_t bpp : {15u, 16u}) {
        TImage source = {32, 1, bpp, 64, nullptr, pixels.data()}, out = {};
        ASSERT_TRUE(IMAGE_16To32(&out, &source)) << bpp;
        for (int v = 0; v < 32; v++) {
            EXPECT_EQ(out.bits[4 * v], scaled(v)) << v;
            EXPECT_EQ(out.bits[4 * v + 1], scaled(31 - v)) << v;
            EXPECT_EQ(out.bits[4 * v + 2], scaled(v ^ 21)) << v;
            EXPECT_EQ(out.bits[4 * v + 3], 0) << v;
        }
        MEM_FreeMem(out.bits);
    }
    // Through IMAGE_Load: a 16-bit TGA and a 16-bit BMP at 32 bits.
    struct TCase {
        const char *name;
        TBytes file;
        std::uint32_t pixel;
    };
    const TCase cases[] = {
        {"sixteen.tga", Tga(2, 1, 1, 16, {0xFF, 0x7F}), 0x00FFFFFFu},   // white
        {"sixteen.bmp", Bmp(1, 1, 16, {0x00, 0x7C, 0, 0}), 0x00FF0000u},  // red, the row padded to 4 bytes
    };
    for (const TCase &c : cases) {
        std::string log;
        TImage *image = LoadMemory(c.name, c.file, 32, &log);
        ASSERT_NE(image, nullptr) << c.name << log;
        EXPECT_EQ(image->bpp, 32u);
        std::uint32_t pixel;
        std::memcpy(&pixel, image->bits, 4);
        EXPECT_EQ(pixel, c.pixel) << c.name;
        EXPECT_NE(log.find("Converting image 16 to 32"), std::string::npos) << log;
        IMAGE_Free(image);
    }
}

TEST(TgaLoader, TrueColourVariants)
{
    TBytes p24 = Pixels(64, 32, 3, Pattern);
    TImage *image = LoadMemory("t24.tga", Tga(2, 64, 32, 24, p24), 24);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->bpp, 24u);
    EXPECT_EQ(image->pitch, 192u);
    EXPECT_EQ(TBytes(image->bits, image->bits + 6144), p24);  // bottom row first, as stored
    IMAGE_Free(image);

    // Image ID skipped; a top-left origin is turned to bottom row first.
    TBytes p32 = Pixels(3, 2, 4, Pattern);
    image = LoadMemory("top.tga", Tga(2, 3, 2, 32, p32, 0x28, "made by a tool"), 32);
    ASSERT_NE(image, nullptr);
    TBytes expected(p32.begin() + 12, p32.end());
    expected.insert(expected.end(), p32.begin(), p32.begin() + 12);
    EXPECT_EQ(TBytes(image->bits, image->bits + 24), expected);
    IMAGE_Free(image);

    // Run-length: a run of 3 and a raw packet of 2.
    TBytes rle = {0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9};
    image = LoadMemory("rle.tga", Tga(10, 5, 1, 24, rle), 24);
    ASSERT_NE(image, nullptr);
    TBytes want = {1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(TBytes(image->bits, image->bits + 15), want);
    IMAGE_Free(image);
}

TEST(TgaLoader, ColourMappedAndGreyGiveEightBits)
{
    TBytes map = {0, 0, 255, 0, 255, 0};  // two entries blue, green, red: red, then green
    TImage *image = LoadMemory("map.tga", Tga(1, 2, 1, 8, {1, 0}, 0, "", map, 2, 24), 8);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->bits[0], 1);
    EXPECT_EQ(image->palette[0], 63);  // entry 0: red
    EXPECT_EQ(image->palette[4], 63);  // entry 1: green
    IMAGE_Free(image);
    image = LoadMemory("grey.tga", Tga(3, 1, 1, 8, {200}), 32);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->bits[0], 200);
    EXPECT_EQ(image->bits[1], 200);
    EXPECT_EQ(image->bits[2], 200);
    IMAGE_Free(image);
}

TEST(TgaLoader, ShortFileLeavesMissingRowsBlack)
{
    TBytes rows = Pixels(2, 3, 3, Pattern);
    TBytes cut(rows.begin(), rows.begin() + 8);  // one row and a bit
    std::string log;
    TImage *image = LoadMemory("short.tga", Tga(2, 2, 3, 24, cut), 24, &log);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(TBytes(image->bits, image->bits + 8), cut);
    EXPECT_EQ(TBytes(image->bits + 8, image->bits + 18), TBytes(10, 0));
    EXPECT_NE(log.find("ends early"), std::string::npos);
    IMAGE_Free(image);
}

TEST(TgaLoader, RefusesHeadersThatDoNotFit)
{
    struct TCase {
        const char *what;
        TBytes file;
        const char *line;
    };
    const TCase cases[] = {
        {"no header", TBytes(10, 0), "Getting header info in TGA load of file bad.tga"},
        {"zero width", Tga(2, 0, 5, 24, {}), "Header does not fit the data"},
        {"huge", Tga(2, 65535, 65535, 32, {}), "Header does not fit the data"},
        {"map past the end", Tga(1, 1, 1, 8, {}, 0, "", {1, 2}, 200, 24), "Header does not fit the data"},
        {"map too long", Tga(1, 1, 1, 8, {0}, 0, "", TBytes(300 * 3), 300, 24), "Unsupported TGA pixel depth or colour map"},
        {"no image", Tga(0, 1, 1, 24, {1, 2, 3}), "Unsupported TGA image type"},
        {"odd depth", Tga(2, 1, 1, 12, {1, 2}), "Unsupported TGA pixel depth"},
    };
    for (const TCase &c : cases) {
        std::string log;
        EXPECT_EQ(LoadMemory("bad.tga", c.file, 32, &log), nullptr) << c.what;
        EXPECT_NE(log.find(std::string("ERROR - ") + c.line), std::string::npos) << c.what << log;
    }
}

TEST(BmpLoader, RowsUnpaddedAndBottomFirst)
{
    // 128 x 2 at 24 bits: rows need no padding, data at offset 54.
    TBytes rows = Pixels(128, 2, 3, Pattern);
    TImage *image = LoadMemory("wide.bmp", Bmp(128, 2, 24, rows), 24);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pitch, 384u);
    EXPECT_EQ(TBytes(image->bits, image->bits + rows.size()), rows);
    IMAGE_Free(image);

    // 3 x 2: each 9-byte row is padded to 12 in the file; top-down (negative height) turned round.
    TBytes packed = Pixels(3, 2, 3, Pattern), padded;
    for (int y = 0; y < 2; y++) {
        padded.insert(padded.end(), packed.begin() + 9 * y, packed.begin() + 9 * y + 9);
        padded.insert(padded.end(), {0xEE, 0xEE, 0xEE});
    }
    image = LoadMemory("pad.bmp", Bmp(3, 2, 24, padded), 24);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pitch, 9u);
    EXPECT_EQ(TBytes(image->bits, image->bits + 18), packed);
    IMAGE_Free(image);
    image = LoadMemory("down.bmp", Bmp(3, -2, 24, padded), 24);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(TBytes(image->bits, image->bits + 9), TBytes(packed.begin() + 9, packed.end()));
    IMAGE_Free(image);
}

TEST(BmpLoader, ColourTablesGiveEightBits)
{
    TBytes table = {0, 0, 255, 0, 255, 255, 255, 0};  // red, white
    // 4 bits: indices 1, 0, 1 packed from the high nibble, row padded to 4 bytes.
    TImage *image = LoadMemory("four.bmp", Bmp(3, 1, 4, {0x10, 0x10, 0, 0}, table), 32);
    ASSERT_NE(image, nullptr);
    const std::uint8_t expected[12] = {252, 252, 252, 0, 0, 0, 252, 0, 252, 252, 252, 0};
    for (int x = 0; x < 3; x++)
        EXPECT_EQ(TBytes(image->bits + 4 * x, image->bits + 4 * x + 3),
                  TBytes(expected + 4 * x, expected + 4 * x + 3)) << x;
    IMAGE_Free(image);
    image = LoadMemory("eight.bmp", Bmp(2, 1, 8, {1, 0, 0, 0}, table), 8);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->bpp, 8u);
    EXPECT_EQ(image->bits[0], 1);
    EXPECT_EQ(image->palette[0], 63);
    IMAGE_Free(image);
}

// The red, green and blue masks of a bit-field file, where a 40-byte header's colour table would be.
static TBytes Masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    TBytes out;
    PutU32(out, red);
    PutU32(out, green);
    PutU32(out, blue);
    return out;
}

TEST(BmpLoader, RunLengthCodes)
{
    TBytes table(16 * 4);
    struct TCase {
        const char *what;
        int width, height, bpp;
        TBytes data;
        TBytes rows;       // the indices, bottom row first
        const char *line;  // a line the log must hold, or null
    };
    const TCase cases[] = {
        // Runs, a run past the row's end, end of line, a literal run padded to a word, a delta, end.
        {"RLE8", 4, 3, 8, {3, 1, 1, 2, 0, 0, 0, 3, 5, 6, 7, 0, 6, 8, 0, 0, 0, 2, 2, 0, 2, 9, 0, 1},
         {1, 1, 1, 2, 5, 6, 7, 8, 0, 0, 9, 9}, nullptr},
        // A run of alternating nibbles, a literal run of three nibbles in two bytes, end.
        {"RLE4", 5, 2, 4, {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x66, 0, 1}, {1, 2, 1, 2, 1, 3, 4, 5, 6, 6}, nullptr},
        // The data ends after the first row: the rest keeps colour 0.
        {"RLE8 cut short", 2, 3, 8, {2, 7, 0, 0}, {7, 7, 0, 0, 0, 0},
         "ends before its end-of-bitmap code: 1 of 3 rows reached"},
        // A delta past the last row and a literal run longer than the data: nothing outside the picture.
        {"RLE8 delta past the end", 2, 2, 8, {1, 4, 0, 2, 0, 200, 3, 3, 0, 1}, {4, 0, 0, 0}, nullptr},
        {"RLE8 literal past the data", 2, 2, 8, {0, 200, 1, 2}, {0, 0, 0, 0}, "0 of 2 rows"},
    };
    for (const TCase &c : cases) {
        std::string log;
        TImage *image = LoadMemory("rle.bmp", Bmp(c.width, c.height, c.bpp, c.data, table, c.bpp == 8 ? 1 : 2), 8, &log);
        ASSERT_NE(image, nullptr) << c.what << log;
        EXPECT_EQ(image->bpp, 8u);
        EXPECT_EQ(image->pitch, static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(TBytes(image->bits, image->bits + c.rows.size()), c.rows) << c.what;
        if (c.line) {
            EXPECT_NE(log.find(c.line), std::string::npos) << c.what << log;
        }
        IMAGE_Free(image);
    }
}

TEST(BmpLoader, BitFields)
{
    // A channel's bits repeated to fill 8: 16 of 31 gives 132, 32 of 63 gives 130.
    auto scaled = [](std::uint32_t v, int bits) {
        return static_cast<std::uint8_t>(bits == 5 ? v << 3 | v >> 2 : v << 2 | v >> 4);
    };
    // 5-6-5: red, green, a middle grey; 24 bits out.
    TBytes rows;
    for (std::uint32_t v : {0xF800u, 0x07E0u, 0x8410u})
        PutU16(rows, v);
    rows.insert(rows.end(), {0, 0});  // row padding
    TImage *image = LoadMemory("565.bmp", Bmp(3, 1, 16, rows, Masks(0xF800, 0x07E0, 0x1F), 3), 24);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->bpp, 24u);
    EXPECT_EQ(image->pitch, 9u);
    const TBytes want565 = {0, 0, 255, 0, 255, 0, scaled(16, 5), scaled(32, 6), scaled(16, 5)};
    EXPECT_EQ(TBytes(image->bits, image->bits + 9), want565);
    IMAGE_Free(image);

    // 5-5-5 by bit fields reads as the uncompressed 16 bits, byte for byte.
    TBytes row555 = {0x1F, 0x7C, 0xE0, 0x03};
    image = LoadMemory("555.bmp", Bmp(2, 1, 16, row555, Masks(0x7C00, 0x3E0, 0x1F), 3), 16);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->bpp, 16u);
    EXPECT_EQ(TBytes(image->bits, image->bits + 4), row555);
    IMAGE_Free(image);

    // 32 bits: red in the low byte (converted), and the standard masks (as stored).
    TBytes row32 = {10, 20, 30, 40};
    image = LoadMemory("rgba.bmp", Bmp(1, 1, 32, row32, Masks(0xFF, 0xFF00, 0xFF0000), 3), 32);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(TBytes(image->bits, image->bits + 4), TBytes({30, 20, 10, 0}));
    IMAGE_Free(image);
    image = LoadMemory("bgra.bmp", Bmp(1, 1, 32, row32, Masks(0xFF0000, 0xFF00, 0xFF), 3), 32);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(TBytes(image->bits, image->bits + 4), row32);
    IMAGE_Free(image);
}

TEST(BmpLoader, RefusalsAndShortFiles)
{
    TBytes notBm = Bmp(1, 1, 24, {1, 2, 3, 0});
    notBm[0] = 'X';
    TBytes offsetPast = Bmp(1, 1, 24, {1, 2, 3, 0});
    offsetPast[10] = 200;
    struct TCase {
        const char *what;
        TBytes file;
        const char *line;
    };
    const TCase cases[] = {
        {"not BM", notBm, "Not a valid BMP file bad.bmp"},
        {"RLE8 at 4 bits", Bmp(2, 1, 4, {0, 1}, TBytes(8), 1), "Unsupported BMP compression for its depth"},
        {"RLE4 at 8 bits", Bmp(2, 1, 8, {0, 1}, TBytes(8), 2), "Unsupported BMP compression for its depth"},
        {"bit fields at 24 bits", Bmp(1, 1, 24, {1, 2, 3, 0}, Masks(0xFF0000, 0xFF00, 0xFF), 3),
         "Unsupported BMP compression for its depth"},
        {"broken mask", Bmp(1, 1, 16, {0, 0, 0, 0}, Masks(0x5000, 0x3E0, 0x1F), 3), "Unsupported BMP bit fields"},
        {"mask past 16 bits", Bmp(1, 1, 16, {0, 0, 0, 0}, Masks(0x1F0000, 0x3E0, 0x1F), 3), "Unsupported BMP bit fields"},
        {"no masks", Bmp(1, 1, 32, {}, {}, 3), "Header does not fit the data"},
        {"JPEG inside", Bmp(1, 1, 24, {0xFF, 0xD8, 0, 0}, {}, 4), "JPEG or PNG compressed BMP files are not supported"},
        {"compression 7", Bmp(1, 1, 24, {1, 2, 3, 0}, {}, 7), "Unsupported BMP compression for its depth"},
        {"offset past the end", offsetPast, "Header does not fit the data"},
        {"zero width", Bmp(0, 1, 24, {}), "Header does not fit the data"},
        {"huge", Bmp(60000, 60000, 32, {}), "Header does not fit the data"},
        {"odd depth", Bmp(1, 1, 2, {0, 0, 0, 0}), "Unsupported BMP depth"},
    };
    for (const TCase &c : cases) {
        std::string log;
        EXPECT_EQ(LoadMemory("bad.bmp", c.file, 24, &log), nullptr) << c.what;
        EXPECT_NE(log.find(std::string("ERROR - ") + c.line), std::string::npos) << c.what << log;
    }
    TBytes rows = Pixels(4, 3, 3, Pattern);  // 12-byte rows, no padding
    TBytes file = Bmp(4, 3, 24, rows);
    file.resize(file.size() - 14);  // the top row and a bit are missing
    std::string log;
    TImage *image = LoadMemory("short.bmp", file, 24, &log);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(TBytes(image->bits, image->bits + 12), TBytes(rows.begin(), rows.begin() + 12));
    EXPECT_EQ(TBytes(image->bits + 24, image->bits + 36), TBytes(12, 0));
    EXPECT_NE(log.find("ends early: 1 of 3 rows"), std::string::npos) << log;
    IMAGE_Free(image);
}
