// Glyph table, page loading rules, page selection, the wipe and the credits index.
#include "intro/font.h"
#include "intro/pages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

// Checks character lookup, page files and their selection, the wipe and reveal of a page, and the
// credits counter. The page tests write small text files to the working folder and load them, and
// each load replaces the pages held before. Selecting a page starts it as random glyphs, which
// repeated decode calls turn into its text. The last page test needs the real fonts, so it works
// in the run folder and then returns.
TEST(FontTable, CharactersMapToGlyphsAndAccents)
{
    // An accented letter gives its base letter's glyph plus an accent number: 0xD1 is N, 36 + 13 =
    // 49, with accent 3. Characters without a glyph, such as 0xE7, share 84 with the space.
    constexpr struct {
        unsigned char c;
        int glyph, accent;
    } cases[] = {
        {'0', 0, 0},   {'9', 9, 0},   {'a', 10, 0},   {'z', 35, 0},   {'A', 36, 0},   {'Z', 61, 0},
        {'.', 62, 0},  {':', 71, 0},  {'@', 72, 0},   {'\'', 79, 0},  {'`', 80, 0},   {180, 81, 0},
        {'~', 82, 0},  {' ', 84, 0},  {'#', 84, 0},   {0xD1, 49, 3},  {0xFA, 30, 1},  {0xE0, 10, 2},
        {0xC9, 40, 1}, {0xF2, 24, 2}, {0xE7, 84, 0},  {';', 83, 0},   {0xA1, 85, 0},  {0xBF, 86, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FONT_GlyphIndex(c.c), c.glyph) << int(c.c);
        EXPECT_EQ(FONT_AccentOf(c.c), c.accent) << int(c.c);
    }
}

