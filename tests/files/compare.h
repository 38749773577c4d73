// What the JPEG and real-world tests share: a test picture and the comparison of the decoder with
// libjpeg-turbo within the limits the decoder keeps (it drops fractions where libjpeg rounds).
#pragma once
#include "helpers.h"
#include "refcodec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// A smooth picture with edges and colour: what photographs and renderings look like to the coder.
inline TBytes Picture(int w, int h)
{
    TBytes rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            std::uint8_t *p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            p[0] = static_cast<std::uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
            p[1] = static_cast<std::uint8_t>(128 + 120 * std::sin(x * 0.11 + y * 0.07));
            p[2] = static_cast<std::uint8_t>(((x / 13 + y / 11) & 1) ? 220 : 30);
        }
    return rgb;
}

// Decodes with JPG_Load (blue, green, red) and compares with libjpeg per channel.
inline void ExpectCloseToLibjpeg(const TBytes &file, int w, int h, const char *what)
{
    TBytes reference = LibjpegDecode(file);
    std::string log;
    TImage *image = LoadMemory("case.jpg", file, 24, &log);
    ASSERT_NE(image, nullptr) << what << "\n" << log;
    ASSERT_EQ(image->width, static_cast<std::uint32_t>(w));
    ASSERT_EQ(image->height, static_cast<std::uint32_t>(h));
    EXPECT_EQ(image->pitch, static_cast<std::uint32_t>(w * 3));
    int worst = 0;
    double total = 0;
    for (std::size_t i = 0; i < reference.size(); i += 3)
        for (int k = 0; k < 3; k++) {
            int d = std::abs(image->bits[i + 2 - k] - reference[i + k]);
            worst = std::max(worst, d);
            total += d;
        }
    // The decoder drops fractions where libjpeg rounds, so it may sit a few levels lower.
    EXPECT_LE(worst, 6) << what;
    EXPECT_LE(total / reference.size(), 1.5) << what;
    IMAGE_Free(image);
}
