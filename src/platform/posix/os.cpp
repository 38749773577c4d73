// Operating-system services on POSIX systems: stderr, message boxes through the window backend,
// dlopen beside the executable or from the installed library folder, the installed data folder, the
// user's XDG folders, file calls for safe saves (open, write, fsync, rename).
#include "platform/os.h"

#include "platform/platform_local.h"

#include <cpuid.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>

// The installed folders as the build set them (cmake/install.cmake): the data folder from the
// prefix, and the data and library folders relative to the programs' folder, which hold wherever the
// install tree or an unpacked package lies.
#ifndef OMBRINE_DATA_DIR
#define OMBRINE_DATA_DIR "/usr/local/share/ombrine"
#endif
#ifndef OMBRINE_DATA_RELDIR
#define OMBRINE_DATA_RELDIR "../share/ombrine"
#endif
#ifndef OMBRINE_LIB_RELDIR
#define OMBRINE_LIB_RELDIR "../lib/ombrine"
#endif

static thread_local char OS_LastLibraryError[512];


void OS_DebugOutput(const char *text)
{
    if (!OS_Verbose())
        return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

const char *OS_ProgramName()
{
    static char name[256];
    static std::once_flag once;
    std::call_once(once, [] {
        char path[4096];
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        path[n > 0 ? n : 0] = 0;
        const char *slash = std::strrchr(path, '/');
        const char *base = n > 0 ? (slash ? slash + 1 : path) : "intro";
        std::size_t length = std::strlen(base) < sizeof name - 1 ? std::strlen(base) : sizeof name - 1;
        std::memcpy(name, base, length);
        name[length] = 0;
    });
    return name;
}

const char *OS_ExeDir()
{
    static char dir[4096];
    static std::once_flag once;
    std::call_once(once, [] {
        ssize_t n = readlink("/proc/self/exe", dir, sizeof dir - 1);
        if (n <= 0) {
            std::strcpy(dir, "./");
            return;
        }
        dir[n] = 0;
        char *slash = std::strrchr(dir, '/');
        if (slash)
            slash[1] = 0;
        else
            std::strcpy(dir, "./");
    });
    return dir;
}

static bool OS_EndsWithNoCase(const char *text, const char *end)
{
    std::size_t n = std::strlen(text), m = std::strlen(end);
    return n >= m && strcasecmp(text + n - m, end) == 0;
}

void OS_LibraryFileName(const char *name, char *out, std::size_t outSize)
{
    if (!out || outSize == 0)
        return;
    name = name ? name : "";
    std::size_t length = std::strlen(name);
    if (OS_EndsWithNoCase(name, ".so")) {
        std::snprintf(out, outSize, "%s", name);
        return;
    }
    if (OS_EndsWithNoCase(name, ".dll"))
        length -= 4;
    std::snprintf(out, outSize, "lib%.*s.so", static_cast<int>(length), name);
}

static bool OS_IsFile(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

static bool OS_IsFolder(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// `relative` from the executable's folder into `dir` with a trailing '/', without its ".." steps when
// the folder exists; false when it does not.
static bool OS_BesideExe(const char *relative, char *dir, std::size_t size)
{
    std::snprintf(dir, size, "%s%s/", OS_ExeDir(), relative);
    char *real = realpath(dir, nullptr);
    if (real && std::strlen(real) + 2 <= size)
        std::snprintf(dir, size, "%s/", std::strcmp(real, "/") == 0 ? "" : real);
    std::free(real);
    return OS_IsFolder(dir);
}

// The installed library folder found from the executable's folder, with a trailing '/'.
static const char *OS_LibDir()
{
    static char dir[4608];
    static std::once_flag once;
    std::call_once(once, [] { OS_BesideExe(OMBRINE_LIB_RELDIR, dir, sizeof dir); });
    return dir;
}

bool OS_Installed()
{
    static std::atomic<int> installed{-1};
    int known = installed.load(std::memory_order_relaxed);
    if (known < 0) {
        known = OS_IsFolder(OS_LibDir()) ? 1 : 0;
        installed.store(known, std::memory_order_relaxed);
    }
    return known != 0;
}

void *OS_LoadLibrary(const char *name)
{
    OS_LastLibraryError[0] = 0;
    if (!name || !name[0] || std::strchr(name, '/')) {
        std::snprintf(OS_LastLibraryError, sizeof OS_LastLibraryError,
                      "library names may not hold a folder");
        return nullptr;
    }
    // Beside the program first (the build's run folder), then the installed library folder. The first
    // file that exists is the one loaded: a library that fails to load is reported, not passed over.
    const char *folders[] = {OS_ExeDir(), OS_LibDir()};
    for (const char *folder : folders) {
        char path[4608 + 256];
        int n = std::snprintf(path, sizeof path, "%s%s", folder, name);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path || !OS_IsFile(path))
            continue;
        void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char *why = dlerror();
            std::snprintf(OS_LastLibraryError, sizeof OS_LastLibraryError, "%s", why ? why : "unknown");
        }
        return library;
    }
    const std::string why = std::string(name) + " is neither in " + OS_ExeDir() + " nor in " + OS_LibDir();
    std::snprintf(OS_LastLibraryError, sizeof OS_LastLibraryError, "%s", why.c_str());
    return nullptr;
}

void *OS_LoadSystemLibrary(const char *name)
{
    OS_LastLibraryError[0] = 0;
    if (!name || !name[0] || std::strchr(name, '/')) {
        std::snprintf(OS_LastLibraryError, sizeof OS_LastLibraryError, "library names may not hold a folder");
        return nullptr;
    }
    // A bare name: the loader's own search (the program's run path, LD_LIBRARY_PATH, its cache and
    // the system folders), as for the libraries the program is linked with.
    void *library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *why = dlerror();
        std::snprintf(OS_LastLibraryError, sizeof OS_LastLibraryError, "%s", why ? why : name);
    }
    return library;
}

