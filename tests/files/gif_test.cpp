// The GIF decoder against giflib (exact palette indices) on files giflib writes, and on hand-made
// code streams for the corners of the LZW decoding and the refusals.
#include "files/gif.h"

#include "helpers.h"
#include "refcodec.h"

#include <cstring>
#include <map>
#include <random>

// Builds GIF files in memory, decodes them with the loader at 8 bits and compares palette indices,
// colours or error lines. Ordinary files come from GiflibEncode, and GiflibDecode confirms them
// before the loader is judged. Streams that need exact control come from LzwData or ThreeBitCodes,
// which return the minimum code size byte and the sub-blocks, and HandMade wraps these in a
// header, colour table and image descriptor. The random pixels use fixed seeds, so a failure
// repeats.
struct TGifOptions {
    bool interlace = false;
    bool extensions = false;  // graphic control, comment and application blocks before the image
    bool local = false;       // the colours as a local table, no global table
};

// A GIF written by giflib: `indices` rows top first, `colours` entries (a power of two).
static TBytes GiflibEncode(int w, int h, const TBytes &indices, int colours, const TGifOptions &o)
{
    TBytes out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, GifWrite, &error);
    EXPECT_NE(gif, nullptr);
    std::vector<GifColorType> table(colours);
    // Red wraps at 256 (entry 7 is 259, stored as 3), while green differs for each entry up to
    // 256, so a mixed-up entry shows. The palette checks in the tests repeat these formulas.
    for (int i = 0; i < colours; i++)
        table[i] = {static_cast<GifByteType>(i * 37), static_cast<GifByteType>(255 - i), static_cast<GifByteType>(i * 5)};
    // giflib makes a map only for a power of two. Its BitsPerPixel follows from the count: 4
    // colours give 2.
    ColorMapObject *map = GifMakeMapObject(colours, table.data());
    // Must come before the screen descriptor, because giflib writes the version stamp together
    // with it.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, w, h, map->BitsPerPixel, 0, o.local ? nullptr : map);
    if (o.extensions) {
        const GifByteType control[4] = {4, 10, 0, 0};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        EGifPutComment(gif, "written for a test");
        // This extension spans two data blocks, so leader, blocks and trailer are written one by
        // one. A reader has to skip blocks until the empty one, not just the first.
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
        const GifByteType loop[3] = {1, 0, 0};
        EGifPutExtensionBlock(gif, 3, loop);
        EGifPutExtensionTrailer(gif);
    }
    EGifPutImageDesc(gif, 0, 0, w, h, o.interlace, o.local ? map : nullptr);
    // giflib writes lines in the order it is given them, so interlacing is done here. A height of
    // 10 goes out as rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
    static constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    TBytes row(w);
    for (int pass = 0; pass < (o.interlace ? 4 : 1); pass++)
        for (int y = o.interlace ? start[pass] : 0; y < h; y += o.interlace ? step[pass] : 1) {
            // Goes through a copy because EGifPutLine takes a line it may modify, and indices is
            // const.
            std::memcpy(row.data(), indices.data() + y * w, w);
            EGifPutLine(gif, row.data(), w);
        }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// giflib's reading of the first image's indices (de-interlaced).
static TBytes GiflibDecode(const TBytes &file)
{
    TGifReader reader = {&file, 0};
    int error = 0;
    GifFileType *gif = DGifOpen(&reader, GifRead, &error);
    if (!gif)
        return {};
    TBytes out;
    // A file that cannot be read, or has no image, leaves the result empty, so the caller's
    // comparison fails. The pixels are copied out before DGifCloseFile frees them.
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
        const SavedImage &image = gif->SavedImages[0];
        out.assign(image.RasterBits, image.RasterBits + image.ImageDesc.Width * image.ImageDesc.Height);
    }
    DGifCloseFile(gif, &error);
    return out;
}

