// Settings: defaults, the file's keys and screen-mode list, the command line, saving and the
// argument array.
#include "base/config.h"

#include "base/ini.h"
#include "base/mem.h"
#include "base/global.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

class Config : public ::testing::Test {
protected:
    void SetUp() override { GBL_MMXPresent.store(1); }
    void TearDown() override { GBL_MMXPresent.store(0); }
    TestFolder folder;
};

TEST_F(Config, NoFileGivesTheDefaults)
{
    ASSERT_TRUE(CONFIG_Load());
    const TConfig &c = GBL_Config;
    EXPECT_EQ(c.Save, 0);
    EXPECT_EQ(c.Sound, 1);
    EXPECT_EQ(c.Menu, 1);
    EXPECT_EQ(c.Debug, 1);
    EXPECT_EQ(c.No8bpp, 1);
    EXPECT_EQ(c.MMX, 1);
    EXPECT_EQ(c.ZDFEnabled, 1);
    EXPECT_EQ(c.DefaultWidth, 400);
    EXPECT_EQ(c.DefaultHeight, 300);
    EXPECT_EQ(c.DefaultBpp, 32);
    EXPECT_EQ(c.FixedWidth, 400);
    EXPECT_EQ(c.FixedHeight, 300);
    EXPECT_EQ(c.SoundQuality, 44100);
    EXPECT_EQ(c.SoundFlags, 4);
    EXPECT_EQ(c.SoundVolume, 255);
    EXPECT_EQ(c.Priority, 1);
    EXPECT_EQ(c.MaxFps, 70);
    EXPECT_EQ(c.Texel, 16);
    EXPECT_STREQ(c.ZDFFile, "dovra3.zdf");
    EXPECT_STREQ(c.Music, "dovra3.it");
    EXPECT_STREQ(c.Caption, "(- Dovra-3 Intro -)");
    EXPECT_STREQ(c.Capture, "device");
    EXPECT_STREQ(c.Presenter, "auto");
    EXPECT_NE(std::strstr(c.ScrollText, "www.zelvaron.example"), nullptr);
    EXPECT_EQ(c.ScreenModes[0].Width, 0);
    EXPECT_EQ(c.NoBoxes, 0);
}

struct TLoadCase {
    const char *name;
    std::string file;
    bool mmxPresent;
    std::function<void(const TConfig &)> check;
};

static void ExpectMode(const TScreenMode &m, int w, int h, int b)
{
    EXPECT_EQ(m.Width, w);
    EXPECT_EQ(m.Height, h);
    EXPECT_EQ(m.Bpp, b);
}

static std::string HundredModes()
{
    std::string text = "[screen]\nDefaultScreenCount=100\n";
    for (int i = 0; i < 100; i++)
        text += "DefaultScreenWidth" + std::to_string(i) + "=" + std::to_string(1000 + i) + "\n";
    return text;
}

