// VIEW_Flip: the four conversions of known pixels, the 15/16 rule on the red mask, the centring of a
// fixed frame and its clipping against a smaller surface.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/config.h"
#include "base/global.h"
#include "video/present.h"
#include "video/video.h"
#include "video/view.h"

namespace {

// A back surface with guard bytes after it, so writes past its end show.
struct TTestSurface {
    // Holds the rows followed by the guard, all 0xAA at the start, so a byte that still reads 0xAA
    // counts as untouched.
    std::vector<std::uint8_t> memory;
    // Points into memory, so the vector must not be resized, nor the struct copied, while the
    // surface is in use.
    TVideoSurface surface{};
    static constexpr std::size_t guard = 64;
    TTestSurface(std::uint32_t w, std::uint32_t h, std::uint32_t bitCount, std::uint32_t redMask, std::int32_t pitch)
    {
        memory.assign(std::size_t(pitch) * h + guard, 0xAA);
        surface = TVideoSurface{memory.data(), pitch, w, h, bitCount, redMask};
        // Constructing a surface makes it the target of the next VIEW_Flip; with two alive, the
        // last one built is current.
        VIDEO_BackBuffer = &surface;
    }
    // Clears the global so that it does not point at a destroyed surface, whichever surface was
    // current.
    ~TTestSurface() { VIDEO_BackBuffer = nullptr; }
    bool guardIntact() const
    {
        for (std::size_t i = memory.size() - guard; i < memory.size(); ++i)
            if (memory[i] != 0xAA)
                return false;
        return true;
    }
};

class ViewFlip : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The whole configuration is kept and put back in TearDown, so tests may change its fields
        // freely. With both flags at 0 a test starts without a fixed frame.
        saved = GBL_Config;
        GBL_Config.FixedScreen = 0;
        GBL_Config.FixedScaled = 0;
    }
    void TearDown() override
    {
        GBL_Config = saved;
        // Tests that only ask for offsets make no view.
        if (view)
            VIEW_Free(view);
    }
    // A view whose pixels are given by f(x, y), made current.
    template <class F> void makeView(std::int32_t w, std::int32_t h, F f)
    {
        // Rows are w pixels apart, which is why the fill below indexes bits by y * w + x.
        view = VIEW_Create(w, h, w / 2, h / 2, w, nullptr);
        ASSERT_NE(view, nullptr);
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                view->bits[y * w + x] = f(x, y);
        VIEW_Set(view);
    }
    TConfig saved;
    TView *view = nullptr;
};

struct TPixelCase {
    std::uint32_t pixel;
    std::uint16_t rgb555, rgb565;
};
// Components lose their low bits. For 0xFF8007, 555 gives 31 << 10 | 16 << 5 | 0 = 0x7E00, while
// 565 keeps six green bits: 31 << 11 | 32 << 5 | 0 = 0xFC00.
constexpr TPixelCase pixelCases[] = {
    {0xFF8007, 0x7E00, 0xFC00},  // red 255, green 128, blue 7
    {0x000000, 0x0000, 0x0000},
    {0xFFFFFF, 0x7FFF, 0xFFFF},
    {0x070307, 0x0000, 0x0000},  // below one step of every component: truncated to 0
    {0x0808F8, 0x043F, 0x085F},
    {0xAB123456, 0x08CA, 0x11AA}, // the fourth byte is ignored
};

