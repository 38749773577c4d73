// Render mode: the output files (Y4M, PNG frames, the ffmpeg child), the music as played into a WAV,
// the saved capture, the key script's frames and the progress line.
#include "app/record.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/os.h"
#include "platform/pngwrite.h"
#include "platform/process.h"
#include "base/config.h"
#include "app/keys.h"
#include "base/log.h"
#include "sound/music.h"
#include "base/global.h"
#include "sound/soundin.h"
#include "timeline/guio.h"
#include "video/present.h"
#include "video/video.h"

// ---- Names -------------------------------------------------------------------------------------

static bool RECORD_EndsWith(const std::string &text, const char *tail)
{
    const std::size_t n = std::strlen(tail);
    return text.size() >= n && !OS_CompareNoCase(text.c_str() + text.size() - n, tail);
}

// Position and length of the one number of a pattern; false when there is none, more than one or
// any other conversion.
static bool RECORD_FindNumber(const std::string &pattern, std::size_t *at, std::size_t *length, int *width)
{
    bool found = false;
    for (std::size_t i = 0; i < pattern.size(); i++) {
        if (pattern[i] != '%')
            continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            i++;
            continue;
        }
        std::size_t j = i + 1;
        int w = 0;
        if (j < pattern.size() && pattern[j] == '0') {
            j++;
            if (j < pattern.size() && pattern[j] >= '1' && pattern[j] <= '9')
                w = pattern[j++] - '0';
            else
                return false;
        }
        if (j >= pattern.size() || pattern[j] != 'd' || found)
            return false;
        found = true;
        *at = i;
        *length = j + 1 - i;
        *width = w;
        i = j;
    }
    return found;
}

// The literal text of a pattern piece ("%%" is one percent sign).
static std::string RECORD_Literal(const std::string &piece)
{
    std::string out;
    for (std::size_t i = 0; i < piece.size(); i++) {
        out += piece[i];
        if (piece[i] == '%' && i + 1 < piece.size() && piece[i + 1] == '%')
            i++;
    }
    return out;
}

static bool RECORD_HasPercent(const char *name)
{
    return std::strchr(name, '%') != nullptr;
}

TRecordKind RECORD_KindOf(const char *name)
{
    if (!name || !name[0])
        return RECORD_Invalid;
    const std::string text(name);
    std::size_t at, length;
    int width;
    if (RECORD_HasPercent(name))
        return RECORD_FindNumber(text, &at, &length, &width) ? RECORD_Png : RECORD_Invalid;
    if (RECORD_EndsWith(text, ".y4m"))
        return RECORD_Y4m;
    if (RECORD_EndsWith(text, ".mp4") || RECORD_EndsWith(text, ".mkv"))
        return RECORD_Ffmpeg;
    std::error_code error;
    if (text.back() == '/' || std::filesystem::is_directory(text, error))
        return RECORD_Png;
    return RECORD_Invalid;
}

