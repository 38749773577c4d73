// The intro's three scenes, written with the Z3D writer:
//   data/disco3D.z3d  the disco: room, raised dance floor of sound-coloured panels, a video wall of
//                     twelve screens above the DJ booth, light panels, bar, speakers, pillars, truss,
//                     a spinning faceted mirror ball with glints, six swinging spotlight cones with
//                     their moving heads, 104 dancer positions (a third of them walking), nine cameras
//   data/Water.z3d    the closing scene: a sea at dusk, an island with six dancer positions and surf
//                     round it, a pier with lamps, buoys and boats (one with a sampled transform),
//                     one flying camera
//   data/oxo.z3d      the logo object: a golden record below the name, seen from above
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

// The room is 150 x 136 units and 54 high: every camera's far wall stands within about 130 units, so
// the fog (50 to 150 units) tints the depth of the room instead of hiding its back.
constexpr double kRoomX = 75, kRoomZ = 68, kRoomH = 54;   // half sizes and height
constexpr double kFloor = 45;                             // half size of the dance floor
constexpr double kFloorY = 1.0;                           // top of the raised dance floor

void DiscoRoom(TZ3DWScene& s)
{
    // Walls: dark, lit by the coloured lights; "S" so they show from both sides.
    const std::vector<std::string> both{"S=1"};
    TMesh north, south, east, west, ceiling, floor;
    // Relief up to 0.25 units: less than the light panels and the screens stand off the walls (0.4).
    north.Grid(TV(-kRoomX, 0, kRoomZ), TV(2 * kRoomX, 0, 0), TV(0, kRoomH, 0), 15, 6, TV(0, 0, -1), 0.25);
    south.Grid(TV(-kRoomX, 0, -kRoomZ), TV(2 * kRoomX, 0, 0), TV(0, kRoomH, 0), 15, 6, TV(0, 0, 1), 0.25);
    east.Grid(TV(kRoomX, 0, -kRoomZ), TV(0, 0, 2 * kRoomZ), TV(0, kRoomH, 0), 14, 6, TV(-1, 0, 0), 0.25);
    west.Grid(TV(-kRoomX, 0, -kRoomZ), TV(0, 0, 2 * kRoomZ), TV(0, kRoomH, 0), 14, 6, TV(1, 0, 0), 0.25);
    ceiling.Grid(TV(-kRoomX, kRoomH, -kRoomZ), TV(2 * kRoomX, 0, 0), TV(0, 0, 2 * kRoomZ), 15, 14, TV(0, -1, 0), 0.25);
    // The carpet round the dance floor, in four grids with a little relief (see TMesh::Grid).
    const double rim = kRoomZ - kFloor, side = kRoomX - kFloor;
    floor.Grid(TV(-kRoomX, 0, -kRoomZ), TV(2 * kRoomX, 0, 0), TV(0, 0, rim), 15, 3, TV(0, 1, 0), 0.08);
    floor.Grid(TV(-kRoomX, 0, kFloor), TV(2 * kRoomX, 0, 0), TV(0, 0, rim), 15, 3, TV(0, 1, 0), 0.08);
    floor.Grid(TV(-kRoomX, 0, -kFloor), TV(side, 0, 0), TV(0, 0, 2 * kFloor), 3, 9, TV(0, 1, 0), 0.08);
    floor.Grid(TV(kFloor, 0, -kFloor), TV(side, 0, 0), TV(0, 0, 2 * kFloor), 3, 9, TV(0, 1, 0), 0.08);
    s.objects.push_back(gen::StaticObject("WallNorth", north, 0x1E1430, both));
    s.objects.push_back(gen::StaticObject("WallSouth", south, 0x1C1230, both));
    s.objects.push_back(gen::StaticObject("WallEast", east, 0x1A1432, both));
    s.objects.push_back(gen::StaticObject("WallWest", west, 0x1A1432, both));
    s.objects.push_back(gen::StaticObject("Ceiling", ceiling, 0x06040E, both));
    s.objects.push_back(gen::StaticObject("Carpet", floor, 0x22162C, {}));

    // The raised dance floor: 10 x 10 panels, each a face pair coloured by the sound ("G").
    TMesh panels, step;
    const double cell = 2 * kFloor / 10;
    for (int j = 0; j < 10; j++)
        for (int i = 0; i < 10; i++) {
            double x0 = -kFloor + i * cell + 0.25, z0 = -kFloor + j * cell + 0.25, x1 = x0 + cell - 0.5, z1 = z0 + cell - 0.5;
            panels.Quad(TV(x0, kFloorY, z0), TV(x1, kFloorY, z0), TV(x1, kFloorY, z1), TV(x0, kFloorY, z1), TV(0, 1, 0));
        }
    step.Box(TV(-kFloor - 0.5, 0, -kFloor - 0.5), TV(kFloor + 0.5, kFloorY - 0.1, kFloor + 0.5), false);
    s.objects.push_back(gen::StaticObject("DanceFloor", panels, 0x201040, {"G=1"}));
    s.objects.push_back(gen::StaticObject("FloorStep", step, 0x2A2040, {}));
}

