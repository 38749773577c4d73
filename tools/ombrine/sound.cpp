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
#include <vector>

// SOUND_Analyse checks the command line, then SOUND_Run sets up the clock, mixer, music and
// analyser in that order and loops over the frames. Each turn moves the clock one frame, updates
// the analyser and prints its two global arrays, SOUNDIN_Measure and SOUNDIN_Smooth. Rows go out
// as they are made; a failed write to standard output is left for TOOL_FinishStdout to find.
extern const char SOUND_Help[] =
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
    "values of the frame before, as in the intro.\n"
    "\n"
    "options: -r, --fps N   -j, --json   -v, --verbose   -h, --help   -V, --version\n";

// The order must match the indices of the analyser's arrays and the header line in SOUND_Run,
// which spells the names out again.
static const char *const SOUND_Names[SOUND_MeasureCount] = {"Volume", "Total", "Low", "Mid", "High", "Centroid", "Peak"};

static TToolJson SOUND_JsonSet(const float *values)
{
    // An ordered object, so the keys come out in the order of SOUND_Names.
    TToolJson set = TToolJson::object();
    for (int i = 0; i < SOUND_MeasureCount; i++)
        set[SOUND_Names[i]] = static_cast<double>(values[i]);
    return set;
}

static int SOUND_Run(const char *file, double fps, bool json)
{
    std::error_code error;
    const std::string path = std::filesystem::absolute(file, error).string();
    CLOCK_UseVirtual(fps);
    GBL_Config.Sound = 1;
    if (!MUSIC_Init(SOUNDIN_Rate, MUSIC_FlagInterpolate))
        return 1;
    // When the absolute path could not be made, the name goes in as given.
    if (!MUSIC_Load(error ? file : path.c_str())) {
        MUSIC_Free();
        return 1;
    }
    if (!SOUNDIN_StartSource("music")) {
        MUSIC_Free();
        return 1;
    }
    const double seconds = MUSIC_Duration();
    // The small addend saves a frame that rounding would lose: 0.29 s at 100 fps multiplies to
    // 28.999999999999996, which must count as 29 frames. A real fraction is still cut, 600.6 to
    // 600.
    const std::int64_t frames = static_cast<std::int64_t>(std::floor(seconds * fps + 1e-9));
    MUSIC_SetVolume(MUSIC_FullVolume);
    MUSIC_Play();

    if (json)
        std::printf("[");
    else
        std::printf("# frame time_ms Volume Total Low Mid High Centroid Peak"
                    " sVolume sTotal sLow sMid sHigh sCentroid sPeak\n");
    static std::int16_t discard[48000 * 2];
    // Counts from 1 because the clock steps before the analysis: at 60 fps the first row is for
    // 16.667 ms.
    for (std::int64_t f = 1; f <= frames; f++) {
        CLOCK_AdvanceFrame();
        SOUNDIN_Update();
        // The frame's PCM is not used here, so it is taken and dropped until a call returns none.
        while (MUSIC_TakeFramePcm(discard, 48000) > 0) {
        }
        if (json) {
            const TToolJson frame = {{"raw", SOUND_JsonSet(SOUNDIN_Measure)}, {"smooth", SOUND_JsonSet(SOUNDIN_Smooth)}};
            // The comma goes before each object but the first, so none trails; with no frames the
            // output is `[]`.
            std::printf("%s\n  %s", f > 1 ? "," : "", TOOL_JsonText(frame, TToolFloats::Digits9).c_str());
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
    // Undone in the reverse order of the setup: the analyser's source is the music, so it stops
    // first.
    SOUNDIN_Stop();
    MUSIC_Free();
    return 0;
}

int SOUND_Analyse(const TToolCommand &command, int argc, char **argv)
{
    std::vector<const char *> operands;
    double fps = 60.0;
    bool json = false;
    const int parsed = TOOL_Parse(command, argc, argv, {{"fps", 'r', true}, {"json", 'j', false}},
                                  [&](int key, const char *value) {
                                      if (key == 'j') {
                                          json = true;
                                          return TOOL_Run;
                                      }
                                      // Only 'r' is left here, and getopt_long has made sure that
                                      // it has a value.
                                      char *end = nullptr;
                                      fps = std::strtod(value, &end);
                                      // An empty text leaves end at value, and `60x` leaves it at
                                      // the x. The range is a negated test so that `nan`, which
                                      // strtod accepts, is refused too.
                                      if (end == value || *end || !(fps > 0.0 && fps <= 1000.0))
                                          return TOOL_Usage(command, "--fps needs a number of frames per second "
                                                                     "above 0, up to 1000");
                                      return TOOL_Run;
                                  },
                                  operands);
    if (parsed != TOOL_Run)
        return parsed;
    if (operands.empty())
        return TOOL_Usage(command, "no FILE given");
    if (operands.size() > 1)
        return TOOL_Usage(command, "one FILE only ('%s' is a second one)", operands[1]);
    if (!TOOL_CheckInput(command, operands[0]))
        return 1;
    return SOUND_Run(operands[0], fps, json);
}
