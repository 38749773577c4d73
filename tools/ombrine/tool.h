// The ombrine command: one table of commands (main.cpp), each `ombrine GROUP VERB ARGS...`, and
// the helpers they share (tool.cpp): getopt_long option parsing with --help, --version and -v on
// every command, usage errors (exit 2) and failures (exit 1) in one form, outputs written safely or
// to standard output, input files checked, names made printable, and the JSON layout.
#pragma once
#include "platform/printf.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

struct TToolCommand;
// Runs a command; argv[0] is its verb. Returns the exit status: 0 success, 1 failure, 2 usage error.
using TToolMain = int (*)(const TToolCommand &command, int argc, char **argv);

struct TToolCommand {
    const char *group;     // "zdf"
    const char *verb;      // "pack"
    const char *synopsis;  // its arguments, for the usage lines
    const char *summary;   // one line for `ombrine --help`; null for an alias not listed
    const char *help;      // the whole --help text
    TToolMain run;
};

// The commands, in the order `ombrine --help` lists them; the table ends with a null group.
extern const TToolCommand TOOL_Commands[];

// ---- Options ----

struct TToolOption {
    const char *name;  // the long form, without "--"
    int key;           // the short letter, or TOOL_LongOnly + n for a long-only option
    bool value;        // takes a value: "--name VALUE", "--name=VALUE", "-k VALUE" or "-kVALUE"
};
constexpr int TOOL_LongOnly = 256;
// What TOOL_Parse and the option handlers return to go on with the command.
constexpr int TOOL_Run = -1;

// Reads argv (argv[0] is the verb) with getopt_long: options may stand anywhere among the operands,
// "--" ends them. The command's own go to take(key, value), which returns TOOL_Run or an exit status;
// -h/--help and -V/--version print to stdout (0), -v/--verbose shows the engine's log lines.
// Unknown options and missing values are usage errors (2). Operands go to `operands`. TOOL_Run when
// the command goes on.
int TOOL_Parse(const TToolCommand &command, int argc, char **argv, std::initializer_list<TToolOption> options,
               const std::function<int(int key, const char *value)> &take, std::vector<const char *> &operands);

// "ombrine GROUP VERB: message" and the usage line on stderr; returns 2.
int TOOL_Usage(const TToolCommand &command, const char *format, ...) OS_PRINTF(2, 3);
// "ombrine GROUP VERB: message" on stderr; returns 1.
int TOOL_Fail(const TToolCommand &command, const char *format, ...) OS_PRINTF(2, 3);

// ---- Files ----

// Ends a command: standard output must reach its file (flushed and closed). A full disk makes a
// status of 0 into 1, with a line unless one was given already; a reader that went away (`| head`)
// gives 1 without a line. Returns the status.
int TOOL_FinishStdout(int status, const char *who);
// True when `name` means standard output ("-").
bool TOOL_IsStdout(const char *name);
// Writes a whole output: to standard output for "-", else through a safe save (a failure keeps the
// old file). False after an error line.
bool TOOL_WriteOutput(const TToolCommand &command, const char *name, const void *data, std::size_t size);
// An input the engine will read: false after an error line when it exists but is not a regular file
// (a folder, a device such as /dev/zero, a pipe), which the loaders would read without end or fail
// on. A missing file is left to the engine, whose error line names the loader.
bool TOOL_CheckInput(const TToolCommand &command, const char *path);
// `path` made absolute (as given when that fails), so that the engine's data-file search never
// takes a file of the same name from another folder.
std::string TOOL_Absolute(const char *path);

// A name from a data file made safe for a terminal: control characters (0x00-0x1F, 0x7F-0x9F)
// become \xHH; everything else, backslashes and Latin-1 letters included, stays as it is.
std::string TOOL_Printable(const char *text);

// ---- JSON ----

using TToolJson = nlohmann::ordered_json;
// How floating-point numbers are written: the shortest text that reads back as the same float32
// (integral values without a fraction, -0 as 0), or printf's %.9g.
enum class TToolFloats { Shortest32, Digits9 };
// The tool's JSON layout of `value`: ", " between members, ": " after keys, strings escaped with
// \" \\ \n \r \t and \u00XX for other control characters and for bytes above 0x7F (names are
// Latin-1 text), non-finite numbers as null.
std::string TOOL_JsonText(const TToolJson &value, TToolFloats floats);
// Appends key: value to a JSON object, a repeated key included (an object's ini keys are listed as
// the file holds them).
void TOOL_JsonAppend(TToolJson &object, const std::string &key, TToolJson value);

// ---- The commands ----

extern const char ZDF_Help[], IMAGE_Help[], Z3D_InfoHelp[], Z3D_EvalHelp[], Z3D_RenderHelp[], SOUND_Help[];
int ZDF_Pack(const TToolCommand &command, int argc, char **argv);
int ZDF_List(const TToolCommand &command, int argc, char **argv);
int ZDF_Extract(const TToolCommand &command, int argc, char **argv);
int IMAGE_Convert(const TToolCommand &command, int argc, char **argv);
int Z3D_Info(const TToolCommand &command, int argc, char **argv);
int Z3D_Eval(const TToolCommand &command, int argc, char **argv);
int Z3D_Render(const TToolCommand &command, int argc, char **argv);
int SOUND_Analyse(const TToolCommand &command, int argc, char **argv);
