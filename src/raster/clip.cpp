// The polygon clipper.
#include "raster/clip.h"

#include "video/simd.h"
#include "base/log.h"
#include "base/mem.h"

#include <algorithm>
#include <cstring>
#include <utility>

// The bit set in `flags` records who owns the buffer. The own bit is set only after an allocation
// succeeded, so CLIP_Free releases neither a caller's buffer nor one that was never obtained.
static float *Buffer(float *given, std::uint32_t bytes, std::uint32_t ownBit, std::uint32_t givenBit,
                     std::uint32_t *flags)
{
    if (given) {
        *flags |= givenBit;
        return given;
    }
    float *block = static_cast<float *>(MEM_GetMem(bytes));
    if (block)
        *flags |= ownBit;
    return block;
}

// The frustum and mask come out zeroed and have to be filled in before clipping. A clipper that
// already owns buffers must go through CLIP_Free first, since its pointers are overwritten here.
ZW3D_TriangleClipper *CLIP_Init(ZW3D_TriangleClipper *clipper, float *vertex1, float *vertex2, float *attr1,
                                float *attr2)
{
    LOG_Begin("Initializing ZW3D_TriangleClipper");
    if (!clipper) {
        LOG_Error("Initializing a NULL clipper");
        return nullptr;
    }
    // Must come before the Buffer calls: they OR their bits into `flags`, and CLIP_Free relies on
    // clean flags and null pointers if an allocation fails.
    std::memset(clipper, 0, sizeof(*clipper));
    // 32 * 3 * 4 = 384 bytes for each vertex buffer and 32 * 4 = 128 for each attribute buffer;
    // buffers supplied by the caller need at least these sizes.
    constexpr std::uint32_t vertexBytes = CLIP_MaxVertices * 3 * 4, attrBytes = CLIP_MaxAttributes * 4;
    clipper->attr1 = Buffer(attr1, attrBytes, CLIP_OwnAttr1, CLIP_GivenAttr1, &clipper->flags);
    clipper->attr2 = Buffer(attr2, attrBytes, CLIP_OwnAttr2, CLIP_GivenAttr2, &clipper->flags);
    clipper->vertex1 = Buffer(vertex1, vertexBytes, CLIP_OwnVertex1, CLIP_GivenVertex1, &clipper->flags);
    clipper->vertex2 = Buffer(vertex2, vertexBytes, CLIP_OwnVertex2, CLIP_GivenVertex2, &clipper->flags);
    if (!clipper->attr1 || !clipper->attr2 || !clipper->vertex1 || !clipper->vertex2) {
        // Gives back whichever buffers were allocated before the failure; the caller's own stay
        // untouched.
        CLIP_Free(clipper);
        return nullptr;   // MEM_GetMem reported the failure
    }
    LOG_Message("v1: %p v2: %p i1: %p i2: %p ", static_cast<void *>(clipper->vertex1),
                static_cast<void *>(clipper->vertex2), static_cast<void *>(clipper->attr1),
                static_cast<void *>(clipper->attr2));
    LOG_End();
    return clipper;
}

void CLIP_Free(ZW3D_TriangleClipper *clipper)
{
    if (!clipper)
        return;
    if ((clipper->flags & CLIP_OwnVertex1) && clipper->vertex1)
        MEM_FreeMem(clipper->vertex1);
    if ((clipper->flags & CLIP_OwnVertex2) && clipper->vertex2)
        MEM_FreeMem(clipper->vertex2);
    if ((clipper->flags & CLIP_OwnAttr1) && clipper->attr1)
        MEM_FreeMem(clipper->attr1);
    if ((clipper->flags & CLIP_OwnAttr2) && clipper->attr2)
        MEM_FreeMem(clipper->attr2);
    // Pointers supplied by the caller are forgotten as well, and with the flags cleared a second
    // call releases nothing.
    clipper->vertex1 = clipper->vertex2 = clipper->attr1 = clipper->attr2 = nullptr;
    clipper->flags = 0;
}

