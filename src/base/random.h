// Small deterministic pseudo-random generators, one per use (pages, dancers, cameras), so a
// recording replays exactly. Each gives numbers 0..32767 like the C library's rand().
#pragma once
#include <cstdint>

struct TRandom {
    std::uint32_t state;
};

inline void RANDOM_Init(TRandom *random, std::uint32_t start)
{
    random->state = start;
}

// A linear congruential step; the high bits are the better ones, so those are returned.
inline std::int32_t RANDOM_Next(TRandom *random)
{
    random->state = random->state * 214013u + 2531011u;
    return static_cast<std::int32_t>((random->state >> 16) & 0x7FFF);
}
