// The external start menu (the menu library "extra.dll"), which picks the text-page language, the
// fog and the music. Main thread, during start-up.
#pragma once

// The start menu of extra.dll: true when the viewer confirmed; GBL_Language, GBL_Fog and the Music
// setting then hold the choices. False (the start-up ends quietly) when the library or one of its
// functions is missing or the viewer declined.
bool EXTRA_Menu();
// The same with the menu library of another name (tests use stand-ins).
bool EXTRA_MenuFrom(const char *libraryName);
