// Keyframe tracks: tangents, easing, wrapping, the ends of a track and rotation control points.
#include "engine/spline.h"
#include "base/global.h"
#include "engine_test.h"

#include <cmath>
#include <cstring>
#include <vector>

struct TKeySpec {
    std::int32_t frame;
    float x;
    float tension = 0, continuity = 0, bias = 0, easeOut = 0, easeIn = 0;
};

static TSpline MakeTrack(const std::vector<TKeySpec> &specs, std::int32_t sceneFrames = 100)
{
    TSpline track{};
    for (const auto &s : specs) {
        TSplineKey k{};
        k.frame = s.frame;
        k.value = {s.x, 2 * s.x, -s.x};
        k.tension = s.tension;
        k.continuity = s.continuity;
        k.bias = s.bias;
        k.ease_out = s.easeOut;
        k.ease_in = s.easeIn;
        SPLINE_AddKey(&track, &k);
    }
    if (track.head) {
        track.firstFrame = track.head->frame;
        track.lastFrame = track.tail->frame;
    }
    track.loopLength = track.lastFrame + 1;
    track.sceneFrames = sceneFrames;
    SPLINE_Init(&track);
    return track;
}

static float Real(const TSpline &track, float frame, std::uint32_t flags = 0)
{
    float v = NAN;
    EXPECT_TRUE(SPLINE_GetReal(&track, frame, flags, &v)) << frame;
    return v;
}

TEST(SplineTangents, TwoKeysInterpolateLinearlyAndTensionScales)
{
    TSpline t = MakeTrack({{0, 1}, {10, 5}});
    EXPECT_EQ(t.head->outTangent.x, 4.0f);
    EXPECT_EQ(t.tail->inTangent.x, 4.0f);
    EXPECT_EQ(t.head->inTangent.x, 0.0f);
    EXPECT_EQ(t.tail->outTangent.x, 0.0f);
    for (float f : {0.0f, 2.5f, 5.0f, 7.5f})
        EXPECT_NEAR(Real(t, f), 1 + 4 * f / 10, 1e-5f) << f;
    TVector v;
    ASSERT_TRUE(SPLINE_GetVertex(&t, 5, 0, &v));
    EXPECT_NEAR(v.y, 6.0f, 1e-5f);
    EXPECT_NEAR(v.z, -3.0f, 1e-5f);
    SPLINE_Free(&t);

    TSpline tense = MakeTrack({{0, 1, 0.5f}, {10, 5, 0.25f}});
    EXPECT_EQ(tense.head->outTangent.x, 2.0f);
    EXPECT_EQ(tense.tail->inTangent.x, 3.0f);
    SPLINE_Free(&tense);
}

TEST(SplineTangents, ThreeOrMoreKeysUseTcbInsideAndTheEndRuleOutside)
{
    // Interior key at 10 between 0 and 30, with tension, continuity and bias.
    const float T = 0.2f, C = 0.5f, B = 0.25f;
    TSpline t = MakeTrack({{0, 0, 0.9f, 0.9f, 0.9f}, {10, 10, T, C, B}, {30, 40, 0.9f, 0.9f, 0.9f}});
    TSplineKey *k1 = t.head->next;
    float fp = 10.0f / 15, fn = 20.0f / 15;
    fp = fp + C - C * fp;
    fn = fn + C - C * fn;
    float tm = (1 - T) * 0.5f;
    EXPECT_NEAR(k1->inTangent.x, fp * (tm * (1 + C) * (1 - B) * 30 + tm * (1 - C) * (1 + B) * 10), 1e-5f);
    EXPECT_NEAR(k1->outTangent.x, fn * (tm * (1 - C) * (1 - B) * 30 + tm * (1 + C) * (1 + B) * 10), 1e-5f);
    // End rule, no TCB parameters: first out = 1.5 ((10 - 0) - 20) + (0.75 - 10/60) 40.
    EXPECT_NEAR(t.head->outTangent.x, -15.0f + (0.75f - 10.0f / 60) * 40, 1e-5f);
    EXPECT_NEAR(t.tail->inTangent.x, 1.5f * (30 - 20) + (0.75f - 20.0f / 60) * 40, 1e-5f);
    EXPECT_EQ(t.head->inTangent.x, 0.0f);
    EXPECT_EQ(t.tail->outTangent.x, 0.0f);
    // The curve passes through every key.
    EXPECT_NEAR(Real(t, 10), 10.0f, 1e-5f);
    SPLINE_Free(&t);

    TSpline four = MakeTrack({{0, 0}, {10, 10}, {20, 0}, {30, 10}});
    EXPECT_NEAR(four.head->next->next->inTangent.x, 0.0f, 1e-6f);  // symmetric neighbours
    EXPECT_NEAR(Real(four, 20), 0.0f, 1e-5f);
    SPLINE_Free(&four);
}

