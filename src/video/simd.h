// The wide code paths: which instruction sets the kernels of the drawing code may use. The processor
// is checked once (SSE2 is the x86-64 baseline; AVX2 only when the processor and the operating
// system support it); each drawing call then takes its kernels for SIMD_Level(), which is the plain
// reference while the wide paths are off (GBL_UseMMX, F11). Every level gives the same pixels.
// Any thread; the check runs once, the level is one relaxed load.
#pragma once

enum TSimdLevel : int { SIMD_Plain = 0, SIMD_Sse2 = 1, SIMD_Avx2 = 2 };

// The best level of this processor, lowered by the environment variable OMBRINE_SIMD ("plain",
// "sse2"), so tests and benchmarks can run each path on one machine. Checked once per process.
TSimdLevel SIMD_Best();
// The level for drawing now: SIMD_Best() while the wide paths are on, SIMD_Plain otherwise.
TSimdLevel SIMD_Level();
// True while the fast paths are in force (SIMD_Level() above plain): the wide kernels and the
// faster ways of keeping the same order or skipping the same work that sit beside plain references.
static inline bool SIMD_Fast()
{
    return SIMD_Level() != SIMD_Plain;
}
// "plain", "sse2" or "avx2".
const char *SIMD_Name(TSimdLevel level);
