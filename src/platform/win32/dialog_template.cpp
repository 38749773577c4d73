// Dialogs from the library's own templates (dialog resources compiled with windres: setup.rc,
// extra.rc): created modeless and run modally by the toolkit's loop, as the dialog manager runs a
// modal dialog. The dialog procedure turns clicks (BN_CLICKED, and IDOK / IDCANCEL from Enter and
// Escape) and selection changes (CBN_SELCHANGE) into the toolkit's commands, erases with the
// background the toolkit painted, gives the controls' texts that background's colour, shapes a
// borderless dialog with the toolkit's region scaled to the dialog's real size in pixels, and moves
// it by a free spot: on the button going down it remembers the cursor, and every move while the
// button is held moves the window by as much.
#include "platform/dialog.h"
#include "platform/win32/dialog_win32.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

static std::wstring DLGWIN_WideText(const char *text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
    wide.resize(wide.size() - 1);
    return wide;
}

// The first icon among the library's resources (its own icon), or null.
static BOOL CALLBACK DLGWIN_FirstIcon(HMODULE, LPCSTR, LPSTR name, LONG_PTR found)
{
    *reinterpret_cast<LPSTR *>(found) = name;
    return FALSE;
}

static HICON DLGWIN_LibraryIcon(int size)
{
    HMODULE module = DLGWIN_Module();
    LPSTR name = nullptr;
    EnumResourceNamesA(module, reinterpret_cast<LPCSTR>(RT_GROUP_ICON), DLGWIN_FirstIcon,
                       reinterpret_cast<LONG_PTR>(&name));
    if (!name)
        return nullptr;
    return static_cast<HICON>(LoadImageA(module, name, IMAGE_ICON, size, size, LR_SHARED));
}

// The real client size against the size the toolkit drew for: window pixel -> toolkit pixel.
static void DLGWIN_ToDrawn(TDlgwin *w, int x, int y, int &dx, int &dy)
{
    RECT client;
    GetClientRect(w->hwnd, &client);
    const int cw = client.right > 0 ? client.right : 1, ch = client.bottom > 0 ? client.bottom : 1;
    dx = static_cast<int>((static_cast<long long>(x) * w->setup.width + w->setup.width / 2) / cw);
    dy = static_cast<int>((static_cast<long long>(y) * w->setup.height + w->setup.height / 2) / ch);
}

// The region of a borderless dialog: the toolkit's shape at the real size, each pixel taken from the
// toolkit pixel under its centre.
static void DLGWIN_Shape(TDlgwin *w)
{
    RECT client;
    GetClientRect(w->hwnd, &client);
    const int cw = client.right, ch = client.bottom;
    if (!w->setup.inside || cw <= 0 || ch <= 0)
        return;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(cw) * ch);
    for (int y = 0; y < ch; y++) {
        const int dy = static_cast<int>((2LL * y + 1) * w->setup.height / (2LL * ch));
        for (int x = 0; x < cw; x++) {
            const int dx = static_cast<int>((2LL * x + 1) * w->setup.width / (2LL * cw));
            mask[static_cast<std::size_t>(y) * cw + x] = w->setup.inside(dx, dy) ? 1 : 0;
        }
    }
    HRGN region = DLGWIN_RegionFromMask(mask.data(), cw, ch);
    // The window owns the region from here on (released with it).
    if (region && !SetWindowRgn(w->hwnd, region, TRUE))
        DeleteObject(region);
}

