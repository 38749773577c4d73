// Dancers: tables, records, clock, poses and line drawing.
#include "intro/dancers.h"

#include "engine/view3d.h"
#include "engine/zorder.h"
#include "raster/line.h"
#include "raster/zview.h"
#include "video/simd.h"
#include "video/view.h"
#include "base/random.h"
#include "platform/clock.h"
#include "base/log.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>

// clang-format off
constexpr TPosePoint DANCERS_PoseTable[DANCERS_Poses][DANCERS_Points] = {
    {{-1,14,0},{1,14,0},{0,11,0},{0,7,0},{-3,10,1},{-3,7,0},{2,10,-1},{3,14,-2},{-2,5,-1},{-3,0,-2},{2,5,0},{3,0,1}},
    {{-1,15,-1},{1,15,-1},{0,12,0},{0,8,0},{-2,10,1},{-2,7,0},{3,12,-1},{5,16,-2},{-2,5,-1},{-3,0,-2},{2,5,0},{3,0,1}},
    {{-1,13,0},{1,13,0},{0,10,0},{0,6,0},{-2,8,0},{-3,10,-1},{2,10,1},{3,7,1},{-2,5,-1},{-3,0,-2},{2,5,0},{3,0,1}},
    {{-1,14,1},{1,14,1},{0,11,0},{1,7,0},{-2,10,0},{-3,14,-1},{2,10,1},{1,7,0},{-2,5,-1},{-3,0,-2},{2,5,0},{3,0,1}},
    {{-1,13,-1},{1,13,-1},{0,10,0},{0,6,1},{-2,11,-1},{-3,14,-3},{2,10,1},{3,8,2},{-2,5,-1},{-3,0,-2},{2,3,0},{3,0,2}},
    {{-1,13,1},{1,13,1},{0,10,0},{0,5,1},{-1,6,-1},{-1,10,-2},{1,6,-1},{1,10,-2},{-2,4,-3},{-1,0,1},{2,4,-3},{1,0,1}},
    {{-1,12,1},{1,12,1},{0,9,0},{0,6,-2},{-1,6,1},{-1,5,-1},{1,6,1},{1,5,-1},{-3,4,-3},{-1,0,1},{3,4,-3},{1,0,1}},
    {{-2,12,1},{-1,13,1},{0,10,0},{1,6,1},{-2,7,-1},{-3,10,-2},{1,7,-1},{0,11,-2},{-2,4,-2},{-1,0,1},{1,4,-2},{1,0,1}},
    {{1,13,1},{2,12,1},{0,10,0},{-1,6,1},{-3,10,-1},{-2,13,-2},{1,7,-1},{3,10,-2},{-2,4,-3},{-1,0,1},{1,4,-3},{1,0,1}},
    {{-1,14,0},{1,14,0},{0,11,0},{0,6,1},{-2,10,1},{-3,7,1},{2,10,0},{3,7,-1},{-2,4,-2},{-3,0,-2},{2,4,0},{3,0,1}},
    {{-1,13,-1},{1,13,-1},{0,10,0},{0,7,-1},{-2,8,1},{-3,11,1},{1,8,-1},{3,11,-2},{-2,5,-2},{-1,1,-1},{2,4,-1},{1,0,0}},
    {{-1,13,-1},{1,13,-1},{0,10,-1},{0,7,-2},{-2,8,0},{-3,11,-1},{1,8,-1},{2,10,-1},{-2,4,-2},{-1,0,0},{2,4,-1},{1,0,0}},
    {{-1,15,-1},{1,15,-1},{0,12,-1},{0,9,-2},{-2,13,0},{-3,16,0},{1,10,-1},{3,11,-2},{-2,6,-3},{-3,3,-2},{2,6,-1},{0,4,-1}},
    {{-1,14,-3},{1,14,-3},{0,11,-2},{0,7,0},{-2,10,1},{-3,7,1},{2,10,0},{3,7,-1},{-2,5,-2},{-3,1,-2},{3,4,0},{2,0,1}},
    {{-1,14,-3},{1,14,-3},{0,11,-2},{0,7,1},{-3,10,1},{-2,8,0},{2,11,0},{3,8,-2},{-3,4,-2},{-2,0,-2},{2,5,0},{3,1,1}},
    {{-1,13,0},{1,13,0},{0,10,-1},{1,5,0},{-2,11,1},{0,15,0},{2,9,-2},{0,12,-1},{-2,4,-3},{-3,0,-2},{2,4,-1},{3,0,0}},
    {{-1,12,0},{1,12,0},{0,9,-1},{-1,5,0},{-1,7,-2},{0,11,-1},{3,12,-2},{0,15,-1},{-3,3,-3},{-2,0,-2},{3,3,-1},{2,0,0}},
    {{-1,12,0},{1,12,0},{0,9,1},{0,6,-1},{-2,9,4},{-3,7,3},{2,10,-1},{4,12,-3},{-2,3,-3},{-3,0,-1},{2,3,-1},{3,0,2}},
    {{-1,13,0},{1,13,0},{0,10,0},{0,7,0},{-2,9,2},{-3,6,1},{2,11,0},{4,13,-1},{-2,4,-1},{-2,0,-2},{2,4,0},{2,0,1}},
    {{-1,13,0},{1,13,0},{0,10,0},{0,7,0},{-2,9,2},{-3,8,-1},{2,11,0},{2,14,-1},{-2,4,-2},{-3,0,-1},{2,5,0},{1,2,2}},
    {{-1,15,-2},{1,15,-2},{0,12,-1},{0,8,0},{-2,9,1},{0,7,-1},{2,9,1},{0,7,-1},{-2,5,-1},{-3,0,0},{2,5,-1},{3,0,0}},
    {{-1,15,-2},{1,15,-2},{0,12,-1},{0,8,0},{-2,9,1},{0,7,-2},{2,9,1},{0,7,-2},{-2,5,-1},{-3,0,0},{2,5,-1},{3,0,0}},
    {{-1,15,-2},{-1,15,0},{0,12,-1},{0,8,0},{-2,9,1},{0,7,-1},{2,9,1},{0,7,-1},{-2,5,-1},{-3,0,0},{2,5,-1},{3,0,0}},
    {{-1,15,-1},{1,15,-1},{0,12,-1},{0,8,0},{-2,9,1},{0,7,-1},{3,13,-2},{3,16,-4},{-2,5,-1},{-3,0,0},{2,5,-1},{3,0,0}},
};

