// The mixer pulls from whichever decoder is loaded, applies the global volume and converts to 16
// bits; the SDL audio callback calls it on the wall clock, MUSIC_Pump on the virtual clock. One
// mutex guards the decoders (loading, seeking and mixing); the volume is an atomic so F9 on the main
// thread and the fades on the demo thread never wait for each other or for the mixer. A stream at
// another rate than the output is resampled by libsoxr (a linear-phase band-limited filter; the same
// samples whatever the sizes of the pulls); modules are rendered at the output rate by libopenmpt.
// libsndfile and libsoxr are loaded when a stream first needs them (sound/soundlib.h): a file with a
// module's name and header goes to libopenmpt without them.
#include "sound/music.h"

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/os.h"
#include "base/log.h"
#include "sound/soundlib.h"

#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_stream_callbacks_file.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

static constexpr int MUSIC_Chunk = 1024;                 // frames mixed per pass
static constexpr int MUSIC_KeepSeconds = 30;             // render-mode PCM kept for a late take

static std::atomic<std::uint8_t> MUSIC_On{0};            // enabled: the output started
static std::atomic<int> MUSIC_Volume{MUSIC_FullVolume};
static std::atomic<TMusicListener> MUSIC_Listener{nullptr};
static std::atomic<std::int64_t> MUSIC_Mixed{0};

static std::mutex MUSIC_Lock;  // everything below
static int MUSIC_Rate = 0;
static int MUSIC_Channels = 0;
static int MUSIC_Flags = 0;
static bool MUSIC_Virtual = false;
static bool MUSIC_Playing = false;
static openmpt_module *MUSIC_Module = nullptr;
static const TSndfileCalls *MUSIC_Sf = nullptr;  // set while MUSIC_Stream is open
static const TSoxrCalls *MUSIC_Sx = nullptr;      // set while MUSIC_Resampler exists
static SNDFILE *MUSIC_Stream = nullptr;
static SF_INFO MUSIC_StreamInfo;
static TMusicLoaderTrace MUSIC_Trace = {0, 0};

// The stream's frames in the output's channels (MUSIC_StreamPull), resampled to the output rate by
// MUSIC_Resampler when the file has another rate (null at the same rate: the frames go out as read).
static std::vector<float> MUSIC_StreamBlock;  // decoded input frames, file channels interleaved
static int MUSIC_BlockFrames = 0, MUSIC_BlockPos = 0;
static bool MUSIC_StreamEmpty = false;        // the file yields nothing even after a rewind
static soxr_t MUSIC_Resampler = nullptr;
static std::vector<float> MUSIC_ResampleIn;   // frames handed to the resampler, output channels

// Render mode: the mixed virtual time (frames since clock 0) and the PCM waiting for a take.
static std::int64_t MUSIC_VirtualMixed = 0;
static std::vector<std::int16_t> MUSIC_Pending;
static std::int64_t MUSIC_PendingStart = 0;

// Reads up to `frames` (<= MUSIC_Chunk) input frames of the stream into out, in the output's
// channels (the first two of the file; mono as the mean of left and right); loops at the end of the
// file. Fewer only when the file yields nothing even after a rewind (then 0, and for good).
static int MUSIC_StreamPull(float *out, int frames)
{
    const int channels = MUSIC_StreamInfo.channels;
    int done = 0;
    while (done < frames && !MUSIC_StreamEmpty) {
        if (MUSIC_BlockPos >= MUSIC_BlockFrames) {
            MUSIC_BlockPos = 0;
            MUSIC_BlockFrames = static_cast<int>(MUSIC_Sf->ReadfFloat(MUSIC_Stream, MUSIC_StreamBlock.data(), MUSIC_Chunk));
            if (MUSIC_BlockFrames <= 0) {
                MUSIC_Sf->Seek(MUSIC_Stream, 0, SEEK_SET);
                MUSIC_BlockFrames = static_cast<int>(MUSIC_Sf->ReadfFloat(MUSIC_Stream, MUSIC_StreamBlock.data(), MUSIC_Chunk));
            }
            if (MUSIC_BlockFrames <= 0) {
                MUSIC_BlockFrames = 0;
                MUSIC_StreamEmpty = true;
                break;
            }
        }
        const int n = std::min(frames - done, MUSIC_BlockFrames - MUSIC_BlockPos);
        const float *f = &MUSIC_StreamBlock[static_cast<std::size_t>(MUSIC_BlockPos) * channels];
        for (int i = 0; i < n; i++, f += channels) {
            const float l = f[0], r = channels > 1 ? f[1] : f[0];
            if (MUSIC_Channels == 2) {
                out[2 * (done + i)] = l;
                out[2 * (done + i) + 1] = r;
            } else {
                out[done + i] = (l + r) * 0.5f;
            }
        }
        MUSIC_BlockPos += n;
        done += n;
    }
    return done;
}

