// Display listing on Win32: the DirectDraw devices (primary and secondary displays) and their display
// modes folded to distinct resolutions; GDI's display list when DirectDraw offers none.
#include "platform/display.h"

#include <windows.h>

#include <ddraw.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {
// One listed display. After DISPLAY_Fold its modes are distinct and in ascending order, so an
// index names the same resolution until the list is cleared. A desktop size of 0 means the current
// mode could not be read.
struct TDisplayDevice {
    std::string name;        // DirectDraw's description ("Primary Display Driver"), or GDI's device string
    std::string driver;      // "directdraw" or "gdi"
    std::vector<std::pair<std::uint32_t, std::uint32_t>> modes;
    std::uint32_t desktopWidth = 0, desktopHeight = 0;
};
// What the callback was given, copied because DirectDraw's pointers hold only during the call.
struct TEnumGuid {
    GUID guid;
    // Set when DirectDraw passed a null GUID; guid then stays zeroed and must not be used to
    // create the device.
    bool primary;
    std::string description;
};
}  // namespace

// Successful DISPLAY_Init calls not yet matched by DISPLAY_Quit. The list is filled when this
// leaves 0 and cleared when it returns there.
static int DISPLAY_InitCount = 0;
static std::vector<TDisplayDevice> DISPLAY_Devices;

static BOOL WINAPI DISPLAY_OnDevice(GUID *guid, LPSTR description, LPSTR, LPVOID context, HMONITOR)
{
    auto *list = static_cast<std::vector<TEnumGuid> *>(context);
    TEnumGuid entry{};
    entry.primary = guid == nullptr;
    if (guid)
        entry.guid = *guid;
    entry.description = description ? description : "";
    list->push_back(entry);
    return TRUE;
}

// Modes that differ only in colour depth arrive with the same size; the repeats are left for
// DISPLAY_Fold.
static HRESULT WINAPI DISPLAY_OnMode(LPDDSURFACEDESC2 desc, LPVOID context)
{
    auto *modes = static_cast<std::vector<std::pair<std::uint32_t, std::uint32_t>> *>(context);
    if (desc->dwWidth > 0 && desc->dwHeight > 0)
        modes->emplace_back(desc->dwWidth, desc->dwHeight);
    return DDENUMRET_OK;
}

static void DISPLAY_Fold(TDisplayDevice &device)
{
    // std::unique drops only neighbouring repeats, so the sort must come first: 800x600, 640x480,
    // 800x600 becomes 640x480, 800x600. Pairs sort by width, then by height.
    std::sort(device.modes.begin(), device.modes.end());
    device.modes.erase(std::unique(device.modes.begin(), device.modes.end()), device.modes.end());
}

static void DISPLAY_ListDirectDraw()
{
    std::vector<TEnumGuid> guids;
    DirectDrawEnumerateExA(DISPLAY_OnDevice, &guids,
                           DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES);
    for (const TEnumGuid &g : guids) {
        IDirectDraw7 *dd = nullptr;
        // DirectDrawCreateEx takes a pointer to a non-const GUID, and the loop's entry is const.
        GUID guid = g.guid;
        if (FAILED(DirectDrawCreateEx(g.primary ? nullptr : &guid, reinterpret_cast<void **>(&dd), IID_IDirectDraw7,
                                      nullptr)) || !dd)
            continue;
        TDisplayDevice device;
        device.name = g.description;
        device.driver = "directdraw";
        dd->EnumDisplayModes(0, nullptr, &device.modes, DISPLAY_OnMode);
        DDSURFACEDESC2 current{};
        current.dwSize = sizeof current;
        if (SUCCEEDED(dd->GetDisplayMode(&current))) {
            device.desktopWidth = current.dwWidth;
            device.desktopHeight = current.dwHeight;
        }
        dd->Release();
        DISPLAY_Fold(device);
        // A device with neither modes nor a desktop size is dropped, so a DirectDraw that tells
        // nothing leaves the list empty and DISPLAY_Init goes on to GDI.
        if (!device.modes.empty() || device.desktopWidth)
            DISPLAY_Devices.push_back(device);
    }
}

