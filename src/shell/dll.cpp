// Library loading with logging, and the exchange with the start-menu library: ShowMenu blocks until
// the viewer has chosen; the getters' texts are copied before FreeMenu releases them.
#include "shell/dll.h"

#include "platform/os.h"
#include "shell/config.h"
#include "shell/log.h"

#include <cstdio>
#include <cstring>

char GBL_Language[DLL_LanguageSize];
std::uint8_t GBL_Fog = 0;

// The exports of the menu library (plain C functions).
extern "C" {
using TShowMenu = unsigned char (*)(char *music);
using TFreeMenu = void (*)();
using TGetText = const char *(*)();
using TGetByte = unsigned char (*)();
}

static bool DLL_EndsWith(const char *text, const char *end)
{
    std::size_t n = std::strlen(text), m = std::strlen(end);
    if (n < m)
        return false;
    for (std::size_t i = 0; i < m; i++) {
        char c = text[n - m + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i])
            return false;
    }
    return true;
}

// The file of a library name: "name.dll" or "name" becomes "libname.so"; a name ending in ".so" is
// taken as it is.
static void DLL_FileName(const char *name, char *out, std::size_t size)
{
    std::size_t length = std::strlen(name);
    if (DLL_EndsWith(name, ".so")) {
        std::snprintf(out, size, "%s", name);
        return;
    }
    if (DLL_EndsWith(name, ".dll"))
        length -= 4;
    std::snprintf(out, size, "lib%.*s.so", static_cast<int>(length), name);
}

void *DLL_Open(const char *name)
{
    if (!name) {
        LOG_Error("Init of NULL dll name");
        return nullptr;
    }
    LOG_Message("Calling DLL %s", name);
    char file[512];
    DLL_FileName(name, file, sizeof file);
    void *handle = OS_LoadLibrary(file);
    if (!handle) {
        // The loader's reason goes to the debugger output only; the log keeps its fixed lines.
        char why[768];
        std::snprintf(why, sizeof why, "  (%s: %s)\n", file, OS_LibraryError());
        OS_DebugOutput(why);
        LOG_Error("Calling DLL %s", name);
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

// Copies a returned text, cut to the field; a null text leaves the field as it was.
static void DLL_CopyText(char *field, std::size_t size, const char *text)
{
    if (text)
        std::snprintf(field, size, "%s", text);
}

bool EXTRA_MenuFrom(const char *libraryName)
{
    void *handle = DLL_Open(libraryName);
    void *show = nullptr, *freeMenu = nullptr, *getIdioma = nullptr, *getNiebla = nullptr,
         *getMusic = nullptr;
    // Every lookup is made, so each missing function has its own error line.
    bool found = DLL_GetFunction(handle, &show, "ShowMenu");
    found = DLL_GetFunction(handle, &freeMenu, "FreeMenu") && found;
    found = DLL_GetFunction(handle, &getIdioma, "GetIdioma") && found;
    found = DLL_GetFunction(handle, &getNiebla, "GetNiebla") && found;
    found = DLL_GetFunction(handle, &getMusic, "GetMusic") && found;
    if (!handle || !found)
        return false;
    // A declined menu leaves the library loaded until the process ends.
    if (!reinterpret_cast<TShowMenu>(show)(GBL_Config.Music))
        return false;
    DLL_CopyText(GBL_Language, sizeof GBL_Language, reinterpret_cast<TGetText>(getIdioma)());
    GBL_Fog = reinterpret_cast<TGetByte>(getNiebla)() != 0 ? 1 : 0;
    DLL_CopyText(GBL_Config.Music, sizeof GBL_Config.Music, reinterpret_cast<TGetText>(getMusic)());
    reinterpret_cast<TFreeMenu>(freeMenu)();
    OS_FreeLibrary(handle);
    return true;
}

bool EXTRA_Menu()
{
    return EXTRA_MenuFrom("extra.dll");
}
