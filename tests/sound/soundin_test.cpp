// The analyser on synthetic windows, and the capture sources on the virtual clock.
#include "platform/audio.h"
#include "platform/clock.h"
#include "base/config.h"
#include "sound/music.h"
#include "sound/soundin.h"
#include "sound_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr float StartedGains[GAIN_Count] = {2.0f, 2.0f, 2.0f, 1.0f, 1.0f, 0.5f, 0.5f};

class SoundAnalysis : public ::testing::Test {
protected:
    void SetUp() override
    {
        SOUNDIN_Stop();
        std::copy(StartedGains, StartedGains + GAIN_Count, SOUNDIN_Gain);
    }
    void TearDown() override { SOUNDIN_Stop(); }

    // A cosine of `amplitude` at spectrum bin `bin` (whole periods in the window), phase in radians.
    static void AddTone(int bin, double amplitude, double phase = 0.0)
    {
        for (int k = 0; k < SOUNDIN_WindowSize; k++) {
            const double v = SOUNDIN_Window[k] + amplitude * std::cos(2.0 * M_PI * bin * k / SOUNDIN_WindowSize + phase);
            SOUNDIN_Window[k] = static_cast<std::int16_t>(std::lrint(v));
        }
    }
};

TEST_F(SoundAnalysis, SilenceGivesZerosAndHalvesSmooth)
{
    const float start[SOUND_MeasureCount] = {0.8f, 0.4f, 0.2f, 0.1f, 1.0f, 0.6f, 0.3f};
    std::copy(start, start + SOUND_MeasureCount, SOUNDIN_Smooth);
    SOUNDIN_Analyse();
    for (int k = 0; k < SOUNDIN_Bins; k++)
        ASSERT_EQ(SOUNDIN_Spectrum[k], 0.0f) << k;
    for (int i = 0; i < SOUND_MeasureCount; i++) {
        EXPECT_EQ(SOUNDIN_Measure[i], 0.0f) << i;  // centroid and peak through the gate, not NaN
        EXPECT_EQ(SOUNDIN_Previous[i], start[i]) << i;
        EXPECT_EQ(SOUNDIN_Smooth[i], start[i] * 0.5f) << i;
    }
}

TEST_F(SoundAnalysis, FullScaleNegativeGivesVolumeTwo)
{
    std::fill(SOUNDIN_Window, SOUNDIN_Window + SOUNDIN_WindowSize, std::int16_t(-32768));
    SOUNDIN_Analyse();
    EXPECT_FLOAT_EQ(SOUNDIN_Measure[SOUND_Volume], 2.0f);
    EXPECT_FLOAT_EQ(SOUNDIN_Smooth[SOUND_Volume], 1.0f);
    EXPECT_FLOAT_EQ(SOUNDIN_Wave[0], -0.5f);
    EXPECT_EQ(SOUNDIN_Spectrum[0], 1.0f);  // DC of 512 clamped
}

TEST_F(SoundAnalysis, BinAlignedToneGivesItsPeakAndBands)
{
    struct Case { int bin; int band; };  // band: SOUND_Low, SOUND_Mid or SOUND_High
    constexpr Case cases[] = {{5, SOUND_Low}, {41, SOUND_Low}, {42, SOUND_Mid}, {84, SOUND_Mid}, {100, SOUND_High}};
    for (const Case &c : cases) {
        SetUp();
        AddTone(c.bin, 8000.0);  // bin value 8000 / 128 / 128 = 0.49
        SOUNDIN_Analyse();
        SCOPED_TRACE(c.bin);
        const int largest = static_cast<int>(std::max_element(SOUNDIN_Spectrum, SOUNDIN_Spectrum + 128) - SOUNDIN_Spectrum);
        EXPECT_EQ(largest, c.bin);
        EXPECT_NEAR(SOUNDIN_Spectrum[c.bin], 8000.0 / 16384.0, 1e-3);
        EXPECT_FLOAT_EQ(SOUNDIN_Measure[SOUND_Peak], 0.5f * 2.0f * c.bin / 128.0f);
        const float gain = c.band == SOUND_High ? 1.0f : 2.0f;
        EXPECT_NEAR(SOUNDIN_Measure[c.band], gain * (8000.0f / 16384.0f) / 42.0f, 2e-3);
        // The centroid of one clean line is (almost) its own index.
        EXPECT_NEAR(SOUNDIN_Measure[SOUND_Centroid], 0.5f * c.bin * 10.0f / 8128.0f, 2e-4);
    }
}

