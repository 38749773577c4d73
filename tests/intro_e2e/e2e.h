// Running the built intro from outside and reading what it wrote: files, PNG frames, WAV samples.
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::uint32_t Le32(const std::string &data, std::size_t at)
{
    return std::uint32_t(std::uint8_t(data[at])) | std::uint32_t(std::uint8_t(data[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(data[at + 2])) << 16 | std::uint32_t(std::uint8_t(data[at + 3])) << 24;
}

// A fresh folder under the test's build folder, named after the running test; removed unless the
// test failed, so a failure leaves the run's files to look at.
class TRunFolder {
public:
    TRunFolder()
    {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("run_") + info->test_suite_name() + "_" + info->name() + "_" +
                           std::to_string(getpid());
        for (char &c : name)
            if (c == '/')
                c = '_';
        path_ = fs::current_path() / name;
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TRunFolder()
    {
        if (!::testing::Test::HasFailure()) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    const fs::path &Path() const { return path_; }

private:
    fs::path path_;
};

// Runs `program` with `args` in `folder` (boxes off, at most 120 s); stdout and stderr go to
// `output`. Returns the exit status, or -1 when the process did not exit by itself (a signal).
inline int Run(const fs::path &folder, const fs::path &program, const std::string &args, std::string *output)
{
    const fs::path console = folder / "console.txt";
    const std::string command = "cd '" + folder.string() + "' && timeout -s KILL 120 env OMBRINE_NOBOXES=1 '" +
                                program.string() + "' " + args + " > '" + console.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    *output = ReadFile(console);
    fs::remove(console);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An RGB picture as 0x00RRGGBB words, rows top to bottom.
struct TPicture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

inline bool ReadPng(const fs::path &path, TPicture *out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
    out->width = int(image.width);
    out->height = int(image.height);
    out->pixels.assign(std::size_t(image.width) * image.height, 0);
    const bool ok = png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr) != 0;
    for (std::uint32_t &p : out->pixels)
        p &= 0xFFFFFF;
    return ok;
}

inline int Red(std::uint32_t p) { return int(p >> 16 & 0xFF); }
inline int Green(std::uint32_t p) { return int(p >> 8 & 0xFF); }
inline int Blue(std::uint32_t p) { return int(p & 0xFF); }

// True when every channel of a is within `tolerance` of b.
inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

}  // namespace e2e
