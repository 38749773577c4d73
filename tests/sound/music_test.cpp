// The music player on the virtual clock (sample-exact), through SDL's dummy and disk drivers (the
// real audio callback), and with sound off.
#include "platform/audio.h"
#include "platform/clock.h"
#include "base/config.h"
#include "sound/music.h"
#include "sound/soundin.h"
#include "sound_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// The ramp stream: 44100 Hz mono, one second, sample i = (i % 1000) * 16 - 8000.
int Ramp(int i)
{
    return (i % 1000) * 16 - 8000;
}

class MusicVirtual : public ::testing::Test {
protected:
    void SetUp() override { CLOCK_UseVirtual(60.0); }
    void TearDown() override
    {
        MUSIC_Free();
        std::vector<std::int16_t> rest(30 * 44100 * 2);
        MUSIC_TakeFramePcm(rest.data(), 30 * 44100);
        SOUNDIN_Stop();
        CLOCK_UseWall();
    }
    // Presents one frame and takes its music.
    std::vector<std::int16_t> Frame()
    {
        CLOCK_AdvanceFrame();
        std::vector<std::int16_t> pcm(4096 * 2);
        const int frames = MUSIC_TakeFramePcm(pcm.data(), 4096);
        pcm.resize(static_cast<std::size_t>(frames) * MUSIC_OutputChannels());
        return pcm;
    }
};

TEST_F(MusicVirtual, StreamPlaysSampleExactWithVolumeStepsRestartAndLoop)
{
    const std::string name = TEST_WriteWav("ramp44100.wav", 44100, 1, 44100, [](int i, int) { return Ramp(i); });
    ASSERT_TRUE(MUSIC_Init(44100, MUSIC_FlagMono));  // mono, 16 bits
    ASSERT_TRUE(MUSIC_Load(name.c_str()));
    EXPECT_TRUE(MUSIC_IsStream());
    EXPECT_EQ(MUSIC_LoaderTrace().moduleTries, 0);  // a stream never reaches the module loader
    EXPECT_EQ(MUSIC_Duration(), 1.0);
    EXPECT_TRUE(Frame().size() == 735u);  // silence before MUSIC_Play, still one frame of it
    MUSIC_Play();
    std::int64_t played = 0;  // ramp index of the next sample
    struct Step { int set; int reads; double gain; };
    constexpr Step steps[] = {{100, 100, 1.0}, {50, 50, 0.5}, {0, 0, 0.0}, {255, 255, 1.0},
                              {150, 150, 1.0}, {-5, 0, 0.0}, {300, 255, 1.0}, {100, 100, 1.0}};
    for (const Step &step : steps) {
        MUSIC_SetVolume(step.set);
        EXPECT_EQ(MUSIC_GetVolume(), step.reads);
        const std::vector<std::int16_t> pcm = Frame();
        ASSERT_EQ(pcm.size(), 735u);
        for (std::size_t j = 0; j < pcm.size(); j++)
            ASSERT_NEAR(pcm[j], Ramp(static_cast<int>((played + j) % 44100)) * step.gain, 1.0)
                << "volume " << step.set << ", sample " << j;
        played += 735;
    }
    MUSIC_PlayFrom(7);  // a stream restarts from its beginning whatever the position
    std::vector<std::int16_t> pcm = Frame();
    for (std::size_t j = 0; j < pcm.size(); j++)
        ASSERT_EQ(pcm[j], Ramp(static_cast<int>(j))) << j;
    // Sixty more frames run past the end of the one-second file: it loops without a gap.
    for (int f = 1; f <= 60; f++) {
        pcm = Frame();
        for (std::size_t j = 0; j < pcm.size(); j++)
            ASSERT_EQ(pcm[j], Ramp(static_cast<int>((f * 735 + j) % 44100))) << "frame " << f;
    }
}

