// Render mode's run: the recorder's state, the frames of the show as they are presented, the
// progress line, the frame sink, and the start and end of a recording.
#include "app/record_local.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/clock.h"
#include "platform/os.h"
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
    std::int64_t slots = 0;               // video frames handed to the pipeline
    double origin = 0;                    // clock time of the first frame (slot 0)
    bool sizeWarned = false;
    bool piping = false;                  // the pipeline runs
    TOutFile video;                       // Y4M file
    std::vector<std::string> pngs;        // frames written so far (removed on failure)
    TProcess encoder;                     // ffmpeg, fed raw frames
    char ffmpeg[4096] = "";
    std::string videoPart;                // ffmpeg's video-only file before the audio is added
    TRecordMusic music;                   // the music as played, into the WAV
    // Progress.
    double wallStart = 0, lastReport = -1;
    bool terminal = false;
    std::size_t reportWidth = 0;
};
}  // namespace

static TRecorder RECORD;

bool RECORD_Rendering()
{
    return RECORD.rendering;
}

// ---- Frames ------------------------------------------------------------------------------------

static void RECORD_Fail()
{
    if (!RECORD.failed)
        LOG_Message("The recording failed: the show is stopped");
    RECORD.failed = true;
    GBL_Quit.store(1, std::memory_order_relaxed);
}

// The first frame fixes the size, writes the headers, starts the encoder and the pipeline.
static bool RECORD_FirstFrame(std::uint32_t width, std::uint32_t height)
{
    TRecorder &r = RECORD;
    r.width = width;
    r.height = height;
    if (r.kind == RECORD_Y4m) {
        char header[128];
        const int n = RECORD_Y4mHeader(header, sizeof header, width, height, r.fps);
        if (!RECORD_Write(r.video, header, std::size_t(n)))
            return false;
    }
    if (r.kind == RECORD_Ffmpeg) {
        r.videoPart = r.name + ".video.part";
        if (!RECORD_StartEncoder(r.ffmpeg, r.videoPart, width, height, r.fps, &r.encoder))
            return false;
    }
    TRecordTarget target;
    target.kind = r.kind;
    target.name = r.name;
    target.width = width;
    target.height = height;
    target.video = &r.video;
    target.encoder = &r.encoder;
    target.pngs = &r.pngs;
    r.piping = RECORD_PipeStart(target, RECORD_PipeThreads(r.kind));
    return r.piping;
}

static void RECORD_Frame(const std::uint32_t *bits, std::uint32_t width, std::uint32_t height, std::int32_t pitch,
                         double now)
{
    TRecorder &r = RECORD;
    if (r.slots == 0 && r.width == 0) {
        r.origin = now;
        r.music.originSample = std::int64_t(std::floor(now * r.music.wav.rate / 1000.0 + 1e-6));
        if (!RECORD_FirstFrame(width, height))
            return RECORD_Fail();
    }
    // The slot this frame is shown in; slots a pause left without frames keep the last picture,
    // as a screen would, so the music stays in step.
    const double period = 1000.0 / r.fps;
    const std::int64_t slot = std::int64_t(std::floor((now - r.origin) / period + 1e-6));
    const std::int64_t repeats = r.slots > 0 && slot > r.slots ? slot - r.slots : 0;
    if ((width != r.width || height != r.height) && !r.sizeWarned) {
        LOG_Message("A %ux%u frame in a %ux%u recording: its top left part is recorded", width, height, r.width,
                    r.height);
        r.sizeWarned = true;
    }
    if (!RECORD_PipePut(bits, width, height, pitch, repeats))
        return RECORD_Fail();
    r.slots += repeats + 1;
    if (!RECORD_TakeMusic(r.music, r.slots, r.fps, false))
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
    // Show time recorded over wall time since the start: what a stopwatch gives.
    const std::int64_t frames = RECORD_PipeWritten();
    const double recorded = double(frames) / RECORD.fps;
    const double elapsed = wall - RECORD.wallStart;
    const double speed = elapsed > 0 ? recorded / elapsed : 0.0;
    char line[200];
    int n = std::snprintf(line, sizeof line, "render: %lld frames, %.1f s of show, %.2fx real time",
                          static_cast<long long>(frames), recorded, speed);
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
    RECORD_CaptureDrain();
    if (!RECORD.rendering)
        return;
    if (RECORD.piping && !RECORD.failed && RECORD_PipeFailed())
        RECORD_Fail();  // a write on the pipeline's threads failed (its error line is out)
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
    const int channels = MUSIC_ChannelsFor(c.SoundFlags);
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
            LOG_Error("Cannot write frames into \"%s\": no such folder", folder.string().c_str());
            return false;
        }
    }
    if (!RECORD_WavOpen(r.music.wav, RECORD_WavName(r.name.c_str()), rate, channels))
        return false;
    if (r.kind == RECORD_Y4m && !RECORD_Open(r.video, r.name)) {
        RECORD_Abandon(r.music.wav.out);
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
    RECORD_CaptureAbandon();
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
        if (!RECORD_CaptureStart(c.CaptureSave)) {
            if (r.rendering) {
                RECORD_Abandon(r.music.wav.out);
                RECORD_Abandon(r.video);
            }
            return false;
        }
    }
    if (r.rendering || KEYS_Count() > 0 || RECORD_CaptureOn())
        VIDEO_SetFrameSink(RECORD_Sink);
    if (r.rendering || RECORD_CaptureOn())
        std::atexit(RECORD_AtExit);
    return true;
}

static void RECORD_RemoveAll()
{
    TRecorder &r = RECORD;
    if (r.piping) {
        RECORD_PipeAbandon();
        r.piping = false;
    }
    if (r.encoder.pid >= 0)
        PROCESS_Kill(&r.encoder);
    if (!r.videoPart.empty())
        std::remove(r.videoPart.c_str());
    RECORD_Abandon(r.video);
    RECORD_Abandon(r.music.wav.out);
    for (const std::string &png : r.pngs)
        std::remove(png.c_str());
    r.pngs.clear();
}

static bool RECORD_FinishRender(bool ran)
{
    TRecorder &r = RECORD;
    if (r.piping) {
        r.piping = false;
        if (!RECORD_PipeFinish())
            RECORD_Fail();
    }
    if (r.failed)
        return false;
    if (!ran || r.slots == 0) {
        LOG_Error("The show %s: nothing is recorded", r.slots == 0 ? "presented no frame" : "did not run to its end");
        return false;
    }
    // The last frame stays on screen for its slot; the music up to the end of that slot.
    if (!RECORD_TakeMusic(r.music, r.slots, r.fps, true))
        return false;
    const std::string wavName = r.music.wav.out.path;
    if (r.kind == RECORD_Ffmpeg) {
        const int status = PROCESS_Finish(&r.encoder);
        if (status != 0) {
            LOG_Error("ffmpeg failed while encoding \"%s\" (exit status %d)", r.name.c_str(), status);
            return false;
        }
    }
    if (!RECORD_WavFinish(r.music.wav))
        return false;
    if (r.kind == RECORD_Y4m && !RECORD_Commit(r.video)) {
        std::remove(wavName.c_str());
        return false;
    }
    if (r.kind == RECORD_Ffmpeg && !RECORD_Mux(r.ffmpeg, r.name, r.videoPart, wavName)) {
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
    if (RECORD_CaptureOn()) {
        if (!RECORD_CaptureFinish())
            status = 1;
        else
            LOG_Message("What the analyser heard is in %s", RECORD_CapturePath().c_str());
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
