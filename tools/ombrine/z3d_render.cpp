// ombrine z3d render: draws one frame of a Z3D scene through the engine's rasteriser into a PNG, so
// that a person making a scene can look at it: static objects baked, animated ones with their object
// matrices, the camera's matrix at the frame, deferred drawing in depth order with the depth buffer.
#include "tool.h"

#include "engine/engine.h"
#include "engine/texture.h"
#include "platform/pngwrite.h"
#include "engine/render.h"
#include "base/log.h"
#include "platform/os.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Draws by lending local buffers to the engine, then encodes the pixels as a picture. Z3D_Render
// checks the options first, brings up the renderer and texture slots, loads the scene, prepares
// its colours, sets the current views and renders. Those views are shared engine state and must be
// set before ENGINE_RenderScene, which is not given them. Pixels, depths and corner colours stay
// owned by vectors here, so views are freed and corner pointers cleared before the vectors end.
// Failures after loading set a status and fall through to the common clean-up.
extern const char Z3D_RenderHelp[] =
    "usage: ombrine z3d render FILE --frame F [--camera N] [--size WxH] [--fov DEG]\n"
    "                          [--mode flat|lit|gouraud|texture] [--textures DIR] -o OUT.png\n"
    "\n"
    "Renders frame F of the scene FILE as the engine draws it: a black background, the 3D view\n"
    "centred at the given size (default 320x240) with the given horizontal field of view (default\n"
    "75 degrees, near 1, far 10000), the matrix of camera N (default 0) at the frame, static objects\n"
    "baked, animated ones with their object matrices. Modes: flat (face colours as stored, here the\n"
    "object colour), lit (the default: flat faces lit by the engine's light), both depth-sorted and\n"
    "drawn with the depth buffer; gouraud (corner colours shaded from the vertex normals) and texture\n"
    "(perspective-correct, objects without textures lit and flat), both in painter's order.\n"
    "Textures are looked for in DIR (default: FILE's folder). A frame of 0 or less shows the static\n"
    "pose. OUT must end in .png (another kind is refused); `-` writes the PNG to standard output; a\n"
    "file is written under a temporary name and renamed when complete, so a failure keeps an old OUT.\n"
    "\n"
    "options: -f, --frame F   -c, --camera N   -s, --size WxH   -F, --fov DEG   -m, --mode MODE\n"
    "         -t, --textures DIR   -o, --output OUT   -v, --verbose   -h, --help   -V, --version\n";

