// The built intro run from outside in an empty folder: the start-up order, the log file it writes,
// the settings file it saves, and the help and information boxes on stderr.
#include "base/config.h"
#include "platform/os.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <vector>

// Runs the intro with `args` in the working folder; stderr goes to "stderr.txt". Returns the exit code
// (124 when it hung and had to be stopped after a minute).
static int RunIntro(const std::string &args)
{
    // The show runs until ESC (the presenter presses it after a few shown frames) or ends at once
    // where there is no sound capture.
    // In sanitizer builds the leak report of the system's display libraries would change the exit
    // code; the intro's own blocks are checked by its memory report instead.
    std::string command = "OMBRINE_TEST_ESCAPE=3 ASAN_OPTIONS=detect_leaks=0 timeout -k 5 60 '" OMBRINE_RUN_DIR "/intro' " + args +
                          " 2> stderr.txt > /dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

static std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

using TEntry = std::tuple<std::string, std::string, std::string>;  // section, key, value

static std::vector<TEntry> IniEntries(const std::string &text)
{
    std::vector<TEntry> entries;
    std::string section;
    for (const std::string &line : Lines(text)) {
        if (line.empty())
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        std::size_t eq = line.find('=');
        entries.emplace_back(section, line.substr(0, eq),
                             eq == std::string::npos ? "(no =)" : line.substr(eq + 1));
    }
    return entries;
}

TEST(Intro, RunsTheStartUpWritesTheLogAndSavesTheSettings)
{
    TestFolder folder;
    TestFolder::Write("ombrine.cfg", "[config]\r\nSave=1\r\n");
    ASSERT_EQ(RunIntro("-nomenu -logs -noboxes"), 0) << TestFolder::Read("stderr.txt");

    std::vector<std::string> log = Lines(TestFolder::Read("log.txt"));
    ASSERT_GE(log.size(), 6u) << TestFolder::Read("stderr.txt");
    EXPECT_EQ(log.front(), "(  1) - Starting Log-System");
    // Every line is numbered in order or opens a section; indentation grows only after a section.
    std::regex message(R"(( *)\(\s*(\d+)\) - (.*))"), section(R"(( *)\[- (.*) -\])");
    int expectedNumber = 1;
    std::size_t allowedIndent = 0;
    for (const std::string &line : log) {
        std::smatch m;
        if (std::regex_match(line, m, message)) {
            EXPECT_EQ(std::stoi(m[2]), expectedNumber++) << line;
            EXPECT_LE(m[1].length(), allowedIndent) << line;
            EXPECT_EQ(m[1].length() % 2, 0u) << line;
            allowedIndent = m[1].length();
        } else if (std::regex_match(line, m, section)) {
            EXPECT_LE(m[1].length(), allowedIndent) << line;
            allowedIndent = m[1].length() + 2;
        } else if (line.rfind("ERROR - ", 0) == 0) {
            // An error line (a machine without sound capture ends the show with one) has no number
            // and no indentation, and gives back one section level.
            allowedIndent = allowedIndent >= 2 ? allowedIndent - 2 : 0;
        } else {
            ADD_FAILURE() << "not a log line: " << line;
        }
    }
    ASSERT_GE(log.size(), 5u);
    std::size_t n = log.size();
    EXPECT_NE(log[n - 5].find("Total Mem Allocated ["), std::string::npos) << log[n - 5];
    EXPECT_NE(log[n - 4].find("Max Mem Allocated   ["), std::string::npos) << log[n - 4];
    EXPECT_NE(log[n - 3].find("Mem Not Freed       [   0 pointers]=        0 bytes"),
              std::string::npos) << log[n - 3];
    EXPECT_NE(log[n - 2].find("- Application closed"), std::string::npos);
    EXPECT_NE(log[n - 1].find("- Finishing Log-System"), std::string::npos);
    EXPECT_NE(TestFolder::Read("stderr.txt").find("Saving ombrine configuration"), std::string::npos);

    const std::string mmx = OS_CpuHasMmx() ? "1" : "0";
    const std::string warning = "00 Touching This File Is Very Dangerous 00";
    // The file's own section first (its Save line updated in place, new keys after it), then the
    // new sections in the order of the save.
    std::vector<TEntry> expected = {
        {"config", "Save", "1"},
        {"config", "SingleThread", "0"},
        {"config", "ZDFEnabled", "1"},
        {"config", "ZDFFile", "dovra3.zdf"},
        {"config", "Caption", "(- Dovra-3 Intro -)"},
        {"config", "ScrollText", "Zelvaron presents Dovra-3 - visit our home page at "
                                 "http://www.zelvaron.example/"},
        {"config", "Music", "dovra3.it"},
        {"config", "EasyWindow", "0"},
        {"config", "Menu", "0"},
        {"config", "FullScreen", "0"},
        {"config", "Profile", "0"},
        {"config", "Sound", "1"},
        {"config", "Looped", "0"},
        {"config", "MMX", mmx},
        {"config", "Logs", "1"},
        {"config", "SoundVolume", "255"},
        {"config", "SoundFlags", "4"},
        {"config", "SoundQuality", "44100"},
        {"config", "Priority", "1"},
        {"config", "MaxFps", "70"},
        {"config", "Fps", "0"},
        {"config", "Capture", "device"},
        {"config", "NoBoxes", "1"},
        {"config", "Presenter", "auto"},
        {warning, "Do it At your own risk!", "Make a backup of this file before touch anything"},
        {"screen", "Debug", "1"},
        {"screen", "Mouse", "1"},
        {"screen", "No8bpp", "1"},
        {"screen", "FixedScreen", "0"},
        {"screen", "FixedScaled", "0"},
        {"screen", "FixedWidth", "400"},
        {"screen", "FixedHeight", "300"},
        {"screen", "DefaultWidth", "400"},
        {"screen", "DefaultHeight", "300"},
        {"screen", "DefaultBpp", "32"},
        {"screen", "DefaultScreenCount", "0"},
        {"pctriangle", "Texel", "16"},
    };
    for (int i = 0; i < 9; i++)
        expected.emplace_back("Dummy", "Value" + std::to_string(i), "0");
    std::string cfg = TestFolder::Read("ombrine.cfg");
    EXPECT_EQ(IniEntries(cfg), expected) << cfg;
    EXPECT_EQ(cfg.find("\n\n"), std::string::npos) << "the CRLF file stays CRLF";
}

TEST(Intro, HelpAndInformationEndBeforeAnyFileExists)
{
    struct {
        const char *args;
        std::vector<std::string> wanted;  // lines that must be on stderr
    } cases[] = {
        {"-help -noboxes",
         {"[Ombrine Help - by Zelvaron] Comand line parameters:", " -nosound | sound",
          " -bpp [\"8\"/15/16/24/32]", " -nomenu | menu (needs libombrine.so)",
          " This Help Dialog [- | /][?/h/help/ayuda]", " Case Insensitive!"}},
        {"-logs -Info -h", {"[Zelvaron] Dovra-3 Intro - the Ombrine demo system"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        TestFolder folder;
        TestFolder::Write("ombrine.cfg", "[config]\nSave=1\nLogs=1\n");
        EXPECT_EQ(RunIntro(c.args), 0);
        std::string err = TestFolder::Read("stderr.txt");
        // The help text's lines end in line feed, carriage return: split on the line feeds.
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.front() == '\r')
                line.erase(0, 1);
            lines.push_back(line);
        }
        for (const std::string &w : c.wanted)
            EXPECT_NE(std::find(lines.begin(), lines.end(), w), lines.end()) << w << "\n" << err;
        if (c.wanted.size() > 1) {
            const std::string help = CONFIG_Help();  // the box's 20 lines, then the added ones
            EXPECT_EQ(std::count(err.begin(), err.end(), '\r'), std::count(help.begin(), help.end(), '\r')) << err;
        }
        EXPECT_FALSE(std::filesystem::exists("log.txt"));
        EXPECT_EQ(TestFolder::Read("ombrine.cfg"), "[config]\nSave=1\nLogs=1\n");
    }
}

// Runs `command` (with the intro's path in place of "INTRO") in the working folder; stdout goes to
// "stdout.txt", stderr to "stderr.txt". Returns the exit code, or 128 + the signal that ended it.
static int RunShell(const std::string &command)
{
    std::string line = command;
    const std::string intro = "'" OMBRINE_RUN_DIR "/intro'";
    for (std::size_t at; (at = line.find("INTRO")) != std::string::npos;)
        line.replace(at, 5, intro);
    int status = std::system(("ASAN_OPTIONS=detect_leaks=0 " + line + " > stdout.txt 2> stderr.txt").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Intro, HelpAndVersionGoToStdoutWithStatusZero)
{
    TestFolder folder;
    ASSERT_EQ(RunShell("INTRO --help"), 0);
    const std::string help = TestFolder::Read("stdout.txt");
    EXPECT_NE(help.find("Usage: intro"), std::string::npos) << help;
    EXPECT_NE(help.find(" -nomenu | menu (needs libombrine.so)\n"), std::string::npos) << help;
    EXPECT_NE(help.find(" -render ["), std::string::npos) << help;
    EXPECT_EQ(help.find('\r'), std::string::npos);
    EXPECT_EQ(TestFolder::Read("stderr.txt"), "");
    ASSERT_EQ(RunShell("INTRO --version"), 0);
    EXPECT_EQ(TestFolder::Read("stdout.txt").rfind("intro (Ombrine demo system) ", 0), 0u) << TestFolder::Read("stdout.txt");
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
    EXPECT_FALSE(std::filesystem::exists("ombrine.cfg"));
    // A failed write of the help is not a success.
    EXPECT_EQ(RunShell("INTRO --help > /dev/full; echo $? > status.txt; true"), 0);
    EXPECT_EQ(TestFolder::Read("status.txt"), "1\n");
}

// By default stderr holds each error once, as "intro: text", and none of the log's lines; -v adds
// them. A start-up that fails (here: the capture file is missing) ends with status 1.
TEST(Intro, QuietStderrAndStatusOneWhenTheShowCannotStart)
{
    TestFolder folder;
    ASSERT_EQ(RunShell("OMBRINE_DEBUG=0 INTRO -nomenu -capture missing.wav"), 1) << TestFolder::Read("stderr.txt");
    std::vector<std::string> lines = Lines(TestFolder::Read("stderr.txt"));
    ASSERT_EQ(lines.size(), 1u) << TestFolder::Read("stderr.txt");
    EXPECT_EQ(lines[0].rfind("intro: Could not start sound capture from \"missing.wav\"", 0), 0u) << lines[0];

    ASSERT_EQ(RunShell("OMBRINE_DEBUG=0 INTRO -v -nomenu -capture missing.wav"), 1);
    const std::string verbose = TestFolder::Read("stderr.txt");
    EXPECT_NE(verbose.find(") - Starting Log-System"), std::string::npos) << verbose;
    EXPECT_EQ(verbose.find("intro: Could not"), std::string::npos) << "the error twice:\n" << verbose;
    EXPECT_NE(verbose.find("ERROR - Could not start sound capture"), std::string::npos) << verbose;
}

// The menu library missing beside the program is a failed start-up: status 1 with the reason.
TEST(Intro, MissingMenuLibraryEndsWithStatusOne)
{
    TestFolder folder;
    std::filesystem::copy_file(OMBRINE_RUN_DIR "/intro", "intro");
    std::string command = "OMBRINE_DEBUG=0 ./intro -nomenu -capture music > stdout.txt 2> stderr.txt";
    int status = std::system(("ASAN_OPTIONS=detect_leaks=0 " + command).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << TestFolder::Read("stderr.txt");
    EXPECT_NE(TestFolder::Read("stderr.txt").find("libextra.so"), std::string::npos) << TestFolder::Read("stderr.txt");
}

// Ctrl-C in a live show ends it at once, without the 15-second ending, with status 130.
TEST(Intro, InterruptEndsALiveShowAtOnce)
{
    TestFolder folder;
    // Ctrl-C once the show plays (its log says so; a loaded machine may take seconds to get there),
    // a second later; the time counts from the signal. A show still running 10 s on is killed.
    const int status = RunShell(
        "OMBRINE_DEBUG=0 INTRO -nomenu -capture music -logs & pid=$!; i=0; "
        "while [ $i -lt 600 ] && kill -0 $pid 2>/dev/null && ! grep -q 'Start demo' log.txt 2>/dev/null; do "
        "sleep 0.1; i=$((i + 1)); done; sleep 1; date +%s.%N > signalled.txt; kill -INT $pid; "
        "i=0; while [ $i -lt 200 ] && kill -0 $pid 2>/dev/null && ! grep -q 'Finishing Log-System' log.txt; do "
        "sleep 0.05; i=$((i + 1)); done; [ $i -lt 200 ] || kill -KILL $pid; wait $pid; status=$?; "
        "date +%s.%N > ended.txt; exit $status");
    const double seconds = std::stod("0" + TestFolder::Read("ended.txt")) - std::stod("0" + TestFolder::Read("signalled.txt"));
    EXPECT_EQ(status, 130) << TestFolder::Read("stderr.txt");
    EXPECT_LT(seconds, 6.0) << "the show went on into its ending";
    const std::string log = TestFolder::Read("log.txt");
    EXPECT_NE(log.find("Start demo"), std::string::npos) << "the show never started\n" << log;
    EXPECT_NE(log.find("Application closed"), std::string::npos) << "no clean shutdown\n" << log;
    EXPECT_NE(log.find("Mem Not Freed       [   0 pointers]"), std::string::npos) << log;
}
