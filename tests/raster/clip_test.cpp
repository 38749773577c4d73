// The polygon clipper (epsilon rules, ping-pong buffers, attributes), the depth-order buffer and the
// transformation buffer.
#include "raster/clip.h"

#include "engine/transform.h"
#include "engine/zorder.h"
#include "raster/zview.h"
#include "base/global.h"
#include "base/mem.h"
#include "base/log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

// A clipper whose only flagged plane is z >= 0 (plane 0), so a corner's distance is its z.
class Clipper : public ::testing::Test {
protected:
    ZW3D_TriangleClipper clipper;
    void SetUp() override
    {
        ASSERT_EQ(CLIP_Init(&clipper, nullptr, nullptr, nullptr, nullptr), &clipper);
        clipper.frustum = {};
        clipper.frustum.count = 1;
        clipper.frustum.planes[0] = {0, 0, 1, 0};
        clipper.mask = 1;
    }
    void TearDown() override { CLIP_Free(&clipper); }
};

}  // namespace

TEST_F(Clipper, TwoTwoMinusTwoGivesMidpoints)
{
    float tri[9] = {0, 0, 2, 4, 0, 2, 0, 4, -2};
    clipper.vertexCount = 3;
    float out[3 * CLIP_MaxVertices];
    ASSERT_EQ(CLIP_Plane(&clipper, out, tri, &clipper.frustum.planes[0]), 1);
    ASSERT_EQ(clipper.vertexCount, 4u);
    const float expected[12] = {4, 0, 2, 2, 2, 0, 0, 2, 0, 0, 0, 2};  // p1, mid p1-p2, mid p2-p0, p0
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
    EXPECT_EQ(CLIP_Polygon(&clipper, tri, 3), -1);
    EXPECT_EQ(clipper.vertices, clipper.vertex2);
}

TEST_F(Clipper, EpsilonRules)
{
    struct TCase {
        float z[3];
        std::int32_t plane, polygon;
        std::uint32_t count;  // vertex count after CLIP_Polygon (when not rejected)
    };
    constexpr TCase cases[] = {
        {{1, 2, 3}, -1, 1, 3},                 // all inside
        {{0.5e-6f, -0.5e-6f, 0}, -1, 1, 3},    // within epsilon: kept as it is
        {{-1, -1, 0.5e-6f}, 0, 0, 0},          // every distance below epsilon: rejected
        {{-1, -1, 1e-3f}, 1, -1, 3},           // a sliver inside
        {{1, -2e-7f, -1}, 1, -1, 3},           // the corner within epsilon is dropped, not cut
    };
    for (const TCase &t : cases) {
        float tri[9] = {0, 0, t.z[0], 1, 0, t.z[1], 0, 1, t.z[2]};
        clipper.vertexCount = 3;
        float out[3 * CLIP_MaxVertices];
        EXPECT_EQ(CLIP_Plane(&clipper, out, tri, &clipper.frustum.planes[0]), t.plane) << t.z[0] << " " << t.z[2];
        const std::int32_t r = CLIP_Polygon(&clipper, tri, 3);
        EXPECT_EQ(r, t.polygon);
        if (r == 1) {
            EXPECT_EQ(clipper.vertices, tri);
        }
        if (r != 0) {
            EXPECT_EQ(clipper.vertexCount, t.count);
        }
    }
}

