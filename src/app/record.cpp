// Render mode's run: the run switches, the recorder's state, the frames of the show as they are
// presented, the progress line and the lines for the person at the terminal, the frame sink, the
// interrupts, and the start and end of a recording.
#include "app/record_local.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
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
#include "platform/window.h"

// ---- Run switches ------------------------------------------------------------------------------

static bool RECORD_SameWord(const char *a, const char *b)
{
    return a && !OS_CompareNoCase(a, b);
}

// A value that starts like a number: a digit, or a sign or point and then a digit ("30", "-5", ".5").
static bool RECORD_LooksNumeric(const char *text)
{
    if (!text || !text[0])
        return false;
    if (text[0] >= '0' && text[0] <= '9')
        return true;
    return (text[0] == '-' || text[0] == '+' || text[0] == '.') && text[1] >= '0' && text[1] <= '9';
}

void RECORD_ReadSwitches(int count, char *const *args, TRunSwitches *s)
{
    *s = TRunSwitches{};
    struct TSwitch {
        const char *name;
        std::string TRunSwitches::*value;
    };
    static const TSwitch table[] = {
        {"-render", &TRunSwitches::render}, {"-t", &TRunSwitches::seconds},
        {"-frames", &TRunSwitches::frames}, {"-keys", &TRunSwitches::keys},
        {"-capture-save", &TRunSwitches::captureSave},
    };
    // The settings' value switches take their value as the settings read them, so a value there is
    // never read as a run switch here.
    static const char *const settingValues[] = {"-width", "-height", "-bpp", "-music", "-priority", "-capture"};
    for (int i = 1; args && i < count; i++) {
        const char *arg = args[i];
        if (std::any_of(std::begin(settingValues), std::end(settingValues),
                        [arg](const char *name) { return RECORD_SameWord(arg, name); })) {
            i++;
            continue;
        }
        if (RECORD_SameWord(arg, "-fps")) {
            if (i + 1 < count && RECORD_LooksNumeric(args[i + 1]))
                s->fps = args[++i];
            continue;
        }
        for (const TSwitch &w : table)
            if (RECORD_SameWord(arg, w.name)) {
                if (i + 1 < count)
                    s->*w.value = args[++i] ? args[i] : "";
                break;
            }
    }
}

// A whole number of at most nine digits, into `value`.
static bool RECORD_WholeNumber(const std::string &text, std::int64_t *value)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

// Seconds: digits with at most one decimal point, above 0 and below ten million.
static bool RECORD_Seconds(const std::string &text, double *seconds)
{
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
        std::count(text.begin(), text.end(), '.') > 1 || text.find_first_of("0123456789") == std::string::npos)
        return false;
    *seconds = std::strtod(text.c_str(), nullptr);
    return *seconds > 0 && *seconds < 1e7;
}

// ---- State -------------------------------------------------------------------------------------

namespace {
struct TRecorder {
    bool rendering = false;    // a render-mode run (stays set after the end, for the exit status)
    bool finished = false;     // RECORD_End has completed or removed the files
    TRecordKind kind = RECORD_Invalid;
    std::string name;          // the -render argument
    int fps = 60;
    std::int64_t limit = 0;    // -t / -frames: the recording's length in frames (0: none)
    bool failed = false;       // a write failed: the show is stopped and the files removed
    bool ended = false;        // the recording has all its frames (length reached, or interrupted)
    int interrupted = 0;       // the signal that ended the recording (SIGINT, SIGTERM), 0 for none
    bool abandoned = false;    // a second signal: nothing more is written, the files are removed
    // Frames.
    std::uint32_t width = 0, height = 0;  // fixed by the first presented frame
    std::int64_t slots = 0;               // video frames handed to the pipeline
    double origin = 0;                    // clock time of the first frame (slot 0)
    bool sizeWarned = false;
    bool piping = false;                  // the pipeline runs
    TOutFile video;                       // Y4M file (or standard output)
    std::vector<std::string> pngs;        // frames written so far (removed on failure)
    TProcess encoder;                     // ffmpeg, fed raw frames
    char ffmpeg[4096] = "";
    std::string videoPart;                // ffmpeg's video-only file before the audio is added
    TRecordMusic music;                   // the music as played, into the WAV
    std::string wavName;                  // "" when there is no WAV (Y4M on standard output)
    // Progress.
    double wallStart = 0, lastReport = -1;
    bool terminal = false;
    std::size_t reportWidth = 0;          // the progress line drawn in place, still open
};
}  // namespace

static TRecorder RECORD;
// The first interrupt, written by the interrupt handler (signal context: an atomic store only).
static std::atomic<int> RECORD_FirstSignal{0};

