// The Z3D loader: a full scene written with the writer read back field by field, the block rules of
// the format, the lookups, and damaged files of every kind refused or mended without an overrun.
#include "engine/texture.h"
#include "engine/z3d.h"
#include "engine_test.h"
#include "base/mem.h"

#include <cmath>
#include <cstring>
#include <functional>

// Makes a right triangle in the plane z = 0 without a texture. The corner order 0, 1, 2 makes its
// normal point along +z, which the plane checks rely on.
static TZ3DWObject Triangle(const std::string &name)
{
    TZ3DWObject o = Z3DW_Object(name);
    o.vertices = std::vector<TZ3DWVec>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    o.faces = std::vector<TZ3DWFace>{{0, 1, 2, 0xFFFF}};
    o.computeFaceNormals = true;
    return o;
}

// Loads a scene, expecting success or refusal.
class Z3DScene : public ::testing::Test {
protected:
    // Runs after refused loads and after tests that have already freed the scene, so Z3D_Free has
    // to accept an empty scene.
    void TearDown() override { Z3D_Free(&scene); }
    bool Load(const TZ3DWScene &s) { return Z3D_Load(&scene, WriteScene(s).c_str(), ""); }
    // Writes the bytes as they are, so a test can damage or extend a file before it is loaded.
    bool LoadBytes(const std::vector<std::uint8_t> &bytes)
    {
        std::string path = TestFile("z3d");
        WriteBytes(bytes, path);
        return Z3D_Load(&scene, path.c_str(), "");
    }
    // Zeroed from the start, because TearDown frees it even when no load succeeded.
    TZ3DScene scene{};
};

