// The dancers' lines: one anti-aliased line into the current view, tested against the current depth
// buffer (1/z, nearer is larger), leaving a 2-pixel margin left and right and 20 rows top and bottom.
// Demo thread.
#pragma once
#include <cstdint>

void LINE_Draw(float x0, float y0, float x1, float y1, float w0, float w1, std::uint32_t colour);
// True when LINE_Draw into the current view plots nothing for a line from (x0, y0) to (x1, y1)
// whatever its depth and colour: no view, a coordinate that is not finite or beyond a million, or
// both ends beyond the same edge (left of column 0, right of the last column, above row 20, from the
// fourth row from the bottom down). LINE_Draw returns at once for such a line.
bool LINE_Skipped(float x0, float y0, float x1, float y1);
