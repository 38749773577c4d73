// The recorder's WAV files: the music as played, in step with the recorded frames, and what the
// analyser heard (-capture-save), gathered by the analyser's tap.
#include "app/record_local.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/log.h"
#include "sound/music.h"
#include "sound/soundin.h"

// ---- WAV files ---------------------------------------------------------------------------------

static void RECORD_Put16(std::uint8_t *at, std::uint32_t v)
{
    at[0] = std::uint8_t(v);
    at[1] = std::uint8_t(v >> 8);
}

static void RECORD_Put32(std::uint8_t *at, std::uint32_t v)
{
    RECORD_Put16(at, v & 0xFFFF);
    RECORD_Put16(at + 2, v >> 16);
}

static void RECORD_WavHeader(std::uint8_t header[44], int rate, int channels, std::uint64_t frames)
{
    const std::uint32_t data = std::uint32_t(frames * std::uint64_t(channels) * 2);
    std::memcpy(header, "RIFF", 4);
    RECORD_Put32(header + 4, 36 + data);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    RECORD_Put32(header + 16, 16);
    RECORD_Put16(header + 20, 1);  // PCM
    RECORD_Put16(header + 22, std::uint32_t(channels));
    RECORD_Put32(header + 24, std::uint32_t(rate));
    RECORD_Put32(header + 28, std::uint32_t(rate * channels * 2));
    RECORD_Put16(header + 32, std::uint32_t(channels * 2));
    RECORD_Put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    RECORD_Put32(header + 40, data);
}

bool RECORD_WavOpen(TWavFile &w, const std::string &path, int rate, int channels)
{
    w.rate = rate;
    w.channels = channels;
    w.frames = 0;
    if (!RECORD_Open(w.out, path))
        return false;
    std::uint8_t header[44];
    RECORD_WavHeader(header, rate, channels, 0);
    return RECORD_Write(w.out, header, sizeof header);
}

// The largest data part a RIFF size field can describe.
static constexpr std::uint64_t RECORD_WavLimit = 0xFFFFFFFFull - 36;

bool RECORD_WavWrite(TWavFile &w, const std::int16_t *samples, std::uint64_t frames)
{
    if (!frames)
        return !w.out.bad;
    if ((w.frames + frames) * std::uint64_t(w.channels) * 2 > RECORD_WavLimit) {
        if (!w.out.bad)
            LOG_Error("\"%s\" would pass the 4 GiB that a WAV file can hold", w.out.path.c_str());
        w.out.bad = true;
        return false;
    }
    // Little-endian on disk, as the samples are in memory on this machine.
    if (!RECORD_Write(w.out, samples, std::size_t(frames * std::uint64_t(w.channels)) * 2))
        return false;
    w.frames += frames;
    return true;
}

bool RECORD_WavSilence(TWavFile &w, std::uint64_t frames)
{
    static const std::int16_t zero[4096] = {};
    const std::uint64_t step = std::size(zero) / std::uint64_t(w.channels);
    while (frames > 0) {
        const std::uint64_t n = std::min(frames, step);
        if (!RECORD_WavWrite(w, zero, n))
            return false;
        frames -= n;
    }
    return true;
}

bool RECORD_WavFinish(TWavFile &w)
{
    if (!w.out.file || w.out.bad) {
        RECORD_Abandon(w.out);
        return false;
    }
    std::uint8_t header[44];
    RECORD_WavHeader(header, w.rate, w.channels, w.frames);
    if (std::fseek(w.out.file, 0, SEEK_SET) != 0 || !RECORD_Write(w.out, header, sizeof header)) {
        RECORD_Abandon(w.out);
        return false;
    }
    return RECORD_Commit(w.out);
}

// ---- The music ---------------------------------------------------------------------------------

std::int64_t RECORD_SamplesFor(const TRecordMusic &m, std::int64_t slots, int fps)
{
    const std::int64_t rate = m.wav.rate;
    return (slots * rate + fps / 2) / fps;
}