// Whole-string number parsing; false for anything else.
static bool Z3D_ParseFloat(const char *text, float *out)
{
    // The end pointer catches trailing text and an empty string; isfinite refuses "nan", "inf" and
    // numbers too large for a float, which strtof turns into infinity.
    char *end = nullptr;
    const float v = std::strtof(text, &end);
    if (end == text || *end || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// Reads base 10 alone, so "0x10" stops at 'x' and is refused. On overflow strtol returns the
// largest or smallest long, which the callers' narrow ranges reject.
static bool Z3D_ParseInt(const char *text, long low, long high, long *out)
{
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end || v < low || v > high)
        return false;
    *out = v;
    return true;
}

// A corner colour from a vertex normal: the object colour scaled by a light from (1, 1, 1).
static std::uint32_t Z3D_Shade(std::uint32_t colour, const TVector &n)
{
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // The light direction has length sqrt(3), so dividing by both lengths gives the cosine of the
    // angle to the normal. A zero normal would divide by zero and gets 0 instead.
    float i = len > 0.0f ? (n.x + n.y + n.z) / (len * std::sqrt(3.0f)) : 0.0f;
    // Faces turned away keep 30% of their colour. For the normal (0, 0, 1) the cosine is about
    // 0.577 and i about 0.704, so a channel of 200 becomes 140.
    i = 0.3f + 0.7f * (i > 0.0f ? i : 0.0f);
    std::uint32_t out = 0;
    // Scales the three low bytes separately, so no channel carries into its neighbour; the top
    // byte comes out as 0.
    for (int shift = 0; shift <= 16; shift += 8)
        out |= static_cast<std::uint32_t>(static_cast<float>(colour >> shift & 0xFF) * i) << shift;
    return out;
}

int Z3D_Render(const TToolCommand &command, int argc, char **argv)
{
    std::vector<const char *> operands;
    const char *out = nullptr, *modeName = "lit", *textures = nullptr;
    float frame = 0.0f, fov = 75.0f;
    // Frame 0 is a valid request, so its value can not tell whether --frame was given.
    bool haveFrame = false;
    long camera = 0, width = 320, height = 240;
    const int parsed = TOOL_Parse(
        command, argc, argv,
        {{"frame", 'f', true}, {"camera", 'c', true}, {"size", 's', true}, {"fov", 'F', true}, {"mode", 'm', true},
         {"textures", 't', true}, {"output", 'o', true}},
        [&](int key, const char *value) {
            switch (key) {
            case 'f':
                if (!Z3D_ParseFloat(value, &frame))
                    return TOOL_Usage(command, "bad frame: %s", value);
                haveFrame = true;
                break;
            case 'c':
                if (!Z3D_ParseInt(value, 0, 65535, &camera))
                    return TOOL_Usage(command, "bad camera index: %s", value);
                break;
            case 's': {
                const char *x = std::strchr(value, 'x');
                // Splits at the first 'x': "640x480" gives 640 and 480, while "640x480x2" fails
                // because "480x2" is not a whole number.
                if (!x || !Z3D_ParseInt(std::string(value, x).c_str(), 1, 4096, &width) ||
                    !Z3D_ParseInt(x + 1, 1, 4096, &height))
                    return TOOL_Usage(command, "bad size (WxH, 1 to 4096 each): %s", value);
                break;
            }
            case 'F':
                // Both ends are excluded: at 0 degrees the view has no width, and at 180 its
                // half-angle tangent has no finite value.
                if (!Z3D_ParseFloat(value, &fov) || fov <= 0.0f || fov >= 180.0f)
                    return TOOL_Usage(command, "bad field of view (degrees, between 0 and 180): %s", value);
                break;
            case 'm':
                modeName = value;
                break;
            case 't':
                textures = value;
                // The limit counts the terminating zero, hence >=. A folder the user names is
                // refused here rather than dropped.
                if (std::strlen(textures) >= Z3D_DirSize)
                    return TOOL_Usage(command, "texture folder name too long: %s", textures);
                break;
            default:
                out = value;
            }
            return TOOL_Run;
        },
        operands);
    if (parsed != TOOL_Run)
        return parsed;
    if (operands.size() > 1)
        return TOOL_Usage(command, "unexpected argument: %s", operands[1]);
    if (operands.empty() || !out || !haveFrame)
        return TOOL_Usage(command, "FILE, --frame and -o are needed");
    // Only PNG is written, so a name of another kind (.jpg, .bmp, none) would hold what it does not say.
    const char *dot = std::strrchr(out, '.'), *slash = std::strrchr(out, '/');
    // A dot counts as the start of the type when it follows the last slash, so "v1.2/out" has no
    // type, while "v1.2/out.PNG" has type "PNG" and passes the comparison, which ignores case.
    const std::string outType = dot && (!slash || dot > slash) ? dot + 1 : "";
    if (!TOOL_IsStdout(out) && OS_CompareNoCase(outType.c_str(), "png")) {
        LOG_Error("Unknown output type %s for %s (use .png, or - for standard output)", outType.c_str(), out);
        return 1;
    }
    const char *file = operands[0];
    TSceneFrame f;
    f.frame = frame;
    if (!std::strcmp(modeName, "flat")) {
        // flat and lit differ in lighting alone; f.mode is left untouched for both.
        f.lighting = 0;
    } else if (!std::strcmp(modeName, "lit")) {
        f.lighting = 1;
    } else if (!std::strcmp(modeName, "gouraud")) {
        f.mode = RENDER_ModeGouraud;
        f.lighting = 0;
    } else if (!std::strcmp(modeName, "texture")) {
        f.mode = RENDER_ModePerspective;
        f.lighting = 0;
    } else {
        return TOOL_Usage(command, "unknown mode (flat, lit, gouraud or texture): %s", modeName);
    }
    if (!TOOL_CheckInput(command, file))
        return 1;

    if (!ENGINE_InitRender(16))
        return 1;
    // The slots must exist before Z3D_Load so that textures have somewhere to go.
    TEXTURE_InitSlots(32);
    std::string dir(textures ? textures : file);
    // Without -t the folder is cut from the scene's own path, separator excluded: "a/b.z3d" gives
    // "a", a bare name gives an empty folder.
    if (!textures) {
        const std::size_t slash = dir.find_last_of('/');
        dir = slash == std::string::npos ? std::string() : dir.substr(0, slash);
    }
    // Only a folder taken from FILE can be this long, as -t was checked above; it is dropped and
    // loading goes on.
    if (dir.size() >= Z3D_DirSize)
        dir.clear();
    TZ3DScene scene;
    std::memset(&scene, 0, sizeof scene);
    if (!Z3D_Load(&scene, file, dir.c_str())) {
        TOOL_Fail(command, "cannot load %s", file);
        TEXTURE_FreeSlots();
        return 1;
    }
    int status = 0;
    // Declared at this level so that the corner colours outlive the rendering that reads them
    // through cornerColours.
    std::vector<std::vector<std::uint32_t>> corners(scene.objectCount);
    // Also catches a scene without cameras, where even the default index 0 does not exist. The
    // status is set instead of returning, so the loaded scene is still freed below.
    if (camera >= scene.cameraCount) {
        TOOL_Fail(command, "the scene has %d camera(s); there is no camera %ld", static_cast<int>(scene.cameraCount),
                  camera);
        status = 1;
    } else {
        f.camera = static_cast<std::uint16_t>(camera);
        // Baking comes before the loop, so the planes and normals shaded there are the ones baking
        // leaves behind.
        ENGINE_BakeStatic(&scene);
        for (std::uint16_t i = 0; i < scene.objectCount; ++i) {
            TZ3DObject *o = &scene.objects[i];
            // Textured objects keep their loaded face colours in texture mode; in other cases the
            // faces take the object colour.
            const bool keepTextures = f.mode == RENDER_ModePerspective && (o->flags & Z3D_Textured);
            if (!keepTextures)
                for (std::uint32_t k = 0; k < o->faceCount; ++k)
                    o->faces[k].colour = o->colour;
            if (f.mode == RENDER_ModeGouraud) {
                // Three colours per face, in corner order: corner 1 of face 2 is at index 3 * 2 +
                // 1 = 7.
                corners[i].resize(3 * static_cast<std::size_t>(o->faceCount));
                for (std::uint32_t k = 0; k < o->faceCount; ++k) {
                    const std::uint16_t v[3] = {o->faces[k].a, o->faces[k].b, o->faces[k].c};
                    for (int c = 0; c < 3; ++c) {
                        const TPlane &p = o->facePlanes[k];
                        TVector n = {p.nx, p.ny, p.nz};
                        // The face's plane normal stands in when the object has no vertex normals
                        // or the corner index is out of range, which also keeps the read inside
                        // the array.
                        if (o->vertexNormals && v[c] < o->vertexCount)
                            n = o->vertexNormals[v[c]];
                        corners[i][3 * k + c] = Z3D_Shade(o->colour, n);
                    }
                }
                o->cornerColours = corners[i].data();
            }
        }
        // Both buffers hold width * height elements without row padding, 76800 for 320x240, and
        // the views below take width as their row pitch. Zero pixels give the black background.
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0);
        std::vector<float> depth(pixels.size(), 0.0f);
        TView *view = VIEW_Create(width, height, width / 2, height / 2, width, pixels.data());
        TView3D *view3d = VIEW3D_CreateCentred(width, height, 1.0f, 10000.0f, fov, 1.0f);
        TZView *zview = ZVIEW_Create(width, height, width, depth.data());
        if (!view || !view3d || !zview) {
            status = 1;
        } else {
            VIEW_Set(view);
            VIEW3D_Set(view3d);
            ZVIEW_Set(zview);
            ENGINE_RenderScene(&scene, &f);
            std::vector<std::uint8_t> png;
            // The picture is encoded in memory first, so an encoding failure never reaches the
            // output file.
            if (!PNGWRITE_Encode(pixels.data(), int(width), int(height), width, PNGWRITE_DefaultLevel, &png)) {
                TOOL_Fail(command, "cannot encode the picture for %s", out);
                status = 1;
            } else if (!TOOL_WriteOutput(command, out, png.data(), png.size())) {
                status = 1;
            }
        }
        // Any of the three may be null when another could not be created, so each is tested. They
        // are freed while the buffers they point to still exist.
        if (zview)
            ZVIEW_Free(zview);
        if (view3d)
            VIEW3D_Free(view3d);
        if (view)
            VIEW_Free(view);
        // These pointers lead into corners, which the scene does not own; they are cleared so that
        // Z3D_Free does not meet them.
        for (std::uint16_t i = 0; i < scene.objectCount; ++i)
            scene.objects[i].cornerColours = nullptr;
    }
    Z3D_Free(&scene);
    TEXTURE_FreeSlots();
    return status;
}
