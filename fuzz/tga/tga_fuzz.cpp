// The TGA loader on any bytes, served from memory through the file layer (see image_fuzz.h).
#include "files/tga.h"

#include "../image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (FUZZ_SkipPixels(static_cast<std::uint64_t>(FUZZ_Le(data, size, 12, 2)) * FUZZ_Le(data, size, 14, 2)))
        return 0;  // the declared size (see FUZZ_SkipPixels)
    return FUZZ_ImageLoader(data, size, "fuzz.tga", TGA_Load);
}
