// The sound libraries loaded by name when a file first needs them: a module plays without libsndfile
// (unless something else links it) and libsoxr mapped, a stream at another rate maps both; a library that cannot be loaded, or lacks
// the calls, fails the load as a file that cannot be opened does, with a line that says why.
#include "platform/clock.h"
#include "base/config.h"
#include "base/log.h"
#include "sound/music.h"
#include "sound/soundin.h"
#include "sound/soundlib.h"
#include "../sound/sound_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// True when a mapping of this process names `part`.
bool Mapped(const char *part)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// A 16-bit mono WAV of a 441 Hz square wave, written byte by byte (this program has no libsndfile).
std::string WriteWav(const char *name, int rate, int frames)
{
    const auto put32 = [](std::string &s, std::uint32_t v) {
        for (int i = 0; i < 4; i++)
            s += static_cast<char>(v >> (8 * i));
    };
    const auto put16 = [](std::string &s, std::uint16_t v) {
        s += static_cast<char>(v);
        s += static_cast<char>(v >> 8);
    };
    std::string data;
    for (int i = 0; i < frames; i++)
        put16(data, static_cast<std::uint16_t>((i * 441 * 2 / rate) % 2 ? 12000 : -12000));
    std::string file = "RIFF";
    put32(file, static_cast<std::uint32_t>(36 + data.size()));
    file += "WAVEfmt ";
    put32(file, 16);
    put16(file, 1);  // PCM
    put16(file, 1);  // mono
    put32(file, static_cast<std::uint32_t>(rate));
    put32(file, static_cast<std::uint32_t>(rate * 2));
    put16(file, 2);
    put16(file, 16);
    file += "data";
    put32(file, static_cast<std::uint32_t>(data.size()));
    file += data;
    const std::string temp = TEST_TempName(name);
    std::ofstream(temp, std::ios::binary) << file;
    return TEST_Publish(temp, name);
}

std::string ReadText(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SoundLibraries : public ::testing::Test {
protected:
    void SetUp() override
    {
        CLOCK_UseVirtual(60.0);
        log = "soundlib." + std::to_string(getpid()) + ".log";
        ASSERT_TRUE(LOG_Init(true, log.c_str()));
    }
    void TearDown() override
    {
        MUSIC_Free();
        std::vector<std::int16_t> rest(30 * 44100 * 2);
        MUSIC_TakeFramePcm(rest.data(), 30 * 44100);
        SOUNDIN_Stop();
        SOUNDLIB_UseFiles(nullptr, nullptr);
        CLOCK_UseWall();
        LOG_Close();
        std::remove(log.c_str());
    }
    // The loudest sample of the next second of music.
    static int Loudest()
    {
        int loudest = 0;
        for (int f = 0; f < 60; f++) {
            CLOCK_AdvanceFrame();
            std::vector<std::int16_t> pcm(4096 * 2);
            const int frames = MUSIC_TakeFramePcm(pcm.data(), 4096);
            for (int i = 0; i < frames * MUSIC_OutputChannels(); i++)
                loudest = std::max(loudest, std::abs(int(pcm[static_cast<std::size_t>(i)])));
        }
        return loudest;
    }
    std::string log;
};

TEST_F(SoundLibraries, LoadedOnlyForTheFilesThatNeedThem)
{
    // SDL's PulseAudio client links libsndfile itself on some systems: then only libsoxr is seen.
    const bool sndfileLinked = Mapped("libsndfile");
    GBL_Config.Sound = 1;
    ASSERT_TRUE(SOUNDIN_StartSource("music"));  // the analyser hears the music at the output's rate
    ASSERT_TRUE(MUSIC_Init(44100, MUSIC_FlagMono));
    const std::string module = TEST_WriteModule("soundlib.mod");
    ASSERT_TRUE(MUSIC_Load(module.c_str()));
    EXPECT_TRUE(MUSIC_IsModule());
    EXPECT_EQ(MUSIC_LoaderTrace().streamTries, 1);  // still offered to the stream loader first
    MUSIC_Play();
    EXPECT_GT(Loudest(), 1000);
    if (!sndfileLinked) {
        EXPECT_FALSE(Mapped("libsndfile")) << "a module needs no libsndfile";
    }
    EXPECT_FALSE(Mapped("libsoxr")) << "music at 44100 Hz needs no resampler";
    EXPECT_FALSE(Mapped("libgomp"));

    const std::string wav = WriteWav("soundlib22050.wav", 22050, 22050);
    ASSERT_TRUE(MUSIC_Load(wav.c_str()));
    EXPECT_TRUE(MUSIC_IsStream());
    MUSIC_Play();
    EXPECT_GT(Loudest(), 10000);  // resampled to 44100 Hz
    EXPECT_TRUE(Mapped("libsndfile"));
    EXPECT_TRUE(Mapped("libsoxr"));
}

TEST_F(SoundLibraries, UnloadableLibrariesFailTheLoadWithALine)
{
    struct Case {
        const char *file;
        const char *sndfileLine, *soxrLine;
    };
    const Case cases[] = {
        {"libombrine-no-such-library.so.1", "libsndfile cannot be loaded: libombrine-no-such-library.so.1: cannot open",
         "libsoxr cannot be loaded: libombrine-no-such-library.so.1: cannot open"},
        {"libz.so.1", "libsndfile cannot be loaded: libz.so.1 lacks sf_open, sf_open_virtual, ",
         "libsoxr cannot be loaded: libz.so.1 lacks soxr_create, soxr_delete, "},
    };
    const std::string same = WriteWav("soundlib44100.wav", 44100, 44100);
    const std::string other = WriteWav("soundlib22050.wav", 22050, 22050);
    ASSERT_TRUE(MUSIC_Init(44100, MUSIC_FlagMono));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Without libsndfile a module loads without asking for it; no stream loads.
        SOUNDLIB_UseFiles(c.file, nullptr);
        const std::size_t before = ReadText(log).size();
        const std::string module = TEST_WriteModule("soundlib.mod");
        EXPECT_TRUE(MUSIC_Load(module.c_str()));
        EXPECT_EQ(ReadText(log).find("libsndfile cannot be loaded", before), std::string::npos);
        EXPECT_FALSE(MUSIC_Load(same.c_str()));
        EXPECT_FALSE(SOUNDIN_StartSource(same.c_str()));
        // Without libsoxr a stream at the output's rate loads, one at another rate does not.
        SOUNDLIB_UseFiles(nullptr, c.file);
        EXPECT_TRUE(MUSIC_Load(same.c_str()));
        EXPECT_FALSE(MUSIC_Load(other.c_str()));
        EXPECT_FALSE(SOUNDIN_StartSource(other.c_str()));
        const std::string text = ReadText(log);
        EXPECT_NE(text.find(c.sndfileLine), std::string::npos) << text;
        EXPECT_NE(text.find(c.soxrLine), std::string::npos) << text;
        // Said again for each file, not searched again: the same line.
        EXPECT_NE(text.find(std::string("Could not start sound capture from \"") + same + "\" (" + c.sndfileLine),
                  std::string::npos) << text;
    }
}

}  // namespace
