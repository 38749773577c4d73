// Threads on Linux: std::thread for the demo thread, setpriority(PRIO_PROCESS, tid) for per-thread nice.
#include "platform/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <future>
#include <cstring>
#include <system_error>
#include <thread>

static std::thread THREAD_Last;

TThreadHandle THREAD_Current()
{
    return static_cast<TThreadHandle>(syscall(SYS_gettid));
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

bool THREAD_PriorityValue(int level, int *nice)
{
    // Lowest, below normal, normal, above normal, highest, time-critical.
    static constexpr int niceOfLevel[6] = {10, 5, 0, -5, -10, -20};
    if (level < 0 || level > 5)
        return false;
    *nice = niceOfLevel[level];
    return true;
}

bool THREAD_SetPriority(TThreadHandle thread, int level, int *applied, char *message, int messageSize)
{
    message[0] = 0;
    int nice = 0;
    if (!THREAD_PriorityValue(level, &nice)) {
        std::snprintf(message, static_cast<std::size_t>(messageSize), "priority level %i unknown", level);
        return false;
    }
    if (thread == THREAD_Invalid) {
        std::snprintf(message, static_cast<std::size_t>(messageSize), "no thread");
        return false;
    }
    const id_t tid = static_cast<id_t>(thread);
    if (setpriority(PRIO_PROCESS, tid, nice) == 0) {
        *applied = nice;
        return true;
    }
    const int first = errno;
    // Unprivileged threads may raise their nice value freely but lower it only down to
    // 20 - RLIMIT_NICE, so the nearest allowed value is the larger of the wish and that bound.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (errno == 0 && (first == EACCES || first == EPERM)) {
        int lowest = current;
        struct rlimit limit;
        if (getrlimit(RLIMIT_NICE, &limit) == 0) {
            const int allowed = limit.rlim_cur == RLIM_INFINITY ? -20 : 20 - static_cast<int>(limit.rlim_cur);
            if (allowed < lowest)
                lowest = allowed;
        }
        const int nearest = nice < lowest ? lowest : nice;
        if (nearest == current || setpriority(PRIO_PROCESS, tid, nearest) == 0) {
            *applied = nearest;
            std::snprintf(message, static_cast<std::size_t>(messageSize),
                          "nice %i not allowed (%s), nice %i used", nice, std::strerror(first), nearest);
            return true;
        }
    }
    std::snprintf(message, static_cast<std::size_t>(messageSize), "setpriority(%i): %s", nice, std::strerror(first));
    return false;
}
