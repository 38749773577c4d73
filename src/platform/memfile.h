// Read-only stdio streams over a block of memory, for the file layer's mounted memory file: the
// loaders read it through the same FILE calls as a file on disk. Any thread.
#pragma once
#include <cstddef>
#include <cstdio>

// A stream opened for binary reading that yields `size` bytes of `data` (which must stay valid while
// the stream is open on systems that read it in place). Close it with fclose. Null on failure.
std::FILE *MEMFILE_OpenRead(const void *data, std::size_t size);
