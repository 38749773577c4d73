// The built libombrine.so as a program sees it: loaded by name from the run folder, its twelve
// exports looked up by name (and nothing of its inside visible), one exchange closed by a key.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <cstdint>

namespace {

constexpr const char *LibraryPath = OMBRINE_RUN_DIR "/libombrine.so";
constexpr const char *Exports[] = {
    "SETUP_Init", "SETUP_AddDriver", "SETUP_GetDriver", "SETUP_AddResolution", "SETUP_GetResolution",
    "SETUP_GetFullScreen", "SETUP_GetLooped", "SETUP_GetSound", "SETUP_GetSoundQuality",
    "SETUP_GetSoundFlags", "SETUP_GetMMX", "SETUP_GetPriority",
};

using TAddDriver = void (*)(const char *);
using TAddResolution = void (*)(std::int32_t, std::int32_t, std::int32_t);
using TInit = std::uint8_t (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t, std::int32_t, std::int32_t);
using TGetInt = std::int32_t (*)();
using TGetByte = std::uint8_t (*)();
using TGetResolution = void (*)(std::int32_t *, std::int32_t *, std::uint8_t *);

void PushKey(SDL_Keycode key)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

// One loading of the library: add a driver with two modes, answer the window with `key` (pushed
// before the window opens: with boxes off no window takes it).
struct TExchange {
    std::uint8_t result;
    std::int32_t driver, width, height, flags, rate, mmx, priority;
    std::uint8_t depth, fullScreen;
};

TExchange RunOnce(SDL_Keycode key)
{
    void *lib = dlopen(LibraryPath, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib, nullptr) << dlerror();
    TExchange x{};
    if (!lib)
        return x;
    auto sym = [&](const char *n) { return dlsym(lib, n); };
    reinterpret_cast<TAddDriver>(sym("SETUP_AddDriver"))("Primary display");
    reinterpret_cast<TAddResolution>(sym("SETUP_AddResolution"))(640, 480, 16);
    reinterpret_cast<TAddResolution>(sym("SETUP_AddResolution"))(800, 600, 32);
    PushKey(key);
    x.result = reinterpret_cast<TInit>(sym("SETUP_Init"))(0, 800, 600, 32, 1, 0, 1, 1);
    x.driver = reinterpret_cast<TGetInt>(sym("SETUP_GetDriver"))();
    reinterpret_cast<TGetResolution>(sym("SETUP_GetResolution"))(&x.width, &x.height, &x.depth);
    x.fullScreen = reinterpret_cast<TGetByte>(sym("SETUP_GetFullScreen"))();
    x.flags = reinterpret_cast<TGetInt>(sym("SETUP_GetSoundFlags"))();
    x.rate = reinterpret_cast<TGetInt>(sym("SETUP_GetSoundQuality"))();
    x.mmx = reinterpret_cast<TGetInt>(sym("SETUP_GetMMX"))();
    x.priority = reinterpret_cast<TGetInt>(sym("SETUP_GetPriority"))();
    dlclose(lib);
    return x;
}

class SetupLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        setenv("OMBRINE_NOBOXES", "0", 1);
    }
    void TearDown() override
    {
        setenv("OMBRINE_NOBOXES", "1", 1);
        SDL_Quit();
    }
};

TEST_F(SetupLibrary, ExportsTheTwelveFunctionsAndHidesTheRest)
{
    void *lib = dlopen(LibraryPath, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *name : Exports)
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    for (const char *hidden : {"SETUP_Reset", "SETUP_State", "SETUP_RunWindow", "DLG_Open", "DLG_Run"})
        EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;
    dlclose(lib);
}

TEST_F(SetupLibrary, EnterRunsAndEscapeCancelsThroughTheLoadedLibrary)
{
    const TExchange run = RunOnce(SDLK_RETURN);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.driver, 0);
    EXPECT_EQ(run.width, 800);
    EXPECT_EQ(run.height, 600);
    EXPECT_EQ(run.depth, 32);
    EXPECT_EQ(run.fullScreen, 1);
    EXPECT_EQ(run.flags, 4);
    EXPECT_EQ(run.rate, 44100);
    EXPECT_EQ(run.mmx, 1);
    EXPECT_EQ(run.priority, 3);

    // A fresh loading: results start at zero again, the four flags are the program's.
    const TExchange cancel = RunOnce(SDLK_ESCAPE);
    EXPECT_EQ(cancel.result, 0);
    EXPECT_EQ(cancel.width, 0);
    EXPECT_EQ(cancel.rate, 0);
    EXPECT_EQ(cancel.fullScreen, 1);
    EXPECT_EQ(cancel.mmx, 1);
}

// Unattended (boxes off): no window; the exchange ends as RUN would with the initial choices, and the
// Escape meant for a window is left unread.
TEST_F(SetupLibrary, BoxesOffRunsWithTheInitialChoicesWithoutAWindow)
{
    setenv("OMBRINE_NOBOXES", "1", 1);
    const TExchange run = RunOnce(SDLK_ESCAPE);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.driver, 0);
    EXPECT_EQ(run.width, 800);
    EXPECT_EQ(run.height, 600);
    EXPECT_EQ(run.depth, 32);
    EXPECT_EQ(run.fullScreen, 1);
    EXPECT_EQ(run.flags, 4);
    EXPECT_EQ(run.rate, 44100);
    EXPECT_EQ(run.priority, 3);
    SDL_Event e;
    ASSERT_EQ(SDL_PollEvent(&e), 1);
    EXPECT_EQ(e.type, SDL_KEYDOWN);
}

} // namespace
