// Settings: defaults, the file's keys and screen-mode list, the command line, saving and the
// argument array; where the settings files live and how they are saved (whole, in one step, the old
// file kept when the disk is full or a size limit is reached).
#include "base/config.h"

#include "base/ini.h"
#include "base/log.h"
#include "base/mem.h"
#include "base/global.h"
#include "menu_state.h"
#include "platform/os.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Checks loading, parsing and saving of settings through the one global GBL_Config, which the
// tests fill, change and compare. Most tests write a small file into a temporary folder or pass an
// argument list, run the real function and look at the result, often from a table of cases with a
// check function each. Since GBL_Config keeps its values between calls, a case starts with
// CONFIG_Load to put back the file's values or the defaults. The later tests swap in their own
// write() to simulate a full disk and read the log to see which errors were reported.
class Config : public ::testing::Test {
protected:
    // Loading clears MMX when the processor lacks it, so the flag is set to 1 here to make the
    // results independent of the machine that runs the tests.
    void SetUp() override { GBL_MMXPresent.store(1); }
    void TearDown() override { GBL_MMXPresent.store(0); }
    TestFolder folder;
};

TEST_F(Config, NoFileGivesTheDefaults)
{
    // A missing settings file is no failure: the load returns true and fills in the defaults
    // checked below.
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
    // A width of 0 ends the screen-mode list, so a 0 in entry 0 means the list is empty.
    EXPECT_EQ(c.ScreenModes[0].Width, 0);
    EXPECT_EQ(c.NoBoxes, 0);
}

// One settings file to load: `file` is the whole text, `mmxPresent` goes into GBL_MMXPresent
// before the load, and `check` looks at GBL_Config afterwards.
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

// Builds a list longer than the table holds: widths 1000 to 1099, with no height or depth keys.
// The width tells which entry was read, so entry 62 must hold 1062.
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
             // Entry 0 has no keys at all and takes 400x300x32 from the defaults; entry 1 has just
             // its width in the file and takes the other two values from there.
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
             // Entries 0 to 62 make 63, the last with width 1000 + 62. Entry 63 has to stay free
             // for the width 0 that ends the list, or a reader of the list would run past it.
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
             // 256 has its low 8 bits all zero, so a switch cut to a byte before the test for
             // non-zero would give 0 here. The depth is cut: 272 - 256 = 16.
             EXPECT_EQ(c.Save, 1);
             EXPECT_EQ(c.DefaultBpp, 16);
         }},
        {"names without regard to case, CRLF lines, a text too long for its field refused",
         "[CONFIG]\r\nmusic=" + std::string(256, 'z') + "\r\nCAPTION = My Show \r\nZDFFile=" +
             std::string(255, 'f') + "\r\n[PcTriangle]\r\ntexel=8\r\n",
         true,
         [](const TConfig &c) {
             // 256 characters are one too many for a field that holds 255, so the default stays.
             EXPECT_STREQ(c.Music, "dovra3.it") << "never a name cut short";
             EXPECT_EQ(std::string(c.ZDFFile), std::string(255, 'f')) << "255 characters fit";
             // The spaces around the value are dropped, while the one inside it stays.
             EXPECT_STREQ(c.Caption, "My Show");
             EXPECT_EQ(c.Texel, 8);
         }},
        {"the Dummy values", "[Dummy]\nValue0=1\nValue8=-9\n", true,
         [](const TConfig &c) {
             EXPECT_EQ(c.Value[0], 1);
             // Value4 is not in the file and gets 0, so a gap between given keys does not shift
             // the later ones.
             EXPECT_EQ(c.Value[4], 0);
             EXPECT_EQ(c.Value[8], -9);
         }},
    };
    // Each round overwrites the file and the MMX flag and loads again, so a case does not depend
    // on the ones before it. The flag must be stored before CONFIG_Load, which uses it to decide
    // on MMX.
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
    // What SYS_ParseCommandLine returns: 0 when a help switch was met, 2 for -info, 1 when the
    // line was read to its end. The first of -h and -info decides, so "-info -h" gives 2 and "-h
    // -info" gives 0.
    int result;
    std::function<void(const TConfig &)> check;
};

