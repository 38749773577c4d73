// The built intro run from outside in an empty folder: the start-up order, the log file it writes,
// the settings file it saves, and the help and information boxes on stderr.
#include "base/config.h"
#include "platform/os.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        {"config", "SoundFlags", "6"},
        {"config", "SoundQuality", "44100"},
        {"config", "Priority", "1"},
        {"config", "MaxFps", "70"},
        {"config", "Fps", "0"},
        {"config", "Capture", "device"},
        {"config", "NoBoxes", "1"},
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