// Centred over the owner, or on the screen's work area.
static void DLGWIN_Centre(TDlgwin *w, HWND owner)
{
    RECT r, around;
    GetWindowRect(w->hwnd, &r);
    if (!owner || !GetWindowRect(owner, &around))
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &around, 0);
    const int width = r.right - r.left, height = r.bottom - r.top;
    SetWindowPos(w->hwnd, nullptr, around.left + (around.right - around.left - width) / 2,
                 around.top + (around.bottom - around.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

static void DLGWIN_EraseBackground(TDlgwin *w, HDC dc)
{
    RECT client;
    GetClientRect(w->hwnd, &client);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w->setup.width;
    info.bmiHeader.biHeight = -w->setup.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, w->setup.width, w->setup.height,
                  w->background.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

// The brush behind a control's text: the background's colour under the control's centre.
static HBRUSH DLGWIN_ControlBrush(TDlgwin *w, HWND control, HDC dc)
{
    RECT r;
    GetWindowRect(control, &r);
    POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(w->hwnd, &centre);
    int x, y;
    DLGWIN_ToDrawn(w, centre.x, centre.y, x, y);
    x = x < 0 ? 0 : (x >= w->setup.width ? w->setup.width - 1 : x);
    y = y < 0 ? 0 : (y >= w->setup.height ? w->setup.height - 1 : y);
    const std::uint32_t p = w->background[static_cast<std::size_t>(y) * w->setup.width + x];
    const COLORREF colour = RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
    SetBkColor(dc, colour);
    for (const auto &b : w->brushes)
        if (b.first == colour)
            return b.second;
    HBRUSH brush = CreateSolidBrush(colour);
    w->brushes.emplace_back(colour, brush);
    return brush;
}

static bool DLGWIN_IsCombo(HWND control)
{
    char name[32] = "";
    return control && GetClassNameA(control, name, sizeof name) && lstrcmpiA(name, "ComboBox") == 0;
}

// Hands a click or a selection change to the toolkit; the event after it ends the loop's wait.
static void DLGWIN_Command(TDlgwin *w, int id, int code)
{
    if (w->setup.command)
        w->setup.command(w->setup.user, id, code);
    DLGWIN_Push(w, DLGWIN_EventNone);
}

static INT_PTR CALLBACK DLGWIN_TemplateProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_INITDIALOG) {
        auto *w = reinterpret_cast<TDlgwin *>(lparam);
        SetWindowLongPtrA(hwnd, DWLP_USER, lparam);
        w->hwnd = hwnd;
        SetWindowTextA(hwnd, w->setup.title ? w->setup.title : "");
        DLGWIN_Shape(w);
        DLGWIN_Centre(w, w->setup.owner ? w->setup.owner->hwnd : nullptr);
        w->icon = DLGWIN_LibraryIcon(GetSystemMetrics(SM_CXICON));
        if (w->icon) {
            SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(w->icon));
            if (HICON small = DLGWIN_LibraryIcon(GetSystemMetrics(SM_CXSMICON)))
                SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
        }
        return TRUE;   // the focus goes to the first control that takes it
    }
    auto *w = reinterpret_cast<TDlgwin *>(GetWindowLongPtrA(hwnd, DWLP_USER));
    if (!w)
        return FALSE;
    const bool borderless = !(GetWindowLongA(hwnd, GWL_STYLE) & WS_CAPTION);
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wparam), code = HIWORD(wparam);
        if (code == BN_CLICKED)
            DLGWIN_Command(w, id, DLGWIN_Clicked);
        else if (code == CBN_SELCHANGE && DLGWIN_IsCombo(reinterpret_cast<HWND>(lparam)))
            DLGWIN_Command(w, id, DLGWIN_SelChange);
        return TRUE;
    }
    case WM_CLOSE:
        DLGWIN_Push(w, DLGWIN_EventClose);
        return TRUE;
    case WM_ERASEBKGND:
        if (w->background.empty())
            return FALSE;
        // Painted, and reported as not erased, as the setup window always did.
        DLGWIN_EraseBackground(w, reinterpret_cast<HDC>(wparam));
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, FALSE);
        return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        if (w->background.empty())
            return FALSE;
        return reinterpret_cast<INT_PTR>(
            DLGWIN_ControlBrush(w, reinterpret_cast<HWND>(lparam), reinterpret_cast<HDC>(wparam)));
    case WM_LBUTTONDOWN:
        if (borderless && !w->dragging) {
            GetCursorPos(&w->dragFrom);
            w->dragging = true;
            SetCapture(hwnd);   // the moves reach the dialog while the cursor runs ahead of it
        }
        return FALSE;
    case WM_MOUSEMOVE:
        if (w->dragging) {
            POINT now;
            RECT r;
            GetCursorPos(&now);
            if ((now.x != w->dragFrom.x || now.y != w->dragFrom.y) && GetWindowRect(hwnd, &r))
                SetWindowPos(hwnd, nullptr, r.left + now.x - w->dragFrom.x, r.top + now.y - w->dragFrom.y, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            w->dragFrom = now;
        }
        return FALSE;
    case WM_LBUTTONUP:
        if (w->dragging) {
            w->dragging = false;
            ReleaseCapture();
        }
        return FALSE;
    case WM_CAPTURECHANGED:
        w->dragging = false;
        return FALSE;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(w->icon);
    default:
        return FALSE;
    }
}