// Each row is padded with -1 after its last frame.
#define E -1
// Entries are row numbers in DANCERS_PoseTable, so they must stay below DANCERS_Poses. The longest
// row uses 36 of its 40 places, and that leaves room for the -1 by which DANCERS_Step and
// DANCERS_Frames find the end. The rows differ in length: the second has only four frames.
constexpr std::int8_t DANCERS_AnimTable[DANCERS_Anims][DANCERS_AnimFrames] = {
    {0,1,0,1,0,1,0,1,0,1,0,1,0,2,0,2,10,11,10,11,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E},
    {0,1,0,1,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E},
    {0,3,0,4,10,11,10,11,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E},
    {2,3,4,3,5,6,5,6,5,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E},
    {5,6,5,6,5,6,5,6,5,6,5,6,5,6,5,6,5,7,5,8,5,7,5,8,5,7,5,8,5,7,5,8,E,E,E,E,E,E,E,E},
    {10,11,10,11,10,11,10,9,10,11,10,12,10,11,10,12,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E},
    {5,6,5,7,5,8,5,7,5,8,5,7,5,8,5,10,12,10,11,7,5,8,5,6,5,6,5,6,5,6,5,6,5,6,5,6,E,E,E,E},
    {20,21,20,22,20,21,20,20,21,20,21,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E},
    {21,20,21,20,22,20,21,23,20,21,20,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E},
    {20,21,20,21,20,22,20,21,20,23,20,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E},
    {21,20,21,20,21,20,22,20,21,20,21,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E},
    {20,20,20,21,20,21,20,22,20,21,20,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E},
    {20,20,21,20,21,20,21,20,22,20,21,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E,E},
};
#undef E
// clang-format on

constexpr std::uint8_t DANCERS_Bones[12][2] = {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {2, 4}, {2, 6},
                                               {4, 5}, {6, 7}, {3, 8}, {8, 9}, {3, 10}, {10, 11}};

// DANCERS_Turn recognises records by their address in this array and the next one; a copy held
// elsewhere still draws, but gets no kept matrix.
TDancer DANCERS_Disco[DANCERS_Max];
TDancer DANCERS_WaterRecords[DANCERS_Water];
// Frames per clock tick: at 0.004, a gap of 25 ticks moves a phase on by 0.1. At the initial zero
// the phases stand still.
float DANCERS_Speed = 0.0f;
// Tick count of the last advance, shared by DANCERS_Advance and DANCERS_AdvanceWater. Whichever
// runs uses up the elapsed time, so a second call straight after it sees almost none.
static std::uint32_t DANCERS_Clock = 0;
static TRandom DANCERS_Random = {0x0D0CE5u};

