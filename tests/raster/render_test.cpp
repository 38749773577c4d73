// RENDER_Object: face culling in object space, lighting, the lit colour once per clipped polygon,
// deferred keys and recorded values, the cached and uncached face loops, the mode tables.
#include "engine/engine.h"
#include "engine/render.h"
#include "engine/render_wide.h"
#include "engine/view3d.h"
#include "raster/clip.h"
#include "video/simd.h"
#include "base/global.h"
#include "base/mem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int W = 64, H = 48;

// A hand-built mesh in view space (the object matrix is the identity).
struct TMesh {
    std::vector<TVector> vertices;
    std::vector<TZ3DFace> faces;
    std::vector<TPlane> planes;
    TZ3DObject object;
    TMesh(std::vector<TVector> v, std::vector<TZ3DFace> f) : vertices(std::move(v)), faces(std::move(f))
    {
        std::memset(&object, 0, sizeof object);
        for (const TZ3DFace &face : faces) {
            TPlane p;
            PLANE_FromPoints(&p, &vertices[face.a], &vertices[face.b], &vertices[face.c]);
            planes.push_back(p);
        }
        object.vertexCount = static_cast<std::int32_t>(vertices.size());
        object.faceCount = static_cast<std::uint32_t>(faces.size());
        object.vertices = vertices.data();
        object.faces = faces.data();
        object.facePlanes = planes.data();
        SPHERE_FromVertices(&object.sphere, object.vertices, object.vertexCount);
    }
};

TZ3DFace Face(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint32_t colour)
{
    TZ3DFace f;
    f.a = a;
    f.b = b;
    f.c = c;
    f.colour = colour;
    return f;
}

int lightCalls;
float lightPlane[4];
std::uint32_t CountingLight(std::uint32_t colour)
{
    ++lightCalls;
    std::memcpy(lightPlane, RENDER_LightPlane, sizeof lightPlane);
    return colour;
}

class Render : public ::testing::Test {
protected:
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(W * H, 0);
    std::vector<float> depth = std::vector<float>(W * H, 0.0f);
    TView *view = nullptr;
    TView3D *view3d = nullptr;
    TZView *zview = nullptr;
    TMatrix identity;

    static void SetUpTestSuite() { ASSERT_TRUE(ENGINE_InitRender(16)); }
    void SetUp() override
    {
        RENDER_Init(&ENGINE_ZOrder, &ENGINE_Clipper, &ENGINE_TransformBuffer);
        view = VIEW_Create(W, H, W / 2, H / 2, W, pixels.data());
        view3d = VIEW3D_CreateCentred(W, H, 1.0f, 10000.0f, 75.0f, 1.0f);
        zview = ZVIEW_Create(W, H, W, depth.data());
        VIEW_Set(view);
        VIEW3D_Set(view3d);
        ZVIEW_Set(zview);
        MATRIX_Identity(&identity);
        VIEW3D_ObjectFrustum(&ENGINE_Clipper.frustum, &identity);
        ZORDER_Reset(&ENGINE_ZOrder);
        lightCalls = 0;
    }
    void TearDown() override
    {
        RENDER_LightFunction = RENDER_Light;
        ZVIEW_Free(zview);
        VIEW3D_Free(view3d);
        VIEW_Free(view);
    }
    int Changed() const
    {
        int n = 0;
        for (std::uint32_t p : pixels)
            n += p != 0;
        return n;
    }
};

// Two triangles side by side at z = 4: the left one faces the eye, the right one looks away.
TMesh FrontAndBack()
{
    return TMesh({{-2, -1, 4}, {-2, 1, 4}, {-0.2f, -1, 4}, {0.2f, -1, 4}, {2, 1, 4}, {2, -1, 4}},
                 {Face(0, 1, 2, 0x00FF00), Face(3, 5, 4, 0xFF0000)});
}

}  // namespace

