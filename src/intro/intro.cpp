// The intro's main sequence.
#include "intro/intro.h"

#include "engine/engine.h"
#include "engine/texture.h"
#include "engine/view3d.h"
#include "engine/z3d.h"
#include "raster/zview.h"
#include "intro/dancers.h"
#include "intro/disco.h"
#include "intro/font.h"
#include "intro/fx.h"
#include "intro/intro_local.h"
#include "intro/logo.h"
#include "intro/pages.h"
#include "intro/water.h"
#include "platform/clock.h"
#include "platform/os.h"
#include "base/global.h"
#include "base/log.h"
#include "base/mem.h"
#include "sound/music.h"
#include "base/global.h"
#include "sound/soundin.h"
#include "timeline/guio.h"
#include "video/present.h"
#include "video/profile.h"
#include "video/view.h"

#include <cstdio>
#include <cstring>

TView *INTRO_WorkView = nullptr;
TView *INTRO_ScreenView = nullptr;
TView3D *INTRO_DiscoView3D = nullptr;
TZView *INTRO_DepthView = nullptr;
TZ3DScene INTRO_DiscoScene;
TZ3DScene INTRO_WaterScene;
TTexture *INTRO_TextureTable[INTRO_Textures];
ZW3D_BufferZOrder *INTRO_ZOrder = nullptr;
ZW3D_TriangleClipper *INTRO_Clipper = nullptr;
float INTRO_SceneTime = 0.0f;

static constexpr std::uint32_t INTRO_SavedBytes = INTRO_FrameWidth * INTRO_FrameHeight * 4;
static std::uint32_t *INTRO_SavedFrame = nullptr;

// What the scale-up cannot give again of the picture behind a text page: each even row's odd columns,
// which blend the frame with the one shown before it. The rest of that picture is the scale-up of the
// work view, which keeps the disco's last frame while pages are shown. They are kept in the depth
// view, which nothing uses while pages are shown (a block of their own if it is too small).
static constexpr std::uint32_t INTRO_BlendBytes = INTRO_FrameWidth / 2 * (INTRO_FrameHeight / 2) * 4;
static std::uint32_t *INTRO_PageBlend = nullptr;
static bool INTRO_BlendInDepth = false;

static std::size_t INTRO_DepthBytes()
{
    return INTRO_DepthView ? std::size_t{INTRO_DepthView->pitch} * INTRO_DepthView->height * sizeof(float) : 0;
}

// Gives the blended columns' room back: the depth view is left cleared (what the disco clears it to
// before drawing), a block of their own is freed.
static void INTRO_FreePageBackground()
{
    if (INTRO_PageBlend && INTRO_BlendInDepth) {
        if (INTRO_DepthView)
            std::memset(INTRO_DepthView->bits, 0, INTRO_DepthBytes());
    } else if (INTRO_PageBlend) {
        MEM_FreeMem(INTRO_PageBlend);
    }
    INTRO_PageBlend = nullptr;
    INTRO_BlendInDepth = false;
}

static void INTRO_FreeSavedScreen()
{
    if (INTRO_SavedFrame)
        MEM_FreeMem(INTRO_SavedFrame);
    INTRO_SavedFrame = nullptr;
    INTRO_FreePageBackground();
}

enum TFade { FADE_None, FADE_ToWhite, FADE_Black };

static bool INTRO_Quit()
{
    return GBL_Quit.load(std::memory_order_relaxed) != 0;
}

// Held now, or pressed and released since the last look (see GBL_KeyActive).
static bool INTRO_Held(int key)
{
    return GBL_KeyActive(key);
}

// Presents the screen view with a fade, then makes the work view current again.
static void INTRO_Present(TFade fade, float amount)
{
    VIEW_Set(INTRO_ScreenView);
    if (fade == FADE_ToWhite)
        FX_FadeWhite(amount, GBL_Bits, GBL_PixelCount);
    else if (fade == FADE_Black)
        FX_FadeBlack(amount, GBL_Bits, GBL_PixelCount);
    VIDEO_Present();
    VIEW_Set(INTRO_WorkView);
}