// Binary mode keeps the line endings exactly as given, and returning the name lets the call sit
// inside PAGES_Load.
static std::string WritePages(const char *name, const std::string &text)
{
    std::FILE *f = std::fopen(name, "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return name;
}

// Pads with spaces to the record width, as stored lines are. The text must not be longer than
// PAGES_LineSize, or the result grows past it.
static std::string Line(const char *text)
{
    std::string s(PAGES_LineSize, ' ');
    s.replace(0, std::string(text).size(), text);
    return s;
}

// Pages count from 1 and lines from 0. The explicit length takes the whole record, trailing spaces
// included.
static std::string LineOf(int page, int line)
{
    return std::string(PAGES_Record(page)->lines[line], PAGES_LineSize);
}

TEST(PagesLoad, TitlesLinesAndContinuations)
{
    std::string body25, body21;
    for (int i = 1; i <= 25; i++)
        body25 += "line " + std::to_string(i) + "\r\n";
    for (int i = 1; i <= 21; i++)
        body21 += "row " + std::to_string(i) + "\n";
    const struct {
        const char *file;
        std::string text;
        int count;
        std::vector<std::string> titles;
    } cases[] = {
        {"two.txt", "#One\na\n#Two\nb\n", 2, {"One", "Two"}},
        {"long.txt", "#Long\n" + body25, 2, {"Long", "Long"}},
        {"full.txt", "#Full\n" + body21 + "#Next\nx\n", 2, {"Full", "Next"}},
        {"preamble.txt", "ignored text\n#P\n", 1, {"P"}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(PAGES_Load(WritePages(c.file, c.text).c_str())) << c.file;
        EXPECT_EQ(PAGES_Count(), c.count) << c.file;
        for (std::size_t i = 0; i < c.titles.size(); i++)
            EXPECT_STREQ(PAGES_Record(static_cast<int>(i) + 1)->title, c.titles[i].c_str()) << c.file;
    }
    // Each load dropped the pages of the one before, so the file written in the loop is loaded
    // again.
    ASSERT_TRUE(PAGES_Load("two.txt"));
    EXPECT_EQ(LineOf(1, 0), Line("a"));
    EXPECT_EQ(LineOf(2, 0), Line("b"));
    ASSERT_TRUE(PAGES_Load("long.txt"));
    EXPECT_EQ(LineOf(1, 20), Line("line 21"));
    EXPECT_EQ(LineOf(2, 0), Line("line 22"));
    EXPECT_EQ(LineOf(2, 3), Line("line 25"));
}

TEST(PagesLoad, LongLinesAndTitlesAreCutAndPagesStopAt39)
{
    std::string text = "#" + std::string(70, 'T') + "\n" + std::string(60, 'x') + "\n";
    ASSERT_TRUE(PAGES_Load(WritePages("cut.txt", text).c_str()));
    EXPECT_EQ(std::string(PAGES_Record(1)->title), std::string(49, 'T'));
    EXPECT_EQ(LineOf(1, 0), std::string(54, 'x'));

    std::string many;
    for (int i = 0; i < 50; i++)
        many += "#P" + std::to_string(i) + "\nx\n";
    ASSERT_TRUE(PAGES_Load(WritePages("many.txt", many).c_str()));
    EXPECT_EQ(PAGES_Count(), 39);
    // Titles were numbered from 0, so page 39 is P38 and the later ones are dropped.
    EXPECT_STREQ(PAGES_Record(39)->title, "P38");

    EXPECT_FALSE(PAGES_Load("no-such-pages.txt"));
    // A failed load also clears the 39 pages loaded before it.
    EXPECT_EQ(PAGES_Count(), 0);
}

TEST(PagesSelect, NextAndPrevWrapAndDecodeToTheText)
{
    ASSERT_TRUE(PAGES_Load(WritePages("three.txt", "#A\nfirst\n#\n#C\nthird\n").c_str()));
    ASSERT_EQ(PAGES_Count(), 2);  // the empty "#" had nothing before "#C": C reuses its record
    PAGES_Prev();
    EXPECT_EQ(PAGES_Current(), 2);
    PAGES_Next();
    EXPECT_EQ(PAGES_Current(), 1);
    PAGES_Prev();
    EXPECT_EQ(PAGES_Current(), 2);
    PAGES_Next();
    EXPECT_EQ(PAGES_Current(), 1);
    for (unsigned char c : std::string(PAGES_DisplayLine(0), PAGES_ShownColumns))
        EXPECT_TRUE(c >= 100 && c <= 129);
    // 61 decode steps are enough for every shown column to settle.
    for (int frame = 0; frame < 61; frame++)
        PAGES_Decode();
    // The display line holds 53 characters, one fewer than the 54 of a record.
    EXPECT_EQ(std::string(PAGES_DisplayLine(0)), Line("first").substr(0, 53));
}

// A file without pages (only text before any "#"): both keys show page 1 of 0, blank, never the
// text before the first "#".
TEST(PagesSelect, NoPagesShowTheBlankFirstPage)
{
    ASSERT_TRUE(PAGES_Load(WritePages("none.txt", "no title here\nat all\n").c_str()));
    ASSERT_EQ(PAGES_Count(), 0);
    for (void (*select)() : {PAGES_Next, PAGES_Prev}) {
        select();
        EXPECT_EQ(PAGES_Current(), 1);
        for (int frame = 0; frame < 61; frame++)
            PAGES_Decode();
        EXPECT_EQ(std::string(PAGES_DisplayLine(0)), std::string(53, ' '));
        EXPECT_STREQ(PAGES_Record(PAGES_Current())->title, "");
    }
}

TEST(PagesWipe, RowsSlideInFromOppositeSides)
{
    std::vector<std::uint32_t> dst(640 * 480, 0), src(640 * 480, 0);
    // Only the outer ten columns on each side are coloured, red left and blue right, so a wipe of
    // 10 shows which side each row took its pixels from. Row 110 is the first one wiped.
    for (int row : {110, 111, 439})
        for (int x = 0; x < 640; x++)
            src[row * 640 + x] = x < 10 ? 0xFF0000u : (x >= 630 ? 0x0000FFu : 0);
    src[109 * 640] = 0xFFFFFF;
    PAGES_Wipe(dst.data(), src.data(), 10);
    EXPECT_EQ(dst[109 * 640], 0u);               // outside the rows
    // The wipe loses one level over black: 0xFF arrives as 0xFE.
    EXPECT_EQ(dst[110 * 640 + 630], 0xFE0000u);  // even row: left source columns at the right edge
    EXPECT_EQ(dst[110 * 640 + 0], 0u);
    EXPECT_EQ(dst[111 * 640 + 0], 0x0000FEu);    // odd row: right source columns at the left edge
    EXPECT_EQ(dst[111 * 640 + 639], 0u);
    EXPECT_EQ(dst[439 * 640 + 9], 0x0000FEu);
    PAGES_Wipe(dst.data(), src.data(), 5000);    // counts beyond the width are the width
}

// The reveal draws the lines a band of rows at a time: each frame of it is what the page drawn into a
// whole cleared buffer and wiped in gives, the same random shaking taken, at every stage of the wipe.
TEST(PagesReveal, BandsGiveWhatTheWholeBufferGives)
{
    char folder[4096];
    ASSERT_NE(getcwd(folder, sizeof folder), nullptr);
    ASSERT_EQ(chdir(OMBRINE_RUN_DIR), 0);
    ASSERT_TRUE(INTRO_InitFonts()) << "the fonts are missing from " OMBRINE_RUN_DIR;
    // Accented letters (drawn blended over their base glyph), full lines and a short page.
    std::string text = "#Pr\xe1" "ctica \xd1" "and\xfa\n";
    // Every third line is longer than the 54 columns of a record, so it is cut and fills the full
    // width.
    for (int i = 0; i < PAGES_Lines; i++)
        text += std::string(i % 3 ? "\xc9l \xe8 \xf1u \xbfqu\xe9? " : "WWWWWWWWWW MMMMMMMMMM @@@@@@@@@@ 0123456789 ###########") +
                std::to_string(i) + "\n";
    text += "#Short\nonly one line\n";
    ASSERT_TRUE(PAGES_Load(WritePages("reveal.txt", text).c_str()));
    std::vector<std::uint32_t> background(640 * 480);
    // The multiplier scatters the colours so that neighbouring pixels differ, and a pixel blended
    // at the wrong place shows up.
    for (std::size_t i = 0; i < background.size(); i++)
        background[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    for (int page = 0; page < 2; page++) {
        PAGES_Next();
        // The undecoded pass has to come first: the page is selected once, and decoding is not
        // undone between passes.
        for (int decode : {0, 70}) {  // random glyphs, then the text itself
            for (int k = 0; k < decode; k++)
                PAGES_Decode();
            // The wipe's column count is the progress times 640, cut to a whole number: 0.002
            // gives 1 column, 0.77 gives 492, and 1.5 gives 960, which is past the width.
            for (float progress : {0.0f, 0.002f, 0.1f, 0.5f, 0.77f, 1.0f, 1.5f}) {
                SCOPED_TRACE(testing::Message() << "page " << page << " decoded " << decode << " progress " << progress);
                std::vector<std::uint32_t> whole = background, lines(640 * 480, 0), banded = background;
                PAGES_SeedRandom(1234u + page);
                PAGES_Draw(whole.data(), lines.data(), 0);
                PAGES_Wipe(whole.data(), lines.data(), static_cast<std::int32_t>(progress * 640.0f));
                // Seeded again with the same value, as the first drawing has already used up
                // random numbers.
                PAGES_SeedRandom(1234u + page);
                PAGES_SetScreen(banded.data());
                PAGES_Reveal(progress);
                std::size_t differ = 0;
                for (std::size_t i = 0; i < whole.size(); i++)
                    differ += whole[i] != banded[i];
                EXPECT_EQ(differ, 0u);
                // Guards against both ways drawing nothing and so agreeing. It holds at progress 0
                // too, where the wipe brings in no columns.
                EXPECT_NE(banded, background);
            }
        }
    }
    // The last screen given was a local vector that no longer exists, so its pointer must not be
    // kept.
    PAGES_SetScreen(nullptr);
    INTRO_FreeFonts();
    // The file was written after the change of folder, so it must be removed before going back.
    std::remove("reveal.txt");
    EXPECT_EQ(chdir(folder), 0);
}

TEST(Credits, IndexStopsAtEleven)
{
    CREDITS_Reset();
    // Twenty steps go well past the end; the index must stay at 11 instead of growing or wrapping.
    for (int i = 0; i < 20; i++)
        CREDITS_Next(0);
    EXPECT_EQ(CREDITS_Index(), 11);
    CREDITS_Line(0.5f);  // nothing to draw and nothing read past the table
    // Puts the shared credits position back for whatever runs next.
    CREDITS_Reset();
}