TEST_F(Render, DeferredKeyIsTheMeanDepthTimesTheFloatThird)
{
    TMesh mesh({{0, 0, 2}, {0, 0.5f, 3}, {0.5f, 0, 5}}, {Face(0, 1, 2, 0xFFFFFF)});
    RENDER_Object(0, &identity, &mesh.object, RENDER_TypeDeferred, 2, 0, 0, 0);
    ASSERT_EQ(ENGINE_ZOrder.count, 1);
    EXPECT_EQ(ENGINE_ZOrder.entries[0].key, 3.3333335f);
    EXPECT_NE(ENGINE_ZOrder.entries[0].key, 10.0f / 3.0f);
    EXPECT_EQ(Changed(), 0);   // nothing drawn before the flush
    ZORDER_DrawBackToFront(&ENGINE_ZOrder);
    EXPECT_GT(Changed(), 0);
}

TEST_F(Render, CullModesPickFacesAndTheirLightingPlane)
{
    TMesh mesh = FrontAndBack();
    struct TCase {
        std::uint32_t cull;
        bool left, right;
    };
    constexpr TCase cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {7, true, true}};
    for (const TCase &t : cases) {
        std::fill(pixels.begin(), pixels.end(), 0u);
        RENDER_Object(0, &identity, &mesh.object, 0, t.cull, 0, 0, 0);
        int left = 0, right = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                left += pixels[y * W + x] == 0x00FF00;
                right += pixels[y * W + x] == 0xFF0000;
            }
        EXPECT_EQ(left > 0, t.left) << "cull " << t.cull;
        EXPECT_EQ(right > 0, t.right) << "cull " << t.cull;
    }
    // A flipped face is lit with the negated plane.
    RENDER_LightFunction = CountingLight;
    RENDER_Object(0, &identity, &mesh.object, 0, 1, 1, 0, 0);
    ASSERT_EQ(lightCalls, 1);
    EXPECT_FLOAT_EQ(lightPlane[2], -mesh.planes[1].nz);
    EXPECT_FLOAT_EQ(lightPlane[3], -mesh.planes[1].d);
}

TEST_F(Render, FaceThroughTheEyeCountsAsTurnedAway)
{
    // The plane x = 0 holds the eye: s is exactly 0.
    TMesh mesh({{0, -1, 3}, {0, 1, 3}, {0, 0, 6}}, {Face(0, 1, 2, 0xFFFFFF)});
    mesh.planes[0] = {1, 0, 0, 0};
    RENDER_LightFunction = CountingLight;
    const int expected[] = {0, 1, 1};   // cull 0 skips it, 1 and 2 draw it flipped
    for (std::uint32_t cull = 0; cull < 3; ++cull) {
        lightCalls = 0;
        RENDER_Object(0, &identity, &mesh.object, 0, cull, 1, 0, 0);
        EXPECT_EQ(lightCalls, expected[cull]) << "cull " << cull;
    }
}

TEST_F(Render, ClippedPolygonIsLitOnce)
{
    // One face from z = 0.3 to z = 6 crosses the near plane: a fan of several triangles.
    TMesh mesh({{-1, -1, 0.3f}, {-1, 1, 6}, {1, -1, 6}}, {Face(0, 1, 2, 0x808080)});
    RENDER_LightFunction = CountingLight;
    for (std::uint32_t type : {0u, 1u, 2u, 3u}) {
        lightCalls = 0;
        ZORDER_Reset(&ENGINE_ZOrder);
        RENDER_Object(0, &identity, &mesh.object, type, 2, 1, 0, 0);
        EXPECT_EQ(lightCalls, 1) << "type " << type;
        if (type & RENDER_TypeDeferred) {
            EXPECT_GE(ENGINE_ZOrder.count, 2);
        }
    }
}

