// Render-mode dispatch, face loops, lighting, the clip routines and the routine sets (immediate and
// deferred submission of every drawing routine).
#include "engine/render.h"

#include "video/simd.h"
#include "engine/render_wide.h"
#include "engine/view3d.h"
#include "raster/raster.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <new>

float RENDER_LightDir[3];
std::uint32_t RENDER_Highlight, RENDER_Ambient, RENDER_Alpha;
TLightFunction RENDER_LightFunction = RENDER_Light;
TModeRoutine RENDER_ModeTable[256];
TModeRoutine RENDER_DepthModeTable[256];

std::uint32_t RENDER_Type;
std::int32_t RENDER_CullMode;
std::uint32_t RENDER_Flags;
const TZ3DFace *RENDER_Face;
std::int32_t RENDER_FaceIndex;
float RENDER_LightPlane[4];
std::int32_t RENDER_ClipResult;
const float *RENDER_Corner[3];
const float *RENDER_ViewCorner[3];
std::uint32_t RENDER_BlocksLeftOut;

static ZW3D_BufferZOrder *renderZOrder;
static ZW3D_TriangleClipper *renderClipper;
static ZW3D_TransformationBuffer *renderTransform;

// Per object.
static const TMatrix *renderMatrix;
static TZ3DObject *renderObject;
static TVector renderEye;
using TSlot = void (*)();
static TSlot renderTriangle, renderFanSetup, renderFanTriangle, renderClip;
// The immediate opaque flat depth routine of the current object, drawn by the fast cached face loop
// without its slot (1 unlit, 2 lit; 0 any other routine).
static int renderDirectDepth;
static std::uint32_t DirectColour(int direct);

// Per face: the vertex indices in drawing order and which face corner (0, 1, 2) each one is.
static const TPlane *renderPlane;
static std::uint32_t cornerVertex[3];
static std::int32_t cornerSlot[3];

// Scratch: unclipped corners, clipped polygons (view space and projected), attribute pointers.
static TVector viewCorners[3];
static float projected[3][3];
static TVector viewList[CLIP_MaxVertices];
static float projectedList[CLIP_MaxVertices][3];
static float polygon[9];
static float clipAttr[9];
static float faceAttr[9];            // attributes of an unclipped face in drawing order
static const float *attrCorner[3];   // attributes of the three corners being submitted
static std::uint32_t attrStride;     // floats per attribute vertex of the current fan
static std::uint32_t polygonColour;  // RENDER_PolygonColour: the colour of the current clipped polygon
static std::uint32_t polygonAlpha;

static void Nothing() {}
static void NothingObject(const TMatrix *, TZ3DObject *) {}
static void ClipNothing()
{
    RENDER_ClipResult = 0;
}

// ---- Lighting ----

std::uint32_t RENDER_Light(std::uint32_t colour)
{
    float i = (RENDER_LightDir[2] * RENDER_LightPlane[2] + RENDER_LightDir[1] * RENDER_LightPlane[1]) +
              RENDER_LightDir[0] * RENDER_LightPlane[0];
    // A light direction that is not a unit vector must not overflow the conversions below.
    if (!(i > -8388608.0f))
        i = i > 0.0f ? 8388608.0f : (i == i ? -8388608.0f : 0.0f);
    else if (i > 8388608.0f)
        i = 8388608.0f;
    std::int32_t channel[3];
    for (int k = 0; k < 3; ++k)
        channel[k] = static_cast<std::int32_t>(colour >> (16 - 8 * k) & 0xFF);
    if (i > 0.0f) {
        const std::int32_t t = static_cast<std::int32_t>(i * 255.0f) & 0xFF;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t h = static_cast<std::int32_t>(RENDER_Highlight >> (16 - 8 * k) & 0xFF);
            channel[k] += ((h - channel[k]) * t) >> 8;
        }
    } else {
        const std::int32_t r = 255 - (static_cast<std::int32_t>(-i * 255.0f) & 0xFF);
        for (int k = 0; k < 3; ++k)
            channel[k] = (channel[k] * r) >> 8;
    }
    std::uint32_t result = 0;
    for (int k = 0; k < 3; ++k) {
        std::int32_t c = channel[k] + static_cast<std::int32_t>(RENDER_Ambient >> (16 - 8 * k) & 0xFF);
        result |= static_cast<std::uint32_t>(c > 255 ? 255 : c) << (16 - 8 * k);
    }
    return result;
}

// ---- Face orientation ----

// The corner order and lighting plane of the current face, turned to the eye or away from it.
[[gnu::always_inline]] static inline void FaceCorners(const TPlane *p, bool front)
{
    const TZ3DFace *f = RENDER_Face;
    cornerVertex[0] = f->a;
    cornerSlot[0] = 0;
    if (front) {
        cornerVertex[1] = f->b;
        cornerVertex[2] = f->c;
        cornerSlot[1] = 1;
        cornerSlot[2] = 2;
        RENDER_LightPlane[0] = p->nx;
        RENDER_LightPlane[1] = p->ny;
        RENDER_LightPlane[2] = p->nz;
        RENDER_LightPlane[3] = p->d;
    } else {
        cornerVertex[1] = f->c;
        cornerVertex[2] = f->b;
        cornerSlot[1] = 2;
        cornerSlot[2] = 1;
        RENDER_LightPlane[0] = -p->nx;
        RENDER_LightPlane[1] = -p->ny;
        RENDER_LightPlane[2] = -p->nz;
        RENDER_LightPlane[3] = -p->d;
    }
}

// RENDER_FaceVisible, written out in the face loop (called once per face).
[[gnu::always_inline]] static inline bool FaceTurnedAway()
{
    const TPlane *p = renderPlane;
    const float s = (renderEye.y * p->ny + renderEye.x * p->nx) + renderEye.z * p->nz - p->d;
    const bool front = s > 0.0f;
    if (RENDER_CullMode == 0 && !front)
        return true;
    if (RENDER_CullMode == 1 && front)
        return true;
    FaceCorners(p, front);
    return false;
}

