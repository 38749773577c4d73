// The log: numbered information lines, indented sections and error lines with a message box. Lines
// always go to the debugger output (stderr when verbose: -v or OMBRINE_DEBUG=1) and, when enabled, to
// the log file; an error also reaches stderr once as "PROGRAM: text" in a quiet run. Calls from either
// thread are serialised; a call is cut, never overflows, when its text is too long.
#pragma once
#include "platform/printf.h"

#include <cstdint>

// Last result code of a display call (0 = success), named by LOG_ErrorCode.
extern std::int32_t GBL_LastResult;

bool LOG_Init(bool enabled, const char *fileName);
// LOG_Init with the program's own log "log.txt": in the working folder when the program keeps its
// files there (platform/os.h OS_UserFile), else in the user's state folder, made when first needed.
// A log in the working folder that cannot be opened gives false, as LOG_Init does; one in the user's
// folder gives an error line naming the file, and the run goes on without the file (true).
bool LOG_InitDefault(bool enabled);
void LOG_Close();
void LOG_Message(const char *format, ...) OS_PRINTF(1, 2);
void LOG_Begin(const char *format, ...) OS_PRINTF(1, 2);
void LOG_End();
int LOG_Error(const char *format, ...) OS_PRINTF(1, 2);
bool LOG_ErrorCode(const char *format, ...) OS_PRINTF(1, 2);

// Errors (LOG_Error and LOG_ErrorCode calls) since the process started: a start-up step that fails
// after an error ends the program with status 1, one that fails without (a cancel) with 0.
std::int32_t LOG_ErrorTotal();

// Inspection for tests and the shell: lines since LOG_Init, section depth, file output on.
std::int32_t LOG_LineCount();
std::int32_t LOG_Depth();
bool LOG_FileOutput();