// One pass; attrCount 0 clips positions only.
static std::int32_t ClipPass(ZW3D_TriangleClipper *clipper, float *out, float *outAttr, const float *in,
                             const float *inAttr, std::uint32_t attrCount, const TPlane *plane)
{
    // The count is both input and output: a pass that cuts stores its result there for the next
    // pass. `out` must not overlap `in`, because vertices are still read after output has begun,
    // vertex 0 last of all.
    const std::uint32_t n = clipper->vertexCount;
    // The table of distances holds CLIP_MaxInput entries, and no output may pass the buffers: a
    // pass writes at most two vertices per input vertex.
    if (n < 3 || n > CLIP_MaxInput)
        return 0;
    // The attribute buffer can be the tighter limit: with 6 floats per vertex it holds 32 / 6 = 5
    // vertices, not 32. More than 32 floats per vertex gives 0, so a polygon that needs cutting is
    // rejected.
    const std::uint32_t capacity =
        attrCount ? std::min<std::uint32_t>(CLIP_MaxVertices, CLIP_MaxAttributes / attrCount) : CLIP_MaxVertices;

    float distance[CLIP_MaxInput];
    bool allInside = true, allOutside = true;
    for (std::uint32_t k = 0; k < n; ++k) {
        const float *p = in + 3 * k;
        // The inner side is where the distance is positive. The x, z, y order of the sum matters
        // for float rounding: ClipPassPositions and TriangleInside use the same order, so
        // borderline vertices are judged alike on each path.
        distance[k] = ((p[0] * plane->nx + p[2] * plane->nz) + p[1] * plane->ny) - plane->d;
        if (distance[k] < -CLIP_Epsilon)
            allInside = false;
        if (!(distance[k] < CLIP_Epsilon))
            allOutside = false;
    }
    // Tested before allOutside because a polygon lying in the plane, with distances all 0,
    // satisfies both; it is kept whole.
    if (allInside)
        return -1;
    if (allOutside)
        return 0;

    std::uint32_t count = 0;
    // The starting state has no tolerance: vertex 0 at exactly 0 counts as inside. Later changes
    // of state need a distance beyond the tolerance.
    bool inside = distance[0] >= 0.0f;
    std::uint32_t previous = 0;
    float previousDistance = distance[0];
    auto emitIntersection = [&](std::uint32_t current, float e) {
        // The fraction of the way from the previous vertex to the current one: distances 3 and -1
        // give 3 / 4 = 0.75. The divisor cannot be zero, since a crossing is only emitted when the
        // two distances lie on different sides of -CLIP_Epsilon (leaving) or CLIP_Epsilon
        // (entering).
        const float t = previousDistance / (previousDistance - e);
        const float *a = in + 3 * previous, *b = in + 3 * current;
        float *o = out + 3 * count;
        for (int i = 0; i < 3; ++i)
            o[i] = a[i] + (b[i] - a[i]) * t;
        if (attrCount) {
            const float *aa = inAttr + attrCount * previous, *ba = inAttr + attrCount * current;
            float *oa = outAttr + attrCount * count;
            for (std::uint32_t i = 0; i < attrCount; ++i)
                oa[i] = aa[i] + (ba[i] - aa[i]) * t;
        }
        ++count;
    };
    auto emitVertex = [&](std::uint32_t current) {
        std::memcpy(out + 3 * count, in + 3 * current, 12);
        if (attrCount)
            std::memcpy(outAttr + attrCount * count, inAttr + attrCount * current, attrCount * 4);
        ++count;
    };
    // Walks the edges 0-1, 1-2 and so on, closing with n-1 to 0, so vertex 0 is written last if
    // kept. Distances 3, -1, 1 give the crossing at 0.75, the crossing at 0.5, vertex 2 and vertex
    // 0: four vertices.
    for (std::uint32_t j = 1; j <= n; ++j) {
        const std::uint32_t current = j % n;
        const float e = distance[current];
        // Assumes the two-vertex case at each step, so with a capacity of 32 the pass gives up
        // once 31 are written. vertexCount then still holds the input count.
        if (count + 2 > capacity)
            return 0;
        // A vertex within the tolerance on the far side of the current state (inside with -1e-6 <=
        // e < 0, or outside with 0 <= e < 1e-6) writes nothing and leaves the state as it is,
        // which avoids crossings from rounding noise.
        if (inside) {
            if (e >= 0.0f) {
                emitVertex(current);
            } else if (e < -CLIP_Epsilon) {
                emitIntersection(current, e);
                inside = false;
            }
        } else if (e >= CLIP_Epsilon) {
            emitIntersection(current, e);
            emitVertex(current);
            inside = true;
        }
        previous = current;
        previousDistance = e;
    }
    clipper->vertexCount = count;
    // Fewer than three vertices left is no polygon, so it counts as rejected.
    return count >= 3 ? 1 : 0;
}

