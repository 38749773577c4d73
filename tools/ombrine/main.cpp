// ombrine: the command-line tool for people who make productions with the engine. The one table of
// its commands, and the dispatch of `ombrine [-v] GROUP VERB ARGS...` to them: errors a command
// did not catch end it with one line and status 1, and standard output is checked at the end.
#include "tool.h"

#include "platform/os.h"
#include "platform/process.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <new>

const TToolCommand TOOL_Commands[] = {
    {"zdf", "pack", "ARCHIVE [-C DIR] FILE...", "pack files into a ZDF data archive", ZDF_Help, ZDF_Pack},
    {"zdf", "list", "ARCHIVE", "list the entries of an archive and their sizes", ZDF_Help, ZDF_List},
    {"zdf", "extract", "ARCHIVE NAME [-o OUT]", "write the bytes of one entry", ZDF_Help, ZDF_Extract},
    {"image", "convert", "IN OUT", "decode a picture with the engine's loaders into PNG or PPM", IMAGE_Help,
     IMAGE_Convert},
    {"z3d", "info", "FILE [--json] [--textures DIR]", "describe a Z3D scene", Z3D_InfoHelp, Z3D_Info},
    {"z3d", "eval", "FILE (--object N | --camera N | --light N) --frame F [--flags N] [--textures DIR]",
     "an object's, camera's or light's place at a frame, as JSON", Z3D_EvalHelp, Z3D_Eval},
    {"z3d", "render",
     "FILE --frame F [--camera N] [--size WxH] [--fov DEG] [--mode MODE] [--textures DIR] -o OUT.png",
     "draw a frame of a scene into a PNG", Z3D_RenderHelp, Z3D_Render},
    {"sound", "analyse", "FILE [--fps N] [--json]", "what the sound input analyser hears in a music file",
     SOUND_Help, SOUND_Analyse},
    {"sound", "analyze", "FILE [--fps N] [--json]", nullptr, SOUND_Help, SOUND_Analyse},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

static const char TOOL_Help[] =
    "\n"
    "The engine's own archive reader, image loaders, scene loader, rasteriser and sound analyser,\n"
    "from the command line.\n"
    "\n"
    "options (here and on every command):\n"
    "  -v, --verbose  the engine's log lines on stderr (loaders, archive), not only its errors\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version\n"
    "\n"
    "`ombrine GROUP VERB --help` tells more. Exit status: 0 success, 1 failure, 2 usage error.\n"
    "A name `-` as an output writes to standard output.\n";

// The usage lines of a group's commands (every command when group is null), then the summaries.
static void TOOL_PrintUsage(std::FILE *out, const char *group)
{
    bool first = true;
    for (const TToolCommand *c = TOOL_Commands; c->group; c++)
        if (c->summary && (!group || !std::strcmp(group, c->group))) {
            std::fprintf(out, "%s ombrine %s %s %s\n", first ? "usage:" : "      ", c->group, c->verb, c->synopsis);
            first = false;
        }
    if (!group) {
        std::fprintf(out, "\ncommands:\n");
        for (const TToolCommand *c = TOOL_Commands; c->group; c++)
            if (c->summary)
                std::fprintf(out, "  %-14s %s\n", (std::string(c->group) + " " + c->verb).c_str(), c->summary);
        std::fputs(TOOL_Help, out);
    } else {
        std::fprintf(out, "\n`ombrine %s VERB --help` tells more.\n", group);
    }
}

// Reads the options before a group or a verb (-h, -V, -v) and stops at the first operand. Returns
// TOOL_Run with *next at that operand, or an exit status.
static int TOOL_LeadingOptions(int argc, char **argv, int *next, const char *group)
{
    static const option longs[] = {{"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {"verbose", no_argument, nullptr, 'v'},
                                   {nullptr, 0, nullptr, 0}};
    optind = 0;  // a fresh scan of this vector
    opterr = 0;
    for (;;) {
        const int key = getopt_long(argc, argv, "+:hVv", longs, nullptr);
        if (key == -1)
            break;
        if (key == 'h') {
            TOOL_PrintUsage(stdout, group);
            return 0;
        }
        if (key == 'V') {
            std::printf("ombrine %s\n", OMBRINE_VERSION);
            return 0;
        }
        if (key == 'v') {
            OS_SetVerbose(true);
            continue;
        }
        std::fprintf(stderr, "ombrine%s%s: unknown option '%s'\n", group ? " " : "", group ? group : "",
                     argv[optind - 1]);
        TOOL_PrintUsage(stderr, group);
        return 2;
    }
    *next = optind;
    return TOOL_Run;
}

// Runs a command; whatever escapes it (a library's exception, memory running out) ends it here with
// one line and status 1.
static int TOOL_RunCommand(const TToolCommand &command, int argc, char **argv)
{
    try {
        return command.run(command, argc, argv);
    } catch (const std::bad_alloc &) {
        return TOOL_Fail(command, "out of memory");
    } catch (const std::exception &e) {
        return TOOL_Fail(command, "%s", e.what());
    } catch (...) {
        return TOOL_Fail(command, "unexpected failure");
    }
}

int main(int argc, char **argv)
{
    PROCESS_WriteErrorsNotSignals();  // a file-size limit or a closed pipe is reported, not a signal
    OS_SetBoxesEnabled(false);        // a command-line tool never shows boxes
    int at = 0;
    int status = TOOL_LeadingOptions(argc, argv, &at, nullptr);
    if (status != TOOL_Run)
        return TOOL_FinishStdout(status, "");
    if (at >= argc) {
        TOOL_PrintUsage(stderr, nullptr);
        return 2;
    }
    const char *group = argv[at];
    if (!std::strcmp(group, "help")) {
        TOOL_PrintUsage(stdout, nullptr);
        return TOOL_FinishStdout(0, "");
    }
    bool known = false;
    for (const TToolCommand *c = TOOL_Commands; c->group; c++)
        known = known || !std::strcmp(c->group, group);
    if (!known) {
        std::fprintf(stderr, "ombrine: unknown command '%s'\n", group);
        TOOL_PrintUsage(stderr, nullptr);
        return 2;
    }
    int verbAt = 0;
    status = TOOL_LeadingOptions(argc - at, argv + at, &verbAt, group);
    if (status != TOOL_Run)
        return TOOL_FinishStdout(status, group);
    if (at + verbAt >= argc) {
        TOOL_PrintUsage(stderr, group);
        return 2;
    }
    at += verbAt;
    for (const TToolCommand *c = TOOL_Commands; c->group; c++)
        if (!std::strcmp(c->group, group) && !std::strcmp(c->verb, argv[at])) {
            status = TOOL_RunCommand(*c, argc - at, argv + at);
            return TOOL_FinishStdout(status, (std::string(group) + " " + c->verb).c_str());
        }
    std::fprintf(stderr, "ombrine %s: unknown command '%s'\n", group, argv[at]);
    TOOL_PrintUsage(stderr, group);
    return 2;
}