static void INTRO_ClearWork()
{
    VIEW_Set(INTRO_WorkView);
    MISC_Fill32(GBL_Bits, 0, GBL_PixelCount);
}

// Elapsed milliseconds of the phase that started at `start`, times `rate`.
static float INTRO_Progress(std::uint32_t start, float rate)
{
    return static_cast<float>(CLOCK_GetTicks() - start) * rate;
}

bool INTRO_Init()
{
    if (!ENGINE_Init(0, 0))
        return false;
    INTRO_ScreenView = ENGINE_ScreenView;
    INTRO_ZOrder = &ENGINE_ZOrder;
    INTRO_Clipper = &ENGINE_Clipper;
    if (!INTRO_ScreenView || INTRO_ScreenView->width != INTRO_FrameWidth ||
        INTRO_ScreenView->height != INTRO_FrameHeight) {
        LOG_Error("The intro draws a %i x %i frame; the display gave %u x %u", INTRO_FrameWidth, INTRO_FrameHeight,
                  INTRO_ScreenView ? INTRO_ScreenView->width : 0u, INTRO_ScreenView ? INTRO_ScreenView->height : 0u);
        INTRO_Free();
        return false;
    }
    static constexpr struct {
        std::uint32_t index;
        const char *name;
        std::uint32_t colour;  // 0x00BBGGRR
    } sections[] = {
        {INTRO_ProfileClear, "Clear", 0x808080}, {INTRO_ProfileScene, "Scene", 0x00FF00},
        {INTRO_ProfileDancers, "Dancers", 0x00FFFF}, {INTRO_ProfileFog, "Fog", 0xFF8000},
        {INTRO_ProfileScaleUp, "Scale up", 0xFF00FF}, {INTRO_ProfileOverlays, "Overlays", 0x0080FF},
    };
    for (const auto &section : sections)
        PROFILE_SetSection(section.index, section.name, section.colour);
    // Once the engine is up, a failure takes everything down again.
    if (!INTRO_Prepare()) {
        INTRO_Free();
        return false;
    }
    return true;
}

bool INTRO_Prepare()
{
    INTRO_WorkView = VIEW_Create(320, 240, 160, 120, 320, nullptr);
    INTRO_DiscoView3D = VIEW3D_Create(320, 200, 160.0f, 120.0f, 1.0f, 10000.0f, 70.0f, 1.0f);
    INTRO_DepthView = ZVIEW_Create(320, 240, 320, nullptr);
    if (!INTRO_WorkView || !INTRO_DiscoView3D || !INTRO_DepthView)
        return false;
    FX_SetViews(INTRO_WorkView, INTRO_ScreenView);
    PAGES_SetScreen(INTRO_ScreenView->bits);
    DANCERS_SetZOrder(INTRO_ZOrder);

    std::memset(&INTRO_DiscoScene, 0, sizeof INTRO_DiscoScene);
    std::memset(&INTRO_WaterScene, 0, sizeof INTRO_WaterScene);
    // A scene that does not load leaves its part of the show empty; the show goes on.
    Z3D_Load(&INTRO_DiscoScene, "data\\disco3D.z3d", "data\\txt\\");
    Z3D_Load(&INTRO_WaterScene, "data\\Water.z3d", "data\\txt\\");
    WATER_Classify();
    DISCO_Classify();

    LOGO_Init();

    for (int i = 0; i < INTRO_Textures; i++) {
        char name[64];
        std::snprintf(name, sizeof name, "data\\txt\\txt%d.jpg", i);
        INTRO_TextureTable[i] = TEXTURE_Add(name);
    }

    VIEW_Set(INTRO_WorkView);
    VIEW3D_Set(INTRO_DiscoView3D);
    ZVIEW_Set(INTRO_DepthView);
    DISCO_ResetCamera();
    INTRO_SceneTime = 0.0f;
    // More dancer lights than dancer records: the first 200 dance, and the log says so.
    if (!DISCO_FindDancers())
        LOG_Message("---- HAY MAS NINOS DE LA CUENTA!!! -----");
    return true;
}

