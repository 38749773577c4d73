// The scan converter's row and column rules, the flat and depth spans, the Gouraud and texture
// spans, and the wide paths against the plain ones.
#include "raster/raster.h"
#include "raster/tri.h"

#include "raster/zview.h"
#include "base/global.h"
#include "video/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int W = 32, H = 16;
// The top byte is zero, which the Gouraud test relies on: it requires a zero top byte over the
// whole image, untouched pixels included.
constexpr std::uint32_t Background = 0x00123456;

struct TRow {
    std::int32_t y, left, count;
};
// Global because a TRasterFn takes no argument, so the span callback has nowhere else to put its
// records; SetUp empties it before each test of the fixture.
std::vector<TRow> rows;

// Stands in for a drawing span: it copies the row and extent the scan converter has just put into
// RASTER_Span and writes no pixel, so a test can check the geometry by itself.
void RecordSpan()
{
    rows.push_back({RASTER_Span.y, RASTER_Span.left, RASTER_Span.count});
}

// The fixture gives each test a fresh frame and Z view, and makes them current. The scan converter
// works through globals, so a test sets the ones its path reads before it draws.
class Scan : public ::testing::Test {
protected:
    // One spare row and column around the view to catch writes outside it.
    std::vector<std::uint32_t> memory = std::vector<std::uint32_t>((H + 2) * (W + 2), Background);
    std::vector<float> depth = std::vector<float>(W * H, 0.0f);
    TView *view = nullptr;
    TZView *zview = nullptr;

    void SetUp() override
    {
        // The pitch is W + 2 = 34 and the view starts one row and one column in, at index 35. A
        // write one step over an edge therefore lands in the border, where the tests can see it.
        view = VIEW_Create(W, H, W / 2, H / 2, W + 2, memory.data() + (W + 2) + 1);
        ASSERT_NE(view, nullptr);
        VIEW_Set(view);
        zview = ZVIEW_Create(W, H, W, depth.data());
        ASSERT_NE(zview, nullptr);
        ZVIEW_Set(zview);
        rows.clear();
        // Start on the plain paths; the Gouraud test switches the wide ones on for itself.
        GBL_UseMMX = 0;
    }
    void TearDown() override
    {
        VIEW_Free(view);
        ZVIEW_Free(zview);
    }
    // View coordinates to the bordered memory: (0, 0) is index 35, and -1, W or H reach the
    // border.
    std::uint32_t Pixel(int x, int y) const { return memory[(y + 1) * (W + 2) + x + 1]; }
    // Counts over the border too, so a result of 0 also means that nothing was written around the
    // view.
    int Changed() const
    {
        int n = 0;
        for (std::uint32_t p : memory)
            n += p != Background;
        return n;
    }
    // Runs the scan converter on three corners of three floats each, with no gradient or edge
    // function and no depth, so only the edges and the given span are at work. The corners are
    // passed as pointers into the caller's array, which has to live through the call. A span that
    // uses a colour needs RASTER_Colour set beforehand.
    void Scan3(const float *corners, TRasterFn span)
    {
        RASTER_Corner[0] = corners;
        RASTER_Corner[1] = corners + 3;
        RASTER_Corner[2] = corners + 6;
        RASTER_GradientFn = nullptr;
        RASTER_EdgeFn = nullptr;
        RASTER_SpanFn = span;
        RASTER_UseDepth = false;
        RASTER_Triangle();
    }
};

}  // namespace

TEST_F(Scan, TriangleFromTenPointFiveDrawsRowsOneToTen)
{
    // Rows go from ceil(0.2) = 1 up to but not including ceil(10.7) = 11, which makes ten.
    const float c[9] = {10.5f, 0.2f, 0, 20.5f, 10.7f, 0, 0.5f, 10.7f, 0};
    Scan3(c, RecordSpan);
    ASSERT_EQ(rows.size(), 10u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].y, static_cast<int>(i) + 1);
    // Row 1: xA = 9.738, xB = 11.262; row 10: xA = 1.167, xB = 19.833.
    EXPECT_EQ(rows.front().left, 10);
    // The right end is exclusive: 9.738 rounds to 10 and 11.262 to 11, so one pixel is left. On
    // row 10 the ends round to 1 and 20, which gives 19.
    EXPECT_EQ(rows.front().count, 1);
    EXPECT_EQ(rows.back().left, 1);
    EXPECT_EQ(rows.back().count, 19);
}