TEST_F(Config, LoadsTheFileKeys)
{
    const TLoadCase cases[] = {
        {"missing entry keys default to the values read",
         "[screen]\nDefaultScreenCount=2\nDefaultScreenWidth1=800\n", true,
         [](const TConfig &c) {
             ExpectMode(c.ScreenModes[0], 400, 300, 32);
             ExpectMode(c.ScreenModes[1], 800, 300, 32);
             EXPECT_EQ(c.ScreenModes[2].Width, 0);
         }},
        {"entry defaults follow the file's defaults",
         "[screen]\nDefaultWidth=640\nDefaultHeight=480\nDefaultBpp=16\nDefaultScreenCount=1\n"
         "DefaultScreenBpp0=24\n",
         true, [](const TConfig &c) { ExpectMode(c.ScreenModes[0], 640, 480, 24); }},
        {"at most 63 entries", HundredModes(), true,
         [](const TConfig &c) {
             EXPECT_EQ(c.ScreenModes[62].Width, 1062);
             EXPECT_EQ(c.ScreenModes[63].Width, 0);
         }},
        {"a negative count gives no entries", "[screen]\nDefaultScreenCount=-5\n", true,
         [](const TConfig &c) { EXPECT_EQ(c.ScreenModes[0].Width, 0); }},
        {"no MMX in the processor clears MMX", "[config]\nMMX=1\n", false,
         [](const TConfig &c) { EXPECT_EQ(c.MMX, 0); }},
        {"MMX kept with a processor that has it", "[config]\nMMX=1\n", true,
         [](const TConfig &c) { EXPECT_EQ(c.MMX, 1); }},
        {"any non-zero number is true, the byte keeps the low 8 bits",
         "[config]\nSound=0\nLogs=-3\nSave=256\n[screen]\nDefaultBpp=272\n", true,
         [](const TConfig &c) {
             EXPECT_EQ(c.Sound, 0);
             EXPECT_EQ(c.Logs, 1);
             EXPECT_EQ(c.Save, 1);
             EXPECT_EQ(c.DefaultBpp, 16);
         }},
        {"names without regard to case, CRLF lines, texts cut to 255",
         "[CONFIG]\r\nmusic=" + std::string(300, 'z') + "\r\nCAPTION = My Show \r\n[PcTriangle]\r\ntexel=8\r\n",
         true,
         [](const TConfig &c) {
             EXPECT_EQ(std::string(c.Music), std::string(255, 'z'));
             EXPECT_STREQ(c.Caption, "My Show");
             EXPECT_EQ(c.Texel, 8);
         }},
        {"the Dummy values", "[Dummy]\nValue0=1\nValue8=-9\n", true,
         [](const TConfig &c) {
             EXPECT_EQ(c.Value[0], 1);
             EXPECT_EQ(c.Value[4], 0);
             EXPECT_EQ(c.Value[8], -9);
         }},
    };
    for (const TLoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder::Write("ombrine.cfg", c.file);
        GBL_MMXPresent.store(c.mmxPresent ? 1 : 0);
        ASSERT_TRUE(CONFIG_Load());
        c.check(GBL_Config);
    }
}

struct TArgsCase {
    std::vector<std::string> args;  // after entry 0
    int result;
    std::function<void(const TConfig &)> check;
};

static int Parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "/usr/bin/intro");
    std::vector<char *> pointers;
    for (std::string &a : args)
        pointers.push_back(a.data());
    return SYS_ParseCommandLine(static_cast<int>(pointers.size()), pointers.data());
}

