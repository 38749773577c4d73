// Scene animation: static pose at frame 0, the hierarchy cache, sampled transforms, cameras and
// lights whose tracks start late.
#include "engine/view3d.h"
#include "engine/z3d.h"
#include "engine_test.h"

#include <cmath>

// Checks which source a scene's transforms come from at a given frame: the static matrix, the
// keyed tracks, the samples or the static positions. Each test describes a scene in memory, and
// Load writes it to a file named after the running test and reads it back into the fixture's
// scene. The tests then query object, camera and light getters by index and frame and compare with
// values worked out by hand. The hierarchy test also edits the loaded track in place to expose the
// cache.
static TZ3DWObject Plain(const std::string &name)
{
    TZ3DWObject o = Z3DW_Object(name);
    o.vertices = std::vector<TZ3DWVec>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    o.faces = std::vector<TZ3DWFace>{{0, 1, 2, 0xFFFF}};
    o.matrix = TZ3DWMatrix{1, 0, 0, 100, 0, 1, 0, 200, 0, 0, 1, 300};
    return o;
}

// Owns the loaded scene for one test; it starts zeroed, so TearDown has defined contents to free
// even if the test stops before Load.
class Z3DAnimation : public ::testing::Test {
protected:
    void TearDown() override { Z3D_Free(&scene); }
    void Load(const TZ3DWScene &s) { ASSERT_TRUE(Z3D_Load(&scene, WriteScene(s).c_str(), "")); }
    TZ3DScene scene{};
};

TEST_F(Z3DAnimation, FrameZeroIsTheStaticMatrixAndTheTracksApplyAfterIt)
{
    TZ3DWScene s;
    TZ3DWObject o = Plain("Mover");
    o.positionTrack = std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(0, 1, 2, 3), Z3DW_VectorKey(10, 11, 2, 3)};
    o.scaleTrack = std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(0, 2, 2, 2)};
    // The pivot acts before the scale, so its 0.5 shift in x doubles to 1. Halfway between the
    // keys the position is 6, which makes x 7 at frame 5.
    o.pivot = TZ3DWMatrix{1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0};
    s.objects.push_back(o);
    Load(s);
    TMatrix m;
    Z3D_GetObjectMatrix(&scene, &m, 0, 0, 0);
    EXPECT_EQ(m.m3, 100.0f);  // chunk 0x2010, not the key at frame 0
    EXPECT_EQ(m.m11, 300.0f);
    Z3D_GetObjectMatrix(&scene, &m, 0, 5, 0);
    // T(6, 2, 3) . S(2) . pivot(0.5 in x)
    EXPECT_NEAR(m.m3, 6 + 2 * 0.5f, 1e-5f);
    EXPECT_EQ(m.m0, 2.0f);
    TMatrix unchanged{};
    unchanged.m0 = 42;
    // The scene has one object, so index 7 is out of range and must leave the caller's matrix as
    // it was.
    Z3D_GetObjectMatrix(&scene, &unchanged, 7, 5, 0);
    EXPECT_EQ(unchanged.m0, 42.0f);
}

TEST_F(Z3DAnimation, ParentCacheIsKeyedByTheFrameAlone)
{
    TZ3DWScene s;
    TZ3DWObject parent = Plain("Parent");
    parent.positionTrack = std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(0, 0, 0, 0), Z3DW_VectorKey(20, 20, 0, 0)};
    TZ3DWObject child = Plain("Child");
    // The link spells the parent in lower case while the object is "Parent"; the x of 10 expected
    // from the child below needs the names to match regardless of case.
    child.parent = TZ3DWParent{"parent", 1};
    child.position = TZ3DWVec{0, 1, 0};
    s.objects = {parent, child};
    Load(s);
    TMatrix m;
    // Asking for the parent itself fills the cache that the child's query at frame 10 then reads.
    Z3D_GetObjectMatrix(&scene, &m, 0, 10, 0);
    EXPECT_EQ(m.m3, 10.0f);
    // Change the parent's track: at the cached frame nothing changes, another frame sees it.
    scene.objects[0].positionTrack->tail->value.x = 2000;
    Z3D_GetObjectMatrix(&scene, &m, 1, 10, 0);
    EXPECT_EQ(m.m3, 10.0f);
    EXPECT_EQ(m.m7, 1.0f);
    // With the new end key, x is near 2000 * 10.5 / 20 = 1050; the old key would give about 10.5.
    Z3D_GetObjectMatrix(&scene, &m, 1, 10.5f, 0);
    EXPECT_GT(m.m3, 500.0f);
    // The flags are not part of the key either.
    float cached = m.m3;
    Z3D_GetObjectMatrix(&scene, &m, 1, 10.5f, SPLINE_WrapTrack);
    EXPECT_EQ(m.m3, cached);
}