TEST_F(SoundAnalysis, EqualPeaksTakeTheLowerIndexAndSpectrumStaysBelowOne)
{
    // Two tones at 45 degrees whose bins exceed 1 before the clamp, so both read exactly 1.0.
    AddTone(30, 12000.0, M_PI / 4);
    AddTone(10, 12000.0, M_PI / 4);
    SOUNDIN_Analyse();
    ASSERT_EQ(SOUNDIN_Spectrum[10], 1.0f);
    ASSERT_EQ(SOUNDIN_Spectrum[30], 1.0f);
    EXPECT_FLOAT_EQ(SOUNDIN_Measure[SOUND_Peak], 0.5f * 2.0f * 10.0f / 128.0f);

    // Loud broadband input (a full-scale square wave with every harmonic) never exceeds 1 either.
    for (int k = 0; k < SOUNDIN_WindowSize; k++)
        SOUNDIN_Window[k] = (k / 7) % 2 ? 32767 : -32768;
    SOUNDIN_Analyse();
    for (int k = 0; k < SOUNDIN_Bins; k++)
        ASSERT_LE(SOUNDIN_Spectrum[k], 1.0f) << k;
    EXPECT_GT(*std::max_element(SOUNDIN_Spectrum, SOUNDIN_Spectrum + SOUNDIN_Bins), 0.99f);
}

TEST_F(SoundAnalysis, HighOnlySoundHasNoUndefinedCentroid)
{
    // Energy only at bin 256: bins 0..127 are all zero, yet the high band opens the gate.
    for (int k = 0; k < SOUNDIN_WindowSize; k++)
        SOUNDIN_Window[k] = static_cast<std::int16_t>((k % 4 == 0) ? 16000 : (k % 4 == 2) ? -16000 : 0);
    SOUNDIN_Analyse();
    ASSERT_TRUE(std::all_of(SOUNDIN_Spectrum, SOUNDIN_Spectrum + 128, [](float v) { return v == 0.0f; }));
    ASSERT_GE(SOUNDIN_Measure[SOUND_High], 0.01f);
    EXPECT_EQ(SOUNDIN_Measure[SOUND_Centroid], 0.0f);
    EXPECT_EQ(SOUNDIN_Measure[SOUND_Peak], 0.0f);
    for (int i = 0; i < SOUND_MeasureCount; i++)
        EXPECT_TRUE(std::isfinite(SOUNDIN_Smooth[i])) << i;
}

// Capture sources on the virtual clock.
class SoundCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CLOCK_UseVirtual(60.0);
        SOUNDIN_Stop();
    }
    void TearDown() override
    {
        SOUNDIN_Stop();
        CLOCK_UseWall();
    }
};

std::vector<std::int16_t> Heard;
void Hear(const std::int16_t *samples, int count)
{
    Heard.insert(Heard.end(), samples, samples + count);
}

