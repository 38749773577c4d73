// Fuzz target: any triangles (huge, NaN, inverted, far outside) through every drawing routine, the
// depth modes, the dancers' lines (also four at a time through the wide set-up), depth triangles
// in batches and the clipper,
// into a view and a Z view surrounded by guard bands. The input is drawn twice, on the plain paths
// and on the wide paths, from the same state: a write outside the bands, past the clipper's
// buffers, or any difference between the two runs (pixels, depth values, clipper results) aborts.
#include "raster/zview.h"
#include "platform/os.h"
#include "raster/clip.h"
#include "raster/line.h"
#include "raster/raster.h"
#include "raster/tri.h"
#include "base/global.h"
#include "video/view.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int W = 37, H = 23, Guard = 64;
constexpr std::uint32_t Sentinel = 0xA5A5A5A5u;

struct TReader {
    const std::uint8_t *data;
    std::size_t size, at = 0;
    bool More() const { return at < size; }
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    float Float()
    {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        float f;
        std::memcpy(&f, &bits, 4);
        // Half of the values are small screen-like numbers, so that real triangles are common.
        if (bits & 1)
            f = static_cast<float>(static_cast<std::int32_t>(bits >> 1) % 20000) / 256.0f - 20.0f;
        return f;
    }
};

struct TRun {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(Guard + W * H + Guard);
    std::vector<float> depth = std::vector<float>(Guard + W * H + Guard);
    std::vector<std::uint32_t> clips;   // each clipper call's result, count and vertex bits
};

