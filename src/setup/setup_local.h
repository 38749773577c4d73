// Inside the setup library: the driver table, the window state and the results, and the handlers
// through which the setup window changes the state. The window code (setupwin.cpp) only calls these;
// tests call them directly, without a window. Everything here has hidden visibility.
#pragma once
#include <cstdint>

constexpr int SETUP_MaxDrivers = 16;
constexpr int SETUP_MaxModes = 128;
constexpr int SETUP_NameSize = 128;

struct TSetupDriver {
    char name[SETUP_NameSize];
    std::int32_t modeCount;
    std::int32_t widths[SETUP_MaxModes];
    std::int32_t heights[SETUP_MaxModes];
    std::uint8_t depths[SETUP_MaxModes];
    char labels[SETUP_MaxModes][SETUP_NameSize];   // "%dx%dx%d"
};

struct TSetupState {
    std::int32_t driver;              // selected driver
    std::int32_t mode;                // selected mode index of that driver
    std::int32_t width, height;       // selected mode
    std::uint8_t depth;
    std::int32_t initWidth, initHeight; // the mode the program passed
    std::uint8_t initDepth;
    std::uint8_t fullScreen, looped, sound, mmx;
    std::int32_t soundFlags;          // 4 after loading; Stereo -2 / +2, 3D +4 / -4
    std::int32_t soundRate;           // 44100 after loading
    std::int32_t priority;            // 0 LOWEST .. 5 CRITICAL
};

struct TSetupResults {
    std::int32_t driver, width, height;
    std::uint8_t depth;
    std::uint8_t fullScreen, looped, sound, mmx;
    std::int32_t soundFlags, soundRate, priority;
};

extern TSetupDriver SETUP_Drivers[SETUP_MaxDrivers];
extern std::int32_t SETUP_DriverCount;   // drivers added so far
extern TSetupState SETUP_State;
extern TSetupResults SETUP_Results;

// Returns the library to its state just after loading (empty table, flags 4, rate 44100, results 0).
void SETUP_Reset();

// Window handlers. Selecting a driver refills its modes and selects the first one equal to the
// initial mode (else mode 0); out-of-range indices are ignored.
void SETUP_SelectDriver(std::int32_t driver);
void SETUP_SelectMode(std::int32_t mode);
void SETUP_SetStereo(bool checked);
void SETUP_Set3D(bool checked);
void SETUP_SetRate(std::int32_t rate);
void SETUP_SetPriority(std::int32_t priority);

// The modal window: returns 1 for RUN (OK), 0 for any other way of closing; with boxes off
// (DLG_BoxesOff) 1 at once without a window. SETUP_Init calls the runner installed here (the setup
// window by default; tests install their own).
using TSetupRunner = int (*)();
void SETUP_SetRunner(TSetupRunner runner);
int SETUP_RunWindow();   // the setup window (setupwin.cpp)

// Message boxes of the library; tests install a handler that records them.
using TSetupBoxHandler = void (*)(const char *caption, const char *text);
void SETUP_SetBoxHandler(TSetupBoxHandler handler);
void SETUP_MessageBox(const char *caption, const char *text);
