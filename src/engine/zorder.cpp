// The depth-order buffer.
#include "engine/zorder.h"

#include "video/simd.h"
#include "base/log.h"
#include "base/mem.h"

#include <cstdlib>
#include <cstring>
#include <new>

bool ZORDER_Init(ZW3D_BufferZOrder *buffer, std::int32_t entries, std::int32_t arenaBytes)
{
    LOG_Begin("Initializing ZW3D_BufferZOrder");
    LOG_Message("Memory: %i Entries: %i", static_cast<int>(arenaBytes), static_cast<int>(entries));
    std::memset(buffer, 0, sizeof(*buffer));
    if (entries <= 0 || arenaBytes <= 0 || arenaBytes > 0x40000000 ||
        entries > 0x40000000 / static_cast<std::int32_t>(sizeof(ZW3D_ZOrderEntry))) {
        LOG_Error("Bad depth-order buffer size: %i entries, %i bytes", static_cast<int>(entries),
                  static_cast<int>(arenaBytes));
        return false;
    }
    // The arena is a whole number of 64-byte commands, so an aligned command start never passes it.
    const std::uint32_t bytes = (static_cast<std::uint32_t>(arenaBytes) + ZORDER_Align - 1) & ~(ZORDER_Align - 1);
    // The engine keeps this buffer until the process ends, so it comes from the plain heap and
    // stays out of the memory report; 64-byte aligned like every block of ours.
    const std::size_t entryBytes = (entries * sizeof(ZW3D_ZOrderEntry) + 63) & ~std::size_t(63);
    buffer->arena = static_cast<std::uint8_t *>(::operator new(bytes, std::align_val_t(64), std::nothrow));
    buffer->entries = static_cast<ZW3D_ZOrderEntry *>(::operator new(entryBytes, std::align_val_t(64), std::nothrow));
    const std::size_t orderBytes = static_cast<std::size_t>(entries) * sizeof(std::uint64_t);
    buffer->order = static_cast<std::uint64_t *>(::operator new(orderBytes, std::align_val_t(64), std::nothrow));
    buffer->scratch = static_cast<std::uint64_t *>(::operator new(orderBytes, std::align_val_t(64), std::nothrow));
    if (!buffer->arena || !buffer->entries || !buffer->order || !buffer->scratch) {
        ZORDER_Free(buffer);
        LOG_Error("Getting mem for the depth-order buffer (%u bytes)", bytes);
        return false;
    }
    buffer->arenaEnd = buffer->arena + bytes;
    buffer->entriesEnd = buffer->entries + entries;
    ZORDER_Reset(buffer);
    LOG_End();
    return true;
}

void ZORDER_Free(ZW3D_BufferZOrder *buffer)
{
    ::operator delete(buffer->arena, std::align_val_t(64));
    ::operator delete(buffer->entries, std::align_val_t(64));
    ::operator delete(buffer->order, std::align_val_t(64));
    ::operator delete(buffer->scratch, std::align_val_t(64));
    std::memset(buffer, 0, sizeof(*buffer));
}

void ZORDER_Reset(ZW3D_BufferZOrder *buffer)
{
    buffer->commandStart = buffer->writePointer = buffer->arena;
    buffer->nextEntry = buffer->entries;
    buffer->root = buffer->head = buffer->tail = nullptr;
    buffer->count = 0;
    buffer->unorderedKeys = false;
    buffer->sortAtDraw = SIMD_Fast();
    buffer->sortedCount = -1;
}

bool ZORDER_HasRoom(const ZW3D_BufferZOrder *buffer, std::size_t parameterBytes)
{
    return buffer->arena && buffer->nextEntry < buffer->entriesEnd &&
           static_cast<std::size_t>(buffer->arenaEnd - buffer->commandStart) >= ZORDER_RoutineBytes + parameterBytes;
}

// Files `entry` into the tree and the list (the plain reference): a key not below the head's or below
// the tail's is attached there at once, which is where a descent from the root would end.
static void ZORDER_Link(ZW3D_BufferZOrder *buffer, ZW3D_ZOrderEntry *entry)
{
    const float key = entry->key;
    entry->left = entry->right = nullptr;
    if (!buffer->root) {
        entry->next = entry->previous = nullptr;
        buffer->root = buffer->head = buffer->tail = entry;
    } else if (!buffer->unorderedKeys && key >= buffer->head->key) {
        // Every node compares below or equal: the descent would go left down to the head, whose
        // left slot is empty.
        ZW3D_ZOrderEntry *node = buffer->head;
        node->left = entry;
        entry->next = node;
        entry->previous = nullptr;
        node->previous = entry;
        buffer->head = entry;
    } else if (!buffer->unorderedKeys && key < buffer->tail->key) {
        // Every node compares above: the descent would go right down to the tail.
        ZW3D_ZOrderEntry *node = buffer->tail;
        node->right = entry;
        entry->previous = node;
        entry->next = nullptr;
        node->next = entry;
        buffer->tail = entry;
    } else {
        ZW3D_ZOrderEntry *node = buffer->root;
        // Larger or equal keys go left (towards the head); smaller and unordered ones right.
        for (;;) {
            if (key >= node->key) {
                if (node->left) {
                    node = node->left;
                    continue;
                }
                node->left = entry;
                entry->next = node;
                entry->previous = node->previous;
                node->previous = entry;
                if (entry->previous)
                    entry->previous->next = entry;
                else
                    buffer->head = entry;
                break;
            }
            if (node->right) {
                node = node->right;
                continue;
            }
            node->right = entry;
            entry->previous = node;
            entry->next = node->next;
            node->next = entry;
            if (entry->next)
                entry->next->previous = entry;
            else
                buffer->tail = entry;
            break;
        }
    }
}

