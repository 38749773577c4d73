// Disco lighting, fog and the camera-cut timing on the virtual clock.
#include "engine/view3d.h"
#include "engine/z3d.h"
#include "intro/disco.h"
#include "intro/intro_local.h"
#include "platform/clock.h"
#include "base/global.h"
#include "sound/soundin.h"
#include "video/view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <vector>

TEST(DiscoLightFace, RangeAndSideDecideTheContribution)
{
    TVector centre = {0, 0, 0};
    TPlane up = {0, 1, 0, 0};
    constexpr struct {
        TVector light;
        std::uint32_t base, lightColour, expected;
    } cases[] = {
        {{0, 30, 0}, 0x000000, 0xC8C8C8, 0x646464},   // straight above, 30 away: half of the range factor
        {{0, 10, 0}, 0x000000, 0xC8C8C8, 0xC8C8C8},   // within range: the factor stays 1
        {{0, -10, 0}, 0x102030, 0xFFFFFF, 0x102030},  // behind the face: nothing added
        {{10, 0, 0}, 0x000000, 0xFF0000, 0x7F0000},   // side on: half
        {{0, 5, 0}, 0xF0F0F0, 0x808080, 0xFFFFFF},    // saturates at 255
    };
    for (const auto &c : cases)
        EXPECT_EQ(DISCO_LightFace(&centre, &up, c.base, &c.light, c.lightColour, 15.0f), c.expected)
            << c.light.x << "," << c.light.y;
}

TEST(Fog, DepthDecidesTheBlend)
{
    TView *view = VIEW_Create(320, 240, 160, 120, 320, nullptr);
    VIEW_Set(view);
    std::vector<float> depth(320 * 240, 1.0f / 40.0f);  // nearer than the fog start
    MISC_Fill32(view->bits, 0x000000, 320 * 240);
    depth[30 * 320] = 1.0f / 125.0f;   // half way into the fog range
    depth[31 * 320] = 1.0f / 1000.0f;  // beyond it
    depth[32 * 320] = 0.0f;            // nothing drawn
    depth[10 * 320] = 0.0f;            // outside the fogged rows
    FOG_Set(79, 63, 63, 50.0f, 150.0f);
    FOG_Apply(view->bits, depth.data());
    EXPECT_EQ(view->bits[25 * 320], 0u);
    EXPECT_EQ(view->bits[30 * 320] & 0xFFFFFF, 0x271F1Fu);  // weight round(75 * 1.7) = 128
    EXPECT_EQ(view->bits[31 * 320], 0x4F3F3Fu);
    EXPECT_EQ(view->bits[32 * 320], 0x4F3F3Fu);
    EXPECT_EQ(view->bits[10 * 320], 0u);
    VIEW_Free(view);
}

struct CameraCuts : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(chdir(OMBRINE_RUN_DIR), 0);
        std::memset(&INTRO_DiscoScene, 0, sizeof INTRO_DiscoScene);
        ASSERT_TRUE(Z3D_Load(&INTRO_DiscoScene, "data\\disco3D.z3d", "data\\txt\\"));
        ASSERT_GE(Z3D_GetCameraCount(&INTRO_DiscoScene), 6);
        INTRO_DiscoView3D = VIEW3D_Create(320, 200, 160, 120, 1, 10000, 70, 1);
        CLOCK_UseVirtual(60.0);
        DISCO_ResetCamera();
        std::memset(SOUNDIN_Smooth, 0, sizeof(float) * SOUND_MeasureCount);
        std::memset(SOUNDIN_Previous, 0, sizeof(float) * SOUND_MeasureCount);
    }
    void TearDown() override
    {
        Z3D_Free(&INTRO_DiscoScene);
        VIEW3D_Free(INTRO_DiscoView3D);
        INTRO_DiscoView3D = nullptr;
        CLOCK_UseWall();
        GBL_Keys[VK_0 + 3].store(0);
    }
    // Frames of 1/60 s for `seconds`; returns the times (ms) at which the camera changed.
    std::vector<std::uint32_t> Run(double seconds, bool change)
    {
        std::vector<std::uint32_t> cuts;
        TMatrix m;
        std::int32_t last = -1;
        for (int f = 0; f < seconds * 60; f++) {
            if (change)
                SOUNDIN_Smooth[SOUND_Total] = 0.5f;  // against Previous 0: a change every frame
            DISCO_Camera(&m);
            if (DISCO_CameraIndex() != last)
                cuts.push_back(CLOCK_GetTicks());
            last = DISCO_CameraIndex();
            CLOCK_AdvanceFrame();
        }
        return cuts;
    }
};

TEST_F(CameraCuts, EveryTenSecondsWithoutChangeEveryTwoWithIt)
{
    std::vector<std::uint32_t> quiet = Run(31, false);
    ASSERT_EQ(quiet.size(), 4u);  // the first frame, then after 10 s each
    for (std::size_t i = 1; i < quiet.size(); i++)
        EXPECT_NEAR(quiet[i] - quiet[i - 1], 10000, 20);

    DISCO_ResetCamera();
    std::vector<std::uint32_t> busy = Run(9, true);
    ASSERT_GE(busy.size(), 4u);
    for (std::size_t i = 1; i < busy.size(); i++)
        EXPECT_NEAR(busy[i] - busy[i - 1], 2000, 20);
}

TEST_F(CameraCuts, DigitKeyChoosesTheCameraForTheNextFrames)
{
    Run(0.1, false);
    GBL_Keys[VK_0 + 3].store(1);
    TMatrix m;
    DISCO_Camera(&m);
    CLOCK_AdvanceFrame();
    EXPECT_EQ(DISCO_CameraIndex(), 3);
    GBL_Keys[VK_0 + 3].store(0);
    for (int f = 0; f < 60; f++) {
        DISCO_Camera(&m);
        CLOCK_AdvanceFrame();
    }
    EXPECT_EQ(DISCO_CameraIndex(), 3);
}
