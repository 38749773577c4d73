// The settings record: one table of keys (section, key, field, default) drives CONFIG_Load and
// CONFIG_Save, one table of switches drives SYS_ParseCommandLine. A new setting is one line in the key
// table (after the original keys, so that their order in the file stays as it was), one name at the
// end of the save order and, when it has a switch, one line at the end of the switch table.
#include "base/config.h"

#include "platform/os.h"
#include "base/ini.h"
#include "base/log.h"
#include "base/mem.h"
#include "base/global.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

TConfig GBL_Config;

enum TConfigKind {
    CONFIG_Bool,       // byte 0 or 1 (any non-zero number in the file counts as 1)
    CONFIG_Int,        // signed 32 bits
    CONFIG_Byte,       // unsigned byte, low 8 bits of the number
    CONFIG_Text,       // 256 characters: at most 255, a longer stored value is refused
    CONFIG_ScreenList  // the screen-mode list with its own keys
};

struct TConfigKey {
    const char *section;
    const char *key;
    TConfigKind kind;
    std::size_t field;        // offset in TConfig
    std::int32_t number;      // default of numbers
    const char *text;         // default of texts
};

#define CONFIG_FIELD(name) offsetof(TConfig, name)

static const char *const CONFIG_DefaultScrollText =
    "Zelvaron presents Dovra-3 - visit our home page at http://www.zelvaron.example/";

// Every key, in the order CONFIG_Load reads it.
static const TConfigKey CONFIG_Keys[] = {
    {"config", "Save", CONFIG_Bool, CONFIG_FIELD(Save), 0, nullptr},
    {"config", "SingleThread", CONFIG_Bool, CONFIG_FIELD(SingleThread), 0, nullptr},
    {"screen", "Debug", CONFIG_Bool, CONFIG_FIELD(Debug), 1, nullptr},
    {"screen", "Mouse", CONFIG_Bool, CONFIG_FIELD(Mouse), 1, nullptr},
    {"screen", "No8bpp", CONFIG_Bool, CONFIG_FIELD(No8bpp), 1, nullptr},
    {"screen", "FixedScreen", CONFIG_Bool, CONFIG_FIELD(FixedScreen), 0, nullptr},
    {"screen", "FixedScaled", CONFIG_Bool, CONFIG_FIELD(FixedScaled), 0, nullptr},
    {"screen", "FixedWidth", CONFIG_Int, CONFIG_FIELD(FixedWidth), 400, nullptr},
    {"screen", "FixedHeight", CONFIG_Int, CONFIG_FIELD(FixedHeight), 300, nullptr},
    {"screen", "DefaultWidth", CONFIG_Int, CONFIG_FIELD(DefaultWidth), 400, nullptr},
    {"screen", "DefaultHeight", CONFIG_Int, CONFIG_FIELD(DefaultHeight), 300, nullptr},
    {"screen", "DefaultBpp", CONFIG_Byte, CONFIG_FIELD(DefaultBpp), 32, nullptr},
    {"screen", "DefaultScreenCount", CONFIG_ScreenList, CONFIG_FIELD(ScreenModes), 0, nullptr},
    {"config", "ZDFEnabled", CONFIG_Bool, CONFIG_FIELD(ZDFEnabled), 1, nullptr},
    {"config", "ZDFFile", CONFIG_Text, CONFIG_FIELD(ZDFFile), 0, "dovra3.zdf"},
    {"config", "Caption", CONFIG_Text, CONFIG_FIELD(Caption), 0, "(- Dovra-3 Intro -)"},
    {"config", "ScrollText", CONFIG_Text, CONFIG_FIELD(ScrollText), 0, CONFIG_DefaultScrollText},
    {"config", "Music", CONFIG_Text, CONFIG_FIELD(Music), 0, "dovra3.it"},
    {"config", "EasyWindow", CONFIG_Bool, CONFIG_FIELD(EasyWindow), 0, nullptr},
    {"config", "Menu", CONFIG_Bool, CONFIG_FIELD(Menu), 1, nullptr},
    {"config", "FullScreen", CONFIG_Bool, CONFIG_FIELD(FullScreen), 0, nullptr},
    {"config", "Profile", CONFIG_Bool, CONFIG_FIELD(Profile), 0, nullptr},
    {"config", "Sound", CONFIG_Bool, CONFIG_FIELD(Sound), 1, nullptr},
    {"config", "Looped", CONFIG_Bool, CONFIG_FIELD(Looped), 0, nullptr},
    {"config", "MMX", CONFIG_Bool, CONFIG_FIELD(MMX), 1, nullptr},
    {"config", "Logs", CONFIG_Bool, CONFIG_FIELD(Logs), 0, nullptr},
    {"config", "SoundVolume", CONFIG_Int, CONFIG_FIELD(SoundVolume), 255, nullptr},
    {"config", "SoundFlags", CONFIG_Int, CONFIG_FIELD(SoundFlags), 4, nullptr},
    {"config", "SoundQuality", CONFIG_Int, CONFIG_FIELD(SoundQuality), 44100, nullptr},
    {"config", "Priority", CONFIG_Int, CONFIG_FIELD(Priority), 1, nullptr},
    {"config", "MaxFps", CONFIG_Int, CONFIG_FIELD(MaxFps), 70, nullptr},
    {"config", "Fps", CONFIG_Bool, CONFIG_FIELD(Fps), 0, nullptr},
    {"pctriangle", "Texel", CONFIG_Int, CONFIG_FIELD(Texel), 16, nullptr},
    {"Dummy", "Value0", CONFIG_Int, CONFIG_FIELD(Value[0]), 0, nullptr},
    {"Dummy", "Value1", CONFIG_Int, CONFIG_FIELD(Value[1]), 0, nullptr},
    {"Dummy", "Value2", CONFIG_Int, CONFIG_FIELD(Value[2]), 0, nullptr},
    {"Dummy", "Value3", CONFIG_Int, CONFIG_FIELD(Value[3]), 0, nullptr},
    {"Dummy", "Value4", CONFIG_Int, CONFIG_FIELD(Value[4]), 0, nullptr},
    {"Dummy", "Value5", CONFIG_Int, CONFIG_FIELD(Value[5]), 0, nullptr},
    {"Dummy", "Value6", CONFIG_Int, CONFIG_FIELD(Value[6]), 0, nullptr},
    {"Dummy", "Value7", CONFIG_Int, CONFIG_FIELD(Value[7]), 0, nullptr},
    {"Dummy", "Value8", CONFIG_Int, CONFIG_FIELD(Value[8]), 0, nullptr},
    // This system's additions.
    {"config", "Capture", CONFIG_Text, CONFIG_FIELD(Capture), 0, "device"},
    {"config", "NoBoxes", CONFIG_Bool, CONFIG_FIELD(NoBoxes), 0, nullptr},
    {"config", "Presenter", CONFIG_Text, CONFIG_FIELD(Presenter), 0, "auto"},
};