TEST_F(Clipper, AttributesFollowThePositionAndBuffersPingPong)
{
    // Two planes: z >= 0 and x >= 0; the second pass reads the first one's output.
    clipper.frustum.count = 2;
    clipper.frustum.planes[1] = {1, 0, 0, 0};
    clipper.mask = 3;
    float tri[9] = {-2, 0, 2, 2, 0, 2, 0, 2, -2};
    float colours[9] = {0, 0, 0, 100, 200, 40, 50, 50, 50};
    ASSERT_EQ(CLIP_PolygonAttr(&clipper, tri, 3, colours, 3), -1);
    EXPECT_EQ(clipper.vertices, clipper.vertex1);     // two passes: back in buffer 1
    EXPECT_EQ(clipper.attributes, clipper.attr1);
    for (std::uint32_t k = 0; k < clipper.vertexCount; ++k) {
        const float *p = clipper.vertices + 3 * k;
        const float *c = clipper.attributes + 3 * k;
        EXPECT_GE(p[0], -1e-6f);
        EXPECT_GE(p[2], -1e-6f);
        // Each colour must be what the input corners give at that position (barycentric in x, z).
        const float det = (tri[3] - tri[0]) * (tri[8] - tri[2]) - (tri[6] - tri[0]) * (tri[5] - tri[2]);
        const float b1 = ((p[0] - tri[0]) * (tri[8] - tri[2]) - (tri[6] - tri[0]) * (p[2] - tri[2])) / det;
        const float b2 = ((tri[3] - tri[0]) * (p[2] - tri[2]) - (p[0] - tri[0]) * (tri[5] - tri[2])) / det;
        for (int ch = 0; ch < 3; ++ch) {
            const float expected = colours[ch] + b1 * (colours[3 + ch] - colours[ch]) + b2 * (colours[6 + ch] - colours[ch]);
            EXPECT_NEAR(c[ch], expected, 1e-3f) << "vertex " << k << " channel " << ch;
        }
    }
}

TEST_F(Clipper, FaceOnTheOuterSideOfTheEdgeIsRejected)
{
    // A polygon touching the plane in an edge only: nothing of positive area is left.
    float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, -1};
    EXPECT_EQ(CLIP_Polygon(&clipper, tri, 3), 0);
    // No plane flagged: the input is kept at once.
    clipper.mask = 0x3E;
    EXPECT_EQ(CLIP_Polygon(&clipper, tri, 3), 1);
}

// The wide/plain switch for the clipper's tests, put back afterwards.
struct TSwitchWide {
    explicit TSwitchWide(bool wide) : saved(GBL_UseMMX.load()) { GBL_UseMMX = wide ? 1 : 0; }
    ~TSwitchWide() { GBL_UseMMX = saved; }
    std::uint8_t saved;
};

