// Keyframe tracks of the scene engine: Kochanek-Bartels (TCB) Hermite splines with per-key easing for
// vectors and reals, and quaternion splines (spherical quadrangle interpolation) for rotations. The
// loader builds a track once (SPLINE_AddKey, then SPLINE_Init or SPLINE_InitRotation); the animation
// evaluates it every frame. Evaluation changes nothing of a track but the hint of its key index.
// Demo thread.
#pragma once
#include "base/math3d.h"

#include <cstdint>

struct TSplineKey {
    TVector value;              // key value; a real track uses x only
    TVector inTangent;          // used when the key ends a segment
    TVector outTangent;         // used when the key starts a segment
    float angle;                // rotation tracks: accumulated angle up to this key (radians)
    TVector axis;               // rotation tracks: the key's own axis as read
    TQuaternion orientation;    // rotation tracks: absolute orientation at this key
    TQuaternion inControl;      // rotation tracks: control when the key ends a segment
    TQuaternion outControl;     // rotation tracks: control when the key starts a segment
    float tension;
    float continuity;
    float bias;
    float ease_out;             // easing of the segment leaving this key
    float ease_in;              // easing of the segment arriving at this key
    std::int32_t frame;
    TSplineKey *next;
};

struct TSpline {
    std::int32_t count;
    std::int32_t firstFrame;
    std::int32_t lastFrame;
    std::int32_t loopLength;    // lastFrame + 1
    std::int32_t sceneFrames;   // frame count of the scene when the track was read
    TSplineKey *head;
    TSplineKey *tail;
    // The keys in list order and their frames side by side, for finding a frame's segment (the fast
    // paths): made by SPLINE_Init and SPLINE_InitRotation when no key's frame is below the one before
    // it, else null (one block: indexFrames and indexLast lie in it). The look-up tries the segment
    // it found last and the one after it, then halves. A track grown since (count differs from
    // indexCount) walks its list.
    const TSplineKey **index;
    const std::int32_t *indexFrames;
    std::int32_t *indexLast;    // the key the last look-up stopped at (a hint only: checked before use)
    std::int32_t indexCount;
};

// Wrap flags of the getters: bit 0 by the track's loop length, bit 1 by the scene frame count.
constexpr std::uint32_t SPLINE_WrapTrack = 1;
constexpr std::uint32_t SPLINE_WrapScene = 2;

// Appends a copy of *key (next cleared); false (after an error line) when memory ran out.
bool SPLINE_AddKey(TSpline *track, const TSplineKey *key);
void SPLINE_Init(TSpline *track);
void SPLINE_InitRotation(TSpline *track);
// True with the value written; false (caller keeps its static value) for no track, an empty track
// or a frame before the first key.
bool SPLINE_GetReal(const TSpline *track, float frame, std::uint32_t flags, float *out);
bool SPLINE_GetVertex(const TSpline *track, float frame, std::uint32_t flags, TVector *out);
// The rotation as a matrix (MATRIX_FromQuaternion of the interpolated orientation).
bool SPLINE_GetQuaternion(const TSpline *track, float frame, std::uint32_t flags, TMatrix *out);
// Frees every key and the key index; the TSpline block belongs to its owner.
void SPLINE_Free(TSpline *track);