TEST_F(ViewFlip, KnownPixelsAtEachDepth)
{
    constexpr int n = int(std::size(pixelCases));
    makeView(n, 1, [](int x, int) { return pixelCases[x].pixel; });
    struct TDepth {
        std::uint32_t bitCount, redMask, depth;
    };
    // The two 16-bit entries differ only in the red mask, which alone decides between depth 15 and
    // 16.
    constexpr TDepth depths[] = {{16, 0x7C00, 15}, {16, 0xF800, 16}, {24, 0xFF0000, 24}, {32, 0xFF0000, 32}};
    for (const TDepth &d : depths) {
        // The pitch is four bytes per pixel at every depth, so narrower formats leave a tail in
        // the row that must stay 0xAA.
        TTestSurface s(n, 1, d.bitCount, d.redMask, n * 4);
        EXPECT_EQ(VIDEO_SurfaceDepth(s.surface), d.depth);
        VIEW_Flip();
        for (int i = 0; i < n; ++i) {
            const std::uint8_t *p = s.memory.data();
            const TPixelCase &c = pixelCases[i];
            if (d.depth == 15 || d.depth == 16) {
                std::uint16_t v;
                std::memcpy(&v, p + i * 2, 2);
                EXPECT_EQ(v, d.depth == 15 ? c.rgb555 : c.rgb565) << std::hex << c.pixel << " depth " << std::dec << d.depth;
            } else if (d.depth == 24) {
                // The bytes lie blue, green, red in memory, the lowest byte of the pixel first.
                EXPECT_EQ(p[i * 3 + 0], std::uint8_t(c.pixel)) << i;
                EXPECT_EQ(p[i * 3 + 1], std::uint8_t(c.pixel >> 8)) << i;
                EXPECT_EQ(p[i * 3 + 2], std::uint8_t(c.pixel >> 16)) << i;
            } else {
                std::uint32_t v;
                std::memcpy(&v, p + i * 4, 4);
                // At 32 bits the pixel is compared whole, so the fourth byte of 0xAB123456 has to
                // arrive too.
                EXPECT_EQ(v, c.pixel) << i;
            }
        }
        // Nothing beyond the converted row (its bytes per pixel) was written.
        const std::size_t written = std::size_t(n) * ((d.depth + 1) / 8);
        // Adding 1 before dividing makes depth 15 count as two bytes: 16 / 8 = 2, and 17 / 8, 25 /
        // 8 and 33 / 8 round down to 2, 3 and 4. At depth 32 the row is full and the loop has
        // nothing to check.
        for (std::size_t b = written; b < std::size_t(n) * 4; ++b)
            EXPECT_EQ(s.memory[b], 0xAA) << "depth " << d.depth << " byte " << b;
    }
}

TEST_F(ViewFlip, EightBitSurfaceIsLeftUnchanged)
{
    // White pixels differ from the 0xAA fill in every byte, so any copying would show.
    makeView(4, 2, [](int, int) { return 0xFFFFFFu; });
    TTestSurface s(4, 2, 8, 0, 4);
    VIEW_Flip();
    for (std::size_t i = 0; i < s.memory.size(); ++i)
        ASSERT_EQ(s.memory[i], 0xAA);
}