TEST_F(Render, LightValues)
{
    struct TCase {
        float plane[3];
        std::uint32_t colour, ambient, expected;
    };
    constexpr TCase cases[] = {
        {{0, 0, 1}, 0x000000, 0x000000, 0xFE0000},    // i = 1: t = 255, 0 + floor(255 * 255 / 256)
        {{0, 0, 1}, 0x000000, 0x404080, 0xFF4080},    // then the ambient, saturating
        {{0, 0, -1}, 0x808080, 0x000000, 0x000000},   // i = -1: r = 0
        {{0, 0, -0.5f}, 0x808080, 0x000000, 0x404040},// r = 255 - 127 = 128
        {{1, 0, 0}, 0xF0F0F0, 0x404080, 0xFFFFFF},    // i = 0: r = 255, then saturation
    };
    RENDER_LightDir[0] = 0;
    RENDER_LightDir[1] = 0;
    RENDER_LightDir[2] = 1;
    for (const TCase &t : cases) {
        RENDER_Highlight = 0xFF0000;
        RENDER_Ambient = t.ambient;
        std::memcpy(RENDER_LightPlane, t.plane, sizeof t.plane);
        EXPECT_EQ(RENDER_Light(t.colour), t.expected) << std::hex << t.colour;
    }
}

TEST_F(Render, DeferredAlphaKeepsItsRecordedWeights)
{
    TMesh mesh = FrontAndBack();
    RENDER_Alpha = 0xFFFFFF;   // nearly the face colour itself
    RENDER_Object(0, &identity, &mesh.object, RENDER_TypeDeferred, 0, 0, 2, 0);
    RENDER_Alpha = 0;          // would leave the frame untouched
    ZORDER_DrawBackToFront(&ENGINE_ZOrder);
    int green = 0;
    for (std::uint32_t p : pixels)
        green += p == 0x00FE00;   // 0 + trunc(255 * 255 / 256)
    EXPECT_GT(green, 0);
}

TEST_F(Render, CombinationsWithoutRoutinesDrawNothing)
{
    TMesh mesh = FrontAndBack();
    struct TCase {
        std::uint32_t mode, lighting, blend, flags;
    };
    constexpr TCase cases[] = {
        {1, 0, 0, 7}, {2, 0, 0, 7}, {4, 0, 0, 7}, {6, 0, 0, 7},   // depth buffering is flat only
        {1, 1, 0, 0},                                             // Gouraud has no lit entry
        {0, 3, 0, 0}, {3, 0, 0, 0}, {16, 0, 0, 0}, {0, 0, 4, 0},   // no entry / out of range
        {0, 0, 3, 0}, {0, 1, 3, 7},                               // blend 3
        {0, 0, 0, 1},                                             // depth mode 0
    };
    for (const TCase &t : cases) {
        RENDER_Object(t.mode, &identity, &mesh.object, 1, 2, t.lighting, t.blend, t.flags);
        EXPECT_EQ(Changed(), 0) << t.mode << " " << t.lighting << " " << t.blend << " " << t.flags;
    }
    // A type above 3 draws nothing either.
    RENDER_Object(0, &identity, &mesh.object, 4, 2, 0, 0, 0);
    EXPECT_EQ(Changed(), 0);
}

