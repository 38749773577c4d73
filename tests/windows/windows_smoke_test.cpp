// The Windows toolchain under Wine: libopenmpt built for MinGW mixes the same samples as Debian's
// Linux library (references rendered by openmpt_render at build time), zlib for MinGW works, and
// std::thread runs through winpthreads.
#include "modrender.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A difference is recorded with ADD_FAILURE, so the remaining cases still run; an unreadable file
// or a failed rendering ends the whole test.
TEST(WindowsMusic, RendersLikeLinux)
{
    std::vector<unsigned char> module;
    ASSERT_TRUE(MODRENDER_ReadFile(OMBRINE_WIN_MODULE, module)) << OMBRINE_WIN_MODULE;
    for (const TModCase &c : MODRENDER_Cases) {
        SCOPED_TRACE(c.name);
        const std::string reference = std::string(OMBRINE_WIN_REFERENCE_DIR) + "/" + c.name + ".raw";
        std::vector<unsigned char> linux, windows;
        ASSERT_TRUE(MODRENDER_ReadFile(reference, linux)) << reference;
        std::string error;
        ASSERT_TRUE(MODRENDER_Render(module, c, windows, error)) << error;
        // A differing rendering is kept beside the reference for a person to compare.
        const std::string mine = std::string(OMBRINE_WIN_REFERENCE_DIR) + "/" + c.name + ".windows.raw";
        if (windows == linux) {
            // Removes what an earlier differing run may have left, so that a stale copy is not
            // taken for a current difference.
            std::remove(mine.c_str());
            continue;
        }
        if (std::FILE *f = std::fopen(mine.c_str(), "wb")) {
            std::fwrite(windows.data(), 1, windows.size(), f);
            std::fclose(f);
        }
        // Counts single values, not frames: in 16-bit stereo, byte offset 4 is sample 2, the left
        // channel of frame 1.
        const std::size_t sample = c.pcm16 ? 2 : 4;
        std::size_t first = SIZE_MAX, differing = 0;
        // Only the common length is compared. If one side is merely longer, `differing` stays 0
        // and `first` stays SIZE_MAX, and the byte counts in the message show the difference.
        for (std::size_t i = 0; i < std::min(linux.size(), windows.size()); i += sample) {
            if (std::memcmp(&linux[i], &windows[i], sample) != 0) {
                first = std::min(first, i / sample);
                differing++;
            }
        }
        ADD_FAILURE() << "Linux " << linux.size() << " bytes, Windows " << windows.size() << " bytes; "
                      << differing << " samples differ, the first at sample " << first << " (see " << mine << ")";
    }
}

TEST(WindowsMusic, RefusesDamagedModules)
{
    std::vector<unsigned char> module;
    ASSERT_TRUE(MODRENDER_ReadFile(OMBRINE_WIN_MODULE, module));
    const std::string text = "not a module at all, just a line of text";
    const std::vector<std::vector<unsigned char>> damaged = {
        {},
        std::vector<unsigned char>(text.begin(), text.end()),
        std::vector<unsigned char>(module.begin(), module.begin() + 4),  // "IMPM" alone
    };
    for (const auto &data : damaged) {
        // The sizes 0, 40 and 4 tell the three inputs apart in a failure message.
        SCOPED_TRACE(data.size());
        std::string error;
        openmpt_module *mod = MODRENDER_Open(data, 8, error);
        EXPECT_EQ(mod, nullptr);
        // EXPECT_EQ does not stop the test, so a module opened against expectation still has to be
        // released here.
        if (mod)
            openmpt_module_destroy(mod);
    }
}

TEST(WindowsZlib, RoundTripsAndChecksums)
{
    const char check[] = "123456789";
    // The length 9 leaves out the terminating zero. The checksums start from different values: 0
    // for CRC-32, 1 for Adler-32.
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef *>(check), 9), 0xCBF43926u);
    EXPECT_EQ(adler32(1, reinterpret_cast<const Bytef *>(check), 9), 0x091E01DEu);

    std::vector<unsigned char> data(100000);
    std::uint32_t seed = 1;
    for (auto &b : data) {
        // Unsigned arithmetic wraps modulo 2^32, so the data is the same on each run: the first
        // seed is 1015568748, its top byte 0x3C, and the byte stored 12.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<unsigned char>((seed >> 24) & 0x0F);  // compressible, not trivial
    }
    // `packedSize` goes in as the capacity, here zlib's upper bound, and comes back as the
    // compressed length.
    uLongf packedSize = compressBound(data.size());
    std::vector<unsigned char> packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, data.data(), data.size(), 9), Z_OK);
    EXPECT_LT(packedSize, data.size());
    std::vector<unsigned char> back(data.size());
    uLongf backSize = back.size();
    ASSERT_EQ(uncompress(back.data(), &backSize, packed.data(), packedSize), Z_OK);
    EXPECT_EQ(back, data);
    // The call above stored the output length here, so the capacity is set again. With output room
    // left, input that ends early gives Z_DATA_ERROR, not Z_BUF_ERROR.
    backSize = back.size();
    EXPECT_EQ(uncompress(back.data(), &backSize, packed.data(), packedSize / 2), Z_DATA_ERROR);  // cut short
}

// A bounded queue between two threads: mutex, condition variable and join all work.
TEST(WindowsThreads, HandOverThroughConditionVariable)
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> queue;
    bool finished = false;
    long long sum = 0;
    std::thread consumer([&] {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [&] { return !queue.empty() || finished; });
            for (int v : queue)
                sum += v;
            queue.clear();
            changed.notify_all();
            // Tested after the queue is drained under the same lock, so values pushed before
            // `finished` was set are still summed.
            if (finished)
                return;
        }
    });
    for (int i = 1; i <= 10000; i++) {
        std::unique_lock<std::mutex> hold(lock);
        // Holds the producer back at 16 entries until the consumer empties the queue and notifies.
        changed.wait(hold, [&] { return queue.size() < 16; });
        queue.push_back(i);
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        // Set under the lock, so the change cannot fall between the consumer's check of its
        // condition and its going to sleep, which would lose the wake-up.
        finished = true;
    }
    changed.notify_all();
    consumer.join();
    // Read without the lock, because join has ended the only other thread using `sum`; the total
    // is 50005000.
    EXPECT_EQ(sum, 10000LL * 10001 / 2);
    EXPECT_GT(std::thread::hardware_concurrency(), 0u);
}

}  // namespace
