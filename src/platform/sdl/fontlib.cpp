// SDL2_ttf and fontconfig loaded by their file names when first asked for (see fontlib.h). The names
// are the libraries' sonames, the ABI the headers here describe; the Debian package names the two
// packages itself (cmake/install.cmake), since dpkg-shlibdeps sees only linked libraries.
#include "platform/sdl/fontlib.h"

#include "platform/os.h"

#include <cstdio>
#include <mutex>
#include <string>

static constexpr const char *FONTLIB_EngineFile = "libSDL2_ttf-2.0.so.0";
static constexpr const char *FONTLIB_CatalogueFile = "libfontconfig.so.1";

namespace {
// One library's state: not tried yet, loaded (the calls filled in) or failed (the reason kept).
struct TFontLibrary {
    std::string file;
    int state = 0;  // 0 not tried, 1 loaded, -1 failed
    std::string reason;
};
}  // namespace

static std::mutex FONTLIB_Lock;  // guards everything below
static TFontLibrary FONTLIB_EngineLibrary{FONTLIB_EngineFile, 0, ""};
static TFontLibrary FONTLIB_CatalogueLibrary{FONTLIB_CatalogueFile, 0, ""};
static TFontEngine FONTLIB_EngineCalls{};
static TFontCatalogue FONTLIB_CatalogueCalls{};

// Looks `name` up in `library` into `slot`; false (the name added to `missing`) when it is not there.
template <typename TCall>
static bool FONTLIB_Take(void *library, const char *name, TCall &slot, std::string &missing)
{
    void *address = OS_GetSymbol(library, name);
    slot = reinterpret_cast<TCall>(address);
    if (!address)
        missing += std::string(missing.empty() ? "" : ", ") + name;
    return address != nullptr;
}

// Opens the library of `entry` once; null (with the reason kept) when it cannot be opened.
static void *FONTLIB_Open(TFontLibrary &entry)
{
    void *library = OS_LoadSystemLibrary(entry.file.c_str());
    if (!library) {
        entry.state = -1;
        entry.reason = OS_LibraryError();
    }
    return library;
}

// The outcome of `entry` for the caller: true when loaded, else its reason in `error`.
static bool FONTLIB_Answer(const TFontLibrary &entry, char *error, int errorSize)
{
    if (entry.state < 0 && error && errorSize > 0)
        std::snprintf(error, static_cast<std::size_t>(errorSize), "%s", entry.reason.c_str());
    return entry.state > 0;
}

// Marks `entry` loaded when no call was missing, else failed with the names that were.
static void FONTLIB_Settle(TFontLibrary &entry, const std::string &missing)
{
    entry.state = missing.empty() ? 1 : -1;
    if (!missing.empty())
        entry.reason = entry.file + " lacks " + missing;
}

const TFontEngine *FONTLIB_Engine(char *error, int errorSize)
{
    std::lock_guard<std::mutex> hold(FONTLIB_Lock);
    TFontLibrary &entry = FONTLIB_EngineLibrary;
    if (entry.state == 0) {
        if (void *library = FONTLIB_Open(entry)) {
            std::string missing;
            TFontEngine c{};  // filled apart: calls in use stay valid when a load fails
            FONTLIB_Take(library, "TTF_Init", c.Init, missing);
            FONTLIB_Take(library, "TTF_Quit", c.Quit, missing);
            FONTLIB_Take(library, "TTF_OpenFont", c.OpenFont, missing);
            FONTLIB_Take(library, "TTF_CloseFont", c.CloseFont, missing);
            FONTLIB_Take(library, "TTF_SetFontHinting", c.SetFontHinting, missing);
            FONTLIB_Take(library, "TTF_FontHeight", c.FontHeight, missing);
            FONTLIB_Take(library, "TTF_SizeUTF8", c.SizeUTF8, missing);
            FONTLIB_Take(library, "TTF_RenderUTF8_Blended", c.RenderUTF8Blended, missing);
            FONTLIB_Settle(entry, missing);
            if (entry.state > 0)
                FONTLIB_EngineCalls = c;
        }
    }
    return FONTLIB_Answer(entry, error, errorSize) ? &FONTLIB_EngineCalls : nullptr;
}

const TFontCatalogue *FONTLIB_Catalogue(char *error, int errorSize)
{
    std::lock_guard<std::mutex> hold(FONTLIB_Lock);
    TFontLibrary &entry = FONTLIB_CatalogueLibrary;
    if (entry.state == 0) {
        if (void *library = FONTLIB_Open(entry)) {
            std::string missing;
            TFontCatalogue c{};  // filled apart: calls in use stay valid when a load fails
            FONTLIB_Take(library, "FcInit", c.Init, missing);
            FONTLIB_Take(library, "FcNameParse", c.NameParse, missing);
            FONTLIB_Take(library, "FcPatternDuplicate", c.PatternDuplicate, missing);
            FONTLIB_Take(library, "FcConfigSubstitute", c.ConfigSubstitute, missing);
            FONTLIB_Take(library, "FcDefaultSubstitute", c.DefaultSubstitute, missing);
            FONTLIB_Take(library, "FcFontMatch", c.FontMatch, missing);
            FONTLIB_Take(library, "FcPatternDestroy", c.PatternDestroy, missing);
            FONTLIB_Take(library, "FcPatternGetString", c.PatternGetString, missing);
            FONTLIB_Take(library, "FcStrCmpIgnoreCase", c.StrCmpIgnoreCase, missing);
            FONTLIB_Settle(entry, missing);
            if (entry.state > 0)
                FONTLIB_CatalogueCalls = c;
        }
    }
    return FONTLIB_Answer(entry, error, errorSize) ? &FONTLIB_CatalogueCalls : nullptr;
}

void FONTLIB_UseFiles(const char *engine, const char *catalogue)
{
    std::lock_guard<std::mutex> hold(FONTLIB_Lock);
    FONTLIB_EngineLibrary = TFontLibrary{engine ? engine : FONTLIB_EngineFile, 0, ""};
    FONTLIB_CatalogueLibrary = TFontLibrary{catalogue ? catalogue : FONTLIB_CatalogueFile, 0, ""};
}
