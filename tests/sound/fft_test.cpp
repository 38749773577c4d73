// Both transforms against a direct double-precision DFT over every size the analyser could use.
#include "base/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace {

// The reference sums x[j] * e^(-2*pi*i*j*k/n) for each bin k without scaling, so the transforms
// under test must use the same sign and must not divide by n. It takes n * n steps, about 4
// million at n = 2048.
std::vector<std::complex<double>> DirectDft(const std::vector<std::complex<double>> &x)
{
    const std::size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    for (std::size_t k = 0; k < n; k++) {
        std::complex<double> sum = 0;
        // The factor repeats every n steps, so j * k is reduced modulo n to keep the angle within
        // one turn and the sine and cosine accurate: for n = 8, j = 3, k = 5 the product 15
        // becomes 7.
        for (std::size_t j = 0; j < n; j++)
            sum += x[j] * std::polar(1.0, -2.0 * M_PI * static_cast<double>(j * k % n) / static_cast<double>(n));
        out[k] = sum;
    }
    return out;
}

// Deterministic values in -0.5 .. 0.5 (a fixed linear congruential sequence).
std::vector<float> TestValues(std::size_t count, std::uint32_t state)
{
    std::vector<float> v(count);
    for (float &f : v) {
        // The state wraps at 32 bits. Its upper 24 bits fit a float exactly, and dividing by 2^24
        // gives 0 up to just below 1 before the shift: a state of 0x80000000 gives 0.5 - 0.5 = 0.
        state = state * 1664525u + 1013904223u;
        f = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    }
    return v;
}

TEST(Fft, ComplexMatchesDirectDft)
{
    for (int log2n = 1; log2n <= 11; log2n++) {
        const int n = 1 << log2n;
        std::vector<float> re = TestValues(n, 1), im = TestValues(n, 2);
        // The transform overwrites re and im with its result, so the input is copied for the
        // reference first.
        std::vector<std::complex<double>> x(n);
        for (int i = 0; i < n; i++)
            x[i] = {re[i], im[i]};
        const auto expected = DirectDft(x);
        FFT_Complex(n, log2n, re.data(), im.data());
        // Float rounding grows with log2(n) and the magnitude of the sums (about sqrt(n) here).
        const double tolerance = 2e-6 * n;
        for (int k = 0; k < n; k++) {
            ASSERT_NEAR(re[k], expected[k].real(), tolerance) << "bin " << k << " of " << n;
            ASSERT_NEAR(im[k], expected[k].imag(), tolerance) << "bin " << k << " of " << n;
        }
    }
}

TEST(Fft, RealMatchesDirectDft)
{
    for (int log2n = 3; log2n <= 11; log2n++) {
        const int n = 1 << log2n;
        // If the transform took im as input, the large filler would push the bins far outside the
        // tolerance.
        std::vector<float> re = TestValues(n, 3), im(n, 12345.0f);  // im is scratch on entry
        std::vector<std::complex<double>> x(n);
        for (int i = 0; i < n; i++)
            x[i] = {re[i], 0.0};
        const auto expected = DirectDft(x);
        FFT_Real(n, log2n, re.data(), im.data());
        const double tolerance = 2e-6 * n;
        // All n bins are compared, so the upper half must be filled in too, where bin n - k is the
        // complex conjugate of bin k for real input.
        for (int k = 0; k < n; k++) {
            ASSERT_NEAR(re[k], expected[k].real(), tolerance) << "bin " << k << " of " << n;
            ASSERT_NEAR(im[k], expected[k].imag(), tolerance) << "bin " << k << " of " << n;
        }
    }
}

}  // namespace
