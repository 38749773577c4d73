// The ZDF archive reader. The directory is read once; every length in it is checked against the
// file and the chunk limits, so a damaged archive is refused with an error line instead of being
// trusted. Entries are inflated with zlib's one-call uncompress.
#include "files/concat.h"

#include "files/files_local.h"
#include "base/log.h"
#include "base/mem.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

std::uint8_t CONCAT_Enabled = 0;

struct TConcatEntry {
    char name[CONCAT_MaxName + 1];
    std::uint32_t offset;    // where the entry data begins, just after the stored length
    std::uint32_t length;    // stored length L
    std::uint32_t size;      // decompressed size S, set at the first open
    std::int64_t position;   // read position; outside 0..S-1 means at end
    std::uint8_t *data;      // the S decompressed bytes; null while nobody has the entry open
    std::uint32_t opens;     // opens not closed yet; the data is freed when the last is closed
};

static std::FILE *CONCAT_File = nullptr;
static std::uint32_t CONCAT_EntryCount = 0;
static TConcatEntry *CONCAT_Table = nullptr;
static std::uint32_t CONCAT_Last = 0;  // the entry found last: the next request is usually for it

// Releases everything without a log line (also used when a damaged directory is refused).
static void CONCAT_Release()
{
    for (std::uint32_t i = 0; i < CONCAT_EntryCount; i++)
        if (CONCAT_Table[i].data)
            MEM_FreeMem(CONCAT_Table[i].data);
    if (CONCAT_Table)
        MEM_FreeMem(CONCAT_Table);
    if (CONCAT_File)
        std::fclose(CONCAT_File);
    CONCAT_File = nullptr;
    CONCAT_Table = nullptr;
    CONCAT_EntryCount = 0;
    CONCAT_Last = 0;
    CONCAT_Enabled = 0;
}

// Reads a little-endian uint32; false at end of file.
static bool CONCAT_ReadU32(std::FILE *file, std::uint32_t *value)
{
    std::uint8_t b[4];
    if (std::fread(b, 1, 4, file) != 4)
        return false;
    *value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
}

bool CONCAT_Open(const char *path, bool enabled)
{
    LOG_Begin("Initializing Zelvaron Data File System");
    CONCAT_Release();
    if (!enabled) {
        LOG_End();
        return true;
    }
    if (!path) {
        LOG_Error("Could not open file: %s", "(null)");
        return false;
    }
    CONCAT_File = FILE_OpenStream(path, "rb");
    if (!CONCAT_File) {
        LOG_Error("Could not open file: %s", path);
        return false;
    }
    std::fseek(CONCAT_File, 0, SEEK_END);
    long fileSize = std::ftell(CONCAT_File);
    std::fseek(CONCAT_File, 0, SEEK_SET);

    char magic[sizeof CONCAT_Magic];
    int version = -1;
    if (std::fread(magic, 1, sizeof magic, CONCAT_File) == sizeof magic)
        version = std::fgetc(CONCAT_File);
    if (version != CONCAT_Version || std::memcmp(magic, CONCAT_Magic, sizeof magic) != 0) {
        LOG_Error("Invalid Zelvaron Data File: %s", path);
        CONCAT_Release();
        return false;
    }
    std::uint32_t count = 0;
    if (!CONCAT_ReadU32(CONCAT_File, &count)) {
        LOG_Error("Invalid Zelvaron Data File: %s (no entry count)", path);
        CONCAT_Release();
        return false;
    }
    // The smallest entry is a one-character name, its zero and the stored length: 6 bytes.
    if (count > static_cast<std::uint64_t>(fileSize - 21) / 6 ||
        static_cast<std::uint64_t>(count) * sizeof(TConcatEntry) > 0xFFFFFFFFu) {
        LOG_Error("Damaged Zelvaron Data File: %s (%u entries cannot fit in %ld bytes)", path, count,
                  fileSize);
        CONCAT_Release();
        return false;
    }
    if (count) {
        CONCAT_Table = static_cast<TConcatEntry *>(MEM_GetMem(count * sizeof(TConcatEntry)));
        if (!CONCAT_Table) {
            CONCAT_Release();
            return false;
        }
        std::memset(CONCAT_Table, 0, count * sizeof(TConcatEntry));
        CONCAT_EntryCount = count;
    }
    for (std::uint32_t i = 0; i < count; i++) {
        TConcatEntry *e = &CONCAT_Table[i];
        int n = 0, c;
        while ((c = std::fgetc(CONCAT_File)) > 0 && n < CONCAT_MaxName)
            e->name[n++] = static_cast<char>(c);
        const char *fault = nullptr;
        if (c < 0)
            fault = "the directory ends early";
        else if (c > 0)
            fault = "an entry name is longer than 127 characters";
        else if (n == 0)
            fault = "an entry has an empty name";
        else if (!CONCAT_ReadU32(CONCAT_File, &e->length))
            fault = "the directory ends early";
        if (!fault) {
            long offset = std::ftell(CONCAT_File);
            if (static_cast<std::int64_t>(offset) + e->length > fileSize)
                fault = "an entry's data runs past the end of the file";
            e->offset = static_cast<std::uint32_t>(offset);
            std::fseek(CONCAT_File, static_cast<long>(e->length), SEEK_CUR);
        }
        if (fault) {
            LOG_Error("Damaged Zelvaron Data File: %s (entry %u: %s)", path, i, fault);
            CONCAT_Release();
            return false;
        }
    }
    CONCAT_Enabled = 1;
    LOG_End();
    return true;
}

