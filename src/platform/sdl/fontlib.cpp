// SDL2_ttf and fontconfig loaded by their file names when first asked for (see fontlib.h). The names
// are the libraries' sonames, the ABI the headers here describe; the Debian package names the two
// packages itself (cmake/install.cmake), since dpkg-shlibdeps sees only linked libraries.
#include "platform/sdl/fontlib.h"

#include "platform/latelib.h"

#include <mutex>

static constexpr const char *FONTLIB_EngineFile = "libSDL2_ttf-2.0.so.0";
static constexpr const char *FONTLIB_CatalogueFile = "libfontconfig.so.1";

static std::mutex FONTLIB_Lock;  // guards everything below
static TLateLibrary FONTLIB_EngineLibrary{nullptr, FONTLIB_EngineFile};
static TLateLibrary FONTLIB_CatalogueLibrary{nullptr, FONTLIB_CatalogueFile};
static TFontEngine FONTLIB_EngineCalls{};
static TFontCatalogue FONTLIB_CatalogueCalls{};

const TFontEngine *FONTLIB_Engine(char *error, int errorSize)
{
    std::lock_guard<std::mutex> hold(FONTLIB_Lock);
    TLateLibrary &library = FONTLIB_EngineLibrary;
    if (void *handle = LATELIB_Open(library)) {
        TLateCalls calls(handle);
        TFontEngine c{};  // filled apart: calls in use stay valid when a load fails
        calls.Take("TTF_Init", c.Init);
        calls.Take("TTF_Quit", c.Quit);
        calls.Take("TTF_OpenFont", c.OpenFont);
        calls.Take("TTF_CloseFont", c.CloseFont);
        calls.Take("TTF_SetFontHinting", c.SetFontHinting);
        calls.Take("TTF_FontHeight", c.FontHeight);
        calls.Take("TTF_SizeUTF8", c.SizeUTF8);
        calls.Take("TTF_RenderUTF8_Blended", c.RenderUTF8Blended);
        if (calls.Settle(library))
            FONTLIB_EngineCalls = c;
    }
    return LATELIB_Answer(library, error, errorSize > 0 ? static_cast<std::size_t>(errorSize) : 0)
               ? &FONTLIB_EngineCalls
               : nullptr;
}

const TFontCatalogue *FONTLIB_Catalogue(char *error, int errorSize)
{
    std::lock_guard<std::mutex> hold(FONTLIB_Lock);
    TLateLibrary &library = FONTLIB_CatalogueLibrary;
    if (void *handle = LATELIB_Open(library)) {
        TLateCalls calls(handle);
        TFontCatalogue c{};  // filled apart: calls in use stay valid when a load fails
        calls.Take("FcInit", c.Init);
        calls.Take("FcNameParse", c.NameParse);
        calls.Take("FcPatternDuplicate", c.PatternDuplicate);
        calls.Take("FcConfigSubstitute", c.ConfigSubstitute);
        calls.Take("FcDefaultSubstitute", c.DefaultSubstitute);
        calls.Take("FcFontMatch", c.FontMatch);
        calls.Take("FcPatternDestroy", c.PatternDestroy);
        calls.Take("FcPatternGetString", c.PatternGetString);
        calls.Take("FcStrCmpIgnoreCase", c.StrCmpIgnoreCase);
        if (calls.Settle(library))
            FONTLIB_CatalogueCalls = c;
    }
    return LATELIB_Answer(library, error, errorSize > 0 ? static_cast<std::size_t>(errorSize) : 0)
               ? &FONTLIB_CatalogueCalls
               : nullptr;
}

void FONTLIB_UseFiles(const char *engine, const char *catalogue)
{
    std::lock_guard<std::mutex> hold(FONTLIB_Lock);
    FONTLIB_EngineLibrary = TLateLibrary{nullptr, engine ? engine : FONTLIB_EngineFile};
    FONTLIB_CatalogueLibrary = TLateLibrary{nullptr, catalogue ? catalogue : FONTLIB_CatalogueFile};
}
