// The setup window, its About box and the start menu as Windows makes them from the libraries'
// dialog templates (src/platform/win32/setup.rc, extra.rc), driven through Windows' own messages:
// clicks (BM_CLICK), list choices (CBN_SELCHANGE), keys through the dialog manager, the mouse for a
// drag. Each test runs the real modal window; its steps run from the toolkit's idle hook, one per
// call. Needs the Wine session's X display (skipped without one).
#include "platform/win32/dialog_win32.h"
#include "setup/dlg.h"
#include "setup/setup.h"
#include "setup/setup_local.h"
#include "setup/setupwin.h"

#include "menu_state.h"
#include "menuwin.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using TStep = std::function<void(TDialog &)>;

// One list serves nested dialogs too: whichever dialog's loop is running takes the next step, so
// the order of the list is the order in which the windows are expected to have control.
std::vector<TStep> TEST_Steps;
std::size_t TEST_Next = 0;
std::vector<std::string> TEST_Boxes;

// One step per idle turn of the topmost dialog's loop; a dialog still open after the last step is a
// failure and is closed with Cancel, so no test waits for ever.
void TEST_Hook(TDialog &d, void *)
{
    if (TEST_Next < TEST_Steps.size()) {
        // The index moves on before the step runs. A step may open another modal dialog, whose
        // loop calls this hook again before the step returns, and that call must find the
        // following step.
        TEST_Steps[TEST_Next++](d);
        return;
    }
    ADD_FAILURE() << "the dialog \"" << d.title << "\" is still open after the test's steps";
    DLG_End(d, DLG_CANCEL);
}

// Keeps the text of a message box instead of showing it, so no box waits for an answer and a test
// can check that none was asked for.
void TEST_RecordBox(const char *, const char *text) { TEST_Boxes.emplace_back(text); }

// Null when the dialog has no window, so callers that depend on the handle check it or the control
// found through it.
HWND TEST_Hwnd(TDialog &d) { return d.window ? d.window->hwnd : nullptr; }

std::string TEST_Utf8(const std::wstring &wide)
{
    // With -1 as the length the count includes the terminating zero. The buffer has room for it
    // and the last resize drops it; a failed conversion leaves one character, which becomes an
    // empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? n : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), n, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

std::string TEST_Text(HWND window)
{
    // Longer texts are cut at 511 characters and the terminator.
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, 512);
    return TEST_Utf8(text);
}

void TEST_Click(TDialog &d, int id)
{
    HWND item = GetDlgItem(TEST_Hwnd(d), id);
    ASSERT_NE(item, nullptr) << "no control " << id;
    // Sent, not posted: the dialog has handled the click when this returns, so a step can check
    // the result on its next line. If the click opens a modal box, the box's whole life passes
    // inside this call.
    SendMessageA(item, BM_CLICK, 0, 0);
}

