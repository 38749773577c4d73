// Threads on Win32: std::thread (winpthreads) for the demo thread; the handle is the kernel thread id,
// and priorities are the Win32 thread priorities themselves, applied with SetThreadPriority.
#include "platform/thread.h"

#include <windows.h>

#include <cstdio>
#include <future>
#include <system_error>
#include <thread>

static std::thread THREAD_Last;

TThreadHandle THREAD_Current()
{
    return static_cast<TThreadHandle>(GetCurrentThreadId());
}

bool THREAD_Start(void (*routine)(void *), void *argument, TThreadHandle *handle, char *error, int errorSize)
{
    // The new thread writes the handle, then says it has started. A promise rather than an atomic
    // flag: its shared state lives until both sides let go, so the thread may signal after the
    // starter has returned, and the wait cannot miss the signal (an atomic wait without a futex, as
    // MinGW's runtime has it, could sleep for ever).
    std::promise<void> started;
    std::future<void> ready = started.get_future();
    try {
        THREAD_Last = std::thread([routine, argument, handle, started = std::move(started)]() mutable {
            *handle = THREAD_Current();
            started.set_value();
            routine(argument);
        });
    } catch (const std::system_error &e) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "%s", e.what());
        return false;
    }
    ready.wait();
    return true;
}

void THREAD_Join()
{
    if (THREAD_Last.joinable())
        THREAD_Last.join();
}

bool THREAD_PriorityValue(int level, int *value)
{
    static constexpr int valueOfLevel[6] = {
        THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
        THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL,
    };
    if (level < 0 || level > 5)
        return false;
    *value = valueOfLevel[level];
    return true;
}

bool THREAD_SetPriority(TThreadHandle thread, int level, int *applied, char *message, int messageSize)
{
    message[0] = 0;
    int value = 0;
    if (!THREAD_PriorityValue(level, &value)) {
        std::snprintf(message, static_cast<std::size_t>(messageSize), "priority level %i unknown", level);
        return false;
    }
    if (thread == THREAD_Invalid) {
        std::snprintf(message, static_cast<std::size_t>(messageSize), "no thread");
        return false;
    }
    HANDLE h = OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, static_cast<DWORD>(thread));
    if (!h) {
        std::snprintf(message, static_cast<std::size_t>(messageSize), "OpenThread(%lu): error %lu",
                      static_cast<unsigned long>(thread), GetLastError());
        return false;
    }
    const bool ok = SetThreadPriority(h, value) != 0;
    const DWORD error = GetLastError();
    if (ok)
        *applied = GetThreadPriority(h);
    CloseHandle(h);
    if (!ok) {
        std::snprintf(message, static_cast<std::size_t>(messageSize), "SetThreadPriority(%i): error %lu", value,
                      static_cast<unsigned long>(error));
        return false;
    }
    if (*applied != value)
        std::snprintf(message, static_cast<std::size_t>(messageSize), "priority %i not allowed, %i used", value,
                      *applied);
    return true;
}
