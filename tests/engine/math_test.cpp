// Math, fast math, 3D view and camera: exact values the engine relies on and the edge cases.
#include "base/math3d.h"
#include "engine/view3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

static std::uint32_t Bits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST(FastMath, ConstantsHaveTheirBitPatterns)
{
    EXPECT_EQ(Bits(MATH_DegToRad), 0x3C8EFA8Au);
    EXPECT_EQ(Bits(MATH_RadToDeg), 0x42652E59u);
    EXPECT_EQ(Bits(VIEW3D_HalfDegToRad), 0x3C0EFA8Au);
}

TEST(FastMath, SquareRootIsExactOnPowersAndCloseElsewhere)
{
    FASTMATH_Init();
    EXPECT_EQ(FASTMATH_Sqrt(4.0f), 2.0f);
    EXPECT_EQ(FASTMATH_Sqrt(0.25f), 0.5f);
    EXPECT_EQ(FASTMATH_Sqrt(0.0f), 0.0f);
    EXPECT_EQ(FASTMATH_Sqrt(1.0f), 1.0f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> exponent(-30.0f, 30.0f);
    for (int i = 0; i < 2000; i++) {
        float x = std::pow(2.0f, exponent(random));
        float expected = std::sqrt(x);
        // 15 mantissa bits index the table.
        EXPECT_NEAR(FASTMATH_Sqrt(x), expected, expected * 3.1e-5f) << x;
    }
}

TEST(FastMath, ReciprocalFollowsTheBitTrickWithOneNewtonStep)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(0.001f, 1000.0f);
    for (int i = 0; i < 2000; i++) {
        float x = value(random);
        std::uint32_t u = 0x7F000000u - Bits(x);
        float r0;
        std::memcpy(&r0, &u, 4);
        EXPECT_EQ(FASTMATH_Reciprocal(x), r0 * (2.0f - r0 * x));
        // The start value is off by up to 1/8; one Newton step squares that to 1/64.
        EXPECT_NEAR(FASTMATH_Reciprocal(x) * x, 1.0f, 1.0f / 64 + 1e-6f);
    }
}

static void ExpectMatrixNear(const TMatrix &a, const TMatrix &b, float tolerance)
{
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(MATRIX_Data(&a)[i], MATRIX_Data(&b)[i], tolerance) << "m" << i;
}

TEST(Matrix, InverseUndoesScaledShearedMatricesAndSurvivesSingularOnes)
{
    TMatrix r, s, t, rs, a, shear, m, inv, product, identity;
    MATRIX_RotationXYZ(&r, 30, -45, 120);
    MATRIX_Scale(&s, 2, 0.5f, 3);
    MATRIX_Translation(&t, 4, -5, 6);
    shear = TMatrix{1, 0.5f, 0, 0, 0, 1, 0, 0, 0.25f, 0, 1, 0};
    MATRIX_Multiply(&rs, &r, &s);
    MATRIX_Multiply(&a, &rs, &shear);
    MATRIX_Multiply(&m, &t, &a);
    MATRIX_Invert(&inv, &m);
    MATRIX_Multiply(&product, &m, &inv);
    ExpectMatrixNear(product, *MATRIX_Identity(&identity), 1e-5f);

    TMatrix zero{}, out;
    MATRIX_Invert(&out, &zero);
    for (int i = 0; i < 12; i++)
        EXPECT_TRUE(std::isfinite(MATRIX_Data(&out)[i]));
}

TEST(Matrix, MultiplyAppliesTheRightOperandFirst)
{
    TMatrix t, s, ts;
    MATRIX_Translation(&t, 1, 2, 3);
    MATRIX_Scale(&s, 2, 2, 2);
    MATRIX_Multiply(&ts, &t, &s);
    TVector p{1, 1, 1}, out;
    VIEW3D_TransformPoint(&out, &p, &ts);
    EXPECT_EQ(out.x, 3.0f);
    EXPECT_EQ(out.y, 4.0f);
    EXPECT_EQ(out.z, 5.0f);
}

TEST(Matrix, RotationUsesTheEngineDegreeFactor)
{
    TMatrix m;
    MATRIX_RotationXYZ(&m, 0, 90, 0);
    // 90 * 0.01745345 = 1.5708105 rad: cos of it is about -1.4e-5, not 0 (its sine rounds to 1 in
    // float32).
    const double angle = 90 * MATH_DegToRad;
    EXPECT_EQ(m.m8, -static_cast<float>(std::sin(angle)));
    EXPECT_EQ(m.m0, static_cast<float>(std::cos(angle)));
    EXPECT_LT(m.m0, -1e-5f);
    // The same turn from a quaternion about y.
    TQuaternion q;
    QUAT_FromAngleAxis(&q, 90 * MATH_DegToRad, 0, 1, 0);
    TMatrix fromQ;
    MATRIX_FromQuaternion(&fromQ, &q);
    ExpectMatrixNear(fromQ, m, 1e-6f);
}

