// The triangle drawing routines.
#include "raster/tri.h"

#include "raster/raster.h"
#include "raster/raster_local.h"
#include "base/global.h"

// Turns a typed triangle record into the global state the scan converter reads, then starts the
// draw. The flat, Gouraud and textured routines fill corners, attributes and routine slots and end
// in RASTER_Triangle. The depth routines take a complete draw routine from the kernel table, by
// operation and mode, and pass it the record's corners directly. The globals keep their values
// between triangles, so a routine has to set each slot its span depends on before it draws.
std::uint32_t RENDER_DepthMode = 3;

// Stores pointers, not copies, so the record must stay in place until the draw is done. The stride
// counts floats: 3 gives corners at floats 0, 3 and 6, which leaves w right behind x and y.
static inline void Corners(const float *first, int stride)
{
    RASTER_Corner[0] = first;
    RASTER_Corner[1] = first + stride;
    RASTER_Corner[2] = first + 2 * stride;
}

static inline void Plain(TRasterFn span)
{
    // A one-colour span interpolates nothing. Without these resets the gradient and edge routines
    // of an earlier Gouraud or textured triangle would still be in the slots.
    RASTER_GradientFn = nullptr;
    RASTER_EdgeFn = nullptr;
    RASTER_SpanFn = span;
    RASTER_UseDepth = false;
}

void TRI_Flat(void *record)
{
    const auto *r = static_cast<const TTriFlat *>(record);
    Corners(&r->sx0, 2);
    RASTER_Colour = r->colour;
    Plain(SIMD_Fast() ? SPAN_FillWide : SPAN_Fill);
    RASTER_Triangle();
}

void TRI_FlatAverage(void *record)
{
    const auto *r = static_cast<const TTriFlat *>(record);
    Corners(&r->sx0, 2);
    RASTER_Colour = r->colour;
    Plain(SPAN_Average);
    RASTER_Triangle();
}

void TRI_FlatAlpha(void *record)
{
    const auto *r = static_cast<const TTriFlatAlpha *>(record);
    Corners(&r->sx0, 2);
    RASTER_Colour = r->colour;
    RASTER_AlphaWeights = r->alpha;
    Plain(SPAN_Alpha);
    RASTER_Triangle();
}

// The routine that draws a depth triangle of an operation in the current depth mode (the scan
// converter with its depth slots, or the fused triangle of the wide paths); null for a mode that
// draws nothing.
static inline TRasterTriangleFn Depth(int op)
{
    const std::uint32_t mode = RENDER_DepthMode;
    // Unsigned wrap makes one test cover both ends: 1 to 3 become 0 to 2, while 0 becomes
    // 0xFFFFFFFF and is refused with the large values.
    if (mode - 1u > 2u)
        return nullptr;
    return RASTER_Kernels().depthTriangle[op][mode - 1];
}

TRasterTriangleFn TRI_DepthFlatRoutine()
{
    return Depth(SPAN_OpFill);
}

void TRI_DepthFlat(void *record)
{
    const auto *r = static_cast<const TTriDepth *>(record);
    const TRasterTriangleFn draw = Depth(SPAN_OpFill);
    if (!draw)
        return;
    RASTER_Colour = r->colour;
    draw(&r->sx0);
}

void TRI_DepthFlatBatch(const TTriDepth *records, std::size_t count)
{
    const std::uint32_t mode = RENDER_DepthMode;
    if (mode - 1u > 2u || count == 0)
        return;
    RASTER_Kernels().depthFlatBatch[mode - 1](records, count);
}

void TRI_DepthAverage(void *record)
{
    const auto *r = static_cast<const TTriDepth *>(record);
    const TRasterTriangleFn draw = Depth(SPAN_OpAverage);
    if (!draw)
        return;
    // Clears bits 8, 16 and 24, the ones a right shift by one would push into the byte below:
    // 0x00FF8101 becomes 0x00FE8001.
    RASTER_Colour = r->colour & 0xFEFEFEFFu;
    draw(&r->sx0);
}

void TRI_DepthAlpha(void *record)
{
    const auto *r = static_cast<const TTriDepthAlpha *>(record);
    const TRasterTriangleFn draw = Depth(SPAN_OpAlpha);
    if (!draw)
        return;
    RASTER_Colour = r->colour;
    RASTER_AlphaWeights = r->alpha;
    draw(&r->sx0);
}

void TRI_Gouraud(void *record)
{
    const auto *r = static_cast<const TTriGouraud *>(record);
    Corners(&r->sx0, 2);
    RASTER_Attr[0] = &r->r0;
    RASTER_Attr[1] = &r->r1;
    RASTER_Attr[2] = &r->r2;
    // Asked once for both slots, so that the packed gradient is always paired with the packed
    // span.
    const bool wide = SIMD_Fast();
    RASTER_GradientFn = wide ? GRAD_RGBPacked : GRAD_RGB;
    RASTER_EdgeFn = EDGE_RGB;
    RASTER_SpanFn = wide ? SPAN_GouraudPacked : SPAN_Gouraud;
    RASTER_UseDepth = false;
    RASTER_Triangle();
}

static inline bool Texture(const TTexture *texture)
{
    // Tested before the callers touch any other state, so a refused texture leaves the scan
    // converter as it was.
    if (!texture || !texture->bits)
        return false;
    RASTER_Texels = texture->bits;
    RASTER_TextureMask(texture->width, texture->height);
    return true;
}

void TRI_TextureAffine(void *record)
{
    const auto *r = static_cast<const TTriAffine *>(record);
    if (!Texture(r->texture))
        return;
    Corners(&r->sx0, 2);
    RASTER_Attr[0] = &r->u0;
    RASTER_Attr[1] = &r->u1;
    RASTER_Attr[2] = &r->u2;
    RASTER_GradientFn = GRAD_UV;
    RASTER_EdgeFn = EDGE_UV;
    RASTER_SpanFn = SPAN_TextureAffine;
    RASTER_UseDepth = false;
    RASTER_Triangle();
}

static void Perspective(const TTriPerspective *r, TRasterFn span)
{
    if (!Texture(r->texture))
        return;
    // u.w and v.w per corner: these interpolate linearly on screen.
    static float premultiplied[6];
    // With u = 64 and w = 0.5 the stored value is 32; dividing by the w interpolated at a pixel
    // gives u back. The array is static because RASTER_AttrW still points into it after the
    // return; the next call overwrites it.
    premultiplied[0] = r->u0 * r->w0;
    premultiplied[1] = r->v0 * r->w0;
    premultiplied[2] = r->u1 * r->w1;
    premultiplied[3] = r->v1 * r->w1;
    premultiplied[4] = r->u2 * r->w2;
    premultiplied[5] = r->v2 * r->w2;
    Corners(&r->sx0, 3);
    RASTER_AttrW[0] = premultiplied;
    RASTER_AttrW[1] = premultiplied + 2;
    RASTER_AttrW[2] = premultiplied + 4;
    RASTER_GradientFn = GRAD_WUV;
    RASTER_EdgeFn = EDGE_WUV;
    RASTER_SpanFn = span;
    RASTER_UseDepth = false;
    RASTER_Triangle();
}

void TRI_TexturePerspective(void *record)
{
    Perspective(static_cast<const TTriPerspective *>(record), SPAN_TexturePerspective);
}

void TRI_TexturePerspectiveFast(void *record)
{
    Perspective(static_cast<const TTriPerspective *>(record), SPAN_TexturePerspectiveFast);
}