TEST_F(Render, CachedLoopMatchesUncachedAndFallsBackWhenTheBufferIsTooSmall)
{
    // A strip of triangles sharing vertices.
    std::vector<TVector> v;
    std::vector<TZ3DFace> f;
    for (int i = 0; i < 8; ++i) {
        v.push_back({-2.0f + 0.5f * i, -1, 5});
        v.push_back({-2.0f + 0.5f * i, 1, 5.0f + 0.2f * i});
    }
    for (std::uint16_t i = 0; i + 3 < 16; i += 2) {
        f.push_back(Face(i, static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i + 2), 0x102030u * (i + 1)));
        f.push_back(Face(static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i + 3),
                         static_cast<std::uint16_t>(i + 2), 0x302010u * (i + 1)));
    }
    TMesh mesh(v, f);
    RENDER_Object(0, &identity, &mesh.object, 0, 2, 1, 0, 0);
    const std::vector<std::uint32_t> uncached = pixels;
    ASSERT_GT(Changed(), 0);

    std::fill(pixels.begin(), pixels.end(), 0u);
    RENDER_Object(0, &identity, &mesh.object, 1, 2, 1, 0, 0);
    EXPECT_EQ(pixels, uncached);
    EXPECT_TRUE(TRANSFORM_IsDone(&ENGINE_TransformBuffer, 15));

    // Too many vertices for the buffer: drawn uncached, the buffer is not touched.
    const std::int32_t entries = ENGINE_TransformBuffer.entryCount;
    ENGINE_TransformBuffer.entryCount = 4;
    std::memset(ENGINE_TransformBuffer.done, 0xA5, 1);
    std::fill(pixels.begin(), pixels.end(), 0u);
    RENDER_Object(0, &identity, &mesh.object, 1, 2, 1, 0, 0);
    ENGINE_TransformBuffer.entryCount = entries;
    EXPECT_EQ(pixels, uncached);
    EXPECT_EQ(ENGINE_TransformBuffer.done[0], 0xA5);

    // Blend 3 runs the cached loop (filling the buffer) but draws nothing; zero faces reset it.
    std::fill(pixels.begin(), pixels.end(), 0u);
    TRANSFORM_Reset(&ENGINE_TransformBuffer, 16);
    RENDER_Object(0, &identity, &mesh.object, 1, 2, 0, 3, 0);
    EXPECT_EQ(Changed(), 0);
    EXPECT_TRUE(TRANSFORM_IsDone(&ENGINE_TransformBuffer, 0));
    mesh.object.faceCount = 0;
    RENDER_Object(0, &identity, &mesh.object, 1, 2, 0, 0, 0);
    EXPECT_FALSE(TRANSFORM_IsDone(&ENGINE_TransformBuffer, 0));
    EXPECT_EQ(Changed(), 0);
}

