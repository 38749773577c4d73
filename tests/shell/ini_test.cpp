// The INI module: lookups, integer reading, in-place writes, robustness against broken files, and
// which files it reads and how it replaces them.
#include "base/ini.h"

#include "test_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

struct TIniReadCase {
    const char *text;
    const char *section;
    const char *key;
    bool found;
    const char *value;
};

static const TIniReadCase IniReadCases[] = {
    {"[config]\nMusic=a.it\n", "CONFIG", "music", true, "a.it"},           // case of names ignored
    {"[config]\r\nMusic=a.it\r\nSave=1\r\n", "config", "Music", true, "a.it"},  // CRLF
    {"  [ config ]  \n  Music  =  a b.it  \t\n", "config", "Music", true, "a b.it"},  // trimmed
    {"[config]\nMusic=\"quoted\"\n", "config", "Music", true, "quoted"},
    {"[config]\nMusic=\n", "config", "Music", true, ""},
    {"[config]\nMusic\nSave=1\n", "config", "Music", false, ""},          // key without "="
    {"[config]\nSave=1\n[screen]\nMusic=x\n", "config", "Music", false, ""},  // other section
    {"Music=x\n[config]\n", "config", "Music", false, ""},                 // before any section
    {"[config]\nMusic=first\nMusic=second\n", "config", "Music", true, "first"},
    {"[config]\nMusic=first\n[config]\nMusic=second\n", "config", "Music", true, "first"},
    {"[config]\nSave=1\n[screen]\n[config]\nMusic=later\n", "config", "Music", true, "later"},
    {"[config\nMusic=x\n", "config", "Music", false, ""},                  // broken header
    {"[config]\nMusic=a=b\n", "config", "Music", true, "a=b"},
    {"[config]\nMusic=x", "config", "Music", true, "x"},                   // no final line feed
};

