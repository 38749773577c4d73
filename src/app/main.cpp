// The intro's entry point: the start-up sequence, the run and the orderly ending. Each step is a small
// function; a step that returns false ends the program after its own messages, with status 1 when
// it failed (an error was logged) and 0 when the viewer cancelled (the setup window, the start menu).
#include "platform/os.h"
#include "platform/process.h"
#include "base/config.h"
#include "app/startmenu.h"
#include "base/log.h"
#include "base/mem.h"
#include "app/record.h"
#include "base/global.h"
#include "intro/demo.h"
#include "app/sys.h"
#include "video/video.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef OMBRINE_VERSION
#define OMBRINE_VERSION "0.0.0"
#endif

// The switches every Linux program answers: --help and --version print on stdout and end with
// status 0 before anything else happens; -v (or --verbose) sends the debugger lines to stderr.
// Returns -1 to go on, else the exit status.
static int SYS_Conventions(int argc, char **argv)
{
    for (int i = 1; i < argc && argv[i]; i++)
        if (!std::strcmp(argv[i], "-v") || !std::strcmp(argv[i], "--verbose"))
            OS_SetVerbose(true);
    for (int i = 1; i < argc && argv[i]; i++) {
        if (!std::strcmp(argv[i], "--help")) {
            std::printf("Usage: intro [SWITCH]...\n\n");
            for (const char *c = CONFIG_Help(); *c; c++)
                if (*c != '\r')
                    std::putchar(*c);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("intro (Ombrine demo system) %s\n", OMBRINE_VERSION);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
    }
    return -1;
}

// The processor's MMX bit (CPUID function 1, EDX bit 23).
static void SYS_DetectMmx()
{
    GBL_MMXPresent.store(OS_CpuHasMmx() ? 1 : 0, std::memory_order_relaxed);
}

// The command line: the box switch first (it decides how the help box is shown), then the options.
// Help and information end the program after their box.
static bool SYS_CommandLine(int argc, char **argv)
{
    if (!SYS_BuildArgs(argc, argv))
        return false;
    SYS_ScanBoxSwitch(GBL_ArgCount, GBL_Args);
    if (GBL_Config.NoBoxes)
        OS_SetBoxesEnabled(false);
    int result = SYS_ParseCommandLine(GBL_ArgCount, GBL_Args);
    if (result == 1)
        return true;
    if (result == 0)
        SYS_ShowHelp();
    else
        SYS_ShowInfo();
    SYS_FreeArgs();
    return false;
}

static void SYS_SaveSettings()
{
    if (!GBL_Config.Save)
        return;
    LOG_Message("Saving ombrine configuration");
    CONFIG_Save();
}

static void SYS_SetMmxUse()
{
    if (GBL_MMXPresent.load(std::memory_order_relaxed))
        LOG_Message("MMX detected!");
    GBL_UseMMX.store(GBL_Config.MMX, std::memory_order_relaxed);
}

static bool SYS_OpenLog()
{
    if (LOG_InitDefault(GBL_Config.Logs != 0))
        return true;
    LOG_Error("Unable to init Log System");
    return false;
}

// Ctrl-C or a termination request in a live run ends the show at once, as the window's close button
// does; a second one ends the process on the spot.
static std::atomic<bool> SYS_ShowStarted{false};

static void SYS_OnInterrupt(int signal, int count)
{
    // Before the show runs (setup window, start menu, loading) there is nothing to end cleanly.
    if (count > 1 || !SYS_ShowStarted.load(std::memory_order_relaxed))
        _Exit(128 + signal);
    GBL_Close.store(1, std::memory_order_relaxed);
    GBL_Quit.store(1, std::memory_order_relaxed);
}

// Steps 11 to 15: window class, variables, priority, window, then the demo in its run mode.
// Render mode has no window at all: the show runs on this thread and its frames go to the recorder.
static bool SYS_RunDemo()
{
    const bool window = !RECORD_Rendering();
    if (window && !SYS_RegisterClass())
        return false;
    SYS_InitVariables();
    SYS_ShowStarted.store(true, std::memory_order_relaxed);
    SYS_SetStartPriority();
    if ((window && !SYS_CreateWindow()) || !SYS_Run(DEMO_Main)) {
        SYS_CloseWindow();
        return false;
    }
    SYS_CloseWindow();
    return true;
}

static void SYS_Finish()
{
    SYS_FreeArgs();
    MEM_Report();
    LOG_Message("Application closed");
    LOG_Close();
}

// A step that ended the start-up: status 1 when it logged an error (or the recording failed), 0 when
// the viewer cancelled.
static int SYS_Stopped(std::int32_t errorsBefore)
{
    const int recording = RECORD_End(false);
    return (recording != 0 || LOG_ErrorTotal() > errorsBefore) ? 1 : 0;
}

int main(int argc, char **argv)
{
    OS_KeepLargeBlocksApart();
    const int convention = SYS_Conventions(argc, argv);
    if (convention >= 0)
        return convention;
    // A file-size limit or a closed pipe makes a save fail with its error line, never ends the run.
    PROCESS_WriteErrorsNotSignals();
    SYS_DetectMmx();
    CONFIG_Load();
    if (!SYS_CommandLine(argc, argv))
        return 0;
    // The key script, the capture saving and render mode (their switches read whole from the
    // arguments); a recording that cannot start ends here.
    if (!RECORD_Begin(GBL_ArgCount, GBL_Args))
        return 1;
    // A live run answers Ctrl-C from here on (render mode has its own answer).
    if (!RECORD_Rendering())
        PROCESS_CatchInterrupts(SYS_OnInterrupt);
    VIDEO_RequiredWidth = DEMO_FrameWidth;  // the show keeps the frame it is drawn for
    VIDEO_RequiredHeight = DEMO_FrameHeight;
    std::int32_t errors = LOG_ErrorTotal();
    if (!VIDEO_Init())
        return SYS_Stopped(errors);
    SYS_SaveSettings();
    SYS_SetMmxUse();
    errors = LOG_ErrorTotal();
    if (!SYS_OpenLog())
        return SYS_Stopped(errors);
    errors = LOG_ErrorTotal();
    if (!EXTRA_Menu())
        return SYS_Stopped(errors);
    errors = LOG_ErrorTotal();
    if (!SYS_RunDemo())
        return SYS_Stopped(errors);
    const int status = RECORD_End(true);
    SYS_Finish();
    if (GBL_DemoFailed.load(std::memory_order_relaxed))
        return 1;
    // A live show ended by Ctrl-C or a termination request says so the usual way (130, 143).
    if (!RECORD_Rendering() && PROCESS_InterruptCount() > 0)
        return 128 + PROCESS_LastInterrupt();
    return status;
}
