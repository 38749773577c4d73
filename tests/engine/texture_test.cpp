// The texture slotter: packing order, merging, block release, the shared file table and its limits.
#include "engine/texture.h"
#include "engine_test.h"
#include "base/mem.h"

#include <vector>

// Gives the tests a slotter with 32 empty slots and tears it down afterwards. The tests allocate
// rectangles or add files, then look straight into the slots: a block pointer shows whether 256 x
// 256 texels are held, and the free list shows how the rest of the block was cut up.
// TEXTURE_InitSlots has to run before the allocations, and a test that frees the slots itself must
// set them up again for TearDown.
class TextureSlotter : public ::testing::Test {
protected:
    void SetUp() override { TEXTURE_InitSlots(32); }
    void TearDown() override { TEXTURE_FreeSlots(); }
    // Copies the free rectangles in list order, so the result stays as it was when later
    // allocations or releases change the list.
    static std::vector<TTextureRect> Free(int slot)
    {
        std::vector<TTextureRect> out;
        for (TListNode *n = TEXTURE_Slots()[slot].freeRects.first; n; n = n->next)
            out.push_back(*static_cast<TTextureRect *>(LIST_Data(n)));
        return out;
    }
    std::vector<std::uint32_t> Texels(int w, int h, std::uint32_t base = 0)
    {
        std::vector<std::uint32_t> t(static_cast<std::size_t>(w) * h);
        // Each texel holds its own index plus the base, so a texel copied to the wrong row or
        // column shows up as a wrong number.
        for (std::size_t i = 0; i < t.size(); i++)
            t[i] = base + static_cast<std::uint32_t>(i);
        return t;
    }
};

TEST_F(TextureSlotter, MergeOrderExactFitAndRelease)
{
    auto texels = Texels(128, 128);
    TTexture *a = TEXTURE_AllocRect(128, 128, texels.data());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->bits, TEXTURE_Slots()[0].block);
    // Of the two equally large merges the first found (right strip with corner) wins.
    auto free = Free(0);
    // The 256 x 256 block less a 128 x 128 corner leaves an L shape. It is kept as the 128 x 256
    // strip on the right and the 128 x 128 square below the texture.
    ASSERT_EQ(free.size(), 2u);
    EXPECT_EQ(free[0].x, 0);
    EXPECT_EQ(free[0].y, 128);
    EXPECT_EQ(free[0].width, 128);
    EXPECT_EQ(free[0].height, 128);
    EXPECT_EQ(free[1].x, 128);
    EXPECT_EQ(free[1].y, 0);
    EXPECT_EQ(free[1].width, 128);
    EXPECT_EQ(free[1].height, 256);
    // A second 128 x 128 takes (0, 128) by exact fit; texels land with a pitch of 256.
    auto second = Texels(128, 128, 1000000);
    TTexture *b = TEXTURE_AllocRect(128, 128, second.data());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bits, TEXTURE_Slots()[0].block + 128 * 256);
    // Row 1, column 2 is texel 258 in the block but texel 130 in the source, because the block
    // keeps its pitch of 256 whatever the texture's width.
    EXPECT_EQ(b->bits[1 * 256 + 2], second[1 * 128 + 2]);
    EXPECT_EQ(a->bits[127 * 256 + 127], texels[127 * 128 + 127]);
    // TEXTURE_FreeRect gives back only the area in the block. The TTexture itself is a separate
    // allocation and is freed below, after its fields have been read.
    TEXTURE_FreeRect(a->width, a->height, a->bits);
    TEXTURE_FreeRect(b->width, b->height, b->bits);
    EXPECT_EQ(TEXTURE_Slots()[0].block, nullptr);  // wholly free again: released
    MEM_FreeMem(a);
    MEM_FreeMem(b);
}

TEST_F(TextureSlotter, WholeBlocksAndSmallTexturesGiveTheirBlockBack)
{
    struct Case {
        int w, h;
        // Number of free rectangles left after the allocation: 256 x 256 leaves none, 256 x 10
        // leaves one strip of 246 rows, and a texture narrower and lower than the block leaves
        // two.
        std::size_t freeRects;
    } cases[] = {{256, 256, 0}, {128, 64, 2}, {1, 1, 2}, {256, 10, 1}};
    for (const auto &c : cases) {
        auto texels = Texels(c.w, c.h);
        TTexture *t = TEXTURE_AllocRect(c.w, c.h, texels.data());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(Free(0).size(), c.freeRects) << c.w << "x" << c.h;
        TEXTURE_FreeRect(t->width, t->height, t->bits);
        EXPECT_EQ(TEXTURE_Slots()[0].block, nullptr) << c.w << "x" << c.h;
        MEM_FreeMem(t);
    }
}