// Chooses a list entry as the viewer does: the list changes, then it tells its dialog.
void TEST_Choose(TDialog &d, int id, int index)
{
    HWND item = GetDlgItem(TEST_Hwnd(d), id);
    ASSERT_NE(item, nullptr) << "no control " << id;
    // CB_SETCURSEL changes the list without notifying the parent, so the CBN_SELCHANGE that a real
    // choice causes has to be sent by hand. Without it the dialog's handler would not run.
    SendMessageA(item, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(TEST_Hwnd(d), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(item));
}

// A key pressed in the dialog: it reaches the control with the focus, and the dialog manager first.
void TEST_Key(TDialog &d, WPARAM key)
{
    HWND h = TEST_Hwnd(d), focus = GetFocus();
    // When the focus is outside the dialog, the key goes to its first tab stop, or to the dialog
    // itself if it has none.
    if (!focus || (focus != h && !IsChild(h, focus)))
        focus = GetNextDlgTabItem(h, nullptr, FALSE);
    // Posted, because the dialog manager sees keys as the message loop takes them from the queue;
    // a sent message would go straight to the control. The effect therefore comes after the step
    // has returned, and belongs in the next step's checks.
    PostMessageA(focus ? focus : h, WM_KEYDOWN, key, 1);
    PostMessageA(focus ? focus : h, WM_KEYUP, key, 0xC0000001);
}

int TEST_Count(TDialog &d, int id) { return static_cast<int>(SendDlgItemMessageA(TEST_Hwnd(d), id, CB_GETCOUNT, 0, 0)); }
int TEST_Selection(TDialog &d, int id) { return static_cast<int>(SendDlgItemMessageA(TEST_Hwnd(d), id, CB_GETCURSEL, 0, 0)); }
bool TEST_Checked(TDialog &d, int id) { return IsDlgButtonChecked(TEST_Hwnd(d), id) == BST_CHECKED; }
bool TEST_Enabled(TDialog &d, int id) { return IsWindowEnabled(GetDlgItem(TEST_Hwnd(d), id)) != FALSE; }

// The window class and type style each kind of item of the toolkit's tables is made as.
struct TKindForm {
    // The mask picks out the bits that hold the control's type, so that unrelated style bits do
    // not disturb the comparison.
    const char *className;
    DWORD typeMask, type;
};
TKindForm TEST_Form(const TDlgItem &item)
{
    switch (item.kind) {
    case DLG_PUSH: return {"Button", BS_TYPEMASK, BS_PUSHBUTTON};
    case DLG_DEFPUSH: return {"Button", BS_TYPEMASK, BS_DEFPUSHBUTTON};
    case DLG_CHECK: return {"Button", BS_TYPEMASK, BS_AUTOCHECKBOX};
    case DLG_RADIO: return {"Button", BS_TYPEMASK, BS_AUTORADIOBUTTON};
    case DLG_GROUP: return {"Button", BS_TYPEMASK, BS_GROUPBOX};
    // The combo box types are the values 1 to 3 in the two lowest style bits, hence the mask 3.
    case DLG_COMBO: return {"ComboBox", 3, CBS_DROPDOWNLIST};
    case DLG_TEXT: return {"Static", SS_TYPEMASK, static_cast<DWORD>((item.flags & DLG_CENTRE) ? SS_CENTER : SS_LEFT)};
    case DLG_BLACK: return {"Static", SS_TYPEMASK, SS_BLACKRECT};
    case DLG_PICTURE:
        // The program's icon is held by an icon control, other art by a bitmap control.
        return {"Static", SS_TYPEMASK,
                static_cast<DWORD>(item.art && std::string(item.art) == DLG_ArtIcon ? SS_ICON : SS_BITMAP)};
    }
    // A kind not listed above gets an empty class name, which matches no control and so fails the
    // comparison.
    return {"", 0, 0};
}

// The template's picture holds the art the generators made, pixel for pixel.
void TEST_ExpectArt(HWND control, const char *art)
{
    // The control keeps ownership of the bitmap it returns, so it is not deleted here.
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(SendMessageA(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
    ASSERT_NE(bitmap, nullptr) << art << ": the picture holds no bitmap";
    std::vector<std::uint32_t> file;
    int fw = 0, fh = 0;
    char error[256] = "";
    const std::string path = std::string(OMBRINE_RUN_DIR) + "/" + art;
    ASSERT_EQ(DLGWIN_LoadBmp(path.c_str(), file, &fw, &fh, error, sizeof error), DLGWIN_ArtLoaded) << path << error;
    BITMAP facts{};
    ASSERT_TRUE(GetObjectA(bitmap, sizeof facts, &facts));
    ASSERT_EQ(facts.bmWidth, fw) << art;
    // A bitmap's height may carry a sign for its row order, so the size is compared without it.
    ASSERT_EQ(std::abs(facts.bmHeight), fh) << art;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = fw;
    // A negative height asks for the top row first, which lets both pictures be compared index by
    // index. At 32 bits a pixel the rows need no padding.
    info.bmiHeader.biHeight = -fh;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> shown(static_cast<std::size_t>(fw) * fh);
    HDC dc = CreateCompatibleDC(nullptr);
    const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(fh), shown.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    ASSERT_EQ(rows, fh) << art;
    int differ = 0;
    // The high byte is masked out because it is not part of the colour. Differences are counted,
    // so a wrong picture gives one failure instead of one per pixel.
    for (std::size_t i = 0; i < shown.size(); i++)
        differ += (shown[i] & 0xFFFFFF) != (file[i] & 0xFFFFFF);
    EXPECT_EQ(differ, 0) << art << ": pixels of the compiled-in picture differ from the file";
}

// Every item of the toolkit's table is the template's control in the same order: id, kind, text,
// place (dialog units through the dialog's own font), sunken edge and group start.
void TEST_ExpectTemplateIsTable(TDialog &d)
{
    HWND h = TEST_Hwnd(d);
    ASSERT_NE(h, nullptr);
    std::vector<HWND> controls;
    // Walks the dialog's direct children in z-order, which for a dialog made from a template
    // follows the order of its controls.
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        controls.push_back(c);
    // Must stop here on a mismatch, because the loop below uses one index for both the table and
    // the controls.
    ASSERT_EQ(static_cast<int>(controls.size()), d.itemCount) << d.title;
    for (int i = 0; i < d.itemCount; i++) {
        const TDlgItem &item = d.items[i];
        HWND c = controls[i];
        SCOPED_TRACE(std::string(d.title) + ", item " + std::to_string(i) + " \"" + item.text + "\"");
        EXPECT_EQ(GetDlgCtrlID(c), item.id);
        const TKindForm form = TEST_Form(item);
        char className[64] = "";
        GetClassNameA(c, className, sizeof className);
        EXPECT_EQ(lstrcmpiA(className, form.className), 0) << className;
        const DWORD style = static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE));
        const DWORD exStyle = static_cast<DWORD>(GetWindowLongA(c, GWL_EXSTYLE));
        EXPECT_EQ(style & form.typeMask, form.type);
        // Pictures, black rectangles and drop-down lists are left out, as their window text is not
        // what the viewer sees.
        if (item.kind != DLG_PICTURE && item.kind != DLG_BLACK && item.kind != DLG_COMBO) {
            EXPECT_EQ(TEST_Text(c), item.text);
        }
        // The edge can come from the extended style or, for a static control, from SS_SUNKEN. The
        // class is checked first because the same style bit has another meaning for a button.
        const bool sunken = (exStyle & WS_EX_STATICEDGE) || (form.className == std::string("Static") &&
                                                             (style & SS_SUNKEN));
        EXPECT_EQ(sunken, (item.flags & DLG_SUNKEN) != 0);
        // Checked one way: a flagged item must start a group, but a control that starts one
        // without the flag is not reported.
        if (item.flags & DLG_GROUPSTART) {
            EXPECT_TRUE(style & WS_GROUP);
        }
        if (item.kind == DLG_GROUP) {
            // BS_CENTER is made of the left and right bits together, so the whole mask is
            // compared; a plain test for non-zero would also accept a left-aligned or
            // right-aligned caption.
            EXPECT_EQ((style & BS_CENTER) == BS_CENTER, (item.flags & DLG_CENTRE) != 0);
        }
        // The table gives a corner and a size, while the rectangle needs edges. MapDialogRect then
        // turns dialog units into pixels with this dialog's font, and the control's screen
        // position is brought into the same client coordinates.
        RECT want{item.x, item.y, item.x + item.w, item.y + item.h}, got;
        MapDialogRect(h, &want);
        GetWindowRect(c, &got);
        MapWindowPoints(HWND_DESKTOP, h, reinterpret_cast<POINT *>(&got), 2);
        // One pixel of tolerance covers the rounding from dialog units.
        EXPECT_NEAR(got.left, want.left, 1);
        EXPECT_NEAR(got.top, want.top, 1);
        if (item.kind == DLG_PICTURE) {
            // A picture takes its art's size.
            if (item.art && std::string(item.art) != DLG_ArtIcon) {
                TEST_ExpectArt(c, item.art);
            } else if (item.art) {
                EXPECT_NE(SendMessageA(c, STM_GETICON, 0, 0), 0) << "the About box shows no icon";
            }
            // Skips the right and bottom edges, which for a picture do not follow the table.
            continue;
        }
        EXPECT_NEAR(got.right, want.right, 1);
        if (item.kind != DLG_COMBO) {   // a drop-down list's window is its closed field
            EXPECT_NEAR(got.bottom, want.bottom, 1);
        }
    }
}

class DialogTemplate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nothing after the equals sign removes the variable, so a value inherited from the shell
        // does not reach the code under test.
        _putenv("OMBRINE_NOBOXES=");
        // A one-pixel window that is never shown tells whether this session can make windows at
        // all.
        HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        if (!probe)
            GTEST_SKIP() << "no display to make windows on (error " << GetLastError() << ")";
        DestroyWindow(probe);
        // The step list, its index and the box texts are global and would otherwise carry over
        // from the test before.
        TEST_Steps.clear();
        TEST_Next = 0;
        TEST_Boxes.clear();
        DLG_SetHook(TEST_Hook, nullptr);
        // Clears the setup library's state before a test adds its drivers; the tests count the
        // list entries, so leftovers would break them.
        SETUP_Reset();
        SETUP_SetRunner(nullptr);
        SETUP_SetBoxHandler(TEST_RecordBox);
    }
    void TearDown() override
    {
        // The hook and the box handler are global too, and are taken out so that they do not act
        // on dialogs outside these tests.
        DLG_SetHook(nullptr, nullptr);
        SETUP_SetBoxHandler(nullptr);
        // Complements the hook's check: the hook reports a dialog that outlives its steps, this
        // reports one that closes before them.
        EXPECT_EQ(TEST_Next, TEST_Steps.size()) << "steps left undone: the dialog closed early";
    }

    // Driver 0 with three modes, driver 1 with two (the second one 640 x 480 x 16).
    static void AddDrivers()
    {
        // A mode belongs to the driver added last, so the order of these calls matters. Both
        // drivers have 640 x 480 x 16 at index 1, which the tests use to see the program's mode
        // found again after a driver change.
        SETUP_AddDriver("Primary Display Driver");
        SETUP_AddResolution(320, 200, 8);
        SETUP_AddResolution(640, 480, 16);
        SETUP_AddResolution(800, 600, 32);
        SETUP_AddDriver("Second Display");
        SETUP_AddResolution(1024, 768, 32);
        SETUP_AddResolution(640, 480, 16);
    }
};

