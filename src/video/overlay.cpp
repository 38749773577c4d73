// A fixed array of items and one text pool, cleared after every handed-over frame.
#include "video/overlay.h"

#include <cstring>

// Records the rectangles and texts of one frame in static storage, so recording allocates nothing.
// Rectangles and texts alike go through OVERLAY_Add, which copies the text into the pool, so a
// caller may reuse its buffer at once. OVERLAY_Items hands out the array itself, so OVERLAY_Clear
// has to wait until the reader is done: later additions overwrite the same slots.
static TOverlayItem OVERLAY_List[OVERLAY_MaxItems];
static int OVERLAY_Count = 0;
static char OVERLAY_Pool[32768];
static int OVERLAY_PoolUsed = 0;

static void OVERLAY_Add(int kind, int x0, int y0, int x1, int y1, std::uint32_t colour, const char *text)
{
    if (OVERLAY_Count >= OVERLAY_MaxItems)
        return;
    const char *stored = nullptr;
    if (text) {
        // Consecutive copies of one text (the outlined texts) share one pool entry.
        if (OVERLAY_Count > 0 && OVERLAY_List[OVERLAY_Count - 1].text
            && std::strcmp(OVERLAY_List[OVERLAY_Count - 1].text, text) == 0) {
            stored = OVERLAY_List[OVERLAY_Count - 1].text;
        } else {
            const int length = static_cast<int>(std::strlen(text));
            // The terminator needs a byte too: with 32,760 bytes used, a text of 7 characters
            // still fits and one of 8 is dropped.
            if (OVERLAY_PoolUsed + length + 1 > static_cast<int>(sizeof OVERLAY_Pool))
                return;
            char *slot = OVERLAY_Pool + OVERLAY_PoolUsed;
            std::memcpy(slot, text, static_cast<std::size_t>(length) + 1);
            OVERLAY_PoolUsed += length + 1;
            stored = slot;
        }
    }
    OVERLAY_List[OVERLAY_Count++] = TOverlayItem{kind, x0, y0, x1, y1, colour, stored};
}

void OVERLAY_AddFrame(int x0, int y0, int x1, int y1, std::uint32_t colour)
{
    OVERLAY_Add(OVERLAY_Frame, x0, y0, x1, y1, colour, nullptr);
}

void OVERLAY_AddFill(int x0, int y0, int x1, int y1, std::uint32_t colour)
{
    OVERLAY_Add(OVERLAY_Fill, x0, y0, x1, y1, colour, nullptr);
}

void OVERLAY_AddText(int x, int y, std::uint32_t colour, const char *text)
{
    // A null text becomes an empty one, since OVERLAY_Add takes null to mean an item without text.
    OVERLAY_Add(OVERLAY_Text, x, y, x, y, colour, text ? text : "");
}

const TOverlayItem *OVERLAY_Items(int *count)
{
    *count = OVERLAY_Count;
    return OVERLAY_List;
}

void OVERLAY_Clear()
{
    OVERLAY_Count = 0;
    OVERLAY_PoolUsed = 0;
}
