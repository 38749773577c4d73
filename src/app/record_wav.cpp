// The recorder's WAV files: the music as played, in step with the recorded frames, and what the
// analyser heard (-capture-save), gathered by the analyser's tap. libsndfile writes them (16-bit PCM,
// the canonical 44-byte header) through virtual I/O on the recorder's own NAME.part file, so every
// byte goes through RECORD_Write and a failed write stops the recording as any other. libsndfile is
// loaded by the first WAV opened (sound/soundlib.h).
#include "app/record_local.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "base/log.h"
#include "sound/music.h"
#include "sound/soundin.h"
#include "sound/soundlib.h"

// ---- WAV files ---------------------------------------------------------------------------------

// libsndfile's view of a TOutFile. The position and length are kept here rather than asked of the C
// library, whose long offsets end at 2 GiB on Windows.
struct TWavSink {
    TOutFile *out = nullptr;
    const TSndfileCalls *sf = nullptr;
    SNDFILE *sound = nullptr;
    sf_count_t position = 0, length = 0;
};

static sf_count_t RECORD_SinkLength(void *user)
{
    return static_cast<TWavSink *>(user)->length;
}

static sf_count_t RECORD_SinkSeek(sf_count_t offset, int whence, void *user)
{
    TWavSink &k = *static_cast<TWavSink *>(user);
    const sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? k.position + offset : k.length + offset;
    if (!k.out->file || to < 0 || to > k.length)
        return -1;
    // Offsets past a long's range are reached from the end (libsndfile only goes back to the end).
    const bool fromEnd = to > LONG_MAX;
    if (std::fseek(k.out->file, fromEnd ? static_cast<long>(to - k.length) : static_cast<long>(to),
                   fromEnd ? SEEK_END : SEEK_SET) != 0) {
        if (!k.out->bad)  // the header would land in the wrong place
            LOG_Error("Seeking in \"%s\" failed: %s", k.out->part.c_str(), std::strerror(errno));
        k.out->bad = true;
        return -1;
    }
    k.position = to;
    return to;
}

static sf_count_t RECORD_SinkRead(void *, sf_count_t, void *)
{
    return 0;  // written only
}

static sf_count_t RECORD_SinkWrite(const void *data, sf_count_t count, void *user)
{
    TWavSink &k = *static_cast<TWavSink *>(user);
    if (count <= 0 || !RECORD_Write(*k.out, data, static_cast<std::size_t>(count)))
        return 0;
    k.position += count;
    k.length = std::max(k.length, k.position);
    return count;
}

static sf_count_t RECORD_SinkTell(void *user)
{
    return static_cast<TWavSink *>(user)->position;
}

// Closes libsndfile's side of a WAV (its final header goes out first, if the file is still open).
static void RECORD_WavClose(TWavFile &w)
{
    if (!w.sink)
        return;
    if (w.sink->sound)
        w.sink->sf->Close(w.sink->sound);
    delete w.sink;
    w.sink = nullptr;
}

bool RECORD_WavOpen(TWavFile &w, const std::string &path, int rate, int channels)
{
    RECORD_WavClose(w);  // a recording abandoned before: its file is closed, nothing more is written
    w.rate = rate;
    w.channels = channels;
    w.frames = 0;
    char why[600];
    const TSndfileCalls *sf = SOUNDLIB_Sndfile(why, sizeof why);
    if (!sf) {
        LOG_Error("Cannot write \"%s\" as a WAV file: %s", path.c_str(), why);
        return false;
    }
    if (!RECORD_Open(w.out, path))
        return false;
    static SF_VIRTUAL_IO io = {RECORD_SinkLength, RECORD_SinkSeek, RECORD_SinkRead, RECORD_SinkWrite, RECORD_SinkTell};
    w.sink = new TWavSink{&w.out, sf, nullptr, 0, 0};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    w.sink->sound = sf->OpenVirtual(&io, SFM_WRITE, &info, w.sink);
    if (!w.sink->sound) {
        if (!w.out.bad)
            LOG_Error("Cannot write \"%s\" as a WAV file: %s", w.out.part.c_str(), sf->Strerror(nullptr));
        RECORD_WavClose(w);
        RECORD_Abandon(w.out);
        return false;
    }
    // No PEAK chunk (libsndfile adds it to float data only, but say so): the header stays 44 bytes.
    sf->Command(w.sink->sound, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return !w.out.bad;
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
    if (!w.sink || !w.sink->sound || w.out.bad)
        return false;
    const sf_count_t n = static_cast<sf_count_t>(frames);
    if (w.sink->sf->WritefShort(w.sink->sound, samples, n) != n) {
        if (!w.out.bad)  // a failure RECORD_Write did not report
            LOG_Error("Writing \"%s\" failed: %s", w.out.part.c_str(), w.sink->sf->Strerror(w.sink->sound));
        w.out.bad = true;
        return false;
    }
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
    if (!w.out.file || w.out.bad || !w.sink) {
        RECORD_WavClose(w);
        RECORD_Abandon(w.out);
        return false;
    }
    // libsndfile writes the final header (sizes) when it closes, through RECORD_Write.
    RECORD_WavClose(w);
    if (w.out.bad) {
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
