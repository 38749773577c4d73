// Engine start-up and shutdown (the screen view, the optional default 3D view and depth buffer, the
// clipper, the depth-order buffer, the transformation buffer, the archive, the music, the texture
// slotter, the fast-math table, the rasteriser tables and the profiler) and the protocol that draws
// one frame of a scene through the rasteriser. Demo thread.
#pragma once
#include "engine/transform.h"
#include "engine/view3d.h"
#include "engine/z3d.h"
#include "engine/zorder.h"
#include "raster/zview.h"
#include "raster/clip.h"
#include "video/view.h"

#include <cstdint>

extern TView *ENGINE_ScreenView;
extern TView3D *ENGINE_View3D;               // null unless asked for
extern TZView *ENGINE_ZView;                 // null unless asked for
extern ZW3D_TriangleClipper ENGINE_Clipper;
extern ZW3D_BufferZOrder ENGINE_ZOrder;
extern ZW3D_TransformationBuffer ENGINE_TransformBuffer;

constexpr std::int32_t ENGINE_ZOrderEntries = 20000;
constexpr std::int32_t ENGINE_ZOrderBytes = 2000000;
constexpr std::int32_t ENGINE_TransformEntries = 20000;

// Brings the engine up after the display was chosen; false at the first failing step (which logged
// its error). Textures and scenes may be loaded only after it returned true.
bool ENGINE_Init(std::uint8_t withView3D, std::uint8_t withZView);
// Takes the engine down (the clipper and the two render buffers stay until the process ends).
void ENGINE_Free();

// The rasteriser's part of the start-up alone, for tools and tests that draw without a display:
// creates the clipper and the two render buffers once (kept until the process ends), fills the
// mode tables and sets the perspective block length. False after an error line.
bool ENGINE_InitRender(std::int32_t texel);

// One frame of a scene, drawn into the current view with the current 3D view (and Z view).
struct TSceneFrame {
    std::uint16_t camera = 0;
    float frame = 0.0f;                      // scene frame; 0 or less: the static pose
    std::uint32_t mode = 0;                  // RENDER_Object mode (0 flat, 1 Gouraud, 2, 4, 6 textured)
    std::uint32_t lighting = 1;
    std::uint32_t blend = 0;
    std::uint32_t depthMode = 3;             // 1..3 with the Z view (flat modes only), 0 painter's order
    std::uint32_t cull = 0;
    bool deferred = true;                    // record into ENGINE_ZOrder and flush in depth order
    bool cached = true;                      // through the transformation buffer
};

// Moves every object that is not animated into world space once (Z3D_BakeObject), as the renderer
// draws such objects with the camera matrix alone.
void ENGINE_BakeStatic(TZ3DScene *scene);
// Draws the scene: clears the Z view's rows when depth-tested, resets the depth-order buffer when
// deferred, draws static objects with the camera matrix and animated ones with camera times object
// matrix, each with its own frustum, then flushes the buffer (front to back with the Z view, back
// to front without). Textured modes draw objects without textured faces lit and flat.
void ENGINE_RenderScene(TZ3DScene *scene, const TSceneFrame *frame);
