// Dancer animation clock and the depth-tested line drawing.
#include "raster/zview.h"
#include "intro/dancers.h"
#include "raster/line.h"
#include "platform/clock.h"
#include "video/view.h"

#include <gtest/gtest.h>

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