// Checks the count before changing anything, so a refusal leaves records and clock as they were.
// The count serves only for this check: on success all DANCERS_Max disco records are filled,
// however few were asked for.
bool DANCERS_Init(std::int32_t discoCount)
{
    if (discoCount > DANCERS_Max) {
        LOG_Message("---- HAY MAS NINOS DE LA CUENTA!!! -----");
        return false;
    }
    // The seed is the same constant at every call, and the values below are drawn in a fixed
    // order. A draw added, removed or moved changes all the values that come after it.
    RANDOM_Init(&DANCERS_Random, 0x0D0CE5u);
    for (TDancer &d : DANCERS_Disco) {
        d.Heading = static_cast<float>(RANDOM_Next(&DANCERS_Random)) * 6.283f;
        // The remainder is 0 to 999, so the scale runs from 1.0 to 1.1998.
        d.Scale = static_cast<float>(RANDOM_Next(&DANCERS_Random) % 1000) * 0.0002f + 1.0f;
        // Disco dancers use rows 0 to 6 of DANCERS_AnimTable; the water dancers take rows 7 to 12,
        // apart from the first one, which gets row 6.
        d.Anim = RANDOM_Next(&DANCERS_Random) % 7;
        // A whole starting frame from 0 to 3. The shortest of the rows has four frames, so the
        // start is inside any row chosen above.
        d.Phase = static_cast<float>(RANDOM_Next(&DANCERS_Random) % 4);
        // The range is 127 to 226, which fits the byte without wrapping.
        d.Brightness = static_cast<std::uint8_t>(RANDOM_Next(&DANCERS_Random) % 100 + 127);
    }
    static constexpr float headings[DANCERS_Water] = {1.5708106f, 3.1416211f, 3.1416211f,
                                                      3.1416211f, 1.5708106f, 1.5708106f};
    for (int i = 0; i < DANCERS_Water; i++) {
        TDancer &d = DANCERS_WaterRecords[i];
        d.Heading = headings[i];
        // From 3.3 to 3.7995, about three times the size of the disco dancers.
        d.Scale = static_cast<float>(RANDOM_Next(&DANCERS_Random) % 1000) * 0.0005f + 3.3f;
        // This is an integer division, so the result is a whole frame from 0 to 3: a remainder of
        // 700 gives 2, and 999 gives 3.
        d.Phase = static_cast<float>((RANDOM_Next(&DANCERS_Random) % 1000) / 256);
        d.Anim = RANDOM_Next(&DANCERS_Random) % 6 + 7;
        // The row is replaced only after the random number has been drawn, so the later records
        // get the same values as they would without this exception.
        if (i == 0)
            d.Anim = 6;
        d.Brightness = static_cast<std::uint8_t>(RANDOM_Next(&DANCERS_Random) % 100 + 127);
    }
    // Starts the clock now, so that the first advance does not count the time before the records
    // were made.
    DANCERS_Clock = CLOCK_GetTicks();
    return true;
}

// Drops the ticks since the last advance without moving any phase. Called after a pause, it keeps
// the dancers from jumping ahead by the length of that pause.
void DANCERS_ResetClock()
{
    DANCERS_Clock = CLOCK_GetTicks();
}

// The animation entry at frame f, or -1 past the end of the row.
static std::int32_t DANCERS_Frame(std::int32_t anim, std::int32_t frame)
{
    // Callers may ask for one frame past the last or pass an unknown row; both come back as -1
    // instead of reading outside the table.
    if (anim < 0 || anim >= DANCERS_Anims || frame < 0 || frame >= DANCERS_AnimFrames)
        return -1;
    return DANCERS_AnimTable[anim][frame];
}

// Moves each record on by `step` frames; a phase that reaches the end wraps to its fraction.
static void DANCERS_Step(TDancer *records, int count, float step)
{
    for (int i = 0; i < count; i++) {
        TDancer &d = records[i];
        d.Phase += step;
        // Only the fraction is kept, whatever the size of the step. In the four-frame row, 3.75
        // plus 0.5 gives 4.25, whose entry is -1, so the phase becomes 0.25. This joins up
        // smoothly because DANCERS_Frames already blends the last frame towards the first.
        if (DANCERS_Frame(d.Anim, static_cast<std::int32_t>(d.Phase)) == -1)
            d.Phase = std::fmod(d.Phase, 1.0f);
    }
}

