// Scene animation: object matrices through the parent hierarchy (with the per-object frame cache),
// sampled transforms, light positions and camera matrices at a fractional frame.
#include "engine/view3d.h"
#include "engine/z3d.h"

#include "base/log.h"

#include <cmath>

// Builds the local matrix from the tracks and multiplies the parent's world matrix onto its left,
// recursing up to the root. The result stays in the object, keyed by frame alone, so use the same
// flags for repeated queries at one frame. A bad index leaves out untouched.
void Z3D_GetWorldMatrix(TZ3DScene *scene, TMatrix *out, std::uint16_t index, float frame, std::uint32_t flags)
{
    if (!scene || index >= scene->objectCount) {
        LOG_Error("Could not get object matrix (frame). Object: %d", index);
        return;
    }
    TZ3DObject *o = &scene->objects[index];
    if (frame != o->cachedFrame) {
        TVector p;
        // Each channel falls back to its static value on its own, so an object may have a rotation
        // track and no position track.
        if (!SPLINE_GetVertex(o->positionTrack, frame, flags, &p))
            p = o->position;
        TMatrix t, r, s, tr, local;
        MATRIX_Translation(&t, p.x, p.y, p.z);
        if (!SPLINE_GetQuaternion(o->rotationTrack, frame, flags, &r))
            MATRIX_FromQuaternion(&r, &o->rotation);
        TVector sc;
        if (!SPLINE_GetVertex(o->scaleTrack, frame, flags, &sc))
            sc = o->scale;
        MATRIX_Scale(&s, sc.x, sc.y, sc.z);
        // The product is translation * rotation * scale, so scale acts first: with scale 2 and
        // translation 10, x = 1 lands at 12, not 22.
        MATRIX_Multiply(&tr, &t, &r);
        MATRIX_Multiply(&local, &tr, &s);
        // Marked before the parent is asked, so that the chain never recurses into this object twice.
        o->cachedFrame = frame;
        if (o->parent < 0 || o->parent >= scene->objectCount) {
            o->worldMatrix = local;
        } else {
            TMatrix parent;
            // This call fills the parent's cache too, so siblings queried at the same frame reuse
            // it.
            Z3D_GetWorldMatrix(scene, &parent, static_cast<std::uint16_t>(o->parent), frame, flags);
            MATRIX_Multiply(&o->worldMatrix, &parent, &local);
        }
    }
    // The pivot is not included, because children build on this matrix and must not inherit it.
    MATRIX_Copy(out, &o->worldMatrix);
}

void Z3D_GetSampledMatrix(TZ3DScene *scene, TMatrix *out, std::uint16_t index, float frame)
{
    if (!scene || index >= scene->objectCount || !scene->objects[index].sampled) {
        LOG_Error("Could not get sampled matrix. Object: %d", index);
        return;
    }
    const TZ3DSampledTrack *s = scene->objects[index].sampled;
    const std::int32_t n = s->count;
    if (n < 2)
        return;  // the loader keeps no such track
    // The whole part is clamped before the cast, since converting an out-of-range double or a NaN
    // to int32 is undefined.
    double whole = std::trunc(static_cast<double>(frame));
    if (!(whole > -2147483648.0))
        whole = -2147483648.0;
    if (whole > 2147483647.0)
        whole = 2147483647.0;
    std::int32_t i = static_cast<std::int32_t>(whole);
    float fraction = frame - static_cast<float>(i);
    // The whole frames wrap by the scene's frame count (skipped when the scene has none).
    std::int32_t wrapped = s->sceneFrames > 0 ? i % s->sceneFrames : i;
    // With 100 scene frames, frame 107.25 splits into 107 and 0.25 and wraps to 7.25. Negative
    // frames keep their sign and are held at the first sample below.
    float e = fraction + static_cast<float>(wrapped);
    const float *pos = s->positions, *rot = s->rotations, *sca = s->scales;
    std::int32_t b;
    if (e > pos[(n - 1) * 4 + 3]) {
        b = n - 2;
        e = pos[(n - 1) * 4 + 3];
    } else if (e <= pos[3]) {
        b = 0;
        e = pos[3];  // before the first sample: hold it
    } else {
        // Finds the first segment whose end time reaches e, stopping at n - 2 so that b + 1 stays
        // a valid sample. With times 0, 5, 10 and e = 7.25, b is 1 and u is 0.45.
        b = 0;
        while (b < n - 2 && !(e <= pos[(b + 1) * 4 + 3]))
            b++;
    }
    float t0 = pos[b * 4 + 3], t1 = pos[(b + 1) * 4 + 3];
    float u = (e - t0) / (t1 - t0);
    const float *p0 = pos + b * 4, *p1 = pos + (b + 1) * 4;
    const float *s0 = sca + b * 4, *s1 = sca + (b + 1) * 4;
    TVector p{p0[0] + u * (p1[0] - p0[0]), p0[1] + u * (p1[1] - p0[1]), p0[2] + u * (p1[2] - p0[2])};
    TVector sc{s0[0] + u * (s1[0] - s0[0]), s0[1] + u * (s1[1] - s0[1]), s0[2] + u * (s1[2] - s0[2])};
    TQuaternion q{rot[b * 5], rot[b * 5 + 1], rot[b * 5 + 2], rot[b * 5 + 3]};
    TQuaternion q1{rot[(b + 1) * 5], rot[(b + 1) * 5 + 1], rot[(b + 1) * 5 + 2], rot[(b + 1) * 5 + 3]};
    QUAT_Slerp(&q, &q1, u);
    TMatrix m, scale;
    MATRIX_FromQuaternion(&m, &q);
    // Writing the position into the rotation matrix gives translation * rotation without another
    // multiply.
    m.m3 = p.x;
    m.m7 = p.y;
    m.m11 = p.z;
    MATRIX_Scale(&scale, sc.x, sc.y, sc.z);
    MATRIX_Multiply(out, &m, &scale);
}

