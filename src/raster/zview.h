// The depth buffer (Z view): a rectangle of float32 1/z values, one per pixel of the frame buffer the
// 3D objects are drawn into (larger = nearer, 0 = infinitely far), and the current-Z-view globals
// the depth-tested span loops read. The application clears the rows it uses before each frame; the
// rasteriser only tests and writes. Demo thread.
#pragma once
#include <cstdint>

struct TZView {
    std::uint32_t kind;    // ZVIEW_Shared: values given by the caller; ZVIEW_Owned: allocated here
    std::uint32_t width;   // values per row
    std::uint32_t height;  // rows
    std::uint32_t pitch;   // values from one row start to the next
    float *bits;           // value (0, 0)
};

constexpr std::uint32_t ZVIEW_Shared = 1;
constexpr std::uint32_t ZVIEW_Owned = 2;

// The current depth buffer, written only by ZVIEW_Set; GBL_ZBits is null until then.
extern std::uint32_t GBL_ZWidth;
extern std::uint32_t GBL_ZHeight;
extern std::int32_t GBL_ZPitch;        // in values
extern std::int32_t GBL_ZPitchBytes;   // GBL_ZPitch * 4
extern float *GBL_ZBits;

// A Z view over `sharedBits` or over its own pitch * height values (a pitch below the width is
// refused). Null after an error line on failure. The values are not initialised.
TZView *ZVIEW_Create(std::uint32_t width, std::uint32_t height, std::uint32_t pitch, float *sharedBits);
// Releases the values of a view that owns them (shared ones are left alone, silently) and the record.
void ZVIEW_Free(TZView *zview);
// Makes the view current; a null view is reported, leaves the current one and returns false.
bool ZVIEW_Set(const TZView *zview);
// Fills rows [firstRow, firstRow + rows) of the current Z view with 0 (far), cut to its height.
void ZVIEW_Clear(std::uint32_t firstRow, std::uint32_t rows);
