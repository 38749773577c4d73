// The setup library's state: the driver table the program fills, the window state the setup window
// edits, and the results the getters return. No window code here (see setupwin.cpp).
#include "setup/dlg.h"
#include "setup/setup.h"
#include "setup/setup_local.h"

#include "platform/dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Collects drivers and modes from the program, runs one modal choice over them and keeps the
// outcome for the getters. SETUP_AddDriver and SETUP_AddResolution fill the table, so they must
// run before SETUP_Init, which seeds SETUP_State from its arguments and calls the installed
// runner. While that runs, the window handlers change SETUP_State only. When the runner returns 1,
// SETUP_Init copies the state into SETUP_Results, the only place the getters read, so a cancelled
// run leaves no half-made choices there. All of it is plain global data without locking.
TSetupDriver SETUP_Drivers[SETUP_MaxDrivers];
std::int32_t SETUP_DriverCount = 0;
TSetupState SETUP_State = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 44100, 0};
TSetupResults SETUP_Results = {};

static TSetupRunner SETUP_Runner = SETUP_RunWindow;
static TSetupBoxHandler SETUP_BoxHandler = nullptr;

// Writes an error line of the library to stderr (the debugger output of the program).
static void SETUP_Error(const char *text, long value)
{
    std::fprintf(stderr, "Ombrine setup ERROR - %s (%ld)\n", text, value);
}

// Leaves the installed runner and box handler alone, so a test that replaced them must put them
// back itself by passing null to the two setters.
void SETUP_Reset()
{
    std::memset(SETUP_Drivers, 0, sizeof SETUP_Drivers);
    SETUP_DriverCount = 0;
    SETUP_State = TSetupState{};
    SETUP_State.soundFlags = 4;
    SETUP_State.soundRate = 44100;
    SETUP_Results = TSetupResults{};
}

void SETUP_SetRunner(TSetupRunner runner) { SETUP_Runner = runner ? runner : SETUP_RunWindow; }
void SETUP_SetBoxHandler(TSetupBoxHandler handler) { SETUP_BoxHandler = handler; }

// An installed handler takes the message alone. Otherwise the text goes to stderr before the
// DLG_BoxesOff check, so an unattended run still leaves a trace of it.
void SETUP_MessageBox(const char *caption, const char *text)
{
    if (SETUP_BoxHandler) {
        SETUP_BoxHandler(caption, text);
        return;
    }
    std::fprintf(stderr, "[%s] %s\n", caption, text);
    if (DLG_BoxesOff())
        return;
    DLGWIN_ErrorBox(caption, text);
}

// ---- window handlers ----------------------------------------------------------------------------

// Takes the selected mode's values into the state; a driver without modes gives zeros.
static void SETUP_TakeMode(std::int32_t mode)
{
    const TSetupDriver &d = SETUP_Drivers[SETUP_State.driver];
    SETUP_State.mode = mode;
    if (mode >= 0 && mode < d.modeCount) {
        SETUP_State.width = d.widths[mode];
        SETUP_State.height = d.heights[mode];
        SETUP_State.depth = d.depths[mode];
    } else {
        SETUP_State.width = SETUP_State.height = 0;
        SETUP_State.depth = 0;
    }
}

// Searches for the mode passed to SETUP_Init, not the one selected now, so changing driver drops a
// mode picked by hand. With modes 640x480x16 and 800x600x16 and an initial 800x600x16, found
// becomes 1. Without a match it stays 0, and SETUP_TakeMode turns that into zeros for a driver
// with no modes.
void SETUP_SelectDriver(std::int32_t driver)
{
    if (driver < 0 || driver >= SETUP_DriverCount)
        return;
    SETUP_State.driver = driver;
    const TSetupDriver &d = SETUP_Drivers[driver];
    std::int32_t found = 0;
    for (std::int32_t i = 0; i < d.modeCount; i++) {
        if (d.widths[i] == SETUP_State.initWidth && d.heights[i] == SETUP_State.initHeight &&
            d.depths[i] == SETUP_State.initDepth) {
            found = i;
            break;
        }
    }
    SETUP_TakeMode(found);
}

// A refused index keeps the current mode, whereas SETUP_TakeMode would set the size to zeros for
// it.
void SETUP_SelectMode(std::int32_t mode)
{
    if (mode < 0 || mode >= SETUP_Drivers[SETUP_State.driver].modeCount)
        return;
    SETUP_TakeMode(mode);
}

// Stereo and 3D adjust the flags by their values as the window has always done: checking Stereo
// lowers the flags by 2, unchecking raises them; 3D adds 4 when checked.
void SETUP_SetStereo(bool checked) { SETUP_State.soundFlags += checked ? -2 : 2; }
// Both flag handlers add to the current value, so each call must stand for one real change of its
// box. From 4, unchecking Stereo gives 6 and then unchecking 3D gives 2; checking both again
// returns to 4.
void SETUP_Set3D(bool checked) { SETUP_State.soundFlags += checked ? 4 : -4; }

void SETUP_SetRate(std::int32_t rate)
{
    if (rate == 44100 || rate == 22050 || rate == 11000)
        SETUP_State.soundRate = rate;
}

void SETUP_SetPriority(std::int32_t priority)
{
    if (priority >= 0 && priority <= 5)
        SETUP_State.priority = priority;
}

// ---- exports ------------------------------------------------------------------------------------

