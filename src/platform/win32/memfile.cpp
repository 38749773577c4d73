// Memory streams on Win32, which has no fmemopen: the block is copied into a temporary file that the
// system deletes when the stream closes (and keeps in the cache: it is marked temporary), then the
// stream is rewound.
#include "platform/memfile.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>

std::FILE *MEMFILE_OpenRead(const void *data, std::size_t size)
{
    static std::atomic<unsigned> counter{0};
    char folder[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n > MAX_PATH)
        return nullptr;
    char path[MAX_PATH + 64];
    std::snprintf(path, sizeof path, "%sombrine-%lu-%u.mem", folder, GetCurrentProcessId(),
                  counter.fetch_add(1, std::memory_order_relaxed));
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    const char *at = static_cast<const char *>(data);
    std::size_t left = size;
    while (left > 0) {
        DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left), written = 0;
        if (!WriteFile(file, at, chunk, &written, nullptr) || written == 0) {
            CloseHandle(file);
            return nullptr;
        }
        at += written;
        left -= written;
    }
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE *stream = _fdopen(fd, "rb");
    if (!stream)
        _close(fd);
    return stream;
}
