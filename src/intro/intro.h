// The intro's main sequence: loading, the logo, the disco with its reading mode, the fade-out and
// the water scene under the credits timeline, and the orderly release. Demo thread.
#pragma once

// The frame the effects are drawn for.
constexpr int INTRO_FrameWidth = 640;
constexpr int INTRO_FrameHeight = 480;

bool INTRO_Init();
void INTRO_BuildTimeline();
void INTRO_Free();
// The whole show; returns when it has ended or cannot start.
void INTRO_Run();
