// The intro's three scenes, written with the Z3D writer:
//   data/disco3D.z3d  the disco: room, raised dance floor of sound-coloured panels, a video wall of
//                     twelve screens above the DJ booth, light panels, bar, speakers, pillars, truss,
//                     a spinning mirror ball, six swinging spotlight cones with their moving heads,
//                     120 dancer positions (a quarter of them walking), nine cameras
//   data/Water.z3d    the closing scene: a sea at dusk, an island with six dancer positions and surf
//                     round it, a pier with lamps, buoys and boats (one with a sampled transform),
//                     one flying camera
//   data/oxo.z3d      the logo object: the letters O X O, lying flat, seen from above
// Disco tracks count in scene-time units: the show advances 30 per frame at 60 Hz (1800 a second).
// Usage: gen_scenes OUTDIR
#include "gen.h"
#include "scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using gen::TMesh;
using gen::TV;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSecond = 1800;   // disco scene-time units per second

std::string Name(const char* base, int i)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%02d", base, i);
    return buf;
}

TZ3DWLight Light(const std::string& name, std::uint32_t colour, const TV& p, bool real)
{
    TZ3DWLight l;
    l.name = name;
    l.colour = colour;
    l.position = gen::W(p);
    l.keys = real ? std::vector<std::string>{"N=1"} : std::vector<std::string>{};
    return l;
}

// A camera whose position and target loop through the given points over `period` units
// (the last key repeats the first, so the loop closes smoothly).
TZ3DWCamera Camera(const std::string& name, int period, const std::vector<TV>& eye, const std::vector<TV>& target)
{
    auto loop = [period](const std::vector<TV>& pts) {
        std::vector<std::pair<int, TV>> keys;
        for (std::size_t i = 0; i <= pts.size(); i++)
            keys.emplace_back(int(i * std::size_t(period) / pts.size()), pts[i % pts.size()]);
        return gen::VectorTrack(keys);
    };
    TZ3DWCamera c;
    c.name = name;
    c.position = gen::W(eye[0]);
    c.roll = 0.0f;
    c.positionTrack = loop(eye);
    TZ3DWTarget t;
    t.name = name + ".Target";
    t.position = gen::W(target[0]);
    t.track = loop(target);
    c.target = t;
    return c;
}

// ---- The disco ---------------------------------------------------------------------------------

constexpr double kRoomX = 100, kRoomZ = 100, kRoomH = 60;   // half sizes and height
constexpr double kFloorY = 1.0;                            // top of the raised dance floor

void DiscoRoom(TZ3DWScene& s)
{
    // Walls: dark, lit by the coloured lights; "S" so they show from both sides.
    const std::vector<std::string> both{"S=1"};
    TMesh north, south, east, west, ceiling, floor;
    // Relief up to 0.25 units: less than the light panels and the screens stand off the walls (0.4).
    north.Grid(TV(-kRoomX, 0, kRoomZ), TV(2 * kRoomX, 0, 0), TV(0, kRoomH, 0), 20, 6, TV(0, 0, -1), 0.25);
    south.Grid(TV(-kRoomX, 0, -kRoomZ), TV(2 * kRoomX, 0, 0), TV(0, kRoomH, 0), 20, 6, TV(0, 0, 1), 0.25);
    east.Grid(TV(kRoomX, 0, -kRoomZ), TV(0, 0, 2 * kRoomZ), TV(0, kRoomH, 0), 20, 6, TV(-1, 0, 0), 0.25);
    west.Grid(TV(-kRoomX, 0, -kRoomZ), TV(0, 0, 2 * kRoomZ), TV(0, kRoomH, 0), 20, 6, TV(1, 0, 0), 0.25);
    ceiling.Grid(TV(-kRoomX, kRoomH, -kRoomZ), TV(2 * kRoomX, 0, 0), TV(0, 0, 2 * kRoomZ), 20, 20, TV(0, -1, 0), 0.25);
    // The carpet round the dance floor, in four grids with a little relief (see TMesh::Grid).
    floor.Grid(TV(-kRoomX, 0, -kRoomZ), TV(2 * kRoomX, 0, 0), TV(0, 0, 50), 20, 5, TV(0, 1, 0), 0.08);
    floor.Grid(TV(-kRoomX, 0, 50), TV(2 * kRoomX, 0, 0), TV(0, 0, 50), 20, 5, TV(0, 1, 0), 0.08);
    floor.Grid(TV(-kRoomX, 0, -50), TV(50, 0, 0), TV(0, 0, 100), 5, 10, TV(0, 1, 0), 0.08);
    floor.Grid(TV(50, 0, -50), TV(50, 0, 0), TV(0, 0, 100), 5, 10, TV(0, 1, 0), 0.08);
    s.objects.push_back(gen::StaticObject("WallNorth", north, 0x1E1430, both));
    s.objects.push_back(gen::StaticObject("WallSouth", south, 0x1C1230, both));
    s.objects.push_back(gen::StaticObject("WallEast", east, 0x1A1432, both));
    s.objects.push_back(gen::StaticObject("WallWest", west, 0x1A1432, both));
    s.objects.push_back(gen::StaticObject("Ceiling", ceiling, 0x06040E, both));
    s.objects.push_back(gen::StaticObject("Carpet", floor, 0x22162C, {}));

    // The raised dance floor: 10 x 10 panels, each a face pair coloured by the sound ("G").
    TMesh panels, step;
    for (int j = 0; j < 10; j++)
        for (int i = 0; i < 10; i++) {
            double x0 = -50 + i * 10 + 0.25, z0 = -50 + j * 10 + 0.25, x1 = x0 + 9.5, z1 = z0 + 9.5;
            panels.Quad(TV(x0, kFloorY, z0), TV(x1, kFloorY, z0), TV(x1, kFloorY, z1), TV(x0, kFloorY, z1), TV(0, 1, 0));
        }
    step.Box(TV(-50.5, 0, -50.5), TV(50.5, kFloorY - 0.1, 50.5), false);
    s.objects.push_back(gen::StaticObject("DanceFloor", panels, 0x201040, {"G=1"}));
    s.objects.push_back(gen::StaticObject("FloorStep", step, 0x2A2040, {}));
}

