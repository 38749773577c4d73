// ombrine z3d: looks into Z3D scenes. `info` describes a scene (objects, cameras, lights, textures,
// timing) as text or JSON; `eval` prints an object's or camera's matrix or a light's position at a
// frame as JSON; `render` (z3d_render.cpp) draws a frame into a picture.
#include "tool.h"

#include "base/math3d.h"
#include "engine/texture.h"
#include "engine/z3d.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The `render` sub-command lives in z3d_render.cpp (argv[0] is "render").
int Z3D_RenderMain(int argc, char **argv);

static const char Z3D_Usage[] =
    "usage: ombrine z3d info FILE [--json] [--textures DIR]\n"
    "       ombrine z3d eval FILE (--object N | --camera N | --light N) --frame F [--flags N]\n"
    "                            [--textures DIR]\n"
    "       ombrine z3d render FILE --frame F ... -o OUT.png   (see ombrine z3d render --help)\n";

static const char Z3D_InfoUsage[] =
    "usage: ombrine z3d info FILE [--json] [--textures DIR]\n"
    "\n"
    "Describes the Z3D scene FILE: timing, textures, objects (vertices, faces, parent, textured,\n"
    "animated, ini keys, bounding sphere), cameras with their targets, lights. Textures are looked for\n"
    "in DIR (default: FILE's folder). With --json the description is one JSON object with the keys\n"
    "frames, start, end, objects [{name, parent, vertices, faces, textured, animated, keys {key: value},\n"
    "sphere [cx, cy, cz, r]}], cameras [{name, target, animated}], lights [{name, colour, keys}] and\n"
    "textures [names]; parent is null for none, colour is the 0xRRGGBB value as a number.\n"
    "The loader's log goes to stderr. Exit status 1 when the scene cannot be loaded.\n";

static const char Z3D_EvalUsage[] =
    "usage: ombrine z3d eval FILE (--object N | --camera N | --light N) --frame F [--flags N]\n"
    "                            [--textures DIR]\n"
    "\n"
    "Evaluates the scene's animation at frame F (a float; 0 or less is the static pose) with the wrap\n"
    "flags N (bit 0: wrap each track by its own length, bit 1: by the scene's frame count; default 0)\n"
    "and prints JSON: {\"object\": N, \"frame\": F, \"flags\": N, \"matrix\": [12 numbers, row-major]}\n"
    "for an object (its object matrix) or a camera (its view matrix, key \"camera\"), or\n"
    "{\"light\": N, \"frame\": F, \"flags\": N, \"position\": [x, y, z]} for a light.\n";

// ---- A small JSON writer ----

static std::string Z3D_JsonString(const char *text)
{
    std::string out = "\"";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
        switch (*p) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (*p < 0x20 || *p >= 0x80) {
                // Names are 8-bit text: bytes above 0x7F are taken as Latin-1.
                char u[8];
                std::snprintf(u, sizeof u, "\\u%04x", *p);
                out += u;
            } else {
                out += static_cast<char>(*p);
            }
        }
    }
    return out + "\"";
}

// Shortest text that reads back as the same float32; non-finite values become null.
static std::string Z3D_JsonFloat(float v)
{
    if (!std::isfinite(v))
        return "null";
    if (v == 0.0f)
        return "0";  // also for -0
    char text[32];
    for (int precision = 6; precision <= 9; precision++) {
        std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(v));
        if (std::strtof(text, nullptr) == v)
            break;
    }
    return text;
}

static std::string Z3D_JsonKeys(const TList &keys)
{
    std::string out = "{";
    bool first = true;
    for (TListNode *n = keys.first; n; n = n->next) {
        const char *entry = static_cast<const char *>(LIST_Data(n));
        const char *eq = std::strchr(entry, '=');
        if (!eq)
            continue;
        out += first ? "" : ", ";
        first = false;
        out += Z3D_JsonString(std::string(entry, eq).c_str()) + ": " + Z3D_JsonString(eq + 1);
    }
    return out + "}";
}