TEST_F(SoundCapture, ReadPositionFollowsTheClockAndSkipsAfterTheWrap)
{
    Heard.clear();
    SOUNDIN_SetTap(Hear);
    std::vector<std::int16_t> samples(3 * SOUNDIN_Rate);
    for (std::size_t i = 0; i < samples.size(); i++)
        samples[i] = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
    ASSERT_TRUE(SOUNDIN_StartSamples(samples.data(), static_cast<std::int64_t>(samples.size())));
    EXPECT_EQ(SOUNDIN_Gain[GAIN_Volume], 2.0f);

    CLOCK_Advance(10.0);  // 441 samples = 882 bytes: not yet 1024 samples
    SOUNDIN_Update();
    EXPECT_EQ(SOUNDIN_ReadPosition(), 882u);
    EXPECT_EQ(SOUNDIN_Measure[SOUND_Volume], 0.0f);

    CLOCK_Advance(980.0);  // 990 ms: 43659 samples
    SOUNDIN_Update();
    EXPECT_EQ(SOUNDIN_ReadPosition(), 2u * 43659);
    EXPECT_TRUE(std::equal(SOUNDIN_Window, SOUNDIN_Window + SOUNDIN_WindowSize, samples.begin() + 43659 - 1024));
    float measures[SOUND_MeasureCount], smooth[SOUND_MeasureCount], previous[SOUND_MeasureCount];
    std::copy(SOUNDIN_Measure, SOUNDIN_Measure + SOUND_MeasureCount, measures);
    std::copy(SOUNDIN_Smooth, SOUNDIN_Smooth + SOUND_MeasureCount, smooth);
    std::copy(SOUNDIN_Previous, SOUNDIN_Previous + SOUND_MeasureCount, previous);
    ASSERT_GT(measures[SOUND_Volume], 0.0f);

    CLOCK_Advance(20.0);  // 1010 ms: 44541 samples, the ring wrapped to 441 samples = 882 bytes
    SOUNDIN_Update();
    EXPECT_EQ(SOUNDIN_ReadPosition(), 882u);
    for (int i = 0; i < SOUND_MeasureCount; i++) {
        EXPECT_EQ(SOUNDIN_Measure[i], measures[i]) << i;
        EXPECT_EQ(SOUNDIN_Smooth[i], smooth[i]) << i;
        EXPECT_EQ(SOUNDIN_Previous[i], previous[i]) << i;
    }

    CLOCK_Advance(20.0);  // 1030 ms: 45423 samples, 1323 after the wrap
    SOUNDIN_Update();
    EXPECT_EQ(SOUNDIN_ReadPosition(), 2u * 1323);
    EXPECT_TRUE(std::equal(SOUNDIN_Window, SOUNDIN_Window + SOUNDIN_WindowSize, samples.begin() + 45423 - 1024));
    EXPECT_EQ(SOUNDIN_Previous[SOUND_Volume], smooth[SOUND_Volume]);

    // The tap heard every sample once, in order, big steps of the clock included.
    SOUNDIN_SetTap(nullptr);
    ASSERT_EQ(Heard.size(), 45423u);
    EXPECT_TRUE(std::equal(Heard.begin(), Heard.end(), samples.begin()));
}

// A capture file at any rate becomes 44100 Hz mono: the mean of its channels, resampled
// through a band-limited filter to round(frames * 44100 / rate) samples and looped. Two sines come
// out as the same sines within 3 steps (linear interpolation misses them by 8 steps and more); the
// window after the first loop sits where a file of exactly 22050 samples puts it.
TEST_F(SoundCapture, WavFileIsResampledToMonoAt44100AndLooped)
{
    struct Case { int rate; int channels; };
    constexpr Case cases[] = {{22050, 2}, {48000, 1}, {8000, 2}, {32000, 3}, {44100, 2}};
    const auto left = [](double t) { return 8000.0 * std::sin(2 * M_PI * 440.0 * t); };
    const auto right = [](double t) { return 6000.0 * std::sin(2 * M_PI * 1000.0 * t + 0.5); };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz x" + std::to_string(c.channels));
        SOUNDIN_Stop();
        CLOCK_UseVirtual(60.0);
        const int frames = c.rate / 2;  // half a second: 22050 samples at 44100
        const std::string name = TEST_WriteWav("capture.wav", c.rate, c.channels, frames, [&](int i, int ch) {
            const double t = static_cast<double>(i) / c.rate;
            return static_cast<int>(std::lround(ch == 0 ? left(t) : ch == 1 ? right(t) : 30000.0));
        });
        ASSERT_TRUE(SOUNDIN_StartSource(name.c_str()));
        EXPECT_EQ(SOUNDIN_Gain[GAIN_Peak], 0.5f);
        CLOCK_Advance(700.0);  // 30870 samples at 44100: past the loop
        SOUNDIN_Update();
        double worst = 0;
        for (int w = 0; w < SOUNDIN_WindowSize; w++) {
            const int j = 30870 - SOUNDIN_WindowSize + w - 22050;  // in the file's second pass
            const double t = j / 44100.0;
            const double mono = c.channels == 1 ? left(t) : (left(t) + right(t) + (c.channels - 2) * 30000.0) / c.channels;
            worst = std::max(worst, std::fabs(SOUNDIN_Window[w] - mono));
        }
        EXPECT_LE(worst, c.rate == 44100 ? 1.0 : 3.0);
    }
}

