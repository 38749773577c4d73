// The program's entry into the show (the intro's main sequence) and the frame size it is drawn for;
// the start-up hands DEMO_Main to the run of the application. Defined by the intro.
#pragma once
#include <cstdint>

void DEMO_Main(int argCount, char **args);
extern const std::uint32_t DEMO_FrameWidth;
extern const std::uint32_t DEMO_FrameHeight;
