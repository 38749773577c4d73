// The file layer: argument checks and log lines, then the request goes to the C runtime's buffered
// streams or, while the archive switch is set, to the archive module.
#include "files/file.h"

#include "files/concat.h"
#include "files/files_local.h"
#include "platform/memfile.h"
#include "platform/os.h"
#include "base/log.h"
#include "base/mem.h"

#include <cstring>

// Extensions of up to 15 characters ("jpeg", "tiff" and longer ones that no loader takes).
static char MISC_Extension[16];

// The name and data pointers are stored as given, not copied, so the name string must stay alive
// as long as the data. A null name means that nothing is mounted.
static const char *FILE_MemoryName = nullptr;
static const void *FILE_MemoryData = nullptr;
static std::uint32_t FILE_MemorySize = 0;

void FILE_MountMemory(const char *name, const void *data, std::uint32_t size)
{
    FILE_MemoryName = name;
    FILE_MemoryData = data;
    FILE_MemorySize = size;
}

void FILE_UnmountMemory()
{
    FILE_MemoryName = nullptr;
    FILE_MemoryData = nullptr;
    FILE_MemorySize = 0;
}

std::FILE *FILE_OpenStream(const char *path, const char *mode)
{
    // The path is compared before its slashes are converted, so it must equal the mounted name
    // byte for byte. The mode plays no part for a memory file.
    if (FILE_MemoryName && !std::strcmp(path, FILE_MemoryName))
        return MEMFILE_OpenRead(FILE_MemoryData, FILE_MemorySize);
    char name[4096];
    std::size_t n = std::strlen(path);
    // The terminating zero needs a place too, so 4095 characters is the longest path accepted.
    if (n >= sizeof name)
        return nullptr;
    for (std::size_t i = 0; i <= n; i++)
        name[i] = path[i] == '\\' ? '/' : path[i];
    // Only a pure read such as "rb" goes through the search. Modes such as "wb" or "r+b" open
    // exactly the converted name, so a write never lands on a file found in another folder.
    bool reading = mode[0] == 'r' && !std::strchr(mode, '+');
    char found[4096];
    if (reading && OS_FindDataFile(name, found, sizeof found))
        return std::fopen(found, mode);
    // Only regular files are read: a folder or a device of that name is not a data file.
    if (reading && OS_PathKind(name) != TOsPathKind::File)
        return nullptr;
    return std::fopen(name, mode);
}

bool FILE_Open(TFileHandle *out, const char *path, const char *mode)
{
    if (!path) {
        LOG_Error("Opening with Path [] a file?");
        return false;
    }
    if (!mode) {
        LOG_Error("Opening with Mode [] a file?");
        return false;
    }
    if (!out) {
        LOG_Error("NULL Handle for file %s", path);
        return false;
    }
    LOG_Message("Opening file %s with %s mode", path, mode);
    // Archive entries get the path unchanged, without the slash conversion. From here on *out is
    // written even on failure (as null), while the argument checks above return without touching
    // it.
    TFileHandle handle = CONCAT_Enabled ? CONCAT_OpenFile(path) : FILE_OpenStream(path, mode);
    *out = handle;
    if (!handle) {
        LOG_Error("Opening File %s", path);
        return false;
    }
    return true;
}

bool FILE_Close(TFileHandle handle)
{
    if (!handle) {
        LOG_Error("Closing NULL File");
        return false;
    }
    // A handle carries no mark of its kind; the switch at the moment of the call decides how it is
    // treated. Changing the switch while a file is open would hand an entry's address to fclose,
    // or a stream to the archive.
    if (CONCAT_Enabled)
        CONCAT_CloseFile(handle);
    else
        std::fclose(static_cast<std::FILE *>(handle));
    return true;
}

bool FILE_Read(void *buffer, std::int32_t size, std::int32_t count, TFileHandle handle)
{
    if (!handle) {
        LOG_Error("Reading from NULL file, Size: Size: %i Number: %i", size, count);
        return false;
    }
    if (!buffer) {
        LOG_Error("File Reading to NULL Buffer: Size: %i Number: %i File: %p", size, count, handle);
        return false;
    }
    // A negative size or count would turn into a huge unsigned request below.
    if (size <= 0 || count <= 0) {
        LOG_Error("Reading 0 from file: File: %p", handle);
        return false;
    }
    // A stream standing exactly at its end but not yet read past it still gets through this test.
    // The fread below then delivers nothing and sets the flag that FILE_Eof reports.
    if (FILE_Eof(handle))
        return true;
    // Two positive 32-bit factors cannot overflow 64 bits. The archive takes a 32-bit count, so
    // 65536 x 65536 = 4294967296 is cut to 4294967295.
    std::uint64_t bytes = static_cast<std::uint64_t>(size) * static_cast<std::uint64_t>(count);
    if (CONCAT_Enabled)
        CONCAT_Read(buffer, bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes), handle);
    else
        std::fread(buffer, static_cast<std::size_t>(size), static_cast<std::size_t>(count),
                   static_cast<std::FILE *>(handle));
    return true;
}

