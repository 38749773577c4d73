// Operating-system services on Win32: debugger output and stderr, MessageBoxA, LoadLibraryExA of a
// full path beside the executable, file calls for safe saves (CreateFile, FlushFileBuffers,
// MoveFileEx with replacement).
#include "platform/os.h"

#include "platform/platform_local.h"

#include <windows.h>

#include <intrin.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// One text per thread, so a failed load on one thread does not overwrite another's. Both load
// functions empty it first.
static thread_local char OS_LastLibraryError[512];

// The system's text for an error code, without its trailing line break.
static void OS_SystemText(DWORD code, char *out, std::size_t outSize)
{
    // System messages can hold inserts such as %1; no arguments are passed here, so they must be
    // left unexpanded.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, out,
                             static_cast<DWORD>(outSize), nullptr);
    // "Access is denied." with its line break becomes "Access is denied", ready to stand inside a
    // longer message. A text trimmed to nothing gets the numeric form below.
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r' || out[n - 1] == ' ' || out[n - 1] == '.'))
        out[--n] = 0;
    if (n == 0)
        std::snprintf(out, outSize, "error %lu", static_cast<unsigned long>(code));
}

void OS_DebugOutput(const char *text)
{
    if (!OS_Verbose())
        return;
    // The debugger's channel and stderr: a console or a test run sees the second.
    OutputDebugStringA(text);
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// The module file name of the running program.
static const char *OS_ExePath()
{
    static char path[MAX_PATH * 4];
    static std::once_flag once;
    std::call_once(once, [] {
        DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
        // A return equal to the buffer's size means the path was cut; an empty path is kept rather
        // than a wrong one.
        if (n == 0 || n >= sizeof path)
            path[0] = 0;
    });
    return path;
}

// The file name without folder and ".exe", worked out once: "C:\games\Tool.EXE" gives "Tool". An
// unknown path gives "intro".
const char *OS_ProgramName()
{
    static char name[256];
    static std::once_flag once;
    std::call_once(once, [] {
        const char *path = OS_ExePath();
        const char *base = path;
        for (const char *p = path; *p; p++)
            if (*p == '\\' || *p == '/')
                base = p + 1;
        std::size_t length = std::strlen(base);
        // Longer than 4, so a file named just ".exe" keeps its name instead of becoming empty.
        if (length > 4 && OS_CompareNoCase(base + length - 4, ".exe") == 0)
            length -= 4;
        if (length == 0) {
            base = "intro";
            length = 5;
        }
        // At most 255 characters, which leaves room for the terminator.
        length = length < sizeof name - 1 ? length : sizeof name - 1;
        std::memcpy(name, base, length);
        name[length] = 0;
    });
    return name;
}

// The folder keeps its trailing separator, so callers append a file name directly. Without any
// separator in the path it is the working folder, ".\".
const char *OS_ExeDir()
{
    static char dir[MAX_PATH * 4];
    static std::once_flag once;
    std::call_once(once, [] {
        std::snprintf(dir, sizeof dir, "%s", OS_ExePath());
        char *slash = nullptr;
        for (char *p = dir; *p; p++)
            if (*p == '\\' || *p == '/')
                slash = p;
        if (slash)
            slash[1] = 0;
        else
            std::strcpy(dir, ".\\");
    });
    return dir;
}

static bool OS_EndsWithNoCase(const char *text, const char *end)
{
    std::size_t n = std::strlen(text), m = std::strlen(end);
    // The length test comes first: with a text shorter than the ending, n - m would wrap around.
    return n >= m && OS_CompareNoCase(text + n - m, end) == 0;
}

// Turns a library name of either system into a DLL name: "libfoo.so" and "foo" both give
// "foo.dll", while "Foo.DLL" stays as it is. The "lib" prefix goes only together with ".so", so
// "libfoo" gives "libfoo.dll".
void OS_LibraryFileName(const char *name, char *out, std::size_t outSize)
{
    if (!out || outSize == 0)
        return;
    name = name ? name : "";
    if (OS_EndsWithNoCase(name, ".dll")) {
        std::snprintf(out, outSize, "%s", name);
        return;
    }
    std::size_t length = std::strlen(name);
    if (OS_EndsWithNoCase(name, ".so"))
        length -= 3;
    // The length no longer counts ".so" here. "lib.so" has 3 left and becomes "lib.dll", not a
    // bare ".dll".
    if (length > 3 && std::strncmp(name, "lib", 3) == 0 && OS_EndsWithNoCase(name, ".so")) {
        name += 3;
        length -= 3;
    }
    std::snprintf(out, outSize, "%.*s.dll", static_cast<int>(length), name);
}

void *OS_LoadLibrary(const char *name)
{
    OS_LastLibraryError[0] = 0;
    // The colon is refused too, since "C:foo" names a drive without using a slash.
    if (!name || !name[0] || std::strchr(name, '/') || std::strchr(name, '\\') || std::strchr(name, ':')) {
        std::snprintf(OS_LastLibraryError, sizeof OS_LastLibraryError, "library names may not hold a folder");
        return nullptr;
    }
    // A full path: LoadLibrary of a bare name would search the working folder and PATH. The altered
    // search path makes the DLLs it imports come from its own folder first, then the system's.
    char path[MAX_PATH * 4 + 256];
    std::snprintf(path, sizeof path, "%s%s", OS_ExeDir(), name);
    HMODULE library = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        char why[400];
        // The error code is read before any other system call can replace it.
        OS_SystemText(GetLastError(), why, sizeof why);
        std::snprintf(OS_LastLibraryError, sizeof OS_LastLibraryError, "%s: %s", path, why);
    }
    return reinterpret_cast<void *>(library);
}

