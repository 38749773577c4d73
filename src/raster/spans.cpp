// Gouraud and texture slot routines: colour, (u, v) and (w, u.w, v.w) gradients and edges, the
// plain and packed Gouraud spans, the affine span and the two perspective spans, the perspective
// block length and the texture wrap mask.
#include "raster/raster.h"

#include "base/log.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const std::uint32_t *RASTER_Texels = nullptr;
std::uint32_t RASTER_WrapMask = 0xFFFF;
TSubdivision RASTER_Subdivision = {16, 4, 15, 1.0f / 16.0f};

void RASTER_SetSubdivision(std::int32_t n)
{
    std::int32_t shift = -1;
    for (std::int32_t s = 2; s <= 6; ++s)
        if (n == 1 << s)
            shift = s;
    if (shift < 0) {
        LOG_Error("Texel must be 4, 8, 16, 32 or 64 (not %i): using 16", static_cast<int>(n));
        n = 16;
        shift = 4;
    }
    RASTER_Subdivision.n = n;
    RASTER_Subdivision.shift = shift;
    RASTER_Subdivision.mask = n - 1;
    RASTER_Subdivision.invN = 1.0f / static_cast<float>(n);
    RASTER_WrapMask = 0xFFFF;
}

// Largest power of two not above size, within 1 .. 256, minus one.
static std::uint32_t SizeMask(std::int32_t size)
{
    std::uint32_t p = 1;
    while (p < 256 && static_cast<std::int32_t>(p * 2) <= size)
        p *= 2;
    return p - 1;
}

void RASTER_TextureMask(std::int32_t width, std::int32_t height)
{
    RASTER_WrapMask = SizeMask(height) << 8 | SizeMask(width);
}

// da/dx of a value known at the three corners, by the gradient rule.
static inline float Gradient(float a0, float a1, float a2)
{
    return ((a0 - a2) * RASTER_Dy12 - (a1 - a2) * RASTER_Dy02) * RASTER_Inv;
}

// The start value of a span for a value a interpolated along the left edge.
static inline float SpanStart(float edgeValue, float gradient)
{
    return edgeValue + gradient * (static_cast<float>(RASTER_Span.left) - RASTER_EdgeA.x);
}

// ---- Gouraud ----

void GRAD_RGB()
{
    const float *c0 = RASTER_Attr[0], *c1 = RASTER_Attr[1], *c2 = RASTER_Attr[2];
    RASTER_Grad.drdx = Gradient(c0[0], c1[0], c2[0]);
    RASTER_Grad.dgdx = Gradient(c0[1], c1[1], c2[1]);
    RASTER_Grad.dbdx = Gradient(c0[2], c1[2], c2[2]);
    RASTER_Grad.rStep = RASTER_Round(RASTER_Grad.drdx * 65536.0f);
    RASTER_Grad.gStep = RASTER_Round(RASTER_Grad.dgdx * 65536.0f);
    RASTER_Grad.bStep = RASTER_Round(RASTER_Grad.dbdx * 65536.0f);
}

// The packed span steps the same 16.16 values in four 32-bit lanes, so it needs the same steps.
void GRAD_RGBPacked()
{
    GRAD_RGB();
}

void EDGE_RGB(TEdge *edge)
{
    const float *s = edge->attrStart, *e = edge->attrEnd;
    const float dr = e[0] - s[0], dg = e[1] - s[1], db = e[2] - s[2];
    edge->rStep = dr * RASTER_EdgeInvDy;
    edge->gStep = dg * RASTER_EdgeInvDy;
    edge->bStep = db * RASTER_EdgeInvDy;
    edge->r = s[0] + dr * RASTER_EdgeF;
    edge->g = s[1] + dg * RASTER_EdgeF;
    edge->b = s[2] + db * RASTER_EdgeF;
}

static inline void GouraudRowDone()
{
    RASTER_EdgeA.r += RASTER_EdgeA.rStep;
    RASTER_EdgeA.g += RASTER_EdgeA.gStep;
    RASTER_EdgeA.b += RASTER_EdgeA.bStep;
}

// A 16.16 channel value as a byte, saturated to 0..255.
static inline std::uint32_t Saturate(std::int32_t value)
{
    std::int32_t c = value >> 16;
    c &= ~(c >> 31);               // negative -> 0 without a branch
    return static_cast<std::uint32_t>(c > 255 ? 255 : c);
}

