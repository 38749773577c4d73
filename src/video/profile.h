// The profiler (sections timed with the time stamp counter, drawn as a bar with a legend), the
// frame-rate counter ("fps: %3.2f") and DEBUG_Print, all drawn as overlays over the shown picture.
// Demo thread; the two display flags are toggled by the window procedure (F8, F12) on the main thread.
#pragma once
#include "platform/printf.h"

#include <atomic>
#include <cstdint>

constexpr int PROFILE_NameSize = 256;

struct TProfileSection {
    std::uint32_t total;   // cycles accumulated this frame
    std::uint32_t start;   // low 32 bits of the time stamp of the last PROFILE_Begin
    std::uint32_t stop;    // ... of the last PROFILE_End
    std::uint32_t calls;   // begin/end pairs this frame
    std::uint32_t colour;  // colour reference 0x00BBGGRR
    char name[PROFILE_NameSize];
};

extern std::atomic<std::uint8_t> PROFILE_Display;  // F8
extern std::atomic<std::uint8_t> FPS_Display;      // F12

bool PROFILE_Init(std::uint32_t count, std::uint8_t display);
void PROFILE_Close();
void PROFILE_SetSection(std::uint32_t index, const char *name, std::uint32_t colour);
void PROFILE_FrameStart();
void PROFILE_Begin(std::uint32_t index);
void PROFILE_End();
void PROFILE_FrameEnd();
void PROFILE_Paint();

void FPS_Init(std::uint8_t display);
void FPS_Update();
float FPS_Rate();

void DEBUG_Print(int x, int y, const char *format, ...) OS_PRINTF(3, 4);

// Inspection for tests: the sections, their count and the measured overhead per pair.
const TProfileSection *PROFILE_Sections(std::uint32_t *count);
std::uint32_t PROFILE_Overhead();