TEST_F(Config, ParsesTheCommandLine)
{
    auto none = [](const TConfig &) {};
    const TArgsCase cases[] = {
        {{"-WIDTH", "640", "-Height", "480"}, 1,
         [](const TConfig &c) {
             EXPECT_EQ(c.DefaultWidth, 640);
             EXPECT_EQ(c.DefaultHeight, 480);
         }},
        {{"-bpp", "272"}, 1, [](const TConfig &c) { EXPECT_EQ(c.DefaultBpp, 16); }},
        {{"-info", "-h"}, 2, none},
        {{"-h", "-info"}, 0, none},
        {{"-nosound", "/AYUDA", "-sound"}, 0, [](const TConfig &c) { EXPECT_EQ(c.Sound, 0); }},
        {{"/?"}, 0, none},
        {{"/Info"}, 2, none},
        {{"-width"}, 1, [](const TConfig &c) { EXPECT_EQ(c.DefaultWidth, 400); }},
        {{"-music"}, 1, [](const TConfig &c) { EXPECT_STREQ(c.Music, "dovra3.it"); }},
        {{"-music", std::string(300, 'q')}, 1,
         [](const TConfig &c) { EXPECT_EQ(std::string(c.Music), std::string(255, 'q')); }},
        // the value is consumed, and the checks after the option are made against it
        {{"-width", "-logs"}, 1,
         [](const TConfig &c) {
             EXPECT_EQ(c.DefaultWidth, 0);
             EXPECT_EQ(c.Logs, 1);
         }},
        {{"-width", "-h"}, 1, [](const TConfig &c) { EXPECT_EQ(c.DefaultWidth, 0); }},
        {{"-priority", " -3x", "-width", "12.5"}, 1,
         [](const TConfig &c) {
             EXPECT_EQ(c.Priority, -3);
             EXPECT_EQ(c.DefaultWidth, 12);
         }},
        {{"-nosound", "-fullscreen", "-loop", "-logs", "-nommx", "-fps", "-nomenu", "-profile",
          "-scaled", "-noboxes", "-capture", "music", "-unknown", "-NoSound", "-Presenter", "software"},
         1,
         [](const TConfig &c) {
             EXPECT_EQ(c.Sound, 0);
             EXPECT_EQ(c.FullScreen, 1);
             EXPECT_EQ(c.Looped, 1);
             EXPECT_EQ(c.Logs, 1);
             EXPECT_EQ(c.MMX, 0);
             EXPECT_EQ(c.Fps, 1);
             EXPECT_EQ(c.Menu, 0);
             EXPECT_EQ(c.Profile, 1);
             EXPECT_EQ(c.FixedScaled, 1);
             EXPECT_EQ(c.NoBoxes, 1);
             EXPECT_STREQ(c.Capture, "music");
             EXPECT_STREQ(c.Presenter, "software");
         }},
        {{"-sound", "-windowed", "-noloop", "-nologs", "-mmx", "-nofps", "-menu", "-noprofile",
          "-noscaled", "-boxes"},
         1,
         [](const TConfig &c) {
             EXPECT_EQ(c.Sound, 1);
             EXPECT_EQ(c.FullScreen, 0);
             EXPECT_EQ(c.Looped, 0);
             EXPECT_EQ(c.Logs, 0);
             EXPECT_EQ(c.MMX, 1);
             EXPECT_EQ(c.Fps, 0);
             EXPECT_EQ(c.Menu, 1);
             EXPECT_EQ(c.Profile, 0);
             EXPECT_EQ(c.FixedScaled, 0);
             EXPECT_EQ(c.NoBoxes, 0);
         }},
    };
    for (const TArgsCase &c : cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0] + " ...");
        CONFIG_Load();
        GBL_Config.FullScreen = 0;
        EXPECT_EQ(Parse(c.args), c.result);
        c.check(GBL_Config);
    }
}

TEST_F(Config, ProgramPathIsCheckedToo)
{
    CONFIG_Load();
    std::string path = "-h";
    char *args[] = {path.data()};
    EXPECT_EQ(SYS_ParseCommandLine(1, args), 0);
    EXPECT_EQ(SYS_ParseCommandLine(0, args), 1);
}

TEST_F(Config, EmptyArgumentIsAValue)
{
    CONFIG_Load();
    std::vector<std::string> line = {"intro", "-music", "", "-nosound"};
    std::vector<char *> argv;
    for (std::string &a : line)
        argv.push_back(a.data());
    ASSERT_TRUE(SYS_BuildArgs(static_cast<int>(argv.size()), argv.data()));
    EXPECT_EQ(SYS_ParseCommandLine(GBL_ArgCount, GBL_Args), 1);
    SYS_FreeArgs();
    EXPECT_STREQ(GBL_Config.Music, "");
    EXPECT_EQ(GBL_Config.Sound, 0);
}

TEST_F(Config, BoxSwitchAnywhereLastWins)
{
    struct {
        std::vector<std::string> args;
        int noBoxes;
    } cases[] = {{{"-help", "-noboxes"}, 1}, {{"-NOBOXES", "-boxes"}, 0}, {{"-x"}, 0}};
    for (auto &c : cases) {
        CONFIG_Load();
        std::vector<char *> pointers;
        for (std::string &a : c.args)
            pointers.push_back(a.data());
        SYS_ScanBoxSwitch(static_cast<int>(pointers.size()), pointers.data());
        EXPECT_EQ(GBL_Config.NoBoxes, c.noBoxes);
    }
}

