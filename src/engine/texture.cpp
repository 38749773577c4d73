// The texture slotter: rectangle packing in 256 x 256 blocks and the shared table of texture files.
#include "engine/texture.h"
#include "platform/os.h"

#include "files/image.h"
#include "base/log.h"
#include "base/mem.h"

#include <cstring>

// Packs textures into 256 x 256 texel blocks and shares loaded files between users by name.
// TEXTURE_InitSlots must run first; it makes the slot array and the file table, while a block is
// allocated when no open one has room. TEXTURE_Add looks a name up, else loads the file, converts
// it to 32 bits, packs it through TEXTURE_AllocRect and records it; TEXTURE_Delete undoes this on
// the last use. A block lists just its free rectangles, so freeing relies on the size and texel
// address passed in.
struct TTextureEntry {
    std::uint32_t uses;     // use count (8-bit in the original word)
    // Heap copy made by TEXTURE_Add and owned by the entry; freed with the last use or by
    // TEXTURE_FreeSlots.
    char *name;
    TTexture *texture;      // null: entry free
};

// The slot array and the table are null before TEXTURE_InitSlots and after TEXTURE_FreeSlots, with
// a count of 0, so loops over the slots then do nothing.
static TTextureSlot *TEXTURE_SlotArray = nullptr;
static std::int32_t TEXTURE_Count = 0;
static TTextureEntry *TEXTURE_Table = nullptr;

static constexpr std::uint32_t TEXTURE_BlockBytes = TEXTURE_BlockSize * TEXTURE_BlockSize * 4;

TTextureSlot *TEXTURE_Slots() { return TEXTURE_SlotArray; }
std::int32_t TEXTURE_SlotCount() { return TEXTURE_Count; }

// Finds the entry by pointer, not by name; a texture packed directly with TEXTURE_AllocRect has no
// entry and gives 0.
std::int32_t TEXTURE_UseCount(const TTexture *texture)
{
    if (!TEXTURE_Table || !texture)
        return 0;
    for (int i = 0; i < TEXTURE_TableSize; i++)
        if (TEXTURE_Table[i].texture == texture)
            return static_cast<std::int32_t>(TEXTURE_Table[i].uses);
    return 0;
}

void TEXTURE_InitSlots(std::int32_t count)
{
    LOG_Begin("Initializing Texture Sloter");
    LOG_Message("Texture slots: %i", count);
    if (count < 0)
        count = 0;
    // The extra byte keeps the request above zero bytes when count is 0.
    TEXTURE_SlotArray = static_cast<TTextureSlot *>(MEM_GetMem(static_cast<std::uint32_t>(count) * sizeof(TTextureSlot) + 1));
    TEXTURE_Table = static_cast<TTextureEntry *>(MEM_GetMem(TEXTURE_TableSize * sizeof(TTextureEntry)));
    // Both arrays or neither: one without the other is released, and the count stays 0 so that no
    // loop touches a missing slot array.
    if (!TEXTURE_SlotArray || !TEXTURE_Table) {
        if (TEXTURE_SlotArray)
            MEM_FreeMem(TEXTURE_SlotArray);
        if (TEXTURE_Table)
            MEM_FreeMem(TEXTURE_Table);
        TEXTURE_SlotArray = nullptr;
        TEXTURE_Table = nullptr;
        TEXTURE_Count = 0;
        return;
    }
    TEXTURE_Count = count;
    for (std::int32_t i = 0; i < count; i++) {
        TEXTURE_SlotArray[i].index = i;
        TEXTURE_SlotArray[i].block = nullptr;
        LIST_Init(&TEXTURE_SlotArray[i].freeRects);
    }
    // A null texture marks an entry as free, so the zeroed table starts out empty.
    std::memset(TEXTURE_Table, 0, TEXTURE_TableSize * sizeof(TTextureEntry));
    LOG_End();
}

// Releases blocks, lists, slots and table together. Texel pointers handed out earlier point into
// the freed blocks, so no texture may be drawn or deleted afterwards.
void TEXTURE_FreeSlots()
{
    LOG_Begin("Freeing Texture Sloter");
    for (std::int32_t i = 0; i < TEXTURE_Count; i++) {
        TTextureSlot &slot = TEXTURE_SlotArray[i];
        if (!slot.block)
            continue;
        LOG_Message("Disposing bloc %i", slot.index);
        MEM_FreeMem(slot.block);
        slot.block = nullptr;
        // An empty list on an allocated block means that its texels were all taken, hence the
        // FULL! line.
        if (slot.freeRects.count) {
            LIST_Clear(&slot.freeRects);
        } else {
            LOG_Message("FULL!");
        }
    }
    for (std::int32_t i = 0; i < TEXTURE_Count; i++)
        LIST_Clear(&TEXTURE_SlotArray[i].freeRects);
    if (TEXTURE_SlotArray)
        MEM_FreeMem(TEXTURE_SlotArray);
    TEXTURE_SlotArray = nullptr;
    TEXTURE_Count = 0;
    if (TEXTURE_Table) {
        for (int i = 0; i < TEXTURE_TableSize; i++)
            if (TEXTURE_Table[i].texture)
                MEM_FreeMem(TEXTURE_Table[i].name);
        MEM_FreeMem(TEXTURE_Table);
        TEXTURE_Table = nullptr;
    }
    LOG_End();
}

