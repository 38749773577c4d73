// The wide kernels of the frame passes against their plain references on random pixels, depth
// values and weights: every table this processor runs must write exactly the words the plain one
// writes, at every length (so the steps and the pixels after them are both covered) and at odd
// offsets, and nothing beyond the run.
#include "intro/fx_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr std::uint32_t Guard = 0xDEADBEEF;
constexpr int Pad = 8;

struct TKernelCase {
    TSimdLevel level;
    const char *name;
};

class FrameKernels : public ::testing::TestWithParam<TKernelCase> {
protected:
    void SetUp() override
    {
        wide = FX_KernelsFor(GetParam().level);
        if (!wide)
            GTEST_SKIP() << "this processor has no " << GetParam().name;
    }
    const TFxKernels *wide = nullptr;
    std::mt19937 random{1234};

    std::uint32_t Pixel() { return static_cast<std::uint32_t>(random()); }
    // Pixels padded with guard words on both sides.
    std::vector<std::uint32_t> Pixels(int n)
    {
        std::vector<std::uint32_t> p(n + 2 * Pad, Guard);
        for (int i = 0; i < n; i++)
            p[Pad + i] = Pixel();
        return p;
    }
};

// Depth values of every kind the fog meets: the range around its start and end, nothing drawn,
// negative, not-a-number, infinite, tiny and huge.
float Depth(std::mt19937 &random)
{
    switch (random() % 8) {
    case 0:
        return 0.0f;
    case 1: {
        constexpr float special[] = {-0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(), 1e-39f, 1e30f, 1.0f / 50.0f,
                                     1.0f / 200.0f};
        return special[random() % 8];
    }
    default:
        // 1/z for z from 10 to 300: before, in and beyond the fog range, at many weights' edges.
        return 1.0f / (10.0f + static_cast<float>(random() % 29000) * 0.01f);
    }
}

TEST_P(FrameKernels, ScaleRowMatchesPlain)
{
    for (int n = 0; n <= 37; n++) {
        for (int round = 0; round < 4; round++) {
            std::vector<std::uint32_t> source = Pixels(n);
            std::vector<std::uint32_t> even = Pixels(2 * n), odd = Pixels(2 * n);
            std::vector<std::uint32_t> evenRef = even, oddRef = odd;
            FX_PlainScaleRow(source.data() + Pad, evenRef.data() + Pad, oddRef.data() + Pad, n);
            wide->scaleRow(source.data() + Pad, even.data() + Pad, odd.data() + Pad, n);
            ASSERT_EQ(even, evenRef) << "n " << n;
            ASSERT_EQ(odd, oddRef) << "n " << n;
        }
    }
}

TEST_P(FrameKernels, FogMatchesPlain)
{
    constexpr TFogParams params[] = {
        {0x4F3F3F, 50.0f, 255.0f / 150.0f},  // the disco's fog
        {0xFFFFFF, 0.0f, 1.0f},
        {0x123456, 100.0f, 255.0f / 0.5f},
        {0x00FF00, 20.0f, 0.0f},
        {0x808080, 10.0f, -3.0f},            // a negative scale: handed to the plain kernel
        {0x000000, -std::numeric_limits<float>::infinity(), 1.0f},
        // Fogs the wide kernels hand to the plain one: no finite start, a fourth byte in the colour.
        {0x4F3F3F, std::numeric_limits<float>::infinity(), 1.0f},
        {0x4F3F3F, std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {0xFF4F3F3Fu, 50.0f, 255.0f / 150.0f},
        {0x4F3F3F, 1e-3f, 1e6f},              // weights that leave the range from one step to the next
    };
    for (const TFogParams &fog : params) {
        for (int n : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 320, 1001}) {
            std::vector<std::uint32_t> pixels = Pixels(n);
            std::vector<float> depth(n + 2 * Pad);
            for (float &d : depth)
                d = Depth(random);
            std::vector<std::uint32_t> reference = pixels;
            FX_PlainFog(reference.data() + Pad, depth.data() + Pad, n, &fog);
            wide->fog(pixels.data() + Pad, depth.data() + Pad, n, &fog);
            ASSERT_EQ(pixels, reference) << "n " << n << " start " << fog.start << " scale " << fog.scale;
        }
    }
}

