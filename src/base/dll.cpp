// Library loading with logging: names mapped to this platform's file names, loaded beside the program.
#include "base/dll.h"

#include "platform/os.h"
#include "base/log.h"

#include <cstdio>
#include <cstring>

void *DLL_Open(const char *name)
{
    if (!name) {
        LOG_Error("Init of NULL dll name");
        return nullptr;
    }
    LOG_Message("Calling DLL %s", name);
    char file[512];
    OS_LibraryFileName(name, file, sizeof file);
    void *handle = OS_LoadLibrary(file);
    if (!handle) {
        // The loader's reason goes to the debugger output (or, in a quiet run, after the error line to
        // stderr); the log keeps its fixed lines.
        char why[768];
        std::snprintf(why, sizeof why, "  (%s: %s)\n", file, OS_LibraryError());
        OS_DebugOutput(why);
        LOG_Error("Calling DLL %s", name);
        if (!OS_Verbose()) {
            std::snprintf(why, sizeof why, "%s: %s", file, OS_LibraryError());
            OS_ErrorOutput(why);
        }
        return nullptr;
    }
    return handle;
}

bool DLL_Close(void *handle)
{
    if (!handle) {
        LOG_Error("Close of NULL handle of DLL");
        return false;
    }
    OS_FreeLibrary(handle);
    LOG_Message("DLL closed!");
    return true;
}

bool DLL_GetFunction(void *handle, void **where, const char *name)
{
    if (!name) {
        LOG_Error("Call to empty string function in DLL");
        return false;
    }
    if (!handle) {
        LOG_Error("Call with NULL handle of DLL function %s", name);
        return false;
    }
    if (!where) {
        LOG_Error("Variable function is NULL in dll call of %s", name);
        return false;
    }
    LOG_Message("Searching DLL function %s", name);
    *where = OS_GetSymbol(handle, name);
    if (!*where) {
        LOG_Error("Searching DLL function %s", name);
        return false;
    }
    return true;
}