// The wide switch on clips polygons without attributes by a pass of its own: the same result,
// count and vertex bits as the plain pass, for random polygons (3 to 28 corners) and planes, with
// corners on, just inside and just outside the tolerance, on the plane, far away and not a number,
// through CLIP_Polygon and CLIP_PolygonFrom.
TEST_F(Clipper, PositionsPassMatchesThePlainPass)
{
    std::mt19937 random(0xC11Bu);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float special[] = {0.0f, -0.0f, CLIP_Epsilon, -CLIP_Epsilon, std::nextafter(CLIP_Epsilon, 1.0f),
                             std::nextafter(-CLIP_Epsilon, -1.0f), std::nextafter(CLIP_Epsilon, 0.0f),
                             std::nextafter(-CLIP_Epsilon, 0.0f), 1e30f, -1e30f,
                             std::numeric_limits<float>::quiet_NaN()};
    struct TResult {
        std::int32_t r;
        std::uint32_t count;
        std::vector<std::uint32_t> bits;
    };
    const auto run = [&](bool wide, const float *in, std::uint32_t n, std::int32_t first) {
        TSwitchWide way(wide);
        std::vector<float> polygon(in, in + 3 * n);
        TResult out;
        out.r = first < 0 ? CLIP_Polygon(&clipper, polygon.data(), n)
                          : CLIP_PolygonFrom(&clipper, polygon.data(), n, nullptr, 0, first);
        out.count = clipper.vertexCount;
        if (out.r == -1) {
            out.bits.resize(3 * out.count);
            std::memcpy(out.bits.data(), clipper.vertices, 12 * out.count);
            // A not-a-number's sign and payload follow the operand order the compiler picked.
            for (std::uint32_t k = 0; k < 3 * out.count; ++k)
                if (clipper.vertices[k] != clipper.vertices[k])
                    out.bits[k] = 0x7FC00000u;
        }
        return out;
    };
    int clipped = 0, rejected = 0, kept = 0;
    for (int round = 0; round < 20000; ++round) {
        clipper.frustum.count = 1 + static_cast<std::int32_t>(random() % 6);
        for (std::int32_t i = 0; i < clipper.frustum.count; ++i) {
            float nx = unit(random), ny = unit(random), nz = unit(random);
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz) + 1e-3f;
            clipper.frustum.planes[i] = {nx / length, ny / length, nz / length, 0.3f * unit(random)};
        }
        clipper.mask = 1 + static_cast<std::int32_t>(random() % 63);
        const std::uint32_t n = random() % 4 == 0 ? 3 + random() % 26 : 3;
        std::vector<float> polygon(3 * n);
        for (float &v : polygon)
            v = unit(random);
        // Half the time the first plane is an axis plane through the origin, where a corner's
        // distance is exactly one of its coordinates; some corners put at a chosen distance from it.
        const bool axis = random() % 2 == 0;
        const int axisIndex = static_cast<int>(random() % 3);
        const float sign = random() % 2 ? 1.0f : -1.0f;
        if (axis) {
            float n3[3] = {0.0f, 0.0f, 0.0f};
            n3[axisIndex] = sign;
            clipper.frustum.planes[0] = {n3[0], n3[1], n3[2], 0.0f};
        }
        const TPlane &p0 = clipper.frustum.planes[0];
        for (std::uint32_t k = 0; k < n; ++k)
            if (random() % 3 == 0) {
                float *c = &polygon[3 * k];
                const float want = special[random() % (sizeof special / sizeof *special)];
                if (axis) {
                    c[axisIndex] = sign * want;
                    continue;
                }
                const float now = ((c[0] * p0.nx + c[2] * p0.nz) + c[1] * p0.ny) - p0.d;
                for (int a = 0; a < 3; ++a)
                    c[a] += (want - now) * (a == 0 ? p0.nx : (a == 1 ? p0.ny : p0.nz));
            }
        const std::int32_t first = random() % 3 == 0 ? static_cast<std::int32_t>(random() % 6) : -1;
        const TResult plain = run(false, polygon.data(), n, first), wide = run(true, polygon.data(), n, first);
        ASSERT_EQ(plain.r, wide.r) << "round " << round;
        if (plain.r == -1) {
            ASSERT_EQ(plain.count, wide.count) << "round " << round;
            ASSERT_EQ(plain.bits, wide.bits) << "round " << round;
        }
        (plain.r == -1 ? clipped : (plain.r == 0 ? rejected : kept))++;
    }
    EXPECT_GT(clipped, 1000);
    EXPECT_GT(rejected, 1000);
    EXPECT_GT(kept, 1000);
}

// ---- Depth-order buffer ----

namespace {
std::vector<int> ran;
struct TTag {
    int id;
};
void RunTag(void *p)
{
    ran.push_back(static_cast<TTag *>(p)->id);
}
}  // namespace

// The wide/plain switch in force while a test runs, put back afterwards.
struct TSwitch {
    explicit TSwitch(bool wide) : saved(GBL_UseMMX.load()) { GBL_UseMMX = wide ? 1 : 0; }
    ~TSwitch() { GBL_UseMMX = saved; }
    std::uint8_t saved;
};

// Both ways of keeping the order: the plain tree and the fast sort at draw time.
class ZOrderWays : public ::testing::TestWithParam<bool> {
protected:
    TSwitch way{GetParam()};
};

TEST_P(ZOrderWays, OrdersKeysAndAlignsCommands)
{
    ZW3D_BufferZOrder b;
    ASSERT_TRUE(ZORDER_Init(&b, 16, 4096));
    const float keys[] = {5, 3, 8, 3};
    for (int i = 0; i < 4; ++i) {
        TTag tag{i};
        ASSERT_TRUE(ZORDER_Record(&b, RunTag, &tag, sizeof tag, keys[i]));
        EXPECT_EQ((b.commandStart - b.arena) % 64, 0);
        EXPECT_EQ(b.entries[i].command - b.arena, 64 * i);
    }
    ran.clear();
    ZORDER_DrawBackToFront(&b);
    EXPECT_EQ(ran, (std::vector<int>{2, 0, 3, 1}));   // 8, 5, the second 3, the first 3
    ran.clear();
    ZORDER_DrawFrontToBack(&b);
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 0, 2}));

    // A command that ends exactly on a boundary leaves the next start there.
    ZORDER_Reset(&b);
    b.writePointer = b.commandStart + 64;
    EXPECT_EQ(ZORDER_Insert(&b, 1.0f), b.arena + 64);
    EXPECT_EQ(b.commandStart, b.arena + 64);

    ZORDER_Reset(&b);
    ran.clear();
    ZORDER_DrawBackToFront(&b);
    ZORDER_DrawFrontToBack(&b);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(b.count, 0);
    ZORDER_Free(&b);
}