void *OS_LoadSystemLibrary(const char *name)
{
    OS_LastLibraryError[0] = 0;
    if (!name || !name[0] || std::strchr(name, '/') || std::strchr(name, '\\') || std::strchr(name, ':')) {
        std::snprintf(OS_LastLibraryError, sizeof OS_LastLibraryError, "library names may not hold a folder");
        return nullptr;
    }
    // The system folder only: a bare name would otherwise be searched in the working folder and PATH.
    HMODULE library = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) {
        char why[400];
        OS_SystemText(GetLastError(), why, sizeof why);
        std::snprintf(OS_LastLibraryError, sizeof OS_LastLibraryError, "%s: %s", name, why);
    }
    return reinterpret_cast<void *>(library);
}

// Null also when the library does not export the name. The caller casts the result to the
// function's real type.
void *OS_GetSymbol(void *library, const char *name)
{
    if (!library || !name)
        return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void OS_FreeLibrary(void *library)
{
    if (library)
        FreeLibrary(static_cast<HMODULE>(library));
}

// The calling thread's own buffer: empty after a successful load, and overwritten by that thread's
// next load.
const char *OS_LibraryError()
{
    return OS_LastLibraryError;
}

static bool OS_IsFile(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// "C:\...", "C:/...", "\\server\..." and "\..." or "/..." (rooted on the current drive).
static bool OS_IsAbsolute(const char *name)
{
    if (name[0] == '\\' || name[0] == '/')
        return true;
    return ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':';
}

// Looks for a file, not a folder. The name as given is copied to out first, so a failed search
// still leaves it there, for instance for a message; out changes only when the file is found
// beside the executable.
bool OS_FindDataFile(const char *name, char *out, std::size_t outSize)
{
    if (!out || outSize == 0)
        return false;
    std::snprintf(out, outSize, "%s", name ? name : "");
    if (!name || !name[0])
        return false;
    if (OS_IsAbsolute(name))
        return OS_IsFile(name);
    if (OS_IsFile(name))
        return true;
    // The working folder, then beside the executable (where the zip unpacks the data).
    char path[MAX_PATH * 4 + 4096];
    int n = std::snprintf(path, sizeof path, "%s%s", OS_ExeDir(), name);
    // A length at or past the buffer's size means snprintf cut the path, and a cut path could name
    // some other file.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof path && OS_IsFile(path)) {
        if (static_cast<std::size_t>(n) >= outSize)
            return false;
        std::memcpy(out, path, static_cast<std::size_t>(n) + 1);
        return true;
    }
    return false;
}

bool OS_CpuHasMmx()
{
    int info[4] = {0, 0, 0, 0};
    // Leaf 0 returns the highest supported leaf in EAX (info[0]); leaf 1 may be asked for only if
    // that is at least 1.
    __cpuid(info, 0);
    if (info[0] < 1)
        return false;
    __cpuid(info, 1);
    // Bit 23 of EDX (info[3]) in leaf 1 is the MMX flag.
    return (static_cast<unsigned>(info[3]) >> 23) & 1;
}

// ASCII letters only, whatever the locale says.
static int OS_Lower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

int OS_CompareNoCase(const char *a, const char *b)
{
    // The largest size_t as the limit, so the strings' terminators end the comparison.
    return OS_CompareNoCaseN(a, b, static_cast<std::size_t>(-1));
}

// Negative, 0 or positive like strncmp, with ASCII capitals taken as small letters. Equal for the
// first n characters counts as equal, and n of 0 gives 0.
int OS_CompareNoCaseN(const char *a, const char *b, std::size_t n)
{
    for (std::size_t i = 0; i < n; i++) {
        int ca = OS_Lower(static_cast<unsigned char>(a[i])), cb = OS_Lower(static_cast<unsigned char>(b[i]));
        // Equal characters that are both 0 end the strings, and the difference returned is then 0.
        // If only one string ends, the characters differ and the shorter one sorts first.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

// The block must come from the C runtime's own malloc family, as _msize reads that heap's records.
std::size_t OS_BlockSize(void *block)
{
    return block ? _msize(block) : 0;
}

bool OS_KeepLargeBlocksApart()
{
    return false;  // the process heap gives large blocks pages of their own already
}

// HeapCompact returns the size of the largest free block it can offer; any non-zero size is
// reported as success.
bool OS_ReleaseFreeMemory()
{
    // The process heap gives its free, joined blocks back to the system as it compacts them.
    return HeapCompact(GetProcessHeap(), 0) != 0;
}

// ---- Files for safe saves ----

struct TOsFile {
    // Owned by the record: OS_CloseFile closes it and deletes the record.
    HANDLE handle;
};

// Kept apart from the library error, so a failed load does not replace the reason a save failed.
static thread_local char OS_LastFileError[256];

// Returns false so that callers can record the error and fail in one expression, as in "ok ||
// OS_FileFailed(error)".
static bool OS_FileFailed(DWORD error)
{
    OS_SystemText(error, OS_LastFileError, sizeof OS_LastFileError);
    return false;
}

// Meaningful only after a failure: apart from OS_PathKind, the file functions do not empty the
// text when they succeed.
const char *OS_FileError()
{
    return OS_LastFileError;
}

// None has two meanings, told apart by OS_FileError: an empty text means nothing exists at the
// path, any other that the path could not be examined.
TOsPathKind OS_PathKind(const char *path)
{
    OS_LastFileError[0] = 0;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            OS_FileFailed(error);
        return TOsPathKind::None;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return TOsPathKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return TOsPathKind::Other;
    // Names of devices ("NUL", "CON") report as files; their file type tells.
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // The attributes already showed that it exists; a file that cannot be opened, even without
    // read access, still counts as a file.
    if (h == INVALID_HANDLE_VALUE)
        return TOsPathKind::File;
    DWORD type = GetFileType(h);
    CloseHandle(h);
    return type == FILE_TYPE_DISK ? TOsPathKind::File : TOsPathKind::Other;
}

// A link that cannot be opened or resolved also keeps its own name and still succeeds. Only a
// result too long for out fails.
bool OS_ResolveLink(const char *path, char *out, std::size_t outSize)
{
    // A symbolic link is replaced through its final path; anything else keeps its name.
    std::string result = path;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            char final[MAX_PATH * 4];
            DWORD n = GetFinalPathNameByHandleA(h, final, sizeof final, FILE_NAME_NORMALIZED);
            // When the buffer is too small the return is the size needed, so only a smaller n
            // means the path is complete.
            if (n > 0 && n < sizeof final)
                result = std::strncmp(final, "\\\\?\\", 4) == 0 ? final + 4 : final;
            CloseHandle(h);
        }
    }
    if (result.size() >= outSize) {
        OS_FileFailed(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
    return true;
}

// Creates a new file in the target's own folder, because OS_ReplaceFile can then rename it within
// one volume. For "save\a.dat", process 1234 and counter 0, the name is "save\.a.dat.1234-0.tmp".
TOsFile *OS_CreateTempBeside(const char *target, char *tempName, std::size_t tempSize)
{
    static std::atomic<unsigned> counter{0};
    const char *slash = nullptr;
    for (const char *p = target; *p; p++)
        if (*p == '/' || *p == '\\')
            slash = p;
    const std::string folder(target, slash ? slash + 1 : target);
    // Cut to 200 so the whole name fits a 255-character limit: with two 10-digit numbers, the
    // dots, the dash and ".tmp" it reaches 227.
    const std::string base = std::string(slash ? slash + 1 : target).substr(0, 200);
    for (int attempt = 0; attempt < 100; attempt++) {
        const std::string name = folder + "." + base + "." + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
        if (name.size() >= tempSize) {
            OS_FileFailed(ERROR_FILENAME_EXCED_RANGE);
            return nullptr;
        }
        // CREATE_NEW fails on a name already taken instead of opening that file. Sharing is 0, so
        // the file must be closed before it can be renamed.
        HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a taken name is worth another try, since the counter gives a new one each time;
        // other errors would repeat.
        if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
            continue;
        if (h == INVALID_HANDLE_VALUE) {
            OS_FileFailed(GetLastError());
            return nullptr;
        }
        std::memcpy(tempName, name.c_str(), name.size() + 1);
        return new TOsFile{h};
    }
    OS_FileFailed(ERROR_FILE_EXISTS);
    return nullptr;
}

// Writes over something that exists, from its first byte; nothing is created and the old contents
// are not cut off beforehand.
TOsFile *OS_OpenInPlace(const char *path)
{
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        OS_FileFailed(GetLastError());
        return nullptr;
    }
    return new TOsFile{h};
}

bool OS_WriteFile(TOsFile *file, const void *data, std::size_t size)
{
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        // WriteFile counts in 32 bits, so large blocks go in pieces of at most 1 GiB: 2.5 GiB
        // takes at least three calls. A failure can leave the earlier pieces written.
        DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size), written = 0;
        if (!WriteFile(file->handle, at, chunk, &written, nullptr))
            return OS_FileFailed(GetLastError());
        // A success that wrote nothing would otherwise repeat forever.
        if (written == 0)
            return OS_FileFailed(ERROR_WRITE_FAULT);
        at += written;
        size -= written;
    }
    return true;
}