TEST_F(Config, SavesSwitchesAndRoundTrips)
{
    TestFolder::Write("ombrine.cfg", "[config]\nSave=1\n");
    CONFIG_Load();
    ASSERT_EQ(Parse({"-nosound", "-width", "800", "-music", "x y.mod"}), 1);
    GBL_Config.ScreenModes[0] = {640, 480, 16};
    GBL_Config.ScreenModes[1] = {800, 600, 32};
    GBL_Config.ScreenModes[2].Width = 0;
    GBL_Config.ScreenModes[3] = {1, 2, 3};  // after the terminator: not saved
    CONFIG_Save();
    EXPECT_EQ(INI_GetInt("config", "Sound", 9, CONFIG_FileName), 0);
    EXPECT_EQ(INI_GetInt("screen", "DefaultScreenCount", 9, CONFIG_FileName), 2);
    EXPECT_EQ(INI_GetInt("screen", "DefaultScreenWidth3", 9, CONFIG_FileName), 9);

    TConfig saved = GBL_Config;
    saved.ScreenModes[3] = {};
    CONFIG_Load();
    EXPECT_EQ(std::memcmp(&saved, &GBL_Config, sizeof saved), 0) << "a field is not saved or loaded";

    // Saving again changes nothing: every key is updated in place.
    std::string first = TestFolder::Read("ombrine.cfg");
    CONFIG_Save();
    EXPECT_EQ(TestFolder::Read("ombrine.cfg"), first);
}

TEST(ConfigHelp, HasTheTwentyLinesThenTheAddedSwitches)
{
    std::string text = CONFIG_Help();
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find("\n\r", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    ASSERT_GT(lines.size(), 22u);
    EXPECT_EQ(text.size() - 2, text.rfind("\n\r"));  // the last line ends the same way
    EXPECT_EQ(lines[0], "Comand line parameters:");
    EXPECT_EQ(lines[6], " -bpp [\"8\"/15/16/24/32]");
    EXPECT_EQ(lines[14], " -nomenu | menu (needs libombrine.so)");  // the library's file name here
    EXPECT_EQ(lines[15], " ");
    EXPECT_EQ(lines[18], "");
    EXPECT_EQ(lines[19], " Case Insensitive!");
    EXPECT_EQ(lines[20], "");
    for (const char *added : {"-capture", "-render", "-fps", "-frames", "-keys", "-capture-save", "-noboxes", "-v "})
        EXPECT_NE(text.find(added, text.find("Case Insensitive!")), std::string::npos) << added;
}

TEST(ConfigArgs, BuildsTheArgumentArray)
{
    struct {
        std::vector<std::string> argv;
        std::vector<std::string> expected;
    } cases[] = {
        {{"intro"}, {"intro"}},
        {{"intro", "", "-h", "", "-x y"}, {"intro", "", "-h", "", "-x y"}},  // empty ones are kept
        {{"", "-a"}, {"", "-a"}},  // entry 0 is always the program path
    };
    for (auto &c : cases) {
        std::vector<char *> argv;
        for (std::string &a : c.argv)
            argv.push_back(a.data());
        ASSERT_TRUE(SYS_BuildArgs(static_cast<int>(argv.size()), argv.data()));
        std::vector<std::string> got(GBL_Args, GBL_Args + GBL_ArgCount);
        EXPECT_EQ(got, c.expected);
        SYS_FreeArgs();
    }
    // More than 50: the rest is ignored.
    std::vector<std::string> many(80, "-x");
    std::vector<char *> argv;
    for (std::string &a : many)
        argv.push_back(a.data());
    TMemCounters before = MEM_Counters();
    ASSERT_TRUE(SYS_BuildArgs(static_cast<int>(argv.size()), argv.data()));
    EXPECT_EQ(GBL_ArgCount, GBL_MaxArgs);
    EXPECT_EQ(GBL_Args[49], argv[49]);
    SYS_FreeArgs();
    EXPECT_EQ(MEM_Counters().currentBlocks, before.currentBlocks);
    EXPECT_EQ(GBL_Args, nullptr);
}