// The fast face loop (the corners' fast accept, faces kept whole drawn through the transformation
// buffer, transforms without calls) against the plain one on meshes that cross every side of the
// view and the near plane: the same pixels, depth values and recorded commands in every way of
// drawing them.
TEST_F(Render, FastFaceLoopMatchesThePlainOneOnMeshesCrossingTheView)
{
    std::uint32_t seed = 5;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    std::vector<TVector> v;
    std::vector<TZ3DFace> f;
    constexpr int N = 12;
    for (int i = 0; i <= N; ++i)
        for (int j = 0; j <= N; ++j)
            v.push_back({-9.0f + 18.0f * i / N + next() * 0.4f, -7.0f + 14.0f * j / N + next() * 0.4f,
                         0.2f + 6.0f * next()});
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            const auto at = [&](int a, int b) { return static_cast<std::uint16_t>(a * (N + 1) + b); };
            f.push_back(Face(at(i, j), at(i, j + 1), at(i + 1, j + 1), 0x10305u * static_cast<std::uint32_t>(i * N + j)));
            f.push_back(Face(at(i, j), at(i + 1, j + 1), at(i + 1, j), 0x50301u * static_cast<std::uint32_t>(i * N + j)));
        }
    TMesh mesh(v, f);
    std::vector<std::uint32_t> corners(3 * f.size());
    for (std::uint32_t &c : corners)
        c = static_cast<std::uint32_t>(next() * 16777215.0f);
    mesh.object.cornerColours = corners.data();
    struct TWay {
        std::uint32_t mode, type, cull, lighting, blend, flags;
    };
    constexpr TWay ways[] = {{0, 0, 2, 0, 0, 0}, {0, 1, 2, 1, 1, 0}, {0, 3, 2, 0, 0, 7}, {0, 3, 2, 1, 1, 7},
                             {0, 1, 0, 0, 2, 5}, {1, 0, 2, 0, 0, 0}, {0, 1, 2, 0, 3, 0},
                             // Cached, immediate, opaque flat with depth (the fast loop's own draw) in
                             // each depth mode, unlit and lit.
                             {0, 1, 2, 0, 0, 7}, {0, 1, 2, 1, 0, 3}, {0, 1, 1, 0, 0, 5}, {0, 1, 0, 1, 0, 7}};
    for (const TWay &way : ways) {
        std::vector<std::uint32_t> seen[2];
        std::vector<float> depths[2], keys[2];
        for (int fast = 0; fast < 2; ++fast) {
            GBL_UseMMX = static_cast<std::uint8_t>(fast);
            std::fill(pixels.begin(), pixels.end(), 0u);
            std::fill(depth.begin(), depth.end(), 0.0f);
            ZORDER_Reset(&ENGINE_ZOrder);
            SPHERE_FromVertices(&mesh.object.sphere, mesh.object.vertices, mesh.object.vertexCount);
            RENDER_Object(way.mode, &identity, &mesh.object, way.type, way.cull, way.lighting, way.blend, way.flags);
            for (std::int32_t e = 0; e < ENGINE_ZOrder.count; ++e)
                keys[fast].push_back(ENGINE_ZOrder.entries[e].key);
            ZORDER_DrawFrontToBack(&ENGINE_ZOrder);
            seen[fast] = pixels;
            depths[fast] = depth;
        }
        GBL_UseMMX = 1;
        const auto drawn = std::count_if(seen[0].begin(), seen[0].end(), [](std::uint32_t p) { return p != 0; });
        EXPECT_EQ(drawn > 0, way.blend != 3) << "mode " << way.mode << " blend " << way.blend;
        EXPECT_EQ(seen[1], seen[0]) << "mode " << way.mode << " type " << way.type << " blend " << way.blend;
        EXPECT_EQ(depths[1], depths[0]) << "mode " << way.mode << " type " << way.type;
        EXPECT_EQ(keys[1], keys[0]) << "mode " << way.mode << " type " << way.type;
    }
}

// Faces with corners on the clip planes, within a few tolerances of them on either side: the fast
// loop's drop and keep from the corners' plane bits against the clipper's passes of the plain loop
// (the same pixels, depth values and recorded commands).
TEST_F(Render, FastFaceLoopMatchesThePlainOneOnFacesAlongThePlanes)
{
    std::uint32_t seed = 11;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    const TFrustum &frustum = ENGINE_Clipper.frustum;
    const int planes = frustum.count < 6 ? frustum.count : 6;
    ASSERT_GT(planes, 0);
    std::vector<TVector> v;
    std::vector<TZ3DFace> f;
    for (int n = 0; n < 600; ++n) {
        const TPlane &p = frustum.planes[n % planes];
        for (int k = 0; k < 3; ++k) {
            TVector q = {-5.0f + 10.0f * next(), -4.0f + 8.0f * next(), 0.5f + 7.5f * next()};
            // Most corners are moved onto the plane and off it by up to three tolerances.
            if (next() < 0.8f) {
                const float d = ((q.x * p.nx + q.z * p.nz) + q.y * p.ny) - p.d;
                const float off = (next() * 6.0f - 3.0f) * CLIP_Epsilon;
                q = {q.x - (d - off) * p.nx, q.y - (d - off) * p.ny, q.z - (d - off) * p.nz};
            }
            v.push_back(q);
        }
        const auto at = static_cast<std::uint16_t>(3 * n);
        f.push_back(Face(at, static_cast<std::uint16_t>(at + 1), static_cast<std::uint16_t>(at + 2),
                         0x10203u * static_cast<std::uint32_t>(n + 1)));
    }
    TMesh mesh(v, f);
    struct TWay {
        std::uint32_t type, flags;
    };
    constexpr TWay ways[] = {{3, 7}, {1, 7}, {0, 0}};
    for (const TWay &way : ways) {
        std::vector<std::uint32_t> seen[2];
        std::vector<float> depths[2], keys[2];
        for (int fast = 0; fast < 2; ++fast) {
            GBL_UseMMX = static_cast<std::uint8_t>(fast);
            std::fill(pixels.begin(), pixels.end(), 0u);
            std::fill(depth.begin(), depth.end(), 0.0f);
            ZORDER_Reset(&ENGINE_ZOrder);
            RENDER_Object(0, &identity, &mesh.object, way.type, 2, 0, 0, way.flags);
            for (std::int32_t e = 0; e < ENGINE_ZOrder.count; ++e)
                keys[fast].push_back(ENGINE_ZOrder.entries[e].key);
            ZORDER_DrawFrontToBack(&ENGINE_ZOrder);
            seen[fast] = pixels;
            depths[fast] = depth;
        }
        GBL_UseMMX = 1;
        EXPECT_GT(std::count_if(seen[0].begin(), seen[0].end(), [](std::uint32_t p) { return p != 0; }), 0);
        EXPECT_EQ(seen[1], seen[0]) << "type " << way.type;
        EXPECT_EQ(depths[1], depths[0]) << "type " << way.type;
        EXPECT_EQ(keys[1], keys[0]) << "type " << way.type;
    }
}

