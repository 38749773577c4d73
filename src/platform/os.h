// Operating-system services for the system's own modules: debugger output, message boxes, run-time
// libraries loaded from the program's folder, and the search for data files. Any thread; message
// boxes go through the box handler that the window code installs once the window exists.
#pragma once
#include <cstddef>

// Writes text to the debugger output (stderr), unchanged.
void OS_DebugOutput(const char *text);

// Message boxes are on unless the switch -noboxes or OMBRINE_NOBOXES=1 turned them off.
void OS_SetBoxesEnabled(bool enabled);
bool OS_BoxesEnabled();

// Shows a blocking box with an OK button, owned by `owner` (a window handle, or null). With boxes off,
// the text goes to stderr only. Returns 1 (OK) in every case.
int OS_MessageBox(void *owner, const char *caption, const char *text);

// A box handler shows a box on the thread that owns the window (installed by the window code).
using TBoxHandler = int (*)(void *owner, const char *caption, const char *text);
void OS_SetBoxHandler(TBoxHandler handler);

// The folder of the running executable, with a trailing '/'.
const char *OS_ExeDir();

// Loads a shared library by name from the executable's folder only (never the working folder or the
// search path), so a library planted in the current folder is never run. Null on failure.
void *OS_LoadLibrary(const char *name);
void *OS_GetSymbol(void *library, const char *name);
void OS_FreeLibrary(void *library);
// The loader's text for the last failure ("" when none).
const char *OS_LibraryError();

// Finds a relative data name in the working folder, then beside the executable, then in the installed
// data folder; absolute names are taken as they are. Writes the path found into `out` and returns
// true, or returns false when the file is nowhere (out then holds the name itself).
bool OS_FindDataFile(const char *name, char *out, std::size_t outSize);

// True when the processor reports MMX (CPUID function 1, EDX bit 23).
bool OS_CpuHasMmx();

// Text compared without regard to ASCII letter case: < 0, 0 or > 0 as strcmp; the N form looks at
// most at n characters.
int OS_CompareNoCase(const char *a, const char *b);
int OS_CompareNoCaseN(const char *a, const char *b, std::size_t n);

// The usable size of a block from malloc (at least what was asked for).
std::size_t OS_BlockSize(void *block);
