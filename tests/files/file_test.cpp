// The file layer on disk and in archive mode: argument errors, end-of-file rules, sizes, paths
// and the extension helper.
#include "files/file.h"

#include "helpers.h"

#include <sys/stat.h>

#include <cstring>

// Drives the FILE calls with null arguments, small files on disk and a small archive, and checks
// results, positions and log text. Captured runs a call and returns what it logged, so results
// leave its lambda through captured variables. The same FILE calls serve disk and archive. Which
// one they read depends on whether CONCAT_Open is in force, so the archive test closes its archive
// before it reads a loose file again. The path helper is tested apart, without opening anything.
TEST(FileLayer, ArgumentErrorsGiveTheirLineAndResult)
{
    char buffer[4];
    TFileHandle h = nullptr;
    struct TCase {
        const char *line;
        std::function<bool()> call;  // true when the result is the defined failure value
    };
    // Where a case needs a handle that is not null it passes buffer, which is no open file, so the
    // call must refuse its other argument before it uses the handle.
    const TCase cases[] = {
        {"Opening with Path [] a file?", [&] { return !FILE_Open(&h, nullptr, "rb"); }},
        {"Opening with Mode [] a file?", [&] { return !FILE_Open(&h, "x", nullptr); }},
        {"NULL Handle for file x", [&] { return !FILE_Open(nullptr, "x", "rb"); }},
        {"Closing NULL File", [&] { return !FILE_Close(nullptr); }},
        {"Reading from NULL file, Size: Size: 1 Number: 4", [&] { return !FILE_Read(buffer, 1, 4, nullptr); }},
        {"File Reading to NULL Buffer: Size: 1 Number: 4", [&] { return !FILE_Read(nullptr, 1, 4, buffer); }},
        {"Reading 0 from file", [&] { return !FILE_Read(buffer, 0, 4, buffer); }},
        {"Reading 0 from file", [&] { return !FILE_Read(buffer, -1, 4, buffer); }},
        {"Reading a character from NULL file", [&] { return FILE_ReadChar(nullptr) == -1; }},
        {"Seeking from NULL file", [&] { return !FILE_Seek(nullptr, 0, 0); }},
        {"FILE_Tell NULL File", [&] { return FILE_Tell(nullptr) == 0; }},
        {"FILE_Size NULL File", [&] { return FILE_Size(nullptr) == 0; }},
        {"Opening File no-such-file.bin", [&] { return !FILE_Open(&h, "no-such-file.bin", "rb") && !h; }},
    };
    for (const TCase &c : cases) {
        bool failed = false;
        std::string log = Captured([&] { failed = c.call(); });
        EXPECT_TRUE(failed) << c.line;
        EXPECT_NE(log.find(std::string("ERROR - ") + c.line), std::string::npos) << log;
    }
    // Starts false so that the true below can only come from the call. Unlike the cases above, a
    // null handle here is answered without a log line.
    bool eof = false;
    EXPECT_EQ(Captured([&] { eof = FILE_Eof(nullptr); }), "");
    EXPECT_TRUE(eof);
}

TEST(FileLayer, DiskEndOfFileRules)
{
    WriteBytes("file_abc.bin", Text("abcdef"));
    WriteBytes("file_empty.bin", {});
    TFileHandle h = nullptr;
    ASSERT_TRUE(FILE_Open(&h, "file_abc.bin", "rb"));
    EXPECT_EQ(FILE_Size(h), 6);
    // The last argument picks the origin: 0 counts from the start, and 2, used further down, from
    // the end.
    ASSERT_TRUE(FILE_Seek(h, 2, 0));
    EXPECT_EQ(FILE_Size(h), 6);
    EXPECT_EQ(FILE_Tell(h), 2);  // FILE_Size leaves the position where it was
    char buffer[8] = "xxxxxxx";
    // From offset 2 only "cdef" is left of the 6 bytes, so 4 of the 8 asked for arrive.
    EXPECT_TRUE(FILE_Read(buffer, 1, 8, h));  // short read: true all the same
    EXPECT_EQ(std::memcmp(buffer, "cdef", 4), 0);
    EXPECT_TRUE(FILE_Eof(h));
    // Copies 8 bytes to include the terminator, which the string comparison after the read needs.
    std::memcpy(buffer, "0123456", 8);
    EXPECT_TRUE(FILE_Read(buffer, 1, 4, h));
    EXPECT_STREQ(buffer, "0123456");  // at end: nothing read, buffer unchanged
    EXPECT_EQ(FILE_ReadChar(h), -1);
    // One back from the end is offset 5, the 'f'. The seek must also lift the end-of-file state,
    // or the next read would give -1 again.
    EXPECT_TRUE(FILE_Seek(h, -1, 2));
    EXPECT_EQ(FILE_ReadChar(h), 'f');
    EXPECT_TRUE(FILE_Close(h));

    ASSERT_TRUE(FILE_Open(&h, "file_empty.bin", "rb"));
    EXPECT_FALSE(FILE_Eof(h));  // the end is seen only after a read hits it
    EXPECT_EQ(FILE_ReadChar(h), -1);
    EXPECT_TRUE(FILE_Eof(h));
    FILE_Close(h);
}