void DANCERS_Advance()
{
    std::uint32_t now = CLOCK_GetTicks();
    // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFFB to 5 it
    // gives 10.
    float step = static_cast<float>(now - DANCERS_Clock) * DANCERS_Speed;
    DANCERS_Clock = now;
    DANCERS_Step(DANCERS_Disco, DANCERS_Max, step);
}

// Works as DANCERS_Advance does, but on the water records. Both restart the same clock, so calling
// the two in turn splits the elapsed time between them and does not give it to each in full.
void DANCERS_AdvanceWater()
{
    std::uint32_t now = CLOCK_GetTicks();
    float step = static_cast<float>(now - DANCERS_Clock) * DANCERS_Speed;
    DANCERS_Clock = now;
    DANCERS_Step(DANCERS_WaterRecords, DANCERS_Water, step);
}

// VIEW3D_TransformPoint and VIEW3D_Project written out for the dancers' points: the same operations in
// the same order, so the same floats, without a call per point.
static inline void DANCERS_Transform(TVector *out, const TVector *p, const TMatrix *m)
{
    // The matrix is three rows of four, with the translation in m3, m7 and m11. The sums run from
    // left to right; DANCERS_DrawLanes and DANCERS_DrawPosedWide repeat this order, so a change
    // here has to be made there too.
    out->x = m->m0 * p->x + m->m1 * p->y + m->m2 * p->z + m->m3;
    out->y = m->m4 * p->x + m->m5 * p->y + m->m6 * p->z + m->m7;
    out->z = m->m8 * p->x + m->m9 * p->y + m->m10 * p->z + m->m11;
}

// Divides by z without a test, so the caller must first check that z is beyond VIEW3D_NearZ. The
// third output is 1/z, which goes to the line drawing as the w of that end.
static inline void DANCERS_Project(float *out, const TVector *p)
{
    const float inv = 1.0f / p->z;
    out[2] = inv;
    out[0] = inv * p->x * VIEW3D_FactorX + VIEW3D_CentreX;
    // Subtracted from the centre because view y grows upwards and screen y downwards. The factor
    // is multiplied by y before the inverse, unlike the x line; the lane version keeps the same
    // order so that the rounding agrees.
    out[1] = VIEW3D_CentreY - VIEW3D_FactorY * p->y * inv;
}

// The turn of a record by its heading. A record's heading seldom changes, so the matrix of each
// record of DANCERS_Disco and DANCERS_WaterRecords is kept with the heading it was made from (bit
// for bit) and made again only when that differs; other records make it each time.
static void DANCERS_Turn(const TDancer *dancer, TMatrix *out)
{
    struct TTurn {
        std::uint32_t heading;
        // Needed because the statics start as zero bits, which is also the pattern of a heading of
        // 0.0. Without this flag such a record would be given an all-zero matrix.
        bool made;
        TMatrix matrix;
    };
    // One slot per record: the disco records first, then the water records from index DANCERS_Max
    // on.
    static TTurn turns[DANCERS_Max + DANCERS_Water];
    TTurn *turn = nullptr;
    if (dancer >= DANCERS_Disco && dancer < DANCERS_Disco + DANCERS_Max)
        turn = &turns[dancer - DANCERS_Disco];
    else if (dancer >= DANCERS_WaterRecords && dancer < DANCERS_WaterRecords + DANCERS_Water)
        turn = &turns[DANCERS_Max + (dancer - DANCERS_WaterRecords)];
    if (!turn) {
        // The heading is in radians and is converted for the call, so 1.5708106 becomes about 90
        // degrees.
        MATRIX_RotationXYZ(out, 0.0f, dancer->Heading * MATH_RadToDeg, 0.0f);
        return;
    }
    std::uint32_t bits;
    // Copies the float's bits so that the comparison is between integers. A NaN heading then
    // matches itself and is not rebuilt at every call, while 0.0 and -0.0 count as different.
    std::memcpy(&bits, &dancer->Heading, 4);
    if (!turn->made || turn->heading != bits) {
        MATRIX_RotationXYZ(&turn->matrix, 0.0f, dancer->Heading * MATH_RadToDeg, 0.0f);
        turn->heading = bits;
        turn->made = true;
    }
    *out = turn->matrix;
}

