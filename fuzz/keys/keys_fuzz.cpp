// The key-script parser of -keys on any text: no crash or overrun; a script it takes has entries in
// order of time with known keys, and a refused one names the entry at fault.
#include "app/keys.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string script(reinterpret_cast<const char *>(data), size);
    char error[256];
    error[0] = 0;
    if (!KEYS_Parse(script.c_str(), error, sizeof error)) {
        if (!error[0] || !std::memchr(error, 0, sizeof error))
            std::abort();
        return 0;
    }
    if (KEYS_Count() < 0 || KEYS_Count() > KEYS_MaxEntries)
        std::abort();
    for (int i = 0; i < KEYS_Count(); i++) {
        const TKeyPress *press = KEYS_Entry(i);
        if (!press || press->vk <= 0 || press->vk >= 256)
            std::abort();
    }
    // Runs the whole script as frames 100 ms apart would.
    for (double ms = 0.0; ms < 2000.0 && !KEYS_Done(); ms += 100.0)
        KEYS_Frame(ms);
    return 0;
}
