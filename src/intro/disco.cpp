// The disco scene.
#include "intro/disco.h"

#include "engine/view3d.h"
#include "raster/zview.h"
#include "engine/zorder.h"
#include "intro/dancers.h"
#include "intro/fx.h"
#include "intro/fx_local.h"
#include "intro/intro_local.h"
#include "intro/pixel.h"
#include "base/fmath.h"
#include "base/random.h"
#include "platform/clock.h"
#include "raster/clip.h"
#include "engine/render.h"
#include "base/global.h"
#include "base/log.h"
#include "base/mem.h"
#include "base/global.h"
#include "sound/soundin.h"
#include "video/profile.h"
#include "video/simd.h"
#include "video/view.h"

#include <cmath>
#include <cstring>

// Sorts the disco scene's objects into three draw lists with lighting baked into face colours,
// then draws them frame by frame along with the dancers, sound-driven colours, camera cuts and
// fog. DISCO_Classify fills the lists and DISCO_FindDancers picks the lights that stand for
// dancers; both have to run before DISCO_Render has anything to draw. DISCO_Camera supplies the
// matrix that the caller hands to DISCO_Render, and DISCO_FogScaleUp works on the finished picture
// and its depths. The lists, the dancer indices, the camera state and the fog settings are
// file-level state shared between these calls, while the frustum in INTRO_Clipper is rewritten
// during drawing to suit the object at hand.
static constexpr float DISCO_Third = 0.33333334f;
// Up to this distance a light acts at full strength; beyond it the strength falls as range /
// distance.
static constexpr float DISCO_LightRange = 15.0f;

// The three draw lists, each at most one entry per object.
static TDrawEntry *DISCO_Lists[3] = {};
// Entries in use per list. The lists are allocated for the whole object count, so DISCO_Classify
// can append without a bounds check.
static std::int32_t DISCO_Counts[3] = {};
enum { DISCO_LightList, DISCO_OpaqueList, DISCO_TranslucentList };

// Light indices in INTRO_DiscoScene. Entry i belongs to the record DANCERS_Disco[i], so the two
// arrays must keep the same order.
static std::uint16_t DISCO_Dancers[DANCERS_Max];
static std::int32_t DISCO_DancerTotal = 0;
static std::uint16_t DISCO_WaterDancers[DANCERS_Water];

static std::int32_t DISCO_CameraNumber = 0;
// Clock ticks of the last automatic cut; it means something only once DISCO_CutBefore is true.
static std::uint32_t DISCO_LastCut = 0;
static bool DISCO_CutBefore = false;
static TRandom DISCO_Random = {0xCA4E5u};

// Fog settings written by FOG_Set and read by FOG_Apply and DISCO_FogScaleUp; the scale is 255 /
// range, so that no division is needed per pixel.
static std::uint32_t FOG_Colour = 0;
static float FOG_Start = 0.0f;
static float FOG_Scale = 1.0f;

static bool DISCO_Key(const TZ3DScene *scene, std::uint16_t i, const char *key)
{
    return Z3D_GetObjectIniFlag(scene, i, key, 0);
}

// The real lights ("N") of a scene as the static lighting uses them: position at frame 0 and colour,
// looked up once for a whole scene instead of once per face.
struct TBakeLights {
    // Number of "N" lights stored. It can be smaller than the arrays, which have room for every
    // light of the scene.
    std::int32_t count;
    TVector *positions;
    std::uint32_t *colours;
};

// Returns false when memory runs out, possibly with one array already allocated, so callers run
// DISCO_FreeLights after failure as well as success. A scene without lights succeeds with null
// arrays and a count of 0.
static bool DISCO_CollectLights(TZ3DScene *scene, TBakeLights *lights)
{
    // The pointers are cleared before any return, which is what lets DISCO_FreeLights run on the
    // result of a failed or empty collection.
    lights->count = 0;
    lights->positions = nullptr;
    lights->colours = nullptr;
    const std::uint32_t n = scene->lightCount;
    if (n == 0)
        return true;
    lights->positions = static_cast<TVector *>(MEM_GetMem(static_cast<std::uint32_t>(sizeof(TVector)) * n));
    lights->colours = static_cast<std::uint32_t *>(MEM_GetMem(4 * n));
    if (!lights->positions || !lights->colours)
        return false;
    for (std::uint16_t j = 0; j < scene->lightCount; j++) {
        if (!Z3D_GetLightIniFlag(scene, j, "N", 0))
            continue;
        Z3D_GetLightPosition(scene, &lights->positions[lights->count], j, 0.0f, 2);
        lights->colours[lights->count] = Z3D_GetLightColor(scene, j);
        lights->count++;
    }
    return true;
}