void DiscoVideoWall(TZ3DWScene& s)
{
    // Twelve screens (4 x 3) on the north wall above the DJ booth; each shows one of the fifteen
    // pictures, chosen by the show.
    const double z = kRoomZ - 0.4;
    TMesh frame;
    frame.Quad(TV(-38, 13, z), TV(38, 13, z), TV(38, 52, z), TV(-38, 52, z), TV(0, 0, -1));
    // The frame is drawn with the screens' list ("LI"), before them: the screens write no depth, so
    // nothing opaque may lie behind them that is drawn later.
    s.objects.push_back(gen::StaticObject("ScreenFrame", frame, 0x0A0A10, {"LI=1", "KK=1"}));
    int k = 0;
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 4; col++) {
            double cx = -27 + col * 18, cy = 20 + row * 12.5;
            TMesh m;
            m.TexQuad(TV(cx - 8, cy - 5.5, z - 0.3), TV(cx + 8, cy - 5.5, z - 0.3), TV(cx + 8, cy + 5.5, z - 0.3),
                      TV(cx - 8, cy + 5.5, z - 0.3), TV(0, 0, -1), 0, {0, 0, 1, 0, 1, 1, 0, 1});
            s.objects.push_back(gen::StaticObject(Name("Screen", k++), m, 0xFFFFFF, {"LI=1", "L=1"}));
        }
}

// Pillars stand clear of the bar's stools and the dance floor.
const TV kPillarAt[4] = {TV(58, 0, -52), TV(-58, 0, -52), TV(58, 0, 36), TV(-58, 0, 36)};

