// Engine start-up, shutdown and the scene-frame protocol.
#include "engine/engine.h"

#include "base/math3d.h"
#include "engine/texture.h"
#include "files/concat.h"
#include "raster/raster.h"
#include "engine/render.h"
#include "base/config.h"
#include "base/log.h"
#include "platform/os.h"
#include "sound/music.h"
#include "video/profile.h"
#include "video/video.h"

// A null view means it was not made or has been freed; ENGINE_Free and ENGINE_Init both go by
// that.
TView *ENGINE_ScreenView = nullptr;
TView3D *ENGINE_View3D = nullptr;
TZView *ENGINE_ZView = nullptr;
// Its frustum is working state: ENGINE_RenderScene rewrites it for each object before drawing.
ZW3D_TriangleClipper ENGINE_Clipper;
ZW3D_BufferZOrder ENGINE_ZOrder;
ZW3D_TransformationBuffer ENGINE_TransformBuffer;

// The three render work objects exist once per process.
static bool renderObjectsMade = false;
// Kept apart from renderObjectsMade because ENGINE_Free releases the clipper alone. A later start
// then makes a new clipper and keeps the other two objects.
static bool clipperMade = false;

static bool CreateRenderObjects()
{
    if (!clipperMade) {
        if (!CLIP_Init(&ENGINE_Clipper, nullptr, nullptr, nullptr, nullptr))
            return false;
        clipperMade = true;
    }
    if (renderObjectsMade)
        return true;
    if (!ZORDER_Init(&ENGINE_ZOrder, ENGINE_ZOrderEntries, ENGINE_ZOrderBytes))
        return false;
    if (!TRANSFORM_Init(&ENGINE_TransformBuffer, ENGINE_TransformEntries, 4))
        return false;
    renderObjectsMade = true;
    return true;
}

static void InitRasteriser(std::int32_t texel)
{
    LOG_Message("Initializing VIEWFAST");
    // The renderer is handed the addresses of the three globals, so both callers run
    // CreateRenderObjects first.
    RENDER_Init(&ENGINE_ZOrder, &ENGINE_Clipper, &ENGINE_TransformBuffer);
    RASTER_SetSubdivision(texel);
}

// Prepares drawing without opening video, files or music. No view is made or set here.
bool ENGINE_InitRender(std::int32_t texel)
{
    if (!CreateRenderObjects())
        return false;
    FASTMATH_Init();
    InitRasteriser(texel);
    return true;
}

// A start-up that stops half way releases what it made, so the memory report stays clean.
static bool ENGINE_Fail()
{
    // Views and clipper are released only if their pointer or flag says they exist, so this can
    // follow a failure at any of the steps that make them.
    ENGINE_Free();
    return false;
}

bool ENGINE_Init(std::uint8_t withView3D, std::uint8_t withZView)
{
    // Nothing has been made yet, so this failure returns directly; the later ones go through
    // ENGINE_Fail.
    if (!VIDEO_Open())
        return false;
    const std::int32_t width = static_cast<std::int32_t>(VIDEO_FrameWidth);
    const std::int32_t height = static_cast<std::int32_t>(VIDEO_FrameHeight);
    ENGINE_ScreenView = VIEW_Create(width, height, width / 2, height / 2, width, nullptr);
    if (!ENGINE_ScreenView)
        return ENGINE_Fail();
    // Black until the show's first frame draws it: nothing unwritten ever reaches the screen.
    MISC_Fill32(ENGINE_ScreenView->bits, 0u, ENGINE_ScreenView->width * ENGINE_ScreenView->height);
    if (withView3D) {
        ENGINE_View3D = VIEW3D_CreateCentred(VIDEO_FrameWidth, VIDEO_FrameHeight, 1.0f, 10000.0f, 75.0f, 1.0f);
        if (!ENGINE_View3D)
            return ENGINE_Fail();
    }
    if (withZView) {
        ENGINE_ZView = ZVIEW_Create(VIDEO_FrameWidth, VIDEO_FrameHeight, VIDEO_FrameWidth, nullptr);
        if (!ENGINE_ZView)
            return ENGINE_Fail();
    }
    if (!CreateRenderObjects())
        return ENGINE_Fail();
    VIEW_Set(ENGINE_ScreenView);
    if (ENGINE_View3D)
        VIEW3D_Set(ENGINE_View3D);
    if (ENGINE_ZView)
        ZVIEW_Set(ENGINE_ZView);
    if (!CONCAT_Open(GBL_Config.ZDFFile, GBL_Config.ZDFEnabled != 0))
        return ENGINE_Fail();
    // A music failure does not stop the show; the player reported it.
    // A show that listens to its own music keeps it without a sound device (silent, on the clock).
    MUSIC_SetSilentFallback(OS_CompareNoCase(GBL_Config.Capture, "music") == 0);
    // The track is loaded only if sound is wanted and the player started; neither result changes
    // what ENGINE_Init returns.
    if (GBL_Config.Sound && MUSIC_Init(GBL_Config.SoundQuality, GBL_Config.SoundFlags))
        MUSIC_Load(GBL_Config.Music);
    FPS_Init(GBL_Config.Fps);
    TEXTURE_InitSlots(32);
    FASTMATH_Init();
    InitRasteriser(GBL_Config.Texel);
    PROFILE_Init(16, GBL_Config.Profile);
    PROFILE_SetSection(0, "Flip from Memory", 0xFF0000);
    PROFILE_SetSection(1, "Flip from Video", 0x0000FF);
    return true;
}

