// Key script: parsing into a sorted table, and the presses and releases frame by frame.
#include "app/keys.h"
#include "platform/os.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/window.h"
#include "base/global.h"
#include "app/sys.h"

namespace {
// Turns a comma-separated script into a time-sorted table, then replays it as key-down and key-up
// events sent to SYS_WindowProc. KEYS_Parse fills the table through KEYS_ParseSeconds and
// KEYS_Code, and KEYS_Frame walks it with a cursor that moves only forward, so the times passed in
// should not go backwards. The table, cursor and held list are plain statics without a lock, so
// parsing must be finished before frames start.
struct TKeyName {
    const char *name;
    int vk;
};
}  // namespace

static constexpr TKeyName KEYS_Names[] = {
    {"esc", VK_ESCAPE}, {"space", VK_SPACE}, {"pgup", VK_PRIOR}, {"pgdn", VK_NEXT},
    {"up", VK_UP},      {"down", VK_DOWN},   {"left", VK_LEFT},  {"right", VK_RIGHT},
    {"f8", VK_F8},      {"f9", VK_F9},       {"f11", VK_F11},    {"f12", VK_F12},
};

static TKeyPress KEYS_Table[KEYS_MaxEntries];
static int KEYS_Used = 0;
static int KEYS_Next = 0;                 // first entry not yet pressed
// Cannot overflow: a frame empties it before pressing, and each table entry adds at most one key.
static int KEYS_Held[KEYS_MaxEntries];    // keys down since the previous frame
static int KEYS_HeldCount = 0;

int KEYS_Code(const char *name)
{
    if (!name)
        return 0;
    // The check on the second character keeps "12" from passing as the key 1.
    if (name[0] >= '0' && name[0] <= '9' && name[1] == 0)
        return VK_0 + (name[0] - '0');
    for (const TKeyName &k : KEYS_Names)
        if (!OS_CompareNoCase(k.name, name))
            return k.vk;
    return 0;
}

// Seconds: digits with at most one decimal point, below ten million.
static bool KEYS_ParseSeconds(const char *text, double *ms)
{
    // Checking the characters first keeps out forms strtod would take, such as "-1", "1e3", "inf"
    // or leading spaces. "5." and ".5" pass, while a lone "." has no digit and fails.
    int digits = 0, points = 0;
    for (const char *c = text; *c; c++) {
        if (*c >= '0' && *c <= '9')
            digits++;
        else if (*c == '.')
            points++;
        else
            return false;
    }
    if (digits == 0 || points > 1)
        return false;
    const double seconds = std::strtod(text, nullptr);
    if (!std::isfinite(seconds) || seconds >= 1e7)
        return false;
    *ms = seconds * 1000.0;
    return true;
}

static void KEYS_Clear()
{
    // Rewinds the cursor too, so a new script plays from its first entry. Keys still held are
    // forgotten without a key-up.
    KEYS_Used = KEYS_Next = KEYS_HeldCount = 0;
}

bool KEYS_Parse(const char *script, char *error, std::size_t errorSize)
{
    KEYS_Clear();
    if (!script || !script[0])
        return true;
    const char *at = script;
    int index = 0;
    for (;;) {
        const char *end = std::strchr(at, ',');
        const std::size_t length = end ? std::size_t(end - at) : std::strlen(at);
        char entry[64];
        ++index;
        // An entry holds at most 63 characters, leaving room for the terminator. A trailing comma,
        // as in "20:esc,", makes an empty second entry and refuses the script.
        if (length == 0 || length >= sizeof entry) {
            std::snprintf(error, errorSize, "key script entry %d is %s (entries are SECONDS:KEY, e.g. 20:pgdn)",
                          index, length == 0 ? "empty" : "too long");
            KEYS_Clear();
            return false;
        }
        std::memcpy(entry, at, length);
        entry[length] = 0;
        // Splits at the first colon, so "1:2:esc" looks up the key "2:esc" and is refused.
        char *colon = std::strchr(entry, ':');
        double ms = 0;
        if (!colon) {
            std::snprintf(error, errorSize, "key script entry %d \"%s\" has no ':' (entries are SECONDS:KEY)", index,
                          entry);
            KEYS_Clear();
            return false;
        }
        *colon = 0;
        if (!KEYS_ParseSeconds(entry, &ms)) {
            std::snprintf(error, errorSize, "key script entry %d: \"%s\" is not a time in seconds (e.g. 20 or 2.5)",
                          index, entry);
            KEYS_Clear();
            return false;
        }
        const int vk = KEYS_Code(colon + 1);
        if (!vk) {
            std::snprintf(error, errorSize,
                          "key script entry %d: unknown key \"%s\" (esc, space, pgup, pgdn, up, down, left, right, "
                          "0-9, f8, f9, f11, f12)",
                          index, colon + 1);
            KEYS_Clear();
            return false;
        }
        if (KEYS_Used >= KEYS_MaxEntries) {
            std::snprintf(error, errorSize, "key script has more than %d entries", KEYS_MaxEntries);
            KEYS_Clear();
            return false;
        }
        KEYS_Table[KEYS_Used++] = TKeyPress{ms, vk};
        if (!end)
            break;
        at = end + 1;
    }
    // KEYS_Frame stops at the first entry not yet due, so an unsorted early entry would wait
    // behind a later one.
    std::stable_sort(KEYS_Table, KEYS_Table + KEYS_Used,
                     [](const TKeyPress &a, const TKeyPress &b) { return a.ms < b.ms; });
    return true;
}

int KEYS_Count()
{
    return KEYS_Used;
}

const TKeyPress *KEYS_Entry(int index)
{
    return index >= 0 && index < KEYS_Used ? &KEYS_Table[index] : nullptr;
}

void KEYS_Frame(double ms)
{
    for (int i = 0; i < KEYS_HeldCount; i++)
        SYS_WindowProc(TWindowEvent{WINDOW_KeyUp, KEYS_Held[i]});
    KEYS_HeldCount = 0;
    // The small tolerance lets an entry fire on its own frame despite rounding in the
    // seconds-to-milliseconds product. After a long frame, several entries can go down together.
    for (; KEYS_Next < KEYS_Used && KEYS_Table[KEYS_Next].ms <= ms + 1e-6; KEYS_Next++) {
        const int vk = KEYS_Table[KEYS_Next].vk;
        // The same key twice in one frame is one press.
        if (std::find(KEYS_Held, KEYS_Held + KEYS_HeldCount, vk) != KEYS_Held + KEYS_HeldCount)
            continue;
        SYS_WindowProc(TWindowEvent{WINDOW_KeyDown, vk});
        KEYS_Held[KEYS_HeldCount++] = vk;
    }
}

bool KEYS_Done()
{
    // The held count keeps this false after the last press until one more KEYS_Frame has released
    // it.
    return KEYS_Next >= KEYS_Used && KEYS_HeldCount == 0;
}
