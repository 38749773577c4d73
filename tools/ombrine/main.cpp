// ombrine: the command-line tool for people who make productions with the engine.
#include "tool.h"

#include "platform/os.h"

#include <cstdio>
#include <cstring>

static TToolCommand *TOOL_Commands = nullptr;

TToolCommand::TToolCommand(const char *name, const char *summary, TToolMain run)
    : name(name), summary(summary), run(run), next(TOOL_Commands)
{
    TOOL_Commands = this;
}

bool TOOL_WantsHelp(int argc, char **argv)
{
    for (int i = 1; i < argc; i++)
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help"))
            return true;
    return false;
}

static void TOOL_Usage(std::FILE *out)
{
    std::fprintf(out, "usage: ombrine COMMAND [ARGS...]\n\ncommands:\n");
    for (TToolCommand *c = TOOL_Commands; c; c = c->next)
        std::fprintf(out, "  %-8s %s\n", c->name, c->summary);
    std::fprintf(out, "\n`ombrine COMMAND --help` tells more.\n");
}

int main(int argc, char **argv)
{
    OS_SetBoxesEnabled(false);  // a command-line tool never shows boxes
    if (argc < 2) {
        TOOL_Usage(stderr);
        return 1;
    }
    if (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "help")) {
        TOOL_Usage(stdout);
        return 0;
    }
    for (TToolCommand *c = TOOL_Commands; c; c = c->next)
        if (!std::strcmp(c->name, argv[1]))
            return c->run(argc - 1, argv + 1);
    std::fprintf(stderr, "ombrine: unknown command '%s'\n", argv[1]);
    TOOL_Usage(stderr);
    return 1;
}
