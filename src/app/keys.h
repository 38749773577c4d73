// The key script of the -keys switch: "SECONDS:KEY" entries separated by commas (for example
// "20:pgdn,26:esc"). Each key goes down at the first presented frame whose show time (the clock since
// it started) has reached its time, through the window procedure's key handling, and comes up one
// presented frame later, so the show sees exactly what a person pressing it would cause.
// Keys: esc, space, pgup, pgdn, up, down, left, right, 0-9, f8, f9, f11, f12 (any letter case).
// Parsed on the main thread before the run; KEYS_Frame runs on the thread that presents.
#pragma once
#include <cstddef>

constexpr int KEYS_MaxEntries = 256;

struct TKeyPress {
    double ms;  // show time in milliseconds
    int vk;     // virtual-key code
};

// The virtual-key code of a key name, 0 when the script does not know the name.
int KEYS_Code(const char *name);
// Parses a script into the table (sorted by time, equal times in script order). An empty script is
// no keys. False with the reason in `error` when the script is malformed; the table is then empty.
bool KEYS_Parse(const char *script, char *error, std::size_t errorSize);
int KEYS_Count();
const TKeyPress *KEYS_Entry(int index);
// One presented frame at show time `ms`: the keys pressed at the previous frame come up, then every
// entry that is due goes down.
void KEYS_Frame(double ms);
// True once every entry has gone down and up again.
bool KEYS_Done();