// Which of `count` (at most 32) faces from `planes` on the eye sees from the front, as bits: the
// distance of FaceTurnedAway, ((ey ny + ex nx) + ez nz) - d > 0, four faces a step.
static inline std::uint32_t FrontBits(const TPlane *planes, std::uint32_t count)
{
    const __m128 ex = _mm_set1_ps(renderEye.x), ey = _mm_set1_ps(renderEye.y), ez = _mm_set1_ps(renderEye.z);
    const __m128 zero = _mm_setzero_ps();
    std::uint32_t bits = 0, j = 0;
    for (; j + 4 <= count; j += 4) {
        __m128 nx = _mm_loadu_ps(&planes[j].nx), ny = _mm_loadu_ps(&planes[j + 1].nx);
        __m128 nz = _mm_loadu_ps(&planes[j + 2].nx), d = _mm_loadu_ps(&planes[j + 3].nx);
        _MM_TRANSPOSE4_PS(nx, ny, nz, d);
        const __m128 side =
            _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(ey, ny), _mm_mul_ps(ex, nx)), _mm_mul_ps(ez, nz)), d);
        bits |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmpgt_ps(side, zero))) << j;
    }
    for (; j < count; ++j) {
        const TPlane *p = planes + j;
        const float side = (renderEye.y * p->ny + renderEye.x * p->nx) + renderEye.z * p->nz - p->d;
        bits |= static_cast<std::uint32_t>(side > 0.0f) << j;
    }
    return bits;
}

bool RENDER_FaceVisible()
{
    return FaceTurnedAway();
}

// ---- Face loops ----

static inline bool CornersValid(const TZ3DObject *object)
{
    const std::uint32_t n = static_cast<std::uint32_t>(object->vertexCount);
    return cornerVertex[0] < n && cornerVertex[1] < n && cornerVertex[2] < n;
}

static inline void TransformProject(TVector *view, float *screen, const TVector *p, const TMatrix *m);

// Draws what the clipper left of the current face (RENDER_ClipResult not 0) as a fan. Fast: the
// corners transformed without calls (the same floats).
template <bool Fast>
static void ClippedFan(const TMatrix *matrix)
{
    const std::uint32_t count = renderClipper->vertexCount;
    const float *list = renderClipper->vertices;
    for (std::uint32_t k = 0; k < count; ++k) {
        if constexpr (Fast) {
            TransformProject(&viewList[k], projectedList[k], reinterpret_cast<const TVector *>(list + 3 * k), matrix);
        } else {
            VIEW3D_TransformPoint(&viewList[k], reinterpret_cast<const TVector *>(list + 3 * k), matrix);
            VIEW3D_Project(projectedList[k], &viewList[k]);
        }
    }
    for (int k = 0; k < 3; ++k) {
        RENDER_Corner[k] = projectedList[k];
        RENDER_ViewCorner[k] = &viewList[k].x;
    }
    renderFanSetup();
    for (std::uint32_t n = 2; n < count; ++n) {
        RENDER_Corner[1] = projectedList[n - 1];
        RENDER_Corner[2] = projectedList[n];
        RENDER_ViewCorner[1] = &viewList[n - 1].x;
        RENDER_ViewCorner[2] = &viewList[n].x;
        renderFanTriangle();
    }
}

// Clips the current face and draws what is left as a fan.
static void ClippedFace(const TMatrix *matrix, const TZ3DObject *object)
{
    for (int k = 0; k < 3; ++k)
        std::memcpy(polygon + 3 * k, &object->vertices[cornerVertex[k]], 12);
    renderClip();
    if (RENDER_ClipResult == 0)
        return;
    ClippedFan<false>(matrix);
}

// The fast accept and reject of an object that crosses the clip region, per vertex: for each
// flagged plane whether a vertex lies further out than the clipper's tolerance (it leaves "all
// inside") and whether it lies below the tolerance (it can count for "all outside"), worked out once
// per vertex instead of once per face that uses it (the same distance, in the same order of
// operations, as the clipper's). From the three corners' bits the face loop knows what the clipper's
// passes over the unchanged triangle would say: a face inside every flagged plane is the face the
// clipper keeps whole, and a face whose first plane that is not "all inside" has every corner below
// the tolerance is the face the clipper drops at that pass. Only the other faces go to the clipper.
enum : std::uint16_t { VertexKnown = 0x8000 };
static std::uint16_t *vertexState = nullptr;   // per vertex of the current object: known | below << 6 | out
static std::uint32_t vertexStateSize = 0;

// The flagged planes of the current object (at most six) as lanes: the same distance as the clipper's
// in each lane, ((x nx + z nz) + y ny) - d, four planes a register. Unused lanes are masked out.
struct TPlaneLanes {
    __m128 nx[2], ny[2], nz[2], d[2];
    std::uint32_t mask;
    // The flagged planes one by one, each value in every lane (for four vertices a step).
    __m128 onx[6], ony[6], onz[6], od[6];
    std::uint16_t outBit[6], belowBit[6];
    int flagged;
};
static TPlaneLanes planeLanes;
static TRenderPlanes planeList;   // the same flagged planes for the eight-lane kernel

static void SetPlaneLanes(const ZW3D_TriangleClipper *clipper)
{
    std::int32_t planes = clipper->frustum.count;
    if (planes > 6)
        planes = 6;
    if (planes < 0)
        planes = 0;
    alignas(16) float nx[8] = {}, ny[8] = {}, nz[8] = {}, d[8] = {};
    for (std::int32_t i = 0; i < planes; ++i) {
        const TPlane *plane = &clipper->frustum.planes[i];
        nx[i] = plane->nx;
        ny[i] = plane->ny;
        nz[i] = plane->nz;
        d[i] = plane->d;
    }
    for (int h = 0; h < 2; ++h) {
        planeLanes.nx[h] = _mm_load_ps(nx + 4 * h);
        planeLanes.ny[h] = _mm_load_ps(ny + 4 * h);
        planeLanes.nz[h] = _mm_load_ps(nz + 4 * h);
        planeLanes.d[h] = _mm_load_ps(d + 4 * h);
    }
    planeLanes.mask = static_cast<std::uint32_t>(clipper->mask) & ((1u << planes) - 1);
    planeLanes.flagged = 0;
    for (std::int32_t i = 0; i < planes; ++i) {
        if (!(planeLanes.mask & (1u << i)))
            continue;
        const int k = planeLanes.flagged++;
        planeLanes.onx[k] = _mm_set1_ps(nx[i]);
        planeLanes.ony[k] = _mm_set1_ps(ny[i]);
        planeLanes.onz[k] = _mm_set1_ps(nz[i]);
        planeLanes.od[k] = _mm_set1_ps(d[i]);
        planeLanes.outBit[k] = static_cast<std::uint16_t>(1u << i);
        planeLanes.belowBit[k] = static_cast<std::uint16_t>(1u << (6 + i));
        planeList.nx[k] = nx[i];
        planeList.ny[k] = ny[i];
        planeList.nz[k] = nz[i];
        planeList.d[k] = d[i];
        planeList.outBit[k] = planeLanes.outBit[k];
        planeList.belowBit[k] = planeLanes.belowBit[k];
    }
    planeList.flagged = planeLanes.flagged;
}

