// SDL2 audio devices. Each open call takes a reference on SDL's audio subsystem and each close
// gives it back, so a process that never opens a device never starts SDL audio at all.
#include "platform/audio.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

struct TAudioDevice {
    SDL_AudioDeviceID id = 0;
    void *callback = nullptr;  // TAudioMix or TAudioReceive
    void *user = nullptr;
    int channels = 1;
};

static TAudioDevice AUDIO_Output;
static TAudioDevice AUDIO_Capture;
static char AUDIO_Error[512] = "";
static int AUDIO_References = 0;
static std::atomic<int> AUDIO_Inits{0};

static void AUDIO_SetError(const char *what)
{
    std::snprintf(AUDIO_Error, sizeof AUDIO_Error, "%s: %s", what, SDL_GetError());
}

// Takes a reference on SDL's audio subsystem; false with the reason stored when it cannot start.
static bool AUDIO_Acquire()
{
    if (AUDIO_References == 0) {
        // Monitor sources only appear in the capture list when asked for before the subsystem starts;
        // listing them does not change which source the default capture device is.
        SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            AUDIO_SetError("SDL audio");
            return false;
        }
        AUDIO_Inits.fetch_add(1, std::memory_order_relaxed);
    }
    AUDIO_References++;
    return true;
}

static void AUDIO_Release()
{
    if (AUDIO_References > 0 && --AUDIO_References == 0)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// After a device that would not open, the subsystem stays up (one reference kept until the process
// ends): shutting it down waits about 100 ms for SDL's device-detection thread, which would only
// delay the start-up that goes on without sound.
static bool AUDIO_Kept = false;

static void AUDIO_ReleaseAfterFailedOpen()
{
    if (AUDIO_Kept)
        AUDIO_Release();
    else
        AUDIO_Kept = true;
}

static void SDLCALL AUDIO_OutputCallback(void *user, Uint8 *stream, int len)
{
    TAudioDevice *device = static_cast<TAudioDevice *>(user);
    const int frames = len / (2 * device->channels);
    reinterpret_cast<TAudioMix>(device->callback)(reinterpret_cast<std::int16_t *>(stream), frames,
                                                  device->user);
}

static void SDLCALL AUDIO_CaptureCallback(void *user, Uint8 *stream, int len)
{
    TAudioDevice *device = static_cast<TAudioDevice *>(user);
    reinterpret_cast<TAudioReceive>(device->callback)(reinterpret_cast<const std::int16_t *>(stream),
                                                      len / 2, device->user);
}

bool AUDIO_OpenOutput(int rate, int channels, TAudioMix mix, void *user)
{
    AUDIO_Error[0] = 0;
    if (AUDIO_Output.id) {
        std::snprintf(AUDIO_Error, sizeof AUDIO_Error, "the sound output is already open");
        return false;
    }
    if (rate < 8000 || rate > 192000 || (channels != 1 && channels != 2) || !mix) {
        std::snprintf(AUDIO_Error, sizeof AUDIO_Error, "unsupported output %i Hz, %i channels", rate, channels);
        return false;
    }
    if (!AUDIO_Acquire())
        return false;
    AUDIO_Output.callback = reinterpret_cast<void *>(mix);
    AUDIO_Output.user = user;
    AUDIO_Output.channels = channels;
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = rate > 24000 ? 1024 : 512;  // about 23 ms per callback
    want.callback = AUDIO_OutputCallback;
    want.userdata = &AUDIO_Output;
    AUDIO_Output.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts to the device
    if (!AUDIO_Output.id) {
        AUDIO_SetError("cannot open the sound output");
        AUDIO_ReleaseAfterFailedOpen();
        return false;
    }
    SDL_PauseAudioDevice(AUDIO_Output.id, 0);
    return true;
}

void AUDIO_CloseOutput()
{
    if (!AUDIO_Output.id)
        return;
    SDL_CloseAudioDevice(AUDIO_Output.id);  // waits for a running callback to return
    AUDIO_Output = TAudioDevice{};
    AUDIO_Release();
}

bool AUDIO_OutputOpen()
{
    return AUDIO_Output.id != 0;
}

// The name of the capture device that records what the default output plays: PulseAudio lists it as
// "Monitor of " followed by the output's description. Empty when there is none.
static std::string AUDIO_FindMonitor()
{
    std::string wanted;
    char *outputName = nullptr;
    SDL_AudioSpec spec;
    if (SDL_GetDefaultAudioInfo(&outputName, &spec, 0) == 0 && outputName) {
        wanted = std::string("Monitor of ") + outputName;
        SDL_free(outputName);
    }
    std::string first;
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; i++) {
        const char *name = SDL_GetAudioDeviceName(i, 1);
        if (!name || std::strncmp(name, "Monitor of ", 11) != 0)
            continue;
        if (!wanted.empty() && wanted == name)
            return name;
        if (first.empty())
            first = name;
    }
    return first;
}

