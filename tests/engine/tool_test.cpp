// `ombrine z3d info` and `ombrine z3d eval`: their JSON output is a contract, checked whole, byte for
// byte as the tool has always written it (names with control characters and Latin-1 letters, floats
// of every size).
#include "engine_test.h"

#include <cstdio>
#include <string>

// Runs the tool with the arguments; returns its standard output and sets the exit status.
static std::string RunTool(const std::string &arguments, int *status)
{
    // The shell splits the arguments at spaces. Standard error is dropped, so the tests compare
    // standard output alone.
    std::string command = std::string(OMBRINE_BINARY_DIR) + "/bin/ombrine " + arguments + " 2>/dev/null";
    std::FILE *p = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    std::size_t n;
    // Appends by byte count, so zero bytes are kept as well. If popen failed, the loop is skipped
    // and the output stays empty.
    while (p && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    // pclose returns a wait status, not the exit code. A tool ended by a signal, or never started,
    // is reported as -1, which matches none of the expected codes.
    int rc = p ? pclose(p) : -1;
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Builds an animated parent and a child that has no track of its own, plus a still camera and a
// light, with values simple enough to work out the expected matrices by hand.
static TZ3DWScene ToolScene()
{
    TZ3DWScene s;
    // The frame count is the end frame plus one, 49 + 1 = 50; the start frame of 5 does not reduce
    // it.
    s.timing = TZ3DWTiming{5, 49, 160, 25, 1};
    s.textures = {"wood.gif"};
    TZ3DWObject a;
    a.name = "Arm \"1\"";
    // The corners span -1 to 1 on each axis, so the sphere is centred on the origin with radius
    // sqrt(3) = 1.7320508.
    a.vertices = std::vector<TZ3DWVec>{{-1, -1, -1}, {1, 1, 1}, {1, -1, 0}};
    a.faces = std::vector<TZ3DWFace>{{0, 1, 2, 0xFFFF}};
    a.keys = std::vector<std::string>{"mode=flat", "glow=2"};
    // The translation 7, 8, 9 differs from the track's first key of 0, 0, 0. The eval case at
    // frame 0 expects 7, 8, 9 and so shows that the stored matrix is used there.
    a.matrix = TZ3DWMatrix{1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9};
    a.pivot = Z3DW_Identity();
    a.rotation = std::array<float, 4>{1, 0, 0, 0};
    a.scale = TZ3DWVec{1, 1, 1};
    a.position = TZ3DWVec{0, 0, 0};
    // Two keys are joined by a straight line, so frame 5 lies halfway at (5, 10, 15). The last key
    // at 10 makes the loop 11 frames long.
    a.positionTrack = std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(0, 0, 0, 0), Z3DW_VectorKey(10, 10, 20, 30)};
    // The copy keeps the mesh and the matrix, so both objects print the same sphere. What follows
    // removes the keys and the track.
    TZ3DWObject b = a;
    b.name = "Hand";
    b.keys.reset();
    b.positionTrack.reset();
    // The parent is found although its letter case differs, and the JSON prints the name as the
    // child wrote it. With no track of its own, the child counts as animated through this link.
    b.parent = TZ3DWParent{"arm \"1\"", 1};
    s.objects = {a, b};
    TZ3DWCamera c;
    c.name = "Cam";
    // The camera looks along +z at the origin without roll, so its matrix has no rotation and the
    // translation is the negated position, 0, 0, 10.
    c.position = TZ3DWVec{0, 0, -10};
    c.target = TZ3DWTarget{"Cam.Target", TZ3DWVec{0, 0, 0}, std::nullopt};
    s.cameras.push_back(c);
    TZ3DWLight l;
    l.name = "Sun";
    // Printed as a decimal number: 255 * 65536 + 128 * 256 = 16744448.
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
    // The test makes no wood.gif; the table entry is still listed by name, with a note.
    EXPECT_NE(text.find("wood.gif (not loaded)"), std::string::npos);
}

TEST(Z3DTool, EvalJsonAndErrors)
{
    std::string file = WriteScene(ToolScene());
    struct Case {
        std::string arguments;
        // Exit status: 0 for a result, 1 when the file or the item asked for does not exist, 2 for
        // a command line that can not be used.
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
        {"-l 0 -f 1", 0, "{\"light\": 0, \"frame\": 1, \"flags\": 0, \"position\": [1, 2, 3]}\n"},
        {"--light 1 --frame 1", 1, ""},     // no such light
        {"--object 0", 2, ""},              // usage errors
        {"--object x --frame 1", 2, ""},
        {"--object 0 --frame 1 --flags 9", 2, ""},
        {"--object 0 --camera 0 --frame 1", 2, ""},
        {"--object 0 --frame 1 --bogus", 2, ""},
    };
    for (const auto &c : cases) {
        int status = -1;
        EXPECT_EQ(RunTool("z3d eval " + file + " " + c.arguments, &status), c.out) << c.arguments;
        EXPECT_EQ(status, c.status) << c.arguments;
    }
    // A file that can not be opened gives 1 like an absent light, not the 2 of a usage error.
    int status = -1;
    EXPECT_EQ(RunTool("z3d eval no-such-file.z3d --object 0 --frame 1", &status), "");
    EXPECT_EQ(status, 1);
    // Asking for help is a success: the text goes to standard output with status 0.
    EXPECT_NE(RunTool("z3d eval --help", &status).find("usage: ombrine z3d eval"), std::string::npos);
    EXPECT_EQ(status, 0);
    EXPECT_NE(RunTool("z3d info --help", &status).find("--json"), std::string::npos);
}

// Names and numbers that test every rule of the JSON text: its bytes were taken from the tool as it
// wrote JSON by hand, before it was built with nlohmann-json.
static TZ3DWScene OddScene()
{
    TZ3DWScene s;
    s.timing = TZ3DWTiming{0, 9, 160, 25, 1};
    s.textures = {"wall\\brick.gif", "caf\xe9.tga"};
    TZ3DWObject a = Z3DW_Object("Tab\there \x01\x08\x0c\x7f");
    // The sphere's centre is the middle of the bounding box: x (-0.3 + 0.1) / 2 = -0.1, y (-1 +
    // 2.5) / 2 = 0.75, z 123456.5 / 2 = 61728.25.
    a.vertices = std::vector<TZ3DWVec>{{0.1f, 1e-5f, 123456.5f}, {-0.3f, 2.5f, 7.0f}, {1e-20f, -1.0f, 0.0f}};
    a.faces = std::vector<TZ3DWFace>{{0, 1, 2, 0xFFFF}};
    // Keys are split at the equals sign and an entry without one is left out of the JSON. Quotes
    // and backslashes are escaped, the forward slash is not.
    a.keys = std::vector<std::string>{"path=c:\\dir/\"x\"", "t\xe9=\xff\n", "noequals"};
    // Covers the number forms: minus zero prints as 0, 1e10 as 1e+10, 16777216 without a fraction,
    // and -2/3 with seven digits.
    a.matrix = TZ3DWMatrix{0.1f, -0.0f, 1e10f, 1.5e-20f, 3.4e38f, 1234567.5f, 0.3f, 16777216.0f, -2.0f / 3.0f, 1e-7f,
                           100.0f, 0.000123f};
    TZ3DWObject b = Z3DW_Object("Caf\xe9 / \\ \"q\"");
    b.vertices = std::vector<TZ3DWVec>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9.5f}};
    // The face points at entry 0 of the texture table, but the picture is not loaded, so the
    // object still counts as not textured.
    b.faces = std::vector<TZ3DWFace>{{0, 1, 2, 0}};
    // The same odd bytes again, because the parent name is a separate string in the output.
    b.parent = TZ3DWParent{"Tab\there \x01\x08\x0c\x7f", 1};
    s.objects = {a, b};
    TZ3DWCamera c;
    c.name = "Cam\x1b[31m";
    c.position = TZ3DWVec{0.5f, -3.25f, -10};
    c.roll = 0.25f;
    // An empty target name prints as an empty string, not as null.
    c.target = TZ3DWTarget{"", TZ3DWVec{1, 2, 3}, std::nullopt};
    s.cameras.push_back(c);
    TZ3DWLight l;
    l.name = "L\xe0mpe";
    l.colour = 0x123456;
    // An empty key and an empty value are both kept, and the key a appears twice in file order. A
    // JSON object that merges equal keys would lose the first one.
    l.keys = std::vector<std::string>{"a=b", "=empty", "k=", "a=again"};
    l.position = TZ3DWVec{1e-3f, 65504.0f, -1.17549435e-38f};
    s.lights.push_back(l);
    return s;
}

