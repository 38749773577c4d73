// Library loading and the start-menu exchange, with stand-in menu libraries built beside the test.
#include "base/dll.h"
#include "base/global.h"
#include "app/startmenu.h"

#include "platform/os.h"
#include "base/config.h"
#include "base/log.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

// The error lines of a log file, without their "ERROR - " and the final blank.
static std::vector<std::string> ErrorLines(const char *file)
{
    std::ifstream in(file);
    std::vector<std::string> errors;
    // A line such as "ERROR - Init of NULL dll name " has 30 characters: substr skips the 8 of the
    // prefix and keeps 30 - 9 = 21, which drops the final blank too. A file that can't be opened
    // gives no lines and so an empty list.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("ERROR - ", 0) == 0)
            errors.push_back(line.substr(8, line.size() - 9));
    return errors;
}

class Dll : public ::testing::Test {
protected:
    // Fresh settings, a known language and fog, and an empty log to collect the error lines.
    static void Start()
    {
        CONFIG_Load();
        std::snprintf(GBL_Language, sizeof GBL_Language, "before.txt");
        GBL_Fog = 0;
        // A failed ASSERT returns from Start alone, so the calling test still runs on.
        ASSERT_TRUE(LOG_Init(true, "dll_log.txt"));
    }
    // Ends the logging as well as reading it, so a test that wants more log lines must call Start
    // again first.
    std::vector<std::string> Errors()
    {
        LOG_Close();
        return ErrorLines("dll_log.txt");
    }
    TestFolder folder;
};

TEST_F(Dll, WrappersReportEachBadCall)
{
    Start();
    void *where = nullptr;
    EXPECT_EQ(DLL_Open(nullptr), nullptr);
    EXPECT_FALSE(DLL_Close(nullptr));
    // Both the handle and the name are null here; the expected message is the one about the name,
    // so that check has to come first.
    EXPECT_FALSE(DLL_GetFunction(nullptr, &where, nullptr));
    EXPECT_FALSE(DLL_GetFunction(nullptr, &where, "ShowMenu"));
    void *handle = DLL_Open("fakemenu_confirm.dll");
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(DLL_GetFunction(handle, nullptr, "ShowMenu"));
    EXPECT_FALSE(DLL_GetFunction(handle, &where, "NoSuchFunction"));
    EXPECT_TRUE(DLL_GetFunction(handle, &where, "ShowMenu"));
    EXPECT_NE(where, nullptr);
    EXPECT_TRUE(DLL_Close(handle));
    EXPECT_EQ(DLL_Open("../fakemenu_confirm.dll"), nullptr);  // never from another folder
    // One entry for each failing call, in call order; the successful open, lookup and close in
    // between must add no error line.
    std::vector<std::string> expected = {
        "Init of NULL dll name",
        "Close of NULL handle of DLL",
        "Call to empty string function in DLL",
        "Call with NULL handle of DLL function ShowMenu",
        "Variable function is NULL in dll call of ShowMenu",
        "Searching DLL function NoSuchFunction",
        "Calling DLL ../fakemenu_confirm.dll",
    };
    EXPECT_EQ(Errors(), expected);
}

TEST_F(Dll, AbsentMenuLibraryGivesOneErrorThenOnePerFunction)
{
    Start();
    EXPECT_FALSE(EXTRA_Menu());  // no libextra.so beside the test program
    // A failed load doesn't stop the exchange: the five lookups still run with the null handle,
    // and each one logs its own error.
    std::vector<std::string> expected = {
        "Calling DLL extra.dll",
        "Call with NULL handle of DLL function ShowMenu",
        "Call with NULL handle of DLL function FreeMenu",
        "Call with NULL handle of DLL function GetIdioma",
        "Call with NULL handle of DLL function GetNiebla",
        "Call with NULL handle of DLL function GetMusic",
    };
    EXPECT_EQ(Errors(), expected);
    EXPECT_STREQ(GBL_Language, "before.txt");
}

struct TMenuCase {
    const char *library;
    bool result;
    std::vector<std::string> errors;
    std::string language, music;
    int fog;
};

TEST_F(Dll, MenuExchangeTakesTheChoices)
{
    // When the menu is declined or lacks a function, the values set by Start and CONFIG_Load must
    // survive: "before.txt", "dovra3.it" and fog 0.
    const TMenuCase cases[] = {
        {"fakemenu_confirm.dll", true, {}, "catala.txt", "other.xm", 1},
        {"fakemenu_decline.dll", false, {}, "before.txt", "dovra3.it", 0},
        {"fakemenu_partial.dll", false, {"Searching DLL function GetNiebla"}, "before.txt",
         "dovra3.it", 0},
        {"fakemenu_long.dll", true, {}, std::string(259, 'L'), std::string(255, 'M'), 1},
    };
    for (const TMenuCase &c : cases) {
        SCOPED_TRACE(c.library);
        // Each pass needs this reset, since the case before may have changed the globals and
        // Errors closed the log. The last case expects no errors right after one that logged an
        // error, so the log must also start empty.
        Start();
        EXPECT_EQ(EXTRA_MenuFrom(c.library), c.result);
        EXPECT_EQ(Errors(), c.errors);
        EXPECT_EQ(GBL_Language, c.language);
        EXPECT_EQ(GBL_Config.Music, c.music);
        EXPECT_EQ(GBL_Fog, c.fog);
    }
}

TEST_F(Dll, MenuReceivesTheMusicAndIsFreed)
{
    Start();
    // A handle of our own keeps the stand-in loaded after the exchange releases it.
    void *own = OS_LoadLibrary("libfakemenu_confirm.so");
    ASSERT_NE(own, nullptr);
    auto received = reinterpret_cast<const char *(*)()>(OS_GetSymbol(own, "FakeMusicReceived"));
    auto freed = reinterpret_cast<int (*)()>(OS_GetSymbol(own, "FakeFreeCalls"));
    ASSERT_TRUE(received && freed);
    // The count lives in the library and may not start at zero, so only its growth by one is
    // checked.
    int freedBefore = freed();
    // Differs from both the default "dovra3.it" and the "other.xm" this library answers with, so a
    // match proves that the setting itself was passed.
    std::snprintf(GBL_Config.Music, sizeof GBL_Config.Music, "given.it");
    EXPECT_TRUE(EXTRA_MenuFrom("fakemenu_confirm.dll"));
    EXPECT_STREQ(received(), "given.it");
    EXPECT_EQ(freed(), freedBefore + 1);
    // The received and freed pointers point into this library and must not be called after this.
    OS_FreeLibrary(own);
    // The exchange releases the library without the "DLL closed!" line.
    LOG_Close();
    EXPECT_EQ(TestFolder::Read("dll_log.txt").find("DLL closed!"), std::string::npos);
}
