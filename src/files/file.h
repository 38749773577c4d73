// The file layer: every data file (images, scenes, fonts, texts) is read through these functions,
// from loose files on disk or, while the ZDF archive is open (concat.h), from its entries. Callers
// never know which. Also MISC_GetFileExtension, which picks an image decoder. Demo thread only.
#pragma once
#include <cstdint>

// A file handle: a buffered stream for loose files, an entry's data address in archive mode; null
// means no file. Handles must be closed in the mode they were opened in.
using TFileHandle = void *;

// Opens `path` ("rb", "rt"; the mode is ignored in archive mode) and stores the handle (null on
// failure) in *out. Loose names: '\' becomes '/', and a relative name is looked for in the working
// folder, then beside the executable, then in the installed data folder.
bool FILE_Open(TFileHandle *out, const char *path, const char *mode);
bool FILE_Close(TFileHandle handle);
// Reads size x count bytes. True however many arrived (callers test FILE_Eof); at end of file it
// reads nothing and leaves the buffer as it was. False only for bad arguments.
bool FILE_Read(void *buffer, std::int32_t size, std::int32_t count, TFileHandle handle);
// The next byte as 0..255, or -1 at the end of the data.
std::int32_t FILE_ReadChar(TFileHandle handle);
// origin: 0 from the start, 1 from the current position, 2 from the end.
bool FILE_Seek(TFileHandle handle, std::int32_t offset, std::int32_t origin);
std::int32_t FILE_Tell(TFileHandle handle);
std::int32_t FILE_Size(TFileHandle handle);
// True at end of data (null counts as at end). On disk only after a read has hit the end.
bool FILE_Eof(TFileHandle handle);

// The extension of `path` (up to 15 characters after the last '.' of its file name) in a static
// buffer valid until the next call; null with an error line when there is none or it is longer.
const char *MISC_GetFileExtension(const char *path);
