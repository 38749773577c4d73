// Device listing, setup-library exchange, display state and the opening of the display.
#include "video/video.h"

#include <cstdio>
#include <cstring>

#include "platform/display.h"
#include "platform/os.h"
#include "platform/process.h"
#include "platform/window.h"
#include "base/config.h"
#include "base/dll.h"
#include "base/log.h"
#include "base/mem.h"
#include "base/global.h"
#include "base/errorname.h"
#include "video/present.h"

// Filled by VIDEO_ListDevices and read by VIDEO_SetupMenu. Entries from VIDEO_DeviceCount on are
// stale or empty. A device's index here equals its display number, which is why VIDEO_Device can
// go straight to the presenter.
TVideoDevice VIDEO_Devices[VIDEO_MaxDevices];
std::int32_t VIDEO_DeviceCount = 0;

std::int32_t VIDEO_Device = 0;
std::uint32_t VIDEO_Width = 0, VIDEO_Height = 0;
std::uint8_t VIDEO_Bpp = 32;
std::uint32_t VIDEO_FrameWidth = 0, VIDEO_FrameHeight = 0;
std::uint32_t VIDEO_RequiredWidth = 0, VIDEO_RequiredHeight = 0;
std::uint8_t VIDEO_ScaleFrame = 0;
std::uint8_t VIDEO_Windowed = 1;
std::uint8_t VIDEO_Debug = 1;
std::uint8_t VIDEO_Mouse = 1;
std::atomic<std::uint8_t> VIDEO_EraseBackground{1};

// Both point at the static surfaces below or are null. VIDEO_Close takes a non-null VIDEO_Primary
// as the sign that the presenter was opened; VIDEO_Open takes a non-null VIDEO_BackBuffer as the
// sign that the display is open.
TVideoSurface *VIDEO_Primary = nullptr;
TVideoSurface *VIDEO_BackBuffer = nullptr;
std::uint8_t VIDEO_Headless = 0;
const char *VIDEO_SetupLibrary = "ombrine";

static TVideoSurface VIDEO_PrimarySurface;
static TVideoSurface VIDEO_BackSurface;

// The depths each resolution is offered at, deepest first: the setup window preselects a device's
// first mode when the initial one is not offered.
static constexpr std::uint8_t VIDEO_Depths[] = {32, 24, 16, 15};

const char *VIDEO_NoViewer = nullptr;

// Appends one device. A full table also answers true: the device is dropped and the caller's
// enumeration goes on.
bool VIDEO_EnumDevice(const std::uint8_t *identifier, const char *description, const char *driverName)
{
    if (VIDEO_DeviceCount >= VIDEO_MaxDevices)
        return true;
    TVideoDevice &d = VIDEO_Devices[VIDEO_DeviceCount];
    // Clearing the entry sets modeCount to 0 and leaves the identifier all zero, which is what
    // marks the primary display when the identifier is null.
    std::memset(&d, 0, sizeof d);
    if (identifier)
        std::memcpy(d.identifier, identifier, sizeof d.identifier);
    // Both names are cut to the buffer and stay terminated; a null pointer becomes an empty
    // string.
    std::snprintf(d.driverName, sizeof d.driverName, "%s", driverName ? driverName : "");
    std::snprintf(d.description, sizeof d.description, "%s", description ? description : "");
    LOG_Message("Device[%2i] %s", VIDEO_DeviceCount, d.driverName);
    ++VIDEO_DeviceCount;
    return true;
}

// Appends one mode to a listed device. False means an index outside the list; a device with
// VIDEO_MaxModes entries drops further modes and still answers true.
bool VIDEO_EnumMode(std::uint32_t width, std::uint32_t height, std::uint8_t bpp, std::int32_t device)
{
    if (device < 0 || device >= VIDEO_DeviceCount)
        return false;
    TVideoDevice &d = VIDEO_Devices[device];
    if (d.modeCount >= VIDEO_MaxModes)
        return true;
    d.modes[d.modeCount++] = TVideoMode{width, height, bpp};
    return true;
}

