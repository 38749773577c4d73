// ombrine sound analyse: plays a music file through the engine's own mixer on the virtual clock and
// feeds it to the sound input analyser as its capture source, frame by frame, printing what the
// intro's effects would read at each frame.
#include "tool.h"

#include "platform/clock.h"
#include "base/config.h"
#include "base/log.h"
#include "sound/music.h"
#include "sound/soundin.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

static const char SOUND_Usage[] =
    "usage: ombrine sound analyse FILE [--fps N] [--json]\n"
    "\n"
    "Plays FILE (a WAV, FLAC, Ogg or MP3 stream, or a tracker module) once through the intro's mixer\n"
    "at 44100 Hz and feeds it to the sound input analyser as if it were captured, at N frames per\n"
    "second (default 60), exactly as the intro's `music` capture source hears it. Prints one line\n"
    "per frame (frames 1 .. trunc(length * N); frame f is analysed at f / N seconds):\n"
    "\n"
    "  frame time_ms Volume Total Low Mid High Centroid Peak  (the raw measures)\n"
    "                sVolume sTotal sLow sMid sHigh sCentroid sPeak  (the smoothed ones)\n"
    "\n"
    "after a header line starting with '#'. With --json: an array with one object per frame,\n"
    "{\"raw\": {...}, \"smooth\": {...}}, each holding Volume, Total, Low, Mid, High, Centroid and\n"
    "Peak. Frames in the first 23 ms after each one-second wrap of the capture buffer keep the\n"
    "values of the frame before, as in the intro.\n";

static const char *const SOUND_Names[SOUND_MeasureCount] = {"Volume", "Total", "Low", "Mid", "High", "Centroid", "Peak"};

static void SOUND_PrintJsonSet(const char *name, const float *values)
{
    std::printf("\"%s\": {", name);
    for (int i = 0; i < SOUND_MeasureCount; i++)
        std::printf("%s\"%s\": %.9g", i ? ", " : "", SOUND_Names[i], static_cast<double>(values[i]));
    std::printf("}");
}

static int SOUND_Analyse(const char *file, double fps, bool json)
{
    std::error_code error;
    const std::string path = std::filesystem::absolute(file, error).string();
    CLOCK_UseVirtual(fps);
    GBL_Config.Sound = 1;
    if (!MUSIC_Init(SOUNDIN_Rate, MUSIC_FlagStereo | MUSIC_FlagInterpolate))
        return 1;
    if (!MUSIC_Load(error ? file : path.c_str())) {
        MUSIC_Free();
        return 1;
    }
    if (!SOUNDIN_StartSource("music")) {
        MUSIC_Free();
        return 1;
    }
    const double seconds = MUSIC_Duration();
    const std::int64_t frames = static_cast<std::int64_t>(std::floor(seconds * fps + 1e-9));
    MUSIC_SetVolume(MUSIC_FullVolume);
    MUSIC_Play();

    if (json)
        std::printf("[");
    else
        std::printf("# frame time_ms Volume Total Low Mid High Centroid Peak"
                    " sVolume sTotal sLow sMid sHigh sCentroid sPeak\n");
    static std::int16_t discard[48000 * 2];
    for (std::int64_t f = 1; f <= frames; f++) {
        CLOCK_AdvanceFrame();
        SOUNDIN_Update();
        while (MUSIC_TakeFramePcm(discard, 48000) > 0) {
        }
        if (json) {
            std::printf("%s\n  {", f > 1 ? "," : "");
            SOUND_PrintJsonSet("raw", SOUNDIN_Measure);
            std::printf(", ");
            SOUND_PrintJsonSet("smooth", SOUNDIN_Smooth);
            std::printf("}");
        } else {
            std::printf("%lld %.3f", static_cast<long long>(f), CLOCK_GetTime());
            for (float v : SOUNDIN_Measure)
                std::printf(" %.6f", static_cast<double>(v));
            for (float v : SOUNDIN_Smooth)
                std::printf(" %.6f", static_cast<double>(v));
            std::printf("\n");
        }
    }
    if (json)
        std::printf("%s]\n", frames ? "\n" : "");
    SOUNDIN_Stop();
    MUSIC_Free();
    return std::fflush(stdout) == 0 ? 0 : 1;
}

static int SoundMain(int argc, char **argv)
{
    if (TOOL_WantsHelp(argc, argv)) {
        std::fputs(SOUND_Usage, stdout);
        return 0;
    }
    if (argc < 2 || (std::strcmp(argv[1], "analyse") != 0 && std::strcmp(argv[1], "analyze") != 0)) {
        std::fputs(SOUND_Usage, stderr);
        return 2;
    }
    const char *file = nullptr;
    double fps = 60.0;
    bool json = false;
    for (int i = 2; i < argc; i++) {
        if (!std::strcmp(argv[i], "--json")) {
            json = true;
        } else if (!std::strcmp(argv[i], "--fps")) {
            char *end = nullptr;
            fps = i + 1 < argc ? std::strtod(argv[i + 1], &end) : 0.0;
            if (!end || *end || !(fps > 0.0 && fps <= 1000.0)) {
                std::fprintf(stderr, "ombrine sound: --fps needs a number of frames per second above 0, up to 1000\n");
                return 2;
            }
            i++;
        } else if (argv[i][0] == '-' && argv[i][1]) {
            std::fprintf(stderr, "ombrine sound: unknown option '%s'\n", argv[i]);
            return 2;
        } else if (!file) {
            file = argv[i];
        } else {
            std::fprintf(stderr, "ombrine sound: one FILE only ('%s' is a second one)\n", argv[i]);
            return 2;
        }
    }
    if (!file) {
        std::fputs(SOUND_Usage, stderr);
        return 2;
    }
    return SOUND_Analyse(file, fps, json);
}

static TToolCommand cmd("sound", "what the sound input analyser hears in a music file", SoundMain);
