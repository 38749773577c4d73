// The memory manager: every block of the system's own code, 64-byte aligned, tagged "TaRvO" with a
// back pointer to its heap block, and counted for the report at exit. Any thread (counters atomic).
#pragma once
#include <cstdint>

// A block of `size` bytes (not initialised), aligned to 64; null (after an error line) on failure.
void *MEM_GetMem(std::uint32_t size);
// The same, every byte 0. Memory the system hands over already cleared is not written again, so a
// large block takes memory only where it is used (a frame buffer a presenter may never need).
void *MEM_GetClearMem(std::uint32_t size);
// Releases a block of MEM_GetMem, or a plain heap block (logged as untagged).
void MEM_FreeMem(void *address);
// Writes the three counter lines to the log.
void MEM_Report();

// The counters, for tests: bytes are what the heap reports for each underlying block.
struct TMemCounters {
    std::uint32_t totalBytes, totalBlocks;
    std::uint32_t currentBytes, currentBlocks;
    std::uint32_t peakBytes, peakBlocks;
};
TMemCounters MEM_Counters();

// Block layout in front of the returned address p.
constexpr int MEM_TagSize = 5;
constexpr int MEM_TagOffset = MEM_TagSize + static_cast<int>(sizeof(void *));  // tag at p - 13
constexpr int MEM_Overhead = MEM_TagOffset + 63 + 1;  // tag, back pointer, alignment, one spare byte
