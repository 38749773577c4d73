// The backend-independent part of the OS services: the verbose switch, error lines for the
// terminal, and message boxes (the setting, the window's handler, the backend's own box as the last
// resort, stderr when nobody can show one).
#include "platform/os.h"

#include "platform/platform_local.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static std::atomic<int> OS_BoxesSetting{-1};  // -1: not decided yet, from the environment
static std::atomic<TBoxHandler> OS_BoxHandler{nullptr};
static std::atomic<int> OS_VerboseSetting{-1};  // -1: not decided yet, from the environment

void OS_SetVerbose(bool verbose)
{
    OS_VerboseSetting.store(verbose ? 1 : 0, std::memory_order_relaxed);
}

bool OS_Verbose()
{
    int setting = OS_VerboseSetting.load(std::memory_order_relaxed);
    if (setting < 0) {
        const char *env = std::getenv("OMBRINE_DEBUG");
        setting = (env && env[0] && std::strcmp(env, "0") != 0) ? 1 : 0;
        OS_VerboseSetting.store(setting, std::memory_order_relaxed);
    }
    return setting != 0;
}

void OS_ErrorOutput(const char *text)
{
    std::size_t n = std::strlen(text ? text : "");
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' '))
        n--;
    std::fprintf(stderr, "%s: %.*s\n", OS_ProgramName(), static_cast<int>(n), text ? text : "");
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