static const char *const CONFIG_WarningSection = "00 Touching This File Is Very Dangerous 00";
static const char *const CONFIG_WarningKey = "Do it At your own risk!";
static const char *const CONFIG_WarningValue = "Make a backup of this file before touch anything";

// The order CONFIG_Save writes the keys in (the warning section comes first).
static const char *const CONFIG_SaveOrder[] = {
    "SingleThread",
    "Debug", "Mouse", "No8bpp", "FixedScreen", "FixedScaled", "FixedWidth", "FixedHeight",
    "DefaultWidth", "DefaultHeight", "DefaultBpp",
    "DefaultScreenCount",
    "ZDFEnabled", "ZDFFile", "Caption", "ScrollText", "Music", "EasyWindow", "Menu", "FullScreen",
    "Profile", "Sound", "Looped", "MMX", "Logs", "SoundVolume", "SoundFlags", "SoundQuality",
    "Priority", "MaxFps", "Fps",
    "Texel",
    "Save",
    "Value0", "Value1", "Value2", "Value3", "Value4", "Value5", "Value6", "Value7", "Value8",
    // This system's additions.
    "Capture", "NoBoxes", "Presenter",
};

static_assert(sizeof CONFIG_SaveOrder / sizeof CONFIG_SaveOrder[0] ==
                  sizeof CONFIG_Keys / sizeof CONFIG_Keys[0],
              "every key is saved exactly once");

static unsigned char *CONFIG_At(std::size_t field)
{
    return reinterpret_cast<unsigned char *>(&GBL_Config) + field;
}

static void CONFIG_SetNumber(const TConfigKey &k, std::int32_t value)
{
    unsigned char *at = CONFIG_At(k.field);
    if (k.kind == CONFIG_Bool)
        *at = value != 0 ? 1 : 0;
    else if (k.kind == CONFIG_Byte)
        *at = static_cast<std::uint8_t>(value & 0xFF);
    else
        std::memcpy(at, &value, sizeof value);
}