bool RECORD_Rendering()
{
    return RECORD.rendering;
}

static const char *RECORD_SignalName(int signal)
{
    return signal == 2 ? "SIGINT" : signal == 15 ? "SIGTERM" : "a signal";
}

// ---- Lines for the person at the terminal ------------------------------------------------------

// A line on stderr beside the progress line ("render: ..."): the progress line drawn in place on a
// terminal is ended first, so the two do not run into each other.
static void RECORD_Say(const char *format, ...)
{
    if (RECORD.reportWidth > 0) {
        std::fputc('\n', stderr);
        RECORD.reportWidth = 0;
    }
    std::fputs("render: ", stderr);
    va_list list;
    va_start(list, format);
    std::vfprintf(stderr, format, list);
    va_end(list);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

static void RECORD_Report(bool final)
{
    const double wall = PROCESS_WallSeconds();
    const double interval = RECORD.terminal ? 0.25 : 5.0;
    if (!final && RECORD.lastReport >= 0 && wall - RECORD.lastReport < interval)
        return;
    // Show time recorded over wall time since the start: what a stopwatch gives.
    const std::int64_t frames = RECORD_PipeWritten();
    if (!final && frames == 0)
        return;  // the first frames are still on their way
    RECORD.lastReport = wall;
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
        RECORD.reportWidth = final ? 0 : length;
    } else {
        std::fprintf(stderr, "%s\n", line);
    }
    std::fflush(stderr);
}

// ---- Frames ------------------------------------------------------------------------------------

