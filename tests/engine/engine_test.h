// Helpers of the engine tests: scene files written with the Z3D writer into the test's folder under
// names unique to the running test (CTest runs tests in parallel), and the log captured in a file.
#pragma once
#include "base/log.h"
#include "z3dwriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

// A file name unique to the running test, in the working folder.
inline std::string TestFile(const std::string &suffix)
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." + suffix;
    for (char &c : name)
        if (c == '/')
            c = '_';
    return name;
}

inline std::string WriteScene(const TZ3DWScene &scene, const std::string &suffix = "z3d")
{
    std::string path = TestFile(suffix);
    EXPECT_TRUE(Z3DW_Save(scene, path));
    return path;
}

inline void WriteBytes(const std::vector<std::uint8_t> &bytes, const std::string &path)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A w x h 24-bit BMP file of one grey value (rows padded to 4 bytes).
inline std::vector<std::uint8_t> BmpBytes(int w, int h, std::uint8_t grey = 0x40)
{
    std::vector<std::uint8_t> b;
    const int row = (w * 3 + 3) & ~3, size = 54 + row * h;
    auto u16 = [&](int v) { Z3DW_PutU16(b, static_cast<std::uint16_t>(v)); };
    auto u32 = [&](std::uint32_t v) { Z3DW_PutU32(b, v); };
    b.push_back('B'), b.push_back('M');
    u32(size), u32(0), u32(54), u32(40), u32(w), u32(h), u16(1), u16(24), u32(0), u32(row * h), u32(2835),
        u32(2835), u32(0), u32(0);
    b.resize(size, grey);
    return b;
}

// Sends the log to a file of the running test for the lifetime of the object.
class TLogCapture {
public:
    TLogCapture() : path_(TestFile("log")) { LOG_Init(true, path_.c_str()); }
    ~TLogCapture() { LOG_Close(); }
    std::string Text() const
    {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool Has(const std::string &text) const { return Text().find(text) != std::string::npos; }

private:
    std::string path_;
};