TEST_F(MusicVirtual, TakesExactlyTheSamplesOfEachFrame)
{
    struct Case { double fps; int rate; int flags; int channels; };
    constexpr Case cases[] = {{60, 44100, 4, 2}, {25, 22050, 6, 1}, {30, 48000, 0, 2}, {24, 11025, 2, 1}};
    const std::string name = TEST_WriteWav("short.wav", 8000, 1, 800, [](int i, int) { return i; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fps);
        CLOCK_UseVirtual(c.fps);
        ASSERT_TRUE(MUSIC_Init(c.rate, c.flags));
        EXPECT_EQ(MUSIC_OutputChannels(), c.channels);
        ASSERT_TRUE(MUSIC_Load(name.c_str()));
        MUSIC_Play();
        std::int64_t total = 0;
        for (int f = 1; f <= 50; f++) {
            EXPECT_EQ(MUSIC_TakePosition(), total);
            total += static_cast<std::int64_t>(Frame().size()) / c.channels;
            ASSERT_EQ(total, static_cast<std::int64_t>(std::floor(f * c.rate / c.fps + 1e-6))) << "frame " << f;
        }
        MUSIC_Free();
        EXPECT_EQ(MUSIC_OutputRate(), 0);
    }
}

// Streams at another rate than the output go through a band-limited resampler: two sines in whole
// periods of the file (so the loop joins them seamlessly) come out as the same sines at the output
// rate, within 3 steps of 16 bits, across the loop and for both channels or their mean; linear
// interpolation misses them by 8 to 25 steps. The samples do not depend on how they are pulled (60
// or 24 frames a second), and a restart plays the first samples again.
TEST_F(MusicVirtual, StreamAtAnotherRateIsResampledBandLimited)
{
    struct Case { int fileRate; int fileChannels; int outRate; int flags; };
    constexpr Case cases[] = {{22050, 2, 44100, 4}, {48000, 2, 44100, MUSIC_FlagMono}, {32000, 1, 48000, 0},
                              {44100, 3, 22050, 4}};
    constexpr double f1 = 441.0, f2 = 1000.0;  // 22050, 48000, 32000 and 44100 Hz hold whole periods of both in 1 s
    const auto left = [](double t) { return 8000.0 * std::sin(2 * M_PI * f1 * t); };
    const auto right = [](double t) { return 6000.0 * std::sin(2 * M_PI * f2 * t + 0.5); };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.fileRate) + " Hz x" + std::to_string(c.fileChannels) + " to " +
                     std::to_string(c.outRate) + " Hz");
        const std::string name = TEST_WriteWav("sines.wav", c.fileRate, c.fileChannels, c.fileRate, [&](int i, int ch) {
            const double t = static_cast<double>(i) / c.fileRate;
            return static_cast<int>(std::lround(ch == 1 ? right(t) : ch == 0 ? left(t) : 20000.0));
        });
        // 2.5 s pulled frame by frame at two frame rates.
        std::vector<std::int16_t> runs[2];
        int channels = 0;
        for (int run = 0; run < 2; run++) {
            const double fps = run == 0 ? 60.0 : 24.0;
            CLOCK_UseVirtual(fps);
            ASSERT_TRUE(MUSIC_Init(c.outRate, c.flags));
            ASSERT_TRUE(MUSIC_Load(name.c_str()));
            ASSERT_TRUE(MUSIC_IsStream());
            channels = MUSIC_OutputChannels();
            MUSIC_Play();
            while (runs[run].size() < static_cast<std::size_t>(c.outRate * 5 / 2 * channels)) {
                const std::vector<std::int16_t> pcm = Frame();
                runs[run].insert(runs[run].end(), pcm.begin(), pcm.end());
            }
            if (run == 1) {
                // A restart plays the stream from its first sample again, through a fresh resampler.
                MUSIC_PlayFrom(0);
                std::vector<std::int16_t> again;
                while (again.size() < static_cast<std::size_t>(c.outRate / 2 * channels)) {
                    const std::vector<std::int16_t> pcm = Frame();
                    again.insert(again.end(), pcm.begin(), pcm.end());
                }
                EXPECT_TRUE(std::equal(again.begin(), again.end(), runs[0].begin()));
            }
            MUSIC_Free();
        }
        const std::size_t n = std::min(runs[0].size(), runs[1].size());
        EXPECT_TRUE(std::equal(runs[0].begin(), runs[0].begin() + static_cast<std::ptrdiff_t>(n), runs[1].begin()));
        // The filter starts on the file's abrupt first sample: compare from 0.1 s on.
        double worst = 0;
        for (std::size_t k = static_cast<std::size_t>(c.outRate / 10); k < n / channels; k++) {
            const double t = static_cast<double>(k) / c.outRate, scale = 32767.0 / 32768.0;
            const double l = left(t), r = c.fileChannels > 1 ? right(t) : l;
            const double want[2] = {channels == 2 ? l : (l + r) / 2, r};
            for (int ch = 0; ch < channels; ch++)
                worst = std::max(worst, std::fabs(runs[0][k * channels + ch] - want[ch] * scale));
        }
        EXPECT_LE(worst, 3.0);
    }
}