TEST_F(DialogTemplate, SetupWindowAndAboutBoxAreTheirTables)
{
    AddDrivers();
    // Control passes from the setup window to the About box and back, twice. The steps that click
    // Help return only after the box they opened has closed, while the steps for the box run in
    // between.
    TEST_Steps = {
        [](TDialog &d) {
            EXPECT_EQ(d.templateId, SETUP_TemplateWindow);
            EXPECT_TRUE(d.fromTemplate);
            EXPECT_EQ(TEST_Text(TEST_Hwnd(d)), "Ombrine");
            TEST_ExpectTemplateIsTable(d);
            TEST_Click(d, SETUP_IdHelp);   // the About box runs inside this step
        },
        [](TDialog &about) {
            EXPECT_EQ(about.templateId, SETUP_TemplateAbout);
            EXPECT_EQ(TEST_Text(TEST_Hwnd(about)), "About Ombrine");
            // Modal: the setup window takes no input meanwhile.
            EXPECT_FALSE(IsWindowEnabled(GetWindow(TEST_Hwnd(about), GW_OWNER)));
            TEST_ExpectTemplateIsTable(about);
            // The key is posted, so the box closes after this step, and the next step must find
            // the setup window on top again.
            TEST_Key(about, VK_ESCAPE);
        },
        [](TDialog &d) {
            EXPECT_EQ(d.templateId, SETUP_TemplateWindow) << "Escape in the About box closes only it";
            EXPECT_TRUE(IsWindowEnabled(TEST_Hwnd(d)));
            TEST_Click(d, SETUP_IdHelp);
        },
        [](TDialog &about) { TEST_Click(about, IDOK); },
        [](TDialog &d) {
            EXPECT_EQ(d.templateId, SETUP_TemplateWindow);
            TEST_Click(d, DLG_CANCEL);
        },
    };
    // The window ends with Cancel, so the result is 0.
    EXPECT_EQ(SETUP_Init(0, 640, 480, 16, 0, 0, 0, 1), 0);
}