TEST(SplineEasing, NormalisesEasesAboveOne)
{
    struct Case {
        float easeOut, easeIn, expected;
    } cases[] = {
        {0, 0, 0.75f},
        {0.5f, 0.5f, 0.875f},
        {0.6f, 0.6f, 0.875f},                   // divided by 1.2: the same as 0.5, 0.5
        {0.25f, 0, (1.5f - 0.25f) / 1.75f},     // middle part of the eased curve
        {0, 0.1f, (1.5f) / 1.9f},
    };
    for (const auto &c : cases) {
        TSpline t = MakeTrack({{0, 0, 0, 0, 0, c.easeOut}, {10, 10, 0, 0, 0, 0, c.easeIn}});
        EXPECT_NEAR(Real(t, 7.5f) / 10, c.expected, 1e-5f) << c.easeOut << " " << c.easeIn;
        SPLINE_Free(&t);
    }
}

TEST(SplineRange, WrapFlagsAndTheEndsOfTheTrack)
{
    TSpline t = MakeTrack({{0, 0}, {9, 9}}, 7);  // loop length 10, scene frames 7
    struct Case {
        float frame;
        std::uint32_t flags;
        float expected;
    } cases[] = {
        {23.25f, SPLINE_WrapTrack, 3.25f},
        {23.25f, SPLINE_WrapScene, 2.25f},
        {23.25f, SPLINE_WrapTrack | SPLINE_WrapScene, 3.25f},
        {23.25f, 0, 9.0f},  // after the last key: the last key exactly
        {9.0f, 0, 9.0f},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(Real(t, c.frame, c.flags), c.expected, 1e-4f) << c.frame << " flags " << c.flags;
    // A scene without frames skips that wrap.
    t.sceneFrames = 0;
    EXPECT_EQ(Real(t, 23.25f, SPLINE_WrapScene), 9.0f);
    SPLINE_Free(&t);

    TSpline late = MakeTrack({{5, 1}, {15, 2}});
    float v = -1;
    EXPECT_FALSE(SPLINE_GetReal(&late, 4.9f, 0, &v));
    EXPECT_EQ(v, -1.0f);
    EXPECT_EQ(Real(late, 15), 2.0f);
    EXPECT_EQ(Real(late, 1e9f), 2.0f);
    SPLINE_Free(&late);
}

TEST(SplineRange, EmptyAndSingleKeyTracks)
{
    TLogCapture log;
    float v = -1;
    EXPECT_FALSE(SPLINE_GetReal(nullptr, 3, 0, &v));
    TSpline empty = MakeTrack({});
    EXPECT_TRUE(log.Has("Can not initialize an empty or negative spline"));
    TVector p;
    EXPECT_FALSE(SPLINE_GetVertex(&empty, 3, 0, &p));
    EXPECT_TRUE(log.Has("Could not return vertex frame value (empty spline)"));
    TMatrix m;
    EXPECT_FALSE(SPLINE_GetQuaternion(&empty, 3, 0, &m));
    EXPECT_TRUE(log.Has("Could not return quaternion frame value (empty spline)"));
    TSpline one = MakeTrack({{20, 7}});
    EXPECT_TRUE(log.Has("Can not initialize spline with only 1 key"));
    EXPECT_EQ(Real(one, 3), 7.0f);  // the only key, before its frame too
    SPLINE_Free(&one);
}

// A rotation track about z with the given relative angles (radians), keys every 10 frames, built the
// way the loader builds it.
static TSpline RotationTrack(const std::vector<float> &angles)
{
    TSpline track{};
    float running = 0;
    TQuaternion q{1, 0, 0, 0};
    for (std::size_t i = 0; i < angles.size(); i++) {
        TSplineKey k{};
        k.frame = static_cast<std::int32_t>(i * 10);
        running += angles[i];
        k.angle = running;
        k.axis = {0, 0, 1};
        TQuaternion rel;
        QUAT_FromAngleAxis(&rel, angles[i], 0, 0, 1);
        QUAT_Product(&q, &rel, &q);
        k.orientation = q;
        SPLINE_AddKey(&track, &k);
    }
    track.firstFrame = 0;
    track.lastFrame = track.tail->frame;
    track.loopLength = track.lastFrame + 1;
    SPLINE_InitRotation(&track);
    return track;
}

TEST(SplineRotation, TurnsBeyondTheLimitUseTheKeyAxis)
{
    // Key 1 turns 7 rad (beyond 6.283241): its incoming difference is log(0, axis) = 1.5708106 about
    // z; its outgoing one is the relative log, 0.25. Controls are the orientation times exp of
    // 0.25 (g_in - g_out) with all parameters 0.
    TSpline t = RotationTrack({0, 7.0f, 0.5f});
    const TSplineKey *k1 = t.head->next;
    double half = 3.5 + 0.25 * (1.5708106 - 0.25);
    EXPECT_NEAR(k1->inControl.w, std::cos(half), 2e-5);
    EXPECT_NEAR(k1->inControl.z, std::sin(half), 2e-5);
    SPLINE_Free(&t);
    // Below the limit the relative form is used: a smooth equal-step track has controls on its path.
    TSpline smooth = RotationTrack({0, 1.0f, 1.0f});
    const TSplineKey *s1 = smooth.head->next;
    EXPECT_NEAR(s1->inControl.z, std::sin(0.5), 2e-5);
    TMatrix m;
    ASSERT_TRUE(SPLINE_GetQuaternion(&smooth, 5, 0, &m));
    EXPECT_NEAR(m.m4, std::sin(0.5), 1e-3);  // halfway through the first turn of 1 rad
    EXPECT_NEAR(m.m0, std::cos(0.5), 1e-3);
    ASSERT_TRUE(SPLINE_GetQuaternion(&smooth, 20, 0, &m));
    EXPECT_NEAR(m.m4, std::sin(2.0), 1e-6);
    SPLINE_Free(&smooth);
}

// The key index and its hint (the fast paths) find the segment the list walk finds: random and
// rising frames asked of random tracks of rising frames with repeated ones, tracks with a falling frame (no index) and a track grown after it was
// made, every getter at random frames with both wrap flags, the same bits on both paths.
TEST(SplineIndex, FindsTheSegmentOfTheListWalk)
{
    const std::uint8_t saved = GBL_UseMMX;
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    auto bits = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    for (int round = 0; round < 60; round++) {
        const int n = 2 + static_cast<int>(next() % 40);
        const bool falling = round % 5 == 4;
        TSpline track{};
        std::int32_t frame = static_cast<std::int32_t>(next() % 20) - 10;
        for (int i = 0; i < n; i++) {
            TSplineKey k{};
            k.frame = frame;
            k.value = {static_cast<float>(next() % 1000) * 0.1f, static_cast<float>(next() % 100), 1.0f};
            k.ease_out = (next() % 4) * 0.25f;
            k.ease_in = (next() % 4) * 0.25f;
            k.angle = static_cast<float>(i) * 0.3f;
            k.axis = {0, 0, 1};
            QUAT_FromAngleAxis(&k.orientation, k.angle, 0, 0, 1);
            SPLINE_AddKey(&track, &k);
            frame += static_cast<std::int32_t>(next() % 4 == 0 ? 0 : next() % 12);
            if (falling && i == 0)
                frame -= 20;   // the second key before the first
        }
        track.firstFrame = track.head->frame;
        track.lastFrame = track.tail->frame;
        track.loopLength = track.lastFrame + 1;
        track.sceneFrames = static_cast<std::int32_t>(next() % 300);
        if (round % 2)
            SPLINE_InitRotation(&track);
        else
            SPLINE_Init(&track);
        EXPECT_EQ(track.index != nullptr, !falling) << round;
        if (round % 7 == 6) {
            // Grown after the index was made: the look-up walks the list again.
            TSplineKey k{};
            k.frame = track.tail->frame + 5;
            SPLINE_AddKey(&track, &k);
            track.lastFrame = k.frame;
        }
        for (int q = 0; q < 200; q++) {
            // Random frames, or frames rising a little at a time as the show asks for them.
            const float at = round % 3 == 1 ? static_cast<float>(q) * 0.6f - 10.0f
                                            : static_cast<float>(static_cast<std::int32_t>(next() % 1200) - 100) * 0.37f;
            const std::uint32_t flags = next() % 4;
            float real[2] = {-1, -1};
            TVector vertex[2] = {};
            TMatrix rotation[2] = {};
            bool got[3][2];
            for (int fast = 0; fast < 2; fast++) {
                GBL_UseMMX = static_cast<std::uint8_t>(fast);
                got[0][fast] = SPLINE_GetReal(&track, at, flags, &real[fast]);
                got[1][fast] = SPLINE_GetVertex(&track, at, flags, &vertex[fast]);
                got[2][fast] = SPLINE_GetQuaternion(&track, at, flags, &rotation[fast]);
            }
            for (int g = 0; g < 3; g++)
                ASSERT_EQ(got[g][0], got[g][1]) << round << " at " << at;
            ASSERT_EQ(bits(real[0]), bits(real[1])) << round << " at " << at;
            ASSERT_EQ(std::memcmp(&vertex[0], &vertex[1], sizeof vertex[0]), 0) << round << " at " << at;
            ASSERT_EQ(std::memcmp(&rotation[0], &rotation[1], sizeof rotation[0]), 0) << round << " at " << at;
        }
        SPLINE_Free(&track);
        EXPECT_EQ(track.index, nullptr);
    }
    GBL_UseMMX = saved;
}
