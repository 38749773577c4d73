// `ombrine sound analyse` run as a user runs it: the frame count, the columns and the JSON shape.
#include "sound_files.h"

#include <gtest/gtest.h>
#ifdef OMBRINE_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// Runs the tool with `arguments`; returns its standard output and sets *status to its exit status.
std::string RunTool(const std::string &arguments, int *status)
{
    // popen hands the line to a shell, so spaces split `arguments` and shell characters in it take
    // effect. Only standard output is captured; error text is dropped.
    const std::string command = std::string(OMBRINE_TOOL) + " " + arguments + " 2>/dev/null";
    std::FILE *pipe = popen(command.c_str(), "r");
    std::string out;
    if (!pipe) {
        *status = -1;
        return out;
    }
    char buffer[4096];
    std::size_t n;
    // Reads to the end before pclose, so the tool never writes into a closed pipe. The explicit
    // length keeps any NUL bytes.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // pclose waits for the command and returns a wait status, not an exit code; anything but a
    // normal exit becomes -1, which matches no status expected below.
    const int raw = pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TEST(SoundTool, PrintsOneLineOfFourteenMeasuresPerFrame)
{
    // A 1.5 s tone at 25 fps: frames 1 .. 37.
    const std::string wav = TEST_WriteWav("tool.wav", 22050, 1, 33075,
                                          [](int i, int) { return static_cast<int>(8000 * std::sin(i * 0.3)); });
    int status = 0;
    std::istringstream text(RunTool("sound analyse " + wav + " --fps 25", &status));
    ASSERT_EQ(status, 0);
    std::string line;
    ASSERT_TRUE(std::getline(text, line));
    EXPECT_EQ(line, "# frame time_ms Volume Total Low Mid High Centroid Peak"
                    " sVolume sTotal sLow sMid sHigh sCentroid sPeak");
    int frames = 0;
    double lastVolume = 0;
    while (std::getline(text, line)) {
        std::istringstream fields(line);
        int frame = 0;
        double time = 0, values[14];
        fields >> frame >> time;
        for (double &v : values)
            fields >> v;
        // A failed extraction stays set on the stream, so this one check covers all sixteen
        // fields: a short or non-numeric line fails here.
        ASSERT_FALSE(fields.fail()) << line;
        frames++;
        EXPECT_EQ(frame, frames);
        // One frame at 25 fps lasts 1000 / 25 = 40 ms, so frame 1 is stamped 40 and frame 37 is
        // stamped 1480.
        EXPECT_NEAR(time, frames * 40.0, 1e-3);
        lastVolume = values[0];
    }
    // 33075 / 22050 = 1.5 s, and 1.5 * 25 = 37.5: the unfinished half frame gets no line.
    EXPECT_EQ(frames, 37);
    // 32000 / (pi * 32768) is about 0.311.
    EXPECT_NEAR(lastVolume, 2.0 * 8000 * 2 / M_PI / 32768, 0.01);  // gain 2 times the mean |sine|
}

TEST(SoundTool, JsonHoldsRawAndSmoothPerFrame)
{
    const std::string mod = TEST_WriteModule("tool.mod");
    int status = 0;
    const std::string out = RunTool("sound analyse " + mod + " --json", &status);
    ASSERT_EQ(status, 0);
#ifdef OMBRINE_HAVE_JSON
    const nlohmann::json frames = nlohmann::json::parse(out);
    ASSERT_TRUE(frames.is_array());
    EXPECT_EQ(frames.size(), 57u);  // 0.96 s at 60 fps
    const char *names[] = {"Volume", "Total", "Low", "Mid", "High", "Centroid", "Peak"};
    for (const auto &frame : frames) {
        ASSERT_EQ(frame.size(), 2u);
        for (const char *set : {"raw", "smooth"}) {
            // Exactly seven entries, together with the seven names looked up below, leaves no room
            // for an extra or renamed measure.
            ASSERT_EQ(frame.at(set).size(), 7u);
            for (const char *name : names)
                ASSERT_TRUE(frame.at(set).at(name).is_number()) << set << "." << name;
        }
    }
    // The first analysed frame (once the read position has passed 2048 bytes) starts smoothing
    // from zero.
    std::size_t first = 0;
    // The size test comes first, so an all-silent result ends the loop and fails the next
    // assertion instead of indexing past the end.
    while (first < frames.size() && frames[first]["raw"]["Volume"].get<double>() == 0.0)
        first++;
    ASSERT_LT(first, 4u);
    // Smoothing from zero gives (0 + raw) / 2 on this frame, hence the doubling.
    EXPECT_DOUBLE_EQ(frames[first]["smooth"]["Volume"].get<double>() * 2,
                     frames[first]["raw"]["Volume"].get<double>());
    EXPECT_GT(frames[10]["raw"]["Low"].get<double>(), 0.01);
    EXPECT_EQ(frames[50]["raw"]["Volume"].get<double>(), 0.0);  // silenced by the second pattern
#else
    EXPECT_EQ(out.front(), '[');
#endif
}

TEST(SoundTool, RefusesBadArguments)
{
    // This test creates no a.wav, yet 2 is expected and not the 1 of an unopenable file: bad
    // arguments have to be refused before the file matters.
    const char *cases[] = {"", "analyse", "analyse a.wav --fps 0", "analyse a.wav --fps x", "analyse a.wav --bogus",
                           "analyse a.wav b.wav", "mix a.wav"};
    for (const char *arguments : cases) {
        int status = 0;
        RunTool(std::string("sound ") + arguments, &status);
        EXPECT_EQ(status, 2) << arguments;
    }
    int status = 0;
    RunTool("sound analyse no-such-file.wav", &status);
    EXPECT_EQ(status, 1);
    // The usage text must be on standard output to be found, as RunTool discards standard error.
    EXPECT_NE(RunTool("sound --help", &status).find("usage: ombrine sound analyse"), std::string::npos);
    EXPECT_EQ(status, 0);
}

}  // namespace