TEST_F(Scan, RowsRunFromCeilTopToCeilBottomExclusive)
{
    // Whole-number corners show which end is kept: row 5 is drawn and row 9 is not, so a triangle
    // that starts at y = 9 below this one would not share a row with it.
    const float c[9] = {5, 5, 0, 9, 9, 0, 1, 9, 0};
    Scan3(c, RecordSpan);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.front().y, 5);
    EXPECT_EQ(rows.back().y, 8);
}

TEST_F(Scan, SpanEndsRoundHalfToEven)
{
    EXPECT_EQ(RASTER_Round(2.5f), 2);
    EXPECT_EQ(RASTER_Round(3.5f), 4);
    EXPECT_EQ(RASTER_Round(-0.5f), 0);
    struct TCase {
        float c[9];
        int drawn, notDrawn;  // columns on rows 1..7
    };
    // A vertical left edge at 2.5 starts at column 2; a vertical right edge at 3.5 ends after 3.
    constexpr TCase cases[] = {
        {{2.5f, 0, 0, 12.5f, 8, 0, 2.5f, 8, 0}, 2, 1},
        {{3.5f, 0, 0, 3.5f, 8, 0, -4.5f, 8, 0}, 3, 4},
    };
    for (const TCase &t : cases) {
        std::fill(memory.begin(), memory.end(), Background);
        RASTER_Colour = 0xFFFFFF;
        Scan3(t.c, SPAN_Fill);
        // Row 0 is left out because both edges meet at the apex there and the span is empty.
        for (int y = 1; y < 8; ++y) {
            EXPECT_EQ(Pixel(t.drawn, y), 0xFFFFFFu) << "row " << y;
            EXPECT_EQ(Pixel(t.notDrawn, y), Background) << "row " << y;
        }
    }
}

TEST_F(Scan, FlatTopTriangleStartsWithTheReplacedEdge)
{
    // Both slanted edges cross each row at a half, so each span end depends on rounding to even.
    // Row 2 runs from 0.5 to 8.5, which gives 0 and 8; row 3 from 1.5 to 7.5, which gives 2 and 8,
    // hence 6 pixels.
    const float c[9] = {0.5f, 2, 0, 8.5f, 2, 0, 4.5f, 6, 0};
    Scan3(c, RecordSpan);
    ASSERT_EQ(rows.size(), 4u);
    const TRow expected[] = {{2, 0, 8}, {3, 2, 6}, {4, 2, 4}, {5, 4, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].y, expected[i].y);
        EXPECT_EQ(rows[i].left, expected[i].left);
        EXPECT_EQ(rows[i].count, expected[i].count);
    }
}

TEST_F(Scan, CounterClockwiseDrawsNothingButAdvancesDepthRows)
{
    // The same corners as the ten-row triangle with the lower two swapped, so the right edge lies
    // left of the left one and the spans come out empty.
    TTriDepth r = {10.5f, 0.2f, 0.5f, 0.5f, 10.7f, 0.5f, 20.5f, 10.7f, 0.5f, 0xFFFFFF};
    // Mode 3 tests and writes, so a pixel drawn here would also raise its depth from 0 to 0.5.
    RENDER_DepthMode = 3;
    TRI_DepthFlat(&r);
    EXPECT_EQ(Changed(), 0);
    for (float z : depth)
        EXPECT_EQ(z, 0.0f);
    // Rows 1..10 each advanced the depth row pointer by one row.
    EXPECT_EQ(RASTER_Span.depthRow, depth.data() + 11 * W);
}

