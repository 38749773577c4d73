// The settings record GBL_Config: defaults in code, the INI file ombrine.cfg (in the working folder, or
// installed in the user's settings folder), then the command line.
// Filled by the shell on the main thread at start-up (CONFIG_Load, SYS_ParseCommandLine), written back
// by CONFIG_Save; every other module only reads its fields.
#pragma once
#include <cstdint>

constexpr int CONFIG_TextSize = 256;      // text fields hold at most 255 characters
constexpr int CONFIG_MaxScreenModes = 63; // used entries of ScreenModes; one more is the terminator

struct TScreenMode {
    std::int32_t Width;   // 0 marks the entry after the last used one
    std::int32_t Height;
    std::int32_t Bpp;
};

// Booleans are bytes holding 0 or 1. Fields in the order in which CONFIG_Load reads them; the fields
// after Value are this system's own additions.
struct TConfig {
    std::uint8_t Save;
    std::uint8_t SingleThread;
    std::uint8_t Debug;
    std::uint8_t Mouse;
    std::uint8_t No8bpp;
    std::uint8_t FixedScreen;
    std::uint8_t FixedScaled;
    std::int32_t FixedWidth;
    std::int32_t FixedHeight;
    std::int32_t DefaultWidth;
    std::int32_t DefaultHeight;
    std::uint8_t DefaultBpp;
    TScreenMode ScreenModes[CONFIG_MaxScreenModes + 1];
    std::uint8_t ZDFEnabled;
    char ZDFFile[CONFIG_TextSize];
    char Caption[CONFIG_TextSize];
    char ScrollText[CONFIG_TextSize];
    char Music[CONFIG_TextSize];
    std::uint8_t EasyWindow;
    std::uint8_t Menu;
    std::uint8_t FullScreen;
    std::uint8_t Profile;
    std::uint8_t Sound;
    std::uint8_t Looped;
    std::uint8_t MMX;
    std::uint8_t Logs;
    std::int32_t SoundVolume;
    std::int32_t SoundFlags;
    std::int32_t SoundQuality;
    std::int32_t Priority;
    std::int32_t MaxFps;
    std::uint8_t Fps;
    std::int32_t Texel;
    std::int32_t Value[9];        // keys "Value0" .. "Value8" of section Dummy; kept only

    // Additions of this system, saved after the original keys (section config).
    char Capture[CONFIG_TextSize]; // sound-capture source: "device", "desktop", "music" or a WAV file
    std::uint8_t NoBoxes;          // message boxes off (text to stderr only)
    char Presenter[CONFIG_TextSize]; // what shows the frames: "auto", "gpu" (a renderer) or "software"

    // Run switches: command line only, never read from or written to the file.
    char Render[CONFIG_TextSize];      // -render: the recording's output ("" = a live run)
    std::int32_t RenderFps;            // -fps N: frames per second of the recording (0 = 60)
    char Keys[CONFIG_TextSize];        // -keys: the timed key script
    char CaptureSave[CONFIG_TextSize]; // -capture-save: WAV file of what the analyser heard
};

extern TConfig GBL_Config;

// The configuration file's name, and the working folder's file of that name.
constexpr const char *CONFIG_BaseName = "ombrine.cfg";
constexpr const char *CONFIG_FileName = "./ombrine.cfg";
// Where CONFIG_Load found the settings and CONFIG_Save writes them: the working folder's file when it
// exists or the program runs from its build's run folder, else ombrine.cfg in the user's settings
// folder (platform/os.h OS_UserFile); "" when there is none (no home folder).
const char *CONFIG_FilePath();

// Fills every field from the file or its default (a missing file gives the defaults; one that cannot
// be read, and a stored text longer than its field, give them after an error line); clears MMX when
// the processor has none (GBL_MMXPresent). Always returns true.
bool CONFIG_Load();
// Writes every field to the file: all keys set in its text, then the file saved once, whole, under a
// temporary name, flushed and renamed over the old one (the user's folder made when first needed);
// an unchanged file is left alone. False after an error line naming the file; the old file is kept.
bool CONFIG_Save();

// Applies the command-line options to GBL_Config; entry 0 is the program path. Returns 0 (show the
// help box), 2 (show the information box) or 1 (continue).
int SYS_ParseCommandLine(int count, char **args);
// The box switches "-noboxes" / "-boxes" anywhere on the line (the last one wins) into NoBoxes,
// looked at before anything else so that "-help -noboxes" prints its help without a box.
void SYS_ScanBoxSwitch(int count, char **args);

// The argument array GBL_Args (GBL_MaxArgs pointer-sized entries from MEM_GetMem) from the process's
// arguments: entry 0 the program path, then every argument (empty ones too), further ones ignored. False
// (GBL_ArgCount 0) when the array cannot be allocated. SYS_FreeArgs releases it.
bool SYS_BuildArgs(int argc, char **argv);
void SYS_FreeArgs();

// The texts and captions of the help and information boxes, and the boxes themselves (no owner).
extern const char *const CONFIG_HelpCaption;
// The help text: the box's twenty lines (naming the setup library by its file name on this
// platform), then this system's switches; lines end in line feed, carriage return.
const char *CONFIG_Help();
extern const char *const CONFIG_InfoCaption;
extern const char *const CONFIG_InfoText;
void SYS_ShowHelp();
void SYS_ShowInfo();
