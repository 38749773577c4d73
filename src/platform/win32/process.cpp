// Child processes on Win32: CreateProcessA with one command line quoted by the rules the C runtime
// uses to split it again (so every argument arrives as it was, whatever it holds), an anonymous pipe
// for standard input, and console control events counted as interrupts.
#include "platform/process.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

// The process handles of our children, by process id (TProcess holds the id and the pipe's CRT
// descriptor).
static std::mutex PROCESS_Lock;
static std::unordered_map<int, HANDLE> PROCESS_Handles;

static bool PROCESS_IsProgramFile(const std::string &path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PROCESS_FindProgram(const char *name, char *path, std::size_t pathSize)
{
    if (!name || !name[0] || std::strchr(name, '/') || std::strchr(name, '\\') || std::strchr(name, ':') || !path
        || pathSize == 0)
        return false;
    const char *list = std::getenv("PATH");
    if (!list)
        return false;
    // Only the folders PATH names, never the working folder (which SearchPath would look in first).
    const std::string paths(list);
    const bool hasExtension = std::strchr(name, '.') != nullptr;
    std::size_t begin = 0;
    while (begin <= paths.size()) {
        std::size_t end = paths.find(';', begin);
        if (end == std::string::npos)
            end = paths.size();
        std::string folder = paths.substr(begin, end - begin);
        begin = end + 1;
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
            folder = folder.substr(1, folder.size() - 2);
        if (folder.empty())
            continue;
        if (folder.back() != '\\' && folder.back() != '/')
            folder += '\\';
        for (const char *extension : {".exe", ""}) {
            if (!extension[0] && !hasExtension)
                continue;
            const std::string candidate = folder + name + extension;
            if (PROCESS_IsProgramFile(candidate) && candidate.size() < pathSize) {
                std::snprintf(path, pathSize, "%s", candidate.c_str());
                return true;
            }
        }
    }
    return false;
}

// Appends one argument as the C runtime's command-line parser will read it back: plain when it has
// no blank or quote, else in quotes with each quote escaped and the backslashes before a quote (or
// before the closing quote) doubled.
static void PROCESS_AppendArgument(std::string &line, const char *argument)
{
    if (!line.empty())
        line += ' ';
    if (argument[0] && !std::strpbrk(argument, " \t\n\v\"")) {
        line += argument;
        return;
    }
    line += '"';
    for (const char *p = argument;; p++) {
        std::size_t backslashes = 0;
        while (*p == '\\') {
            backslashes++;
            p++;
        }
        if (!*p) {
            line.append(backslashes * 2, '\\');
            break;
        }
        if (*p == '"') {
            line.append(backslashes * 2 + 1, '\\');
            line += '"';
        } else {
            line.append(backslashes, '\\');
            line += *p;
        }
    }
    line += '"';
}

static void PROCESS_SystemText(DWORD code, char *out, std::size_t outSize)
{
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, out,
                             static_cast<DWORD>(outSize), nullptr);
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r' || out[n - 1] == ' ' || out[n - 1] == '.'))
        out[--n] = 0;
    if (n == 0)
        std::snprintf(out, outSize, "error %lu", static_cast<unsigned long>(code));
}

bool PROCESS_Start(const char *program, const char *const *argv, TProcess *process, char *error,
                   std::size_t errorSize)
{
    if (!program || !argv || !argv[0] || !process) {
        std::snprintf(error, errorSize, "no program to start");
        return false;
    }
    std::string line;
    for (const char *const *a = argv; *a; a++)
        PROCESS_AppendArgument(line, *a);
    // The child inherits the read end only; our write end stays ours.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 20)) {
        char why[256];
        PROCESS_SystemText(GetLastError(), why, sizeof why);
        std::snprintf(error, errorSize, "pipe: %s", why);
        return false;
    }
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    std::string mutableLine = line;  // CreateProcessA may write into the command line
    // A process group of its own: the console's Ctrl-C reaches only us, and we decide the child's end.
    const BOOL started = CreateProcessA(program, mutableLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                                        nullptr, nullptr, &startup, &info);
    const DWORD startError = GetLastError();
    CloseHandle(readEnd);
    if (!started) {
        CloseHandle(writeEnd);
        char why[256];
        PROCESS_SystemText(startError, why, sizeof why);
        std::snprintf(error, errorSize, "cannot start %s: %s", program, why);
        return false;
    }
    CloseHandle(info.hThread);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(writeEnd);
        TerminateProcess(info.hProcess, 137);
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hProcess);
        std::snprintf(error, errorSize, "cannot start %s: no descriptor for its input", program);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(PROCESS_Lock);
        PROCESS_Handles[static_cast<int>(info.dwProcessId)] = info.hProcess;
    }
    process->pid = static_cast<int>(info.dwProcessId);
    process->input = fd;
    return true;
}