void DiscoVideoWall(TZ3DWScene& s)
{
    // Twelve screens (4 x 3) on the north wall above the DJ booth; each shows one of the fifteen
    // pictures, chosen by the show.
    TMesh frame;
    frame.Quad(TV(-40, 13, 99.6), TV(40, 13, 99.6), TV(40, 57, 99.6), TV(-40, 57, 99.6), TV(0, 0, -1));
    // The frame is drawn with the screens' list ("LI"), before them: the screens write no depth, so
    // nothing opaque may lie behind them that is drawn later.
    s.objects.push_back(gen::StaticObject("ScreenFrame", frame, 0x0A0A10, {"LI=1", "KK=1"}));
    int k = 0;
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 4; col++) {
            double cx = -27 + col * 18, cy = 21 + row * 14;
            TMesh m;
            m.TexQuad(TV(cx - 8, cy - 6, 99.3), TV(cx + 8, cy - 6, 99.3), TV(cx + 8, cy + 6, 99.3), TV(cx - 8, cy + 6, 99.3),
                      TV(0, 0, -1), 0, {0, 0, 1, 0, 1, 1, 0, 1});
            s.objects.push_back(gen::StaticObject(Name("Screen", k++), m, 0xFFFFFF, {"LI=1", "L=1"}));
        }
}

void DiscoFurniture(TZ3DWScene& s)
{
    // Light panels in two rows on the east and west walls and one row on the south wall.
    const std::uint32_t panelColour[2] = {0xB0208C, 0x1E8CB4};
    for (int side = 0; side < 2; side++)
        for (int row = 0; row < 2; row++) {
            TMesh m;
            double x = side == 0 ? kRoomX - 0.4 : -kRoomX + 0.4, y = 28 + row * 18;
            for (int i = 0; i < 9; i++) {
                double z = -80 + i * 20;
                if (side == 1 && row == 0 && z > -75 && z < 15) continue;   // the bar's shelves are there
                m.Quad(TV(x, y - 1.5, z - 4), TV(x, y - 1.5, z + 4), TV(x, y + 1.5, z + 4), TV(x, y + 1.5, z - 4),
                       TV(side == 0 ? -1 : 1, 0, 0));
            }
            s.objects.push_back(gen::StaticObject(Name("Panels", side * 2 + row), m, panelColour[(side + row) & 1], {"LI=1"}));
        }
    {
        TMesh m;
        for (int i = 0; i < 8; i++) {
            double x = -70 + i * 20;
            m.Quad(TV(x - 5, 40, -kRoomZ + 0.4), TV(x + 5, 40, -kRoomZ + 0.4), TV(x + 5, 43, -kRoomZ + 0.4),
                   TV(x - 5, 43, -kRoomZ + 0.4), TV(0, 0, 1));
        }
        s.objects.push_back(gen::StaticObject("Panels04", m, 0x6020B0, {"LI=1"}));
    }

    // DJ booth with its decks and a glass front; speaker stacks either side.
    TMesh booth, decks, glass, speakers, cones;
    booth.Box(TV(-22, 0, 80), TV(22, 11, 92), false);
    decks.Cylinder(TV(-9, 11, 86), 3.5, 0.8, 16, true);
    decks.Cylinder(TV(9, 11, 86), 3.5, 0.8, 16, true);
    decks.Box(TV(-3, 11, 84), TV(3, 12.5, 88), false);
    glass.Quad(TV(-23, 0, 79.2), TV(23, 0, 79.2), TV(23, 14, 79.2), TV(-23, 14, 79.2), TV(0, 0, -1));
    for (int side = -1; side <= 1; side += 2) {
        double x = side * 38;
        speakers.Box(TV(x - 6, 0, 84), TV(x + 6, 28, 96), false);
        for (int c = 0; c < 3; c++) {
            double cy = 5 + c * 9, r = c == 2 ? 2.5 : 4;
            for (int i = 0; i < 12; i++) {
                double a0 = 2 * kPi * i / 12, a1 = 2 * kPi * (i + 1) / 12;
                cones.Tri(TV(x, cy, 83.8), TV(x + std::cos(a0) * r, cy + std::sin(a0) * r, 83.8),
                          TV(x + std::cos(a1) * r, cy + std::sin(a1) * r, 83.8), TV(0, 0, -1));
            }
        }
    }
    s.objects.push_back(gen::StaticObject("Booth", booth, 0x281E3C, {}));
    s.objects.push_back(gen::StaticObject("Decks", decks, 0x18181C, {"KK=1"}));
    s.objects.push_back(gen::StaticObject("BoothGlass", glass, 0x3CB4DC, {"T=1"}));
    s.objects.push_back(gen::StaticObject("Speakers", speakers, 0x141218, {}));
    s.objects.push_back(gen::StaticObject("SpeakerCones", cones, 0x40404C, {"KK=1"}));

    // The bar along the west wall, stools, and bottles of coloured glass on a shelf.
    TMesh bar, top, stools, shelf, bottles;
    bar.Box(TV(-95, 0, -70), TV(-85, 11, 10), false);
    top.Box(TV(-96, 11, -71), TV(-83.5, 12, 11), false);
    for (int i = 0; i < 6; i++) stools.Cylinder(TV(-79, 0, -62 + i * 13), 1.6, 7, 10, true);
    shelf.Box(TV(-99.5, 19, -68), TV(-96, 20, 8), false);
    for (int i = 0; i < 18; i++) bottles.Cylinder(TV(-98, 20, -64 + i * 4.2), 0.9, 3 + (i % 3), 8, true);
    s.objects.push_back(gen::StaticObject("Bar", bar, 0x46231A, {}));
    s.objects.push_back(gen::StaticObject("BarTop", top, 0x966E3C, {}));
    s.objects.push_back(gen::StaticObject("Stools", stools, 0x5A5A64, {}));
    s.objects.push_back(gen::StaticObject("Shelf", shelf, 0x3C2814, {}));
    s.objects.push_back(gen::StaticObject("Bottles", bottles, 0x28A050, {"T=1"}));

    // Pillars with a light strip each, and the truss over the dance floor.
    TMesh pillars, strips, truss;
    const TV pillarAt[4] = {TV(72, 0, -20), TV(-72, 0, -20), TV(72, 0, 40), TV(-72, 0, 40)};
    for (const TV& p : pillarAt) {
        pillars.Box(p + TV(-3, 0, -3), p + TV(3, kRoomH, 3), false);
        double sx = p.x > 0 ? -3.2 : 3.2;
        strips.Quad(p + TV(sx, 6, -0.6), p + TV(sx, 6, 0.6), p + TV(sx, 54, 0.6), p + TV(sx, 54, -0.6), TV(p.x > 0 ? -1 : 1, 0, 0));
    }
    for (double c : {-45.0, 45.0}) {
        truss.Box(TV(-46, 49.5, c - 0.8), TV(46, 51, c + 0.8));
        truss.Box(TV(c - 0.8, 49.5, -46), TV(c + 0.8, 51, 46));
    }
    for (double c : {-45.0, 45.0})
        for (double d : {-45.0, 45.0}) truss.Box(TV(c - 0.4, 51, d - 0.4), TV(c + 0.4, kRoomH, d + 0.4), false);
    s.objects.push_back(gen::StaticObject("Pillars", pillars, 0x281C3C, {}));
    s.objects.push_back(gen::StaticObject("PillarLights", strips, 0xC03CA0, {"LI=1"}));
    s.objects.push_back(gen::StaticObject("Truss", truss, 0x6E6E7A, {"S=1"}));
}

