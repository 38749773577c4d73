// The run of the intro: the window class and window, the window procedure on the window's events
// (keys into GBL_Keys, ESC, F8, F9, F11, F12, window closed), thread mode and single-thread mode,
// thread priorities and the processor speed test. Main thread, except SYS_MainThread (the demo
// thread) and SYS_TestCpuSpeed (whichever thread runs the demo).
#pragma once
#include "platform/thread.h"
#include "platform/window.h"

// The thread that runs DEMO_Main; THREAD_Invalid when the demo thread has ended.
extern std::atomic<TThreadHandle> GBL_MainThread;

void SYS_WindowProc(const TWindowEvent &event);
// Start-up steps 11 to 14: the window class (the window system and the window procedure), the variables,
// the main thread's priority in single-thread mode, the window. False ends the program.
bool SYS_RegisterClass();
void SYS_InitVariables();
void SYS_SetStartPriority();
bool SYS_CreateWindow();
// Runs the demo routine (DEMO_Main for the intro) in thread mode or single-thread mode and returns
// once it has returned; false when the demo thread cannot start.
using TDemoRoutine = void (*)(int argCount, char **args);
bool SYS_Run(TDemoRoutine demo);
// Closes the window and the window system (after the run).
void SYS_CloseWindow();

// Thread routine of thread mode.
void SYS_MainThread(void *argument);
// Applies the priority level (0 lowest .. 5 time-critical; anything else changes nothing) to a
// thread; refusals are logged, never fatal.
void SYS_SetPriority(TThreadHandle thread, int level);
// Cycles per millisecond of the time stamp counter over 2000 ms of the clock; applies the
// Priority setting to GBL_MainThread.
double SYS_TestCpuSpeed();