// VertexPlanes of four vertices in x, y and z lanes, plane by plane: the same distances in the same
// order of operations, so the same bits.
static inline void VertexPlanes4(std::uint16_t *states, __m128 x, __m128 y, __m128 z)
{
    const __m128 below = _mm_set1_ps(CLIP_Epsilon), out = _mm_set1_ps(-CLIP_Epsilon);
    __m128i bits = _mm_set1_epi32(VertexKnown);
    for (int k = 0; k < planeLanes.flagged; ++k) {
        const __m128 distance = _mm_sub_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, planeLanes.onx[k]), _mm_mul_ps(z, planeLanes.onz[k])),
                       _mm_mul_ps(y, planeLanes.ony[k])),
            planeLanes.od[k]);
        bits = _mm_or_si128(bits, _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(distance, out)),
                                                _mm_set1_epi32(planeLanes.outBit[k])));
        bits = _mm_or_si128(bits, _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(distance, below)),
                                                _mm_set1_epi32(planeLanes.belowBit[k])));
    }
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), bits);
    for (int j = 0; j < 4; ++j)
        states[j] = static_cast<std::uint16_t>(lanes[j]);
}

static inline std::uint16_t VertexPlanes(const TVector *p)
{
    const __m128 x = _mm_set1_ps(p->x), y = _mm_set1_ps(p->y), z = _mm_set1_ps(p->z);
    const __m128 below = _mm_set1_ps(CLIP_Epsilon), out = _mm_set1_ps(-CLIP_Epsilon);
    std::uint32_t outBits = 0, belowBits = 0;
    for (int h = 0; h < 2; ++h) {
        const __m128 distance = _mm_sub_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, planeLanes.nx[h]), _mm_mul_ps(z, planeLanes.nz[h])),
                       _mm_mul_ps(y, planeLanes.ny[h])),
            planeLanes.d[h]);
        outBits |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(distance, out))) << (4 * h);
        belowBits |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(distance, below))) << (4 * h);
    }
    const std::uint32_t mask = planeLanes.mask;
    return static_cast<std::uint16_t>(VertexKnown | (belowBits & mask) << 6 | (outBits & mask));
}

static inline std::uint32_t CornerPlanes(const TZ3DObject *object, std::uint32_t v)
{
    std::uint16_t &state = vertexState[v];
    if (!(state & VertexKnown))
        state = VertexPlanes(&object->vertices[v]);
    return state;
}

// The first plane the clipper has to run for the current face (its passes before it leave the face
// whole, and it is not wholly inside), or -1 when that is not known; read by the clip routines.
static std::int32_t clipFirst = -1;

// What the clipper says of the current face from its corners' bits: 1 (kept whole), 0 (dropped) or
// -1 (it has to clip, from plane *firstPlane on).
static inline std::int32_t CornersClip(const TZ3DObject *object, std::int32_t *firstPlane)
{
    const std::uint32_t a = CornerPlanes(object, cornerVertex[0]), b = CornerPlanes(object, cornerVertex[1]),
                        c = CornerPlanes(object, cornerVertex[2]);
    const std::uint32_t out = (a | b | c) & 0x3F;
    if (out == 0)
        return 1;
    const std::uint32_t first = out & (0u - out);   // the first pass that does not return "all inside"
    if (((a & b & c) >> 6) & first)
        return 0;
    *firstPlane = __builtin_ctz(first);
    return -1;
}

// VIEW3D_TransformPoint and VIEW3D_Project in one, written out here so the face loop does not call
// out per corner: the same operations in the same order, so the same floats.
static inline void TransformProject(TVector *view, float *screen, const TVector *p, const TMatrix *m)
{
    view->x = m->m0 * p->x + m->m1 * p->y + m->m2 * p->z + m->m3;
    view->y = m->m4 * p->x + m->m5 * p->y + m->m6 * p->z + m->m7;
    view->z = m->m8 * p->x + m->m9 * p->y + m->m10 * p->z + m->m11;
    const float inv = 1.0f / view->z;
    screen[2] = inv;
    screen[0] = inv * view->x * VIEW3D_FactorX + VIEW3D_CentreX;
    screen[1] = VIEW3D_CentreY - VIEW3D_FactorY * view->y * inv;
}