static std::string RECORD_DropSlashes(std::string text)
{
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// The text without its extension (the part after the last '.' of the last path element).
static std::string RECORD_DropExtension(const std::string &text)
{
    const std::size_t slash = text.rfind('/');
    const std::size_t dot = text.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        return text.substr(0, dot);
    return text;
}

std::string RECORD_WavName(const char *name)
{
    const TRecordKind kind = RECORD_KindOf(name);
    std::string text(name ? name : "");
    if (kind == RECORD_Png && !RECORD_HasPercent(name))
        return RECORD_DropSlashes(text) + ".wav";
    if (kind == RECORD_Png) {
        std::size_t at, length;
        int width;
        RECORD_FindNumber(text, &at, &length, &width);
        std::string base = RECORD_Literal(text.substr(0, at)) +
                           RECORD_DropExtension(RECORD_Literal(text.substr(at + length)));
        while (!base.empty() && std::strchr("_-. ", base.back()))
            base.pop_back();
        if (base.empty() || base.back() == '/')
            base += "audio";
        return base + ".wav";
    }
    return RECORD_DropExtension(text) + ".wav";
}

std::string RECORD_FrameName(const char *name, std::int64_t index)
{
    std::string text(name ? name : "");
    if (!RECORD_HasPercent(name ? name : "")) {
        if (text.empty())
            return std::string();
        text = RECORD_DropSlashes(text) + "/frame%06d.png";
    }
    std::size_t at, length;
    int width;
    if (!RECORD_FindNumber(text, &at, &length, &width))
        return std::string();
    char number[32];
    std::snprintf(number, sizeof number, "%0*lld", width, static_cast<long long>(index));
    return RECORD_Literal(text.substr(0, at)) + number + RECORD_Literal(text.substr(at + length));
}

// ---- Colour ------------------------------------------------------------------------------------

std::size_t RECORD_Yuv420Size(std::uint32_t width, std::uint32_t height)
{
    const std::size_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    return std::size_t(width) * height + 2 * cw * ch;
}

void RECORD_ToYuv420(const std::uint32_t *bits, std::uint32_t width, std::uint32_t height, std::int32_t pitch,
                     std::uint8_t *out)
{
    std::uint8_t *y = out;
    for (std::uint32_t r = 0; r < height; r++) {
        const std::uint32_t *row = bits + std::int64_t(r) * pitch;
        for (std::uint32_t c = 0; c < width; c++) {
            const int R = (row[c] >> 16) & 0xFF, G = (row[c] >> 8) & 0xFF, B = row[c] & 0xFF;
            *y++ = static_cast<std::uint8_t>(16 + ((66 * R + 129 * G + 25 * B + 128) >> 8));
        }
    }
    const std::uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    std::uint8_t *u = out + std::size_t(width) * height;
    std::uint8_t *v = u + std::size_t(cw) * ch;
    for (std::uint32_t r = 0; r < ch; r++) {
        const std::uint32_t *row0 = bits + std::int64_t(2 * r) * pitch;
        const std::uint32_t *row1 = 2 * r + 1 < height ? row0 + pitch : row0;
        for (std::uint32_t c = 0; c < cw; c++) {
            const std::uint32_t x0 = 2 * c, x1 = 2 * c + 1 < width ? 2 * c + 1 : 2 * c;
            const std::uint32_t p[4] = {row0[x0], row0[x1], row1[x0], row1[x1]};
            int R = 0, G = 0, B = 0;
            for (std::uint32_t q : p) {
                R += (q >> 16) & 0xFF;
                G += (q >> 8) & 0xFF;
                B += q & 0xFF;
            }
            // Sums of four: the mean's conversion with two more bits of shift.
            *u++ = static_cast<std::uint8_t>(128 + ((-38 * R - 74 * G + 112 * B + 512) >> 10));
            *v++ = static_cast<std::uint8_t>(128 + ((112 * R - 94 * G - 18 * B + 512) >> 10));
        }
    }
}

// ---- Files -------------------------------------------------------------------------------------

namespace {
// A file written under NAME.part and renamed to NAME once complete.
struct TOutFile {
    std::FILE *file = nullptr;
    std::string path, part;
    bool bad = false;
};

struct TWavFile {
    TOutFile out;
    int rate = 0, channels = 0;
    std::uint64_t frames = 0;
};
}  // namespace

static bool RECORD_Open(TOutFile &f, const std::string &path)
{
    f.path = path;
    f.part = path + ".part";
    f.bad = false;
    f.file = std::fopen(f.part.c_str(), "wb");
    if (!f.file) {
        LOG_Error("Cannot write \"%s\": %s", f.part.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

static bool RECORD_Write(TOutFile &f, const void *data, std::size_t size)
{
    if (f.bad || !f.file)
        return false;
    if (size && std::fwrite(data, 1, size, f.file) != size) {
        f.bad = true;
        LOG_Error("Writing \"%s\" failed: %s", f.part.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Closes the file and gives it its name; false (and the part removed) when any write failed.
static bool RECORD_Commit(TOutFile &f)
{
    if (!f.file)
        return false;
    bool ok = !f.bad && std::fflush(f.file) == 0 && !std::ferror(f.file);
    const int error = errno;
    ok = std::fclose(f.file) == 0 && ok;
    f.file = nullptr;
    if (!ok) {
        if (!f.bad)
            LOG_Error("Writing \"%s\" failed: %s", f.part.c_str(), std::strerror(error ? error : EIO));
        std::remove(f.part.c_str());
        return false;
    }
    if (std::rename(f.part.c_str(), f.path.c_str()) != 0) {
        LOG_Error("Cannot rename \"%s\" to \"%s\": %s", f.part.c_str(), f.path.c_str(), std::strerror(errno));
        std::remove(f.part.c_str());
        return false;
    }
    return true;
}

static void RECORD_Abandon(TOutFile &f)
{
    if (f.file) {
        std::fclose(f.file);
        f.file = nullptr;
    }
    if (!f.part.empty())
        std::remove(f.part.c_str());
}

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

static bool RECORD_WavOpen(TWavFile &w, const std::string &path, int rate, int channels)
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

static bool RECORD_WavWrite(TWavFile &w, const std::int16_t *samples, std::uint64_t frames)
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

static bool RECORD_WavSilence(TWavFile &w, std::uint64_t frames)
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

static bool RECORD_WavFinish(TWavFile &w)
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

// ---- State -------------------------------------------------------------------------------------

namespace {
struct TRecorder {
    bool rendering = false;
    TRecordKind kind = RECORD_Invalid;
    std::string name;          // the -render argument
    int fps = 60;
    bool failed = false;       // a write failed: the show is stopped and the files removed
    // Frames.
    std::uint32_t width = 0, height = 0;  // fixed by the first presented frame
    std::int64_t slots = 0;               // video frames written
    double origin = 0;                    // clock time of the first frame (slot 0)
    std::vector<std::uint32_t> frame;     // the last frame at the recording's size
    std::vector<std::uint8_t> encoded;    // the last frame as written (Y4M frame, PNG file or raw)
    bool sizeWarned = false;
    TOutFile video;                       // Y4M file
    std::vector<std::string> pngs;        // frames written so far (removed on failure)
    TProcess encoder;                     // ffmpeg, fed raw frames
    char ffmpeg[4096] = "";
    std::string videoPart;                // ffmpeg's video-only file before the audio is added
    // Music.
    TWavFile wav;
    std::int64_t originSample = -1;       // output sample index of slot 0
    std::vector<std::int16_t> pcm;
    // Progress.
    double wallStart = 0, lastReport = -1;
    bool terminal = false;
    std::size_t reportWidth = 0;
};

struct TCaptureSave {
    bool on = false;
    TWavFile wav;
    std::mutex lock;
    std::vector<std::int16_t> pending;   // filled by the capture tap, drained by the sink and the end
};
}  // namespace

static TRecorder RECORD;
static TCaptureSave RECORD_Capture;

bool RECORD_Rendering()
{
    return RECORD.rendering;
}

// ---- Capture saving ----------------------------------------------------------------------------

static void RECORD_CaptureTap(const std::int16_t *samples, int count)
{
    std::lock_guard<std::mutex> guard(RECORD_Capture.lock);
    RECORD_Capture.pending.insert(RECORD_Capture.pending.end(), samples, samples + count);
}

static void RECORD_DrainCapture()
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

// ---- Frames ------------------------------------------------------------------------------------

static void RECORD_Fail()
{
    if (!RECORD.failed)
        LOG_Message("The recording failed: the show is stopped");
    RECORD.failed = true;
    GBL_Quit.store(1, std::memory_order_relaxed);
}

// Starts ffmpeg for raw frames of the recording's size; the audio is added when the show has ended.
static bool RECORD_StartEncoder()
{
    char size[32], rate[16];
    std::snprintf(size, sizeof size, "%ux%u", RECORD.width, RECORD.height);
    std::snprintf(rate, sizeof rate, "%d", RECORD.fps);
    RECORD.videoPart = RECORD.name + ".video.part";
    const char *argv[] = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-y",
                          "-f", "rawvideo", "-pix_fmt", "bgr0", "-video_size", size, "-framerate", rate,
                          "-i", "pipe:0", "-an", "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2",
                          "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p",
                          "-map_metadata", "-1", "-fflags", "+bitexact", "-flags", "+bitexact",
                          "-f", "matroska", RECORD.videoPart.c_str(), nullptr};
    char error[512];
    if (!PROCESS_Start(RECORD.ffmpeg, argv, &RECORD.encoder, error, sizeof error)) {
        LOG_Error("Cannot start ffmpeg: %s", error);
        return false;
    }
    return true;
}

// The first frame fixes the size, writes the headers and starts the encoder.
static bool RECORD_FirstFrame(std::uint32_t width, std::uint32_t height)
{
    RECORD.width = width;
    RECORD.height = height;
    RECORD.frame.assign(std::size_t(width) * height, 0);
    if (RECORD.kind == RECORD_Y4m) {
        char header[128];
        const int n = std::snprintf(header, sizeof header, "YUV4MPEG2 W%u H%u F%d:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n",
                                    width, height, RECORD.fps);
        return RECORD_Write(RECORD.video, header, std::size_t(n));
    }
    if (RECORD.kind == RECORD_Ffmpeg)
        return RECORD_StartEncoder();
    return true;
}

// Encodes RECORD.frame into RECORD.encoded.
static bool RECORD_Encode()
{
    const std::uint32_t w = RECORD.width, h = RECORD.height;
    if (RECORD.kind == RECORD_Y4m) {
        static constexpr char tag[] = "FRAME\n";
        RECORD.encoded.resize(6 + RECORD_Yuv420Size(w, h));
        std::memcpy(RECORD.encoded.data(), tag, 6);
        RECORD_ToYuv420(RECORD.frame.data(), w, h, std::int32_t(w), RECORD.encoded.data() + 6);
        return true;
    }
    if (RECORD.kind == RECORD_Png) {
        if (!PNGWRITE_Encode(RECORD.frame.data(), int(w), int(h), std::ptrdiff_t(w), 3, &RECORD.encoded)) {
            LOG_Error("PNG encoding failed");
            return false;
        }
        return true;
    }
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(RECORD.frame.data());
    RECORD.encoded.assign(bytes, bytes + RECORD.frame.size() * 4);
    return true;
}

// Writes the encoded frame as the next slot.
static bool RECORD_WriteSlot()
{
    const std::int64_t index = RECORD.slots;
    if (RECORD.kind == RECORD_Y4m) {
        if (!RECORD_Write(RECORD.video, RECORD.encoded.data(), RECORD.encoded.size()))
            return false;
    } else if (RECORD.kind == RECORD_Png) {
        TOutFile file;
        if (!RECORD_Open(file, RECORD_FrameName(RECORD.name.c_str(), index)))
            return false;
        RECORD_Write(file, RECORD.encoded.data(), RECORD.encoded.size());
        if (!RECORD_Commit(file))
            return false;
        RECORD.pngs.push_back(file.path);
    } else if (!PROCESS_Write(&RECORD.encoder, RECORD.encoded.data(), RECORD.encoded.size())) {
        LOG_Error("ffmpeg stopped taking frames (see its message above)");
        return false;
    }
    RECORD.slots++;
    return true;
}

// Output sample frames that belong to `slots` video frames.
static std::int64_t RECORD_SamplesFor(std::int64_t slots)
{
    const std::int64_t rate = RECORD.wav.rate;
    return (slots * rate + RECORD.fps / 2) / RECORD.fps;
}

// Takes the music mixed since the last take and writes what falls inside the recorded slots; what
// lies before slot 0 is dropped, gaps (no music yet, or after it ended) become silence.
static bool RECORD_TakeMusic(bool last)
{
    const std::int64_t limit = RECORD_SamplesFor(RECORD.slots);
    const int channels = RECORD.wav.channels;
    constexpr int chunk = 8192;
    RECORD.pcm.resize(std::size_t(chunk) * 2);
    for (;;) {
        MUSIC_Pump();
        const std::int64_t position = MUSIC_TakePosition();
        const int got = MUSIC_TakeFramePcm(RECORD.pcm.data(), chunk);
        if (got <= 0)
            break;
        if (MUSIC_Enabled() && (MUSIC_OutputChannels() != channels || MUSIC_OutputRate() != RECORD.wav.rate)) {
            LOG_Error("The music plays at %i Hz with %i channels, the recording expects %i Hz with %i",
                      MUSIC_OutputRate(), MUSIC_OutputChannels(), RECORD.wav.rate, channels);
            return false;
        }
        const std::int64_t written = RECORD.originSample + std::int64_t(RECORD.wav.frames);
        std::int64_t skip = written - position;  // samples already covered, or before slot 0
        if (skip < 0) {
            const std::int64_t gap = std::min(-skip, limit - std::int64_t(RECORD.wav.frames));
            if (gap > 0 && !RECORD_WavSilence(RECORD.wav, std::uint64_t(gap)))
                return false;
            skip = 0;
        }
        const std::int64_t count = std::min<std::int64_t>(got - skip, limit - std::int64_t(RECORD.wav.frames));
        if (count > 0 && !RECORD_WavWrite(RECORD.wav, RECORD.pcm.data() + skip * channels, std::uint64_t(count)))
            return false;
        if (got < chunk)
            break;
    }
    // The part of the recorded time the music did not cover (not started yet, or ended) is silence.
    const std::int64_t covered = MUSIC_Enabled() ? MUSIC_TakePosition() - RECORD.originSample : limit;
    const std::int64_t upTo = last ? limit : std::min(limit, covered);
    if (std::int64_t(RECORD.wav.frames) < upTo)
        return RECORD_WavSilence(RECORD.wav, std::uint64_t(upTo - std::int64_t(RECORD.wav.frames)));
    return true;
}

static void RECORD_Frame(const std::uint32_t *bits, std::uint32_t width, std::uint32_t height, std::int32_t pitch,
                         double now)
{
    if (RECORD.slots == 0 && RECORD.width == 0) {
        RECORD.origin = now;
        RECORD.originSample = std::int64_t(std::floor(now * RECORD.wav.rate / 1000.0 + 1e-6));
        if (!RECORD_FirstFrame(width, height))
            return RECORD_Fail();
    }
    // The slot this frame is shown in; slots a pause left without frames keep the last picture,
    // as a screen would, so the music stays in step.
    const double period = 1000.0 / RECORD.fps;
    const std::int64_t slot = std::int64_t(std::floor((now - RECORD.origin) / period + 1e-6));
    while (RECORD.slots < slot && RECORD.slots > 0)
        if (!RECORD_WriteSlot())
            return RECORD_Fail();
    if (width != RECORD.width || height != RECORD.height) {
        if (!RECORD.sizeWarned)
            LOG_Message("A %ux%u frame in a %ux%u recording: its top left part is recorded", width, height,
                        RECORD.width, RECORD.height);
        RECORD.sizeWarned = true;
        std::fill(RECORD.frame.begin(), RECORD.frame.end(), 0u);
    }
    const std::uint32_t w = std::min(width, RECORD.width), h = std::min(height, RECORD.height);
    for (std::uint32_t y = 0; y < h; y++) {
        const std::uint32_t *line = bits + std::int64_t(y) * pitch;
        std::uint32_t *to = RECORD.frame.data() + std::size_t(y) * RECORD.width;
        for (std::uint32_t x = 0; x < w; x++)
            to[x] = line[x] & 0xFFFFFF;
    }
    if (!RECORD_Encode() || !RECORD_WriteSlot() || !RECORD_TakeMusic(false))
        return RECORD_Fail();
}

// ---- Progress ----------------------------------------------------------------------------------

static void RECORD_Report(bool final)
{
    const double wall = PROCESS_WallSeconds();
    const double interval = RECORD.terminal ? 0.25 : 5.0;
    if (!final && RECORD.lastReport >= 0 && wall - RECORD.lastReport < interval)
        return;
    RECORD.lastReport = wall;
    const double show = CLOCK_GetTime() / 1000.0;
    const double elapsed = wall - RECORD.wallStart;
    const double speed = elapsed > 0 ? show / elapsed : 0.0;
    char line[200];
    int n = std::snprintf(line, sizeof line, "render: %lld frames, show %.1f s, %.2fx real time",
                          static_cast<long long>(RECORD.slots), show, speed);
    // The end is known once the closing timeline runs: it stops at its end time.
    if (!final && GUIOv2.Initialised && GUIOv2.Time > 0 && GUIOv2.EndTime > GUIOv2.Time && speed > 0) {
        const double left = (GUIOv2.EndTime - GUIOv2.Time) / 1000.0 / speed;
        n += std::snprintf(line + n, sizeof line - std::size_t(n), ", %d:%02d left", int(left) / 60, int(left) % 60);
    }
    if (RECORD.terminal) {
        const std::size_t length = std::strlen(line);
        const std::size_t pad = RECORD.reportWidth > length ? RECORD.reportWidth - length : 0;
        std::fprintf(stderr, "\r%s%*s%s", line, int(pad), "", final ? "\n" : "");
        RECORD.reportWidth = length;
    } else {
        std::fprintf(stderr, "%s\n", line);
    }
    std::fflush(stderr);
}

// ---- The frame sink ----------------------------------------------------------------------------

static void RECORD_Sink(const std::uint32_t *bits, std::uint32_t width, std::uint32_t height, std::int32_t pitch)
{
    const double now = CLOCK_GetTime();
    KEYS_Frame(now);
    RECORD_DrainCapture();
    if (!RECORD.rendering)
        return;
    if (RECORD.failed) {
        GBL_Quit.store(1, std::memory_order_relaxed);
        return;
    }
    if (width == 0 || height == 0)
        return;
    RECORD_Frame(bits, width, height, pitch, now);
    RECORD_Report(false);
}

// ---- Start and end -----------------------------------------------------------------------------

// Render mode's settings: no window, setup window, menu window or boxes; sound on without a device;
// capture from the music unless a sound file is named; the virtual clock. Nothing of this is saved.
static void RECORD_Settings()
{
    TConfig &c = GBL_Config;
    c.Save = 0;
    c.Menu = 0;
    c.NoBoxes = 1;
    OS_SetBoxesEnabled(false);
    PROCESS_SetEnv("OMBRINE_NOBOXES", "1");  // the start menu library confirms without its window
    c.Sound = 1;
    c.SingleThread = 1;
    const char *capture = c.Capture;
    if (!capture[0] || !OS_CompareNoCase(capture, "device") || !OS_CompareNoCase(capture, "desktop") ||
        !OS_CompareNoCase(capture, "music"))
        std::snprintf(c.Capture, sizeof c.Capture, "music");
    VIDEO_Headless = 1;
    CLOCK_UseVirtual(RECORD.fps);
}

static bool RECORD_OpenOutputs()
{
    TRecorder &r = RECORD;
    const TConfig &c = GBL_Config;
    int rate = c.SoundQuality;
    if (rate < 8000 || rate > 192000)
        rate = 44100;  // the player refuses such a rate: the recording is silent at the usual rate
    const int channels = (c.SoundFlags & MUSIC_FlagStereo) ? 2 : 1;
    if (r.kind == RECORD_Ffmpeg && !PROCESS_FindProgram("ffmpeg", r.ffmpeg, sizeof r.ffmpeg)) {
        LOG_Error("ffmpeg is not installed (it is needed for .mp4 and .mkv): install it, or record to a .y4m "
                  "file or PNG frames");
        return false;
    }
    if (r.kind == RECORD_Png) {
        const std::string first = RECORD_FrameName(r.name.c_str(), 0);
        const std::filesystem::path folder = std::filesystem::path(first).parent_path();
        std::error_code error;
        if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
            LOG_Error("Cannot write frames into \"%s\": no such folder", folder.c_str());
            return false;
        }
    }
    if (!RECORD_WavOpen(r.wav, RECORD_WavName(r.name.c_str()), rate, channels))
        return false;
    if (r.kind == RECORD_Y4m && !RECORD_Open(r.video, r.name)) {
        RECORD_Abandon(r.wav.out);
        return false;
    }
    return true;
}

static void RECORD_RemoveAll();

// The show may end the process on its own (a missing small font ends it with status 0 before any
// frame): whatever the recording had written is removed then, so no part file is left behind.
static void RECORD_AtExit()
{
    if (RECORD.rendering) {
        RECORD_RemoveAll();
        RECORD.rendering = false;
    }
    if (RECORD_Capture.on) {
        RECORD_Abandon(RECORD_Capture.wav.out);
        RECORD_Capture.on = false;
    }
}

bool RECORD_Begin()
{
    TRecorder &r = RECORD;
    const TConfig &c = GBL_Config;
    char error[300];
    if (!KEYS_Parse(c.Keys, error, sizeof error)) {
        LOG_Error("-keys: %s", error);
        return false;
    }
    r.rendering = c.Render[0] != 0;
    if (r.rendering || c.CaptureSave[0])
        PROCESS_WriteErrorsNotSignals();
    if (r.rendering) {
        r.name = c.Render;
        r.kind = RECORD_KindOf(c.Render);
        if (r.kind == RECORD_Invalid) {
            LOG_Error("-render \"%s\": name a .y4m, .mp4 or .mkv file, an existing folder, or a file name "
                      "holding one %%d (or %%06d) for PNG frames",
                      c.Render);
            return false;
        }
        r.fps = c.RenderFps ? c.RenderFps : 60;
        if (r.fps < 1 || r.fps > 1000) {
            LOG_Error("-fps %d: a recording runs at 1 to 1000 frames a second", c.RenderFps);
            return false;
        }
        if (c.CaptureSave[0] && (RECORD_WavName(c.Render) == c.CaptureSave || r.name == c.CaptureSave)) {
            LOG_Error("-capture-save \"%s\" is a file of the recording itself: name another file", c.CaptureSave);
            return false;
        }
        if (!RECORD_OpenOutputs())
            return false;
        RECORD_Settings();
        r.terminal = PROCESS_StderrIsTerminal();
        r.wallStart = PROCESS_WallSeconds();
    }
    if (c.CaptureSave[0]) {
        if (!RECORD_WavOpen(RECORD_Capture.wav, c.CaptureSave, SOUNDIN_Rate, 1)) {
            if (r.rendering) {
                RECORD_Abandon(r.wav.out);
                RECORD_Abandon(r.video);
            }
            return false;
        }
        RECORD_Capture.on = true;
        SOUNDIN_SetTap(RECORD_CaptureTap);
    }
    if (r.rendering || KEYS_Count() > 0 || RECORD_Capture.on)
        VIDEO_SetFrameSink(RECORD_Sink);
    if (r.rendering || RECORD_Capture.on)
        std::atexit(RECORD_AtExit);
    return true;
}

static void RECORD_RemoveAll()
{
    TRecorder &r = RECORD;
    if (r.encoder.pid >= 0)
        PROCESS_Kill(&r.encoder);
    if (!r.videoPart.empty())
        std::remove(r.videoPart.c_str());
    RECORD_Abandon(r.video);
    RECORD_Abandon(r.wav.out);
    for (const std::string &png : r.pngs)
        std::remove(png.c_str());
    r.pngs.clear();
}

// Adds the WAV to ffmpeg's video-only file, into NAME.part.
static bool RECORD_Mux(const std::string &wavName)
{
    TRecorder &r = RECORD;
    const bool mp4 = RECORD_EndsWith(r.name, ".mp4");
    const std::string part = r.name + ".part";
    const char *argv[] = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-y",
                          "-i", r.videoPart.c_str(), "-i", wavName.c_str(), "-map", "0:v", "-map", "1:a",
                          "-c:v", "copy", "-c:a", mp4 ? "aac" : "flac", "-b:a", "192k",
                          "-map_metadata", "-1", "-fflags", "+bitexact", "-flags", "+bitexact",
                          "-f", mp4 ? "mp4" : "matroska", part.c_str(), nullptr};
    char error[512];
    TProcess mux;
    if (!PROCESS_Start(r.ffmpeg, argv, &mux, error, sizeof error)) {
        LOG_Error("Cannot start ffmpeg: %s", error);
        return false;
    }
    const int status = PROCESS_Finish(&mux);
    std::remove(r.videoPart.c_str());
    if (status != 0) {
        LOG_Error("ffmpeg could not add the music to \"%s\" (exit status %d)", r.name.c_str(), status);
        std::remove(part.c_str());
        return false;
    }
    if (std::rename(part.c_str(), r.name.c_str()) != 0) {
        LOG_Error("Cannot rename \"%s\" to \"%s\": %s", part.c_str(), r.name.c_str(), std::strerror(errno));
        std::remove(part.c_str());
        return false;
    }
    return true;
}

static bool RECORD_FinishRender(bool ran)
{
    TRecorder &r = RECORD;
    if (r.failed)
        return false;
    if (!ran || r.slots == 0) {
        LOG_Error("The show %s: nothing is recorded", r.slots == 0 ? "presented no frame" : "did not run to its end");
        return false;
    }
    // The last frame stays on screen for its slot; the music up to the end of that slot.
    if (!RECORD_TakeMusic(true))
        return false;
    const std::string wavName = r.wav.out.path;
    if (r.kind == RECORD_Ffmpeg) {
        const int status = PROCESS_Finish(&r.encoder);
        if (status != 0) {
            LOG_Error("ffmpeg failed while encoding \"%s\" (exit status %d)", r.name.c_str(), status);
            return false;
        }
    }
    if (!RECORD_WavFinish(r.wav))
        return false;
    if (r.kind == RECORD_Y4m && !RECORD_Commit(r.video)) {
        std::remove(wavName.c_str());
        return false;
    }
    if (r.kind == RECORD_Ffmpeg && !RECORD_Mux(wavName)) {
        std::remove(wavName.c_str());
        return false;
    }
    if (r.kind == RECORD_Png) {
        // Never removed (they are not this run's), but they would look like more of this recording.
        std::error_code error;
        if (std::filesystem::exists(RECORD_FrameName(r.name.c_str(), r.slots), error))
            LOG_Message("Frames of an earlier recording follow the last frame of this one (%s)",
                        RECORD_FrameName(r.name.c_str(), r.slots).c_str());
    }
    RECORD_Report(true);
    LOG_Message("Recorded %lld frames (%.2f s at %d fps) into %s, the music into %s", static_cast<long long>(r.slots),
                double(r.slots) / r.fps, r.fps, r.name.c_str(), wavName.c_str());
    return true;
}

int RECORD_End(bool ran)
{
    int status = 0;
    VIDEO_SetFrameSink(nullptr);
    if (RECORD_Capture.on) {
        SOUNDIN_SetTap(nullptr);
        RECORD_DrainCapture();
        RECORD_Capture.on = false;
        if (!RECORD_WavFinish(RECORD_Capture.wav))
            status = 1;
        else
            LOG_Message("What the analyser heard is in %s", RECORD_Capture.wav.out.path.c_str());
    }
    if (RECORD.rendering) {
        if (!RECORD_FinishRender(ran)) {
            RECORD_RemoveAll();
            status = 1;
        }
        RECORD.rendering = false;
    }
    return status;
}
