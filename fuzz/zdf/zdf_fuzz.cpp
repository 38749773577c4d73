// The ZDF archive reader on any bytes, served from memory through the file layer: no crash or
// overrun; every entry that opens reads back exactly its size, through reads, seeks and single bytes.
#include "files/concat.h"
#include "files/file.h"
#include "files/files_local.h"
#include "platform/os.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The log's lines would cost more than the decoding; libFuzzer and the sanitizers keep their output.
    static bool quiet = (OS_SetBoxesEnabled(false), stderr = std::fopen("/dev/null", "w"), true);
    (void)quiet;
    FILE_MountMemory("fuzz.zdf", data, static_cast<std::uint32_t>(size));
    if (CONCAT_Open("fuzz.zdf", true)) {
        for (std::uint32_t i = 0; i < CONCAT_Count() && i < 16; i++) {
            const char *name = CONCAT_Name(i);
            if (std::strlen(name) > 127)
                std::abort();
            TFileHandle h = nullptr;
            if (!FILE_Open(&h, name, "rb"))
                continue;
            std::int32_t n = FILE_Size(h);
            std::uint8_t buffer[256];
            std::int32_t total = 0;
            while (!FILE_Eof(h)) {
                std::int32_t before = FILE_Tell(h);
                FILE_Read(buffer, 1, sizeof buffer, h);
                total += FILE_Tell(h) - before;
            }
            if (total != n)
                std::abort();
            FILE_Seek(h, -3, 2);
            while (FILE_ReadChar(h) >= 0) {
            }
            FILE_Seek(h, -1000, 1);
            if (FILE_ReadChar(h) != -1 || !FILE_Eof(h))
                std::abort();
            FILE_Close(h);
        }
        CONCAT_Close();
    }
    FILE_UnmountMemory();
    return 0;
}