TEST_F(Scan, CornersOutsideTheViewAreCutToIt)
{
    struct TCase {
        float c[9];
    };
    constexpr TCase cases[] = {
        {{-40, -30, 1, 80, 5, 1, -20, 60, 1}},          // covers the whole view
        {{16, -1e9f, 1, 1e9f, 1e9f, 1, -1e9f, 1e9f, 1}},// huge
        {{-5, 3, 1, 40, 3.5f, 1, 10, 30, 1}},
    };
    for (const TCase &t : cases) {
        std::fill(memory.begin(), memory.end(), Background);
        std::fill(depth.begin(), depth.end(), 0.0f);
        // The depth and the plain triangle go into the same image in the same colour, so the
        // border checks below cover both calls at once.
        TTriDepth r = {t.c[0], t.c[1], t.c[2], t.c[3], t.c[4], t.c[5], t.c[6], t.c[7], t.c[8], 0xFF00FF};
        RENDER_DepthMode = 3;
        TRI_DepthFlat(&r);
        TTriFlat f = {t.c[0], t.c[1], t.c[3], t.c[4], t.c[6], t.c[7], 0xFF00FF};
        TRI_Flat(&f);
        // First the spare rows above and below, corners included, then the spare columns at the
        // sides.
        for (int x = -1; x <= W; ++x) {
            EXPECT_EQ(memory[x + 1], Background);
            EXPECT_EQ(memory[(H + 1) * (W + 2) + x + 1], Background);
        }
        for (int y = 0; y < H + 2; ++y) {
            EXPECT_EQ(memory[y * (W + 2)], Background);
            EXPECT_EQ(memory[y * (W + 2) + W + 1], Background);
        }
        // Without this the border checks would also pass if nothing were drawn.
        EXPECT_GT(Changed(), 0);
    }
}

TEST(FlatSpans, AverageAndAlphaValues)
{
    // The span functions are driven directly through RASTER_Span, with no triangle or view behind
    // them.
    std::uint32_t pixels[3] = {0xFF0001, 0xFF0001, 0xFF0001};
    RASTER_Span.pixels = pixels;
    RASTER_Span.count = 3;
    RASTER_Colour = 0x010003;
    SPAN_Average();
    // The result fits a sum held at 255 and then halved for each channel: red 255 + 1 gives 127
    // rather than 128, and blue 1 + 3 gives 2.
    for (std::uint32_t p : pixels)
        EXPECT_EQ(p, 0x7F0002u);

    struct TCase {
        std::uint32_t pixel, colour, weights, expected;
    };
    // The weights are packed one per channel like a colour and count in 256ths. Even 255 therefore
    // stops short of the full colour, as the last case shows with a red of 1 instead of 0.
    constexpr TCase cases[] = {
        {0x0000FF, 0x000000, 0x000040, 0x0000C0},   // 255 + trunc(-255 * 64 / 256) = 192
        {0x000000, 0xFFFFFF, 0x404040, 0x3F3F3F},   // 0 + trunc(255 * 64 / 256) = 63
        {0x102030, 0x102030, 0xFFFFFF, 0x102030},
        {0xFFFFFF, 0x000000, 0xFF0000, 0x01FFFF},   // red weight 255 only: 255 - 254
    };
    for (const TCase &t : cases) {
        std::uint32_t p = t.pixel;
        RASTER_Span.pixels = &p;
        RASTER_Span.count = 1;
        RASTER_Colour = t.colour;
        RASTER_AlphaWeights = t.weights;
        SPAN_Alpha();
        EXPECT_EQ(p, t.expected);
    }
}

TEST(FlatSpans, WideFillMatchesPlainAndWritesExactlyN)
{
    // Negative and zero counts must write nothing, and 1 to 9 take in odd and even lengths. The
    // span starts at index 1, so even 9 pixels end at index 9 and leave guards on both sides.
    for (int n = -1; n <= 9; ++n) {
        std::uint32_t a[12], b[12];
        std::fill(a, a + 12, 7u);
        std::fill(b, b + 12, 7u);
        RASTER_Colour = 0xABCDEF;
        RASTER_Span.count = n;
        RASTER_Span.pixels = a + 1;
        SPAN_Fill();
        RASTER_Span.pixels = b + 1;
        SPAN_FillWide();
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << n;
        EXPECT_EQ(a[0], 7u);
        // The first entry behind the span; for an empty span that is the span's own first pixel.
        EXPECT_EQ(a[n > 0 ? n + 1 : 1], 7u);
    }
}

