// The ZDF archive: the smallest archive, names, chunks, the shared position, and every kind of
// damage refused with its line.
#include "files/concat.h"

#include "base/mem.h"
#include "helpers.h"

#include <cstring>

// Writes `archive` to a file and opens it; false when CONCAT_Open refuses it.
static bool OpenArchive(const char *path, const TBytes &archive, std::string *log = nullptr)
{
    // On success the archive stays open, so the caller must end with CONCAT_Close; the log holds
    // only what opening it wrote.
    WriteBytes(path, archive);
    bool ok = false;
    std::string text = Captured([&] { ok = CONCAT_Open(path, true); });
    if (log)
        *log = text;
    return ok;
}

TEST(ConcatArchive, SmallestArchiveIs43Bytes)
{
    TBytes archive = Archive({Stored("x.txt", "abc")});
    ASSERT_EQ(archive.size(), 43u);
    ASSERT_TRUE(OpenArchive("concat_43.zdf", archive));
    EXPECT_EQ(CONCAT_Enabled, 1);
    void *h = CONCAT_OpenFile("x.txt");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(CONCAT_Size(h), 3);
    char buffer[10] = {};
    EXPECT_EQ(CONCAT_Read(buffer, 10, h), 3u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_TRUE(CONCAT_Eof(h));
    std::string log = Captured([] { CONCAT_Close(); });
    EXPECT_NE(log.find("Freeing CONCAT!"), std::string::npos);
    EXPECT_EQ(CONCAT_Enabled, 0);
}

TEST(ConcatArchive, RefusesWrongMagicAndVersion)
{
    TBytes good = Archive({Stored("x.txt", "abc")});
    // Byte 0 belongs to the magic and byte 16 to the version, where neither 3 nor 5 is taken. The
    // fourth archive below is cut to 10 bytes and so ends before the version. All four get the
    // same message.
    TBytes lower = good, v3 = good, v5 = good;
    lower[0] = 'z';
    v3[16] = 3;
    v5[16] = 5;
    for (const TBytes &bad : {lower, v3, v5, TBytes(good.begin(), good.begin() + 10)}) {
        std::string log;
        EXPECT_FALSE(OpenArchive("concat_bad.zdf", bad, &log));
        EXPECT_NE(log.find("ERROR - Invalid Zelvaron Data File: concat_bad.zdf"), std::string::npos) << log;
        EXPECT_EQ(CONCAT_Enabled, 0);
    }
    std::string log = Captured([] { EXPECT_FALSE(CONCAT_Open("concat_missing.zdf", true)); });
    EXPECT_NE(log.find("ERROR - Could not open file: concat_missing.zdf"), std::string::npos) << log;
}

TEST(ConcatArchive, DisabledLeavesFilesOnDisk)
{
    // No whatever.zdf is written here: with false the call succeeds without an archive, and
    // CONCAT_Enabled staying 0 is what tells this from a real opening.
    EXPECT_TRUE(CONCAT_Open("whatever.zdf", false));
    EXPECT_EQ(CONCAT_Enabled, 0);
}

TEST(ConcatArchive, NamesIgnoreLetterCaseOnly)
{
    ASSERT_TRUE(OpenArchive("concat_names.zdf", Archive({Stored("data\\logo.gif", "L"), Stored("font\\a.gif", "F")})));
    void *h = CONCAT_OpenFile("DATA\\LOGO.GIF");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(CONCAT_ReadChar(h), 'L');
    void *f = CONCAT_OpenFile("Font\\A.gif");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CONCAT_ReadChar(f), 'F');
    // Letter case is folded, but a slash does not stand for the backslash the name was stored
    // with, so this lookup fails.
    std::string log = Captured([] { EXPECT_EQ(CONCAT_OpenFile("data/logo.gif"), nullptr); });
    EXPECT_NE(log.find("ERROR - CONCAT: Opening file data/logo.gif"), std::string::npos);
    CONCAT_Close();
}

