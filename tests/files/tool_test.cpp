// The ombrine zdf and image commands from outside, as a build or a person runs them: the archive
// they write is read back by the engine, the outputs are exact, failures exit 1 with one line and
// keep the old output, usage errors exit 2.
#include "helpers.h"

#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

struct TRun {
    int status;
    std::string out, err;
};

// Runs the tool with `args` through the shell; `before` goes in front of it (a ulimit).
static TRun Tool(const std::string &args, const std::string &before = "")
{
    // Tests run as parallel processes in one folder: each keeps the tool's output under its own name.
    const std::string stdoutName = "tool_stdout_" + std::to_string(getpid()) + ".txt";
    const std::string stderrName = "tool_stderr_" + std::to_string(getpid()) + ".txt";
    // Without OMBRINE_DEBUG (the tests' own environment sets it): stderr as a person sees it.
    std::string command = before + " env -u OMBRINE_DEBUG '" + OMBRINE_TOOL + "' " + args + " >" + stdoutName + " 2>" +
                          stderrName;
    int raw = std::system(command.c_str());
    TBytes out = ReadBytes(stdoutName.c_str()), err = ReadBytes(stderrName.c_str());
    std::remove(stdoutName.c_str());
    std::remove(stderrName.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(out.begin(), out.end()), std::string(err.begin(), err.end())};
}

static TBytes RandomBytes(std::size_t n, unsigned start)
{
    std::mt19937 random(start);
    TBytes out(n);
    for (auto &b : out)
        b = static_cast<std::uint8_t>(random());
    return out;
}

// The kinds of the chunks of each entry, read straight from the archive bytes.
static std::vector<std::vector<int>> ChunkKinds(const TBytes &a)
{
    std::vector<std::vector<int>> kinds;
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(a[at] | (a[at + 1] << 8) | (a[at + 2] << 16) | (a[at + 3] << 24));
    };
    std::size_t at = 21;
    for (std::uint32_t n = u32(17); n--;) {
        while (a[at])
            at++;
        std::uint32_t length = u32(at + 1);
        std::size_t data = at + 5, end = data + length, p = data + 4;
        kinds.emplace_back();
        while (p < end) {
            kinds.back().push_back(a[p]);
            p += 5 + u32(p + 1);
        }
        at = end;
    }
    return kinds;
}

TEST(ToolZdf, PackListExtractRoundTrip)
{
    mkdir("tool_in", 0755);
    mkdir("tool_in/data", 0755);
    mkdir("tool_in/font", 0755);
    TBytes noise = RandomBytes(3000, 1), big;
    std::string text;
    for (int i = 0; i < 400; i++)
        text += "Line " + std::to_string(i) + " of a text page that compresses well.\n";
    for (int i = 0; i < 2500000; i++)
        big.push_back(static_cast<std::uint8_t>((i / 7) % 251));
    WriteBytes("tool_in/data/noise.bin", noise);
    WriteBytes("tool_in/font/page.txt", Text(text));
    WriteBytes("tool_in/data/Big.raw", big);
    std::string abs = std::string(OMBRINE_BINARY_DIR) + "/tests/files/tool_in/font/page.txt";
    TRun r = Tool("zdf pack tool_a.zdf -C tool_in data/noise.bin " + abs + " data/Big.raw");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Tool("zdf pack tool_b.zdf -C tool_in data/noise.bin font/page.txt data/Big.raw").status, 0);
    TBytes a = ReadBytes("tool_a.zdf");
    EXPECT_EQ(a, ReadBytes("tool_b.zdf"));  // the same inputs give the same bytes

    // Noise does not compress: stored. Text does. Big takes three chunks within the limits.
    std::vector<std::vector<int>> kinds = ChunkKinds(a);
    ASSERT_EQ(kinds.size(), 3u);
    EXPECT_EQ(kinds[0], std::vector<int>({0}));
    EXPECT_EQ(kinds[1], std::vector<int>({1}));
    EXPECT_EQ(kinds[2], std::vector<int>({1, 1, 1}));

    r = Tool("zdf list tool_a.zdf");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "data\\noise.bin\t3000\nfont\\page.txt\t" + std::to_string(text.size()) +
                         "\ndata\\Big.raw\t2500000\n");

    struct TExtract {
        const char *name;
        TBytes expected;
    };
    const TExtract extracts[] = {{"DATA\\NOISE.BIN", noise}, {"font\\Page.txt", Text(text)}, {"data\\big.raw", big}};
    for (const TExtract &e : extracts) {
        r = Tool(std::string("zdf extract tool_a.zdf '") + e.name + "' -o tool_out.bin");
        ASSERT_EQ(r.status, 0) << e.name << r.err;
        EXPECT_EQ(ReadBytes("tool_out.bin"), e.expected) << e.name;
    }
    r = Tool("zdf extract tool_a.zdf 'font\\page.txt'");
    EXPECT_EQ(r.out, text);

    // A folder adds its files in name order.
    ASSERT_EQ(Tool("zdf pack tool_c.zdf -C tool_in data").status, 0);
    EXPECT_EQ(Tool("zdf list tool_c.zdf").out, "data\\Big.raw\t2500000\ndata\\noise.bin\t3000\n");
}

