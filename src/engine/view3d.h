// The 3D view (perspective projection onto the current frame buffer: factors, centre, near and far,
// the eight view-space corners of the clipping volume), the current 3D view globals the triangle
// set-up reads, the camera look-at matrix and the per-object clipping volume. View space: camera at
// the origin looking along +z, +x right, +y up. Demo thread.
#pragma once
#include "base/math3d.h"

#include <cstdint>

// Half a degree in radians with the engine's factor (bit pattern 0x3C0EFA8A).
constexpr float VIEW3D_HalfDegToRad = 0.008726725f;

struct TView3D {
    float factorX;       // width / (2 tan(FOV/2))
    float factorY;       // factorX * aspect
    float corners[24];   // V1..V8: eye, four near corners, three far corners (x, y, z each)
    float fov;           // horizontal field of view, degrees
    float width, height;
    float centreX;
    float centreY;       // screen y of the axis minus 0.5
    float farZ;
    float nearZ;
};
static_assert(sizeof(TView3D) == 33 * 4);

// The current 3D view, copied by VIEW3D_Set.
extern float VIEW3D_FactorX, VIEW3D_FactorY;
extern float VIEW3D_CentreX, VIEW3D_CentreY;  // centre Y already minus 0.5
extern float VIEW3D_FarZ, VIEW3D_NearZ;
extern float VIEW3D_Corners[24];

TView3D *VIEW3D_Create(std::uint32_t width, std::uint32_t height, float centreX, float centreY,
                       float nearZ, float farZ, float fov, float aspect);
TView3D *VIEW3D_CreateCentred(std::uint32_t width, std::uint32_t height, float nearZ, float farZ,
                              float fov, float aspect);
// Recomputes an existing record in place, without log output.
void VIEW3D_Setup(TView3D *view, std::uint32_t width, std::uint32_t height, float centreX, float centreY,
                  float nearZ, float farZ, float fov, float aspect);
void VIEW3D_Free(TView3D *view);
bool VIEW3D_Set(const TView3D *view);
// out = m.p (out and p distinct).
void VIEW3D_TransformPoint(TVector *out, const TVector *p, const TMatrix *m);
// Projects a view-space point with the current 3D view: out = (sx, sy, 1/z). z must not be 0.
void VIEW3D_Project(float *out, const TVector *p);
// World-to-view matrix of a camera at eye looking at target, roll in degrees.
TMatrix *CAMERA_LookAt(TMatrix *out, float ex, float ey, float ez, float tx, float ty, float tz, float roll);
// Clipping volume in object space for the object-to-view matrix m (six planes, normals inwards).
void VIEW3D_ObjectFrustum(TFrustum *out, const TMatrix *m);
