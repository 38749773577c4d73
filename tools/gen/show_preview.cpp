// Frames of the disco and the water scene drawn by the intro's own effect code (static lighting,
// sound-coloured floor, video wall, translucent cones, dancers, fog), one per camera, for people
// who make the scenes to see them as the show will. Not part of the build's data.
// Usage: show_preview RUNDIR OUTDIR [SECONDS [FOG]]
#include "gen.h"

#include "engine/engine.h"
#include "engine/texture.h"
#include "engine/view3d.h"
#include "engine/z3d.h"
#include "raster/zview.h"
#include "intro/dancers.h"
#include "intro/disco.h"
#include "intro/intro_local.h"
#include "intro/logo.h"
#include "intro/pages.h"
#include "intro/water.h"
#include "platform/clock.h"
#include "engine/render.h"
#include "base/global.h"
#include "sound/soundin.h"
#include "video/view.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

void Save(const std::string& path)
{
    gen::TRgb out(320, 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            std::uint32_t p = INTRO_WorkView->bits[y * 320 + x];
            out.Put(x, y, (p >> 16) & 255, (p >> 8) & 255, p & 255);
        }
    gen::WritePng(path, out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        gen::Fail("usage: show_preview RUNDIR OUTDIR [SECONDS]");
    std::string out = std::filesystem::absolute(argv[2]).string();
    double seconds = argc > 3 ? std::atof(argv[3]) : 12.0;
    std::filesystem::current_path(argv[1]);
    CLOCK_UseVirtual(60.0);
    if (!ENGINE_InitRender(16))
        gen::Fail("cannot start the renderer");
    TEXTURE_InitSlots(32);
    INTRO_ZOrder = &ENGINE_ZOrder;
    INTRO_Clipper = &ENGINE_Clipper;
    INTRO_WorkView = VIEW_Create(320, 240, 160, 120, 320, nullptr);
    INTRO_DiscoView3D = VIEW3D_Create(320, 200, 160.0f, 120.0f, 1.0f, 10000.0f, 70.0f, 1.0f);
    INTRO_DepthView = ZVIEW_Create(320, 240, 320, nullptr);
    DANCERS_SetZOrder(INTRO_ZOrder);
    if (!Z3D_Load(&INTRO_DiscoScene, "data\\disco3D.z3d", "data\\txt\\") ||
        !Z3D_Load(&INTRO_WaterScene, "data\\Water.z3d", "data\\txt\\"))
        gen::Fail("cannot load the scenes");
    WATER_Classify();
    DISCO_Classify();
    for (int i = 0; i < INTRO_Textures; i++) {
        char name[64];
        std::snprintf(name, sizeof name, "data\\txt\\txt%d.jpg", i);
        INTRO_TextureTable[i] = TEXTURE_Add(name);
    }
    DISCO_FindDancers();
    DANCERS_Init(DISCO_DancerCount());
    // The logo sets these before the disco starts; they stay for the rest of the show.
    RENDER_Ambient = 0x3F3F3F;
    RENDER_Highlight = 0x9F9F9F;
    // A lively sound so the floor and the dancers show what they do with music.
    const float level[SOUND_MeasureCount] = {0.45f, 0.5f, 0.6f, 0.35f, 0.25f, 0.5f, 0.7f};
    std::memcpy(SOUNDIN_Smooth, level, sizeof level);
    std::memcpy(SOUNDIN_Previous, level, sizeof level);
    VIEW_Set(INTRO_WorkView);
    ZVIEW_Set(INTRO_DepthView);
    CLOCK_Advance(std::uint32_t(seconds * 1000));
    DANCERS_ResetClock();
    GBL_Fog = argc > 4 ? std::uint8_t(std::atoi(argv[4])) : 1;
    float time = float(seconds * 1800);
    for (int c = 0; c < Z3D_GetCameraCount(&INTRO_DiscoScene); c++) {
        TMatrix camera;
        Z3D_GetCameraMatrix(&INTRO_DiscoScene, &camera, std::uint16_t(c), time, 1);
        VIEW3D_Setup(INTRO_DiscoView3D, 320, 200, 160.0f, 120.0f, 1.0f, 10000.0f, c == 5 ? 60.0f : 80.0f, 1.0f);
        VIEW3D_Set(INTRO_DiscoView3D);
        MISC_Fill32(INTRO_WorkView->bits, 0, 320 * 240);
        ZVIEW_Clear(0, 240);
        DISCO_Render(&camera, time);
        MISC_Fill32(INTRO_WorkView->bits, 0, 320 * 20);
        MISC_Fill32(INTRO_WorkView->bits + 220 * 320, 0, 320 * 20);
        Save(out + "/show_disco" + std::to_string(c) + ".png");
        CLOCK_Advance(17);
    }
    VIEW3D_Setup(INTRO_DiscoView3D, 320, 200, 160.0f, 120.0f, 1.0f, 10000.0f, 70.0f, 1.0f);
    VIEW3D_Set(INTRO_DiscoView3D);
    int frames = Z3D_GetFrameCount(&INTRO_WaterScene);
    for (int k = 0; k < 3; k++) {
        float frame = float(int(frames * (k / 2.0 * 0.999)));
        TMatrix camera;
        Z3D_GetCameraMatrix(&INTRO_WaterScene, &camera, 0, frame, 2);
        MISC_Fill32(INTRO_WorkView->bits, 0, 320 * 240);
        ZVIEW_Clear(20, 200);
        WATER_Render(&camera, frame);
        WATER_Dancers(&camera);
        Save(out + "/show_water" + std::to_string(k) + ".png");
    }
    // The logo sequence: its start (the object alone), half way through the letters, and its last frame.
    if (!LOGO_Init())
        gen::Fail("cannot load the logo");
    const float at[3] = {0.0f, 0.75f, 1.5f};
    for (int k = 0; k < 3; k++) {
        float p = at[k];
        MISC_Fill32(INTRO_WorkView->bits, 0, 320 * 240);
        LOGO_Frame(p - 0.5f);
        for (int letter = 1; letter <= 6; letter++) LOGO_Letter(letter, p - 0.1f * (letter - 1));
        LOGO_Object(p);
        Save(out + "/show_logo" + std::to_string(k) + ".png");
    }
    // A text page as the reading mode shows it, over a dark frame, with the web-address line.
    if (!INTRO_InitFonts() || !PAGES_Load("catala.txt"))
        gen::Fail("cannot load the fonts or the pages");
    std::vector<std::uint32_t> screen(640 * 480, 0x100818);
    TView* screenView = VIEW_Create(640, 480, 320, 240, 640, screen.data());
    VIEW_Set(screenView);
    PAGES_SetScreen(screen.data());
    for (int i = 0; i < 3; i++) PAGES_Next();
    for (int i = 0; i < 80; i++) PAGES_Decode();
    PAGES_Draw(screen.data(), screen.data(), 1);
    INTRO_DrawWebLine();
    gen::TRgb page(640, 480);
    for (int i = 0; i < 640 * 480; i++)
        page.Put(i % 640, i / 640, (screen[std::size_t(i)] >> 16) & 255, (screen[std::size_t(i)] >> 8) & 255,
                 screen[std::size_t(i)] & 255);
    gen::WritePng(out + "/show_page.png", page);
    return 0;
}