bool VIDEO_ModeOffered(const TVideoMode &mode)
{
    const TConfig &c = GBL_Config;
    // A width of 0 ends the list, so a zero first entry means no list at all and this filter lets
    // every mode through.
    if (c.ScreenModes[0].Width != 0) {
        bool listed = false;
        for (int i = 0; i <= CONFIG_MaxScreenModes && c.ScreenModes[i].Width != 0; ++i) {
            // An entry with Bpp 0 matches any depth: 640 x 480 x 0 passes all four depths of that
            // size, 640 x 480 x 16 just the 16-bit one.
            const TScreenMode &s = c.ScreenModes[i];
            if (std::uint32_t(s.Width) == mode.width && std::uint32_t(s.Height) == mode.height
                && (s.Bpp == mode.bpp || s.Bpp == 0)) {
                listed = true;
                break;
            }
        }
        if (!listed)
            return false;
    }
    // The mode must hold the fixed frame in both directions: a 640 x 480 frame rejects 640 x 400,
    // because 400 < 480, although the width fits.
    if (c.FixedScreen && (mode.width < std::uint32_t(c.FixedWidth) || mode.height < std::uint32_t(c.FixedHeight)))
        return false;
    // VIDEO_EnumResolutions adds no 8-bit modes, so this matters only for modes entered directly
    // through VIDEO_EnumMode.
    if (c.No8bpp && mode.bpp == 8)
        return false;
    return true;
}

// The order decides what survives the limit: with four depths each, 128 entries hold 32
// resolutions, and the desktop's come first so that a long list can't push them out. A 1920 x 1080
// desktop with the resolutions 1920 x 1080 and 1280 x 720 gives 8 modes, starting with 1920 x 1080
// x 32.
void VIDEO_EnumResolutions(std::int32_t device, const TVideoMode *resolutions, int count, const TVideoMode &desktop)
{
    if (desktop.width > 0 && desktop.height > 0)
        for (std::uint8_t bpp : VIDEO_Depths)
            VIDEO_EnumMode(desktop.width, desktop.height, bpp, device);
    for (int m = 0; m < count; ++m) {
        // The desktop size was entered above; without this skip it would appear twice in the setup
        // window.
        if (resolutions[m].width == desktop.width && resolutions[m].height == desktop.height)
            continue;
        for (std::uint8_t bpp : VIDEO_Depths)
            VIDEO_EnumMode(resolutions[m].width, resolutions[m].height, bpp, device);
    }
}

// Lists the SDL displays as devices, each with its resolutions (the desktop's first) at the four
// depths.
static bool VIDEO_ListDevices()
{
    char error[256];
    if (!DISPLAY_Init(error, sizeof error)) {
        LOG_Error("Video devices: %s", error);
        return false;
    }
    LOG_Begin("Video devices");
    VIDEO_DeviceCount = 0;
    const int displays = DISPLAY_Count();
    // The bound keeps VIDEO_EnumDevice from dropping a display, so device i is display i and the
    // mode loop below can use one index for both.
    for (int i = 0; i < displays && i < VIDEO_MaxDevices; ++i) {
        std::uint8_t identifier[16] = {};
        identifier[0] = static_cast<std::uint8_t>(i);
        char driver[VIDEO_NameSize];
        DISPLAY_DriverName(i, driver, sizeof driver);
        VIDEO_EnumDevice(i == 0 ? nullptr : identifier, DISPLAY_Name(i), driver);
    }
    LOG_End();
    for (int i = 0; i < VIDEO_DeviceCount; ++i) {
        VIDEO_Devices[i].modeCount = 0;
        TVideoMode resolutions[VIDEO_MaxModes], desktop{0, 0, 32};
        int count = 0;
        // count moves on only after a successful query, so the slot of a failed one is reused and
        // the array has no gaps.
        for (int m = 0; m < DISPLAY_ResolutionCount(i) && count < VIDEO_MaxModes; ++m)
            if (DISPLAY_Resolution(i, m, &resolutions[count].width, &resolutions[count].height))
                ++count;
        // A 0 x 0 desktop tells VIDEO_EnumResolutions to leave out the desktop entries; the other
        // resolutions are still listed.
        if (!DISPLAY_DesktopSize(i, &desktop.width, &desktop.height))
            desktop.width = desktop.height = 0;
        VIDEO_EnumResolutions(i, resolutions, count, desktop);
    }
    // Ends the DISPLAY_Init above. The table holds copies of the names and sizes, so it stays
    // usable afterwards.
    DISPLAY_Quit();
    return true;
}