// The fused fog and scale-up: the fogged source row and both screen rows as the plain fog followed
// by the plain scale-up, for the disco's fog and for one the wide kernels leave to the plain fog.
TEST_P(FrameKernels, FogScaleRowMatchesPlainFogThenScale)
{
    constexpr TFogParams params[] = {{0x4F3F3F, 50.0f, 255.0f / 150.0f}, {0x808080, 10.0f, -3.0f}};
    for (const TFogParams &fog : params) {
        for (int n : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 320}) {
            std::vector<std::uint32_t> source = Pixels(n);
            std::vector<std::uint32_t> even = Pixels(2 * n), odd = Pixels(2 * n);
            std::vector<float> depth(n + 2 * Pad);
            for (float &d : depth)
                d = Depth(random);
            std::vector<std::uint32_t> sourceRef = source, evenRef = even, oddRef = odd;
            FX_PlainFog(sourceRef.data() + Pad, depth.data() + Pad, n, &fog);
            FX_PlainScaleRow(sourceRef.data() + Pad, evenRef.data() + Pad, oddRef.data() + Pad, n);
            wide->fogScaleRow(source.data() + Pad, depth.data() + Pad, even.data() + Pad, odd.data() + Pad, n, &fog);
            ASSERT_EQ(source, sourceRef) << "n " << n << " scale " << fog.scale;
            ASSERT_EQ(even, evenRef) << "n " << n << " scale " << fog.scale;
            ASSERT_EQ(odd, oddRef) << "n " << n << " scale " << fog.scale;
        }
    }
}

// Weights at the edges of the rounding: for each weight, depth values whose (1/z - start) * scale
// lies a few float steps either side of k + 0.5, and (with start 0 and scale 1) exactly on it.
TEST_P(FrameKernels, FogRoundsHalvesAwayFromZeroAsPlain)
{
    constexpr TFogParams params[] = {{0x4F3F3F, 50.0f, 255.0f / 150.0f}, {0x4F3F3F, 0.0f, 1.0f}};
    for (const TFogParams &fog : params) {
        std::vector<float> depth;
        int halves = 0;
        for (int k = 0; k < 256; k++) {
            const float z = fog.start + (static_cast<float>(k) + 0.5f) / fog.scale;
            float w = 1.0f / z;
            for (int step = -6; step <= 6; step++) {
                float v = w;
                for (int i = 0; i < (step < 0 ? -step : step); i++)
                    v = std::nextafter(v, step < 0 ? 0.0f : 1.0f);
                depth.push_back(v);
                const float x = (1.0f / v - fog.start) * fog.scale;
                halves += x - std::floor(x) == 0.5f;
            }
        }
        if (fog.scale == 1.0f) {
            EXPECT_GT(halves, 100);   // the exact halves are there
        }
        const int n = static_cast<int>(depth.size());
        std::vector<std::uint32_t> pixels(n);
        for (std::uint32_t &p : pixels)
            p = Pixel();
        std::vector<std::uint32_t> reference = pixels;
        FX_PlainFog(reference.data(), depth.data(), n, &fog);
        wide->fog(pixels.data(), depth.data(), n, &fog);
        EXPECT_EQ(pixels, reference) << "scale " << fog.scale;
    }
}