bool RECORD_TakeMusic(TRecordMusic &m, std::int64_t slots, int fps, bool last)
{
    if (m.discard) {
        m.pcm.resize(8192 * 2);
        while (MUSIC_TakeFramePcm(m.pcm.data(), 8192) == 8192) {
        }
        return true;
    }
    const std::int64_t limit = RECORD_SamplesFor(m, slots, fps);
    const int channels = m.wav.channels;
    constexpr int chunk = 8192;
    m.pcm.resize(std::size_t(chunk) * 2);
    for (;;) {
        MUSIC_Pump();
        const std::int64_t position = MUSIC_TakePosition();
        const int got = MUSIC_TakeFramePcm(m.pcm.data(), chunk);
        if (got <= 0)
            break;
        if (MUSIC_Enabled() && (MUSIC_OutputChannels() != channels || MUSIC_OutputRate() != m.wav.rate)) {
            LOG_Error("The music plays at %i Hz with %i channels, the recording expects %i Hz with %i",
                      MUSIC_OutputRate(), MUSIC_OutputChannels(), m.wav.rate, channels);
            return false;
        }
        const std::int64_t written = m.originSample + std::int64_t(m.wav.frames);
        std::int64_t skip = written - position;  // samples already covered, or before slot 0
        if (skip < 0) {
            const std::int64_t gap = std::min(-skip, limit - std::int64_t(m.wav.frames));
            if (gap > 0 && !RECORD_WavSilence(m.wav, std::uint64_t(gap)))
                return false;
            skip = 0;
        }
        const std::int64_t count = std::min<std::int64_t>(got - skip, limit - std::int64_t(m.wav.frames));
        if (count > 0 && !RECORD_WavWrite(m.wav, m.pcm.data() + skip * channels, std::uint64_t(count)))
            return false;
        if (got < chunk)
            break;
    }
    // The part of the recorded time the music did not cover (not started yet, or ended) is silence.
    const std::int64_t covered = MUSIC_Enabled() ? MUSIC_TakePosition() - m.originSample : limit;
    const std::int64_t upTo = last ? limit : std::min(limit, covered);
    if (std::int64_t(m.wav.frames) < upTo)
        return RECORD_WavSilence(m.wav, std::uint64_t(upTo - std::int64_t(m.wav.frames)));
    return true;
}

// ---- Capture saving ----------------------------------------------------------------------------

namespace {
struct TCaptureSave {
    bool on = false;
    TWavFile wav;
    std::mutex lock;
    std::vector<std::int16_t> pending;  // filled by the capture tap, drained by the sink and the end
};
}  // namespace

static TCaptureSave RECORD_Capture;

static void RECORD_CaptureTap(const std::int16_t *samples, int count)
{
    std::lock_guard<std::mutex> guard(RECORD_Capture.lock);
    RECORD_Capture.pending.insert(RECORD_Capture.pending.end(), samples, samples + count);
}

bool RECORD_CaptureStart(const std::string &path)
{
    if (!RECORD_WavOpen(RECORD_Capture.wav, path, SOUNDIN_Rate, 1))
        return false;
    RECORD_Capture.on = true;
    SOUNDIN_SetTap(RECORD_CaptureTap);
    return true;
}

bool RECORD_CaptureOn()
{
    return RECORD_Capture.on;
}

void RECORD_CaptureDrain()
{
    if (!RECORD_Capture.on)
        return;
    std::vector<std::int16_t> samples;
    {
        std::lock_guard<std::mutex> guard(RECORD_Capture.lock);
        samples.swap(RECORD_Capture.pending);
    }
    RECORD_WavWrite(RECORD_Capture.wav, samples.data(), samples.size());
}

bool RECORD_CaptureFinish()
{
    SOUNDIN_SetTap(nullptr);
    RECORD_CaptureDrain();
    RECORD_Capture.on = false;
    return RECORD_WavFinish(RECORD_Capture.wav);
}

void RECORD_CaptureAbandon()
{
    if (!RECORD_Capture.on)
        return;
    SOUNDIN_SetTap(nullptr);
    RECORD_Abandon(RECORD_Capture.wav.out);
    RECORD_Capture.on = false;
}

const std::string &RECORD_CapturePath()
{
    return RECORD_Capture.wav.out.path;
}