static std::string Z3D_TextKeys(const TList &keys)
{
    std::string out;
    for (TListNode *n = keys.first; n; n = n->next) {
        out += out.empty() ? "" : " ";
        out += static_cast<const char *>(LIST_Data(n));
    }
    return out;
}

// ---- Arguments ----

static bool Z3D_Number(const char *text, double low, double high, double *out)
{
    char *end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || *end || !std::isfinite(v) || v < low || v > high)
        return false;
    *out = v;
    return true;
}

// The folder of path with a trailing separator, or "" for a bare name.
static std::string Z3D_Folder(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? std::string(path, slash + 1) : std::string();
}

// Loads FILE with the slotter up so that textures load and faces know theirs.
static bool Z3D_ToolLoad(TZ3DScene *scene, const char *path, const std::string &textures)
{
    TEXTURE_InitSlots(32);
    std::string dir = textures;
    if (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    if (!Z3D_Load(scene, path, dir.c_str())) {
        TEXTURE_FreeSlots();
        return false;
    }
    return true;
}

static void Z3D_ToolFree(TZ3DScene *scene)
{
    Z3D_Free(scene);
    TEXTURE_FreeSlots();
}

static const char *Z3D_ParentName(const TZ3DObject &o)
{
    return o.parentKind != Z3D_ParentNone && o.parentName[0] ? o.parentName : nullptr;
}

static int Z3D_Info(int argc, char **argv)
{
    if (TOOL_WantsHelp(argc, argv)) {
        std::fputs(Z3D_InfoUsage, stdout);
        return 0;
    }
    const char *file = nullptr;
    bool json = false;
    std::string textures;
    bool texturesGiven = false;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--json")) {
            json = true;
        } else if (!std::strcmp(argv[i], "--textures") && i + 1 < argc) {
            textures = argv[++i];
            texturesGiven = true;
        } else if (argv[i][0] != '-' && !file) {
            file = argv[i];
        } else {
            std::fprintf(stderr, "ombrine z3d info: unexpected argument '%s'\n%s", argv[i], Z3D_InfoUsage);
            return 1;
        }
    }
    if (!file) {
        std::fputs(Z3D_InfoUsage, stderr);
        return 1;
    }
    TZ3DScene scene{};
    if (!Z3D_ToolLoad(&scene, file, texturesGiven ? textures : Z3D_Folder(file)))
        return 1;
    std::string out;
    if (json) {
        out = "{\"frames\": " + std::to_string(scene.frames) + ", \"start\": " + std::to_string(scene.start) +
              ", \"end\": " + std::to_string(scene.end) + ", \"objects\": [";
        for (std::uint16_t i = 0; i < scene.objectCount; i++) {
            const TZ3DObject &o = scene.objects[i];
            const char *parent = Z3D_ParentName(o);
            out += i ? ", " : "";
            out += "{\"name\": " + Z3D_JsonString(o.name) +
                   ", \"parent\": " + (parent ? Z3D_JsonString(parent) : std::string("null")) +
                   ", \"vertices\": " + std::to_string(o.vertexCount) + ", \"faces\": " + std::to_string(o.faceCount) +
                   ", \"textured\": " + ((o.flags & Z3D_Textured) ? "true" : "false") +
                   ", \"animated\": " + ((o.flags & Z3D_Animated) ? "true" : "false") +
                   ", \"keys\": " + Z3D_JsonKeys(o.keys) + ", \"sphere\": [" + Z3D_JsonFloat(o.sphere.cx) + ", " +
                   Z3D_JsonFloat(o.sphere.cy) + ", " + Z3D_JsonFloat(o.sphere.cz) + ", " + Z3D_JsonFloat(o.sphere.r) +
                   "]}";
        }
        out += "], \"cameras\": [";
        for (std::uint16_t i = 0; i < scene.cameraCount; i++) {
            const TZ3DCamera &c = scene.cameras[i];
            out += i ? ", " : "";
            out += "{\"name\": " + Z3D_JsonString(c.name) + ", \"target\": " + Z3D_JsonString(c.targetName) +
                   ", \"animated\": " + (((c.cameraFlags | c.targetFlags) & 1) ? "true" : "false") + "}";
        }
        out += "], \"lights\": [";
        for (std::uint16_t i = 0; i < scene.lightCount; i++) {
            const TZ3DLight &l = scene.lights[i];
            out += i ? ", " : "";
            out += "{\"name\": " + Z3D_JsonString(l.name) + ", \"colour\": " + std::to_string(l.colour) +
                   ", \"keys\": " + Z3D_JsonKeys(l.keys) + "}";
        }
        out += "], \"textures\": [";
        for (std::uint16_t i = 0; i < scene.textureCount; i++) {
            out += i ? ", " : "";
            out += Z3D_JsonString(scene.textureNames[i]);
        }
        out += "]}\n";
    } else {
        char line[512];
        auto add = [&](const char *format, auto... args) {
            std::snprintf(line, sizeof line, format, args...);
            out += line;
        };
        add("Scene %s\n", file);
        add("Frames: %d (start %d, end %d), %d ticks per frame, %d frames per second, sampling every %d\n",
            scene.frames, scene.start, scene.end, scene.ticksPerFrame, scene.framesPerSecond, scene.frameSampling);
        add("Textures: %d\n", scene.textureCount);
        for (std::uint16_t i = 0; i < scene.textureCount; i++)
            add("  %3d %s%s\n", i, scene.textureNames[i], scene.textures[i] ? "" : " (not loaded)");
        add("Objects: %d\n", scene.objectCount);
        for (std::uint16_t i = 0; i < scene.objectCount; i++) {
            const TZ3DObject &o = scene.objects[i];
            const char *parent = Z3D_ParentName(o);
            add("  %3d %-31s %6d vertices %6u faces%s%s%s%s%s\n", i, o.name, o.vertexCount, o.faceCount,
                (o.flags & Z3D_Textured) ? ", textured" : "", (o.flags & Z3D_Animated) ? ", animated" : "",
                (o.flags & Z3D_Sampled) ? " (sampled)" : "", parent ? ", parent " : "", parent ? parent : "");
            add("      sphere (%g, %g, %g) radius %g\n", static_cast<double>(o.sphere.cx),
                static_cast<double>(o.sphere.cy), static_cast<double>(o.sphere.cz), static_cast<double>(o.sphere.r));
            if (o.keys.count)
                out += "      keys: " + Z3D_TextKeys(o.keys) + "\n";
        }
        add("Cameras: %d\n", scene.cameraCount);
        for (std::uint16_t i = 0; i < scene.cameraCount; i++) {
            const TZ3DCamera &c = scene.cameras[i];
            add("  %3d %s looking at %s%s\n", i, c.name, c.targetName[0] ? c.targetName : "(unnamed target)",
                ((c.cameraFlags | c.targetFlags) & 1) ? ", animated" : "");
        }
        add("Lights: %d\n", scene.lightCount);
        for (std::uint16_t i = 0; i < scene.lightCount; i++) {
            const TZ3DLight &l = scene.lights[i];
            add("  %3d %s colour 0x%06X%s\n", i, l.name, l.colour, (l.flags & 1) ? ", animated" : "");
            if (l.keys.count)
                out += "      keys: " + Z3D_TextKeys(l.keys) + "\n";
        }
    }
    Z3D_ToolFree(&scene);
    std::fputs(out.c_str(), stdout);
    return 0;
}

