// The ombrine zdf and image commands from outside, as a build or a person runs them: the archive
// they write is read back by the engine, the outputs are exact, failures exit 1 with a line.
#include "helpers.h"

#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <random>

struct TRun {
    int status;
    std::string out, err;
};

static TRun Tool(const std::string &args)
{
    // Tests run as parallel processes in one folder: each keeps the tool's output under its own name.
    const std::string stdoutName = "tool_stdout_" + std::to_string(getpid()) + ".txt";
    const std::string stderrName = "tool_stderr_" + std::to_string(getpid()) + ".txt";
    std::string command = std::string("'") + OMBRINE_TOOL + "' " + args + " >" + stdoutName + " 2>" + stderrName;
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
        {"zdf list tool_missing.zdf", "ERROR - Could not open file:"},
        {"zdf list tool_bad.zdf", "ERROR - Invalid Zelvaron Data File:"},
        {"zdf extract tool_f.zdf y.txt", "ERROR - CONCAT: Opening file y.txt"},
        {"zdf pack tool_g.zdf -C tool_fail empty.bin", "is empty"},
        {"zdf pack tool_g.zdf -C tool_fail ../tool_bad.zdf", "lies outside"},
        {"zdf pack tool_g.zdf -C tool_fail nothing.txt", "no such file"},
        {"zdf pack tool_g.zdf -C tool_fail x.txt ./X.TXT", "given twice"},
        {"zdf frobnicate", "unknown command"},
        {"image convert tool_bad.zdf tool_out.ppm", "ERROR - Unknown image type zdf"},
        {"image convert tool_missing.gif tool_out.ppm", "ERROR - Opening a GIF file"},
        {"image convert tool_fail/x.txt tool_out.bmp", "ERROR - Unknown output type bmp"},
    };
    for (const TCase &c : cases) {
        TRun r = Tool(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << c.args << "\n" << r.err;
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