// Depth modes on a triangle of constant w = 0.5 over a Z view whose left half is farther (0.25)
// and right half nearer (0.75).
TEST_F(Scan, DepthModesTestAndWriteAsTabled)
{
    struct TCase {
        std::uint32_t mode;
        bool colourLeft, colourRight;
        float depthLeft, depthRight;
    };
    // Mode 0 draws nothing, 1 tests without writing depth, 2 writes without testing, and 3 does
    // both. A larger value is nearer: 0.5 passes over 0.25 and fails against 0.75.
    constexpr TCase cases[] = {
        {0, false, false, 0.25f, 0.75f},
        {1, true, false, 0.25f, 0.75f},
        {2, true, true, 0.5f, 0.5f},
        {3, true, false, 0.5f, 0.75f},
    };
    for (int op = 0; op < 3; ++op) {
        for (const TCase &t : cases) {
            std::fill(memory.begin(), memory.end(), Background);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    depth[y * W + x] = x < W / 2 ? 0.25f : 0.75f;
            RENDER_DepthMode = t.mode;
            const float c[9] = {-1, -1, 0.5f, 40, -1, 0.5f, -1, 40, 0.5f};  // covers (0..16, 0..16)
            TTriDepthAlpha ra = {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], 0x808080, 0xFFFFFF};
            TTriDepth rd = {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], 0xFFFFFF};
            if (op == SPAN_OpFill)
                TRI_DepthFlat(&rd);
            else if (op == SPAN_OpAverage)
                TRI_DepthAverage(&rd);
            else
                TRI_DepthAlpha(&ra);
            // The reference colour: the same operation without depth.
            std::uint32_t expected = Background;
            // The reference comes from running the plain span on one background pixel. It
            // overwrites the shared span, colour and weights, so it has to follow the triangle
            // call.
            RASTER_Span.pixels = &expected;
            RASTER_Span.count = 1;
            RASTER_Colour = op == SPAN_OpAverage ? 0xFEFEFE : 0xFFFFFF;
            RASTER_AlphaWeights = 0x808080;
            (op == SPAN_OpFill ? SPAN_Fill : op == SPAN_OpAverage ? SPAN_Average : SPAN_Alpha)();
            const int y = 3;
            EXPECT_EQ(Pixel(2, y), t.colourLeft ? expected : Background) << op << " mode " << t.mode;
            EXPECT_EQ(Pixel(W / 2 + 2, y), t.colourRight ? expected : Background) << op << " mode " << t.mode;
            EXPECT_EQ(depth[y * W + 2], t.depthLeft) << op << " mode " << t.mode;
            EXPECT_EQ(depth[y * W + W / 2 + 2], t.depthRight) << op << " mode " << t.mode;
        }
    }
}

TEST(TextureSpans, WrapMaskAndTexelIndex)
{
    RASTER_TextureMask(64, 32);
    // The mask holds the second size less one in the high byte and the first less one in the low
    // byte: 31 is 0x1F and 63 is 0x3F.
    EXPECT_EQ(RASTER_WrapMask, 0x1F3Fu);
    // Coordinates are 16.16 fixed point. u picks the row, 40 & 31 = 8, and v the column, 70 & 63 =
    // 6.
    const std::int32_t u = static_cast<std::int32_t>(40.5 * 65536), v = static_cast<std::int32_t>(70.2 * 65536);
    EXPECT_EQ(RASTER_TexelIndex(u, v), (8u << 8) | 6u);
    EXPECT_EQ(RASTER_TexelIndex(-65536, -65536), 0x1F3Fu);   // negative coordinates wrap
    // Sizes that are not powers of two use the power of two below them.
    const std::int32_t sizes[][3] = {{256, 256, 0xFFFF}, {100, 3, 0x013F}, {1, 1, 0}, {300, 2, 0x01FF}};
    for (const auto &s : sizes) {
        RASTER_TextureMask(s[0], s[1]);
        EXPECT_EQ(RASTER_WrapMask, static_cast<std::uint32_t>(s[2])) << s[0] << "x" << s[1];
    }
}