// A test-side LZW coder that follows the same code-size rule as giflib's, with the option never to
// clear a full table (the deferred clear that other encoders use).
static TBytes LzwData(const TBytes &pixels, int minSize, bool clearWhenFull)
{
    TBytes codes;  // the sub-blocked data, after the minimum code size byte
    std::uint32_t bits = 0;
    int count = 0, size = minSize + 1;
    TBytes packed;
    // Packs codes low bit first and sends full bytes on. It reads size at the moment of the call,
    // so the order of put and changes to size matters. At most 7 bits wait from before, and with a
    // 12-bit code that stays well within 32.
    auto put = [&](int code) {
        bits |= static_cast<std::uint32_t>(code) << count;
        count += size;
        while (count >= 8) {
            packed.push_back(static_cast<std::uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    // The codes below clear are the pixel values, clear + 1 ends the data and strings start at
    // clear + 2. Minimum size 8 gives 256, 257 and 258.
    const int clear = 1 << minSize, firstFree = clear + 2;
    std::map<std::pair<int, int>, int> table;
    int next = firstFree;
    put(clear);
    // The first pixel opens the first string, so pixels must not be empty.
    int prefix = pixels[0];
    for (std::size_t i = 1; i < pixels.size(); i++) {
        // A string is known by the code of all but its last pixel, plus that pixel. While the pair
        // is in the table the string grows and nothing is sent.
        auto key = std::make_pair(prefix, static_cast<int>(pixels[i]));
        auto found = table.find(key);
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        put(prefix);
        // next is the number about to be given out. When it reaches 512 at 9 bits, the following
        // code could already be 512, so the size becomes 10 first. Codes never exceed 12 bits.
        if (next >= (1 << size) && size < 12)
            size++;
        if (next < 4096) {
            table[key] = next++;
        } else if (clearWhenFull) {
            // The clear goes out while size is still 12, the width at which the decoder reads it.
            // Only then do table and size start over. Without clearWhenFull the table stays as it
            // is and codes remain at 12 bits.
            put(clear);
            table.clear();
            next = firstFree;
            size = minSize + 1;
        }
        prefix = pixels[i];
    }
    put(prefix);
    // The last prefix counts for the decoder like those in the loop, so the width may grow once
    // more. Without this the end code could be a bit too short.
    if (next >= (1 << size) && size < 12)
        size++;
    put(clear + 1);
    if (count)
        packed.push_back(static_cast<std::uint8_t>(bits));
    TBytes out = {static_cast<std::uint8_t>(minSize)};
    // A block's length is a single byte, hence pieces of at most 255: 600 bytes become 255, 255
    // and 90. The empty block after the loop ends the data.
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        std::size_t n = std::min<std::size_t>(255, packed.size() - at);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), packed.begin() + at, packed.begin() + at + n);
    }
    out.push_back(0);
    return out;
}

// A GIF of four global colours around the given image data (minimum code size byte and blocks).
static TBytes HandMade(int w, int h, const TBytes &data, int tableBits = 1)
{
    TBytes out = Text("GIF89a");
    PutU16(out, w);
    PutU16(out, h);
    // The flag byte promises 2 << tableBits colours, 4 for 1 and 256 for 7, and the loop below
    // must write exactly that many or the image descriptor would be misplaced.
    out.insert(out.end(), {static_cast<std::uint8_t>(0x80 | tableBits), 0, 0});
    for (int i = 0; i < (2 << tableBits); i++)
        out.insert(out.end(), {static_cast<std::uint8_t>(i * 80), static_cast<std::uint8_t>(i * 4), 255});
    out.push_back(0x2C);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, w);
    PutU16(out, h);
    out.push_back(0);
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0x3B);
    return out;
}