TEST_F(Z3DAnimation, SampledTrackInterpolatesAndHolds)
{
    TZ3DWScene s;
    s.timing = TZ3DWTiming{0, 19, 160, 30, 2};  // 20 frames, a sample every 2 frames
    TZ3DWObject o = Plain("Sampled");
    std::vector<TZ3DWSample> samples(4);
    for (int i = 0; i < 4; i++) {
        // The samples fall at frames 0, 2, 4 and 6 with x 0, 10, 20, 30 and scale 1 to 4, so frame
        // 3.5 gives 10 + 0.75 * 10 = 17.5.
        samples[i].position = {static_cast<float>(i * 10), 0, 0};
        samples[i].scale = {1.0f + i, 1, 1};
    }
    o.sampled = samples;
    s.objects.push_back(o);
    Load(s);
    ASSERT_TRUE(scene.objects[0].flags & Z3D_Sampled);
    struct Case {
        float frame, x, scale;
    } cases[] = {
        {3.5f, 17.5f, 2.75f},  // between samples 1 and 2 (times 2 and 4), u = 0.75
        {1.0f, 5.0f, 1.5f},
        {9.0f, 30.0f, 4.0f},   // beyond the last sample (time 6): held
        {23.5f, 17.5f, 2.75f}, // the whole frames wrap by the scene's 20 frames
    };
    for (const auto &c : cases) {
        TMatrix m;
        Z3D_GetObjectMatrix(&scene, &m, 0, c.frame, 0);
        EXPECT_NEAR(m.m3, c.x, 1e-5f) << c.frame;
        EXPECT_NEAR(m.m0, c.scale, 1e-5f) << c.frame;
    }
}

TEST_F(Z3DAnimation, CameraTargetAndLightTracksStartingLate)
{
    TZ3DWScene s;
    TZ3DWCamera cam;
    cam.name = "Cam";
    cam.position = TZ3DWVec{0, 0, -10};
    cam.positionTrack = std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(0, 0, 0, -10), Z3DW_VectorKey(40, 0, 0, -50)};
    // The first target key is at frame 20 with x 5, so a track held backwards from it would show
    // as 5 at frame 10 instead of the static 0.
    cam.target = TZ3DWTarget{"Target", TZ3DWVec{0, 0, 0},
                             std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(20, 5, 0, 0), Z3DW_VectorKey(40, 5, 0, 0)}};
    s.cameras.push_back(cam);
    TZ3DWCamera rolled;
    rolled.name = "Rolled";
    rolled.position = TZ3DWVec{0, 0, -10};
    rolled.roll = 0.5f;
    rolled.target = TZ3DWTarget{"T2", TZ3DWVec{0, 0, 0}, std::nullopt};
    s.cameras.push_back(rolled);
    TZ3DWLight light;
    light.name = "Lamp";
    light.position = TZ3DWVec{1, 2, 3};
    light.positionTrack = std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(50, 9, 9, 9), Z3DW_VectorKey(60, 8, 8, 8)};
    s.lights.push_back(light);
    Load(s);

    TMatrix m, expected;
    Z3D_GetCameraMatrix(&scene, &m, 0, 10, 0);
    // Position already animated (z = -20), the target still static at the origin.
    CAMERA_LookAt(&expected, 0, 0, -20, 0, 0, 0, 0);
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(MATRIX_Data(&m)[i], MATRIX_Data(&expected)[i], 1e-5f) << i;
    Z3D_GetCameraMatrix(&scene, &m, 0, 30, 0);
    CAMERA_LookAt(&expected, 0, 0, -40, 5, 0, 0, 0);
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(MATRIX_Data(&m)[i], MATRIX_Data(&expected)[i], 1e-4f) << i;
    // The static roll in radians goes to the look-at in degrees.
    Z3D_GetCameraMatrix(&scene, &m, 1, 0, 0);
    // The comparison is exact, so the factor here has to be the engine's own rounded one.
    CAMERA_LookAt(&expected, 0, 0, -10, 0, 0, 0, 0.5f * 57.29526f);
    EXPECT_EQ(m.m1, expected.m1);

    TVector p;
    Z3D_GetLightPosition(&scene, &p, 0, 10, 0);
    EXPECT_EQ(p.x, 1.0f);
    Z3D_GetLightPosition(&scene, &p, 0, 55, 0);
    EXPECT_NEAR(p.x, 8.5f, 1e-5f);
    TLogCapture log;
    Z3D_GetLightPosition(&scene, &p, 3, 55, 0);
    // p still held 8.5 from the query before, so a zero proves that the failed call clears the
    // output.
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_TRUE(log.Has("Could not get light (frame). Light: 3"));
    Z3D_GetCameraMatrix(&scene, &m, 2, 55, 0);
    EXPECT_TRUE(log.Has("Could not get camera (frame). Camera: 2"));
}
