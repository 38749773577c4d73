// The intro's main sequence.
#include "shell/log.h"
#include "shell/shell.h"

void DEMO_Main(int argCount, char **args)
{
    LOG_Message("The show is not built yet: the engine starts and ends here.");
}