TEST(ConcatArchive, TwoChunkEntryAndSharedPosition)
{
    TBytes first = Text("0123456789"), second = Text("abcdefghijklmnopqrst");
    // The entry's 30 bytes come from two chunks: kind 0 is stored as it is and gives positions 0
    // to 9, kind 1 is deflated and gives 10 to 29.
    TBytes data = EntryData(30, {{0, first}, {1, Deflate(second)}});
    ASSERT_TRUE(OpenArchive("concat_two.zdf", Archive({{"two.bin", data}, Stored("x.txt", "abc")})));
    void *h = CONCAT_OpenFile("two.bin");
    ASSERT_NE(h, nullptr);
    char buffer[31] = {};
    EXPECT_EQ(CONCAT_Read(buffer, 5, h), 5u);
    EXPECT_EQ(CONCAT_OpenFile("two.bin"), h);  // the same handle, position back at 0
    EXPECT_EQ(CONCAT_Tell(h), 0);
    EXPECT_EQ(CONCAT_Read(buffer, 30, h), 30u);
    EXPECT_STREQ(buffer, "0123456789abcdefghijklmnopqrst");

    // Origin 2 counts from the end: 30 - 10 = 20, so a read of 100 gets the last 10 bytes.
    CONCAT_Seek(h, -10, 2);
    char tail[100];
    EXPECT_EQ(CONCAT_Read(tail, 100, h), 10u);
    EXPECT_EQ(CONCAT_Tell(h), 30);
    EXPECT_TRUE(CONCAT_Eof(h));
    // 30 - 4 = 26, which is letter 16 of the second chunk counted from 0, q. Reading it moves to
    // 27, origin 1 adds 2 to give 29, the last letter t, and reading that ends at 30.
    CONCAT_Seek(h, -4, 2);
    EXPECT_EQ(CONCAT_Tell(h), 26);
    EXPECT_EQ(CONCAT_ReadChar(h), 'q');
    CONCAT_Seek(h, 2, 1);
    EXPECT_EQ(CONCAT_ReadChar(h), 't');
    CONCAT_Seek(h, 5, 7);  // unknown origin: nothing changes
    EXPECT_EQ(CONCAT_Tell(h), 30);
    // Before the start or past the end: at end, nothing is read from outside the data.
    for (std::int32_t at : {-5, 31, 1000}) {
        // Position 30 is the end itself, so 31 is the first one past it; a negative position
        // counts as the end too rather than as the start.
        CONCAT_Seek(h, at, 0);
        EXPECT_TRUE(CONCAT_Eof(h)) << at;
        EXPECT_EQ(CONCAT_ReadChar(h), -1) << at;
        EXPECT_EQ(CONCAT_Read(tail, 4, h), 0u) << at;
    }
    // two.bin was opened twice above, so this close leaves it open and only moves its position
    // back to 0.
    CONCAT_CloseFile(h);
    EXPECT_EQ(CONCAT_Tell(h), 0);
    // A handle of no entry does nothing.
    char other;
    EXPECT_EQ(CONCAT_Size(&other), 0);
    EXPECT_EQ(CONCAT_ReadChar(&other), -1);
    EXPECT_TRUE(CONCAT_Eof(&other));
    CONCAT_Close();
}

TEST(ConcatArchive, EntryDataIsFreedAtItsLastCloseAndInflatedAgainWhenOpened)
{
    TBytes data = EntryData(30, {{0, Text("0123456789")}, {1, Deflate(Text("abcdefghijklmnopqrst"))}});
    ASSERT_TRUE(OpenArchive("concat_close.zdf", Archive({{"two.bin", data}})));
    // Taken after opening, so the count already includes the directory; closing the archive at the
    // end must therefore land one below it.
    const std::uint32_t blocks = MEM_Counters().currentBlocks;
    for (int round = 0; round < 2; round++) {
        void *h = CONCAT_OpenFile("two.bin");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(CONCAT_OpenFile("two.bin"), h);
        CONCAT_CloseFile(h);  // still open once: the data stays, at position 0
        char buffer[31] = {};
        EXPECT_EQ(CONCAT_Read(buffer, 30, h), 30u) << round;
        EXPECT_STREQ(buffer, "0123456789abcdefghijklmnopqrst");
        // One block more, not two: both chunks are joined in a single buffer, and the second open
        // added none.
        EXPECT_EQ(MEM_Counters().currentBlocks, blocks + 1) << round;
        CONCAT_CloseFile(h);
        EXPECT_EQ(MEM_Counters().currentBlocks, blocks) << round << ": the data outlived its last close";
        EXPECT_EQ(CONCAT_Size(h), 0);  // no longer a handle of the archive
        EXPECT_EQ(CONCAT_Read(buffer, 4, h), 0u);
        CONCAT_CloseFile(h);  // closing it again does nothing
    }
    CONCAT_Close();
    EXPECT_EQ(MEM_Counters().currentBlocks, blocks - 1);  // the directory
}