TEST(Ini, FindsValuesAsTheProfileFunctionsDo)
{
    for (const TIniReadCase &c : IniReadCases) {
        std::string value = "unset";
        bool found = INI_FindValue(c.text, c.section, c.key, value);
        EXPECT_EQ(found, c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(Ini, ParsesLeadingDecimalDigits)
{
    struct {
        const char *text;
        std::int32_t value;
    } cases[] = {{"42", 42},       {"  42", 42},     {"\t-7", -7},     {"+5", 5},
                 {"12abc", 12},    {"abc", 0},       {"", 0},          {"-", 0},
                 {"0x10", 0},      {"1 2", 1},       {"2147483647", 2147483647},
                 {"-2147483648", INT32_MIN},         {"4294967297", 1}};
    for (const auto &c : cases)
        EXPECT_EQ(INI_ParseInt(c.text), c.value) << c.text;
}

struct TIniWriteCase {
    const char *before;
    const char *section;
    const char *key;
    const char *value;
    const char *after;
};

static const TIniWriteCase IniWriteCases[] = {
    // updated in place, the key keeps its spelling, the rest stays byte for byte
    {"; note\r\n[Config]\r\n  SAVE = 0 \r\nLogs=1\r\n", "config", "Save", "1",
     "; note\r\n[Config]\r\nSAVE=1\r\nLogs=1\r\n"},
    // a new key after the section's last line, before the empty line and the next section
    {"[config]\r\nSave=1\r\n\r\n[screen]\r\nDebug=1\r\n", "config", "Logs", "0",
     "[config]\r\nSave=1\r\nLogs=0\r\n\r\n[screen]\r\nDebug=1\r\n"},
    // a new section at the end of the file
    {"[config]\r\nSave=1\r\n", "screen", "Debug", "1", "[config]\r\nSave=1\r\n\r\n[screen]\r\nDebug=1\r\n"},
    {"", "config", "Save", "1", "[config]\r\nSave=1\r\n"},
    // LF files stay LF; a missing last line feed is added before new lines
    {"[config]\nSave=1\n", "config", "Logs", "1", "[config]\nSave=1\nLogs=1\n"},
    {"[config]\nSave=1", "config", "Logs", "1", "[config]\nSave=1\nLogs=1\n"},
    {"[a]\nx=1", "b", "y", "2", "[a]\nx=1\n\n[b]\ny=2\n"},
    // a value never adds lines of its own
    {"[config]\r\nMusic=a\r\n", "config", "Music", "b.it\r\n[config]\r\nSave=1",
     "[config]\r\nMusic=b.it\r\n"},
    // the first of repeated keys and sections is the one updated
    {"[c]\nk=1\nk=2\n[c]\nk=3\n", "C", "K", "9", "[c]\nk=9\nk=2\n[c]\nk=3\n"},
    {"[c]\na=1\n[c]\nk=3\n", "c", "k", "9", "[c]\na=1\n[c]\nk=9\n"},
};

TEST(Ini, WritesKeysInPlaceAndAppendsNewOnes)
{
    for (const TIniWriteCase &c : IniWriteCases) {
        std::string text = c.before;
        INI_SetValue(text, c.section, c.key, c.value);
        EXPECT_EQ(text, c.after) << c.before;
    }
}

TEST(Ini, FileFunctionsReadWriteAndDefault)
{
    TestFolder folder;
    const char *file = "./test.ini";
    char out[256];
    EXPECT_EQ(INI_GetInt("config", "Save", 5, file), 5);  // no file
    EXPECT_EQ(INI_GetString("config", "Music", "dflt", out, sizeof out, file), 4);
    EXPECT_STREQ(out, "dflt");

    ASSERT_TRUE(INI_WriteString("config", "Save", "12", file));
    ASSERT_TRUE(INI_WriteString("config", "Empty", "", file));
    ASSERT_TRUE(INI_WriteString("config", "Music", std::string(300, 'm').c_str(), file));
    EXPECT_EQ(INI_GetInt("config", "Save", 5, file), 12);
    EXPECT_EQ(INI_GetInt("config", "Empty", 5, file), 5);  // an empty value gives the default
    EXPECT_EQ(INI_GetString("config", "Empty", "dflt", out, sizeof out, file), 0);
    EXPECT_EQ(INI_GetString("config", "Music", "", out, sizeof out, file), 255);
    EXPECT_EQ(std::string(out), std::string(255, 'm'));
    char small[4];
    EXPECT_EQ(INI_GetString("config", "Music", "", small, sizeof small, file), 3);
    EXPECT_STREQ(small, "mmm");

    EXPECT_FALSE(INI_WriteString("config", "Save", "1", "./no/such/folder/x.ini"));
}

static constexpr char ZeroByteText[] = "[config]\nSave=3\0\x01\x02\nLogs=6\n";

// Broken files: garbage, binary bytes, very long lines, keys without "=" around readable keys.
TEST(Ini, ReadsWhatCanBeReadFromBrokenFiles)
{
    TestFolder folder;
    std::mt19937 random(12345);
    std::string binary;
    for (int i = 0; i < 200000; i++)
        binary += static_cast<char>(random() & 0xFF);
    std::string hugeKey = std::string(100000, 'k');
    struct {
        std::string text;
        std::optional<std::int32_t> save;  // expected value of [config] Save (default 7)
        std::int32_t logs;   // expected value of [config] Logs (default 7)
    } cases[] = {
        {binary, 7, 7},
        {binary + "\n[config]\nSave=1\n", 1, 7},
        {"[config]\n" + std::string(100000, 'x') + "\nSave=2\n" + hugeKey + "=5\nLogs=3\n", 2, 3},
        {"[config]\nSave=" + std::string(100000, '9') + "\nLogs=4\n", std::nullopt, 4},
        {"[config]\nSave\nLogs 1\n=9\nLogs=5\n", 7, 5},
        {std::string(ZeroByteText, sizeof ZeroByteText - 1), 3, 6},
        {"[config]\r\r\nSave=8\r\n[config]\r\nLogs=9\r\n", 8, 9},
        {std::string(100000, '['), 7, 7},
        {std::string(100000, '=') + "\n[config]\nLogs=1\n", 7, 1},
    };
    for (const auto &c : cases) {
        TestFolder::Write("broken.ini", c.text);
        std::int32_t save = INI_GetInt("config", "Save", 7, "./broken.ini");
        if (c.save) {
            EXPECT_EQ(save, *c.save) << c.text.substr(0, 40);
        }
        EXPECT_EQ(INI_GetInt("config", "Logs", 7, "./broken.ini"), c.logs) << c.text.substr(0, 40);
        char out[256];
        int n = INI_GetString("config", "Save", "", out, sizeof out, "./broken.ini");
        EXPECT_LE(n, 255);
        // A write into a broken file keeps the file readable for that key.
        ASSERT_TRUE(INI_WriteString("config", "Added", "42", "./broken.ini"));
        EXPECT_EQ(INI_GetInt("config", "Added", 0, "./broken.ini"), 42) << c.text.substr(0, 40);
    }
}

// Only a regular file of at most INI_MaxFileSize bytes is read: a pipe would block the reader and a
// device never end. Such a file gives the defaults and is never replaced by a write; a regular file
// is replaced whole, leaving no temporary file beside it.
TEST(Ini, ReadsOnlyRegularFilesAndReplacesWhole)
{
    TestFolder folder;
    ASSERT_EQ(mkfifo("pipe.ini", 0600), 0);
    std::filesystem::create_symlink("/dev/zero", "zero.ini");
    TestFolder::Write("huge.ini", "[config]\nSave=1\n" + std::string(INI_MaxFileSize, ';'));
    for (const char *file : {"./pipe.ini", "./zero.ini", "./huge.ini"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(INI_GetInt("config", "Save", 5, file), 5);
        std::string text = "unset";
        EXPECT_FALSE(INI_ReadText(file, text));
        EXPECT_EQ(text, "");
        EXPECT_FALSE(INI_WriteString("config", "Save", "2", file));
    }
    EXPECT_TRUE(std::filesystem::is_fifo("pipe.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink("zero.ini"));
    EXPECT_EQ(std::filesystem::file_size("huge.ini"), INI_MaxFileSize + 16);

    TestFolder::Write("a.ini", "[config]\nSave=1\n");
    ASSERT_TRUE(INI_WriteString("config", "Logs", "1", "./a.ini"));
    EXPECT_EQ(TestFolder::Read("a.ini"), "[config]\nSave=1\nLogs=1\n");
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.ini", "huge.ini", "pipe.ini", "zero.ini"}));
}
