// The engine's numeric vocabulary: vectors, 3x4 affine matrices (row-major, applied to column
// vectors), quaternions (w, x, y, z), planes, bounding spheres and per-object clipping volumes, and
// the fast math (square root, reciprocal). Pure functions, any thread.
#pragma once
#include <cstddef>
#include <cstdint>

// The engine's degree/radian factors (not the exact pi/180): bit patterns 0x3C8EFA8A and 0x42652E59.
constexpr float MATH_DegToRad = 0.01745345f;
constexpr float MATH_RadToDeg = 57.29526f;
// atan of an infinite ratio as the quaternion code uses it.
constexpr float MATH_HalfPi = 1.5708106f;

struct TVector {
    float x, y, z;
};

// x' = m0 x + m1 y + m2 z + m3; y' = m4 x + m5 y + m6 z + m7; z' = m8 x + m9 y + m10 z + m11.
struct TMatrix {
    float m0, m1, m2, m3;
    float m4, m5, m6, m7;
    float m8, m9, m10, m11;
};

struct TQuaternion {
    float w, x, y, z;
};

// Unit normal and distance: a point p is on the inner (visible) side when n.p - d > 0.
struct TPlane {
    float nx, ny, nz, d;
};

struct TSphere {
    float cx, cy, cz, r;
};

// Clipping volume in an object's space: four side planes through the eye, near, far. Plane i is
// bit i of a clip mask.
struct TFrustum {
    std::int32_t count;
    TVector eye;
    TPlane planes[6];
};

static_assert(sizeof(TVector) == 12 && sizeof(TMatrix) == 48 && sizeof(TQuaternion) == 16);
static_assert(sizeof(TPlane) == 16 && sizeof(TSphere) == 16);
static_assert(offsetof(TFrustum, eye) == 4 && offsetof(TFrustum, planes) == 16 && sizeof(TFrustum) == 112);

// The twelve entries as an array (m0..m11), for loops and block copies.
inline float *MATRIX_Data(TMatrix *m) { return &m->m0; }
inline const float *MATRIX_Data(const TMatrix *m) { return &m->m0; }

// ---- Matrices (results through the first argument) ----
TMatrix *MATRIX_Identity(TMatrix *m);
void MATRIX_Copy(TMatrix *d, const TMatrix *s);
// c = a.b: applying c equals applying b first, then a. c must not be a or b.
void MATRIX_Multiply(TMatrix *c, const TMatrix *a, const TMatrix *b);
// Full affine inverse (scaled and sheared matrices too); a zero determinant is replaced by 1e-6.
void MATRIX_Invert(TMatrix *d, const TMatrix *s);
TMatrix *MATRIX_Scale(TMatrix *m, float sx, float sy, float sz);
TMatrix *MATRIX_Translation(TMatrix *m, float tx, float ty, float tz);
// Rz(c).Ry(b).Rx(a), angles in degrees.
TMatrix *MATRIX_RotationXYZ(TMatrix *m, float a, float b, float c);
// Rotation of q (not normalised first), translation 0.
TMatrix *MATRIX_FromQuaternion(TMatrix *m, const TQuaternion *q);

// ---- Quaternions (radians) ----
TQuaternion *QUAT_Identity(TQuaternion *q);
// a = a.b (Hamilton product).
void QUAT_Multiply(TQuaternion *a, const TQuaternion *b);
// out = a.b; out may be a or b.
void QUAT_Product(TQuaternion *out, const TQuaternion *a, const TQuaternion *b);
// q = conjugate(q) / |q|; a zero quaternion stays zero.
void QUAT_UnitInverse(TQuaternion *q);
// w = cos(angle/2), (x, y, z) = sin(angle/2) (ax, ay, az), the axis as given.
TQuaternion *QUAT_FromAngleAxis(TQuaternion *q, float angle, float ax, float ay, float az);
float QUAT_Dot(const TQuaternion *a, const TQuaternion *b);
// a = slerp(a, b, t); no shorter-arc flip, no renormalisation.
void QUAT_Slerp(TQuaternion *a, const TQuaternion *b, float t);
// Exponential of the pure part (incoming w ignored).
void QUAT_Exp(TQuaternion *q);
// Logarithm of a quaternion whose vector part has unit length.
void QUAT_LogPure(TQuaternion *q);
// a = log(a^-1 . b).
void QUAT_LogRelative(TQuaternion *a, const TQuaternion *b);

// ---- Planes, spheres, fast math ----
// Plane through a, b, c: normal (b - a) x (c - a), normalised with the fast math; d = n.a.
void PLANE_FromPoints(TPlane *p, const TVector *a, const TVector *b, const TVector *c);
// Box-centred bounding sphere of count vertices (half the box diagonal as radius).
TSphere *SPHERE_FromVertices(TSphere *s, const TVector *vertices, std::int32_t count);
// -1 wholly inside every plane, 0 wholly outside every plane, else the mask of planes it crosses.
std::int32_t SPHERE_Classify(const TSphere *s, const TFrustum *f);

void FASTMATH_Init();
// Square root of a non-negative float from its 15 leading mantissa bits (about 15 bits exact:
// 4 -> 2, 0.25 -> 0.5, 0 -> 0).
float FASTMATH_Sqrt(float x);
// 1/x from the bit pattern and one Newton step (about 15 bits).
float FASTMATH_Reciprocal(float x);