TEST(Quaternion, SlerpAtZeroAndNearlyParallelBlendsLinearly)
{
    TQuaternion a{0.6f, 0.8f, 0, 0}, b{0, 0, 1, 0}, q = a;
    QUAT_Slerp(&q, &b, 0.0f);
    EXPECT_EQ(q.w, a.w);
    EXPECT_EQ(q.x, a.x);
    EXPECT_EQ(q.y, a.y);

    struct Case { TQuaternion b; } cases[] = {
        {{1.0f, 0.0003f, 0, 0}},    // nearly equal
        {{-1.0f, 0, -0.0003f, 0}},  // nearly opposite
    };
    for (const auto &c : cases) {
        TQuaternion one{1, 0, 0, 0}, s = one;
        QUAT_Slerp(&s, &c.b, 0.25f);
        EXPECT_EQ(s.w, 0.75f * one.w + 0.25f * c.b.w);
        EXPECT_EQ(s.x, 0.25f * c.b.x);
        EXPECT_EQ(s.y, 0.25f * c.b.y);
    }
    // A true slerp halfway between orthogonal unit quaternions keeps unit length.
    TQuaternion h = a;
    QUAT_Slerp(&h, &b, 0.5f);
    EXPECT_NEAR(QUAT_Dot(&h, &h), 1.0f, 1e-6f);
}

TEST(Quaternion, LogarithmsAndExponential)
{
    TQuaternion q{0, 0, 1, 0};
    QUAT_LogPure(&q);
    EXPECT_EQ(q.w, 0.0f);
    EXPECT_EQ(q.y, 1.5708106f);
    TQuaternion e{5, 0, 0, 0};
    QUAT_Exp(&e);
    EXPECT_EQ(e.w, 1.0f);
    EXPECT_EQ(e.x, 0.0f);
    // log(a^-1 b) of two turns about z is half their angle difference about z; exp undoes it.
    TQuaternion a, b;
    QUAT_FromAngleAxis(&a, 0.3f, 0, 0, 1);
    QUAT_FromAngleAxis(&b, 1.1f, 0, 0, 1);
    TQuaternion l = a;
    QUAT_LogRelative(&l, &b);
    EXPECT_NEAR(l.z, 0.4f, 1e-6f);
    QUAT_Exp(&l);
    TQuaternion back;
    QUAT_Product(&back, &a, &l);
    EXPECT_NEAR(back.w, b.w, 1e-6f);
    EXPECT_NEAR(back.z, b.z, 1e-6f);
    // The unit inverse is the conjugate over the length; zero stays zero.
    TQuaternion u{2, 0, 0, 2};
    QUAT_UnitInverse(&u);
    EXPECT_NEAR(u.w, 0.70710678f, 1e-6f);
    EXPECT_NEAR(u.z, -0.70710678f, 1e-6f);
    TQuaternion z{0, 0, 0, 0};
    QUAT_UnitInverse(&z);
    EXPECT_EQ(z.w, 0.0f);
}

TEST(Sphere, BoxCentreAndHalfDiagonal)
{
    TVector one{3, -2, 7};
    TSphere s;
    SPHERE_FromVertices(&s, &one, 1);
    EXPECT_EQ(s.cx, 3.0f);
    EXPECT_EQ(s.cy, -2.0f);
    EXPECT_EQ(s.cz, 7.0f);
    EXPECT_EQ(s.r, 0.0f);
    TVector box[] = {{-1, -2, -2}, {1, 2, 2}, {0, 0, 0}};
    SPHERE_FromVertices(&s, box, 3);
    EXPECT_EQ(s.cx, 0.0f);
    EXPECT_NEAR(s.r, 3.0f, 1e-4f);
}

// The view of the engine's default 3D view.
class View3D : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = VIEW3D_CreateCentred(320, 240, 1, 10000, 75, 1);
        ASSERT_NE(view, nullptr);
        VIEW3D_Set(view);
    }
    void TearDown() override { VIEW3D_Free(view); }
    TView3D *view = nullptr;
};