void DiscoFurniture(TZ3DWScene& s)
{
    // Light panels in two rows on the east and west walls and one row on the south wall.
    const std::uint32_t panelColour[2] = {0xB0208C, 0x1E8CB4};
    for (int side = 0; side < 2; side++)
        for (int row = 0; row < 2; row++) {
            TMesh m;
            double x = side == 0 ? kRoomX - 0.4 : -kRoomX + 0.4, y = 24 + row * 14;
            for (int i = 0; i < 9; i++) {
                double z = -56 + i * 14;
                if (side == 1 && row == 0 && z > -52 && z < 16) continue;   // the bar's shelves are there
                m.Quad(TV(x, y - 1.5, z - 4), TV(x, y - 1.5, z + 4), TV(x, y + 1.5, z + 4), TV(x, y + 1.5, z - 4),
                       TV(side == 0 ? -1 : 1, 0, 0));
            }
            s.objects.push_back(gen::StaticObject(Name("Panels", side * 2 + row), m, panelColour[(side + row) & 1], {"LI=1"}));
        }
    {
        TMesh m;
        for (int i = 0; i < 8; i++) {
            double x = -56 + i * 16;
            m.Quad(TV(x - 5, 35, -kRoomZ + 0.4), TV(x + 5, 35, -kRoomZ + 0.4), TV(x + 5, 38, -kRoomZ + 0.4),
                   TV(x - 5, 38, -kRoomZ + 0.4), TV(0, 0, 1));
        }
        s.objects.push_back(gen::StaticObject("Panels04", m, 0x6020B0, {"LI=1"}));
    }

    // DJ booth with its decks and a low, dark glass front; speaker stacks either side, outside the
    // video wall's width so they hide none of its screens.
    TMesh booth, decks, glass, speakers, cones;
    booth.Box(TV(-20, 0, 50), TV(20, 10, 60), false);
    decks.Cylinder(TV(-9, 10, 55), 3.5, 0.8, 16, true);
    decks.Cylinder(TV(9, 10, 55), 3.5, 0.8, 16, true);
    decks.Box(TV(-3, 10, 53), TV(3, 11.5, 57), false);
    glass.Quad(TV(-21, 0, 49.2), TV(21, 0, 49.2), TV(21, 11.5, 49.2), TV(-21, 11.5, 49.2), TV(0, 0, -1));
    for (int side = -1; side <= 1; side += 2) {
        double x = side * 50;
        speakers.Box(TV(x - 6, 0, 54), TV(x + 6, 24, 64), false);
        for (int c = 0; c < 3; c++) {
            double cy = 5 + c * 7.5, r = c == 2 ? 2.5 : 3.6;
            for (int i = 0; i < 12; i++) {
                double a0 = 2 * kPi * i / 12, a1 = 2 * kPi * (i + 1) / 12;
                cones.Tri(TV(x, cy, 53.8), TV(x + std::cos(a0) * r, cy + std::sin(a0) * r, 53.8),
                          TV(x + std::cos(a1) * r, cy + std::sin(a1) * r, 53.8), TV(0, 0, -1));
            }
        }
    }
    s.objects.push_back(gen::StaticObject("Booth", booth, 0x281E3C, {}));
    s.objects.push_back(gen::StaticObject("Decks", decks, 0x18181C, {"KK=1"}));
    s.objects.push_back(gen::StaticObject("BoothGlass", glass, 0x123448, {"T=1"}));
    s.objects.push_back(gen::StaticObject("Speakers", speakers, 0x141218, {}));
    s.objects.push_back(gen::StaticObject("SpeakerCones", cones, 0x40404C, {"KK=1"}));

    // The bar along the west wall, stools, and bottles of coloured glass on a shelf.
    TMesh bar, top, stools, shelf, bottles;
    bar.Box(TV(-73, 0, -50), TV(-65, 11, 14), false);
    top.Box(TV(-74, 11, -51), TV(-63.5, 12, 15), false);
    for (int i = 0; i < 6; i++) stools.Cylinder(TV(-60, 0, -38 + i * 10), 1.6, 7, 10, true);
    shelf.Box(TV(-74.5, 19, -48), TV(-71, 20, 12), false);
    for (int i = 0; i < 18; i++) bottles.Cylinder(TV(-73, 20, -45 + i * 3.3), 0.9, 3 + (i % 3), 8, true);
    s.objects.push_back(gen::StaticObject("Bar", bar, 0x46231A, {}));
    s.objects.push_back(gen::StaticObject("BarTop", top, 0x966E3C, {}));
    s.objects.push_back(gen::StaticObject("Stools", stools, 0x5A5A64, {}));
    s.objects.push_back(gen::StaticObject("Shelf", shelf, 0x3C2814, {}));
    s.objects.push_back(gen::StaticObject("Bottles", bottles, 0x28A050, {"T=1"}));

    // Pillars with a light strip each, and the truss over the dance floor.
    TMesh pillars, strips, truss;
    for (const TV& p : kPillarAt) {
        pillars.Box(p + TV(-3, 0, -3), p + TV(3, kRoomH, 3), false);
        double sx = p.x > 0 ? -3.2 : 3.2;
        strips.Quad(p + TV(sx, 6, -0.6), p + TV(sx, 6, 0.6), p + TV(sx, 48, 0.6), p + TV(sx, 48, -0.6), TV(p.x > 0 ? -1 : 1, 0, 0));
    }
    const double t = kFloor - 3;
    for (double c : {-t, t}) {
        truss.Box(TV(-t - 1, 45, c - 0.8), TV(t + 1, 46.5, c + 0.8));
        truss.Box(TV(c - 0.8, 45, -t - 1), TV(c + 0.8, 46.5, t + 1));
    }
    for (double c : {-t, t})
        for (double d : {-t, t}) truss.Box(TV(c - 0.4, 46.5, d - 0.4), TV(c + 0.4, kRoomH, d + 0.4), false);
    s.objects.push_back(gen::StaticObject("Pillars", pillars, 0x281C3C, {}));
    s.objects.push_back(gen::StaticObject("PillarLights", strips, 0xC03CA0, {"LI=1"}));
    s.objects.push_back(gen::StaticObject("Truss", truss, 0x6E6E7A, {"S=1"}));
}

constexpr double kBallY = 38, kBallR = 5;