void *OS_GetSymbol(void *library, const char *name)
{
    if (!library || !name)
        return nullptr;
    return dlsym(library, name);
}

void OS_FreeLibrary(void *library)
{
    if (library)
        dlclose(library);
}

const char *OS_LibraryError()
{
    return OS_LastLibraryError;
}

const char *OS_DataDir()
{
    static char dir[4608];
    static std::once_flag once;
    std::call_once(once, [] {
        if (!OS_BesideExe(OMBRINE_DATA_RELDIR, dir, sizeof dir))
            std::snprintf(dir, sizeof dir, "%s/", OMBRINE_DATA_DIR);
    });
    return dir;
}

bool OS_FindDataFile(const char *name, char *out, std::size_t outSize)
{
    if (!out || outSize == 0)
        return false;
    std::snprintf(out, outSize, "%s", name ? name : "");
    if (!name || !name[0])
        return false;
    if (name[0] == '/')
        return OS_IsFile(name);
    if (OS_IsFile(name))
        return true;
    // The configured data folder comes last even when the one found from the executable is another
    // (a package unpacked elsewhere finds its own data first).
    const char *roots[] = {OS_ExeDir(), OS_DataDir(), OMBRINE_DATA_DIR "/"};
    for (const char *root : roots) {
        char path[4608];
        int n = std::snprintf(path, sizeof path, "%s%s", root, name);
        if (n > 0 && static_cast<std::size_t>(n) < sizeof path && OS_IsFile(path)) {
            if (static_cast<std::size_t>(n) >= outSize)
                return false;  // found, but the caller's buffer cannot hold the path
            std::memcpy(out, path, n + 1);
            return true;
        }
    }
    return false;
}

bool OS_CpuHasMmx()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    return (edx >> 23) & 1;
}

int OS_CompareNoCase(const char *a, const char *b)
{
    return strcasecmp(a, b);
}

int OS_CompareNoCaseN(const char *a, const char *b, std::size_t n)
{
    return strncasecmp(a, b, n);
}

std::size_t OS_BlockSize(void *block)
{
    return malloc_usable_size(block);
}

bool OS_KeepLargeBlocksApart()
{
#ifdef __GLIBC__
    // A fixed threshold: glibc's moving one rises to the size of each large block freed, after which
    // blocks of that size come from the heap and their pages stay with it.
    return mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
#else
    return false;
#endif
}

bool OS_ReleaseFreeMemory()
{
#ifdef __GLIBC__
    return malloc_trim(0) != 0;  // every arena, the free pages inside the heaps too
#else
    return false;
#endif
}

// ---- Files for safe saves ----

struct TOsFile {
    int fd;
};

static thread_local char OS_LastFileError[256];

// Keeps the reason of a failed call (an errno value) for OS_FileError; returns false.
static bool OS_FileFailed(int error)
{
    std::snprintf(OS_LastFileError, sizeof OS_LastFileError, "%s", std::strerror(error));
    return false;
}

const char *OS_FileError()
{
    return OS_LastFileError;
}

TOsPathKind OS_PathKind(const char *path)
{
    struct stat st;
    OS_LastFileError[0] = 0;
    if (stat(path, &st) != 0) {
        if (errno != ENOENT)
            OS_FileFailed(errno);
        return TOsPathKind::None;
    }
    return S_ISREG(st.st_mode) ? TOsPathKind::File : S_ISDIR(st.st_mode) ? TOsPathKind::Folder : TOsPathKind::Other;
}

bool OS_ResolveLink(const char *path, char *out, std::size_t outSize)
{
    struct stat st;
    char *real = nullptr;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode))
        real = realpath(path, nullptr);
    const char *result = real ? real : path;
    const bool fits = std::strlen(result) < outSize;
    if (fits)
        std::strcpy(out, result);
    else
        OS_FileFailed(ENAMETOOLONG);
    std::free(real);
    return fits;
}