namespace {
using TSetupInit = std::uint8_t (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                    std::int32_t, std::int32_t, std::int32_t);
using TSetupAddDriver = void (*)(const char *);
using TSetupAddResolution = void (*)(std::int32_t, std::int32_t, std::int32_t);
using TSetupGetInt = std::int32_t (*)();
using TSetupGetByte = std::uint8_t (*)();
using TSetupGetResolution = void (*)(std::int32_t *, std::int32_t *, std::uint8_t *);
}  // namespace

// Loads the library, hands it the devices and their filtered modes, runs its window through
// SETUP_Init and then reads the choices back. The arguments supply the initial choices and are
// overwritten only after acceptance; a missing library or function, or a cancelled window, returns
// false with them and GBL_Config unchanged.
bool VIDEO_SetupMenu(std::int32_t *width, std::int32_t *height, std::uint8_t *bpp, std::int32_t *windowed,
                     std::int32_t *device)
{
    LOG_Begin("Default Setup Video Mode Menu!");
    void *library = DLL_Open(VIDEO_SetupLibrary);
    if (!library) {
        LOG_Error("Video Initializing DLL menu");
        return false;
    }
    // fn and names are paired by index, and the casts below use the same indices: a name inserted
    // or moved here must be moved there too, since the compiler can't check the signatures.
    void *fn[12] = {};
    static constexpr const char *names[12] = {
        "SETUP_Init", "SETUP_AddDriver", "SETUP_GetDriver", "SETUP_AddResolution", "SETUP_GetResolution",
        "SETUP_GetFullScreen", "SETUP_GetLooped", "SETUP_GetSound", "SETUP_GetSoundQuality", "SETUP_GetSoundFlags",
        "SETUP_GetMMX", "SETUP_GetPriority",
    };
    // All twelve functions are required; a single missing one gives up the exchange before
    // anything has been passed to the library.
    for (int i = 0; i < 12; ++i)
        if (!DLL_GetFunction(library, &fn[i], names[i])) {
            LOG_Error("Video Initializing, getting functions from DLL");
            DLL_Close(library);
            return false;
        }
    auto setupInit = reinterpret_cast<TSetupInit>(fn[0]);
    auto addDriver = reinterpret_cast<TSetupAddDriver>(fn[1]);
    auto getDriver = reinterpret_cast<TSetupGetInt>(fn[2]);
    auto addResolution = reinterpret_cast<TSetupAddResolution>(fn[3]);
    auto getResolution = reinterpret_cast<TSetupGetResolution>(fn[4]);
    auto getFullScreen = reinterpret_cast<TSetupGetByte>(fn[5]);
    auto getLooped = reinterpret_cast<TSetupGetByte>(fn[6]);
    auto getSound = reinterpret_cast<TSetupGetByte>(fn[7]);
    auto getSoundQuality = reinterpret_cast<TSetupGetInt>(fn[8]);
    auto getSoundFlags = reinterpret_cast<TSetupGetInt>(fn[9]);
    auto getMmx = reinterpret_cast<TSetupGetInt>(fn[10]);
    auto getPriority = reinterpret_cast<TSetupGetInt>(fn[11]);

    LOG_Message("Transfering info to DLL. DeviceNumber %i.", VIDEO_DeviceCount);
    // SETUP_AddResolution takes no device number, so a device's modes have to follow directly
    // after its SETUP_AddDriver call.
    for (int i = 0; i < VIDEO_DeviceCount; ++i) {
        const TVideoDevice &d = VIDEO_Devices[i];
        addDriver(d.description);
        int offered = 0;
        for (int m = 0; m < d.modeCount; ++m)
            if (VIDEO_ModeOffered(d.modes[m])) {
                addResolution(std::int32_t(d.modes[m].width), std::int32_t(d.modes[m].height), d.modes[m].bpp);
                ++offered;
            }
        // A device whose modes were all filtered out still gets one 0 x 0 entry. A width of 0 read
        // back from the library is handled below as a request for a window.
        if (offered == 0)
            addResolution(0, 0, 0);
    }
    LOG_Message("Calling DLL functions");
    if (VIDEO_NoViewer)
        LOG_Message("Setup window not shown (%s): its initial choices are taken as RUN would", VIDEO_NoViewer);
    TConfig &c = GBL_Config;
    // The library counts in full screen, this code in windowed, so the flag is inverted on the way
    // in and again on the way out. A zero result means cancelled.
    if (!setupInit(*device, *width, *height, *bpp, *windowed ? 0 : 1, c.Looped, c.Sound, c.MMX)) {
        LOG_Message("CANCELED Display Mode Selection");
        DLL_Close(library);
        return false;
    }
    *device = getDriver();
    // The settings go into GBL_Config only now, after acceptance; the switches are reduced to 0 or
    // 1.
    c.Sound = getSound() ? 1 : 0;
    c.Looped = getLooped() ? 1 : 0;
    c.SoundFlags = getSoundFlags();
    c.SoundQuality = getSoundQuality();
    c.MMX = getMmx() ? 1 : 0;
    c.Priority = getPriority();
    *windowed = getFullScreen() == 0 ? 1 : 0;
    std::int32_t w = 0, h = 0;
    std::uint8_t b = 0;
    getResolution(&w, &h, &b);
    // Without a chosen resolution the run is windowed, whatever SETUP_GetFullScreen said, and the
    // caller's size and depth stay as they came in.
    if (w == 0) {
        *windowed = 1;
    } else {
        *width = w;
        *height = h;
        *bpp = b;
    }
    // Must come after the last getter: the function pointers lead into the library.
    DLL_Close(library);
    LOG_End();
    return true;
}

