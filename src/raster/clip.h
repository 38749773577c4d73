// The polygon clipper: one convex polygon (a face triangle in practice) clipped against the planes
// of the current object's clipping volume, in the object's own space, with or without per-vertex
// float attributes, through two ping-pong vertex and attribute buffers. The record also carries the
// current object's frustum and sphere classification for the triangle set-up. Demo thread.
#pragma once
#include "base/math3d.h"

#include <cstdint>

constexpr int CLIP_MaxVertices = 32;     // vertices per buffer
constexpr int CLIP_MaxAttributes = 32;   // floats per attribute buffer
constexpr int CLIP_MaxInput = 28;        // vertices one pass reads
constexpr float CLIP_Epsilon = 1e-6f;    // bit pattern 0x358637BD

// Ownership flag bits: allocated here / supplied by the caller, two bits per buffer.
enum : std::uint32_t {
    CLIP_OwnVertex1 = 1u << 0, CLIP_GivenVertex1 = 1u << 1,
    CLIP_OwnVertex2 = 1u << 2, CLIP_GivenVertex2 = 1u << 3,
    CLIP_OwnAttr1 = 1u << 4, CLIP_GivenAttr1 = 1u << 5,
    CLIP_OwnAttr2 = 1u << 6, CLIP_GivenAttr2 = 1u << 7,
};

struct ZW3D_TriangleClipper {
    std::uint32_t flags;
    std::uint32_t attrCount;      // floats per vertex in the current call
    std::uint32_t attrSize;       // attrCount * 4
    float *attr1, *attr2;         // 32 floats each
    float *vertex1, *vertex2;     // 32 (x, y, z) each
    TFrustum frustum;             // the current object's clipping volume
    std::int32_t mask;            // SPHERE_Classify result: -1 inside, 0 rejected, else planes to clip
    std::uint32_t vertexCount;    // vertices in the current list
    float *vertices;              // current vertex list
    float *attributes;            // current attribute list
};

// Sets up the clipper; null buffers are allocated here. Returns the clipper, or null (after an
// error line) when memory runs out.
ZW3D_TriangleClipper *CLIP_Init(ZW3D_TriangleClipper *clipper, float *vertex1, float *vertex2, float *attr1,
                                float *attr2);
// Releases the buffers allocated by CLIP_Init.
void CLIP_Free(ZW3D_TriangleClipper *clipper);
// 1: no plane cut the polygon (the current list is the input); -1: clipped (current list and count
// hold the result); 0: rejected.
std::int32_t CLIP_Polygon(ZW3D_TriangleClipper *clipper, float *vertices, std::uint32_t count);
std::int32_t CLIP_PolygonAttr(ZW3D_TriangleClipper *clipper, float *vertices, std::uint32_t count, float *attributes,
                              std::uint32_t attrCount);
// CLIP_Polygon / CLIP_PolygonAttr (attrCount 0: positions only) of a polygon whose caller knows that
// every flagged plane before `first` leaves it whole (no vertex further out than the tolerance, so
// those passes would return "all inside" and write nothing) and that it is not wholly inside: those
// passes and the fast accept are not run. The same result, list and counts.
std::int32_t CLIP_PolygonFrom(ZW3D_TriangleClipper *clipper, float *vertices, std::uint32_t count, float *attributes,
                              std::uint32_t attrCount, std::int32_t first);
// One pass against one plane, the input count in clipper->vertexCount. -1: all inside, nothing
// written; 0: rejected; 1: clipped, the output count in clipper->vertexCount.
std::int32_t CLIP_Plane(ZW3D_TriangleClipper *clipper, float *out, const float *in, const TPlane *plane);
std::int32_t CLIP_PlaneAttr(ZW3D_TriangleClipper *clipper, float *out, float *outAttr, const float *in,
                            const float *inAttr, const TPlane *plane);