// The resampler's input: the next frames of the stream; 0 frames with data is the end of input.
static std::size_t MUSIC_ResamplerInput(void *, soxr_in_t *data, std::size_t requested)
{
    const int frames = MUSIC_StreamPull(MUSIC_ResampleIn.data(), static_cast<int>(std::min<std::size_t>(requested, MUSIC_Chunk)));
    *data = MUSIC_ResampleIn.data();
    return static_cast<std::size_t>(frames);
}

// A resampler from the stream's rate to the output's, reading through MUSIC_ResamplerInput; null
// with the reason logged when libsoxr cannot be loaded or refuses. Lock held.
static soxr_t MUSIC_CreateResampler()
{
    char why[600];
    const TSoxrCalls *sx = SOUNDLIB_Soxr(why, sizeof why);
    if (!sx) {
        LOG_Message("%s", why);
        return nullptr;
    }
    MUSIC_Sx = sx;
    soxr_error_t error = nullptr;
    const soxr_quality_spec_t quality = sx->QualitySpec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = sx->RuntimeSpec(1);
    soxr_t r = sx->Create(MUSIC_StreamInfo.samplerate, MUSIC_Rate, static_cast<unsigned>(MUSIC_Channels), &error,
                          nullptr, &quality, &runtime);
    if (r && !error)
        error = sx->SetInputFn(r, MUSIC_ResamplerInput, nullptr, MUSIC_Chunk);
    if (error) {
        LOG_Message("libsoxr: %s (%i Hz to %i Hz)", soxr_strerror(error), MUSIC_StreamInfo.samplerate, MUSIC_Rate);
        sx->Delete(r);
        return nullptr;
    }
    return r;
}

// Frees the stream's resampler, if there is one. Lock held.
static void MUSIC_DeleteResampler()
{
    if (MUSIC_Resampler)
        MUSIC_Sx->Delete(MUSIC_Resampler);
    MUSIC_Resampler = nullptr;
}

// Back to the first frame of the stream, with a fresh resampler (none of the old signal's tail).
// False when the resampler cannot be made again. Lock held.
static bool MUSIC_StreamRewind()
{
    MUSIC_Sf->Seek(MUSIC_Stream, 0, SEEK_SET);
    MUSIC_BlockFrames = MUSIC_BlockPos = 0;
    MUSIC_StreamEmpty = false;
    if (MUSIC_StreamInfo.samplerate == MUSIC_Rate)
        return true;
    MUSIC_DeleteResampler();
    MUSIC_Resampler = MUSIC_CreateResampler();
    return MUSIC_Resampler != nullptr;
}

// Decodes `frames` (<= MUSIC_Chunk) output frames as floats, MUSIC_Channels interleaved.
static void MUSIC_Decode(float *buffer, int frames)
{
    int got = 0;
    if (MUSIC_Playing && MUSIC_Module) {
        got = MUSIC_Channels == 2
                  ? static_cast<int>(openmpt_module_read_interleaved_float_stereo(MUSIC_Module, MUSIC_Rate, frames, buffer))
                  : static_cast<int>(openmpt_module_read_float_mono(MUSIC_Module, MUSIC_Rate, frames, buffer));
    } else if (MUSIC_Playing && MUSIC_Stream && MUSIC_StreamInfo.samplerate == MUSIC_Rate) {
        got = MUSIC_StreamPull(buffer, frames);
    } else if (MUSIC_Playing && MUSIC_Stream && MUSIC_Resampler) {
        // soxr_output fills the whole request until the input ends (a file that yields nothing).
        while (got < frames) {
            const std::size_t n = MUSIC_Sx->Output(MUSIC_Resampler, buffer + static_cast<std::size_t>(got) * MUSIC_Channels,
                                              static_cast<std::size_t>(frames - got));
            if (n == 0)
                break;
            got += static_cast<int>(n);
        }
    }
    std::fill(buffer + static_cast<std::size_t>(got) * MUSIC_Channels,
              buffer + static_cast<std::size_t>(frames) * MUSIC_Channels, 0.0f);
}