TEST(ToolZdf, FailuresExitOneWithTheEngineLine)
{
    mkdir("tool_fail", 0755);
    WriteBytes("tool_fail/empty.bin", {});
    WriteBytes("tool_fail/x.txt", Text("abc"));
    WriteBytes("tool_fail/X.TXT", Text("ABC"));
    WriteBytes("tool_bad.zdf", Text("not an archive at all"));
    ASSERT_EQ(Tool("zdf pack tool_f.zdf -C tool_fail x.txt").status, 0);
    struct TCase {
        const char *args;
        const char *line;
    };
    const TCase cases[] = {
        {"zdf list tool_missing.zdf", "Could not open file:"},
        {"zdf list tool_bad.zdf", "Invalid Zelvaron Data File:"},
        {"zdf extract tool_f.zdf y.txt", "CONCAT: Opening file y.txt"},
        {"zdf pack tool_g.zdf -C tool_fail empty.bin", "is empty"},
        {"zdf pack tool_g.zdf -C tool_fail ../tool_bad.zdf", "lies outside"},
        {"zdf pack tool_g.zdf -C tool_fail nothing.txt", "no such file"},
        {"zdf pack tool_g.zdf -C tool_fail x.txt ./X.TXT", "given twice"},
        {"image convert tool_bad.zdf tool_out.ppm", "Unknown image type zdf"},
        {"image convert tool_missing.gif tool_out.ppm", "Opening a GIF file"},
        {"image convert tool_fail/x.txt tool_out.bmp", "Unknown output type bmp"},
    };
    for (const TCase &c : cases) {
        TRun r = Tool(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(r.err.find("ERROR - "), std::string::npos) << "the log's own lines need -v: " << c.args;
    }
    for (const char *help : {"zdf --help", "zdf pack --help", "zdf list -h", "image --help", "image convert --help"}) {
        TRun r = Tool(help);
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_NE(r.out.find("usage: ombrine"), std::string::npos) << help;
    }
}

// A PNG's rows as red, green, blue.
static TBytes ReadPng(const char *path, std::uint32_t *w, std::uint32_t *h)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return {};
    image.format = PNG_FORMAT_RGB;
    TBytes out(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
    *w = image.width;
    *h = image.height;
    return out;
}

TEST(ToolImage, ConvertsTopRowFirst)
{
    // A 2 x 2 TGA stored bottom row first: bottom blue, green; top red, white.
    TBytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    tga.insert(tga.end(), {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    WriteBytes("tool_pic.tga", tga);
    TRun r = Tool("image convert tool_pic.tga tool_pic.ppm");
    ASSERT_EQ(r.status, 0) << r.err;
    TBytes expected = Text("P6\n2 2\n255\n");
    expected.insert(expected.end(), {255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0});
    EXPECT_EQ(ReadBytes("tool_pic.ppm"), expected);

    r = Tool("image convert tool_pic.tga tool_pic.png");
    ASSERT_EQ(r.status, 0) << r.err;
    std::uint32_t w = 0, h = 0;
    EXPECT_EQ(ReadPng("tool_pic.png", &w, &h), TBytes(expected.end() - 12, expected.end()));
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);

    // A GIF comes top row first already; its 6-bit palette comes out times 4.
    TBytes gif = Text("GIF89a");
    gif.insert(gif.end(), {2, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 0, 255});
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, 0x3B});
    WriteBytes("tool_pic.gif", gif);
    r = Tool("image convert tool_pic.gif tool_gif.png");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadPng("tool_gif.png", &w, &h), TBytes({0, 0, 252, 252, 0, 0}));
}

