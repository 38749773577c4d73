// The intro's entry point: the start-up sequence, the run and the orderly ending. Each step is a small
// function; a step that returns false ends the program with result 0 after its own messages.
#include "platform/os.h"
#include "shell/config.h"
#include "shell/dll.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/shell.h"
#include "shell/sys.h"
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
static bool SYS_RunDemo()
{
    if (!SYS_RegisterClass())
        return false;
    SYS_InitVariables();
    SYS_SetStartPriority();
    if (!SYS_CreateWindow() || !SYS_Run(DEMO_Main)) {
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
    if (!VIDEO_Init())
        return 0;
    SYS_SaveSettings();
    SYS_SetMmxUse();
    if (!SYS_OpenLog())
        return 0;
    if (!EXTRA_Menu())
        return 0;
    if (!SYS_RunDemo())
        return 0;
    SYS_Finish();
    return 0;
}