void INTRO_BuildTimeline()
{
    GUIOv2_Init();
    GUIOv2_BaseAppend(WATER_Base, 15.0f, 0.0f, 0.0f);
    for (int t = 2; t <= 12; t++) {
        GUIOv2_LayerAppend(CREDITS_Line, 15, static_cast<float>(t), 1.0f, 0.0f, 0.0f);
        GUIOv2_ActionInsert(CREDITS_Next, static_cast<float>(t + 1));
    }
}

void INTRO_Free()
{
    Z3D_Free(&INTRO_DiscoScene);
    Z3D_Free(&INTRO_WaterScene);
    DISCO_FreeLists();
    WATER_FreeLists();
    LOGO_Free();
    for (TTexture *&texture : INTRO_TextureTable) {
        if (texture)
            TEXTURE_Delete(texture);
        texture = nullptr;
    }
    if (INTRO_WorkView)
        VIEW_Free(INTRO_WorkView);
    if (INTRO_DiscoView3D)
        VIEW3D_Free(INTRO_DiscoView3D);
    if (INTRO_DepthView)
        ZVIEW_Free(INTRO_DepthView);
    INTRO_WorkView = nullptr;
    INTRO_DiscoView3D = nullptr;
    INTRO_DepthView = nullptr;
    INTRO_FreeSavedScreen();
    INTRO_FreeFonts();
    GUIOv2_Free();
    FX_SetViews(nullptr, nullptr);
    ENGINE_Free();
    INTRO_ScreenView = nullptr;
}

// One disco frame: the black bands, the camera, the scene, the fog with the scale-up.
void INTRO_DiscoFrame()
{
    PROFILE_Begin(INTRO_ProfileClear);
    VIEW_Set(INTRO_WorkView);
    MISC_Fill32(GBL_Bits, 0, 6400);
    MISC_Fill32(GBL_Bits + 220 * 320, 0, 6400);
    ZVIEW_Clear(20, 200);
    PROFILE_End();
    TMatrix camera;
    DISCO_Camera(&camera);
    DISCO_Render(&camera, INTRO_SceneTime);
    PROFILE_Begin(INTRO_ProfileScaleUp);
    DISCO_FogScaleUp();
    PROFILE_End();
    INTRO_SceneTime += 30.0f;
}

// The logo with the frame at f, letters 1 to 6 at l[0..5], the object at o.
static void INTRO_LogoFrame(float f, const float *letters, float o)
{
    DANCERS_Advance();
    INTRO_ClearWork();
    LOGO_Frame(f);
    for (int k = 0; k < 6; k++)
        LOGO_Letter(k + 1, letters[k]);
    LOGO_Object(o);
    FX_ScaleUp();
}

// The last picture of the reading mode, kept for the fade that ends it; false (the fade is then left
// out) when there is no memory for it.
static bool INTRO_SaveScreen()
{
    INTRO_SavedFrame = static_cast<std::uint32_t *>(MEM_GetMem(INTRO_SavedBytes));
    if (!INTRO_SavedFrame)
        return false;
    std::memcpy(INTRO_SavedFrame, INTRO_ScreenView->bits, INTRO_SavedBytes);
    return true;
}

static void INTRO_RestoreScreen()
{
    std::memcpy(INTRO_ScreenView->bits, INTRO_SavedFrame, INTRO_SavedBytes);
}

// Keeps the blended columns of the disco frame on the screen, before a page is shown over it. Without
// memory for them the page is shown over the scale-up alone.
static void INTRO_KeepPageBackground()
{
    if (!INTRO_PageBlend && INTRO_DepthBytes() >= INTRO_BlendBytes) {
        INTRO_PageBlend = reinterpret_cast<std::uint32_t *>(INTRO_DepthView->bits);
        INTRO_BlendInDepth = true;
    }
    if (!INTRO_PageBlend && !(INTRO_PageBlend = static_cast<std::uint32_t *>(MEM_GetMem(INTRO_BlendBytes))))
        return;
    const std::uint32_t *row = INTRO_ScreenView->bits;
    std::uint32_t *kept = INTRO_PageBlend;
    for (int y = 0; y < INTRO_FrameHeight / 2; y++, row += 2 * INTRO_ScreenView->pitch)
        for (int x = 0; x < INTRO_FrameWidth / 2; x++)
            *kept++ = row[2 * x + 1];
}