TEST_F(Z3DScene, ReadsEveryChunkOfAFullScene)
{
    TLogCapture log;
    TZ3DWScene s;
    s.timing = TZ3DWTiming{0, 99, 160, 30, 2};
    TZ3DWObject o = Triangle("Box");
    // The fourth vertex stretches the bounds to 0..1 on z as well. The centre is then (0.5, 0.5,
    // 0.5) and the radius sqrt(3 * 0.25) = sqrt(0.75).
    o.vertices->push_back({0, 0, 1});
    o.faces->push_back({0, 3, 1, 0xFFFF});
    // One normal for each corner of each face. Face 0 says +z and face 1 says +y, so the shared
    // vertices 0 and 1 show which face wrote last, while vertex 2 belongs to face 0 alone.
    o.vertexNormals = std::vector<std::array<TZ3DWVec, 3>>{{{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
                                                           {{{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}}};
    o.texCoords = std::vector<std::array<float, 6>>{{0, 0, 1, 0, 0, 1}, {0.5f, 0.5f, 1, 1, 0, 0}};
    o.colour = 0x123456;
    o.position = TZ3DWVec{1, 2, 3};
    o.rotation = std::array<float, 4>{0, 1, 0, 0};
    o.scale = TZ3DWVec{2, 2, 2};
    o.matrix = TZ3DWMatrix{1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7};
    // One entry has no equals sign and one has a value that is not a number, for the default rules
    // checked further down.
    o.keys = std::vector<std::string>{"mode=gouraud", "Glow=12", "broken", "word=abc"};
    o.positionTrack = std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(0, 0, 0, 0), Z3DW_VectorKey(50, 10, 0, 0)};
    // The writer takes degrees; the loaded track holds radians, so 90 becomes 1.5707963.
    o.rotationTrack = std::vector<TZ3DWRotationKey>{Z3DW_RotationKey(0, 0, {0, 0, 1}),
                                                    Z3DW_RotationKey(50, 90, {0, 0, 1})};
    s.objects.push_back(o);
    TZ3DWObject child = Triangle("Child");
    child.parent = TZ3DWParent{"BOX", 1};
    s.objects.push_back(child);
    TZ3DWCamera cam;
    cam.name = "Cam01";
    cam.position = TZ3DWVec{0, 0, -10};
    cam.roll = 0.5f;
    // Only the camera gets a track, its target none. This separates cameraFlags (1) from
    // targetFlags (0).
    cam.rollTrack = std::vector<TZ3DWRealKey>{{0, {}, 0.0f}, {10, {}, 1.0f}};
    cam.target = TZ3DWTarget{"Cam01.Target", TZ3DWVec{0, 0, 0}, std::nullopt};
    s.cameras.push_back(cam);
    TZ3DWLight light;
    light.name = "Omni";
    light.colour = 0xFFEEDD;
    light.keys = std::vector<std::string>{"spot=1"};
    light.position = TZ3DWVec{4, 5, 6};
    s.lights.push_back(light);
    // An assertion that stops the test, since the lines below index into arrays that a refused
    // load leaves null.
    ASSERT_TRUE(Load(s));

    EXPECT_EQ(scene.frames, 100);
    EXPECT_EQ(scene.frameSampling, 2);
    EXPECT_EQ(Z3D_GetFrameCount(&scene), 100);
    ASSERT_EQ(Z3D_GetObjectCount(&scene), 2);
    const TZ3DObject &box = scene.objects[0];
    EXPECT_STREQ(box.name, "Box");
    EXPECT_EQ(box.vertexCount, 4);
    EXPECT_EQ(box.faceCount, 2u);
    EXPECT_EQ(box.faces[1].b, 3);
    EXPECT_EQ(box.faces[0].texture, nullptr);
    EXPECT_EQ(box.colour, 0x123456u);
    EXPECT_EQ(box.position.y, 2.0f);
    EXPECT_EQ(box.rotation.x, 1.0f);
    EXPECT_EQ(box.scale.z, 2.0f);
    // The last of the twelve matrix entries, the z translation.
    EXPECT_EQ(box.matrix.m11, 7.0f);
    EXPECT_EQ(box.pivot.m0, 1.0f);
    // Face 0 lies in z = 0 facing +z; planes come from the vertices.
    EXPECT_NEAR(box.facePlanes[0].nz, 1.0f, 0.02f);
    EXPECT_NEAR(box.facePlanes[0].d, 0.0f, 1e-6f);
    // Vertex 0 is shared: the normal written last (face 1) wins.
    EXPECT_EQ(box.vertexNormals[0].y, 1.0f);
    EXPECT_EQ(box.vertexNormals[2].z, 1.0f);
    // Untextured faces keep the coordinates as read.
    EXPECT_EQ(box.texCoords[6], 0.5f);
    // Three corners for each of the two faces; corners are not shared, although the faces use only
    // four vertices.
    EXPECT_EQ(box.cornerCount, 6);
    // Compares four flags at once: Animated and HasChildren must be set, Sampled and Textured must
    // be clear.
    EXPECT_EQ(box.flags & (Z3D_Animated | Z3D_Sampled | Z3D_Textured | Z3D_HasChildren),
              Z3D_Animated | Z3D_HasChildren);
    ASSERT_NE(box.positionTrack, nullptr);
    EXPECT_EQ(box.positionTrack->count, 2);
    EXPECT_EQ(box.positionTrack->sceneFrames, 100);
    // The last key is at frame 50, so the loop has 51 frames; the scene's 100 frames are kept
    // beside it.
    EXPECT_EQ(box.positionTrack->loopLength, 51);
    EXPECT_NEAR(box.rotationTrack->tail->angle, 1.5707963f, 1e-6f);
    EXPECT_NEAR(box.sphere.r, std::sqrt(0.75f), 1e-4f);
    // The child names its parent in other letter case; it becomes animated through it.
    const TZ3DObject &c = scene.objects[1];
    EXPECT_EQ(c.parent, 0);
    EXPECT_TRUE(c.flags & Z3D_Animated);
    EXPECT_EQ(box.children.count, 1u);
    // The list holds 16-bit object indices, not pointers; the child is object 1.
    EXPECT_EQ(*static_cast<std::uint16_t *>(LIST_Data(box.children.first)), 1);

    // Keys are matched without regard to letter case. An absent key, or an entry without an equals
    // sign, gives the caller's default.
    EXPECT_STREQ(Z3D_GetObjectIniValue(&scene, 0, "MODE", "flat"), "gouraud");
    EXPECT_STREQ(Z3D_GetObjectIniValue(&scene, 0, "missing", "flat"), "flat");
    EXPECT_STREQ(Z3D_GetObjectIniValue(&scene, 0, "broken", "none"), "none");
    struct Flag {
        const char *key;
        std::uint8_t def;
        // The default counts only when the key is absent, and a default other than 0 means true.
        // glow=12 is true, while word=abc is false although its default is 1.
        bool expected;
    } flags[] = {{"missing", 0, false}, {"missing", 3, true}, {"glow", 0, true}, {"word", 1, false}};
    for (const auto &f : flags)
        EXPECT_EQ(Z3D_GetObjectIniFlag(&scene, 0, f.key, f.def), f.expected) << f.key;
    // An object index out of range gives null and not the default, so a caller must tell the two
    // cases apart.
    EXPECT_EQ(Z3D_GetObjectIniValue(&scene, 9, "mode", "x"), nullptr);
    EXPECT_TRUE(log.Has("Could not get object ini value. Object: 9   String: mode"));
    EXPECT_EQ(Z3D_GetObjectColor(&scene, 1), 0u);

    ASSERT_EQ(Z3D_GetCameraCount(&scene), 1);
    const TZ3DCamera &cm = scene.cameras[0];
    EXPECT_STREQ(cm.targetName, "Cam01.Target");
    EXPECT_EQ(cm.roll, 0.5f);
    EXPECT_EQ(cm.cameraFlags, 1u);
    EXPECT_EQ(cm.targetFlags, 0u);
    EXPECT_EQ(Z3D_FindCamera(&scene, "cam01"), 0);
    EXPECT_EQ(Z3D_FindCamera(&scene, "nope"), -1);
    ASSERT_EQ(Z3D_GetLightCount(&scene), 1);
    EXPECT_EQ(Z3D_GetLightColor(&scene, 0), 0xFFEEDDu);
    EXPECT_TRUE(Z3D_GetLightIniFlag(&scene, 0, "SPOT", 0));
    EXPECT_EQ(Z3D_FindLight(&scene, "OMNI"), 0);
    EXPECT_EQ(scene.lights[0].position.z, 6.0f);

    // The log shows the parent as the child wrote it, in capitals, not by the parent object's own
    // name.
    for (const char *line : {"Frames: 100", "Total time (in seconds): 0", "Object: Box", "Vertices: 4", "Faces: 2",
                             "Parent: BOX", "Animated: yes", "Camera: Cam01", "Target: Cam01.Target",
                             "Light: Omni", "Objects: 2", "Cameras: 1", "Lights: 1", "loaded OK!"})
        EXPECT_TRUE(log.Has(line)) << line;
}

TEST_F(Z3DScene, BlockRulesOfTheFormat)
{
    // An unknown sub-chunk with a low byte of 0 ends the object and is skipped by the top level;
    // a camera's roll track after its target belongs to the target and is lost; the file ends right
    // after the light block.
    TZ3DWScene s;
    TZ3DWObject o = Triangle("A");
    o.extra.push_back({0x2100, {1, 2, 3, 4}});
    o.extra.push_back({0x2006, {0x11, 0x22, 0x33, 0}});  // after 0x2100: skipped with it
    s.objects.push_back(o);
    TZ3DWCamera cam;
    cam.name = "C";
    cam.target = TZ3DWTarget{"T", TZ3DWVec{1, 1, 1}, std::nullopt};
    s.cameras.push_back(cam);
    TZ3DWLight light;
    light.name = "L";
    light.position = TZ3DWVec{1, 2, 3};
    s.lights.push_back(light);
    std::vector<std::uint8_t> bytes = Z3DW_Build(s);
    // Append a roll track chunk inside the camera's target: rebuild with the camera last.
    ASSERT_TRUE(LoadBytes(bytes));
    EXPECT_EQ(scene.objectCount, 1);
    // The 0x2006 chunk carried a colour. It is still 0, so that chunk was not applied to the
    // object.
    EXPECT_EQ(scene.objects[0].colour, 0u);
    EXPECT_EQ(scene.lightCount, 1);
    EXPECT_EQ(scene.lights[0].position.z, 3.0f);
    // The scene is loaded again below, so what it holds has to be released first.
    Z3D_Free(&scene);

    TZ3DWScene late;
    TZ3DWCamera c2;
    c2.name = "C";
    c2.target = TZ3DWTarget{"T", TZ3DWVec{1, 1, 1}, std::nullopt};
    // The camera is the last thing in this file, so bytes appended to it are read straight after
    // the target's chunks.
    late.cameras.push_back(c2);
    std::vector<std::uint8_t> b = Z3DW_Build(late);
    std::vector<std::uint8_t> roll;
    // A track of one key: the key count, the frame, then six floats, 32 bytes in all.
    Z3DW_PutU32(roll, 1);
    Z3DW_PutU32(roll, 0);
    for (int i = 0; i < 6; i++)
        Z3DW_PutFloat(roll, 0.5f);
    // A chunk header is a 16-bit id and a 32-bit length, and the length counts only the data after
    // the header.
    Z3DW_PutU16(b, 0x9030);
    Z3DW_PutU32(b, static_cast<std::uint32_t>(roll.size()));
    b.insert(b.end(), roll.begin(), roll.end());
    ASSERT_TRUE(LoadBytes(b));
    EXPECT_EQ(scene.cameras[0].rollTrack, nullptr);
    EXPECT_EQ(scene.cameras[0].cameraFlags, 0u);
    // The target itself is kept; only the track that came after it is lost.
    EXPECT_EQ(scene.cameras[0].targetPosition.x, 1.0f);
}

TEST_F(Z3DScene, TexturedFacesGetTexelCoordinates)
{
    // This fixture does not set up texture slots, so the test does it before a load that adds a
    // picture.
    TEXTURE_InitSlots(4);
    // A 64 x 32 texture made as a BMP file.
    std::string bmp = TestFile("bmp");
    WriteBytes(BmpBytes(64, 32, 0x80), bmp);
    TZ3DWScene s;
    s.textures = {bmp, "missing.tga"};
    TZ3DWObject o = Triangle("T");
    // One face for each case: a picture that loads, one whose file does not exist, an index past
    // the table of 2, and 0xFFFF for no texture.
    o.faces = std::vector<TZ3DWFace>{{0, 1, 2, 0}, {0, 1, 2, 1}, {0, 1, 2, 7}, {0, 1, 2, 0xFFFF}};
    // The four faces share the same coordinates, so a difference after loading comes from the
    // texture alone.
    o.texCoords = std::vector<std::array<float, 6>>(4, {0.25f, 0.25f, 1, 0, 0, 1});
    s.objects.push_back(o);
    TLogCapture log;
    ASSERT_TRUE(Load(s));
    const TZ3DObject &t = scene.objects[0];
    ASSERT_NE(t.faces[0].texture, nullptr);
    EXPECT_EQ(t.faces[0].texture->width, 64);
    EXPECT_TRUE(t.flags & Z3D_Textured);
    // (row, column) = ((1 - t) height, s width).
    const float expected[6] = {0.75f * 32, 0.25f * 64, 32, 64, 0, 0};
    // For the three corners: (0.25, 0.25) becomes row 24, column 16; (1, 0) becomes row 32, column
    // 64; (0, 1) becomes row 0, column 0.
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(t.texCoords[i], expected[i]) << i;
    // A texture that failed to load, an index beyond the table and 0xFFFF: no texture, as read.
    for (int f = 1; f < 4; f++) {
        EXPECT_EQ(t.faces[f].texture, nullptr) << f;
        EXPECT_EQ(t.texCoords[f * 6], 0.25f) << f;
    }
    EXPECT_TRUE(log.Has("Adding a texture"));
    EXPECT_TRUE(log.Has("texture 7 of 2 does not exist"));
    // The scene holds a single use of the picture, so freeing the scene is enough to release its
    // block.
    EXPECT_EQ(TEXTURE_UseCount(t.faces[0].texture), 1);
    Z3D_Free(&scene);
    EXPECT_EQ(TEXTURE_Slots()[0].block, nullptr);  // the scene's texture was released with it
    // Comes after Z3D_Free, which gives the scene's rectangle back to these slots.
    TEXTURE_FreeSlots();
}

TEST_F(Z3DScene, LongNamesAreCutToTheirFields)
{
    TLogCapture log;
    TZ3DWScene s;
    std::string longName(40, 'n');
    TZ3DWObject o = Triangle(longName);
    o.parent = TZ3DWParent{std::string(50, 'p'), 1};
    s.objects.push_back(o);
    TZ3DWCamera cam;
    cam.name = std::string(33, 'c');
    cam.target = TZ3DWTarget{std::string(100, 't'), TZ3DWVec{}, std::nullopt};
    s.cameras.push_back(cam);
    TZ3DWLight l;
    // 32 is the shortest length that is cut, because a field holds 31 characters and the
    // terminating zero.
    l.name = std::string(32, 'l');
    s.lights.push_back(l);
    // The texture directory has a longer field and its own limit: 200 characters are cut to 127.
    ASSERT_TRUE(Z3D_Load(&scene, WriteScene(s).c_str(), std::string(200, 'd').c_str()));
    EXPECT_EQ(std::strlen(scene.objects[0].name), 31u);
    EXPECT_EQ(std::strlen(scene.objects[0].parentName), 31u);
    EXPECT_EQ(std::strlen(scene.cameras[0].name), 31u);
    EXPECT_EQ(std::strlen(scene.cameras[0].targetName), 31u);
    EXPECT_EQ(std::strlen(scene.lights[0].name), 31u);
    EXPECT_EQ(std::strlen(scene.textureDir), 127u);
    EXPECT_TRUE(log.Has("was longer than 31 characters and was cut to: nnnn"));
    EXPECT_TRUE(log.Has("Texture directory longer than 127 characters"));
}

TEST_F(Z3DScene, CameraAndLightParentsAndCyclesAreNotFollowed)
{
    TLogCapture log;
    TZ3DWScene s;
    TZ3DWObject a = Triangle("A"), b = Triangle("B"), c = Triangle("C");
    a.parent = TZ3DWParent{"B", 1};
    b.parent = TZ3DWParent{"A", 1};
    // Kind 2 names a camera as the parent, kind 1 an object.
    c.parent = TZ3DWParent{"Cam", 2};
    a.positionTrack = std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(0, 1, 0, 0)};
    s.objects = {a, b, c};
    TZ3DWCamera cam;
    cam.name = "Cam";
    s.cameras.push_back(cam);
    ASSERT_TRUE(Load(s));
    // The link is not resolved to an object index, but its kind is still recorded.
    EXPECT_EQ(scene.objects[2].parent, -1);
    EXPECT_EQ(scene.objects[2].parentKind, Z3D_ParentCamera);
    // The loop A -> B -> A is cut at the link that closes it (B's); A keeps B as its parent.
    EXPECT_EQ(scene.objects[0].parent, 1);
    EXPECT_EQ(scene.objects[1].parent, -1);
    EXPECT_TRUE(log.Has("Object B: parent chain loops, parent A ignored"));
    TMatrix m;
    // Returns only because the loop was cut. A's single key gives x = 1 at frame 5, and B above it
    // adds no offset.
    Z3D_GetObjectMatrix(&scene, &m, 0, 5, 0);
    EXPECT_EQ(m.m3, 1.0f);
    Z3D_Free(&scene);

    // A chain of 1100 objects is cut where it gets deeper than 1000 levels.
    TZ3DWScene deep;
    for (int i = 0; i < 1100; i++) {
        TZ3DWObject o;
        o.name = "o" + std::to_string(i);
        // Object 0 has no parent and is the root of the chain; the others hang from the one
        // before.
        if (i)
            o.parent = TZ3DWParent{"o" + std::to_string(i - 1), 1};
        deep.objects.push_back(o);
    }
    ASSERT_TRUE(Load(deep));
    // o1000 has exactly 1000 ancestors and keeps its link. o1001 would have 1001, so it becomes a
    // root, and the depth of the objects after it counts from there: o1099 is 98 levels down.
    EXPECT_EQ(scene.objects[1000].parent, 999);
    EXPECT_EQ(scene.objects[1001].parent, -1);
    EXPECT_EQ(scene.objects[1099].parent, 1098);
    EXPECT_TRUE(log.Has("Object o1001: parent chain deeper than 1000"));
}

// Damaged files: each is refused with an error line and leaves the scene empty, or is mended.
struct TDamage {
    const char *name;
    // Changes a fresh copy of the good file in place; it may also shorten or extend it.
    std::function<void(std::vector<std::uint8_t> &)> damage;
    // Part of the line the loader must log, which shows that the file was refused for the intended
    // reason and not for another.
    const char *logText;
};

static std::vector<std::uint8_t> GoodBytes()
{
    TZ3DWScene s;
    TZ3DWObject o = Triangle("Good");
    // The track is the last chunk data in the file, so cutting five bytes off the end lands inside
    // it.
    o.positionTrack = std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(0, 0, 0, 0), Z3DW_VectorKey(9, 1, 1, 1)};
    s.objects.push_back(o);
    return Z3DW_Build(s);
}

