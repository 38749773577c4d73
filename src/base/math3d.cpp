// Vector, matrix and quaternion math and the fast square root. Every stored result is a float32;
// trigonometry is carried in double and rounded once where the value is stored.
#include "base/math3d.h"

#include "base/log.h"

#include <cmath>
#include <cstring>

// ---- Fast math ----

static std::uint32_t FASTMATH_Bits(float f)
{
    std::uint32_t u;
    // Copying the bytes is the defined way to read a float's bit pattern; a pointer cast would
    // break the aliasing rules.
    std::memcpy(&u, &f, 4);
    return u;
}

static float FASTMATH_Float(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Mantissa bits of the float32 square root of the float with bit pattern u.
static std::uint32_t FASTMATH_RootMantissa(std::uint32_t u)
{
    float root = static_cast<float>(std::sqrt(static_cast<double>(FASTMATH_Float(u))));
    // The mask drops sign and exponent, because the caller supplies an exponent of its own.
    return FASTMATH_Bits(root) & 0x007FFFFFu;
}

void FASTMATH_Init()
{
    LOG_Message("Initializing Fast Math");
}

// Builds the root from two halves: an exponent found by integer halving and a mantissa from
// FASTMATH_RootMantissa. For 4 (0x40800000) the exponent part is 0x40000000 and the mantissa 0,
// which together read as 2.
float FASTMATH_Sqrt(float x)
{
    std::uint32_t u = FASTMATH_Bits(x);
    // Zero has no leading mantissa bit, so the steps below would turn it into a tiny non-zero
    // number (about 1.41 * 2^-64).
    if (u == 0)
        return 0.0f;
    // Subtracting the bits of 1.0 removes the exponent bias before halving, and adding them puts
    // it back. Below 1 the subtraction wraps, and the mask clears the stray top bit: 0.25
    // (0x3E800000) gives 0xFF000000, 0x7F800000, 0xBF000000 and finally 0x3F000000, which is 0.5.
    std::uint32_t exponent = (((u - 0x3F800000u) >> 1) + 0x3F800000u) & 0x7F800000u;
    // The root's mantissa is that of x cut to its 15 leading mantissa bits, taken into [1, 2) when
    // the exponent is odd and [2, 4) when it is even: what a table of 65536 entries held, worked
    // out when asked (the table took 256 kB for the few thousand roots the scenes need).
    std::uint32_t index = (u >> 8) & 0xFFFFu;
    // Bit 15 of index is the lowest bit of the stored exponent. For 2 (0x40000000) it is clear, so
    // cut is 2.0 and the mantissa is that of 1.41421; for 4 it is set, so cut is 1.0 and the
    // mantissa is 0.
    std::uint32_t cut = index & 0x8000u ? 0x3F800000u | ((index & 0x7FFFu) << 8) : 0x40000000u | (index << 8);
    return FASTMATH_Float(FASTMATH_RootMantissa(cut) | exponent);
}

// Subtracting the bit pattern negates the exponent and gives a first guess, which the Newton step
// r0 * (2 - r0 * x) improves. For 2 the guess 0.5 is already exact and stays; for 3 the guess is
// 0.375 and the result 0.328125.
float FASTMATH_Reciprocal(float x)
{
    float r0 = FASTMATH_Float(0x7F000000u - FASTMATH_Bits(x));
    return r0 * (2.0f - r0 * x);
}

// ---- Matrices ----

TMatrix *MATRIX_Identity(TMatrix *m)
{
    *m = TMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    return m;
}

void MATRIX_Copy(TMatrix *d, const TMatrix *s)
{
    std::memcpy(d, s, sizeof(TMatrix));
}

void MATRIX_Multiply(TMatrix *c, const TMatrix *a, const TMatrix *b)
{
    const float *A = MATRIX_Data(a);
    const float *B = MATRIX_Data(b);
    float *C = MATRIX_Data(c);
    for (int r = 0; r < 3; r++) {
        const float *row = A + r * 4;
        for (int col = 0; col < 3; col++)
            C[r * 4 + col] = row[0] * B[col] + row[1] * B[4 + col] + row[2] * B[8 + col];
        // The fourth row is not stored and counts as 0 0 0 1, so a's own offset is added in this
        // column alone. An x offset of 5 in a and 2 in b, both unrotated, gives 1 * 2 + 5 = 7.
        C[r * 4 + 3] = row[0] * B[3] + row[1] * B[7] + row[2] * B[11] + row[3];
    }
}

void MATRIX_Invert(TMatrix *d, const TMatrix *s)
{
    // All twelve entries are read before any is written, so d may be the same matrix as s.
    float a = s->m0, b = s->m1, c = s->m2, tx = s->m3;
    float dd = s->m4, e = s->m5, f = s->m6, ty = s->m7;
    float g = s->m8, h = s->m9, i = s->m10, tz = s->m11;
    float det = a * (e * i - h * f) - b * (dd * i - g * f) + c * (dd * h - g * e);
    if (det == 0.0f)
        det = 0.000001f;  // finite but meaningless for a singular matrix
    float inv = 1.0f / det;
    // The 3x4 inverse starts with the 3x3 part: its cofactors, transposed, times 1/det.
    float r0 = (e * i - f * h) * inv, r1 = -(b * i - c * h) * inv, r2 = (b * f - c * e) * inv;
    float r4 = -(dd * i - f * g) * inv, r5 = (a * i - c * g) * inv, r6 = -(a * f - c * dd) * inv;
    float r8 = (dd * h - e * g) * inv, r9 = -(a * h - b * g) * inv, r10 = (a * e - b * dd) * inv;
    d->m0 = r0, d->m1 = r1, d->m2 = r2;
    d->m4 = r4, d->m5 = r5, d->m6 = r6;
    d->m8 = r8, d->m9 = r9, d->m10 = r10;
    // The new offset is the old one taken through the inverted 3x3 part and negated. For x' = 2x +
    // 6, r0 is 0.5 and m3 is -3, so x = 0.5x' - 3.
    d->m3 = -(r0 * tx + r1 * ty + r2 * tz);
    d->m7 = -(r4 * tx + r5 * ty + r6 * tz);
    d->m11 = -(r8 * tx + r9 * ty + r10 * tz);
}

TMatrix *MATRIX_Scale(TMatrix *m, float sx, float sy, float sz)
{
    *m = TMatrix{sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0};
    return m;
}

TMatrix *MATRIX_Translation(TMatrix *m, float tx, float ty, float tz)
{
    *m = TMatrix{1, 0, 0, tx, 0, 1, 0, ty, 0, 0, 1, tz};
    return m;
}

TMatrix *MATRIX_RotationXYZ(TMatrix *m, float a, float b, float c)
{
    double ra = a * MATH_DegToRad, rb = b * MATH_DegToRad, rc = c * MATH_DegToRad;
    float sa = static_cast<float>(std::sin(ra)), ca = static_cast<float>(std::cos(ra));
    float sb = static_cast<float>(std::sin(rb)), cb = static_cast<float>(std::cos(rb));
    float sc = static_cast<float>(std::sin(rc)), cc = static_cast<float>(std::cos(rc));
    // The three rotations are multiplied out by hand. With a = b = 0 and c = 90, m4 is about 1 and
    // m1 about -1, so the x axis turns onto the y axis.
    m->m0 = cb * cc, m->m1 = cc * sb * sa - ca * sc, m->m2 = sb * ca * cc + sa * sc, m->m3 = 0;
    m->m4 = cb * sc, m->m5 = ca * cc + sa * sb * sc, m->m6 = sb * ca * sc - cc * sa, m->m7 = 0;
    m->m8 = -sb, m->m9 = cb * sa, m->m10 = ca * cb, m->m11 = 0;
    return m;
}

// The diagonal uses all four squares instead of 1 - 2(...), so a quaternion of length L gives the
// rotation scaled by L squared: (2, 0, 0, 0) gives 4 on the diagonal.
TMatrix *MATRIX_FromQuaternion(TMatrix *m, const TQuaternion *q)
{
    float w = q->w, x = q->x, y = q->y, z = q->z;
    m->m0 = w * w + x * x - y * y - z * z, m->m1 = 2 * (x * y - w * z), m->m2 = 2 * (x * z + w * y), m->m3 = 0;
    m->m4 = 2 * (w * z + x * y), m->m5 = w * w - x * x + y * y - z * z, m->m6 = 2 * (y * z - w * x), m->m7 = 0;
    m->m8 = 2 * (x * z - w * y), m->m9 = 2 * (y * z + w * x), m->m10 = w * w - x * x - y * y + z * z, m->m11 = 0;
    return m;
}

// ---- Quaternions ----

TQuaternion *QUAT_Identity(TQuaternion *q)
{
    *q = TQuaternion{1, 0, 0, 0};
    return q;
}

void QUAT_Multiply(TQuaternion *a, const TQuaternion *b)
{
    // Each component needs all of the old a, so the product is gathered here first; this also lets
    // b be the same quaternion as a.
    TQuaternion r;
    r.w = a->w * b->w - a->x * b->x - a->y * b->y - a->z * b->z;
    r.x = a->w * b->x + a->x * b->w + a->y * b->z - a->z * b->y;
    r.y = a->w * b->y + a->y * b->w + a->z * b->x - a->x * b->z;
    r.z = a->w * b->z + a->z * b->w + a->x * b->y - a->y * b->x;
    *a = r;
}

void QUAT_Product(TQuaternion *out, const TQuaternion *a, const TQuaternion *b)
{
    // QUAT_Multiply overwrites its left operand, so it works on a copy and a is left alone unless
    // out is a.
    TQuaternion t = *a;
    TQuaternion u = *b;
    QUAT_Multiply(&t, &u);
    *out = t;
}

void QUAT_UnitInverse(TQuaternion *q)
{
    // Dividing by the length, not its square, makes the result a unit quaternion: (0, 0, 0, 2)
    // becomes (0, 0, 0, -1).
    float n = static_cast<float>(std::sqrt(static_cast<double>(q->w * q->w + q->x * q->x + q->y * q->y + q->z * q->z)));
    if (n == 0.0f)
        return;
    q->w = q->w / n;
    q->x = -q->x / n;
    q->y = -q->y / n;
    q->z = -q->z / n;
}

TQuaternion *QUAT_FromAngleAxis(TQuaternion *q, float angle, float ax, float ay, float az)
{
    // A quaternion turns by twice its own angle. Pi about z gives w near 0 and z near 1, for which
    // MATRIX_FromQuaternion has m0 and m5 near -1, a half turn.
    double half = angle * 0.5;
    float s = static_cast<float>(std::sin(half));
    q->w = static_cast<float>(std::cos(half));
    q->x = s * ax;
    q->y = s * ay;
    q->z = s * az;
    return q;
}

float QUAT_Dot(const TQuaternion *a, const TQuaternion *b)
{
    return a->w * b->w + a->x * b->x + a->y * b->y + a->z * b->z;
}

void QUAT_Slerp(TQuaternion *a, const TQuaternion *b, float t)
{
    float c = QUAT_Dot(a, b);
    float s0, s1;
    // Near c = 1 or -1 the sine below nears zero, so plain linear weights are used. The test also
    // catches a dot product rounded past 1, for which acos would return NaN.
    if (1.0 - std::fabs(static_cast<double>(c)) < static_cast<double>(0.000001f)) {
        s0 = 1.0f - t;
        s1 = t;
    } else {
        float omega = static_cast<float>(std::acos(static_cast<double>(c)));
        float k = static_cast<float>(1.0 / std::sin(static_cast<double>(omega)));
        // The weights are sin((1 - t) * omega) / sin(omega) and sin(t * omega) / sin(omega). At c
        // = 0 and t = 0.5 both are about 0.7071.
        s0 = static_cast<float>(std::sin(static_cast<double>(1.0f - t) * omega)) * k;
        s1 = static_cast<float>(std::sin(static_cast<double>(t) * omega)) * k;
    }
    a->w = s0 * a->w + s1 * b->w;
    a->x = s0 * a->x + s1 * b->x;
    a->y = s0 * a->y + s1 * b->y;
    a->z = s0 * a->z + s1 * b->z;
}

void QUAT_Exp(TQuaternion *q)
{
    double theta = std::sqrt(static_cast<double>(q->x) * q->x + static_cast<double>(q->y) * q->y +
                             static_cast<double>(q->z) * q->z);
    q->w = static_cast<float>(std::cos(theta));
    // A zero vector part needs no scaling, and skipping it avoids 0 / 0; the result is then the
    // identity.
    if (theta > 0.0) {
        float k = static_cast<float>(std::sin(theta) / theta);
        q->x *= k;
        q->y *= k;
        q->z *= k;
    }
}

void QUAT_LogPure(TQuaternion *q)
{
    double len = std::sqrt(static_cast<double>(q->x) * q->x + static_cast<double>(q->y) * q->y +
                           static_cast<double>(q->z) * q->z);
    // The plain atan keeps theta within a quarter turn either side of zero, so for non-zero w, q
    // and -q give the same logarithm. (1, 0, 0, 1) gives z of about 0.785.
    float theta = q->w != 0.0f ? static_cast<float>(std::atan(len / q->w)) : MATH_HalfPi;
    q->w = 0.0f;
    q->x *= theta;
    q->y *= theta;
    q->z *= theta;
}

void QUAT_LogRelative(TQuaternion *a, const TQuaternion *b)
{
    float n = a->w * a->w + a->x * a->x + a->y * a->y + a->z * a->z;
    float k = n != 0.0f ? 1.0f / n : 1.0f;
    TQuaternion inv{a->w * k, -a->x * k, -a->y * k, -a->z * k};
    TQuaternion r;
    QUAT_Product(&r, &inv, b);
    double la = std::sqrt(static_cast<double>(n));
    double lb = std::sqrt(static_cast<double>(QUAT_Dot(b, b)));
    // The cosine comes from a and b themselves, with their lengths divided out; r.w is not used.
    double cosine = static_cast<double>(QUAT_Dot(a, b)) / (la * lb);
    double s = std::sqrt(static_cast<double>(r.x) * r.x + static_cast<double>(r.y) * r.y +
                         static_cast<double>(r.z) * r.z);
    // With a the identity and b a quarter turn about z, s and cosine are both about 0.7071, so
    // theta is about 0.785, half the turn. QUAT_Exp of that result gives b back.
    float theta = cosine != 0.0 ? static_cast<float>(std::atan(s / cosine)) : MATH_HalfPi;
    if (s != 0.0)
        theta = static_cast<float>(theta / s);
    *a = TQuaternion{0.0f, r.x * theta, r.y * theta, r.z * theta};
}

// ---- Planes and spheres ----

void PLANE_FromPoints(TPlane *p, const TVector *a, const TVector *b, const TVector *c)
{
    float ux = b->x - a->x, uy = b->y - a->y, uz = b->z - a->z;
    float vx = c->x - a->x, vy = c->y - a->y, vz = c->z - a->z;
    // The order of the points picks the visible side: (0,0,0), (1,0,0), (0,1,0) gives the normal
    // (0,0,1), and swapping the last two flips it.
    float nx = uy * vz - uz * vy;
    float ny = uz * vx - ux * vz;
    float nz = ux * vy - uy * vx;
    float squared = nx * nx + ny * ny + nz * nz;
    float length = squared == 0.0f ? 0.0f : FASTMATH_Sqrt(squared);
    float inv = FASTMATH_Reciprocal(length);
    p->nx = nx * inv;
    p->ny = ny * inv;
    p->nz = nz * inv;
    // Using the stored normal keeps point a on the plane even though the fast math leaves its
    // length slightly off 1.
    p->d = p->nx * a->x + p->ny * a->y + p->nz * a->z;
}

TSphere *SPHERE_FromVertices(TSphere *s, const TVector *vertices, std::int32_t count)
{
    // The starting bounds suit coordinates within 1048576 of the origin. With no vertices they
    // stay as they are, giving centre 0 and a radius of about 1.8 million.
    float minX = 1048576.0f, minY = 1048576.0f, minZ = 1048576.0f;
    float maxX = -1048576.0f, maxY = -1048576.0f, maxZ = -1048576.0f;
    for (std::int32_t i = 0; i < count; i++) {
        const TVector &v = vertices[i];
        if (v.x < minX) minX = v.x;
        if (v.x > maxX) maxX = v.x;
        if (v.y < minY) minY = v.y;
        if (v.y > maxY) maxY = v.y;
        if (v.z < minZ) minZ = v.z;
        if (v.z > maxZ) maxZ = v.z;
    }
    s->cx = maxX + (minX - maxX) * 0.5f;
    s->cy = maxY + (minY - maxY) * 0.5f;
    s->cz = maxZ + (minZ - maxZ) * 0.5f;
    float dx = maxX - s->cx, dy = maxY - s->cy, dz = maxZ - s->cz;
    float squared = dx * dx + dy * dy + dz * dz;
    s->r = squared == 0.0f ? 0.0f : FASTMATH_Sqrt(squared);
    return s;
}

std::int32_t SPHERE_Classify(const TSphere *s, const TFrustum *f)
{
    std::int32_t mask = 0;
    bool allOutside = true;
    std::int32_t count = f->count < 6 ? f->count : 6;  // a volume holds six planes at most
    for (std::int32_t i = 0; i < count; i++) {
        const TPlane &p = f->planes[i];
        float dist = p.nx * s->cx + p.ny * s->cy + p.nz * s->cz - p.d;
        // With radius 1, a distance of 0.5 passes both tests and sets the bit. A distance of -3
        // sets the bit too but leaves allOutside alone, so a sphere behind only some planes
        // returns a mask, not 0.
        if (dist > -s->r)
            allOutside = false;
        if (dist < s->r)
            mask |= 1 << i;
    }
    // Tested before allOutside, so a volume with no planes counts as wholly inside.
    if (mask == 0)
        return -1;
    return allOutside ? 0 : mask;
}