void DiscoMotion(TZ3DWScene& s)
{
    // Mirror ball: one turn every 20 seconds; its rod stays.
    TMesh ball, rod;
    ball.Sphere(TV(0, 0, 0), 5, 16, 10);
    rod.Cylinder(TV(0, 49, 0), 0.25, kRoomH - 49, 6, false);
    s.objects.push_back(gen::StaticObject("BallRod", rod, 0x505058, {"KK=1"}));
    TZ3DWObject mb = gen::AnimatedObject("MirrorBall", ball, 0x50505E, {"A=1"}, TV(0, 44, 0));
    {
        std::vector<std::pair<int, std::array<double, 4>>> keys;
        for (int i = 0; i <= 8; i++) keys.emplace_back(i * 20 * kSecond / 8, gen::Quat(i * 45.0, TV(0, 1, 0)));
        mb.rotationTrack = gen::RotationTrack(keys);
        mb.positionTrack = gen::VectorTrack({{0, TV(0, 44, 0)}, {20 * kSecond, TV(0, 44, 0)}});
    }
    s.objects.push_back(mb);

    // Six spotlights on the truss, each a moving head and its translucent light cone, swinging in
    // loops of 24 seconds; the cones pulse in colour with the show ("G").
    const TV at[6] = {TV(-45, 50, -45), TV(45, 50, -45), TV(-45, 50, 45), TV(45, 50, 45), TV(0, 50, -45), TV(0, 50, 45)};
    const int period = 24 * kSecond;
    for (int k = 0; k < 6; k++) {
        std::vector<std::pair<int, std::array<double, 4>>> keys;
        for (int i = 0; i <= 8; i++) {
            double a = 2 * kPi * i / 8 + k * 1.1;
            // Lean toward the middle of the floor and sweep round it.
            double ax = 18 * std::sin(a) - (at[k].z > 0 ? 14 : -14);
            double az = 18 * std::cos(a * (k % 2 ? 1 : -1)) + (at[k].x > 0 ? 14 : at[k].x < 0 ? -14 : 0);
            keys.emplace_back(i * period / 8, gen::QuatMul(gen::Quat(az, TV(0, 0, 1)), gen::Quat(ax, TV(1, 0, 0))));
        }
        keys.back().second = keys.front().second;
        auto rotation = gen::RotationTrack(keys);
        auto position = gen::VectorTrack({{0, at[k]}, {period, at[k]}});
        TMesh cone, head;
        cone.Cone(46, 9, 12);
        head.Box(TV(-1.5, -2.5, -1.5), TV(1.5, 0.5, 1.5));
        TZ3DWObject c = gen::AnimatedObject(Name("Spot", k), cone, 0xC0C0C0, {"T=1", "A=1", "G=1"}, at[k]);
        c.rotationTrack = rotation;
        c.positionTrack = position;
        TZ3DWObject h = gen::AnimatedObject(Name("SpotHead", k), head, k % 2 ? 0xE040C0 : 0x40D0F0, {"A=1", "KK=1"}, at[k]);
        h.rotationTrack = rotation;
        h.positionTrack = position;
        s.objects.push_back(h);
        s.objects.push_back(c);
    }
}