// A perspective span with constant w is linear: pixel i shows column v0 + i / 2. With N = 16 a
// span of 37 pixels is two blocks and a remainder of 5 whose step is computed for 16 pixels.
TEST(TextureSpans, PerspectiveBlocksAndRemainder)
{
    static std::uint32_t texels[256 * 256];
    for (std::uint32_t i = 0; i < 256 * 256; ++i)
        texels[i] = i;
    RASTER_Texels = texels;
    RASTER_TextureMask(256, 256);
    const TRasterFn spans[] = {SPAN_TexturePerspective, SPAN_TexturePerspectiveFast};
    // 37 mixes whole blocks with a remainder, 5 is a remainder alone, and 16 is one whole block
    // with nothing left over.
    for (std::int32_t length : {37, 5, 16}) {
        for (TRasterFn span : spans) {
            RASTER_SetSubdivision(16);
            std::uint32_t pixels[64];
            std::fill(pixels, pixels + 64, 0xDEADu);
            // The edge is set afresh for each run, so nothing a span does to it carries over to
            // the next.
            RASTER_EdgeA = {};
            RASTER_EdgeA.x = 0.0f;
            RASTER_EdgeA.w = 0.5f;
            RASTER_EdgeA.u = 3.25f * 0.5f;   // u.w
            RASTER_EdgeA.v = 10.25f * 0.5f;  // v.w
            RASTER_Grad = {};
            RASTER_Grad.dVWdx = 0.5f * 0.5f; // dv/dx = 0.5
            // The step over a whole block has to agree with the N set above: 16 * 0.25 = 4 in v.w,
            // which at w = 0.5 is 8 columns.
            RASTER_Grad.blockVW = 16 * RASTER_Grad.dVWdx;
            RASTER_Span.pixels = pixels;
            RASTER_Span.left = 0;
            RASTER_Span.count = length;
            span();
            for (int i = 0; i < length; ++i)
                EXPECT_EQ(pixels[i], (3u << 8) | static_cast<std::uint32_t>(10.25f + 0.5f * i)) << "pixel " << i;
            EXPECT_EQ(pixels[length], 0xDEADu);
        }
    }
}

TEST(TextureSpans, SubdivisionRejectsUnsupportedBlockLengths)
{
    // Each row is the requested length, then the expected shift and mask. 12 is not a power of two
    // and ends up as 16; since 64 comes just before it, this cannot be the previous setting left
    // in place.
    const std::int32_t cases[][3] = {{4, 2, 3}, {8, 3, 7}, {64, 6, 63}, {12, 4, 15}};
    for (const auto &c : cases) {
        RASTER_SetSubdivision(c[0]);
        EXPECT_EQ(RASTER_Subdivision.shift, c[1]);
        EXPECT_EQ(RASTER_Subdivision.mask, c[2]);
        EXPECT_EQ(RASTER_Subdivision.n, c[2] + 1);
        EXPECT_EQ(RASTER_WrapMask, 0xFFFFu);
    }
    // The block length is global, so 16 is put back for whatever runs next.
    RASTER_SetSubdivision(16);
}

// Gouraud triangles, plain and packed, over colours that stay inside 0..255 and ones that go
// beyond it: both paths give the same pixels and clamp.
TEST_F(Scan, GouraudWideMatchesPlainAndSaturates)
{
    struct TCase {
        float colours[9];
    };
    constexpr TCase cases[] = {
        {{255, 0, 0, 0, 255, 0, 0, 0, 255}},
        {{300, -20, 128, 256.5f, 0, 255, -40, 600, 12}},
        {{10, 20, 30, 40, 50, 60, 70, 80, 90}},
    };
    for (const TCase &t : cases) {
        std::vector<std::uint32_t> image[2];
        // The same triangle is drawn with the switch off and then on. The whole memory is kept, so
        // the comparison covers the border as well.
        for (int wide = 0; wide < 2; ++wide) {
            std::fill(memory.begin(), memory.end(), Background);
            GBL_UseMMX = static_cast<std::uint8_t>(wide);
            const float *c = t.colours;
            TTriGouraud r = {1.2f, 0.7f, 30.6f, 3.1f, 4.4f, 15.3f, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]};
            TRI_Gouraud(&r);
            image[wide] = memory;
        }
        EXPECT_EQ(image[0], image[1]);
        // A channel that was not clamped could spill into the top byte. Looking at the plain image
        // is enough, as the two were just found equal.
        for (std::uint32_t p : image[0])
            EXPECT_EQ(p >> 24, 0u);
    }
    GBL_UseMMX = 0;
    // A lane value of 256.5 and one below zero both saturate.
    RASTER_EdgeA = {};
    RASTER_EdgeA.r = 256.5f;
    RASTER_EdgeA.g = -3.0f;
    RASTER_EdgeA.b = 128.0f;
    // With zero gradients the single pixel shows the edge values themselves: 256.5 becomes 0xFF,
    // -3 becomes 0 and 128 stays 0x80.
    RASTER_Grad = {};
    for (TRasterFn span : {SPAN_Gouraud, SPAN_GouraudPacked}) {
        std::uint32_t p = 0;
        RASTER_Span.pixels = &p;
        RASTER_Span.count = 1;
        RASTER_Span.left = 0;
        // The edge is put back after each span, so that the second starts from the same values
        // even if the first moved them.
        const TEdge saved = RASTER_EdgeA;
        span();
        RASTER_EdgeA = saved;
        EXPECT_EQ(p, 0xFF0080u);
    }
}

