// The closing water scene: played once over the credits timeline from the scene's first camera,
// with six dancers standing in it. Its base function draws one complete frame. Demo thread.
#pragma once
#include "base/math3d.h"

bool WATER_Classify();
void WATER_FreeLists();
void WATER_Render(const TMatrix *camera, float frame);
void WATER_Dancers(const TMatrix *camera);
// The timeline base: one water frame at progress 0..1 of the timeline, scaled up into the screen.
void WATER_Base(float progress);
// The first frame without dancers, as the fade-in before the timeline draws it.
void WATER_FirstFrame();