void CONCAT_Close()
{
    LOG_Message("Freeing CONCAT!");
    if (!CONCAT_Enabled)
        return;
    CONCAT_Release();
}

bool CONCAT_SameName(const char *a, const char *b)
{
    for (;; a++, b++) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

// The entry whose data is `handle`, or null.
static TConcatEntry *CONCAT_Find(void *handle)
{
    if (!handle)
        return nullptr;
    if (CONCAT_Last < CONCAT_EntryCount && CONCAT_Table[CONCAT_Last].data == handle)
        return &CONCAT_Table[CONCAT_Last];
    for (std::uint32_t i = 0; i < CONCAT_EntryCount; i++)
        if (CONCAT_Table[i].data == handle) {
            CONCAT_Last = i;
            return &CONCAT_Table[i];
        }
    return nullptr;
}

// Reads and inflates the chunks of entry e into data (S bytes). Reading stays inside the entry's
// stored length; every length is checked before it is used. Returns null or the fault.
static const char *CONCAT_Inflate(TConcatEntry *e, std::uint8_t *data)
{
    std::uint8_t *work = nullptr;
    std::uint32_t left = e->length - 4;  // stored bytes after S
    std::uint32_t offset = 0;
    const char *fault = nullptr;
    while (offset != e->size && !fault) {
        int kind = std::fgetc(CONCAT_File);
        std::uint32_t length = 0;
        if (left < 5 || kind < 0 || !CONCAT_ReadU32(CONCAT_File, &length)) {
            fault = "its chunks end before its size is reached";
            break;
        }
        left -= 5;
        if (length > left) {
            fault = "a chunk runs past the entry's data";
        } else if (length > CONCAT_MaxChunk) {
            fault = "a chunk is longer than 1,500,000 bytes";
        } else if (kind == 0) {
            if (length > e->size - offset)
                fault = "its chunks give more bytes than its size";
            else if (std::fread(data + offset, 1, length, CONCAT_File) != length)
                fault = "a stored chunk is cut short";
            offset += length;
        } else {
            if (!work && !(work = static_cast<std::uint8_t *>(MEM_GetMem(CONCAT_MaxChunk))))
                return "no memory for the work buffer";
            if (std::fread(work, 1, length, CONCAT_File) != length) {
                fault = "a compressed chunk is cut short";
                break;
            }
            std::uint32_t room = e->size - offset;
            uLongf produced = room < CONCAT_MaxChunk ? room : CONCAT_MaxChunk;
            int result = uncompress(data + offset, &produced, work, length);
            if (result == Z_BUF_ERROR)
                fault = room < CONCAT_MaxChunk ? "its chunks give more bytes than its size"
                                               : "a chunk inflates to more than 1,500,000 bytes";
            else if (result != Z_OK)
                fault = "a compressed chunk does not inflate";
            offset += static_cast<std::uint32_t>(produced);
        }
        left -= length;
    }
    if (work)
        MEM_FreeMem(work);
    return fault;
}

void *CONCAT_OpenFile(const char *name)
{
    TConcatEntry *e = nullptr;
    for (std::uint32_t i = 0; name && i < CONCAT_EntryCount; i++)
        if (CONCAT_SameName(CONCAT_Table[i].name, name)) {
            e = &CONCAT_Table[i];
            CONCAT_Last = i;
            break;
        }
    if (!e) {
        LOG_Error("CONCAT: Opening file %s", name ? name : "(null)");
        return nullptr;
    }
    e->position = 0;
    if (e->data) {
        e->opens++;
        return e->data;
    }
    std::uint32_t size = 0;
    if (e->length < 4 || std::fseek(CONCAT_File, e->offset, SEEK_SET) != 0 ||
        !CONCAT_ReadU32(CONCAT_File, &size)) {
        LOG_Error("CONCAT: Damaged entry %s (no decompressed size)", e->name);
        return nullptr;
    }
    // No chunk inflates to more than 1032 times its input (the deflate format's best ratio), so a
    // larger size is damage; refusing it here avoids a huge allocation for a few bytes of file.
    if (static_cast<std::uint64_t>(size) > 1032ull * e->length) {
        LOG_Error("CONCAT: Damaged entry %s (size %u does not fit its %u stored bytes)", e->name, size,
                  e->length);
        return nullptr;
    }
    e->size = size;
    std::uint8_t *data = static_cast<std::uint8_t *>(MEM_GetMem(size));
    if (!data)
        return nullptr;
    if (const char *fault = CONCAT_Inflate(e, data)) {
        LOG_Error("CONCAT: Damaged entry %s (%s)", e->name, fault);
        MEM_FreeMem(data);
        return nullptr;
    }
    e->data = data;
    e->opens = 1;
    return data;
}

void CONCAT_CloseFile(void *handle)
{
    TConcatEntry *e = CONCAT_Find(handle);
    if (!e)
        return;
    e->position = 0;
    // The loaders copy what they keep, so the inflated bytes need not stay for the whole run.
    if (e->opens > 0 && --e->opens == 0) {
        MEM_FreeMem(e->data);
        e->data = nullptr;
    }
}

std::uint32_t CONCAT_Read(void *buffer, std::uint32_t count, void *handle)
{
    TConcatEntry *e = CONCAT_Find(handle);
    if (!e || !buffer || e->position < 0 || e->position >= e->size)
        return 0;
    std::int64_t left = e->size - e->position;
    if (count > left)
        count = static_cast<std::uint32_t>(left);
    std::memcpy(buffer, e->data + e->position, count);
    e->position += count;
    return count;
}

std::int32_t CONCAT_ReadChar(void *handle)
{
    TConcatEntry *e = CONCAT_Find(handle);
    if (!e || e->position < 0 || e->position >= e->size)
        return -1;
    return e->data[e->position++];
}

void CONCAT_Seek(void *handle, std::int32_t offset, std::int32_t origin)
{
    TConcatEntry *e = CONCAT_Find(handle);
    if (!e)
        return;
    if (origin == 0)
        e->position = offset;
    else if (origin == 1)
        e->position += offset;
    else if (origin == 2)
        e->position = static_cast<std::int64_t>(e->size) + offset;
}

std::int32_t CONCAT_Tell(void *handle)
{
    TConcatEntry *e = CONCAT_Find(handle);
    return e ? static_cast<std::int32_t>(e->position) : 0;
}

std::int32_t CONCAT_Size(void *handle)
{
    TConcatEntry *e = CONCAT_Find(handle);
    return e ? static_cast<std::int32_t>(e->size) : 0;
}

bool CONCAT_Eof(void *handle)
{
    TConcatEntry *e = CONCAT_Find(handle);
    return !e || e->position < 0 || e->position >= e->size;
}

std::uint32_t CONCAT_Count()
{
    return CONCAT_EntryCount;
}

const char *CONCAT_Name(std::uint32_t index)
{
    return index < CONCAT_EntryCount ? CONCAT_Table[index].name : nullptr;
}

std::int64_t CONCAT_EntrySize(std::uint32_t index)
{
    if (index >= CONCAT_EntryCount)
        return -1;
    TConcatEntry *e = &CONCAT_Table[index];
    if (e->data)
        return e->size;
    std::uint32_t size = 0;
    if (e->length < 4 || std::fseek(CONCAT_File, e->offset, SEEK_SET) != 0 ||
        !CONCAT_ReadU32(CONCAT_File, &size))
        return -1;
    return size;
}