static void DISCO_FreeLights(TBakeLights *lights)
{
    if (lights->positions)
        MEM_FreeMem(lights->positions);
    if (lights->colours)
        MEM_FreeMem(lights->colours);
    lights->positions = nullptr;
    lights->colours = nullptr;
    lights->count = 0;
}

// Lights every face of the object from the collected lights; a face whose normal equals the one
// before takes that face's colour.
static void DISCO_Bake(const TBakeLights *lights, TZ3DObject *object, std::uint32_t colour)
{
    // The remembered normal starts at zero, which a real face normal does not equal, so the first
    // such face is worked out. A leading face with a zero normal just takes the object's colour.
    float px = 0.0f, py = 0.0f, pz = 0.0f;
    std::uint32_t c = colour;
    for (std::uint32_t f = 0; f < object->faceCount; f++) {
        const TPlane &plane = object->facePlanes[f];
        // Exact comparison is meant here: neighbouring triangles of one flat panel share a normal,
        // and giving both the first one's colour avoids a visible seam and saves the light loop.
        if (plane.nx != px || plane.ny != py || plane.nz != pz) {
            px = plane.nx;
            py = plane.ny;
            pz = plane.nz;
            const TZ3DFace &face = object->faces[f];
            const TVector &a = object->vertices[face.a], &b = object->vertices[face.b], &v = object->vertices[face.c];
            TVector centre = {(a.x + b.x + v.x) * DISCO_Third, (a.y + b.y + v.y) * DISCO_Third,
                              (a.z + b.z + v.z) * DISCO_Third};
            // Light adds up from the object's own colour: the result of one light is the base for
            // the next, and each step is limited to 255 per channel.
            c = colour;
            for (std::int32_t j = 0; j < lights->count; j++)
                c = DISCO_LightFace(&centre, &plane, c, &lights->positions[j], lights->colours[j], DISCO_LightRange);
        }
        object->faces[f].colour = c;
    }
}