void SPAN_Gouraud()
{
    const std::int32_t n = RASTER_Span.count;
    if (n > 0) {
        std::int32_t r = RASTER_Round(SpanStart(RASTER_EdgeA.r, RASTER_Grad.drdx) * 65536.0f);
        std::int32_t g = RASTER_Round(SpanStart(RASTER_EdgeA.g, RASTER_Grad.dgdx) * 65536.0f);
        std::int32_t b = RASTER_Round(SpanStart(RASTER_EdgeA.b, RASTER_Grad.dbdx) * 65536.0f);
        const std::int32_t dr = RASTER_Grad.rStep, dg = RASTER_Grad.gStep, db = RASTER_Grad.bStep;
        std::uint32_t *p = RASTER_Span.pixels;
        // Three 16.16 accumulators in registers; each channel saturates, as the packed path does.
        // Unsigned adds wrap like the packed lanes instead of overflowing.
        for (std::int32_t i = n; i > 0; --i) {
            *p++ = Saturate(r) << 16 | Saturate(g) << 8 | Saturate(b);
            r = static_cast<std::int32_t>(static_cast<std::uint32_t>(r) + static_cast<std::uint32_t>(dr));
            g = static_cast<std::int32_t>(static_cast<std::uint32_t>(g) + static_cast<std::uint32_t>(dg));
            b = static_cast<std::int32_t>(static_cast<std::uint32_t>(b) + static_cast<std::uint32_t>(db));
        }
    }
    GouraudRowDone();
}

void SPAN_GouraudPacked()
{
#if defined(__SSE2__)
    const std::int32_t n = RASTER_Span.count;
    if (n > 0) {
        const std::int32_t r = RASTER_Round(SpanStart(RASTER_EdgeA.r, RASTER_Grad.drdx) * 65536.0f);
        const std::int32_t g = RASTER_Round(SpanStart(RASTER_EdgeA.g, RASTER_Grad.dgdx) * 65536.0f);
        const std::int32_t b = RASTER_Round(SpanStart(RASTER_EdgeA.b, RASTER_Grad.dbdx) * 65536.0f);
        __m128i acc = _mm_set_epi32(0, r, g, b);
        const __m128i step = _mm_set_epi32(0, RASTER_Grad.rStep, RASTER_Grad.gStep, RASTER_Grad.bStep);
        std::uint32_t *p = RASTER_Span.pixels;
        // Lanes blue, green, red, 0 in one register: one shift, two saturating packs and one add per
        // pixel; the packs clamp each channel to 0..255 exactly as the plain span does.
        for (std::int32_t i = n; i > 0; --i) {
            __m128i c = _mm_srai_epi32(acc, 16);
            c = _mm_packs_epi32(c, c);
            c = _mm_packus_epi16(c, c);
            *p++ = static_cast<std::uint32_t>(_mm_cvtsi128_si32(c));
            acc = _mm_add_epi32(acc, step);
        }
    }
    GouraudRowDone();
#else
    SPAN_Gouraud();
#endif
}

// ---- Affine texture ----

void GRAD_UV()
{
    const float *t0 = RASTER_Attr[0], *t1 = RASTER_Attr[1], *t2 = RASTER_Attr[2];
    RASTER_Grad.dudx = Gradient(t0[0], t1[0], t2[0]);
    RASTER_Grad.dvdx = Gradient(t0[1], t1[1], t2[1]);
    RASTER_Grad.uStep = RASTER_Round(RASTER_Grad.dudx * 65536.0f);
    RASTER_Grad.vStep = RASTER_Round(RASTER_Grad.dvdx * 65536.0f);
}

void EDGE_UV(TEdge *edge)
{
    const float *s = edge->attrStart, *e = edge->attrEnd;
    const float du = e[0] - s[0], dv = e[1] - s[1];
    edge->uStep = du * RASTER_EdgeInvDy;
    edge->vStep = dv * RASTER_EdgeInvDy;
    edge->u = s[0] + du * RASTER_EdgeF;
    edge->v = s[1] + dv * RASTER_EdgeF;
}

void SPAN_TextureAffine()
{
    const std::int32_t n = RASTER_Span.count;
    if (n > 0) {
        std::uint32_t u = static_cast<std::uint32_t>(RASTER_Round(SpanStart(RASTER_EdgeA.u, RASTER_Grad.dudx) * 65536.0f));
        std::uint32_t v = static_cast<std::uint32_t>(RASTER_Round(SpanStart(RASTER_EdgeA.v, RASTER_Grad.dvdx) * 65536.0f));
        const std::uint32_t du = static_cast<std::uint32_t>(RASTER_Grad.uStep);
        const std::uint32_t dv = static_cast<std::uint32_t>(RASTER_Grad.vStep);
        const std::uint32_t *texels = RASTER_Texels;
        const std::uint32_t mask = RASTER_WrapMask;
        std::uint32_t *p = RASTER_Span.pixels;
        // Per pixel two byte extractions, one mask, one load, one store and two adds: the wrap mask
        // makes repetition free and keeps every read inside the texture.
        for (std::int32_t i = n; i > 0; --i) {
            *p++ = texels[((u >> 8 & 0xFF00u) | (v >> 16 & 0xFFu)) & mask];
            u += du;
            v += dv;
        }
    }
    RASTER_EdgeA.u += RASTER_EdgeA.uStep;
    RASTER_EdgeA.v += RASTER_EdgeA.vStep;
}

// ---- Perspective texture ----