TEST(ConcatArchive, RefusesDamagedDirectories)
{
    TBytes good = Archive({Stored("a.txt", "abc"), Stored("b.txt", "de")});
    TBytes cut = TBytes(good.begin(), good.begin() + 45);  // inside the second name
    TBytes longName = Archive({Stored(std::string(128, 'n'), "abc")});
    TBytes pastEnd = good;
    pastEnd.resize(good.size() - 1);  // the last entry's data runs past the end
    struct TCase {
        const char *what;
        TBytes archive;
        const char *line;
    };
    const TCase cases[] = {
        {"ends early", cut, "the directory ends early"},
        {"long name", longName, "longer than 127 characters"},
        {"count too large", Archive({Stored("a.txt", "abc")}, 100000), "entries cannot fit"},
        {"data past the end", pastEnd, "runs past the end of the file"},
        {"empty name", Archive({Stored("", "abc")}), "empty name"},
    };
    for (const TCase &c : cases) {
        std::string log;
        EXPECT_FALSE(OpenArchive("concat_damaged.zdf", c.archive, &log)) << c.what;
        EXPECT_NE(log.find("ERROR - Damaged Zelvaron Data File"), std::string::npos) << c.what << log;
        EXPECT_NE(log.find(c.line), std::string::npos) << c.what << log;
        // A refused archive leaves nothing open, so the loop needs no CONCAT_Close.
        EXPECT_EQ(CONCAT_Enabled, 0);
    }
    // 127 characters are fine.
    EXPECT_TRUE(OpenArchive("concat_127.zdf", Archive({Stored(std::string(127, 'n'), "abc")})));
    EXPECT_NE(CONCAT_OpenFile(std::string(127, 'N').c_str()), nullptr);
    CONCAT_Close();
}

TEST(ConcatArchive, RefusesDamagedEntries)
{
    // One byte over the limit, and all of the same value, so it deflates to far less: only
    // inflating the chunk shows that it is too long.
    TBytes big(CONCAT_MaxChunk + 1, 7);
    TBytes garbage = Deflate(Text("twenty bytes of text"));
    garbage[garbage.size() / 2] ^= 0x55;
    // The declared size matches the data, which leaves the chunk limit as the only rule broken.
    TBytes overLimit = EntryData(CONCAT_MaxChunk + 1, {{1, Deflate(big)}});
    struct TCase {
        const char *what;
        TBytes data;
        const char *line;
    };
    // S is set against the bytes the chunks give: 3 for a size of 2 and 8 for 5 are too many, 3
    // for 10 too few. A size near the 32-bit maximum with 3 bytes behind it is refused as well.
    const TCase cases[] = {
        {"stored chunk over the limit", EntryData(CONCAT_MaxChunk + 1, {{0, big}}), "longer than 1,500,000"},
        {"inflates over the limit", overLimit, "inflates to more than 1,500,000"},
        {"inflation fails", EntryData(20, {{1, garbage}}), "does not inflate"},
        {"stored overshoots S", EntryData(2, {{0, Text("abc")}}), "more bytes than its size"},
        {"compressed overshoots S", EntryData(5, {{1, Deflate(Text("abcdefgh"))}}), "more bytes than its size"},
        {"chunks end early", EntryData(10, {{0, Text("abc")}}), "end before its size"},
        {"no size", TBytes{1, 2}, "no decompressed size"},
        {"size beyond its data", EntryData(0xFFFFFFF0u, {{0, Text("abc")}}), "does not fit"},
    };
    for (const TCase &c : cases) {
        // Opening the archive succeeds: damage inside an entry comes to light only when that entry
        // is opened, and must not take its neighbour with it.
        ASSERT_TRUE(OpenArchive("concat_entry.zdf", Archive({{"e.bin", c.data}, Stored("ok.txt", "fine")})))
            << c.what;
        void *h = nullptr;
        std::string log = Captured([&] { h = CONCAT_OpenFile("e.bin"); });
        EXPECT_EQ(h, nullptr) << c.what;
        EXPECT_NE(log.find("ERROR - CONCAT: Damaged entry e.bin"), std::string::npos) << c.what << log;
        EXPECT_NE(log.find(c.line), std::string::npos) << c.what << log;
        EXPECT_NE(CONCAT_OpenFile("ok.txt"), nullptr) << c.what;  // the rest of the archive still works
        CONCAT_Close();
    }
}

TEST(ConcatArchive, EmptyEntryCannotBeOpened)
{
    // A size of 0 with no chunks passes the directory checks, but opening the entry asks for a
    // block of 0 bytes, which the allocator refuses with its own message.
    ASSERT_TRUE(OpenArchive("concat_empty.zdf", Archive({{"empty.bin", EntryData(0, {})}})));
    void *h = nullptr;
    std::string log = Captured([&] { h = CONCAT_OpenFile("empty.bin"); });
    EXPECT_EQ(h, nullptr);
    EXPECT_NE(log.find("ERROR - GetMem with size=0"), std::string::npos) << log;
    CONCAT_Close();
}
