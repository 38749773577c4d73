// Shared helpers of the content generators (see gen.h).
#include "gen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace gen {

// Each call moves the state one step with three xor-shifts, so the order of calls decides the
// whole sequence. A zero state would stay zero for good; the constructor swaps a zero start value
// for a constant, and the shifts never turn a non-zero state into zero.
std::uint32_t TRandom::Next()
{
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    // The product wraps modulo 2^64 and its upper half is returned, since the low bits of this
    // kind of generator are the weaker ones.
    return std::uint32_t((state * 0x2545F4914F6CDD1Dull) >> 32);
}

// Dividing by 2^32 keeps the result below 1: the largest draw gives 4294967295 / 4294967296.
double TRandom::Unit() { return Next() / 4294967296.0; }
double TRandom::Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
// For n of zero or less the result is 0 and no number is drawn, so the sequence does not advance.
int TRandom::Int(int n) { return n > 0 ? int(Next() % std::uint32_t(n)) : 0; }

// Ends the process without unwinding the callers' locals, so callers need no error path after it.
// A file that was being written stays on disk as far as it got.
void Fail(const std::string& message)
{
    std::fprintf(stderr, "generator: %s\n", message.c_str());
    std::exit(1);
}

void MakeDirs(const std::string& path)
{
    std::filesystem::path p(path);
    // A bare file name such as "logo.gif" has no parent, so there is nothing to create. Folders
    // that already exist are not an error.
    if (p.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
        if (ec)
            Fail("cannot create folder " + p.parent_path().string() + ": " + ec.message());
    }
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    MakeDirs(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Writing to a stream that failed to open does nothing and leaves it failed, so the one test
    // below catches a failed open as well.
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        Fail("cannot write " + path);
}

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("cannot read " + path);
    // The stream buffer iterators copy raw bytes without skipping white space; an empty file gives
    // an empty vector.
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void TRgb::Put(int x, int y, double r, double g, double b)
{
    // Pixels outside the picture are dropped, so shapes may be drawn across its edges.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    // Rounds first and clamps second, so 254.6 becomes 255, 300 becomes 255 and -3 becomes 0.
    // Narrowing to a byte without the clamp would wrap 300 to 44.
    auto c = [](double v) { return std::uint8_t(std::clamp(std::lround(v), 0l, 255l)); };
    std::uint8_t* p = At(x, y);
    p[0] = c(r); p[1] = c(g); p[2] = c(b);
}

void WriteGif(const std::string& path, const TIndexed& image)
{
    MakeDirs(path);
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        Fail("cannot create " + path + ": " + GifErrorString(error));
    GifColorType colours[256];
    for (int i = 0; i < 256; i++) {
        colours[i].Red = image.palette[i * 3];
        colours[i].Green = image.palette[i * 3 + 1];
        colours[i].Blue = image.palette[i * 3 + 2];
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    // The calls depend on each other's order: screen description with the global table, image
    // description, then the rows. The first failure leaves ok false, which skips the rest,
    // including the row loop.
    bool ok = map && EGifPutScreenDesc(gif, image.width, image.height, 8, 0, map) == GIF_OK
              && EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < image.height; y++) {
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(&image.pixels[std::size_t(y) * image.width]),
                         image.width) == GIF_OK;
    }
    // The map is freed on success and failure alike; giflib keeps its own copy for the open file.
    GifFreeMapObject(map);
    // The close comes first in the condition so that it runs even when an earlier step has failed.
    if (EGifCloseFile(gif, &error) != GIF_OK || !ok)
        Fail("cannot write " + path);
    // giflib creates its files private to the owner; data files are for everyone to read.
    std::error_code ec;
    // The error code is not looked at: a picture whose permissions cannot be changed still counts
    // as written.
    std::filesystem::permissions(path, std::filesystem::perms(0644), ec);
}