// Runs the parser on `args` with a program path put in front as entry 0. The pointers are
// collected after the insert, because inserting can move the strings, and they stay good until the
// return since `args` is this function's own copy.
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
    // For cases where the return value alone matters.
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
             // "-logs" is taken as the width and has no leading digits, which gives 0; the same
             // text is then still compared with the switches checked after -width, so Logs is set
             // too.
             EXPECT_EQ(c.DefaultWidth, 0);
             EXPECT_EQ(c.Logs, 1);
         }},
        {{"-width", "-h"}, 1, [](const TConfig &c) { EXPECT_EQ(c.DefaultWidth, 0); }},
        {{"-priority", " -3x", "-width", "12.5"}, 1,
         [](const TConfig &c) {
             // Numbers are read up to the first character that does not fit: " -3x" skips the
             // blank and gives -3, "12.5" gives 12.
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
             // This option comes after "-unknown", so its value shows that an unknown switch is
             // skipped and does not end the parsing.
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
        // There is no settings file in this test's folder, so the load puts the defaults back and
        // drops what the previous case switched.
        CONFIG_Load();
        // Set by hand, so that a 1 after "-fullscreen" can come from nothing but the switch.
        GBL_Config.FullScreen = 0;
        EXPECT_EQ(Parse(c.args), c.result);
        c.check(GBL_Config);
    }
}

TEST_F(Config, ProgramPathIsCheckedToo)
{
    CONFIG_Load();
    // Entry 0 is compared with the switches like the others, so a program path of "-h" asks for
    // help.
    std::string path = "-h";
    char *args[] = {path.data()};
    EXPECT_EQ(SYS_ParseCommandLine(1, args), 0);
    // With a count of 0 no entry is looked at, not even the "-h" that is still in the array, and
    // the result is the normal 1.
    EXPECT_EQ(SYS_ParseCommandLine(0, args), 1);
}

TEST_F(Config, EmptyArgumentIsAValue)
{
    CONFIG_Load();
    // The empty text must stay in the array as the value of -music. If it were dropped, "-nosound"
    // would move up and become the music name, and the sound would stay on.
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

// SYS_ScanBoxSwitch looks for -boxes and -noboxes alone, in any letter case. A help switch before
// them does not stop it as it stops SYS_ParseCommandLine, and with neither given NoBoxes keeps the
// loaded 0.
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
    // The width 0 makes this the end of the list, so two entries are to be saved.
    GBL_Config.ScreenModes[2].Width = 0;
    GBL_Config.ScreenModes[3] = {1, 2, 3};  // after the terminator: not saved
    CONFIG_Save();
    // The 9 is what INI_GetInt returns for a missing key. A 0 or 2 therefore was really saved, and
    // the 9 for DefaultScreenWidth3 shows that the entry behind the end of the list was not.
    EXPECT_EQ(INI_GetInt("config", "Sound", 9, CONFIG_FileName), 0);
    EXPECT_EQ(INI_GetInt("screen", "DefaultScreenCount", 9, CONFIG_FileName), 2);
    EXPECT_EQ(INI_GetInt("screen", "DefaultScreenWidth3", 9, CONFIG_FileName), 9);

    // The copy is what the next load must give back. Entry 3 is cleared in it because it lies
    // behind the end of the list and is not saved; left at {1, 2, 3} it would make the comparison
    // fail.
    TConfig saved = GBL_Config;
    saved.ScreenModes[3] = {};
    CONFIG_Load();
    // Compares the two structures byte by byte, so a field added to TConfig but forgotten in the
    // load or the save shows up here once its value differs from the default.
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
    // Cuts the text at each "\n\r" (in that order, not the usual CRLF) and steps over both
    // characters. Text after the last "\n\r" would not be collected, which is why the end of the
    // text is checked separately below.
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
    // The search starts at "Case Insensitive!", so a switch named just in the first twenty lines
    // does not count. The blank in "-v " keeps a longer switch that starts with the same letters
    // from matching.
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
        // Copies the array into strings, so the comparison is by text and count and does not
        // depend on the pointers.
        std::vector<std::string> got(GBL_Args, GBL_Args + GBL_ArgCount);
        EXPECT_EQ(got, c.expected);
        SYS_FreeArgs();
    }
    // More than 50: the rest is ignored.
    std::vector<std::string> many(80, "-x");
    std::vector<char *> argv;
    for (std::string &a : many)
        argv.push_back(a.data());
    // The block count is taken before the build and compared after SYS_FreeArgs, so an array that
    // is not given back shows as a difference.
    TMemCounters before = MEM_Counters();
    ASSERT_TRUE(SYS_BuildArgs(static_cast<int>(argv.size()), argv.data()));
    EXPECT_EQ(GBL_ArgCount, GBL_MaxArgs);
    // Compares addresses, not texts, as all 80 texts are the same. The array holds the caller's
    // own pointers, so the argument strings must live as long as GBL_Args is used.
    EXPECT_EQ(GBL_Args[49], argv[49]);
    SYS_FreeArgs();
    EXPECT_EQ(MEM_Counters().currentBlocks, before.currentBlocks);
    EXPECT_EQ(GBL_Args, nullptr);
}