// Mixes `frames` output frames into out and hands the mono copy to the listener. Lock held.
static void MUSIC_MixLocked(std::int16_t *out, int frames)
{
    float buffer[MUSIC_Chunk * 2];
    std::int16_t mono[MUSIC_Chunk];
    const int channels = MUSIC_Channels;
    const int mask = (MUSIC_Flags & MUSIC_Flag8Bits) ? ~0xFF : ~0;
    while (frames > 0) {
        const int n = std::min(frames, MUSIC_Chunk);
        MUSIC_Decode(buffer, n);
        const int volume = MUSIC_Volume.load(std::memory_order_relaxed);
        const float gain = static_cast<float>(std::min(volume, MUSIC_FullVolume)) / MUSIC_FullVolume * 32767.0f;
        // Scale, round and clip in one pass; the 8-bit mask keeps the top byte only.
        for (int i = 0; i < n * channels; i++) {
            const float v = std::nearbyint(buffer[i] * gain);
            const int s = static_cast<int>(std::clamp(v, -32768.0f, 32767.0f));
            out[i] = static_cast<std::int16_t>(s & mask);
        }
        const TMusicListener listener = MUSIC_Listener.load(std::memory_order_acquire);
        if (listener) {
            for (int i = 0; i < n; i++)
                mono[i] = channels == 2 ? static_cast<std::int16_t>((out[2 * i] + out[2 * i + 1]) >> 1) : out[i];
            listener(mono, n, MUSIC_Rate);
        }
        MUSIC_Mixed.fetch_add(n, std::memory_order_relaxed);
        out += static_cast<std::size_t>(n) * channels;
        frames -= n;
    }
}

static void MUSIC_DeviceMix(std::int16_t *out, int frames, void *)
{
    std::lock_guard<std::mutex> lock(MUSIC_Lock);
    MUSIC_MixLocked(out, frames);
}

// Frames of output that the virtual clock has reached.
static std::int64_t MUSIC_VirtualTarget()
{
    return static_cast<std::int64_t>(std::floor(CLOCK_GetTime() * MUSIC_Rate / 1000.0 + 1e-6));
}

// Render mode: mixes up to the clock's time. Lock held.
static void MUSIC_PumpLocked()
{
    if (!MUSIC_Virtual || !MUSIC_Rate)
        return;
    const std::int64_t target = MUSIC_VirtualTarget();
    std::int16_t block[MUSIC_Chunk * 2];
    while (MUSIC_VirtualMixed < target) {
        const int n = static_cast<int>(std::min<std::int64_t>(target - MUSIC_VirtualMixed, MUSIC_Chunk));
        MUSIC_MixLocked(block, n);
        MUSIC_Pending.insert(MUSIC_Pending.end(), block, block + static_cast<std::size_t>(n) * MUSIC_Channels);
        MUSIC_VirtualMixed += n;
    }
    const std::size_t keep = static_cast<std::size_t>(MUSIC_KeepSeconds) * MUSIC_Rate * MUSIC_Channels;
    if (MUSIC_Pending.size() > keep) {
        const std::size_t drop = (MUSIC_Pending.size() - keep) / MUSIC_Channels * MUSIC_Channels;
        MUSIC_Pending.erase(MUSIC_Pending.begin(), MUSIC_Pending.begin() + static_cast<std::ptrdiff_t>(drop));
        MUSIC_PendingStart += static_cast<std::int64_t>(drop / MUSIC_Channels);
    }
}

static void MUSIC_CloseDecoders()
{
    if (MUSIC_Module)
        openmpt_module_destroy(MUSIC_Module);
    if (MUSIC_Stream)
        MUSIC_Sf->Close(MUSIC_Stream);
    MUSIC_DeleteResampler();
    MUSIC_Module = nullptr;
    MUSIC_Stream = nullptr;
    MUSIC_Playing = false;
}

