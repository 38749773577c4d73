// Views, the current-view globals and the two run primitives on both paths.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "base/mem.h"
#include "base/global.h"
#include "video/view.h"

TEST(View, OwnMemoryViewSetsTheGlobals)
{
    // The block count is taken before the view exists, so the comparison at the end shows that
    // VIEW_Free gave back what VIEW_Create took.
    const TMemCounters before = MEM_Counters();
    TView *view = VIEW_Create(320, 240, 160, 120, 320, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->flags, VIEW_Owned);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(view->bits) % 64, 0u);
    view->bits[320 * 240 - 1] = 0x123456;  // the last word is inside the block
    VIEW_Set(view);
    // 320 x 240 gives 76800 pixels, and a pitch of 320 words of 4 bytes gives 1280 bytes.
    EXPECT_EQ(GBL_PixelCount, 76800);
    EXPECT_EQ(GBL_PitchBytes, 1280);
    EXPECT_EQ(GBL_Width, 320u);
    EXPECT_EQ(GBL_Height, 240u);
    EXPECT_EQ(GBL_Bits, view->bits);
    VIEW_Free(view);
    EXPECT_EQ(MEM_Counters().currentBlocks, before.currentBlocks);
}

TEST(View, SharedViewLeavesTheOwnersMemory)
{
    // Ten rows of 100 words, of which the view shows 80 per row. The pitch, not the width, leads
    // from one row to the next.
    std::vector<std::uint32_t> memory(100 * 10, 0xABCDEFu);
    TView *view = VIEW_Create(80, 10, 40, 5, 100, memory.data());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->flags, VIEW_Shared);
    VIEW_Set(view);
    // The count includes the words beyond the visible width: pitch 100 x height 10 = 1000, not 80
    // x 10 = 800.
    EXPECT_EQ(GBL_PixelCount, 1000);
    EXPECT_EQ(GBL_Pitch, 100);
    VIEW_Free(view);
    memory[999] = 1;  // still the owner's
    EXPECT_EQ(memory[0], 0xABCDEFu);
}

TEST(View, NullAndBadArgumentsAreReported)
{
    TView *view = VIEW_Create(8, 4, 4, 2, 8, nullptr);
    ASSERT_NE(view, nullptr);
    VIEW_Set(view);
    VIEW_Set(nullptr);  // keeps the view current
    EXPECT_EQ(GBL_Bits, view->bits);
    EXPECT_EQ(GBL_Width, 8u);
    VIEW_Free(nullptr);
    // Width, height and pitch of each refused view: zero width, negative height, a pitch below the
    // width, a pitch above the width with no memory passed, and 70000 x 70000, whose 4,900,000,000
    // pixels do not fit in 32 bits.
    constexpr std::array<std::array<int, 3>, 5> bad = {{
        {0, 4, 0}, {8, -1, 8}, {8, 4, 7}, {8, 4, 9}, {70000, 70000, 70000},
    }};
    for (const auto &b : bad)
        EXPECT_EQ(VIEW_Create(b[0], b[1], b[0] / 2, b[1] / 2, b[2], nullptr), nullptr) << b[0] << " " << b[2];
    // The first view stayed current through the refused creations and is released here.
    VIEW_Free(view);
}

// Both paths write exactly `count` words, leave the guard words around the run untouched, and agree:
// short runs and the long ones the wide fill hands to the string store.
TEST(View, FillAndCopyWriteExactlyCountOnBothPaths)
{
    constexpr std::uint32_t guard = 0xDEADBEEF;
    // Every length from 0 to 19 covers the empty run and the odd words left over at either end of
    // a wide copy. The longer ones lie on both sides of 512 and reach a whole 320 x 240 frame.
    std::vector<int> counts;
    for (int count = 0; count <= 19; ++count)
        counts.push_back(count);
    for (int count : {510, 511, 512, 513, 1027, 76800})
        counts.push_back(count);
    for (int mmx = 0; mmx < 2; ++mmx) {
        GBL_UseMMX.store(static_cast<std::uint8_t>(mmx), std::memory_order_relaxed);
        // Four successive word offsets start the run at each position within a 16-byte group,
        // wherever the vector's own memory begins.
        for (int offset = 0; offset < 4; ++offset) {
            for (int count : counts) {
                // The 13 extra words leave guards on both sides: at offset 3 the run starts at
                // word 4, with 9 guard words after it.
                const std::size_t size = static_cast<std::size_t>(count) + 13;
                std::vector<std::uint32_t> fill(size, guard), copy(size, guard), source(size);
                for (std::size_t i = 0; i < source.size(); ++i)
                    source[i] = 0x1000u + static_cast<std::uint32_t>(i);
                MISC_Fill32(fill.data() + 1 + offset, 0x00FF8040u, count);
                // The source starts one word earlier than the destination, so the two differ in
                // alignment. This is why word i of the copy must equal source[i - 1] below.
                MISC_Copy32(copy.data() + 1 + offset, source.data() + offset, count);
                // Mismatches are summed and reported once per run, since a failure per word could
                // print thousands of lines.
                int wrong = 0;
                for (std::size_t i = 0; i < size; ++i) {
                    const bool inside = static_cast<int>(i) >= 1 + offset && static_cast<int>(i) < 1 + offset + count;
                    wrong += fill[i] != (inside ? 0x00FF8040u : guard);
                    wrong += copy[i] != (inside ? source[i - 1] : guard);
                }
                EXPECT_EQ(wrong, 0) << "wide " << mmx << ", offset " << offset << ", count " << count;
            }
        }
    }
    // The path switch is global, so it is put back to 0 for the tests that follow.
    GBL_UseMMX.store(0, std::memory_order_relaxed);
}
