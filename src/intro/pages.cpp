// Text pages, credits and the web-address line.
#include "intro/pages.h"

#include "files/file.h"
#include "intro/font.h"
#include "intro/pixel.h"
#include "base/random.h"
#include "base/log.h"
#include "base/mem.h"
#include "video/view.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static constexpr std::int32_t PAGES_Width = 640;

static TFont *PAGES_SmallFont = nullptr;
static TFont *PAGES_LargeFont = nullptr;
static TPage *PAGES_Store = nullptr;          // PAGES_Records records
// The lines before the wipe, a band of the page's rows at a time (PAGES_Reveal): 640 pixels by
// PAGES_BandRows and a glyph's height, made by the first page that appears (a show nobody reads never
// needs it).
static std::uint32_t *PAGES_Buffer = nullptr;
static std::int32_t PAGES_BufferRows = 0;
static bool PAGES_BufferFailed = false;  // said once; the pages then appear without the wipe
static constexpr std::int32_t PAGES_WipeFirst = 110, PAGES_WipeEnd = 440;  // the rows the wipe reads
static constexpr std::int32_t PAGES_BandRows = 16;                         // even: rows keep their parity
static std::uint32_t *PAGES_Screen = nullptr;
static std::int32_t PAGES_PageCount = 0;
static std::int32_t PAGES_Page = 0;
static char PAGES_Title[PAGES_TitleSize];
static char PAGES_Display[PAGES_Lines][PAGES_ShownColumns + 1];
static std::uint8_t PAGES_Countdown[PAGES_Lines][PAGES_ShownColumns];
static TRandom PAGES_Random = {0x5EED1234u};

const char INTRO_WebAddress[] = "www.zelvaron.example/";
static_assert(sizeof INTRO_WebAddress - 1 == 21, "the web-address line is 21 characters");

// Slot 0 the group, 1-6 its members, 7 empty, 8 the thanks line, 9 the greeted person, 10 empty.
static constexpr char CREDITS_Slots[11][20] = {
    "Zelvaron", "Nirel", "Kasmo", "Vetra", "Oblin", "Sarko", "Mireth", "", "ThX To", "Plinsk", "",
};
static std::int32_t CREDITS_Current = 0;

bool INTRO_InitFonts()
{
    PAGES_SmallFont = FONT_Load("font\\avant2.gif");
    if (!PAGES_SmallFont) {
        // Nothing can be written without the small font: the process ends here, as a failure.
        LOG_Message("Small font missing: ending");
        LOG_Error("The small font font\\avant2.gif is needed for every text: the show cannot run");
        std::exit(1);
    }
    // Without the large font the titles and credits are left out; the small-font lines still show.
    PAGES_LargeFont = FONT_Load("font\\avant.gif");
    PAGES_BufferFailed = false;
    PAGES_Page = 0;
    return PAGES_LargeFont != nullptr;
}

void INTRO_FreeFonts()
{
    FONT_Free(PAGES_SmallFont);
    FONT_Free(PAGES_LargeFont);
    PAGES_SmallFont = PAGES_LargeFont = nullptr;
    if (PAGES_Buffer)
        MEM_FreeMem(PAGES_Buffer);
    PAGES_Buffer = nullptr;
    PAGES_BufferRows = 0;
    PAGES_BufferFailed = false;
    if (PAGES_Store)
        MEM_FreeMem(PAGES_Store);
    PAGES_Store = nullptr;
    PAGES_PageCount = 0;
}

TFont *INTRO_SmallFont()
{
    return PAGES_SmallFont;
}

TFont *INTRO_LargeFont()
{
    return PAGES_LargeFont;
}

void PAGES_SetScreen(std::uint32_t *screenBits)
{
    PAGES_Screen = screenBits;
}

// Empties the store: blanks everywhere, empty titles.
static bool PAGES_ClearStore()
{
    if (!PAGES_Store)
        PAGES_Store = static_cast<TPage *>(MEM_GetMem(sizeof(TPage) * PAGES_Records));
    if (!PAGES_Store)
        return false;
    std::memset(PAGES_Store, ' ', sizeof(TPage) * PAGES_Records);
    for (int r = 0; r < PAGES_Records; r++)
        PAGES_Store[r].title[0] = 0;
    PAGES_PageCount = 0;
    return true;
}

