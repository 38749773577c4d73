// Capture sources write into a one-second ring of 16-bit mono samples whose write offset plays the
// part of the capture buffer's read position: SOUNDIN_Update copies the 1024 samples that end there.
// Device and desktop sources are written by SDL's capture thread, the music source by the mixer,
// file sources by SOUNDIN_Update itself following the clock. A small mutex stands for the capture
// buffer's lock, so the writer never changes samples while a frame copies them.
#include "sound/soundin.h"

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/os.h"
#include "base/config.h"
#include "base/fft.h"
#include "base/log.h"
#include "base/mem.h"
#include "sound/music.h"

#include <sndfile.h>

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
    // Music source at another rate than 44100: linear interpolation state of the mixer thread.
    float musicPrev = 0.0f;
    double musicPhase = 0.0;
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

// The mixer's copy, converted to 44100 Hz by linear interpolation when the output runs at another rate.
static void SOUNDIN_MusicTap(const std::int16_t *mono, int count, int rate)
{
    TSoundCapture &c = SOUNDIN_Capture;
    if (rate == SOUNDIN_Rate || rate <= 0) {
        SOUNDIN_Receive(mono, count, nullptr);
        return;
    }
    const double step = static_cast<double>(rate) / SOUNDIN_Rate;  // input samples per output sample
    std::int16_t out[512];
    int produced = 0;
    std::lock_guard<std::mutex> guard(c.lock);
    for (int i = 0; i < count; i++) {
        const float current = mono[i];
        while (c.musicPhase < 1.0) {
            out[produced++] = static_cast<std::int16_t>(
                std::lrint(c.musicPrev + (current - c.musicPrev) * static_cast<float>(c.musicPhase)));
            c.musicPhase += step;
            if (produced == 512) {
                SOUNDIN_RingWriteLocked(out, produced);
                produced = 0;
            }
        }
        c.musicPhase -= 1.0;
        c.musicPrev = current;
    }
    SOUNDIN_RingWriteLocked(out, produced);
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

// Reads a sound file into 44100 Hz mono 16-bit samples (channels averaged, rate converted by linear
// interpolation). Null with the reason in `why` on failure.
static std::int16_t *SOUNDIN_ReadFile(const char *path, std::int64_t *count, char *why, std::size_t whySize)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(path, SFM_READ, &info);
    if (!file) {
        std::snprintf(why, whySize, "%s", sf_strerror(nullptr));
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 1 || info.frames > 3600ll * info.samplerate) {
        std::snprintf(why, whySize, "no usable samples (%lld frames, %i channels, %i Hz)",
                      static_cast<long long>(info.frames), info.channels, info.samplerate);
        sf_close(file);
        return nullptr;
    }
    const std::int64_t frames = info.frames;
    float *mono = static_cast<float *>(std::malloc(static_cast<std::size_t>(frames) * sizeof(float)));
    float *block = static_cast<float *>(std::malloc(static_cast<std::size_t>(1024) * info.channels * sizeof(float)));
    std::int64_t got = 0;
    while (mono && block && got < frames) {
        const sf_count_t n = sf_readf_float(file, block, std::min<std::int64_t>(1024, frames - got));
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
    sf_close(file);
    std::free(block);
    if (!mono || got < 1) {
        std::free(mono);
        std::snprintf(why, whySize, "the samples could not be read");
        return nullptr;
    }
    const double step = static_cast<double>(info.samplerate) / SOUNDIN_Rate;
    const std::int64_t outCount = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor((got - 1) / step)) + 1);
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
    for (std::int64_t i = 0; i < outCount; i++) {
        const double x = i * step;
        const std::int64_t k = std::min<std::int64_t>(static_cast<std::int64_t>(x), got - 1);
        const float t = static_cast<float>(x - static_cast<double>(k));
        const float a = mono[k], b = mono[std::min<std::int64_t>(k + 1, got - 1)];
        const float v = std::nearbyint((a + (b - a) * t) * 32767.0f);
        // A float file may hold NaN or infinities: silence and full scale, never an undefined cast.
        out[i] = std::isnan(v) ? 0 : static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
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
    c.musicPrev = 0.0f;
    c.musicPhase = 0.0;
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