// Builds the three lists anew, so it may be called again after a scene change. On failure it
// returns false with the counts still 0, and whatever was allocated is released by the next
// DISCO_FreeLists.
bool DISCO_Classify()
{
    TZ3DScene *scene = &INTRO_DiscoScene;
    DISCO_FreeLists();
    std::int32_t n = scene->objectCount;
    if (n == 0)
        return true;
    for (auto &list : DISCO_Lists) {
        list = static_cast<TDrawEntry *>(MEM_GetMem(static_cast<std::uint32_t>(sizeof(TDrawEntry) * n)));
        if (!list)
            return false;
    }
    TBakeLights lights;
    if (!DISCO_CollectLights(scene, &lights)) {
        DISCO_FreeLights(&lights);
        return false;
    }
    for (std::uint16_t i = 0; i < n; i++) {
        // "A" objects keep their own coordinates and get a matrix each frame; the others are baked
        // and later drawn with the camera matrix alone.
        bool animated = DISCO_Key(scene, i, "A");
        bool sound = DISCO_Key(scene, i, "G");
        bool s = DISCO_Key(scene, i, "S");
        std::uint32_t colour = Z3D_GetObjectColor(scene, i);
        TDrawEntry entry = {};
        entry.index = i;
        int list;
        // The order of the tests decides: an object with both "T" and "LI" goes to the translucent
        // list, and one with neither is opaque.
        if (DISCO_Key(scene, i, "T")) {
            entry.animated = animated;
            entry.object = animated ? Z3D_GetObject(scene, i) : Z3D_BakeObject(scene, i);
            entry.sound = sound;
            // "S" works in opposite directions in the two lists: it turns 2 into 0 here and 0 into
            // 2 for opaque objects.
            entry.cull = s ? 0 : 2;
            if (entry.object)
                DISCO_Bake(&lights, entry.object, colour);
            list = DISCO_TranslucentList;
        } else if (DISCO_Key(scene, i, "LI")) {
            entry.object = Z3D_BakeObject(scene, i);
            entry.screen = DISCO_Key(scene, i, "L");
            entry.cull = entry.screen ? 2 : 0;
            // Screens are not lit, as DISCO_Render puts a picture on their faces instead.
            if (entry.object && !entry.screen)
                DISCO_Bake(&lights, entry.object, colour);
            list = DISCO_LightList;
        } else {
            entry.animated = animated;
            entry.object = animated ? Z3D_GetObject(scene, i) : Z3D_BakeObject(scene, i);
            entry.sound = sound;
            entry.cull = s ? 2 : 0;
            // Opaque sound objects skip the baking because DISCO_FloorColours overwrites their
            // face colours every frame.
            if (entry.object && !sound)
                DISCO_Bake(&lights, entry.object, colour);
            list = DISCO_OpaqueList;
        }
        // This has to come after DISCO_Bake: the plain object colour then replaces the baked light
        // wherever the entry uses this same object.
        if (DISCO_Key(scene, i, "KK")) {
            TZ3DObject *object = Z3D_GetObject(scene, i);
            for (std::uint32_t f = 0; object && f < object->faceCount; f++)
                object->faces[f].colour = colour;
        }
        // An object that could not be obtained is left out here, so the drawing loops can use
        // entry.object without a null test.
        if (entry.object)
            DISCO_Lists[list][DISCO_Counts[list]++] = entry;
    }
    DISCO_FreeLights(&lights);
    return true;
}

// Safe to repeat: pointers and counts are reset together, so a second call finds nothing to free
// and the drawing loops find empty lists.
void DISCO_FreeLists()
{
    for (int l = 0; l < 3; l++) {
        if (DISCO_Lists[l])
            MEM_FreeMem(DISCO_Lists[l]);
        DISCO_Lists[l] = nullptr;
        DISCO_Counts[l] = 0;
    }
}

std::int32_t DISCO_ListSize(int list)
{
    return list >= 0 && list < 3 ? DISCO_Counts[list] : 0;
}

// Adds one light to colour c and returns the sum. Strength is half of (cosine + 1), so a face
// turned away still gets some light unless it points exactly away. With range 15, distance 30 and
// the normal pointing at the light, a is 0.5 and f is 0.5; a light channel of 200 on a base of 40
// gives 140. The top byte of the result is 0.
std::uint32_t DISCO_LightFace(const TVector *centre, const TPlane *plane, std::uint32_t c, const TVector *light,
                              std::uint32_t lightColour, float range)
{
    TVector d = {light->x - centre->x, light->y - centre->y, light->z - centre->z};
    float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negated test so that a NaN distance also leaves the colour unchanged.
    if (!(dist > 0.0f))
        return c;  // a light on the face's centre has no direction
    float a = range / dist;
    if (a > 1.0f)
        a = 1.0f;
    d.x /= dist;
    d.y /= dist;
    d.z /= dist;
    float f = ((plane->nx * d.x + plane->ny * d.y + plane->nz * d.z) + 1.0f) * 0.5f * a;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        float light_ = static_cast<float>((lightColour >> shift) & 0xFF);
        float base = static_cast<float>((c >> shift) & 0xFF);
        std::int32_t v = static_cast<std::int32_t>(f * light_ + base);
        if (v > 255)
            v = 255;
        out |= static_cast<std::uint32_t>(v) << shift;
    }
    return out;
}

// Lights a single object, collecting the scene's lights just for this call. If the collection
// fails, the object keeps its colours.
void DISCO_BakeLights(TZ3DScene *scene, TZ3DObject *object, std::uint32_t colour)
{
    TBakeLights lights;
    if (DISCO_CollectLights(scene, &lights))
        DISCO_Bake(&lights, object, colour);
    DISCO_FreeLights(&lights);
}

