// TYPEFACE_FindFile against the machine's font catalogue (the fonts scripts/deps.sh installs) and
// against catalogues the tests write themselves (FONTCONFIG_FILE naming a folder of their own), so
// that a file is shown to be found through the catalogue and not at a fixed path; what the
// presenter and the dialog font do with a catalogue that lacks their fonts, and with a font engine or
// catalogue library that cannot be loaded.
#include "platform/dialog.h"
#include "platform/sdl/dialog_sdl.h"
#include "platform/sdl/fontlib.h"
#include "platform/typeface.h"
#include "platform/window.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The files the overlay texts and the dialog font were opened from before the catalogue chose them.
constexpr const char *kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char *kDejaVuCondensed = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf";

struct TFound {
    bool ok;
    std::string path, error;
};

TFound Find(const char *pattern, int pathSize = 4096)
{
    char path[4096] = "unchanged", error[1024] = "unchanged";
    const bool ok = TYPEFACE_FindFile(pattern, path, pathSize, error, sizeof error);
    return {ok, path, error};
}

// What a presenter said when it drew one frame with a text: whether it opened (and its note there,
// which has to be empty: the font is opened with the first text), the note for the log after the
// frame, whether a second frame gave another, and stderr.
struct TShown {
    bool open;
    std::string note;
    bool noteAgain;
    std::string said;
};

TShown ShowText()
{
    TShown shown{false, "", false, ""};
    char error[512] = "";
    if (!WINDOW_Register([](const TWindowEvent &) {}, error, sizeof error)
        || !WINDOW_Create("typeface", 64, 48, WINDOW_FixedFrame, true, error, sizeof error)) {
        ADD_FAILURE() << error;
        return shown;
    }
    const TPresentSetup setup{PRESENT_Windowed, 0, 64, 48, 64, 48, 32, PRESENTER_Software};
    ::testing::internal::CaptureStderr();
    shown.open = PRESENTER_Open(setup, error, sizeof error);
    EXPECT_STREQ(error, "");
    std::vector<std::uint32_t> pixels(64 * 48, 0x204060);
    const TOverlayItem items[] = {{OVERLAY_Fill, 2, 2, 40, 12, 0xFF0000, nullptr},
                                  {OVERLAY_Text, 4, 20, 4, 20, 0xFFFFFF, "fps: 59.94"}};
    const TFrame frame{pixels.data(), 64 * 4, items, 2};
    char note[2048] = "";
    if (shown.open) {
        PRESENTER_Show(frame, nullptr);
        if (PRESENTER_TakeNote(note, sizeof note))
            shown.note = note;
        PRESENTER_Show(frame, nullptr);
        shown.noteAgain = PRESENTER_TakeNote(note, sizeof note);
    }
    shown.said = ::testing::internal::GetCapturedStderr();
    PRESENTER_Close();
    WINDOW_Unregister();
    return shown;
}