// The weight's rounding where x = (1/z - start) * scale is a half, just below or above one, or the
// largest float below 0.5 (whose sum with 0.5 rounds up to 1): with start 0 and the depth 1, x is the
// scale itself. A scale so small that x is 0 though 1/z is beyond the start still blends (the
// fourth byte ends 0), where a pixel nearer than the start keeps it.
TEST_P(FrameKernels, FogWeightsAtTheRoundingEdgesAsPlain)
{
    const float below = std::nextafter(0.5f, 0.0f);
    const float scales[] = {below, 0.5f, std::nextafter(0.5f, 1.0f), std::nextafter(1.5f, 0.0f), 1.5f, 2.5f,
                            std::nextafter(254.5f, 0.0f), 254.5f, std::nextafter(254.5f, 255.0f), 255.0f, 1e-45f};
    for (float scale : scales) {
        const TFogParams fog = {0x4F3F3F, 0.0f, scale};
        constexpr int n = 37;
        std::vector<float> depth(n);
        for (int i = 0; i < n; i++)
            depth[i] = i % 3 == 2 ? 1.0f / (1.0f + static_cast<float>(i)) : 1.0f;
        std::vector<std::uint32_t> pixels = Pixels(n), reference = pixels;
        FX_PlainFog(reference.data() + Pad, depth.data(), n, &fog);
        wide->fog(pixels.data() + Pad, depth.data(), n, &fog);
        ASSERT_EQ(pixels, reference) << "scale " << scale;
    }
    // Nearer than the start: kept whole, the fourth byte too.
    const TFogParams fog = {0x4F3F3F, 2.0f, 1.0f};
    std::vector<float> depth(16, 1.0f);
    std::vector<std::uint32_t> pixels(16, 0xAB123456u);
    wide->fog(pixels.data(), depth.data(), 16, &fog);
    EXPECT_EQ(pixels, std::vector<std::uint32_t>(16, 0xAB123456u));
}

// The least depth value the fog keeps: kept, and the float below it not (so the wide steps skip
// every group the fog leaves and no other), for starts from the smallest floats to huge ones; none
// for a start below 0, only infinity for a start of 0.
TEST(FogKeepFrom, IsTheLeastKeptDepthValue)
{
    std::mt19937 random{99};
    std::vector<float> starts = {50.0f, 1.0f, 3.0f, 1e-30f, 1e-38f, 1e-45f, 1e30f, 3.4e38f, 0.0f};
    for (int i = 0; i < 2000; i++)
        starts.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random() % 0x7F800000u)));
    for (float start : starts) {
        const TFogParams fog = {0x4F3F3F, start, 1.0f};
        const float from = FX_FogKeepFrom(&fog);
        ASSERT_TRUE(FX_FogKeeps(from, &fog)) << "start " << start;
        // Exact except where 1/z is among the smallest floats (starts below about 1e-38).
        if (start >= 1e-37f) {
            ASSERT_FALSE(FX_FogKeeps(std::nextafter(from, 0.0f), &fog)) << "start " << start;
        }
    }
    const TFogParams zero = {0x4F3F3F, 0.0f, 1.0f}, negative = {0x4F3F3F, -5.0f, 1.0f};
    EXPECT_EQ(FX_FogKeepFrom(&zero), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(FX_FogKeepFrom(&negative)));
}