bool PAGES_Load(const char *fileName)
{
    if (!PAGES_ClearStore())
        return false;
    PAGES_Page = 0;
    TFileHandle file = nullptr;
    if (!FILE_Open(&file, fileName, "rt") || !file)
        return false;

    std::int32_t r = 0, l = 0, k = 0;
    bool inTitle = false;
    bool content = true;  // the current record has received a non-blank character
    for (std::int32_t c = FILE_ReadChar(file); c >= 0; c = FILE_ReadChar(file)) {
        if (c == 0) {
            // A text has no zero bytes: this is some other kind of file, and its bytes are no pages.
            FILE_Close(file);
            LOG_Error("Text pages %s: not a text file", fileName);
            PAGES_ClearStore();
            return false;
        }
        if (c == '#') {
            if (content) {
                if (r + 1 >= PAGES_Records)
                    break;  // 39 pages are all the store holds
                r++;
                PAGES_PageCount++;
            }
            content = false;
            inTitle = true;
            k = 0;
            l = 0;
            continue;
        }
        if (c == '\r')
            continue;
        TPage &page = PAGES_Store[r];
        if (c == '\n') {
            if (inTitle) {
                page.title[k < PAGES_TitleSize - 1 ? k : PAGES_TitleSize - 1] = 0;
                inTitle = false;
                l = 0;
                k = 0;
                continue;
            }
            l++;
            k = 0;
            if (l == PAGES_Lines) {
                // The page is full: it continues on a new record under the same title.
                if (r + 1 >= PAGES_Records)
                    break;
                r++;
                PAGES_PageCount++;
                std::memcpy(PAGES_Store[r].title, page.title, PAGES_TitleSize);
                content = false;
                l = 0;
            }
            continue;
        }
        if (inTitle) {
            if (k < PAGES_TitleSize - 1) {
                page.title[k] = static_cast<char>(c);
                page.title[k + 1] = 0;
            }
        } else if (k < PAGES_LineSize) {
            page.lines[l][k] = static_cast<char>(c);
        }
        k++;
        if (c != ' ')
            content = true;
    }
    FILE_Close(file);
    return true;
}

std::int32_t PAGES_Count()
{
    return PAGES_PageCount;
}

std::int32_t PAGES_Current()
{
    return PAGES_Page;
}

const TPage *PAGES_Record(std::int32_t index)
{
    if (!PAGES_Store || index < 0 || index >= PAGES_Records)
        return nullptr;
    return &PAGES_Store[index];
}

const char *PAGES_DisplayLine(std::int32_t line)
{
    return PAGES_Display[line];
}

void PAGES_SeedRandom(std::uint32_t seed)
{
    RANDOM_Init(&PAGES_Random, seed);
}

// Every displayed character starts as a random glyph with its own countdown.
static void PAGES_Restart()
{
    for (int line = 0; line < PAGES_Lines; line++) {
        for (int col = 0; col < PAGES_ShownColumns; col++) {
            PAGES_Display[line][col] = static_cast<char>(RANDOM_Next(&PAGES_Random) % 30 + 100);
            PAGES_Countdown[line][col] = static_cast<std::uint8_t>(RANDOM_Next(&PAGES_Random) % 50 + 10);
        }
        PAGES_Display[line][PAGES_ShownColumns] = 0;
    }
    const TPage *page = PAGES_Record(PAGES_Page);
    if (page)
        std::memcpy(PAGES_Title, page->title, PAGES_TitleSize);
    else
        PAGES_Title[0] = 0;
    PAGES_Title[PAGES_TitleSize - 1] = 0;
}

// Without pages the reading mode shows page 1 of 0: an empty title and blank lines (record 1 of the
// cleared store), never the text before the first "#".
void PAGES_Next()
{
    PAGES_Page = PAGES_Page >= PAGES_PageCount ? 1 : PAGES_Page + 1;
    PAGES_Restart();
}

void PAGES_Prev()
{
    PAGES_Page = PAGES_Page <= 1 ? PAGES_PageCount : PAGES_Page - 1;
    if (PAGES_PageCount == 0)
        PAGES_Page = 1;
    PAGES_Restart();
}

void PAGES_Decode()
{
    const TPage *page = PAGES_Record(PAGES_Page);
    for (int line = 0; line < PAGES_Lines; line++) {
        for (int col = 0; col < PAGES_ShownColumns; col++) {
            if (PAGES_Countdown[line][col] > 0) {
                PAGES_Display[line][col] = static_cast<char>(RANDOM_Next(&PAGES_Random) % 30 + 100);
                PAGES_Countdown[line][col]--;
            } else {
                PAGES_Display[line][col] = page ? page->lines[line][col] : ' ';
            }
        }
    }
}