void GRAD_WUV()
{
    const float *c0 = RASTER_Corner[0], *c1 = RASTER_Corner[1], *c2 = RASTER_Corner[2];
    const float *t0 = RASTER_AttrW[0], *t1 = RASTER_AttrW[1], *t2 = RASTER_AttrW[2];
    RASTER_Grad.dwdx = Gradient(c0[2], c1[2], c2[2]);
    RASTER_Grad.dUWdx = Gradient(t0[0], t1[0], t2[0]);
    RASTER_Grad.dVWdx = Gradient(t0[1], t1[1], t2[1]);
    const float n = static_cast<float>(RASTER_Subdivision.n);
    RASTER_Grad.blockW = n * RASTER_Grad.dwdx;
    RASTER_Grad.blockUW = n * RASTER_Grad.dUWdx;
    RASTER_Grad.blockVW = n * RASTER_Grad.dVWdx;
}

void EDGE_WUV(TEdge *edge)
{
    const float dw = edge->end[2] - edge->start[2];
    edge->wStep = dw * RASTER_EdgeInvDy;
    edge->w = edge->start[2] + dw * RASTER_EdgeF;
    const float *s = edge->attrWStart, *e = edge->attrWEnd;
    const float du = e[0] - s[0], dv = e[1] - s[1];
    edge->uStep = du * RASTER_EdgeInvDy;
    edge->vStep = dv * RASTER_EdgeInvDy;
    edge->u = s[0] + du * RASTER_EdgeF;
    edge->v = s[1] + dv * RASTER_EdgeF;
}

// Draws `count` texels from 16.16 (u, v) stepping (du, dv); returns the advanced pixel pointer.
static inline std::uint32_t *TexelRun(std::uint32_t *p, std::int32_t count, std::uint32_t u, std::uint32_t v,
                                      std::uint32_t du, std::uint32_t dv, const std::uint32_t *texels,
                                      std::uint32_t mask)
{
    // The affine inner loop inside one perspective block: the division happened once before it.
    for (; count > 0; --count) {
        *p++ = texels[((u >> 8 & 0xFF00u) | (v >> 16 & 0xFFu)) & mask];
        u += du;
        v += dv;
    }
    return p;
}

// The perspective span in the float type Real: float keeps every value at float32 between
// operations, double carries the row at higher precision (the fast span).
template <typename Real>
static void SpanPerspective()
{
    const std::int32_t n = RASTER_Span.count;
    if (n > 0) {
        const Real dx = static_cast<Real>(static_cast<float>(RASTER_Span.left) - RASTER_EdgeA.x);
        Real W = static_cast<Real>(RASTER_EdgeA.w) + static_cast<Real>(RASTER_Grad.dwdx) * dx;
        Real U = static_cast<Real>(RASTER_EdgeA.u) + static_cast<Real>(RASTER_Grad.dUWdx) * dx;
        Real V = static_cast<Real>(RASTER_EdgeA.v) + static_cast<Real>(RASTER_Grad.dVWdx) * dx;
        const Real bW = RASTER_Grad.blockW, bU = RASTER_Grad.blockUW, bV = RASTER_Grad.blockVW;
        const Real invN = RASTER_Subdivision.invN;
        const std::int32_t N = RASTER_Subdivision.n;
        Real q = static_cast<Real>(65536) / W;
        Real u = U * q, v = V * q;
        std::int32_t blocks = n >> RASTER_Subdivision.shift;
        const std::int32_t rest = n & RASTER_Subdivision.mask;
        const std::uint32_t *texels = RASTER_Texels;
        const std::uint32_t mask = RASTER_WrapMask;
        std::uint32_t *p = RASTER_Span.pixels;
        // One division per block of N pixels; inside a block the steps are linear. The remainder
        // is a block whose end still lies N pixels ahead, cut to its length.
        for (std::int32_t b = blocks + (rest > 0 ? 1 : 0); b > 0; --b) {
            const std::uint32_t ui = static_cast<std::uint32_t>(std::lrint(u));
            const std::uint32_t vi = static_cast<std::uint32_t>(std::lrint(v));
            W += bW;
            U += bU;
            V += bV;
            q = static_cast<Real>(65536) / W;
            const Real uEnd = U * q, vEnd = V * q;
            const std::uint32_t du = static_cast<std::uint32_t>(std::lrint((uEnd - u) * invN));
            const std::uint32_t dv = static_cast<std::uint32_t>(std::lrint((vEnd - v) * invN));
            p = TexelRun(p, blocks > 0 ? N : rest, ui, vi, du, dv, texels, mask);
            --blocks;
            u = uEnd;
            v = vEnd;
        }
    }
    RASTER_EdgeA.w += RASTER_EdgeA.wStep;
    RASTER_EdgeA.u += RASTER_EdgeA.uStep;
    RASTER_EdgeA.v += RASTER_EdgeA.vStep;
}

void SPAN_TexturePerspective()
{
    SpanPerspective<float>();
}

void SPAN_TexturePerspectiveFast()
{
    SpanPerspective<double>();
}