// The picture behind a text page: the disco's last frame, dark blue (drawn again for each frame
// instead of being kept as a copy of the whole screen).
static void INTRO_PageBackground()
{
    FX_ScaleUp();
    if (INTRO_PageBlend) {
        std::uint32_t *row = INTRO_ScreenView->bits;
        const std::uint32_t *kept = INTRO_PageBlend;
        for (int y = 0; y < INTRO_FrameHeight / 2; y++, row += 2 * INTRO_ScreenView->pitch)
            for (int x = 0; x < INTRO_FrameWidth / 2; x++)
                row[2 * x + 1] = *kept++;
    }
    FX_Tint(INTRO_ScreenView->bits, INTRO_FrameWidth * INTRO_FrameHeight);
}

static bool INTRO_PrevKey()
{
    return INTRO_Held(VK_PRIOR) || INTRO_Held(VK_UP) || INTRO_Held(VK_LEFT);
}

static bool INTRO_NextKey()
{
    return INTRO_Held(VK_NEXT) || INTRO_Held(VK_DOWN) || INTRO_Held(VK_RIGHT);
}

// The reading mode: the disco until a page key, then a page appearing and shown, until ESC.
static void INTRO_Reading()
{
    int state = 0;
    float timer = 0.0f;
    std::uint32_t start = CLOCK_GetTicks();
    while (!INTRO_Quit()) {
        SOUNDIN_Update();
        if (state == 0) {
            INTRO_DiscoFrame();
            bool prev = INTRO_PrevKey(), next = !prev && INTRO_NextKey();
            if (prev || next) {
                INTRO_KeepPageBackground();
                start = CLOCK_GetTicks();
                timer = 0.0f;
                if (prev)
                    PAGES_Prev();
                else
                    PAGES_Next();
                state = 1;
                continue;  // nothing is presented in this frame
            }
            PROFILE_Begin(INTRO_ProfileOverlays);
            FX_SoundOverlay(0.0f);
            INTRO_DrawWebLine();
            PROFILE_End();
            INTRO_Present(FADE_None, 0.0f);
        } else if (state == 1) {
            DANCERS_Advance();
            INTRO_PageBackground();
            VIEW_Set(INTRO_ScreenView);
            PAGES_Reveal(timer);
            timer = static_cast<float>(CLOCK_GetTicks() - start) * 0.001f;
            if (timer > 1.0f) {
                state = 2;
                start = CLOCK_GetTicks();
                timer = 0.0f;
            }
            FX_SoundOverlay(0.0f);
            INTRO_Present(FADE_None, 0.0f);
        } else {
            DANCERS_Advance();
            INTRO_PageBackground();
            VIEW_Set(INTRO_ScreenView);
            PAGES_Show();
            FX_SoundOverlay(0.0f);
            INTRO_Present(FADE_None, 0.0f);
            // Each look takes a quick press, so the keys are looked at once.
            const bool prev = INTRO_PrevKey(), next = !prev && INTRO_NextKey();
            if (prev || next) {
                if (prev)
                    PAGES_Prev();
                else
                    PAGES_Next();
                state = 1;
                start = CLOCK_GetTicks();
                timer = 0.0f;
            } else if (INTRO_Held(VK_SPACE)) {
                state = 0;
            } else {
                timer = static_cast<float>(CLOCK_GetTicks() - start) * 0.00004f;
                if (timer > 1.0f)
                    state = 0;
            }
            if (state == 0)
                INTRO_FreePageBackground();
        }
    }
}

// The show cannot start: its reason is logged; the program ends with status 1.
static void INTRO_Fail()
{
    GBL_DemoFailed.store(1, std::memory_order_relaxed);
}

