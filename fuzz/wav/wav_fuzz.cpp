// The sound-capture file reader (-capture FILE) on any bytes, written to a file as the reader takes
// files: no crash, overrun or unbounded allocation; a file it takes feeds the analyser, whose
// measures stay finite.
#include "base/config.h"
#include "platform/clock.h"
#include "platform/os.h"
#include "sound/soundin.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static bool quiet = (OS_SetBoxesEnabled(false), stderr = std::fopen("/dev/null", "w"), CLOCK_UseVirtual(60.0), true);
    (void)quiet;
    static const std::string path = "/tmp/fuzz_wav_" + std::to_string(getpid()) + ".wav";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (!SOUNDIN_StartSource(path.c_str()))
        return 0;
    for (int frame = 0; frame < 3; frame++) {
        CLOCK_AdvanceFrame();
        SOUNDIN_Update();
        for (float v : SOUNDIN_Smooth)
            if (!std::isfinite(v))
                std::abort();
    }
    SOUNDIN_Stop();
    return 0;
}
