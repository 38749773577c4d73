// The logo's bands and letters on the generated logo picture.
#include "intro/logo.h"
#include "intro/pixel.h"
#include "files/image.h"
#include "video/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

// Draws the logo's bands and letters into a small view and compares single pixels with the
// generated picture. The fixture enters the run folder before loading, since the picture's path is
// relative, and fills a 320 x 240 view with 0x123456 so that untouched pixels can be told from
// painted ones. The tests read view pixels with the top byte masked off.
struct LogoFixture : ::testing::Test {
    TView *view = nullptr;
    TImage *picture = nullptr;
    void SetUp() override
    {
        ASSERT_EQ(chdir(OMBRINE_RUN_DIR), 0);
        picture = IMAGE_Load("data\\logo.gif", 32, 0);
        ASSERT_NE(picture, nullptr) << "the generated logo is missing from " OMBRINE_RUN_DIR;
        ASSERT_TRUE(LOGO_Init());
        view = VIEW_Create(320, 240, 160, 120, 320, nullptr);
        VIEW_Set(view);
        MISC_Fill32(view->bits, 0x123456, 320 * 240);
    }
    void TearDown() override
    {
        LOGO_Free();
        if (picture)
            IMAGE_Free(picture);
        VIEW_Free(view);
    }
    std::uint32_t Picture(int x, int y) const
    {
        return reinterpret_cast<const std::uint32_t *>(picture->bits)[y * 320 + x];
    }
    std::uint32_t At(int x, int y) const { return view->bits[y * 320 + x] & 0xFFFFFF; }
};

TEST_F(LogoFixture, EaseClampsAndFrameZeroIsWhiteMiddleOnly)
{
    EXPECT_EQ(LOGO_Ease(-1.0f), 0.0f);
    EXPECT_EQ(LOGO_Ease(2.0f), std::sin(1.5708106f));
    LOGO_Frame(0.0f);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            bool painted = y >= 82 && y < 162 && x >= 61;
            ASSERT_EQ(At(x, y), painted ? 0xFFFFFFu : 0x123456u) << x << "," << y;
        }
}

TEST_F(LogoFixture, FrameOnePaintsThePictureAndSwappedCornersMatch)
{
    LOGO_Frame(1.0f);
    for (int y : {0, 19, 20, 100, 219, 220})
        for (int x : {0, 60, 61, 319}) {
            bool painted = y >= 20 && y < 220;
            // The picture goes through the same blend at 255 as the drawing, so any rounding in
            // the blend is in both values.
            std::uint32_t expected = painted ? PIXEL_Blend(0xFFFFFF, Picture(x, y), 255) & 0xFFFFFF : 0x123456u;
            EXPECT_EQ(At(x, y), expected) << x << "," << y;
        }
    MISC_Fill32(view->bits, 0, 320 * 240);
    LOGO_Blend(90, 162, 61, 82, 0.75f);  // letter 1 given corner-swapped
    std::uint32_t a = At(70, 100);
    MISC_Fill32(view->bits, 0, 320 * 240);
    // Undoes the easing: the sine of 1.5708106 times this argument is 0.75, the strength given
    // directly above.
    LOGO_Letter(1, std::asin(0.75f) / 1.5708106f);
    EXPECT_EQ(At(70, 100), a);
    // Column 90 is the letter's right edge and is not painted.
    EXPECT_EQ(At(90, 100), 0u);
}