// The head and tail shortcuts must build exactly the tree a plain descent builds: compared with a
// reference descent over random keys with repeats, rising and falling runs, and a key that compares
// with nothing.
TEST(ZOrder, TreeMatchesAPlainDescent)
{
    TSwitch plain(false);
    struct TNode {
        int left = -1, right = -1;
        float key;
    };
    std::vector<std::vector<float>> sequences = {{5, 3, 8, 3}, {}, {}, {}, {4, 2, NAN, 9, 1, 9, 0.5f}};
    std::uint32_t x = 7;
    for (int i = 0; i < 300; ++i) {
        x = x * 1664525u + 1013904223u;
        sequences[1].push_back(static_cast<float>(x >> 26));   // many repeats
        sequences[2].push_back(static_cast<float>(i / 3));
        sequences[3].push_back(static_cast<float>(-i));
    }
    for (const auto &keys : sequences) {
        std::vector<TNode> ref;
        for (float key : keys) {
            ref.push_back({-1, -1, key});
            const int e = static_cast<int>(ref.size()) - 1;
            for (int n = 0; e > 0;) {
                int &slot = key >= ref[n].key ? ref[n].left : ref[n].right;
                if (slot < 0) {
                    slot = e;
                    break;
                }
                n = slot;
            }
        }
        ZW3D_BufferZOrder b;
        ASSERT_TRUE(ZORDER_Init(&b, 400, 400 * 64));
        for (float key : keys) {
            TTag tag{0};
            ZORDER_Record(&b, RunTag, &tag, sizeof tag, key);
        }
        auto index = [&](const ZW3D_ZOrderEntry *e) { return e ? static_cast<int>(e - b.entries) : -1; };
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(index(b.entries[i].left), ref[i].left) << i;
            EXPECT_EQ(index(b.entries[i].right), ref[i].right) << i;
        }
        // The list is the in-order walk: keys never rise from head to tail.
        int walked = 0;
        for (const ZW3D_ZOrderEntry *e = b.head; e; e = e->next, ++walked) {
            if (e->next && e->key == e->key && e->next->key == e->next->key) {
                EXPECT_GE(e->key, e->next->key);
            }
        }
        EXPECT_EQ(walked, static_cast<int>(keys.size()));
        ZORDER_Free(&b);
    }
}

