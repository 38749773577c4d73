// The start menu's choices and their memory between runs, without any window: the language of the
// text pages, fog on or off, and the music (the one the intro gives, or another module or stream file
// beside the program). The choices are kept in a small settings file, extra.cfg (MENU_SettingsPath).
// One menu at a time, on the caller's thread.
#pragma once
#include <cstddef>
#include <string>

struct TMenuLanguage {
    const char *label;  // shown in the menu
    const char *file;   // the text-page file the intro reads
};
constexpr int MENU_LanguageCount = 3;
extern const TMenuLanguage MENU_Languages[MENU_LanguageCount];

constexpr std::size_t MENU_NameSize = 256;  // names are cut to 255 characters
constexpr int MENU_MaxMusics = 64;

// Where the choices are kept: "extra.cfg" in the working folder when it exists there or the program
// keeps its files there, else in the user's settings folder (platform/os.h OS_UserFile); "" when
// there is no such place (no home folder), and then saving reports why.
std::string MENU_SettingsPath();

// Starts a menu: the intro's music name, the folder searched for other music files (with a trailing
// '/', may be null) and the settings file. The remembered choices are applied where they still fit;
// a stored music name longer than 255 characters is refused with an error line.
void MENU_Begin(const char *music, const char *programDir, const char *settingsFile);
void MENU_End();

int MENU_Language();               // index into MENU_Languages
void MENU_SetLanguage(int index);  // out-of-range indices are ignored
bool MENU_Fog();
void MENU_SetFog(bool on);
int MENU_MusicCount();             // entry 0 is the intro's own music when it gave one
const char *MENU_MusicName(int index);  // "" out of range
int MENU_Music();
void MENU_SetMusic(int index);
// True when the settings file asks for the menu window (key "Ask", default 1) and boxes are allowed
// (OMBRINE_NOBOXES is not set): otherwise the menu confirms at once with the remembered choices.
bool MENU_WantsWindow();

// Confirms the choices: saves the settings file when they differ from what it held (or when `always`
// is set), whole, under a temporary name renamed over the old file, making the user's settings
// folder when first needed. False after an error line naming the file when it could not be written
// (the old file is kept; the choices still hold).
bool MENU_Confirm(bool always);

// What the menu hands to the intro.
const char *MENU_LanguageFile();
const char *MENU_MusicFile();
