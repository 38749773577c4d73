// The font engine (SDL2_ttf) and the font catalogue (fontconfig) of the SDL backend, loaded from the
// system the first time a text is drawn or a font looked up rather than linked: a show that draws no
// text never maps them, nor freetype, harfbuzz, glib and the rest they bring (about 2.7 MB resident).
// Private to the backend (platform/sdl, platform/posix) and its tests. Any thread.
#pragma once

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

// The engine's calls the backend makes, with the library's own signatures.
struct TFontEngine {
    decltype(&TTF_Init) Init;
    decltype(&TTF_Quit) Quit;
    decltype(&TTF_OpenFont) OpenFont;
    decltype(&TTF_CloseFont) CloseFont;
    decltype(&TTF_SetFontHinting) SetFontHinting;
    decltype(&TTF_FontHeight) FontHeight;
    decltype(&TTF_SizeUTF8) SizeUTF8;
    decltype(&TTF_RenderUTF8_Blended) RenderUTF8Blended;
};

// The catalogue's calls platform/posix/typeface.cpp makes.
struct TFontCatalogue {
    decltype(&FcInit) Init;
    decltype(&FcNameParse) NameParse;
    decltype(&FcPatternDuplicate) PatternDuplicate;
    decltype(&FcConfigSubstitute) ConfigSubstitute;
    decltype(&FcDefaultSubstitute) DefaultSubstitute;
    decltype(&FcFontMatch) FontMatch;
    decltype(&FcPatternDestroy) PatternDestroy;
    decltype(&FcPatternGetString) PatternGetString;
    decltype(&FcStrCmpIgnoreCase) StrCmpIgnoreCase;
};

// The calls, the library loaded on the first request and kept for the process's life. Null when it
// cannot be loaded or lacks one of them, with the loader's reason in `error` ("libSDL2_ttf-2.0.so.0:
// cannot open shared object file: ..."); a failure is remembered, so later requests give the same
// reason without searching again.
const TFontEngine *FONTLIB_Engine(char *error, int errorSize);
const TFontCatalogue *FONTLIB_Catalogue(char *error, int errorSize);

// For tests: the file names the next requests load (null: the system's libraries), the calls
// loaded before forgotten (their libraries stay mapped). Only while no font is open.
void FONTLIB_UseFiles(const char *engine, const char *catalogue);
