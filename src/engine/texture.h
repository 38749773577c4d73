// The texture slotter: every texture lives in one of a few 256 x 256 blocks of 32-bit texels, so all
// textures share a row pitch of 256 texels. Free rectangles are kept per block and merged; a block
// that becomes wholly free is released. A table of up to 100 loaded files shares a texture between the
// users of one file name with a use count. Demo thread.
#pragma once
#include "base/list.h"
#include "raster/tri.h"

#include <cstdint>

constexpr int TEXTURE_BlockSize = 256;      // texels per block side; also every texture's pitch
constexpr int TEXTURE_TableSize = 100;


struct TTextureSlot;

struct TTextureRect {
    std::int32_t x, y;
    std::int32_t width, height;
    TTextureSlot *slot;
};

struct TTextureSlot {
    std::int32_t index;
    std::uint32_t *block;   // 256 x 256 texels, null when unused
    TList freeRects;        // TTextureRect by value
};

void TEXTURE_InitSlots(std::int32_t count);
void TEXTURE_FreeSlots();
// Loads a texture file (or shares one already loaded, names compared ignoring case).
TTexture *TEXTURE_Add(const char *name);
// Releases one use of a texture.
void TEXTURE_Delete(TTexture *texture);
// Packs width x height texels (rows of width, tightly packed) into a block.
TTexture *TEXTURE_AllocRect(std::int32_t width, std::int32_t height, const std::uint32_t *texels);
void TEXTURE_FreeRect(std::int32_t width, std::int32_t height, std::uint32_t *bits);
// Copies height rows of width texels into the slot's block at the rectangle (or at 0, 0).
void TEXTURE_CopyIn(const TTextureRect *rect, TTextureSlot *slot, std::int32_t width, std::int32_t height,
                    const std::uint32_t *texels);
void TEXTURE_MergeFree(TList *list);

// Inspection for tests and tools: the slot array and its size, the use count of a texture (0 when
// not in the table).
TTextureSlot *TEXTURE_Slots();
std::int32_t TEXTURE_SlotCount();
std::int32_t TEXTURE_UseCount(const TTexture *texture);