TEST_F(DialogTemplate, SetupHandlersKeepTheWindowState)
{
    AddDrivers();
    TEST_Steps = {
        [](TDialog &d) {
            // What the window shows when it opens.
            EXPECT_EQ(TEST_Count(d, SETUP_IdDriver), 2);
            // Driver 1 was passed, so the mode list holds that driver's two entries, and 640 x 480
            // x 16 is the second of them.
            EXPECT_EQ(TEST_Selection(d, SETUP_IdDriver), 1);
            EXPECT_EQ(TEST_Count(d, SETUP_IdMode), 2);
            EXPECT_EQ(TEST_Selection(d, SETUP_IdMode), 1) << "the mode the program passed";
            EXPECT_EQ(TEST_Count(d, SETUP_IdPriority), 6);
            // No priority is passed to SETUP_Init, so this is the choice the window has after
            // SETUP_Reset.
            EXPECT_EQ(TEST_Selection(d, SETUP_IdPriority), 3);
            EXPECT_TRUE(TEST_Checked(d, SETUP_IdFullScreen));
            EXPECT_FALSE(TEST_Checked(d, SETUP_IdLooped));
            EXPECT_TRUE(TEST_Checked(d, SETUP_IdSound));
            EXPECT_FALSE(TEST_Checked(d, SETUP_IdMMX));
            EXPECT_FALSE(TEST_Enabled(d, SETUP_IdMMX)) << "MMX passed as 0 cannot be switched on";
            EXPECT_TRUE(TEST_Checked(d, SETUP_IdStereo));
            EXPECT_TRUE(TEST_Checked(d, SETUP_Id3D));
            EXPECT_TRUE(TEST_Checked(d, SETUP_Id44));
        },
        [](TDialog &d) {
            // The flags start at 4 with both boxes checked. Clearing Stereo adds 2 and gives 6,
            // checking it again gives 4, and clearing 3D takes the 4 away and leaves 0. So the 2
            // is set while Stereo is off, and the 4 while 3D is on.
            TEST_Click(d, SETUP_IdStereo);
            EXPECT_EQ(SETUP_State.soundFlags, 6);
            TEST_Click(d, SETUP_IdStereo);
            EXPECT_EQ(SETUP_State.soundFlags, 4);
            TEST_Click(d, SETUP_Id3D);
            EXPECT_EQ(SETUP_State.soundFlags, 0);
            TEST_Click(d, SETUP_Id11);
            EXPECT_EQ(SETUP_State.soundRate, 11000);
            // The dialog manager clears the other radio buttons of the group, which depends on the
            // group starts in the template.
            EXPECT_FALSE(TEST_Checked(d, SETUP_Id44)) << "one rate of the group at a time";
            TEST_Click(d, SETUP_IdFullScreen);
            EXPECT_EQ(SETUP_State.fullScreen, 0);
            TEST_Click(d, SETUP_IdLooped);
            EXPECT_EQ(SETUP_State.looped, 1);
        },
        [](TDialog &d) {
            // Another driver refills the modes; back again, the program's mode is selected again.
            TEST_Choose(d, SETUP_IdDriver, 0);
            EXPECT_EQ(SETUP_State.driver, 0);
            // The three modes of driver 0 replace the two of driver 1.
            EXPECT_EQ(TEST_Count(d, SETUP_IdMode), 3);
            EXPECT_EQ(TEST_Selection(d, SETUP_IdMode), 1);
            TEST_Choose(d, SETUP_IdMode, 2);
            EXPECT_EQ(SETUP_State.width, 800);
            // Going to the other driver and back drops the 800 x 600 choice: the selection returns
            // to the mode passed to SETUP_Init, not to the last one picked, and the stored width
            // follows it.
            TEST_Choose(d, SETUP_IdDriver, 1);
            TEST_Choose(d, SETUP_IdDriver, 0);
            EXPECT_EQ(TEST_Selection(d, SETUP_IdMode), 1);
            EXPECT_EQ(SETUP_State.width, 640);
            // The last choices before RUN are the ones read back after the window closes: entry 0
            // is 320 x 200 x 8.
            TEST_Choose(d, SETUP_IdMode, 0);
            TEST_Choose(d, SETUP_IdPriority, 1);
            EXPECT_EQ(SETUP_State.priority, 1);
        },
        [](TDialog &d) { TEST_Key(d, VK_RETURN); },
    };
    // The values passed differ from those chosen in the steps, so the getters below cannot pass by
    // returning the arguments.
    ASSERT_EQ(SETUP_Init(1, 640, 480, 16, 1, 0, 1, 0), 1) << "Enter is RUN";
    EXPECT_EQ(SETUP_GetDriver(), 0);
    std::int32_t w = 0, h = 0;
    std::uint8_t depth = 0;
    SETUP_GetResolution(&w, &h, &depth);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(SETUP_GetSoundFlags(), 0);
    EXPECT_EQ(SETUP_GetSoundQuality(), 11000);
    EXPECT_EQ(SETUP_GetPriority(), 1);
    EXPECT_EQ(SETUP_GetFullScreen(), 0);
    EXPECT_EQ(SETUP_GetLooped(), 1);
    // The recorder would have kept the text of any box shown on the way.
    EXPECT_TRUE(TEST_Boxes.empty());
}