// Blocks of faces (Z3D_ComputeFaceBlocks): clusters of 32 small faces beyond every side of the view,
// across it, just beyond a plane by a few tolerances and beside a corner that is not a number, seen
// through turned and moved views. The fast loop that passes over whole blocks draws the same
// pixels, depth values and recorded commands as the plain loop that clips every face, and it does
// leave blocks out.
TEST_F(Render, FaceBlocksLeftOutDrawWhatThePlainLoopDraws)
{
    std::uint32_t seed = 23;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    const TFrustum &frustum = ENGINE_Clipper.frustum;
    const int planes = frustum.count < 6 ? frustum.count : 6;
    ASSERT_GT(planes, 0);
    std::vector<TVector> v;
    std::vector<TZ3DFace> f;
    constexpr int clusters = 60;
    for (int c = 0; c < clusters; ++c) {
        TVector centre = {-40.0f + 80.0f * next(), -30.0f + 60.0f * next(), -10.0f + 40.0f * next()};
        const float size = c % 3 == 0 ? 6.0f : 0.6f;
        const bool hug = c % 5 == 1;   // the cluster squeezed just beyond one plane
        const TPlane &p = frustum.planes[c % planes];
        for (int n = 0; n < 32; ++n) {
            for (int k = 0; k < 3; ++k) {
                TVector q = {centre.x + size * (next() - 0.5f), centre.y + size * (next() - 0.5f),
                             centre.z + size * (next() - 0.5f)};
                if (hug) {
                    const float d = ((q.x * p.nx + q.z * p.nz) + q.y * p.ny) - p.d;
                    const float off = -(1.0f + 4.0f * next()) * CLIP_Epsilon;
                    q = {q.x - (d - off) * p.nx, q.y - (d - off) * p.ny, q.z - (d - off) * p.nz};
                }
                v.push_back(q);
            }
            const auto at = static_cast<std::uint16_t>(v.size() - 3);
            f.push_back(Face(at, static_cast<std::uint16_t>(at + 1), static_cast<std::uint16_t>(at + 2),
                             0x10203u * static_cast<std::uint32_t>(f.size() + 1)));
        }
    }
    v[3 * 32 * 7 + 4].y = std::numeric_limits<float>::quiet_NaN();
    TMesh mesh(v, f);
    ASSERT_TRUE(Z3D_ComputeFaceBlocks(&mesh.object));
    ASSERT_EQ(mesh.object.faceBlockCount, static_cast<std::uint32_t>(clusters));
    EXPECT_EQ(mesh.object.faceBlocks[1].firstVertex, 96u);
    EXPECT_EQ(mesh.object.faceBlocks[1].endVertex, 192u);
    EXPECT_NE(mesh.object.faceBlocks[7].lo[0], mesh.object.faceBlocks[7].lo[0]);
    struct TWay {
        std::uint32_t type, cull, flags;
    };
    constexpr TWay ways[] = {{3, 2, 7}, {1, 2, 7}, {0, 0, 0}, {1, 1, 5}};
    std::uint32_t leftOut = 0, drawn = 0;
    for (int turn = 0; turn < 8; ++turn) {
        TMatrix m;
        MATRIX_RotationXYZ(&m, 40.0f * next() - 20.0f, 360.0f * next(), 40.0f * next() - 20.0f);
        m.m3 = 10.0f * next() - 5.0f;
        m.m7 = 10.0f * next() - 5.0f;
        m.m11 = 15.0f * next();
        VIEW3D_ObjectFrustum(&ENGINE_Clipper.frustum, &m);
        for (const TWay &way : ways) {
            std::vector<std::uint32_t> seen[2];
            std::vector<float> depths[2], keys[2];
            for (int fast = 0; fast < 2; ++fast) {
                GBL_UseMMX = static_cast<std::uint8_t>(fast);
                std::fill(pixels.begin(), pixels.end(), 0u);
                std::fill(depth.begin(), depth.end(), 0.0f);
                ZORDER_Reset(&ENGINE_ZOrder);
                const std::uint32_t before = RENDER_BlocksLeftOut;
                RENDER_Object(0, &m, &mesh.object, way.type, way.cull, 0, 0, way.flags);
                if (fast)
                    leftOut += RENDER_BlocksLeftOut - before;
                else
                    EXPECT_EQ(RENDER_BlocksLeftOut, before);   // the plain loop clips every face
                for (std::int32_t e = 0; e < ENGINE_ZOrder.count; ++e)
                    keys[fast].push_back(ENGINE_ZOrder.entries[e].key);
                ZORDER_DrawFrontToBack(&ENGINE_ZOrder);
                seen[fast] = pixels;
                depths[fast] = depth;
            }
            GBL_UseMMX = 1;
            drawn += static_cast<std::uint32_t>(
                std::count_if(seen[0].begin(), seen[0].end(), [](std::uint32_t p) { return p != 0; }));
            EXPECT_EQ(seen[1], seen[0]) << "turn " << turn << " type " << way.type;
            EXPECT_EQ(depths[1], depths[0]) << "turn " << turn << " type " << way.type;
            EXPECT_EQ(keys[1], keys[0]) << "turn " << turn << " type " << way.type;
        }
    }
    EXPECT_GT(leftOut, 0u);
    EXPECT_GT(drawn, 0u);
    MEM_FreeMem(mesh.object.faceBlocks);
}