TEST(TypefaceLookup, FindsInstalledFamiliesAsTheCatalogueNamesThem)
{
    struct Case { const char *pattern; const char *file; };
    constexpr Case cases[] = {
        {"DejaVu Sans:style=Book", "DejaVuSans.ttf"},
        {"DejaVu Sans Condensed:style=Condensed", "DejaVuSansCondensed.ttf"},
        {"dejavu  SANS", "DejaVuSans.ttf"},                   // blanks and case as fontconfig compares
        {"DejaVu Sans:style=Bold", "DejaVuSans-Bold.ttf"},
        {"DejaVu Sans:style=NoSuchStyle", "DejaVuSans.ttf"},  // a style is a preference
        {"URW Gothic:style=Demi:fontformat=CFF", "URWGothic-Demi.otf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        const TFound f = Find(c.pattern);
        ASSERT_TRUE(f.ok) << f.error;
        EXPECT_EQ(fs::path(f.path).filename(), c.file);
        EXPECT_TRUE(fs::is_regular_file(f.path));
        EXPECT_EQ(f.error, "");
    }
    // Where Debian puts DejaVu, the catalogue gives the very files the fixed paths named.
    if (fs::exists(kDejaVuSans)) {
        EXPECT_EQ(Find("DejaVu Sans:style=Book").path, kDejaVuSans);
    }
    if (fs::exists(kDejaVuCondensed)) {
        EXPECT_EQ(Find("DejaVu Sans Condensed:style=Condensed").path, kDejaVuCondensed);
    }
    // A generic family takes the catalogue's choice, whatever it is.
    const TFound generic = Find("sans-serif");
    EXPECT_TRUE(generic.ok) << generic.error;
}

TEST(TypefaceLookup, RefusesWhatIsNotInstalledWithALineSayingSo)
{
    struct Case { const char *pattern; int pathSize; const char *line; };
    constexpr Case cases[] = {
        // fontconfig answers with its fallback (some sans font): that is no match.
        {"No Such Family Ombrine", 4096, "no font \"No Such Family Ombrine\" is installed (fontconfig's nearest is "},
        {"No Such Family Ombrine:style=Bold", 4096, "no font \"No Such Family Ombrine:style=Bold\" is installed"},
        {"", 4096, "no font named (an empty font pattern)"},
        {"DejaVu Sans:weight=heavyish", 4096, "\"DejaVu Sans:weight=heavyish\" is not a font pattern"},
        {"DejaVu Sans:style=Book", 8, "the font file of \"DejaVu Sans:style=Book\" has a path longer than 7 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        const TFound f = Find(c.pattern, c.pathSize);
        EXPECT_FALSE(f.ok);
        EXPECT_EQ(f.path, "");  // never a half-written path
        EXPECT_EQ(f.error.rfind(c.line, 0), 0u) << f.error;
    }
    EXPECT_FALSE(TYPEFACE_FindFile(nullptr, nullptr, 0, nullptr, 0));  // no buffers: no crash
}

// A catalogue of the test's own: FONTCONFIG_FILE names a configuration that lists one folder, and
// fontconfig reloads it. The system's catalogue comes back at the end.
class TypefaceCatalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::current_path() / ("typeface_catalogue." + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "fonts");
        std::ofstream(root / "fonts.conf") << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                              "<fontconfig><dir>" << (root / "fonts").string() << "</dir><cachedir>"
                                           << (root / "cache").string() << "</cachedir></fontconfig>\n";
    }
    void TearDown() override
    {
        unsetenv("FONTCONFIG_FILE");
        FcInitReinitialize();
        fs::remove_all(root);
    }
    // Loads the catalogue as the folder now holds it.
    void Load()
    {
        setenv("FONTCONFIG_FILE", (root / "fonts.conf").c_str(), 1);
        ASSERT_TRUE(FcInitReinitialize());
    }
    fs::path root;
};

TEST_F(TypefaceCatalogue, FindsAFontWhereverTheCatalogueHasIt)
{
    if (!fs::exists(kDejaVuSans))
        GTEST_SKIP() << kDejaVuSans << " is not installed";
    const fs::path copy = root / "fonts" / "any-name.ttf";
    fs::copy_file(kDejaVuSans, copy);
    Load();
    TFound f = Find("DejaVu Sans:style=Book");
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(f.path, copy.string());
    // The condensed face is not in this catalogue: its nearest is the copy, which is no match.
    f = Find("DejaVu Sans Condensed:style=Condensed");
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.error, "no font \"DejaVu Sans Condensed:style=Condensed\" is installed (fontconfig's nearest is "
                       "DejaVu Sans, " + copy.string() + ")");
    // A catalogue that still lists a removed file: the file is checked, not trusted.
    fs::remove(copy);
    f = Find("DejaVu Sans:style=Book");
    EXPECT_FALSE(f.ok);
    EXPECT_NE(f.error.find(copy.string() + ", which is not there"), std::string::npos) << f.error;
}

TEST_F(TypefaceCatalogue, EmptyCatalogueLeavesTheOverlayTextsOutWithALine)
{
    Load();
    const TFound f = Find("DejaVu Sans:style=Book");
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.error.rfind("no font \"DejaVu Sans:style=Book\"", 0), 0u) << f.error;

    const TShown shown = ShowText();
    // The bars are drawn, their texts not, and the log (once) and stderr say why.
    EXPECT_TRUE(shown.open) << shown.note;
    EXPECT_EQ(shown.note.rfind("the overlay texts are not drawn: no font \"DejaVu Sans:style=Book\"", 0), 0u)
        << shown.note;
    EXPECT_NE(shown.said.find("the overlay texts are not drawn: no font \"DejaVu Sans:style=Book\""),
              std::string::npos) << shown.said;
    EXPECT_FALSE(shown.noteAgain);
}

