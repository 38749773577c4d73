// Run-time libraries bound by name (the menu library here, the setup library in the video start-up)
// and the external start menu, which picks the text-page language, the fog and the music. Main
// thread, during start-up.
#pragma once
#include <cstdint>

constexpr int DLL_LanguageSize = 260;
extern char GBL_Language[DLL_LanguageSize];  // text-page file of the chosen language
extern std::uint8_t GBL_Fog;                 // fog on in the disco

// Loads a library beside the executable: "extra.dll" means libextra.so, "ombrine" libombrine.so.
// Null (after an error line) on failure.
void *DLL_Open(const char *name);
// Releases a library; false (after an error line) for a null handle.
bool DLL_Close(void *handle);
// Looks up an exported function and stores its address in *where; false (after an error line) when
// an argument is missing or the library has no such export.
bool DLL_GetFunction(void *handle, void **where, const char *name);

// The start menu of extra.dll: true when the viewer confirmed; GBL_Language, GBL_Fog and the Music
// setting then hold the choices. False (the start-up ends quietly) when the library or one of its
// functions is missing or the viewer declined.
bool EXTRA_Menu();
// The same with the menu library of another name (tests use stand-ins).
bool EXTRA_MenuFrom(const char *libraryName);
