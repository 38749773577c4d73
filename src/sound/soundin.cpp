// Capture sources write into a one-second ring of 16-bit mono samples whose write offset plays the
// part of the capture buffer's read position: SOUNDIN_Update copies the 1024 samples that end there.
// Device and desktop sources are written by SDL's capture thread, the music source by the mixer,
// file sources by SOUNDIN_Update itself following the clock. A small mutex stands for the capture
// buffer's lock, so the writer never changes samples while a frame copies them. Files and the music
// at other rates than 44100 Hz are resampled by libsoxr (a band-limited filter, the same samples on
// every run). libsndfile and libsoxr are loaded when first used (sound/soundlib.h).
#include "sound/soundin.h"

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/os.h"
#include "base/config.h"
#include "base/fft.h"
#include "base/log.h"
#include "base/mem.h"
#include "sound/music.h"
#include "sound/soundlib.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

std::int16_t SOUNDIN_Window[SOUNDIN_WindowSize];
float SOUNDIN_Wave[SOUNDIN_WindowSize];
float SOUNDIN_Spectrum[2 * SOUNDIN_Bins];
float SOUNDIN_Measure[SOUND_MeasureCount];
float SOUNDIN_Smooth[SOUND_MeasureCount];
float SOUNDIN_Previous[SOUND_MeasureCount];
float SOUNDIN_Gain[GAIN_Count] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

static constexpr int SOUNDIN_RingSamples = SOUNDIN_BufferBytes / 2;
static constexpr const char *SOUNDIN_Alternatives =
    "the Capture setting (option -capture) takes device, desktop, music or the path of a WAV file";

enum TCaptureSource { SOURCE_None, SOURCE_Device, SOURCE_Desktop, SOURCE_Music, SOURCE_File, SOURCE_Memory };

// The capture object: one for the process.
struct TSoundCapture {
    TCaptureSource source = SOURCE_None;
    int lastResult = 0;  // 0, or -1 after a failing capture call
    std::mutex lock;     // the ring's samples
    std::int16_t ring[SOUNDIN_RingSamples];
    std::atomic<std::uint32_t> position{0};  // bytes, always even, below SOUNDIN_BufferBytes
    // File and memory sources: the samples (MEM_GetMem), played from the clock time `startMs`.
    std::int16_t *samples = nullptr;
    std::int64_t count = 0;
    std::int64_t fed = 0;  // samples written into the ring so far
    double startMs = 0.0;
    bool loop = false;
    // Music source at another rate than 44100: the mixer thread's resampler and the rate it takes.
    soxr_t musicResampler = nullptr;
    int musicRate = 0;
};

static TSoundCapture SOUNDIN_Capture;
static std::atomic<TSoundTap> SOUNDIN_Tap{nullptr};

// Writes n samples at the ring's position and moves the position on. Lock held.
static void SOUNDIN_RingWriteLocked(const std::int16_t *samples, std::int64_t n)
{
    TSoundCapture &c = SOUNDIN_Capture;
    if (const TSoundTap tap = SOUNDIN_Tap.load(std::memory_order_acquire))
        for (std::int64_t done = 0; done < n; done += 65536)
            tap(samples + done, static_cast<int>(std::min<std::int64_t>(n - done, 65536)));
    std::int64_t at = c.position.load(std::memory_order_relaxed) / 2;
    if (n > SOUNDIN_RingSamples) {  // only the last second survives
        at = (at + n - SOUNDIN_RingSamples) % SOUNDIN_RingSamples;
        samples += n - SOUNDIN_RingSamples;
        n = SOUNDIN_RingSamples;
    }
    while (n > 0) {
        const std::int64_t run = std::min<std::int64_t>(n, SOUNDIN_RingSamples - at);
        std::memcpy(&c.ring[at], samples, static_cast<std::size_t>(run) * 2);
        at = (at + run) % SOUNDIN_RingSamples;
        samples += run;
        n -= run;
    }
    c.position.store(static_cast<std::uint32_t>(at * 2), std::memory_order_release);
}