static bool MUSIC_SilentFallback = false;

void MUSIC_SetSilentFallback(bool on)
{
    MUSIC_SilentFallback = on;
}

bool MUSIC_Init(int frequency, int flags)
{
    LOG_Begin("Initializing MUSIC System");
    if (MUSIC_On.load(std::memory_order_acquire)) {
        LOG_Message("Sound output already running");
        LOG_End();
        return true;
    }
    const int channels = MUSIC_ChannelsFor(flags);
    const bool isVirtual = CLOCK_IsVirtual();
    if (frequency < 8000 || frequency > 192000) {
        LOG_Message("Output rate %i Hz is outside 8000..192000", frequency);
        LOG_Error("Could not initialize sound device");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(MUSIC_Lock);
        MUSIC_Rate = frequency;
        MUSIC_Channels = channels;
        MUSIC_Flags = flags;
        MUSIC_Virtual = isVirtual;
        MUSIC_Playing = false;
        MUSIC_Trace = {0, 0};
        MUSIC_Volume.store(MUSIC_FullVolume, std::memory_order_relaxed);
        MUSIC_Mixed.store(0, std::memory_order_relaxed);
        MUSIC_Pending.clear();
        if (isVirtual) {
            MUSIC_VirtualMixed = MUSIC_VirtualTarget();
            MUSIC_PendingStart = MUSIC_VirtualMixed;
        }
    }
    if (!isVirtual && !AUDIO_OpenOutput(frequency, channels, MUSIC_DeviceMix, nullptr)) {
        if (MUSIC_SilentFallback) {
            // The show listens to its own music: without a device it is mixed on the show's clock,
            // unheard, so the analyser still hears it (as in render mode).
            char line[512];
            std::snprintf(line, sizeof line, "No sound output (%s): the music plays silently, for the show to listen to",
                          AUDIO_LastError());
            LOG_Message("%s", line);
            if (!OS_Verbose())
                OS_ErrorOutput(line);
            std::lock_guard<std::mutex> lock(MUSIC_Lock);
            MUSIC_Virtual = true;
            MUSIC_VirtualMixed = MUSIC_VirtualTarget();
            MUSIC_PendingStart = MUSIC_VirtualMixed;
        } else {
            LOG_Message("%s", AUDIO_LastError());
            LOG_Error("Could not initialize sound device");
            std::lock_guard<std::mutex> lock(MUSIC_Lock);
            MUSIC_Rate = MUSIC_Channels = 0;
            return false;
        }
    }
    LOG_Message("Sound output %i Hz, %s, %s%s", frequency, channels == 2 ? "stereo" : "mono",
                (flags & MUSIC_FlagInterpolate) ? "sinc interpolation" : "linear interpolation",
                isVirtual ? ", mixed on the virtual clock" : "");
    MUSIC_On.store(1, std::memory_order_release);
    LOG_End();
    return true;
}

// A module is loaded whole by the library: modules are small, so anything past this is refused.
static constexpr unsigned long MUSIC_ModuleLimit = 64ul << 20;

// True when `path` names a module: an extension libopenmpt reads and a header its probe takes for
// one of its formats. No sound file libsndfile reads has both, so such a file goes to the module
// loader without loading libsndfile.
static bool MUSIC_IsModuleFile(const char *path)
{
    const char *slash = std::strrchr(path, '/'), *dot = std::strrchr(path, '.');
    if (!dot || (slash && dot < slash) || !openmpt_is_extension_supported(dot + 1))
        return false;
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::vector<unsigned char> head(openmpt_probe_file_header_get_recommended_size());
    const std::size_t got = std::fread(head.data(), 1, head.size(), file);
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    std::fclose(file);
    if (size <= 0)
        return false;
    return openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, head.data(), got,
                                     static_cast<std::uint64_t>(size), openmpt_log_func_silent, nullptr, nullptr,
                                     nullptr, nullptr, nullptr) == OPENMPT_PROBE_FILE_HEADER_RESULT_SUCCESS;
}