TEST_F(MusicVirtual, EightBitFlagKeepsTheTopByte)
{
    const std::string name = TEST_WriteWav("ramp44100.wav", 44100, 1, 44100, [](int i, int) { return Ramp(i); });
    ASSERT_TRUE(MUSIC_Init(44100, MUSIC_Flag8Bits));
    ASSERT_TRUE(MUSIC_Load(name.c_str()));
    MUSIC_Play();
    const std::vector<std::int16_t> pcm = Frame();
    ASSERT_EQ(pcm.size(), 2u * 735);
    int nonzero = 0;
    for (std::int16_t s : pcm) {
        ASSERT_EQ(s & 0xFF, 0);
        nonzero += s != 0;
    }
    EXPECT_GT(nonzero, 1000);
}

// Root mean square of interleaved samples [from, to) seconds of a recording at 44100 Hz stereo.
double Rms(const std::vector<std::int16_t> &pcm, double from, double to)
{
    const std::size_t a = static_cast<std::size_t>(from * 44100) * 2, b = static_cast<std::size_t>(to * 44100) * 2;
    double sum = 0;
    for (std::size_t i = a; i < b && i < pcm.size(); i++)
        sum += static_cast<double>(pcm[i]) * pcm[i];
    return std::sqrt(sum / static_cast<double>(b - a));
}

TEST_F(MusicVirtual, ModuleLoadsAfterTheStreamLoaderLoopsAndStartsAtAnOrder)
{
    const std::string name = TEST_WriteModule("square.mod");
    ASSERT_TRUE(MUSIC_Init(44100, MUSIC_FlagInterpolate));
    ASSERT_TRUE(MUSIC_Load(name.c_str()));
    EXPECT_TRUE(MUSIC_IsModule());
    const TMusicLoaderTrace trace = MUSIC_LoaderTrace();
    EXPECT_EQ(trace.streamTries, 1);  // offered to the stream loader first
    EXPECT_EQ(trace.moduleTries, 1);
    EXPECT_NEAR(MUSIC_Duration(), 0.96, 0.01);

    MUSIC_Play();
    std::vector<std::int16_t> pcm;
    for (int f = 0; f < 180; f++) {  // three seconds: three passes through the module
        const std::vector<std::int16_t> frame = Frame();
        pcm.insert(pcm.end(), frame.begin(), frame.end());
    }
    for (int pass = 0; pass < 3; pass++) {
        SCOPED_TRACE(pass);
        EXPECT_GT(Rms(pcm, pass * 0.96 + 0.05, pass * 0.96 + 0.43), 1000.0);  // the note sounds
        EXPECT_LT(Rms(pcm, pass * 0.96 + 0.53, pass * 0.96 + 0.91), 10.0);    // silenced by C00
    }

    MUSIC_PlayFrom(1);  // order 1: the silent pattern
    pcm.clear();
    for (int f = 0; f < 60; f++) {
        const std::vector<std::int16_t> frame = Frame();
        pcm.insert(pcm.end(), frame.begin(), frame.end());
    }
    EXPECT_LT(Rms(pcm, 0.0, 0.3), 10.0);
    EXPECT_GT(Rms(pcm, 0.5, 0.33 + 0.5), 1000.0);  // then it loops back to order 0
}

// Only regular files are read: a device would be read until memory runs out, a folder means nothing.
TEST_F(MusicVirtual, RefusesWhatIsNotARegularFile)
{
    ASSERT_TRUE(MUSIC_Init(44100, MUSIC_FlagInterpolate));
    const TMusicLoaderTrace before = MUSIC_LoaderTrace();
    for (const char *name : {"/dev/zero", "/tmp", "no-such-music.it"})
        EXPECT_FALSE(MUSIC_Load(name)) << name;
    EXPECT_EQ(MUSIC_LoaderTrace().streamTries, before.streamTries);  // refused before any loader
    EXPECT_FALSE(MUSIC_IsModule());
    MUSIC_Free();
}