static void RECORD_Fail()
{
    if (PROCESS_InterruptCount() >= 2)
        RECORD.abandoned = true;  // the pipeline stopped because of that, not a fault
    if (!RECORD.failed && !RECORD.abandoned)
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

// The recording has its frames: the show is ended (it ends on GBL_Quit, which is set again at
// every frame until it has), and nothing more is recorded.
static void RECORD_EndShow()
{
    RECORD.ended = true;
    GBL_Quit.store(1, std::memory_order_relaxed);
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
    std::int64_t repeats = r.slots > 0 && slot > r.slots ? slot - r.slots : 0;
    if ((width != r.width || height != r.height) && !r.sizeWarned) {
        LOG_Message("A %ux%u frame in a %ux%u recording: its top left part is recorded", width, height, r.width,
                    r.height);
        r.sizeWarned = true;
    }
    // A length that ends inside a pause ends with the picture of the pause.
    const bool pauseFills = r.limit > 0 && r.slots + repeats >= r.limit;
    if (pauseFills)
        repeats = r.limit - r.slots;
    if (!RECORD_PipePut(pauseFills ? nullptr : bits, width, height, pitch, repeats))
        return RECORD_Fail();
    r.slots += repeats + (pauseFills ? 0 : 1);
    if (!RECORD_TakeMusic(r.music, r.slots, r.fps, false))
        return RECORD_Fail();
    if (r.limit > 0 && r.slots >= r.limit)
        RECORD_EndShow();
}

// ---- The frame sink ----------------------------------------------------------------------------

static void RECORD_Sink(const std::uint32_t *bits, std::uint32_t width, std::uint32_t height, std::int32_t pitch)
{
    TRecorder &r = RECORD;
    const double now = CLOCK_GetTime();
    KEYS_Frame(now);
    RECORD_CaptureDrain();
    if (!r.rendering || r.finished)
        return;
    const int signals = PROCESS_InterruptCount();
    if (signals >= 2 && !r.abandoned) {
        r.abandoned = true;
        RECORD_EndShow();
    } else if (signals == 1 && !r.ended) {
        r.interrupted = RECORD_FirstSignal.load(std::memory_order_relaxed);
        RECORD_Say("%s: the recording ends at frame %lld; its files are being completed (another one abandons "
                   "them)",
                   RECORD_SignalName(r.interrupted), static_cast<long long>(r.slots));
        RECORD_EndShow();
    }
    if (r.piping && !r.failed && !r.abandoned && RECORD_PipeFailed())
        RECORD_Fail();  // a write on the pipeline's threads failed (its error line is out)
    if (r.failed || r.ended) {
        GBL_Quit.store(1, std::memory_order_relaxed);
        return;
    }
    if (width == 0 || height == 0)
        return;
    RECORD_Frame(bits, width, height, pitch, now);
    RECORD_Report(false);
}

// Signal context: only atomics. The first interrupt is kept for the exit status and noticed at the
// next frame; a second one stops the pipeline's writes at once.
static void RECORD_OnInterrupt(int signal, int count)
{
    if (count == 1)
        RECORD_FirstSignal.store(signal, std::memory_order_relaxed);
    else
        RECORD_PipeStop();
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
    r.wavName = RECORD_WavName(r.name.c_str());
    r.music.wav.rate = rate;
    r.music.discard = r.wavName.empty();
    if (!r.music.discard && !RECORD_WavOpen(r.music.wav, r.wavName, rate, channels))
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
    if (RECORD.rendering && !RECORD.finished) {
        RECORD_RemoveAll();
        RECORD.finished = true;
    }
    RECORD_CaptureAbandon();
}

// Render mode's switches into the recorder: the name, the rate and the length. False after an
// error line.
static bool RECORD_TakeSwitches(const TRunSwitches &s)
{
    TRecorder &r = RECORD;
    r.name = s.render;
    r.kind = RECORD_KindOf(s.render.c_str());
    if (r.kind == RECORD_Invalid) {
        LOG_Error("-render \"%s\": name a .y4m, .mp4 or .mkv file (or - for Y4M on standard output), an existing "
                  "folder, or a file name holding one %%d (or %%06d) for PNG frames",
                  s.render.c_str());
        return false;
    }
    std::int64_t fps = 60;
    if (!s.fps.empty() && (!RECORD_WholeNumber(s.fps, &fps) || fps < 1 || fps > 1000)) {
        LOG_Error("-fps %s: a recording runs at 1 to 1000 frames a second (a whole number)", s.fps.c_str());
        return false;
    }
    r.fps = int(fps);
    double seconds = 0;
    if (!s.seconds.empty() && !RECORD_Seconds(s.seconds, &seconds)) {
        LOG_Error("-t %s: give the recording's length in seconds (such as 30 or 2.5)", s.seconds.c_str());
        return false;
    }
    std::int64_t frames = 0;
    if (!s.frames.empty() && (!RECORD_WholeNumber(s.frames, &frames) || frames < 1)) {
        LOG_Error("-frames %s: give the recording's length as a number of frames (1 or more)", s.frames.c_str());
        return false;
    }
    // -t keeps every frame that starts before its time.
    const std::int64_t byTime = seconds > 0 ? std::int64_t(std::ceil(seconds * r.fps - 1e-6)) : 0;
    r.limit = byTime > 0 && frames > 0 ? std::min(byTime, frames) : std::max(byTime, frames);
    if (r.name == "-" && PROCESS_StdoutIsTerminal()) {
        LOG_Error("-render -: standard output is a terminal; send it to a file or a program "
                  "(intro -render - > show.y4m, or | ffmpeg -i - ...)");
        return false;
    }
    if (!s.captureSave.empty() &&
        (s.captureSave == RECORD_WavName(s.render.c_str()) || s.captureSave == s.render)) {
        LOG_Error("-capture-save \"%s\" is a file of the recording itself: name another file", s.captureSave.c_str());
        return false;
    }
    return true;
}

// A live run: the recording's switches say what they would do.
static void RECORD_LiveNotes(const TRunSwitches &s)
{
    char line[512];
    if (!s.fps.empty()) {
        GBL_Config.Fps = 1;
        std::snprintf(line, sizeof line,
                      "-fps %s: the rate only matters with -render (it is the recording's); the frame-rate display is on",
                      s.fps.c_str());
        OS_ErrorOutput(line);
    }
    if (!s.seconds.empty() || !s.frames.empty()) {
        std::snprintf(line, sizeof line, "%s only matters with -render (the length of a recording)",
                      s.seconds.empty() ? "-frames" : "-t");
        OS_ErrorOutput(line);
    }
}

static bool RECORD_KeysEndTheShow()
{
    for (int i = 0; i < KEYS_Count(); i++)
        if (KEYS_Entry(i)->vk == VK_ESCAPE)
            return true;
    return false;
}

bool RECORD_Begin(const TRunSwitches &s)
{
    RECORD = TRecorder{};
    TRecorder &r = RECORD;
    char error[300];
    if (!KEYS_Parse(s.keys.c_str(), error, sizeof error)) {
        LOG_Error("-keys: %s", error);
        return false;
    }
    r.rendering = !s.render.empty();
    if (!r.rendering)
        RECORD_LiveNotes(s);
    if (r.rendering || !s.captureSave.empty())
        PROCESS_WriteErrorsNotSignals();
    if (r.rendering) {
        if (!RECORD_TakeSwitches(s))
            return false;
        RECORD_FirstSignal.store(0, std::memory_order_relaxed);
        PROCESS_CatchInterrupts(RECORD_OnInterrupt);
        if (!RECORD_OpenOutputs())
            return false;
        RECORD_Settings();
        r.terminal = PROCESS_StderrIsTerminal();
        r.wallStart = PROCESS_WallSeconds();
        if (r.limit == 0 && !RECORD_KeysEndTheShow())
            RECORD_Say("the disco plays until ESC: stop with Ctrl-C, or give -keys/-t");
    }
    if (!s.captureSave.empty()) {
        if (!RECORD_CaptureStart(s.captureSave)) {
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

bool RECORD_Begin(int count, char *const *args)
{
    TRunSwitches switches;
    RECORD_ReadSwitches(count, args, &switches);
    return RECORD_Begin(switches);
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

// A second interrupt during the completion: what is left of it is not done.
static bool RECORD_AbandonedNow()
{
    if (PROCESS_InterruptCount() >= 2)
        RECORD.abandoned = true;
    return RECORD.abandoned;
}

static bool RECORD_FinishRender(bool ran)
{
    TRecorder &r = RECORD;
    if (!r.interrupted)
        r.interrupted = RECORD_FirstSignal.load(std::memory_order_relaxed);  // after the last frame
    if (r.piping) {
        r.piping = false;
        if (!RECORD_PipeFinish() && !RECORD_AbandonedNow())
            RECORD_Fail();
    }
    if (RECORD_AbandonedNow() || r.failed)
        return false;
    if ((!ran && !r.ended) || r.slots == 0) {
        if (r.interrupted)
            RECORD_Say("%s before the first frame: nothing is recorded", RECORD_SignalName(r.interrupted));
        else
            LOG_Error("The show %s: nothing is recorded",
                      r.slots == 0 ? "presented no frame" : "did not run to its end");
        return false;
    }
    // The last frame stays on screen for its slot; the music up to the end of that slot.
    if (!RECORD_TakeMusic(r.music, r.slots, r.fps, true))
        return false;
    if (r.kind == RECORD_Ffmpeg) {
        const int status = PROCESS_Finish(&r.encoder);
        if (RECORD_AbandonedNow())
            return false;
        if (status != 0) {
            LOG_Error("ffmpeg failed while encoding \"%s\" (exit status %d)", r.name.c_str(), status);
            return false;
        }
    }
    if (!r.music.discard && !RECORD_WavFinish(r.music.wav))
        return false;
    if (r.kind == RECORD_Y4m && !RECORD_Commit(r.video)) {
        std::remove(r.wavName.c_str());
        return false;
    }
    if (r.kind == RECORD_Ffmpeg) {
        if (!RECORD_Mux(r.ffmpeg, r.name, r.videoPart, r.wavName)) {
            std::remove(r.wavName.c_str());
            return false;
        }
        if (RECORD_AbandonedNow()) {
            std::remove(r.name.c_str());
            std::remove(r.wavName.c_str());
            return false;
        }
    }
    if (r.kind == RECORD_Png) {
        // Never removed (they are not this run's), but they would look like more of this recording.
        std::error_code error;
        if (std::filesystem::exists(RECORD_FrameName(r.name.c_str(), r.slots), error))
            LOG_Message("Frames of an earlier recording follow the last frame of this one (%s)",
                        RECORD_FrameName(r.name.c_str(), r.slots).c_str());
    }
    RECORD_Report(true);
    const char *where = r.name == "-" ? "standard output" : r.name.c_str();
    const std::string music = r.wavName.empty() ? std::string("no WAV") : r.wavName;
    LOG_Message("Recorded %lld frames (%.2f s at %d fps) into %s, the music into %s", static_cast<long long>(r.slots),
                double(r.slots) / r.fps, r.fps, where, music.c_str());
    if (r.interrupted)
        RECORD_Say("stopped by %s: kept %lld frames (%.2f s) in %s%s%s", RECORD_SignalName(r.interrupted),
                   static_cast<long long>(r.slots), double(r.slots) / r.fps, where, r.wavName.empty() ? "" : " and ",
                   r.wavName.c_str());
    return true;
}

int RECORD_End(bool ran)
{
    TRecorder &r = RECORD;
    int status = 0;
    VIDEO_SetFrameSink(nullptr);
    if (r.rendering && !r.finished) {
        if (!RECORD_FinishRender(ran)) {
            RECORD_RemoveAll();
            status = 1;
        }
        r.finished = true;
        if (r.abandoned) {
            RECORD_CaptureAbandon();
            RECORD_Say("a second signal (%s): the recording is abandoned and its files removed",
                       RECORD_SignalName(PROCESS_LastInterrupt()));
        }
        const int signal = RECORD_FirstSignal.load(std::memory_order_relaxed);
        if (signal && (r.abandoned || !r.failed))
            status = 128 + signal;
    }
    if (RECORD_CaptureOn()) {
        if (!RECORD_CaptureFinish())
            status = status ? status : 1;
        else
            LOG_Message("What the analyser heard is in %s", RECORD_CapturePath().c_str());
    }
    return status;
}
