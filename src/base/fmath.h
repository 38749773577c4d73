// Float sine, cosine and power with the same bits on every C library: computed in double and rounded
// to float at once. The float functions (sinf, cosf, powf) of glibc and of the Windows runtime differ
// in the last bit for about one input in a hundred, while the double functions rounded to float agree,
// so anything that reaches pixels or files uses these. Any thread.
#pragma once
#include <cmath>

inline float FMATH_Sin(float x)
{
    return static_cast<float>(std::sin(static_cast<double>(x)));
}

inline float FMATH_Cos(float x)
{
    return static_cast<float>(std::cos(static_cast<double>(x)));
}

inline float FMATH_Pow(float base, float exponent)
{
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}
