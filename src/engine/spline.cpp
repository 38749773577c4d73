// Keyframe tracks: TCB tangents, quaternion control points and evaluation at fractional frames.
#include "engine/spline.h"

#include "video/simd.h"
#include "base/log.h"
#include "base/mem.h"

#include <cmath>
#include <cstring>

// A turn between two rotation keys beyond this many radians uses the key axis form of the difference.
static constexpr double SPLINE_TurnLimit = 6.283241;

bool SPLINE_AddKey(TSpline *track, const TSplineKey *key)
{
    auto *k = static_cast<TSplineKey *>(MEM_GetMem(sizeof(TSplineKey)));
    if (!k)
        return false;
    std::memcpy(k, key, sizeof(TSplineKey));
    k->next = nullptr;
    if (track->tail)
        track->tail->next = k;
    else
        track->head = k;
    track->tail = k;
    track->count++;
    return true;
}

// Frees the key index of the track; the look-up then walks the list.
static void SPLINE_DropIndex(TSpline *track)
{
    if (track->index)
        MEM_FreeMem(track->index);
    track->index = nullptr;
    track->indexFrames = nullptr;
    track->indexLast = nullptr;
    track->indexCount = 0;
}

void SPLINE_Free(TSpline *track)
{
    if (!track)
        return;
    TSplineKey *k = track->head;
    while (k) {
        TSplineKey *next = k->next;
        MEM_FreeMem(k);
        k = next;
    }
    track->head = track->tail = nullptr;
    track->count = 0;
    SPLINE_DropIndex(track);
}

// The key index of the track, made again from its list; none when a frame falls or memory runs out.
static void SPLINE_Index(TSpline *track)
{
    SPLINE_DropIndex(track);
    const std::int32_t n = track->count;
    if (n < 2 || n > 0x1000000)
        return;
    std::int32_t listed = 0;
    for (const TSplineKey *k = track->head; k; k = k->next, ++listed)
        if (listed >= n || (k->next && k->next->frame < k->frame))
            return;
    if (listed != n)
        return;
    const std::uint32_t bytes = static_cast<std::uint32_t>(n) * (sizeof(TSplineKey *) + sizeof(std::int32_t)) + 4;
    auto **index = static_cast<const TSplineKey **>(MEM_GetMem(bytes));
    if (!index)
        return;   // the look-up walks the list
    auto *frames = reinterpret_cast<std::int32_t *>(index + n);
    track->indexLast = frames + n;
    *track->indexLast = 0;
    std::int32_t i = 0;
    for (const TSplineKey *k = track->head; k; k = k->next, ++i) {
        index[i] = k;
        frames[i] = k->frame;
    }
    track->index = index;
    track->indexFrames = frames;
    track->indexCount = n;
}

