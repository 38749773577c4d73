// Whole frames: small scenes built with the Z3D writer, loaded, drawn through the engine's scene
// protocol in every render mode, blend and depth mode, and compared with reference images under
// tests/raster/golden/. A failing comparison writes NAME.actual.png and NAME.diff.png into the test's
// working folder. OMBRINE_UPDATE_GOLDEN=1 rewrites the references (look at them before committing).
#include "engine/engine.h"
#include "engine/texture.h"
#include "platform/pngwrite.h"
#include "engine/render.h"
#include "base/global.h"

#include <z3dwriter.h>

#include "../sys/png_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// Pixel, depth and diff buffers hold W * H entries with rows W apart, and a reference image of
// another size counts as a mismatch.
constexpr int W = 80, H = 60;

bool WritePng(const std::string &path, const std::vector<std::uint32_t> &pixels, int w, int h)
{
    return PNGWRITE_Save(path.c_str(), pixels.data(), w, h, w);
}

// Gives back false and leaves the three outputs untouched when the file can't be read, so the
// caller's starting values stay in place.
bool ReadPng(const std::string &path, std::vector<std::uint32_t> *pixels, int *w, int *h)
{
    TPicture picture;
    // The leading :: picks the global ReadPng declared in png_read.h rather than this function of
    // the same name.
    if (!::ReadPng(path.c_str(), picture))
        return false;
    *pixels = std::move(picture.pixels);
    *w = picture.width;
    *h = picture.height;
    return true;
}

// A 24-bit uncompressed TGA checker texture (16 x 16 texel cells) with a coloured gradient.
void WriteTexture(const char *path, int size)
{
    // An 18-byte TGA header, zero except for the fields below: byte 2 selects uncompressed true
    // colour, bytes 12 to 15 hold width and height with the low byte first, and byte 16 is the
    // bits per pixel. With no identifier and no palette, the pixels follow at once.
    std::vector<std::uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = static_cast<std::uint8_t>(size);
    bytes[13] = static_cast<std::uint8_t>(size >> 8);
    bytes[14] = static_cast<std::uint8_t>(size);
    bytes[15] = static_cast<std::uint8_t>(size >> 8);
    bytes[16] = 24;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Bit 4 of each coordinate flips every 16 texels. At (16, 0) the bits are 1 and 0,
            // which gives a light cell; at (16, 16) both are 1, which gives a dark one. Only the
            // dark cells carry the gradient.
            const bool light = ((x >> 4) ^ (y >> 4)) & 1;
            bytes.push_back(static_cast<std::uint8_t>(light ? 255 : 40));                 // blue
            bytes.push_back(static_cast<std::uint8_t>(light ? 255 : x * 255 / size));    // green
            bytes.push_back(static_cast<std::uint8_t>(light ? 255 : y * 255 / size));    // red
        }
    // Tests run in parallel in one folder: write aside and rename, so a reader never sees half a file.
    const std::string temporary = std::string(path) + "." + std::to_string(::getpid());
    FILE *f = std::fopen(temporary.c_str(), "wb");
    // GoogleTest's ASSERT macros return without a value, so a helper that uses them has to return
    // void.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    std::error_code renamed;  // std::filesystem::rename replaces the file on every system, std::rename not on Windows
    std::filesystem::rename(temporary, path, renamed);
    ASSERT_FALSE(renamed) << renamed.message();
}

