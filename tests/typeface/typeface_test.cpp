// TYPEFACE_FindFile against the machine's font catalogue (the fonts scripts/deps.sh installs) and
// against catalogues the tests write themselves (FONTCONFIG_FILE naming a folder of their own), so
// that a file is shown to be found through the catalogue and not at a fixed path; and what the
// presenter and the dialog font do with a catalogue that lacks their fonts.
#include "platform/dialog.h"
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

    char error[512] = "";
    ASSERT_TRUE(WINDOW_Register([](const TWindowEvent &) {}, error, sizeof error)) << error;
    ASSERT_TRUE(WINDOW_Create("typeface", 64, 48, WINDOW_FixedFrame, true, error, sizeof error)) << error;
    const TPresentSetup setup{PRESENT_Windowed, 0, 64, 48, 64, 48, 32, PRESENTER_Software};
    ::testing::internal::CaptureStderr();
    const bool open = PRESENTER_Open(setup, error, sizeof error);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The presenter opens; the bars would be drawn, their texts not, and the log and stderr say why.
    EXPECT_TRUE(open) << error;
    EXPECT_EQ(std::string(error).rfind("the overlay texts are not drawn: no font \"DejaVu Sans:style=Book\"", 0), 0u)
        << error;
    EXPECT_NE(said.find("the overlay texts are not drawn: no font \"DejaVu Sans:style=Book\""), std::string::npos)
        << said;
    PRESENTER_Close();
    WINDOW_Unregister();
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
