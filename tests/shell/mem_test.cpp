// Memory blocks: alignment, tag and back pointer, counters, untagged releases.
#include "base/mem.h"

#include "base/log.h"
#include "platform/os.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

TEST(Mem, BlocksAreAlignedTaggedAndCounted)
{
    for (std::uint32_t size : {1u, 7u, 63u, 64u, 65u, 4096u, 1000003u}) {
        TMemCounters before = MEM_Counters();
        unsigned char *p = static_cast<unsigned char *>(MEM_GetMem(size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
        EXPECT_EQ(std::memcmp(p - MEM_TagOffset, "TaRvO", 5), 0);
        std::memset(p, 0xAB, size);  // the whole block is usable
        TMemCounters during = MEM_Counters();
        EXPECT_EQ(during.currentBlocks, before.currentBlocks + 1);
        EXPECT_GE(during.currentBytes - before.currentBytes, size + MEM_Overhead);
        EXPECT_GE(during.peakBytes, during.currentBytes);
        MEM_FreeMem(p);
        TMemCounters after = MEM_Counters();
        EXPECT_EQ(after.currentBlocks, before.currentBlocks);
        EXPECT_EQ(after.currentBytes, before.currentBytes);
        EXPECT_EQ(after.totalBlocks, before.totalBlocks + 1);
        EXPECT_EQ(after.totalBytes, during.totalBytes);
    }
}

#ifdef __linux__
// The process's resident memory in KB (VmRSS).
static long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}
#endif

// Cleared blocks: every byte 0 even where an earlier block left other bytes, tagged and counted like
// the others; and (on Linux) a large one takes memory only for the pages written.
TEST(Mem, ClearBlocksAreZeroAndTakeMemoryOnlyWhereWritten)
{
    for (std::uint32_t size : {1u, 65u, 4096u, 1000003u}) {
        SCOPED_TRACE(size);
        unsigned char *old = static_cast<unsigned char *>(MEM_GetMem(size));
        ASSERT_NE(old, nullptr);
        std::memset(old, 0xAB, size);
        MEM_FreeMem(old);
        const TMemCounters before = MEM_Counters();
        unsigned char *p = static_cast<unsigned char *>(MEM_GetClearMem(size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
        EXPECT_EQ(std::memcmp(p - MEM_TagOffset, "TaRvO", 5), 0);
        std::uint32_t nonZero = 0;
        for (std::uint32_t i = 0; i < size; i++)
            nonZero += p[i] != 0;
        EXPECT_EQ(nonZero, 0u);
        EXPECT_EQ(MEM_Counters().currentBlocks, before.currentBlocks + 1);
        MEM_FreeMem(p);
        EXPECT_EQ(MEM_Counters().currentBytes, before.currentBytes);
    }
    EXPECT_EQ(MEM_GetClearMem(0), nullptr);
#ifdef __linux__
    constexpr std::uint32_t size = 64u << 20;
    const long start = ResidentKb();
    unsigned char *p = static_cast<unsigned char *>(MEM_GetClearMem(size));
    ASSERT_NE(p, nullptr);
    EXPECT_LT(ResidentKb() - start, 4 * 1024) << "a cleared block was written";
    for (std::uint32_t i = 0; i < size / 2; i += 4096)
        p[i] = 1;
    EXPECT_GT(ResidentKb() - start, 30 * 1024) << "the pages written are resident";
    MEM_FreeMem(p);
#endif
}

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Freed blocks in the middle of the heap stay resident until the heap is asked to give them back;
// the blocks still in use keep their bytes.
TEST(Mem, FreeMemoryGoesBackToTheSystemWhenAsked)
{
    constexpr std::uint32_t size = 64u << 10, count = 512;  // 32 MB of blocks the heap itself holds
    std::vector<unsigned char *> blocks;
    for (std::uint32_t i = 0; i < count; i++) {
        blocks.push_back(static_cast<unsigned char *>(MEM_GetMem(size)));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), static_cast<int>(i), size);
    }
    unsigned char *kept = blocks.back();  // the last block stays, so the free space is not at the heap's end
    blocks.pop_back();
    for (unsigned char *p : blocks)
        MEM_FreeMem(p);
    const long before = ResidentKb();
    EXPECT_TRUE(OS_ReleaseFreeMemory());
    EXPECT_LT(ResidentKb(), before - 24 * 1024) << "the freed blocks are still resident";
    std::uint32_t changed = 0;
    for (std::uint32_t i = 0; i < size; i++)
        changed += kept[i] != static_cast<unsigned char>(count - 1);
    EXPECT_EQ(changed, 0u);
    MEM_FreeMem(kept);
}

// Once large blocks are kept apart, each one's pages leave with it when it is freed, also after a
// large block was freed before (which otherwise moves glibc's threshold up to its size).
TEST(Mem, LargeBlocksKeptApartGoBackWhenFreed)
{
    ASSERT_TRUE(OS_KeepLargeBlocksApart());
    constexpr std::uint32_t size = 8u << 20;
    for (int round = 0; round < 3; round++) {
        const long start = ResidentKb();
        unsigned char *p = static_cast<unsigned char *>(MEM_GetMem(size));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x5A, size);
        EXPECT_GT(ResidentKb(), start + 7 * 1024) << round;
        MEM_FreeMem(p);
        EXPECT_LT(ResidentKb(), start + 1024) << round << ": a freed large block stayed resident";
    }
}
#endif

TEST(Mem, RefusesZeroSizeAndNullRelease)
{
    TMemCounters before = MEM_Counters();
    EXPECT_EQ(MEM_GetMem(0), nullptr);
    MEM_FreeMem(nullptr);
    TMemCounters after = MEM_Counters();
    EXPECT_EQ(after.totalBlocks, before.totalBlocks);
    EXPECT_EQ(after.currentBlocks, before.currentBlocks);
}

TEST(Mem, UntaggedBlockIsLoggedByMissedAlignmentsAndReleased)
{
    ASSERT_TRUE(LOG_Init(true, "mem_untagged.txt"));
    // A plain heap block that is 16- but not 32-aligned: glibc gives 16-byte alignment; take blocks
    // until one misses 32.
    std::vector<void *> keep;
    void *plain = nullptr;
    for (int i = 0; i < 64 && !plain; i++) {
        void *b = std::malloc(48);
        if (reinterpret_cast<std::uintptr_t>(b) % 32)
            plain = b;
        else
            keep.push_back(b);
    }
    for (void *b : keep)
        std::free(b);
    ASSERT_NE(plain, nullptr);
    TMemCounters before = MEM_Counters();
    MEM_FreeMem(plain);
    EXPECT_EQ(MEM_Counters().currentBlocks, before.currentBlocks - 1);
    LOG_Close();
    std::ifstream in("mem_untagged.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(8));
    std::vector<std::string> expected = {"Starting Log-System", "Free d'un punter no alineat by Tarvo",
                                         "Punter no alineat a 32", "Punter no alineat a 64",
                                         "Finishing Log-System"};
    EXPECT_EQ(lines, expected);
}

TEST(Mem, ReportLinesAlign)
{
    ASSERT_TRUE(LOG_Init(true, "mem_report.txt"));
    MEM_Report();
    LOG_Close();
    std::ifstream in("mem_report.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].substr(8, 21), "Total Mem Allocated [");
    EXPECT_EQ(lines[2].substr(8, 21), "Max Mem Allocated   [");
    EXPECT_EQ(lines[3].substr(8, 21), "Mem Not Freed       [");
    EXPECT_EQ(lines[1].find("pointers]= "), lines[3].find("pointers]= "));
}