// Packs 3-bit codes (minimum code size 2 and no more than 4 entries added) into one data block.
static TBytes ThreeBitCodes(std::initializer_list<int> codes)
{
    TBytes packed;
    std::uint32_t bits = 0;
    int count = 0;
    for (int c : codes) {
        // For the codes 4 1 6 5 the first three make 4 + 8 + 384 = 396, which sends 0x8C and keeps
        // 1. Adding 5 << 1 gives 11, so the last byte is 0x0B.
        bits |= c << count;
        count += 3;
        while (count >= 8) {
            packed.push_back(static_cast<std::uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count)
        packed.push_back(static_cast<std::uint8_t>(bits));
    TBytes out = {2, static_cast<std::uint8_t>(packed.size())};
    out.insert(out.end(), packed.begin(), packed.end());
    out.push_back(0);
    return out;
}

static TBytes Noise(int n, int colours, unsigned start)
{
    std::mt19937 random(start);
    TBytes out(n);
    for (auto &b : out)
        b = static_cast<std::uint8_t>(random() % colours);
    return out;
}

// Runs of a colour with noise between them: long strings, short strings, full tables.
static TBytes Blotches(int w, int h, int colours)
{
    TBytes out(w * h);
    std::mt19937 random(7);
    // The base colour steps every 9 columns and every 5 rows: x 20, y 11 gives 2 + 2 = 4. About
    // one pixel in eight gets a random amount added, which breaks up the runs.
    for (int i = 0; i < w * h; i++)
        out[i] = static_cast<std::uint8_t>(((i % w) / 9 + (i / w) / 5 + (random() % 8 == 0 ? random() : 0)) % colours);
    return out;
}

TEST(GifLoader, SixteenSquareWithFourColours)
{
    TBytes indices = Noise(256, 4, 1);
    TBytes file = GiflibEncode(16, 16, indices, 4, {});
    // The offset is 13 bytes of signature and screen descriptor, 12 of colour table (4 entries of
    // 3) and 10 of image descriptor.
    ASSERT_EQ(file[13 + 12 + 10], 2);  // giflib chose minimum code size 2
    TImage *image = LoadMemory("small.gif", file, 8);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->bpp, 8u);
    EXPECT_EQ(image->pitch, 16u);
    EXPECT_EQ(TBytes(image->bits, image->bits + 256), indices);
    // The palette keeps 6 bits per component, hence the shift by 2: entry 3 is 111, 252, 15 in the
    // file and 27, 63, 3 here.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(image->palette[3 * i], (i * 37) >> 2);
        EXPECT_EQ(image->palette[3 * i + 1], (255 - i) >> 2);
        EXPECT_EQ(image->palette[3 * i + 2], (i * 5) >> 2);
    }
    IMAGE_Free(image);
}

TEST(GifLoader, MatchesGiflibOnWhatItWrites)
{
    struct TCase {
        const char *what;
        int w, h, colours;
        TGifOptions options;
        bool noise;
    };
    const TCase cases[] = {
        {"noise 256 colours", 256, 256, 256, {}, true},
        {"blotches 640 x 480", 640, 480, 256, {}, false},
        {"two colours", 33, 7, 2, {}, true},
        {"interlaced", 37, 29, 16, {true, false, false}, false},
        {"extension blocks", 20, 10, 8, {false, true, false}, true},
        {"local colour table", 21, 11, 32, {false, false, true}, true},
        {"all at once", 64, 45, 64, {true, true, true}, false},
    };
    for (const TCase &c : cases) {
        TBytes indices = c.noise ? Noise(c.w * c.h, c.colours, 3) : Blotches(c.w, c.h, c.colours);
        TBytes file = GiflibEncode(c.w, c.h, indices, c.colours, c.options);
        TBytes reference = GiflibDecode(file);
        // Checks the test's own file first, so a mismatch further down points to the loader.
        ASSERT_EQ(reference, indices) << c.what;
        TImage *image = LoadMemory("case.gif", file, 8);
        ASSERT_NE(image, nullptr) << c.what;
        EXPECT_EQ(image->width, static_cast<std::uint32_t>(c.w));
        EXPECT_EQ(TBytes(image->bits, image->bits + c.w * c.h), reference) << c.what;
        // The last entry shows that the whole table was read. With 256 colours, 255 * 37 wraps to
        // 219, which gives 54. In the local table cases there is no global table to take it from.
        EXPECT_EQ(image->palette[3 * (c.colours - 1)], ((c.colours - 1) * 37 & 255) >> 2) << c.what;
        IMAGE_Free(image);
    }
}