void WriteJpeg(const std::string& path, const TRgb& image, int quality, bool subsample420, int restart)
{
    MakeDirs(path);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        Fail("cannot create " + path);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error manager has to be in place before the compressor is created. libjpeg's standard
    // one prints a message and exits on a fatal error, which is why the calls below have no result
    // checks.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space set just above, and they overwrite the
    // sampling and coding fields. Settings of our own therefore have to follow this call.
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantisation table entries to 255, as baseline JPEG requires even at low
    // quality.
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = FALSE;
    cinfo.write_JFIF_header = TRUE;
    // Factor 2 for the first component against 1 for the other two halves the colour resolution
    // both ways and makes an MCU 16 x 16 pixels; with 1 throughout it is 8 x 8. This also sets the
    // unit of the restart interval: a 320 pixel wide picture has 20 MCUs per row with 420 and 40
    // with 444.
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = subsample420 ? 2 : 1;
    for (int c = 1; c < 3; c++)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    cinfo.restart_interval = unsigned(restart);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the next
    // source row.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&image.pixels[std::size_t(cinfo.next_scanline) * image.width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (std::fclose(f) != 0)
        Fail("cannot write " + path);
}

// Common part of the three PNG writers. Rows are 8 bits per channel, top row first and rowBytes
// apart; a non-null palette must hold 256 RGB triples.
static void WritePngRows(const std::string& path, int width, int height, int colourType,
                         const std::uint8_t* palette, const std::uint8_t* rows, int rowBytes)
{
    MakeDirs(path);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        Fail("cannot create " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, so it must be set before the calls
    // below. Fail does not return, so writing never resumes after such a jump.
    if (setjmp(png_jmpbuf(png)))
        Fail("cannot write " + path);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info, which writes the chunks that precede the
    // pixels.
    if (palette) {
        png_color colours[256];
        for (int i = 0; i < 256; i++)
            colours[i] = {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
        png_set_PLTE(png, info, colours, 256);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, rows + std::size_t(y) * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

void WritePng(const std::string& path, const TRgb& image)
{
    WritePngRows(path, image.width, image.height, PNG_COLOR_TYPE_RGB, nullptr, image.pixels.data(),
                 image.width * 3);
}

void WritePngRgba(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba)
{
    // The row writer trusts its dimensions, so a short vector would be read past its end. A 320 x
    // 240 picture needs exactly 307200 bytes.
    if (rgba.size() != std::size_t(width) * height * 4)
        Fail("RGBA picture of the wrong size for " + path);
    WritePngRows(path, width, height, PNG_COLOR_TYPE_RGBA, nullptr, rgba.data(), width * 4);
}

void WritePngIndexed(const std::string& path, const TIndexed& image)
{
    WritePngRows(path, image.width, image.height, PNG_COLOR_TYPE_PALETTE, image.palette,
                 image.pixels.data(), image.width);
}

// BMP numbers are stored low byte first: 0x1234 goes out as 34 12. Put32 builds on this by sending
// the low half first.
static void Put16(std::vector<std::uint8_t>& v, unsigned x) { v.push_back(x & 255); v.push_back((x >> 8) & 255); }
static void Put32(std::vector<std::uint8_t>& v, unsigned x) { Put16(v, x & 0xFFFF); Put16(v, x >> 16); }

static std::vector<std::uint8_t> BmpHeader(int width, int height, int bpp, int paletteEntries, int rowBytes)
{
    std::vector<std::uint8_t> v;
    // Pixels start after the 14-byte file header, the 40-byte info header and 4 bytes per palette
    // entry: 54 without a palette, 118 with 16 entries. The caller must append exactly that
    // palette and height rows of rowBytes each, or the sizes written here are wrong.
    unsigned offset = 14 + 40 + unsigned(paletteEntries) * 4;
    unsigned size = offset + unsigned(rowBytes) * unsigned(height);
    v.push_back('B'); v.push_back('M');
    Put32(v, size); Put32(v, 0); Put32(v, offset);
    // A positive height declares the rows bottom first, which is why both writers loop from the
    // last row up.
    Put32(v, 40); Put32(v, unsigned(width)); Put32(v, unsigned(height));
    Put16(v, 1); Put16(v, unsigned(bpp)); Put32(v, 0); Put32(v, unsigned(rowBytes) * unsigned(height));
    Put32(v, 2835); Put32(v, 2835); Put32(v, unsigned(paletteEntries)); Put32(v, 0);
    return v;
}

void WriteBmp24(const std::string& path, const TRgb& image)
{
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to 16.
    int rowBytes = (image.width * 3 + 3) & ~3;
    std::vector<std::uint8_t> v = BmpHeader(image.width, image.height, 24, 0, rowBytes);
    for (int y = image.height - 1; y >= 0; y--) {
        const std::uint8_t* p = &image.pixels[std::size_t(y) * image.width * 3];
        for (int x = 0; x < image.width; x++) {
            v.push_back(p[x * 3 + 2]); v.push_back(p[x * 3 + 1]); v.push_back(p[x * 3]);
        }
        for (int pad = image.width * 3; pad < rowBytes; pad++)
            v.push_back(0);
    }
    WriteFile(path, v);
}

void WriteBmp4(const std::string& path, const TIndexed& image)
{
    // Two pixels share a byte, an odd last pixel takes one of its own, and the row is padded to 4
    // bytes: a width of 5 needs 3 bytes and gets 4.
    int rowBytes = ((image.width + 1) / 2 + 3) & ~3;
    std::vector<std::uint8_t> v = BmpHeader(image.width, image.height, 4, 16, rowBytes);
    for (int i = 0; i < 16; i++) {
        v.push_back(image.palette[i * 3 + 2]); v.push_back(image.palette[i * 3 + 1]);
        v.push_back(image.palette[i * 3]); v.push_back(0);
    }
    for (int y = image.height - 1; y >= 0; y--) {
        std::vector<std::uint8_t> row(std::size_t(rowBytes), 0);
        for (int x = 0; x < image.width; x++) {
            // Just the low four bits are kept, so index 17 would be stored as 1; the picture
            // should already use indices 0 to 15.
            std::uint8_t i = image.pixels[std::size_t(y) * image.width + x] & 15;
            // The left pixel of a pair goes into the high half of the byte: indices 3 and 10 give
            // 0x3A.
            row[std::size_t(x / 2)] |= (x & 1) ? i : std::uint8_t(i << 4);
        }
        v.insert(v.end(), row.begin(), row.end());
    }
    WriteFile(path, v);
}

TIndexed Quantise(const TRgb& image, bool dither)
{
    // Median cut over the distinct colours, weighted by how often they occur.
    struct TColour { std::uint8_t c[3]; std::uint32_t count; };
    std::vector<std::uint32_t> histogram(1u << 18, 0);   // 6 bits per channel, as the GIF reader keeps them
    std::size_t n = std::size_t(image.width) * image.height;
    for (std::size_t i = 0; i < n; i++) {
        const std::uint8_t* p = &image.pixels[i * 3];
        // Red is in the top six bits of the key, then green, then blue. The colour (255, 128, 4)
        // reduces to (63, 32, 1) and counts in slot 260097.
        histogram[(unsigned(p[0] >> 2) << 12) | (unsigned(p[1] >> 2) << 6) | unsigned(p[2] >> 2)]++;
    }
    std::vector<TColour> colours;
    for (std::uint32_t k = 0; k < histogram.size(); k++) {
        if (histogram[k])
            colours.push_back({{std::uint8_t(k >> 12), std::uint8_t((k >> 6) & 63), std::uint8_t(k & 63)}, histogram[k]});
    }
    struct TBox { std::size_t begin, end; };
    // A box is a half-open range of the colours vector, and together the boxes cover it without
    // overlap. Splitting sorts within the box's own range, so the other boxes stay valid.
    std::vector<TBox> boxes{{0, colours.size()}};
    // Returns the widest channel span of a box and sets axis to that channel; on a tie the earlier
    // channel wins.
    auto extent = [&](const TBox& b, int& axis) {
        int best = -1;
        for (int a = 0; a < 3; a++) {
            int lo = 63, hi = 0;
            for (std::size_t i = b.begin; i < b.end; i++) {
                lo = std::min<int>(lo, colours[i].c[a]);
                hi = std::max<int>(hi, colours[i].c[a]);
            }
            if (hi - lo > best) { best = hi - lo; axis = a; }
        }
        return best;
    };
    // Splits the box with the widest span until there are 256 boxes or each holds a single colour.
    // The colours are distinct, so a box with two or more has a span of at least 1 and can be
    // picked.
    while (boxes.size() < 256) {
        int pick = -1, axis = 0, bestRange = 0;
        for (std::size_t b = 0; b < boxes.size(); b++) {
            int a = 0;
            int r = boxes[b].end - boxes[b].begin > 1 ? extent(boxes[b], a) : 0;
            if (r > bestRange) { bestRange = r; pick = int(b); axis = a; }
        }
        if (pick < 0)
            break;
        TBox b = boxes[std::size_t(pick)];
        // A stable sort keeps equal values in their previous order, so the palette does not depend
        // on the library's sort.
        std::stable_sort(colours.begin() + std::ptrdiff_t(b.begin), colours.begin() + std::ptrdiff_t(b.end),
                         [axis](const TColour& x, const TColour& y) { return x.c[axis] < y.c[axis]; });
        std::uint64_t total = 0, half = 0;
        for (std::size_t i = b.begin; i < b.end; i++) total += colours[i].count;
        std::size_t cut = b.begin + 1;
        // Cuts where the running count reaches half the pixels. Counts 5, 1, 2 cut after the first
        // colour, as 5 * 2 >= 8. Stopping before the last colour leaves both parts non-empty:
        // counts 1, 1, 6 cut after the second.
        for (std::size_t i = b.begin; i < b.end - 1; i++) {
            half += colours[i].count;
            cut = i + 1;
            if (half * 2 >= total) break;
        }
        boxes[std::size_t(pick)] = {b.begin, cut};
        boxes.push_back({cut, b.end});
    }
    TIndexed out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(n);
    std::vector<std::array<int, 3>> pal;
    for (std::size_t b = 0; b < boxes.size(); b++) {
        double s[3] = {0, 0, 0}, w = 0;
        for (std::size_t i = boxes[b].begin; i < boxes[b].end; i++) {
            for (int a = 0; a < 3; a++) s[a] += colours[i].c[a] * double(colours[i].count);
            w += colours[i].count;
        }
        std::array<int, 3> c{};
        for (int a = 0; a < 3; a++) {
            // The box's mean is weighted by pixel count. The lower bound of 1 avoids dividing by
            // zero for the one empty box of a picture without pixels.
            int v6 = int(std::lround(s[a] / std::max(w, 1.0)));
            // Widens 6 bits to 8 by repeating the top bits, so 63 becomes 255 rather than 252, and
            // 32 becomes 130.
            c[a] = (v6 << 2) | (v6 >> 4);
            out.palette[b * 3 + a] = std::uint8_t(c[a]);
        }
        pal.push_back(c);
    }
    // Holds the carried error of two rows, with a spare cell at each end. Pixel x uses cell x + 1,
    // so error pushed past either edge lands in a spare cell and needs no test.
    std::vector<float> err(std::size_t(image.width + 2) * 2 * 3, 0.0f);
    for (int y = 0; y < image.height; y++) {
        // The two rows swap roles by the parity of y. The one for the next row still holds used
        // errors and must be cleared before this row adds to it.
        float* cur = &err[std::size_t(y & 1) * (image.width + 2) * 3];
        float* nxt = &err[std::size_t((y + 1) & 1) * (image.width + 2) * 3];
        std::fill(nxt, nxt + (image.width + 2) * 3, 0.0f);
        for (int x = 0; x < image.width; x++) {
            const std::uint8_t* p = &image.pixels[(std::size_t(y) * image.width + x) * 3];
            float want[3];
            for (int a = 0; a < 3; a++)
                want[a] = std::clamp(p[a] + (dither ? cur[(x + 1) * 3 + a] : 0.0f), 0.0f, 255.0f);
            int best = 0;
            long bestD = -1;
            for (std::size_t k = 0; k < pal.size(); k++) {
                long d = 0;
                for (int a = 0; a < 3; a++) { long e = long(want[a]) - pal[k][a]; d += e * e; }
                // The smallest squared RGB distance wins, and a tie keeps the lower index.
                if (bestD < 0 || d < bestD) { bestD = d; best = int(k); }
            }
            out.pixels[std::size_t(y) * image.width + x] = std::uint8_t(best);
            if (dither) {
                for (int a = 0; a < 3; a++) {
                    // The error is taken from the wanted colour, not the source pixel, so what was
                    // carried in is passed on. An error of 16 gives 7 to the right neighbour, then
                    // 3, 5 and 1 to the pixels below left, below and below right.
                    float e = want[a] - float(pal[std::size_t(best)][a]);
                    cur[(x + 2) * 3 + a] += e * 7 / 16;
                    nxt[x * 3 + a] += e * 3 / 16;
                    nxt[(x + 1) * 3 + a] += e * 5 / 16;
                    nxt[(x + 2) * 3 + a] += e * 1 / 16;
                }
            }
        }
    }
    return out;
}

// Stores the values unclamped, as do Blend and Add; layers may leave 0..255 until ToRgb rounds and
// clamps them.
void TCanvas::Set(int x, int y, double r, double g, double b)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    float* p = At(x, y);
    p[0] = float(r); p[1] = float(g); p[2] = float(b);
}

void TCanvas::Blend(int x, int y, double r, double g, double b, double alpha)
{
    if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0)
        return;
    // An alpha above 1 would overshoot the target colour. At 0.25 a channel moves from 100 towards
    // 200 as far as 125.
    alpha = std::min(alpha, 1.0);
    float* p = At(x, y);
    p[0] = float(p[0] + (r - p[0]) * alpha);
    p[1] = float(p[1] + (g - p[1]) * alpha);
    p[2] = float(p[2] + (b - p[2]) * alpha);
}

void TCanvas::Add(int x, int y, double r, double g, double b)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    float* p = At(x, y);
    p[0] = float(p[0] + r); p[1] = float(p[1] + g); p[2] = float(p[2] + b);
}

TRgb TCanvas::ToRgb() const
{
    TRgb out(width, height);
    for (std::size_t i = 0; i < c.size(); i++)
        out.pixels[i] = std::uint8_t(std::clamp(std::lround(c[i]), 0l, 255l));
    return out;
}

TTypeface::TTypeface(const std::string& path)
{
    FT_Library lib = nullptr;
    FT_Face f = nullptr;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, path.c_str(), 0, &f) != 0)
        Fail("cannot open typeface " + path);
    library = lib;
    face = f;
}