// The title and the page number, moved by (tx, ty) pixels.
static void PAGES_DrawTitle(std::uint32_t *destination, std::int32_t tx, std::int32_t ty)
{
    std::int32_t length = static_cast<std::int32_t>(std::strlen(PAGES_Title));
    if (PAGES_LargeFont)
        FONT_DrawText((PAGES_Width - length * 32) / 2 + tx, 30 + ty, PAGES_Title, PAGES_LargeFont, destination, 32, 1);
    char number[32];
    std::snprintf(number, sizeof number, "%d/%d", PAGES_Page, PAGES_PageCount);
    FONT_DrawText(550 + tx, 75 + ty, number, PAGES_SmallFont, destination, 12, 1);
}

// Where each line is drawn this frame: 16 rows apart, each shaken by up to a pixel right and down.
static void PAGES_LinePlaces(std::int32_t *x, std::int32_t *y)
{
    for (int line = 0; line < PAGES_Lines; line++) {
        x[line] = 20 + RANDOM_Next(&PAGES_Random) % 2;
        y[line] = 97 + 16 * line + RANDOM_Next(&PAGES_Random) % 2;
    }
}

// Draws the page with the title moved by (tx, ty) and the lines by (lx, ly) pixels.
static void PAGES_DrawShifted(std::uint32_t *titleDestination, std::uint32_t *lineDestination,
                              std::int32_t lineMode, std::int32_t tx, std::int32_t ty, std::int32_t lx,
                              std::int32_t ly)
{
    if (!PAGES_SmallFont)
        return;
    PAGES_DrawTitle(titleDestination, tx, ty);
    std::int32_t x[PAGES_Lines], y[PAGES_Lines];
    PAGES_LinePlaces(x, y);
    for (int line = 0; line < PAGES_Lines; line++)
        FONT_DrawText(x[line] + lx, y[line] + ly, PAGES_Display[line], PAGES_SmallFont, lineDestination, 12, lineMode);
}

void PAGES_Draw(std::uint32_t *titleDestination, std::uint32_t *lineDestination, std::int32_t lineMode)
{
    PAGES_DrawShifted(titleDestination, lineDestination, lineMode, 0, 0, 0, 0);
}

// The wipe of rows first .. end - 1 of the screen, their lines read from `source` (row `first` there).
static void PAGES_WipeRows(std::uint32_t *destination, const std::uint32_t *source, std::int32_t first,
                           std::int32_t end, std::int32_t count)
{
    for (std::int32_t row = first; row < end; row++) {
        std::uint32_t *d = destination + row * PAGES_Width;
        const std::uint32_t *s = source + (row - first) * PAGES_Width;
        // Even rows slide in from the right, odd rows from the left.
        const std::uint32_t *from = (row & 1) ? s + PAGES_Width - count : s;
        std::uint32_t *to = (row & 1) ? d : d + PAGES_Width - count;
        for (std::int32_t i = 0; i < count; i++)
            if (from[i])
                to[i] = PIXEL_BlendSelf(to[i], from[i]);
    }
}

void PAGES_Wipe(std::uint32_t *destination, const std::uint32_t *source, std::int32_t count)
{
    if (count <= 0)
        return;
    if (count > PAGES_Width)
        count = PAGES_Width;
    PAGES_WipeRows(destination, source + PAGES_WipeFirst * PAGES_Width, PAGES_WipeFirst, PAGES_WipeEnd, count);
}

