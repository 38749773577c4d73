// State shared by the intro's effect modules: the views, the two scenes, the engine objects the
// effects draw with and the texture table of the video wall. Filled by the intro's start-up.
#pragma once
#include "engine/z3d.h"

#include <cstdint>

struct TView;
struct TView3D;
struct TZView;
struct TTexture;
struct ZW3D_BufferZOrder;
struct ZW3D_TriangleClipper;

constexpr int INTRO_Textures = 15;
constexpr int INTRO_MaxScreens = 32;

extern TView *INTRO_WorkView;           // 320 x 240, all 3D rendering
extern TView *INTRO_ScreenView;         // 640 x 480, what is presented
extern TView3D *INTRO_DiscoView3D;
extern TZView *INTRO_DepthView;
extern TZ3DScene INTRO_DiscoScene;
extern TZ3DScene INTRO_WaterScene;
extern TTexture *INTRO_TextureTable[INTRO_Textures];
extern ZW3D_BufferZOrder *INTRO_ZOrder;
extern ZW3D_TriangleClipper *INTRO_Clipper;
extern float INTRO_SceneTime;           // disco animation time, +30 per disco frame

// Profiler sections of the intro's frame stages (0 and 1 are the presentation's).
enum : std::uint32_t {
    INTRO_ProfileClear = 2, INTRO_ProfileScene, INTRO_ProfileDancers, INTRO_ProfileFog, INTRO_ProfileScaleUp,
    INTRO_ProfileOverlays
};

// One draw-list entry of the disco and water scenes.
struct TDrawEntry {
    std::int32_t cull;
    std::uint8_t animated;
    std::uint8_t sound;     // colours from the sound (floor panels, pulses)
    std::uint8_t screen;    // a video-wall screen
    std::uint16_t index;
    TZ3DObject *object;
};