// ClipPass without attributes, the fast way: the same distances, tests, intersections and order of
// output, with the next vertex's index by a compare instead of a remainder and no attribute steps.
static std::int32_t ClipPassPositions(ZW3D_TriangleClipper *clipper, float *out, const float *in, const TPlane *plane)
{
    const std::uint32_t n = clipper->vertexCount;
    if (n < 3 || n > CLIP_MaxInput)
        return 0;
    const float nx = plane->nx, ny = plane->ny, nz = plane->nz, d = plane->d;
    float distance[CLIP_MaxInput];
    bool allInside = true, allOutside = true;
    for (std::uint32_t k = 0; k < n; ++k) {
        const float *p = in + 3 * k;
        const float e = ((p[0] * nx + p[2] * nz) + p[1] * ny) - d;
        distance[k] = e;
        // Both flags are updated without branches. The comparisons are written so that a NaN
        // distance has the same effect as in ClipPass: it leaves allInside alone and clears
        // allOutside.
        allInside &= !(e < -CLIP_Epsilon);
        allOutside &= e < CLIP_Epsilon;
    }
    if (allInside)
        return -1;
    if (allOutside)
        return 0;

    std::uint32_t count = 0;
    bool inside = distance[0] >= 0.0f;
    const float *a = in;   // the previous vertex
    float previousDistance = distance[0];
    for (std::uint32_t j = 1; j <= n; ++j) {
        const std::uint32_t current = j == n ? 0 : j;
        const float e = distance[current];
        const float *b = in + 3 * current;
        // Without attributes only the vertex buffer limits the output, so this equals ClipPass's
        // capacity for attrCount 0.
        if (count + 2 > static_cast<std::uint32_t>(CLIP_MaxVertices))
            return 0;
        float *o = out + 3 * count;
        if (inside) {
            if (e >= 0.0f) {
                std::memcpy(o, b, 12);
                ++count;
            } else if (e < -CLIP_Epsilon) {
                const float t = previousDistance / (previousDistance - e);
                o[0] = a[0] + (b[0] - a[0]) * t;
                o[1] = a[1] + (b[1] - a[1]) * t;
                o[2] = a[2] + (b[2] - a[2]) * t;
                ++count;
                inside = false;
            }
        } else if (e >= CLIP_Epsilon) {
            const float t = previousDistance / (previousDistance - e);
            o[0] = a[0] + (b[0] - a[0]) * t;
            o[1] = a[1] + (b[1] - a[1]) * t;
            o[2] = a[2] + (b[2] - a[2]) * t;
            // The entering vertex goes right behind the crossing just written, which is why the
            // test above asks for room for two.
            std::memcpy(o + 3, b, 12);
            count += 2;
            inside = true;
        }
        a = b;
        previousDistance = e;
    }
    clipper->vertexCount = count;
    return count >= 3 ? 1 : 0;
}

// Passes 0 rather than clipper->attrCount, so the null attribute pointers are never followed. The
// current list pointers are not updated; the caller keeps track of which buffer holds the result.
std::int32_t CLIP_Plane(ZW3D_TriangleClipper *clipper, float *out, const float *in, const TPlane *plane)
{
    return ClipPass(clipper, out, nullptr, in, nullptr, 0, plane);
}

// The floats per vertex come from clipper->attrCount, as left by the last polygon call or set by
// the caller; after CLIP_Polygon it is 0.
std::int32_t CLIP_PlaneAttr(ZW3D_TriangleClipper *clipper, float *out, float *outAttr, const float *in,
                            const float *inAttr, const TPlane *plane)
{
    return ClipPass(clipper, out, outAttr, in, inAttr, clipper->attrCount, plane);
}

// The fast accept: true when no flagged plane has a corner of the triangle further out than the
// tolerance, which is when every pass would return -1 and leave the triangle as it is. The same
// distances as ClipPass, in the same order of operations.
static bool TriangleInside(const ZW3D_TriangleClipper *clipper, const float *vertices, std::int32_t planes)
{
    for (std::int32_t i = 0; i < planes; ++i) {
        // Bit i stands for plane i. A mask of -1 has each bit set and so tests all planes.
        if (!(clipper->mask & (1 << i)))
            continue;
        const TPlane *plane = &clipper->frustum.planes[i];
        for (int k = 0; k < 3; ++k) {
            const float *p = vertices + 3 * k;
            if (((p[0] * plane->nx + p[2] * plane->nz) + p[1] * plane->ny) - plane->d < -CLIP_Epsilon)
                return false;
        }
    }
    return true;
}