// A cube of half size `h` centred at `c`, outward normals by the right-hand rule.
TZ3DWObject Cube(const char *name, TZ3DWVec c, float h, std::uint32_t colour, bool textured)
{
    TZ3DWObject o;
    o.name = name;
    std::vector<TZ3DWVec> v;
    std::vector<TZ3DWFace> faces;
    std::vector<std::array<float, 6>> uv;
    // Each row is an outward normal n followed by two axes u and v in the side's plane, ordered so
    // that u x v = n. Swapping u and v would turn the side's winding round.
    const TZ3DWVec axes[6][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    // Corners as multiples of u and v, in order round the side. The triangles 0-1-2 and 0-2-3 cut
    // from them therefore wind the same way.
    const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto &a : axes) {
        // Taken before this side's four corners are added, so it runs 0, 4, ... 20. Sides share no
        // vertices: a cube has 24 vertices and 12 faces. With c at the origin and h = 1, the first
        // vertex is (1, -1, -1).
        const std::uint16_t base = static_cast<std::uint16_t>(v.size());
        for (const auto &k : corner)
            v.push_back({c.x + h * (a[0].x + k[0] * a[1].x + k[1] * a[2].x),
                         c.y + h * (a[0].y + k[0] * a[1].y + k[1] * a[2].y),
                         c.z + h * (a[0].z + k[0] * a[1].z + k[1] * a[2].z)});
        // Index 0 is the first entry in the scene's texture list, so a textured cube needs a scene
        // that fills that list. 0xFFFF stands for no texture.
        const std::uint16_t tex = textured ? 0 : 0xFFFF;
        faces.push_back({base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2), tex});
        faces.push_back({base, static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3), tex});
        // Three u, v pairs in the order of the face's vertices. Together the two faces give
        // corners 0 to 3 the values (0,0), (1,0), (1,1) and (0,1), so each side shows the whole
        // texture once.
        uv.push_back({0, 0, 1, 0, 1, 1});
        uv.push_back({0, 0, 1, 1, 0, 1});
    }
    o.vertices = v;
    o.faces = faces;
    o.computeFaceNormals = true;
    o.texCoords = uv;
    o.colour = colour;
    o.matrix = Z3DW_Identity();
    return o;
}

enum TSceneKind { SceneOne, SceneTwo, SceneNear, SceneTextured };

void BuildScene(TSceneKind kind, const char *path)
{
    TZ3DWScene s;
    TZ3DWCamera cam;
    cam.name = "Camera";
    cam.position = TZ3DWVec{3.0f, 2.5f, -5.0f};
    cam.target = TZ3DWTarget{"Camera.Target", TZ3DWVec{0, 0, 0}, {}};
    switch (kind) {
    case SceneOne:
        s.objects.push_back(Cube("Box", {0, 0, 0}, 1.0f, 0x3080E0, false));
        break;
    case SceneTwo: {
        // The back cube goes in first because PrepareColours treats object 0 specially: it gets a
        // colour per side, while the front cube keeps a single colour.
        s.objects.push_back(Cube("Back", {0.6f, 0.3f, 0.8f}, 1.0f, 0xE05020, false));
        // The front one is animated: at frame 10 its position track puts it between the camera and
        // the back cube, overlapping it on screen.
        TZ3DWObject front = Cube("Front", {0, 0, 0}, 0.6f, 0x30C050, false);
        front.positionTrack = std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(0, 1.6f, 0.5f, -1.5f),
                                                          Z3DW_VectorKey(20, 0.8f, 1.3f, -1.5f)};
        // The same point as halfway between the two keys: 1.6 and 0.8 average 1.2, and 0.5 and 1.3
        // average 0.9.
        front.position = TZ3DWVec{1.2f, 0.9f, -1.5f};
        front.rotation = std::array<float, 4>{1, 0, 0, 0};
        front.scale = TZ3DWVec{1, 1, 1};
        front.pivot = Z3DW_Identity();
        s.objects.push_back(front);
        break;
    }
    case SceneNear:
        // The camera sits just outside a large cube: faces cross the near plane and the view's sides.
        s.objects.push_back(Cube("Wall", {0, 0, 0}, 2.0f, 0xC0C040, false));
        // The cube ends at 2, so the point (2, 1, -2) on its edge is about 0.99 from the camera,
        // just under the 1.0 the test passes to VIEW3D_CreateCentred.
        cam.position = TZ3DWVec{2.7f, 1.0f, -2.7f};
        cam.target = TZ3DWTarget{"Camera.Target", TZ3DWVec{0, 0, 0}, {}};
        break;
    case SceneTextured:
        // Must match the name SetUpTestSuite gives WriteTexture.
        s.textures = {"golden_checker.tga"};
        s.objects.push_back(Cube("Crate", {0, 0, 0}, 1.2f, 0x808080, true));
        cam.position = TZ3DWVec{2.2f, 1.8f, -3.0f};
        break;
    }
    s.cameras.push_back(cam);
    ASSERT_TRUE(Z3DW_Save(s, path));
}

