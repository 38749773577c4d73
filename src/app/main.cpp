// The intro's entry point: the start-up sequence, the run and the orderly ending. Each step is a small
// function; a step that returns false ends the program with result 0 after its own messages.
#include "platform/os.h"
#include "base/config.h"
#include "app/startmenu.h"
#include "base/log.h"
#include "base/mem.h"
#include "app/record.h"
#include "base/global.h"
#include "intro/demo.h"
#include "app/sys.h"
#include "video/video.h"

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
    if (LOG_Init(GBL_Config.Logs != 0, "log.txt"))
        return true;
    LOG_Error("Unable to init Log System");
    return false;
}

// Steps 11 to 15: window class, variables, priority, window, then the demo in its run mode.
// Render mode has no window at all: the show runs on this thread and its frames go to the recorder.
static bool SYS_RunDemo()
{
    const bool window = !RECORD_Rendering();
    if (window && !SYS_RegisterClass())
        return false;
    SYS_InitVariables();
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

int main(int argc, char **argv)
{
    SYS_DetectMmx();
    CONFIG_Load();
    if (!SYS_CommandLine(argc, argv))
        return 0;
    // The key script, the capture saving and render mode; a recording that cannot start ends here.
    if (!RECORD_Begin())
        return 1;
    VIDEO_RequiredWidth = DEMO_FrameWidth;  // the show keeps the frame it is drawn for
    VIDEO_RequiredHeight = DEMO_FrameHeight;
    if (!VIDEO_Init())
        return RECORD_End(false);
    SYS_SaveSettings();
    SYS_SetMmxUse();
    if (!SYS_OpenLog())
        return RECORD_End(false);
    if (!EXTRA_Menu())
        return RECORD_End(false);
    if (!SYS_RunDemo())
        return RECORD_End(false);
    const int status = RECORD_End(true);
    SYS_Finish();
    return status;
}