SETUP_EXPORT void SETUP_AddDriver(const char *name)
{
    if (SETUP_DriverCount >= SETUP_MaxDrivers) {
        SETUP_Error("Too many drivers, driver ignored", SETUP_DriverCount);
        return;
    }
    // Raising the count here makes this entry the target of the SETUP_AddResolution calls that
    // follow, until the next driver is added.
    TSetupDriver &d = SETUP_Drivers[SETUP_DriverCount++];
    std::memset(&d, 0, sizeof d);
    std::snprintf(d.name, sizeof d.name, "%s", name ? name : "");
}

SETUP_EXPORT void SETUP_AddResolution(std::int32_t width, std::int32_t height, std::int32_t depth)
{
    if (SETUP_DriverCount == 0) {
        SETUP_Error("Resolution added before any driver, ignored", width);
        return;
    }
    TSetupDriver &d = SETUP_Drivers[SETUP_DriverCount - 1];
    if (d.modeCount >= SETUP_MaxModes) {
        SETUP_Error("Too many resolutions for a driver, ignored", d.modeCount);
        return;
    }
    const std::int32_t i = d.modeCount++;
    d.widths[i] = width;
    d.heights[i] = height;
    d.depths[i] = static_cast<std::uint8_t>(depth & 0xFF);
    // The label is built from the stored depth, so it shows what the getters will report: a depth
    // of 272 is kept as 16 and reads "640x480x16".
    std::snprintf(d.labels[i], sizeof d.labels[i], "%dx%dx%d", width, height, d.depths[i]);
}

SETUP_EXPORT std::uint8_t SETUP_Init(std::int32_t driver, std::int32_t width, std::int32_t height,
                                     std::int32_t depth, std::int32_t fullScreen, std::int32_t looped,
                                     std::int32_t sound, std::int32_t mmx)
{
    // The four flags hold the program's values whatever the viewer does.
    SETUP_Results.fullScreen = static_cast<std::uint8_t>(fullScreen);
    SETUP_Results.looped = static_cast<std::uint8_t>(looped);
    SETUP_Results.sound = static_cast<std::uint8_t>(sound);
    SETUP_Results.mmx = static_cast<std::uint8_t>(mmx);

    // An empty table fails this test for every index, 0 included, so the box appears then too. The
    // run goes on with driver 0 instead of stopping.
    if (driver < 0 || driver >= SETUP_DriverCount) {
        SETUP_MessageBox("Ombrine", "Ombrine ERROR: Wrong driver initialization!");
        driver = 0;
    }

    // These three must be set before SETUP_SelectDriver, which compares the driver's modes with
    // them.
    SETUP_State.initWidth = width;
    SETUP_State.initHeight = height;
    SETUP_State.initDepth = static_cast<std::uint8_t>(depth & 0xFF);
    SETUP_State.driver = driver;
    // With no drivers SETUP_SelectDriver would refuse index 0 and leave the previous size in
    // place; SETUP_TakeMode(0) finds a mode count of 0 and clears it.
    if (SETUP_DriverCount > 0)
        SETUP_SelectDriver(driver);
    else
        SETUP_TakeMode(0);
    SETUP_State.fullScreen = static_cast<std::uint8_t>(fullScreen);
    SETUP_State.looped = static_cast<std::uint8_t>(looped);
    SETUP_State.sound = static_cast<std::uint8_t>(sound);
    SETUP_State.mmx = static_cast<std::uint8_t>(mmx);
    SETUP_State.priority = 3;

    // Anything but 1 counts as not accepted: driver, size, sound settings and priority in the
    // results then keep what they held before this call.
    if (SETUP_Runner() != 1)
        return 0;

    SETUP_Results.driver = SETUP_State.driver;
    SETUP_Results.width = SETUP_State.width;
    SETUP_Results.height = SETUP_State.height;
    SETUP_Results.depth = SETUP_State.depth;
    SETUP_Results.fullScreen = SETUP_State.fullScreen;
    SETUP_Results.looped = SETUP_State.looped;
    SETUP_Results.sound = SETUP_State.sound;
    SETUP_Results.mmx = SETUP_State.mmx;
    SETUP_Results.soundFlags = SETUP_State.soundFlags;
    SETUP_Results.soundRate = SETUP_State.soundRate;
    SETUP_Results.priority = SETUP_State.priority;
    return 1;
}

SETUP_EXPORT std::int32_t SETUP_GetDriver() { return SETUP_Results.driver; }

// Each pointer may be null when the caller doesn't need that value.
SETUP_EXPORT void SETUP_GetResolution(std::int32_t *width, std::int32_t *height, std::uint8_t *depth)
{
    if (width)
        *width = SETUP_Results.width;
    if (height)
        *height = SETUP_Results.height;
    if (depth)
        *depth = SETUP_Results.depth;
}

SETUP_EXPORT std::uint8_t SETUP_GetFullScreen() { return SETUP_Results.fullScreen; }
SETUP_EXPORT std::uint8_t SETUP_GetLooped() { return SETUP_Results.looped; }
SETUP_EXPORT std::uint8_t SETUP_GetSound() { return SETUP_Results.sound; }
SETUP_EXPORT std::int32_t SETUP_GetSoundFlags() { return SETUP_Results.soundFlags; }
SETUP_EXPORT std::int32_t SETUP_GetSoundQuality() { return SETUP_Results.soundRate; }
SETUP_EXPORT std::int32_t SETUP_GetMMX() { return SETUP_Results.mmx; }
SETUP_EXPORT std::int32_t SETUP_GetPriority() { return SETUP_Results.priority; }