static void SOUNDIN_Receive(const std::int16_t *samples, int count, void *)
{
    std::lock_guard<std::mutex> guard(SOUNDIN_Capture.lock);
    SOUNDIN_RingWriteLocked(samples, count);
}

// A one-channel resampler to 44100 Hz at the quality of the music's (HQ, linear phase, one thread),
// taking `type` samples and giving floats. Null (with the reason in `why`) when libsoxr refuses.
static soxr_t SOUNDIN_CreateResampler(double rate, soxr_datatype_t type, char *why, std::size_t whySize)
{
    const TSoxrCalls *sx = SOUNDLIB_Soxr(why, whySize);
    if (!sx)
        return nullptr;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = sx->IoSpec(type, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = sx->QualitySpec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = sx->RuntimeSpec(1);
    soxr_t r = sx->Create(rate, SOUNDIN_Rate, 1, &error, &io, &quality, &runtime);
    if (error) {
        std::snprintf(why, whySize, "libsoxr: %s (%g Hz to %i Hz)", soxr_strerror(error), rate, SOUNDIN_Rate);
        sx->Delete(r);
        return nullptr;
    }
    return r;
}

// Frees a resampler of SOUNDIN_CreateResampler (null: nothing to free; libsoxr is loaded otherwise).
static void SOUNDIN_DeleteResampler(soxr_t r)
{
    if (r)
        SOUNDLIB_Soxr(nullptr, 0)->Delete(r);
}

// A float sample as 16 bits: times `scale`, rounded and clipped; NaN (a float file may hold it) as
// silence. Integer files scale by 32768 (libsndfile reads their n bits as v / 2^(n-1), so 16 bits come
// back exactly), float files by 32767 (their full scale), the music's 16 bits by 32768.
static std::int16_t SOUNDIN_ToSample(float x, float scale)
{
    const float v = std::nearbyint(x * scale);
    return std::isnan(v) ? 0 : static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

// The mixer's copy, resampled to 44100 Hz when the output runs at another rate (the resampler holds
// back its filter's delay, a few milliseconds, as a capture device's buffer would).
static void SOUNDIN_MusicTap(const std::int16_t *mono, int count, int rate)
{
    TSoundCapture &c = SOUNDIN_Capture;
    if (rate == SOUNDIN_Rate || rate <= 0) {
        SOUNDIN_Receive(mono, count, nullptr);
        return;
    }
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.musicResampler || c.musicRate != rate) {
        SOUNDIN_DeleteResampler(c.musicResampler);
        char why[640];
        c.musicResampler = SOUNDIN_CreateResampler(rate, SOXR_INT16_I, why, sizeof why);
        c.musicRate = rate;
        // 8000..192000 Hz outputs are all within libsoxr's range: only a library that cannot be
        // loaded fails here, said once; the analyser then hears nothing.
        static std::atomic<bool> told{false};
        if (!c.musicResampler && !told.exchange(true, std::memory_order_relaxed))
            LOG_Message("The music at %i Hz is not heard: %s", rate, why);
        if (!c.musicResampler)
            return;
    }
    // Until the input is taken and the output drained (a block that fills `out` may leave more).
    constexpr std::size_t room = 512;
    float out[room];
    std::int16_t samples[room];
    std::size_t used = 0;
    for (;;) {
        std::size_t in = 0, produced = 0;
        if (SOUNDLIB_Soxr(nullptr, 0)->Process(c.musicResampler, mono + used, static_cast<std::size_t>(count) - used, &in, out, room,
                         &produced) != nullptr)
            return;
        for (std::size_t i = 0; i < produced; i++)
            samples[i] = SOUNDIN_ToSample(out[i], 32768.0f);  // libsoxr read the 16 bits as v / 32768
        SOUNDIN_RingWriteLocked(samples, static_cast<std::int64_t>(produced));
        used += in;
        if ((used >= static_cast<std::size_t>(count) && produced < room) || (in == 0 && produced == 0))
            break;
    }
}

// File and memory sources: writes the samples that the clock has reached since the start.
static void SOUNDIN_FeedSamples()
{
    TSoundCapture &c = SOUNDIN_Capture;
    const double elapsed = CLOCK_GetTime() - c.startMs;
    const std::int64_t due = static_cast<std::int64_t>(std::floor(elapsed * SOUNDIN_Rate / 1000.0 + 1e-6));
    if (due <= c.fed)
        return;
    std::int64_t from = c.fed;
    std::int16_t block[1024];
    std::lock_guard<std::mutex> guard(c.lock);
    while (from < due) {
        const int n = static_cast<int>(std::min<std::int64_t>(due - from, 1024));
        for (int i = 0; i < n; i++) {
            const std::int64_t k = from + i;
            if (c.loop)
                block[i] = c.samples[k % c.count];
            else
                block[i] = k < c.count ? c.samples[k] : 0;
        }
        SOUNDIN_RingWriteLocked(block, n);
        from += n;
    }
    c.fed = due;
}

// Resamples `count` samples at `rate` (float, -1..1) to `outCount` samples at 44100 Hz: the whole
// signal through the filter and its tail flushed, the rest (if the filter gives fewer) silent. A float
// file's NaN or infinities would smear over the filter's length: they go in as silence and full
// scale (in place). False with the reason in `why`.
static bool SOUNDIN_Resample(float *in, std::int64_t count, int rate, float *out, std::int64_t outCount, char *why,
                             std::size_t whySize)
{
    for (std::int64_t i = 0; i < count; i++)
        in[i] = std::isnan(in[i]) ? 0.0f : std::clamp(in[i], -1.0f, 1.0f);
    soxr_t r = SOUNDIN_CreateResampler(rate, SOXR_FLOAT32_I, why, whySize);
    if (!r)
        return false;
    std::size_t used = 0, made = 0;
    const std::size_t total = static_cast<std::size_t>(count), room = static_cast<std::size_t>(outCount);
    soxr_error_t error = nullptr;
    // Input first, then null input (the end) until the filter has nothing left or the room is full.
    while (!error && made < room) {
        const bool ending = used >= total;
        std::size_t in1 = 0, out1 = 0;
        error = SOUNDLIB_Soxr(nullptr, 0)->Process(r, ending ? nullptr : in + used, ending ? 0 : total - used, ending ? nullptr : &in1,
                             out + made, room - made, &out1);
        used += in1;
        made += out1;
        if (ending && out1 == 0)
            break;
    }
    SOUNDIN_DeleteResampler(r);
    if (error) {
        std::snprintf(why, whySize, "libsoxr: %s", soxr_strerror(error));
        return false;
    }
    std::fill(out + made, out + outCount, 0.0f);
    return true;
}

// Reads a sound file into 44100 Hz mono 16-bit samples (channels averaged, another rate resampled to
// round(frames * 44100 / rate) samples). Null with the reason in `why` on failure.
static std::int16_t *SOUNDIN_ReadFile(const char *path, std::int64_t *count, char *why, std::size_t whySize)
{
    const TSndfileCalls *sf = SOUNDLIB_Sndfile(why, whySize);
    if (!sf)
        return nullptr;
    SF_INFO info{};
    SNDFILE *file = sf->Open(path, SFM_READ, &info);
    if (!file) {
        std::snprintf(why, whySize, "%s", sf->Strerror(nullptr));
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 1 || info.frames > 3600ll * info.samplerate) {
        std::snprintf(why, whySize, "no usable samples (%lld frames, %i channels, %i Hz)",
                      static_cast<long long>(info.frames), info.channels, info.samplerate);
        sf->Close(file);
        return nullptr;
    }
    const std::int64_t frames = info.frames;
    float *mono = static_cast<float *>(std::malloc(static_cast<std::size_t>(frames) * sizeof(float)));
    float *block = static_cast<float *>(std::malloc(static_cast<std::size_t>(1024) * info.channels * sizeof(float)));
    std::int64_t got = 0;
    while (mono && block && got < frames) {
        const sf_count_t n = sf->ReadfFloat(file, block, std::min<std::int64_t>(1024, frames - got));
        if (n <= 0)
            break;
        for (sf_count_t i = 0; i < n; i++) {
            float sum = 0.0f;
            for (int ch = 0; ch < info.channels; ch++)
                sum += block[i * info.channels + ch];
            mono[got + i] = sum / static_cast<float>(info.channels);
        }
        got += n;
    }
    sf->Close(file);
    std::free(block);
    if (!mono || got < 1) {
        std::free(mono);
        std::snprintf(why, whySize, "the samples could not be read");
        return nullptr;
    }
    const std::int64_t outCount =
        info.samplerate == SOUNDIN_Rate
            ? got
            : std::max<std::int64_t>(1, std::llround(static_cast<double>(got) * SOUNDIN_Rate / info.samplerate));
    if (outCount > 0x7FFFFFFF / 2) {
        std::free(mono);
        std::snprintf(why, whySize, "the file is too long");
        return nullptr;
    }
    std::int16_t *out = static_cast<std::int16_t *>(MEM_GetMem(static_cast<std::uint32_t>(outCount * 2)));
    if (!out) {
        std::free(mono);
        std::snprintf(why, whySize, "out of memory");
        return nullptr;
    }
    if (info.samplerate != SOUNDIN_Rate) {
        float *resampled = static_cast<float *>(std::malloc(static_cast<std::size_t>(outCount) * sizeof(float)));
        const bool ok = resampled && SOUNDIN_Resample(mono, got, info.samplerate, resampled, outCount, why, whySize);
        std::free(mono);
        mono = resampled;
        if (!ok) {
            if (!resampled)
                std::snprintf(why, whySize, "out of memory");
            std::free(mono);
            MEM_FreeMem(out);
            return nullptr;
        }
    }
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    const float scale = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE ? 32767.0f : 32768.0f;
    for (std::int64_t i = 0; i < outCount; i++)
        out[i] = SOUNDIN_ToSample(mono[i], scale);
    std::free(mono);
    *count = outCount;
    return out;
}

// Gains and smoothing of a successful start.
static void SOUNDIN_Started()
{
    SOUNDIN_Gain[GAIN_Volume] = SOUNDIN_Gain[GAIN_Low] = SOUNDIN_Gain[GAIN_Mid] = 2.0f;
    SOUNDIN_Gain[GAIN_Centroid] = SOUNDIN_Gain[GAIN_Peak] = 0.5f;
    std::fill(SOUNDIN_Smooth, SOUNDIN_Smooth + SOUND_MeasureCount, 0.0f);
}

void SOUNDIN_Stop()
{
    TSoundCapture &c = SOUNDIN_Capture;
    if (c.source == SOURCE_Device || c.source == SOURCE_Desktop)
        AUDIO_CloseCapture();
    if (c.source == SOURCE_Music)
        MUSIC_SetListener(nullptr);
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.samples)
        MEM_FreeMem(c.samples);
    c.samples = nullptr;
    c.count = c.fed = 0;
    c.loop = false;
    c.source = SOURCE_None;
    c.lastResult = 0;
    SOUNDIN_DeleteResampler(c.musicResampler);
    c.musicResampler = nullptr;
    c.musicRate = 0;
    c.position.store(0, std::memory_order_release);
    std::memset(c.ring, 0, sizeof c.ring);
    std::memset(SOUNDIN_Window, 0, sizeof SOUNDIN_Window);
    std::memset(SOUNDIN_Wave, 0, sizeof SOUNDIN_Wave);
    std::memset(SOUNDIN_Spectrum, 0, sizeof SOUNDIN_Spectrum);
    std::fill(SOUNDIN_Measure, SOUNDIN_Measure + SOUND_MeasureCount, 0.0f);
    std::fill(SOUNDIN_Smooth, SOUNDIN_Smooth + SOUND_MeasureCount, 0.0f);
    std::fill(SOUNDIN_Previous, SOUNDIN_Previous + SOUND_MeasureCount, 0.0f);
    std::fill(SOUNDIN_Gain, SOUNDIN_Gain + GAIN_Count, 1.0f);
}