// The font engine and the catalogue are loaded by name when first needed: one that is not there, or
// a library that lacks their calls, leaves the texts out with the loader's reason, as a font engine
// that does not start does.
TEST(TypefaceLibraries, UnloadableLibrariesLeaveTheTextsOutWithTheReason)
{
    struct Case {
        const char *file;
        const char *engineReason, *catalogueReason;  // how the reasons begin
    };
    const Case cases[] = {
        {"libombrine-no-such-library.so.0", "libombrine-no-such-library.so.0: cannot open shared object file",
         "libombrine-no-such-library.so.0: cannot open shared object file"},
        {"libz.so.1", "libz.so.1 lacks TTF_Init, TTF_Quit, ", "libz.so.1 lacks FcInit, FcNameParse, "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        FONTLIB_UseFiles(c.file, c.file);
        const TFound f = Find("DejaVu Sans:style=Book");
        EXPECT_FALSE(f.ok);
        EXPECT_EQ(f.error.rfind(std::string("no font \"DejaVu Sans:style=Book\": no font catalogue (")
                                + c.catalogueReason, 0), 0u) << f.error;
        char error[512] = "";
        EXPECT_FALSE(DLGWIN_Begin(error, sizeof error));
        EXPECT_EQ(std::string(error).rfind(std::string("no font engine (") + c.engineReason, 0), 0u) << error;
        const TShown shown = ShowText();
        EXPECT_TRUE(shown.open) << shown.note;
        EXPECT_EQ(shown.note.rfind(std::string("the overlay texts are not drawn: no font engine (") + c.engineReason,
                                   0), 0u) << shown.note;
        EXPECT_FALSE(shown.noteAgain);
    }
    FONTLIB_UseFiles(nullptr, nullptr);
    EXPECT_TRUE(Find("DejaVu Sans:style=Book").ok);
    char error[512] = "";
    ASSERT_TRUE(DLGWIN_Begin(error, sizeof error)) << error;
    DLGWIN_End();
    const TShown shown = ShowText();
    EXPECT_TRUE(shown.open);
    EXPECT_EQ(shown.note, "") << "the font opens with the system's libraries";
}

// The dialog's font: Condensed at 10 pixels, else DejaVu Sans at 9, else none with a line on stderr.
TEST_F(TypefaceCatalogue, DialogFontFallsBackInOrderAndSaysWhenThereIsNone)
{
    if (!fs::exists(kDejaVuSans) || !fs::exists(kDejaVuCondensed))
        GTEST_SKIP() << "DejaVu Sans and DejaVu Sans Condensed are not installed where Debian puts them";
    char error[512] = "";
    ASSERT_TRUE(DLGWIN_Begin(error, sizeof error)) << error;
    struct Size { int height, width; };
    const auto sizeOf = [](const char *file, int pixels) {
        TTF_Font *f = TTF_OpenFont(file, pixels);
        Size s{-1, -1};
        if (f) {
            TTF_SetFontHinting(f, TTF_HINTING_NORMAL);
            s.height = TTF_FontHeight(f);
            TTF_SizeUTF8(f, "Screen size & Color depth", &s.width, nullptr);
            TTF_CloseFont(f);
        }
        return s;
    };
    const auto dialogFont = [] {
        TDlgwinFont *font = DLGWIN_OpenFont();
        Size s{font ? DLGWIN_FontHeight(font) : 0, font ? DLGWIN_TextWidth(font, "Screen size & Color depth") : 0};
        DLGWIN_CloseFont(font);
        return std::make_pair(font != nullptr, s);
    };
    // The system's catalogue: the condensed face at 10 pixels, as the dialogs were laid out.
    auto [found, size] = dialogFont();
    ASSERT_TRUE(found);
    const Size condensed = sizeOf(kDejaVuCondensed, 10);
    EXPECT_EQ(size.height, condensed.height);
    EXPECT_EQ(size.width, condensed.width);
    // Only DejaVu Sans: it at 9 pixels.
    fs::copy_file(kDejaVuSans, root / "fonts" / "sans.ttf");
    Load();
    std::tie(found, size) = dialogFont();
    ASSERT_TRUE(found);
    const Size sans = sizeOf(kDejaVuSans, 9);
    EXPECT_EQ(size.height, sans.height);
    EXPECT_EQ(size.width, sans.width);
    // Nothing: no font, and a line naming both faces.
    fs::remove(root / "fonts" / "sans.ttf");
    Load();
    ::testing::internal::CaptureStderr();
    std::tie(found, size) = dialogFont();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(found);
    EXPECT_NE(said.find("Ombrine dialog: no font found (no font \"DejaVu Sans Condensed:style=Condensed\""),
              std::string::npos) << said;
    EXPECT_NE(said.find("no font \"DejaVu Sans:style=Book\""), std::string::npos) << said;
    EXPECT_NE(said.find("the window shows no texts"), std::string::npos) << said;
    DLGWIN_End();
}

}  // namespace
