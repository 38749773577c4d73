// The text-page reader on any bytes, served from memory through the file layer: no crash or
// overrun; every page it keeps has a terminated title, the count stays within the store, and the
// page keys and the decoding run on what was read.
#include "files/file.h"
#include "files/files_local.h"
#include "intro/pages.h"
#include "platform/os.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static bool quiet = (OS_SetBoxesEnabled(false), stderr = std::fopen("/dev/null", "w"), true);
    (void)quiet;
    FILE_MountMemory("pages.txt", data, static_cast<std::uint32_t>(size));
    const bool loaded = PAGES_Load("pages.txt");
    FILE_UnmountMemory();
    if (!loaded)
        return 0;
    const std::int32_t count = PAGES_Count();
    if (count < 0 || count > 39)
        std::abort();
    for (std::int32_t r = 0; r <= count; r++) {
        const TPage *page = PAGES_Record(r);
        if (!page || !std::memchr(page->title, 0, sizeof page->title))
            std::abort();
    }
    for (int step = 0; step < 3; step++) {
        step == 1 ? PAGES_Prev() : PAGES_Next();
        if (PAGES_Current() < 1 || (count > 0 && PAGES_Current() > count))
            std::abort();
        PAGES_Decode();
        if (std::strlen(PAGES_DisplayLine(0)) > 53)
            std::abort();
    }
    return 0;
}