static int Z3D_Eval(int argc, char **argv)
{
    if (TOOL_WantsHelp(argc, argv)) {
        std::fputs(Z3D_EvalUsage, stdout);
        return 0;
    }
    const char *file = nullptr;
    const char *kind = nullptr;
    double index = -1, frame = 0, flags = 0;
    bool frameGiven = false;
    std::string textures;
    bool texturesGiven = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        bool hasValue = i + 1 < argc;
        if ((!std::strcmp(a, "--object") || !std::strcmp(a, "--camera") || !std::strcmp(a, "--light")) && hasValue &&
            !kind) {
            kind = a + 2;
            if (!Z3D_Number(argv[++i], 0, 65535, &index) || index != std::floor(index)) {
                std::fprintf(stderr, "ombrine z3d eval: %s needs an index from 0 to 65535\n", a);
                return 1;
            }
        } else if (!std::strcmp(a, "--frame") && hasValue) {
            if (!Z3D_Number(argv[++i], -3.4e38, 3.4e38, &frame)) {
                std::fprintf(stderr, "ombrine z3d eval: --frame needs a number\n");
                return 1;
            }
            frameGiven = true;
        } else if (!std::strcmp(a, "--flags") && hasValue) {
            if (!Z3D_Number(argv[++i], 0, 3, &flags) || flags != std::floor(flags)) {
                std::fprintf(stderr, "ombrine z3d eval: --flags needs 0, 1, 2 or 3\n");
                return 1;
            }
        } else if (!std::strcmp(a, "--textures") && hasValue) {
            textures = argv[++i];
            texturesGiven = true;
        } else if (a[0] != '-' && !file) {
            file = a;
        } else {
            std::fprintf(stderr, "ombrine z3d eval: unexpected argument '%s'\n%s", a, Z3D_EvalUsage);
            return 1;
        }
    }
    if (!file || !kind || !frameGiven) {
        std::fputs(Z3D_EvalUsage, stderr);
        return 1;
    }
    TZ3DScene scene{};
    if (!Z3D_ToolLoad(&scene, file, texturesGiven ? textures : Z3D_Folder(file)))
        return 1;
    const auto n = static_cast<std::uint16_t>(index);
    const float f = static_cast<float>(frame);
    const auto wrap = static_cast<std::uint32_t>(flags);
    int count = !std::strcmp(kind, "object") ? scene.objectCount
                : !std::strcmp(kind, "camera") ? scene.cameraCount : scene.lightCount;
    if (n >= count) {
        std::fprintf(stderr, "ombrine z3d eval: the scene has %d %s%s, no %s %d\n", count, kind,
                     count == 1 ? "" : "s", kind, n);
        Z3D_ToolFree(&scene);
        return 1;
    }
    std::string out = "{\"" + std::string(kind) + "\": " + std::to_string(n) + ", \"frame\": " + Z3D_JsonFloat(f) +
                      ", \"flags\": " + std::to_string(wrap) + ", ";
    if (!std::strcmp(kind, "light")) {
        TVector p{};
        Z3D_GetLightPosition(&scene, &p, n, f, wrap);
        out += "\"position\": [" + Z3D_JsonFloat(p.x) + ", " + Z3D_JsonFloat(p.y) + ", " + Z3D_JsonFloat(p.z) + "]}\n";
    } else {
        TMatrix m;
        MATRIX_Identity(&m);
        if (!std::strcmp(kind, "object"))
            Z3D_GetObjectMatrix(&scene, &m, n, f, wrap);
        else
            Z3D_GetCameraMatrix(&scene, &m, n, f, wrap);
        out += "\"matrix\": [";
        for (int i = 0; i < 12; i++)
            out += (i ? ", " : "") + Z3D_JsonFloat(MATRIX_Data(&m)[i]);
        out += "]}\n";
    }
    Z3D_ToolFree(&scene);
    std::fputs(out.c_str(), stdout);
    return 0;
}

static int Z3D_Main(int argc, char **argv)
{
    if (argc < 2 || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")) {
        std::fputs(Z3D_Usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 1 : 0;
    }
    if (!std::strcmp(argv[1], "info"))
        return Z3D_Info(argc - 1, argv + 1);
    if (!std::strcmp(argv[1], "eval"))
        return Z3D_Eval(argc - 1, argv + 1);
    if (!std::strcmp(argv[1], "render"))
        return Z3D_RenderMain(argc - 1, argv + 1);
    std::fprintf(stderr, "ombrine z3d: unknown sub-command '%s'\n%s", argv[1], Z3D_Usage);
    return 1;
}

static TToolCommand Z3D_Command("z3d", "describe a Z3D scene, evaluate its animation, render a frame", Z3D_Main);