TEST_F(View3D, FactorsCentreAndCornersMatchTheProjection)
{
    EXPECT_EQ(view->centreX, 160.0f);
    EXPECT_EQ(view->centreY, 119.5f);
    float t = static_cast<float>(std::tan(static_cast<double>(75 * 0.008726725f)));
    EXPECT_EQ(view->factorX, 320.0f / (2 * t));
    EXPECT_EQ(view->factorY, view->factorX);
    // aspect 1 on a 4:3 view: the vertical opening is 3/4 of the horizontal one.
    EXPECT_NEAR(view->corners[4] / view->corners[3], 0.75f, 1e-6f);
    // The near corner V4 (right, top) projects onto the view's top right corner.
    TVector v4{view->corners[9], view->corners[10], view->corners[11]};
    float out[3];
    VIEW3D_Project(out, &v4);
    EXPECT_NEAR(out[0], 320.0f, 1e-3f);
    EXPECT_NEAR(out[1], -0.5f, 1e-3f);
    EXPECT_EQ(out[2], 1.0f);
}

TEST_F(View3D, IdentityFrustumReproducesTheViewPlanes)
{
    TMatrix identity;
    MATRIX_Identity(&identity);
    TFrustum f;
    VIEW3D_ObjectFrustum(&f, &identity);
    EXPECT_EQ(f.count, 6);
    EXPECT_EQ(f.eye.z, 0.0f);
    const float fast = 0.02f;  // precision of the fast normalisation
    EXPECT_NEAR(f.planes[4].nz, 1.0f, fast);
    EXPECT_NEAR(f.planes[4].d, 1.0f, fast);
    EXPECT_NEAR(f.planes[5].nz, -1.0f, fast);
    EXPECT_NEAR(f.planes[5].d / 10000.0f, -1.0f, fast);
    EXPECT_NEAR(f.planes[4].nx, 0.0f, 1e-6f);
    EXPECT_NEAR(f.planes[5].ny, 0.0f, 1e-6f);
    // Every normal points into the volume: a point on the axis is inside all six planes.
    for (int i = 0; i < 6; i++) {
        const TPlane &p = f.planes[i];
        EXPECT_GT(p.nz * 100 - p.d, 0.0f) << "plane " << i;
    }
    // Left plane (0) faces +x, top plane (1) faces -y.
    EXPECT_GT(f.planes[0].nx, 0.0f);
    EXPECT_LT(f.planes[1].ny, 0.0f);
}

TEST_F(View3D, SphereClassification)
{
    TMatrix identity;
    MATRIX_Identity(&identity);
    TFrustum f;
    VIEW3D_ObjectFrustum(&f, &identity);
    struct Case {
        TSphere s;
        std::int32_t expected;
    } cases[] = {
        {{0, 0, 100, 1}, -1},          // wholly inside
        {{0, 0, 0.2f, 0.05f}, 1 << 4}, // wholly behind the near plane, inside the others: bit 4, not 0
        {{0, 0, 1, 0.1f}, 1 << 4},     // crossing the near plane
        {{0, 0, 20000, 1}, 1 << 5},    // beyond the far plane
        {{-1000, 0, 100, 1}, 1 << 0},  // left of the left plane
    };
    for (const auto &c : cases)
        EXPECT_EQ(SPHERE_Classify(&c.s, &f), c.expected) << c.s.cx << " " << c.s.cz;
    // Outside every plane at once gives 0; no planes gives -1.
    TFrustum one{};
    one.count = 1;
    one.planes[0] = TPlane{0, 0, 1, 10};
    TSphere behind{0, 0, 0, 1};
    EXPECT_EQ(SPHERE_Classify(&behind, &one), 0);
    one.count = 0;
    EXPECT_EQ(SPHERE_Classify(&behind, &one), -1);
}

TEST(Camera, LookAtIdentityAndNegatedRoll)
{
    TMatrix m;
    CAMERA_LookAt(&m, 0, 0, -10, 0, 0, 0, 0);
    TMatrix expected{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 10};
    ExpectMatrixNear(m, expected, 0);
    CAMERA_LookAt(&m, 0, 0, -10, 0, 0, 0, 10);
    float r = 10 * -0.01745345f;
    EXPECT_EQ(m.m1, static_cast<float>(std::sin(static_cast<double>(r))));
    EXPECT_LT(m.m1, 0.0f);
    EXPECT_EQ(m.m4, -static_cast<float>(std::sin(static_cast<double>(r))));
    // The target lies on +z of view space.
    CAMERA_LookAt(&m, 1, 2, 3, -4, 7, 9, 25);
    TVector target{-4, 7, 9}, v;
    VIEW3D_TransformPoint(&v, &target, &m);
    EXPECT_NEAR(v.x, 0.0f, 1e-4f);
    EXPECT_NEAR(v.y, 0.0f, 1e-4f);
    EXPECT_NEAR(v.z, std::sqrt(25.0f + 25 + 36), 1e-4f);
    // A target straight above: yaw 0, finite.
    CAMERA_LookAt(&m, 0, 0, 0, 0, 5, 0, 0);
    EXPECT_NEAR(m.m9, 1.0f, 1e-6f);
    EXPECT_TRUE(std::isfinite(m.m0));
}
