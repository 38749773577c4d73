// z3dcorpus DIR: writes a few small Z3D scenes that together use every chunk of the format (the
// fuzz corpus of the scene loader, and an example of the writer's API).
#include "z3dwriter.h"

#include <cmath>
#include <cstdio>
#include <string>

// Builds three small scenes in memory and saves each as its own file in the directory given on the
// command line. Cube makes the mesh that the objects share: 8 corners, 12 triangles, texture
// coordinates and vertex normals, on top of the static transform from Z3DW_Object. Each block in
// main fills a fresh scene, adds what that file is meant to exercise, and hands it to Z3DW_Save.
// Objects, cameras and lights are copied into the scene, so their fields must be set before that.
// The size passed to Cube must be positive: zero would divide by zero in the normals, and a
// negative one would turn the winding inside out.
static TZ3DWObject Cube(const std::string &name, float size)
{
    TZ3DWObject o = Z3DW_Object(name);
    std::vector<TZ3DWVec> v;
    // Bits 0, 1 and 2 of i pick the sign of x, y and z: corner 5 (binary 101) is (size, -size,
    // size). The quads below rely on this numbering.
    for (int i = 0; i < 8; i++)
        v.push_back({(i & 1) ? size : -size, (i & 2) ? size : -size, (i & 4) ? size : -size});
    o.vertices = v;
    // Two triangles per side, wound counter-clockwise seen from outside.
    const std::uint16_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<TZ3DWFace> faces;
    std::vector<std::array<float, 6>> st;
    std::vector<std::array<TZ3DWVec, 3>> normals;
    for (auto &q : quads) {
        faces.push_back({q[0], q[1], q[2], 0xFFFF});
        faces.push_back({q[0], q[2], q[3], 0xFFFF});
        // Corners q[0] and q[2] lie in both triangles and get (0,0) and (1,1) in each, so the
        // texture runs unbroken across the diagonal.
        st.push_back({0, 0, 1, 0, 1, 1});
        st.push_back({0, 0, 1, 1, 0, 1});
    }
    for (const auto &f : faces) {
        std::array<TZ3DWVec, 3> n;
        const std::uint16_t idx[3] = {f.a, f.b, f.c};
        for (int k = 0; k < 3; k++) {
            // The cube is centred on the origin, so a corner's direction from the centre serves as
            // its smooth normal: about 0.577 in size along each axis.
            TZ3DWVec p = v[idx[k]];
            float l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            n[k] = {p.x / l, p.y / l, p.z / l};
        }
        normals.push_back(n);
    }
    o.faces = faces;
    o.computeFaceNormals = true;
    o.vertexNormals = normals;
    o.texCoords = st;
    o.colour = 0x3080C0;
    return o;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: z3dcorpus DIR\n");
        return 1;
    }
    const std::string dir = std::string(argv[1]) + "/";
    bool ok = true;

    // 1. One static cube with keys, a camera and a light.
    {
        TZ3DWScene s;
        TZ3DWObject cube = Cube("Cube", 10);
        cube.keys = std::vector<std::string>{"mode=gouraud", "cull=1"};
        s.objects.push_back(cube);
        TZ3DWCamera cam;
        cam.name = "Camera01";
        cam.position = TZ3DWVec{0, 20, -60};
        cam.roll = 0;
        cam.target = TZ3DWTarget{"Camera01.Target", TZ3DWVec{0, 0, 0}, std::nullopt};
        s.cameras.push_back(cam);
        TZ3DWLight light;
        light.name = "Omni01";
        light.colour = 0xFFFFFF;
        light.keys = std::vector<std::string>{"ambient=32"};
        light.position = TZ3DWVec{30, 40, -50};
        s.lights.push_back(light);
        // The &= still calls Z3DW_Save when an earlier file failed, so one failure doesn't stop
        // the others but does make the exit code 1.
        ok &= Z3DW_Save(s, dir + "static.z3d");
    }
    // 2. Animation: tracks with shapes, a child, an animated camera with roll and target, a moving light.
    {
        TZ3DWScene s;
        s.timing = TZ3DWTiming{0, 99, 160, 30, 1};
        TZ3DWObject parent = Cube("Spinner", 8);
        TZ3DWVectorKey k0 = Z3DW_VectorKey(0, 0, 0, 0), k1 = Z3DW_VectorKey(50, 20, 5, 0),
                       k2 = Z3DW_VectorKey(99, 0, 0, 0);
        // Must come before the track is built, because the initializer list copies k1.
        k1.shape = {0.2f, 0.1f, -0.3f, 0.5f, 0.5f};
        parent.positionTrack = std::vector<TZ3DWVectorKey>{k0, k1, k2};
        // Each turn adds to the key before it. The 400 degrees go past a full turn and are stored
        // unwrapped, as about 6.98 radians; the axis (0, 0.6, 0.8) has length 1.
        parent.rotationTrack = std::vector<TZ3DWRotationKey>{Z3DW_RotationKey(0, 0, {0, 1, 0}),
                                                             Z3DW_RotationKey(50, 180, {0, 1, 0}),
                                                             Z3DW_RotationKey(99, 400, {0, 0.6f, 0.8f})};
        parent.scaleTrack = std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(0, 1, 1, 1), Z3DW_VectorKey(99, 2, 2, 2)};
        TZ3DWObject child = Cube("Moon", 2);
        child.parent = TZ3DWParent{"Spinner", 1};
        child.position = TZ3DWVec{20, 0, 0};
        s.objects = {parent, child};
        TZ3DWCamera cam;
        cam.name = "Camera01";
        cam.position = TZ3DWVec{0, 0, -80};
        cam.roll = 0.1f;
        cam.positionTrack = std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(0, 0, 0, -80), Z3DW_VectorKey(99, 40, 10, -60)};
        cam.rollTrack = std::vector<TZ3DWRealKey>{{0, {}, 0}, {99, {}, 0.5f}};
        // The keys cover only frames 20 to 80 of 0 to 99, so the track has frames before its first
        // key and after its last.
        cam.target = TZ3DWTarget{"Camera01.Target", TZ3DWVec{0, 0, 0},
                                 std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(20, 0, 0, 0), Z3DW_VectorKey(80, 10, 0, 0)}};
        s.cameras.push_back(cam);
        TZ3DWLight light;
        light.name = "Omni01";
        light.colour = 0xFFC080;
        light.position = TZ3DWVec{0, 50, 0};
        light.positionTrack = std::vector<TZ3DWVectorKey>{Z3DW_VectorKey(0, 0, 50, 0), Z3DW_VectorKey(99, 50, 50, 0)};
        s.lights.push_back(light);
        ok &= Z3DW_Save(s, dir + "animated.z3d");
    }
    // 3. A sampled transform, a texture table and textured faces, an unknown chunk.
    {
        TZ3DWScene s;
        s.timing = TZ3DWTiming{0, 19, 160, 30, 2};
        s.textures = {"floor.gif", "wall.tga"};
        TZ3DWObject o = Cube("Sampled", 4);
        // Faces 0 to 5 get textures 0, 1, none, 1, 0, none, which mixes both table entries with
        // untextured faces.
        for (std::size_t i = 0; i < o.faces->size(); i++)
            (*o.faces)[i].texture = static_cast<std::uint16_t>(i % 3 == 2 ? 0xFFFF : i % 2);
        std::vector<TZ3DWSample> samples;
        // Ten samples at a frame sampling of 2 land on frames 0, 2, ... 18, which covers the 20
        // frames of the timing above.
        for (int i = 0; i < 10; i++) {
            TZ3DWSample smp;
            smp.position = {static_cast<float>(i), 0, 0};
            float a = i * 0.1f;
            // A unit quaternion about the y axis. It turns by 2a, so each sample adds 0.2 radians;
            // x and z keep their default 0.
            smp.rotation[0] = std::cos(a), smp.rotation[2] = std::sin(a);
            samples.push_back(smp);
        }
        o.sampled = samples;
        o.extra.push_back({0x20FF, {1, 2, 3}});
        s.objects.push_back(o);
        s.extra.push_back({0x6000, {9, 9, 9, 9}});
        ok &= Z3DW_Save(s, dir + "sampled.z3d");
    }
    return ok ? 0 : 1;
}
