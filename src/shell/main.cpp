// The intro's entry point: the start-up sequence, the run and the orderly ending.
#include "platform/os.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/shell.h"

int main(int argc, char **argv)
{
    GBL_MMXPresent.store(OS_CpuHasMmx() ? 1 : 0, std::memory_order_relaxed);
    if (!LOG_Init(false, "log.txt")) {
        LOG_Error("Unable to init Log System");
        return 0;
    }
    DEMO_Main(argc, argv);
    MEM_Report();
    LOG_Message("Application closed");
    LOG_Close();
    return 0;
}
