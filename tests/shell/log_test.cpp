// The log's line formats, numbering, indentation and cutting, read back from the log file.
#include "base/log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Splits the file at line feeds and drops them, so a line's length here is one less than what was
// written. A file that cannot be opened gives an empty vector, which is why the tests check the
// number of lines before indexing.
static std::vector<std::string> ReadLines(const char *path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Log, NumbersIndentsAndClosesSections)
{
    ASSERT_TRUE(LOG_Init(true, "log_sections.txt"));
    LOG_Begin("One");
    LOG_Begin("Two");
    LOG_Begin("Three");
    LOG_Message("deep %d", 3);
    LOG_End();
    LOG_End();
    LOG_End();
    LOG_End();  // at depth 0 it stays 0
    EXPECT_EQ(LOG_Depth(), 0);
    LOG_Message("flat");
    LOG_Close();
    std::vector<std::string> lines = ReadLines("log_sections.txt");
    // Section headings take no number and closing a section writes nothing. Each open section
    // indents by two spaces: the message at depth 3 starts after six, the one after the surplus
    // LOG_End at column 0.
    std::vector<std::string> expected = {
        "(  1) - Starting Log-System", "[- One -]", "  [- Two -]", "    [- Three -]",
        "      (  2) - deep 3",        "(  3) - flat", "(  4) - Finishing Log-System"};
    EXPECT_EQ(lines, expected);
}

TEST(Log, ErrorGivesBackOneLevelOnce)
{
    ASSERT_TRUE(LOG_Init(true, "log_errors.txt"));
    LOG_Begin("a");
    LOG_Begin("b");
    // The first error takes the depth from 2 to 1; the second, with no LOG_Begin between them,
    // leaves it at 1.
    LOG_Error("first %s", "failure");
    EXPECT_EQ(LOG_Depth(), 1);
    LOG_Error("second");
    EXPECT_EQ(LOG_Depth(), 1);
    LOG_Close();
    std::vector<std::string> lines = ReadLines("log_errors.txt");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[3], "ERROR - first failure ");
    EXPECT_EQ(lines[4], "ERROR - second ");
}

TEST(Log, ErrorCodeNamesTheResultAndSkipsSuccess)
{
    ASSERT_TRUE(LOG_Init(true, "log_codes.txt"));
    // LOG_ErrorCode reads its code from this global. Zero returns false and writes no line, so
    // only two error lines stand between the opening and closing ones.
    GBL_LastResult = 0;
    EXPECT_FALSE(LOG_ErrorCode("nothing"));
    GBL_LastResult = static_cast<std::int32_t>(0x887601C2u);
    EXPECT_TRUE(LOG_ErrorCode("lost"));
    GBL_LastResult = 1;
    EXPECT_TRUE(LOG_ErrorCode("odd"));
    // The global outlives the test, so it is put back to success.
    GBL_LastResult = 0;
    LOG_Close();
    std::vector<std::string> lines = ReadLines("log_codes.txt");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "ERROR - DDERR_SURFACELOST | lost");
    EXPECT_EQ(lines[2], "ERROR - Undefined | odd");
}

TEST(Log, PercentInArgumentsIsWrittenVerbatimAndLongLinesAreCut)
{
    ASSERT_TRUE(LOG_Init(true, "log_cut.txt"));
    // The percent signs sit in the argument, not in the format; formatting the finished line a
    // second time would try to expand them.
    LOG_Message("file %s", "100%sure%d.gif");
    LOG_Message("%s", std::string(300, 'x').c_str());
    LOG_Message("after");
    LOG_Close();
    std::ifstream in("log_cut.txt");
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> lines = ReadLines("log_cut.txt");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "(  2) - file 100%sure%d.gif");
    EXPECT_EQ(lines[2].size() + 1, 255u);  // 254 characters and the line feed
    EXPECT_EQ(lines[3], "(  4) - after");
}

TEST(Log, DisabledWritesNoFileButCountsTheSame)
{
    // A file left by an earlier run would make the last check fail.
    std::remove("log_off.txt");
    ASSERT_TRUE(LOG_Init(false, "log_off.txt"));
    LOG_Message("x");
    // The opening line and "x" make 2, although neither reaches a file.
    EXPECT_EQ(LOG_LineCount(), 2);
    LOG_Close();
    EXPECT_FALSE(std::ifstream("log_off.txt").good());
}

TEST(Log, InitFailsOnUnwritableFile)
{
    EXPECT_FALSE(LOG_Init(true, "no-such-folder/log.txt"));
    EXPECT_FALSE(LOG_FileOutput());
}