// ---- Where the settings live and how they are saved ------------------------------------------

// A disk that fills up: write() calls into a watched folder get ENOSPC once `budget` bytes went
// in (a negative budget only watches). Every file written there is counted by name, so a save that
// rewrites its file once per key shows up as many files.
namespace {
struct TDiskWatch {
    std::string folder;  // absolute, with a trailing '/'; empty: not watching
    long budget = -1;
    // Full paths of the files written to; a set, so several write() calls for one file count once.
    std::set<std::string> written;
} DiskWatch;
}  // namespace

// Being defined in the program, this write() is found before the C library's by calls that go
// through the dynamic linker. It passes them on to the real one, unless the file lies in the
// watched folder and the budget is used up.
extern "C" ssize_t write(int fd, const void *data, size_t size)
{
    using TWrite = ssize_t (*)(int, const void *, size_t);
    // RTLD_NEXT looks up the next definition after this one, the real write(); a plain call by
    // name would come back here without end.
    static const TWrite real = reinterpret_cast<TWrite>(dlsym(RTLD_NEXT, "write"));
    if (!DiskWatch.folder.empty()) {
        char link[64], path[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        // write() gets just a descriptor, so the file's path is read from its link under /proc.
        // readlink adds no closing zero, hence the length `n` wherever the path is used.
        const ssize_t n = readlink(link, path, sizeof path - 1);
        if (n > 0 && std::string(path, n).rfind(DiskWatch.folder, 0) == 0) {
            DiskWatch.written.insert(std::string(path, n));
            if (DiskWatch.budget >= 0) {
                if (DiskWatch.budget == 0) {
                    errno = ENOSPC;
                    return -1;
                }
                // The call that crosses the limit writes a part, as on a real disk: with a budget
                // of 100, a write of 300 bytes returns 100, and the next call fails with ENOSPC.
                // The caller must cope with both.
                size = std::min<size_t>(size, static_cast<size_t>(DiskWatch.budget));
                DiskWatch.budget -= static_cast<long>(size);
            }
        }
    }
    return real(fd, data, size);
}

class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        GBL_MMXPresent.store(1);
        // The log lies beside the test folder, not in it, so it neither appears in Names() nor
        // uses up the disk budget.
        ASSERT_TRUE(LOG_Init(true, (folder.Path().parent_path() / (folder.Path().filename().string() + ".log")).c_str()));
        log_ = folder.Path().parent_path() / (folder.Path().filename().string() + ".log");
    }
    void TearDown() override
    {
        // The watch is a global and goes off first, so it cannot reach into the next test. The log
        // is closed before its file is removed.
        DiskWatch = TDiskWatch();
        LOG_Close();
        std::filesystem::remove(log_);
        GBL_MMXPresent.store(0);
    }
    // Watches the test folder; budget as TDiskWatch.
    void Watch(long budget)
    {
        // The closing '/' matters: without it the log, whose path is the folder's path plus
        // ".log", would match as well.
        DiskWatch.folder = folder.Path().string() + "/";
        DiskWatch.budget = budget;
        DiskWatch.written.clear();
    }
    // The error lines of the log since the test began.
    std::string Errors() const
    {
        // The log is read from the start on each call while it is still open, so the result grows
        // over a test and also holds the errors of earlier saves.
        std::string errors;
        std::istringstream in(TestFolder::Read(log_.string()));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("ERROR - ", 0) == 0)
                errors += line + "\n";
        return errors;
    }
    // Names in the test folder (a temporary file left behind shows here).
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator("."))
            names.push_back(entry.path().filename().string());
        // The order of a directory listing is not fixed, so the names are sorted to be comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
    TestFolder folder;
    std::filesystem::path log_;
};

