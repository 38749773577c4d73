// The dancers' lines: one anti-aliased line into the current view, tested against the current depth
// buffer (1/z, nearer is larger), leaving a 2-pixel margin left and right and 20 rows top and bottom.
// Lines can also be set up first (four at a time on the wide paths) and drawn later. Demo thread.
#pragma once
#include <cstdint>
#include <emmintrin.h>

void LINE_Draw(float x0, float y0, float x1, float y1, float w0, float w1, std::uint32_t colour);
// True when LINE_Draw into the current view plots nothing for a line from (x0, y0) to (x1, y1)
// whatever its depth and colour: no view, a coordinate that is not finite or beyond a million, or
// both ends beyond the same edge (left of column 0, right of the last column, above row 20, from the
// fourth row from the bottom down). LINE_Draw returns at once for such a line.
bool LINE_Skipped(float x0, float y0, float x1, float y1);

// A line set up for the current view: the walk LINE_Draw works out for it before it steps (which
// axis, the steps and the first minor coordinate, the depth and the colour). Drawn by LINE_DrawSetUp
// into the view it was set up for, it plots what LINE_Draw plots.
struct alignas(16) TLineSetUp {
    std::uint8_t bytes[48];
};
// Sets one line up as LINE_Draw does; false (and the record left as it was) when LINE_Skipped.
bool LINE_SetUp(float x0, float y0, float x1, float y1, float w0, float w1, std::uint32_t colour, TLineSetUp *out);
// LINE_SetUp for the four lines in the lanes (lane k: from (x0[k], y0[k]) to (x1[k], y1[k]), depths
// w0[k] and w1[k]), all in one colour, four lanes a step with the same float operations. Returns bit
// k set when lane k's line is not skipped; only those lanes' records are written as LINE_SetUp
// writes them (the others hold anything).
unsigned LINE_SetUp4(__m128 x0, __m128 y0, __m128 x1, __m128 y1, __m128 w0, __m128 w1, std::uint32_t colour,
                     TLineSetUp *out);
// Draws a set-up line (a TLineSetUp; a depth-order command routine) with the walks of the current
// switch.
void LINE_DrawSetUp(void *setUp);