static TVector Sub(const TVector &a, const TVector &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// later - earlier as a float; frames of any int32 value do not overflow.
static float SPLINE_Gap(std::int32_t later, std::int32_t earlier)
{
    return static_cast<float>(static_cast<double>(later) - static_cast<double>(earlier));
}

// Neighbour weights of key k between p and n, adjusted by continuity (steps 1-2 of the TCB rule).
static void SPLINE_Weights(const TSplineKey *p, const TSplineKey *k, const TSplineKey *n, float *fp, float *fn)
{
    float dt = SPLINE_Gap(n->frame, p->frame) * 0.5f;
    if (dt == 0.0f)  // keys on one frame (a faulty file): equal weights instead of a division by 0
        dt = 1.0f;
    float a = SPLINE_Gap(k->frame, p->frame) / dt;
    float b = SPLINE_Gap(n->frame, k->frame) / dt;
    float c = std::fabs(k->continuity);
    *fp = a + c - c * a;
    *fn = b + c - c * b;
}

// TCB tangents of an interior key.
static void SPLINE_Tcb(const TSplineKey *p, TSplineKey *k, const TSplineKey *n)
{
    float fp, fn;
    SPLINE_Weights(p, k, n, &fp, &fn);
    float tm = (1.0f - k->tension) * 0.5f;
    float C = k->continuity, B = k->bias;
    float inN = tm * (1.0f + C) * (1.0f - B), inP = tm * (1.0f - C) * (1.0f + B);
    float outN = tm * (1.0f - C) * (1.0f - B), outP = tm * (1.0f + C) * (1.0f + B);
    TVector dn = Sub(n->value, k->value), dp = Sub(k->value, p->value);
    k->inTangent = {fp * (inN * dn.x + inP * dp.x), fp * (inN * dn.y + inP * dp.y), fp * (inN * dn.z + inP * dp.z)};
    k->outTangent = {fn * (outN * dn.x + outP * dp.x), fn * (outN * dn.y + outP * dp.y),
                     fn * (outN * dn.z + outP * dp.z)};
}

// f / (2 g) with 0 for g = 0 (keys on one frame in a faulty file).
static float SPLINE_Ratio(float f, float g)
{
    return g == 0.0f ? 0.0f : f / (2.0f * g);
}

// End tangent from three keys: 1.5 ((near - end) - 0.5 D) + w D, without TCB parameters.
static TVector SPLINE_EndTangent(const TVector &step, const TVector &d, float w)
{
    return {1.5f * (step.x - 0.5f * d.x) + w * d.x, 1.5f * (step.y - 0.5f * d.y) + w * d.y,
            1.5f * (step.z - 0.5f * d.z) + w * d.z};
}

void SPLINE_Init(TSpline *track)
{
    int n = track->count;
    if (n <= 0) {
        LOG_Message("Can not initialize an empty or negative spline");
        return;
    }
    if (n == 1) {
        LOG_Message("Can not initialize spline with only 1 key");
        return;
    }
    SPLINE_Index(track);
    TSplineKey *k0 = track->head, *k1 = k0->next;
    if (n == 2) {
        TVector d = Sub(k1->value, k0->value);
        float a = 1.0f - k0->tension, b = 1.0f - k1->tension;
        k0->outTangent = {a * d.x, a * d.y, a * d.z};
        k1->inTangent = {b * d.x, b * d.y, b * d.z};
        k0->inTangent = k1->outTangent = TVector{};
        return;
    }
    TSplineKey *beforeLast = nullptr, *beforeBeforeLast = nullptr;
    for (TSplineKey *p = k0, *k = k1; k->next; p = k, k = k->next) {
        SPLINE_Tcb(p, k, k->next);
        beforeBeforeLast = p;
        beforeLast = k;
    }
    TSplineKey *k2 = k1->next;
    {
        TVector d = Sub(k2->value, k0->value);
        float w = 0.75f - SPLINE_Ratio(SPLINE_Gap(k1->frame, k0->frame), SPLINE_Gap(k2->frame, k0->frame));
        k0->outTangent = SPLINE_EndTangent(Sub(k1->value, k0->value), d, w);
    }
    {
        TSplineKey *last = track->tail;
        TVector d = Sub(last->value, beforeBeforeLast->value);
        float w = 0.75f - SPLINE_Ratio(SPLINE_Gap(last->frame, beforeLast->frame),
                                       SPLINE_Gap(last->frame, beforeBeforeLast->frame));
        last->inTangent = SPLINE_EndTangent(Sub(last->value, beforeLast->value), d, w);
    }
}

// Difference of orientations between `from` and `to` keys, seen from `self` as in or out.
static TQuaternion SPLINE_Difference(const TSplineKey *from, const TSplineKey *to, bool incoming)
{
    const TSplineKey *axisKey = to;  // the later key's own axis
    if (std::fabs(static_cast<double>(to->angle) - static_cast<double>(from->angle)) > SPLINE_TurnLimit) {
        TQuaternion g{0.0f, axisKey->axis.x, axisKey->axis.y, axisKey->axis.z};
        QUAT_LogPure(&g);
        return g;
    }
    if (incoming) {
        // from = previous, to = self
        TQuaternion q = from->orientation;
        if (QUAT_Dot(&q, &to->orientation) < 0.0f)
            QUAT_UnitInverse(&q);
        QUAT_LogRelative(&q, &to->orientation);
        return q;
    }
    // from = self, to = next
    TQuaternion q = to->orientation;
    if (QUAT_Dot(&q, &from->orientation) < 0.0f)
        QUAT_UnitInverse(&q);
    TQuaternion self = from->orientation;
    QUAT_LogRelative(&self, &q);
    return self;
}

static void SPLINE_Controls(const TSplineKey *p, TSplineKey *k, const TSplineKey *n)
{
    TQuaternion gin{}, gout{};
    if (p)
        gin = SPLINE_Difference(p, k, true);
    if (n)
        gout = SPLINE_Difference(k, n, false);
    if (!p)
        gin = gout;
    if (!n)
        gout = gin;
    float fp = 1.0f, fn = 1.0f;
    if (p && n)
        SPLINE_Weights(p, k, n, &fp, &fn);
    float tm = (1.0f - k->tension) * 0.5f;
    float cm = 1.0f - k->continuity, cp = 2.0f - cm;
    float bm = 1.0f - k->bias, bp = 2.0f - bm;
    float tmcm = tm * cm, tmcp = tm * cp;
    float ksm = 1.0f - tmcm * bp * fp;
    float ksp = -tmcp * bm * fp;
    float kdm = tmcp * bp * fn;
    float kdp = tmcm * bm * fn - 1.0f;
    TQuaternion a{0.5f * (kdp * gout.w + kdm * gin.w), 0.5f * (kdp * gout.x + kdm * gin.x),
                  0.5f * (kdp * gout.y + kdm * gin.y), 0.5f * (kdp * gout.z + kdm * gin.z)};
    TQuaternion b{0.5f * (ksp * gout.w + ksm * gin.w), 0.5f * (ksp * gout.x + ksm * gin.x),
                  0.5f * (ksp * gout.y + ksm * gin.y), 0.5f * (ksp * gout.z + ksm * gin.z)};
    QUAT_Exp(&a);
    QUAT_Exp(&b);
    QUAT_Product(&k->inControl, &k->orientation, &a);
    QUAT_Product(&k->outControl, &k->orientation, &b);
}

void SPLINE_InitRotation(TSpline *track)
{
    if (track->count <= 0) {
        LOG_Message("Can not initialize an empty or negative rotation spline");
        return;
    }
    if (track->count == 1)
        return;
    SPLINE_Index(track);
    TSplineKey *prevOfLast = nullptr;
    for (TSplineKey *p = track->head, *k = p->next; k; p = k, k = k->next) {
        if (k->next)
            SPLINE_Controls(p, k, k->next);
        else
            prevOfLast = p;
    }
    SPLINE_Controls(nullptr, track->head, track->head->next);
    SPLINE_Controls(prevOfLast, track->tail, nullptr);
}

// Steps 1-9 of the evaluation: the segment and the eased parameter. Returns 0 for no value, 1 for
// the value of `*single` (one key, or at/after the last key), 2 for a segment k0..k1 at *t.
static int SPLINE_Locate(const TSpline *track, float frame, std::uint32_t flags, const char *empty,
                         const TSplineKey **k0, const TSplineKey **k1, float *t)
{
    if (!track)
        return 0;
    if (track->count <= 0 || !track->head) {
        LOG_Message("%s", empty);
        return 0;
    }
    if (track->count == 1) {
        *k0 = track->head;
        return 1;
    }
    // Truncation toward zero of a frame beyond the int range is pinned to that range.
    double whole = std::trunc(static_cast<double>(frame));
    if (!(whole > -2147483648.0))
        whole = -2147483648.0;
    if (whole > 2147483647.0)
        whole = 2147483647.0;
    std::int32_t f = static_cast<std::int32_t>(whole);
    float frac = frame - static_cast<float>(f);
    if ((flags & 1) && track->loopLength > 0)
        f %= track->loopLength;
    if ((flags & 2) && track->sceneFrames > 0)  // no scene frame count: that wrap is skipped
        f %= track->sceneFrames;
    if (f < track->firstFrame)
        return 0;
    if (f >= track->lastFrame) {
        *k0 = track->tail;
        return 1;
    }
    const TSplineKey *a = track->head;
    if (track->index && track->indexCount == track->count && SIMD_Fast()) {
        // Keys in frame order: the walk below stops at the last key whose frame is not above f (the
        // head when there is none): the key of the last look-up or the one after it when that is
        // the one, else found by halving the frames.
        const std::int32_t *frames = track->indexFrames;
        const std::int32_t n = track->indexCount;
        auto stops = [frames, n, f](std::int32_t k) {
            return k >= 0 && k < n && frames[k] <= f && (k + 1 == n || frames[k + 1] > f);
        };
        std::int32_t lo = *track->indexLast;
        if (!stops(lo)) {
            if (stops(lo + 1)) {
                ++lo;
            } else {
                std::int32_t hi = n;   // frames[lo] <= f or lo = 0; frames[hi] beyond
                for (lo = 0; hi - lo > 1;) {
                    const std::int32_t mid = lo + (hi - lo) / 2;
                    if (frames[mid] <= f)
                        lo = mid;
                    else
                        hi = mid;
                }
            }
            *track->indexLast = lo;
        }
        a = track->index[lo];
    } else {
        while (a->next && a->next->frame <= f)
            a = a->next;
    }
    const TSplineKey *b = a->next;
    if (!b) {  // keys out of order: hold the last one reached
        *k0 = a;
        return 1;
    }
    float s = (static_cast<float>(f) + frac - static_cast<float>(a->frame)) / SPLINE_Gap(b->frame, a->frame);
    float ea = a->ease_out, eb = b->ease_in;
    float sum = ea + eb;
    if (sum > 1.0f) {
        ea /= sum;
        eb /= sum;
    }
    if (sum != 0.0f) {
        float k = 1.0f / (2.0f - ea - eb);
        if (s < ea)
            s = s * s * k / ea;
        else if (eb > 0.0f && s >= 1.0f - eb)
            s = 1.0f - (1.0f - s) * (1.0f - s) * k / eb;
        else
            s = k * (2.0f * s - ea);
    }
    *k0 = a;
    *k1 = b;
    *t = s;
    return 2;
}

static float SPLINE_Hermite(float t, float p0, float p1, float out0, float in1)
{
    float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * p0 + (3 * t2 - 2 * t3) * p1 + (t3 - 2 * t2 + t) * out0 + (t3 - t2) * in1;
}

bool SPLINE_GetReal(const TSpline *track, float frame, std::uint32_t flags, float *out)
{
    const TSplineKey *k0 = nullptr, *k1 = nullptr;
    float t = 0;
    int r = SPLINE_Locate(track, frame, flags, "Could not return real frame value (empty spline)", &k0, &k1, &t);
    if (r == 0)
        return false;
    if (r == 1)
        *out = k0->value.x;
    else
        *out = SPLINE_Hermite(t, k0->value.x, k1->value.x, k0->outTangent.x, k1->inTangent.x);
    return true;
}

bool SPLINE_GetVertex(const TSpline *track, float frame, std::uint32_t flags, TVector *out)
{
    const TSplineKey *k0 = nullptr, *k1 = nullptr;
    float t = 0;
    int r = SPLINE_Locate(track, frame, flags, "Could not return vertex frame value (empty spline)", &k0, &k1, &t);
    if (r == 0)
        return false;
    if (r == 1) {
        *out = k0->value;
        return true;
    }
    out->x = SPLINE_Hermite(t, k0->value.x, k1->value.x, k0->outTangent.x, k1->inTangent.x);
    out->y = SPLINE_Hermite(t, k0->value.y, k1->value.y, k0->outTangent.y, k1->inTangent.y);
    out->z = SPLINE_Hermite(t, k0->value.z, k1->value.z, k0->outTangent.z, k1->inTangent.z);
    return true;
}

bool SPLINE_GetQuaternion(const TSpline *track, float frame, std::uint32_t flags, TMatrix *out)
{
    const TSplineKey *k0 = nullptr, *k1 = nullptr;
    float t = 0;
    int r = SPLINE_Locate(track, frame, flags, "Could not return quaternion frame value (empty spline)", &k0, &k1,
                          &t);
    if (r == 0)
        return false;
    if (r == 1) {
        MATRIX_FromQuaternion(out, &k0->orientation);
        return true;
    }
    TQuaternion q = k0->orientation;
    QUAT_Slerp(&q, &k1->orientation, t);
    TQuaternion c = k0->outControl;
    QUAT_Slerp(&c, &k1->inControl, t);
    QUAT_Slerp(&q, &c, 2.0f * t * (1.0f - t));
    MATRIX_FromQuaternion(out, &q);
    return true;
}