// A fixed frame centred on a larger surface, and clipped on a smaller one; pixel values encode their
// view position so every destination pixel can be traced back.
TEST_F(ViewFlip, FixedFrameIsCentredAndClipped)
{
    struct TCase {
        std::uint32_t displayW, displayH, frameW, frameH;
        // Where the frame's top left corner falls on the display; negative when the frame is
        // larger and its edge is cut off.
        std::int32_t dx, dy;
    };
    // Each offset is half the difference in size: (640 - 400) / 2 = 120 and (320 - 400) / 2 = -40.
    // An odd pixel left over is dropped, so 401 against 400 gives 0. The last case is clipped
    // across and centred down at once.
    constexpr TCase cases[] = {
        {640, 480, 400, 300, 120, 90},
        {400, 300, 400, 300, 0, 0},
        {320, 240, 400, 300, -40, -30},
        {401, 301, 400, 300, 0, 0},
        {300, 400, 400, 300, -50, 50},
    };
    GBL_Config.FixedScreen = 1;
    for (const TCase &c : cases) {
        // The offsets are worked out from these sizes, so they have to be set before
        // VIEW_FlipOffsets and VIEW_Flip.
        VIDEO_Width = c.displayW;
        VIDEO_Height = c.displayH;
        VIDEO_FrameWidth = c.frameW;
        VIDEO_FrameHeight = c.frameH;
        std::int32_t dx, dy;
        VIEW_FlipOffsets(&dx, &dy);
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, c.dy);
        // makeView overwrites the pointer, so the view of the previous case is freed first;
        // TearDown frees the last one.
        if (view)
            VIEW_Free(view);
        // Column and row sit in separate bit fields, as both stay below 4096: x = 5, y = 2 gives
        // 0x01002005.
        makeView(std::int32_t(c.frameW), std::int32_t(c.frameH),
                 [](int x, int y) { return 0x01000000u | std::uint32_t(y) << 12 | std::uint32_t(x); });
        TTestSurface s(c.displayW, c.displayH, 32, 0xFF0000, std::int32_t(c.displayW) * 4);
        // Clears the visible pixels only, so that the area around the frame is expected to read 0
        // while the guard keeps its 0xAA.
        std::memset(s.memory.data(), 0, std::size_t(c.displayW) * c.displayH * 4);
        VIEW_Flip();
        EXPECT_TRUE(s.guardIntact()) << c.displayW << "x" << c.displayH;
        int mismatches = 0;
        for (std::int32_t y = 0; y < std::int32_t(c.displayH); ++y)
            for (std::int32_t x = 0; x < std::int32_t(c.displayW); ++x) {
                std::uint32_t v;
                std::memcpy(&v, s.memory.data() + (std::size_t(y) * c.displayW + x) * 4, 4);
                // Maps the display pixel back to the view. On 320x240, pixel (0, 0) shows view
                // pixel (40, 30), so 0x01E028 is expected there.
                const std::int32_t vx = x - c.dx, vy = y - c.dy;
                const bool inside = vx >= 0 && vy >= 0 && vx < std::int32_t(c.frameW) && vy < std::int32_t(c.frameH);
                const std::uint32_t want = inside ? (0x01000000u | std::uint32_t(vy) << 12 | std::uint32_t(vx)) & 0xFFFFFF : 0;
                // Mismatches are counted, so a wrong offset gives one failure per case instead of
                // one for each pixel. The top byte is left out of the comparison.
                mismatches += (v & 0xFFFFFF) != want;
            }
        EXPECT_EQ(mismatches, 0) << c.displayW << "x" << c.displayH;
    }
}

TEST_F(ViewFlip, ScaledFrameIsNotOffset)
{
    GBL_Config.FixedScreen = 1;
    // The same sizes without scaling give 120 and 90 in the test above; this flag alone has to
    // bring both to 0.
    GBL_Config.FixedScaled = 1;
    VIDEO_Width = 640;
    VIDEO_Height = 480;
    VIDEO_FrameWidth = 400;
    VIDEO_FrameHeight = 300;
    std::int32_t dx, dy;
    VIEW_FlipOffsets(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

TEST_F(ViewFlip, BothCopyPathsGiveTheSameSurface)
{
    // The odd width of 37 leaves pixels over at the end of a row for any copy that moves several
    // at a time.
    makeView(37, 5, [](int x, int y) { return std::uint32_t(x * 7919 + y * 104729) & 0xFFFFFF; });
    TTestSurface wide(37, 5, 32, 0xFF0000, 37 * 4), plain(37, 5, 32, 0xFF0000, 37 * 4);
    GBL_UseMMX.store(1, std::memory_order_relaxed);
    // Building plain made it the current surface, so each flip has to name its target first.
    VIDEO_BackBuffer = &wide.surface;
    VIEW_Flip();
    GBL_UseMMX.store(0, std::memory_order_relaxed);
    VIDEO_BackBuffer = &plain.surface;
    VIEW_Flip();
    // Compares the guard bytes along with the pixels, so a path that writes past the end fails
    // here as well.
    EXPECT_EQ(wide.memory, plain.memory);
    VIDEO_BackBuffer = nullptr;
}

}  // namespace