TEST_F(MusicVirtual, MusicCaptureHearsWhatIsMixed)
{
    GBL_Config.Sound = 1;
    ASSERT_TRUE(SOUNDIN_StartSource("music"));
    const std::string name = TEST_WriteWav("ramp44100.wav", 44100, 1, 44100, [](int i, int) { return Ramp(i); });
    ASSERT_TRUE(MUSIC_Init(44100, MUSIC_FlagMono));
    ASSERT_TRUE(MUSIC_Load(name.c_str()));
    MUSIC_SetVolume(50);
    MUSIC_Play();
    std::vector<std::int16_t> pcm;
    for (int f = 0; f < 10; f++) {
        CLOCK_AdvanceFrame();
        SOUNDIN_Update();  // pumps the music itself; the frame's take comes after
        std::int16_t frame[1024];
        const int frames = MUSIC_TakeFramePcm(frame, 1024);
        ASSERT_EQ(frames, 735);
        pcm.insert(pcm.end(), frame, frame + frames);
        ASSERT_EQ(SOUNDIN_ReadPosition(), 2u * pcm.size());
        if (pcm.size() >= SOUNDIN_WindowSize) {  // before that the read position is under 2048 bytes
            ASSERT_TRUE(std::equal(SOUNDIN_Window, SOUNDIN_Window + SOUNDIN_WindowSize, pcm.end() - SOUNDIN_WindowSize))
                << "frame " << f;
        }
    }
    EXPECT_GT(SOUNDIN_Measure[SOUND_Volume], 0.0f);
}

TEST(MusicOff, NothingTouchesTheAudioSystem)
{
    const int initsBefore = AUDIO_InitCount();
    const TMusicLoaderTrace traceBefore = MUSIC_LoaderTrace();
    ASSERT_FALSE(MUSIC_Enabled());
    EXPECT_TRUE(MUSIC_Load("does-not-exist.it"));  // true when sound is not enabled
    MUSIC_Play();
    MUSIC_PlayFrom(0);
    MUSIC_SetVolume(255);
    EXPECT_EQ(MUSIC_GetVolume(), 0);  // F9 therefore does nothing audible
    MUSIC_Free();
    MUSIC_Pump();
    std::int16_t pcm[16];
    EXPECT_EQ(MUSIC_TakeFramePcm(pcm, 8), 0);
    const TMusicLoaderTrace trace = MUSIC_LoaderTrace();
    EXPECT_EQ(trace.streamTries, traceBefore.streamTries);  // no loader was asked
    EXPECT_EQ(trace.moduleTries, traceBefore.moduleTries);
    EXPECT_EQ(AUDIO_InitCount(), initsBefore);
    EXPECT_FALSE(AUDIO_SubsystemActive());
}

std::vector<std::int16_t> Heard;  // written on the audio thread, read after MUSIC_Free
void Hear(const std::int16_t *samples, int count)
{
    if (Heard.size() < 400000)
        Heard.insert(Heard.end(), samples, samples + count);
}

// Waits (yielding, bounded by the wall clock) until the device has mixed `frames` frames.
bool WaitForMixing(std::int64_t frames)
{
    const double deadline = CLOCK_GetTime() + 10000.0;
    while (MUSIC_MixedFrames() < frames)
        if (CLOCK_GetTime() > deadline)
            return false;
        else
            std::this_thread::yield();
    return true;
}