// A live run needs a display someone sees. Without one SDL falls back to a driver that shows nothing
// (offscreen, dummy): unless the user asked for that driver, the run ends here instead of waiting for
// ever on windows nobody sees. With such a driver asked for, or with boxes off, nobody can answer
// the setup window and the start menu: both libraries are told (OMBRINE_NOBOXES=1) and take their
// choices without showing a window.
static bool VIDEO_FindViewer()
{
    VIDEO_NoViewer = nullptr;
    // A headless run needs no display, so the probe is skipped. Otherwise the display is started
    // just long enough to ask about its driver and is shut down again before the decision.
    if (!VIDEO_Headless) {
        char error[256] = "", driver[64] = "";
        bool asked = false, unseen = false;
        const bool started = DISPLAY_Init(error, sizeof error);
        if (started) {
            unseen = DISPLAY_Unseen(&asked, driver, sizeof driver);
            DISPLAY_Quit();
        }
        if (!started || (unseen && !asked)) {
            OS_SetBoxesEnabled(false);  // nobody would see a box either
            if (!started)
                LOG_Error("no display: %s; to record the show without one: intro -render show.mp4", error);
            else
                LOG_Error("no display: SDL found none and fell back to its %s driver, which shows nothing (set "
                          "DISPLAY, or SDL_VIDEODRIVER=%s to run unseen); to record the show without one: intro "
                          "-render show.mp4",
                          driver, driver);
            return false;
        }
        // An unseen driver gets this far only if it was asked for; the other case returned above.
        if (unseen) {
            OS_SetBoxesEnabled(false);
            VIDEO_NoViewer = "the video driver asked for shows nothing";
            LOG_Message("Video driver %s: nothing is shown, no box waits for an answer", driver);
        }
    }
    // Also reached by headless runs. A reason found above is kept, as it is the more precise one.
    if (!VIDEO_NoViewer && !OS_BoxesEnabled())
        VIDEO_NoViewer = "boxes are off";
    // Has to happen before the setup library is opened for the exchange, so that the library finds
    // the variable when it runs.
    if (VIDEO_NoViewer)
        PROCESS_SetEnv("OMBRINE_NOBOXES", "1");
    return true;
}