bool AUDIO_OpenCapture(TAudioCaptureKind kind, int rate, TAudioReceive receive, void *user)
{
    AUDIO_Error[0] = 0;
    if (AUDIO_Capture.id) {
        std::snprintf(AUDIO_Error, sizeof AUDIO_Error, "the capture device is already open");
        return false;
    }
    if (!receive || rate < 8000 || rate > 192000) {
        std::snprintf(AUDIO_Error, sizeof AUDIO_Error, "unsupported capture rate %i Hz", rate);
        return false;
    }
    if (!AUDIO_Acquire())
        return false;
    std::string name;
    if (kind == AUDIO_CaptureMonitor) {
        const char *driver = SDL_GetCurrentAudioDriver();
        if (!driver || std::strcmp(driver, "pulseaudio") != 0) {
            std::snprintf(AUDIO_Error, sizeof AUDIO_Error,
                          "what the desktop plays can only be recorded through the PulseAudio driver "
                          "(the driver in use is %s)", driver ? driver : "none");
            AUDIO_Release();
            return false;
        }
        name = AUDIO_FindMonitor();
        if (name.empty()) {
            std::snprintf(AUDIO_Error, sizeof AUDIO_Error, "PulseAudio offers no monitor source");
            AUDIO_Release();
            return false;
        }
    }
    AUDIO_Capture.callback = reinterpret_cast<void *>(receive);
    AUDIO_Capture.user = user;
    AUDIO_Capture.channels = 1;
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = AUDIO_CaptureCallback;
    want.userdata = &AUDIO_Capture;
    AUDIO_Capture.id = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 1, &want, &have, 0);
    if (!AUDIO_Capture.id) {
        AUDIO_SetError(name.empty() ? "cannot open the default capture device" : "cannot open the monitor source");
        AUDIO_Capture = TAudioDevice{};
        AUDIO_ReleaseAfterFailedOpen();
        return false;
    }
    SDL_PauseAudioDevice(AUDIO_Capture.id, 0);
    return true;
}

void AUDIO_CloseCapture()
{
    if (!AUDIO_Capture.id)
        return;
    SDL_CloseAudioDevice(AUDIO_Capture.id);
    AUDIO_Capture = TAudioDevice{};
    AUDIO_Release();
}

bool AUDIO_CaptureOpen()
{
    return AUDIO_Capture.id != 0;
}

const char *AUDIO_LastError()
{
    return AUDIO_Error;
}

const char *AUDIO_DriverName()
{
    const char *driver = AUDIO_References ? SDL_GetCurrentAudioDriver() : nullptr;
    return driver ? driver : "";
}

bool AUDIO_SubsystemActive()
{
    return SDL_WasInit(SDL_INIT_AUDIO) != 0;
}

int AUDIO_InitCount()
{
    return AUDIO_Inits.load(std::memory_order_relaxed);
}