TEST(MusicDevice, PlaysThroughTheDummyDriverAndReleasesIt)
{
    CLOCK_UseWall();
    // No usable device (a machine without a sound card): sound stays off, the show goes on silent.
    setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    EXPECT_FALSE(MUSIC_Init(44100, 6));
    EXPECT_FALSE(MUSIC_Enabled());
    EXPECT_TRUE(MUSIC_Load("square.mod"));
    EXPECT_EQ(MUSIC_GetVolume(), 0);
    EXPECT_FALSE(AUDIO_SubsystemActive());

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string name = TEST_WriteModule("square.mod");
    ASSERT_TRUE(MUSIC_Init(44100, 6)) << AUDIO_LastError();
    EXPECT_TRUE(AUDIO_OutputOpen());
    EXPECT_STREQ(AUDIO_DriverName(), "dummy");
    ASSERT_TRUE(MUSIC_Load(name.c_str()));
    MUSIC_Play();
    EXPECT_TRUE(WaitForMixing(2048));
    MUSIC_Free();
    EXPECT_FALSE(AUDIO_OutputOpen());
    EXPECT_FALSE(AUDIO_SubsystemActive());
    EXPECT_EQ(MUSIC_GetVolume(), 0);
}

// The show listens to its own music: without a device the music still runs, silently, on the
// clock, and what it mixes reaches the listener (the analyser's music source).
TEST(MusicDevice, WithoutADeviceTheSilentFallbackStillFeedsTheListener)
{
    CLOCK_UseWall();
    setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    const std::string name = TEST_WriteModule("square.mod");
    MUSIC_SetSilentFallback(true);
    ASSERT_TRUE(MUSIC_Init(44100, 4));
    MUSIC_SetSilentFallback(false);
    EXPECT_TRUE(MUSIC_Enabled());
    EXPECT_FALSE(AUDIO_OutputOpen());
    ASSERT_TRUE(MUSIC_Load(name.c_str()));
    Heard.clear();
    MUSIC_SetListener([](const std::int16_t *mono, int count, int) { Hear(mono, count); });
    MUSIC_Play();
    const double until = CLOCK_GetTime() + 300.0;
    while (CLOCK_GetTime() < until) {
        MUSIC_Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    MUSIC_SetListener(nullptr);
    MUSIC_Free();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // About 0.3 s of music at 44100 Hz reached the listener, and it is not silence.
    EXPECT_GT(Heard.size(), 8000u);
    EXPECT_LT(Heard.size(), 40000u);
    EXPECT_TRUE(std::any_of(Heard.begin(), Heard.end(), [](std::int16_t v) { return v > 1000 || v < -1000; }));
}

TEST(MusicDevice, DiskDriverRecordsTheMixerOutput)
{
    CLOCK_UseWall();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "music-out.raw", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);  // no pacing: the callback runs as fast as it can
    const std::string name = TEST_WriteWav("ramp44100.wav", 44100, 1, 44100, [](int i, int) { return Ramp(i); });
    // The music capture source listens on the audio thread; the tap keeps all it heard.
    GBL_Config.Sound = 1;
    SOUNDIN_Stop();
    Heard.clear();
    SOUNDIN_SetTap(Hear);
    ASSERT_TRUE(SOUNDIN_StartSource("music"));
    ASSERT_TRUE(MUSIC_Init(44100, MUSIC_FlagMono)) << AUDIO_LastError();
    ASSERT_TRUE(MUSIC_Load(name.c_str()));
    MUSIC_SetVolume(100);
    const std::int64_t before = MUSIC_MixedFrames();
    MUSIC_Play();
    EXPECT_TRUE(WaitForMixing(before + 50000));
    MUSIC_Free();  // no callback runs once this returns
    SOUNDIN_Stop();
    SOUNDIN_SetTap(nullptr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    std::FILE *f = std::fopen("music-out.raw", "rb");
    ASSERT_NE(f, nullptr);
    std::vector<std::int16_t> out(200000);
    out.resize(std::fread(out.data(), 2, out.size(), f));
    std::fclose(f);
    // Silence until MUSIC_Play, then the ramp from its first sample.
    std::size_t first = 0;
    while (first < out.size() && out[first] == 0)
        first++;
    ASSERT_LT(first + 45000, out.size());
    for (std::size_t j = 0; j < 45000; j++)
        ASSERT_EQ(out[first + j], Ramp(static_cast<int>(j % 44100))) << j;
    // The analyser heard exactly what the device played, from the first mixed sample on.
    ASSERT_GE(Heard.size(), first + 45000);
    EXPECT_TRUE(std::equal(Heard.begin(), Heard.begin() + static_cast<std::ptrdiff_t>(first + 45000), out.begin()));
}

}  // namespace
