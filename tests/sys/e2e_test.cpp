// The built intro under Xvfb with the test card: ESC is pressed through the SDL event queue after a
// few shown frames, the shown frame is saved, and the run must end cleanly.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "png_read.h"

namespace {

std::string ReadText(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TestCard, RunsUnderXvfbAndEndsOnEscape)
{
    if (!std::filesystem::exists("/usr/bin/xvfb-run"))
        GTEST_SKIP() << "xvfb-run is not installed";
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("ombrine_card_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string command =
        "cd '" + folder.string() + "' && env -u SDL_VIDEODRIVER OMBRINE_NOBOXES=1 OMBRINE_TEST_ESCAPE=30 "
        "TSAN_OPTIONS=suppressions=" OMBRINE_SOURCE_DIR "/tests/sys/tsan_mesa.supp "
        "OMBRINE_SCREENSHOT=shot.png OMBRINE_SCREENSHOT_FRAME=20 "
        "xvfb-run -a -n " + std::to_string(100 + getpid() % 800) + " -s '-screen 0 1024x768x24' '" OMBRINE_RUN_DIR "/intro' "
        "-nomenu -logs -capture music -width 640 -height 480 -fps -profile > out.txt 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = ReadText(folder / "out.txt");
    struct TCleanUp {
        std::filesystem::path folder;
        // A failed run keeps its folder (log, output, screenshot) for a person to look at.
        ~TCleanUp()
        {
            if (!::testing::Test::HasFailure())
                std::filesystem::remove_all(folder);
        }
    } cleanUp{folder};
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    const std::string log = ReadText(folder / "log.txt");
    // The test card stands in for the show until the intro exists; its own checks follow below.
    const bool card = log.find("Test card shown for 30 frames") != std::string::npos;
    EXPECT_NE(log.find("Mem Not Freed       [   0 pointers]=        0 bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("Application closed"), std::string::npos) << log;

    TPicture shot;
    ASSERT_TRUE(ReadPng((folder / "shot.png").c_str(), shot)) << output;
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    long lit = 0;
    for (std::uint32_t p : shot.pixels)
        lit += p != 0;
    EXPECT_GT(lit, long(shot.pixels.size()) / 2) << "the shown frame is mostly black";
    if (!card)
        return;
    // The colour bars, below the profiler's legend: white first, magenta fifth, black last.
    EXPECT_TRUE(Near(shot.at(40, 200), 0xFFFFFF, 0));
    EXPECT_TRUE(Near(shot.at(360, 200), 0xFF00FF, 0));
    EXPECT_TRUE(Near(shot.at(620, 200), 0x000000, 0));
    // The profiler's bar across the top: the two flip sections and the card's green.
    bool green = false;
    for (int x = 0; x < 640; ++x)
        green |= shot.at(x, 10) == 0x00FF00;
    EXPECT_TRUE(green) << "no profiler bar for the test card";
}

}  // namespace
