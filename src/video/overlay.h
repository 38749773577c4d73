// The overlay list: rectangles and texts recorded by the profiler, the frame-rate counter and
// DEBUG_Print, handed to the main thread with the next frame and drawn over the picture before it is
// shown (the drawing context of the screen). Demo thread.
#pragma once
#include <cstdint>

#include "platform/window.h"

constexpr int OVERLAY_MaxItems = 512;

// Coordinates are pixels of the shown picture (client area or screen), colours 0x00RRGGBB. When the
// list is full, further items are dropped.
void OVERLAY_AddFrame(int x0, int y0, int x1, int y1, std::uint32_t colour);
void OVERLAY_AddFill(int x0, int y0, int x1, int y1, std::uint32_t colour);
void OVERLAY_AddText(int x, int y, std::uint32_t colour, const char *text);
const TOverlayItem *OVERLAY_Items(int *count);
void OVERLAY_Clear();
