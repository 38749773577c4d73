// `ombrine z3d info` and `ombrine z3d eval`: their JSON output is a contract, checked whole.
#include "engine_test.h"

#include <cstdio>
#include <string>

// Runs the tool with the arguments; returns its standard output and sets the exit status.
static std::string RunTool(const std::string &arguments, int *status)
{
    std::string command = std::string(OMBRINE_BINARY_DIR) + "/bin/ombrine " + arguments + " 2>/dev/null";
    std::FILE *p = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    std::size_t n;
    while (p && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    int rc = p ? pclose(p) : -1;
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

static TZ3DWScene ToolScene()
{
    TZ3DWScene s;
    s.timing = TZ3DWTiming{5, 49, 160, 25, 1};
    s.textures = {"wood.gif"};
    TZ3DWObject a;
    a.name = "Arm \"1\"";
    a.vertices = std::vector<TZ3DWVec>{{-1, -1, -1}, {1, 1, 1}, {1, -1, 0}};
    a.faces = std::vector<TZ3DWFace>{{0, 1, 2, 0xFFFF}};
    a.keys = std::vector<std::string>{"mode=flat", "glow=2"};
    a.matrix = TZ3DWMatrix{1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9};
    a.pivot = Z3DW_Identity();
    a.rotation = std::array<float, 4>{1, 0, 0, 0};
    a.scale = TZ3DWVec{1, 1, 1};
    a.position = TZ3DWVec{0, 0, 0};
    a.positionTrack = std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(0, 0, 0, 0), Z3DW_VectorKey(10, 10, 20, 30)};
    TZ3DWObject b = a;
    b.name = "Hand";
    b.keys.reset();
    b.positionTrack.reset();
    b.parent = TZ3DWParent{"arm \"1\"", 1};
    s.objects = {a, b};
    TZ3DWCamera c;
    c.name = "Cam";
    c.position = TZ3DWVec{0, 0, -10};
    c.target = TZ3DWTarget{"Cam.Target", TZ3DWVec{0, 0, 0}, std::nullopt};
    s.cameras.push_back(c);
    TZ3DWLight l;
    l.name = "Sun";
    l.colour = 0xFF8000;
    l.keys = std::vector<std::string>{"cast=yes"};
    l.position = TZ3DWVec{1, 2, 3};
    s.lights.push_back(l);
    return s;
}

TEST(Z3DTool, InfoJson)
{
    std::string file = WriteScene(ToolScene());
    int status = -1;
    std::string out = RunTool("z3d info " + file + " --json", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out,
              "{\"frames\": 50, \"start\": 5, \"end\": 49, \"objects\": ["
              "{\"name\": \"Arm \\\"1\\\"\", \"parent\": null, \"vertices\": 3, \"faces\": 1, \"textured\": false, "
              "\"animated\": true, \"keys\": {\"mode\": \"flat\", \"glow\": \"2\"}, \"sphere\": [0, 0, 0, 1.7320508]}, "
              "{\"name\": \"Hand\", \"parent\": \"arm \\\"1\\\"\", \"vertices\": 3, \"faces\": 1, \"textured\": false, "
              "\"animated\": true, \"keys\": {}, \"sphere\": [0, 0, 0, 1.7320508]}], "
              "\"cameras\": [{\"name\": \"Cam\", \"target\": \"Cam.Target\", \"animated\": false}], "
              "\"lights\": [{\"name\": \"Sun\", \"colour\": 16744448, \"keys\": {\"cast\": \"yes\"}}], "
              "\"textures\": [\"wood.gif\"]}\n");
    std::string text = RunTool("z3d info " + file, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(text.find("Hand"), std::string::npos);
    EXPECT_NE(text.find("wood.gif (not loaded)"), std::string::npos);
}

TEST(Z3DTool, EvalJsonAndErrors)
{
    std::string file = WriteScene(ToolScene());
    struct Case {
        std::string arguments;
        int status;
        std::string out;
    } cases[] = {
        {"--object 0 --frame 0", 0,
         "{\"object\": 0, \"frame\": 0, \"flags\": 0, \"matrix\": [1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9]}\n"},
        {"--object 1 --frame 5", 0,  // the child follows its animated parent at (5, 10, 15)
         "{\"object\": 1, \"frame\": 5, \"flags\": 0, \"matrix\": [1, 0, 0, 5, 0, 1, 0, 10, 0, 0, 1, 15]}\n"},
        {"--object 0 --frame 16 --flags 1", 0,  // 16 wraps by the track's 11 frames to 5
         "{\"object\": 0, \"frame\": 16, \"flags\": 1, \"matrix\": [1, 0, 0, 5, 0, 1, 0, 10, 0, 0, 1, 15]}\n"},
        {"--camera 0 --frame 3", 0,
         "{\"camera\": 0, \"frame\": 3, \"flags\": 0, \"matrix\": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 10]}\n"},
        {"--light 0 --frame 1", 0, "{\"light\": 0, \"frame\": 1, \"flags\": 0, \"position\": [1, 2, 3]}\n"},
        {"--light 1 --frame 1", 1, ""},
        {"--object 0", 1, ""},
        {"--object x --frame 1", 1, ""},
        {"--object 0 --frame 1 --flags 9", 1, ""},
    };
    for (const auto &c : cases) {
        int status = -1;
        EXPECT_EQ(RunTool("z3d eval " + file + " " + c.arguments, &status), c.out) << c.arguments;
        EXPECT_EQ(status, c.status) << c.arguments;
    }
    int status = -1;
    EXPECT_EQ(RunTool("z3d eval no-such-file.z3d --object 0 --frame 1", &status), "");
    EXPECT_EQ(status, 1);
    EXPECT_NE(RunTool("z3d eval --help", &status).find("usage: ombrine z3d eval"), std::string::npos);
    EXPECT_EQ(status, 0);
    EXPECT_NE(RunTool("z3d info --help", &status).find("--json"), std::string::npos);
}
