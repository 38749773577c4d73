// The 3D view, the current projection globals, the camera look-at matrix and the per-object
// clipping volume.
#include "engine/view3d.h"

#include "base/log.h"
#include "base/mem.h"

#include <cmath>
#include <cstring>

float VIEW3D_FactorX = 0, VIEW3D_FactorY = 0;
float VIEW3D_CentreX = 0, VIEW3D_CentreY = 0;
float VIEW3D_FarZ = 0, VIEW3D_NearZ = 0;
float VIEW3D_Corners[24] = {};

// Fills every field of the record from the arguments; the corners follow the projection, so a point
// on the plane through the eye, V2 and V3 projects to column centre X - width/2.
static void VIEW3D_Compute(TView3D *v, std::uint32_t width, std::uint32_t height, float centreX, float centreY,
                           float nearZ, float farZ, float fov, float aspect)
{
    v->width = static_cast<float>(width);
    v->height = static_cast<float>(height);
    v->fov = fov;
    v->centreX = centreX;
    v->centreY = centreY - 0.5f;
    v->nearZ = nearZ;
    v->farZ = farZ;
    float t = static_cast<float>(std::tan(static_cast<double>(fov * VIEW3D_HalfDegToRad)));
    v->factorX = v->width / (2.0f * t);
    v->factorY = v->factorX * aspect;
    float r = v->height / v->width;
    float nx = nearZ * t, ny = nx * r / aspect;
    float gx = farZ * t, gy = gx * r / aspect;
    const float corners[24] = {
        0, 0, 0,
        -nx, -ny, nearZ, -nx, ny, nearZ, nx, ny, nearZ, nx, -ny, nearZ,
        -gx, -gy, farZ, -gx, gy, farZ, gx, gy, farZ,
    };
    std::memcpy(v->corners, corners, sizeof corners);
}

TView3D *VIEW3D_Create(std::uint32_t width, std::uint32_t height, float centreX, float centreY, float nearZ,
                       float farZ, float fov, float aspect)
{
    LOG_Begin("Initializing a 3D View!");
    auto *v = static_cast<TView3D *>(MEM_GetMem(sizeof(TView3D)));
    if (!v)
        return nullptr;
    VIEW3D_Compute(v, width, height, centreX, centreY, nearZ, farZ, fov, aspect);
    LOG_Message("Width: %f Height: %f FOV: %f", v->width, v->height, v->fov);
    LOG_Message("Factor X: %f", v->factorX);
    LOG_Message("Aspect: %f", v->factorY);
    LOG_Message("Generating Vertex Frustrum...");
    LOG_Message("NearZ: %f FarZ: %f", v->nearZ, v->farZ);
    for (int i = 0; i < 8; i++)
        LOG_Message("V%d: (%f %f %f)", i + 1, v->corners[i * 3], v->corners[i * 3 + 1], v->corners[i * 3 + 2]);
    LOG_End();
    return v;
}

TView3D *VIEW3D_CreateCentred(std::uint32_t width, std::uint32_t height, float nearZ, float farZ, float fov,
                              float aspect)
{
    return VIEW3D_Create(width, height, width * 0.5f, height * 0.5f, nearZ, farZ, fov, aspect);
}

void VIEW3D_Setup(TView3D *view, std::uint32_t width, std::uint32_t height, float centreX, float centreY,
                  float nearZ, float farZ, float fov, float aspect)
{
    if (view)
        VIEW3D_Compute(view, width, height, centreX, centreY, nearZ, farZ, fov, aspect);
}

void VIEW3D_Free(TView3D *view)
{
    LOG_Message("Freeing View3D");
    if (view)
        MEM_FreeMem(view);
}

bool VIEW3D_Set(const TView3D *view)
{
    if (!view) {
        LOG_Error("Setting a NULL 3D view");
        return false;
    }
    VIEW3D_FactorX = view->factorX;
    VIEW3D_FactorY = view->factorY;
    VIEW3D_CentreX = view->centreX;
    VIEW3D_CentreY = view->centreY;
    VIEW3D_FarZ = view->farZ;
    VIEW3D_NearZ = view->nearZ;
    std::memcpy(VIEW3D_Corners, view->corners, sizeof VIEW3D_Corners);
    return true;
}

void VIEW3D_TransformPoint(TVector *out, const TVector *p, const TMatrix *m)
{
    out->x = m->m0 * p->x + m->m1 * p->y + m->m2 * p->z + m->m3;
    out->y = m->m4 * p->x + m->m5 * p->y + m->m6 * p->z + m->m7;
    out->z = m->m8 * p->x + m->m9 * p->y + m->m10 * p->z + m->m11;
}

void VIEW3D_Project(float *out, const TVector *p)
{
    float inv = 1.0f / p->z;
    out[2] = inv;
    out[0] = inv * p->x * VIEW3D_FactorX + VIEW3D_CentreX;
    out[1] = VIEW3D_CentreY - VIEW3D_FactorY * p->y * inv;
}

TMatrix *CAMERA_LookAt(TMatrix *out, float ex, float ey, float ez, float tx, float ty, float tz, float roll)
{
    float dx = tx - ex, dy = ty - ey, dz = tz - ez;
    float length = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
    double yaw = -std::atan2(static_cast<double>(dx), static_cast<double>(dz));
    double ratio = length != 0.0f ? static_cast<double>(dy / length) : 0.0;  // eye on the target: level
    double pitch = std::asin(ratio < -1.0 ? -1.0 : ratio > 1.0 ? 1.0 : ratio);
    double r = roll * -MATH_DegToRad;
    float sy = static_cast<float>(std::sin(yaw)), cy = static_cast<float>(std::cos(yaw));
    float sp = static_cast<float>(std::sin(pitch)), cp = static_cast<float>(std::cos(pitch));
    float sr = static_cast<float>(std::sin(r)), cr = static_cast<float>(std::cos(r));
    out->m0 = sr * sp * sy + cr * cy, out->m1 = sr * cp, out->m2 = cr * sy - sr * sp * cy;
    out->m4 = cr * sp * sy - sr * cy, out->m5 = cr * cp, out->m6 = -cr * sp * cy - sr * sy;
    out->m8 = -cp * sy, out->m9 = sp, out->m10 = cp * cy;
    out->m3 = -(out->m0 * ex + out->m1 * ey + out->m2 * ez);
    out->m7 = -(out->m4 * ex + out->m5 * ey + out->m6 * ez);
    out->m11 = -(out->m8 * ex + out->m9 * ey + out->m10 * ez);
    return out;
}

void VIEW3D_ObjectFrustum(TFrustum *out, const TMatrix *m)
{
    TMatrix inv;
    MATRIX_Invert(&inv, m);
    TVector p[8];
    for (int i = 0; i < 8; i++) {
        TVector v{VIEW3D_Corners[i * 3], VIEW3D_Corners[i * 3 + 1], VIEW3D_Corners[i * 3 + 2]};
        VIEW3D_TransformPoint(&p[i], &v, &inv);
    }
    out->count = 6;
    out->eye = p[0];
    PLANE_FromPoints(&out->planes[0], &p[0], &p[2], &p[1]);  // left
    PLANE_FromPoints(&out->planes[1], &p[0], &p[3], &p[2]);  // top
    PLANE_FromPoints(&out->planes[2], &p[0], &p[4], &p[3]);  // right
    PLANE_FromPoints(&out->planes[3], &p[0], &p[1], &p[4]);  // bottom
    PLANE_FromPoints(&out->planes[4], &p[1], &p[3], &p[2]);  // near
    PLANE_FromPoints(&out->planes[5], &p[5], &p[6], &p[7]);  // far
}
