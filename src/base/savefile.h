// Files saved so that the old one survives any failure: the bytes go to a new file beside the target,
// are flushed to the disk and checked, and only then is the new file renamed over the old one in one
// step. A failure (a full disk, a file-size limit, a kill) leaves the old file as it was and no
// temporary file behind (a kill leaves the hidden temporary, never a cut file). Used by the ombrine
// tool for every output and by the settings writer; any thread, one TSaveFile per thread.
#pragma once
#include <cstddef>

struct TSaveFile;

// Starts saving `path`. A symbolic link is followed, so the file it leads to is replaced and the link
// stays; a device or a pipe (`/dev/stdout`) is written in place. Null after an error line when the
// folder cannot take a new file or `path` is a folder.
TSaveFile *SAVEFILE_Open(const char *path);
// Appends bytes. False after an error line when they cannot be written; every later write and the
// commit are then refused without another line.
bool SAVEFILE_Write(TSaveFile *file, const void *data, std::size_t size);
// Flushes, syncs, closes and renames the new file over the old one, then frees `file`. False after an
// error line (the old file is kept, the new one removed).
bool SAVEFILE_Commit(TSaveFile *file);
// Drops what was written (the old file is kept) and frees `file`; null is ignored.
void SAVEFILE_Abandon(TSaveFile *file);

// Open, one write and commit: the whole file at once.
bool SAVEFILE_Save(const char *path, const void *data, std::size_t size);