TEST_F(SettingsFiles, SavedWholeOnceUnchangedFileLeftAlone)
{
    TestFolder::Write("ombrine.cfg", "; my notes\n[config]\nSave=1\nMusic=mine.it\n");
    CONFIG_Load();
    EXPECT_STREQ(CONFIG_FilePath(), "ombrine.cfg") << "a program that is not installed keeps its folder";
    GBL_Config.Sound = 0;
    Watch(-1);
    ASSERT_TRUE(CONFIG_Save()) << Errors();
    EXPECT_EQ(DiskWatch.written.size(), 1u) << "one new file for the whole save, renamed into place";
    const std::string saved = TestFolder::Read("ombrine.cfg");
    // The old text must still stand at the very start, comment line included; keys the file did
    // not have, such as Sound and Value8, are added after it.
    EXPECT_EQ(saved.rfind("; my notes\n[config]\nSave=1\nMusic=mine.it\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("\nSound=0\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nValue8=0\n"), std::string::npos) << saved;
    EXPECT_EQ(Names(), (std::vector<std::string>{"ombrine.cfg"}));

    // Saving what the file already holds writes nothing.
    Watch(-1);
    ASSERT_TRUE(CONFIG_Save());
    EXPECT_TRUE(DiskWatch.written.empty());
    EXPECT_EQ(TestFolder::Read("ombrine.cfg"), saved);
    EXPECT_EQ(Errors(), "");
}

// A full disk at any point of the write and a file-size limit: the save fails with a line naming the
// file, the old file stays byte for byte and no temporary file is left.
TEST_F(SettingsFiles, FailedSaveKeepsTheOldFileAndSaysSo)
{
    const std::string old = "[config]\nSave=1\nSound=1\n";
    // A budget of 0 fails the first write; 1, 100 and 500 let a part of the new file through
    // before the failure.
    for (long budget : {0L, 1L, 100L, 500L}) {
        SCOPED_TRACE(budget);
        TestFolder::Write("ombrine.cfg", old);
        CONFIG_Load();
        // Makes the settings differ from the file, since a save with nothing to change writes
        // nothing and could not fail.
        GBL_Config.Sound = 0;
        Watch(budget);
        EXPECT_FALSE(CONFIG_Save());
        DiskWatch = TDiskWatch();
        EXPECT_EQ(TestFolder::Read("ombrine.cfg"), old);
        EXPECT_EQ(Names(), (std::vector<std::string>{"ombrine.cfg"}));
    }
    EXPECT_NE(Errors().find("ERROR - Could not write ombrine.cfg: " + std::string(std::strerror(ENOSPC)) +
                            "; the old file is kept"),
              std::string::npos)
        << Errors();

    // `ulimit -f 1` in a child process (the limit holds for the whole process).
    TestFolder::Write("ombrine.cfg", old + "; " + std::string(1500, 'x') + "\n");
    // A limit lowered in this process would stay for the tests that follow, so a child takes it
    // and reports through its exit code.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going past the size limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write fails with EFBIG, the error the save has to handle.
        signal(SIGXFSZ, SIG_IGN);
        // Bytes, soft and hard limit. The old file already has over 1500, so the new one is sure
        // to cross 1024.
        rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        CONFIG_Load();
        GBL_Config.Sound = 0;
        // _exit leaves at once, without exit handlers or destructors, so the child does not run
        // the rest of the tests or clean up the parent's folder. 3 stands for the expected
        // failure.
        _exit(CONFIG_Save() ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit code, so this comes before WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the save past the limit is a failure";
    EXPECT_EQ(TestFolder::Read("ombrine.cfg"), old + "; " + std::string(1500, 'x') + "\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"ombrine.cfg"}));
    // The child logged into the same file, so its message can be read here.
    EXPECT_NE(Errors().find(std::string(std::strerror(EFBIG)) + "; the old file is kept"), std::string::npos) << Errors();
}

// What cannot be a settings file is refused with a line instead of read (a pipe would block, a device
// never end) and nothing replaces it; a stored text longer than its field is refused, never cut.
TEST_F(SettingsFiles, RefusesWhatCannotBeASettingsFile)
{
    struct {
        const char *what;
        std::function<void()> make;
        const char *reason;
    } cases[] = {
        {"a folder", [] { std::filesystem::create_directory("ombrine.cfg"); }, "it is a folder"},
        {"a pipe", [] { mkfifo("ombrine.cfg", 0600); }, "it is not a regular file"},
        {"a device", [] { std::filesystem::create_symlink("/dev/zero", "ombrine.cfg"); }, "it is not a regular file"},
        {"too large", [] { TestFolder::Write("ombrine.cfg", "[config]\nSave=1\n" + std::string(INI_MaxFileSize, ';')); },
         "larger than a settings file can be"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away what the last case made, be it a folder, a pipe or a file; for the symbolic
        // link it removes the link and not the device.
        std::filesystem::remove_all("ombrine.cfg");
        c.make();
        // The load still returns true: a refused file counts like a missing one, and the refusal
        // shows in the log.
        ASSERT_TRUE(CONFIG_Load());
        // The too large file says Save=1, so a 0 here also proves that no part of it was used.
        EXPECT_EQ(GBL_Config.Save, 0) << "the defaults";
        EXPECT_EQ(GBL_Config.Sound, 1);
        EXPECT_NE(Errors().find("ERROR - Could not read ombrine.cfg: " + std::string(c.reason)), std::string::npos)
            << Errors();
        EXPECT_FALSE(CONFIG_Save()) << "never replaced by a save";
    }
    std::filesystem::remove_all("ombrine.cfg");

    TestFolder::Write("ombrine.cfg", "[config]\nCapture=" + std::string(300, 'c') + "\nMusic=" + std::string(256, 'm') + "\n");
    CONFIG_Load();
    EXPECT_STREQ(GBL_Config.Capture, "device");
    EXPECT_STREQ(GBL_Config.Music, "dovra3.it");
    EXPECT_NE(Errors().find("ombrine.cfg: [config] Capture is 300 characters long, more than the 255 a setting holds"),
              std::string::npos)
        << Errors();
    EXPECT_NE(Errors().find("[config] Music is 256 characters long"), std::string::npos) << Errors();
}

// The start menu's file: saved whole in one step, the old file kept on a full disk, and a stored music
// name too long for the menu refused with a line.
TEST_F(SettingsFiles, MenuChoicesSavedSafely)
{
    std::filesystem::create_directory("program");
    TestFolder::Write("program/b.xm", "x");
    const std::string old = "Language=castellano.txt\nFog=1\nMusic=\nAsk=0\n";
    TestFolder::Write("extra.cfg", old);
    MENU_Begin("dovra3.it", "program/", "extra.cfg");
    // The file has Fog=1, so this gives the menu something to save.
    MENU_SetFog(false);
    // Ten bytes are fewer than the new file needs, so the write breaks off in the middle.
    Watch(10);
    EXPECT_FALSE(MENU_Confirm(false));
    DiskWatch = TDiskWatch();
    EXPECT_EQ(TestFolder::Read("extra.cfg"), old);
    EXPECT_NE(Errors().find("Could not write extra.cfg: " + std::string(std::strerror(ENOSPC))),
              std::string::npos)
        << Errors();
    // The same call works once the disk has room, with no new MENU_Begin: the choice of fog off
    // outlived the failed save. The keys keep their order and a heading line is put on top.
    EXPECT_TRUE(MENU_Confirm(false));
    EXPECT_EQ(TestFolder::Read("extra.cfg"), "# Start menu choices of the intro (libextra.so)\n"
                                             "Language=castellano.txt\nFog=0\nMusic=\nAsk=0\n");
    MENU_End();
    // The music file and its folder go first, so that the list of names shows just the settings
    // file and a temporary file left by either save.
    std::filesystem::remove("program/b.xm");
    std::filesystem::remove("program");
    EXPECT_EQ(Names(), (std::vector<std::string>{"extra.cfg"}));

    TestFolder::Write("extra.cfg", "Music=" + std::string(256, 'm') + "\nFog=0\n");
    MENU_Begin("dovra3.it", nullptr, "extra.cfg");
    // The refused name falls back to the default music given to MENU_Begin.
    EXPECT_STREQ(MENU_MusicFile(), "dovra3.it");
    EXPECT_FALSE(MENU_Fog()) << "the rest of the file still counts";
    EXPECT_NE(Errors().find("extra.cfg: Music is 256 characters long"), std::string::npos) << Errors();
    MENU_End();
}

// The user's folders as the XDG rules name them, and the folders made on the way to a file.
TEST(UserFolders, FollowTheXdgRules)
{
    TestFolder folder;
    const std::string here = folder.Path().string();
    // The environment belongs to the whole process, so the three variables are kept here and put
    // back after the cases. An empty optional means the variable was not set, which differs from
    // set to "".
    struct TEnv {
        const char *name;
        std::optional<std::string> saved;
    } env[] = {{"XDG_CONFIG_HOME", {}}, {"XDG_STATE_HOME", {}}, {"HOME", {}}};
    for (TEnv &e : env)
        if (const char *v = std::getenv(e.name))
            e.saved = v;
    // The first three fields are the values of the variables, unset where the optional is empty;
    // the last two are the folders expected. The value "/c/" must not lead to a double slash in
    // the result.
    struct {
        std::optional<std::string> config, state, home;
        std::string expectConfig, expectState;
    } cases[] = {
        {{}, {}, here + "/h", here + "/h/.config/ombrine/", here + "/h/.local/state/ombrine/"},
        {here + "/c/", here + "/s", here + "/h", here + "/c/ombrine/", here + "/s/ombrine/"},
        // Relative or empty values are not paths: the rules say to ignore them.
        {"rel/c", "", here + "/h", here + "/h/.config/ombrine/", here + "/h/.local/state/ombrine/"},
    };
    for (const auto &c : cases) {
        const auto set = [](const char *name, const std::optional<std::string> &value) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        };
        set("XDG_CONFIG_HOME", c.config);
        set("XDG_STATE_HOME", c.state);
        set("HOME", c.home);
        char out[4096];
        ASSERT_TRUE(OS_UserFolder(TOsUserFolder::Config, out, sizeof out));
        EXPECT_EQ(std::string(out), c.expectConfig);
        ASSERT_TRUE(OS_UserFolder(TOsUserFolder::State, out, sizeof out));
        EXPECT_EQ(std::string(out), c.expectState);
        // Eight characters cannot hold any of the paths. The call must fail and leave an empty
        // text, as a path cut short would name some other folder.
        char small[8];
        EXPECT_FALSE(OS_UserFolder(TOsUserFolder::Config, small, sizeof small));
        EXPECT_STREQ(small, "");
    }
    for (TEnv &e : env)
        if (e.saved)
            setenv(e.name, e.saved->c_str(), 1);
        else
            unsetenv(e.name);

    // Not installed (the test program has no library folder), every file stays in the working folder.
    EXPECT_FALSE(OS_Installed());
    char out[64];
    ASSERT_TRUE(OS_UserFile("extra.cfg", TOsUserFolder::Config, out, sizeof out));
    EXPECT_STREQ(out, "extra.cfg");

    // Folders on the way are made, private to the user; a file in the way is a failure with its reason.
    ASSERT_TRUE(OS_MakeFoldersFor((here + "/a/b/c/file.cfg").c_str())) << OS_FileError();
    // The last part of the path is taken as a file name: the folders before it are made, the file
    // is not.
    EXPECT_TRUE(std::filesystem::is_directory(here + "/a/b/c"));
    EXPECT_FALSE(std::filesystem::exists(here + "/a/b/c/file.cfg"));
    // Looks at a folder in the middle of the path, since each one made on the way must be private
    // (mode 0700), not just the last.
    EXPECT_EQ(std::filesystem::status(here + "/a/b").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    ASSERT_TRUE(OS_MakeFoldersFor((here + "/a/b/c/file.cfg").c_str())) << "folders that exist are fine";
    TestFolder::Write("plain", "x");
    // "plain" is a file, so no folder can be made below it and the system reports ENOTDIR.
    EXPECT_FALSE(OS_MakeFoldersFor((here + "/plain/sub/file.cfg").c_str()));
    EXPECT_STREQ(OS_FileError(), std::strerror(ENOTDIR));
}