// The page drawn with its lines into a cleared 640 x 480 buffer and that buffer wiped in, without the
// whole buffer: the lines lie 15 to 17 rows apart, top to bottom, so the buffer's rows are made a
// band at a time. The buffer holds a band and the glyph height below it; each band gets the lines
// that start in it, in their order, drawn whole (a line reaching into the next band leaves its lower
// rows below the band), is wiped in, and the rows below it move up to start the next band. Every row
// wiped so ends as it would in the whole buffer.
void PAGES_Reveal(float progress)
{
    if (!PAGES_Screen || !PAGES_SmallFont)
        return;  // without the small font nothing of a page is drawn
    const std::int32_t glyphRows = PAGES_SmallFont->glyphHeight > 0 ? PAGES_SmallFont->glyphHeight : 0;
    if (!PAGES_Buffer && !PAGES_BufferFailed) {
        PAGES_BufferRows = PAGES_BandRows + glyphRows;
        PAGES_Buffer = static_cast<std::uint32_t *>(
            MEM_GetMem(static_cast<std::uint32_t>(PAGES_Width * PAGES_BufferRows) * sizeof *PAGES_Buffer));
        if (!PAGES_Buffer) {
            PAGES_BufferFailed = true;
            LOG_Error("No memory for the text pages' wipe: the pages appear without it");
        }
    }
    if (!PAGES_Buffer || PAGES_BufferRows < PAGES_BandRows + glyphRows)
        return;
    PAGES_DrawTitle(PAGES_Screen, 0, 0);
    std::int32_t x[PAGES_Lines], y[PAGES_Lines];
    PAGES_LinePlaces(x, y);
    std::int32_t count = static_cast<std::int32_t>(progress * 640.0f);
    if (count <= 0)
        return;
    if (count > PAGES_Width)
        count = PAGES_Width;

    // The first band starts on an even row at or above the first line and the wipe.
    std::int32_t base = y[0] < PAGES_WipeFirst ? y[0] : PAGES_WipeFirst;
    base -= base & 1;
    const std::size_t rowBytes = PAGES_Width * sizeof *PAGES_Buffer;
    std::memset(PAGES_Buffer, 0, PAGES_BufferRows * rowBytes);
    int line = 0;
    for (; base < PAGES_WipeEnd; base += PAGES_BandRows) {
        for (; line < PAGES_Lines && y[line] < base + PAGES_BandRows; line++)
            FONT_DrawText(x[line], y[line] - base, PAGES_Display[line], PAGES_SmallFont, PAGES_Buffer, 12, 0);
        const std::int32_t first = base > PAGES_WipeFirst ? base : PAGES_WipeFirst;
        const std::int32_t end = base + PAGES_BandRows < PAGES_WipeEnd ? base + PAGES_BandRows : PAGES_WipeEnd;
        if (end > first)
            PAGES_WipeRows(PAGES_Screen, PAGES_Buffer + (first - base) * PAGES_Width, first, end, count);
        std::memmove(PAGES_Buffer, PAGES_Buffer + PAGES_BandRows * PAGES_Width, glyphRows * rowBytes);
        std::memset(PAGES_Buffer + glyphRows * PAGES_Width, 0, PAGES_BandRows * rowBytes);
    }
}

void PAGES_Show()
{
    if (!PAGES_Screen)
        return;
    PAGES_Decode();
    std::int32_t tx = RANDOM_Next(&PAGES_Random) % 2;
    std::int32_t ty = RANDOM_Next(&PAGES_Random) % 2;
    std::int32_t lx = RANDOM_Next(&PAGES_Random) % 3;
    std::int32_t ly = RANDOM_Next(&PAGES_Random) % 3;
    PAGES_DrawShifted(PAGES_Screen, PAGES_Screen, 1, tx, ty, lx, ly);
}

void CREDITS_Line(float progress)
{
    // Slot 11 does not exist: after the last action nothing more is drawn.
    if (!PAGES_LargeFont || !GBL_Bits || CREDITS_Current < 0 || CREDITS_Current >= 11)
        return;
    std::int32_t y;
    if (progress < 0.4f)
        y = static_cast<std::int32_t>(480.0f - progress * 600.0f);
    else if (progress <= 0.6f)
        y = 240;
    else
        y = static_cast<std::int32_t>(240.0f - (progress - 0.6f) * 600.0f);
    FONT_DrawText(360, y, CREDITS_Slots[CREDITS_Current], PAGES_LargeFont, GBL_Bits, 30, 1);
}

void CREDITS_Next(float)
{
    if (CREDITS_Current < 11)
        CREDITS_Current++;
}

std::int32_t CREDITS_Index()
{
    return CREDITS_Current;
}

void CREDITS_Reset()
{
    CREDITS_Current = 0;
}

void INTRO_DrawWebLine()
{
    if (!PAGES_SmallFont || !GBL_Bits)
        return;
    std::int32_t length = static_cast<std::int32_t>(sizeof INTRO_WebAddress - 1);
    FONT_DrawText((PAGES_Width - length * 12) / 2, 450, INTRO_WebAddress, PAGES_SmallFont, GBL_Bits, 12, 1);
}
