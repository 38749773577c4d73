// The water scene.
#include "intro/water.h"

#include "engine/view3d.h"
#include "engine/zorder.h"
#include "raster/zview.h"
#include "intro/dancers.h"
#include "intro/disco.h"
#include "intro/fx.h"
#include "intro/intro_local.h"
#include "raster/clip.h"
#include "engine/render.h"
#include "base/mem.h"
#include "sound/soundin.h"
#include "video/view.h"

#include <cstring>

// Draws the closing water scene with its dancers into the work view and scales it up to the
// screen. WATER_Classify must run first: it sorts the scene's objects into two draw lists, which
// WATER_Render walks each frame and WATER_FreeLists releases. WATER_Base is the per-frame path:
// sound analysis, depth clear, camera, scene, dancers, scale-up. The clipper's frustum and the
// z-order are shared with the calls made here, so each pass sets them up again before drawing.
static TDrawEntry *WATER_Lights = nullptr;
static TDrawEntry *WATER_Objects = nullptr;
static std::int32_t WATER_LightCount = 0, WATER_ObjectCount = 0;

// Starts by freeing the old lists, so it can be called again after a scene change. False means a
// list could not be allocated; an empty scene succeeds with both lists null.
bool WATER_Classify()
{
    TZ3DScene *scene = &INTRO_WaterScene;
    WATER_FreeLists();
    std::int32_t n = scene->objectCount;
    if (n == 0)
        return true;
    // Each list has room for every object, because the split is only known after reading the
    // flags: with 10 objects, either list may need all 10 places.
    WATER_Lights = static_cast<TDrawEntry *>(MEM_GetMem(static_cast<std::uint32_t>(sizeof(TDrawEntry) * n)));
    WATER_Objects = static_cast<TDrawEntry *>(MEM_GetMem(static_cast<std::uint32_t>(sizeof(TDrawEntry) * n)));
    if (!WATER_Lights || !WATER_Objects)
        return false;
    for (std::uint16_t i = 0; i < n; i++) {
        std::uint32_t colour = Z3D_GetObjectColor(scene, i);
        TDrawEntry entry = {};
        entry.index = i;
        if (Z3D_GetObjectIniFlag(scene, i, "LI", 0)) {
            entry.object = Z3D_BakeObject(scene, i);
            // An object that yields no mesh gets no entry, so a list position may differ from the
            // scene index; entry.index keeps the latter.
            if (entry.object) {
                DISCO_BakeLights(scene, entry.object, colour);
                WATER_Lights[WATER_LightCount++] = entry;
            }
        } else {
            entry.animated = Z3D_GetObjectIniFlag(scene, i, "A", 0);
            entry.cull = Z3D_GetObjectIniFlag(scene, i, "S", 0) ? 2 : 0;
            // Animated objects keep their own mesh because WATER_Render applies a matrix per
            // frame; the others are baked once and drawn with the camera matrix alone.
            entry.object = entry.animated ? Z3D_GetObject(scene, i) : Z3D_BakeObject(scene, i);
            if (entry.object) {
                DISCO_BakeLights(scene, entry.object, colour);
                WATER_Objects[WATER_ObjectCount++] = entry;
            }
        }
        if (Z3D_GetObjectIniFlag(scene, i, "KK", 0)) {
            TZ3DObject *object = Z3D_GetObject(scene, i);
            // Testing the object in the loop condition keeps a null one from being read.
            for (std::uint32_t f = 0; object && f < object->faceCount; f++)
                object->faces[f].colour = colour;
        }
    }
    return true;
}

void WATER_FreeLists()
{
    if (WATER_Lights)
        MEM_FreeMem(WATER_Lights);
    if (WATER_Objects)
        MEM_FreeMem(WATER_Objects);
    WATER_Lights = WATER_Objects = nullptr;
    WATER_LightCount = WATER_ObjectCount = 0;
}