// The fast way runs the commands in exactly the order of the tree, in both directions: random keys
// with many repeats, both zeros, infinities, tiny and negative keys, rising and falling runs, draws
// between filings, and sequences in which a key that compares with nothing turns the frame over to
// the tree part-way.
TEST(ZOrder, SortAtDrawRunsTheTreesOrder)
{
    std::mt19937 random(99);
    const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1e-40f, -1e-40f, 1e30f, -3.5f};
    auto key = [&](int kind, int i) -> float {
        switch (kind) {
        case 0: return static_cast<float>(random() % 16);                 // repeats
        case 1: return static_cast<float>(random()) * 1e-3f - 1e6f;       // wide, both signs
        case 2: return specials[random() % 8];
        case 3: return static_cast<float>(i / 4);                          // rising runs
        default: return -static_cast<float>(i % 50) * 0.25f;              // falling, negative
        }
    };
    for (int round = 0; round < 40; ++round) {
        const int n = round < 20 ? 1 + static_cast<int>(random() % 64) : 1 + static_cast<int>(random() % 5000);
        const int kind = round % 5;
        std::vector<float> keys(n);
        for (int i = 0; i < n; ++i)
            keys[i] = random() % 7 == 0 ? specials[random() % 8] : key(kind, i);
        if (round % 8 == 7)
            keys[random() % n] = std::numeric_limits<float>::quiet_NaN();
        const int drawAt = static_cast<int>(random() % n);   // one draw part-way through the filing
        std::vector<int> runs[2];
        for (int wide = 0; wide < 2; ++wide) {
            TSwitch way(wide != 0);
            ZW3D_BufferZOrder b;
            ASSERT_TRUE(ZORDER_Init(&b, 5000, 5000 * 64));
            ran.clear();
            for (int i = 0; i < n; ++i) {
                TTag tag{i};
                ASSERT_TRUE(ZORDER_Record(&b, RunTag, &tag, sizeof tag, keys[i]));
                if (i == drawAt)
                    ZORDER_DrawFrontToBack(&b);
            }
            ZORDER_DrawBackToFront(&b);
            ZORDER_DrawFrontToBack(&b);
            runs[wide] = ran;
            ZORDER_Free(&b);
        }
        ASSERT_EQ(runs[1], runs[0]) << "round " << round << ", " << n << " keys";
    }
}

// The inline recorder of fixed-size parameters against ZORDER_Record: the same arena bytes, entries,
// command starts and drawing order, also past a NaN key and when the arena or the entries run out.
TEST_P(ZOrderWays, FixedSizeRecordMatchesTheGeneralOne)
{
    struct TWide {
        int id;
        std::uint8_t fill[56];   // with the routine 68 bytes: two slots
    };
    struct TCase {
        std::int32_t entries, bytes;
        int nanAt;
    };
    constexpr TCase cases[] = {{200, 200 * 64, -1}, {200, 200 * 64, 37}, {40, 200 * 64, -1}, {200, 30 * 64, -1}};
    for (const TCase &t : cases) {
        std::vector<std::uint8_t> arenas[2];
        std::vector<std::pair<std::ptrdiff_t, float>> entries[2];
        std::vector<int> runs[2];
        std::ptrdiff_t starts[2];
        std::int32_t counts[2];
        for (int inlined = 0; inlined < 2; ++inlined) {
            ZW3D_BufferZOrder b;
            ASSERT_TRUE(ZORDER_Init(&b, t.entries, t.bytes));
            std::memset(b.arena, 0xA5, static_cast<std::size_t>(b.arenaEnd - b.arena));
            ran.clear();
            std::mt19937 random(7);
            for (int i = 0; i < 120; ++i) {
                const float key = i == t.nanAt ? std::numeric_limits<float>::quiet_NaN()
                                               : static_cast<float>(random() % 20) - 5.0f;
                if (random() % 3 == 0) {
                    TWide wide{};
                    wide.id = i;
                    for (std::uint8_t &v : wide.fill)
                        v = static_cast<std::uint8_t>(random());
                    if (inlined)
                        ZORDER_RecordOf(&b, RunTag, &wide, key);
                    else
                        ZORDER_Record(&b, RunTag, &wide, sizeof wide, key);
                } else {
                    TTag tag{i};
                    if (inlined)
                        ZORDER_RecordOf(&b, RunTag, &tag, key);
                    else
                        ZORDER_Record(&b, RunTag, &tag, sizeof tag, key);
                }
            }
            arenas[inlined].assign(b.arena, b.arenaEnd);
            for (std::int32_t e = 0; e < b.count; ++e)
                entries[inlined].emplace_back(b.entries[e].command - b.arena, b.entries[e].key);
            starts[inlined] = b.commandStart - b.arena;
            counts[inlined] = b.count;
            ZORDER_DrawBackToFront(&b);
            runs[inlined] = ran;
            ZORDER_Free(&b);
        }
        EXPECT_EQ(counts[1], counts[0]) << t.entries << " entries, " << t.bytes << " bytes";
        EXPECT_EQ(starts[1], starts[0]);
        EXPECT_TRUE(arenas[1] == arenas[0]);
        EXPECT_EQ(entries[1].size(), entries[0].size());
        for (std::size_t e = 0; e < entries[0].size() && e < entries[1].size(); ++e) {
            EXPECT_EQ(entries[1][e].first, entries[0][e].first) << "entry " << e;
            EXPECT_TRUE(std::memcmp(&entries[1][e].second, &entries[0][e].second, 4) == 0) << "entry " << e;
        }
        EXPECT_EQ(runs[1], runs[0]);
    }
}

