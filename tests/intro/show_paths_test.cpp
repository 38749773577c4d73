// The whole show recorded by the built intro from the run folder's data (`-render show.y4m -fps 10
// -keys 20:pgdn,26:esc`), once on the plain reference paths (-nommx), once on the wide paths this
// processor runs and once with the wide paths held to SSE2 (OMBRINE_SIMD=sse2): every frame and the
// music must come out byte for byte the same. Whatever the production's data, the fast paths must
// draw what the plain ones draw; the plain ones are the code the pixels were defined with. The plain
// recording itself is held to the digests below.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 64-bit FNV-1a of a whole file, and its size; size -1 when it cannot be read.
struct TDigest {
    std::int64_t size = -1;
    std::uint64_t hash = 1469598103934665603ull;
    bool operator==(const TDigest &o) const { return size == o.size && hash == o.hash; }
};

TDigest Digest(const fs::path &path)
{
    TDigest d;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return d;
    d.size = 0;
    std::vector<char> block(1 << 20);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize got = in.gcount();
        for (std::streamsize i = 0; i < got; i++) {
            d.hash ^= static_cast<std::uint8_t>(block[static_cast<std::size_t>(i)]);
            d.hash *= 1099511628211ull;
        }
        d.size += got;
    }
    return d;
}

struct TRecording {
    TDigest video, music;
};

// Records the show in `folder` with the extra switches and environment; the files are digested and
// removed (a recording is 200 MB).
TRecording Record(const fs::path &folder, const std::string &name, const std::string &environment,
                  const std::string &switches)
{
    const fs::path video = folder / (name + ".y4m"), music = folder / (name + ".wav");
    const std::string command = "cd '" + folder.string() + "' && timeout -s KILL 300 env OMBRINE_NOBOXES=1 " +
                                environment + " '" OMBRINE_RUN_DIR "/intro' -render '" + video.string() +
                                "' -fps 10 -keys 20:pgdn,26:esc " + switches + " > '" + name + ".txt' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": " << command;
    TRecording r{Digest(video), Digest(music)};
    std::error_code ignored;
    fs::remove(video, ignored);
    fs::remove(music, ignored);
    fs::remove(folder / (name + ".txt"), ignored);
    return r;
}

// The show the production's data and code make today, recorded on the plain paths: any pixel or
// sample that changes shows here. Change these only with a change to the production made on purpose
// (new data, a new look), never to make a speed-up pass.
const TDigest ShowVideo{199529061, 0x9e9fa5bcc1cc0828ull};
const TDigest ShowMusic{7638164, 0xf507c6272bbb3dbcull};

TEST(ShowPaths, PlainAndWidePathsRecordTheSameShow)
{
    const fs::path folder = fs::current_path() / ("show_paths_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const TRecording plain = Record(folder, "plain", "", "-nommx");
    const TRecording wide = Record(folder, "wide", "", "-mmx");
    const TRecording sse2 = Record(folder, "sse2", "OMBRINE_SIMD=sse2", "-mmx");
    // 433 frames of 640 x 480 at 4:2:0 and their headers.
    EXPECT_GT(plain.video.size, 433 * 460800);
    EXPECT_GT(plain.music.size, 1000000);
    EXPECT_TRUE(plain.video == ShowVideo) << "the show's frames changed: " << plain.video.size << " bytes, digest 0x"
                                          << std::hex << plain.video.hash;
    EXPECT_TRUE(plain.music == ShowMusic) << "the show's music changed: " << plain.music.size << " bytes, digest 0x"
                                          << std::hex << plain.music.hash;
    EXPECT_TRUE(wide.video == plain.video) << "the wide paths drew another show";
    EXPECT_TRUE(sse2.video == plain.video) << "the SSE2 paths drew another show";
    EXPECT_TRUE(wide.music == plain.music);
    EXPECT_TRUE(sse2.music == plain.music);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
