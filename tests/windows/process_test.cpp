// Child processes on Win32 (platform/win32/process.cpp): every argument of the vector arrives as it
// was, however awkward (blanks, quotes, backslashes before a quote or at the end, shell characters,
// empty), read back by the C runtime and by CommandLineToArgvW alike; the child reads what we write
// on its input and its exit status comes back; a program that is not there is refused with a reason.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The child's report (argv_child.cpp).
std::string TEST_Read(const std::string &path)
{
    std::string text;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

std::string TEST_Windows(const char *path)
{
    char full[MAX_PATH * 4] = "";
    GetFullPathNameA(path, sizeof full, full, nullptr);
    return full;
}

TEST(ProcessArguments, AwkwardNamesArriveWhole)
{
    const std::vector<std::string> arguments = {
        "plain",
        "file name.mp4",
        "",
        "a \"quoted\" name",
        "\"",
        "\\",
        "trailing backslash\\",
        "C:\\folder with space\\",
        "C:\\no\\space\\",
        "two before a quote\\\\\"",
        "\\\\server\\share\\show one.y4m",
        "tab\there",
        "out & del x.mp4",
        "%PATH% ^ | < > ( )",
        "-y",
        "ends in quote\"",
        "\"\"",
        "a\\\\b\\c",
    };
    const std::string child = TEST_Windows(OMBRINE_ARGV_CHILD);
    const std::string report = TEST_Windows(OMBRINE_TEST_OUT "/argv-report.txt");
    DeleteFileA(report.c_str());
    std::vector<const char *> argv = {child.c_str(), report.c_str()};
    for (const std::string &a : arguments)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    TProcess process;
    char error[512] = "";
    ASSERT_TRUE(PROCESS_Start(child.c_str(), argv.data(), &process, error, sizeof error)) << error;
    const std::string input = "frame bytes \"with\" quotes\n";
    EXPECT_TRUE(PROCESS_Write(&process, input.data(), input.size()));
    EXPECT_EQ(PROCESS_Finish(&process), 7);
    std::string want;
    for (const char *reader : {"crt", "w32"})
        for (const std::string &a : arguments)
            want += std::string(reader) + " " + std::to_string(a.size()) + ":" + a + "\n";
    want += "stdin " + std::to_string(input.size()) + ":" + input + "\n";
    EXPECT_EQ(TEST_Read(report), want);
    DeleteFileA(report.c_str());
}

TEST(ProcessArguments, MissingProgramIsRefused)
{
    const std::string missing = TEST_Windows(OMBRINE_TEST_OUT "/no such program.exe");
    const char *argv[] = {missing.c_str(), nullptr};
    TProcess process;
    char error[512] = "";
    EXPECT_FALSE(PROCESS_Start(missing.c_str(), argv, &process, error, sizeof error));
    EXPECT_NE(std::string(error).find("cannot start"), std::string::npos) << error;
    EXPECT_EQ(process.pid, -1);
}

}  // namespace
