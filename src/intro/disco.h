// The disco: the scene's objects sorted into the light, opaque and translucent lists, their static
// lighting, the video wall, sound-driven floor colours and pulses, the camera cuts, the dancers and
// the depth fog. Demo thread.
#pragma once
#include "base/math3d.h"

#include <cstdint>

struct TZ3DObject;
struct TZ3DScene;

// Sorts the disco objects into the three lists (and lights what is static); at load time.
bool DISCO_Classify();
void DISCO_FreeLists();
// Static lighting of every face from the "N" lights of `scene`.
void DISCO_BakeLights(TZ3DScene *scene, TZ3DObject *object, std::uint32_t colour);
// One light's contribution to colour c of a face with centre and plane.
std::uint32_t DISCO_LightFace(const TVector *centre, const TPlane *plane, std::uint32_t c,
                              const TVector *light, std::uint32_t lightColour, float range);
// Collects the dancer lights (those without "N") of both scenes; false with more than 200.
bool DISCO_FindDancers();
std::int32_t DISCO_DancerCount();
// The light that carries disco dancer i (0 .. DISCO_DancerCount() - 1).
std::uint16_t DISCO_DancerLight(int i);
std::uint16_t DISCO_WaterDancerLight(int k);
// This frame's camera matrix; cuts between cameras on sound changes and on the digit keys.
void DISCO_Camera(TMatrix *out);
void DISCO_ResetCamera();
std::int32_t DISCO_CameraIndex();
// Draws the whole disco into the current view and depth buffer (without the fog).
void DISCO_Render(const TMatrix *camera, float sceneTime);
// The fog of the drawn disco (when GBL_Fog is on) and the scale-up into the screen view, in one
// pass: the pixels of FOG_Apply over the current view's rows 20 to 40 from the bottom, then
// FX_ScaleUp.
void DISCO_FogScaleUp();
// Poses the disco dancers and records their lines into the depth-order buffer (a step of
// DISCO_Render); dancers whose lines cannot be drawn are left out on the fast paths.
void DISCO_DrawDancers(const TMatrix *camera, float sceneTime);
void DISCO_FloorColours(TZ3DObject *object);
void DISCO_PulseColour(TZ3DObject *object, std::int32_t number);
void FOG_Set(std::int32_t red, std::int32_t green, std::int32_t blue, float start, float range);
void FOG_Apply(std::uint32_t *pixels, const float *depth);
// Entries of the three lists, for tests and the tools.
std::int32_t DISCO_ListSize(int list);  // 0 light, 1 opaque, 2 translucent
