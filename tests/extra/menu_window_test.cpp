// The start menu window: what it shows for the menu's choices, how the mouse and the keys change
// them, START and QUIT, the choices remembered for the next run, and ShowMenu of the built
// libextra.so choosing between the window and confirming at once.
#include "dlg_script.h"
#include "menu_state.h"
#include "menuwin.h"
#include "shell/test_folder.h"

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef OMBRINE_HAVE_X11
#include "xshot_script.h"
#endif

namespace {

std::vector<std::string> Entries(TDialog &d, int id)
{
    TDlgControl *c = DLG_Control(d, id);
    return c ? c->entries : std::vector<std::string>{};
}

std::string ReadFile(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A program folder with two music files (and one file that is not music) beside the intro's own.
class MenuWindow : public ::testing::Test {
protected:
    TestFolder folder;
    void SetUp() override
    {
        std::filesystem::create_directories("prog");
        for (const char *f : {"prog/a.xm", "prog/b.it", "prog/notes.txt"})
            TestFolder::Write(f, "x");
        DLG_SetArtDir(OMBRINE_RUN_DIR "/");
        MENU_Begin("dovra3.it", "prog/", "extra.cfg");
    }
    void TearDown() override { MENU_End(); }
};

TEST_F(MenuWindow, ShowsTheChoicesAndRemembersWhatStartTook)
{
    TDlgScript s;
    // The steps are only queued here and play inside MENU_RunWindow after Install, so this check
    // sees the window before the picks below have changed anything.
    s.Check([](TDialog &d) {
        EXPECT_EQ(Entries(d, MENU_IdLanguage), (std::vector<std::string>{"English", "Castellano", "Catal\xc3\xa0"}));
        EXPECT_EQ(DLG_ComboSelection(d, MENU_IdLanguage), 0);
        // The intro's own music stands first and the folder's files follow; notes.txt is left out,
        // so index 2 picked below is b.it.
        EXPECT_EQ(Entries(d, MENU_IdMusic), (std::vector<std::string>{"dovra3.it", "a.xm", "b.it"}));
        EXPECT_EQ(DLG_ComboSelection(d, MENU_IdMusic), 0);
        EXPECT_TRUE(DLG_GetCheck(d, MENU_IdFog));
        EXPECT_EQ(DLG_FocusId(d), MENU_IdLanguage);
    });
    s.Pick(MENU_IdLanguage, 2);
    s.Pick(MENU_IdMusic, 2);
    s.Click(MENU_IdFog);
    s.Key(SDLK_RETURN);
    s.Install();
    ASSERT_EQ(MENU_RunWindow(), 1);
    EXPECT_STREQ(MENU_LanguageFile(), "catala.txt");
    EXPECT_STREQ(MENU_MusicFile(), "b.it");
    EXPECT_FALSE(MENU_Fog());
    ASSERT_TRUE(MENU_Confirm(false));
    const std::string cfg = ReadFile("extra.cfg");
    EXPECT_NE(cfg.find("Language=catala.txt"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("Music=b.it"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("Fog=0"), std::string::npos) << cfg;

    // The next run opens with them.
    MENU_End();
    // The settings saved above choose what the new window opens with: catala.txt is language 2,
    // b.it is music 2 and Fog=0 clears the switch.
    MENU_Begin("dovra3.it", "prog/", "extra.cfg");
    TDlgScript next;
    next.Check([](TDialog &d) {
        EXPECT_EQ(DLG_ComboSelection(d, MENU_IdLanguage), 2);
        EXPECT_EQ(DLG_ComboSelection(d, MENU_IdMusic), 2);
        EXPECT_FALSE(DLG_GetCheck(d, MENU_IdFog));
    });
    next.Key(SDLK_ESCAPE);
    next.Install();
    EXPECT_EQ(MENU_RunWindow(), 0);
}

struct TMenuCase {
    const char *name;
    std::vector<SDL_Keycode> keys;   // pressed in order (0: click `click` instead)
    int click;
    int result;
    const char *language, *music;
    bool fog;
};

TEST_F(MenuWindow, KeysAndButtonsStartOrQuit)
{
    // The focus starts on the language list. KeyboardOnly goes Down to Castellano, Tab to the
    // music, Down to a.xm, Tab to the fog switch, Space to clear it, and Enter starts. In
    // TabToQuitThenEnter four Tabs pass music, fog and START to reach QUIT, where Enter presses
    // the focused button and so gives 0 instead of 1.
    const TMenuCase cases[] = {
        {"Enter", {SDLK_RETURN}, 0, 1, "english.txt", "dovra3.it", true},
        {"Escape", {SDLK_ESCAPE}, 0, 0, "english.txt", "dovra3.it", true},
        {"StartButton", {0}, DLG_OK, 1, "english.txt", "dovra3.it", true},
        {"QuitButton", {0}, DLG_CANCEL, 0, "english.txt", "dovra3.it", true},
        {"XButton", {0}, MENU_IdClose, 0, "english.txt", "dovra3.it", true},
        {"KeyboardOnly", {SDLK_DOWN, SDLK_TAB, SDLK_DOWN, SDLK_TAB, SDLK_SPACE, SDLK_RETURN}, 0, 1,
         "castellano.txt", "a.xm", false},
        {"TabToQuitThenEnter", {SDLK_TAB, SDLK_TAB, SDLK_TAB, SDLK_TAB, SDLK_RETURN}, 0, 0, "english.txt",
         "dovra3.it", true},
    };
    for (const TMenuCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs fresh choices: without this, castellano.txt and a.xm from KeyboardOnly
        // would still be chosen in the case after it, which expects the defaults.
        MENU_End();
        MENU_Begin("dovra3.it", "prog/", "extra.cfg");
        TDlgScript s;
        for (SDL_Keycode k : c.keys) {
            if (k)
                s.Key(k);
            else
                s.Click(c.click);
        }
        s.Install();
        EXPECT_EQ(MENU_RunWindow(), c.result);
        EXPECT_EQ(s.next, s.steps.size());
        EXPECT_STREQ(MENU_LanguageFile(), c.language);
        EXPECT_STREQ(MENU_MusicFile(), c.music);
        EXPECT_EQ(MENU_Fog(), c.fog);
    }
}

TEST_F(MenuWindow, NoMusicLeavesTheListDisabled)
{
    // SetUp has already begun a menu with music, so that one is ended first. The empty/ folder is
    // never created, and a missing folder simply adds no music.
    MENU_End();
    MENU_Begin("", "empty/", "extra.cfg");
    TDlgScript s;
    s.Check([](TDialog &d) {
        EXPECT_TRUE(Entries(d, MENU_IdMusic).empty());
        EXPECT_FALSE(DLG_Control(d, MENU_IdMusic)->enabled);
    });
    s.Key(SDLK_TAB);   // from the language list straight to the fog switch
    s.Check([](TDialog &d) { EXPECT_EQ(DLG_FocusId(d), MENU_IdFog); });
    s.Key(SDLK_RETURN);
    s.Install();
    EXPECT_EQ(MENU_RunWindow(), 1);
    // EXPECT_STREQ tells a null pointer from an empty string, so MENU_MusicFile has to give a real
    // string even without music.
    EXPECT_STREQ(MENU_MusicFile(), "");
}

TEST_F(MenuWindow, NoDisplayMeansNoWindow)
{
    const char *old = std::getenv("SDL_VIDEODRIVER");
    // Copied before setenv, which may overwrite or move the text getenv pointed to.
    const std::string saved = old ? old : "";
    setenv("SDL_VIDEODRIVER", "no-such-display", 1);
    TDlgScript s;   // no steps: a window that did open would end at once with 9999
    s.Install();
    const int r = MENU_RunWindow();
    if (old)
        setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(s.titles.empty());
}

TEST(MenuRegion, EmblemJoinedToASlantedRectangle)
{
    struct TPixel { int x, y; bool inside; };
    // The right edge is exclusive at row 100, with 524 inside and 525 outside, and it slants: at
    // row 188 even 522 is out. Row 200 is already below the rectangle at x 400, while (128, 240)
    // still belongs to the region through the part at the left that reaches lower.
    constexpr TPixel pixels[] = {{300, 100, true}, {524, 100, true}, {525, 100, false}, {522, 188, false},
                                 {10, 124, true},  {400, 200, false}, {128, 240, true}};
    for (const TPixel &p : pixels)
        EXPECT_EQ(MENU_InRegion(p.x, p.y), p.inside) << p.x << "," << p.y;
}

// ShowMenu of the built library, as the intro calls it.
class MenuLibrary : public ::testing::Test {
protected:
    TestFolder folder;
    // Null until SetUp fills them, because googletest runs TearDown even after an ASSERT stopped
    // SetUp halfway, and TearDown tests them before use.
    void *lib = nullptr;
    unsigned char (*show)(char *) = nullptr;
    const char *(*music)() = nullptr;
    const char *(*language)() = nullptr;
    void (*freeMenu)() = nullptr;

    void SetUp() override
    {
        // The video subsystem also brings up the event queue, which PushKey needs before ShowMenu
        // has run.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        lib = dlopen(OMBRINE_RUN_DIR "/libextra.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        show = reinterpret_cast<unsigned char (*)(char *)>(dlsym(lib, "ShowMenu"));
        music = reinterpret_cast<const char *(*)()>(dlsym(lib, "GetMusic"));
        language = reinterpret_cast<const char *(*)()>(dlsym(lib, "GetIdioma"));
        freeMenu = reinterpret_cast<void (*)()>(dlsym(lib, "FreeMenu"));
        ASSERT_TRUE(show && music && language && freeMenu);
        for (const char *hidden : {"MENU_RunWindow", "DLG_Open"})
            EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;
    }
    void TearDown() override
    {
        // FreeMenu is code inside the library, so it has to run before dlclose unmaps it.
        if (freeMenu)
            freeMenu();
        if (lib)
            dlclose(lib);
        SDL_Quit();
        // Boxes are switched off again for whatever test runs next, since the tests here change
        // the variable for the whole process.
        setenv("OMBRINE_NOBOXES", "1", 1);
    }
    // Queues the key ahead of time, because ShowMenu does not return until the window is closed.
    // SDL copies the event, so the local one may go out of scope.
    static void PushKey(SDL_Keycode key)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
};

TEST_F(MenuLibrary, WindowDecidesWhenBoxesAreAllowed)
{
    setenv("OMBRINE_NOBOXES", "0", 1);
    char buffer[256] = "dovra3.it";
    PushKey(SDLK_ESCAPE);
    EXPECT_EQ(show(buffer), 0);
    EXPECT_FALSE(std::filesystem::exists("extra.cfg"));
    PushKey(SDLK_DOWN);   // Castellano
    PushKey(SDLK_RETURN);
    EXPECT_EQ(show(buffer), 1);
    EXPECT_STREQ(language(), "castellano.txt");
    EXPECT_STREQ(music(), "dovra3.it");
    EXPECT_NE(ReadFile("extra.cfg").find("Language=castellano.txt"), std::string::npos);
}

TEST_F(MenuLibrary, UnattendedRunsConfirmWithoutAWindow)
{
    struct TCase {
        const char *name, *noBoxes, *settings;
    };
    // Either switch is enough: boxes turned off by the environment, or boxes allowed but Ask=0 in
    // the settings. Both cases still take the saved language.
    const TCase cases[] = {
        {"BoxesOff", "1", "Language=catala.txt\n"},
        {"AskOff", "0", "Language=catala.txt\nAsk=0\n"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        setenv("OMBRINE_NOBOXES", c.noBoxes, 1);
        TestFolder::Write("extra.cfg", c.settings);
        // Were a window shown, this Escape would decline the menu.
        PushKey(SDLK_ESCAPE);
        char buffer[256] = "dovra3.it";
        EXPECT_EQ(show(buffer), 1);
        EXPECT_STREQ(language(), "catala.txt");
        // With no window nobody takes the Escape from the queue, so it is thrown away before the
        // next case pushes its own.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

TEST(MenuScreenshot, WindowAndOpenList)
{
#ifndef OMBRINE_HAVE_X11
    GTEST_SKIP() << "built without X11";
#else
    const char *want = std::getenv("OMBRINE_SCREENSHOTS");
    if (!want || std::string(want) != "1" || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "screenshots are taken under Xvfb only";
    TestFolder folder;
    std::filesystem::create_directories("prog");
    for (const char *f : {"prog/disco_night.xm", "prog/water.ogg", "prog/remix.it"})
        TestFolder::Write(f, "x");
    DLG_SetArtDir(OMBRINE_RUN_DIR "/");
    MENU_Begin("dovra3.it", "prog/", "extra.cfg");
    const std::string out = folder.Path().parent_path().string() + "/";
    TDlgScript s;
    XSHOT_AddShot(s, out + "menu_window.png", [](const TXShot &x) {
        EXPECT_EQ(x.AtWindow(400, 183), 0xCCCCCCu);
        EXPECT_NE(x.AtWindow(520, 250), 0xCCCCCCu);
    });
    s.Click(MENU_IdMusic);
    XSHOT_AddShot(s, out + "menu_list.png", nullptr);
    // The first Escape closes the open music list and the second the window, which is why two are
    // needed for the result 0.
    s.Key(SDLK_ESCAPE);
    s.Key(SDLK_ESCAPE);
    s.Install();
    EXPECT_EQ(MENU_RunWindow(), 0);
    EXPECT_EQ(s.next, s.steps.size());
    // No fixture here, so the menu is ended by hand.
    MENU_End();
#endif
}

} // namespace
