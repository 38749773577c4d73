// Helpers shared inside the files subsystem (not for other modules): the loose-file opener that the
// file layer and the archive use, and an in-memory file for fuzz targets and tests.
#pragma once
#include <cstdint>
#include <cstdio>

struct TImage;

// Opens a loose file for reading: the memory file when its name matches, otherwise the name with
// '\' turned into '/' and found through OS_FindDataFile. Null when it cannot be opened.
std::FILE *FILE_OpenStream(const char *path, const char *mode);

// Makes FILE_Open (loose mode) and CONCAT_Open serve `name` from `size` bytes at `data`, which the
// caller keeps alive until FILE_UnmountMemory. One memory file at a time; the name is matched exactly.
void FILE_MountMemory(const char *name, const void *data, std::uint32_t size);
void FILE_UnmountMemory();

// Reads what remains of an open file (from its position to its end) into a new MEM_GetMem block
// with one spare zero byte after the data, so an empty rest still gives a block. *size is the
// number of bytes that arrived. Null (after MEM_GetMem's error line) when memory runs out.
std::uint8_t *FILE_ReadRest(void *handle, std::uint32_t *size);

// The loaders' whole-file read: FILE_Open(path, "rb"), FILE_ReadRest, FILE_Close. When the file cannot
// be opened, logs `openError` (a pattern taking the path) and gives null; when `closeError` is given,
// a failed close logs it the same way (the data is still returned).
std::uint8_t *FILE_ReadWhole(const char *path, std::uint32_t *size, const char *openError,
                             const char *closeError = nullptr);

// The loaders' ending: frees the file's `data`; on a `fault` (an error pattern taking the path) logs
// it, frees the picture (when there is one) and gives null; otherwise ends the log's block (opened by
// LOG_Begin) and gives the picture.
TImage *IMAGE_LoadEnd(std::uint8_t *data, TImage *image, const char *fault, const char *path);