// Every vertex of the object transformed and projected into the transformation buffer at once, four
// a step: the operations of TransformProject in the same order in every lane, so the same floats as
// one vertex at a time, with the divides of four vertices in one instruction. Marks them all done.
// Vertices no drawn face uses are transformed too; that costs less than one divide each waiting for
// its result.
// With `states`, the corners' plane bits of the same vertices too (VertexPlanes, four a step). With
// AVX2, eight vertices a step first (RENDER_TransformAvx2, the same floats and bits).
static void TransformRange(ZW3D_TransformationBuffer *buffer, const TZ3DObject *object, const TMatrix *m,
                           std::uint32_t first, std::uint32_t n, std::uint16_t *states)
{
    static_assert(sizeof(TVector) == 12, "vertices are three packed floats");
    const float *in = &object->vertices[0].x;
    float *out = buffer->entries;
    const __m128 m0 = _mm_set1_ps(m->m0), m1 = _mm_set1_ps(m->m1), m2 = _mm_set1_ps(m->m2), m3 = _mm_set1_ps(m->m3);
    const __m128 m4 = _mm_set1_ps(m->m4), m5 = _mm_set1_ps(m->m5), m6 = _mm_set1_ps(m->m6), m7 = _mm_set1_ps(m->m7);
    const __m128 m8 = _mm_set1_ps(m->m8), m9 = _mm_set1_ps(m->m9), m10 = _mm_set1_ps(m->m10), m11 = _mm_set1_ps(m->m11);
    const __m128 factorX = _mm_set1_ps(VIEW3D_FactorX), centreX = _mm_set1_ps(VIEW3D_CentreX);
    const __m128 factorY = _mm_set1_ps(VIEW3D_FactorY), centreY = _mm_set1_ps(VIEW3D_CentreY);
    const __m128 one = _mm_set1_ps(1.0f);
    std::uint32_t i = first;
    if (SIMD_Level() == SIMD_Avx2) {
        const TRenderView view = {VIEW3D_FactorX, VIEW3D_CentreX, VIEW3D_FactorY, VIEW3D_CentreY};
        i = RENDER_TransformAvx2(in, out, states, first, n, m, &view, &planeList);
    }
    for (; i + 4 <= n; i += 4) {
        // Four packed vertices (x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3) into x, y and z lanes.
        const __m128 a = _mm_loadu_ps(in + 3 * i), b = _mm_loadu_ps(in + 3 * i + 4), c = _mm_loadu_ps(in + 3 * i + 8);
        const __m128 x = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
        const __m128 y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                                        _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                                        _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
        if (states)
            VertexPlanes4(states + i, x, y, z);
        const __m128 vx = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m0, x), _mm_mul_ps(m1, y)), _mm_mul_ps(m2, z)), m3);
        const __m128 vy = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m4, x), _mm_mul_ps(m5, y)), _mm_mul_ps(m6, z)), m7);
        __m128 vz = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m8, x), _mm_mul_ps(m9, y)), _mm_mul_ps(m10, z)), m11);
        __m128 inv = _mm_div_ps(one, vz);
        __m128 sx = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(inv, vx), factorX), centreX);
        __m128 sy = _mm_sub_ps(centreY, _mm_mul_ps(_mm_mul_ps(factorY, vy), inv));
        _MM_TRANSPOSE4_PS(sx, sy, inv, vz);   // now one entry (sx, sy, 1/z, z) per register
        _mm_storeu_ps(out + 4 * i, sx);
        _mm_storeu_ps(out + 4 * i + 4, sy);
        _mm_storeu_ps(out + 4 * i + 8, inv);
        _mm_storeu_ps(out + 4 * i + 12, vz);
    }
    for (; i < n; ++i) {
        TVector view;
        TransformProject(&view, out + 4 * i, &object->vertices[i], m);
        out[4 * i + 3] = view.z;
        if (states)
            states[i] = VertexPlanes(&object->vertices[i]);
    }
    // The done bits of first .. n - 1.
    std::uint32_t v = first;
    for (; v < n && (v & 7); ++v)
        TRANSFORM_SetDone(buffer, v);
    if (n - v >= 8) {
        std::memset(buffer->done + v / 8, 0xFF, (n - v) / 8);
        v += (n - v) & ~7u;
    }
    for (; v < n; ++v)
        TRANSFORM_SetDone(buffer, v);
}

// ---- Face blocks ----

// True when every face of the block is one the clipper drops whole, worked out from the box of its
// corners: the box lies beyond a flagged plane by more than the tolerance, and inside each flagged
// plane before it (no corner further out than the tolerance). Each corner's float distance to a
// plane, as the clipper works it out, is then below minus the tolerance for that plane and not for
// the ones before, which is the corners' drop rule (CornersClip): that plane is the face's first
// pass that is not "all inside" and every corner lies below the tolerance there. The box's distances
// are taken in double, and the margin (1e-6 of the sum of the terms' sizes) is several times what
// rounding can move a corner's float distance (below 3e-7 of that sum). A block with a corner that
// is not a number or infinite, or with a plane that is not finite, is never left out.
static bool BlockBeyond(const TZ3DFaceBlock *block, const ZW3D_TriangleClipper *clipper, std::int32_t planes)
{
    double lo[3], hi[3], centre[3], half[3], size[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = block->lo[k];
        hi[k] = block->hi[k];
        if (!(lo[k] <= hi[k]) || !std::isfinite(lo[k]) || !std::isfinite(hi[k]))
            return false;
        centre[k] = (lo[k] + hi[k]) * 0.5;
        half[k] = (hi[k] - lo[k]) * 0.5;
        size[k] = std::fmax(std::fabs(lo[k]), std::fabs(hi[k]));
    }
    const double tolerance = CLIP_Epsilon;
    for (std::int32_t i = 0; i < planes; ++i) {
        if (!(clipper->mask & (1 << i)))
            continue;
        const TPlane *p = &clipper->frustum.planes[i];
        const double nx = p->nx, ny = p->ny, nz = p->nz, d = p->d;
        const double distance = ((centre[0] * nx + centre[2] * nz) + centre[1] * ny) - d;
        const double extent = (half[0] * std::fabs(nx) + half[2] * std::fabs(nz)) + half[1] * std::fabs(ny);
        const double margin =
            1e-6 * (((size[0] * std::fabs(nx) + size[2] * std::fabs(nz)) + size[1] * std::fabs(ny)) + std::fabs(d)) +
            1e-30;
        if (distance + extent + margin < -tolerance)
            return true;
        if (!(distance - extent - margin >= -tolerance))
            return false;
    }
    return false;
}

// Which blocks of the object the fast face loop leaves out (1) for the clipper's current planes;
// null when the object has no blocks for its faces or the flags do not fit.
static std::uint8_t *blockBeyond = nullptr;
static std::uint32_t blockBeyondSize = 0;

static const std::uint8_t *ClassifyBlocks(const TZ3DObject *object, const ZW3D_TriangleClipper *clipper)
{
    if (!object->faceBlocks || clipper->mask <= 0 ||
        object->faceBlockCount != (object->faceCount + Z3D_FaceBlockSize - 1) / Z3D_FaceBlockSize)
        return nullptr;
    if (object->faceBlockCount > blockBeyondSize) {
        ::operator delete(blockBeyond, std::nothrow);
        blockBeyond = static_cast<std::uint8_t *>(::operator new(object->faceBlockCount, std::nothrow));
        blockBeyondSize = blockBeyond ? object->faceBlockCount : 0;
        if (!blockBeyond)
            return nullptr;
    }
    std::int32_t planes = clipper->frustum.count;
    planes = planes > 6 ? 6 : (planes < 0 ? 0 : planes);
    std::uint32_t out = 0;
    for (std::uint32_t b = 0; b < object->faceBlockCount; ++b) {
        blockBeyond[b] = BlockBeyond(&object->faceBlocks[b], clipper, planes) ? 1 : 0;
        out += blockBeyond[b];
    }
    RENDER_BlocksLeftOut += out;
    return blockBeyond;
}

