// The setup library's exported interface: twelve plain C functions that a program looks up by name
// after loading libombrine.so. The program adds its drivers and modes, calls SETUP_Init (which shows
// the setup window modally on the calling thread) and reads the choices back with the getters.
#pragma once
#include <cstdint>

#define SETUP_EXPORT extern "C" __attribute__((visibility("default")))

// Adds a driver (its name, at most 127 characters, is shown in the driver list).
SETUP_EXPORT void SETUP_AddDriver(const char *name);
// Adds a mode to the driver added last; the low byte of depth is kept.
SETUP_EXPORT void SETUP_AddResolution(std::int32_t width, std::int32_t height, std::int32_t depth);
// Shows the setup window; 1 when the viewer pressed RUN, 0 otherwise.
SETUP_EXPORT std::uint8_t SETUP_Init(std::int32_t driver, std::int32_t width, std::int32_t height,
                                     std::int32_t depth, std::int32_t fullScreen, std::int32_t looped,
                                     std::int32_t sound, std::int32_t mmx);
SETUP_EXPORT std::int32_t SETUP_GetDriver();
SETUP_EXPORT void SETUP_GetResolution(std::int32_t *width, std::int32_t *height, std::uint8_t *depth);
SETUP_EXPORT std::uint8_t SETUP_GetFullScreen();
SETUP_EXPORT std::uint8_t SETUP_GetLooped();
SETUP_EXPORT std::uint8_t SETUP_GetSound();
SETUP_EXPORT std::int32_t SETUP_GetSoundFlags();
SETUP_EXPORT std::int32_t SETUP_GetSoundQuality();
SETUP_EXPORT std::int32_t SETUP_GetMMX();
SETUP_EXPORT std::int32_t SETUP_GetPriority();
