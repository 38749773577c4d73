// The depth-order buffer.
#include "engine/zorder.h"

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
    if (!buffer->arena || !buffer->entries) {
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
    std::memset(buffer, 0, sizeof(*buffer));
}

void ZORDER_Reset(ZW3D_BufferZOrder *buffer)
{
    buffer->commandStart = buffer->writePointer = buffer->arena;
    buffer->nextEntry = buffer->entries;
    buffer->root = buffer->head = buffer->tail = nullptr;
    buffer->count = 0;
    buffer->unorderedKeys = false;
}

bool ZORDER_HasRoom(const ZW3D_BufferZOrder *buffer, std::size_t parameterBytes)
{
    return buffer->arena && buffer->nextEntry < buffer->entriesEnd &&
           static_cast<std::size_t>(buffer->arenaEnd - buffer->commandStart) >= ZORDER_RoutineBytes + parameterBytes;
}

std::uint8_t *ZORDER_Insert(ZW3D_BufferZOrder *buffer, float key)
{
    if (buffer->nextEntry >= buffer->entriesEnd)
        return nullptr;
    ZW3D_ZOrderEntry *entry = buffer->nextEntry++;
    entry->left = entry->right = nullptr;
    entry->command = buffer->commandStart;
    entry->key = key;
    if (!(key == key))
        buffer->unorderedKeys = true;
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

void ZORDER_DrawBackToFront(const ZW3D_BufferZOrder *buffer)
{
    for (const ZW3D_ZOrderEntry *e = buffer->head; e; e = e->next)
        RunCommand(e->command);
}

void ZORDER_DrawFrontToBack(const ZW3D_BufferZOrder *buffer)
{
    for (const ZW3D_ZOrderEntry *e = buffer->tail; e; e = e->previous)
        RunCommand(e->command);
}