// The corners' plane bits of the object all unknown, and the planes for them.
static void PrepareStates(const TZ3DObject *object)
{
    std::memset(vertexState, 0, static_cast<std::size_t>(object->vertexCount) * sizeof *vertexState);
    SetPlaneLanes(renderClipper);
}

// The face loop of RENDER_Faces and RENDER_FacesCached: faces turned away and faces with a bad corner
// are skipped, faces not inside the clip region go through the clipper; the corners of the others are
// transformed and projected each time or, with Cached, once per vertex through `buffer`.
//
// Fast (the wide paths on): of an object that crosses the clip region, a face the clipper would drop
// is left out without it and a face it would keep whole (result 1) is drawn as a face inside is, with
// the transformation buffer and the triangle routine: the same corners, colour and key as the fan
// of one triangle the plain way draws. Only the other faces go to the clipper. The corners are
// transformed without calls.
//
// Fast and Cached with `allDone` (every vertex transformed before the loop), the immediate opaque flat
// depth routine's triangle is built from the buffer's entries and drawn by TRI_DepthFlatBatch without
// the slot, in batches: the same corners, colour and order as that routine's.
template <bool Cached, bool Fast>
static void RENDER_FaceLoop(const TMatrix *matrix, TZ3DObject *object, ZW3D_TransformationBuffer *buffer,
                            const std::uint8_t *beyond, bool statesReady, bool allDone = false)
{
    const int direct = Cached && Fast && allDone && buffer->valuesPerEntry == 4 ? renderDirectDepth : 0;
    // Whether the depth mode draws such triangles at all, asked once for the object (neither the depth
    // mode nor the switch changes in the loop); without it they are built and not drawn.
    const bool directDraw = direct && TRI_DepthFlatRoutine();
    // Their records wait in a batch, drawn (in the same order) when it is full, before a clipped fan
    // draws and when the loop ends.
    TTriDepth batch[32];
    std::size_t queued = 0;
    auto flush = [&] {
        TRI_DepthFlatBatch(batch, queued);
        queued = 0;
    };
    const TZ3DFace *faces = object->faces;
    const TPlane *planes = object->facePlanes;
    if (!faces || !planes || !object->vertices)
        return;
    const bool inside = renderClipper->mask < 0;
    // Objects that cross the clip region: the corners' fast accept and reject, when the vertex states fit.
    bool acceptCorners = false;
    if constexpr (Fast) {
        acceptCorners = !inside && vertexState && static_cast<std::uint32_t>(object->vertexCount) <= vertexStateSize;
        if (acceptCorners && !statesReady)
            PrepareStates(object);
    }
    // Fast: the blocks of faces that `beyond` leaves out are passed over whole, and the faces of a
    // block the cull mode keeps are picked from their sides, worked out for the block at once.
    static_assert(Z3D_FaceBlockSize <= 32, "a block's faces fit the bits of a word");
    const std::uint32_t faceCount = object->faceCount;
    const std::uint32_t step = Fast ? Z3D_FaceBlockSize : faceCount;
    for (std::uint32_t start = 0, b = 0; start < faceCount; start += step, ++b) {
        if (Fast && beyond && beyond[b])
            continue;
        const std::uint32_t end = faceCount - start > step ? start + step : faceCount;
        std::uint32_t front = 0, visit = 0;
        if constexpr (Fast) {
            const std::uint32_t all = end - start == 32 ? ~0u : (1u << (end - start)) - 1;
            front = FrontBits(planes + start, end - start);
            visit = RENDER_CullMode == 0 ? front : (RENDER_CullMode == 1 ? ~front & all : all);
        }
        for (std::uint32_t i = start; Fast ? visit != 0 : i < end; ++i) {
            if constexpr (Fast) {
                const std::uint32_t j = static_cast<std::uint32_t>(__builtin_ctz(visit));
                visit &= visit - 1;
                i = start + j;
                RENDER_Face = faces + i;
                renderPlane = planes + i;
                RENDER_FaceIndex = static_cast<std::int32_t>(i);
                FaceCorners(renderPlane, front >> j & 1);
                if (!CornersValid(object))
                    continue;
            } else {
                RENDER_Face = faces + i;
                renderPlane = planes + i;
                RENDER_FaceIndex = static_cast<std::int32_t>(i);
                if (FaceTurnedAway() || !CornersValid(object))
                    continue;
            }
            if (!inside) {
                if constexpr (!Fast) {
                    ClippedFace(matrix, object);
                    continue;
                } else if (const std::int32_t known =
                               acceptCorners && renderClip != ClipNothing ? CornersClip(object, &clipFirst) : -1;
                           known >= 0) {
                    RENDER_ClipResult = known;   // what the clipper says of such a face
                    if (known == 0)
                        continue;
                } else {
                    for (int k = 0; k < 3; ++k)
                        std::memcpy(polygon + 3 * k, &object->vertices[cornerVertex[k]], 12);
                    renderClip();
                    clipFirst = -1;
                    if (RENDER_ClipResult == 0)
                        continue;
                    if (RENDER_ClipResult != 1) {
                        if (queued)
                            flush();
                        ClippedFan<Fast>(matrix);
                        continue;
                    }
                }
            }
            if (Cached && direct) {
                const float *entries = buffer->entries;
                TTriDepth &record = batch[queued];
                std::memcpy(&record.sx0, entries + 4 * static_cast<std::size_t>(cornerVertex[0]), 12);
                std::memcpy(&record.sx1, entries + 4 * static_cast<std::size_t>(cornerVertex[1]), 12);
                std::memcpy(&record.sx2, entries + 4 * static_cast<std::size_t>(cornerVertex[2]), 12);
                record.colour = DirectColour(direct);
                if (directDraw && ++queued == sizeof batch / sizeof batch[0])
                    flush();
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                if constexpr (Cached) {
                    const std::uint32_t v = cornerVertex[k];
                    float *entry = TRANSFORM_Entry(buffer, v);
                    RENDER_Corner[k] = entry;
                    if (TRANSFORM_IsDone(buffer, v)) {
                        RENDER_ViewCorner[k] = entry + 1;   // its third value is the entry's z
                        continue;
                    }
                    if constexpr (Fast) {
                        TransformProject(&viewCorners[k], entry, &object->vertices[v], matrix);
                    } else {
                        VIEW3D_TransformPoint(&viewCorners[k], &object->vertices[v], matrix);
                        VIEW3D_Project(entry, &viewCorners[k]);
                    }
                    entry[3] = viewCorners[k].z;
                    TRANSFORM_SetDone(buffer, v);
                    RENDER_ViewCorner[k] = &viewCorners[k].x;
                } else {
                    if constexpr (Fast) {
                        TransformProject(&viewCorners[k], projected[k], &object->vertices[cornerVertex[k]], matrix);
                    } else {
                        VIEW3D_TransformPoint(&viewCorners[k], &object->vertices[cornerVertex[k]], matrix);
                        VIEW3D_Project(projected[k], &viewCorners[k]);
                    }
                    RENDER_Corner[k] = projected[k];
                    RENDER_ViewCorner[k] = &viewCorners[k].x;
                }
            }
            renderTriangle();
        }
    }
    if (queued)
        flush();
}