// Groups of pixels the fog keeps whole, and groups it must not skip: all nearer than the start,
// all beyond it, mixed, every value at the least kept depth value or a float either side, with no
// geometry (0, -0) or not-a-number among near ones; in eights from the row's start and shifted by
// three, so both step widths meet every kind whole and split. The fused row too.
TEST_P(FrameKernels, FogSkipsOnlyGroupsItKeeps)
{
    const TFogParams params[] = {{0x4F3F3F, 50.0f, 255.0f / 150.0f},
                                 {0x123456, 3.0f, 255.0f / 7.0f},
                                 {0xFFFFFF, 0.0f, 1.0f},
                                 {0x4F3F3F, 1e-3f, 1e6f}};
    for (const TFogParams &fog : params) {
        const float from = FX_FogKeepFrom(&fog);
        const float below = std::nextafter(from, 0.0f), above = std::nextafter(from, 1e30f);
        const auto nearDepth = [&]() {
            switch (random() % 4) {
            case 0:
                return from;
            case 1:
                return std::numeric_limits<float>::infinity();
            default:
                return std::min(from * (1.0f + static_cast<float>(random() % 1000) * 0.01f), 3e38f);
            }
        };
        const auto farDepth = [&]() {
            return random() % 4 == 0 ? below : from * static_cast<float>(random() % 1000) * 0.001f;
        };
        constexpr int groups = 48, n = groups * 8;
        for (int offset : {0, 3}) {
            std::vector<float> depth(n + 2 * Pad, 0.0f);
            for (int g = 0; 8 * g + offset + 8 <= n; g++) {
                float *z = depth.data() + Pad + offset + 8 * g;
                const int kind = g % 12;
                for (int k = 0; k < 8; k++) {
                    switch (kind) {
                    case 0: case 1: z[k] = nearDepth(); break;
                    case 2: z[k] = farDepth(); break;
                    case 3: z[k] = k == static_cast<int>(random() % 8) ? farDepth() : nearDepth(); break;
                    case 4: z[k] = from; break;
                    case 5: z[k] = below; break;
                    case 6: z[k] = above; break;
                    case 7: z[k] = k == 5 ? below : from; break;
                    case 8: z[k] = k == 2 ? 0.0f : nearDepth(); break;
                    case 9: z[k] = k == 7 ? -0.0f : nearDepth(); break;
                    case 10: z[k] = k == 0 ? std::numeric_limits<float>::quiet_NaN() : nearDepth(); break;
                    default: z[k] = random() % 2 ? nearDepth() : farDepth(); break;
                    }
                }
            }
            std::vector<std::uint32_t> pixels = Pixels(n), reference = pixels;
            FX_PlainFog(reference.data() + Pad, depth.data() + Pad, n, &fog);
            wide->fog(pixels.data() + Pad, depth.data() + Pad, n, &fog);
            ASSERT_EQ(pixels, reference) << "start " << fog.start << " offset " << offset;

            std::vector<std::uint32_t> source = Pixels(n), even = Pixels(2 * n), odd = Pixels(2 * n);
            std::vector<std::uint32_t> sourceRef = source, evenRef = even, oddRef = odd;
            FX_PlainFog(sourceRef.data() + Pad, depth.data() + Pad, n, &fog);
            FX_PlainScaleRow(sourceRef.data() + Pad, evenRef.data() + Pad, oddRef.data() + Pad, n);
            wide->fogScaleRow(source.data() + Pad, depth.data() + Pad, even.data() + Pad, odd.data() + Pad, n, &fog);
            ASSERT_EQ(source, sourceRef) << "start " << fog.start << " offset " << offset;
            ASSERT_EQ(even, evenRef) << "start " << fog.start << " offset " << offset;
            ASSERT_EQ(odd, oddRef) << "start " << fog.start << " offset " << offset;
        }
    }
}

TEST_P(FrameKernels, FadesTintAndBlendMatchPlain)
{
    for (int n = 0; n <= 37; n++) {
        for (std::uint32_t weight : {0u, 1u, 127u, 128u, 254u, 255u, static_cast<std::uint32_t>(random() % 256)}) {
            std::vector<std::uint32_t> a = Pixels(n), b = a;
            FX_PlainFadeBlack(b.data() + Pad, n, weight);
            wide->fadeBlack(a.data() + Pad, n, weight);
            ASSERT_EQ(a, b) << "fade to black, n " << n << " weight " << weight;

            a = Pixels(n);
            b = a;
            FX_PlainFadeWhite(b.data() + Pad, n, weight);
            wide->fadeWhite(a.data() + Pad, n, weight);
            ASSERT_EQ(a, b) << "fade to white, n " << n << " weight " << weight;

            std::vector<std::uint32_t> picture = Pixels(n);
            for (bool withPicture : {true, false}) {
                a = Pixels(n);
                b = a;
                const std::uint32_t *source = withPicture ? picture.data() + Pad : nullptr;
                FX_PlainBlendWhite(b.data() + Pad, source, n, static_cast<std::int32_t>(weight));
                wide->blendWhite(a.data() + Pad, source, n, static_cast<std::int32_t>(weight));
                ASSERT_EQ(a, b) << "blend, n " << n << " weight " << weight;
            }
        }
        std::vector<std::uint32_t> a = Pixels(n), b = a;
        FX_PlainTint(b.data() + Pad, n);
        wide->tint(a.data() + Pad, n);
        ASSERT_EQ(a, b) << "tint, n " << n;
    }
}

constexpr TKernelCase kernelCases[] = {{SIMD_Sse2, "sse2"}, {SIMD_Avx2, "avx2"}};
INSTANTIATE_TEST_SUITE_P(Wide, FrameKernels, ::testing::ValuesIn(kernelCases),
                         [](const ::testing::TestParamInfo<TKernelCase> &info) { return std::string(info.param.name); });

}  // namespace
