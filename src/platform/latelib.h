// A system library opened by its file name the first time a caller asks for it (OS_LoadSystemLibrary),
// with a table of its calls taken by name: the table is kept only when every call is there, else the
// library counts as failed, with a line that names what was missing. Used for libraries that only some
// runs need (the font engine, the sound-file and resampling libraries). Not locked: each caller keeps
// its libraries behind a lock of its own.
#pragma once
#include "platform/os.h"

#include <cstddef>
#include <string>

// One library's state: not tried yet, loaded (the caller's table filled in) or failed (the line kept).
struct TLateLibrary {
    TLateLibrary(const char *label, const char *file) : label(label), file(file) {}

    const char *label;  // "libsndfile" starts each line with "libsndfile cannot be loaded: "; null: nothing
    std::string file;   // the file name given to OS_LoadSystemLibrary
    int state = 0;      // 0 not tried, 1 loaded, -1 failed
    std::string line;   // why it failed
};

// Opens the file of a library not tried yet: the handle to take its calls from, or null when it was
// tried before or cannot be opened (then failed, with the loader's text in its line).
void *LATELIB_Open(TLateLibrary &library);

// The calls of one library being taken into a table; the names not found are collected.
class TLateCalls {
public:
    explicit TLateCalls(void *handle) : handle_(handle) {}

    // Looks `name` up into `slot` (null when it is not there).
    template <typename TCall>
    void Take(const char *name, TCall &slot)
    {
        void *address = OS_GetSymbol(handle_, name);
        slot = reinterpret_cast<TCall>(address);
        if (!address)
            missing_ += std::string(missing_.empty() ? "" : ", ") + name;
    }

    // Marks `library` loaded when every call was found, else failed with the names that were not;
    // true when loaded (the caller then keeps the table it filled).
    bool Settle(TLateLibrary &library) const;

private:
    void *handle_;
    std::string missing_;
};

// True when `library` is loaded; else its line (if it failed) is copied into `why`.
bool LATELIB_Answer(const TLateLibrary &library, char *why, std::size_t whySize);