// The wide/plain switch, once per object.
static inline bool FastFaces()
{
    return SIMD_Fast();
}

void RENDER_Faces(const TMatrix *matrix, TZ3DObject *object)
{
    if (FastFaces())
        RENDER_FaceLoop<false, true>(matrix, object, nullptr, ClassifyBlocks(object, renderClipper), false);
    else
        RENDER_FaceLoop<false, false>(matrix, object, nullptr, nullptr, false);
}

void RENDER_FacesCached(const TMatrix *matrix, TZ3DObject *object)
{
    ZW3D_TransformationBuffer *buffer = renderTransform;
    // An object with more vertices than the buffer holds is drawn without it.
    if (!buffer || !buffer->done || object->vertexCount > buffer->entryCount) {
        RENDER_Faces(matrix, object);
        return;
    }
    TRANSFORM_Reset(buffer, object->vertexCount);
    if (FastFaces()) {
        const std::uint8_t *beyond = ClassifyBlocks(object, renderClipper);
        bool statesReady = false, allDone = false;
        if (buffer->valuesPerEntry == 4 && object->vertexCount > 0 && object->faceCount > 0 && object->vertices &&
            object->faces && object->facePlanes) {
            // The corners' plane bits of an object crossing the clip region (when they fit) are
            // worked out with the transform, for the same vertices; the others stay unknown until a
            // face asks.
            std::uint16_t *states = nullptr;
            if (renderClipper->mask >= 0 && vertexState &&
                static_cast<std::uint32_t>(object->vertexCount) <= vertexStateSize) {
                PrepareStates(object);
                states = vertexState;
                statesReady = true;
            }
            // Every vertex at once, or only the vertex ranges of the blocks drawn when they add up
            // to fewer (any vertex left is transformed by the loop when a face needs it).
            const std::uint32_t n = static_cast<std::uint32_t>(object->vertexCount);
            std::uint64_t used = 0;
            if (beyond)
                for (std::uint32_t b = 0; b < object->faceBlockCount; ++b) {
                    const TZ3DFaceBlock &block = object->faceBlocks[b];
                    if (!beyond[b] && block.firstVertex < block.endVertex)
                        used += block.endVertex - block.firstVertex;
                }
            if (!beyond || used >= n) {
                TransformRange(buffer, object, matrix, 0, n, states);
                allDone = true;
            } else {
                for (std::uint32_t b = 0; b < object->faceBlockCount; ++b) {
                    const TZ3DFaceBlock &block = object->faceBlocks[b];
                    if (!beyond[b] && block.firstVertex < block.endVertex && block.endVertex <= n)
                        TransformRange(buffer, object, matrix, block.firstVertex, block.endVertex, states);
                }
            }
        }
        RENDER_FaceLoop<true, true>(matrix, object, buffer, beyond, statesReady, allDone);
    } else {
        RENDER_FaceLoop<true, false>(matrix, object, buffer, nullptr, false);
    }
}

// ---- Clip routines ----

static void ClipPlain()
{
    RENDER_ClipResult = clipFirst < 0 ? CLIP_Polygon(renderClipper, polygon, 3)
                                      : CLIP_PolygonFrom(renderClipper, polygon, 3, nullptr, 0, clipFirst);
}

static void ClipUV()
{
    const float *t = renderObject->texCoords + 6 * RENDER_FaceIndex;
    for (int k = 0; k < 3; ++k) {
        clipAttr[2 * k] = t[2 * cornerSlot[k]];
        clipAttr[2 * k + 1] = t[2 * cornerSlot[k] + 1];
    }
    RENDER_ClipResult = clipFirst < 0 ? CLIP_PolygonAttr(renderClipper, polygon, 3, clipAttr, 2)
                                      : CLIP_PolygonFrom(renderClipper, polygon, 3, clipAttr, 2, clipFirst);
}

// The colour of corner k (drawing order) of the current face as floats; the face colour when the
// object has no corner colours.
static inline void CornerColour(float *out, int k)
{
    const std::uint32_t c = renderObject->cornerColours
                                ? renderObject->cornerColours[3 * RENDER_FaceIndex + cornerSlot[k]]
                                : static_cast<std::uint32_t>(RENDER_Face->colour);
    out[0] = static_cast<float>(c >> 16 & 0xFF);
    out[1] = static_cast<float>(c >> 8 & 0xFF);
    out[2] = static_cast<float>(c & 0xFF);
}

static void ClipRGB()
{
    for (int k = 0; k < 3; ++k)
        CornerColour(clipAttr + 3 * k, k);
    RENDER_ClipResult = clipFirst < 0 ? CLIP_PolygonAttr(renderClipper, polygon, 3, clipAttr, 3)
                                      : CLIP_PolygonFrom(renderClipper, polygon, 3, clipAttr, 3, clipFirst);
}

// ---- Routine sets ----

enum Kind { KindFlat, KindDepth, KindGouraud, KindAffine, KindPerspective };

static inline float Key()
{
    return ((RENDER_ViewCorner[0][2] + RENDER_ViewCorner[1][2]) + RENDER_ViewCorner[2][2]) * RENDER_KeyFactor;
}