void Z3D_GetObjectMatrix(TZ3DScene *scene, TMatrix *out, std::uint16_t index, float frame, std::uint32_t flags)
{
    if (!scene || index >= scene->objectCount) {
        LOG_Error("Could not get object matrix (frame). Object: %d", index);
        return;
    }
    TZ3DObject *o = &scene->objects[index];
    // Sampled transforms take precedence over the tracks and use neither flags, parent nor pivot.
    if (frame > 0.0f && (o->flags & Z3D_Animated)) {
        if ((o->flags & Z3D_Sampled) && o->sampled) {
            Z3D_GetSampledMatrix(scene, out, index, frame);
        } else {
            TMatrix world;
            Z3D_GetWorldMatrix(scene, &world, index, frame, flags);
            MATRIX_Multiply(out, &world, &o->pivot);
        }
        return;
    }
    MATRIX_Copy(out, &o->matrix);
}

void Z3D_GetLightPosition(TZ3DScene *scene, TVector *out, std::uint16_t index, float frame, std::uint32_t flags)
{
    if (!scene || index >= scene->lightCount) {
        LOG_Error("Could not get light (frame). Light: %d", index);
        *out = TVector{0, 0, 0};
        return;
    }
    const TZ3DLight *l = &scene->lights[index];
    // A failed track query falls through to the static position, which overwrites out.
    if (frame > 0.0f && (l->flags & 1) && SPLINE_GetVertex(l->positionTrack, frame, flags, out))
        return;
    *out = l->position;
}

void Z3D_GetCameraMatrix(TZ3DScene *scene, TMatrix *out, std::uint16_t index, float frame, std::uint32_t flags)
{
    if (!scene || index >= scene->cameraCount) {
        LOG_Error("Could not get camera (frame). Camera: %d", index);
        return;
    }
    const TZ3DCamera *c = &scene->cameras[index];
    float roll = c->roll;
    TVector eye = c->position;
    // Eye and target are animated independently, so a fixed camera can follow a moving target.
    if (frame > 0.0f && (c->cameraFlags & 1)) {
        if (!SPLINE_GetReal(c->rollTrack, frame, flags, &roll))
            roll = c->roll;
        if (!SPLINE_GetVertex(c->positionTrack, frame, flags, &eye))
            eye = c->position;
    }
    TVector target;
    if (!(frame > 0.0f && (c->targetFlags & 1) && SPLINE_GetVertex(c->targetTrack, frame, flags, &target)))
        target = c->targetPosition;
    // Roll is held in radians, while this call is given degrees.
    CAMERA_LookAt(out, eye.x, eye.y, eye.z, target.x, target.y, target.z, roll * MATH_RadToDeg);
}
