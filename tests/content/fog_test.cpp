// The disco as the viewer sees it, from a recording: with the fog on, the room keeps its colour
// (the fog tints the depth instead of erasing it), measured as the mean saturation of the disco's
// frames with and without fog.
#include "../sys/png_read.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Records show seconds 0..31 at one frame a second into `folder`/frames with the fog on or off
// (the start menu's remembered choice); returns the exit status.
int RecordDisco(const fs::path &folder, bool fog)
{
    fs::remove_all(folder);
    fs::create_directories(folder / "frames");
    std::ofstream(folder / "extra.cfg") << "Fog=" << (fog ? 1 : 0) << "\nAsk=0\n";
    const std::string command = "cd '" + folder.string() + "' && env OMBRINE_NOBOXES=1 ASAN_OPTIONS=detect_leaks=0 '" +
                                OMBRINE_RUN_DIR "/intro' -render frames/ -fps 1 -keys 31:esc,32:esc > out.txt 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Mean HSV saturation of the picture rows the disco draws (the work view's 20-row bands left out).
double Saturation(const TPicture &p)
{
    double sum = 0.0;
    long count = 0;
    for (int y = 40; y < p.height - 40; y++)
        for (int x = 0; x < p.width; x++) {
            const std::uint32_t c = p.at(x, y);
            const int r = int(c >> 16) & 0xFF, g = int(c >> 8) & 0xFF, b = int(c) & 0xFF;
            const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
            sum += hi > 0 ? double(hi - lo) / hi : 0.0;
            count++;
        }
    return count ? sum / double(count) : 0.0;
}

// The disco's frames: show seconds 18 to 30 (after the logo, the processor test and the fade in).
double DiscoSaturation(const fs::path &folder)
{
    double sum = 0.0;
    int frames = 0;
    for (int second = 18; second <= 30; second++) {
        char name[64];
        std::snprintf(name, sizeof name, "frame%06d.png", second - 2);  // the first frame comes after the 2 s test
        TPicture p;
        if (!ReadPng((folder / "frames" / name).c_str(), p))
            continue;
        sum += Saturation(p);
        frames++;
    }
    EXPECT_GE(frames, 10) << folder;
    return frames ? sum / frames : 0.0;
}

}  // namespace

TEST(DiscoFog, TintsTheRoomInsteadOfErasingIt)
{
    const fs::path base = fs::current_path() / ("fog_" + std::to_string(getpid()));
    ASSERT_EQ(RecordDisco(base / "clear", false), 0);
    ASSERT_EQ(RecordDisco(base / "fog", true), 0);
    const double clear = DiscoSaturation(base / "clear"), fog = DiscoSaturation(base / "fog");
    std::printf("disco saturation: %.3f without fog, %.3f with fog (ratio %.3f)\n", clear, fog, clear > 0 ? fog / clear : 0.0);
    EXPECT_GT(clear, 0.05) << "the disco without fog has no colour at all";
    EXPECT_GE(fog, 0.9 * clear) << "the fog erases the room's colour";
    if (!::testing::Test::HasFailure())
        fs::remove_all(base);
}
