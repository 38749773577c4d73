// Views: rectangles of 32-bit 0x00RRGGBB pixels in memory, and the current-view globals that every
// drawing routine reads instead of taking a view argument. Also the two 32-bit run primitives that
// clear views and move rows. Demo thread (or the main thread in single-thread mode).
#pragma once
#include <cstdint>

struct TView {
    std::int32_t flags;    // VIEW_Shared: pixels belong to someone else; VIEW_Owned: ours (MEM_GetMem)
    std::uint32_t width;   // pixels per row
    std::uint32_t height;  // rows
    std::int32_t pitch;    // pixels from one row start to the next (>= width)
    std::uint32_t centreX; // width / 2 by every creator
    std::uint32_t centreY; // height / 2 by every creator
    std::uint32_t *bits;   // pixel (0, 0)
};

constexpr std::int32_t VIEW_Shared = 1;
constexpr std::int32_t VIEW_Owned = 2;

// Current-view state, written only by VIEW_Set.
extern std::uint32_t GBL_Width;
extern std::uint32_t GBL_Height;
extern std::int32_t GBL_Pitch;
extern std::int32_t GBL_PitchBytes;    // GBL_Pitch * 4
extern std::uint32_t *GBL_Bits;        // null until the first VIEW_Set
extern std::int32_t GBL_PixelCount;    // GBL_Height * GBL_Pitch: words of one whole-view run

// A view over `sharedBits` (not owned) or over its own width * height * 4 bytes (pitch must then be
// width). Null, after an error line, when memory runs out or the sizes make no sense.
TView *VIEW_Create(std::int32_t width, std::int32_t height, std::int32_t centreX, std::int32_t centreY,
                   std::int32_t pitch, std::uint32_t *sharedBits);
// Releases the pixel memory the view owns and the record. The current-view state is left as it was.
void VIEW_Free(TView *view);
// Makes the view current; a null view is reported and ignored.
void VIEW_Set(TView *view);

// Stores `value` into `count` consecutive words / copies `count` words front to back (no overlap).
// The wide path (SSE2, chosen by GBL_UseMMX at each call) and the plain path write exactly `count`
// words and leave the same memory.
void MISC_Fill32(std::uint32_t *destination, std::uint32_t value, std::int32_t count);
void MISC_Copy32(std::uint32_t *destination, const std::uint32_t *source, std::int32_t count);