// Treats lights without the "N" flag as dancer positions, the opposite of what DISCO_CollectLights
// takes. With 203 such lights the first 200 are kept and the result is false; the kept ones can
// still be drawn.
bool DISCO_FindDancers()
{
    DISCO_DancerTotal = 0;
    std::int32_t found = 0;
    for (std::uint16_t j = 0; j < INTRO_DiscoScene.lightCount; j++) {
        if (Z3D_GetLightIniFlag(&INTRO_DiscoScene, j, "N", 0))
            continue;
        if (found < DANCERS_Max)
            DISCO_Dancers[found] = j;
        // Counts on past the limit so that the return value can tell that there were too many.
        found++;
    }
    // More dancer lights than records: the first 200 dance, the rest are left out.
    DISCO_DancerTotal = found < DANCERS_Max ? found : DANCERS_Max;
    std::int32_t water = 0;
    for (std::uint16_t j = 0; j < INTRO_WaterScene.lightCount && water < DANCERS_Water; j++)
        if (!Z3D_GetLightIniFlag(&INTRO_WaterScene, j, "N", 0))
            DISCO_WaterDancers[water++] = j;
    for (; water < DANCERS_Water; water++)
        DISCO_WaterDancers[water] = 0xFFFF;  // no light: that dancer is not drawn
    return found <= DANCERS_Max;
}

std::int32_t DISCO_DancerCount()
{
    return DISCO_DancerTotal;
}

std::uint16_t DISCO_DancerLight(int i)
{
    return i >= 0 && i < DISCO_DancerTotal ? DISCO_Dancers[i] : 0xFFFF;
}

std::uint16_t DISCO_WaterDancerLight(int k)
{
    // k is used directly as an index and must be 0 to 5; slots without a light hold 0xFFFF, which
    // callers must test for.
    return DISCO_WaterDancers[k];
}

void DISCO_ResetCamera()
{
    DISCO_CameraNumber = 0;
    DISCO_LastCut = 0;
    DISCO_CutBefore = false;
    // The fixed seed makes the sequence of random fields of view repeat after each reset.
    RANDOM_Init(&DISCO_Random, 0xCA4E5u);
}

std::int32_t DISCO_CameraIndex()
{
    return DISCO_CameraNumber;
}

void DISCO_Camera(TMatrix *out)
{
    TZ3DScene *scene = &INTRO_DiscoScene;
    std::int32_t cameras = Z3D_GetCameraCount(scene);
    if (cameras <= 0) {
        MATRIX_Identity(out);
        return;
    }
    if (DISCO_CameraNumber >= cameras)
        DISCO_CameraNumber = 0;
    // The matrix is taken before the keys and the cut are looked at, so a camera chosen in this
    // call shows its matrix from the next call on.
    Z3D_GetCameraMatrix(scene, out, static_cast<std::uint16_t>(DISCO_CameraNumber), INTRO_SceneTime, 1);
    // The loop does not stop at the first hit, so with several digit keys down the highest valid
    // one wins.
    for (int digit = 0; digit < 10; digit++)
        if (digit < cameras && GBL_KeyActive(VK_0 + digit))
            DISCO_CameraNumber = digit;

    // A jump between the previous and the smoothed sound values in any one of four measures counts
    // as a change worth cutting on.
    const float *s = SOUNDIN_Smooth, *p = SOUNDIN_Previous;
    bool change = std::fabs(s[SOUND_Peak] - p[SOUND_Peak]) > 0.31f ||
                  std::fabs(s[SOUND_Centroid] - p[SOUND_Centroid]) > 0.35f ||
                  std::fabs(s[SOUND_Low] - p[SOUND_Low]) > 0.025f ||
                  std::fabs(s[SOUND_Total] - p[SOUND_Total]) > 0.025f;
    std::uint32_t now = CLOCK_GetTicks();
    // Unsigned subtraction keeps the elapsed time right when the tick counter wraps around. A
    // sound change can cut after 2 seconds; without one the cut comes after 10.
    std::uint32_t since = now - DISCO_LastCut;
    // The first disco frame always cuts (the last cut starts at time 0).
    if (!DISCO_CutBefore || (since > 2000 && change) || since > 10000) {
        DISCO_CutBefore = true;
        DISCO_CameraNumber = (DISCO_CameraNumber + 1) % cameras;
        // Camera 5 has a fixed field of view and draws no random number; the others get 70 plus a
        // remainder below 50.
        float fov = DISCO_CameraNumber == 5 ? 60.0f : static_cast<float>(RANDOM_Next(&DISCO_Random) % 50 + 70);
        if (INTRO_DiscoView3D) {
            VIEW3D_Setup(INTRO_DiscoView3D, 320, 200, 160.0f, 120.0f, 1.0f, 10000.0f, fov, 1.0f);
            VIEW3D_Set(INTRO_DiscoView3D);
        }
        DISCO_LastCut = now;
    }
}

