// Choices of the start menu. The settings file holds "key=value" lines: Language (a text-page file
// name), Fog (0 or 1), Music (empty: the intro's own music; else a file name beside the program) and
// Ask (0: never show the window). Unknown lines are ignored; a broken file gives the defaults. The
// file is read through the INI reader's limits and saved whole in one step (base/savefile.h).
#include "menu_state.h"

#include "base/ini.h"
#include "base/log.h"
#include "base/savefile.h"
#include "platform/os.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

const TMenuLanguage MENU_Languages[MENU_LanguageCount] = {
    {"English", "english.txt"},
    {"Castellano", "castellano.txt"},
    {"Catal\xc3\xa0", "catala.txt"},
};

struct TMenuSettings {
    int language = 0;
    bool fog = true;
    std::string music;  // "" = the intro's own music
    bool ask = true;
};

static std::string MENU_File;
static std::string MENU_NoFile = "no settings file";  // why MENU_File is empty
static TMenuSettings MENU_Stored, MENU_Now;
static std::vector<std::string> MENU_Musics;
static bool MENU_HasOwnMusic = false;  // entry 0 is the intro's music
static int MENU_MusicIndex = 0;

static std::string MENU_Cut(const char *text)
{
    std::string s = text ? text : "";
    if (s.size() > MENU_NameSize - 1)
        s.resize(MENU_NameSize - 1);
    return s;
}