void WATER_Render(const TMatrix *camera, float frame)
{
    if (!INTRO_Clipper || !INTRO_ZOrder)
        return;
    TFrustum world;
    VIEW3D_ObjectFrustum(&world, camera);
    for (std::int32_t e = 0; e < WATER_LightCount; e++) {
        std::memcpy(&INTRO_Clipper->frustum, &world, sizeof world);
        RENDER_Object(0, camera, WATER_Lights[e].object, 1, WATER_Lights[e].cull, 0, 0, 5);
    }
    ZORDER_Reset(INTRO_ZOrder);
    for (std::int32_t e = 0; e < WATER_ObjectCount; e++) {
        TDrawEntry &entry = WATER_Objects[e];
        if (!entry.animated) {
            // The clipper holds a single frustum, which an animated entry replaces with its own,
            // so a static entry must put the world one back.
            std::memcpy(&INTRO_Clipper->frustum, &world, sizeof world);
            RENDER_Object(0, camera, entry.object, 3, entry.cull, 0, 0, 7);
        } else {
            TMatrix m, mv;
            Z3D_GetObjectMatrix(&INTRO_WaterScene, &m, entry.index, frame, 1);
            MATRIX_Multiply(&mv, camera, &m);
            // The frustum is built from the combined matrix, matching the object's own space in
            // which its vertices are given.
            VIEW3D_ObjectFrustum(&INTRO_Clipper->frustum, &mv);
            RENDER_Object(0, &mv, entry.object, 3, entry.cull, 0, 0, 7);
        }
    }
    ZORDER_DrawFrontToBack(INTRO_ZOrder);
}

void WATER_Dancers(const TMatrix *camera)
{
    if (!INTRO_ZOrder)
        return;
    ZORDER_Reset(INTRO_ZOrder);
    DANCERS_AdvanceWater();
    // The offset keeps the speed above zero in silence: a centroid value of 0 gives 0.005, and 0.5
    // gives 0.01.
    DANCERS_Speed = SOUNDIN_Smooth[SOUND_Centroid] * 0.01f + 0.005f;
    TVector points[DANCERS_Points];
    for (int k = 0; k < DANCERS_Water; k++) {
        std::uint16_t light = DISCO_WaterDancerLight(k);
        // A dancer stands at the position of its light, so one whose light is absent from the
        // scene is left out.
        if (light >= INTRO_WaterScene.lightCount)
            continue;
        const TDancer &d = DANCERS_WaterRecords[k];
        DANCERS_PoseWater(&d, points);
        TVector p;
        Z3D_GetLightPosition(&INTRO_WaterScene, &p, light, INTRO_SceneTime, 1);
        // Brightness goes into red and green while blue stays full: 0x80 gives 0x8080FF.
        DANCERS_Draw(points, &p, camera, static_cast<std::uint32_t>(d.Brightness) * 0x10100u + 0xFFu);
    }
    ZORDER_DrawBackToFront(INTRO_ZOrder);
}

// Rows 20 to 219 of the depth buffer hold the 3D area of the work view.
static void WATER_ClearDepth()
{
    if (INTRO_DepthView)
        ZVIEW_Clear(20, 200);
}

void WATER_Base(float progress)
{
    // Comes before the drawing because WATER_Dancers reads the smoothed sound values.
    SOUNDIN_Update();
    std::int32_t n = Z3D_GetFrameCount(&INTRO_WaterScene);
    VIEW_Set(INTRO_WorkView);
    WATER_ClearDepth();
    // Truncates to a whole frame: 300 frames at progress 0.5 give 150, and progress 1 gives 300.
    float frame = static_cast<float>(static_cast<std::int32_t>(static_cast<float>(n) * progress));
    TMatrix c;
    if (Z3D_GetCameraCount(&INTRO_WaterScene) > 0)
        Z3D_GetCameraMatrix(&INTRO_WaterScene, &c, 0, frame, 2);
    else
        MATRIX_Identity(&c);
    WATER_Render(&c, frame);
    WATER_Dancers(&c);
    FX_ScaleUp();
    VIEW_Set(INTRO_ScreenView);
}

// Makes no VIEW_Set call, unlike WATER_Base, so it relies on the view already in force.
void WATER_FirstFrame()
{
    WATER_ClearDepth();
    TMatrix c;
    if (Z3D_GetCameraCount(&INTRO_WaterScene) > 0)
        Z3D_GetCameraMatrix(&INTRO_WaterScene, &c, 0, 0.0f, 2);
    else
        MATRIX_Identity(&c);
    WATER_Render(&c, 0.0f);
    FX_ScaleUp();
}
