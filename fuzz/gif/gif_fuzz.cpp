// The GIF loader on any bytes, served from memory through the file layer (see image_fuzz.h).
#include "files/gif.h"

#include "../image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return FUZZ_ImageLoader(data, size, "fuzz.gif", GIF_Load);
}