TEST_F(DialogTemplate, SetupClosesAsEachWayAsks)
{
    struct TCase {
        const char *how;
        std::function<void(TDialog &)> close;
        // Also serves as the expected full-screen value: 0 is passed and the step switches it to
        // 1, so 1 comes back when RUN keeps the change and 0 when it is dropped.
        std::uint8_t result;
    };
    const TCase cases[] = {
        {"Escape", [](TDialog &d) { TEST_Key(d, VK_ESCAPE); }, 0},
        {"Enter", [](TDialog &d) { TEST_Key(d, VK_RETURN); }, 1},
        {"RUN", [](TDialog &d) { TEST_Click(d, DLG_OK); }, 1},
        {"EXIT", [](TDialog &d) { TEST_Click(d, DLG_CANCEL); }, 0},
        {"X", [](TDialog &d) { TEST_Click(d, SETUP_IdClose); }, 0},
        {"closing the window", [](TDialog &d) { PostMessageA(TEST_Hwnd(d), WM_CLOSE, 0, 0); }, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.how);
        // SetUp runs once for the whole test, so each case clears the state itself. Otherwise
        // AddDrivers would append two more drivers per case.
        SETUP_Reset();
        AddDrivers();
        // The capture by reference holds because the case table outlives the modal window, and
        // SETUP_Init returns before the loop moves on.
        TEST_Steps = {[&c](TDialog &d) {
            TEST_Click(d, SETUP_IdFullScreen);   // a change that only RUN keeps
            c.close(d);
        }};
        // The new list has one step, and the index left by the previous case would skip it.
        TEST_Next = 0;
        EXPECT_EQ(SETUP_Init(0, 640, 480, 16, 0, 0, 0, 1), c.result);
        EXPECT_EQ(SETUP_GetFullScreen(), c.result) << "full screen as passed unless RUN took the change";
    }
}