static TTextureRect *TEXTURE_Rect(TListNode *node) { return static_cast<TTextureRect *>(LIST_Data(node)); }

// The source advances by width texels per row and the block by 256, so each row is copied on its
// own. A rectangle at x 10, y 3 starts at texel 3 * 256 + 10 = 778. The block must be allocated
// and the texels must fit to the right of and below that start.
void TEXTURE_CopyIn(const TTextureRect *rect, TTextureSlot *slot, std::int32_t width, std::int32_t height,
                    const std::uint32_t *texels)
{
    std::int32_t x = rect ? rect->x : 0, y = rect ? rect->y : 0;
    std::uint32_t *dest = slot->block + y * TEXTURE_BlockSize + x;
    for (std::int32_t row = 0; row < height; row++)
        std::memcpy(dest + row * TEXTURE_BlockSize, texels + row * width, static_cast<std::size_t>(width) * 4);
}

static void TEXTURE_AppendRect(TTextureSlot *slot, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    TTextureRect r{x, y, w, h, slot};
    LIST_Append(&slot->freeRects, &r, sizeof r);
}

// Joins neighbouring free rectangles until no two share a full edge. Each round searches all pairs
// and merges the one with the largest joint area, the first found winning a tie. Two nodes become
// one each time, so the loop ends.
void TEXTURE_MergeFree(TList *list)
{
    while (list->count > 1) {
        TListNode *bestR = nullptr, *bestS = nullptr;
        bool bestHorizontal = false;
        std::int64_t bestArea = -1;
        for (TListNode *rn = list->first; rn; rn = rn->next)
            for (TListNode *sn = list->first; sn; sn = sn->next) {
                if (rn == sn)
                    continue;
                const TTextureRect *r = TEXTURE_Rect(rn), *s = TEXTURE_Rect(sn);
                // Tests only whether s lies directly right of or below r; the opposite cases are
                // met when the loops visit the pair the other way round. Edges must match in full,
                // otherwise the union would not be a rectangle.
                bool horizontal = r->x + r->width == s->x && r->y == s->y && r->height == s->height;
                bool vertical = r->y + r->height == s->y && r->x == s->x && r->width == s->width;
                if (!horizontal && !vertical)
                    continue;
                std::int64_t area = std::int64_t(r->width) * r->height + std::int64_t(s->width) * s->height;
                if (area > bestArea) {
                    bestArea = area;
                    bestR = rn;
                    bestS = sn;
                    bestHorizontal = horizontal;
                }
            }
        if (!bestR)
            return;
        // Copied before the nodes are removed, because the rectangles live inside them. r is the
        // left or upper one, so its corner is also the merged corner.
        TTextureRect r = *TEXTURE_Rect(bestR), s = *TEXTURE_Rect(bestS);
        TTextureRect merged = r;
        if (bestHorizontal)
            merged.width = r.width + s.width;
        else
            merged.height = r.height + s.height;
        LIST_Remove(list, bestR);
        LIST_Remove(list, bestS);
        LIST_Append(list, &merged, sizeof merged);
    }
}

// The record only points into the block and does not own the texels; releasing it and giving back
// its rectangle are separate steps.
static TTexture *TEXTURE_Record(std::uint32_t *block, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    auto *t = static_cast<TTexture *>(MEM_GetMem(sizeof(TTexture)));
    if (!t)
        return nullptr;
    t->zero0 = 0;
    t->width = w;
    t->height = h;
    t->zero1 = 0;
    t->bits = block + y * TEXTURE_BlockSize + x;
    return t;
}