// Lines of a text.
static int Lines(const std::string &text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ToolZdf, PackRefusesWhatItCanNotPackWithOneLine)
{
    std::filesystem::remove_all("tool_odd");
    std::filesystem::remove("tool_odd.zdf");
    mkdir("tool_odd", 0755);
    mkdir("tool_odd/in", 0755);
    WriteBytes("tool_odd/in/a.txt", Text("abc"));
    WriteBytes("tool_odd/secret.txt", Text("not for the archive"));
    symlink("loop", "tool_odd/in/loop");
    symlink("../secret.txt", "tool_odd/in/escape");
    symlink("a.txt", "tool_odd/in/alias.txt");
    mkdir("tool_odd/in/walk", 0755);
    symlink("../../secret.txt", "tool_odd/in/walk/escape");
    const std::string longName(300, 'n');
    struct TCase {
        std::string args;
        const char *line;
    };
    const TCase cases[] = {
        {"zdf pack tool_odd.zdf -C tool_odd/in loop", "Too many levels of symbolic links"},
        {"zdf pack tool_odd.zdf -C '' a.txt", "no such folder ''"},
        {"zdf pack tool_odd.zdf -C tool_odd/in " + longName, "File name too long"},
        {"zdf pack tool_odd.zdf -C tool_odd/in escape", "outside"},
        {"zdf pack tool_odd.zdf -C tool_odd/in walk", "outside"},
        {"zdf pack tool_odd.zdf -C /dev zero", "/dev/zero is not a regular file"},
        {"zdf pack tool_odd.zdf -C tool_odd in", "Too many levels of symbolic links"},  // the loop inside
    };
    for (const TCase &c : cases) {
        TRun r = Tool(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(Lines(r.err), 1) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_FALSE(std::filesystem::exists("tool_odd.zdf")) << c.args;
    }
    // A link inside DIR to a file inside DIR is packed under the link's own name.
    TRun r = Tool("zdf pack tool_odd.zdf -C tool_odd/in alias.txt a.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Tool("zdf list tool_odd.zdf").out, "alias.txt\t3\na.txt\t3\n");
}

TEST(ToolZdf, AFailedPackKeepsTheOldArchive)
{
    mkdir("tool_keep", 0755);
    mkdir("tool_keep/noise", 0755);
    WriteBytes("tool_keep/small.txt", Text("the old archive"));
    // 24 files of noise, which does not compress: the archive grows by 1 MiB per file for a while.
    constexpr int files = 24;
    for (int i = 0; i < files; i++)
        WriteBytes("tool_keep/noise/" + std::to_string(100 + i) + ".bin", RandomBytes(1 << 20, 7 + i));
    ASSERT_EQ(Tool("zdf pack tool_keep.zdf -C tool_keep small.txt").status, 0);
    chmod("tool_keep.zdf", 0640);
    const TBytes old = ReadBytes("tool_keep.zdf");
    // The size of the pack's temporary file beside the archive, or -1 when there is none.
    auto temporary = [] {
        for (const auto &e : std::filesystem::directory_iterator("."))
            if (e.path().filename().string().rfind(".tool_keep.zdf.", 0) == 0) {
                std::error_code error;
                return static_cast<std::int64_t>(std::filesystem::file_size(e.path(), error));
            }
        return std::int64_t(-1);
    };

    // A file-size limit of 1 MiB: the write fails, the old archive stays, no temporary is left.
    TRun r = Tool("zdf pack tool_keep.zdf -C tool_keep noise", "ulimit -f 1024 &&");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("File too large; the old file is kept"), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_EQ(ReadBytes("tool_keep.zdf"), old);
    EXPECT_EQ(temporary(), -1);

    // Killed when half the new archive is written: the archive is still the old one (the hidden
    // temporary stays behind, as after any kill).
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(OMBRINE_TOOL, OMBRINE_TOOL, "zdf", "pack", "tool_keep.zdf", "-C", "tool_keep", "noise", nullptr);
        _exit(127);
    }
    const auto start = std::chrono::steady_clock::now();
    while (temporary() < (files / 2) << 20 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the pack ended before it was killed";
    EXPECT_EQ(ReadBytes("tool_keep.zdf"), old);
    for (const auto &e : std::filesystem::directory_iterator("."))
        if (e.path().filename().string().rfind(".tool_keep.zdf.", 0) == 0)
            std::filesystem::remove(e.path());

    // The next pack replaces the archive whole and keeps its permissions.
    ASSERT_EQ(Tool("zdf pack tool_keep.zdf -C tool_keep noise").status, 0);
    EXPECT_EQ(Lines(Tool("zdf list tool_keep.zdf").out), files);
    struct stat st;
    ASSERT_EQ(stat("tool_keep.zdf", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(ToolZdf, ListAndExtractOddEntries)
{
    // A name with a terminal escape and a tab, an empty entry, and a name in folders.
    WriteBytes("tool_odd_names.zdf", Archive({Stored("red\x1b[31m\tx\x9b", "abc"), {"data\\empty.txt", EntryData(0, {})},
                                              Stored("data\\Sub\\deep.txt", "deep")}));
    TRun r = Tool("zdf list tool_odd_names.zdf");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "red\\x1B[31m\\x09x\\x9B\t3\ndata\\empty.txt\t0\ndata\\Sub\\deep.txt\t4\n");

    WriteBytes("tool_empty_out.txt", Text("old contents"));
    r = Tool("zdf extract tool_odd_names.zdf data/EMPTY.txt -o tool_empty_out.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadBytes("tool_empty_out.txt").empty());
    // `/` finds the entry stored with `\`; `--` ends the options; `-o -` is standard output.
    r = Tool("zdf extract -o - -- tool_odd_names.zdf data/sub/deep.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "deep");
    r = Tool("zdf extract tool_odd_names.zdf --output=tool_deep.txt 'data\\sub\\DEEP.TXT'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes("tool_deep.txt"), Text("deep"));

    // Every output is checked to its end.
    for (const char *args : {"zdf list tool_odd_names.zdf >/dev/full", "zdf extract tool_odd_names.zdf data/sub/deep.txt >/dev/full",
                             "zdf extract tool_odd_names.zdf data/sub/deep.txt -o /dev/full",
                             "zdf pack - -C tool_in data/noise.bin >/dev/full"}) {
        const std::string command = std::string("'") + OMBRINE_TOOL + "' " + args + " 2>/dev/null";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << args;
    }
}

TEST(ToolImage, WritesPngToStandardOutputAndKeepsAnOldFileOnFailure)
{
    TBytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 10, 20, 30};
    WriteBytes("tool_dot.tga", tga);
    ASSERT_EQ(Tool("image convert tool_dot.tga tool_dot.png").status, 0);
    TRun r = Tool("image convert tool_dot.tga -");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Text(r.out), ReadBytes("tool_dot.png"));

    // A picture of 32 x 32 is a PPM larger than the limit of 512 bytes (the line on stderr is not).
    TBytes big = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 32, 0, 24, 0};
    big.resize(big.size() + 32 * 32 * 3, 0x55);
    WriteBytes("tool_big.tga", big);
    WriteBytes("tool_dot.ppm", Text("old picture"));
    r = Tool("image convert tool_big.tga tool_dot.ppm", "ulimit -f 1 &&");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the old file is kept"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes("tool_dot.ppm"), Text("old picture"));
    r = Tool("image convert /dev/zero tool_dot.ppm");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
}

// Sanitizers reserve more address space than the limit allows, so the run needs a plain build.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(ToolZdf, RunningOutOfMemoryEndsWithOneLine)
{
    // A sparse file of 1 GiB is read whole into memory; 256 MiB of address space can not hold it.
    mkdir("tool_huge", 0755);
    WriteBytes("tool_huge/small.txt", Text("small"));
    WriteBytes("tool_huge/huge.bin", {});
    ASSERT_EQ(truncate("tool_huge/huge.bin", std::int64_t(1) << 30), 0);
    ASSERT_EQ(Tool("zdf pack tool_huge.zdf -C tool_huge small.txt").status, 0);
    const TBytes old = ReadBytes("tool_huge.zdf");
    TRun r = Tool("zdf pack tool_huge.zdf -C tool_huge huge.bin", "ulimit -v 262144 &&");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ombrine zdf pack: out of memory\n");
    EXPECT_EQ(ReadBytes("tool_huge.zdf"), old);
    std::remove("tool_huge/huge.bin");
}
#endif