template <typename Record>
static inline void Submit(TZOrderRoutine draw, Record *record, bool deferred)
{
    if (deferred && renderZOrder)
        ZORDER_RecordOf(renderZOrder, draw, record, Key());
    else
        draw(record);
}

// Fills the record of kind K from the corners, the attribute pointers, the colour and alpha.
template <int K, bool Alpha, typename Record>
static inline void Fill(Record *r, std::uint32_t colour, std::uint32_t alpha)
{
    float *c = &r->sx0;
    const int stride = (K == KindDepth || K == KindPerspective) ? 3 : 2;
    for (int k = 0; k < 3; ++k) {
        c[stride * k] = RENDER_Corner[k][0];
        c[stride * k + 1] = RENDER_Corner[k][1];
        if (stride == 3)
            c[stride * k + 2] = RENDER_Corner[k][2];
    }
    if constexpr (K == KindFlat || K == KindDepth) {
        r->colour = colour;
        if constexpr (Alpha)
            r->alpha = alpha;
    } else if constexpr (K == KindGouraud) {
        float *a = &r->r0;
        for (int k = 0; k < 3; ++k)
            std::memcpy(a + 3 * k, attrCorner[k], 12);
    } else {
        float *a = &r->u0;
        for (int k = 0; k < 3; ++k)
            std::memcpy(a + 2 * k, attrCorner[k], 8);
        r->texture = RENDER_Face->texture;
    }
}

template <int K, bool Alpha>
struct RecordOf;
template <> struct RecordOf<KindFlat, false> { using T = TTriFlat; };
template <> struct RecordOf<KindFlat, true> { using T = TTriFlatAlpha; };
template <> struct RecordOf<KindDepth, false> { using T = TTriDepth; };
template <> struct RecordOf<KindDepth, true> { using T = TTriDepthAlpha; };
template <> struct RecordOf<KindGouraud, false> { using T = TTriGouraud; };
template <> struct RecordOf<KindAffine, false> { using T = TTriAffine; };
template <> struct RecordOf<KindPerspective, false> { using T = TTriPerspective; };

// The six submission routines of one table entry: Triangle for unclipped faces, FanSetup once per
// clipped polygon, FanTriangle per fan triangle; Deferred records commands instead of drawing.
template <int K, TZOrderRoutine Draw, bool Lit, bool Alpha, bool Deferred>
struct Member {
    using Record = typename RecordOf<K, Alpha>::T;

    static std::uint32_t FaceColour()
    {
        const std::uint32_t c = static_cast<std::uint32_t>(RENDER_Face->colour);
        return Lit ? RENDER_LightFunction(c) : c;
    }

    // Attributes of an unclipped face, in drawing order.
    static void FaceAttributes()
    {
        if constexpr (K == KindGouraud) {
            for (int k = 0; k < 3; ++k) {
                CornerColour(faceAttr + 3 * k, k);
                attrCorner[k] = faceAttr + 3 * k;
            }
        } else if constexpr (K == KindAffine || K == KindPerspective) {
            const float *t = renderObject->texCoords + 6 * RENDER_FaceIndex;
            for (int k = 0; k < 3; ++k)
                attrCorner[k] = t + 2 * cornerSlot[k];
        }
    }

    static void Triangle()
    {
        Record r;
        if constexpr (K == KindFlat || K == KindDepth)
            Fill<K, Alpha>(&r, FaceColour(), RENDER_Alpha);
        else {
            FaceAttributes();
            Fill<K, Alpha>(&r, 0, 0);
        }
        Submit(Draw, &r, Deferred);
    }

    static void FanSetup()
    {
        if constexpr (K == KindFlat || K == KindDepth) {
            // The lit colour is computed once per clipped polygon.
            polygonColour = FaceColour();
            polygonAlpha = RENDER_Alpha;
        } else {
            attrStride = renderClipper->attrCount;
            const float *a = renderClipper->attributes;
            attrCorner[0] = a;
            attrCorner[1] = a + attrStride;
            attrCorner[2] = a + 2 * attrStride;
        }
    }

    static void FanTriangle()
    {
        Record r;
        Fill<K, Alpha>(&r, polygonColour, polygonAlpha);
        Submit(Draw, &r, Deferred);
        if constexpr (K != KindFlat && K != KindDepth) {
            attrCorner[1] = attrCorner[2];
            attrCorner[2] += attrStride;
        }
    }
};

struct TRoutineSet {
    TSlot clip;
    TSlot triangle, fanSetup, fanTriangle;            // immediate
    TSlot dTriangle, dFanSetup, dFanTriangle;         // deferred
    bool textured;                                    // needs texture coordinates
};

template <int K, TZOrderRoutine Draw, bool Lit, bool Alpha, TSlot Clip>
constexpr TRoutineSet MakeSet()
{
    using I = Member<K, Draw, Lit, Alpha, false>;
    using D = Member<K, Draw, Lit, Alpha, true>;
    return {Clip, I::Triangle, I::FanSetup, I::FanTriangle, D::Triangle, D::FanSetup, D::FanTriangle,
            K == KindAffine || K == KindPerspective};
}

static constexpr TRoutineSet setNothing = {ClipNothing, Nothing, Nothing, Nothing, Nothing, Nothing, Nothing, false};

static constexpr TRoutineSet setFlat[2][3] = {
    {MakeSet<KindFlat, TRI_Flat, false, false, ClipPlain>(), MakeSet<KindFlat, TRI_FlatAverage, false, false, ClipPlain>(),
     MakeSet<KindFlat, TRI_FlatAlpha, false, true, ClipPlain>()},
    {MakeSet<KindFlat, TRI_Flat, true, false, ClipPlain>(), MakeSet<KindFlat, TRI_FlatAverage, true, false, ClipPlain>(),
     MakeSet<KindFlat, TRI_FlatAlpha, true, true, ClipPlain>()},
};
static constexpr TRoutineSet setDepth[2][3] = {
    {MakeSet<KindDepth, TRI_DepthFlat, false, false, ClipPlain>(),
     MakeSet<KindDepth, TRI_DepthAverage, false, false, ClipPlain>(),
     MakeSet<KindDepth, TRI_DepthAlpha, false, true, ClipPlain>()},
    {MakeSet<KindDepth, TRI_DepthFlat, true, false, ClipPlain>(),
     MakeSet<KindDepth, TRI_DepthAverage, true, false, ClipPlain>(),
     MakeSet<KindDepth, TRI_DepthAlpha, true, true, ClipPlain>()},
};
static constexpr TRoutineSet setGouraud = MakeSet<KindGouraud, TRI_Gouraud, false, false, ClipRGB>();
static constexpr TRoutineSet setAffine = MakeSet<KindAffine, TRI_TextureAffine, false, false, ClipUV>();
static constexpr TRoutineSet setPerspective = MakeSet<KindPerspective, TRI_TexturePerspective, false, false, ClipUV>();
static constexpr TRoutineSet setPerspectiveFast =
    MakeSet<KindPerspective, TRI_TexturePerspectiveFast, false, false, ClipUV>();