TEST(GifLoader, FullTableWithoutClear)
{
    TBytes indices = Noise(200 * 150, 256, 11);
    // Strings can take the codes 258 to 4095, so 3838 entries fill the table, and 30000 noisy
    // pixels run far past that. From then on the decoder must add nothing and keep reading 12
    // bits.
    TBytes file = HandMade(200, 150, LzwData(indices, 8, false), 7);
    ASSERT_EQ(GiflibDecode(file), indices);
    TImage *image = LoadMemory("full.gif", file, 8);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(TBytes(image->bits, image->bits + indices.size()), indices);
    IMAGE_Free(image);
}

TEST(GifLoader, CornersOfTheCodeStream)
{
    // Clear, 1, then 6 = the next free code: the string 1 followed by its own first character.
    TImage *image = LoadMemory("kwk.gif", HandMade(3, 1, ThreeBitCodes({4, 1, 6, 5})), 8);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(TBytes(image->bits, image->bits + 3), TBytes({1, 1, 1}));
    IMAGE_Free(image);
    // Clear then end at once: the pixels so far stay, the rest is 0.
    image = LoadMemory("end.gif", HandMade(4, 1, ThreeBitCodes({4, 2, 3, 4, 5})), 8);
    ASSERT_NE(image, nullptr);
    // An early end code is accepted with the missing pixels at 0. Data that simply stops without
    // one is refused, as a case in the next test shows.
    EXPECT_EQ(TBytes(image->bits, image->bits + 4), TBytes({2, 3, 0, 0}));
    IMAGE_Free(image);
}

TEST(GifLoader, RefusesDamagedFiles)
{
    TBytes good = GiflibEncode(16, 16, Noise(256, 4, 1), 4, {});
    // Dropping 30 bytes takes away the trailer and the tail of the code data, leaving header and
    // tables whole.
    TBytes cut(good.begin(), good.begin() + good.size() - 30);
    TBytes size1 = HandMade(3, 1, ThreeBitCodes({4, 1, 6, 5}));
    // Copied while size1 is still valid, so that each of the two files differs from a good one
    // only in its minimum code size byte.
    TBytes size10 = size1;
    size1[13 + 12 + 10] = 1;
    size10[13 + 12 + 10] = 10;
    TBytes noImage = Text("GIF89a");
    // A 1 x 1 screen without a colour table, followed directly by the trailer.
    noImage.insert(noImage.end(), {1, 0, 1, 0, 0, 0, 0, 0x3B});
    struct TCase {
        const char *what;
        TBytes file;
        const char *line;
    };
    // After clear and 1 the next free code is 6, so 7 is refused, and right after a clear only 0
    // to 3 are valid, so 6 is too. The 20-byte header stops 7 bytes into the colour table. In the
    // unended stream 0x0C is 4 + (1 << 3), clear and 1, which fills one pixel of 8.
    const TCase cases[] = {
        {"code beyond next free", HandMade(3, 1, ThreeBitCodes({4, 1, 7, 5})), "Code outside the table in GIF loading of bad.gif"},
        {"first code not a root", HandMade(3, 1, ThreeBitCodes({4, 6, 5})), "Code outside the table"},
        {"truncated data", cut, "Truncated GIF file bad.gif"},
        {"truncated header", TBytes(good.begin(), good.begin() + 20), "Truncated GIF file bad.gif"},
        {"no end before the picture is full", HandMade(8, 1, {2, 1, 0x0C, 0}), "Truncated GIF file"},
        {"minimum code size 1", size1, "Not a GIF file bad.gif"},
        {"minimum code size 10", size10, "Not a GIF file bad.gif"},
        {"not a GIF", Text("PNG and some more bytes"), "Not a GIF file bad.gif"},
        {"no image", noImage, "No image in GIF file bad.gif"},
        {"huge", HandMade(65535, 65535, ThreeBitCodes({4, 1, 5})), "Bad picture size in GIF loading of bad.gif"},
        {"zero width", HandMade(0, 5, ThreeBitCodes({4, 1, 5})), "Bad picture size"},
    };
    for (const TCase &c : cases) {
        std::string log;
        EXPECT_EQ(LoadMemory("bad.gif", c.file, 8, &log), nullptr) << c.what;
        EXPECT_NE(log.find(std::string("ERROR - ") + c.line), std::string::npos) << c.what << "\n" << log;
    }
}
