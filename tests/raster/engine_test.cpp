// ENGINE_Init and ENGINE_Free on a headless display: what is created with and without the 3D view
// and the Z view, and the rasteriser left ready to draw.
#include "engine/engine.h"
#include "raster/raster.h"
#include "engine/render.h"
#include "base/config.h"
#include "base/global.h"
#include "video/video.h"

#include <gtest/gtest.h>

TEST(Engine, InitAndFreeWithAndWithoutTheOptionalViews)
{
    VIDEO_Headless = 1;
    VIDEO_Windowed = 1;
    VIDEO_Width = VIDEO_FrameWidth = 320;
    VIDEO_Height = VIDEO_FrameHeight = 240;
    VIDEO_Bpp = 32;
    GBL_Config.ZDFEnabled = 0;   // the file layer reads plain files: the archive step succeeds
    GBL_Config.Sound = 0;
    GBL_Config.Profile = 0;
    GBL_Config.Fps = 0;
    GBL_Config.Texel = 8;
    for (std::uint8_t with : {0, 1}) {
        GBL_Quit = 0;
        ASSERT_TRUE(ENGINE_Init(with, with));
        ASSERT_NE(ENGINE_ScreenView, nullptr);
        EXPECT_EQ(ENGINE_ScreenView->width, 320u);
        EXPECT_EQ(GBL_Bits, ENGINE_ScreenView->bits);
        EXPECT_EQ(GBL_PitchBytes, 1280);
        EXPECT_EQ(ENGINE_View3D != nullptr, with == 1);
        EXPECT_EQ(ENGINE_ZView != nullptr, with == 1);
        if (with) {
            EXPECT_EQ(GBL_ZBits, ENGINE_ZView->bits);
            EXPECT_EQ(GBL_ZPitchBytes, 1280);
        }
        // The rasteriser is ready: tables filled, the Texel setting applied, the buffers made.
        EXPECT_EQ(RASTER_Subdivision.n, 8);
        EXPECT_NE(ENGINE_ZOrder.arena, nullptr);
        EXPECT_EQ(ENGINE_TransformBuffer.entryCount, ENGINE_TransformEntries);
        EXPECT_NE(ENGINE_Clipper.vertex1, nullptr);
        ENGINE_Free();
        EXPECT_EQ(ENGINE_ScreenView, nullptr);
        EXPECT_EQ(ENGINE_View3D, nullptr);
        EXPECT_EQ(ENGINE_ZView, nullptr);
        // The render buffers stay until the process ends.
        EXPECT_NE(ENGINE_ZOrder.arena, nullptr);
    }
}