// Copies the clipping volume for matrix m into the clipper.
static void DISCO_Frustum(const TMatrix *m)
{
    VIEW3D_ObjectFrustum(&INTRO_Clipper->frustum, m);
}

// Colours the faces in pairs, so that two triangles making up one tile match. Sound sets the
// brightness, and the clock moves the pattern on one step every 500 ms.
void DISCO_FloorColours(TZ3DObject *object)
{
    const float *s = SOUNDIN_Smooth;
    std::int32_t L = static_cast<std::int32_t>(s[SOUND_Low] * 512.0f);
    std::int32_t T = static_cast<std::int32_t>(s[SOUND_Total] * 512.0f);
    std::int32_t M = static_cast<std::int32_t>(s[SOUND_Mid] * 512.0f);
    std::int32_t H = static_cast<std::int32_t>(s[SOUND_High] * 512.0f);
    std::int32_t V = static_cast<std::int32_t>(s[SOUND_Volume] * 512.0f);
    std::int32_t level[9] = {L, T, M, H, H, M, V, L, H};
    // The floor of 63 keeps tiles lit in silence; the ceiling of 512 bounds a loud signal.
    for (std::int32_t &l : level)
        l = l < 63 ? 63 : (l > 512 ? 512 : l);
    static constexpr std::uint8_t base[7][3] = {{20, 10, 65}, {35, 30, 60}, {24, 20, 65}, {30, 30, 65},
                                                {30, 30, 65}, {18, 10, 64}, {20, 15, 62}};
    std::uint32_t t = CLOCK_GetTicks() / 500;
    for (std::uint32_t pair = 0; 2 * pair < object->faceCount; pair++) {
        // Steps of 5 share no factor with 9 or 7, so neighbouring pairs differ in both level and
        // base colour, and the combination repeats only after 63 pairs.
        t += 5;
        std::int32_t v = level[t % 9] + static_cast<std::int32_t>(pair % 31);
        std::uint32_t k = t % 7;
        std::int32_t red = v + static_cast<std::int32_t>(pair);
        // Red is limited while green and blue wrap, so loud tiles turn red: for pair 0 a level of
        // 300 gives red 255 but 300 % 256 = 44 for the other two, before the base is added.
        red = red > 255 ? 255 : red;
        std::int32_t gb = v % 256;
        std::int32_t r = base[k][0] + red, g = base[k][1] + gb, b = base[k][2] + gb;
        r = r > 255 ? 255 : r;
        g = g > 255 ? 255 : g;
        b = b > 255 ? 255 : b;
        std::uintptr_t colour = (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
                                static_cast<std::uint32_t>(b);
        object->faces[2 * pair].colour = colour;
        // With an odd face count the last pair has one face only.
        if (2 * pair + 1 < object->faceCount)
            object->faces[2 * pair + 1].colour = colour;
    }
}

// Swings each channel at its own speed between 129 and 255, so no limiting is needed before
// packing. The start time is shared by all callers, and number shifts the phase so that objects
// pulse out of step.
void DISCO_PulseColour(TZ3DObject *object, std::int32_t number)
{
    static bool started = false;
    static std::uint32_t first = 0;
    std::uint32_t now = CLOCK_GetTicks();
    if (!started) {
        started = true;
        first = now;
    }
    float s = static_cast<float>(now - first);
    float n = static_cast<float>(number);
    std::uint32_t r = static_cast<std::uint32_t>(std::lround(FMATH_Sin(s * 0.004f + n) * 63.0f + 192.0f));
    std::uint32_t g = static_cast<std::uint32_t>(std::lround(FMATH_Cos(s * 0.005f + n) * 63.0f + 192.0f));
    std::uint32_t b = static_cast<std::uint32_t>(std::lround(FMATH_Sin(s * 0.007f + n) * 63.0f + 192.0f));
    std::uintptr_t colour = (r << 16) | (g << 8) | b;
    for (std::uint32_t f = 0; f < object->faceCount; f++)
        object->faces[f].colour = colour;
}

// range must not be 0. With start 50 and range 150 the scale is 1.7, so a depth of 125 maps to 75
// * 1.7 = 127.5 and a depth of 200 to 255.
void FOG_Set(std::int32_t red, std::int32_t green, std::int32_t blue, float start, float range)
{
    FOG_Colour = (static_cast<std::uint32_t>(red & 0xFF) << 16) | (static_cast<std::uint32_t>(green & 0xFF) << 8) |
                 static_cast<std::uint32_t>(blue & 0xFF);
    FOG_Start = start;
    FOG_Scale = 255.0f / range;
}

void FOG_Apply(std::uint32_t *pixels, const float *depth)
{
    // Leaves out the first 20 and the last 40 rows; a frame too small to have anything between
    // them is left untouched.
    std::int32_t first = 20 * static_cast<std::int32_t>(GBL_Width);
    std::int32_t end = GBL_PixelCount - 40 * static_cast<std::int32_t>(GBL_Width);
    if (end <= first)
        return;
    const TFogParams fog = {FOG_Colour, FOG_Start, FOG_Scale};
    FX_Kernels().fog(pixels + first, depth + first, end - first, &fog);
}

// True when no line of a dancer standing at p can be drawn, so posing and recording it can be left
// out (the fast way; the plain way records every dancer and lets the lines skip themselves). Every
// point of a pose lies within 17.2 units of its feet before scaling (24 are allowed); the sphere is
// wholly behind the near plane (no bone is recorded), or wholly in front of it and projects at least
// a pixel beyond one edge that LINE_Draw skips a line for when both its ends are beyond it (left of
// column 0, right of the last column, above row 20, from the fourth row from the bottom down).
static bool DISCO_DancerUnseen(const TVector *p, float scale, const TMatrix *camera)
{
    // False means "draw it", the answer for every doubtful case here. The negated comparisons also
    // catch NaN.
    if (!(scale > 0.0f) || !(scale < 100.0f))
        return false;
    TVector c;
    VIEW3D_TransformPoint(&c, p, camera);
    const float r = 24.0f * scale;
    if (!(c.z == c.z) || !(c.x == c.x) || !(c.y == c.y))
        return false;
    if (c.z + r < VIEW3D_NearZ)
        return true;
    // The divisions below need the whole sphere in front of the near plane; one that straddles it
    // is drawn.
    const float nearZ = c.z - r, farZ = c.z + r;
    if (!(nearZ > VIEW3D_NearZ) || !(VIEW3D_FactorX > 0.0f) || !(VIEW3D_FactorY > 0.0f))
        return false;
    // Over the sphere's box, x / z and y / z lie between the values at its four z-extreme corners.
    const float xMin = std::fmin((c.x - r) / nearZ, (c.x - r) / farZ), xMax = std::fmax((c.x + r) / nearZ, (c.x + r) / farZ);
    const float yMin = std::fmin((c.y - r) / nearZ, (c.y - r) / farZ), yMax = std::fmax((c.y + r) / nearZ, (c.y + r) / farZ);
    const float left = xMin * VIEW3D_FactorX + VIEW3D_CentreX, right = xMax * VIEW3D_FactorX + VIEW3D_CentreX;
    // Screen rows grow downwards while y grows upwards, so the top edge comes from yMax.
    const float top = VIEW3D_CentreY - VIEW3D_FactorY * yMax, bottom = VIEW3D_CentreY - VIEW3D_FactorY * yMin;
    const float width = static_cast<float>(GBL_Width), height = static_cast<float>(GBL_Height);
    return right < -1.0f || left > width + 1.0f || bottom < 19.0f || top > height - 20.0f;
}

void DISCO_DrawDancers(const TMatrix *camera, float sceneTime)
{
    const bool cull = SIMD_Fast();
    for (std::int32_t i = 0; i < DISCO_DancerTotal; i++) {
        const TDancer &d = DANCERS_Disco[i];
        TVector p;
        Z3D_GetLightPosition(&INTRO_DiscoScene, &p, DISCO_Dancers[i], sceneTime, 1);
        if (cull && DISCO_DancerUnseen(&p, d.Scale, camera))
            continue;
        // Red and green carry the brightness and blue stays at 255: a brightness of 0x80 gives
        // 0x8080FF.
        DANCERS_DrawPosed(&d, &p, camera, static_cast<std::uint32_t>(d.Brightness) * 0x10100u + 0xFFu);
    }
}

// Draws one frame in a fixed order: light panels, screens, opaque objects, static translucent
// objects with the dancers, then animated translucent objects. Later stages depend on the colours
// and depths that earlier ones left.
void DISCO_Render(const TMatrix *camera, float sceneTime)
{
    TZ3DScene *scene = &INTRO_DiscoScene;
    if (!INTRO_Clipper || !INTRO_ZOrder)
        return;
    PROFILE_Begin(INTRO_ProfileScene);
    std::uint32_t now = CLOCK_GetTicks();
    std::int32_t choice[INTRO_MaxScreens];
    // Each screen changes picture at its own pace and starts 7 pictures after the one before. At
    // 10200 ticks, screen 0 has 10200 / 5000 = 2 and screen 1 has 10200 / 5100 + 7 = 9, both then
    // taken modulo the picture count.
    for (int k = 0; k < INTRO_MaxScreens; k++)
        choice[k] = static_cast<std::int32_t>((now / (5000u + 100u * k) + 7u * k) % INTRO_Textures);

    // The world-space frustum is kept aside because animated objects overwrite the clipper's copy
    // with their own; static ones copy it back before drawing.
    TFrustum world;
    VIEW3D_ObjectFrustum(&world, camera);
    std::memcpy(&INTRO_Clipper->frustum, &world, sizeof world);

    // Light panels first, without depth sorting; then the screens with their pictures.
    int screen = 0;
    for (std::int32_t e = 0; e < DISCO_Counts[DISCO_LightList]; e++) {
        TDrawEntry &entry = DISCO_Lists[DISCO_LightList][e];
        if (entry.screen)
            continue;
        std::memcpy(&INTRO_Clipper->frustum, &world, sizeof world);
        RENDER_Object(0, camera, entry.object, 1, entry.cull, 0, 0, 5);
    }
    for (std::int32_t e = 0; e < DISCO_Counts[DISCO_LightList]; e++) {
        TDrawEntry &entry = DISCO_Lists[DISCO_LightList][e];
        if (!entry.screen || screen >= INTRO_MaxScreens)
            continue;
        // The slot is used up even when its picture is missing, so the remaining screens keep
        // their own choices.
        TTexture *texture = INTRO_TextureTable[choice[screen++]];
        if (!texture)
            continue;  // a picture that did not load leaves its screen dark
        for (std::uint32_t f = 0; f < entry.object->faceCount; f++)
            entry.object->faces[f].texture = texture;
        std::memcpy(&INTRO_Clipper->frustum, &world, sizeof world);
        RENDER_Object(2, camera, entry.object, 1, entry.cull, 0, 0, 0);
    }

    // Opaque objects, depth-tested and written. The plain way sorts their faces front to back; the
    // fast way draws each face as it comes and pays for no sort: every pixel ends with the nearest
    // face's colour and depth whatever the order, except where two faces give a pixel the very same
    // depth, which no two opaque faces of the disco do (the plain and fast recordings of the show
    // are compared frame by frame).
    const std::uint32_t opaqueType = SIMD_Fast() ? 1 : 3;
    ZORDER_Reset(INTRO_ZOrder);
    for (std::int32_t e = 0; e < DISCO_Counts[DISCO_OpaqueList]; e++) {
        TDrawEntry &entry = DISCO_Lists[DISCO_OpaqueList][e];
        if (entry.sound)
            DISCO_FloorColours(entry.object);
        if (!entry.animated) {
            std::memcpy(&INTRO_Clipper->frustum, &world, sizeof world);
            RENDER_Object(0, camera, entry.object, opaqueType, entry.cull, 0, 0, 7);
        } else {
            TMatrix m, mv;
            Z3D_GetObjectMatrix(scene, &m, entry.index, sceneTime, 1);
            MATRIX_Multiply(&mv, camera, &m);
            // The frustum has to match the matrix passed to RENDER_Object, here the combined
            // camera and object matrix.
            DISCO_Frustum(&mv);
            RENDER_Object(0, &mv, entry.object, opaqueType, entry.cull, 0, 0, 7);
        }
    }
    ZORDER_DrawFrontToBack(INTRO_ZOrder);
    // Emptied again so that the back-to-front pass below holds just the glass, the cones and the
    // dancers' lines.
    ZORDER_Reset(INTRO_ZOrder);

    // Static glass and cones, then the dancers, all drawn back to front.
    for (std::int32_t e = 0; e < DISCO_Counts[DISCO_TranslucentList]; e++) {
        TDrawEntry &entry = DISCO_Lists[DISCO_TranslucentList][e];
        if (entry.animated)
            continue;
        std::memcpy(&INTRO_Clipper->frustum, &world, sizeof world);
        RENDER_Object(0, camera, entry.object, 3, entry.cull, 0, 1, 7);
    }
    PROFILE_End();
    PROFILE_Begin(INTRO_ProfileDancers);
    DANCERS_Advance();
    // Set after DANCERS_Advance, so the new speed counts from the next frame. A centroid of 0.5
    // gives 0.005 animation frames per millisecond, or 5 per second.
    DANCERS_Speed = SOUNDIN_Smooth[SOUND_Centroid] * 0.01f;
    DISCO_DrawDancers(camera, sceneTime);
    // Glass and dancers were recorded into the same buffer, so this single pass orders them
    // against each other.
    ZORDER_DrawBackToFront(INTRO_ZOrder);
    PROFILE_End();

    // Animated translucent objects last, averaged with what is behind them.
    PROFILE_Begin(INTRO_ProfileScene);
    std::int32_t pulse = 0;
    for (std::int32_t e = 0; e < DISCO_Counts[DISCO_TranslucentList]; e++) {
        TDrawEntry &entry = DISCO_Lists[DISCO_TranslucentList][e];
        if (!entry.animated)
            continue;
        // Only pulsing objects advance the number, which gives them consecutive phases whatever
        // lies between them in the list.
        if (entry.sound)
            DISCO_PulseColour(entry.object, pulse++);
        TMatrix m, mv;
        Z3D_GetObjectMatrix(scene, &m, entry.index, sceneTime, 1);
        MATRIX_Multiply(&mv, camera, &m);
        DISCO_Frustum(&mv);
        RENDER_Object(0, &mv, entry.object, 1, entry.cull, 0, 1, 3);
    }

    PROFILE_End();
}

void DISCO_FogScaleUp()
{
    if (!GBL_Fog)
        return FX_ScaleUp();
    // Set on each call, so earlier FOG_Set values do not carry over into this pass; the rows
    // treated are the same as in FOG_Apply.
    FOG_Set(79, 63, 63, 50.0f, 150.0f);
    const std::int32_t first = 20 * static_cast<std::int32_t>(GBL_Width);
    const std::int32_t end = GBL_PixelCount - 40 * static_cast<std::int32_t>(GBL_Width);
    FX_FogScaleUp(GBL_Bits, GBL_ZBits, first, end, FOG_Colour, FOG_Start, FOG_Scale);
}