// Offset of the first chunk header with this id after the file header.
static std::size_t Find(const std::vector<std::uint8_t> &b, std::uint16_t id)
{
    // Starts at 43, after the 42 header bytes and the version byte at offset 42. It compares byte
    // pairs and does not step from chunk to chunk, so data that held the same two bytes earlier
    // would be found first.
    for (std::size_t i = 43; i + 1 < b.size(); i++)
        if (b[i] == (id & 0xFF) && b[i + 1] == (id >> 8))
            return i;
    // ADD_FAILURE marks the test as failed but lets it run on, so a value still has to be
    // returned.
    ADD_FAILURE() << "no chunk " << id;
    return 0;
}

static void Put32(std::vector<std::uint8_t> &b, std::size_t at, std::uint32_t v)
{
    // Writes the low byte first, the byte order of the file.
    for (int i = 0; i < 4; i++)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST_F(Z3DScene, DamagedFilesAreRefusedAndLeaveTheSceneEmpty)
{
    // Offsets count from the chunk's id: two bytes of id and four of length put the data at +6.
    // Counts come first there, so the first face starts at +10 and its second vertex index at +12.
    // The matrix case keeps 20 data bytes, five of its twelve floats.
    const TDamage cases[] = {
        {"wrong header", [](auto &b) { b[0] = 'X'; }, "is not an Zelvaron 3D file"},
        {"no header end", [](auto &b) { b.assign(200, 'Z'); }, "is not an Zelvaron 3D file"},
        {"wrong version", [](auto &b) { b[42] = 3; }, "Wrong Zelvaron 3D file version"},
        {"version missing", [](auto &b) { b.resize(42); }, "Wrong Zelvaron 3D file version"},
        {"vertex count beyond the chunk", [](auto &b) { Put32(b, Find(b, 0x2001) + 6, 1000); }, "do not fit"},
        {"vertex count beyond the file", [](auto &b) {
             std::size_t at = Find(b, 0x2001);
             // Both numbers are raised so that the count fits the length the chunk claims:
             // 0x10000000 vertices of three floats take 3221225472 bytes, less than 0xFFFFFFF0.
             // Only a check against the real file size can refuse it.
             Put32(b, at + 2, 0xFFFFFFF0u);
             Put32(b, at + 6, 0x10000000u);
         }, "do not fit"},
        {"face count huge", [](auto &b) { Put32(b, Find(b, 0x2002) + 6, 0xFFFFFFFFu); }, "do not fit"},
        {"vertex index outside", [](auto &b) { b[Find(b, 0x2002) + 10 + 2] = 9; }, "uses vertex 9 of 3"},
        {"track key count", [](auto &b) { Put32(b, Find(b, 0x9001) + 6, 3); }, "do not fit"},
        {"truncated in a track", [](auto &b) { b.resize(b.size() - 5); }, "do not fit"},
        {"truncated in the matrix", [](auto &b) { b.resize(Find(b, 0x2010) + 6 + 20); }, "data ends inside a chunk"},
        {"truncated in a name", [](auto &b) { b.resize(Find(b, 0x2000) + 8); }, "ends inside a object name"},
        {"second texture table", [](auto &b) {
             // The good file has no texture table, so two are appended: the first is accepted and
             // the second refused. The data is a count of 1, then the letter a and its terminating
             // zero.
             for (int i = 0; i < 2; i++) {
                 Z3DW_PutU16(b, 0x5000);
                 Z3DW_PutU32(b, 4);
                 Z3DW_PutU16(b, 1);
                 Z3DW_PutU16(b, 0x0061);  // "a"
             }
         }, "a second texture table"},
        {"unknown chunk past the end", [](auto &b) {
             Z3DW_PutU16(b, 0x7777);
             // Claims 100 bytes of data although the file ends right after this header.
             Z3DW_PutU32(b, 100);
         }, "runs past the end"},
    };
    for (const auto &c : cases) {
        TLogCapture log;
        std::vector<std::uint8_t> bytes = GoodBytes();
        c.damage(bytes);
        // Taken after the bytes are built and just before the load, so the difference in blocks
        // comes from the loader alone.
        TMemCounters before = MEM_Counters();
        EXPECT_FALSE(LoadBytes(bytes)) << c.name;
        EXPECT_TRUE(log.Has(c.logText)) << c.name << "\n" << log.Text();
        EXPECT_TRUE(log.Has("ERROR")) << c.name;
        EXPECT_EQ(scene.objectCount, 0) << c.name;
        // A refused load must leave no pointer behind, because TearDown and the next case use the
        // same scene.
        EXPECT_EQ(scene.objects, nullptr) << c.name;
        EXPECT_EQ(MEM_Counters().currentBlocks, before.currentBlocks) << c.name << ": memory left behind";
    }
}

TEST_F(Z3DScene, DamagedPartsThatAreMended)
{
    TLogCapture log;
    TZ3DWScene s;
    // The end frame of -1 gives -1 + 1 = 0 frames.
    s.timing = TZ3DWTiming{0, -1, 0, 0, 1};  // no frames, zero divisors
    TZ3DWObject one = Triangle("OneSample");
    // A sampled track with a single sample is dropped with a log line, and the object loads
    // without it.
    one.sampled = std::vector<TZ3DWSample>{TZ3DWSample{}};
    TZ3DWObject wrapped = Triangle("Wrapped");
    wrapped.positionTrack = std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(0, 0, 0, 0), Z3DW_VectorKey(10, 10, 0, 0)};
    s.objects = {one, wrapped};
    std::vector<std::uint8_t> bytes = Z3DW_Build(s);
    // Two bytes are too few for a chunk header of six, so they are ignored with a message and the
    // file is not refused.
    bytes.push_back(0x12);  // a few bytes after the last chunk
    bytes.push_back(0x34);
    ASSERT_TRUE(LoadBytes(bytes));
    EXPECT_TRUE(log.Has("Total time (in seconds): 0"));
    EXPECT_TRUE(log.Has("Sampled track ignored: 1 samples"));
    EXPECT_TRUE(log.Has("2 bytes after the last chunk ignored"));
    EXPECT_EQ(scene.objects[0].sampled, nullptr);
    EXPECT_FALSE(scene.objects[0].flags & Z3D_Sampled);
    // The scene has 0 frames: the scene wrap is skipped instead of dividing by 0.
    TMatrix m;
    Z3D_GetObjectMatrix(&scene, &m, 1, 15.5f, SPLINE_WrapScene);
    // Without a wrap, frame 15.5 lies after the last key at 10, so that key's x of 10 is held.
    EXPECT_EQ(m.m3, 10.0f);
}

