// The soundtrack as the show hears it: the generated module played through the intro's mixer on the
// virtual clock and fed to the sound input analyser at 60 frames a second (as `ombrine sound analyse`
// does), with each frame labelled by the part of the song it falls in (the parts come from the
// module's song message, "main 4-7": orders 4 to 7). Checked: what the floor and the dancers get
// from the analyser in the main and the quiet parts, where the camera cuts fall, and the mix itself.
#include "base/config.h"
#include "platform/clock.h"
#include "sound/music.h"
#include "sound/soundin.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double Fps = 60.0;
constexpr int FrameSamples = 735;  // 44100 / 60

struct TFrame {
    float smooth[SOUND_MeasureCount];
    float previous[SOUND_MeasureCount];
    double ms;
    std::string part;
};

struct TSong {
    std::vector<TFrame> frames;
    double peak = 0, sumSquares = 0, sumSide = 0;  // stereo output of the mixer, 16-bit units
    std::int64_t samples = 0;
    bool clipped = false;
    double tempo = 0;
    int speed = 0;
};

std::vector<unsigned char> Bytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Order -> part name, from lines such as "main 4-7" of the song message.
std::map<int, std::string> Parts(const std::string& message)
{
    std::map<int, std::string> parts;
    std::string text = message;
    std::replace(text.begin(), text.end(), '\r', '\n');
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        char name[32];
        int first = 0, last = 0;
        if (std::sscanf(line.c_str(), "%31s %d-%d", name, &first, &last) == 3)
            for (int o = first; o <= last; o++) parts[o] = name;
    }
    return parts;
}

// Plays the song once through the mixer and the analyser; libopenmpt alongside tells the order of
// each frame.
const TSong& Song()
{
    static TSong song;
    static bool done = false;
    if (done) return song;
    done = true;
    const std::string path = std::string(OMBRINE_RUN_DIR) + "/dovra3.it";
    std::vector<unsigned char> file = Bytes(path);
    openmpt_module* mod = openmpt_module_create_from_memory2(file.data(), file.size(), nullptr, nullptr, nullptr,
                                                            nullptr, nullptr, nullptr, nullptr);
    if (!mod) return song;
    const char* message = openmpt_module_get_metadata(mod, "message");
    std::map<int, std::string> parts = Parts(message ? message : "");
    openmpt_free_string(message);
    song.tempo = openmpt_module_get_current_tempo(mod);
    song.speed = openmpt_module_get_current_speed(mod);

    CLOCK_UseVirtual(Fps);
    GBL_Config.Sound = 1;
    if (!MUSIC_Init(SOUNDIN_Rate, MUSIC_FlagInterpolate) || !MUSIC_Load(path.c_str()) ||
        !SOUNDIN_StartSource("music")) {
        openmpt_module_destroy(mod);
        MUSIC_Free();
        return song;
    }
    const auto frames = static_cast<std::int64_t>(std::floor(MUSIC_Duration() * Fps + 1e-9));
    MUSIC_SetVolume(MUSIC_FullVolume);
    MUSIC_Play();
    std::vector<float> scratch(2 * FrameSamples);
    static std::int16_t pcm[48000 * 2];
    for (std::int64_t f = 1; f <= frames; f++) {
        CLOCK_AdvanceFrame();
        SOUNDIN_Update();
        int got;
        while ((got = MUSIC_TakeFramePcm(pcm, 48000)) > 0) {
            for (int i = 0; i < got; i++) {
                double l = pcm[2 * i], r = pcm[2 * i + 1];
                song.peak = std::max({song.peak, std::fabs(l), std::fabs(r)});
                song.clipped |= l >= 32767 || l <= -32768 || r >= 32767 || r <= -32768;
                song.sumSquares += l * l + r * r;
                song.sumSide += (l - r) * (l - r);
                song.samples++;
            }
        }
        openmpt_module_read_float_stereo(mod, 44100, FrameSamples, scratch.data(), scratch.data() + FrameSamples);
        TFrame frame;
        std::copy(SOUNDIN_Smooth, SOUNDIN_Smooth + SOUND_MeasureCount, frame.smooth);
        std::copy(SOUNDIN_Previous, SOUNDIN_Previous + SOUND_MeasureCount, frame.previous);
        frame.ms = CLOCK_GetTime();
        auto part = parts.find(openmpt_module_get_current_order(mod));
        frame.part = part == parts.end() ? "" : part->second;
        song.frames.push_back(frame);
    }
    SOUNDIN_Stop();
    MUSIC_Free();
    openmpt_module_destroy(mod);
    return song;
}

double Db(double v) { return 20 * std::log10(v / 32768.0 + 1e-12); }

// A floor level counts when trunc(Smooth x 512) lies above the floor's lowest level, 63.
bool Lit(float v) { return int(v * 512) > 63; }

struct TPartFigures {
    int frames = 0, low = 0, mid = 0, high = 0;
    double centroid = 0;
};

