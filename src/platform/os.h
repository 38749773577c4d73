// Operating-system services for the system's own modules: debugger output, message boxes, run-time
// libraries loaded from the program's folder, the search for data files, and the file calls that
// base/savefile builds its safe writes on. Any thread; message boxes go through the box handler that
// the window code installs once the window exists.
#pragma once
#include <cstddef>

// Writes text to the debugger output, unchanged: stderr, but only when verbose output was asked for
// (OS_SetVerbose, or OMBRINE_DEBUG=1 in the environment); a quiet run keeps stderr for errors and
// progress.
void OS_DebugOutput(const char *text);
void OS_SetVerbose(bool verbose);
bool OS_Verbose();
// Writes an error for the person at the terminal: "PROGRAM: text" and a line feed on stderr (a
// trailing line feed or blank of `text` is dropped).
void OS_ErrorOutput(const char *text);
// The running program's file name without its folder ("intro", "ombrine").
const char *OS_ProgramName();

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

// The file name of a run-time library on this platform: "extra.dll" and "extra" give "libextra.so";
// a name that already ends in ".so" is kept.
void OS_LibraryFileName(const char *name, char *out, std::size_t outSize);

// Loads a shared library by name from the executable's folder or, installed, from the program's own
// library folder (bin/../lib/ombrine/ as the build set it, found from the executable's folder); never
// the working folder or a search path, so a library planted in the current folder is never run. Null
// on failure.
void *OS_LoadLibrary(const char *name);
// Loads one of the system's libraries by its file name ("libfontconfig.so.1"), from where the system
// finds the libraries a program is linked with (never the working folder): for libraries only some
// runs need, loaded when first used instead of at every start. Null on failure, with the loader's
// text for OS_LibraryError.
void *OS_LoadSystemLibrary(const char *name);
void *OS_GetSymbol(void *library, const char *name);
void OS_FreeLibrary(void *library);
// The loader's text for this thread's last failure ("" when none).
const char *OS_LibraryError();

// Finds a relative data name in the working folder, then beside the executable, then in the installed
// data folder (OS_DataDir, then the one the build was configured for); absolute names are taken as
// they are. Writes the path found into `out` and returns true, or returns false when the file is
// nowhere (out then holds the name itself).
bool OS_FindDataFile(const char *name, char *out, std::size_t outSize);

// ---- The installed program and the user's folders ----

// True when the program runs installed: its library folder lies where the install puts it from the
// executable's folder (bin/../lib/ombrine/), instead of the libraries lying beside the executable as
// in the build's run folder.
bool OS_Installed();
// The installed data folder, with a trailing '/': the one found from the executable's folder
// (bin/../share/ombrine/) when it exists, else the one the build was configured for.
const char *OS_DataDir();

enum class TOsUserFolder { Config, State };
// The user's folder of that kind for this program, with a trailing '/': $XDG_CONFIG_HOME/ombrine/
// (default ~/.config/ombrine/) or $XDG_STATE_HOME/ombrine/ (default ~/.local/state/ombrine/); a
// variable that does not hold an absolute path is ignored, as the XDG rules say. False, with the
// reason for OS_FileError, when no home folder is known.
bool OS_UserFolder(TOsUserFolder kind, char *out, std::size_t outSize);
// Where the program keeps its file `name` (a settings file or the log): in the working folder when the
// file exists there, when the working folder holds ombrine.cfg (a folder a maker works in keeps all
// its files) or when the program is not installed (run from its build's run folder, as it always
// was); else in the user's folder of that kind. False, with `out` empty and the reason for
// OS_FileError, when the user's folder cannot be named.
bool OS_UserFile(const char *name, TOsUserFolder kind, char *out, std::size_t outSize);
// Makes every missing folder on the way to the file `path` (mode 0700, as the XDG rules ask for the
// user's folders). False, with the reason for OS_FileError, when one cannot be made.
bool OS_MakeFoldersFor(const char *path);

// True when the processor reports MMX (CPUID function 1, EDX bit 23).
bool OS_CpuHasMmx();

// Text compared without regard to ASCII letter case: < 0, 0 or > 0 as strcmp; the N form looks at
// most at n characters.
int OS_CompareNoCase(const char *a, const char *b);
int OS_CompareNoCaseN(const char *a, const char *b, std::size_t n);

// The usable size of a block from malloc (at least what was asked for).
std::size_t OS_BlockSize(void *block);
// Gives the heap's free memory back to the system (the pages of freed blocks stay mapped but no
// longer take memory): for a program that has loaded what it needs and then runs for long, so its
// start-up temporaries are not kept resident. Nothing a block holds changes. True when the heap said
// it gave memory back (glibc), or had free memory to give (Windows).
bool OS_ReleaseFreeMemory();
// Large blocks (128 kB and more: frames, samples, scenes, the loaders' work buffers) get pages of
// their own, given back to the system as soon as they are freed, instead of the heap growing to hold
// them and keeping what they leave. Called first thing in main; false where the heap has no such
// setting.
bool OS_KeepLargeBlocksApart();

// ---- Files written whole and then put in place (base/savefile.h) ----
// Every call below returns false or null on failure and leaves the reason for OS_FileError().

// What a path names, symbolic links followed: nothing (or a fault, see OS_FileError), a regular
// file, a folder, or something else (a device, a pipe, a socket).
enum class TOsPathKind { None, File, Folder, Other };
TOsPathKind OS_PathKind(const char *path);
// The file a symbolic link finally leads to, so that a save replaces the file and keeps the link;
// any other path (or a link that leads nowhere) is copied as it is. False when `out` is too small.
bool OS_ResolveLink(const char *path, char *out, std::size_t outSize);

// A file being written, the platform's own record.
struct TOsFile;
// Creates a new file under a name of its own in the folder of `target`, for renaming over `target`
// once written: the permissions of `target` when it exists, else those of a new file. Its name goes
// to `tempName`.
TOsFile *OS_CreateTempBeside(const char *target, char *tempName, std::size_t tempSize);
// Opens an existing device or pipe for writing in place (it cannot be replaced by a rename).
TOsFile *OS_OpenInPlace(const char *path);
// Writes all of `data`.
bool OS_WriteFile(TOsFile *file, const void *data, std::size_t size);
// Puts what was written on the disk (for a regular file).
bool OS_SyncFile(TOsFile *file);
// Closes and frees the record in every case; false when the system reports an error at closing.
bool OS_CloseFile(TOsFile *file);
// Renames `from` over `to` in one step (readers see the old file or the new one, never a mix), then
// puts the folder's change on the disk.
bool OS_ReplaceFile(const char *from, const char *to);
bool OS_RemoveFile(const char *path);
// The reason of this thread's last failed file call ("" when none), in the system's words.
const char *OS_FileError();
