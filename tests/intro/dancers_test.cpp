// Dancer animation clock and the depth-tested line drawing.
#include "raster/zview.h"
#include "base/global.h"
#include "engine/view3d.h"
#include "engine/zorder.h"
#include "intro/dancers.h"
#include "raster/line.h"
#include "platform/clock.h"
#include "video/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

TEST(Dancers, PhaseWrapsToItsFractionAtTheEndOfTheAnimation)
{
    CLOCK_UseVirtual(60.0);
    ASSERT_TRUE(DANCERS_Init(10));
    EXPECT_FALSE(DANCERS_Init(201));
    for (const TDancer &d : DANCERS_Disco) {
        EXPECT_GE(d.Anim, 0);
        EXPECT_LT(d.Anim, 7);
        EXPECT_GE(d.Brightness, 127);
    }
    DANCERS_Disco[0].Anim = 1;  // four frames
    DANCERS_Disco[0].Phase = 3.5f;
    DANCERS_Speed = 0.01f;
    CLOCK_Advance(100.0);  // one frame of animation
    DANCERS_Advance();
    EXPECT_FLOAT_EQ(DANCERS_Disco[0].Phase, 0.5f);
    DANCERS_Disco[0].Phase = 2.25f;
    CLOCK_Advance(100.0);
    DANCERS_Advance();
    EXPECT_FLOAT_EQ(DANCERS_Disco[0].Phase, 3.25f);  // frame 3 still exists
    CLOCK_UseWall();
}

TEST(Dancers, PoseAtWholePhaseIsTheTablePoseScaled)
{
    TDancer d = {0.0f, 2.0f, 3, 1.0f, 200};  // animation 3, frame 1 = pose 3
    TVector points[DANCERS_Points];
    DANCERS_Pose(&d, points);
    for (int j = 0; j < DANCERS_Points; j++) {
        EXPECT_NEAR(points[j].x, DANCERS_PoseTable[3][j].x * 2.0f, 1e-4);
        EXPECT_NEAR(points[j].y, DANCERS_PoseTable[3][j].y * 2.0f, 1e-4);
    }
    d.Phase = 8.5f;  // the last frame blends toward frame 0
    DANCERS_Pose(&d, points);
    EXPECT_NEAR(points[0].y, (DANCERS_PoseTable[5][0].y + DANCERS_PoseTable[2][0].y) * 0.5f * 2.0f, 1e-4);
}

struct LineFixture : ::testing::Test {
    TView *view = nullptr;
    TZView *zview = nullptr;
    void SetUp() override
    {
        view = VIEW_Create(320, 240, 160, 120, 320, nullptr);
        zview = ZVIEW_Create(320, 240, 320, nullptr);
        ASSERT_TRUE(view && zview);
        MISC_Fill32(view->bits, 0, 320 * 240);
        VIEW_Set(view);
        ZVIEW_Set(zview);
        ZVIEW_Clear(0, 240);
    }
    void TearDown() override
    {
        VIEW_Free(view);
        ZVIEW_Free(zview);
    }
    int Changed() const
    {
        int n = 0;
        for (int i = 0; i < 320 * 240; i++)
            n += view->bits[i] != 0;
        return n;
    }
};

TEST_F(LineFixture, SkipRulesAndDepthTest)
{
    LINE_Draw(10, 5, 300, 15, 0.5f, 0.5f, 0xC8C8FF);  // all in the top 20 rows
    LINE_Draw(-50, 100, -5, 120, 0.5f, 0.5f, 0xC8C8FF);  // left of the view
    LINE_Draw(10, 225, 300, 230, 0.5f, 0.5f, 0xC8C8FF);  // in the bottom rows
    EXPECT_EQ(Changed(), 0);

    LINE_Draw(10.0f, 100.0f, 110.0f, 100.0f, 0.5f, 0.5f, 0xC8C8FF);  // horizontal, on a whole row
    EXPECT_EQ(view->bits[100 * 320 + 50], 0xFFC8C8u);                // high byte lands on blue
    EXPECT_EQ(view->bits[101 * 320 + 50], 0u);                       // the row below keeps its pixel (weight 1)
    int drawn = Changed();
    EXPECT_GE(drawn, 99);

    // A nearer surface hides the line.
    for (int i = 0; i < 320 * 240; i++)
        zview->bits[i] = 1.0f;
    LINE_Draw(10.0f, 150.0f, 150.0f, 160.0f, 0.5f, 0.5f, 0xC8C8FF);
    EXPECT_EQ(Changed(), drawn);

    // Far outside and degenerate coordinates draw nothing and stay in the view.
    LINE_Draw(-1e9f, 100, 1e9f, 101, 2.0f, 2.0f, 0xFFFFFF);
    LINE_Draw(5.0f, 100, 4.5f, 100, 2.0f, 2.0f, 0xFFFFFF);
}