TEST(Z3DLoad, MissingFileFails)
{
    TLogCapture log;
    TZ3DScene scene{};
    EXPECT_FALSE(Z3D_Load(&scene, "no-such-scene.z3d", ""));
    EXPECT_TRUE(log.Has("Could not load Z3D file: no-such-scene.z3d"));
    // Nothing needs freeing here, since the failed load left the scene empty.
    EXPECT_EQ(scene.objectCount, 0);
}

TEST_F(Z3DScene, BakeMovesVerticesPlanesAndSphere)
{
    TZ3DWScene s;
    TZ3DWObject o = Triangle("Baked");
    o.matrix = TZ3DWMatrix{0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7};  // 90 degrees about z, then (5, 6, 7)
    s.objects.push_back(o);
    ASSERT_TRUE(Load(s));
    // The returned object has the matrix applied to its geometry, so the values below are in the
    // space the matrix leads to.
    TZ3DObject *b = Z3D_BakeObject(&scene, 0);
    ASSERT_NE(b, nullptr);
    // Vertex 1, (1, 0, 0), turns to (0, 1, 0) and moves to (5, 7, 7). Vertex 2, (0, 1, 0), turns
    // to (-1, 0, 0) and moves to (4, 6, 7).
    EXPECT_EQ(b->vertices[1].x, 5.0f);
    EXPECT_EQ(b->vertices[1].y, 7.0f);
    EXPECT_EQ(b->vertices[2].x, 4.0f);
    EXPECT_NEAR(b->facePlanes[0].nz, 1.0f, 0.02f);
    // The plane now lies at z = 7. An error of 0.02 in the normal grows with that distance to
    // 0.14, hence the wider tolerance.
    EXPECT_NEAR(b->facePlanes[0].d, 7.0f, 0.15f);
    // The centre (0.5, 0.5, 0) goes through the same turn and move: x = -0.5 + 5 = 4.5 and z = 0 +
    // 7.
    EXPECT_EQ(b->sphere.cx, 4.5f);
    EXPECT_EQ(b->sphere.cz, 7.0f);
    TLogCapture log;
    // The scene has one object, so index 1 is the first one out of range.
    EXPECT_EQ(Z3D_BakeObject(&scene, 1), nullptr);
    EXPECT_TRUE(log.Has("Could not get object 1"));
}
