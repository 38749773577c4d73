// The opening logo: a 320 x 240 picture revealed out of white band by band and letter by letter,
// with a small lit object gliding under a camera that looks straight down. Draws into the current
// view (the work view). Demo thread.
#pragma once
#include <cstdint>

// Loads the picture, the object's scene and its 3D view; false when the picture is missing.
bool LOGO_Init();
void LOGO_Free();
// sin(progress clamped to 0..1, times the quarter turn).
float LOGO_Ease(float progress);
// Paints a rectangle of the picture out of white: white at amount 0, the picture at 1.
void LOGO_Blend(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, float amount);
void LOGO_Frame(float progress);
void LOGO_Letter(int letter, float progress);  // letter 1..6
void LOGO_Letter1(float progress);
void LOGO_Letter2(float progress);
void LOGO_Letter3(float progress);
void LOGO_Letter4(float progress);
void LOGO_Letter5(float progress);
void LOGO_Letter6(float progress);
void LOGO_Object(float progress);