static void DISPLAY_ListGdi()
{
    for (DWORD i = 0;; i++) {
        DISPLAY_DEVICEA dev{};
        dev.cb = sizeof dev;
        if (!EnumDisplayDevicesA(nullptr, i, &dev, 0))
            break;
        if (!(dev.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP))
            continue;
        TDisplayDevice device;
        device.name = dev.DeviceString;
        device.driver = "gdi";
        DEVMODEA mode{};
        mode.dmSize = sizeof mode;
        for (DWORD m = 0; EnumDisplaySettingsA(dev.DeviceName, m, &mode); m++)
            device.modes.emplace_back(mode.dmPelsWidth, mode.dmPelsHeight);
        if (EnumDisplaySettingsA(dev.DeviceName, ENUM_CURRENT_SETTINGS, &mode)) {
            device.desktopWidth = mode.dmPelsWidth;
            device.desktopHeight = mode.dmPelsHeight;
        }
        DISPLAY_Fold(device);
        DISPLAY_Devices.push_back(device);
    }
}

// Only the first call builds the list; later ones just count. A failure leaves the count at 0, so
// the next call tries again, and error is written only then.
bool DISPLAY_Init(char *error, int errorSize)
{
    if (DISPLAY_InitCount == 0) {
        DISPLAY_Devices.clear();
        DISPLAY_ListDirectDraw();
        if (DISPLAY_Devices.empty())
            DISPLAY_ListGdi();
        if (DISPLAY_Devices.empty()) {
            std::snprintf(error, static_cast<std::size_t>(errorSize),
                          "neither DirectDraw nor GDI lists a display device");
            return false;
        }
    }
    ++DISPLAY_InitCount;
    return true;
}

void DISPLAY_Quit()
{
    // A surplus call is ignored, so the count cannot go below 0.
    if (DISPLAY_InitCount <= 0)
        return;
    if (--DISPLAY_InitCount == 0)
        DISPLAY_Devices.clear();
}

bool DISPLAY_Ready()
{
    return DISPLAY_InitCount > 0;
}

int DISPLAY_Count()
{
    return DISPLAY_Ready() ? static_cast<int>(DISPLAY_Devices.size()) : 0;
}

// Null for an index out of range and, as DISPLAY_Count is then 0, for every index before
// DISPLAY_Init. The pointer goes into the list and dies with its clearing.
static const TDisplayDevice *DISPLAY_Get(int display)
{
    if (display < 0 || display >= DISPLAY_Count())
        return nullptr;
    return &DISPLAY_Devices[static_cast<std::size_t>(display)];
}

// The text belongs to the list: it must not be used after the last DISPLAY_Quit.
const char *DISPLAY_Name(int display)
{
    const TDisplayDevice *d = DISPLAY_Get(display);
    return d ? d->name.c_str() : "";
}

// Display 0 from DirectDraw gives "directdraw:0"; an unknown display 7 gives "none:7".
void DISPLAY_DriverName(int display, char *out, int outSize)
{
    const TDisplayDevice *d = DISPLAY_Get(display);
    std::snprintf(out, static_cast<std::size_t>(outSize), "%s:%i", d ? d->driver.c_str() : "none", display);
}

int DISPLAY_ResolutionCount(int display)
{
    const TDisplayDevice *d = DISPLAY_Get(display);
    return d ? static_cast<int>(d->modes.size()) : 0;
}

// On false the outputs are left as they were.
bool DISPLAY_Resolution(int display, int index, std::uint32_t *width, std::uint32_t *height)
{
    const TDisplayDevice *d = DISPLAY_Get(display);
    if (!d || index < 0 || index >= static_cast<int>(d->modes.size()))
        return false;
    *width = d->modes[static_cast<std::size_t>(index)].first;
    *height = d->modes[static_cast<std::size_t>(index)].second;
    return true;
}

// Each side the listing left at 0 is taken from the system metrics, which describe the primary
// screen whichever display was asked for.
bool DISPLAY_DesktopSize(int display, std::uint32_t *width, std::uint32_t *height)
{
    const TDisplayDevice *d = DISPLAY_Get(display);
    if (!d)
        return false;
    *width = d->desktopWidth ? d->desktopWidth : static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN));
    *height = d->desktopHeight ? d->desktopHeight : static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN));
    return true;
}

bool DISPLAY_HasResolution(int display, std::uint32_t width, std::uint32_t height)
{
    const TDisplayDevice *d = DISPLAY_Get(display);
    if (!d)
        return false;
    for (const auto &r : d->modes)
        if (r.first == width && r.second == height)
            return true;
    return false;
}

bool DISPLAY_Unseen(bool *asked, char *driver, int driverSize)
{
    // DirectDraw and GDI draw on the desktop a person sees; there is no off-screen driver to fall to.
    *asked = false;
    // Before DISPLAY_Init display 0 is unknown too, so the driver reads "none".
    const TDisplayDevice *d = DISPLAY_Get(0);
    std::snprintf(driver, static_cast<std::size_t>(driverSize), "%s", d ? d->driver.c_str() : "none");
    return false;
}