TEST(Z3DTool, JsonKeepsItsBytes)
{
    const std::string file = WriteScene(OddScene());
    int status = -1;
    EXPECT_EQ(RunTool("z3d info " + file + " --json", &status),
              "{\"frames\": 10, \"start\": 0, \"end\": 9, "
              "\"objects\": [{\"name\": \"Tab\\there \\u0001\\u0008\\u000c\x7f\", \"parent\": null, "
              "\"vertices\": 3, \"faces\": 1, \"textured\": false, \"animated\": false, "
              "\"keys\": {\"path\": \"c:\\\\dir/\\\"x\\\"\", \"t\\u00e9\": \"\\u00ff\\n\"}, "
              "\"sphere\": [-0.1, 0.75, 61728.25, 61727.86]}, {\"name\": \"Caf\\u00e9 / \\\\ \\\"q\\\"\", "
              "\"parent\": \"Tab\\there \\u0001\\u0008\\u000c\x7f\", \"vertices\": 3, \"faces\": 1, "
              "\"textured\": false, \"animated\": false, \"keys\": {}, \"sphere\": [4, 5, 6.25, 5.3443894]}], "
              "\"cameras\": [{\"name\": \"Cam\\u001b[31m\", \"target\": \"\", \"animated\": false}], "
              "\"lights\": [{\"name\": \"L\\u00e0mpe\", \"colour\": 1193046, \"keys\": {\"a\": \"b\", "
              "\"\": \"empty\", \"k\": \"\", \"a\": \"again\"}}], \"textures\": [\"wall\\\\brick.gif\", "
              "\"caf\\u00e9.tga\"]}\n");
    EXPECT_EQ(status, 0);
    // The camera's translation is minus the rotation applied to its position. For the first row:
    // -(0.9717549 * 0.5 + 0.22942707 * 3.25 - 0.055278048 * 10) = -0.6787349. The light case
    // checks that a negative frame in exponent form is taken as a value and not as an option.
    const struct {
        const char *arguments;
        const char *out;
    } evals[] = {
        {"--object 0 --frame 0.1 --flags 3",
         "{\"object\": 0, \"frame\": 0.1, \"flags\": 3, \"matrix\": [0.1, 0, 1e+10, 1.5e-20, 3.4e+38, 1234567.5, 0.3, "
         "16777216, -0.6666667, 1e-07, 100, 0.000123]}\n"},
        {"--camera 0 --frame 0",
         "{\"camera\": 0, \"frame\": 0, \"flags\": 0, \"matrix\": [0.9717549, -0.22942707, 0.055278048, -0.6787349, "
         "0.23328567, 0.8985092, -0.371832, -0.91480803, 0.035640493, 0.37422514, 0.9266528, 10.464939]}\n"},
        {"--light 0 --frame -1e-3",
         "{\"light\": 0, \"frame\": -0.001, \"flags\": 0, \"position\": [0.001, 65504, -1.1754944e-38]}\n"},
    };
    for (const auto &e : evals) {
        EXPECT_EQ(RunTool("z3d eval " + file + " " + e.arguments, &status), e.out) << e.arguments;
        EXPECT_EQ(status, 0) << e.arguments;
    }
    // The text form shows control characters escaped, so a name can not steer the terminal.
    const std::string text = RunTool("z3d info " + file, &status);
    // The text form writes \x and two upper-case hex digits, and does so for 7F too, which the
    // JSON leaves as it is.
    EXPECT_NE(text.find("Tab\\x09here \\x01\\x08\\x0C\\x7F"), std::string::npos) << text;
    EXPECT_NE(text.find("Cam\\x1B[31m"), std::string::npos) << text;
    // No raw escape byte may be left anywhere in the text, not just in the camera's name.
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
}
