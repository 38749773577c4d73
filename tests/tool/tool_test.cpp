// The conventions every ombrine command keeps: --help and --version on stdout with status 0, usage
// errors with status 2, long and short option forms and "--", output checked to its end (a full
// disk is status 1 with a line), and the engine's log lines on stderr only with -v.
#include "z3dwriter.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct TRun {
    int status;
    std::string out, err;
};

std::string Slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `ombrine ARGS` through the shell, its standard output into `to` (a file name) or kept.
TRun Tool(const std::string &args, const char *to = nullptr)
{
    const std::string out = "tool_conv_out_" + std::to_string(getpid()), err = "tool_conv_err_" + std::to_string(getpid());
    // Without OMBRINE_DEBUG (the tests' own environment sets it): stderr as a person sees it.
    const std::string command =
        std::string("env -u OMBRINE_DEBUG '") + OMBRINE_TOOL + "' " + args + " >" + (to ? to : out) + " 2>" + err;
    const int raw = std::system(command.c_str());
    TRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

// Each test in a folder of its own: ctest runs the tests of this file side by side, and one test
// rewriting the inputs another is reading made it fail now and then.
class ToolConventions : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        folder = previous / ("tool_conv_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path previous, folder;
};

// A one-triangle scene, a one-pixel TGA, a WAV tone and an archive, the inputs of every command.
void WriteInputs()
{
    TZ3DWScene s;
    TZ3DWObject o = Z3DW_Object("Tri");
    o.vertices = std::vector<TZ3DWVec>{{-1, -1, 0}, {0, 1, 0}, {1, -1, 0}};
    o.faces = std::vector<TZ3DWFace>{{0, 1, 2, 0xFFFF}};
    s.objects.push_back(o);
    TZ3DWCamera cam;
    cam.name = "Camera";
    cam.position = TZ3DWVec{0, 0, -4};
    cam.target = TZ3DWTarget{"Target", TZ3DWVec{0, 0, 0}, {}};
    s.cameras.push_back(cam);
    ASSERT_TRUE(Z3DW_Save(s, "conv.z3d"));
    const unsigned char tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 10, 20, 30};
    std::ofstream("conv.tga", std::ios::binary).write(reinterpret_cast<const char *>(tga), sizeof tga);
    // 0.1 s of 8-bit mono silence at 8000 Hz.
    std::string wav = "RIFF";
    auto u32 = [&](std::uint32_t v) { wav.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { wav.append(reinterpret_cast<const char *>(&v), 2); };
    u32(36 + 800);
    wav += "WAVEfmt ";
    u32(16), u16(1), u16(1), u32(8000), u32(8000), u16(1), u16(8);
    wav += "data";
    u32(800);
    wav.append(800, '\x80');
    std::ofstream("conv.wav", std::ios::binary) << wav;
    ASSERT_EQ(Tool("zdf pack conv.zdf conv.tga").status, 0);
}

// Every command with arguments that succeed, printing to standard output where it can.
const char *const Commands[][2] = {
    {"zdf pack", "- conv.tga"},
    {"zdf list", "conv.zdf"},
    {"zdf extract", "conv.zdf conv.tga"},
    {"image convert", "conv.tga -"},
    {"z3d info", "conv.z3d"},
    {"z3d eval", "conv.z3d --object 0 --frame 0"},
    {"z3d render", "conv.z3d --frame 0 --size 8x8 -o -"},
    {"sound analyse", "conv.wav --fps 10"},
};

} // namespace

TEST_F(ToolConventions, HelpAndVersionOnEveryCommand)
{
    for (const char *lead : {"", "zdf", "image", "z3d", "sound"})
        for (const char *help : {"--help", "-h"}) {
            TRun r = Tool(std::string(lead) + " " + help);
            EXPECT_EQ(r.status, 0) << lead;
            EXPECT_EQ(r.out.rfind("usage: ombrine", 0), 0u) << lead << "\n" << r.out;
            EXPECT_EQ(r.err, "") << lead;
        }
    for (const auto &c : Commands) {
        TRun r = Tool(std::string(c[0]) + " --help");
        EXPECT_EQ(r.status, 0) << c[0];
        EXPECT_NE(r.out.find(std::string("ombrine ") + c[0]), std::string::npos) << c[0] << "\n" << r.out;
        r = Tool(std::string(c[0]) + " " + c[1] + " --version");
        EXPECT_EQ(r.status, 0) << c[0];
        EXPECT_EQ(r.out, std::string("ombrine ") + OMBRINE_VERSION + "\n") << c[0];
    }
    TRun r = Tool("-V");
    EXPECT_EQ(r.out, std::string("ombrine ") + OMBRINE_VERSION + "\n");
    EXPECT_EQ(Tool("help").status, 0);
}