static std::string MENU_Trim(const std::string &s)
{
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

static bool MENU_SameText(const std::string &a, const char *b)
{
    std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

static void MENU_ReadSettings(const char *file)
{
    MENU_Stored = TMenuSettings();
    // A regular file of at most 1 MiB; a missing one is an empty text, anything else an error line.
    std::string text;
    if (!file || !file[0] || !INI_ReadText(file, text))
        return;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t lf = text.find('\n', at);
        std::string line = text.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
        at = lf == std::string::npos ? text.size() : lf + 1;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = MENU_Trim(line.substr(0, eq));
        std::string value = MENU_Trim(line.substr(eq + 1));
        if (MENU_SameText(key, "Language")) {
            for (int i = 0; i < MENU_LanguageCount; i++)
                if (MENU_SameText(value, MENU_Languages[i].file))
                    MENU_Stored.language = i;
        } else if (MENU_SameText(key, "Fog")) {
            MENU_Stored.fog = std::atoi(value.c_str()) != 0;
        } else if (MENU_SameText(key, "Music")) {
            // A name cut short would name another file: a name too long is refused.
            if (value.size() > MENU_NameSize - 1)
                LOG_Error("%s: Music is %zu characters long, more than the %zu a name holds; the intro's "
                          "own music is used", file, value.size(), MENU_NameSize - 1);
            else
                MENU_Stored.music = value;
        } else if (MENU_SameText(key, "Ask")) {
            MENU_Stored.ask = std::atoi(value.c_str()) != 0;
        }
    }
}

static bool MENU_IsMusicFile(const char *name)
{
    static const char *const kinds[] = {".it", ".xm", ".s3m", ".mod", ".mptm", ".669", ".mtm",
                                        ".med", ".okt", ".stm", ".ult", ".umx", ".wav", ".flac",
                                        ".ogg", ".mp3"};
    const char *dot = std::strrchr(name, '.');
    if (!dot || dot == name)
        return false;
    for (const char *kind : kinds)
        if (MENU_SameText(dot, kind))
            return true;
    return false;
}

// The music files of a folder, sorted by name, at most MENU_MaxMusics.
static std::vector<std::string> MENU_FindMusics(const char *dir)
{
    std::vector<std::string> found;
    if (!dir || !dir[0])
        return found;
    std::error_code error;
    std::filesystem::directory_iterator it(dir, error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Names that could not be kept on one line of the settings file are left out.
        if (name.empty() || name[0] == '.' || name.size() > MENU_NameSize - 1 ||
            name.find_first_of("\r\n") != std::string::npos)
            continue;
        if (MENU_IsMusicFile(name.c_str()))
            found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    if (found.size() > static_cast<std::size_t>(MENU_MaxMusics))
        found.resize(MENU_MaxMusics);
    return found;
}

void MENU_Begin(const char *music, const char *programDir, const char *settingsFile)
{
    MENU_File = settingsFile ? settingsFile : "";
    MENU_ReadSettings(settingsFile);
    MENU_Now = MENU_Stored;

    MENU_Musics.clear();
    std::string own = MENU_Cut(music);
    MENU_HasOwnMusic = !own.empty();
    if (MENU_HasOwnMusic)
        MENU_Musics.push_back(own);
    for (const std::string &name : MENU_FindMusics(programDir))
        if (name != own && MENU_Musics.size() < static_cast<std::size_t>(MENU_MaxMusics))
            MENU_Musics.push_back(name);

    // The remembered music still counts when it is still there; else the intro's own.
    MENU_MusicIndex = 0;
    if (!MENU_Now.music.empty()) {
        auto it = std::find(MENU_Musics.begin(), MENU_Musics.end(), MENU_Now.music);
        if (it != MENU_Musics.end())
            MENU_MusicIndex = static_cast<int>(it - MENU_Musics.begin());
        else
            MENU_Now.music.clear();
    }
}

void MENU_End()
{
    MENU_Musics.clear();
    MENU_MusicIndex = 0;
}

int MENU_Language()
{
    return MENU_Now.language;
}

void MENU_SetLanguage(int index)
{
    if (index >= 0 && index < MENU_LanguageCount)
        MENU_Now.language = index;
}

bool MENU_Fog()
{
    return MENU_Now.fog;
}

void MENU_SetFog(bool on)
{
    MENU_Now.fog = on;
}

int MENU_MusicCount()
{
    return static_cast<int>(MENU_Musics.size());
}

const char *MENU_MusicName(int index)
{
    if (index < 0 || index >= MENU_MusicCount())
        return "";
    return MENU_Musics[index].c_str();
}

int MENU_Music()
{
    return MENU_MusicIndex;
}

void MENU_SetMusic(int index)
{
    if (index < 0 || index >= MENU_MusicCount())
        return;
    MENU_MusicIndex = index;
    // Choosing the intro's own music remembers "follow the intro", not a name.
    MENU_Now.music = (index == 0 && MENU_HasOwnMusic) ? std::string() : MENU_Musics[index];
}

bool MENU_WantsWindow()
{
    const char *noBoxes = std::getenv("OMBRINE_NOBOXES");
    bool boxesOff = noBoxes && noBoxes[0] && std::strcmp(noBoxes, "0") != 0;
    return MENU_Now.ask && !boxesOff;
}

bool MENU_Confirm(bool always)
{
    bool changed = MENU_Now.language != MENU_Stored.language || MENU_Now.fog != MENU_Stored.fog ||
                   MENU_Now.music != MENU_Stored.music || MENU_Now.ask != MENU_Stored.ask;
    if (!always && !changed)
        return true;  // nothing new to remember (and no file is created just for the defaults)
    if (MENU_File.empty()) {
        LOG_Error("Could not save the start menu's choices (extra.cfg): %s", MENU_NoFile.c_str());
        return false;
    }
    const std::string text = std::string("# Start menu choices of the intro (libextra.so)\n") +
                             "Language=" + MENU_Languages[MENU_Now.language].file + "\n" +
                             "Fog=" + (MENU_Now.fog ? "1" : "0") + "\n" +
                             "Music=" + MENU_Now.music + "\n" +
                             "Ask=" + (MENU_Now.ask ? "1" : "0") + "\n";
    // The user's settings folder is made when first needed; the file is replaced in one step.
    if (!OS_MakeFoldersFor(MENU_File.c_str())) {
        LOG_Error("Could not write %s: %s", MENU_File.c_str(), OS_FileError());
        return false;
    }
    if (!SAVEFILE_Save(MENU_File.c_str(), text.data(), text.size()))
        return false;
    MENU_Stored = MENU_Now;
    return true;
}

std::string MENU_SettingsPath()
{
    char path[4096];
    if (OS_UserFile("extra.cfg", TOsUserFolder::Config, path, sizeof path))
        return path;
    MENU_NoFile = OS_FileError();
    return "";
}

const char *MENU_LanguageFile()
{
    return MENU_Languages[MENU_Now.language].file;
}

const char *MENU_MusicFile()
{
    return MENU_MusicName(MENU_MusicIndex);
}
