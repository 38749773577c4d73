// The ZDF data archive ("CONCAT"): reads the directory of one archive file at engine start-up,
// inflates an entry completely when it is opened and serves the file layer's requests from memory
// until the last of those who opened it closes it (or CONCAT_Close). An entry has one read position
// shared by all who have it open. Demo thread only.
#pragma once
#include <cstdint>

// The archive switch: set while an archive is open; the file layer then reads only from it.
extern std::uint8_t CONCAT_Enabled;

// Format constants of the archive file.
constexpr char CONCAT_Magic[16] = "Zelvaron Z File";  // with its terminating zero
constexpr std::uint8_t CONCAT_Version = 4;
constexpr std::uint32_t CONCAT_MaxChunk = 1500000;    // compressed input and output of one chunk
constexpr int CONCAT_MaxName = 127;

// Reads the directory of `path` (a relative name is found like a data file) and sets the switch;
// with enabled = false it only clears the switch and returns true.
bool CONCAT_Open(const char *path, bool enabled);
// Frees every entry's data and the directory, closes the archive file, clears the switch.
void CONCAT_Close();

// The entry named `name` (ASCII letters compared without regard to case), position 0; null after an
// error line when there is none or its data is damaged. The handle is the entry's data address, the
// same for every open until the entry's last close frees that data.
void *CONCAT_OpenFile(const char *name);
// True when the archive takes two entry names for the same (ASCII letters in either case); the
// ombrine tool refuses to pack two such names.
bool CONCAT_SameName(const char *a, const char *b);
// Puts the position back at 0; the last close of an entry frees its data, and the handle is then
// no longer one of the archive's.
void CONCAT_CloseFile(void *handle);
// Copies at most the bytes that remain; returns how many were copied.
std::uint32_t CONCAT_Read(void *buffer, std::uint32_t count, void *handle);
std::int32_t CONCAT_ReadChar(void *handle);
void CONCAT_Seek(void *handle, std::int32_t offset, std::int32_t origin);
std::int32_t CONCAT_Tell(void *handle);
std::int32_t CONCAT_Size(void *handle);
bool CONCAT_Eof(void *handle);

// The directory as listed by the ombrine tool: entry count, the name and the decompressed size of
// entry i (the size is read from the archive without loading the entry; -1 if it cannot be read).
std::uint32_t CONCAT_Count();
const char *CONCAT_Name(std::uint32_t index);
std::int64_t CONCAT_EntrySize(std::uint32_t index);
