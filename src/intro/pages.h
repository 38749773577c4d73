// Text pages of the reading mode (loaded from the chosen language's file, shown with a two-sided
// wipe and characters that decode from random glyphs), the rising credits of the closing timeline
// and the web-address line. Demo thread.
#pragma once
#include <cstdint>

struct TFont;

constexpr int PAGES_Records = 40;     // record 0 holds what precedes the first page
constexpr int PAGES_TitleSize = 50;   // terminated, at most 49 characters
constexpr int PAGES_LineSize = 54;    // blank-padded, not terminated
constexpr int PAGES_Lines = 21;
constexpr int PAGES_ShownColumns = 53;

struct TPage {
    char title[PAGES_TitleSize];
    char lines[PAGES_Lines][PAGES_LineSize];
};

// Loads both fonts (the page buffer is made by the first PAGES_Reveal). A missing small font ends
// the process (exit code 1); false when the large font is missing.
bool INTRO_InitFonts();
void INTRO_FreeFonts();
TFont *INTRO_SmallFont();
TFont *INTRO_LargeFont();

// Reads the page file through the file layer; false when it cannot be opened (no pages then).
bool PAGES_Load(const char *fileName);
std::int32_t PAGES_Count();
std::int32_t PAGES_Current();
const TPage *PAGES_Record(std::int32_t index);
void PAGES_Next();
void PAGES_Prev();
void PAGES_Decode();
// Draws the current page: title and number into `titleDestination`, the lines into
// `lineDestination` in `lineMode`; both 640 x 480.
void PAGES_Draw(std::uint32_t *titleDestination, std::uint32_t *lineDestination, std::int32_t lineMode);
// Two-sided wipe of rows 110-439: `count` columns of `source` slide into `destination`.
void PAGES_Wipe(std::uint32_t *destination, const std::uint32_t *source, std::int32_t count);
void PAGES_Reveal(float progress);
void PAGES_Show();
// The displayed characters of line `line` (53 and a terminator), for tests.
const char *PAGES_DisplayLine(std::int32_t line);
// Reseeds the generator behind the glyph picks and the page shake, so a page can be drawn again alike.
void PAGES_SeedRandom(std::uint32_t seed);

// The screen view the page effects draw into (set at start-up).
void PAGES_SetScreen(std::uint32_t *screenBits);

// Timeline layer and action of the credits.
void CREDITS_Line(float progress);
void CREDITS_Next(float progress);
std::int32_t CREDITS_Index();
void CREDITS_Reset();

void INTRO_DrawWebLine();
extern const char INTRO_WebAddress[];
