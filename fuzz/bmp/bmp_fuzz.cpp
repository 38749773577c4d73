// The BMP loader on any bytes, served from memory through the file layer (see image_fuzz.h).
#include "files/bmp.h"

#include "../image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return FUZZ_ImageLoader(data, size, "fuzz.bmp", BMP_Load);
}