// Settles the display state in stages, each working on the result of the one before: viewer check,
// configuration defaults, setup window if there is one, display size, frame size, and last the
// show's required size. No display is left open here; VIDEO_Open does that from these globals.
bool VIDEO_Init()
{
    LOG_Begin("Video Init");
    if (!VIDEO_FindViewer())
        return false;
    TConfig &c = GBL_Config;
    if (c.Menu) {
        // Only a presence test: the exchange loads it again.
        char file[300];
        OS_LibraryFileName(VIDEO_SetupLibrary, file, sizeof file);
        void *library = OS_LoadLibrary(file);
        if (!library) {
            LOG_Message("No setup library %s beside the program: no setup window", file);
            c.Menu = 0;
        } else {
            OS_FreeLibrary(library);
        }
    }
    // These locals start from the configuration and serve as the setup window's initial choices.
    // With the menu off they are used as they are, on device 0.
    std::int32_t width = c.DefaultWidth, height = c.DefaultHeight, windowed = c.FullScreen ? 0 : 1, device = 0;
    std::uint8_t bpp = c.DefaultBpp;
    VIDEO_Debug = c.Debug;
    VIDEO_Mouse = c.Mouse;
    VIDEO_DeviceCount = 0;
    if (c.Menu) {
        if (!VIDEO_ListDevices())
            return false;
        if (VIDEO_DeviceCount == 0) {
            LOG_Error("Device count=0");
            return false;
        }
        if (!VIDEO_SetupMenu(&width, &height, &bpp, &windowed, &device))
            return false;
        LOG_Message("Setup accepted! (Width %i Height %i Bpp %i Flags (%i)", width, height, bpp, windowed);
        // The index comes from the library and later selects a display: 3 with 2 devices listed
        // falls back to 0.
        if (device < 0 || device >= VIDEO_DeviceCount) {
            LOG_Error("Unknown display device %i (%i listed): device 0 is used", device, VIDEO_DeviceCount);
            device = 0;
        }
    }
    // Checked while still signed; after the conversion below, -1 would be a width of 4294967295.
    if (width <= 0 || height <= 0) {
        LOG_Error("Display size %i x %i makes no sense: 640 x 480 is used", width, height);
        width = 640;
        height = 480;
    }
    VIDEO_Width = std::uint32_t(width);
    VIDEO_Height = std::uint32_t(height);
    // The frame is what the show draws into, the display what it appears on. They differ only with
    // a valid fixed frame or a required size.
    if (c.FixedScreen && c.FixedWidth > 0 && c.FixedHeight > 0) {
        VIDEO_FrameWidth = std::uint32_t(c.FixedWidth);
        VIDEO_FrameHeight = std::uint32_t(c.FixedHeight);
    } else {
        if (c.FixedScreen)
            LOG_Error("Fixed frame %i x %i makes no sense: the display size is used", c.FixedWidth, c.FixedHeight);
        VIDEO_FrameWidth = VIDEO_Width;
        VIDEO_FrameHeight = VIDEO_Height;
    }
    VIDEO_Bpp = bpp;
    VIDEO_Device = device;
    VIDEO_Windowed = windowed ? 1 : 0;
    // A show drawn for one frame size keeps it: a window takes that size, a full screen of another
    // size shows the frame stretched to it.
    VIDEO_ScaleFrame = 0;
    // Example: the show requires 640 x 480 and the display is 1280 x 1024. In a window, display
    // and frame both become 640 x 480. In full screen the display keeps 1280 x 1024, the frame
    // becomes 640 x 480 and VIDEO_ScaleFrame is set. A frame that already has the required size
    // changes nothing here.
    if (VIDEO_RequiredWidth > 0 && VIDEO_RequiredHeight > 0 &&
        (VIDEO_FrameWidth != VIDEO_RequiredWidth || VIDEO_FrameHeight != VIDEO_RequiredHeight)) {
        LOG_Message("The show is drawn at %ux%u: frame %ux%u replaced", VIDEO_RequiredWidth, VIDEO_RequiredHeight,
                    VIDEO_FrameWidth, VIDEO_FrameHeight);
        VIDEO_FrameWidth = VIDEO_RequiredWidth;
        VIDEO_FrameHeight = VIDEO_RequiredHeight;
        if (VIDEO_Windowed) {
            VIDEO_Width = VIDEO_FrameWidth;
            VIDEO_Height = VIDEO_FrameHeight;
        } else {
            VIDEO_ScaleFrame = 1;
        }
    }
    LOG_End();
    return true;
}

