// ombrine z3d render: draws one frame of a Z3D scene through the engine's rasteriser into a PNG, so
// that a person making a scene can look at it: static objects baked, animated ones with their object
// matrices, the camera's matrix at the frame, deferred drawing in depth order with the depth buffer.
#include "tool.h"

#include "engine/engine.h"
#include "engine/texture.h"
#include "platform/pngwrite.h"
#include "engine/render.h"
#include "base/log.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The `z3d` command dispatches "render" here (argv[0] is "render").
int Z3D_RenderMain(int argc, char **argv);

static const char Z3D_RenderUsage[] =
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
    "pose.\n";

// Whole-string number parsing; false for anything else.
static bool Z3D_ParseFloat(const char *text, float *out)
{
    char *end = nullptr;
    const float v = std::strtof(text, &end);
    if (end == text || *end || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

static bool Z3D_ParseInt(const char *text, long low, long high, long *out)
{
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end || v < low || v > high)
        return false;
    *out = v;
    return true;
}

static int Z3D_RenderFail(const char *message, const char *value)
{
    std::fprintf(stderr, "ombrine z3d render: %s%s%s\n", message, value ? ": " : "", value ? value : "");
    return 2;
}

// A corner colour from a vertex normal: the object colour scaled by a light from (1, 1, 1).
static std::uint32_t Z3D_Shade(std::uint32_t colour, const TVector &n)
{
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    float i = len > 0.0f ? (n.x + n.y + n.z) / (len * std::sqrt(3.0f)) : 0.0f;
    i = 0.3f + 0.7f * (i > 0.0f ? i : 0.0f);
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= static_cast<std::uint32_t>(static_cast<float>(colour >> shift & 0xFF) * i) << shift;
    return out;
}

int Z3D_RenderMain(int argc, char **argv)
{
    if (TOOL_WantsHelp(argc, argv)) {
        std::fputs(Z3D_RenderUsage, stdout);
        return 0;
    }
    const char *file = nullptr, *out = nullptr, *modeName = "lit", *textures = nullptr;
    float frame = 0.0f, fov = 75.0f;
    bool haveFrame = false;
    long camera = 0, width = 320, height = 240;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(a, "--frame") && hasValue) {
            if (!Z3D_ParseFloat(argv[++i], &frame))
                return Z3D_RenderFail("bad frame", argv[i]);
            haveFrame = true;
        } else if (!std::strcmp(a, "--camera") && hasValue) {
            if (!Z3D_ParseInt(argv[++i], 0, 65535, &camera))
                return Z3D_RenderFail("bad camera index", argv[i]);
        } else if (!std::strcmp(a, "--size") && hasValue) {
            const char *s = argv[++i];
            const char *x = std::strchr(s, 'x');
            if (!x || !Z3D_ParseInt(std::string(s, x).c_str(), 1, 4096, &width) ||
                !Z3D_ParseInt(x + 1, 1, 4096, &height))
                return Z3D_RenderFail("bad size (WxH, 1 to 4096 each)", s);
        } else if (!std::strcmp(a, "--fov") && hasValue) {
            if (!Z3D_ParseFloat(argv[++i], &fov) || fov <= 0.0f || fov >= 180.0f)
                return Z3D_RenderFail("bad field of view (degrees, between 0 and 180)", argv[i]);
        } else if (!std::strcmp(a, "--mode") && hasValue) {
            modeName = argv[++i];
        } else if (!std::strcmp(a, "--textures") && hasValue) {
            textures = argv[++i];
            if (std::strlen(textures) >= Z3D_DirSize)
                return Z3D_RenderFail("texture folder name too long", textures);
        } else if (!std::strcmp(a, "-o") && hasValue) {
            out = argv[++i];
        } else if (a[0] == '-' || file) {
            std::fputs(Z3D_RenderUsage, stderr);
            return Z3D_RenderFail("unexpected argument", a);
        } else {
            file = a;
        }
    }
    if (!file || !out || !haveFrame) {
        std::fputs(Z3D_RenderUsage, stderr);
        return Z3D_RenderFail("FILE, --frame and -o are needed", nullptr);
    }
    TSceneFrame f;
    f.frame = frame;
    if (!std::strcmp(modeName, "flat")) {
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
        return Z3D_RenderFail("unknown mode (flat, lit, gouraud or texture)", modeName);
    }

    if (!ENGINE_InitRender(16))
        return 1;
    TEXTURE_InitSlots(32);
    std::string dir(textures ? textures : file);
    if (!textures) {
        const std::size_t slash = dir.find_last_of('/');
        dir = slash == std::string::npos ? std::string() : dir.substr(0, slash);
    }
    if (dir.size() >= Z3D_DirSize)
        dir.clear();
    TZ3DScene scene;
    std::memset(&scene, 0, sizeof scene);
    if (!Z3D_Load(&scene, file, dir.c_str())) {
        std::fprintf(stderr, "ombrine z3d render: cannot load %s\n", file);
        TEXTURE_FreeSlots();
        return 1;
    }
    int status = 0;
    std::vector<std::vector<std::uint32_t>> corners(scene.objectCount);
    if (camera >= scene.cameraCount) {
        std::fprintf(stderr, "ombrine z3d render: the scene has %d camera(s); there is no camera %ld\n",
                     static_cast<int>(scene.cameraCount), camera);
        status = 1;
    } else {
        f.camera = static_cast<std::uint16_t>(camera);
        ENGINE_BakeStatic(&scene);
        for (std::uint16_t i = 0; i < scene.objectCount; ++i) {
            TZ3DObject *o = &scene.objects[i];
            const bool keepTextures = f.mode == RENDER_ModePerspective && (o->flags & Z3D_Textured);
            if (!keepTextures)
                for (std::uint32_t k = 0; k < o->faceCount; ++k)
                    o->faces[k].colour = o->colour;
            if (f.mode == RENDER_ModeGouraud) {
                corners[i].resize(3 * static_cast<std::size_t>(o->faceCount));
                for (std::uint32_t k = 0; k < o->faceCount; ++k) {
                    const std::uint16_t v[3] = {o->faces[k].a, o->faces[k].b, o->faces[k].c};
                    for (int c = 0; c < 3; ++c) {
                        const TPlane &p = o->facePlanes[k];
                        TVector n = {p.nx, p.ny, p.nz};
                        if (o->vertexNormals && v[c] < o->vertexCount)
                            n = o->vertexNormals[v[c]];
                        corners[i][3 * k + c] = Z3D_Shade(o->colour, n);
                    }
                }
                o->cornerColours = corners[i].data();
            }
        }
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
            if (!PNGWRITE_Save(out, pixels.data(), int(width), int(height), width)) {
                std::fprintf(stderr, "ombrine z3d render: cannot write %s\n", out);
                status = 1;
            }
        }
        if (zview)
            ZVIEW_Free(zview);
        if (view3d)
            VIEW3D_Free(view3d);
        if (view)
            VIEW_Free(view);
        for (std::uint16_t i = 0; i < scene.objectCount; ++i)
            scene.objects[i].cornerColours = nullptr;
    }
    Z3D_Free(&scene);
    TEXTURE_FreeSlots();
    return status;
}