void ENGINE_Free()
{
    TEXTURE_FreeSlots();
    PROFILE_Close();
    // The settings are read again here, so ZDFEnabled and Sound must still hold the values
    // ENGINE_Init saw, or the matching close is skipped.
    if (GBL_Config.ZDFEnabled)
        CONCAT_Close();
    if (GBL_Config.Sound)
        MUSIC_Free();
    if (ENGINE_View3D) {
        VIEW3D_Free(ENGINE_View3D);
        // Cleared so that a second ENGINE_Free, or a restart without this view, does not touch
        // freed memory.
        ENGINE_View3D = nullptr;
    }
    if (ENGINE_ZView) {
        ZVIEW_Free(ENGINE_ZView);
        ENGINE_ZView = nullptr;
    }
    if (ENGINE_ScreenView) {
        VIEW_Free(ENGINE_ScreenView);
        ENGINE_ScreenView = nullptr;
    }
    VIDEO_Close();
    // The depth-order and transformation buffers live on the plain heap until the process ends;
    // the clipper's buffers are counted blocks, released here so the report at exit stays clean.
    if (clipperMade) {
        CLIP_Free(&ENGINE_Clipper);
        clipperMade = false;
    }
}

// Must run before ENGINE_RenderScene, which draws objects without Z3D_Animated through the camera
// matrix alone and so never applies their own placement.
void ENGINE_BakeStatic(TZ3DScene *scene)
{
    for (std::uint16_t i = 0; i < scene->objectCount; ++i)
        if (!(scene->objects[i].flags & Z3D_Animated))
            Z3D_BakeObject(scene, i);
}

void ENGINE_RenderScene(TZ3DScene *scene, const TSceneFrame *f)
{
    // A null frame is logged as camera -1. The index must be below cameraCount, so a scene with
    // one camera accepts only 0.
    if (!scene || !f || scene->cameraCount == 0 || f->camera >= scene->cameraCount) {
        LOG_Error("Rendering a scene without that camera: %i", f ? static_cast<int>(f->camera) : -1);
        return;
    }
    const bool textured = f->mode != RENDER_ModeFlat && f->mode != RENDER_ModeGouraud;
    // The depth-buffered table holds the flat modes only.
    const bool depth = f->depthMode != 0 && GBL_ZBits && f->mode == RENDER_ModeFlat;
    if (depth)
        ZVIEW_Clear(0, GBL_ZHeight);
    // Emptied before the object loop, since deferred drawing collects there and is flushed once at
    // the end.
    if (f->deferred)
        ZORDER_Reset(&ENGINE_ZOrder);
    const std::uint32_t type = (f->cached ? std::uint32_t{RENDER_TypeCached} : 0u) | (f->deferred ? std::uint32_t{RENDER_TypeDeferred} : 0u);
    // depthMode is stored from bit 1 upward, so a mode of 1 adds the value 2.
    const std::uint32_t flags = depth ? (std::uint32_t{RENDER_FlagDepth} | f->depthMode << 1) : 0u;

    TMatrix camera;
    MATRIX_Identity(&camera);
    Z3D_GetCameraMatrix(scene, &camera, f->camera, f->frame, 1);
    TFrustum bakedFrustum;
    // Objects that are not animated all share the camera matrix, so one frustum worked out here
    // serves them all.
    VIEW3D_ObjectFrustum(&bakedFrustum, &camera);

    for (std::uint16_t i = 0; i < scene->objectCount; ++i) {
        TZ3DObject *object = &scene->objects[i];
        TMatrix mv;
        if (object->flags & Z3D_Animated) {
            TMatrix m;
            Z3D_GetObjectMatrix(scene, &m, i, f->frame, 1);
            // The object's matrix applies first, then the camera's. The frustum is then rebuilt
            // from the product, because clipping happens in the object's own space.
            MATRIX_Multiply(&mv, &camera, &m);
            VIEW3D_ObjectFrustum(&ENGINE_Clipper.frustum, &mv);
        } else {
            mv = camera;
            ENGINE_Clipper.frustum = bakedFrustum;
        }
        std::uint32_t mode = f->mode, lighting = f->lighting;
        // An object without a texture cannot be drawn in a textured mode, so it falls back to flat
        // with lighting 1. The copies are made per object, so the next one starts again from the
        // frame's settings.
        if (textured && !(object->flags & Z3D_Textured)) {
            mode = RENDER_ModeFlat;
            lighting = 1;
        }
        // Lighting, blend and depth flags go only with flat mode; other modes get 0. An object
        // that fell back to flat still has no depth flags, as depth requires the frame itself to
        // be flat.
        RENDER_Object(mode, &mv, object, type, f->cull, mode == RENDER_ModeFlat ? lighting : 0,
                      mode == RENDER_ModeFlat ? f->blend : 0,
                      mode == RENDER_ModeFlat ? flags : 0);
    }
    if (f->deferred) {
        // With a depth buffer, drawing near objects first lets hidden pixels be rejected early.
        // Without one, far must come first so that nearer faces paint over it.
        if (depth)
            ZORDER_DrawFrontToBack(&ENGINE_ZOrder);
        else
            ZORDER_DrawBackToFront(&ENGINE_ZOrder);
    }
}