void DiscoMotion(TZ3DWScene& s)
{
    // Mirror ball: one turn every 20 seconds; its rod stays. Its facets alternate dark steel and
    // bright silver (two objects on one track, each face keeping its object's colour), and a third,
    // translucent object of small facets just above the surface takes the show's colour pulse:
    // the glints flash in the colours of the spotlight cones.
    const int segments = 20, rings = 12;
    TMesh dark, bright, glints;
    {
        TMesh all;
        all.Sphere(TV(0, 0, 0), kBallR, segments, rings);
        // Sphere writes ring by ring: a single triangle per segment on the first and last ring, a
        // face pair elsewhere.
        std::size_t f = 0;
        for (int j = 0; j < rings; j++)
            for (int i = 0; i < segments; i++) {
                int n = (j == 0 || j == rings - 1) ? 1 : 2;
                TMesh& to = (i + j) % 2 ? bright : dark;
                for (int k = 0; k < n; k++, f++) {
                    const TZ3DWFace& face = all.faces[f];
                    TV a = all.vertices[face.a], b = all.vertices[face.b], c = all.vertices[face.c];
                    to.Tri(a, b, c, (a + b + c) * (1.0 / 3));
                }
            }
        gen::TRandom rnd(0xBA11ull);
        const double pi = kPi;
        for (int j = 1; j < rings - 1; j++)
            for (int i = 0; i < segments; i++) {
                if (rnd.Int(5) != 0) continue;
                double lon = 2 * pi * (i + 0.5) / segments, lat = pi * (j + 0.5) / rings - pi / 2;
                TV n(std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon));
                TV u = TV(0, 1, 0).Cross(n).Unit(), v = n.Cross(u);
                TV c = n * (kBallR + 0.12);
                double h = 0.55;
                glints.Quad(c - u * h - v * h, c + u * h - v * h, c + u * h + v * h, c - u * h + v * h, n);
            }
    }
    TMesh rod;
    rod.Cylinder(TV(0, kBallY + kBallR - 0.5, 0), 0.25, kRoomH - kBallY - kBallR + 0.5, 6, false);
    s.objects.push_back(gen::StaticObject("BallRod", rod, 0x505058, {"KK=1"}));
    std::vector<std::pair<int, std::array<double, 4>>> spin;
    for (int i = 0; i <= 8; i++) spin.emplace_back(i * 20 * kSecond / 8, gen::Quat(i * 45.0, TV(0, 1, 0)));
    const TV ballAt(0, kBallY, 0);
    auto ballPart = [&](const char* name, const TMesh& m, std::uint32_t colour, const std::vector<std::string>& keys) {
        TZ3DWObject o = gen::AnimatedObject(name, m, colour, keys, ballAt);
        o.rotationTrack = gen::RotationTrack(spin);
        o.positionTrack = gen::VectorTrack({{0, ballAt}, {20 * kSecond, ballAt}});
        s.objects.push_back(o);
    };
    ballPart("MirrorBall", dark, 0x3E3E58, {"A=1", "KK=1"});
    ballPart("MirrorBallFacets", bright, 0xB4B8D4, {"A=1", "KK=1"});

    // Six spotlights on the truss, each a moving head and its translucent light cone, swinging in
    // loops of 24 seconds; the cones pulse in colour with the show ("G").
    const double tr = kFloor - 3;
    const TV at[6] = {TV(-tr, 45, -tr), TV(tr, 45, -tr), TV(-tr, 45, tr), TV(tr, 45, tr), TV(0, 45, -tr), TV(0, 45, tr)};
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
        cone.Cone(42, 8, 12);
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
    // After the cones, so their pulse numbers stay as they were.
    ballPart("MirrorBallGlints", glints, 0xFFFFFF, {"T=1", "A=1", "G=1"});
}

