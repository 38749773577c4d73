// The face loop's wide kernels beside render.cpp: the transform and projection of a vertex range
// into the transformation buffer with the corners' plane bits, eight vertices a step in AVX2. The
// same operations in the same order as the four-lane code and TransformProject, so the same floats
// and bits. Only called after the processor check (SIMD_Best() == SIMD_Avx2). Demo thread.
#pragma once
#include "base/math3d.h"

#include <cstdint>

// The flagged clip planes of the current object one by one, and the bits a vertex gets for each.
struct TRenderPlanes {
    float nx[6], ny[6], nz[6], d[6];
    std::uint16_t outBit[6], belowBit[6];
    int flagged;
};

// The projection's factors and centres (VIEW3D_FactorX, VIEW3D_CentreX, VIEW3D_FactorY, VIEW3D_CentreY).
struct TRenderView {
    float factorX, centreX, factorY, centreY;
};

// Vertices first .. a multiple of eight below end, from `in` (packed x, y, z) into `out` (sx, sy, 1/z,
// z per vertex), with their plane bits into `states` when not null (known | below << 6 | out). Returns
// the first vertex not done.
std::uint32_t RENDER_TransformAvx2(const float *in, float *out, std::uint16_t *states, std::uint32_t first,
                                   std::uint32_t end, const TMatrix *m, const TRenderView *view,
                                   const TRenderPlanes *planes);