void DiscoLights(TZ3DWScene& s)
{
    struct TL { TV p; std::uint32_t c; };
    const TL lights[] = {
        // close to the walls, so each makes a pool of colour on them
        {TV(94, 22, -50), 0xC02090}, {TV(94, 40, 10), 0x2090C0}, {TV(94, 22, 65), 0x4040C0},
        {TV(-94, 40, 40), 0xC02090}, {TV(-94, 42, -25), 0x4040C0}, {TV(-84, 20, -35), 0xC08030},
        {TV(-40, 32, -94), 0x7030C0}, {TV(40, 32, -94), 0x2090C0},
        {TV(-30, 10, 76), 0xC08040}, {TV(30, 10, 76), 0xC08040},
        // the carpet round the dance floor, the ceiling
        {TV(0, 5, -66), 0x3030B0}, {TV(0, 5, 66), 0x3030B0}, {TV(66, 5, 0), 0x7020A0}, {TV(-66, 5, 0), 0x7020A0},
        {TV(0, 56, 0), 0x404060},
        // close to the origin: these colour the mirror ball's facets (its mesh is lit in its own space)
        {TV(7, 4, 2), 0x802068}, {TV(-6, -5, 3), 0x186080},
    };
    // Every face takes a share of every light (15 / distance, at most 1), so the many lights are
    // dim: together they colour a wall without washing it out, and a light close by makes a pool.
    auto dim = [](std::uint32_t c, double k) {
        auto ch = [&](int shift) { return std::uint32_t(std::lround(((c >> shift) & 255) * k)) << shift; };
        return ch(16) | ch(8) | ch(0);
    };
    int n = 0;
    for (const TL& l : lights) s.lights.push_back(Light(Name("Lamp", n++), dim(l.c, 0.34), l.p, true));
}

void DiscoDancers(TZ3DWScene& s)
{
    gen::TRandom rnd(0xDA9CE55ull);
    std::vector<TV> placed;
    auto freeSpot = [&](const TV& p, double gap) {
        for (const TV& q : placed)
            if ((TV(p.x, 0, p.z) - TV(q.x, 0, q.z)).Length() < gap) return false;
        return true;
    };
    int n = 0;
    // Groups on the dance floor.
    const TV groups[8] = {TV(-25, 0, -20), TV(20, 0, -25), TV(-5, 0, 5), TV(28, 0, 15),
                          TV(-30, 0, 22), TV(5, 0, 32), TV(-12, 0, -38), TV(36, 0, -5)};
    for (int g = 0; g < 8; g++) {
        int want = 9 + g % 3, got = 0;
        for (int tries = 0; got < want && tries < 2000; tries++) {
            double a = rnd.Range(0, 2 * kPi), r = std::sqrt(rnd.Unit()) * 14;
            TV p = groups[g] + TV(std::cos(a) * r, kFloorY, std::sin(a) * r);
            if (std::fabs(p.x) > 47 || std::fabs(p.z) > 47 || !freeSpot(p, 6.5)) continue;
            placed.push_back(p);
            s.lights.push_back(Light(Name("Dancer", n++), 0xFFFFFF, p, false));
            got++;
        }
    }
    // At the bar and behind the decks.
    for (int i = 0; i < 6; i++) {
        TV p(-77 + (i % 2) * 3, 0, -58 + i * 12);
        s.lights.push_back(Light(Name("Dancer", n++), 0xFFFFFF, p, false));
    }
    s.lights.push_back(Light(Name("Dancer", n++), 0xFFFFFF, TV(0, 0, 95), false));
    // Walkers: slow loops round the floor and the room, 40 to 60 seconds each.
    while (n < 120) {
        double cx = rnd.Range(-10, 10), cz = rnd.Range(-10, 10);
        double rx = rnd.Range(18, 42), rz = rnd.Range(18, 42), phase = rnd.Range(0, 2 * kPi);
        int period = (40 + rnd.Int(21)) * kSecond;
        int dir = rnd.Int(2) ? 1 : -1;
        std::vector<std::pair<int, TV>> keys;
        for (int i = 0; i <= 12; i++) {
            double a = phase + dir * 2 * kPi * i / 12;
            double wobble = 1 + 0.12 * std::sin(a * 3 + phase);
            TV p(cx + std::cos(a) * rx * wobble, kFloorY, cz + std::sin(a) * rz * wobble);
            p.x = std::clamp(p.x, -47.0, 47.0);
            p.z = std::clamp(p.z, -47.0, 47.0);
            keys.emplace_back(i * period / 12, p);
        }
        keys.back().second = keys.front().second;
        TZ3DWLight l = Light(Name("Walker", n++), 0xFFFFFF, keys.front().second, false);
        l.positionTrack = gen::VectorTrack(keys);
        s.lights.push_back(l);
    }
}