struct TGoldenCase {
    const char *name;     // reference image
    TSceneKind scene;
    TSceneFrame frame;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay in the same
// one as TGoldenCase. Without it a failure would not show the settings in readable form.
void PrintTo(const TGoldenCase &c, std::ostream *os)
{
    *os << c.name << " mode " << c.frame.mode << " lighting " << c.frame.lighting << " blend " << c.frame.blend
        << " depth " << c.frame.depthMode << (c.frame.deferred ? " deferred" : " immediate")
        << (c.frame.cached ? " cached" : "");
}

TSceneFrame Frame(std::uint32_t mode, std::uint32_t lighting, std::uint32_t blend, std::uint32_t depthMode,
                  bool deferred = true, bool cached = true, float frame = 0.0f)
{
    TSceneFrame f;
    f.mode = mode;
    f.lighting = lighting;
    f.blend = blend;
    f.depthMode = depthMode;
    f.deferred = deferred;
    f.cached = cached;
    f.frame = frame;
    return f;
}

// Rows that share a name are compared with one reference, so they must draw identical pixels by
// different routes. When references are rewritten, each such row writes the same file and the last
// one run remains.
const TGoldenCase goldenCases[] = {
    {"flat", SceneOne, Frame(0, 0, 0, 3)},
    {"flat", SceneOne, Frame(0, 0, 0, 3, false, false)},     // immediate, uncached: same pixels
    {"flat", SceneOne, Frame(0, 0, 0, 0)},                   // painter's order: same pixels
    {"lit", SceneOne, Frame(0, 1, 0, 3)},
    {"lit", SceneOne, Frame(0, 2, 0, 3, false, true)},
    {"average", SceneTwo, Frame(0, 1, 1, 0, true, true, 10.0f)},
    {"alpha", SceneTwo, Frame(0, 1, 2, 0, true, true, 10.0f)},
    {"depth_test", SceneTwo, Frame(0, 1, 0, 1, true, true, 10.0f)},
    {"depth_write", SceneTwo, Frame(0, 1, 0, 2, true, true, 10.0f)},
    {"depth_testwrite", SceneTwo, Frame(0, 1, 0, 3, true, true, 10.0f)},
    {"depth_testwrite", SceneTwo, Frame(0, 1, 0, 3, false, true, 10.0f)},
    {"depth_average", SceneTwo, Frame(0, 1, 1, 3, true, true, 10.0f)},
    {"gouraud", SceneOne, Frame(1, 0, 0, 0)},
    {"near", SceneNear, Frame(0, 1, 0, 3)},
    {"near_gouraud", SceneNear, Frame(1, 0, 0, 0, false, false)},
    {"affine", SceneTextured, Frame(2, 0, 0, 0)},
    {"textured_persp", SceneTextured, Frame(4, 0, 0, 0)},
    {"textured_persp_fast", SceneTextured, Frame(6, 0, 0, 0)},
};

class Golden : public ::testing::TestWithParam<TGoldenCase> {
protected:
    static void SetUpTestSuite()
    {
        // Runs once before the first case, and the cases share what it sets up. The texture slots
        // must exist before a scene is loaded, and the checker file before the textured scene
        // needs it.
        ASSERT_TRUE(ENGINE_InitRender(16));
        TEXTURE_InitSlots(32);
        WriteTexture("golden_checker.tga", 64);
    }
    static void TearDownTestSuite() { TEXTURE_FreeSlots(); }
};

// Face colours for the flat modes (the loader leaves texture pointers or 0 there) and corner colours
// for Gouraud, so that every face and corner is told apart.
void PrepareColours(TZ3DScene *scene, TSceneKind kind, std::vector<std::uint32_t> *corners)
{
    static const std::uint32_t palette[] = {0xE04040, 0x40E040, 0x4040E0, 0xE0E040, 0xE040E0, 0x40E0E0};
    for (std::uint16_t i = 0; i < scene->objectCount; ++i) {
        TZ3DObject *o = &scene->objects[i];
        for (std::uint32_t f = 0; f < o->faceCount; ++f)
            if (kind != SceneTextured)
                o->faces[f].colour = (i == 0 && kind != SceneNear) ? palette[f / 2] : o->colour;
    }
    TZ3DObject *o = &scene->objects[0];
    corners->resize(3 * o->faceCount);
    for (std::uint32_t f = 0; f < o->faceCount; ++f)
        for (int k = 0; k < 3; ++k)
            (*corners)[3 * f + k] = palette[(f + 2 * k) % 6];
    // The object only borrows the vector's storage, so the vector must outlive the drawing and
    // must not be resized meanwhile.
    o->cornerColours = corners->data();
}

}  // namespace

