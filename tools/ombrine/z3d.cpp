// ombrine z3d: looks into Z3D scenes. `info` describes a scene (objects, cameras, lights, textures,
// timing) as text or JSON; `eval` prints an object's or camera's matrix or a light's position at a
// frame as JSON (built as nlohmann JSON, written in the tool's layout); `render` (z3d_render.cpp)
// draws a frame into a picture.
#include "tool.h"

#include "base/math3d.h"
#include "engine/texture.h"
#include "engine/z3d.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Turns a loaded scene into text or JSON for two commands, Z3D_Info and Z3D_Eval. Both parse their
// options, check the input file, load through Z3D_ToolLoad, gather the answer in memory, release
// the scene with Z3D_ToolFree and then print. The texture slots are shared engine state: they are
// set up before loading and freed after the scene. A failed load has already freed them, so
// Z3D_ToolFree belongs to successful loads alone. The helpers before the commands convert key
// lists, numbers and folder names.
extern const char Z3D_InfoHelp[] =
    "usage: ombrine z3d info FILE [--json] [--textures DIR]\n"
    "\n"
    "Describes the Z3D scene FILE: timing, textures, objects (vertices, faces, parent, textured,\n"
    "animated, ini keys, bounding sphere), cameras with their targets, lights. Textures are looked for\n"
    "in DIR (default: FILE's folder). With --json the description is one JSON object with the keys\n"
    "frames, start, end, objects [{name, parent, vertices, faces, textured, animated, keys {key: value},\n"
    "sphere [cx, cy, cz, r]}], cameras [{name, target, animated}], lights [{name, colour, keys}] and\n"
    "textures [names]; parent is null for none, colour is the 0xRRGGBB value as a number. In the text\n"
    "form control characters of names are shown as \\xHH.\n"
    "The loader's log goes to stderr with -v. Exit status 1 when the scene cannot be loaded.\n"
    "\n"
    "options: -j, --json   -t, --textures DIR   -v, --verbose   -h, --help   -V, --version\n";

extern const char Z3D_EvalHelp[] =
    "usage: ombrine z3d eval FILE (--object N | --camera N | --light N) --frame F [--flags N]\n"
    "                            [--textures DIR]\n"
    "\n"
    "Evaluates the scene's animation at frame F (a float; 0 or less is the static pose) with the wrap\n"
    "flags N (bit 0: wrap each track by its own length, bit 1: by the scene's frame count; default 0)\n"
    "and prints JSON: {\"object\": N, \"frame\": F, \"flags\": N, \"matrix\": [12 numbers, row-major]}\n"
    "for an object (its object matrix) or a camera (its view matrix, key \"camera\"), or\n"
    "{\"light\": N, \"frame\": F, \"flags\": N, \"position\": [x, y, z]} for a light.\n"
    "\n"
    "options: -O, --object N   -c, --camera N   -l, --light N   -f, --frame F   -w, --flags N\n"
    "         -t, --textures DIR   -v, --verbose   -h, --help   -V, --version\n";

// A float32 as a JSON number (the tool's layout writes it in its shortest form).
static TToolJson Z3D_Json(float v)
{
    // The JSON library keeps floating-point numbers as doubles. Widening a float is exact, so the
    // writer can still find the shortest float32 form, 0.1 rather than 0.10000000149.
    return TToolJson(static_cast<double>(v));
}

// Splits each entry at its first '=', so "a=b=c" becomes key "a" with value "b=c". An entry
// without '=' has no value to give and is left out here, while Z3D_TextKeys still shows it.
static TToolJson Z3D_JsonKeys(const TList &keys)
{
    TToolJson out = TToolJson::object();
    for (TListNode *n = keys.first; n; n = n->next) {
        const char *entry = static_cast<const char *>(LIST_Data(n));
        const char *eq = std::strchr(entry, '=');
        if (eq)
            TOOL_JsonAppend(out, std::string(entry, eq), eq + 1);
    }
    return out;
}

// Joins the entries whole, with one space between them; the first gets none because out is still
// empty. Text passes through TOOL_Printable, since a raw control character would upset the
// terminal.
static std::string Z3D_TextKeys(const TList &keys)
{
    std::string out;
    for (TListNode *n = keys.first; n; n = n->next) {
        out += out.empty() ? "" : " ";
        out += TOOL_Printable(static_cast<const char *>(LIST_Data(n)));
    }
    return out;
}