std::int32_t FILE_ReadChar(TFileHandle handle)
{
    if (!handle) {
        LOG_Error("Reading a character from NULL file");
        return -1;
    }
    if (CONCAT_Enabled)
        return CONCAT_ReadChar(handle);
    // fgetc gives bytes as unsigned values, so a 0xFF byte arrives as 255 and is not confused with
    // the end.
    int c = std::fgetc(static_cast<std::FILE *>(handle));
    return c == EOF ? -1 : c;
}

bool FILE_Seek(TFileHandle handle, std::int32_t offset, std::int32_t origin)
{
    if (!handle) {
        LOG_Error("Seeking from NULL file");
        return false;
    }
    if (CONCAT_Enabled) {
        CONCAT_Seek(handle, offset, origin);
    } else {
        // An unknown origin becomes -1 and leaves the position alone. The result is still true, as
        // it tells only that the handle was not null.
        int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
        if (whence >= 0)
            std::fseek(static_cast<std::FILE *>(handle), offset, whence);
    }
    return true;
}

std::int32_t FILE_Tell(TFileHandle handle)
{
    if (!handle) {
        LOG_Error("FILE_Tell NULL File");
        return 0;
    }
    if (CONCAT_Enabled)
        return CONCAT_Tell(handle);
    return static_cast<std::int32_t>(std::ftell(static_cast<std::FILE *>(handle)));
}

std::int32_t FILE_Size(TFileHandle handle)
{
    if (!handle) {
        LOG_Error("FILE_Size NULL File");
        return 0;
    }
    if (CONCAT_Enabled)
        return CONCAT_Size(handle);
    std::FILE *stream = static_cast<std::FILE *>(handle);
    // The size is measured by going to the end and back, so the caller's position is kept. A
    // successful fseek also clears the stream's end flag: FILE_Eof is false afterwards until
    // another read hits the end.
    long position = std::ftell(stream);
    std::fseek(stream, 0, SEEK_END);
    long size = std::ftell(stream);
    std::fseek(stream, position, SEEK_SET);
    return static_cast<std::int32_t>(size);
}

bool FILE_Eof(TFileHandle handle)
{
    if (!handle)
        return true;
    if (CONCAT_Enabled)
        return CONCAT_Eof(handle);
    return std::feof(static_cast<std::FILE *>(handle)) != 0;
}

const char *MISC_GetFileExtension(const char *path)
{
    if (!path) {
        LOG_Error("Get file extension from empty Path?");
        return nullptr;
    }
    // The text after the last '.' of the file name (a '.' in a folder name does not count); the first
    // character of the path is never examined, so ".gif" has no extension.
    std::size_t n = std::strlen(path), dot = 0;
    // dot becomes the index just after the point, so 0 can mean "none found". For "a/b.gif" (n =
    // 7) the loop stops at i = 4, and path + 4 is "gif".
    for (std::size_t i = n; i > 1 && !dot; i--) {
        char c = path[i - 1];
        if (c == '/' || c == '\\')
            break;
        if (c == '.')
            dot = i;
    }
    if (!dot) {
        LOG_Error("Not . found in MISC_GetFileExtension");
        return nullptr;
    }
    // n - dot is the extension's length; 15 characters and the zero just fill the buffer. "pic."
    // passes with length 0 and gives an empty string, not null.
    if (n - dot >= sizeof MISC_Extension) {
        LOG_Error("Extension too long in MISC_GetFileExtension: %s", path);
        return nullptr;
    }
    std::memcpy(MISC_Extension, path + dot, n - dot + 1);
    return MISC_Extension;
}

std::uint8_t *FILE_ReadRest(void *handle, std::uint32_t *size)
{
    *size = 0;
    std::int32_t position = FILE_Tell(handle), total = FILE_Size(handle);
    // A position at or past the end gives 0 instead of wrapping to a huge unsigned size.
    std::uint32_t want = total > position && position >= 0 ? static_cast<std::uint32_t>(total - position) : 0;
    std::uint8_t *data = static_cast<std::uint8_t *>(MEM_GetMem(want + 1));
    if (!data)
        return nullptr;
    std::uint32_t got = 0;
    // The read bypasses FILE_Read because that function does not tell how many bytes arrived.
    if (want)
        got = CONCAT_Enabled ? CONCAT_Read(data, want, handle)
                             : static_cast<std::uint32_t>(std::fread(data, 1, want, static_cast<std::FILE *>(handle)));
    // The zero goes after the bytes that arrived, not after those asked for, so a short read is
    // still terminated in the right place.
    data[got] = 0;
    *size = got;
    return data;
}

std::uint8_t *FILE_ReadWhole(const char *path, std::uint32_t *size, const char *openError, const char *closeError)
{
    *size = 0;
    TFileHandle file = nullptr;
    if (!FILE_Open(&file, path, "rb")) {
        LOG_Error(openError, path);
        return nullptr;
    }
    // A null result is not returned at once, since the file must be closed first. In that case
    // *size is still 0.
    std::uint8_t *data = FILE_ReadRest(file, size);
    if (!FILE_Close(file) && closeError)
        LOG_Error(closeError, path);
    return data;
}