bool OS_SyncFile(TOsFile *file)
{
    // Only disk files have buffers to flush here; for a device or pipe there is nothing to do, and
    // that counts as success.
    if (GetFileType(file->handle) != FILE_TYPE_DISK)
        return true;
    return FlushFileBuffers(file->handle) || OS_FileFailed(GetLastError());
}

// The record is gone whatever the result, so the file must not be used or closed again.
bool OS_CloseFile(TOsFile *file)
{
    const BOOL ok = CloseHandle(file->handle);
    // Saved before the delete, which may change the thread's last error.
    const DWORD error = GetLastError();
    delete file;
    return ok || OS_FileFailed(error);
}

// Comes after OS_SyncFile and OS_CloseFile on the new file. No copying is allowed, so a move to
// another volume fails instead of becoming a copy that could stop halfway.
bool OS_ReplaceFile(const char *from, const char *to)
{
    // One step, written through before it returns.
    if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return OS_FileFailed(GetLastError());
    return true;
}

// A file that does not exist is a failure too.
bool OS_RemoveFile(const char *path)
{
    return DeleteFileA(path) || OS_FileFailed(GetLastError());
}

// ---- The installed program and the user's folders ----
// The Windows build runs from the folder it was unpacked in (the zip holds the program, its libraries
// and its data side by side), so it is never "installed": its files stay in the working folder.

