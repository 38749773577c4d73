// The stick-figure dancers: pose and animation tables, the dancer records of the disco (up to 200)
// and of the water scene (6), their animation clock, posing, and drawing as anti-aliased,
// depth-tested lines recorded into the depth-order buffer. Demo thread.
#pragma once
#include "base/math3d.h"

#include <cstdint>

struct TDancer {
    float Heading;           // radians; only the value modulo 2 pi matters
    float Scale;
    std::int32_t Anim;       // animation number
    float Phase;             // frame position within the animation
    std::uint8_t Brightness;
};

constexpr int DANCERS_Max = 200;
constexpr int DANCERS_Water = 6;
constexpr int DANCERS_Points = 12;
constexpr int DANCERS_Poses = 24;
constexpr int DANCERS_Anims = 13;
constexpr int DANCERS_AnimFrames = 40;

// Points: 0, 1 head, 2 neck, 3 hips, 4/5 left elbow/hand, 6/7 right elbow/hand, 8/9 left knee/foot,
// 10/11 right knee/foot; about 15 units high, y up.
struct TPosePoint {
    std::int8_t x, y, z;
};

extern const TPosePoint DANCERS_PoseTable[DANCERS_Poses][DANCERS_Points];
extern const std::int8_t DANCERS_AnimTable[DANCERS_Anims][DANCERS_AnimFrames];  // -1 ends
extern const std::uint8_t DANCERS_Bones[12][2];

extern TDancer DANCERS_Disco[DANCERS_Max];
extern TDancer DANCERS_WaterRecords[DANCERS_Water];
extern float DANCERS_Speed;  // animation frames per millisecond

// Randomises the records; false (after the log line) when the scene has more than 200 dancers.
bool DANCERS_Init(std::int32_t discoCount);
// Advances the disco / water dancers by the time since the shared clock's last advance.
void DANCERS_Advance();
void DANCERS_AdvanceWater();
// Sets the shared dancer clock to now (the water timeline starts with it).
void DANCERS_ResetClock();
// Builds one dancer's 12 points around its feet, turned by its heading.
void DANCERS_Pose(const TDancer *dancer, TVector *out);
void DANCERS_PoseWater(const TDancer *dancer, TVector *out);
// Records the 12 bones of posed points standing at `position` as line commands, seen through the
// camera matrix; bones with an end behind the near plane are left out, and on the wide paths
// (SIMD_Fast) bones whose line plots nothing in the current view (LINE_Skipped), the others being
// recorded as lines set up for the current view (LINE_SetUp4, drawn by LINE_DrawSetUp).
void DANCERS_Draw(const TVector *points, const TVector *position, const TMatrix *camera, std::uint32_t colour);

// DANCERS_Pose and DANCERS_Draw of one dancer standing at `position`; on the wide paths the pose is
// worked out four points at a time and goes straight into the drawing (the same floats).
void DANCERS_DrawPosed(const TDancer *dancer, const TVector *position, const TMatrix *camera, std::uint32_t colour);

struct ZW3D_BufferZOrder;
// The depth-order buffer the bones are recorded into (the engine's, set at start-up).
void DANCERS_SetZOrder(ZW3D_BufferZOrder *buffer);

