// The depth-order buffer: a depth-sorted list of drawing commands for one frame. A recorder writes
// a command (routine address, then its parameters) into the arena and files it under a depth key.
// Two ways keep the order, chosen for the frame at ZORDER_Reset by the fast/plain switch
// (SIMD_Fast: GBL_UseMMX, F11): the plain reference files each command into an unbalanced binary
// tree whose nodes are threaded into a doubly linked list, so drawing is a list walk; the fast way
// only notes the keys and sorts them (radix, stable) the first time the buffer is drawn. Both give
// one order: larger keys first back to front, and among equal keys the later command first; a key
// that compares with nothing (NaN) turns the frame over to the tree, where such keys have their
// place. Bounds are checked: a command that finds no room is run at once instead (said once in the
// log). Demo thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// A drawing routine of a command: called with the address of the parameters after its address.
using TZOrderRoutine = void (*)(void *parameters);

struct ZW3D_ZOrderEntry {
    ZW3D_ZOrderEntry *left, *right;
    ZW3D_ZOrderEntry *next;        // towards smaller keys
    ZW3D_ZOrderEntry *previous;    // towards larger keys
    std::uint8_t *command;
    float key;
};

struct ZW3D_BufferZOrder {
    std::uint8_t *arena;
    std::uint8_t *commandStart;    // where the next command begins (64-byte aligned)
    std::uint8_t *writePointer;    // where the command being recorded continues
    ZW3D_ZOrderEntry *entries;
    ZW3D_ZOrderEntry *nextEntry;
    ZW3D_ZOrderEntry *root;
    ZW3D_ZOrderEntry *head;        // largest key
    ZW3D_ZOrderEntry *tail;        // smallest key
    std::int32_t count;
    // Capacity, for the bounds checks.
    std::uint8_t *arenaEnd;
    ZW3D_ZOrderEntry *entriesEnd;
    bool reportedFull;             // the "full" line was logged
    bool unorderedKeys;            // a key that compares with nothing (NaN) was filed this frame
    // The fast way: entries are filed without tree links and sorted when drawn.
    bool sortAtDraw;               // this frame keeps its order the fast way
    std::int32_t sortedCount;      // entries in `order` (sorted), -1 when not sorted since filing
    std::uint64_t *order;          // sort words: key bits << 32 | entry index, ascending when sorted
    std::uint64_t *scratch;        // the radix sort's second array
};

constexpr std::size_t ZORDER_Align = 64;
// Bytes a command takes before its parameters (the routine address).
constexpr std::size_t ZORDER_RoutineBytes = sizeof(TZOrderRoutine);

// Allocates the arena (rounded up to 64 bytes) and the entry array. False after an error line.
bool ZORDER_Init(ZW3D_BufferZOrder *buffer, std::int32_t entries, std::int32_t arenaBytes);
// Releases the arena and the entries (the engine keeps its buffer until the process ends).
void ZORDER_Free(ZW3D_BufferZOrder *buffer);
// Empties the buffer for a new frame.
void ZORDER_Reset(ZW3D_BufferZOrder *buffer);
// True when a command with `parameterBytes` of parameters fits and an entry is left.
bool ZORDER_HasRoom(const ZW3D_BufferZOrder *buffer, std::size_t parameterBytes);
// Files the command that begins at the command start under `key` and moves the command start to the
// next 64-byte boundary after the write pointer. A key not below the head's or below the tail's is
// attached there at once: the place a descent would reach, so rising or falling keys do not cost
// a walk down a tree that has become a list. Returns the write pointer before that alignment,
// or null (nothing filed) when no entry is left. The caller checked the room with ZORDER_HasRoom.
std::uint8_t *ZORDER_Insert(ZW3D_BufferZOrder *buffer, float key);
// Writes one whole command (routine and a copy of its parameters) and files it under `key`. When the
// buffer is full the routine runs at once on the parameters instead; returns false then.
bool ZORDER_Record(ZW3D_BufferZOrder *buffer, TZOrderRoutine routine, const void *parameters,
                   std::size_t parameterBytes, float key);
// ZORDER_Record for parameters of a fixed size: the common case of the fast way (room left, a key
// that compares) written out inline, the same bytes, entry and command start as ZORDER_Record;
// anything else goes through ZORDER_Record.
template <typename T>
inline bool ZORDER_RecordOf(ZW3D_BufferZOrder *buffer, TZOrderRoutine routine, const T *parameters, float key)
{
    static_assert(std::is_trivially_copyable_v<T>, "commands are copied as bytes");
    constexpr std::size_t bytes = ZORDER_RoutineBytes + sizeof(T);
    std::uint8_t *at = buffer->commandStart;
    if (!buffer->sortAtDraw || !(key == key) || !buffer->arena || buffer->nextEntry >= buffer->entriesEnd ||
        static_cast<std::size_t>(buffer->arenaEnd - at) < bytes)
        return ZORDER_Record(buffer, routine, parameters, sizeof(T), key);
    std::memcpy(at, &routine, ZORDER_RoutineBytes);
    std::memcpy(at + ZORDER_RoutineBytes, parameters, sizeof(T));
    ZW3D_ZOrderEntry *entry = buffer->nextEntry++;
    entry->left = entry->right = entry->next = entry->previous = nullptr;
    entry->command = at;
    entry->key = key;
    buffer->sortedCount = -1;
    const std::uintptr_t offset = static_cast<std::uintptr_t>(at + bytes - buffer->arena);
    std::uint8_t *start = buffer->arena + ((offset + ZORDER_Align - 1) & ~(ZORDER_Align - 1));
    buffer->commandStart = buffer->writePointer = start > buffer->arenaEnd ? buffer->arenaEnd : start;
    ++buffer->count;
    return true;
}

// Runs every command from the largest key to the smallest (painter's order) / the reverse. The fast
// way sorts the keys at the first draw after filing.
void ZORDER_DrawBackToFront(ZW3D_BufferZOrder *buffer);
void ZORDER_DrawFrontToBack(ZW3D_BufferZOrder *buffer);