void DiscoCameras(TZ3DWScene& s)
{
    s.cameras.push_back(Camera("Dolly", 40 * kSecond,
        {TV(-60, 9, -64), TV(0, 7, -62), TV(60, 9, -64), TV(0, 12, -66)},
        {TV(-28, 8, -5), TV(0, 9, 0), TV(28, 8, -5), TV(0, 6, 10)}));
    s.cameras.push_back(Camera("Crane", 30 * kSecond,
        {TV(-42, 15, -44), TV(0, 44, -14), TV(40, 26, 30), TV(-10, 45, 22)},
        {TV(0, 4, 0), TV(5, 2, 8), TV(-5, 5, -5), TV(0, 3, -10)}));
    s.cameras.push_back(Camera("DeeJay", 24 * kSecond,
        {TV(-6, 17, 86), TV(0, 18, 88), TV(6, 17, 86), TV(0, 16, 85)},
        {TV(-40, 8, 0), TV(0, 6, -20), TV(40, 8, 0), TV(0, 9, -10)}));
    s.cameras.push_back(Camera("Group", 36 * kSecond,
        {TV(46, 9, 15), TV(28, 10, 33), TV(10, 8, 15), TV(28, 11, -3)},
        {TV(28, 7, 15), TV(28, 7, 15), TV(28, 7, 15), TV(28, 7, 15)}));
    {
        std::vector<TV> eye, target;
        for (int i = 0; i < 8; i++) {
            double a = 2 * kPi * i / 8;
            eye.push_back(TV(std::cos(a) * 22, 36 + 3 * std::sin(2 * a), std::sin(a) * 22));
            target.push_back(TV(0, 43, 0));
        }
        s.cameras.push_back(Camera("BallOrbit", 30 * kSecond, eye, target));
    }
    s.cameras.push_back(Camera("LongLens", 40 * kSecond,
        {TV(-85, 30, -88), TV(-80, 34, -90), TV(-86, 28, -86)},
        {TV(-15, 22, 60), TV(15, 26, 70), TV(0, 18, 40)}));
    s.cameras.push_back(Camera("VideoWall", 20 * kSecond,
        {TV(-20, 26, 30), TV(0, 24, 36), TV(20, 26, 30), TV(0, 30, 24)},
        {TV(-6, 36, 100), TV(0, 35, 100), TV(6, 36, 100), TV(0, 37, 100)}));
    s.cameras.push_back(Camera("Bar", 32 * kSecond,
        {TV(-80, 16, -66), TV(-79, 15, -30), TV(-80, 16, 4), TV(-78, 18, -30)},
        {TV(-10, 8, -20), TV(0, 8, 0), TV(-10, 8, 20), TV(-90, 14, -30)}));
    s.cameras.push_back(Camera("Overview", 60 * kSecond,
        {TV(80, 55, -85), TV(0, 54, -88), TV(-80, 55, -85), TV(0, 56, -88)},
        {TV(0, 0, 20), TV(0, 5, 30), TV(0, 0, 20), TV(0, 5, 10)}));
}

TZ3DWScene Disco()
{
    TZ3DWScene s;
    s.timing = TZ3DWTiming{0, 60 * kSecond, 30, 60, 30};
    s.textures = {"txt0.jpg"};
    DiscoRoom(s);
    DiscoVideoWall(s);
    DiscoFurniture(s);
    DiscoMotion(s);
    DiscoLights(s);
    DiscoDancers(s);
    DiscoCameras(s);
    return s;
}

// ---- The water scene ---------------------------------------------------------------------------

constexpr int kWaterFrames = 900;   // 15 seconds at 60 frames a second

double Swell(double x, double z) { return 1.5 * std::sin(x * 0.013 + z * 0.004) * std::cos(z * 0.011 - x * 0.002); }

TMesh Boat(double length, double width)
{
    TMesh m;
    double l = length / 2, w = width / 2;
    // Hull: a tapered box; deck; cabin; mast.
    TV a(-l, 0, -w), b(l * 0.7, 0, -w), c(l, 0, 0), d(l * 0.7, 0, w), e(-l, 0, w);
    double h = width * 0.45;
    TV up(0, h, 0);
    m.Quad(a, b, b + up, a + up, TV(0, 0, -1));
    m.Quad(b, c, c + up, b + up, TV(1, 0, -1));
    m.Quad(c, d, d + up, c + up, TV(1, 0, 1));
    m.Quad(d, e, e + up, d + up, TV(0, 0, 1));
    m.Quad(e, a, a + up, e + up, TV(-1, 0, 0));
    m.Quad(a + up, b + up, d + up, e + up, TV(0, 1, 0));
    m.Tri(b + up, c + up, d + up, TV(0, 1, 0));
    m.Box(TV(-l * 0.5, h, -w * 0.6), TV(0, h * 2.2, w * 0.6), false);
    m.Box(TV(l * 0.2, h, -0.5), TV(l * 0.2 + 1, h + length * 1.1, 0.5), false);
    return m;
}