TEST_F(ToolConventions, UsageErrorsExitTwo)
{
    WriteInputs();
    for (const auto &c : Commands) {
        TRun r = Tool(std::string(c[0]) + " " + c[1] + " --no-such-option");
        EXPECT_EQ(r.status, 2) << c[0];
        EXPECT_NE(r.err.find("unknown option '--no-such-option'"), std::string::npos) << c[0] << "\n" << r.err;
        EXPECT_NE(r.err.find(std::string("usage: ombrine ") + c[0]), std::string::npos) << c[0] << "\n" << r.err;
        EXPECT_EQ(Tool(std::string(c[0]) + " " + c[1] + " -Q").status, 2) << c[0];
        EXPECT_EQ(Tool(c[0]).status, 2) << c[0] << " without operands";
        if (std::string(c[0]) != "zdf pack") {  // which takes any number of files
            EXPECT_EQ(Tool(std::string(c[0]) + " " + c[1] + " extra-operand").status, 2) << c[0];
        }
    }
    for (const char *args : {"", "frobnicate", "zdf", "zdf frobnicate", "--bogus zdf list conv.zdf", "zdf -x list"})
        EXPECT_EQ(Tool(args).status, 2) << args;
}

TEST_F(ToolConventions, OutputIsCheckedAndTheLogIsQuiet)
{
    WriteInputs();
    for (const auto &c : Commands) {
        TRun r = Tool(std::string(c[0]) + " " + c[1]);
        EXPECT_EQ(r.status, 0) << c[0] << "\n" << r.err;
        EXPECT_FALSE(r.out.empty()) << c[0];
        // Only the engine's errors reach stderr without -v (the scene has no textures to miss).
        EXPECT_EQ(r.err, "") << c[0];
        r = Tool(std::string(c[0]) + " " + c[1], "/dev/full");
        EXPECT_EQ(r.status, 1) << c[0];
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << c[0] << "\n" << r.err;
    }
    // -v, before the command or among its options, shows the loader's lines.
    for (const char *args : {"-v z3d info conv.z3d", "z3d info -v conv.z3d", "z3d info conv.z3d --verbose"}) {
        TRun r = Tool(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_NE(r.err.find("[- "), std::string::npos) << args << "\n" << r.err;
    }
}

TEST_F(ToolConventions, LongAndShortFormsAgree)
{
    WriteInputs();
    const char *const same[][2] = {
        {"z3d info conv.z3d --json", "z3d info -j conv.z3d"},
        {"z3d info conv.z3d --json --textures .", "z3d info --textures=. --js conv.z3d"},
        {"z3d eval conv.z3d --object 0 --frame 2 --flags 1", "z3d eval -O0 -f 2 -w 1 conv.z3d"},
        {"z3d eval conv.z3d --camera 0 --frame 2", "z3d eval -c 0 --frame=2 -- conv.z3d"},
        {"sound analyse conv.wav --fps 10 --json", "sound analyze -r10 -j conv.wav"},
        {"zdf extract conv.zdf conv.tga", "zdf extract -o - conv.zdf CONV.TGA"},
        {"zdf pack - conv.tga", "zdf pack --directory . - conv.tga"},
    };
    for (const auto &pair : same) {
        TRun a = Tool(pair[0]), b = Tool(pair[1]);
        EXPECT_EQ(a.status, 0) << pair[0] << "\n" << a.err;
        EXPECT_EQ(b.status, 0) << pair[1] << "\n" << b.err;
        EXPECT_FALSE(a.out.empty()) << pair[0];
        EXPECT_EQ(a.out, b.out) << pair[1];
    }
}