// Hands a file's or memory's samples (MEM_GetMem, now the capture's) to the capture, played from now.
static void SOUNDIN_PlaySamples(std::int16_t *samples, std::int64_t count, bool loop, TCaptureSource source)
{
    TSoundCapture &c = SOUNDIN_Capture;
    std::lock_guard<std::mutex> guard(c.lock);
    c.samples = samples;
    c.count = count;
    c.fed = 0;
    c.loop = loop;
    c.startMs = CLOCK_GetTime();
    c.source = source;
}

bool SOUNDIN_Start()
{
    return SOUNDIN_StartSource(GBL_Config.Capture);
}

bool SOUNDIN_StartSource(const char *source)
{
    TSoundCapture &c = SOUNDIN_Capture;
    SOUNDIN_Stop();
    if (!source || !source[0])
        source = "device";
    char why[600] = "";
    bool ok = false;
    if (!OS_CompareNoCase(source, "device") || !OS_CompareNoCase(source, "desktop")) {
        const bool desktop = !OS_CompareNoCase(source, "desktop");
        ok = AUDIO_OpenCapture(desktop ? AUDIO_CaptureMonitor : AUDIO_CaptureDefault, SOUNDIN_Rate,
                               SOUNDIN_Receive, nullptr);
        if (ok)
            c.source = desktop ? SOURCE_Desktop : SOURCE_Device;
        else
            std::snprintf(why, sizeof why, "%s", AUDIO_LastError());
    } else if (!OS_CompareNoCase(source, "music")) {
        if (!GBL_Config.Sound) {
            std::snprintf(why, sizeof why, "the music is off (Sound = 0, -nosound)");
        } else {
            c.source = SOURCE_Music;
            MUSIC_SetListener(SOUNDIN_MusicTap);
            ok = true;
        }
    } else {
        char path[4096];
        OS_FindDataFile(source, path, sizeof path);
        std::int64_t count = 0;
        std::int16_t *samples = SOUNDIN_ReadFile(path, &count, why, sizeof why);
        if (samples) {
            SOUNDIN_PlaySamples(samples, count, true, SOURCE_File);
            ok = true;
        }
    }
    if (!ok) {
        c.lastResult = -1;
        LOG_Error("Could not start sound capture from \"%s\" (%s); %s", source, why, SOUNDIN_Alternatives);
        return false;
    }
    LOG_Message("Sound capture from %s", source);
    SOUNDIN_Started();
    return true;
}

