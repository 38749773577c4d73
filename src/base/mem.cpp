// Memory blocks over malloc. Layout before the caller's address p (a multiple of 64):
// p - 13: the five tag bytes "TaRvO"; p - 8: the address of the malloc block (pointer sized).
#include "base/mem.h"

#include "platform/os.h"

#include "base/log.h"


#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

static constexpr char MEM_Tag[MEM_TagSize] = {'T', 'a', 'R', 'v', 'O'};

static std::atomic<std::uint32_t> MEM_TotalBytes{0}, MEM_TotalBlocks{0};
static std::atomic<std::uint32_t> MEM_CurrentBytes{0}, MEM_CurrentBlocks{0};
static std::atomic<std::uint32_t> MEM_PeakBytes{0}, MEM_PeakBlocks{0};

// Raises peak to value when value exceeds it (unsigned comparison).
static void MEM_RaisePeak(std::atomic<std::uint32_t> &peak, std::uint32_t value)
{
    std::uint32_t seen = peak.load(std::memory_order_relaxed);
    while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

// A tagged block of `size` bytes, cleared when `clear` is set (by calloc, which leaves memory the
// system hands over already cleared untouched, so its pages are only taken when first written).
static void *MEM_Take(std::uint32_t size, bool clear)
{
    if (size == 0) {
        LOG_Error("GetMem with size=0");
        return nullptr;
    }
    std::size_t request = static_cast<std::size_t>(size) + MEM_Overhead;
    unsigned char *block = static_cast<unsigned char *>(clear ? std::calloc(1, request) : std::malloc(request));
    if (!block) {
        LOG_Error("Getting mem for size %i", static_cast<int>(size));
        return nullptr;
    }
    std::uintptr_t p = reinterpret_cast<std::uintptr_t>(block) + MEM_TagOffset;
    p = (p + 63) & ~static_cast<std::uintptr_t>(63);
    unsigned char *address = reinterpret_cast<unsigned char *>(p);
    std::memcpy(address - MEM_TagOffset, MEM_Tag, MEM_TagSize);
    std::memcpy(address - sizeof(void *), &block, sizeof block);

    std::uint32_t bytes = static_cast<std::uint32_t>(OS_BlockSize(block));
    MEM_TotalBytes.fetch_add(bytes, std::memory_order_relaxed);
    MEM_TotalBlocks.fetch_add(1, std::memory_order_relaxed);
    std::uint32_t nowBytes = MEM_CurrentBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::uint32_t nowBlocks = MEM_CurrentBlocks.fetch_add(1, std::memory_order_relaxed) + 1;
    MEM_RaisePeak(MEM_PeakBytes, nowBytes);
    MEM_RaisePeak(MEM_PeakBlocks, nowBlocks);
    return address;
}

void *MEM_GetMem(std::uint32_t size)
{
    return MEM_Take(size, false);
}

void *MEM_GetClearMem(std::uint32_t size)
{
    return MEM_Take(size, true);
}

// The heap block behind a tagged address, or null when the address carries no tag of ours. The back
// pointer must also lie where MEM_GetMem puts it, so stray bytes that look like a tag are not trusted.
static unsigned char *MEM_TaggedBlock(unsigned char *address)
{
    if (reinterpret_cast<std::uintptr_t>(address) % 64 != 0)
        return nullptr;
    if (std::memcmp(address - MEM_TagOffset, MEM_Tag, MEM_TagSize) != 0)
        return nullptr;
    unsigned char *block;
    std::memcpy(&block, address - sizeof(void *), sizeof block);
    std::uintptr_t distance = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(block);
    if (block >= address || distance < MEM_TagOffset || distance > MEM_TagOffset + 63)
        return nullptr;
    return block;
}

void MEM_FreeMem(void *pointer)
{
    if (!pointer) {
        LOG_Error("Freeing NULL pointer?");
        return;
    }
    unsigned char *address = static_cast<unsigned char *>(pointer);
    unsigned char *block = MEM_TaggedBlock(address);
    if (!block) {
        block = address;
        std::uintptr_t value = reinterpret_cast<std::uintptr_t>(address);
        LOG_Message("Free d'un punter no alineat by Tarvo");
        if (value % 8)
            LOG_Message("Punter no alineat a 8");
        if (value % 16)
            LOG_Message("Punter no alineat a 16");
        if (value % 32)
            LOG_Message("Punter no alineat a 32");
        if (value % 64)
            LOG_Message("Punter no alineat a 64");
    }
    std::uint32_t bytes = static_cast<std::uint32_t>(OS_BlockSize(block));
    MEM_CurrentBytes.fetch_sub(bytes, std::memory_order_relaxed);
    MEM_CurrentBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

void MEM_Report()
{
    TMemCounters c = MEM_Counters();
    LOG_Message("Total Mem Allocated [%4i pointers]= %8i bytes", static_cast<int>(c.totalBlocks),
                static_cast<int>(c.totalBytes));
    LOG_Message("Max Mem Allocated   [%4i pointers]= %8i bytes", static_cast<int>(c.peakBlocks),
                static_cast<int>(c.peakBytes));
    LOG_Message("Mem Not Freed       [%4i pointers]= %8i bytes", static_cast<int>(c.currentBlocks),
                static_cast<int>(c.currentBytes));
}

TMemCounters MEM_Counters()
{
    return {MEM_TotalBytes.load(), MEM_TotalBlocks.load(), MEM_CurrentBytes.load(),
            MEM_CurrentBlocks.load(), MEM_PeakBytes.load(), MEM_PeakBlocks.load()};
}