// Undoes the mapping of VIDEO_Open, which stores depth 15 as 16 bits with red mask 0x7C00: that
// mask lacks bit 0x8000 and gives 15, while 0xF800 has it and gives 16.
std::uint32_t VIDEO_SurfaceDepth(const TVideoSurface &surface)
{
    if (surface.bitCount == 16 && !(surface.redMask & 0x8000))
        return 15;
    return surface.bitCount;
}

// The Presenter setting: auto, gpu or software (any letter case); anything else is reported and
// taken as auto.
static int VIDEO_PresenterChoice(const char *name)
{
    static constexpr struct {
        const char *name;
        int choice;
    } choices[] = {{"auto", PRESENTER_Auto}, {"gpu", PRESENTER_Gpu}, {"software", PRESENTER_Software}};
    for (const auto &c : choices)
        if (OS_CompareNoCase(name, c.name) == 0)
            return c.choice;
    LOG_Error("Presenter=%s is none of auto, gpu and software: auto is used", name);
    return PRESENTER_Auto;
}

// The surface structures are static, so just the pixels are freed. A second call finds a null
// pointer and does nothing. Clearing VIDEO_Primary loses the sign that a presenter is open, so the
// presenter must be closed first.
static void VIDEO_FreeSurfaces()
{
    if (VIDEO_BackBuffer) {
        MEM_FreeMem(VIDEO_BackBuffer->bits);
        VIDEO_BackBuffer->bits = nullptr;
    }
    VIDEO_BackBuffer = nullptr;
    VIDEO_Primary = nullptr;
}