bool OS_Installed()
{
    return false;
}

const char *OS_DataDir()
{
    return OS_ExeDir();
}

// Only builds the name, with a trailing separator: a base of "D:\set\" gives "D:\set\ombrine\".
// The folder itself is not created; OS_MakeFoldersFor can do that.
bool OS_UserFolder(TOsUserFolder kind, char *out, std::size_t outSize)
{
    // Roaming settings in %APPDATA%, the log in %LOCALAPPDATA%.
    const char *base = std::getenv(kind == TOsUserFolder::Config ? "APPDATA" : "LOCALAPPDATA");
    if (outSize)
        out[0] = 0;
    // A relative base would make the result depend on the working folder.
    if (!base || !OS_IsAbsolute(base))
        return OS_FileFailed(ERROR_PATH_NOT_FOUND);
    std::string folder = base;
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    folder += "\\ombrine\\";
    if (folder.size() >= outSize)
        return OS_FileFailed(ERROR_FILENAME_EXCED_RANGE);
    std::memcpy(out, folder.c_str(), folder.size() + 1);
    return true;
}

// The kind makes no difference: the name is passed back unchanged, in line with OS_Installed being
// false.
bool OS_UserFile(const char *name, TOsUserFolder kind, char *out, std::size_t outSize)
{
    if (!out || outSize == 0)
        return false;
    out[0] = 0;
    // The length must stay below outSize, as the strcpy below does not check it.
    if (!name || !name[0] || std::strlen(name) >= outSize)
        return OS_FileFailed(ERROR_FILENAME_EXCED_RANGE);
    std::strcpy(out, name);
    return true;
}

// Creates the folders a file's path needs, from the outermost in. The part after the last
// separator is taken as the file: "a\b\c.txt" creates "a", then "a\b", and "c.txt" alone creates
// nothing.
bool OS_MakeFoldersFor(const char *path)
{
    if (!path || !path[0])
        return OS_FileFailed(ERROR_PATH_NOT_FOUND);
    std::string folder;
    for (const char *at = path; *at; at++) {
        const bool separator = *at == '\\' || *at == '/';
        // Skip the root ("\", "C:\") and the server part of a UNC name.
        if (separator && !folder.empty() && folder.back() != ':' && folder != "\\" && folder != "\\\\") {
            if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                return OS_FileFailed(GetLastError());
            // A plain file of that name also reports "already exists", so the attributes must
            // confirm a folder.
            DWORD attributes = GetFileAttributesA(folder.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                return OS_FileFailed(ERROR_DIRECTORY);
        }
        folder += *at;
    }
    return true;
}