// Dancers recorded into the depth-order buffer and drawn, on the plain and the wide paths (posed,
// moved, transformed and projected four points at a time; bones whose line plots nothing left out
// of the buffer; the others recorded as lines set up four at a time): random poses before, beside
// and behind random cameras, over random depth values, leave the same pixels, and the wide paths
// record fewer commands.
TEST_F(LineFixture, DancersDrawTheSameOnThePlainAndWidePaths)
{
    ZW3D_BufferZOrder buffer;
    ASSERT_TRUE(ZORDER_Init(&buffer, 4096, 1 << 20));
    TView3D *view3d = VIEW3D_CreateCentred(320, 240, 1.0f, 10000.0f, 75.0f, 1.0f);
    ASSERT_TRUE(view3d && VIEW3D_Set(view3d));
    DANCERS_SetZOrder(&buffer);
    std::mt19937 random(7);
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(random() % 100000) / 100000.0f; };
    std::vector<float> depth(320 * 240);
    for (float &d : depth)
        d = random() % 4 == 0 ? uniform(0.0f, 0.06f) : 0.0f;
    std::vector<std::uint32_t> seen[2];
    std::int32_t commands[2] = {};
    struct TCommand {
        TZOrderRoutine routine;
        std::vector<std::uint8_t> bytes;
        float key;
    };
    std::vector<TCommand> recorded[2];
    for (int fast = 0; fast < 2; ++fast) {
        GBL_UseMMX = static_cast<std::uint8_t>(fast);
        random.seed(8);
        MISC_Fill32(view->bits, 0x203040, 320 * 240);
        std::copy(depth.begin(), depth.end(), zview->bits);
        for (int scene = 0; scene < 20; ++scene) {
            TMatrix camera;
            MATRIX_RotationXYZ(&camera, uniform(-30.0f, 30.0f), uniform(0.0f, 360.0f), uniform(-10.0f, 10.0f));
            camera.m3 = uniform(-20.0f, 20.0f);
            camera.m7 = uniform(-20.0f, 20.0f);
            camera.m11 = uniform(-10.0f, 60.0f);
            ZORDER_Reset(&buffer);
            for (int k = 0; k < 12; ++k) {
                // Animations past the table's and phases past an animation's end take its first frame.
                const std::int32_t anim = random() % 8 == 0 ? static_cast<std::int32_t>(random() % 16) - 1
                                                            : static_cast<std::int32_t>(random() % 7);
                const float phase = random() % 8 == 0 ? uniform(0.0f, 45.0f) : uniform(0.0f, 3.9f);
                const TDancer d = {uniform(0.0f, 6.283f), uniform(1.0f, 1.2f), anim, phase, 200};
                const TVector at = {uniform(-80.0f, 80.0f), uniform(-30.0f, 10.0f), uniform(-80.0f, 80.0f)};
                const std::uint32_t colour = 0x10100u * static_cast<std::uint32_t>(100 + k) + 0xFFu;
                // Posed and drawn in one call (the wide pose in lanes) and in two.
                if (k % 2) {
                    DANCERS_DrawPosed(&d, &at, &camera, colour);
                } else {
                    TVector points[DANCERS_Points];
                    DANCERS_Pose(&d, points);
                    DANCERS_Draw(points, &at, &camera, colour);
                }
            }
            commands[fast] += buffer.count;
            // Each recorded command: its routine, its parameters (a line's seven words on the plain
            // way, a set-up line on the wide one) and its key.
            const std::size_t size = fast ? sizeof(TLineSetUp) : 28;
            for (std::int32_t e = 0; e < buffer.count; ++e) {
                TCommand c;
                std::memcpy(&c.routine, buffer.entries[e].command, ZORDER_RoutineBytes);
                const std::uint8_t *parameters = buffer.entries[e].command + ZORDER_RoutineBytes;
                c.bytes.assign(parameters, parameters + size);
                c.key = buffer.entries[e].key;
                recorded[fast].push_back(c);
            }
            ZORDER_DrawBackToFront(&buffer);
        }
        seen[fast].assign(view->bits, view->bits + 320 * 240);
    }
    GBL_UseMMX = 1;
    DANCERS_SetZOrder(nullptr);
    VIEW3D_Free(view3d);
    ZORDER_Free(&buffer);
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_GT(std::count_if(seen[0].begin(), seen[0].end(), [](std::uint32_t p) { return p != 0x203040u; }), 1000);
    EXPECT_LT(commands[1], commands[0]);
    EXPECT_GT(commands[1], 0);
    // The wide paths' commands are the plain ones' lines set up as LINE_SetUp sets them up, bit for
    // bit, in their order and with their keys, less exactly the lines LINE_SetUp skips.
    std::size_t at = 0;
    for (const TCommand &plain : recorded[0]) {
        float w[6];
        std::uint32_t colour;
        std::memcpy(w, plain.bytes.data(), 24);
        std::memcpy(&colour, plain.bytes.data() + 24, 4);
        TLineSetUp line;
        if (!LINE_SetUp(w[0], w[1], w[2], w[3], w[4], w[5], colour, &line))
            continue;
        ASSERT_LT(at, recorded[1].size()) << "a line the wide way did not record";
        const TCommand &wide = recorded[1][at++];
        EXPECT_EQ(wide.routine, &LINE_DrawSetUp);
        EXPECT_EQ(wide.bytes, std::vector<std::uint8_t>(line.bytes, line.bytes + sizeof line.bytes));
        EXPECT_EQ(std::memcmp(&wide.key, &plain.key, 4), 0);
    }
    EXPECT_EQ(at, recorded[1].size());
}
