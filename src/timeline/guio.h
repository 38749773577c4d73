// GUIOv2, the timeline scheduler: bases (background effects one after another), layers (effects
// over the current base in a time window, by layer number) and actions (one-shot calls at a moment).
// Every frame it advances its millisecond clock, fires due actions, calls the active bases and
// layers with their progress and presents the frame. Demo thread only.
#pragma once
#include <cstdint>

#include "base/list.h"

// Bases and layers get their progress; actions get 0.
using TGuioCall = void (*)(float progress);

// Payload of every base, layer and action.
struct TGuioEntry {
    std::int32_t Start;   // ms on the timeline
    std::int32_t End;     // Start + Length: the entry is dropped once the time reaches it
    std::int32_t Span;    // progress = (Time - Start) / Span
    std::int32_t Length;  // ms on the timeline
    std::int32_t Delay;   // first called at Start + Delay
    TGuioCall Function;
};

// A named function for productions that look effects up by name.
constexpr int GUIOv2_NameSize = 256;
struct TGuioFunction {
    char Name[GUIOv2_NameSize];  // terminated
    TGuioCall Function;
};

struct TGuioState {
    std::uint8_t Initialised;
    std::int32_t Time;       // the timeline clock, ms
    std::uint32_t LastTick;  // tick count at the previous step
    std::int32_t EndTime;    // end of the last appended base; the run stops here
    std::int32_t BaseStart;  // Start of the last appended base
    TList Bases;             // TGuioEntry, append order
    TList Layers;            // TGuioEntry sorted by layer number (equal numbers: newest first)
    TList Actions;           // TGuioEntry, insertion order
    TList Functions;         // TGuioFunction
};
extern TGuioState GUIOv2;

// Shows the frame at the end of each step: VIDEO_Present unless a test puts its own here.
extern void (*GUIOv2_Present)();

// The processor test that GUIOv2_Init runs once: the application's start-up installs its own
// (SYS_TestCpuSpeed); null runs none.
extern double (*GUIOv2_ProcessorTest)();

// Once per run (later calls do nothing): empty lists, the public function "NOTHING", the processor test.
void GUIOv2_Init();
// Empties every list (and allows a new GUIOv2_Init), so nothing of the timeline outlives the show.
void GUIOv2_Free();
// Seconds as floats, converted to ms by truncation. A length of 0 means the span.
void GUIOv2_BaseAppend(TGuioCall function, float span, float length, float delay);
void GUIOv2_LayerAppend(TGuioCall function, std::uint32_t layer, float offset, float span, float length, float delay);
void GUIOv2_ActionInsert(TGuioCall function, float offset);
// One step: clock, actions, bases, layers, present.
void GUIOv2_Frame();
// Starts the music from its beginning and steps until the end time or GBL_Quit.
void GUIOv2_Run();

// The public function "NOTHING": the first trunc(progress * GBL_PixelCount) pixels of the current view
// white, the rest black.
void GUIOv2_Nothing(float progress);