// The two poses a dancer is between and how far it is from the first to the second.
static void DANCERS_Frames(const TDancer *dancer, std::int32_t *current, std::int32_t *next, float *t)
{
    // The whole part of the phase picks the frame and the rest is the blend weight. In the
    // four-frame row, phase 3.25 gives entry 3 as current, finds -1 at entry 4 and so takes entry
    // 0 as next, with a weight of 0.25.
    std::int32_t f = static_cast<std::int32_t>(dancer->Phase);
    *current = DANCERS_Frame(dancer->Anim, f);
    if (*current < 0)
        *current = DANCERS_Frame(dancer->Anim, 0);
    *next = DANCERS_Frame(dancer->Anim, f + 1);
    if (*next < 0)
        *next = DANCERS_Frame(dancer->Anim, 0);
    // Still negative here means that even entry 0 could not be read, as with a row number out of
    // range. Pose 0 is then used for both ends, which keeps the pose table index valid.
    if (*current < 0 || *next < 0)
        *current = *next = 0;
    *t = dancer->Phase - static_cast<float>(f);
}

// Writes DANCERS_Points vectors to out: blended, scaled and turned, but still around the dancer's
// own origin. DANCERS_Draw adds the position afterwards.
void DANCERS_Pose(const TDancer *dancer, TVector *out)
{
    TMatrix r;
    DANCERS_Turn(dancer, &r);
    std::int32_t current, next;
    float t;
    DANCERS_Frames(dancer, &current, &next, &t);
    for (int j = 0; j < DANCERS_Points; j++) {
        const TPosePoint &a = DANCERS_PoseTable[current][j];
        const TPosePoint &b = DANCERS_PoseTable[next][j];
        // Blends before scaling. Going from pose 0 to pose 1 at a weight of 0.25, the height of
        // the first point goes from 14 to 14.25, and a scale of 1.1 makes that 15.675.
        TVector q = {(a.x + (b.x - a.x) * t) * dancer->Scale, (a.y + (b.y - a.y) * t) * dancer->Scale,
                     (a.z + (b.z - a.z) * t) * dancer->Scale};
        DANCERS_Transform(&out[j], &q, &r);
    }
}

// The same calculation serves the water dancers; what sets them apart is in their records, namely
// the larger scale and the animation rows.
void DANCERS_PoseWater(const TDancer *dancer, TVector *out)
{
    DANCERS_Pose(dancer, out);
}

static ZW3D_BufferZOrder *DANCERS_ZOrder = nullptr;

// Only the pointer is kept, so the buffer must outlive the drawing that uses it. With null, the
// state at start, lines are drawn at once instead of being recorded.
void DANCERS_SetZOrder(ZW3D_BufferZOrder *buffer)
{
    DANCERS_ZOrder = buffer;
}

// The arguments of one LINE_Draw call, packed so that the scalar path can hand them over through a
// single void pointer. The w values are the 1/z of the two ends.
struct TLineCommand {
    float x0, y0, x1, y1, w0, w1;
    std::uint32_t colour;
};

static void LINE_Command(void *parameters)
{
    const TLineCommand *c = static_cast<const TLineCommand *>(parameters);
    LINE_Draw(c->x0, c->y0, c->x1, c->y1, c->w0, c->w1, c->colour);
}

// The ends of the bones of group g (bones 4g .. 4g + 3) from the lanes of the twelve points (points
// 0-3, 4-7, 8-11), as shuffles: the same values.
template <int G>
static inline void DANCERS_Ends(const __m128 *points, __m128 *from, __m128 *to)
{
    // _MM_SHUFFLE names its lanes from the highest down, so (2, 1, 0, 0) yields points 0, 0, 1, 2:
    // the first ends of the four bones in order. The second shuffle yields 1, 2, 2, 3.
    if constexpr (G == 0) {   // {0, 1}, {0, 2}, {1, 2}, {2, 3}
        *from = _mm_shuffle_ps(points[0], points[0], _MM_SHUFFLE(2, 1, 0, 0));
        *to = _mm_shuffle_ps(points[0], points[0], _MM_SHUFFLE(3, 2, 2, 1));
    } else if constexpr (G == 1) {   // {2, 4}, {2, 6}, {4, 5}, {6, 7}
        *from = _mm_shuffle_ps(points[0], points[1], _MM_SHUFFLE(2, 0, 2, 2));
        *to = _mm_shuffle_ps(points[1], points[1], _MM_SHUFFLE(3, 1, 2, 0));
    } else {   // {3, 8}, {8, 9}, {3, 10}, {10, 11}
        // Two steps are needed because one shuffle takes its lower two lanes from the first
        // operand and its upper two from the second. This one gathers 3, 3, 8, 10, and the next
        // puts them in bone order as 3, 8, 3, 10.
        const __m128 t = _mm_shuffle_ps(points[0], points[2], _MM_SHUFFLE(2, 0, 3, 3));
        *from = _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 1, 2, 0));
        *to = points[2];
    }
}