// The colour Member<KindDepth, TRI_DepthFlat, Lit, false, false>::Triangle gives the current face.
static std::uint32_t DirectColour(int direct)
{
    const std::uint32_t c = static_cast<std::uint32_t>(RENDER_Face->colour);
    return direct == 2 ? RENDER_LightFunction(c) : c;
}

// The mode routine of one table entry.
template <const TRoutineSet *Set>
static void ModeRoutine(const TMatrix *matrix, TZ3DObject *object)
{
    ZW3D_TriangleClipper *clipper = renderClipper;
    if (!clipper || !object)
        return;
    clipper->mask = SPHERE_Classify(&object->sphere, &clipper->frustum);
    if (clipper->mask == 0)
        return;
    if (RENDER_Type > 3)
        return;
    if (Set->textured && !object->texCoords)
        return;
    renderMatrix = matrix;
    renderObject = object;
    renderEye = clipper->frustum.eye;
    renderClip = Set->clip;
    if (RENDER_Type & RENDER_TypeDeferred) {
        renderTriangle = Set->dTriangle;
        renderFanSetup = Set->dFanSetup;
        renderFanTriangle = Set->dFanTriangle;
    } else {
        renderTriangle = Set->triangle;
        renderFanSetup = Set->fanSetup;
        renderFanTriangle = Set->fanTriangle;
    }
    renderDirectDepth = 0;
    if (!(RENDER_Type & RENDER_TypeDeferred))
        renderDirectDepth = Set == &setDepth[0][0] ? 1 : (Set == &setDepth[1][0] ? 2 : 0);
    if (RENDER_Type & RENDER_TypeCached)
        RENDER_FacesCached(matrix, object);
    else
        RENDER_Faces(matrix, object);
}

void RENDER_Init(ZW3D_BufferZOrder *zorder, ZW3D_TriangleClipper *clipper, ZW3D_TransformationBuffer *transform)
{
    renderZOrder = zorder;
    renderClipper = clipper;
    renderTransform = transform;
    // The vertex states of the fast accept and reject, as many as the transformation buffer has entries; kept
    // until the process ends like the buffers, so from the plain heap. Without them every face of a
    // crossing object goes to the clipper.
    const std::uint32_t states = transform && transform->entryCount > 0 ? static_cast<std::uint32_t>(transform->entryCount) : 0;
    if (states > vertexStateSize) {
        ::operator delete(vertexState, std::nothrow);
        vertexState = static_cast<std::uint16_t *>(::operator new(states * sizeof *vertexState, std::nothrow));
        vertexStateSize = vertexState ? states : 0;
    }
    const float l = static_cast<float>(1.0 / std::sqrt(3.0));
    RENDER_LightDir[0] = RENDER_LightDir[1] = RENDER_LightDir[2] = l;
    RENDER_Highlight = 0xFF0000;
    RENDER_Ambient = 0x404080;
    RENDER_Alpha = 0x404040;
    RENDER_LightFunction = RENDER_Light;
    RENDER_DepthMode = 3;
    for (int i = 0; i < 256; ++i)
        RENDER_ModeTable[i] = RENDER_DepthModeTable[i] = NothingObject;

    static constexpr TModeRoutine flat[2][3] = {
        {ModeRoutine<&setFlat[0][0]>, ModeRoutine<&setFlat[0][1]>, ModeRoutine<&setFlat[0][2]>},
        {ModeRoutine<&setFlat[1][0]>, ModeRoutine<&setFlat[1][1]>, ModeRoutine<&setFlat[1][2]>},
    };
    static constexpr TModeRoutine depth[2][3] = {
        {ModeRoutine<&setDepth[0][0]>, ModeRoutine<&setDepth[0][1]>, ModeRoutine<&setDepth[0][2]>},
        {ModeRoutine<&setDepth[1][0]>, ModeRoutine<&setDepth[1][1]>, ModeRoutine<&setDepth[1][2]>},
    };
    for (int lighting = 0; lighting < 3; ++lighting) {
        const int lit = lighting ? 1 : 0;
        for (int blend = 0; blend < 3; ++blend) {
            RENDER_ModeTable[4 * lighting + blend] = flat[lit][blend];
            RENDER_DepthModeTable[4 * lighting + blend] = depth[lit][blend];
        }
        // Blend 3 runs the face loop with routines that draw nothing.
        RENDER_ModeTable[4 * lighting + 3] = ModeRoutine<&setNothing>;
        RENDER_DepthModeTable[4 * lighting + 3] = ModeRoutine<&setNothing>;
    }
    RENDER_ModeTable[16] = ModeRoutine<&setGouraud>;
    RENDER_ModeTable[32] = ModeRoutine<&setAffine>;
    RENDER_ModeTable[64] = ModeRoutine<&setPerspective>;
    RENDER_ModeTable[96] = ModeRoutine<&setPerspectiveFast>;
}

void RENDER_Object(std::uint32_t mode, const TMatrix *matrix, TZ3DObject *object, std::uint32_t type,
                   std::uint32_t cull, std::uint32_t lighting, std::uint32_t blend, std::uint32_t flags)
{
    RENDER_Type = type;
    RENDER_CullMode = static_cast<std::int32_t>(cull);
    RENDER_Flags = flags;
    if (mode >= 16 || lighting >= 4 || blend >= 4 || !matrix || !object)
        return;
    TModeRoutine *table = RENDER_ModeTable;
    if (flags & RENDER_FlagDepth) {
        RENDER_DepthMode = flags >> 1;
        table = RENDER_DepthModeTable;
    }
    if (!table[0])   // RENDER_Init has not run
        return;
    table[16 * mode + 4 * lighting + blend](matrix, object);
}