TZ3DWScene Water()
{
    TZ3DWScene s;
    s.timing = TZ3DWTiming{0, kWaterFrames - 1, 1, 60, 10};

    // Sky: a cylinder of coloured bands round everything, a cap, the moon and its glow. Drawn first
    // ("LI"), each keeping its colour ("KK"); in this order so the moon lands on the bands.
    const std::uint32_t bands[6] = {0xF08C46, 0xE0647A, 0x9A4684, 0x56307A, 0x221C58, 0x0C0A2C};
    const double radius = 2600;
    for (int b = 0; b < 6; b++) {
        TMesh m;
        double y0 = b == 0 ? -400 : b * 450.0 - 150, y1 = (b + 1) * 450.0 - 150;
        for (int i = 0; i < 32; i++) {
            double a0 = 2 * kPi * i / 32, a1 = 2 * kPi * (i + 1) / 32;
            TV p0(std::sin(a0) * radius, y0, std::cos(a0) * radius), p1(std::sin(a1) * radius, y0, std::cos(a1) * radius);
            m.Quad(p0, p1, p1 + TV(0, y1 - y0, 0), p0 + TV(0, y1 - y0, 0), TV(-p0.x - p1.x, 0, -p0.z - p1.z));
        }
        s.objects.push_back(gen::StaticObject(Name("Sky", b), m, bands[b], {"LI=1", "KK=1"}));
    }
    {
        TMesh cap, glow, moon;
        for (int i = 0; i < 32; i++) {
            double a0 = 2 * kPi * i / 32, a1 = 2 * kPi * (i + 1) / 32;
            cap.Tri(TV(0, 2550, 0), TV(std::sin(a0) * radius, 2550, std::cos(a0) * radius),
                    TV(std::sin(a1) * radius, 2550, std::cos(a1) * radius), TV(0, -1, 0));
        }
        const TV moonAt(420, 760, 2450);
        for (int i = 0; i < 24; i++) {
            double a0 = 2 * kPi * i / 24, a1 = 2 * kPi * (i + 1) / 24;
            glow.Tri(moonAt + TV(0, 0, 20), moonAt + TV(std::cos(a0) * 260, std::sin(a0) * 260, 20),
                     moonAt + TV(std::cos(a1) * 260, std::sin(a1) * 260, 20), TV(0, 0, -1));
            moon.Tri(moonAt, moonAt + TV(std::cos(a0) * 110, std::sin(a0) * 110, 0),
                     moonAt + TV(std::cos(a1) * 110, std::sin(a1) * 110, 0), TV(0, 0, -1));
        }
        s.objects.push_back(gen::StaticObject("SkyCap", cap, 0x0C0A2C, {"LI=1", "KK=1"}));
        s.objects.push_back(gen::StaticObject("MoonGlow", glow, 0x7A5A96, {"LI=1", "KK=1"}));
        s.objects.push_back(gen::StaticObject("Moon", moon, 0xFFF0D2, {"LI=1", "KK=1"}));
    }

    // The sea: a polar grid round the island, finer near it, in strips by distance along the
    // flight so each strip takes its own colour (dark under the camera, sky-tinted toward the horizon).
    {
        const int segments = 48, rings = 34;
        std::vector<double> r{150};
        while (int(r.size()) <= rings) r.push_back(r.back() * 1.086 + 8);
        TMesh strip[6];
        for (int j = 0; j < rings; j++)
            for (int i = 0; i < segments; i++) {
                double a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
                auto p = [&](double a, double rr) {
                    double x = std::sin(a) * rr, z = std::cos(a) * rr;
                    return TV(x, Swell(x, z), z);
                };
                TV q0 = p(a0, r[std::size_t(j)]), q1 = p(a1, r[std::size_t(j)]);
                TV q2 = p(a1, r[std::size_t(j + 1)]), q3 = p(a0, r[std::size_t(j + 1)]);
                double cz = (q0.z + q2.z) / 2;
                int k = std::clamp(int((cz + 1200) / 650), 0, 5);
                strip[k].Quad(q0, q1, q2, q3, TV(0, 1, 0));
            }
        const std::uint32_t colours[6] = {0x0E1230, 0x141838, 0x1C1C44, 0x2A2050, 0x3E285A, 0x5A3464};
        for (int k = 0; k < 6; k++) s.objects.push_back(gen::StaticObject(Name("Sea", k), strip[k], colours[k], {}));
    }

    // The island: a low mound with a flat top where the dancers stand, and a pier toward the camera.
    {
        TMesh island;
        const double ringR[5] = {160, 130, 95, 70, 0};
        const double ringY[5] = {-3, 6, 14, 18, 18};
        const int segs = 24;
        gen::TRandom rnd(0x151A4Dull);
        std::vector<std::vector<TV>> ring(5);
        for (int j = 0; j < 5; j++)
            for (int i = 0; i < segs; i++) {
                double a = 2 * kPi * i / segs, jitter = j < 3 ? rnd.Range(-8, 8) : 0;
                ring[std::size_t(j)].push_back(TV(std::sin(a) * (ringR[j] + jitter), ringY[j], std::cos(a) * (ringR[j] + jitter)));
            }
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < segs; i++) {
                int n = (i + 1) % segs;
                const TV& a = ring[std::size_t(j)][std::size_t(i)];
                const TV& b = ring[std::size_t(j)][std::size_t(n)];
                const TV& c = ring[std::size_t(j + 1)][std::size_t(n)];
                const TV& d = ring[std::size_t(j + 1)][std::size_t(i)];
                TV up = (b - a).Cross(d - a);
                if (up.y < 0) up = up * -1;
                if (j == 3) island.Tri(a, b, c, TV(0, 1, 0));
                else island.Quad(a, b, c, d, up);
            }
        s.objects.push_back(gen::StaticObject("Island", island, 0x6E5034, {}));
        TMesh pier, posts;
        pier.Box(TV(-12, 7, -290), TV(12, 9, -120), false);
        for (int i = 0; i < 6; i++) {
            double z = -280 + i * 30;
            posts.Cylinder(TV(-11, -4, z), 1.5, 12, 8, true);
            posts.Cylinder(TV(11, -4, z), 1.5, 12, 8, true);
        }
        TMesh lamps;
        for (double z : {-150.0, -230.0})
            for (double x : {-11.0, 11.0}) {
                lamps.Cylinder(TV(x, 9, z), 0.6, 16, 6, false);
                lamps.Box(TV(x - 1.5, 25, z - 1.5), TV(x + 1.5, 28, z + 1.5));
            }
        s.objects.push_back(gen::StaticObject("Pier", pier, 0x5A3A22, {}));
        s.objects.push_back(gen::StaticObject("Posts", posts, 0x3A281A, {}));
        s.objects.push_back(gen::StaticObject("Lamps", lamps, 0xFFC870, {"KK=1"}));
    }

    // Surf round the island: a pale ring on the water that swells outward and back every two
    // seconds, and rises and falls with it.
    {
        TMesh m;
        const int segs = 32;
        for (int i = 0; i < segs; i++) {
            double a0 = 2 * kPi * i / segs, a1 = 2 * kPi * (i + 1) / segs;
            TV i0(std::sin(a0) * 158, 0, std::cos(a0) * 158), i1(std::sin(a1) * 158, 0, std::cos(a1) * 158);
            TV o0(std::sin(a0) * 172, 0, std::cos(a0) * 172), o1(std::sin(a1) * 172, 0, std::cos(a1) * 172);
            m.Quad(i0, i1, o1, o0, TV(0, 1, 0));
        }
        TZ3DWObject o = gen::AnimatedObject("Surf", m, 0x8A7CA8, {"A=1", "KK=1"}, TV(0, 1.2, 0));
        std::vector<std::pair<int, TV>> scale, pos;
        for (int f = 0, i = 0; f <= kWaterFrames; f += 60, i++) {
            double k = i % 2 ? 1.08 : 1.0;
            scale.emplace_back(f, TV(k, 1, k));
            pos.emplace_back(f, TV(0, i % 2 ? 0.4 : 1.6, 0));
        }
        o.scaleTrack = gen::VectorTrack(scale);
        o.positionTrack = gen::VectorTrack(pos);
        s.objects.push_back(o);
    }

    // Buoys bobbing on tracks, two boats: one on tracks, one with a sampled transform.
    const int bob = 150;   // frames per bob (2.5 seconds)
    const TV buoyAt[4] = {TV(-120, 0, -520), TV(140, 0, -400), TV(-200, 0, -180), TV(230, 0, -60)};
    for (int k = 0; k < 4; k++) {
        TMesh m;
        m.Cylinder(TV(0, -3, 0), 4, 8, 10, true);
        m.Cylinder(TV(0, 5, 0), 1.2, 7, 8, true);
        TZ3DWObject o = gen::AnimatedObject(Name("Buoy", k), m, k % 2 ? 0xE03020 : 0xE0E0D0, {"A=1"}, buoyAt[k]);
        std::vector<std::pair<int, TV>> pos;
        std::vector<std::pair<int, std::array<double, 4>>> rot;
        for (int f = 0, i = 0; f <= kWaterFrames; f += bob / 2, i++) {
            double up = (i % 2 ? -1.8 : 1.8) * (k % 2 ? -1 : 1);
            pos.emplace_back(f, buoyAt[k] + TV(0, up, 0));
            rot.emplace_back(f, gen::Quat((i % 2 ? 7.0 : -7.0), TV(1, 0, 0.4 * k)));
        }
        o.positionTrack = gen::VectorTrack(pos);
        o.rotationTrack = gen::RotationTrack(rot);
        s.objects.push_back(o);
    }
    {
        TZ3DWObject o = gen::AnimatedObject("Sailboat", Boat(40, 14), 0xD8D0C0, {"A=1"}, TV(-260, 0, -300));
        std::vector<std::pair<int, TV>> pos;
        std::vector<std::pair<int, std::array<double, 4>>> rot;
        for (int f = 0, i = 0; f <= kWaterFrames; f += 90, i++) {
            pos.emplace_back(f, TV(-260 + f * 0.05, (i % 2 ? -1.2 : 1.2), -300 + f * 0.02));
            rot.emplace_back(f, gen::QuatMul(gen::Quat(25, TV(0, 1, 0)), gen::Quat(i % 2 ? 5.0 : -5.0, TV(1, 0, 0))));
        }
        o.positionTrack = gen::VectorTrack(pos);
        o.rotationTrack = gen::RotationTrack(rot);
        s.objects.push_back(o);
    }
    {
        // The fishing boat drifts and rolls along a sampled transform, one sample every 10 frames.
        TZ3DWObject o = gen::AnimatedObject("FishingBoat", Boat(30, 11), 0x3C6496, {"A=1"}, TV(190, 0, -250));
        std::vector<TZ3DWSample> samples;
        for (int f = 0; f <= kWaterFrames; f += 10) {
            double t = f / 60.0;
            TZ3DWSample smp;
            smp.position = gen::W(TV(190 - t * 2.5, 1.3 * std::sin(t * 2.3), -250 + t * 1.5));
            auto q = gen::QuatMul(gen::Quat(-40 + t * 1.5, TV(0, 1, 0)),
                                  gen::Quat(6 * std::sin(t * 1.7), TV(1, 0, 0)));
            for (int c = 0; c < 4; c++) smp.rotation[c] = float(q[std::size_t(c)]);
            samples.push_back(smp);
        }
        o.sampled = samples;
        s.objects.push_back(o);
    }

    // Lights: warm lamps on the pier and the island, a cool path of moonlight on the water.
    int n = 0;
    for (double z : {-150.0, -230.0})
        for (double x : {-11.0, 11.0}) s.lights.push_back(Light(Name("Lamp", n++), 0x603818, TV(x, 22, z), true));
    s.lights.push_back(Light(Name("Lamp", n++), 0x582C14, TV(0, 40, 0), true));
    s.lights.push_back(Light(Name("Lamp", n++), 0x904040, TV(-60, 26, -40), true));
    s.lights.push_back(Light(Name("Lamp", n++), 0x904040, TV(60, 26, -40), true));
    for (int i = 0; i < 40; i++) {
        double k = i / 39.0;
        TV p(40 + 360 * k, 6, 180 + 2100 * k);
        s.lights.push_back(Light(Name("Moonlight", i), 0xB0B8E8, p, true));
    }
    // The six dancers on the island top.
    const TV dancers[6] = {TV(-40, 18, 2), TV(-16, 18, -22), TV(14, 18, -26), TV(40, 18, -6), TV(-26, 18, 26), TV(24, 18, 22)};
    for (int i = 0; i < 6; i++) s.lights.push_back(Light(Name("Dancer", i), 0xFFFFFF, dancers[i], false));

    // Camera 0: low over the sea toward the island, rising at the end to frame the dancers.
    TZ3DWCamera c;
    c.name = "Flight";
    c.position = gen::W(TV(70, 34, -1050));
    c.roll = 0.0f;
    c.positionTrack = gen::VectorTrack({{0, TV(70, 34, -1050)}, {300, TV(40, 26, -760)}, {600, TV(14, 30, -480)},
                                        {kWaterFrames - 1, TV(0, 66, -340)}});
    TZ3DWTarget t;
    t.name = "Flight.Target";
    t.position = gen::W(TV(120, 160, 1400));
    t.track = gen::VectorTrack({{0, TV(120, 160, 1400)}, {450, TV(30, 60, 300)}, {kWaterFrames - 1, TV(0, 46, 0)}});
    c.target = t;
    s.cameras.push_back(c);
    return s;
}

