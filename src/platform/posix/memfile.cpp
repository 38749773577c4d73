// Memory streams on POSIX: fmemopen reads the block in place.
#include "platform/memfile.h"

#include <stdio.h>

std::FILE *MEMFILE_OpenRead(const void *data, std::size_t size)
{
    // fmemopen never writes a buffer opened for reading; an empty block still needs an address.
    static char empty[1];
    void *block = size ? const_cast<void *>(data) : empty;
    return fmemopen(block, size, "rb");
}