bool DLGWIN_HasTemplate(int id)
{
    return id > 0 && id < 0x10000 && FindResourceA(DLGWIN_Module(), MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_DIALOG));
}

TDlgwin *DLGWIN_CreateFromTemplate(const TDlgwinTemplate &t, char *error, int errorSize)
{
    if (!DLGWIN_HasTemplate(t.id)) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "the library has no dialog template %d", t.id);
        return nullptr;
    }
    auto *w = new TDlgwin{};
    w->fromTemplate = true;
    w->setup = t;
    if (t.background && t.width > 0 && t.height > 0)
        w->background.assign(t.background, t.background + static_cast<std::size_t>(t.width) * t.height);
    w->setup.background = w->background.empty() ? nullptr : w->background.data();
    HWND owner = t.owner ? t.owner->hwnd : nullptr;
    // Modal for its owner, as DialogBox makes it: the owner takes no input while it is up.
    if (owner)
        EnableWindow(owner, FALSE);
    HWND hwnd = CreateDialogParamA(DLGWIN_Module(), MAKEINTRESOURCEA(t.id), owner, DLGWIN_TemplateProc,
                                   reinterpret_cast<LPARAM>(w));
    if (!hwnd) {
        std::snprintf(error, static_cast<std::size_t>(errorSize), "CreateDialogParam of template %d: error %lu", t.id,
                      GetLastError());
        if (owner)
            EnableWindow(owner, TRUE);
        DLGWIN_ReleaseTemplate(w);
        delete w;
        return nullptr;
    }
    w->owner = owner;
    RECT client;
    GetClientRect(hwnd, &client);
    w->width = client.right;
    w->height = client.bottom;
    DLGWIN_Windows.push_back(w);
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    return w;
}

void DLGWIN_ReleaseTemplate(TDlgwin *window)
{
    for (auto &b : window->brushes)
        DeleteObject(b.second);
    window->brushes.clear();
    if (window->dragging && GetCapture() == window->hwnd)
        ReleaseCapture();
    window->dragging = false;
}

// ---- the controls -------------------------------------------------------------------------------

static HWND DLGWIN_Item(TDlgwin *w, int id)
{
    return w && w->fromTemplate ? GetDlgItem(w->hwnd, id) : nullptr;
}

void DLGWIN_SetCheck(TDlgwin *window, int id, bool checked)
{
    if (HWND item = DLGWIN_Item(window, id))
        SendMessageA(item, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool DLGWIN_GetCheck(TDlgwin *window, int id)
{
    HWND item = DLGWIN_Item(window, id);
    return item && SendMessageA(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void DLGWIN_EnableControl(TDlgwin *window, int id, bool enabled)
{
    if (HWND item = DLGWIN_Item(window, id))
        EnableWindow(item, enabled ? TRUE : FALSE);
}

void DLGWIN_ListClear(TDlgwin *window, int id)
{
    if (HWND item = DLGWIN_Item(window, id))
        SendMessageA(item, CB_RESETCONTENT, 0, 0);
}

void DLGWIN_ListAdd(TDlgwin *window, int id, const char *text)
{
    // The toolkit's texts are UTF-8; the list keeps them as Windows' own (wide) text.
    if (HWND item = DLGWIN_Item(window, id)) {
        const std::wstring wide = DLGWIN_WideText(text ? text : "");
        SendMessageW(item, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
}

void DLGWIN_ListSelect(TDlgwin *window, int id, int index)
{
    if (HWND item = DLGWIN_Item(window, id))
        SendMessageA(item, CB_SETCURSEL, static_cast<WPARAM>(index < 0 ? -1 : index), 0);
}

int DLGWIN_ListSelection(TDlgwin *window, int id)
{
    HWND item = DLGWIN_Item(window, id);
    if (!item)
        return -1;
    const LRESULT sel = SendMessageA(item, CB_GETCURSEL, 0, 0);
    return sel == CB_ERR ? -1 : static_cast<int>(sel);
}

int DLGWIN_FocusId(TDlgwin *window)
{
    if (!window || !window->fromTemplate)
        return -1;
    HWND focus = GetFocus();
    // The focus may sit in a part of a control (a list's edit field): its control is the dialog's child.
    while (focus && GetParent(focus) && GetParent(focus) != window->hwnd)
        focus = GetParent(focus);
    return focus && IsChild(window->hwnd, focus) ? GetDlgCtrlID(focus) : -1;
}