// Tries the open blocks first and opens a new one only when neither pass finds room. The texels
// are copied, so the caller keeps its own buffer.
TTexture *TEXTURE_AllocRect(std::int32_t w, std::int32_t h, const std::uint32_t *texels)
{
    if (w <= 0 || h <= 0 || w > TEXTURE_BlockSize || h > TEXTURE_BlockSize || !texels) {
        LOG_Error("Texture of %i x %i texels cannot be packed", w, h);
        return nullptr;
    }
    // Exact fit first, then first fit, both in slot order and list order.
    for (int pass = 0; pass < 2; pass++)
        for (std::int32_t i = 0; i < TEXTURE_Count; i++) {
            TTextureSlot *slot = &TEXTURE_SlotArray[i];
            if (!slot->block)
                continue;
            for (TListNode *n = slot->freeRects.first; n; n = n->next) {
                // A copy, because the node is removed below while the position is still needed for
                // the record.
                TTextureRect r = *TEXTURE_Rect(n);
                bool fits = pass == 0 ? (r.width == w && r.height == h) : (r.width >= w && r.height >= h);
                if (!fits)
                    continue;
                TEXTURE_CopyIn(&r, slot, w, h, texels);
                // A looser fit leaves up to three pieces: right, below and the corner. Placing 64
                // x 32 in a free 256 x 256 leaves 192 x 32, 64 x 224 and 192 x 224; merging then
                // joins the last two into 256 x 224 at 0, 32, as that beats joining the first and
                // last.
                if (pass == 1) {
                    if (w != r.width && h != 0)
                        TEXTURE_AppendRect(slot, r.x + w, r.y, r.width - w, h);
                    if (w != 0 && h != r.height)
                        TEXTURE_AppendRect(slot, r.x, r.y + h, w, r.height - h);
                    if (w != r.width && h != r.height)
                        TEXTURE_AppendRect(slot, r.x + w, r.y + h, r.width - w, r.height - h);
                }
                LIST_Remove(&slot->freeRects, n);
                if (slot->freeRects.count == 0)
                    LIST_Init(&slot->freeRects);
                else if (pass == 1)
                    TEXTURE_MergeFree(&slot->freeRects);
                return TEXTURE_Record(slot->block, r.x, r.y, w, h);
            }
        }
    // Opens the first slot without a block, puts the texture at its top left corner and splits the
    // rest as above. A 256 x 256 texture leaves no pieces and an empty list.
    for (std::int32_t i = 0; i < TEXTURE_Count; i++) {
        TTextureSlot *slot = &TEXTURE_SlotArray[i];
        if (slot->block)
            continue;
        slot->block = static_cast<std::uint32_t *>(MEM_GetMem(TEXTURE_BlockBytes));
        if (!slot->block)
            return nullptr;
        TEXTURE_CopyIn(nullptr, slot, w, h, texels);
        const std::int32_t B = TEXTURE_BlockSize;
        if (w != B && h != 0)
            TEXTURE_AppendRect(slot, w, 0, B - w, h);
        if (w != 0 && h != B)
            TEXTURE_AppendRect(slot, 0, h, w, B - h);
        if (w != B && h != B)
            TEXTURE_AppendRect(slot, w, h, B - w, B - h);
        if (slot->freeRects.count)
            TEXTURE_MergeFree(&slot->freeRects);
        else
            LIST_Init(&slot->freeRects);
        return TEXTURE_Record(slot->block, 0, 0, w, h);
    }
    LOG_Error("No more texture slots free");
    return nullptr;
}

// w and h must be the size that was packed, since the block keeps no note of taken areas and a
// wrong size would corrupt the free list.
void TEXTURE_FreeRect(std::int32_t w, std::int32_t h, std::uint32_t *bits)
{
    if (!bits) {
        LOG_Error("Deleting a texture with NULL bits pointer");
        return;
    }
    if (w == 0 || h == 0) {
        LOG_Error("Deleting a texture with w==0 || h==0");
        return;
    }
    if (w > TEXTURE_BlockSize || h > TEXTURE_BlockSize) {
        LOG_Error("Deleting a texture with w>256 || h>256");
        return;
    }
    for (std::int32_t i = 0; i < TEXTURE_Count; i++) {
        TTextureSlot *slot = &TEXTURE_SlotArray[i];
        if (!slot->block)
            continue;
        // Finds the owning block by address range, then turns the offset back into a position.
        // 3112 bytes are 778 texels: x is 778 % 256 = 10 and y is 3112 / 1024 = 3, a row being
        // 1024 bytes.
        std::intptr_t bytes = reinterpret_cast<std::intptr_t>(bits) - reinterpret_cast<std::intptr_t>(slot->block);
        std::intptr_t offset = bytes / 4;
        if (bytes < 0 || offset >= TEXTURE_BlockSize * TEXTURE_BlockSize)
            continue;
        TEXTURE_AppendRect(slot, static_cast<std::int32_t>(offset % TEXTURE_BlockSize),
                           static_cast<std::int32_t>(bytes / 1024), w, h);
        if (slot->freeRects.count > 1)
            TEXTURE_MergeFree(&slot->freeRects);
        // Once merging leaves one rectangle covering the whole block, the block is released and
        // the slot can be opened again by TEXTURE_AllocRect.
        if (slot->freeRects.count == 1) {
            const TTextureRect *r = TEXTURE_Rect(slot->freeRects.first);
            if (r->width == TEXTURE_BlockSize && r->height == TEXTURE_BlockSize) {
                MEM_FreeMem(slot->block);
                slot->block = nullptr;
                LIST_Clear(&slot->freeRects);
            }
        }
        return;
    }
    LOG_Error("Texture not found in texture blocs");
}