TEST_F(TextureSlotter, ThirtyThirdBlockFailsAndBadRectanglesAreReported)
{
    TLogCapture log;
    auto texels = Texels(256, 256);
    std::vector<TTexture *> all;
    // A 256 x 256 texture fills a block, so 32 of them use up the 32 slots and the next request
    // has nowhere to go.
    for (int i = 0; i < 32; i++) {
        all.push_back(TEXTURE_AllocRect(256, 256, texels.data()));
        ASSERT_NE(all.back(), nullptr) << i;
    }
    EXPECT_EQ(TEXTURE_AllocRect(256, 256, texels.data()), nullptr);
    EXPECT_TRUE(log.Has("No more texture slots free"));
    EXPECT_EQ(TEXTURE_AllocRect(300, 2, texels.data()), nullptr);
    std::uint32_t outside[4];
    TEXTURE_FreeRect(2, 2, outside);
    EXPECT_TRUE(log.Has("Texture not found in texture blocs"));
    TEXTURE_FreeRect(2, 2, nullptr);
    EXPECT_TRUE(log.Has("Deleting a texture with NULL bits pointer"));
    // The size checks are given a pointer that lies in a block, so the size is the only thing
    // wrong with the call.
    TEXTURE_FreeRect(0, 2, all[0]->bits);
    EXPECT_TRUE(log.Has("Deleting a texture with w==0 || h==0"));
    TEXTURE_FreeRect(257, 2, all[0]->bits);
    EXPECT_TRUE(log.Has("Deleting a texture with w>256 || h>256"));
    // Only the descriptors are freed here. The blocks stay occupied, which is why
    // TEXTURE_FreeSlots reports them as full.
    for (TTexture *t : all)
        MEM_FreeMem(t);
    TEXTURE_FreeSlots();
    EXPECT_TRUE(log.Has("Disposing bloc 31"));
    EXPECT_TRUE(log.Has("FULL!"));
    // TearDown frees the slots once more, so they are set up again first.
    TEXTURE_InitSlots(32);
}

static std::string WriteBmp(const std::string &path, int w, int h)
{
    WriteBytes(BmpBytes(w, h), path);
    return path;
}

TEST_F(TextureSlotter, FilesAreSharedAndTheTableHoldsAHundred)
{
    TLogCapture log;
    std::string name = WriteBmp(TestFile("Shared.bmp"), 16, 8);
    TTexture *a = TEXTURE_Add(name.c_str());
    ASSERT_NE(a, nullptr);
    std::string upper = name;
    for (auto &ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The table compares names ignoring case, so the second add shares without opening the file.
    EXPECT_EQ(TEXTURE_Add(upper.c_str()), a);
    EXPECT_EQ(TEXTURE_UseCount(a), 2);
    EXPECT_EQ(a->bits[0], 0x404040u);
    // Two adds need two deletes: the first only lowers the count to 1, the second releases the
    // block.
    TEXTURE_Delete(a);
    EXPECT_EQ(TEXTURE_UseCount(a), 1);
    EXPECT_NE(TEXTURE_Slots()[0].block, nullptr);
    TEXTURE_Delete(a);
    EXPECT_EQ(TEXTURE_Slots()[0].block, nullptr);

    std::vector<TTexture *> textures;
    for (int i = 0; i < 100; i++) {
        std::string file = WriteBmp(TestFile("t" + std::to_string(i) + ".bmp"), 4, 4);
        textures.push_back(TEXTURE_Add(file.c_str()));
        ASSERT_NE(textures.back(), nullptr) << i;
    }
    std::string extra = WriteBmp(TestFile("t100.bmp"), 4, 4);
    EXPECT_EQ(TEXTURE_Add(extra.c_str()), nullptr);
    EXPECT_TRUE(log.Has("No more Texture slots!"));
    std::string big = WriteBmp(TestFile("big.bmp"), 257, 1);
    // Makes room in the table, so that the next add is refused for its width of 257 and not
    // because the table is full.
    TEXTURE_Delete(textures[0]);
    EXPECT_EQ(TEXTURE_Add(big.c_str()), nullptr);
    EXPECT_TRUE(log.Has("larger than a 256 x 256 block"));
    EXPECT_EQ(TEXTURE_Add("no-such-texture.gif"), nullptr);
    EXPECT_TRUE(log.Has("Adding a texture: no-such-texture.gif"));
    TEXTURE_Delete(nullptr);
    EXPECT_TRUE(log.Has("Deleting a NULL texture"));
    // Freed entries can be used again.
    for (std::size_t i = 1; i < textures.size(); i++)
        TEXTURE_Delete(textures[i]);
    EXPECT_EQ(TEXTURE_UseCount(textures[5]), 0);
    TTexture *again = TEXTURE_Add(extra.c_str());
    EXPECT_NE(again, nullptr);
    TEXTURE_Delete(again);
}