TEST_P(Golden, FrameMatchesReference)
{
    const TGoldenCase &c = GetParam();
    // A name of its own for each case keeps parallel runs apart. The slash in a parameterised
    // test's name would point into a folder, so it becomes an underscore:
    // golden_FrameMatchesReference_Flat0.z3d.
    std::string file = std::string("golden_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".z3d";
    for (char &ch : file)
        if (ch == '/')
            ch = '_';
    BuildScene(c.scene, file.c_str());
    TZ3DScene scene;
    std::memset(&scene, 0, sizeof scene);
    ASSERT_TRUE(Z3D_Load(&scene, file.c_str(), ""));
    ENGINE_BakeStatic(&scene);
    std::vector<std::uint32_t> corners;
    PrepareColours(&scene, c.scene, &corners);

    std::vector<std::uint32_t> pixels[2];
    std::vector<float> depth(W * H);
    // Draws the same loaded scene twice, first with GBL_UseMMX at 0 and then at 1, each time into
    // its own pixels over the same background.
    for (int wide = 0; wide < 2; ++wide) {
        GBL_UseMMX = static_cast<std::uint8_t>(wide);
        pixels[wide].assign(W * H, 0);
        // A soft background so that the blends show.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                pixels[wide][y * W + x] = static_cast<std::uint32_t>((x * 2) << 16 | (y * 3) << 8 | 0x30);
        TView *view = VIEW_Create(W, H, W / 2, H / 2, W, pixels[wide].data());
        TView3D *view3d = VIEW3D_CreateCentred(W, H, 1.0f, 10000.0f, 75.0f, 1.0f);
        TZView *zview = ZVIEW_Create(W, H, W, depth.data());
        // ENGINE_RenderScene is handed only the scene and the frame settings, so its targets must
        // be made current first.
        VIEW_Set(view);
        VIEW3D_Set(view3d);
        ZVIEW_Set(zview);
        ENGINE_RenderScene(&scene, &c.frame);
        ZVIEW_Free(zview);
        VIEW3D_Free(view3d);
        VIEW_Free(view);
    }
    GBL_UseMMX = 0;
    // The corner colours belong to the local vector, so the pointer is cleared before Z3D_Free
    // sees the object.
    scene.objects[0].cornerColours = nullptr;
    Z3D_Free(&scene);
    // Only the first picture is compared with the reference below; this equality extends that
    // result to the second.
    EXPECT_EQ(pixels[0], pixels[1]) << "wide and plain paths differ";

    const std::string golden = std::string(OMBRINE_SOURCE_DIR) + "/tests/raster/golden/" + c.name + ".png";
    const char *update = std::getenv("OMBRINE_UPDATE_GOLDEN");
    if (update && *update == '1') {
        ASSERT_TRUE(WritePng(golden, pixels[0], W, H));
        return;
    }
    std::vector<std::uint32_t> expected;
    int ew = 0, eh = 0;
    const bool read = ReadPng(golden, &expected, &ew, &eh);
    // The match is exact, with no tolerance. Sizes are checked as well, since equal pixel counts
    // could come from another shape.
    const bool same = read && ew == W && eh == H && expected == pixels[0];
    if (!same) {
        WritePng(std::string(c.name) + ".actual.png", pixels[0], W, H);
        // The diff indexes both pictures alike, so it needs a reference of the same size.
        // Differing pixels come out magenta and equal ones black.
        if (read && ew == W && eh == H) {
            std::vector<std::uint32_t> diff(W * H);
            for (int i = 0; i < W * H; ++i)
                diff[i] = expected[i] == pixels[0][i] ? 0 : 0xFF00FF;
            WritePng(std::string(c.name) + ".diff.png", diff, W, H);
        }
    }
    EXPECT_TRUE(same) << "frame differs from " << golden << " (see " << c.name << ".actual.png and " << c.name
                      << ".diff.png)";
}

INSTANTIATE_TEST_SUITE_P(Raster, Golden, ::testing::ValuesIn(goldenCases),
                         [](const ::testing::TestParamInfo<TGoldenCase> &info) {
                             // Builds a test name from letters and digits: underscores go and the
                             // next letter is raised, so depth_testwrite at index 9 becomes
                             // DepthTestwrite9.
                             std::string name;
                             bool upper = true;
                             for (const char *p = info.param.name; *p; ++p) {
                                 if (*p == '_') {
                                     upper = true;
                                     continue;
                                 }
                                 name += upper ? static_cast<char>(std::toupper(*p)) : *p;
                                 upper = false;
                             }
                             // The index keeps names unique where rows share a reference, as
                             // GoogleTest rejects duplicates. Inserting a row renumbers the later
                             // tests but leaves the reference files' names alone.
                             return name + std::to_string(info.index);
                         });
