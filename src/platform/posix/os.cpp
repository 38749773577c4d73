// Operating-system services on POSIX systems: stderr, message boxes through the window backend,
// dlopen beside the executable.
#include "platform/os.h"

#include "platform/platform_local.h"

#include <cpuid.h>
#include <dlfcn.h>
#include <malloc.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

#ifndef OMBRINE_DATA_DIR
#define OMBRINE_DATA_DIR "/usr/local/share/ombrine"
#endif

static std::atomic<int> OS_BoxesSetting{-1};  // -1: not decided yet, from the environment
static std::atomic<TBoxHandler> OS_BoxHandler{nullptr};
static char OS_LastLibraryError[512];

void OS_DebugOutput(const char *text)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void OS_SetBoxesEnabled(bool enabled)
{
    OS_BoxesSetting.store(enabled ? 1 : 0, std::memory_order_relaxed);
}

bool OS_BoxesEnabled()
{
    int setting = OS_BoxesSetting.load(std::memory_order_relaxed);
    if (setting < 0) {
        const char *env = std::getenv("OMBRINE_NOBOXES");
        setting = (env && std::strcmp(env, "0") != 0 && env[0]) ? 0 : 1;
        OS_BoxesSetting.store(setting, std::memory_order_relaxed);
    }
    return setting != 0;
}

void OS_SetBoxHandler(TBoxHandler handler)
{
    OS_BoxHandler.store(handler, std::memory_order_release);
}

int OS_MessageBox(void *owner, const char *caption, const char *text)
{
    if (!OS_BoxesEnabled()) {
        std::fprintf(stderr, "[%s] %s\n", caption, text);
        std::fflush(stderr);
        return 1;
    }
    TBoxHandler handler = OS_BoxHandler.load(std::memory_order_acquire);
    if (handler)
        return handler(owner, caption, text);
    if (!OS_SystemBox(owner, caption, text)) {
        // No window system to show it on: the text must still reach a person.
        std::fprintf(stderr, "[%s] %s\n", caption, text);
        std::fflush(stderr);
    }
    return 1;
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

void *OS_LoadLibrary(const char *name)
{
    OS_LastLibraryError[0] = 0;
    if (!name || !name[0] || std::strchr(name, '/')) {
        std::snprintf(OS_LastLibraryError, sizeof OS_LastLibraryError,
                      "library names may not hold a folder");
        return nullptr;
    }
    char path[4608];
    std::snprintf(path, sizeof path, "%s%s", OS_ExeDir(), name);
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *why = dlerror();
        std::snprintf(OS_LastLibraryError, sizeof OS_LastLibraryError, "%s", why ? why : "unknown");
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

static bool OS_IsFile(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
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
    const char *roots[] = {OS_ExeDir(), OMBRINE_DATA_DIR "/"};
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
