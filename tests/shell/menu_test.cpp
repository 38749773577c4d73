// The start menu's choices (libextra.so): defaults, the music list, and what it remembers.
#include "menu_state.h"

#include "test_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The fixture gives each test its own working folder with a small "program" folder in it, so the
// relative paths below, extra.cfg included, never touch another test's files.
class Menu : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The names mix music with files the list must leave out, and include one music file that
        // some tests also pass as the intro's own.
        std::filesystem::create_directory("program");
        for (const char *name : {"b.xm", "a.OGG", "dovra3.it", "readme.txt", "libextra.so", "c.wav"})
            TestFolder::Write(std::string("program/") + name, "x");
    }
    // Collects the list in index order, the same index MENU_SetMusic takes.
    static std::vector<std::string> Musics()
    {
        std::vector<std::string> names;
        for (int i = 0; i < MENU_MusicCount(); i++)
            names.push_back(MENU_MusicName(i));
        return names;
    }
    // As a member it is constructed before SetUp runs, so "program" is created inside the fresh
    // folder and removed with it.
    TestFolder folder;
};

TEST_F(Menu, StartsWithDefaultsAndTheIntrosMusicFirst)
{
    MENU_Begin("dovra3.it", "program/", "extra.cfg");
    EXPECT_STREQ(MENU_LanguageFile(), "english.txt");
    EXPECT_TRUE(MENU_Fog());
    EXPECT_STREQ(MENU_MusicFile(), "dovra3.it");
    // The intro's music comes first and is not repeated although the folder holds it too. The
    // others follow by name, an upper-case extension counts as music, and readme.txt and
    // libextra.so are left out.
    EXPECT_EQ(Musics(), (std::vector<std::string>{"dovra3.it", "a.OGG", "b.xm", "c.wav"}));
    EXPECT_TRUE(MENU_Confirm(false));
    EXPECT_FALSE(std::filesystem::exists("extra.cfg"));  // nothing chosen, nothing written
    MENU_End();

    // An overlong name is cut to 255 characters, and a null folder is accepted.
    MENU_Begin(std::string(300, 'm').c_str(), nullptr, "extra.cfg");
    EXPECT_EQ(std::string(MENU_MusicFile()), std::string(255, 'm'));
    MENU_End();
    // With no intro music and a folder that cannot be read, the list is empty and the music name
    // is an empty string, not null.
    MENU_Begin("", "no/such/folder/", "extra.cfg");
    EXPECT_EQ(MENU_MusicCount(), 0);
    EXPECT_STREQ(MENU_MusicFile(), "");
    MENU_End();
}

TEST_F(Menu, RemembersTheChoicesBetweenRuns)
{
    struct {
        const char *music;      // what the intro gives in the second run
        bool removePick;        // the picked file is gone by then
        const char *expected;   // music of the second run
    } cases[] = {{"dovra3.it", false, "b.xm"}, {"dovra3.it", true, "dovra3.it"}, {"own.it", false, "b.xm"}};
    for (const auto &c : cases) {
        // Each case starts from defaults, and b.xm is written again because the second case
        // deletes it; without it index 2 would mean another file.
        std::filesystem::remove("extra.cfg");
        TestFolder::Write("program/b.xm", "x");
        MENU_Begin("dovra3.it", "program/", "extra.cfg");
        MENU_SetLanguage(2);
        MENU_SetLanguage(7);  // ignored
        MENU_SetFog(false);
        MENU_SetMusic(2);     // b.xm
        ASSERT_TRUE(MENU_Confirm(false));
        MENU_End();
        if (c.removePick)
            std::filesystem::remove("program/b.xm");

        // The stored pick wins over whatever the intro gives, as long as its file still exists;
        // otherwise the intro's music is used.
        MENU_Begin(c.music, "program/", "extra.cfg");
        EXPECT_STREQ(MENU_LanguageFile(), "catala.txt");
        EXPECT_FALSE(MENU_Fog());
        EXPECT_STREQ(MENU_MusicFile(), c.expected);
        MENU_End();
    }
    // Picking the intro's own music again means "follow the intro" in later runs.
    MENU_Begin("dovra3.it", "program/", "extra.cfg");
    // The settings file still holds b.xm from the last case; index 0 replaces that pick.
    MENU_SetMusic(0);
    ASSERT_TRUE(MENU_Confirm(false));
    MENU_End();
    // Had the name dovra3.it been stored instead, it would be found in the folder and returned
    // here in place of other.it.
    MENU_Begin("other.it", "program/", "extra.cfg");
    EXPECT_STREQ(MENU_MusicFile(), "other.it");
    MENU_End();
}

TEST_F(Menu, BrokenSettingsFileGivesDefaults)
{
    // The first text is given an explicit length because it contains a zero byte, which would
    // otherwise end the string there.
    const std::string files[] = {
        std::string("\x01\x02\xff garbage\0\n=\n==\nLanguage\n", 24),
        "Language=klingon.txt\nFog=1x\nMusic=gone.it\n",
        std::string(100000, 'L') + "\nLanguage=castellano.txt\n",
    };
    for (const std::string &text : files) {
        TestFolder::Write("extra.cfg", text);
        MENU_Begin("dovra3.it", "program/", "extra.cfg");
        EXPECT_STREQ(MENU_MusicFile(), "dovra3.it");
        EXPECT_TRUE(MENU_Fog());
        // The third text holds a valid language after its overlong line, so it is checked
        // separately below.
        if (text != files[2]) {
            EXPECT_STREQ(MENU_LanguageFile(), "english.txt");
        }
        MENU_End();
    }
    TestFolder::Write("extra.cfg", files[2]);
    MENU_Begin("dovra3.it", "program/", "extra.cfg");
    EXPECT_STREQ(MENU_LanguageFile(), "castellano.txt");  // what can be read is read
    MENU_End();
}

TEST_F(Menu, AsksForTheWindowOnlyWhenAllowed)
{
    // The window is wanted only if neither side objects: Ask=0 turns it off in the settings, and
    // OMBRINE_NOBOXES=1 turns it off even against Ask=1.
    struct {
        const char *file;
        const char *noBoxes;
        bool wanted;
    } cases[] = {{"", "0", true}, {"Ask=0\n", "0", false}, {"", "1", false}, {"Ask=1\n", "1", false}};
    for (const auto &c : cases) {
        TestFolder::Write("extra.cfg", c.file);
        setenv("OMBRINE_NOBOXES", c.noBoxes, 1);
        MENU_Begin("dovra3.it", "program/", "extra.cfg");
        EXPECT_EQ(MENU_WantsWindow(), c.wanted) << c.file << " / " << c.noBoxes;
        MENU_End();
    }
    // The environment belongs to the whole process, so the variable is left at 1, not at the value
    // of whichever case ran last.
    setenv("OMBRINE_NOBOXES", "1", 1);
}