// A 16-bit file at 44100 Hz, mono, is heard sample for sample, loud ones too (a saved capture played
// back must give the analyser what it heard the first time, so the show it drives is the same); an
// 8-bit file keeps its steps exactly (v x 256).
TEST_F(SoundCapture, IntegerFileAt44100IsHeardExactly)
{
    struct Case { int format; int step; };
    constexpr Case cases[] = {{SF_FORMAT_PCM_16, 1}, {SF_FORMAT_PCM_U8, 256}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        SOUNDIN_Stop();
        CLOCK_UseVirtual(60.0);
        // Every value from -32768 up in a scrambled order; 8 bits keep the top byte.
        const auto value = [&](int i) { return ((i * 7919 % 65536) - 32768) / c.step * c.step; };
        const std::string name = TEST_WriteWav("exact.wav", 44100, 1, 44100, [&](int i, int) { return value(i); },
                                               c.format);
        ASSERT_TRUE(SOUNDIN_StartSource(name.c_str()));
        CLOCK_Advance(100.0);  // 4410 samples
        SOUNDIN_Update();
        int wrong = 0;
        for (int w = 0; w < SOUNDIN_WindowSize; w++)
            wrong += SOUNDIN_Window[w] != value(4410 - SOUNDIN_WindowSize + w);
        EXPECT_EQ(wrong, 0);
    }
}

// The music as the analyser hears it when the output runs at another rate: resampled to 44100 Hz,
// the same sine, every sample in its place (the resampler holds back only its filter's lookahead).
TEST_F(SoundCapture, MusicAtAnotherOutputRateIsHeardAt44100)
{
    const auto tone = [](double t) { return 10000.0 * std::sin(2 * M_PI * 700.0 * t); };
    for (int rate : {48000, 22050}) {
        SCOPED_TRACE(rate);
        SOUNDIN_Stop();
        CLOCK_UseVirtual(60.0);
        const std::string name = TEST_WriteWav("tone.wav", rate, 1, rate, [&](int i, int) {
            return static_cast<int>(std::lround(tone(static_cast<double>(i) / rate)));
        });
        GBL_Config.Sound = 1;
        ASSERT_TRUE(SOUNDIN_StartSource("music"));
        ASSERT_TRUE(MUSIC_Init(rate, MUSIC_FlagMono));
        ASSERT_TRUE(MUSIC_Load(name.c_str()));
        MUSIC_Play();
        for (int f = 0; f < 30; f++) {
            CLOCK_AdvanceFrame();
            SOUNDIN_Update();
            std::int16_t pcm[1024];
            MUSIC_TakeFramePcm(pcm, 1024);
        }
        // Half a second heard, less the filter's lookahead (11 to 16 ms, never growing).
        const int heard = static_cast<int>(SOUNDIN_ReadPosition() / 2);
        EXPECT_GT(heard, 22050 - 800);
        EXPECT_LE(heard, 22050);
        double worst = 0;
        for (int w = 0; w < SOUNDIN_WindowSize; w++) {
            const double t = (heard - SOUNDIN_WindowSize + w) / 44100.0;
            worst = std::max(worst, std::fabs(SOUNDIN_Window[w] - tone(t) * 32767.0 / 32768.0));
        }
        EXPECT_LE(worst, 3.0);
        MUSIC_Free();
        std::vector<std::int16_t> rest(30 * 48000);
        MUSIC_TakeFramePcm(rest.data(), 30 * 48000);
    }
}