// Compares DANCERS_Bones at compile time with the pairs built into the shuffles. Reordering or
// changing a bone in the table alone then stops the build, where otherwise the wide and scalar
// paths would draw different figures.
static constexpr bool DANCERS_BonesInGroups()
{
    constexpr std::uint8_t ends[12][2] = {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {2, 4}, {2, 6},
                                          {4, 5}, {6, 7}, {3, 8}, {8, 9}, {3, 10}, {10, 11}};
    for (int k = 0; k < 12; k++)
        if (DANCERS_Bones[k][0] != ends[k][0] || DANCERS_Bones[k][1] != ends[k][1])
            return false;
    return true;
}
static_assert(DANCERS_BonesInGroups(), "DANCERS_Ends shuffles the points of these bones");

// One group of four bones: their lines set up together (LINE_SetUp4, what LINE_Draw would work out
// for each) and recorded in bone order, less those with an end behind the near plane or whose line
// plots nothing.
template <int G>
static inline void DANCERS_RecordGroup(const __m128 *sx, const __m128 *sy, const __m128 *sw, const __m128 *vz,
                                       std::uint32_t colour)
{
    __m128 x0, x1, y0, y1, w0, w1, z0, z1;
    DANCERS_Ends<G>(sx, &x0, &x1);
    DANCERS_Ends<G>(sy, &y0, &y1);
    DANCERS_Ends<G>(sw, &w0, &w1);
    DANCERS_Ends<G>(vz, &z0, &z1);
    const __m128 nearZ = _mm_set1_ps(VIEW3D_NearZ);
    // Bit k is set when both ends of bone k lie strictly beyond the near plane. A NaN depth fails
    // the comparison, as it does in the scalar path.
    const unsigned seen = static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(z0, nearZ), _mm_cmpgt_ps(z1, nearZ))));
    if (!seen)
        return;
    TLineSetUp lines[4];
    // The set-up covers all four lanes, including those whose projection means nothing because a
    // point is behind the near plane. The seen mask removes these before any of their results are
    // used.
    const unsigned drawn = seen & LINE_SetUp4(x0, y0, x1, y1, w0, w1, colour, lines);
    if (!drawn)
        return;
    alignas(16) float keys[4];
    // The sort key is the depth halfway between the two ends, the same value that DANCERS_Draw
    // works out for a single bone.
    _mm_store_ps(keys, _mm_mul_ps(_mm_add_ps(z0, z1), _mm_set1_ps(0.5f)));
    for (int k = 0; k < 4; k++) {
        // A mask of 5, binary 0101, passes bones 0 and 2 of the group and skips 1 and 3.
        if (!(drawn >> k & 1))
            continue;
        if (DANCERS_ZOrder)
            ZORDER_RecordOf(DANCERS_ZOrder, LINE_DrawSetUp, &lines[k], keys[k]);
        else
            LINE_DrawSetUp(&lines[k]);
    }
}

