// The sound analyser's own Fourier transforms: an in-place radix-2 complex transform and a real
// transform of n values built on a complex transform of n/2 points. Both are unnormalised forward
// DFTs, X[k] = sum x[j] e^(-2 pi i j k / n), on float arrays. Any thread; no state, no allocation.
#pragma once

// n complex points (re[k] + i im[k]), n a power of two with log2n = log2(n), n >= 2.
void FFT_Complex(int n, int log2n, float *re, float *im);
// n real values in re[0..n-1] into the n-point DFT: real parts into re, imaginary parts into im
// (both n long; im is scratch on entry). n a power of two, at least 8.
void FFT_Real(int n, int log2n, float *re, float *im);
