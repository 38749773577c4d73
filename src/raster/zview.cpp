// Depth buffer views and the current-Z-view globals.
#include "raster/zview.h"

#include "base/log.h"
#include "base/mem.h"

#include <cstring>

std::uint32_t GBL_ZWidth = 0;
std::uint32_t GBL_ZHeight = 0;
std::int32_t GBL_ZPitch = 0;
std::int32_t GBL_ZPitchBytes = 0;
float *GBL_ZBits = nullptr;

TZView *ZVIEW_Create(std::uint32_t width, std::uint32_t height, std::uint32_t pitch, float *sharedBits)
{
    LOG_Begin("Initializing a Z View!");
    // Own memory is pitch * height values, so a pitch above the width stays inside it; a pitch
    // below the width would make rows overlap.
    if (width == 0 || height == 0 || pitch < width || pitch > 65536 || height > 65536) {
        LOG_Error("Bad Z view size: %u x %u pitch %u", width, height, pitch);
        return nullptr;
    }
    auto *zview = static_cast<TZView *>(MEM_GetMem(sizeof(TZView)));
    if (!zview) {
        LOG_Error("Noth enough memory to make a Z view");
        return nullptr;
    }
    if (sharedBits) {
        zview->bits = sharedBits;
        zview->kind = ZVIEW_Shared;
        LOG_Message("Shared Mem");
    } else {
        zview->bits = static_cast<float *>(MEM_GetMem(pitch * height * 4));
        if (!zview->bits) {
            MEM_FreeMem(zview);
            LOG_Error("Not enough memory to get a Z buffer bits");
            return nullptr;
        }
        zview->kind = ZVIEW_Owned;
        LOG_Message("First GetMem");
    }
    zview->width = width;
    zview->height = height;
    zview->pitch = pitch;
    LOG_Message("Width: %i Height: %i Pitch: %i Pointer: @%p", static_cast<int>(width), static_cast<int>(height),
                static_cast<int>(pitch), static_cast<void *>(zview->bits));
    LOG_End();
    return zview;
}

void ZVIEW_Free(TZView *zview)
{
    if (!zview)
        return;
    if (!(zview->kind & ZVIEW_Shared)) {
        LOG_Message("Freeing Z View");
        MEM_FreeMem(zview->bits);
    }
    if (GBL_ZBits == zview->bits) {
        // Nothing may draw into freed values: forget them as the current depth buffer.
        GBL_ZBits = nullptr;
        GBL_ZWidth = GBL_ZHeight = 0;
    }
    MEM_FreeMem(zview);
}

bool ZVIEW_Set(const TZView *zview)
{
    if (!zview) {
        LOG_Error("Setting a NULL Z view?");
        return false;
    }
    GBL_ZWidth = zview->width;
    GBL_ZHeight = zview->height;
    GBL_ZPitch = static_cast<std::int32_t>(zview->pitch);
    GBL_ZPitchBytes = GBL_ZPitch * 4;
    GBL_ZBits = zview->bits;
    return true;
}

void ZVIEW_Clear(std::uint32_t firstRow, std::uint32_t rows)
{
    if (!GBL_ZBits || firstRow >= GBL_ZHeight)
        return;
    if (rows > GBL_ZHeight - firstRow)
        rows = GBL_ZHeight - firstRow;
    // 0.0f is all zero bits, so whole rows clear with one memset.
    std::memset(GBL_ZBits + static_cast<std::size_t>(firstRow) * GBL_ZPitch, 0,
                static_cast<std::size_t>(rows) * GBL_ZPitch * sizeof(float));
}