// DANCERS_Draw on the wide paths, from the lanes of the twelve points (points 0-3, 4-7, 8-11): the
// points moved to `position`, seen through the camera and projected four at a time (the operations
// of DANCERS_Transform and DANCERS_Project in the same order in every lane, so the same floats;
// points behind the near plane are projected too, and their bones left out), then the bones set up
// and recorded four at a time from those lanes.
static void DANCERS_DrawLanes(const __m128 *px, const __m128 *py, const __m128 *pz, const TVector *position,
                              const TMatrix *m, std::uint32_t colour)
{
    const __m128 ox = _mm_set1_ps(position->x), oy = _mm_set1_ps(position->y), oz = _mm_set1_ps(position->z);
    const __m128 m0 = _mm_set1_ps(m->m0), m1 = _mm_set1_ps(m->m1), m2 = _mm_set1_ps(m->m2), m3 = _mm_set1_ps(m->m3);
    const __m128 m4 = _mm_set1_ps(m->m4), m5 = _mm_set1_ps(m->m5), m6 = _mm_set1_ps(m->m6), m7 = _mm_set1_ps(m->m7);
    const __m128 m8 = _mm_set1_ps(m->m8), m9 = _mm_set1_ps(m->m9), m10 = _mm_set1_ps(m->m10), m11 = _mm_set1_ps(m->m11);
    const __m128 factorX = _mm_set1_ps(VIEW3D_FactorX), centreX = _mm_set1_ps(VIEW3D_CentreX);
    const __m128 factorY = _mm_set1_ps(VIEW3D_FactorY), centreY = _mm_set1_ps(VIEW3D_CentreY);
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 sx[3], sy[3], sw[3], vz[3];
    for (int g = 0; g < 3; g++) {
        const __m128 x = _mm_add_ps(px[g], ox), y = _mm_add_ps(py[g], oy), z = _mm_add_ps(pz[g], oz);
        // Separate multiplications and additions, grouped as in DANCERS_Transform. A fused
        // multiply-add would round once instead of twice and could give other floats than the
        // scalar path.
        const __m128 vx = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m0, x), _mm_mul_ps(m1, y)), _mm_mul_ps(m2, z)), m3);
        const __m128 vy = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m4, x), _mm_mul_ps(m5, y)), _mm_mul_ps(m6, z)), m7);
        vz[g] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m8, x), _mm_mul_ps(m9, y)), _mm_mul_ps(m10, z)), m11);
        // A full division, because the quick reciprocal estimate is only approximate and would not
        // match 1.0f / z.
        sw[g] = _mm_div_ps(one, vz[g]);
        sx[g] = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(sw[g], vx), factorX), centreX);
        sy[g] = _mm_sub_ps(centreY, _mm_mul_ps(_mm_mul_ps(factorY, vy), sw[g]));
    }
    // Groups 0, 1 and 2 hold bones 0-3, 4-7 and 8-11, so calling them in this order records the
    // lines in table order.
    DANCERS_RecordGroup<0>(sx, sy, sw, vz, colour);
    DANCERS_RecordGroup<1>(sx, sy, sw, vz, colour);
    DANCERS_RecordGroup<2>(sx, sy, sw, vz, colour);
}

static void DANCERS_DrawWide(const TVector *points, const TVector *position, const TMatrix *camera, std::uint32_t colour)
{
    static_assert(DANCERS_Points == 12, "the points go four a step, three steps");
    __m128 x[3], y[3], z[3];
    for (int g = 0; g < 3; g++) {
        const TVector *p = points + 4 * g;
        // _mm_setr_ps puts its first argument in lane 0, so lane k of group g holds point 4g + k,
        // the layout on which DANCERS_Ends relies.
        x[g] = _mm_setr_ps(p[0].x, p[1].x, p[2].x, p[3].x);
        y[g] = _mm_setr_ps(p[0].y, p[1].y, p[2].y, p[3].y);
        z[g] = _mm_setr_ps(p[0].z, p[1].z, p[2].z, p[3].z);
    }
    DANCERS_DrawLanes(x, y, z, position, camera, colour);
}

// The pose table as floats, axis by axis: [pose][x, y, z][point].
struct TPoseFloats {
    // Twelve floats make 48 bytes, a multiple of 16, so every axis row, and every fourth float
    // within it, falls on the boundary that _mm_load_ps requires.
    alignas(16) float v[DANCERS_Poses][3][DANCERS_Points];
};

// Rearranges the pose table at compile time, so both paths take their poses from one source and an
// edit to DANCERS_PoseTable reaches the wide path by itself.
static constexpr TPoseFloats DANCERS_MakePoseFloats()
{
    TPoseFloats f = {};
    for (int p = 0; p < DANCERS_Poses; p++)
        for (int j = 0; j < DANCERS_Points; j++) {
            f.v[p][0][j] = DANCERS_PoseTable[p][j].x;
            f.v[p][1][j] = DANCERS_PoseTable[p][j].y;
            f.v[p][2][j] = DANCERS_PoseTable[p][j].z;
        }
    return f;
}

static constexpr TPoseFloats DANCERS_PoseFloats = DANCERS_MakePoseFloats();

