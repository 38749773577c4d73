// Live runs of the built intro where nobody can answer a window. Without a display (SDL fell back to
// a driver that shows nothing, or the one asked for cannot start) the run ends at once with one line
// and status 1; with a driver that shows nothing asked for, the setup window and the start menu take
// their choices without waiting, and the show plays (stereo) until it is stopped.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A fresh folder for one run, removed unless the test failed.
struct TRunFolder {
    fs::path path;
    TRunFolder()
    {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = fs::current_path() / (std::string("run_") + info->name() + "_" + std::to_string(getpid()));
        fs::remove_all(path);
        fs::create_directories(path / "xdg");
        chmod((path / "xdg").c_str(), 0700);
    }
    ~TRunFolder()
    {
        if (!::testing::Test::HasFailure()) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    }
};

std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs intro in `folder` with `env` (env(1) arguments: unsettings first) and `args`, stopped with SIGTERM after
// `seconds` (killed 5 s later); stdout and stderr go to `output`. Returns the exit status, -1 for a
// process that had to be killed. XDG_RUNTIME_DIR is a folder of the run's own, so a library probing
// for a Wayland display finds none without a word.
int RunIntro(const fs::path &folder, const std::string &env, const std::string &args, int seconds,
             std::string *output)
{
    const fs::path console = folder / "console.txt";
    const std::string command = "cd '" + folder.string() + "' && timeout --preserve-status -k 5 -s TERM " +
                                std::to_string(seconds) + " env -u DISPLAY -u WAYLAND_DISPLAY " + env +
                                " XDG_RUNTIME_DIR='" + (folder / "xdg").string() + "' '" OMBRINE_RUN_DIR "/intro' " +
                                args + " > '" + console.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    *output = ReadFile(console);
    return WIFEXITED(status) && WEXITSTATUS(status) != 128 + 9 ? WEXITSTATUS(status) : -1;
}

TEST(NoDisplay, LiveRunEndsAtOnceWithOneLine)
{
    struct TCase {
        const char *name, *env, *reason;
    };
    const TCase cases[] = {
        {"FallbackDriver", "-u SDL_VIDEODRIVER -u OMBRINE_DEBUG", "fell back to its offscreen driver"},
        {"AskedDriverCannotStart", "-u OMBRINE_DEBUG SDL_VIDEODRIVER=x11", "x11"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TRunFolder folder;
        std::string output;
        const int status = RunIntro(folder.path, std::string(c.env) + " OMBRINE_NOBOXES=0", "", 30, &output);
        EXPECT_EQ(status, 1) << output;
        ASSERT_FALSE(output.empty());
        EXPECT_EQ(output.find('\n'), output.size() - 1) << "one line only:\n" << output;
        EXPECT_EQ(output.rfind("intro: no display: ", 0), 0u) << output;
        EXPECT_NE(output.find(c.reason), std::string::npos) << output;
        EXPECT_NE(output.find("; to record the show without one: intro -render show.mp4\n"), std::string::npos)
            << output;
        EXPECT_FALSE(fs::exists(folder.path / "log.txt"));
    }
}

// Boxes on, the setup window and the start menu on: the dummy driver alone keeps both shut. The show
// runs until the termination request ends it (status 143).
TEST(NoDisplay, AskedUnseenDriverRunsWithoutWaitingOnWindows)
{
    TRunFolder folder;
    std::string output;
    const int status = RunIntro(folder.path,
                                "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy OMBRINE_NOBOXES=0 OMBRINE_DEBUG=1",
                                "-menu -capture music", 6, &output);
    EXPECT_EQ(status, 143) << output;
    for (const char *line : {"Setup window not shown (the video driver asked for shows nothing): its initial "
                             "choices are taken as RUN would",
                             "Start menu not shown (the video driver asked for shows nothing): its remembered "
                             "choices are taken",
                             "Sound output 44100 Hz, stereo"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    EXPECT_EQ(output.find("no display"), std::string::npos) << output;
}

}  // namespace