static std::int32_t CONFIG_GetNumber(const TConfigKey &k)
{
    const unsigned char *at = CONFIG_At(k.field);
    if (k.kind == CONFIG_Bool)
        return *at != 0 ? 1 : 0;
    if (k.kind == CONFIG_Byte)
        return *at;
    std::int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The whole field is rewritten, so no rest of an older, longer text stays behind the terminator.
static void CONFIG_SetText(char *field, const char *value)
{
    std::memset(field, 0, CONFIG_TextSize);
    std::snprintf(field, CONFIG_TextSize, "%s", value ? value : "");
}

// Where the settings are read and saved, decided by CONFIG_Load ("" when there is no such place:
// installed, without a home folder), and why there is none.
static char CONFIG_Path[4096];
static char CONFIG_NoPath[256];

const char *CONFIG_FilePath()
{
    return CONFIG_Path;
}

// Keys of screen-mode entry i: the name followed by i in decimal.
static void CONFIG_ScreenKey(char *out, std::size_t size, const char *name, int i)
{
    std::snprintf(out, size, "%s%d", name, i);
}

// The file's value of an integer key, as the profile functions read it: the default when the key is
// missing or empty.
static std::int32_t CONFIG_ReadInt(const std::string &file, const char *section, const char *key,
                                   std::int32_t defaultValue)
{
    std::string value;
    if (!INI_FindValue(file, section, key, value) || value.empty())
        return defaultValue;
    return INI_ParseInt(value.c_str());
}

// A text key into its field. A stored value longer than the field holds is refused with an error line
// and the default is used: a name cut short would name another file.
static void CONFIG_ReadText(const std::string &file, const TConfigKey &k)
{
    char *field = reinterpret_cast<char *>(CONFIG_At(k.field));
    std::string value;
    if (!INI_FindValue(file, k.section, k.key, value)) {
        CONFIG_SetText(field, k.text);
        return;
    }
    value.resize(std::strlen(value.c_str()));  // a value holding a zero byte ends there
    if (value.size() > static_cast<std::size_t>(CONFIG_TextSize - 1)) {
        LOG_Error("%s: [%s] %s is %zu characters long, more than the %d a setting holds; \"%s\" is used",
                  CONFIG_Path, k.section, k.key, value.size(), CONFIG_TextSize - 1, k.text);
        CONFIG_SetText(field, k.text);
        return;
    }
    CONFIG_SetText(field, value.c_str());
}

static void CONFIG_LoadScreenModes(const std::string &file, const TConfigKey &k)
{
    std::int32_t count = CONFIG_ReadInt(file, k.section, k.key, k.number);
    int i = 0;
    for (; i < count && i < CONFIG_MaxScreenModes; i++) {
        char key[64];
        TScreenMode &mode = GBL_Config.ScreenModes[i];
        CONFIG_ScreenKey(key, sizeof key, "DefaultScreenWidth", i);
        mode.Width = CONFIG_ReadInt(file, k.section, key, GBL_Config.DefaultWidth);
        CONFIG_ScreenKey(key, sizeof key, "DefaultScreenHeight", i);
        mode.Height = CONFIG_ReadInt(file, k.section, key, GBL_Config.DefaultHeight);
        CONFIG_ScreenKey(key, sizeof key, "DefaultScreenBpp", i);
        mode.Bpp = CONFIG_ReadInt(file, k.section, key, GBL_Config.DefaultBpp);
    }
    GBL_Config.ScreenModes[i].Width = 0;
}

bool CONFIG_Load()
{
    std::memset(&GBL_Config, 0, sizeof GBL_Config);
    CONFIG_NoPath[0] = 0;
    if (!OS_UserFile(CONFIG_BaseName, TOsUserFolder::Config, CONFIG_Path, sizeof CONFIG_Path))
        std::snprintf(CONFIG_NoPath, sizeof CONFIG_NoPath, "%s", OS_FileError());
    // The file is read once; one that cannot be read (a folder, a device, too large) gives the
    // defaults after its error line.
    std::string file;
    if (CONFIG_Path[0] && !INI_ReadText(CONFIG_Path, file))
        file.clear();
    for (const TConfigKey &k : CONFIG_Keys) {
        switch (k.kind) {
        case CONFIG_ScreenList:
            CONFIG_LoadScreenModes(file, k);
            break;
        case CONFIG_Text:
            CONFIG_ReadText(file, k);
            break;
        default:
            CONFIG_SetNumber(k, CONFIG_ReadInt(file, k.section, k.key, k.number));
            break;
        }
    }
    if (!GBL_MMXPresent.load(std::memory_order_relaxed))
        GBL_Config.MMX = 0;
    return true;
}

static const TConfigKey *CONFIG_FindKey(const char *key)
{
    for (const TConfigKey &k : CONFIG_Keys)
        if (std::strcmp(k.key, key) == 0)
            return &k;
    return nullptr;
}

static void CONFIG_SetNumberIn(std::string &file, const char *section, const char *key, std::int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    INI_SetValue(file, section, key, text);
}

// Every used entry (up to the first of width 0), then the number written.
static void CONFIG_SaveScreenModes(std::string &file, const TConfigKey &k)
{
    int i = 0;
    for (; i < CONFIG_MaxScreenModes && GBL_Config.ScreenModes[i].Width != 0; i++) {
        char key[64];
        const TScreenMode &mode = GBL_Config.ScreenModes[i];
        CONFIG_ScreenKey(key, sizeof key, "DefaultScreenWidth", i);
        CONFIG_SetNumberIn(file, k.section, key, mode.Width);
        CONFIG_ScreenKey(key, sizeof key, "DefaultScreenHeight", i);
        CONFIG_SetNumberIn(file, k.section, key, mode.Height);
        CONFIG_ScreenKey(key, sizeof key, "DefaultScreenBpp", i);
        CONFIG_SetNumberIn(file, k.section, key, mode.Bpp);
    }
    CONFIG_SetNumberIn(file, k.section, k.key, i);
}

bool CONFIG_Save()
{
    if (!CONFIG_Path[0]) {
        LOG_Error("Could not save the settings (%s): %s", CONFIG_BaseName, CONFIG_NoPath);
        return false;
    }
    // Every key is set in the text of the file as it is now, then the file is saved once, whole.
    std::string file;
    if (!INI_ReadText(CONFIG_Path, file))
        return false;
    const bool existed = OS_PathKind(CONFIG_Path) == TOsPathKind::File;
    const std::string before = file;
    INI_SetValue(file, CONFIG_WarningSection, CONFIG_WarningKey, CONFIG_WarningValue);
    for (const char *name : CONFIG_SaveOrder) {
        const TConfigKey *k = CONFIG_FindKey(name);
        if (!k)
            continue;
        if (k->kind == CONFIG_ScreenList)
            CONFIG_SaveScreenModes(file, *k);
        else if (k->kind == CONFIG_Text)
            INI_SetValue(file, k->section, k->key, reinterpret_cast<const char *>(CONFIG_At(k->field)));
        else
            CONFIG_SetNumberIn(file, k->section, k->key, CONFIG_GetNumber(*k));
    }
    if (existed && file == before)
        return true;  // nothing changed: the file is left as it is
    // The user's settings folder is made when first needed.
    if (!OS_MakeFoldersFor(CONFIG_Path)) {
        LOG_Error("Could not write %s: %s", CONFIG_Path, OS_FileError());
        return false;
    }
    return INI_SaveText(CONFIG_Path, file);
}

// ---- Command line -------------------------------------------------------------------------------

enum TOptionKind {
    OPTION_Help,     // return 0
    OPTION_Info,     // return 2
    OPTION_Set,      // byte field = value
    OPTION_Int,      // field = decimal value of the next argument
    OPTION_Byte,     // byte field = low 8 bits of the decimal value of the next argument
    OPTION_Text,     // text field = the next argument, cut to 255 characters
    OPTION_Rate      // field = the next argument when it is a whole number (consumed); else nothing
};

struct TOption {
    const char *name;
    TOptionKind kind;
    std::size_t field;
    std::uint8_t value;
};

// The checks, in the order they are made for each argument. A value option consumes the next
// argument, and the checks after it are made against that value.
static const TOption CONFIG_Options[] = {
    {"-?", OPTION_Help, 0, 0}, {"-h", OPTION_Help, 0, 0}, {"-help", OPTION_Help, 0, 0},
    {"-ayuda", OPTION_Help, 0, 0}, {"/?", OPTION_Help, 0, 0}, {"/h", OPTION_Help, 0, 0},
    {"/help", OPTION_Help, 0, 0}, {"/ayuda", OPTION_Help, 0, 0},
    {"-info", OPTION_Info, 0, 0}, {"/info", OPTION_Info, 0, 0},
    {"-noloop", OPTION_Set, CONFIG_FIELD(Looped), 0}, {"-loop", OPTION_Set, CONFIG_FIELD(Looped), 1},
    {"-nosound", OPTION_Set, CONFIG_FIELD(Sound), 0}, {"-sound", OPTION_Set, CONFIG_FIELD(Sound), 1},
    {"-windowed", OPTION_Set, CONFIG_FIELD(FullScreen), 0},
    {"-fullscreen", OPTION_Set, CONFIG_FIELD(FullScreen), 1},
    {"-width", OPTION_Int, CONFIG_FIELD(DefaultWidth), 0},
    {"-height", OPTION_Int, CONFIG_FIELD(DefaultHeight), 0},
    {"-bpp", OPTION_Byte, CONFIG_FIELD(DefaultBpp), 0},
    {"-music", OPTION_Text, CONFIG_FIELD(Music), 0},
    {"-logs", OPTION_Set, CONFIG_FIELD(Logs), 1}, {"-nologs", OPTION_Set, CONFIG_FIELD(Logs), 0},
    {"-mmx", OPTION_Set, CONFIG_FIELD(MMX), 1}, {"-nommx", OPTION_Set, CONFIG_FIELD(MMX), 0},
    {"-fps", OPTION_Rate, CONFIG_FIELD(RenderFps), 0},  // "-fps N" is the recording's rate, not the display
    {"-fps", OPTION_Set, CONFIG_FIELD(Fps), 1}, {"-nofps", OPTION_Set, CONFIG_FIELD(Fps), 0},
    {"-menu", OPTION_Set, CONFIG_FIELD(Menu), 1}, {"-nomenu", OPTION_Set, CONFIG_FIELD(Menu), 0},
    {"-profile", OPTION_Set, CONFIG_FIELD(Profile), 1},
    {"-noprofile", OPTION_Set, CONFIG_FIELD(Profile), 0},
    {"-priority", OPTION_Int, CONFIG_FIELD(Priority), 0},
    {"-scaled", OPTION_Set, CONFIG_FIELD(FixedScaled), 1},
    {"-noscaled", OPTION_Set, CONFIG_FIELD(FixedScaled), 0},
    // This system's additions.
    {"-noboxes", OPTION_Set, CONFIG_FIELD(NoBoxes), 1}, {"-boxes", OPTION_Set, CONFIG_FIELD(NoBoxes), 0},
    {"-capture", OPTION_Text, CONFIG_FIELD(Capture), 0},
    {"-render", OPTION_Text, CONFIG_FIELD(Render), 0},
    {"-keys", OPTION_Text, CONFIG_FIELD(Keys), 0},
    {"-capture-save", OPTION_Text, CONFIG_FIELD(CaptureSave), 0},
    {"-presenter", OPTION_Text, CONFIG_FIELD(Presenter), 0},
};

static bool CONFIG_SameWord(const char *a, const char *b)
{
    for (;; a++, b++) {
        char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (ca != cb)
            return false;
        if (!ca)
            return true;
    }
}

// Digits only, at most nine of them.
static bool CONFIG_IsWholeNumber(const char *text)
{
    if (!text || !*text || std::strlen(text) > 9)
        return false;
    for (; *text; text++)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

int SYS_ParseCommandLine(int count, char **args)
{
    if (!args)
        return 1;
    for (int i = 0; i < count; i++) {
        for (const TOption &o : CONFIG_Options) {
            const char *arg = args[i] ? args[i] : "";
            if (!CONFIG_SameWord(arg, o.name))
                continue;
            unsigned char *at = CONFIG_At(o.field);
            if (o.kind == OPTION_Help)
                return 0;
            if (o.kind == OPTION_Info)
                return 2;
            if (o.kind == OPTION_Set) {
                *at = o.value;
                continue;
            }
            if (o.kind == OPTION_Rate) {
                if (i + 1 < count && CONFIG_IsWholeNumber(args[i + 1])) {
                    std::int32_t number = INI_ParseInt(args[++i]);
                    std::memcpy(at, &number, sizeof number);
                }
                continue;
            }
            if (i + 1 >= count)
                continue;  // a value option without its value is ignored
            const char *value = args[++i] ? args[i] : "";
            if (o.kind == OPTION_Int) {
                std::int32_t number = INI_ParseInt(value);
                std::memcpy(at, &number, sizeof number);
            } else if (o.kind == OPTION_Byte) {
                *at = static_cast<std::uint8_t>(INI_ParseInt(value) & 0xFF);
            } else {
                CONFIG_SetText(reinterpret_cast<char *>(at), value);
            }
        }
    }
    return 1;
}

void SYS_ScanBoxSwitch(int count, char **args)
{
    for (int i = 0; args && i < count; i++) {
        if (!args[i])
            continue;
        if (CONFIG_SameWord(args[i], "-noboxes"))
            GBL_Config.NoBoxes = 1;
        else if (CONFIG_SameWord(args[i], "-boxes"))
            GBL_Config.NoBoxes = 0;
    }
}

bool SYS_BuildArgs(int argc, char **argv)
{
    GBL_Args = static_cast<char **>(MEM_GetMem(GBL_MaxArgs * sizeof(char *)));
    if (!GBL_Args) {
        GBL_ArgCount = 0;
        return false;
    }
    static char noPath[] = "";
    GBL_Args[0] = (argc > 0 && argv && argv[0]) ? argv[0] : noPath;
    GBL_ArgCount = 1;
    // Empty arguments are kept: `-music "" -nosound` gives the music an empty name, and -nosound
    // stays a switch.
    static char empty[] = "";
    for (int i = 1; i < argc && argv && GBL_ArgCount < GBL_MaxArgs; i++)
        GBL_Args[GBL_ArgCount++] = argv[i] ? argv[i] : empty;
    return true;
}

void SYS_FreeArgs()
{
    if (GBL_Args)
        MEM_FreeMem(GBL_Args);
    GBL_Args = nullptr;
    GBL_ArgCount = 0;
}

// ---- Help and information boxes ---------------------------------------------------------------

const char *const CONFIG_HelpCaption = "Ombrine Help - by Zelvaron";
// The box's own lines; the setup library's line is finished by CONFIG_Help with this platform's
// file name, and this system's switches follow.
static const char *const CONFIG_HelpLines =
    "Comand line parameters:\n\r"
    " -nosound | sound\n\r"
    " -fullscreen | windowed\n\r"
    " -scaled | noscaled\n\r"
    " -width [Value]\n\r"
    " -height [Value]\n\r"
    " -bpp [\"8\"/15/16/24/32]\n\r"
    " -noloop | loop\n\r"
    " -music [FileName]\n\r"
    " -nologs | logs\n\r"
    " -nommx | mmx\n\r"
    " -nofps | fps\n\r"
    " -noprofile | profile\n\r"
    " -priority [0..5]\n\r"
    " -nomenu | menu (needs %s)\n\r"
    " \n\r"
    " This Help Dialog [- | /][?/h/help/ayuda]\n\r"
    " Information Dialog [- | /][info]\n\r"
    "\n\r"
    " Case Insensitive!\n\r";

static const char *const CONFIG_HelpAdded =
    "\n\r"
    "Added switches:\n\r"
    " -capture [device/desktop/music/FileName.wav]\n\r"
    " -render [FileName.y4m/.mp4/.mkv/Folder/Pattern%04d.png]\n\r"
    " -fps [1..1000] (with -render)\n\r"
    " -t [Seconds] | -frames [Count] (with -render)\n\r"
    " -keys [Seconds:Key,...]\n\r"
    " -capture-save [FileName.wav]\n\r"
    " -noboxes | boxes\n\r"
    " -presenter [auto/gpu/software]\n\r"
    " -v (debugger lines on stderr)\n\r"
    " --help | --version\n\r";

const char *CONFIG_Help()
{
    static char text[2048];
    char library[64];
    OS_LibraryFileName("ombrine", library, sizeof library);
    int n = std::snprintf(text, sizeof text, CONFIG_HelpLines, library);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof text)
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%s", CONFIG_HelpAdded);
    return text;
}

const char *const CONFIG_InfoCaption = "Zelvaron";
const char *const CONFIG_InfoText =
    "Dovra-3 Intro - the Ombrine demo system\n\r"
    "\n\r"
    "Zelvaron are:\n\r"
    "  Mireth Kaldun - code, engine\n\r"
    "  Osk Varennes - code, sound analysis\n\r"
    "  Tilde Arnvik - graphics, 3D scenes\n\r"
    "  Bram Quesada - music\n\r"
    "\n\r"
    "http://www.zelvaron.example/\n\r";

void SYS_ShowHelp()
{
    OS_MessageBox(nullptr, CONFIG_HelpCaption, CONFIG_Help());
}

void SYS_ShowInfo()
{
    OS_MessageBox(nullptr, CONFIG_InfoCaption, CONFIG_InfoText);
}