TEST_P(ZOrderWays, FullBufferRunsCommandsAtOnceAndSaysSoOnce)
{
    struct TCase {
        std::int32_t entries, bytes;
    };
    constexpr TCase cases[] = {{3, 4096}, {100, 64 * 3}};   // out of entries / out of arena
    for (const TCase &t : cases) {
        ZW3D_BufferZOrder b;
        ASSERT_TRUE(ZORDER_Init(&b, t.entries, t.bytes));
        ran.clear();
        const std::int32_t before = LOG_LineCount();
        for (int i = 0; i < 6; ++i) {
            TTag tag{i};
            EXPECT_EQ(ZORDER_Record(&b, RunTag, &tag, sizeof tag, static_cast<float>(i)), i < 3);
        }
        EXPECT_EQ(ran, (std::vector<int>{3, 4, 5}));   // drawn at once
        EXPECT_EQ(LOG_LineCount() - before, 1);
        EXPECT_EQ(b.count, 3);
        ran.clear();
        ZORDER_DrawBackToFront(&b);
        EXPECT_EQ(ran, (std::vector<int>{2, 1, 0}));
        ZORDER_Free(&b);
    }
}

INSTANTIATE_TEST_SUITE_P(Both, ZOrderWays, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Fast" : "Plain"; });

TEST(Transform, ResetClearsTheBitsOfTheObject)
{
    ZW3D_TransformationBuffer t;
    ASSERT_TRUE(TRANSFORM_Init(&t, 200, 4));
    for (std::uint32_t i = 0; i < 200; ++i)
        TRANSFORM_SetDone(&t, i);
    TRANSFORM_Reset(&t, 70);   // 9 bytes: vertices 0..71
    EXPECT_FALSE(TRANSFORM_IsDone(&t, 0));
    EXPECT_FALSE(TRANSFORM_IsDone(&t, 71));
    EXPECT_TRUE(TRANSFORM_IsDone(&t, 72));
    TRANSFORM_Reset(&t, 1000000);   // cut to the buffer
    EXPECT_FALSE(TRANSFORM_IsDone(&t, 199));
    TRANSFORM_Free(&t);
}

TEST(ZView, OwnAndSharedValues)
{
    const TMemCounters before = MEM_Counters();
    TZView *own = ZVIEW_Create(320, 240, 320, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->kind, ZVIEW_Owned);
    EXPECT_GE(MEM_Counters().currentBytes - before.currentBytes, 307200u);
    ASSERT_TRUE(ZVIEW_Set(own));
    EXPECT_EQ(GBL_ZPitchBytes, 1280);
    EXPECT_EQ(GBL_ZBits, own->bits);
    ZVIEW_Clear(0, 1000);   // cut to the height
    EXPECT_EQ(own->bits[239 * 320 + 319], 0.0f);
    ZVIEW_Free(own);
    EXPECT_EQ(GBL_ZBits, nullptr);   // freed values are no longer current
    EXPECT_EQ(MEM_Counters().currentBlocks, before.currentBlocks);

    float values[4 * 3] = {};
    const std::int32_t lines = LOG_LineCount();
    TZView *shared = ZVIEW_Create(3, 3, 4, values);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->kind, ZVIEW_Shared);
    const std::int32_t afterCreate = LOG_LineCount();
    EXPECT_GT(afterCreate, lines);
    ZVIEW_Free(shared);
    EXPECT_EQ(LOG_LineCount(), afterCreate);   // no line for a shared view

    EXPECT_EQ(ZVIEW_Create(320, 240, 100, nullptr), nullptr);   // a pitch below the width
    EXPECT_FALSE(ZVIEW_Set(nullptr));
}
