// Window procedure, window creation, the two run modes, priorities and the speed test.
#include "app/sys.h"

#include "platform/clock.h"
#include "base/config.h"
#include "base/log.h"
#include "sound/music.h"
#include "timeline/guio.h"
#include "base/global.h"
#include "video/profile.h"
#include "video/video.h"

// The demo routine runs either on a thread of its own or on the main thread, and the two sides
// meet only in shared flags. SYS_WindowProc turns key and close events into those flags, which the
// running show and the loops look at. In thread mode SYS_Run keeps the event loop on the main
// thread until SYS_MainThread raises GBL_MainDone; in single-thread mode it alternates events and
// GBL_FrameHook until GBL_Quit. SYS_InitVariables clears the flags, so it has to come before
// SYS_Run.
std::atomic<TThreadHandle> GBL_MainThread{THREAD_Invalid};
static TDemoRoutine SYS_Demo = nullptr;

// The load and the store are two separate steps, so a flag flipped here should have no second
// thread writing it at the same moment.
static void SYS_Toggle(std::atomic<std::uint8_t> &flag)
{
    flag.store(flag.load(std::memory_order_relaxed) ? 0 : 1, std::memory_order_relaxed);
}

void SYS_WindowProc(const TWindowEvent &event)
{
    switch (event.kind) {
    case WINDOW_Closed:
        // The close button ends the show at once, as a second ESC would.
        GBL_Close.store(1, std::memory_order_relaxed);
        GBL_Quit.store(1, std::memory_order_relaxed);
        break;
    case WINDOW_KeyDown:
        // Key 0 and codes from 256 up are dropped, so the code can index the key tables directly.
        if (event.key > 0 && event.key < 256) {
            // A new press (not the key's auto-repeat) is kept until the show has looked at it.
            if (!GBL_Keys[event.key].exchange(1, std::memory_order_relaxed))
                GBL_KeyTaps[event.key].store(1, std::memory_order_relaxed);
        }
        break;
    case WINDOW_KeyUp:
        if (event.key <= 0 || event.key >= 256)
            break;
        // Only the held state is cleared. The tap stays set, so a key pressed and released between
        // two looks of the show is not lost.
        GBL_Keys[event.key].store(0, std::memory_order_relaxed);
        // The function keys act on release, so the auto-repeat of a held key cannot flip a switch
        // back and forth.
        switch (event.key) {
        case VK_ESCAPE:
            GBL_Quit.store(1, std::memory_order_relaxed);
            break;
        case VK_F8:
            SYS_Toggle(PROFILE_Display);
            break;
        case VK_F9:
            // The old level is not remembered: from 128, the first press gives 0 and the next
            // gives 255.
            MUSIC_SetVolume(MUSIC_GetVolume() == 0 ? 255 : 0);
            break;
        case VK_F11:
            if (GBL_MMXPresent.load(std::memory_order_relaxed))
                SYS_Toggle(GBL_UseMMX);
            break;
        case VK_F12:
            SYS_Toggle(FPS_Display);
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

bool SYS_RegisterClass()
{
    LOG_Message("Registering window class");
    char error[256];
    if (!WINDOW_Register(SYS_WindowProc, error, sizeof error)) {
        LOG_Message("SDL video: %s", error);
        LOG_Error("Can't register class");
        return false;
    }
    return true;
}

void SYS_InitVariables()
{
    LOG_Message("Variable initialization!");
    for (auto &key : GBL_Keys)
        key.store(0, std::memory_order_relaxed);
    for (auto &tap : GBL_KeyTaps)
        tap.store(0, std::memory_order_relaxed);
    GBL_Quit.store(0, std::memory_order_relaxed);
    GBL_MainDone.store(0, std::memory_order_relaxed);
    // A request for MMX survives only if the processor has it; a setting of off stays off.
    if (GBL_UseMMX.load(std::memory_order_relaxed))
        GBL_UseMMX.store(GBL_MMXPresent.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void SYS_SetPriority(TThreadHandle thread, int level)
{
    // Serves only to check the level; the log line shows the value really applied.
    int nice = 0;
    if (!THREAD_PriorityValue(level, &nice))
        return;  // any other value leaves the priority unchanged
    char message[256];
    int applied = 0;
    if (!THREAD_SetPriority(thread, level, &applied, message, sizeof message))
        LOG_Message("Thread priority %i not set: %s", level, message);
    else if (message[0])
        LOG_Message("Thread priority %i: %s", level, message);
    else
        LOG_Message("Thread priority %i: nice %i", level, applied);
}

void SYS_SetStartPriority()
{
    LOG_Message("Setting Priority!");
    // In thread mode the demo thread does not exist yet; its priority is set later, by
    // SYS_TestCpuSpeed.
    if (GBL_Config.SingleThread) {
        GBL_MainThread.store(THREAD_Current(), std::memory_order_relaxed);
        SYS_SetPriority(THREAD_Current(), GBL_Config.Priority);
    }
}

bool SYS_CreateWindow()
{
    LOG_Message("Creating window!");
    int style;
    if (VIDEO_Windowed)
        style = GBL_Config.EasyWindow ? WINDOW_FixedFrame : WINDOW_SizableFrame;
    else
        style = WINDOW_Popup;
    char error[256] = "";
    if (!WINDOW_Create(GBL_Config.Caption, int(VIDEO_FrameWidth), int(VIDEO_FrameHeight), style, VIDEO_Mouse != 0,
                       error, sizeof error)) {
        LOG_Message("SDL window: %s", error);
        LOG_Error("Can't create window handle");
        return false;
    }
    GBL_hWnd = WINDOW_Handle();
    LOG_Message("Showing Window!");
    WINDOW_Show();
    return true;
}

void SYS_MainThread(void *argument)
{
    // The demo thread records itself, so SYS_TestCpuSpeed finds it however early it runs.
    GBL_MainThread.store(THREAD_Current(), std::memory_order_relaxed);
    LOG_Message("Executing main...");
    SYS_Demo(GBL_ArgCount, GBL_Args);
    LOG_Message("Main finished");
    GBL_Quit.store(1, std::memory_order_relaxed);
    GBL_MainThread.store(THREAD_Invalid, std::memory_order_relaxed);
    // Last: releases the main thread's loop, which then may free what the demo used.
    GBL_MainDone.store(1, std::memory_order_release);
    // Comes after the store, so a loop woken by it already finds GBL_MainDone set.
    WINDOW_Wake();
}

bool SYS_Run(TDemoRoutine demo)
{
    // Set before the thread starts, because SYS_MainThread calls through this plain pointer.
    SYS_Demo = demo;
    GUIOv2_ProcessorTest = SYS_TestCpuSpeed;
    if (!GBL_Config.SingleThread) {
        LOG_Message("Begin thread!");
        char error[256];
        TThreadHandle handle = THREAD_Invalid;
        if (!THREAD_Start(SYS_MainThread, nullptr, &handle, error, sizeof error)) {
            LOG_Message("Thread: %s", error);
            LOG_Error("Can't create thread");
            return false;
        }
        LOG_Message("Entering message loop!");
        WINDOW_RunLoop(&GBL_MainDone);
        // GBL_MainDone is raised shortly before the thread routine returns, so the join waits for
        // its real end.
        THREAD_Join();
        return true;
    }
    LOG_Message("Calling Main for initialization!");
    demo(GBL_ArgCount, GBL_Args);
    // A quit during initialization returns here, before the frame loop and GBL_FreeHook.
    if (GBL_Quit.load(std::memory_order_relaxed))
        return true;
    LOG_Message("Entering message loop!");
    // Without a frame hook nothing would ever draw again: the run ends once DEMO_Main has returned.
    while (GBL_FrameHook && !GBL_Quit.load(std::memory_order_relaxed)) {
        // A quit raised by these events still lets one last frame run.
        WINDOW_PumpEvents();
        GBL_FrameHook();
    }
    LOG_Message("Calling free for finalization!");
    if (GBL_FreeHook)
        GBL_FreeHook();
    return true;
}

void SYS_CloseWindow()
{
    GBL_hWnd = nullptr;
    WINDOW_Unregister();
}

double SYS_TestCpuSpeed()
{
    LOG_Begin("Testing CPU speed!");
    const std::uint32_t t0 = CLOCK_GetTicks();
    const std::uint64_t c0 = CLOCK_ReadTsc();
    CLOCK_Sleep(2000);
    const std::uint64_t c1 = CLOCK_ReadTsc();
    const std::uint32_t t1 = CLOCK_GetTicks();
    // Applied after both readings, so the change of priority cannot disturb the measurement.
    SYS_SetPriority(GBL_MainThread.load(std::memory_order_relaxed), GBL_Config.Priority);
    // Unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFF00 to 0x6D0 is still
    // 2000.
    const std::uint32_t ticks = t1 - t0;
    // Divides by the time measured, as the sleep may overrun; with no ticks the result is 0.
    const double cycles = ticks ? double(c1 - c0) / double(ticks) : 0.0;
    // Cycles per millisecond times 0.001 is MHz: 3,000,000 is logged as 3000, while the caller
    // gets the unscaled figure.
    LOG_Message("CPU Speed(Cicle to Tick) = %3.3f Mhz", cycles * 0.001);
    LOG_End();
    return cycles;
}
