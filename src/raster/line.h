// The dancers' lines: one anti-aliased line into the current view, tested against the current depth
// buffer (1/z, nearer is larger), leaving a 2-pixel margin left and right and 20 rows top and bottom.
// Demo thread.
#pragma once
#include <cstdint>

void LINE_Draw(float x0, float y0, float x1, float y1, float w0, float w1, std::uint32_t colour);
