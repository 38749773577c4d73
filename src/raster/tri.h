// The ten triangle drawing routines and their parameter records. Each routine loads the scan
// converter with the record's corners, its colour or texture and the slot routines of its kind, and
// draws; the same routines run from the immediate triangle set-up and, as depth-order commands, from
// the flush of the depth-order buffer (a command is the routine address followed by its record).
// None of them checks its record beyond a null texture, which draws nothing. Demo thread.
#pragma once
#include <cstddef>
#include <cstdint>

// A texture as the spans read it: every texture shares the row pitch of 256 texels (the engine's
// texture slotter packs them into 256 x 256 blocks). Texel (u, v) is bits[v * 256 + u], 0x00RRGGBB.
struct TTexture {
    std::uint32_t zero0;
    std::int32_t width;
    std::int32_t height;
    std::uint32_t zero1;
    std::uint32_t *bits;
};

struct TTriFlat {            // TRI_Flat, TRI_FlatAverage
    float sx0, sy0, sx1, sy1, sx2, sy2;
    std::uint32_t colour;
};
struct TTriFlatAlpha {       // TRI_FlatAlpha
    float sx0, sy0, sx1, sy1, sx2, sy2;
    std::uint32_t alpha;     // bytes 0, 1, 2: blue, green, red weights
    std::uint32_t colour;
};
struct TTriDepth {           // TRI_DepthFlat, TRI_DepthAverage
    float sx0, sy0, w0, sx1, sy1, w1, sx2, sy2, w2;
    std::uint32_t colour;
};
struct TTriDepthAlpha {      // TRI_DepthAlpha
    float sx0, sy0, w0, sx1, sy1, w1, sx2, sy2, w2;
    std::uint32_t alpha;
    std::uint32_t colour;
};
struct TTriGouraud {         // TRI_Gouraud: colour channels 0..255 as floats
    float sx0, sy0, sx1, sy1, sx2, sy2;
    float r0, g0, b0, r1, g1, b1, r2, g2, b2;
};
struct TTriAffine {          // TRI_TextureAffine: (u, v) = (row, column) in texels
    float sx0, sy0, sx1, sy1, sx2, sy2;
    float u0, v0, u1, v1, u2, v2;
    const TTexture *texture;
};
struct TTriPerspective {     // TRI_TexturePerspective, TRI_TexturePerspectiveFast
    float sx0, sy0, w0, sx1, sy1, w1, sx2, sy2, w2;
    float u0, v0, u1, v1, u2, v2;
    const TTexture *texture;
};

// Depth mode used by the depth routines when they draw (1 test, 2 write, 3 test and write; any
// other value draws nothing). Read at draw time, so deferred commands use the mode of the flush.
extern std::uint32_t RENDER_DepthMode;

void TRI_Flat(void *record);
void TRI_FlatAverage(void *record);
void TRI_FlatAlpha(void *record);
void TRI_DepthFlat(void *record);
// Draws the triangle of three corners of (x, y, w), nine floats in a row, with a depth span, in
// RASTER_Colour (and RASTER_AlphaWeights).
using TRasterTriangleFn = void (*)(const float *corners);
// What TRI_DepthFlat calls in the current depth mode and switch, for a caller drawing many such
// triangles in a row (RASTER_Colour set, then the corners); null for a mode that draws nothing.
TRasterTriangleFn TRI_DepthFlatRoutine();
// Draws `count` records in order, as TRI_DepthFlat on each in turn would (the same pixels, depth
// values and scan-converter state after), with the set-up of several worked out at once.
void TRI_DepthFlatBatch(const TTriDepth *records, std::size_t count);
using TRasterBatchFn = void (*)(const TTriDepth *records, std::size_t count);
void TRI_DepthAverage(void *record);
void TRI_DepthAlpha(void *record);
void TRI_Gouraud(void *record);
void TRI_TextureAffine(void *record);
void TRI_TexturePerspective(void *record);
void TRI_TexturePerspectiveFast(void *record);