void INTRO_Run()
{
    if (!SOUNDIN_Start())
        return INTRO_Fail();
    if (!INTRO_Init())
        return INTRO_Fail();
    if (!DANCERS_Init(DISCO_DancerCount()))
        LOG_Message("Dancers left out");
    if (!PAGES_Load(GBL_Language))
        LOG_Message("No text pages");
    INTRO_InitFonts();
    CREDITS_Reset();
    INTRO_BuildTimeline();
    LOG_Begin("Start demo...");
    // Everything the show draws with is loaded: what the loading freed goes back to the system
    // instead of staying resident for the whole show.
    OS_DebugOutput(OS_ReleaseFreeMemory() ? "Free heap memory given back to the system\n"
                                          : "No free heap memory to give back\n");

    // 1: the logo's frame out of white; 2: held.
    std::uint32_t start = CLOCK_GetTicks();
    static constexpr float none[6] = {0, 0, 0, 0, 0, 0};
    for (float p; !INTRO_Quit() && (p = INTRO_Progress(start, 0.0005f)) < 1.0f;) {
        INTRO_LogoFrame(0.0f, none, 0.0f);
        INTRO_Present(FADE_ToWhite, 1.0f - p);
    }
    start = CLOCK_GetTicks();
    while (!INTRO_Quit() && CLOCK_GetTicks() - start < 2000) {
        INTRO_LogoFrame(0.0f, none, 0.0f);
        INTRO_Present(FADE_None, 0.0f);
    }
    // 3: the letters one after another, then the bands; 4: held and faded to black.
    start = CLOCK_GetTicks();
    for (float p; !INTRO_Quit() && (p = INTRO_Progress(start, 0.0002f)) < 1.5f;) {
        const float letters[6] = {p, p - 0.1f, p - 0.2f, p - 0.3f, p - 0.4f, p - 0.5f};
        INTRO_LogoFrame(p - 0.5f, letters, p);
        INTRO_Present(FADE_None, 0.0f);
    }
    start = CLOCK_GetTicks();
    static constexpr float final[6] = {1.5f, 1.4f, 1.3f, 1.2f, 1.1f, 1.0f};
    for (float p; !INTRO_Quit() && (p = INTRO_Progress(start, 0.0005f)) < 1.0f;) {
        INTRO_LogoFrame(1.0f, final, 1.5f);
        INTRO_Present(FADE_Black, 1.0f - p);
    }

    // The show never comes back to the logo: its picture and model are given back before the disco.
    LOGO_Free();
    OS_ReleaseFreeMemory();

    MUSIC_SetVolume(0);
    if (!INTRO_Quit())
        MUSIC_Play();

    // 5: the disco fades in with the music.
    start = CLOCK_GetTicks();
    for (float p; !INTRO_Quit() && (p = INTRO_Progress(start, 0.0005f)) < 1.0f;) {
        DANCERS_Advance();
        INTRO_DiscoFrame();
        INTRO_DrawWebLine();
        INTRO_Present(FADE_Black, p);
        MUSIC_SetVolume(static_cast<int>(p * 100.0f));
    }
    // 6: reading mode until ESC.
    INTRO_Reading();

    // 7: the last picture fades out with the music turned down; a closed window or an interrupt
    // skips the whole ending.
    if (!GBL_Close.load(std::memory_order_relaxed))
        GBL_Quit.store(0, std::memory_order_relaxed);
    INTRO_FreePageBackground();
    const bool saved = INTRO_SaveScreen();
    start = CLOCK_GetTicks();
    for (float p; saved && !INTRO_Quit() && (p = INTRO_Progress(start, 0.0005f)) < 1.0f;) {
        DANCERS_Advance();
        INTRO_RestoreScreen();
        float f = 1.0f - p;
        INTRO_Present(FADE_Black, f);
        MUSIC_SetVolume(static_cast<int>(f * 80.0f + 20.0f));
    }
    INTRO_FreeSavedScreen();
    // 8: the water scene fades in.
    INTRO_ClearWork();
    start = CLOCK_GetTicks();
    for (float p; !INTRO_Quit() && (p = INTRO_Progress(start, 0.0005f)) < 1.0f;) {
        VIEW_Set(INTRO_WorkView);
        WATER_FirstFrame();
        INTRO_Present(FADE_Black, p);
    }
    // 9: the timeline: water under the credits.
    DANCERS_ResetClock();
    if (!INTRO_Quit())
        GUIOv2_Run();

    LOG_End();
    INTRO_Free();
}