TEST_F(DialogTemplate, SetupRegionAndDragByAFreeSpot)
{
    AddDrivers();
    TEST_Steps = {
        [](TDialog &d) {
            HWND h = TEST_Hwnd(d);
            RECT client;
            GetClientRect(h, &client);
            // GetWindowRgn copies into a region that already exists, so an empty one is made
            // first. It belongs to the test and is deleted below.
            HRGN region = CreateRectRgn(0, 0, 0, 0);
            ASSERT_NE(GetWindowRgn(h, region), ERROR) << "the window has no region";
            // The toolkit's region, scaled from the 620 x 257 pixels it is made for to the real size.
            int differ = 0;
            // Every second pixel in both directions is enough to compare the shapes and saves
            // three quarters of the calls.
            for (int y = 0; y < client.bottom; y += 2)
                for (int x = 0; x < client.right; x += 2) {
                    // Scales the middle of the pixel, x + 0.5, in whole numbers. In a window 1240
                    // pixels wide, x = 10 gives 21 * 620 / 2480 = 5, the toolkit's pixel under
                    // that point.
                    const int dx = (2 * x + 1) * d.pixelWidth / (2 * client.right);
                    const int dy = (2 * y + 1) * d.pixelHeight / (2 * client.bottom);
                    differ += (PtInRegion(region, x, y) != FALSE) != SETUP_InRegion(dx, dy);
                }
            EXPECT_EQ(differ, 0);
            // In the emblem's ellipse below the rectangle; the lower-right corner is cut off.
            EXPECT_TRUE(PtInRegion(region, client.right * 128 / 620, client.bottom * 230 / 257));
            EXPECT_FALSE(PtInRegion(region, client.right - 4, client.bottom * 186 / 257));
            EXPECT_FALSE(PtInRegion(region, client.right / 2, client.bottom - 4));
            DeleteObject(region);

            // Pressing the left button on a free spot and moving moves the window by as much.
            RECT before;
            GetWindowRect(h, &before);
            POINT spot{client.right * 350 / 620, client.bottom * 180 / 257};
            // The call returns the dialog itself when no visible child lies under the point. On a
            // control, the press would not be a drag of the window.
            ASSERT_EQ(ChildWindowFromPointEx(h, spot, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT), h);
            POINT screen = spot;
            ClientToScreen(h, &screen);
            // The cursor is moved before each message, so that the real pointer and the message
            // both tell of the move.
            SetCursorPos(screen.x, screen.y);
            SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(spot.x, spot.y));
            SetCursorPos(screen.x + 30, screen.y + 20);
            SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(spot.x + 30, spot.y + 20));
            // The offset counts from the point of the press, not from the last move: after (30,
            // 20) and then (10, 50) the window must stand 10 and 50 away from its start, not 40
            // and 70.
            SetCursorPos(screen.x + 10, screen.y + 50);
            SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(spot.x + 10, spot.y + 50));
            SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(spot.x + 10, spot.y + 50));
            // This move comes after the button is released and must leave the window where it is.
            SetCursorPos(screen.x + 100, screen.y + 100);
            SendMessageA(h, WM_MOUSEMOVE, 0, MAKELPARAM(spot.x + 100, spot.y + 100));
            RECT after;
            GetWindowRect(h, &after);
            EXPECT_EQ(after.left - before.left, 10);
            EXPECT_EQ(after.top - before.top, 50) << "the window follows only while the button is down";
        },
        [](TDialog &d) { TEST_Click(d, DLG_CANCEL); },
    };
    EXPECT_EQ(SETUP_Init(0, 640, 480, 16, 0, 0, 0, 1), 0);
}

