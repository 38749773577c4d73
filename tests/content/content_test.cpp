// The generated data as the show reads it: fonts, logo, video-wall pictures, pages, scenes and the
// archive through the engine's loaders, the music through libopenmpt, and repeatable generation.
#include "engine/texture.h"
#include "engine/z3d.h"
#include "files/concat.h"
#include "files/file.h"
#include "files/image.h"
#include "intro/font.h"
#include "intro/pages.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> Bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every test reads the data the way the intro does: relative names from the run folder.
class Content : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fs::current_path(OMBRINE_RUN_DIR); }
};

// Names the intro opens through the file layer (from the archive in a released show).
std::vector<std::string> IntroNames()
{
    std::vector<std::string> names = {"data\\disco3D.z3d", "data\\Water.z3d", "data\\oxo.z3d", "data\\logo.gif",
                                      "font\\avant.gif", "font\\avant2.gif", "english.txt", "castellano.txt",
                                      "catala.txt"};
    for (int i = 0; i < 15; i++) names.push_back("data\\txt\\txt" + std::to_string(i) + ".jpg");
    return names;
}

// ---- Fonts -------------------------------------------------------------------------------------

struct TFontCase { const char* name; int glyphWidth, glyphHeight; };
constexpr TFontCase kFonts[] = {{"font\\avant.gif", 32, 40}, {"font\\avant2.gif", 12, 16}};

TEST_F(Content, FontsHaveEveryGlyphAndAnEmptyBlank)
{
    for (const TFontCase& c : kFonts) {
        SCOPED_TRACE(c.name);
        TImage* image = IMAGE_Load(c.name, 8, 0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 26u * c.glyphWidth);
        EXPECT_EQ(image->height, 4u * c.glyphHeight);
        // Index 1 is cleared by the font loader, so the picture never uses it.
        EXPECT_EQ(std::count(image->bits, image->bits + image->width * image->height, 1), 0);
        IMAGE_Free(image);

        TFont* font = FONT_Load(c.name);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->glyphWidth, c.glyphWidth);
        EXPECT_EQ(font->glyphHeight, c.glyphHeight);
        for (int g = 0; g < FONT_GlyphCount; g++) {
            const TGlyph* glyph = font->glyphs[g];
            int n = glyph->width * glyph->height, ink = 0;
            for (int i = 0; i < n; i++) ink += glyph->data[i] != 0;
            const bool drawn = g <= FONT_GlyphTilde || g == FONT_GlyphSemicolon ||
                               g == FONT_GlyphOpenExclamation || g == FONT_GlyphOpenQuestion;
            if (drawn)
                EXPECT_GT(ink, 2) << "glyph " << g << " is empty";
            else
                EXPECT_EQ(ink, 0) << "glyph " << g << " should be blank";
        }
        // Accents sit in the upper part of the cell, above the letters' x-height.
        for (int g : {FONT_GlyphGrave, FONT_GlyphAcute, FONT_GlyphTilde}) {
            const TGlyph* glyph = font->glyphs[g];
            for (int y = glyph->height / 2; y < glyph->height; y++)
                for (int x = 0; x < glyph->width; x++)
                    EXPECT_EQ(glyph->data[y * glyph->width + x], 0) << "accent " << g << " reaches row " << y;
        }
        FONT_Free(font);
    }
}

// ---- Logo and pictures -------------------------------------------------------------------------

double Luma(std::uint32_t p) { return 0.3 * ((p >> 16) & 255) + 0.59 * ((p >> 8) & 255) + 0.11 * (p & 255); }

