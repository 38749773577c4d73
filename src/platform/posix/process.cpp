// Child processes on posix_spawn with a pipe for standard input; wall time from CLOCK_MONOTONIC.
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char **environ;

bool PROCESS_FindProgram(const char *name, char *path, std::size_t pathSize)
{
    if (!name || !name[0] || std::strchr(name, '/') || !path || pathSize == 0)
        return false;
    const char *list = std::getenv("PATH");
    if (!list)
        return false;
    std::string paths(list);
    std::size_t begin = 0;
    while (begin <= paths.size()) {
        std::size_t end = paths.find(':', begin);
        if (end == std::string::npos)
            end = paths.size();
        // An empty entry means the working folder.
        const std::string folder = end > begin ? paths.substr(begin, end - begin) : std::string(1, '.');
        const std::string candidate = folder + "/" + name;
        struct stat info;
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0
            && candidate.size() < pathSize) {
            std::snprintf(path, pathSize, "%s", candidate.c_str());
            return true;
        }
        begin = end + 1;
    }
    return false;
}

bool PROCESS_Start(const char *program, const char *const *argv, TProcess *process, char *error,
                   std::size_t errorSize)
{
    if (!program || !argv || !argv[0] || !process) {
        std::snprintf(error, errorSize, "no program to start");
        return false;
    }
    // A child that goes away must give a write error, not end this process.
    ::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        std::snprintf(error, errorSize, "pipe: %s", std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);  // the copy on 0 is inherited, the rest close
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);  // a group of its own: the terminal's signals stay ours
    pid_t pid = -1;
    const int result =
        ::posix_spawn(&pid, program, &actions, &attributes, const_cast<char *const *>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (result != 0) {
        ::close(fds[1]);
        std::snprintf(error, errorSize, "cannot start %s: %s", program, std::strerror(result));
        return false;
    }
    // A pipe that holds a whole frame or so: the writer hands over a frame in one or two steps
    // instead of sixteen 64 KiB ones, each of which waits for the child to be scheduled. 1 MiB is
    // what an unprivileged process may ask for (pipe-max-size); a refusal keeps the default.
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    process->pid = pid;
    process->input = fds[1];
    return true;
}

bool PROCESS_Write(TProcess *process, const void *data, std::size_t size)
{
    if (!process || process->input < 0)
        return false;
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(process->input, at, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

static int PROCESS_Reap(TProcess *process)
{
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(process->pid, &status, 0);
    while (r < 0 && errno == EINTR);
    process->pid = -1;
    if (r < 0)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

int PROCESS_Finish(TProcess *process)
{
    if (!process || process->pid < 0)
        return -1;
    if (process->input >= 0) {
        ::close(process->input);
        process->input = -1;
    }
    return PROCESS_Reap(process);
}

void PROCESS_Kill(TProcess *process)
{
    if (!process || process->pid < 0)
        return;
    if (process->input >= 0) {
        ::close(process->input);
        process->input = -1;
    }
    ::kill(process->pid, SIGKILL);
    PROCESS_Reap(process);
}

void PROCESS_WriteErrorsNotSignals()
{
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

double PROCESS_WallSeconds()
{
    static const double start = [] {
        timespec t;
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }();
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9 - start;
}

static std::atomic<int> PROCESS_Interrupts{0};
static std::atomic<int> PROCESS_Signal{0};
static std::atomic<TInterruptHandler> PROCESS_Handler{nullptr};

static void PROCESS_OnSignal(int signal)
{
    const int count = PROCESS_Interrupts.fetch_add(1, std::memory_order_relaxed) + 1;
    PROCESS_Signal.store(signal, std::memory_order_relaxed);
    if (TInterruptHandler handler = PROCESS_Handler.load(std::memory_order_relaxed))
        handler(signal, count);
}

void PROCESS_CatchInterrupts(TInterruptHandler handler)
{
    PROCESS_Handler.store(handler, std::memory_order_relaxed);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = PROCESS_OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // writes in progress go on; the show ends at its next frame
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int PROCESS_InterruptCount()
{
    return PROCESS_Interrupts.load(std::memory_order_relaxed);
}

int PROCESS_LastInterrupt()
{
    return PROCESS_Signal.load(std::memory_order_relaxed);
}

bool PROCESS_StderrIsTerminal()
{
    return ::isatty(2) != 0;
}

bool PROCESS_StdoutIsTerminal()
{
    return ::isatty(1) != 0;
}

void PROCESS_SetEnv(const char *name, const char *value)
{
    if (name && value)
        ::setenv(name, value, 1);
}