TTypeface::~TTypeface()
{
    // The face goes first: closing the library also frees the faces still open in it, and the face
    // handle would then be dangling.
    FT_Done_Face(static_cast<FT_Face>(face));
    FT_Done_FreeType(static_cast<FT_Library>(library));
}

// Draws the text, or just measures it when mask is null. Both uses take the same path, so a width
// from Width matches what Text will draw with the same arguments.
static double TextRun(FT_Face face, TMask* mask, double x, double y, double size, const std::string& text,
                      double spacing, double squeeze)
{
    // FreeType takes sizes in 1/64 point; at 72 dpi a point equals a pixel, so size is in pixels.
    FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(size * 64)), 72, 72);
    double pen = x;
    // Reading the bytes as unsigned matters for accented letters: a signed char above 127 would
    // turn into a wrong character code. Latin-1 values equal their Unicode codes.
    for (unsigned char ch : text) {
        FT_Matrix m{FT_Fixed(std::lround(squeeze * 65536.0)), 0, 0, 0x10000};
        double whole = std::floor(pen);
        // The pen's fraction is rendered into the glyph and its whole part places the bitmap: at
        // 10.25 the outline shifts by 16/64 and the bitmap is placed from column 10. floor keeps
        // the fraction positive left of zero too.
        FT_Vector shift{FT_Pos(std::lround((pen - whole) * 64)), 0};
        FT_Set_Transform(face, &m, &shift);
        if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
            Fail("FreeType cannot render a character");
        FT_GlyphSlot g = face->glyph;
        if (mask) {
            int ox = int(whole) + g->bitmap_left, oy = int(std::lround(y)) - g->bitmap_top;
            for (unsigned r = 0; r < g->bitmap.rows; r++)
                for (unsigned c = 0; c < g->bitmap.width; c++) {
                    int px = ox + int(c), py = oy + int(r);
                    if (px < 0 || py < 0 || px >= mask->width || py >= mask->height)
                        continue;
                    float v = g->bitmap.buffer[std::ptrdiff_t(r) * g->bitmap.pitch + c] / 255.0f;
                    float& d = mask->Ref(px, py);
                    // Taking the larger coverage keeps the mask within 0..1 where neighbouring
                    // glyphs overlap.
                    d = std::max(d, v);
                }
        }
        // The advance comes back in 1/64 pixel with squeeze already applied by the transform;
        // spacing is added at full width.
        pen += g->advance.x / 64.0 + spacing;
    }
    // The gap after the last character is taken off again, so three letters count two gaps and
    // centred text is not pushed to the left.
    return pen - x - (text.empty() ? 0 : spacing);
}

double TTypeface::Text(TMask& mask, double x, double y, double size, const std::string& text, double spacing,
                       double squeeze)
{
    return TextRun(static_cast<FT_Face>(face), &mask, x, y, size, text, spacing, squeeze);
}

double TTypeface::Width(double size, const std::string& text, double spacing, double squeeze)
{
    return TextRun(static_cast<FT_Face>(face), nullptr, 0, 0, size, text, spacing, squeeze);
}

} // namespace gen