TEST_F(Content, LogoFillsItsBandsAndLetterColumns)
{
    TImage* logo = IMAGE_Load("data\\logo.gif", 32, 0);
    ASSERT_NE(logo, nullptr);
    ASSERT_EQ(logo->width, 320u);
    ASSERT_EQ(logo->height, 240u);
    const auto* px = reinterpret_cast<const std::uint32_t*>(logo->bits);
    // Each letter column holds a bright letter on the darker band behind it.
    const int columns[7] = {61, 90, 117, 143, 170, 224, 248};
    for (int c = 0; c < 6; c++) {
        int bright = 0, dark = 0;
        for (int y = 82; y < 162; y++)
            for (int x = columns[c]; x < columns[c + 1]; x++) {
                double l = Luma(px[y * 320 + x]);
                bright += l > 150;
                dark += l < 60;
            }
        EXPECT_GT(bright, 150) << "letter column " << c + 1;
        EXPECT_GT(dark, 150) << "letter column " << c + 1;
    }
    // Something to see in the emblem and in both outer bands; black outside rows 20..219.
    auto brightIn = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += Luma(px[y * 320 + x]) > 120;
        return n;
    };
    EXPECT_GT(brightIn(0, 82, 61, 162), 200);
    EXPECT_GT(brightIn(0, 20, 320, 82), 300);
    EXPECT_GT(brightIn(0, 162, 320, 220), 200);
    EXPECT_EQ(brightIn(0, 0, 320, 20) + brightIn(0, 220, 320, 240), 0);
    IMAGE_Free(logo);
}

// Sampling of the first component and whether a restart interval is set, read from the markers.
void JpegLayout(const std::vector<unsigned char>& d, int& lumaSampling, bool& restart)
{
    lumaSampling = 0;
    restart = false;
    for (std::size_t i = 2; i + 4 < d.size();) {
        if (d[i] != 0xFF) break;
        int marker = d[i + 1], length = d[i + 2] << 8 | d[i + 3];
        if (marker == 0xC0 && i + 11 < d.size()) lumaSampling = d[i + 11];
        if (marker == 0xDD) restart = true;
        if (marker == 0xDA) break;
        i += 2 + std::size_t(length);
    }
}

TEST_F(Content, VideoWallPicturesDecodeAndDiffer)
{
    std::set<std::vector<unsigned char>> seen;
    std::set<int> samplings;
    int withRestarts = 0;
    for (int i = 0; i < 15; i++) {
        std::string name = "data\\txt\\txt" + std::to_string(i) + ".jpg";
        SCOPED_TRACE(name);
        TImage* image = IMAGE_Load(name.c_str(), 32, 0);
        ASSERT_NE(image, nullptr);
        // One size for all: the screens' texture coordinates are scaled for one picture.
        EXPECT_EQ(image->width, 128u);
        EXPECT_EQ(image->height, 128u);
        seen.insert(std::vector<unsigned char>(image->bits, image->bits + image->pitch * image->height));
        IMAGE_Free(image);
        int sampling = 0;
        bool restart = false;
        JpegLayout(Bytes(fs::path("data/txt") / ("txt" + std::to_string(i) + ".jpg")), sampling, restart);
        samplings.insert(sampling);
        withRestarts += restart;
    }
    EXPECT_EQ(seen.size(), 15u);
    EXPECT_TRUE(samplings.count(0x22)) << "a 4:2:0 picture";
    EXPECT_TRUE(samplings.count(0x11)) << "a 4:4:4 picture";
    EXPECT_GE(withRestarts, 1);
}

// ---- The setup and menu windows' art (loaded by those windows through SDL, not the engine) --------

struct TArtCase { const char* name; int width, height, bpp; };
constexpr TArtCase kArt[] = {
    {"setup_emblem.bmp", 257, 233, 24}, {"setup_title.bmp", 182, 18, 4}, {"setup_arrow.bmp", 25, 32, 24},
    {"setup_icon.bmp", 32, 32, 24},
};

TEST_F(Content, WindowArtHasItsSizesAndDepths)
{
    auto u32 = [](const std::vector<unsigned char>& d, std::size_t at) {
        return std::uint32_t(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | std::uint32_t(d[at + 3]) << 24);
    };
    for (const TArtCase& c : kArt) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> d = Bytes(c.name);
        ASSERT_GE(d.size(), 54u);
        EXPECT_EQ(d[0], 'B');
        EXPECT_EQ(d[1], 'M');
        EXPECT_EQ(int(u32(d, 18)), c.width);
        EXPECT_EQ(int(u32(d, 22)), c.height);
        EXPECT_EQ(d[28], c.bpp);
        // Rows padded to four bytes, as BMP readers expect.
        std::size_t row = (std::size_t(c.width) * std::size_t(c.bpp) + 31) / 32 * 4;
        EXPECT_EQ(d.size(), u32(d, 10) + row * std::size_t(c.height));
    }
}

