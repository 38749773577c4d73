// Child processes, the wall clock for progress figures, and small process-wide services: a program
// started with an argument vector (never through a shell) whose standard input is a pipe we write
// into, the search of a program on PATH, the terminal test of a stream, and environment variables.
// The wall time here only measures how fast a recording goes; the show itself takes its time from
// platform/clock.h. Any thread, one child per TProcess.
#pragma once
#include <cstddef>

struct TProcess {
    int pid = -1;    // -1: none
    int input = -1;  // write end of the child's standard input, -1 once closed
};

// The full path of `name` (no '/' in it) on PATH, if an executable file of that name is there.
bool PROCESS_FindProgram(const char *name, char *path, std::size_t pathSize);
// Starts `program` (a full path) with the null-terminated argument vector; its standard input reads
// what PROCESS_Write sends, its standard output and error are ours. The child runs in a process group
// of its own, so a terminal's Ctrl-C reaches only this process, which decides what becomes of the
// child. False with the reason in `error`.
bool PROCESS_Start(const char *program, const char *const *argv, TProcess *process, char *error,
                   std::size_t errorSize);
// Writes all of `data` to the child's input; false when the child has gone (no SIGPIPE is raised).
bool PROCESS_Write(TProcess *process, const void *data, std::size_t size);
// Closes the child's input and waits for it: its exit status, 128 + the signal when a signal ended
// it, or -1 when there was no child.
int PROCESS_Finish(TProcess *process);
// Ends the child at once (SIGKILL) and reaps it.
void PROCESS_Kill(TProcess *process);

// Writes past a file-size limit or into a closed pipe fail with an error (EFBIG, EPIPE) instead of
// ending the process with a signal, so the writer can report them and clean up.
void PROCESS_WriteErrorsNotSignals();

// Interrupts: Ctrl-C (SIGINT) and termination requests (SIGTERM). From this call on each one is
// counted instead of ending the process, and `handler` (may be null) runs at once with the signal
// number and the count so far; it runs in the signal's context, so it may only store atomics.
using TInterruptHandler = void (*)(int signal, int count);
void PROCESS_CatchInterrupts(TInterruptHandler handler);
// Interrupts counted so far, and the signal number of the last one (0 when none).
int PROCESS_InterruptCount();
int PROCESS_LastInterrupt();

// Seconds of real time since the first call (a monotonic clock).
double PROCESS_WallSeconds();
// True when standard error (standard output) is a terminal.
bool PROCESS_StderrIsTerminal();
bool PROCESS_StdoutIsTerminal();
// Sets an environment variable of this process (for libraries that read it, before they start).
void PROCESS_SetEnv(const char *name, const char *value);