// first < 0: every pass, after the fast accept on the wide paths; else from plane `first` on.
static std::int32_t ClipAll(ZW3D_TriangleClipper *clipper, float *vertices, std::uint32_t count, float *attributes,
                            std::uint32_t attrCount, std::int32_t first = -1)
{
    // The current list starts as the caller's own array, which is only read: the first cut writes
    // to vertex2, the second to vertex1, and so on. The input must therefore not be vertex2 or
    // attr2.
    clipper->vertices = vertices;
    clipper->attributes = attributes;
    clipper->vertexCount = count;
    float *outVertices = clipper->vertex2, *otherVertices = clipper->vertex1;
    float *outAttr = clipper->attr2, *otherAttr = clipper->attr1;
    std::int32_t planes = clipper->frustum.count;
    if (planes > 6)
        planes = 6;
    // A triangle wholly inside is most of what an object crossing the volume sends (the wide paths
    // check it at once; the plain way runs each pass, which then writes nothing).
    if (first < 0 && count == 3 && SIMD_Fast() && TriangleInside(clipper, vertices, planes))
        return 1;
    bool clipped = false;
    const bool positions = attrCount == 0 && SIMD_Fast();
    for (std::int32_t i = first < 0 ? 0 : first; i < planes; ++i) {
        // A mask of 0 skips each plane and ends in 1, not in a rejection, so a caller has to deal
        // with a rejected object before clipping.
        if (!(clipper->mask & (1 << i)))
            continue;
        const std::int32_t r =
            positions ? ClipPassPositions(clipper, outVertices, clipper->vertices, &clipper->frustum.planes[i])
                      : ClipPass(clipper, outVertices, outAttr, clipper->vertices, clipper->attributes, attrCount,
                                 &clipper->frustum.planes[i]);
        // The list, attributes and count may be left from an earlier pass here, so they mean
        // nothing after a 0.
        if (r == 0)
            return 0;
        // A result of -1 wrote nothing, so the current list stays and the same output buffer
        // serves the next plane. Vertices and attributes swap together and so remain in step.
        if (r == 1) {
            // The output becomes the current list and the buffers swap roles.
            clipper->vertices = outVertices;
            std::swap(outVertices, otherVertices);
            if (attrCount) {
                clipper->attributes = outAttr;
                std::swap(outAttr, otherAttr);
            }
            clipped = true;
        }
    }
    // The signs are the reverse of a single pass's: there -1 means untouched and 1 means cut, here
    // 1 means untouched and -1 cut.
    return clipped ? -1 : 1;
}

std::int32_t CLIP_Polygon(ZW3D_TriangleClipper *clipper, float *vertices, std::uint32_t count)
{
    clipper->attrCount = 0;
    clipper->attrSize = 0;
    return ClipAll(clipper, vertices, count, nullptr, 0);
}

// `attributes` holds attrCount floats for each vertex, packed in vertex order, and must not be
// null when attrCount is above 0.
std::int32_t CLIP_PolygonAttr(ZW3D_TriangleClipper *clipper, float *vertices, std::uint32_t count, float *attributes,
                              std::uint32_t attrCount)
{
    clipper->attrCount = attrCount;
    clipper->attrSize = attrCount * 4;
    return ClipAll(clipper, vertices, count, attributes, attrCount);
}

std::int32_t CLIP_PolygonFrom(ZW3D_TriangleClipper *clipper, float *vertices, std::uint32_t count, float *attributes,
                              std::uint32_t attrCount, std::int32_t first)
{
    if (!attributes)
        attrCount = 0;
    clipper->attrCount = attrCount;
    clipper->attrSize = attrCount * 4;
    // A negative `first` is raised to 0 because ClipAll takes a negative value as leave to try the
    // fast accept. With `first` at or past the plane count no pass runs and the result is 1.
    return ClipAll(clipper, vertices, count, attrCount ? attributes : nullptr, attrCount, first < 0 ? 0 : first);
}