// Stream loader: true when libsndfile reads the file. Lock held.
static bool MUSIC_OpenStream(const char *path)
{
    MUSIC_Trace.streamTries++;
    if (MUSIC_IsModuleFile(path))
        return false;
    char why[600];
    const TSndfileCalls *sf = SOUNDLIB_Sndfile(why, sizeof why);
    if (!sf) {
        LOG_Message("%s", why);
        return false;
    }
    SF_INFO info{};
    SNDFILE *stream = sf->Open(path, SFM_READ, &info);
    if (!stream)
        return false;
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 1) {
        sf->Close(stream);
        return false;
    }
    MUSIC_Sf = sf;
    MUSIC_Stream = stream;
    MUSIC_StreamInfo = info;
    MUSIC_StreamBlock.assign(static_cast<std::size_t>(MUSIC_Chunk) * info.channels, 0.0f);
    MUSIC_ResampleIn.assign(static_cast<std::size_t>(MUSIC_Chunk) * MUSIC_Channels, 0.0f);
    if (!MUSIC_StreamRewind()) {
        sf->Close(stream);
        MUSIC_Stream = nullptr;
        return false;
    }
    return true;
}

// Module loader: true when libopenmpt reads the file. Render settings go after the subsong choice,
// since choosing a subsong may reset them. Lock held.
static bool MUSIC_OpenModule(const char *path)
{
    MUSIC_Trace.moduleTries++;
    // The library reads the file itself, so no second copy of the module is held while it loads.
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size <= 0 || static_cast<unsigned long>(size) > MUSIC_ModuleLimit || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return false;
    }
    int error = 0;
    const char *message = nullptr;
    openmpt_module *module = openmpt_module_create2(openmpt_stream_get_file_callbacks(), file, openmpt_log_func_silent,
                                                    nullptr, nullptr, nullptr, &error, &message, nullptr);
    std::fclose(file);
    if (!module) {
        if (message) {
            LOG_Message("libopenmpt: %s", message);
            openmpt_free_string(message);
        }
        return false;
    }
    if (message)
        openmpt_free_string(message);
    openmpt_module_select_subsong(module, 0);
    openmpt_module_set_repeat_count(module, -1);  // the library loops the module: no gap
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                    (MUSIC_Flags & MUSIC_FlagInterpolate) ? 8 : 2);
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, 100);
    MUSIC_Module = module;
    return true;
}

bool MUSIC_Load(const char *fileName)
{
    if (!MUSIC_On.load(std::memory_order_acquire))
        return true;
    if (!fileName)
        fileName = "";
    LOG_Begin("Loading module %s", fileName);
    char path[4096];
    OS_FindDataFile(fileName, path, sizeof path);
    // Only regular files: a device or a pipe (/dev/zero) would be read for ever.
    const TOsPathKind kind = OS_PathKind(path);
    if (kind != TOsPathKind::File) {
        LOG_Message("%s is %s", path, kind == TOsPathKind::None ? "not there" : "not a regular file");
        LOG_Error("Could not load module %s", fileName);
        return false;
    }
    bool stream = false, module = false;
    {
        std::lock_guard<std::mutex> lock(MUSIC_Lock);
        MUSIC_PumpLocked();
        MUSIC_CloseDecoders();
        stream = MUSIC_OpenStream(path);
        module = !stream && MUSIC_OpenModule(path);
    }
    // Logged outside the lock: an error box must not hold up the mixer.
    if (!stream) {
        if (!module) {
            LOG_Error("Could not load module %s", fileName);
            return false;
        }
        LOG_Message("Module %s loaded OK!", fileName);
    }
    LOG_End();
    return true;
}