// The eight-lane transform of the face loop against TransformProject and the corners' plane bits
// worked out one vertex at a time (the same operations in the same order): random matrices and
// planes, vertices near and on the planes, behind the eye, at z = 0 and not numbers, ranges of every
// length and start; the same bits, and nothing written beyond what it says it did.
TEST(RenderWide, EightLaneTransformIsTheOneVertexTransform)
{
    if (SIMD_Best() != SIMD_Avx2)
        GTEST_SKIP() << "no AVX2 on this processor";
    std::uint32_t seed = 77;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    auto same = [](float a, float b) { return std::memcmp(&a, &b, 4) == 0; };
    for (int round = 0; round < 200; ++round) {
        TMatrix m;
        float *e = MATRIX_Data(&m);
        for (int k = 0; k < 12; ++k)
            e[k] = 4.0f * next() - 2.0f;
        const TRenderView view = {100.0f + 200.0f * next(), 160.0f * next(), 100.0f + 200.0f * next(), 120.0f * next()};
        TRenderPlanes planes = {};
        planes.flagged = round % 7;
        for (int k = 0; k < planes.flagged; ++k) {
            planes.nx[k] = 2.0f * next() - 1.0f;
            planes.ny[k] = 2.0f * next() - 1.0f;
            planes.nz[k] = 2.0f * next() - 1.0f;
            planes.d[k] = 4.0f * next() - 2.0f;
            planes.outBit[k] = static_cast<std::uint16_t>(1u << k);
            planes.belowBit[k] = static_cast<std::uint16_t>(1u << (6 + k));
        }
        const std::uint32_t n = 1 + static_cast<std::uint32_t>(next() * 60.0f), first = static_cast<std::uint32_t>(next() * n);
        std::vector<TVector> v(n);
        for (TVector &p : v) {
            p = {20.0f * next() - 10.0f, 20.0f * next() - 10.0f, 20.0f * next() - 10.0f};
            const float pick = next();
            if (pick < 0.1f && planes.flagged > 0) {   // onto a plane, off it by up to two tolerances
                const int k = static_cast<int>(next() * planes.flagged) % planes.flagged;
                const float d = ((p.x * planes.nx[k] + p.z * planes.nz[k]) + p.y * planes.ny[k]) - planes.d[k];
                const float off = (4.0f * next() - 2.0f) * CLIP_Epsilon;
                p = {p.x - (d - off) * planes.nx[k], p.y - (d - off) * planes.ny[k], p.z - (d - off) * planes.nz[k]};
            } else if (pick < 0.13f) {
                p.y = std::numeric_limits<float>::quiet_NaN();
            } else if (pick < 0.16f) {
                p = {0.0f, 0.0f, 0.0f};   // view z = m11, and with m11 = 0 a division by zero
            }
        }
        if (round % 5 == 0)
            m.m11 = 0.0f;
        std::vector<float> out(4 * (n + 8), -7.0f);
        std::vector<std::uint16_t> states(n + 8, 0x1234);
        const bool withStates = round % 3 != 0;
        const std::uint32_t done = RENDER_TransformAvx2(&v[0].x, out.data(), withStates ? states.data() : nullptr,
                                                        first, n, &m, &view, &planes);
        ASSERT_GE(done, first);
        ASSERT_LE(done, n);
        ASSERT_LT(n - done, 8u);
        ASSERT_EQ((done - first) % 8, 0u);
        for (std::uint32_t i = 0; i < n + 8; ++i) {
            const bool inside = i >= first && i < done;
            if (i < n && inside) {
                const TVector &p = v[i];
                const float x = m.m0 * p.x + m.m1 * p.y + m.m2 * p.z + m.m3;
                const float y = m.m4 * p.x + m.m5 * p.y + m.m6 * p.z + m.m7;
                const float z = m.m8 * p.x + m.m9 * p.y + m.m10 * p.z + m.m11;
                const float inv = 1.0f / z;
                const float expected[4] = {inv * x * view.factorX + view.centreX, view.centreY - view.factorY * y * inv, inv, z};
                for (int k = 0; k < 4; ++k)
                    ASSERT_TRUE(same(out[4 * i + k], expected[k])) << round << " vertex " << i << " value " << k;
                std::uint16_t bits = 0x8000;
                for (int k = 0; k < planes.flagged; ++k) {
                    const float d = ((p.x * planes.nx[k] + p.z * planes.nz[k]) + p.y * planes.ny[k]) - planes.d[k];
                    if (d < -CLIP_Epsilon)
                        bits |= planes.outBit[k];
                    if (d < CLIP_Epsilon)
                        bits |= planes.belowBit[k];
                }
                ASSERT_EQ(states[i], withStates ? bits : 0x1234) << round << " vertex " << i;
            } else {
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(out[4 * i + k], -7.0f) << round << " vertex " << i << " value " << k << " first " << first << " done " << done << " n " << n;
                ASSERT_EQ(states[i], 0x1234) << round << " vertex " << i;
            }
        }
    }
}