// ---- Arguments ----

static bool Z3D_Number(const char *text, double low, double high, double *out)
{
    // strtod stops at the first character it can not use, so "12x" leaves end on 'x' and is
    // refused, and an empty text leaves end at its start. "nan" and overflowing input such as
    // "1e999" fail the isfinite test. *out is written on success alone, so a caller's default
    // survives a refusal.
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
    // Drops one trailing separator, so "scenes/" from Z3D_Folder or from the user reaches the
    // loader as "scenes".
    std::string dir = textures;
    if (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    if (!Z3D_Load(scene, path, dir.c_str())) {
        // The slots are given back here because the callers return at once when loading fails.
        TEXTURE_FreeSlots();
        return false;
    }
    return true;
}

// Undoes a successful Z3D_ToolLoad in reverse order: the scene goes first, then the slots its
// textures were loaded into.
static void Z3D_ToolFree(TZ3DScene *scene)
{
    Z3D_Free(scene);
    TEXTURE_FreeSlots();
}

// Null means no parent, which covers both an object without a parent link and one whose parent has
// an empty name. The text belongs to the scene, so use it before Z3D_ToolFree.
static const char *Z3D_ParentName(const TZ3DObject &o)
{
    return o.parentKind != Z3D_ParentNone && o.parentName[0] ? o.parentName : nullptr;
}

// Fills one string in either form and prints it at the end. The text form carries details the JSON
// lacks: tick and sampling rates, textures that did not load, sampled objects and animated lights.
int Z3D_Info(const TToolCommand &command, int argc, char **argv)
{
    std::vector<const char *> operands;
    bool json = false;
    const char *textures = nullptr;
    const int parsed = TOOL_Parse(command, argc, argv, {{"json", 'j', false}, {"textures", 't', true}},
                                  [&](int key, const char *value) {
                                      if (key == 'j')
                                          json = true;
                                      else
                                          textures = value;
                                      return TOOL_Run;
                                  },
                                  operands);
    // Any value but TOOL_Run is already the exit status, so it is passed on before a file is
    // touched.
    if (parsed != TOOL_Run)
        return parsed;
    if (operands.size() != 1)
        return TOOL_Usage(command, operands.empty() ? "no FILE given" : "one FILE only");
    const char *file = operands[0];
    TZ3DScene scene{};
    // The input is checked first, so a refused file leaves no slots to free. Without -t the
    // textures are looked for beside the scene: "a/b.z3d" gives "a/".
    if (!TOOL_CheckInput(command, file) || !Z3D_ToolLoad(&scene, file, textures ? textures : Z3D_Folder(file)))
        return 1;
    std::string out;
    if (json) {
        TToolJson info = {{"frames", scene.frames}, {"start", scene.start}, {"end", scene.end}};
        // The reference points into info. Each array is filled before the next key is added,
        // because adding a key may move the values already there if the object keeps its members
        // in a vector.
        TToolJson &objects = info["objects"] = TToolJson::array();
        for (std::uint16_t i = 0; i < scene.objectCount; i++) {
            const TZ3DObject &o = scene.objects[i];
            const char *parent = Z3D_ParentName(o);
            // The nested braces become an object because each inner pair starts with a string; the
            // four sphere numbers have no such pairs and become an array. A default-constructed
            // value is JSON null, used when there is no parent.
            objects.push_back({{"name", o.name},
                               {"parent", parent ? TToolJson(parent) : TToolJson()},
                               {"vertices", o.vertexCount},
                               {"faces", o.faceCount},
                               {"textured", (o.flags & Z3D_Textured) != 0},
                               {"animated", (o.flags & Z3D_Animated) != 0},
                               {"keys", Z3D_JsonKeys(o.keys)},
                               {"sphere", {Z3D_Json(o.sphere.cx), Z3D_Json(o.sphere.cy), Z3D_Json(o.sphere.cz),
                                           Z3D_Json(o.sphere.r)}}});
        }
        TToolJson &cameras = info["cameras"] = TToolJson::array();
        for (std::uint16_t i = 0; i < scene.cameraCount; i++) {
            const TZ3DCamera &c = scene.cameras[i];
            // Bit 0 of either flag word is enough: a still camera that follows a moving target
            // counts as animated, since its view changes too.
            cameras.push_back({{"name", c.name},
                               {"target", c.targetName},
                               {"animated", ((c.cameraFlags | c.targetFlags) & 1) != 0}});
        }
        TToolJson &lights = info["lights"] = TToolJson::array();
        for (std::uint16_t i = 0; i < scene.lightCount; i++) {
            const TZ3DLight &l = scene.lights[i];
            lights.push_back({{"name", l.name}, {"colour", l.colour}, {"keys", Z3D_JsonKeys(l.keys)}});
        }
        TToolJson &names = info["textures"] = TToolJson::array();
        for (std::uint16_t i = 0; i < scene.textureCount; i++)
            names.push_back(scene.textureNames[i]);
        out = TOOL_JsonText(info, TToolFloats::Shortest32) + "\n";
    } else {
        // snprintf cuts what does not fit, so a line added this way holds at most 511 characters.
        // Text of unknown length, such as the key lists, is appended to out directly instead.
        char line[512];
        auto add = [&](const char *format, auto... args) {
            std::snprintf(line, sizeof line, format, args...);
            out += line;
        };
        // Returns a temporary string. Its c_str() stays valid until the end of the whole add(...)
        // statement, so it may be passed as an argument but not kept in a pointer for later.
        auto name = [](const char *text) { return TOOL_Printable(text); };
        add("Scene %s\n", name(file).c_str());
        add("Frames: %d (start %d, end %d), %d ticks per frame, %d frames per second, sampling every %d\n",
            scene.frames, scene.start, scene.end, scene.ticksPerFrame, scene.framesPerSecond, scene.frameSampling);
        add("Textures: %d\n", scene.textureCount);
        // A null texture pointer beside a name marks a texture the scene asks for but that was not
        // loaded.
        for (std::uint16_t i = 0; i < scene.textureCount; i++)
            add("  %3d %s%s\n", i, name(scene.textureNames[i]).c_str(), scene.textures[i] ? "" : " (not loaded)");
        add("Objects: %d\n", scene.objectCount);
        for (std::uint16_t i = 0; i < scene.objectCount; i++) {
            const TZ3DObject &o = scene.objects[i];
            const char *parent = Z3D_ParentName(o);
            // The five %s after the face count take optional parts, each an empty string when it
            // does not apply; keep their number and order in step with the arguments.
            add("  %3d %-31s %6d vertices %6u faces%s%s%s%s%s\n", i, name(o.name).c_str(), o.vertexCount, o.faceCount,
                (o.flags & Z3D_Textured) ? ", textured" : "", (o.flags & Z3D_Animated) ? ", animated" : "",
                (o.flags & Z3D_Sampled) ? " (sampled)" : "", parent ? ", parent " : "",
                parent ? name(parent).c_str() : "");
            add("      sphere (%g, %g, %g) radius %g\n", static_cast<double>(o.sphere.cx),
                static_cast<double>(o.sphere.cy), static_cast<double>(o.sphere.cz), static_cast<double>(o.sphere.r));
            if (o.keys.count)
                out += "      keys: " + Z3D_TextKeys(o.keys) + "\n";
        }
        add("Cameras: %d\n", scene.cameraCount);
        for (std::uint16_t i = 0; i < scene.cameraCount; i++) {
            const TZ3DCamera &c = scene.cameras[i];
            add("  %3d %s looking at %s%s\n", i, name(c.name).c_str(),
                c.targetName[0] ? name(c.targetName).c_str() : "(unnamed target)",
                ((c.cameraFlags | c.targetFlags) & 1) ? ", animated" : "");
        }
        add("Lights: %d\n", scene.lightCount);
        for (std::uint16_t i = 0; i < scene.lightCount; i++) {
            const TZ3DLight &l = scene.lights[i];
            add("  %3d %s colour 0x%06X%s\n", i, name(l.name).c_str(), l.colour, (l.flags & 1) ? ", animated" : "");
            if (l.keys.count)
                out += "      keys: " + Z3D_TextKeys(l.keys) + "\n";
        }
    }
    // out holds copies of the names and numbers, so the scene can go before the printing.
    Z3D_ToolFree(&scene);
    std::fputs(out.c_str(), stdout);
    return 0;
}

// Evaluates one item at one frame. Options are fully checked before the scene is loaded, and the
// index is checked against the scene afterwards, when the counts are known.
int Z3D_Eval(const TToolCommand &command, int argc, char **argv)
{
    std::vector<const char *> operands;
    const char *kind = nullptr;
    double index = -1, frame = 0, flags = 0;
    // A separate flag is needed because 0 is a valid frame and can not stand for "not given".
    bool frameGiven = false;
    const char *textures = nullptr;
    // These are the short option letters, and the handler below gets the same values as its key.
    enum { Object = 'O', Camera = 'c', Light = 'l', Frame = 'f', Flags = 'w', Textures = 't' };
    const int parsed = TOOL_Parse(
        command, argc, argv,
        {{"object", Object, true}, {"camera", Camera, true}, {"light", Light, true}, {"frame", Frame, true},
         {"flags", Flags, true}, {"textures", Textures, true}},
        [&](int key, const char *value) {
            if (key == Object || key == Camera || key == Light) {
                const char *name = key == Object ? "object" : key == Camera ? "camera" : "light";
                // A second selection is refused even when it repeats the first, so index belongs
                // to a single kind.
                if (kind)
                    return TOOL_Usage(command, "one of --object, --camera and --light only");
                kind = name;
                // The range matches the 16-bit index used later, and the floor test refuses
                // fractions such as 2.5.
                if (!Z3D_Number(value, 0, 65535, &index) || index != std::floor(index))
                    return TOOL_Usage(command, "--%s needs an index from 0 to 65535", name);
            } else if (key == Frame) {
                // The limits lie just inside the float range, so the later conversion from double
                // can not overflow.
                if (!Z3D_Number(value, -3.4e38, 3.4e38, &frame))
                    return TOOL_Usage(command, "--frame needs a number");
                frameGiven = true;
            } else if (key == Flags) {
                if (!Z3D_Number(value, 0, 3, &flags) || flags != std::floor(flags))
                    return TOOL_Usage(command, "--flags needs 0, 1, 2 or 3");
            } else {
                textures = value;
            }
            return TOOL_Run;
        },
        operands);
    if (parsed != TOOL_Run)
        return parsed;
    if (operands.size() != 1)
        return TOOL_Usage(command, operands.empty() ? "no FILE given" : "one FILE only");
    if (!kind || !frameGiven)
        return TOOL_Usage(command, "--object, --camera or --light and --frame are needed");
    const char *file = operands[0];
    TZ3DScene scene{};
    if (!TOOL_CheckInput(command, file) || !Z3D_ToolLoad(&scene, file, textures ? textures : Z3D_Folder(file)))
        return 1;
    // These conversions lose nothing for index and flags, which were checked as whole numbers in
    // range; frame is rounded to the nearest float32.
    const auto n = static_cast<std::uint16_t>(index);
    const float f = static_cast<float>(frame);
    const auto wrap = static_cast<std::uint32_t>(flags);
    int count = !std::strcmp(kind, "object") ? scene.objectCount
                : !std::strcmp(kind, "camera") ? scene.cameraCount : scene.lightCount;
    // Indices start at 0, so a scene with 3 objects accepts 0 to 2 and a count of 0 refuses any
    // index. The check must come before the evaluation calls, which are given n as it is.
    if (n >= count) {
        TOOL_Fail(command, "the scene has %d %s%s, no %s %d", count, kind, count == 1 ? "" : "s", kind, n);
        Z3D_ToolFree(&scene);
        return 1;
    }
    // The kind doubles as the key, so --object 3 starts the answer with "object": 3. The frame is
    // written from f, the value really evaluated, not from the double that was typed.
    TToolJson out = {{kind, n}, {"frame", Z3D_Json(f)}, {"flags", wrap}};
    if (!std::strcmp(kind, "light")) {
        TVector p{};
        Z3D_GetLightPosition(&scene, &p, n, f, wrap);
        out["position"] = {Z3D_Json(p.x), Z3D_Json(p.y), Z3D_Json(p.z)};
    } else {
        TMatrix m;
        // Gives the matrix defined contents before its address is handed on, as the braces do for
        // the light position.
        MATRIX_Identity(&m);
        if (!std::strcmp(kind, "object"))
            Z3D_GetObjectMatrix(&scene, &m, n, f, wrap);
        else
            Z3D_GetCameraMatrix(&scene, &m, n, f, wrap);
        TToolJson &matrix = out["matrix"] = TToolJson::array();
        for (int i = 0; i < 12; i++)
            matrix.push_back(Z3D_Json(MATRIX_Data(&m)[i]));
    }
    Z3D_ToolFree(&scene);
    std::fputs((TOOL_JsonText(out, TToolFloats::Shortest32) + "\n").c_str(), stdout);
    return 0;
}