bool SOUNDIN_StartSamples(const std::int16_t *samples, std::int64_t count)
{
    SOUNDIN_Stop();
    if (!samples || count < 1 || count > 0x3FFFFFFF) {
        LOG_Error("Could not start sound capture from memory (%lld samples)", static_cast<long long>(count));
        return false;
    }
    std::int16_t *copy = static_cast<std::int16_t *>(MEM_GetMem(static_cast<std::uint32_t>(count * 2)));
    if (!copy)
        return false;
    std::memcpy(copy, samples, static_cast<std::size_t>(count) * 2);
    SOUNDIN_PlaySamples(copy, count, false, SOURCE_Memory);
    SOUNDIN_Started();
    return true;
}

void SOUNDIN_Update()
{
    TSoundCapture &c = SOUNDIN_Capture;
    if (c.source == SOURCE_None)
        return;
    if (c.source == SOURCE_Music)
        MUSIC_Pump();  // on the virtual clock the music is mixed (and heard) up to now
    else if (c.source == SOURCE_File || c.source == SOURCE_Memory)
        SOUNDIN_FeedSamples();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        const std::uint32_t readPosition = c.position.load(std::memory_order_acquire);
        // Fewer than 1024 whole samples lie before the read position just after a wrap: skip.
        if (readPosition < static_cast<std::uint32_t>(SOUNDIN_SkipBytes))
            return;
        std::memcpy(SOUNDIN_Window, &c.ring[readPosition / 2 - SOUNDIN_WindowSize], sizeof SOUNDIN_Window);
    }
    SOUNDIN_Analyse();
}