std::uint8_t *ZORDER_Insert(ZW3D_BufferZOrder *buffer, float key)
{
    if (buffer->nextEntry >= buffer->entriesEnd)
        return nullptr;
    ZW3D_ZOrderEntry *entry = buffer->nextEntry++;
    entry->command = buffer->commandStart;
    entry->key = key;
    if (!(key == key)) {
        // Such a key has a place in the tree only: the frame goes over to it, filing the entries so
        // far in their order as the plain way would have.
        if (buffer->sortAtDraw) {
            buffer->sortAtDraw = false;
            for (ZW3D_ZOrderEntry *e = buffer->entries; e < entry; ++e)
                ZORDER_Link(buffer, e);
        }
        buffer->unorderedKeys = true;
    }
    if (buffer->sortAtDraw) {
        entry->left = entry->right = entry->next = entry->previous = nullptr;
        buffer->sortedCount = -1;
    } else {
        ZORDER_Link(buffer, entry);
    }
    std::uint8_t *written = buffer->writePointer;
    const std::uintptr_t offset = static_cast<std::uintptr_t>(written - buffer->arena);
    buffer->commandStart = buffer->arena + ((offset + ZORDER_Align - 1) & ~(ZORDER_Align - 1));
    if (buffer->commandStart > buffer->arenaEnd)
        buffer->commandStart = buffer->arenaEnd;
    buffer->writePointer = buffer->commandStart;
    ++buffer->count;
    return written;
}

bool ZORDER_Record(ZW3D_BufferZOrder *buffer, TZOrderRoutine routine, const void *parameters,
                   std::size_t parameterBytes, float key)
{
    if (!ZORDER_HasRoom(buffer, parameterBytes)) {
        if (!buffer->reportedFull) {
            buffer->reportedFull = true;
            LOG_Message("ZW3D_BufferZOrder full (%i commands): drawing further commands at once",
                        static_cast<int>(buffer->count));
        }
        routine(const_cast<void *>(parameters));
        return false;
    }
    buffer->writePointer = buffer->commandStart;
    std::memcpy(buffer->writePointer, &routine, ZORDER_RoutineBytes);
    buffer->writePointer += ZORDER_RoutineBytes;
    std::memcpy(buffer->writePointer, parameters, parameterBytes);
    buffer->writePointer += parameterBytes;
    ZORDER_Insert(buffer, key);
    return true;
}

static inline void RunCommand(std::uint8_t *command)
{
    TZOrderRoutine routine;
    std::memcpy(&routine, command, ZORDER_RoutineBytes);
    routine(command + ZORDER_RoutineBytes);
}

// The key as an unsigned word that sorts like the float (no NaN here): -0 becomes +0 first, since
// the two compare equal; then negative keys have every bit flipped, positive ones the sign bit.
static inline std::uint32_t ZORDER_SortBits(float key)
{
    key += 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &key, 4);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

// Sorts the filed entries into `order`, ascending by key and, among equal keys, by filing: the
// front-to-back order of the tree. A stable radix sort, a byte a pass, of words that carry the
// entry index in their low half; passes in which every key has the same byte are left out.
static void ZORDER_Sort(ZW3D_BufferZOrder *buffer)
{
    const std::int32_t n = buffer->count;
    if (buffer->sortedCount == n)
        return;
    std::uint64_t *from = buffer->order, *to = buffer->scratch;
    std::uint32_t counts[4][256] = {};
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t bits = ZORDER_SortBits(buffer->entries[i].key);
        from[i] = static_cast<std::uint64_t>(bits) << 32 | static_cast<std::uint32_t>(i);
        ++counts[0][bits & 0xFF];
        ++counts[1][bits >> 8 & 0xFF];
        ++counts[2][bits >> 16 & 0xFF];
        ++counts[3][bits >> 24];
    }
    for (int pass = 0; pass < 4; ++pass) {
        std::uint32_t *count = counts[pass];
        const int shift = 32 + 8 * pass;
        if (n == 0 || count[from[0] >> shift & 0xFF] == static_cast<std::uint32_t>(n))
            continue;   // one bucket holds everything: the pass would change nothing
        std::uint32_t sum = 0;
        for (int b = 0; b < 256; ++b) {
            const std::uint32_t c = count[b];
            count[b] = sum;
            sum += c;
        }
        for (std::int32_t i = 0; i < n; ++i) {
            const std::uint64_t word = from[i];
            to[count[word >> shift & 0xFF]++] = word;
        }
        std::uint64_t *t = from;
        from = to;
        to = t;
    }
    if (from != buffer->order)
        std::memcpy(buffer->order, from, static_cast<std::size_t>(n) * sizeof(std::uint64_t));
    buffer->sortedCount = n;
}

void ZORDER_DrawBackToFront(ZW3D_BufferZOrder *buffer)
{
    if (buffer->sortAtDraw) {
        ZORDER_Sort(buffer);
        for (std::int32_t i = buffer->sortedCount - 1; i >= 0; --i)
            RunCommand(buffer->entries[static_cast<std::uint32_t>(buffer->order[i])].command);
        return;
    }
    for (const ZW3D_ZOrderEntry *e = buffer->head; e; e = e->next)
        RunCommand(e->command);
}

void ZORDER_DrawFrontToBack(ZW3D_BufferZOrder *buffer)
{
    if (buffer->sortAtDraw) {
        ZORDER_Sort(buffer);
        for (std::int32_t i = 0; i < buffer->sortedCount; ++i)
            RunCommand(buffer->entries[static_cast<std::uint32_t>(buffer->order[i])].command);
        return;
    }
    for (const ZW3D_ZOrderEntry *e = buffer->tail; e; e = e->previous)
        RunCommand(e->command);
}
