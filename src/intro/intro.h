// The intro's main sequence: loading, the logo, the disco with its reading mode, the fade-out and
// the water scene under the credits timeline, and the orderly release. Demo thread.
#pragma once

// The frame the effects are drawn for.
constexpr int INTRO_FrameWidth = 640;
constexpr int INTRO_FrameHeight = 480;

bool INTRO_Init();
// Everything of INTRO_Init after the engine start-up (views, scenes, textures, lists); the screen
// view, depth-order buffer and clipper must be set in intro_local.h's globals. Benchmarks use it.
bool INTRO_Prepare();
// One disco frame into the work view, scaled up into the screen view.
void INTRO_DiscoFrame();
void INTRO_BuildTimeline();
void INTRO_Free();
// The whole show; returns when it has ended or cannot start.
void INTRO_Run();