void DiscoLights(TZ3DWScene& s)
{
    struct TL { TV p; std::uint32_t c; };
    const TL lights[] = {
        // close to the walls, so each makes a pool of colour on them
        {TV(70, 20, -40), 0xC02090}, {TV(70, 36, 8), 0x2090C0}, {TV(70, 20, 46), 0x4040C0},
        {TV(-70, 36, 30), 0xC02090}, {TV(-70, 38, -20), 0x4040C0}, {TV(-60, 18, -26), 0xC08030},
        {TV(-30, 30, -64), 0x7030C0}, {TV(30, 30, -64), 0x2090C0},
        {TV(-26, 10, 45), 0xC08040}, {TV(26, 10, 45), 0xC08040},
        // the carpet round the dance floor, the ceiling
        {TV(0, 5, -57), 0x3030B0}, {TV(0, 5, 57), 0x3030B0}, {TV(60, 5, 0), 0x7020A0}, {TV(-60, 5, 0), 0x7020A0},
        {TV(0, 50, 0), 0x404060},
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
    // Groups on the dance floor, far enough apart (8 units, half again a dancer's reach) that from
    // above head height the figures stand clear of each other.
    const double edge = kFloor - 3;
    const TV groups[8] = {TV(-21, 0, -17), TV(17, 0, -21), TV(-4, 0, 4), TV(24, 0, 13),
                          TV(-26, 0, 19), TV(4, 0, 27), TV(-10, 0, -32), TV(31, 0, -4)};
    for (int g = 0; g < 8; g++) {
        int want = 7 + g % 3, got = 0;
        for (int tries = 0; got < want && tries < 2000; tries++) {
            double a = rnd.Range(0, 2 * kPi), r = std::sqrt(rnd.Unit()) * 12;
            TV p = groups[g] + TV(std::cos(a) * r, kFloorY, std::sin(a) * r);
            if (std::fabs(p.x) > edge || std::fabs(p.z) > edge || !freeSpot(p, 8)) continue;
            placed.push_back(p);
            s.lights.push_back(Light(Name("Dancer", n++), 0xFFFFFF, p, false));
            got++;
        }
    }
    // At the bar, between the stools, and behind the decks.
    for (int i = 0; i < 6; i++) {
        TV p(-56 + (i % 2) * 2, 0, -33 + i * 10);
        s.lights.push_back(Light(Name("Dancer", n++), 0xFFFFFF, p, false));
    }
    s.lights.push_back(Light(Name("Dancer", n++), 0xFFFFFF, TV(0, 0, 63), false));
    // Walkers: slow loops round the floor, 40 to 60 seconds each; a third of the dancers.
    while (n < 104) {
        double cx = rnd.Range(-8, 8), cz = rnd.Range(-8, 8);
        double rx = rnd.Range(16, 36), rz = rnd.Range(16, 36), phase = rnd.Range(0, 2 * kPi);
        int period = (40 + rnd.Int(21)) * kSecond;
        int dir = rnd.Int(2) ? 1 : -1;
        std::vector<std::pair<int, TV>> keys;
        for (int i = 0; i <= 12; i++) {
            double a = phase + dir * 2 * kPi * i / 12;
            double wobble = 1 + 0.12 * std::sin(a * 3 + phase);
            TV p(cx + std::cos(a) * rx * wobble, kFloorY, cz + std::sin(a) * rz * wobble);
            p.x = std::clamp(p.x, -edge, edge);
            p.z = std::clamp(p.z, -edge, edge);
            keys.emplace_back(i * period / 12, p);
        }
        keys.back().second = keys.front().second;
        TZ3DWLight l = Light(Name("Walker", n++), 0xFFFFFF, keys.front().second, false);
        l.positionTrack = gen::VectorTrack(keys);
        s.lights.push_back(l);
    }
}

// Every eye stays above the dancers' heads (15 to 18 units) wherever it is over the floor, or
// outside the crowd; every shot looks down into the room, so its far wall is near.
void DiscoCameras(TZ3DWScene& s)
{
    s.cameras.push_back(Camera("Dolly", 40 * kSecond,
        {TV(-40, 20, -58), TV(0, 18, -60), TV(40, 20, -58), TV(0, 22, -56)},
        {TV(-15, 6, 0), TV(0, 8, 10), TV(15, 6, 0), TV(0, 5, -5)}));
    s.cameras.push_back(Camera("Crane", 30 * kSecond,
        {TV(-36, 26, -36), TV(0, 42, -16), TV(32, 30, 26), TV(-12, 44, 20)},
        {TV(0, 4, 0), TV(5, 2, 8), TV(-5, 5, -5), TV(0, 3, -10)}));
    s.cameras.push_back(Camera("DeeJay", 24 * kSecond,
        {TV(-6, 20, 58), TV(0, 21, 59), TV(6, 20, 58), TV(0, 19, 57)},
        {TV(-30, 6, 0), TV(0, 4, -18), TV(30, 6, 0), TV(0, 8, -10)}));
    s.cameras.push_back(Camera("Group", 36 * kSecond,
        {TV(46, 24, 13), TV(24, 26, 35), TV(2, 23, 13), TV(24, 25, -9)},
        {TV(24, 7, 13), TV(24, 7, 13), TV(24, 7, 13), TV(24, 7, 13)}));
    {
        std::vector<TV> eye, target;
        for (int i = 0; i < 8; i++) {
            double a = 2 * kPi * i / 8;
            eye.push_back(TV(std::cos(a) * 20, kBallY - 8 + 3 * std::sin(2 * a), std::sin(a) * 20));
            target.push_back(TV(0, kBallY - 1, 0));
        }
        s.cameras.push_back(Camera("BallOrbit", 30 * kSecond, eye, target));
    }
    s.cameras.push_back(Camera("LongLens", 40 * kSecond,
        {TV(-62, 30, 20), TV(-60, 33, -10), TV(-62, 28, 4)},
        {TV(20, 6, -5), TV(25, 8, 10), TV(10, 4, 0)}));
    s.cameras.push_back(Camera("VideoWall", 20 * kSecond,
        {TV(-16, 26, 18), TV(0, 24, 24), TV(16, 26, 18), TV(0, 29, 12)},
        {TV(-5, 32, kRoomZ), TV(0, 31, kRoomZ), TV(5, 32, kRoomZ), TV(0, 33, kRoomZ)}));
    s.cameras.push_back(Camera("Bar", 32 * kSecond,
        {TV(-47, 20, -44), TV(-47, 19, -14), TV(-47, 20, 12), TV(-38, 25, -20)},
        {TV(-5, 8, -20), TV(0, 8, 0), TV(-5, 8, 18), TV(-70, 10, -12)}));
    s.cameras.push_back(Camera("Overview", 60 * kSecond,
        {TV(60, 46, -60), TV(0, 48, -62), TV(-60, 46, -60), TV(0, 50, -60)},
        {TV(0, 0, 15), TV(0, 5, 25), TV(0, 0, 15), TV(0, 5, 8)}));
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

    // Wave crests: pale arcs on the water that roll in toward the island and rise and fall as they
    // go, so the sea moves under the flight.
    {
        gen::TRandom rnd(0xC2E57ull);
        for (int k = 0; k < 14; k++) {
            double cx = rnd.Range(-280, 280), cz = rnd.Range(-620, -200), len = rnd.Range(40, 90);
            TMesh m;
            const int segs = 6;
            for (int i = 0; i < segs; i++) {
                double x0 = -len / 2 + len * i / segs, x1 = -len / 2 + len * (i + 1) / segs;
                // A gentle bow, thickest in the middle.
                auto bow = [&](double x) { return -0.004 * x * x; };
                double w0 = 1.6 * (1 - std::fabs(x0) / len), w1 = 1.6 * (1 - std::fabs(x1) / len);
                m.Quad(TV(x0, 0, bow(x0) - w0), TV(x1, 0, bow(x1) - w1), TV(x1, 0, bow(x1) + w1), TV(x0, 0, bow(x0) + w0),
                       TV(0, 1, 0));
            }
            TV start(cx, Swell(cx, cz) + 1.4, cz);
            TZ3DWObject o = gen::AnimatedObject(Name("Crest", k), m, k % 3 ? 0x7A6A9C : 0x9C8CB8, {"A=1", "KK=1"}, start);
            std::vector<std::pair<int, TV>> pos;
            double phase = rnd.Range(0, 2 * kPi);
            for (int f = 0; f <= kWaterFrames; f += 75) {
                double z = cz + f * 0.12, lift = 0.9 * std::sin(phase + f * 0.07);
                pos.emplace_back(f, TV(cx, Swell(cx, z) + 1.4 + lift, z));
            }
            o.positionTrack = gen::VectorTrack(pos);
            s.objects.push_back(o);
        }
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

    // Camera 0: it opens on the night sky and tilts down to the island in the first two seconds (so
    // the dancers, drawn only once the credits run, come into view instead of appearing), flies low
    // toward the island, close enough from the start that the dancers and the boats read, and at
    // the end rises and looks up into the dark top of the sky: the show ends on a dark frame.
    TZ3DWCamera c;
    c.name = "Flight";
    c.position = gen::W(TV(90, 40, -450));
    c.roll = 0.0f;
    c.positionTrack = gen::VectorTrack({{0, TV(90, 40, -450)}, {150, TV(76, 36, -420)}, {420, TV(40, 32, -340)},
                                        {690, TV(10, 44, -260)}, {810, TV(2, 60, -225)}, {kWaterFrames - 1, TV(0, 110, -190)}});
    TZ3DWTarget t;
    t.name = "Flight.Target";
    t.position = gen::W(TV(60, 1400, 1500));
    t.track = gen::VectorTrack({{0, TV(60, 1400, 1500)}, {150, TV(10, 40, 0)}, {420, TV(0, 42, 0)},
                                {690, TV(0, 46, 0)}, {810, TV(0, 50, 0)}, {860, TV(0, 220, 120)},
                                {kWaterFrames - 1, TV(0, 2600, 600)}});
    c.target = t;
    s.cameras.push_back(c);
    return s;
}

// ---- The logo object ---------------------------------------------------------------------------

// Where the record lies, seen by the logo's camera (eye (-300 p, 200 p + 100, 0) looking straight down,
// p the progress 0 to 1.5, 120 degrees wide): deep below the camera, so that it shrinks and drifts
// little while the camera rises, and toward -z, so that it stays in the bottom band (rows 162 to
// 220, under the name, left of the equaliser) from its first frame to its last.
constexpr double kRecordX = -200, kRecordY = -900, kRecordZ = -940, kRecordR = 300;

TZ3DWScene Oxo()
{
    TZ3DWScene s;
    s.timing = TZ3DWTiming{0, 0, 1, 30, 1};
    // A golden record: grooved disc, label, spindle hole. Lit faces blend toward the grey highlight
    // by how much they face the renderer's light (1, 1, 1), and the camera looks at the record
    // nearly along that light: so the record leans 30 degrees away from the light (an eighth of the
    // grey at most) and keeps its gold.
    TMesh m;
    const TV n = TV(-0.483, 0.866, -0.129).Unit(), u = n.Cross(TV(0, 1, 0)).Unit(), v = n.Cross(u);
    const TV centre(kRecordX, kRecordY, kRecordZ);
    const int segs = 32;
    // Rings from the hole outward: radius, height above the disc, lean of the ring's face (the
    // grooves lean a little in and out, so the rings catch the light in turn).
    struct TRing { double r0, r1, h, lean; };
    const TRing rings[] = {{0.05, 0.30, 0.035, 0.0}, {0.30, 0.34, 0.0, 0.0}, {0.34, 0.46, 0.0, 0.18},
                           {0.46, 0.58, 0.0, -0.18}, {0.58, 0.70, 0.0, 0.18}, {0.70, 0.82, 0.0, -0.18},
                           {0.82, 0.94, 0.0, 0.18}, {0.94, 1.00, 0.0, 0.0}};
    auto at = [&](double a, double r, double h) {
        return centre + (u * std::cos(a) + v * std::sin(a)) * (r * kRecordR) + n * (h * kRecordR);
    };
    for (const TRing& ring : rings)
        for (int i = 0; i < segs; i++) {
            double a0 = 2 * kPi * i / segs, a1 = 2 * kPi * (i + 1) / segs;
            // A leaning groove: its inner edge sinks below the disc, its outer edge stays.
            double sink = ring.lean * (ring.r1 - ring.r0);
            TV p0 = at(a0, ring.r0, ring.h - sink), p1 = at(a1, ring.r0, ring.h - sink);
            TV p2 = at(a1, ring.r1, ring.h), p3 = at(a0, ring.r1, ring.h);
            m.Quad(p0, p1, p2, p3, n);
        }
    for (int i = 0; i < segs; i++) {
        double a0 = 2 * kPi * i / segs, a1 = 2 * kPi * (i + 1) / segs;
        TV out = (u * std::cos((a0 + a1) / 2) + v * std::sin((a0 + a1) / 2));
        // The rim and the label's edge.
        m.Quad(at(a0, 1, 0), at(a1, 1, 0), at(a1, 1, -0.03), at(a0, 1, -0.03), out);
        m.Quad(at(a0, 0.30, 0.035), at(a1, 0.30, 0.035), at(a1, 0.30, 0), at(a0, 0.30, 0), out);
    }
    s.objects.push_back(gen::StaticObject("GoldRecord", m, 0xFF8C00, {"KK=1"}));
    // A view straight down on the record; the intro makes its own camera, this one is for looking
    // at the file.
    TZ3DWCamera c;
    c.name = "Above";
    c.position = gen::W(centre + TV(0, 700, 0));
    c.roll = 0.0f;
    TZ3DWTarget t;
    t.name = "Above.Target";
    t.position = gen::W(centre);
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
