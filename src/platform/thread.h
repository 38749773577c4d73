// Threads of the system: the demo thread is started and joined here, and thread priorities are
// mapped onto what the system allows. Any thread.
#pragma once
#include <cstdint>

// A thread handle: the kernel thread id; THREAD_Invalid (all bits set) when there is none.
using TThreadHandle = std::uint64_t;
constexpr TThreadHandle THREAD_Invalid = ~TThreadHandle(0);

// The calling thread's handle.
TThreadHandle THREAD_Current();

// Starts `routine(argument)` on a new thread; false (with the reason in `error`) when it cannot start.
// Its handle is stored in `*handle` before the routine runs.
bool THREAD_Start(void (*routine)(void *), void *argument, TThreadHandle *handle, char *error, int errorSize);
// Waits for the thread started last by THREAD_Start to end.
void THREAD_Join();

// The system's priority value a level 0..5 asks for (lowest, below normal, normal, above normal, highest,
// time-critical); levels outside 0..5 give false (the priority stays as it is).
bool THREAD_PriorityValue(int level, int *value);
// Applies a priority level to a thread. Where the system refuses the value (raising priority needs
// privileges), the nearest allowed value is used. Returns the value applied, or writes the
// reason into `message` and returns false; `message` also tells when a nearer value was taken.
bool THREAD_SetPriority(TThreadHandle thread, int level, int *applied, char *message, int messageSize);
