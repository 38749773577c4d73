// The entry of the rasteriser: RENDER_Object draws one scene object with one object-to-view matrix
// in one render mode. The mode picks a routine set from one of two tables (plain, depth-buffered);
// the object is rejected against its frustum by its bounding sphere, faces turned away are dropped
// in object space, surviving corners are transformed and projected (optionally once per vertex
// through the transformation buffer), faces that cross the frustum go through the clipper and then
// as a fan of triangles, and each triangle is drawn at once or recorded into the depth-order buffer.
// Demo thread; all state module-global.
#pragma once
#include "base/math3d.h"
#include "engine/transform.h"
#include "engine/z3d.h"
#include "engine/zorder.h"
#include "raster/clip.h"
#include "raster/tri.h"

#include <cstdint>

// Render state, set to defaults by RENDER_Init and writable between objects.
extern float RENDER_LightDir[3];          // light direction in object space, default (1, 1, 1)/sqrt 3
extern std::uint32_t RENDER_Highlight;    // colour approached by faces turned to the light
extern std::uint32_t RENDER_Ambient;      // added with saturation after lighting
extern std::uint32_t RENDER_Alpha;        // blend weights of the alpha modes (bytes blue, green, red)
using TLightFunction = std::uint32_t (*)(std::uint32_t colour);
extern TLightFunction RENDER_LightFunction;

using TModeRoutine = void (*)(const TMatrix *matrix, TZ3DObject *object);
extern TModeRoutine RENDER_ModeTable[256];
extern TModeRoutine RENDER_DepthModeTable[256];

// Render modes, types, blends and flags of RENDER_Object.
enum : std::uint32_t {
    RENDER_ModeFlat = 0, RENDER_ModeGouraud = 1, RENDER_ModeAffine = 2, RENDER_ModePerspective = 4,
    RENDER_ModePerspectiveFast = 6,
};
enum : std::uint32_t { RENDER_TypeCached = 1, RENDER_TypeDeferred = 2 };
enum : std::uint32_t { RENDER_BlendOpaque = 0, RENDER_BlendAverage = 1, RENDER_BlendAlpha = 2, RENDER_BlendNone = 3 };
// flags = RENDER_FlagDepth | depth mode << 1 (1 test, 2 write, 3 test and write).
enum : std::uint32_t { RENDER_FlagDepth = 1 };

// Per-call and per-face state (read by the submission routines).
extern std::uint32_t RENDER_Type;
extern std::int32_t RENDER_CullMode;
extern std::uint32_t RENDER_Flags;
extern const TZ3DFace *RENDER_Face;
extern std::int32_t RENDER_FaceIndex;
extern float RENDER_LightPlane[4];        // the face plane as lit (negated for flipped faces)
extern std::int32_t RENDER_ClipResult;
extern const float *RENDER_Corner[3];     // sx, sy, 1/z
extern const float *RENDER_ViewCorner[3]; // third value = view-space z

// Keeps the three work objects, sets the defaults and fills both mode tables.
void RENDER_Init(ZW3D_BufferZOrder *zorder, ZW3D_TriangleClipper *clipper, ZW3D_TransformationBuffer *transform);
// Draws `object` with the object-to-view `matrix`; the object's frustum must be in the clipper
// (VIEW3D_ObjectFrustum into its frustum field). mode < 16, lighting < 4, blend < 4, else nothing.
void RENDER_Object(std::uint32_t mode, const TMatrix *matrix, TZ3DObject *object, std::uint32_t type,
                   std::uint32_t cull, std::uint32_t lighting, std::uint32_t blend, std::uint32_t flags);
// The lit colour of the current face (RENDER_LightPlane) for a face colour.
std::uint32_t RENDER_Light(std::uint32_t colour);
// True when the current face is skipped under RENDER_CullMode; otherwise picks its corner order
// and lighting plane.
bool RENDER_FaceVisible();
// Blocks of faces (TZ3DFaceBlock) the fast face loop passed over whole since the start, for tests
// and benchmarks.
extern std::uint32_t RENDER_BlocksLeftOut;
void RENDER_Faces(const TMatrix *matrix, TZ3DObject *object);
void RENDER_FacesCached(const TMatrix *matrix, TZ3DObject *object);

// The key of a deferred triangle: the mean view-space depth (z0 + z1 + z2) * 0.33333334.
constexpr float RENDER_KeyFactor = 0.33333334f;   // bit pattern 0x3EAAAAAB
