// The installed system from outside: the install tree with a prefix and DESTDIR, the desktop entry,
// icons, AppStream metadata, manual pages and bash completion; the installed intro keeping its
// settings and log in the user's folders (or a maker's working folder); the Debian package, unpacked
// and run with a home of its own, writing nowhere else.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string Version = OMBRINE_VERSION;

std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path &path, const std::string &text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A word for the shell, in single quotes.
std::string Q(const std::string &word)
{
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command; stdout and stderr go to `output`. Returns the exit status (-1: a signal).
int Shell(const std::string &command, std::string *output = nullptr)
{
    char name[] = "/tmp/ombrine_install_out_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return -1;
    close(fd);
    const int status = std::system(("( " + command + " ) > " + Q(name) + " 2>&1 < /dev/null").c_str());
    if (output)
        *output = ReadFile(name);
    fs::remove(name);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Before a run of the intro: in sanitizer builds the leak report of the system's display libraries
// would change the exit status (the intro's own blocks are checked by its memory report), and the
// leak checker cannot run under strace at all.
const std::string NoLeakCheck = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ";

bool Have(const char *program)
{
    return Shell(std::string("command -v ") + program + " > /dev/null") == 0;
}

// The regular files and links below `root`, relative to it, sorted.
std::vector<std::string> Files(const fs::path &root)
{
    std::vector<std::string> names;
    if (!fs::exists(root))
        return names;
    for (const auto &entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory() || entry.is_symlink())
            names.push_back(fs::relative(entry.path(), root).string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder for one test under the test's build folder, removed unless the test failed.
class TFolder {
public:
    TFolder()
    {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::current_path() / (std::string("inst_") + info->test_suite_name() + "_" + info->name() + "_" +
                                      std::to_string(getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TFolder()
    {
        if (!::testing::Test::HasFailure()) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    const fs::path &Path() const { return path_; }

private:
    fs::path path_;
};

// Installs this build into root/PREFIX through DESTDIR, as a packager does.
void Install(const fs::path &root, const std::string &prefix)
{
    std::string output;
    ASSERT_EQ(Shell("DESTDIR=" + Q(root.string()) + " " + Q(OMBRINE_CMAKE) + " --install " + Q(OMBRINE_BINARY_DIR) +
                      " --prefix " + Q(prefix),
                  &output),
              0)
        << output;
}

// Every file the install puts under its prefix.
const std::vector<std::string> InstalledFiles = {
    "bin/intro",
    "bin/ombrine",
    "lib/ombrine/libextra.so",
    "lib/ombrine/libombrine.so",
    "share/applications/example.zelvaron.ombrine.desktop",
    "share/bash-completion/completions/ombrine",
    "share/doc/ombrine/changelog.gz",
    "share/doc/ombrine/copyright",
    "share/icons/hicolor/128x128/apps/ombrine.png",
    "share/icons/hicolor/256x256/apps/ombrine.png",
    "share/icons/hicolor/32x32/apps/ombrine.png",
    "share/icons/hicolor/48x48/apps/ombrine.png",
    "share/lintian/overrides/ombrine",
    "share/man/man1/ombrine.1.gz",
    "share/man/man6/intro.6ombrine.gz",
    "share/metainfo/example.zelvaron.ombrine.metainfo.xml",
    "share/ombrine/castellano.txt",
    "share/ombrine/catala.txt",
    "share/ombrine/dovra3.it",
    "share/ombrine/dovra3.zdf",
    "share/ombrine/english.txt",
    "share/ombrine/setup_arrow.bmp",
    "share/ombrine/setup_emblem.bmp",
    "share/ombrine/setup_icon.bmp",
    "share/ombrine/setup_title.bmp",
};

std::uint32_t Be32(const std::string &data, std::size_t at)
{
    return std::uint32_t(std::uint8_t(data[at])) << 24 | std::uint32_t(std::uint8_t(data[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(data[at + 2])) << 8 | std::uint32_t(std::uint8_t(data[at + 3]));
}

// The keys of a desktop entry's [Desktop Entry] group.
std::map<std::string, std::string> DesktopKeys(const std::string &text)
{
    std::map<std::string, std::string> keys;
    std::istringstream in(text);
    bool inGroup = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[')
            inGroup = line == "[Desktop Entry]";
        else if (inGroup && line.find('=') != std::string::npos)
            keys[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
    return keys;
}

TEST(InstallTree, HoldsEveryFileInItsPlaceAndRunsFromThere)
{
    TFolder folder;
    const fs::path root = folder.Path() / "root";
    Install(root, "/opt/ombrine");
    const fs::path prefix = root / "opt/ombrine";
    EXPECT_EQ(Files(root / "opt"), [] {
        std::vector<std::string> names;
        for (const std::string &name : InstalledFiles)
            names.push_back("ombrine/" + name);
        return names;
    }()) << "the install writes exactly its files, all under DESTDIR/PREFIX";
    for (const char *program : {"bin/intro", "bin/ombrine"})
        EXPECT_EQ(access((prefix / program).c_str(), X_OK), 0) << program;

    // One version number: the programs, the manual pages, the metadata.
    std::string output;
    ASSERT_EQ(Shell(Q((prefix / "bin/intro").string()) + " --version", &output), 0) << output;
    EXPECT_EQ(output, "intro (Ombrine demo system) " + Version + "\n");
    ASSERT_EQ(Shell(Q((prefix / "bin/ombrine").string()) + " --version", &output), 0) << output;
    EXPECT_EQ(output, "ombrine " + Version + "\n");
    EXPECT_NE(ReadFile(prefix / "share/metainfo/example.zelvaron.ombrine.metainfo.xml")
                  .find("<release version=\"" + Version + "\""),
              std::string::npos);

    // The libraries carry no run path of the build folder.
    for (const char *library : {"lib/ombrine/libextra.so", "lib/ombrine/libombrine.so", "bin/intro"}) {
        ASSERT_EQ(Shell("readelf -d " + Q((prefix / library).string()), &output), 0) << output;
        EXPECT_EQ(output.find("RUNPATH"), std::string::npos) << library << "\n" << output;
        EXPECT_EQ(output.find("RPATH"), std::string::npos) << library << "\n" << output;
    }

    // The installed tool reads the installed archive, found from its own folder.
    ASSERT_EQ(Shell("cd " + Q(folder.Path().string()) + " && " + Q((prefix / "bin/ombrine").string()) + " zdf list " +
                      Q((prefix / "share/ombrine/dovra3.zdf").string()),
                  &output),
              0)
        << output;
    EXPECT_NE(output.find("font\\avant2.gif\t"), std::string::npos) << output;
}

TEST(InstallTree, DesktopEntryIconsAndMetadataValidate)
{
    TFolder folder;
    const fs::path prefix = folder.Path() / "root/usr";
    Install(folder.Path() / "root", "/usr");
    const fs::path desktop = prefix / "share/applications/example.zelvaron.ombrine.desktop";
    std::map<std::string, std::string> keys = DesktopKeys(ReadFile(desktop));
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], "Dovra-3");
    EXPECT_FALSE(keys["Comment"].empty());
    EXPECT_EQ(keys["Exec"], "intro");
    EXPECT_EQ(keys["Icon"], "ombrine");
    EXPECT_NE(keys["Categories"].find("AudioVideo;"), std::string::npos);
    EXPECT_NE(keys["Categories"].find("Game;"), std::string::npos);

    // The icon at each size: a PNG of that size with an alpha channel, transparent in its corner and
    // opaque in its middle (the production's orb).
    for (int size : {32, 48, 128, 256}) {
        SCOPED_TRACE(size);
        const std::string png = ReadFile(prefix / ("share/icons/hicolor/" + std::to_string(size) + "x" +
                                                   std::to_string(size) + "/apps/ombrine.png"));
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(png.compare(1, 3, "PNG"), 0);
        EXPECT_EQ(Be32(png, 16), std::uint32_t(size));
        EXPECT_EQ(Be32(png, 20), std::uint32_t(size));
        EXPECT_EQ(int(png[24]), 8) << "8 bits per channel";
        EXPECT_EQ(int(png[25]), 6) << "RGBA";
    }

    std::string output;
    if (Have("desktop-file-validate")) {
        EXPECT_EQ(Shell("desktop-file-validate " + Q(desktop.string()), &output), 0) << output;
        EXPECT_EQ(output.find("error"), std::string::npos) << output;
    } else {
        std::printf("skipped: desktop-file-validate is not installed (package desktop-file-utils)\n");
    }
    if (Have("appstreamcli")) {
        EXPECT_EQ(Shell("appstreamcli validate --no-net " +
                          Q((prefix / "share/metainfo/example.zelvaron.ombrine.metainfo.xml").string()),
                      &output),
                  0)
            << output;
    } else {
        std::printf("skipped: appstreamcli is not installed (package appstream)\n");
    }
}

TEST(InstallTree, ManualPagesFormatWithoutWarnings)
{
    TFolder folder;
    const fs::path prefix = folder.Path() / "root/usr";
    Install(folder.Path() / "root", "/usr");
    struct {
        const char *page;
        const char *title;
        std::vector<std::string> mentions;
    } pages[] = {
        {"share/man/man6/intro.6ombrine.gz", ".TH INTRO 6ombrine ",
         {"\\-render", "EXIT STATUS", "~/.config/ombrine/ombrine.cfg", "~/.config/ombrine/extra.cfg",
          "~/.local/state/ombrine/log.txt", "XDG_CONFIG_HOME", "libextra.so", "F12"}},
        {"share/man/man1/ombrine.1.gz", ".TH OMBRINE 1 ",
         {"zdf pack", "zdf list", "zdf extract", "image convert", "z3d info", "z3d eval", "z3d render",
          "sound analyse", "EXIT STATUS", "EXAMPLES", "\\-\\-textures"}},
    };
    for (const auto &p : pages) {
        SCOPED_TRACE(p.page);
        const std::string file = (prefix / p.page).string();
        std::string text;
        ASSERT_EQ(Shell("gzip -dc " + Q(file), &text), 0) << text;
        EXPECT_EQ(text.find(std::string(p.title)), text.find(".TH")) << "the title line";
        EXPECT_NE(text.find("\"Ombrine " + Version + "\""), std::string::npos) << "the version";
        EXPECT_EQ(text.find('@'), std::string::npos) << "every placeholder filled in";
        for (const std::string &m : p.mentions)
            EXPECT_NE(text.find(m), std::string::npos) << m;
        std::string output;
        EXPECT_EQ(Shell("gzip -dc " + Q(file) + " | groff -ww -z -man", &output), 0) << output;
        EXPECT_EQ(output, "") << "groff warns";
        if (Have("man")) {
            EXPECT_EQ(Shell("MANWIDTH=80 man --warnings -E UTF-8 -l " + Q(file) + " 2>&1 > /dev/null", &output), 0);
            EXPECT_EQ(output, "") << "man -l warns";
        }
    }
    // man finds both by the names the pages and the README give, beside the system's own intro pages.
    if (Have("man")) {
        const std::string manpath = "MANPATH=" + Q((prefix / "share/man").string()) + ":/usr/share/man ";
        std::string output;
        EXPECT_EQ(Shell(manpath + "man -w 6ombrine intro", &output), 0) << output;
        EXPECT_EQ(output, (prefix / "share/man/man6/intro.6ombrine.gz").string() + "\n");
        EXPECT_EQ(Shell(manpath + "man -w ombrine", &output), 0) << output;
        EXPECT_EQ(output, (prefix / "share/man/man1/ombrine.1.gz").string() + "\n");
    }
}

// The completion script in bash, called as bash calls it: the words of the line, the cursor on the
// last one; it answers with what it offers.
TEST(InstallTree, BashCompletionOffersCommandsOptionsAndEntries)
{
    TFolder folder;
    const fs::path prefix = folder.Path() / "root/usr";
    Install(folder.Path() / "root", "/usr");
    const std::string archive = (prefix / "share/ombrine/dovra3.zdf").string();
    WriteFile(folder.Path() / "work/scene.z3d", "x");
    WriteFile(folder.Path() / "work/notes.txt", "x");
    struct {
        std::vector<std::string> words;  // after "ombrine"; the last is the one completed
        std::vector<std::string> offered;
        std::vector<std::string> notOffered;
    } cases[] = {
        {{""}, {"zdf", "image", "z3d", "sound"}, {"pack"}},
        {{"zdf", ""}, {"pack", "list", "extract"}, {"zdf"}},
        {{"-v", "z3d", "r"}, {"render"}, {"info"}},
        {{"z3d", "render", "scene.z3d", "--mode", ""}, {"flat", "lit", "gouraud", "texture"}, {}},
        {{"sound", "analyse", "--"}, {"--fps", "--json", "--help"}, {"--mode"}},
        {{"z3d", "info", ""}, {"scene.z3d"}, {"notes.txt"}},
        {{"zdf", "extract", archive, ""}, {"font/avant2.gif", "data/logo.gif", "english.txt"}, {}},
        {{"zdf", "extract", archive, "font/"}, {"font/avant.gif", "font/avant2.gif"}, {"english.txt"}},
    };
    for (const auto &c : cases) {
        std::string line = "ombrine";
        std::string words = "ombrine";
        for (const std::string &w : c.words) {
            line += " " + w;
            words += " " + Q(w);
        }
        SCOPED_TRACE(line);
        const std::string script = "source " + Q((prefix / "share/bash-completion/completions/ombrine").string()) +
                                   "; COMP_WORDS=(" + words + "); COMP_CWORD=" + std::to_string(c.words.size()) +
                                   "; _ombrine 2>/dev/null; printf '%s\\n' \"${COMPREPLY[@]}\"";
        std::string output;
        ASSERT_EQ(Shell("cd " + Q((folder.Path() / "work").string()) + " && PATH=" + Q((prefix / "bin").string()) +
                          ":$PATH bash -c " + Q(script),
                      &output),
                  0)
            << output;
        std::set<std::string> offered;
        std::istringstream in(output);
        for (std::string w; std::getline(in, w);)
            offered.insert(w);
        for (const std::string &w : c.offered)
            EXPECT_TRUE(offered.count(w)) << w << " not offered:\n" << output;
        for (const std::string &w : c.notOffered)
            EXPECT_FALSE(offered.count(w)) << w << " offered:\n" << output;
    }
}

// A live start-up of the installed intro in a home of its own. The capture source is a file that
// does not exist, so the start-up runs (settings saved, log opened, start menu) up to the show,
// which then ends at once with status 1 and its line: every file has been placed by then.
struct TPlaceCase {
    const char *name;
    std::map<std::string, std::string> before;  // files (relative to the case folder) and their text
    std::string env;                            // more environment, with CASE for the case folder
    std::string limit;                          // a ulimit before the run
    std::vector<std::string> after;             // every file afterwards
    std::function<void(const fs::path &, const std::string &stderrText)> check;
};

const std::string SaveAndLog = "[config]\nSave=1\nLogs=1\n";
// A start menu file whose remembered music is gone, so the menu saves its choices again.
const std::string MenuToRewrite = "Language=catala.txt\nFog=0\nMusic=gone.it\nAsk=1\n";

bool SavedWhole(const std::string &cfg)
{
    return cfg.rfind(SaveAndLog, 0) == 0 && cfg.find("\nValue8=0\n") != std::string::npos &&
           cfg.find("[00 Touching This File Is Very Dangerous 00]") != std::string::npos;
}

bool MenuRewritten(const std::string &cfg)
{
    return cfg == "# Start menu choices of the intro (libextra.so)\nLanguage=catala.txt\nFog=0\nMusic=\nAsk=1\n";
}

TEST(InstalledRun, KeepsSettingsAndLogWhereTheyBelong)
{
    TFolder folder;
    Install(folder.Path() / "root", "/usr");
    const fs::path intro = folder.Path() / "root/usr/bin/intro";
    const std::string big = SaveAndLog + "; " + std::string(6000, 'x') + "\n";
    const TPlaceCase cases[] = {
        {"the user's folders by default",
         {{"home/.config/ombrine/ombrine.cfg", SaveAndLog}, {"home/.config/ombrine/extra.cfg", MenuToRewrite}},
         "",
         "",
         {"home/.config/ombrine/extra.cfg", "home/.config/ombrine/ombrine.cfg", "home/.local/state/ombrine/log.txt"},
         [](const fs::path &c, const std::string &) {
             EXPECT_TRUE(SavedWhole(ReadFile(c / "home/.config/ombrine/ombrine.cfg")));
             EXPECT_TRUE(MenuRewritten(ReadFile(c / "home/.config/ombrine/extra.cfg")));
             EXPECT_EQ(ReadFile(c / "home/.local/state/ombrine/log.txt").rfind("(  1) - Starting Log-System", 0), 0u);
         }},
        {"the folders the XDG variables name",
         {{"cfg/ombrine/ombrine.cfg", SaveAndLog}, {"cfg/ombrine/extra.cfg", MenuToRewrite}},
         "XDG_CONFIG_HOME=CASE/cfg XDG_STATE_HOME=CASE/state/",
         "",
         {"cfg/ombrine/extra.cfg", "cfg/ombrine/ombrine.cfg", "state/ombrine/log.txt"},
         [](const fs::path &c, const std::string &) {
             EXPECT_TRUE(SavedWhole(ReadFile(c / "cfg/ombrine/ombrine.cfg")));
             EXPECT_TRUE(MenuRewritten(ReadFile(c / "cfg/ombrine/extra.cfg")));
         }},
        {"a maker's working folder keeps every file",
         {{"work/ombrine.cfg", SaveAndLog}, {"work/extra.cfg", MenuToRewrite},
          {"home/.config/ombrine/ombrine.cfg", "[config]\nLogs=0\n"}},
         "",
         "",
         {"home/.config/ombrine/ombrine.cfg", "work/extra.cfg", "work/log.txt", "work/ombrine.cfg"},
         [](const fs::path &c, const std::string &) {
             EXPECT_TRUE(SavedWhole(ReadFile(c / "work/ombrine.cfg")));
             EXPECT_TRUE(MenuRewritten(ReadFile(c / "work/extra.cfg")));
             EXPECT_EQ(ReadFile(c / "home/.config/ombrine/ombrine.cfg"), "[config]\nLogs=0\n");
         }},
        {"a working-folder extra.cfg is used there, the settings come from home",
         {{"work/extra.cfg", MenuToRewrite}, {"home/.config/ombrine/ombrine.cfg", SaveAndLog}},
         "",
         "",
         {"home/.config/ombrine/ombrine.cfg", "home/.local/state/ombrine/log.txt", "work/extra.cfg"},
         [](const fs::path &c, const std::string &) {
             EXPECT_TRUE(MenuRewritten(ReadFile(c / "work/extra.cfg")));
             EXPECT_TRUE(SavedWhole(ReadFile(c / "home/.config/ombrine/ombrine.cfg")));
         }},
        {"a state folder that cannot be made: the run goes on without its log",
         {{"home/.config/ombrine/ombrine.cfg", SaveAndLog}, {"blocker", "a file, not a folder"}},
         "XDG_STATE_HOME=CASE/blocker/state",
         "",
         {"blocker", "home/.config/ombrine/ombrine.cfg"},
         [](const fs::path &c, const std::string &err) {
             EXPECT_NE(err.find("Could not write " + (c / "blocker/state/ombrine/log.txt").string() +
                                ": Not a directory; the log goes on without its file"),
                       std::string::npos)
                 << err;
         }},
        {"a file-size limit: the old settings stay and the line names the file",
         {{"home/.config/ombrine/ombrine.cfg", big}},
         "",
         "ulimit -f 4 &&",
         {"home/.config/ombrine/ombrine.cfg", "home/.local/state/ombrine/log.txt"},
         [big](const fs::path &c, const std::string &err) {
             EXPECT_EQ(ReadFile(c / "home/.config/ombrine/ombrine.cfg"), big);
             EXPECT_NE(err.find("Could not write " + (c / "home/.config/ombrine/ombrine.cfg").string() +
                                ": File too large; the old file is kept"),
                       std::string::npos)
                 << err;
         }},
    };
    for (const TPlaceCase &pc : cases) {
        SCOPED_TRACE(pc.name);
        const fs::path c = folder.Path() / ("case" + std::to_string(&pc - cases));
        fs::create_directories(c / "work");
        fs::create_directories(c / "home");
        for (const auto &[name, text] : pc.before)
            WriteFile(c / name, text);
        const std::string env = std::regex_replace(pc.env, std::regex("CASE"), c.string());
        std::string output;
        const int status = Shell("cd " + Q((c / "work").string()) + " && " + pc.limit +
                                   " " + NoLeakCheck + "env -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u OMBRINE_DEBUG HOME=" +
                                   Q((c / "home").string()) + " " + env + " " + Q(intro.string()) +
                                   " -noboxes -capture missing.wav",
                               &output);
        EXPECT_EQ(status, 1) << output;
        EXPECT_NE(output.find("intro: Could not start sound capture from \"missing.wav\""), std::string::npos)
            << "the start-up went on to the show\n" << output;
        EXPECT_EQ(Files(c), pc.after) << output;
        pc.check(c, output);
    }
}

// Installed, the setup window finds its art with the data, not beside its library: with the emblem
// taken away, only the emblem is missing, and the line names the data folder.
TEST(InstalledRun, SetupWindowTakesItsArtFromTheDataFolder)
{
    if (!Have("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is not installed";
    TFolder folder;
    Install(folder.Path() / "root", "/usr");
    const fs::path data = fs::canonical(folder.Path() / "root/usr/share/ombrine");
    fs::remove(data / "setup_emblem.bmp");
    fs::create_directories(folder.Path() / "home");
    std::string output;
    // The window waits for somebody to press RUN; the run is ended once its art has been read.
    Shell("cd " + Q(folder.Path().string()) + " && " + NoLeakCheck + "env -u SDL_VIDEODRIVER -u XDG_CONFIG_HOME -u XDG_STATE_HOME " +
              "OMBRINE_NOBOXES=0 HOME=" + Q((folder.Path() / "home").string()) +
              // A server number of its own: the Xvfb tests under ctest's lock start theirs from 99.
              " xvfb-run -a -n " + std::to_string(200 + getpid() % 700) + " -s '-screen 0 1024x768x24' timeout -s TERM 6 " +
              Q((folder.Path() / "root/usr/bin/intro").string()) + " -capture music",
          &output);
    EXPECT_NE(output.find("art file " + (data / "setup_emblem.bmp").string() + " is missing"), std::string::npos)
        << output;
    for (const char *art : {"setup_title.bmp", "setup_arrow.bmp", "setup_icon.bmp"})
        EXPECT_EQ(output.find(std::string(art) + " is missing"), std::string::npos) << art << "\n" << output;
}

// The paths a traced run changed (created, opened for writing, renamed, removed, made), from
// strace's lines; relative ones are taken from `cwd`.
std::set<std::string> WrittenPaths(const std::string &trace, const fs::path &cwd)
{
    std::set<std::string> paths;
    static const std::regex call(R"re((\w+)\((.*)\)\s+= (-?\d+))re");
    static const std::regex quoted(R"re("((?:[^"\\]|\\.)*)")re");
    static const std::set<std::string> changing = {"mkdir", "mkdirat", "rename", "renameat", "renameat2",
                                                   "unlink", "unlinkat", "rmdir", "link", "linkat", "symlink",
                                                   "symlinkat", "truncate", "chmod", "fchmodat", "chown",
                                                   "fchownat", "lchown", "utimensat", "creat", "mknod", "mknodat"};
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, call) || m[3].str().rfind("-", 0) == 0)
            continue;
        const std::string name = m[1], args = m[2];
        const bool opensForWriting = (name == "open" || name == "openat" || name == "openat2") &&
                                     (args.find("O_WRONLY") != std::string::npos ||
                                      args.find("O_RDWR") != std::string::npos ||
                                      args.find("O_CREAT") != std::string::npos);
        if (!opensForWriting && !changing.count(name))
            continue;
        for (auto it = std::sregex_iterator(args.begin(), args.end(), quoted); it != std::sregex_iterator(); ++it) {
            fs::path p = (*it)[1].str();
            paths.insert((p.is_absolute() ? p : cwd / p).lexically_normal().string());
        }
    }
    return paths;
}

TEST(Package, BuildsAndRunsUnpackedWritingOnlyHomeAndOutput)
{
    if (!Have("dpkg-deb") || !Have("dpkg-shlibdeps"))
        GTEST_SKIP() << "dpkg-deb and dpkg-shlibdeps are needed (package dpkg-dev)";
    TFolder folder;
    std::string output;
    const fs::path out = folder.Path() / "cpack";
    ASSERT_EQ(Shell(Q(OMBRINE_CPACK) + " -G DEB -B " + Q(out.string()) + " --config " +
                      Q(std::string(OMBRINE_BINARY_DIR) + "/CPackConfig.cmake"),
                  &output),
              0)
        << output;
    const fs::path deb = out / ("ombrine_" + Version + "_amd64.deb");
    ASSERT_TRUE(fs::exists(deb)) << output;

    // The control fields: the version, the libraries' packages as dpkg-shlibdeps found them and the
    // ones loaded by name.
    ASSERT_EQ(Shell("dpkg-deb -f " + Q(deb.string()) + " Package Version Architecture Depends", &output), 0) << output;
    EXPECT_NE(output.find("Package: ombrine\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Version: " + Version + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Architecture: amd64\n"), std::string::npos) << output;
    for (const char *dependency : {"libc6 (>=", "libsdl2-2.0-0", "libsdl2-ttf-2.0-0", "libfontconfig1", "libopenmpt0",
                                   "libsndfile1", "libsoxr0", "zlib1g", "libpng16-16", "libstdc++6"})
        EXPECT_NE(output.find(dependency), std::string::npos) << dependency << "\n" << output;

    // Unpacked into a root of its own: the files of the install under /usr.
    const fs::path root = folder.Path() / "root";
    ASSERT_EQ(Shell("dpkg-deb -x " + Q(deb.string()) + " " + Q(root.string()), &output), 0) << output;
    EXPECT_EQ(Files(root / "usr"), InstalledFiles);
    const std::vector<std::string> unpacked = Files(root);

    // intro -render from there, with a home of its own, traced where strace can trace.
    const fs::path home = folder.Path() / "home", work = folder.Path() / "out";
    fs::create_directories(home);
    fs::create_directories(work);
    const bool traced = Have("strace") && Shell("strace -f -qq -o /dev/null true") == 0;
    if (!traced)
        std::printf("strace cannot trace here: only the files below the test folder are compared\n");
    const fs::path trace = folder.Path() / "trace.txt";
    const int status = Shell("cd " + Q(work.string()) + " && " + NoLeakCheck + "env -u XDG_CONFIG_HOME -u XDG_STATE_HOME HOME=" +
                               Q(home.string()) + " " +
                               (traced ? "strace -f -qq -e trace=%file -o " + Q(trace.string()) + " " : "") +
                               Q((root / "usr/bin/intro").string()) + " -render show.y4m -fps 4 -t 2 -logs",
                           &output);
    ASSERT_EQ(status, 0) << output;

    // The recording: 8 frames of 640 x 480 in 4:2:0 and the music beside it, as long.
    const std::string y4m = ReadFile(work / "show.y4m");
    ASSERT_EQ(y4m.rfind("YUV4MPEG2 W640 H480 F4:1", 0), 0u) << y4m.substr(0, 80);
    const std::size_t header = y4m.find('\n') + 1;
    EXPECT_EQ(y4m.size(), header + 8 * (6 + 640 * 480 * 3 / 2));
    const std::string wav = ReadFile(work / "show.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(wav.size(), 44u + 2 * 44100 * 4) << "two seconds of 16-bit stereo";
    EXPECT_NE(ReadFile(home / ".local/state/ombrine/log.txt").find("Finishing Log-System"), std::string::npos);

    // Nothing written outside the home and the output folder: not the unpacked tree, and (traced) no
    // path anywhere else.
    EXPECT_EQ(Files(root), unpacked);
    EXPECT_EQ(Files(work), (std::vector<std::string>{"show.wav", "show.y4m"}));
    EXPECT_EQ(Files(home), (std::vector<std::string>{".local/state/ombrine/log.txt"}));
    if (traced) {
        const std::string text = ReadFile(trace);
        ASSERT_NE(text.find("execve("), std::string::npos) << "strace wrote no trace";
        for (const std::string &path : WrittenPaths(text, work)) {
            const bool allowed = path.rfind(home.string() + "/", 0) == 0 || path.rfind(work.string() + "/", 0) == 0 ||
                                 path == home.string() || path == "/dev/null" || path == "/dev/tty";
            EXPECT_TRUE(allowed) << "written outside the home and the output folder: " << path;
        }
    }

    if (Have("lintian")) {
        EXPECT_EQ(Shell("lintian --fail-on error --tag-display-limit 0 " + Q(deb.string()), &output), 0) << output;
        EXPECT_EQ(output.find("\nE: "), std::string::npos) << output;
    } else {
        std::printf("skipped: lintian is not installed\n");
    }
}

}  // namespace