// A 32-bit image record of the loaded file: converted from 8 or 24 bits, or the loaded one.
static TImage *TEXTURE_To32(TImage *image)
{
    // Takes over the image: the caller must go on with the returned pointer only, as a converted
    // source is freed here whether or not the conversion worked. Other depths give null.
    if (image->bpp == 32)
        return image;
    TImage converted{};
    bool ok = false;
    if (image->bpp == 8)
        ok = IMAGE_8To32(&converted, image);
    else if (image->bpp == 24)
        ok = IMAGE_24To32(&converted, image);
    IMAGE_Free(image);
    if (!ok)
        return nullptr;
    // The new record takes over the converted bits, so they are freed here only if there is no
    // record to hold them.
    auto *record = static_cast<TImage *>(MEM_GetMem(sizeof(TImage)));
    if (!record) {
        MEM_FreeMem(converted.bits);
        return nullptr;
    }
    *record = converted;
    return record;
}

// A name already in the table just gains a use and returns the same pointer, so each successful
// call needs its own TEXTURE_Delete.
TTexture *TEXTURE_Add(const char *name)
{
    if (!name || !TEXTURE_Table) {
        LOG_Error("Adding a texture: %s", name ? name : "(null)");
        return nullptr;
    }
    for (int i = 0; i < TEXTURE_TableSize; i++) {
        TTextureEntry &e = TEXTURE_Table[i];
        if (e.texture && !OS_CompareNoCase(e.name, name)) {
            e.uses++;
            return e.texture;
        }
    }
    int free = -1;
    for (int i = 0; i < TEXTURE_TableSize && free < 0; i++)
        if (!TEXTURE_Table[i].texture)
            free = i;
    if (free < 0) {
        // Checked before loading, so nothing is packed for a texture that cannot be kept.
        LOG_Error("No more Texture slots!");
        return nullptr;
    }
    TImage *image = IMAGE_Load(name, 32, 0);
    if (!image) {
        LOG_Error("Adding a texture: %s", name);
        return nullptr;
    }
    image = TEXTURE_To32(image);
    if (!image) {
        LOG_Error("Adding a texture: %s (not an 8, 24 or 32-bit image)", name);
        return nullptr;
    }
    if (image->width == 0 || image->height == 0 || image->width > 256 || image->height > 256) {
        LOG_Error("Adding a texture: %s (%u x %u is larger than a 256 x 256 block)", name, image->width,
                  image->height);
        IMAGE_Free(image);
        return nullptr;
    }
    TTexture *t = TEXTURE_AllocRect(static_cast<std::int32_t>(image->width), static_cast<std::int32_t>(image->height),
                                    reinterpret_cast<const std::uint32_t *>(image->bits));
    // The texels are in the block by now, so the image can go whether or not packing worked.
    IMAGE_Free(image);
    if (!t)
        return nullptr;
    std::size_t length = std::strlen(name);
    char *copy = static_cast<char *>(MEM_GetMem(static_cast<std::uint32_t>(length + 1)));
    // Undoes the packing in full; the table is written last, so a failure leaves no half-filled
    // entry.
    if (!copy) {
        TEXTURE_FreeRect(t->width, t->height, t->bits);
        MEM_FreeMem(t);
        return nullptr;
    }
    std::memcpy(copy, name, length + 1);
    TEXTURE_Table[free] = TTextureEntry{1, copy, t};
    return t;
}

// A texture that is not in the table is left alone without a message.
void TEXTURE_Delete(TTexture *texture)
{
    if (!texture) {
        LOG_Error("Deleting a NULL texture");
        return;
    }
    if (!TEXTURE_Table)
        return;
    for (int i = 0; i < TEXTURE_TableSize; i++) {
        TTextureEntry &e = TEXTURE_Table[i];
        if (e.texture != texture)
            continue;
        if (e.uses <= 1) {
            // The rectangle goes first because its size and address are read from the record,
            // which is freed last. Clearing the entry makes it free for another file.
            TEXTURE_FreeRect(texture->width, texture->height, texture->bits);
            MEM_FreeMem(e.name);
            e = TTextureEntry{};
            MEM_FreeMem(texture);
        } else {
            e.uses--;
        }
        return;
    }
}