void MUSIC_Play()
{
    if (!MUSIC_On.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(MUSIC_Lock);
    MUSIC_PumpLocked();
    if (MUSIC_Module || MUSIC_Stream)
        MUSIC_Playing = true;
}

void MUSIC_PlayFrom(int position)
{
    if (!MUSIC_On.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(MUSIC_Lock);
    MUSIC_PumpLocked();
    if (MUSIC_Stream) {
        MUSIC_StreamRewind();
        MUSIC_Playing = true;
    } else if (MUSIC_Module) {
        const int orders = openmpt_module_get_num_orders(MUSIC_Module);
        if (position < 0 || position >= orders)
            position = 0;
        openmpt_module_set_position_order_row(MUSIC_Module, position, 0);
        MUSIC_Playing = true;
    }
}

int MUSIC_GetVolume()
{
    if (!MUSIC_On.load(std::memory_order_acquire))
        return 0;
    return MUSIC_Volume.load(std::memory_order_relaxed);
}

void MUSIC_SetVolume(int volume)
{
    if (!MUSIC_On.load(std::memory_order_acquire))
        return;
    volume = std::clamp(volume, 0, MUSIC_MaxVolume);
    if (MUSIC_Virtual) {
        // The samples before this moment keep the old volume, exactly as a device would play them.
        std::lock_guard<std::mutex> lock(MUSIC_Lock);
        MUSIC_PumpLocked();
        MUSIC_Volume.store(volume, std::memory_order_relaxed);
        return;
    }
    MUSIC_Volume.store(volume, std::memory_order_relaxed);
}

void MUSIC_Free()
{
    if (!MUSIC_On.load(std::memory_order_acquire))
        return;
    {
        std::lock_guard<std::mutex> lock(MUSIC_Lock);
        MUSIC_PumpLocked();  // the last frame's music stays ready for its take
    }
    AUDIO_CloseOutput();
    std::lock_guard<std::mutex> lock(MUSIC_Lock);
    MUSIC_CloseDecoders();
    MUSIC_On.store(0, std::memory_order_release);
    MUSIC_Virtual = false;
}

void MUSIC_Pump()
{
    if (!MUSIC_On.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(MUSIC_Lock);
    MUSIC_PumpLocked();
}

int MUSIC_TakeFramePcm(std::int16_t *out, int maxFrames)
{
    std::lock_guard<std::mutex> lock(MUSIC_Lock);
    if (MUSIC_On.load(std::memory_order_acquire))
        MUSIC_PumpLocked();
    if (!out || maxFrames <= 0 || !MUSIC_Channels)
        return 0;
    const std::size_t available = MUSIC_Pending.size() / MUSIC_Channels;
    const std::size_t frames = std::min<std::size_t>(available, static_cast<std::size_t>(maxFrames));
    const std::size_t values = frames * MUSIC_Channels;
    std::copy(MUSIC_Pending.begin(), MUSIC_Pending.begin() + static_cast<std::ptrdiff_t>(values), out);
    MUSIC_Pending.erase(MUSIC_Pending.begin(), MUSIC_Pending.begin() + static_cast<std::ptrdiff_t>(values));
    MUSIC_PendingStart += static_cast<std::int64_t>(frames);
    return static_cast<int>(frames);
}

std::int64_t MUSIC_TakePosition()
{
    std::lock_guard<std::mutex> lock(MUSIC_Lock);
    return MUSIC_PendingStart;
}

int MUSIC_OutputRate()
{
    return MUSIC_On.load(std::memory_order_acquire) ? MUSIC_Rate : 0;
}

int MUSIC_OutputChannels()
{
    return MUSIC_On.load(std::memory_order_acquire) ? MUSIC_Channels : 0;
}

void MUSIC_SetListener(TMusicListener listener)
{
    MUSIC_Listener.store(listener, std::memory_order_release);
}

bool MUSIC_Enabled()
{
    return MUSIC_On.load(std::memory_order_acquire) != 0;
}

bool MUSIC_IsStream()
{
    std::lock_guard<std::mutex> lock(MUSIC_Lock);
    return MUSIC_Stream != nullptr;
}

bool MUSIC_IsModule()
{
    std::lock_guard<std::mutex> lock(MUSIC_Lock);
    return MUSIC_Module != nullptr;
}

bool MUSIC_IsPlaying()
{
    std::lock_guard<std::mutex> lock(MUSIC_Lock);
    return MUSIC_Playing;
}

double MUSIC_Duration()
{
    std::lock_guard<std::mutex> lock(MUSIC_Lock);
    if (MUSIC_Module)
        return openmpt_module_get_duration_seconds(MUSIC_Module);
    if (MUSIC_Stream)
        return static_cast<double>(MUSIC_StreamInfo.frames) / MUSIC_StreamInfo.samplerate;
    return 0.0;
}

TMusicLoaderTrace MUSIC_LoaderTrace()
{
    std::lock_guard<std::mutex> lock(MUSIC_Lock);
    return MUSIC_Trace;
}

std::int64_t MUSIC_MixedFrames()
{
    return MUSIC_Mixed.load(std::memory_order_relaxed);
}
