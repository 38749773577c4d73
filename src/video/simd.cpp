// The processor check behind the wide code paths.
#include "video/simd.h"

#include "base/global.h"

#include <cstdlib>
#include <cstring>

static TSimdLevel SIMD_Check()
{
    TSimdLevel level = SIMD_Sse2;
#if defined(__x86_64__) || defined(__i386__)
    // The compiler's CPU model also checks that the operating system saves the AVX registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        level = SIMD_Avx2;
#else
    level = SIMD_Plain;
#endif
    if (const char *cap = std::getenv("OMBRINE_SIMD")) {
        if (std::strcmp(cap, "plain") == 0)
            level = SIMD_Plain;
        else if (std::strcmp(cap, "sse2") == 0 && level > SIMD_Sse2)
            level = SIMD_Sse2;
    }
    return level;
}

TSimdLevel SIMD_Best()
{
    static const TSimdLevel best = SIMD_Check();
    return best;
}

TSimdLevel SIMD_Level()
{
    return GBL_UseMMX.load(std::memory_order_relaxed) ? SIMD_Best() : SIMD_Plain;
}

const char *SIMD_Name(TSimdLevel level)
{
    static constexpr const char *names[] = {"plain", "sse2", "avx2"};
    return level >= SIMD_Plain && level <= SIMD_Avx2 ? names[level] : "?";
}