TEST(FileLayer, BackslashNamesFindLooseFiles)
{
    // The result is not checked: a directory left by an earlier run makes mkdir fail, and the
    // write below needs only that it exists.
    mkdir("file_sub", 0755);
    WriteBytes("file_sub/inner.txt", Text("in"));
    TFileHandle h = nullptr;
    // To a POSIX system a backslash is an ordinary name character, so the file is found only if
    // the file layer turns it into a slash.
    ASSERT_TRUE(FILE_Open(&h, "file_sub\\inner.txt", "rt"));
    EXPECT_EQ(FILE_ReadChar(h), 'i');
    FILE_Close(h);
}

TEST(FileLayer, ArchiveModeServesOnlyTheArchive)
{
    WriteBytes("file_loose.txt", Text("loose"));
    WriteBytes("file_mode.zdf", Archive({Stored("data\\x.txt", "abc")}));
    ASSERT_TRUE(CONCAT_Open("file_mode.zdf", true));
    TFileHandle h = nullptr;
    std::string log = Captured([&] { EXPECT_FALSE(FILE_Open(&h, "file_loose.txt", "rb")); });
    // Two lines are expected for one failed open: the archive names the missing entry, then the
    // file layer reports the failure.
    EXPECT_NE(log.find("ERROR - CONCAT: Opening file file_loose.txt"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR - Opening File file_loose.txt"), std::string::npos) << log;
    // The entry was stored as data\x.txt, so this open also shows that archive names match
    // whatever their case.
    ASSERT_TRUE(FILE_Open(&h, "DATA\\X.TXT", "rt"));
    EXPECT_EQ(FILE_Size(h), 3);
    // Zeroed, so the 3 bytes read end in a terminator. They are not a whole number of 2-byte
    // items, yet the third byte must arrive too.
    char buffer[8] = {};
    EXPECT_TRUE(FILE_Read(buffer, 2, 4, h));  // 8 asked, 3 there
    EXPECT_STREQ(buffer, "abc");
    EXPECT_TRUE(FILE_Eof(h));
    EXPECT_EQ(FILE_ReadChar(h), -1);
    // Seeking back from the end makes reading possible again: 'b' is at offset 1, and reading it
    // moves the position to 2.
    EXPECT_TRUE(FILE_Seek(h, 1, 0));
    EXPECT_EQ(FILE_ReadChar(h), 'b');
    EXPECT_EQ(FILE_Tell(h), 2);
    EXPECT_TRUE(FILE_Close(h));
    CONCAT_Close();
    // Closed again: loose files are back.
    ASSERT_TRUE(FILE_Open(&h, "file_loose.txt", "rb"));
    FILE_Close(h);
}

TEST(FileLayer, ExtensionOfPaths)
{
    struct TCase {
        const char *path;
        const char *extension;  // null: none
        const char *line;       // error line when none
    };
    // The extension starts after the last dot, so "archive.tar.gz" gives "gz", but a dot before
    // the last slash or backslash does not count, nor does one that opens the name. "file." gives
    // an empty string, not null. The limit lies between the 15 letters accepted and the 16
    // refused.
    const TCase cases[] = {
        {"a.TGA", "TGA", nullptr},
        {"scene\\logo.gif", "gif", nullptr},
        {"a.b", "b", nullptr},
        {"noext", nullptr, "Not . found in MISC_GetFileExtension"},
        {".gif", nullptr, "Not . found in MISC_GetFileExtension"},
        {"x", nullptr, "Not . found in MISC_GetFileExtension"},
        {"", nullptr, "Not . found in MISC_GetFileExtension"},
        {"data.v2\\picture", nullptr, "Not . found in MISC_GetFileExtension"},
        {"photo.jpeg", "jpeg", nullptr},
        {"scan.TIFF", "TIFF", nullptr},
        {"archive.tar.gz", "gz", nullptr},
        {"file.", "", nullptr},
        {"dir.d/picture", nullptr, "Not . found in MISC_GetFileExtension"},
        {"a.b/c", nullptr, "Not . found in MISC_GetFileExtension"},
        {"x.fifteen_letters", "fifteen_letters", nullptr},
        {"x.sixteen_letters_", nullptr, "Extension too long in MISC_GetFileExtension: x.sixteen_letters_"},
        {nullptr, nullptr, "Get file extension from empty Path?"},
    };
    for (const TCase &c : cases) {
        const char *result = nullptr;
        std::string log = Captured([&] { result = MISC_GetFileExtension(c.path); });
        if (c.extension) {
            ASSERT_NE(result, nullptr) << c.path;
            EXPECT_STREQ(result, c.extension);
        } else {
            // The null path is swapped for a literal because streaming a null char pointer is
            // undefined.
            EXPECT_EQ(result, nullptr) << (c.path ? c.path : "(null)");
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        }
    }
}
