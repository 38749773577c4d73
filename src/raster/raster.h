// The scan converter and its span loops. RASTER_Triangle turns one screen triangle into rows of the
// current view (and the current Z view) and hands each row to the span routine in its slot; the
// gradient and edge slots prepare interpolated values once per triangle and once per left edge.
// The drawing routines of tri.h load the inputs; the flat, depth, Gouraud and texture slot routines
// live here. Demo thread; one triangle at a time, all state module-global.
#pragma once
#include <cmath>
#include <cstdint>

// One edge of the triangle being scanned. The scan converter keeps the corner pointers, dy, the x
// step and x; an edge routine fills the steps and current values it needs (left edge only), and the
// span routine adds the steps once per row.
struct TEdge {
    const float *start, *end;            // corner records: sx, sy (and w for depth and perspective)
    const float *attrStart, *attrEnd;    // RASTER_Attr pointers of the two corners
    const float *attrWStart, *attrWEnd;  // RASTER_AttrW pointers of the two corners
    float dy;                            // end.sy - start.sy
    float xStep;
    float wStep, uStep, vStep, rStep, gStep, bStep;
    float x, w, u, v, r, g, b;
};

// The row handed to the span routine.
struct TRasterSpan {
    std::uint32_t *pixels;   // first pixel of the span
    std::int32_t count;      // pixels to write; zero or negative writes nothing
    std::int32_t left;       // x of the first pixel
    std::int32_t y;          // row
    std::uint32_t *row;      // start of the frame row
    float *depthRow;         // start of the Z-view row (depth spans advance it themselves)
};

using TRasterFn = void (*)();
using TRasterEdgeFn = void (*)(TEdge *edge);

// ---- Inputs, set by the drawing routine ----
extern const float *RASTER_Corner[3];
extern const float *RASTER_Attr[3];
extern const float *RASTER_AttrW[3];
extern TRasterFn RASTER_GradientFn;      // may be null
extern TRasterEdgeFn RASTER_EdgeFn;      // may be null
extern TRasterFn RASTER_SpanFn;          // always set
extern std::uint32_t RASTER_Colour;      // 0x00RRGGBB
extern std::uint32_t RASTER_AlphaWeights;// byte 0 blue, 1 green, 2 red weights (0..255)
// True while a depth span is selected: rows and columns are then kept inside the Z view as well.
extern bool RASTER_UseDepth;

// ---- Values published for the slot routines ----
extern float RASTER_Dy02, RASTER_Dy12, RASTER_Inv;
extern float RASTER_EdgeF, RASTER_EdgeInvDy;
extern TEdge RASTER_EdgeA, RASTER_EdgeB;
extern TRasterSpan RASTER_Span;

// ---- Texture state ----
extern const std::uint32_t *RASTER_Texels;   // texel (0, 0) of the current texture, rows of 256
extern std::uint32_t RASTER_WrapMask;        // (height - 1) << 8 | (width - 1)
struct TSubdivision {
    std::int32_t n;       // block length of the perspective spans
    std::int32_t shift;   // log2 n
    std::int32_t mask;    // n - 1
    float invN;           // 1 / n
};
extern TSubdivision RASTER_Subdivision;

// Draws the triangle described by the inputs. Corners are expected clockwise on screen; rows and
// columns outside the current view (and Z view, for depth spans) are cut off, so nothing is written
// outside them whatever the corners are.
void RASTER_Triangle();

// The perspective block length (4, 8, 16, 32 or 64; anything else is taken as 16 with an error
// line, so that every span writes exactly its pixels). Also resets the wrap mask to 0xFFFF.
void RASTER_SetSubdivision(std::int32_t n);
// Builds RASTER_WrapMask for a texture of width x height texels. Sizes that are not powers of two
// use the largest power of two below them, so no texel outside the texture is read.
void RASTER_TextureMask(std::int32_t width, std::int32_t height);
// The texel index of 16.16 coordinates u (row) and v (column) under the current wrap mask.
inline std::uint32_t RASTER_TexelIndex(std::int32_t u, std::int32_t v) {
    return ((static_cast<std::uint32_t>(u) >> 8 & 0xFF00u) | (static_cast<std::uint32_t>(v) >> 16 & 0xFFu)) &
           RASTER_WrapMask;
}

// ---- Gradient and edge routines ----
void GRAD_W();
void EDGE_W(TEdge *edge);
void GRAD_RGB();
void GRAD_RGBPacked();
void EDGE_RGB(TEdge *edge);
void GRAD_UV();
void EDGE_UV(TEdge *edge);
void GRAD_WUV();
void EDGE_WUV(TEdge *edge);

// ---- Span routines ----
void SPAN_Fill();
void SPAN_FillWide();
void SPAN_Average();
void SPAN_Alpha();
// SPAN_Depth members: [colour operation][depth mode - 1], operations fill, average, alpha; modes
// test, write, test and write.
enum { SPAN_OpFill = 0, SPAN_OpAverage = 1, SPAN_OpAlpha = 2 };
extern const TRasterFn SPAN_Depth[3][3];
void SPAN_Gouraud();
void SPAN_GouraudPacked();
void SPAN_TextureAffine();
void SPAN_TexturePerspective();
void SPAN_TexturePerspectiveFast();

// The gradients the slot routines computed for the current triangle (for tests and the packed path).
struct TRasterGradients {
    float dwdx, dudx, dvdx, drdx, dgdx, dbdx;
    float dUWdx, dVWdx;                  // d(u.w)/dx, d(v.w)/dx
    float blockW, blockUW, blockVW;      // N times the three perspective gradients
    std::int32_t rStep, gStep, bStep;    // 16.16 colour steps
    std::int32_t uStep, vStep;           // 16.16 texture steps
};
extern TRasterGradients RASTER_Grad;

// Round to nearest, ties to even (the processor's default rounding), as every "round" here means.
inline std::int32_t RASTER_Round(float value)
{
    return static_cast<std::int32_t>(std::lrintf(value));
}