bool PROCESS_Write(TProcess *process, const void *data, std::size_t size)
{
    if (!process || process->input < 0)
        return false;
    HANDLE pipe = reinterpret_cast<HANDLE>(_get_osfhandle(process->input));
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        DWORD chunk = size > (1u << 24) ? (1u << 24) : static_cast<DWORD>(size), written = 0;
        // A child that has gone gives ERROR_BROKEN_PIPE or ERROR_NO_DATA: a failed write, no signal.
        if (!WriteFile(pipe, at, chunk, &written, nullptr) || written == 0)
            return false;
        at += written;
        size -= written;
    }
    return true;
}

// Waits for the child and forgets it: its exit code, or -1 when it is not ours.
static int PROCESS_Reap(TProcess *process)
{
    HANDLE handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(PROCESS_Lock);
        auto found = PROCESS_Handles.find(process->pid);
        if (found != PROCESS_Handles.end()) {
            handle = found->second;
            PROCESS_Handles.erase(found);
        }
    }
    process->pid = -1;
    if (!handle)
        return -1;
    WaitForSingleObject(handle, INFINITE);
    DWORD code = 0;
    const bool known = GetExitCodeProcess(handle, &code) != 0;
    CloseHandle(handle);
    return known ? static_cast<int>(code) : -1;
}

static void PROCESS_CloseInput(TProcess *process)
{
    if (process->input >= 0) {
        _close(process->input);
        process->input = -1;
    }
}

int PROCESS_Finish(TProcess *process)
{
    if (!process || process->pid < 0)
        return -1;
    PROCESS_CloseInput(process);
    return PROCESS_Reap(process);
}

void PROCESS_Kill(TProcess *process)
{
    if (!process || process->pid < 0)
        return;
    PROCESS_CloseInput(process);
    {
        std::lock_guard<std::mutex> lock(PROCESS_Lock);
        auto found = PROCESS_Handles.find(process->pid);
        if (found != PROCESS_Handles.end())
            TerminateProcess(found->second, 137);  // 128 + SIGKILL, as the POSIX backend reports it
    }
    PROCESS_Reap(process);
}

void PROCESS_WriteErrorsNotSignals()
{
    // Windows raises no signal for a closed pipe or a full disk: writes fail with an error already.
}

static std::atomic<int> PROCESS_Interrupts{0};
static std::atomic<int> PROCESS_Signal{0};
static std::atomic<TInterruptHandler> PROCESS_Handler{nullptr};

// Console control events arrive on a thread of their own: Ctrl-C counts as SIGINT, the rest
// (Ctrl-Break, the console closing, logoff, shutdown) as SIGTERM.
static BOOL WINAPI PROCESS_OnControl(DWORD type)
{
    const int signal = type == CTRL_C_EVENT ? SIGINT : SIGTERM;
    const int count = PROCESS_Interrupts.fetch_add(1, std::memory_order_relaxed) + 1;
    PROCESS_Signal.store(signal, std::memory_order_relaxed);
    if (TInterruptHandler handler = PROCESS_Handler.load(std::memory_order_relaxed))
        handler(signal, count);
    return TRUE;
}

void PROCESS_CatchInterrupts(TInterruptHandler handler)
{
    PROCESS_Handler.store(handler, std::memory_order_relaxed);
    SetConsoleCtrlHandler(PROCESS_OnControl, TRUE);
}

int PROCESS_InterruptCount()
{
    return PROCESS_Interrupts.load(std::memory_order_relaxed);
}

int PROCESS_LastInterrupt()
{
    return PROCESS_Signal.load(std::memory_order_relaxed);
}

double PROCESS_WallSeconds()
{
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point start = Clock::now();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool PROCESS_StderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

bool PROCESS_StdoutIsTerminal()
{
    return _isatty(_fileno(stdout)) != 0;
}

void PROCESS_SetEnv(const char *name, const char *value)
{
    // The C runtime's copy (getenv) and the system's (children, and libraries that ask Win32).
    if (name && value) {
        _putenv_s(name, value);
        SetEnvironmentVariableA(name, value);
    }
}