// Makes the back surface first and then the presenter that shows it; VIDEO_Primary is set last,
// once the presenter is open. A failure on the way leaves both surface pointers null.
bool VIDEO_Open()
{
    const TConfig &c = GBL_Config;
    if (VIDEO_BackBuffer) {
        LOG_Message("The display was open already: it is opened again");
        VIDEO_Close();
    }
    if (GBL_Quit.load(std::memory_order_relaxed)) {
        LOG_Message("The window was closed during start-up: the display is not opened");
        return false;
    }
    std::uint32_t depth = VIDEO_Bpp;
    if (depth != 15 && depth != 16 && depth != 24 && depth != 32) {
        LOG_Error("A %u-bit display cannot be shown (15, 16, 24 or 32 bits): 32 bits are used", depth);
        depth = 32;
        VIDEO_Bpp = 32;
    }
    // Changes the local depth only; VIDEO_Bpp keeps the configured value.
    if (VIDEO_Headless)
        depth = 32;
    int mode;
    std::uint32_t surfaceWidth = VIDEO_Width, surfaceHeight = VIDEO_Height;
    if (VIDEO_Windowed || VIDEO_Headless)
        mode = PRESENT_Windowed;
    else
        mode = (c.FixedScaled || VIDEO_ScaleFrame) ? PRESENT_FullScaled : PRESENT_FullFlip;
    // With scaling, the back surface has the frame's size and the presenter stretches it to the
    // display. PRESENT_FullFlip is chosen only when both flags are off, so its surface keeps the
    // display size.
    if ((c.FixedScaled || VIDEO_ScaleFrame) && mode != PRESENT_FullFlip) {
        surfaceWidth = VIDEO_FrameWidth;
        surfaceHeight = VIDEO_FrameHeight;
    }
    if (surfaceWidth < VIDEO_FrameWidth || surfaceHeight < VIDEO_FrameHeight)
        LOG_Error("Display %ux%u is smaller than the frame %ux%u: the frame is clipped", surfaceWidth, surfaceHeight,
                  VIDEO_FrameWidth, VIDEO_FrameHeight);

    // The back surface: rows padded to 4 bytes.
    TVideoSurface &back = VIDEO_BackSurface;
    back.width = surfaceWidth;
    back.height = surfaceHeight;
    back.bitCount = depth == 15 ? 16 : depth;
    back.redMask = depth == 15 ? 0x7C00 : depth == 16 ? 0xF800 : 0xFF0000;
    // (depth + 1) / 8 gives 2, 2, 3 and 4 bytes for 15, 16, 24 and 32 bits. A row of 641 pixels at
    // 24 bits takes 1923 bytes and is padded to 1924.
    back.pitchBytes = std::int32_t((surfaceWidth * ((depth + 1) / 8) + 3) & ~3u);
    // Multiplied in 64 bits, so that an oversized surface fails the limit below instead of
    // wrapping round to a small allocation.
    const std::uint64_t bytes = std::uint64_t(back.pitchBytes) * surfaceHeight;
    // Cleared without writing it: frames converted straight into the window's pixels never touch
    // it, and then it takes no memory (1.2 MB at 640 x 480).
    back.bits = bytes < 0x7FFFFFFF ? static_cast<std::uint8_t *>(MEM_GetClearMem(std::uint32_t(bytes))) : nullptr;
    if (!back.bits) {
        GBL_LastResult = DDERR_GENERIC;
        LOG_ErrorCode("CreateSurface BackBuffer");
        return false;
    }
    // Set before the presenter is opened, because VIDEO_FreeSurfaces finds the pixels through this
    // pointer if that fails.
    VIDEO_BackBuffer = &back;
    // Headless opening ends here with VIDEO_Primary still null, so VIDEO_Close won't close a
    // presenter that was not opened.
    if (VIDEO_Headless) {
        LOG_Message("Display without a window: %ux%u frames in memory", surfaceWidth, surfaceHeight);
        GBL_LastResult = DD_OK;
        return true;
    }

    const int choice = VIDEO_PresenterChoice(c.Presenter);
    TPresentSetup setup{mode, VIDEO_Device, VIDEO_Width, VIDEO_Height, surfaceWidth, surfaceHeight, int(depth), choice};
    char error[256] = "";
    if (!PRESENTER_Open(setup, error, sizeof error)) {
        LOG_Message("Presenter: %s", error);
        // The result must be stored before LOG_ErrorCode is called. A failed window counts as a
        // general error, a failed full screen as an unsupported mode.
        GBL_LastResult = mode == PRESENT_Windowed ? DDERR_GENERIC : DDERR_UNSUPPORTED;
        LOG_ErrorCode(mode == PRESENT_Windowed ? "CreateSurface Primary" : "SetDisplayMode");
        VIDEO_FreeSurfaces();
        return false;
    }
    // The buffer started empty, so text in it after a successful opening is a remark from the
    // presenter and not a failure.
    if (error[0])
        LOG_Message("Presenter: %s", error);
    GBL_LastResult = DD_OK;
    // Describes the screen by size and format only; it has no pixels of its own, hence the null
    // bits and zero pitch.
    VIDEO_PrimarySurface = TVideoSurface{nullptr, 0, VIDEO_Width, VIDEO_Height, back.bitCount, back.redMask};
    VIDEO_Primary = &VIDEO_PrimarySurface;
    VIDEO_EraseBackground.store(mode == PRESENT_Windowed ? 1 : 0, std::memory_order_relaxed);
    // Indexed by mode, so the order must follow the values of the PRESENT_ constants.
    static constexpr const char *modeNames[] = {"windowed", "full screen, scaled", "full screen, flipping"};
    LOG_Message("Display %ux%ux%u %s, back surface %ux%u, vertical sync %s%s", VIDEO_Width, VIDEO_Height, depth,
                modeNames[mode], surfaceWidth, surfaceHeight, PRESENTER_HasVsync() ? "on" : "off",
                mode != PRESENT_Windowed && !PRESENTER_UsesDisplayMode() ? " (mode not offered: desktop mode)" : "");
    char presenter[320];
    PRESENTER_Describe(presenter, sizeof presenter);
    VIDEO_PresentStart();
    // A rate of 0 or less means unknown; the log then names VIDEO_AssumedRefresh and marks it as
    // assumed.
    const int refresh = PRESENTER_RefreshRate();
    LOG_Message("Presenter: %s; refresh %i Hz%s, at most one frame every %.2f ms", presenter,
                refresh > 0 ? refresh : VIDEO_AssumedRefresh, refresh > 0 ? "" : " (assumed)", VIDEO_FramePeriod());
    return true;
}

// Goes in the reverse order of VIDEO_Open: presentation ends, the presenter closes, and only then
// are the pixels it was showing freed.
void VIDEO_Close()
{
    VIDEO_PresentEnd();
    if (VIDEO_Primary)
        PRESENTER_Close();
    VIDEO_FreeSurfaces();
}