// ---- The logo object ---------------------------------------------------------------------------

TZ3DWScene Oxo()
{
    TZ3DWScene s;
    s.timing = TZ3DWTiming{0, 0, 1, 30, 1};
    TMesh m;
    // Letters lie in the x-z plane (read along +x, their tops toward +z), extruded upward by 6.
    const double h = 12;
    auto ring = [&](double cx) {
        const int segs = 24;
        for (int i = 0; i < segs; i++) {
            double a0 = 2 * kPi * i / segs, a1 = 2 * kPi * (i + 1) / segs;
            TV o0(cx + std::cos(a0) * 26, 0, std::sin(a0) * 26), o1(cx + std::cos(a1) * 26, 0, std::sin(a1) * 26);
            TV i0(cx + std::cos(a0) * 15, 0, std::sin(a0) * 15), i1(cx + std::cos(a1) * 15, 0, std::sin(a1) * 15);
            TV up(0, h, 0);
            m.Quad(o0 + up, o1 + up, i1 + up, i0 + up, TV(0, 1, 0));
            TV out(std::cos((a0 + a1) / 2), 0, std::sin((a0 + a1) / 2));
            m.Quad(o0, o1, o1 + up, o0 + up, out);
            m.Quad(i0, i1, i1 + up, i0 + up, out * -1);
        }
    };
    ring(-64);
    ring(64);
    // The X: two bars crossing at 45 degrees.
    for (int d = -1; d <= 1; d += 2) {
        TV axis = TV(1, 0, d).Unit(), side = TV(-d, 0, 1).Unit();
        double l = 30, w = 6;
        TV c0 = axis * -l + side * -w, c1 = axis * l + side * -w, c2 = axis * l + side * w, c3 = axis * -l + side * w;
        TV up(0, h + (d > 0 ? 0.6 : 0), 0);
        m.Quad(c0 + up, c1 + up, c2 + up, c3 + up, TV(0, 1, 0));
        m.Quad(c0, c1, c1 + up, c0 + up, side * -1);
        m.Quad(c2, c3, c3 + up, c2 + up, side);
        m.Quad(c1, c2, c2 + up, c1 + up, axis);
        m.Quad(c3, c0, c0 + up, c3 + up, axis * -1);
    }
    s.objects.push_back(gen::StaticObject("Oxo", m, 0xF0B848, {}));
    // The view of the logo sequence at its start (straight down from 100 units); the intro makes its
    // own camera, this one is for looking at the file.
    TZ3DWCamera c;
    c.name = "Above";
    c.position = gen::W(TV(0, 100, 0));
    c.roll = 0.0f;
    TZ3DWTarget t;
    t.name = "Above.Target";
    t.position = gen::W(TV(0, 0, 0));
    c.target = t;
    s.cameras.push_back(c);
    return s;
}

void Save(const TZ3DWScene& s, const std::string& path)
{
    gen::MakeDirs(path);
    if (!Z3DW_Save(s, path))
        gen::Fail("cannot write " + path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        gen::Fail("usage: gen_scenes OUTDIR");
    std::string out = argv[1];
    Save(Disco(), out + "/data/disco3D.z3d");
    Save(Water(), out + "/data/Water.z3d");
    Save(Oxo(), out + "/data/oxo.z3d");
    return 0;
}