TEST_F(DialogTemplate, StartMenuIsItsTableAndKeepsTheChoices)
{
    char settings[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, settings);
    // GetTempPathA ends its path with a backslash, so the name can be appended directly.
    std::strcat(settings, "ombrine-dialog-test.cfg");
    // Removes what an interrupted run may have left, so the menu does not start from old choices.
    DeleteFileA(settings);
    MENU_Begin("dovra3.it", OMBRINE_RUN_DIR "/", settings);
    // Read before the window opens and captured by value below, so the check works whichever way
    // the fog setting starts.
    const int fog = MENU_Fog();
    TEST_Steps = {
        [](TDialog &d) {
            EXPECT_EQ(d.templateId, MENU_Template);
            EXPECT_EQ(TEST_Text(TEST_Hwnd(d)), "Ombrine start menu");
            TEST_ExpectTemplateIsTable(d);
            EXPECT_EQ(TEST_Count(d, MENU_IdLanguage), MENU_LanguageCount);
            EXPECT_EQ(TEST_Selection(d, MENU_IdLanguage), MENU_Language());
            EXPECT_EQ(TEST_Count(d, MENU_IdMusic), MENU_MusicCount());
            // The labels are UTF-8 ("Català"): the list shows them as Windows text.
            wchar_t label[64] = L"";
            // The wide message returns the label as UTF-16, so the accented letter does not depend
            // on the system's code page. Converted back to UTF-8 it must equal the table's text.
            SendDlgItemMessageW(TEST_Hwnd(d), MENU_IdLanguage, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(label));
            EXPECT_EQ(TEST_Utf8(label), MENU_Languages[2].label);
        },
        [fog](TDialog &d) {
            // Choosing the entry notifies the dialog at once, so the menu's state is checked in
            // the same step; the Enter posted last takes effect after it.
            TEST_Choose(d, MENU_IdLanguage, 2);
            EXPECT_EQ(MENU_Language(), 2);
            TEST_Click(d, MENU_IdFog);
            EXPECT_EQ(MENU_Fog(), !fog);
            TEST_Key(d, VK_RETURN);
        },
    };
    EXPECT_EQ(MENU_RunWindow(), 1) << "Enter is START";
    // Read after the window has closed but before MENU_End: the choice must outlast the window.
    EXPECT_STREQ(MENU_LanguageFile(), MENU_Languages[2].file);
    MENU_End();
    // The test's own settings file is removed so that it cannot influence a later run.
    DeleteFileA(settings);
}

}  // namespace