// Draws the whole input on one path into `run`.
void Draw(const std::uint8_t *data, std::size_t size, bool wide, TRun *run, ZW3D_TriangleClipper *clipper)
{
    static std::uint32_t texels[256 * 256];
    std::fill(run->pixels.begin(), run->pixels.end(), Sentinel);
    float sentinelDepth;
    std::memcpy(&sentinelDepth, &Sentinel, 4);
    std::fill(run->depth.begin(), run->depth.end(), sentinelDepth);
    for (int i = 0; i < W * H; ++i)
        run->depth[Guard + i] = 0.0f;
    TView *view = VIEW_Create(W, H, W / 2, H / 2, W, run->pixels.data() + Guard);
    TZView *zview = ZVIEW_Create(W, H, W, run->depth.data() + Guard);
    VIEW_Set(view);
    ZVIEW_Set(zview);
    TTexture texture = {0, 64, 32, 0, texels};
    // The scan converter's edges carry over between triangles: both runs start from one state.
    std::memset(&RASTER_EdgeA, 0, sizeof RASTER_EdgeA);
    std::memset(&RASTER_EdgeB, 0, sizeof RASTER_EdgeB);
    GBL_UseMMX = wide ? 1 : 0;

    TReader r{data, size};
    while (r.More()) {
        const std::uint8_t kind = r.Byte();
        float c[9];
        for (float &v : c)
            v = r.Float();
        float a[9];
        for (float &v : a)
            v = r.Float();
        RENDER_DepthMode = (kind >> 4) & 3;
        switch (kind % 12) {
        case 0: { TTriFlat t = {c[0], c[1], c[3], c[4], c[6], c[7], 0x123456}; TRI_Flat(&t); break; }
        case 1: { TTriFlat t = {c[0], c[1], c[3], c[4], c[6], c[7], 0x123456}; TRI_FlatAverage(&t); break; }
        case 2: { TTriFlatAlpha t = {c[0], c[1], c[3], c[4], c[6], c[7], 0x804020, 0x123456}; TRI_FlatAlpha(&t); break; }
        case 3: {
            TTriDepth t = {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], 0x654321};
            if (!(kind & 0x40)) {
                TRI_DepthFlat(&t);
                break;
            }
            // Five records (a group of four set up in lanes and a padded one): one by one on the plain
            // path, as one batch on the wide path.
            const TTriDepth batch[5] = {t,
                                        {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], 0x111111},
                                        {c[0], c[1], c[2], a[3], a[4], a[5], c[6], c[7], c[8], 0x222222},
                                        {a[0], a[1], a[2], c[3], c[4], c[5], a[6], a[7], a[8], 0x333333},
                                        {c[6], c[7], c[8], c[0], c[1], c[2], a[0], a[1], a[2], 0x444444}};
            if (wide) {
                TRI_DepthFlatBatch(batch, 5);
            } else {
                for (TTriDepth record : batch)
                    TRI_DepthFlat(&record);
            }
            break;
        }
        case 4: { TTriDepth t = {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], 0x654321}; TRI_DepthAverage(&t); break; }
        case 5: { TTriDepthAlpha t = {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], 0x102030, 0x654321}; TRI_DepthAlpha(&t); break; }
        case 6: { TTriGouraud t = {c[0], c[1], c[3], c[4], c[6], c[7], a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]}; TRI_Gouraud(&t); break; }
        case 7: { TTriAffine t = {c[0], c[1], c[3], c[4], c[6], c[7], a[0], a[1], a[2], a[3], a[4], a[5], &texture}; TRI_TextureAffine(&t); break; }
        case 8: { TTriPerspective t = {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], a[0], a[1], a[2], a[3], a[4], a[5], &texture}; TRI_TexturePerspective(&t); break; }
        case 9: { TTriPerspective t = {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], a[0], a[1], a[2], a[3], a[4], a[5], &texture}; TRI_TexturePerspectiveFast(&t); break; }
        case 10: {
            // The clipper: the corners as a triangle, the attributes as up to six planes.
            clipper->frustum.count = 6;
            for (int p = 0; p < 6; ++p)
                clipper->frustum.planes[p] = {a[p % 9], a[(p + 3) % 9], a[(p + 6) % 9], c[p]};
            clipper->mask = kind;
            float attr[9];
            std::memcpy(attr, a, sizeof attr);
            const std::int32_t result =
                (kind & 0x20) ? CLIP_PolygonAttr(clipper, c, 3, attr, 3) : CLIP_Polygon(clipper, c, 3);
            if (result != 0 && clipper->vertexCount > CLIP_MaxVertices)
                std::abort();
            run->clips.push_back(static_cast<std::uint32_t>(result));
            if (result != 0) {
                run->clips.push_back(clipper->vertexCount);
                // Coordinates must be the same floats; a not-a-number's sign and payload follow the
                // order the compiler gave the operands, so every one is kept as the same word.
                for (std::uint32_t k = 0; k < 3 * clipper->vertexCount; ++k) {
                    std::uint32_t bits = 0x7FC00000u;
                    if (clipper->vertices[k] == clipper->vertices[k])
                        std::memcpy(&bits, clipper->vertices + k, 4);
                    run->clips.push_back(bits);
                }
            }
            break;
        }
        case 11: {
            const std::uint32_t colour = static_cast<std::uint32_t>(kind) * 0x10301u;
            if (!(kind & 0x40)) {
                LINE_Draw(c[0], c[1], c[3], c[4], c[2], c[5], colour);
                break;
            }
            // Four lines: drawn one by one on the plain path, set up four at a time and then drawn
            // on the wide path, as the dancers' bones are.
            const float x0[4] = {c[0], c[6], a[3], c[1]}, y0[4] = {c[1], c[7], a[4], c[0]};
            const float x1[4] = {c[3], a[0], a[5], c[4]}, y1[4] = {c[4], a[1], a[6], c[3]};
            const float w0[4] = {c[2], c[8], a[7], c[5]}, w1[4] = {c[5], a[2], a[8], c[2]};
            if (!wide) {
                for (int k = 0; k < 4; ++k)
                    LINE_Draw(x0[k], y0[k], x1[k], y1[k], w0[k], w1[k], colour);
                break;
            }
            TLineSetUp setUps[4];
            const unsigned drawn = LINE_SetUp4(_mm_loadu_ps(x0), _mm_loadu_ps(y0), _mm_loadu_ps(x1), _mm_loadu_ps(y1),
                                               _mm_loadu_ps(w0), _mm_loadu_ps(w1), colour, setUps);
            for (int k = 0; k < 4; ++k)
                if (drawn >> k & 1u)
                    LINE_DrawSetUp(&setUps[k]);
            break;
        }
        }
    }
    ZVIEW_Free(zview);
    VIEW_Free(view);
    GBL_UseMMX = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static ZW3D_TriangleClipper clipper;
    static bool ready = false;
    if (!ready) {
        OS_SetBoxesEnabled(false);
        CLIP_Init(&clipper, nullptr, nullptr, nullptr, nullptr);
        ready = true;
    }
    static TRun plain, wide;
    plain.clips.clear();
    wide.clips.clear();
    Draw(data, size, false, &plain, &clipper);
    Draw(data, size, true, &wide, &clipper);
    for (const TRun *run : {&plain, &wide}) {
        for (int i = 0; i < Guard; ++i) {
            std::uint32_t b0, b1;
            std::memcpy(&b0, &run->depth[i], 4);
            std::memcpy(&b1, &run->depth[Guard + W * H + i], 4);
            if (run->pixels[i] != Sentinel || run->pixels[Guard + W * H + i] != Sentinel || b0 != Sentinel ||
                b1 != Sentinel)
                std::abort();
        }
    }
    if (plain.pixels != wide.pixels || plain.clips != wide.clips)
        std::abort();
    // Depth values must be the same floats; a not-a-number may differ in its sign and payload, which
    // follow the order the compiler gave the operands, and compares with nothing either way.
    for (std::size_t i = 0; i < plain.depth.size(); ++i) {
        const float a = plain.depth[i], b = wide.depth[i];
        if (std::memcmp(&a, &b, 4) != 0 && !(a != a && b != b))
            std::abort();
    }
    return 0;
}