void SOUNDIN_Analyse()
{
    float imag[SOUNDIN_WindowSize] = {};
    float *real = SOUNDIN_Spectrum;
    int volumeSum = 0;  // at most 1024 * 32768 = 2^25
    for (int k = 0; k < SOUNDIN_WindowSize; k++) {
        const float v = static_cast<float>(SOUNDIN_Window[k]) / 65536.0f;
        SOUNDIN_Wave[k] = v;
        real[k] = v;
        volumeSum += std::abs(static_cast<int>(SOUNDIN_Window[k]));
    }
    FFT_Real(SOUNDIN_WindowSize, 10, real, imag);
    for (int k = 0; k < SOUNDIN_Bins; k++)
        real[k] = std::min((std::fabs(imag[k]) + std::fabs(real[k])) / 128.0f, 1.0f);

    float raw[SOUND_MeasureCount];
    raw[SOUND_Volume] = SOUNDIN_Gain[GAIN_Volume] * static_cast<float>(volumeSum) / 33554432.0f;

    // Band sums; each band is divided by 42 whatever its width (the high band thus reads large).
    float lowSum = 0.0f, midSum = 0.0f, highSum = 0.0f;
    for (int k = 0; k < 42; k++)
        if (SOUNDIN_Spectrum[k] > 0.0f)
            lowSum += SOUNDIN_Spectrum[k];
    for (int k = 42; k < 85; k++)
        if (SOUNDIN_Spectrum[k] > 0.0f)
            midSum += SOUNDIN_Spectrum[k];
    for (int k = 85; k < SOUNDIN_Bins; k++)
        if (SOUNDIN_Spectrum[k] > 0.0f)
            highSum += SOUNDIN_Spectrum[k];
    raw[SOUND_Low] = SOUNDIN_Gain[GAIN_Low] * lowSum / 42.0f;
    raw[SOUND_Mid] = SOUNDIN_Gain[GAIN_Mid] * midSum / 42.0f;
    raw[SOUND_High] = SOUNDIN_Gain[GAIN_High] * highSum / 42.0f;
    raw[SOUND_Total] = SOUNDIN_Gain[GAIN_Total] * (lowSum + midSum + highSum) / 512.0f;

    // Centroid and peak over the first 128 bins; strictly greater replaces, so the lowest index wins.
    float largest = 0.0f;
    int peak = 0;
    for (int k = 0; k < 128; k++)
        if (SOUNDIN_Spectrum[k] > largest) {
            largest = SOUNDIN_Spectrum[k];
            peak = k;
        }
    float weighted = 0.0f;
    if (largest > 0.0f)  // an all-zero start of the spectrum has no centroid (0, not 0/0)
        for (int k = 0; k < 128; k++)
            weighted += (SOUNDIN_Spectrum[k] / largest) * static_cast<float>(k);
    raw[SOUND_Centroid] = SOUNDIN_Gain[GAIN_Centroid] * weighted * 10.0f / 8128.0f;  // 8128 = 0 + 1 + ... + 127
    raw[SOUND_Peak] = SOUNDIN_Gain[GAIN_Peak] * 2.0f * static_cast<float>(peak) / 128.0f;

    // Silence gate.
    if (raw[SOUND_Low] < 0.01f && raw[SOUND_Mid] < 0.01f && raw[SOUND_High] < 0.01f)
        raw[SOUND_Centroid] = raw[SOUND_Peak] = 0.0f;

    std::copy(SOUNDIN_Smooth, SOUNDIN_Smooth + SOUND_MeasureCount, SOUNDIN_Previous);
    for (int i = 0; i < SOUND_MeasureCount; i++) {
        SOUNDIN_Measure[i] = raw[i];
        SOUNDIN_Smooth[i] = (SOUNDIN_Smooth[i] + raw[i]) * 0.5f;
    }
}

void SOUNDIN_SetTap(TSoundTap tap)
{
    SOUNDIN_Tap.store(tap, std::memory_order_release);
}

std::uint32_t SOUNDIN_ReadPosition()
{
    return SOUNDIN_Capture.position.load(std::memory_order_acquire);
}

bool SOUNDIN_Running()
{
    return SOUNDIN_Capture.source != SOURCE_None;
}