// ---- Pages -------------------------------------------------------------------------------------

TEST_F(Content, PagesLoadInEveryLanguageWithDrawableText)
{
    std::set<int> counts;
    for (const char* file : {"english.txt", "castellano.txt", "catala.txt"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(PAGES_Load(file));
        int pages = PAGES_Count();
        counts.insert(pages);
        EXPECT_GE(pages, 7);
        EXPECT_LE(pages, PAGES_Records - 1);
        bool continued = false;
        for (int p = 1; p <= pages; p++) {
            const TPage* page = PAGES_Record(p);
            ASSERT_NE(page, nullptr);
            std::size_t titleLength = std::strlen(page->title);
            EXPECT_GT(titleLength, 0u) << "page " << p;
            EXPECT_LE(titleLength * 32, 640u) << "title of page " << p << " runs off the screen";
            if (p > 1 && std::strcmp(PAGES_Record(p - 1)->title, page->title) == 0) continued = true;
            auto drawable = [](unsigned char c) { return c == ' ' || FONT_GlyphIndex(c) != FONT_GlyphBlank; };
            for (std::size_t k = 0; k < titleLength; k++)
                EXPECT_TRUE(drawable(std::uint8_t(page->title[k]))) << "page " << p << " title";
            int ink = 0;
            for (int l = 0; l < PAGES_Lines; l++)
                for (int k = 0; k < PAGES_LineSize; k++) {
                    unsigned char c = std::uint8_t(page->lines[l][k]);
                    ink += c != ' ';
                    EXPECT_TRUE(drawable(c)) << "page " << p << " line " << l << " column " << k;
                    // Drawn from x = 20 at 12 pixels a letter: 50 letters end at 620, leaving the
                    // same 20 pixels on the right.
                    if (k >= 50) {
                        EXPECT_EQ(c, ' ') << "page " << p << " line " << l << " is too long";
                    }
                }
            EXPECT_GT(ink, 0) << "page " << p << " is blank";
        }
        EXPECT_TRUE(continued) << "a page long enough to continue on a second page";
    }
    EXPECT_EQ(counts.size(), 1u) << "the three languages hold the same pages";
}

// ---- Scenes ------------------------------------------------------------------------------------

class Scene : public Content {
protected:
    void SetUp() override { TEXTURE_InitSlots(32); std::memset(&scene, 0, sizeof scene); }
    void TearDown() override { Z3D_Free(&scene); TEXTURE_FreeSlots(); }
    bool Flag(int object, const char* key) { return Z3D_GetObjectIniFlag(&scene, std::uint16_t(object), key, 0); }
    int DancerLights()
    {
        int n = 0;
        for (int i = 0; i < scene.lightCount; i++) n += !Z3D_GetLightIniFlag(&scene, std::uint16_t(i), "N", 0);
        return n;
    }
    // Camera position in the world from its view matrix (eye = -R^T t).
    TVector Eye(int camera, float frame, std::uint32_t flags)
    {
        TMatrix m;
        Z3D_GetCameraMatrix(&scene, &m, std::uint16_t(camera), frame, flags);
        return TVector{-(m.m0 * m.m3 + m.m4 * m.m7 + m.m8 * m.m11), -(m.m1 * m.m3 + m.m5 * m.m7 + m.m9 * m.m11),
                       -(m.m2 * m.m3 + m.m6 * m.m7 + m.m10 * m.m11)};
    }
    TZ3DScene scene;
};

TEST_F(Scene, DiscoHasWhatItsEffectDraws)
{
    ASSERT_TRUE(Z3D_Load(&scene, "data\\disco3D.z3d", "data\\txt\\"));
    EXPECT_GE(Z3D_GetCameraCount(&scene), 6);
    int screens = 0, sound = 0, translucent = 0, pulsing = 0, animated = 0, faces = 0;
    for (int i = 0; i < scene.objectCount; i++) {
        const TZ3DObject& o = scene.objects[i];
        SCOPED_TRACE(o.name);
        EXPECT_LT(o.vertexCount, 20000) << "more vertices than the transformation buffer holds";
        faces += int(o.faceCount);
        if (Flag(i, "LI") && Flag(i, "L")) {
            screens++;
            // A screen shows a picture: textured faces with coordinates.
            EXPECT_TRUE(o.flags & Z3D_Textured);
            EXPECT_NE(o.texCoords, nullptr);
            for (std::uint32_t f = 0; f < o.faceCount; f++) EXPECT_NE(o.faces[f].texture, nullptr);
        }
        sound += Flag(i, "G") && !Flag(i, "T");
        translucent += Flag(i, "T");
        pulsing += Flag(i, "T") && Flag(i, "A") && Flag(i, "G");
        if (Flag(i, "A")) {
            animated++;
            EXPECT_TRUE(o.flags & Z3D_Animated) << "an \"A\" object without tracks";
        }
        // Sound-coloured floors colour face pairs: an even number of faces.
        if (Flag(i, "G") && !Flag(i, "T")) {
            EXPECT_EQ(o.faceCount % 2, 0u);
        }
    }
    EXPECT_GE(screens, 1);
    EXPECT_LE(screens, 32);
    EXPECT_GE(sound, 1);
    EXPECT_GE(translucent, 2);
    EXPECT_GE(pulsing, 1);
    EXPECT_GE(animated, 2);
    EXPECT_LT(faces, 12000) << "the depth-order buffer takes 20000 commands a frame";
    int dancers = DancerLights();
    EXPECT_GE(dancers, 100);
    EXPECT_LE(dancers, 200);
    EXPECT_GE(scene.lightCount - dancers, 8) << "\"N\" lights for the static lighting";
}

// The room's extent, from its walls: half sizes in x and z, and its height.
struct TRoom { float x = 0, z = 0, h = 0; };
TRoom RoomOf(TZ3DScene& scene)
{
    TRoom r;
    for (const char* wall : {"WallNorth", "WallSouth", "WallEast", "WallWest"}) {
        int i = Z3D_FindObject(&scene, wall);
        if (i < 0) return TRoom{};
        const TZ3DObject& o = scene.objects[i];
        for (int k = 0; k < o.vertexCount; k++) {
            r.x = std::max(r.x, std::fabs(o.vertices[k].x));
            r.z = std::max(r.z, std::fabs(o.vertices[k].z));
            r.h = std::max(r.h, o.vertices[k].y);
        }
    }
    return r;
}

TEST_F(Scene, DiscoCamerasAndDancersStayInTheRoom)
{
    ASSERT_TRUE(Z3D_Load(&scene, "data\\disco3D.z3d", "data\\txt\\"));
    const TRoom room = RoomOf(scene);
    ASSERT_GT(room.x, 0);
    int floor = Z3D_FindObject(&scene, "DanceFloor");
    ASSERT_GE(floor, 0);
    float floorHalf = 0;
    for (int k = 0; k < scene.objects[floor].vertexCount; k++)
        floorHalf = std::max({floorHalf, std::fabs(scene.objects[floor].vertices[k].x), std::fabs(scene.objects[floor].vertices[k].z)});
    // The static pose puts camera 0 where its file says (checks the eye recovered from the matrix).
    TVector first = Eye(0, 0, 1);
    EXPECT_NEAR(first.x, scene.cameras[0].position.x, 0.01);
    EXPECT_NEAR(first.y, scene.cameras[0].position.y, 0.01);
    EXPECT_NEAR(first.z, scene.cameras[0].position.z, 0.01);
    int walkers = 0;
    for (int i = 0; i < scene.lightCount; i++) walkers += (scene.lights[i].flags & 1) != 0;
    EXPECT_GE(walkers, 20) << "some dancers walk";
    // The show advances 30 units a frame; look at every second of two minutes.
    for (float t = 30; t < 120 * 1800; t += 1800) {
        for (int c = 0; c < scene.cameraCount; c++) {
            TVector e = Eye(c, t, 1);
            EXPECT_TRUE(std::fabs(e.x) < room.x - 2 && std::fabs(e.z) < room.z - 2 && e.y > 2 && e.y < room.h - 1)
                << "camera " << c << " at " << t << ": " << e.x << " " << e.y << " " << e.z;
            // Over the dance floor an eye stays above the dancers' heads (15 units, 18 at the most).
            if (std::fabs(e.x) < floorHalf + 2 && std::fabs(e.z) < floorHalf + 2) {
                EXPECT_GT(e.y, 18.5f) << "camera " << c << " among the dancers at " << t;
            }
            // The middle of the view meets the room within 130 units, where the fog (50 to 150)
            // still leaves most of its colour.
            TMatrix m;
            Z3D_GetCameraMatrix(&scene, &m, std::uint16_t(c), t, 1);
            const float d[3] = {m.m8, m.m9, m.m10}, p[3] = {e.x, e.y, e.z};
            const float lo[3] = {-room.x, 0, -room.z}, hi[3] = {room.x, room.h, room.z};
            float reach = 1e9f;
            for (int k = 0; k < 3; k++) {
                if (d[k] > 1e-6f) reach = std::min(reach, (hi[k] - p[k]) / d[k]);
                if (d[k] < -1e-6f) reach = std::min(reach, (lo[k] - p[k]) / d[k]);
            }
            EXPECT_LT(reach, 130.0f) << "camera " << c << " at " << t << " looks " << reach << " units far";
        }
        for (int i = 0; i < scene.lightCount; i++) {
            if (Z3D_GetLightIniFlag(&scene, std::uint16_t(i), "N", 0)) continue;
            TVector p;
            Z3D_GetLightPosition(&scene, &p, std::uint16_t(i), t, 1);
            EXPECT_TRUE(std::fabs(p.x) < room.x - 3 && std::fabs(p.z) < room.z - 3 && p.y >= 0 && p.y < 2)
                << scene.lights[i].name << " at " << t;
        }
    }
}

// True when a point lies inside a solid of the scene: a ray from it along +x crosses an odd number
// of faces of the static opaque objects (the room's east wall, where every such ray ends, left out).
bool InsideSolid(TZ3DScene& scene, TVector p)
{
    // Off any shared edge of two faces, where the ray would count one crossing twice.
    p.y += 0.0137f;
    p.z += 0.0071f;
    float wallX = -1e9f;
    for (int i = 0; i < scene.objectCount; i++)
        for (int k = 0; k < scene.objects[i].vertexCount; k++) wallX = std::max(wallX, scene.objects[i].vertices[k].x);
    int crossings = 0;
    for (int i = 0; i < scene.objectCount; i++) {
        if (Z3D_GetObjectIniFlag(&scene, std::uint16_t(i), "A", 0) || Z3D_GetObjectIniFlag(&scene, std::uint16_t(i), "T", 0) ||
            Z3D_GetObjectIniFlag(&scene, std::uint16_t(i), "LI", 0))
            continue;
        const TZ3DObject& o = scene.objects[i];
        for (std::uint32_t f = 0; f < o.faceCount; f++) {
            const TVector &a = o.vertices[o.faces[f].a], &b = o.vertices[o.faces[f].b], &c = o.vertices[o.faces[f].c];
            if (std::min({a.x, b.x, c.x}) > wallX - 0.5f) continue;
            // Barycentric test in the y-z plane, then where the face lies along the ray.
            float d = (b.z - c.z) * (a.y - c.y) + (c.y - b.y) * (a.z - c.z);
            if (std::fabs(d) < 1e-6f) continue;
            float u = ((b.z - c.z) * (p.y - c.y) + (c.y - b.y) * (p.z - c.z)) / d;
            float v = ((c.z - a.z) * (p.y - c.y) + (a.y - c.y) * (p.z - c.z)) / d;
            float w = 1 - u - v;
            if (u < 0 || v < 0 || w < 0) continue;
            if (u * a.x + v * b.x + w * c.x > p.x) crossings++;
        }
    }
    return crossings % 2 == 1;
}

TEST_F(Scene, DiscoCamerasPassThroughNoSolid)
{
    ASSERT_TRUE(Z3D_Load(&scene, "data\\disco3D.z3d", "data\\txt\\"));
    for (int i = 0; i < scene.objectCount; i++)
        if (!Flag(i, "A")) Z3D_BakeObject(&scene, std::uint16_t(i));
    // The test itself: the middle of the bar counter (a box) is inside a solid.
    int bar = Z3D_FindObject(&scene, "Bar");
    ASSERT_GE(bar, 0);
    TVector middle = {scene.objects[bar].sphere.cx, scene.objects[bar].sphere.cy, scene.objects[bar].sphere.cz};
    EXPECT_TRUE(InsideSolid(scene, middle));
    int ball = Z3D_FindObject(&scene, "MirrorBall");
    ASSERT_GE(ball, 0);
    for (float t = 30; t < 60 * 1800; t += 300) {
        TMatrix m;
        Z3D_GetObjectMatrix(&scene, &m, std::uint16_t(ball), t, 1);
        for (int c = 0; c < scene.cameraCount; c++) {
            TVector e = Eye(c, t, 1);
            EXPECT_FALSE(InsideSolid(scene, e)) << "camera " << c << " at " << t << ": " << e.x << " " << e.y << " " << e.z;
            float dx = e.x - m.m3, dy = e.y - m.m7, dz = e.z - m.m11;
            EXPECT_GT(std::sqrt(dx * dx + dy * dy + dz * dz), scene.objects[ball].sphere.r + 1.5f) << "camera " << c;
        }
    }
}

TEST_F(Scene, WaterHasSixDancersAndMovingThings)
{
    ASSERT_TRUE(Z3D_Load(&scene, "data\\Water.z3d", "data\\txt\\"));
    EXPECT_EQ(DancerLights(), 6);
    EXPECT_GE(scene.lightCount - DancerLights(), 2);
    EXPECT_GE(Z3D_GetCameraCount(&scene), 1);
    EXPECT_EQ(Z3D_GetFrameCount(&scene), 900) << "15 seconds at 60 frames a second";
    int sampled = 0, tracked = 0;
    for (int i = 0; i < scene.objectCount; i++) {
        const TZ3DObject& o = scene.objects[i];
        sampled += (o.flags & Z3D_Sampled) != 0;
        tracked += (o.flags & Z3D_Animated) && !(o.flags & Z3D_Sampled);
        if (o.flags & Z3D_Animated) {
            EXPECT_TRUE(Flag(i, "A")) << o.name << " moves but is drawn baked";
        }
        EXPECT_LT(o.vertexCount, 20000);
    }
    EXPECT_GE(sampled, 1);
    EXPECT_GE(tracked, 1);
    // Camera 0 flies toward the island: its last frame is much closer than its first.
    TVector a = Eye(0, 1, 2), b = Eye(0, 899, 2);
    EXPECT_LT(std::hypot(b.x, b.z), std::hypot(a.x, a.z) * 0.5);
}

TEST_F(Scene, LogoObjectStaysClearOfTheNameAndTheEqualiser)
{
    ASSERT_TRUE(Z3D_Load(&scene, "data\\oxo.z3d", "data\\txt\\"));
    ASSERT_GE(scene.objectCount, 1);
    const TZ3DObject& o = scene.objects[0];
    EXPECT_FALSE(o.flags & Z3D_Animated);
    EXPECT_GE(o.faceCount, 100u);
    EXPECT_LE(o.faceCount, 1000u);
    // Drawn in its own colour ("KK"), a saturated one: the renderer's grey light would wash out less.
    EXPECT_TRUE(Flag(0, "KK"));
    const std::uint32_t c = Z3D_GetObjectColor(&scene, 0);
    const int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
    EXPECT_GT(std::max({r, g, b}) - std::min({r, g, b}), 200) << std::hex << c;
    // The logo's camera: eye (-300 p, 200 p + 100, 0) straight down, 120 degrees across 320 pixels,
    // p from 0 to 1.5. The object's corners on screen stay out of the name's columns (61..248) and
    // the equaliser (250..316) in rows 82..162, and on screen from the start.
    const float f = 160.0f / std::tan(60.0f * 3.14159265f / 180.0f);
    for (float p = 0; p <= 1.5f; p += 0.05f) {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (int k = 0; k < o.vertexCount; k++) {
            const TVector& v = o.vertices[k];
            float depth = 200 * p + 100 - v.y;
            ASSERT_GT(depth, 1.0f);
            float x = 160 + (v.x + 300 * p) / depth * f, y = 120 - v.z / depth * f;
            x0 = std::min(x0, x); x1 = std::max(x1, x); y0 = std::min(y0, y); y1 = std::max(y1, y);
        }
        EXPECT_GT(std::min(x1 - x0, y1 - y0), 16.0f) << "too small to read at " << p;
        bool clear = y0 > 162 || y1 < 82 || x1 < 61 || x0 > 316;
        EXPECT_TRUE(clear) << "over the name at " << p << ": " << x0 << ".." << x1 << ", " << y0 << ".." << y1;
        EXPECT_TRUE(x0 > 0 && x1 < 320 && y1 < 240) << "off screen at " << p;
    }
}

// ---- Archive and music -------------------------------------------------------------------------

TEST_F(Content, ArchiveHoldsEveryNameTheIntroOpens)
{
    ASSERT_TRUE(CONCAT_Open("dovra3.zdf", true));
    std::set<std::string> names;
    for (std::uint32_t i = 0; i < CONCAT_Count(); i++) names.insert(CONCAT_Name(i));
    for (const std::string& name : IntroNames()) {
        EXPECT_TRUE(names.count(name)) << name;
        // Read through the file layer, which now serves the archive, and compare with the loose file.
        TFileHandle f = nullptr;
        ASSERT_TRUE(FILE_Open(&f, name.c_str(), "rb")) << name;
        std::vector<unsigned char> data(std::size_t(FILE_Size(f)));
        if (!data.empty()) FILE_Read(data.data(), 1, std::int32_t(data.size()), f);
        FILE_Close(f);
        std::string loose = name;
        std::replace(loose.begin(), loose.end(), '\\', '/');
        EXPECT_EQ(data, Bytes(loose)) << name;
    }
    CONCAT_Close();
}

TEST(Music, ModuleLoadsCleanlyLoopsAndLeavesHeadroom)
{
    std::vector<unsigned char> file = Bytes(fs::path(OMBRINE_RUN_DIR) / "dovra3.it");
    ASSERT_FALSE(file.empty());
    std::vector<std::string> messages;
    auto log = [](const char* message, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(message); };
    int error = 0;
    openmpt_module* mod = openmpt_module_create_from_memory2(file.data(), file.size(), log, &messages, nullptr,
                                                            nullptr, &error, nullptr, nullptr);
    ASSERT_NE(mod, nullptr);
    EXPECT_TRUE(messages.empty()) << messages.front();
    const char *type = openmpt_module_get_metadata(mod, "type");
    EXPECT_STREQ(type, "it");
    openmpt_free_string(type);  // the library's copy is ours to free
    double duration = openmpt_module_get_duration_seconds(mod);
    EXPECT_GE(duration, 120.0);
    EXPECT_LE(duration, 240.0);
    // Loudness in 4-second windows: no clipping, and a break clearly quieter than the main parts.
    const int rate = 22050;
    std::vector<float> l(4096), r(4096);
    double peak = 0, sum = 0, loudest = 0, quietest = 1e9;
    long n = 0;
    std::size_t got;
    while ((got = openmpt_module_read_float_stereo(mod, rate, l.size(), l.data(), r.data())) > 0) {
        for (std::size_t i = 0; i < got; i++) {
            peak = std::max({peak, double(std::fabs(l[i])), double(std::fabs(r[i]))});
            sum += l[i] * l[i] + r[i] * r[i];
            if (++n == 4 * rate) {
                double rms = std::sqrt(sum / (2.0 * n));
                loudest = std::max(loudest, rms);
                quietest = std::min(quietest, rms);
                sum = 0;
                n = 0;
            }
        }
    }
    // The loops are limited at 0.89 of full scale; resampled to half their rate they overshoot that
    // a little, and still do not clip.
    EXPECT_LT(peak, 0.97);
    EXPECT_GT(peak, 0.3);
    EXPECT_LT(quietest, loudest * 0.5) << "the break should stand out";
    // With endless repeat the song plays on past its end (it jumps back to its start).
    openmpt_module_set_repeat_count(mod, -1);
    openmpt_module_set_position_seconds(mod, duration - 1.0);
    std::size_t after = 0;
    for (int k = 0; k < 30; k++) after += openmpt_module_read_float_stereo(mod, rate, l.size(), l.data(), r.data());
    EXPECT_EQ(after, 30 * l.size());
    openmpt_module_destroy(mod);
}

// ---- Repeatable generation ---------------------------------------------------------------------

// Each generator run again into a fresh folder gives the same bytes as the build's run folder.
struct TGenerator { const char* program; const char* args; std::vector<const char*> files; };

TEST(Generation, GeneratorsRepeatTheirBytes)
{
    const std::string bin = std::string(OMBRINE_BINARY_DIR) + "/bin/";
    const std::string font = OMBRINE_FONT_FILE;
    const std::string pages = std::string(OMBRINE_SOURCE_DIR) + "/content/pages/";
    fs::path out = fs::temp_directory_path() / ("ombrine_content_" + std::to_string(::getpid()));
    fs::remove_all(out);
    fs::create_directories(out);
    const std::string o = out.string();
    const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {bin + "gen_fonts " + font + " " + o, {"font/avant.gif", "font/avant2.gif"}},
        {bin + "gen_logo " + font + " " + o, {"data/logo.gif"}},
        {bin + "gen_pictures " + font + " " + o, {"data/txt/txt0.jpg", "data/txt/txt7.jpg", "data/txt/txt14.jpg"}},
        {bin + "gen_pages " + o + " " + pages + "english.txt " + pages + "castellano.txt " + pages + "catala.txt",
         {"english.txt", "castellano.txt", "catala.txt"}},
        {bin + "gen_music " + o + "/dovra3.it", {"dovra3.it"}},
        {bin + "gen_setupart " + font + " " + o, {"setup_emblem.bmp", "setup_title.bmp", "setup_arrow.bmp", "setup_icon.bmp"}},
        {bin + "gen_scenes " + o, {"data/disco3D.z3d", "data/Water.z3d", "data/oxo.z3d"}},
    };
    for (const auto& [command, files] : runs) {
        SCOPED_TRACE(command);
        ASSERT_EQ(std::system(command.c_str()), 0);
        for (const std::string& f : files) {
            std::vector<unsigned char> again = Bytes(out / f), built = Bytes(fs::path(OMBRINE_RUN_DIR) / f);
            EXPECT_FALSE(again.empty()) << f;
            EXPECT_TRUE(again == built) << f << " differs from the build's copy";
        }
    }
    // The archive packed again from the regenerated files, in the built archive's order, is the same.
    std::string pack = std::string(OMBRINE_BINARY_DIR) + "/bin/ombrine zdf pack " + o + "/dovra3.zdf -C " + o;
    ASSERT_TRUE(CONCAT_Open((std::string(OMBRINE_RUN_DIR) + "/dovra3.zdf").c_str(), true));
    for (std::uint32_t i = 0; i < CONCAT_Count(); i++) {
        std::string name = CONCAT_Name(i);
        std::replace(name.begin(), name.end(), '\\', '/');
        pack += " " + name;
    }
    CONCAT_Close();
    pack += " > /dev/null 2>&1";
    ASSERT_EQ(std::system(pack.c_str()), 0);
    EXPECT_TRUE(Bytes(out / "dovra3.zdf") == Bytes(fs::path(OMBRINE_RUN_DIR) / "dovra3.zdf"));
    fs::remove_all(out);
}

} // namespace
