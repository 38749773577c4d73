// The ombrine command: sub-commands register themselves by name with a one-line summary; main()
// dispatches `ombrine NAME ARGS...` to them. A command returns the process exit status.
#pragma once

using TToolMain = int (*)(int argc, char **argv);  // argv[0] is the command's own name

struct TToolCommand {
    const char *name;
    const char *summary;
    TToolMain run;
    TToolCommand *next;
    TToolCommand(const char *name, const char *summary, TToolMain run);
};

// True when argv holds -h or --help.
bool TOOL_WantsHelp(int argc, char **argv);