TEST_F(SoundCapture, SourcesThatCannotStartFailAndKeepGains)
{
    GBL_Config.Sound = 0;
    const char *sources[] = {"no-such-file.wav", "music"};
    for (const char *source : sources) {
        SCOPED_TRACE(source);
        EXPECT_FALSE(SOUNDIN_StartSource(source));
        EXPECT_FALSE(SOUNDIN_Running());
        EXPECT_EQ(SOUNDIN_Gain[GAIN_Volume], 1.0f);
        SOUNDIN_Update();  // does nothing
        EXPECT_EQ(SOUNDIN_Measure[SOUND_Volume], 0.0f);
    }
    GBL_Config.Sound = 1;
    EXPECT_TRUE(SOUNDIN_StartSource("MUSIC"));
}

std::vector<std::int16_t> Captured;
std::atomic<int> CapturedCount{0};
void Capture(const std::int16_t *samples, int count)
{
    if (Captured.size() < 20000)
        Captured.insert(Captured.end(), samples, samples + count);
    CapturedCount.store(static_cast<int>(Captured.size()), std::memory_order_release);
}

TEST(SoundDevice, CaptureDeviceSamplesReachTheRingInOrder)
{
    // SDL's disk driver captures from a raw file: 44100 Hz mono 16-bit, as the capture asks for.
    std::vector<std::int16_t> raw(20000);
    for (std::size_t i = 0; i < raw.size(); i++)
        raw[i] = static_cast<std::int16_t>(static_cast<int>(i % 3000) * 20 - 30000);
    std::FILE *f = std::fopen("capture-in.raw", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(raw.data(), 2, raw.size(), f);
    std::fclose(f);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", "capture-in.raw", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    SOUNDIN_Stop();
    Captured.clear();
    CapturedCount.store(0);
    SOUNDIN_SetTap(Capture);
    ASSERT_TRUE(SOUNDIN_StartSource("device")) << AUDIO_LastError();
    const double deadline = CLOCK_GetTime() + 10000.0;
    while (CapturedCount.load(std::memory_order_acquire) < 20000 && CLOCK_GetTime() < deadline)
        std::this_thread::yield();
    SOUNDIN_Stop();  // the capture thread has ended when this returns
    SOUNDIN_SetTap(nullptr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_GE(Captured.size(), raw.size());
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), Captured.begin()));
}

TEST(SoundDevice, DefaultCaptureFailsWithoutADriverAndStartsOnTheDummyDriver)
{
    SOUNDIN_Stop();
    setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);  // what a machine without a sound card sees
    EXPECT_FALSE(SOUNDIN_StartSource("device"));
    EXPECT_FALSE(AUDIO_SubsystemActive());
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // its capture device delivers silence
    ASSERT_TRUE(SOUNDIN_StartSource("device")) << AUDIO_LastError();
    EXPECT_TRUE(AUDIO_CaptureOpen());
    SOUNDIN_Update();
    EXPECT_EQ(SOUNDIN_Measure[SOUND_Volume], 0.0f);
    // The desktop monitor needs PulseAudio; the dummy driver has none and says so.
    SOUNDIN_Stop();
    EXPECT_FALSE(SOUNDIN_StartSource("desktop"));
    SOUNDIN_Stop();
    EXPECT_FALSE(AUDIO_SubsystemActive());
}

}  // namespace