TPartFigures Figures(const TSong& song, const std::vector<std::string>& names)
{
    TPartFigures p;
    for (const TFrame& f : song.frames) {
        if (std::find(names.begin(), names.end(), f.part) == names.end()) continue;
        p.frames++;
        p.low += Lit(f.smooth[SOUND_Low]);
        p.mid += Lit(f.smooth[SOUND_Mid]);
        p.high += Lit(f.smooth[SOUND_High]);
        p.centroid += f.smooth[SOUND_Centroid];
    }
    if (p.frames) p.centroid /= p.frames;
    return p;
}

TEST(MusicFigures, SongNamesItsPartsAndKeepsTheTempo)
{
    const TSong& song = Song();
    ASSERT_FALSE(song.frames.empty());
    // 116 to 118 BPM (tempo at speed 6, four rows a beat): a bar lasts just over the 2 s a cut waits.
    EXPECT_EQ(song.speed, 6);
    EXPECT_GE(song.tempo, 116);
    EXPECT_LE(song.tempo, 118);
    std::map<std::string, int> seen;
    for (const TFrame& f : song.frames) seen[f.part]++;
    for (const char* part : {"intro", "build", "main", "break", "outro"}) EXPECT_GT(seen[part], 60 * 8) << part;
    EXPECT_EQ(seen[""], 0) << "frames outside every named part";
}

TEST(MusicFigures, FloorAndDancersListenInTheMainParts)
{
    const TSong& song = Song();
    ASSERT_FALSE(song.frames.empty());
    TPartFigures main = Figures(song, {"main"}), quiet = Figures(song, {"intro", "break", "outro"});
    ASSERT_GT(main.frames, 0);
    ASSERT_GT(quiet.frames, 0);
    const double n = main.frames;
    std::printf("main parts: low %.2f mid %.2f high %.2f of %d frames above 63/512, centroid %.3f; quiet: centroid %.3f\n",
                main.low / n, main.mid / n, main.high / n, main.frames, main.centroid, quiet.centroid);
    // The low band lights its floor levels in two fifths of the main part's frames at least, the mid
    // and high bands in a fifth.
    EXPECT_GE(main.low / n, 0.40);
    EXPECT_GE(main.mid / n, 0.20);
    EXPECT_GE(main.high / n, 0.20);
    for (int lit : {main.low, main.mid, main.high}) EXPECT_LT(lit / n, 0.95) << "a band stuck above the floor's base";
    // Dancer speed is Smooth.Centroid x 0.01 frames per ms: at least 1.5 poses a second in the main
    // parts, and still moving in the quiet ones.
    EXPECT_GE(main.centroid, 0.15);
    EXPECT_GE(quiet.centroid, 0.08);
}

TEST(MusicFigures, CamerasCutOnTheBar)
{
    const TSong& song = Song();
    ASSERT_FALSE(song.frames.empty());
    // The show's cut rule: more than 2000 ms since the last cut and a sound change, or 10000 ms.
    double last = -1e9;
    std::vector<double> cuts;
    for (const TFrame& f : song.frames) {
        const float* s = f.smooth;
        const float* p = f.previous;
        bool change = std::fabs(p[SOUND_Peak] - s[SOUND_Peak]) > 0.31f ||
                      std::fabs(p[SOUND_Centroid] - s[SOUND_Centroid]) > 0.35f ||
                      std::fabs(p[SOUND_Low] - s[SOUND_Low]) > 0.025f || std::fabs(p[SOUND_Total] - s[SOUND_Total]) > 0.025f;
        if ((f.ms - last > 2000 && change) || f.ms - last > 10000) {
            cuts.push_back(f.ms);
            last = f.ms;
        }
    }
    ASSERT_GT(cuts.size(), 20u);
    // A bar at 117 BPM is 2051 ms; a frame is 16.7 ms.
    int onBar = 0;
    for (std::size_t i = 1; i < cuts.size(); i++) onBar += cuts[i] - cuts[i - 1] >= 2000 && cuts[i] - cuts[i - 1] <= 2100;
    EXPECT_GE(double(onBar) / double(cuts.size() - 1), 0.75) << onBar << " of " << cuts.size() - 1 << " cuts";
}

TEST(MusicFigures, MixIsWideAndDoesNotClip)
{
    const TSong& song = Song();
    ASSERT_GT(song.samples, 0);
    EXPECT_FALSE(song.clipped);
    EXPECT_LT(Db(song.peak), -0.4);
    double rms = std::sqrt(song.sumSquares / (2.0 * double(song.samples)));
    double side = std::sqrt(song.sumSide / double(song.samples));
    std::printf("mix: peak %.2f dBFS, RMS %.2f dB, left minus right %.2f dB\n", Db(song.peak), Db(rms), Db(side));
    // Loud (about -11 to -12 dB RMS) and wide (the sides' difference no lower than -15 dB).
    EXPECT_GT(Db(rms), -12.3) << "RMS";
    EXPECT_LT(Db(rms), -10.5) << "RMS";
    EXPECT_GT(Db(side), -15.0) << "left minus right: a stereo image, not mono";
}

} // namespace