// A perspective triangle against the exact per-pixel mapping: with blocks of 8 or 16 pixels every
// texel is within one texel of u.w / w and v.w / w at the pixel centre, for both spans.
TEST_F(Scan, PerspectiveTextureFollowsTheExactMapping)
{
    static std::uint32_t texels[256 * 256];
    for (std::uint32_t i = 0; i < 256 * 256; ++i)
        texels[i] = i;
    TTexture texture = {0, 256, 256, 0, texels};
    for (std::int32_t n : {8, 16}) {
        for (int k = 0; k < 2; ++k) {
            RASTER_SetSubdivision(n);
            // The marker for untouched pixels cannot be mistaken for a texel, since those go no
            // higher than 0xFFFF.
            std::fill(memory.begin(), memory.end(), 0xFFFFFFFFu);
            TTriPerspective r = {1.0f, 0.5f, 0.5f, 31.0f, 3.5f, 0.4f, 4.0f, 15.5f, 0.45f,
                                 2.0f, 3.0f, 40.0f, 10.0f, 20.0f, 60.0f, &texture};
            (k ? TRI_TexturePerspectiveFast : TRI_TexturePerspective)(&r);
            int drawn = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const std::uint32_t p = Pixel(x, y);
                    if (p == 0xFFFFFFFFu)
                        continue;
                    ++drawn;
                    // Barycentric weights of the pixel centre.
                    const double x0 = r.sx0, y0 = r.sy0, x1 = r.sx1, y1 = r.sy1, x2 = r.sx2, y2 = r.sy2;
                    // Twice the signed area of the triangle, here 30 * 15 - 3 * 3 = 441. Pixel
                    // centres lie at whole coordinates.
                    const double d = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
                    const double b1 = ((x - x0) * (y2 - y0) - (x2 - x0) * (y - y0)) / d;
                    const double b2 = ((x1 - x0) * (y - y0) - (x - x0) * (y1 - y0)) / d;
                    const double b0 = 1 - b1 - b2;
                    const double w = b0 * r.w0 + b1 * r.w1 + b2 * r.w2;
                    // u itself is not linear on the screen, but u.w and w are, so both are
                    // interpolated and then divided.
                    const double u = (b0 * r.u0 * r.w0 + b1 * r.u1 * r.w1 + b2 * r.u2 * r.w2) / w;
                    const double v = (b0 * r.v0 * r.w0 + b1 * r.v1 * r.w1 + b2 * r.v2 * r.w2) / w;
                    // One texel of slack is needed because the spans are exact only at block ends
                    // and go in straight steps between them.
                    EXPECT_LE(std::abs(static_cast<double>(p >> 8) - std::floor(u)), 1.0) << x << "," << y;
                    EXPECT_LE(std::abs(static_cast<double>(p & 0xFF) - std::floor(v)), 1.0) << x << "," << y;
                }
            // The triangle covers about 220 pixels, so this makes sure that the comparisons above
            // really took place.
            EXPECT_GT(drawn, 100);
        }
    }
    RASTER_SetSubdivision(16);
}