// DANCERS_Pose in lanes, four points a step, straight into DANCERS_DrawLanes: the pose table's whole
// numbers as floats (their differences are exact, so b - a is the plain int difference converted),
// then the same operations in the same order as DANCERS_Pose and DANCERS_Transform.
static void DANCERS_DrawPosedWide(const TDancer *dancer, const TVector *position, const TMatrix *camera,
                                  std::uint32_t colour)
{
    TMatrix r;
    DANCERS_Turn(dancer, &r);
    std::int32_t current, next;
    float t;
    DANCERS_Frames(dancer, &current, &next, &t);
    const __m128 weight = _mm_set1_ps(t), scale = _mm_set1_ps(dancer->Scale);
    const __m128 r0 = _mm_set1_ps(r.m0), r1 = _mm_set1_ps(r.m1), r2 = _mm_set1_ps(r.m2), r3 = _mm_set1_ps(r.m3);
    const __m128 r4 = _mm_set1_ps(r.m4), r5 = _mm_set1_ps(r.m5), r6 = _mm_set1_ps(r.m6), r7 = _mm_set1_ps(r.m7);
    const __m128 r8 = _mm_set1_ps(r.m8), r9 = _mm_set1_ps(r.m9), r10 = _mm_set1_ps(r.m10), r11 = _mm_set1_ps(r.m11);
    const auto &from = DANCERS_PoseFloats.v[current], &to = DANCERS_PoseFloats.v[next];
    __m128 x[3], y[3], z[3];
    for (int g = 0; g < 3; g++) {
        __m128 q[3];
        for (int axis = 0; axis < 3; axis++) {
            const __m128 a = _mm_load_ps(from[axis] + 4 * g), b = _mm_load_ps(to[axis] + 4 * g);
            // Blend first, then scale, as in DANCERS_Pose; scaling the two poses before blending
            // could round differently.
            q[axis] = _mm_mul_ps(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), weight)), scale);
        }
        // The translation r3 is added although the matrix is a pure turn, so that the operations
        // stay the same as in DANCERS_Transform.
        x[g] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(r0, q[0]), _mm_mul_ps(r1, q[1])), _mm_mul_ps(r2, q[2])), r3);
        y[g] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(r4, q[0]), _mm_mul_ps(r5, q[1])), _mm_mul_ps(r6, q[2])), r7);
        z[g] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(r8, q[0]), _mm_mul_ps(r9, q[1])), _mm_mul_ps(r10, q[2])), r11);
    }
    DANCERS_DrawLanes(x, y, z, position, camera, colour);
}

// Poses and draws in one call. The wide path keeps the points in lanes from the table to the
// lines; the other goes through an array of vectors and DANCERS_Draw.
void DANCERS_DrawPosed(const TDancer *dancer, const TVector *position, const TMatrix *camera, std::uint32_t colour)
{
    if (SIMD_Fast()) {
        DANCERS_DrawPosedWide(dancer, position, camera, colour);
        return;
    }
    TVector points[DANCERS_Points];
    DANCERS_Pose(dancer, points);
    DANCERS_Draw(points, position, camera, colour);
}

// Takes points already posed, as DANCERS_Pose writes them, and adds the position before the camera
// transform.
void DANCERS_Draw(const TVector *points, const TVector *position, const TMatrix *camera, std::uint32_t colour)
{
    if (SIMD_Fast()) {
        DANCERS_DrawWide(points, position, camera, colour);
        return;
    }
    TVector view[DANCERS_Points];
    float screen[DANCERS_Points][3];
    for (int j = 0; j < DANCERS_Points; j++) {
        TVector world = {points[j].x + position->x, points[j].y + position->y, points[j].z + position->z};
        DANCERS_Transform(&view[j], &world, camera);
        // A point at or behind the near plane leaves its screen entry unset. The loop below reads
        // an entry only after testing the same depth for both ends of the bone.
        if (view[j].z > VIEW3D_NearZ)
            DANCERS_Project(screen[j], &view[j]);
    }
    // Every bone in front of the near plane is recorded (LINE_Draw returns at once for a line that
    // plots nothing); the wide way leaves those out, which keeps the order of the others.
    for (const auto &bone : DANCERS_Bones) {
        int a = bone[0], b = bone[1];
        if (!(view[a].z > VIEW3D_NearZ && view[b].z > VIEW3D_NearZ))
            continue;
        TLineCommand c = {screen[a][0], screen[a][1], screen[b][0], screen[b][1], screen[a][2], screen[b][2], colour};
        float key = (view[a].z + view[b].z) * 0.5f;
        if (DANCERS_ZOrder)
            ZORDER_RecordOf(DANCERS_ZOrder, LINE_Command, &c, key);
        else
            LINE_Command(&c);
    }
}
