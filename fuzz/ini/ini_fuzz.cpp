// The INI reader and writer on any text: no crash or overrun, and a key written reads back as written.
#include "base/ini.h"

#include <cstdint>
#include <cstdlib>
#include <string>

static void FUZZ_Check(const std::string &text, const char *section, const char *key, const char *value)
{
    std::string changed = text;
    INI_SetValue(changed, section, key, value);
    std::string read;
    if (!INI_FindValue(changed, section, key, read) || read != value)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    std::string value;
    for (const char *key : {"Save", "Music", "DefaultScreenCount", ""}) {
        if (INI_FindValue(text, "config", key, value))
            INI_ParseInt(value.c_str());
    }
    INI_ParseInt(text.c_str());
    FUZZ_Check(text, "config", "Save", "1");
    FUZZ_Check(text, "screen", "DefaultWidth", "640");
    FUZZ_Check(text, "New Section", "Key", "some value");
    return 0;
}
