// A stand-in for the setup library: records what the program sends and answers what the test set,
// without any window. Its state is reached through the exported STANDIN_State.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// C linkage keeps each name unmangled and default visibility keeps it in the library's dynamic
// symbol table, so a lookup by plain name finds it.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

#include "standin.h"
// One state per loaded library. It lives until the library is unloaded, so a test can read it
// after the exchange as long as it holds its own handle.
static TStandinState State;
extern "C" {
// The exported symbol is the pointer, so a symbol lookup yields its address and the caller has to
// dereference once more to reach the state.
__attribute__((visibility("default"))) TStandinState *STANDIN_State = &State;
}

// Opens an empty mode list along with the name, which keeps modes[i] the list of drivers[i].
STANDIN_EXPORT void SETUP_AddDriver(const char *name)
{
    State.drivers.emplace_back(name);
    State.modes.emplace_back();
}
// The mode goes to the driver added last, and one sent before any driver is dropped. Only the low
// byte of the depth is recorded.
STANDIN_EXPORT void SETUP_AddResolution(std::int32_t w, std::int32_t h, std::int32_t d)
{
    char label[64];
    std::snprintf(label, sizeof label, "%dx%dx%d", w, h, d & 0xFF);
    if (!State.modes.empty())
        State.modes.back().emplace_back(label);
}
// Keeps the arguments in the order received and counts the call. The result is the test's run
// value, where 0 stands for a cancelled setup.
STANDIN_EXPORT std::uint8_t SETUP_Init(std::int32_t driver, std::int32_t w, std::int32_t h, std::int32_t d,
                                       std::int32_t full, std::int32_t looped, std::int32_t sound, std::int32_t mmx)
{
    const std::int32_t args[8] = {driver, w, h, d, full, looped, sound, mmx};
    for (int i = 0; i < 8; ++i)
        State.initArgs[i] = args[i];
    ++State.initCalls;
    return State.run;
}
STANDIN_EXPORT std::int32_t SETUP_GetDriver() { return State.driver; }
STANDIN_EXPORT void SETUP_GetResolution(std::int32_t *w, std::int32_t *h, std::uint8_t *d)
{
    *w = State.width;
    *h = State.height;
    *d = State.depth;
}
STANDIN_EXPORT std::uint8_t SETUP_GetFullScreen() { return State.fullScreen; }
STANDIN_EXPORT std::uint8_t SETUP_GetLooped() { return State.looped; }
STANDIN_EXPORT std::uint8_t SETUP_GetSound() { return State.sound; }
STANDIN_EXPORT std::int32_t SETUP_GetSoundFlags() { return State.soundFlags; }
STANDIN_EXPORT std::int32_t SETUP_GetSoundQuality() { return State.soundQuality; }
STANDIN_EXPORT std::int32_t SETUP_GetMMX() { return State.mmx; }
STANDIN_EXPORT std::int32_t SETUP_GetPriority() { return State.priority; }
