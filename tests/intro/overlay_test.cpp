// The sound overlay drawn over a grey 640 x 480 view, compared pixel for pixel with the dots it must
// set: silence (values reset, and a second of silent input through the analyser) and known values.
#include "intro/fx.h"
#include "platform/clock.h"
#include "sound/soundin.h"
#include "video/view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t Grey = 0x404040, Black = 0, White = 0xFFFFFF;

class SoundOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        SOUNDIN_Stop();
        view_ = VIEW_Create(640, 480, 320, 240, 640, nullptr);
        ASSERT_NE(view_, nullptr);
        VIEW_Set(view_);
        MISC_Fill32(view_->bits, Grey, 640 * 480);
        expected_.assign(640 * 480, Grey);
    }
    void TearDown() override
    {
        SOUNDIN_Stop();
        CLOCK_UseWall();
        if (view_)
            VIEW_Free(view_);
    }
    void Dot(int x, int y, std::uint32_t colour) { expected_[std::size_t(y) * 640 + std::size_t(x)] = colour; }
    // The waveform's two dots on row 40 + 2k for k = 0..199 at the given columns.
    void Wave(int k, int left, int right)
    {
        Dot(left, 40 + 2 * k, Black);
        Dot(right, 40 + 2 * k, Black);
    }
    // Spectrum bar j (mirrored around column 320) with `dots` dots from row 438 up.
    void Bar(int j, int dots)
    {
        for (int m = 0; m < dots; m++) {
            Dot(320 + 3 * j, 438 - 2 * m, White);
            Dot(320 - 3 * j, 438 - 2 * m, White);
        }
    }
    void Silence()
    {
        for (int k = 0; k < 200; k++)
            Wave(k, 600, 620);
        for (int j = 0; j < 106; j++)
            Bar(j, 1);
    }
    void Compare(const char *what)
    {
        int wrong = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) {
                const std::uint32_t got = view_->bits[y * 640 + x];
                const std::uint32_t want = expected_[std::size_t(y) * 640 + std::size_t(x)];
                if (got != want && wrong++ < 10)
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", not "
                                  << want;
            }
        EXPECT_EQ(wrong, 0) << what;
    }
    TView *view_ = nullptr;
    std::vector<std::uint32_t> expected_;
};

TEST_F(SoundOverlay, SilenceDrawsTheStraightWaveOneDotBarsAndNoMeters)
{
    Silence();
    FX_SoundOverlay(0.0f);
    Compare("values reset");

    // The same after the analyser has heard a second of silence.
    MISC_Fill32(view_->bits, Grey, 640 * 480);
    CLOCK_UseVirtual(60.0);
    const std::vector<std::int16_t> silence(44100, 0);
    ASSERT_TRUE(SOUNDIN_StartSamples(silence.data(), std::int64_t(silence.size())));
    CLOCK_Advance(1000.0);
    SOUNDIN_Update();
    FX_SoundOverlay(0.0f);
    Compare("silent input");
}

TEST_F(SoundOverlay, ValuesMoveTheDotsWhereTheyBelong)
{
    Silence();
    // Wave: row 40 (k = 0) takes Wave[0] and Wave[200]; the extremes of -0.5 .. 0.5.
    SOUNDIN_Wave[0] = 0.5f;     // 600 + 10
    SOUNDIN_Wave[200] = -0.5f;  // 620 - trunc(9.5)
    Dot(600, 40, Grey);
    Dot(620, 40, Grey);
    Wave(0, 610, 611);
    SOUNDIN_Wave[199] = -0.25f;  // right trace of row 42 (k = 1): 620 + trunc(-4.75)
    Dot(620, 42, Grey);
    Dot(616, 42, Black);
    Dot(600, 438, Grey);  // and left trace of row 438 (k = 199): 600 - 5
    Dot(595, 438, Black);
    // Spectrum[1] feeds bars 2 and 3: h = 1 + trunc(60 x 0.125) = 8, dots while 2m < 8.
    SOUNDIN_Spectrum[1] = 0.125f;
    Bar(2, 4);
    Bar(3, 4);
    SOUNDIN_Spectrum[52] = 1.0f;  // the outermost bars 104 and 105: h = 61, 31 dots up to row 378
    Bar(104, 31);
    Bar(105, 31);
    // Meters: ceil(200 v) dots on every second column from 639; none for 0 or below.
    SOUNDIN_Smooth[SOUND_Mid] = 0.0125f;  // 2.5: 3 dots on row 40
    for (int d = 0; d < 3; d++)
        Dot(639 - 2 * d, 40, White);
    SOUNDIN_Smooth[SOUND_Peak] = 1.0f;  // 200 dots on row 49
    for (int d = 0; d < 200; d++)
        Dot(639 - 2 * d, 49, White);
    SOUNDIN_Smooth[SOUND_Low] = -0.5f;
    FX_SoundOverlay(0.0f);
    Compare("known values");
}

}  // namespace
