// Radix-2 decimation in time with twiddles advanced by repeated multiplication; the real transform
// packs even/odd samples into one half-size complex transform, splits it into the two half
// transforms and combines them with one more butterfly stage.
#include "base/fft.h"

#include <cmath>
#include <utility>

void FFT_Complex(int n, int log2n, float *re, float *im)
{
    (void)log2n;  // the spans follow from n
    if (n < 2)
        return;
    // Bit-reversal permutation; j is the reversed counter of i (rev(1) = n/2).
    int j = n >> 1;
    for (int i = 1; i < n - 1; i++) {
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        int k = n >> 1;
        while (k <= j) {
            j -= k;
            k >>= 1;
        }
        j += k;
    }
    for (int s = 1; s < n; s <<= 1) {
        // w = e^(-i pi / s), computed once per span; wk = w^k by repeated multiplication.
        const double angle = M_PI / s;
        const float wr = static_cast<float>(std::cos(angle));
        const float wi = static_cast<float>(-std::sin(angle));
        float kr = 1.0f, ki = 0.0f;
        for (int k = 0; k < s; k++) {
            for (int u = k; u < n; u += 2 * s) {
                const int v = u + s;
                const float tr = kr * re[v] - ki * im[v];
                const float ti = kr * im[v] + ki * re[v];
                re[v] = re[u] - tr;
                im[v] = im[u] - ti;
                re[u] += tr;
                im[u] += ti;
            }
            const float nr = kr * wr - ki * wi;
            ki = kr * wi + ki * wr;
            kr = nr;
        }
    }
}

void FFT_Real(int n, int log2n, float *re, float *im)
{
    if (n < 8)
        return;
    const int h = n / 2;
    // Pack: even samples become the real parts, odd samples the imaginary parts of h points.
    for (int i = 0; i < h; i++) {
        im[i] = re[2 * i + 1];
        re[i] = re[2 * i];
    }
    FFT_Complex(h, log2n - 1, re, im);

    // Split Z into E (transform of the even samples, 0..h-1) and O (odd samples, h..n-1):
    // E[k] = (Z[k] + conj Z[h-k]) / 2, O[k] = (Z[k] - conj Z[h-k]) / 2i.
    for (int a = 1; a < n / 4; a++) {
        const int b = h - a, c = h + a, d = n - a;
        const float ra = re[a], rb = re[b], ia = im[a], ib = im[b];
        re[c] = re[d] = (ib + ia) / 2;
        im[c] = -(ra - rb) / 2;
        im[d] = -im[c];
        re[a] = re[b] = (rb + ra) / 2;
        im[a] = (ia - ib) / 2;
        im[b] = -im[a];
    }
    re[3 * n / 4] = im[n / 4];
    re[h] = im[0];
    im[3 * n / 4] = im[h] = im[n / 4] = im[0] = 0.0f;

    // Combine: X[i] = E[i] + W^i O[i], X[i+h] = E[i] - W^i O[i], W = e^(-i pi / h).
    const double angle = M_PI / h;
    const float wr = static_cast<float>(std::cos(angle));
    const float wi = static_cast<float>(-std::sin(angle));
    float kr = 1.0f, ki = 0.0f;
    for (int i = 0; i < h; i++) {
        const float orr = re[i + h], oi = im[i + h];
        const float tr = kr * orr - ki * oi;
        const float ti = kr * oi + ki * orr;
        re[i + h] = re[i] - tr;
        im[i + h] = im[i] - ti;
        re[i] += tr;
        im[i] += ti;
        const float nr = kr * wr - ki * wi;
        ki = kr * wi + ki * wr;
        kr = nr;
    }
}