TOsFile *OS_CreateTempBeside(const char *target, char *tempName, std::size_t tempSize)
{
    // "FOLDER/.NAME.PID-N.tmp": hidden, unique per process and call, and within the 255 bytes of a
    // file name even when NAME is as long as a name can be.
    static std::atomic<unsigned> counter{0};
    const char *slash = std::strrchr(target, '/');
    const std::string folder(target, slash ? slash + 1 : target);
    const std::string base = std::string(slash ? slash + 1 : target).substr(0, 200);
    struct stat st;
    const bool replaces = stat(target, &st) == 0 && S_ISREG(st.st_mode);
    for (int attempt = 0; attempt < 100; attempt++) {
        const std::string name = folder + "." + base + "." + std::to_string(getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
        if (name.size() >= tempSize) {
            OS_FileFailed(ENAMETOOLONG);
            return nullptr;
        }
        // A new file gets 0666 less the umask, as any new file; a replacement the old file's mode.
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            OS_FileFailed(errno);
            return nullptr;
        }
        if (replaces)
            fchmod(fd, st.st_mode & 07777);
        std::memcpy(tempName, name.c_str(), name.size() + 1);
        return new TOsFile{fd};
    }
    OS_FileFailed(EEXIST);
    return nullptr;
}

TOsFile *OS_OpenInPlace(const char *path)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        OS_FileFailed(errno);
        return nullptr;
    }
    return new TOsFile{fd};
}

bool OS_WriteFile(TOsFile *file, const void *data, std::size_t size)
{
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = write(file->fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return OS_FileFailed(n < 0 ? errno : EIO);
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool OS_SyncFile(TOsFile *file)
{
    return fsync(file->fd) == 0 || OS_FileFailed(errno);
}

bool OS_CloseFile(TOsFile *file)
{
    const int result = close(file->fd);
    const int error = errno;
    delete file;
    return result == 0 || OS_FileFailed(error);
}

bool OS_ReplaceFile(const char *from, const char *to)
{
    if (rename(from, to) != 0)
        return OS_FileFailed(errno);
    // The rename itself is on the disk only once its folder is.
    const char *slash = std::strrchr(to, '/');
    const std::string folder = slash ? std::string(to, slash == to ? slash + 1 : slash) : std::string(".");
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return true;
}

bool OS_RemoveFile(const char *path)
{
    return unlink(path) == 0 || OS_FileFailed(errno);
}

// ---- The user's folders ----

// Keeps a reason of our own for OS_FileError; returns false.
static bool OS_FileFailedWith(const char *reason)
{
    std::snprintf(OS_LastFileError, sizeof OS_LastFileError, "%s", reason);
    return false;
}

bool OS_UserFolder(TOsUserFolder kind, char *out, std::size_t outSize)
{
    const bool config = kind == TOsUserFolder::Config;
    const char *variable = std::getenv(config ? "XDG_CONFIG_HOME" : "XDG_STATE_HOME");
    std::string folder;
    if (variable && variable[0] == '/') {
        folder = variable;
    } else {
        // HOME, else the account's home folder (a session without HOME still has one).
        const char *home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const struct passwd *account = getpwuid(getuid());
            home = account && account->pw_dir && account->pw_dir[0] == '/' ? account->pw_dir : nullptr;
        }
        if (!home) {
            if (outSize)
                out[0] = 0;
            return OS_FileFailedWith(config ? "no home folder (HOME and XDG_CONFIG_HOME are not set)"
                                            : "no home folder (HOME and XDG_STATE_HOME are not set)");
        }
        folder = std::string(home) + (config ? "/.config" : "/.local/state");
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    folder += folder == "/" ? "ombrine/" : "/ombrine/";
    if (folder.size() >= outSize) {
        if (outSize)
            out[0] = 0;
        return OS_FileFailed(ENAMETOOLONG);
    }
    std::memcpy(out, folder.c_str(), folder.size() + 1);
    return true;
}

bool OS_UserFile(const char *name, TOsUserFolder kind, char *out, std::size_t outSize)
{
    if (!out || outSize == 0)
        return false;
    out[0] = 0;
    if (!name || !name[0] || std::strlen(name) >= outSize)
        return OS_FileFailed(ENAMETOOLONG);
    struct stat st;
    const bool here = lstat(name, &st) == 0 || lstat("ombrine.cfg", &st) == 0;
    if (here || !OS_Installed()) {
        std::strcpy(out, name);
        return true;
    }
    if (!OS_UserFolder(kind, out, outSize))
        return false;
    if (std::strlen(out) + std::strlen(name) >= outSize) {
        out[0] = 0;
        return OS_FileFailed(ENAMETOOLONG);
    }
    std::strcat(out, name);
    return true;
}

bool OS_MakeFoldersFor(const char *path)
{
    if (!path || !path[0])
        return OS_FileFailed(ENOENT);
    std::string folder;
    for (const char *at = path; *at; at++) {
        if (*at == '/' && !folder.empty() && folder != "/") {
            if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
                return OS_FileFailed(errno);
            if (!OS_IsFolder(folder.c_str()))
                return OS_FileFailed(ENOTDIR);
        }
        folder += *at;
    }
    return true;
}
