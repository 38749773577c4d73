// The BMP loader on any bytes, served from memory through the file layer (see image_fuzz.h).
#include "files/bmp.h"

#include "../image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The declared size: 16-bit fields in the OS/2 core header (12 bytes), 32-bit ones otherwise.
    const bool core = FUZZ_Le(data, size, 14, 4) == 12;
    std::int64_t width = core ? FUZZ_Le(data, size, 18, 2) : std::int32_t(FUZZ_Le(data, size, 18, 4));
    std::int64_t height = core ? FUZZ_Le(data, size, 20, 2) : std::int32_t(FUZZ_Le(data, size, 22, 4));
    if (FUZZ_SkipPixels(static_cast<std::uint64_t>(width < 0 ? -width : width) *
                        static_cast<std::uint64_t>(height < 0 ? -height : height)))
        return 0;
    return FUZZ_ImageLoader(data, size, "fuzz.bmp", BMP_Load);
}
