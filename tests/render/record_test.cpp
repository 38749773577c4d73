// Recordings made by the built intro (-render), checked from outside: the Y4M file and its frames,
// the WAV beside it, the same bytes on every run, key scripts that end the show, PNG frames, and the
// runs that must fail with status 1 and leave nothing behind. Whichever show DEMO_Main plays (the
// test card or the intro), ESC at 3 s and 4 s of show time ends it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::uint32_t Le32(const std::string &data, std::size_t at)
{
    return std::uint32_t(std::uint8_t(data[at])) | std::uint32_t(std::uint8_t(data[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(data[at + 2])) << 16 | std::uint32_t(std::uint8_t(data[at + 3])) << 24;
}

// A fresh working folder per test, removed unless the test failed.
class Recording : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::current_path() / ("rec_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(folder_);
    }
    // Runs the intro in the folder; returns its exit status (-1 when it did not exit) and its output.
    // `limit` goes before the run (ulimit, timeout). Sanitizer builds report no leaks here: the
    // libraries keep some memory until the exit.
    int Run(const std::string &args, std::string *output, const std::string &env = "", const std::string &limit = "")
    {
        const std::string command = "cd '" + folder_.string() + "' && " + limit +
                                    " env OMBRINE_NOBOXES=1 ASAN_OPTIONS=detect_leaks=0 " + env + " '" +
                                    OMBRINE_RUN_DIR "/intro' -width 640 -height 480 " + args + " > out.txt 2>&1";
        const int status = std::system(command.c_str());
        *output = ReadFile(folder_ / "out.txt");
        fs::remove(folder_ / "out.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Starts the intro in a session of its own (so a signal to its group is what a terminal's Ctrl-C
    // sends), waits until it has written frames, then runs `signals` (a shell command on $pid, such as
    // "kill -INT -- -$pid"). Returns the exit status and the output.
    int Interrupt(const std::string &args, const std::string &signals, std::string *output, const std::string &env = "")
    {
        const int status = Bash("(exec setsid env OMBRINE_NOBOXES=1 ASAN_OPTIONS=detect_leaks=0 " + env + " '" +
                                OMBRINE_RUN_DIR "/intro' -width 640 -height 480 " + args +
                                " > out.txt 2>&1) &\npid=$!\nfor i in $(seq 1500); do grep -q 'render: [1-9]' out.txt "
                                "&& break; sleep 0.02; done\n" + signals + "\nwait $pid\n");
        *output = ReadFile(folder_ / "out.txt");
        fs::remove(folder_ / "out.txt");
        return status;
    }
    // Runs a bash script in the folder; its exit status (-1 when it did not exit).
    int Bash(const std::string &script)
    {
        {
            std::ofstream file(folder_ / "run.sh");
            file << script;
        }
        const int status = std::system(("cd '" + folder_.string() + "' && bash run.sh").c_str());
        fs::remove(folder_ / "run.sh");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The files the run left (the settings files of the run aside).
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::recursive_directory_iterator(folder_)) {
            const std::string name = fs::relative(entry.path(), folder_).string();
            if (name != "ombrine.cfg" && name != "extra.cfg" && name != "log.txt")
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path folder_;
};

struct TY4m {
    std::uint32_t width = 0, height = 0, fps = 0;
    std::int64_t frames = -1;  // -1: the file is not a consistent Y4M file
};

TY4m ReadY4m(const std::string &data)
{
    TY4m y;
    const std::size_t end = data.find('\n');
    if (end == std::string::npos || data.compare(0, 10, "YUV4MPEG2 ") != 0)
        return y;
    const std::string header = data.substr(0, end);
    unsigned w = 0, h = 0, f = 0;
    if (std::sscanf(header.c_str(), "YUV4MPEG2 W%u H%u F%u:1", &w, &h, &f) != 3 ||
        header.find(" C420jpeg") == std::string::npos || header.find(" Ip") == std::string::npos)
        return y;
    y.width = w;
    y.height = h;
    y.fps = f;
    const std::size_t frame = 6 + std::size_t(w) * h + 2 * std::size_t((w + 1) / 2) * ((h + 1) / 2);
    const std::size_t body = data.size() - end - 1;
    if (body % frame != 0)
        return y;
    for (std::size_t at = end + 1; at < data.size(); at += frame)
        if (data.compare(at, 6, "FRAME\n") != 0)
            return y;
    y.frames = std::int64_t(body / frame);
    return y;
}

// The music's WAV: 16-bit PCM at the output rate (44100 Hz stereo by default), as long as the video.
void ExpectWavFor(const std::string &wav, std::int64_t frames, int fps)
{
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(wav.compare(8, 8, "WAVEfmt "), 0);
    EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(Le32(wav, 20) & 0xFFFF, 1u);         // PCM
    EXPECT_EQ(Le32(wav, 20) >> 16, 2u);            // channels
    EXPECT_EQ(Le32(wav, 24), 44100u);              // rate
    EXPECT_EQ(Le32(wav, 32) >> 16, 16u);           // bits
    EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
    const std::int64_t samples = (frames * 44100 + fps / 2) / fps;
    EXPECT_EQ(std::int64_t(Le32(wav, 40)), samples * 4) << frames << " frames at " << fps << " fps";
}

constexpr const char *EndKeys = "-keys 3:esc,4:esc";

// Into the disco, where the music plays: 19 s of show at 5 fps.
constexpr const char *MusicRun = "-fps 5 -keys 18:esc,19:esc";

bool Silent(const std::string &wav)
{
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2)
        if (wav[i] || wav[i + 1])
            return false;
    return true;
}

TEST_F(Recording, Y4mAndWavAreCompleteAndTheSameOnEveryRun)
{
    std::string output;
    const std::string args = std::string("-render show.y4m -capture-save heard.wav ") + MusicRun;
    ASSERT_EQ(Run(args, &output), 0) << output;
    const std::string video = ReadFile(folder_ / "show.y4m"), wav = ReadFile(folder_ / "show.wav");
    const std::string heard = ReadFile(folder_ / "heard.wav");
    const TY4m y = ReadY4m(video);
    ASSERT_GT(y.frames, 0) << video.substr(0, 80);
    EXPECT_EQ(y.fps, 5u);
    EXPECT_GT(y.width, 0u);
    EXPECT_GT(y.height, 0u);
    // The show ends at the second ESC at the latest: frames up to 19 s of show time and one more.
    EXPECT_LE(y.frames, 19 * 5 + 2);
    ExpectWavFor(wav, y.frames, 5);
    const bool card = output.find("Test card") != std::string::npos;
    if (!card) {
        EXPECT_FALSE(Silent(wav)) << "the music is missing";
        EXPECT_FALSE(Silent(heard)) << "the analyser heard nothing";
    }
    EXPECT_NE(output.find("render: " + std::to_string(y.frames) + " frames"), std::string::npos) << output;
    EXPECT_EQ(Files(), (std::vector<std::string>{"heard.wav", "show.wav", "show.y4m"}));
    // What the analyser heard: 44100 Hz mono 16-bit PCM.
    ASSERT_GE(heard.size(), 44u);
    EXPECT_EQ(Le32(heard, 24), 44100u);
    EXPECT_EQ(Le32(heard, 20) >> 16, 1u);
    EXPECT_EQ(Le32(heard, 40), heard.size() - 44);
    // Not one grey picture: the frames hold the show.
    const std::size_t first = video.find('\n') + 7;
    EXPECT_NE(video.find_first_not_of(video[first], first), first + std::size_t(y.width) * y.height);

    ASSERT_EQ(Run(args, &output), 0) << output;
    EXPECT_TRUE(ReadFile(folder_ / "show.y4m") == video) << "the frames differ between two runs";
    EXPECT_TRUE(ReadFile(folder_ / "show.wav") == wav) << "the music differs between two runs";
    EXPECT_TRUE(ReadFile(folder_ / "heard.wav") == heard) << "the analyser heard something else";

    // Listening to the saved file instead of the music records the same show.
    ASSERT_EQ(Run(std::string("-render again.y4m -capture heard.wav ") + MusicRun, &output), 0) << output;
    EXPECT_TRUE(ReadFile(folder_ / "again.y4m") == video) << "the saved capture gives another show";
}

// The same keys two seconds later: the show runs exactly 20 frames longer at 10 fps.
TEST_F(Recording, KeyScriptEndsTheShowAtItsTime)
{
    std::string output;
    ASSERT_EQ(Run(std::string("-render early.y4m -fps 10 ") + EndKeys, &output), 0) << output;
    ASSERT_EQ(Run("-render late.y4m -fps 10 -keys 5:esc,6:esc", &output), 0) << output;
    const TY4m early = ReadY4m(ReadFile(folder_ / "early.y4m")), late = ReadY4m(ReadFile(folder_ / "late.y4m"));
    ASSERT_GT(early.frames, 0);
    EXPECT_EQ(late.frames, early.frames + 20);
    ExpectWavFor(ReadFile(folder_ / "late.wav"), late.frames, 10);
}

// PNG frames into a folder and through a pattern: the same frames as the Y4M recording.
TEST_F(Recording, PngFramesInAFolderAndByPattern)
{
    std::string output;
    ASSERT_EQ(Run(std::string("-render ref.y4m -fps 10 ") + EndKeys, &output), 0) << output;
    const TY4m ref = ReadY4m(ReadFile(folder_ / "ref.y4m"));
    ASSERT_GT(ref.frames, 0);
    fs::create_directories(folder_ / "frames");
    ASSERT_EQ(Run(std::string("-render frames -fps 10 ") + EndKeys, &output), 0) << output;
    ASSERT_EQ(Run(std::string("-render frames/shot_%03d.png -fps 10 ") + EndKeys, &output), 0) << output;
    for (std::int64_t i = 0; i < ref.frames; i++) {
        char a[64], b[64];
        std::snprintf(a, sizeof a, "frames/frame%06lld.png", static_cast<long long>(i));
        std::snprintf(b, sizeof b, "frames/shot_%03lld.png", static_cast<long long>(i));
        const std::string png = ReadFile(folder_ / a);
        ASSERT_GT(png.size(), 8u) << a;
        EXPECT_EQ(png.compare(1, 3, "PNG"), 0) << a;
        EXPECT_EQ(Le32(png, 16), (ref.width >> 24 | (ref.width >> 8 & 0xFF00) | (ref.width << 8 & 0xFF0000) |
                                  ref.width << 24))
            << a;  // IHDR width, big-endian
        EXPECT_TRUE(ReadFile(folder_ / b) == png) << b;
    }
    EXPECT_FALSE(fs::exists(folder_ / "frames" / ("frame" + std::string(6 - 1, '0') + std::to_string(ref.frames) + ".png")));
    ExpectWavFor(ReadFile(folder_ / "frames.wav"), ref.frames, 10);
    ExpectWavFor(ReadFile(folder_ / "frames" / "shot.wav"), ref.frames, 10);
}

struct TRefused {
    const char *args;
    const char *says;
    const char *env;
};

// Each run ends with status 1 and its reason before the show starts, and leaves no file.
TEST_F(Recording, RefusedRunsEndWithStatusOneAndLeaveNothing)
{
    static constexpr TRefused cases[] = {
        {"-render missing/show.y4m", "missing/show.wav.part", ""},
        {"-render missing/", "no such folder", ""},
        {"-render missing/f%03d.png", "no such folder", ""},
        {"-render show.avi", "name a .y4m", ""},
        {"-render f%s.png", "name a .y4m", ""},
        {"-render show.y4m -fps 2000", "1 to 1000", ""},
        {"-render show.mp4", "ffmpeg is not installed", "PATH=/nonexistent"},
        {"-render show.mkv", "ffmpeg is not installed", "PATH=/nonexistent"},
        {"-render show.y4m -keys 3:escape", "unknown key \"escape\"", ""},
        {"-render show.y4m -keys 3esc", "no ':'", ""},
        {"-render show.y4m -keys 3:esc,", "entry 2 is empty", ""},
        {"-nomenu -nosound -keys x:esc", "not a time", "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy"},
        {"-render show.y4m -capture-save show.wav", "a file of the recording itself", ""},
        {"-render show.y4m -fps 0", "1 to 1000", ""},
        {"-render show.y4m -fps -5", "-fps -5: a recording runs at 1 to 1000", ""},
        {"-render show.y4m -fps 5.5", "-fps 5.5: a recording runs at 1 to 1000", ""},
        {"-render show.y4m -t 0", "-t 0: give the recording's length", ""},
        {"-render show.y4m -t 1:30", "-t 1:30: give the recording's length", ""},
        {"-render show.y4m -frames 2.5", "-frames 2.5: give the recording's length", ""},
    };
    for (const TRefused &c : cases) {
        std::string output;
        EXPECT_EQ(Run(c.args, &output, c.env), 1) << c.args << "\n" << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.args << "\n" << output;
        EXPECT_EQ(output.find("Executing main"), std::string::npos) << c.args;
        EXPECT_EQ(output.find("Calling Main"), std::string::npos) << c.args;
        EXPECT_EQ(Files(), std::vector<std::string>{}) << c.args;
    }
    // A show that ends before its first frame (its capture file is missing) records nothing.
    std::string output;
    EXPECT_EQ(Run("-render show.y4m -capture missing.wav", &output), 1) << output;
    EXPECT_NE(output.find("presented no frame"), std::string::npos) << output;
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

// Where ffmpeg is installed: MP4 (H.264 and AAC) and MKV (H.264 and FLAC), the same bytes on every
// run, with the WAV beside them as long as the Y4M recording of the same show.
TEST_F(Recording, Mp4AndMkvThroughFfmpeg)
{
    if (std::system("command -v ffmpeg > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string output;
    ASSERT_EQ(Run(std::string("-render ref.y4m -fps 10 ") + EndKeys, &output), 0) << output;
    const TY4m ref = ReadY4m(ReadFile(folder_ / "ref.y4m"));
    for (const char *name : {"show.mp4", "show.mkv"}) {
        ASSERT_EQ(Run(std::string("-render ") + name + " -fps 10 " + EndKeys, &output), 0) << output;
        const std::string first = ReadFile(folder_ / name);
        ASSERT_GT(first.size(), 1000u) << name;
        if (std::string(name) == "show.mp4")
            EXPECT_EQ(first.compare(4, 8, "ftypisom"), 0);
        else
            EXPECT_EQ(first.compare(0, 4, "\x1A\x45\xDF\xA3"), 0);
        ExpectWavFor(ReadFile(folder_ / "show.wav"), ref.frames, 10);
        ASSERT_EQ(Run(std::string("-render ") + name + " -fps 10 " + EndKeys, &output), 0) << output;
        EXPECT_TRUE(ReadFile(folder_ / name) == first) << name << " differs between two runs";
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"ref.wav", "ref.y4m", "show.mkv", "show.mp4", "show.wav"}));
}

// The whole show at 4 fps: a page turned in the disco, ESC, and then the ending and the credits,
// which end the show (and the recording) by themselves 15 s of timeline later.
TEST_F(Recording, WholeShowEndsByItself)
{
    std::string output;
    ASSERT_EQ(Run("-render show.y4m -fps 4 -keys 20:pgdn,26:esc", &output), 0) << output;
    if (output.find("Test card") != std::string::npos)
        GTEST_SKIP() << "the test card stands in for the show";
    const TY4m y = ReadY4m(ReadFile(folder_ / "show.y4m"));
    // From the first frame (after the 2 s processor test) past ESC at 26 s and the 15 s of credits.
    EXPECT_GE(y.frames, (26 - 2 + 15) * 4);
    EXPECT_LE(y.frames, 70 * 4);
    ExpectWavFor(ReadFile(folder_ / "show.wav"), y.frames, 4);
    EXPECT_FALSE(Silent(ReadFile(folder_ / "show.wav")));
}

// A live run on the wall clock (SDL's dummy video and audio): the key script ends the show, which
// would otherwise wait for ESC, and what the analyser heard from the capture device is saved.
// "-fps 30" there turns the frame-rate display on and says that the rate is a recording's.
TEST_F(Recording, LiveRunEndsByKeyScriptAndSavesTheCapture)
{
    std::string output;
    ASSERT_EQ(Run("-nomenu -keys 3:esc,4:esc -capture-save heard.wav -fps 30", &output,
                  "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "timeout 60"),
              0)
        << output;
    // -fps N without -render: the frame-rate display, and a line saying what N is for.
    EXPECT_NE(output.find("-fps 30: the rate only matters with -render"), std::string::npos) << output;
    const std::string heard = ReadFile(folder_ / "heard.wav");
    ASSERT_GE(heard.size(), 44u) << output;
    EXPECT_EQ(Le32(heard, 40), heard.size() - 44);
    EXPECT_GT(Le32(heard, 40), 2u * 44100 * 2) << "less than 2 s of capture saved";
    EXPECT_EQ(Files(), std::vector<std::string>{"heard.wav"});
}

// The pipeline (the show draws while other threads convert, compress and write) against the plain
// path that does every step on the show's thread: the same bytes for Y4M and PNG frames, with one
// encoder thread and with many (which finish out of order), and for ffmpeg's raw frames.
TEST_F(Recording, PipelineWritesWhatThePlainPathWrites)
{
    std::string output;
    const std::string args = std::string(" -fps 10 ") + EndKeys;
    ASSERT_EQ(Run("-render ref.y4m" + args, &output, "OMBRINE_RENDER_THREADS=0"), 0) << output;
    const std::string reference = ReadFile(folder_ / "ref.y4m");
    ASSERT_GT(ReadY4m(reference).frames, 0);
    for (const char *threads : {"", "1", "7"}) {
        ASSERT_EQ(Run("-render piped.y4m" + args, &output, std::string("OMBRINE_RENDER_THREADS=") + threads), 0)
            << output;
        EXPECT_TRUE(ReadFile(folder_ / "piped.y4m") == reference) << "threads: " << threads;
        EXPECT_TRUE(ReadFile(folder_ / "piped.wav") == ReadFile(folder_ / "ref.wav")) << "threads: " << threads;
    }
    fs::create_directories(folder_ / "plain");
    fs::create_directories(folder_ / "piped");
    ASSERT_EQ(Run("-render plain" + args, &output, "OMBRINE_RENDER_THREADS=0"), 0) << output;
    ASSERT_EQ(Run("-render piped" + args, &output, "OMBRINE_RENDER_THREADS=7"), 0) << output;
    const TY4m y = ReadY4m(reference);
    for (std::int64_t i = 0; i <= y.frames; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%06lld.png", static_cast<long long>(i));
        EXPECT_EQ(fs::exists(folder_ / "plain" / name), i < y.frames) << name;
        EXPECT_TRUE(ReadFile(folder_ / "piped" / name) == ReadFile(folder_ / "plain" / name)) << name;
    }
    if (std::system("command -v ffmpeg > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_EQ(Run("-render plain.mkv" + args, &output, "OMBRINE_RENDER_THREADS=0"), 0) << output;
    ASSERT_EQ(Run("-render piped.mkv" + args, &output), 0) << output;
    EXPECT_TRUE(ReadFile(folder_ / "piped.mkv") == ReadFile(folder_ / "plain.mkv"));
}

// An ffmpeg that goes away after a few frames: the recording fails with its reason, status 1, and
// nothing of it is left.
TEST_F(Recording, FfmpegDyingMidRunFailsTheRecording)
{
    fs::create_directories(folder_ / "bin");
    {
        std::ofstream fake(folder_ / "bin" / "ffmpeg");
        fake << "#!/bin/sh\nhead -c 3000000 > /dev/null\necho 'ffmpeg: gone' >&2\nexit 3\n";
    }
    fs::permissions(folder_ / "bin" / "ffmpeg", fs::perms::owner_all);
    for (const char *threads : {"0", ""}) {
        std::string output;
        EXPECT_EQ(Run(std::string("-render show.mp4 ") + EndKeys, &output,
                      "PATH=" + (folder_ / "bin").string() + ":/usr/bin:/bin OMBRINE_RENDER_THREADS=" + threads),
                  1)
            << output;
        EXPECT_NE(output.find("ffmpeg stopped taking frames"), std::string::npos) << output;
        EXPECT_NE(output.find("The recording failed"), std::string::npos) << output;
        EXPECT_EQ(Files(), (std::vector<std::string>{"bin", "bin/ffmpeg"})) << threads;
    }
}

// -t and -frames end a recording by length (every frame that starts before -t; the smaller of the
// two when both are given), the WAV as long; neither the show's end keys nor a length: a line says
// how it ends.
TEST_F(Recording, LengthSwitchesEndTheRecording)
{
    struct TCase {
        const char *args;
        std::int64_t frames;
    };
    static constexpr TCase cases[] = {
        {"-fps 10 -t 1.05", 11}, {"-fps 10 -frames 7", 7}, {"-fps 20 -t 3 -frames 5", 5}, {"-fps 25 -t 0.5", 13},
    };
    for (const TCase &c : cases) {
        std::string output;
        ASSERT_EQ(Run(std::string("-render show.y4m -keys 1:pgdn ") + c.args, &output, "", "timeout 120"), 0)
            << c.args << "\n" << output;
        const TY4m y = ReadY4m(ReadFile(folder_ / "show.y4m"));
        EXPECT_EQ(y.frames, c.frames) << c.args;
        ExpectWavFor(ReadFile(folder_ / "show.wav"), c.frames, int(y.fps));
        EXPECT_EQ(output.find("plays until ESC"), std::string::npos) << c.args;
    }
    std::string output;
    ASSERT_EQ(Run(std::string("-render show.y4m -fps 10 ") + EndKeys, &output), 0) << output;
    EXPECT_EQ(output.find("plays until ESC"), std::string::npos) << output;
}

// SIGINT or SIGTERM ends the recording at the current frame with every file complete (the WAV as
// long as the video, the saved capture, the MKV muxed), says what it kept, and exits 128 + the
// signal; a second signal abandons it and removes its files. The show has no end keys: only the
// signal ends it, and a line says so at the start. The signal to the group reaches ffmpeg too when
// it shares the group, which would end its encoding under the recording.
TEST_F(Recording, InterruptCompletesTheFilesASecondOneRemovesThem)
{
    const bool ffmpeg = std::system("command -v ffmpeg > /dev/null 2>&1") == 0;
    struct TCase {
        const char *name, *signals;
        int status;
        bool kept;
    };
    static constexpr TCase cases[] = {
        {"show.y4m", "kill -INT -- -$pid", 130, true},
        {"show.mkv", "kill -INT -- -$pid", 130, true},
        {"show.mp4", "kill -TERM $pid", 143, true},
        {"show.y4m", "kill -INT $pid; kill -TERM $pid", 0, false},
        {"show.mkv", "kill -INT $pid; kill -TERM $pid", 0, false},
    };
    for (const TCase &c : cases) {
        const std::string name = c.name;
        if (!ffmpeg && name != "show.y4m")
            continue;
        std::string output;
        const int status = Interrupt("-render " + name + " -fps 30 -capture-save heard.wav", c.signals, &output);
        EXPECT_NE(output.find("the disco plays until ESC: stop with Ctrl-C, or give -keys/-t"), std::string::npos)
            << output;
        if (!c.kept) {
            EXPECT_TRUE(status == 130 || status == 143) << c.signals << ": " << status << "\n" << output;
            EXPECT_NE(output.find("abandoned"), std::string::npos) << output;
            EXPECT_EQ(Files(), std::vector<std::string>{}) << c.name << " " << c.signals;
            continue;
        }
        EXPECT_EQ(status, c.status) << c.name << "\n" << output;
        const std::size_t kept = output.find("kept ");
        ASSERT_NE(kept, std::string::npos) << output;
        const std::int64_t frames = std::atoll(output.c_str() + kept + 5);
        EXPECT_GT(frames, 0) << output;
        ExpectWavFor(ReadFile(folder_ / "show.wav"), frames, 30);
        const std::string heard = ReadFile(folder_ / "heard.wav");
        ASSERT_GE(heard.size(), 44u);
        EXPECT_EQ(Le32(heard, 40), heard.size() - 44);
        const std::string video = ReadFile(folder_ / name);
        if (name == "show.y4m") {
            EXPECT_EQ(ReadY4m(video).frames, frames);
        } else {
            ASSERT_GT(video.size(), 1000u) << name;
            EXPECT_EQ(video.compare(0, 4, name == "show.mkv" ? "\x1A\x45\xDF\xA3" : video.substr(0, 4)), 0);
            if (name == "show.mp4") {
                EXPECT_EQ(video.compare(4, 8, "ftypisom"), 0);
            }
        }
        std::vector<std::string> expected{"heard.wav", name, "show.wav"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Files(), expected) << c.name;
        for (const std::string &f : Files())
            fs::remove(folder_ / f);
    }
}

// "-render -" writes the Y4M stream to standard output, byte for byte the file's (no WAV beside
// it); a reader that goes away fails the recording with its reason.
TEST_F(Recording, DashWritesY4mToStandardOutput)
{
    std::string output;
    const std::string args = std::string("-fps 10 ") + EndKeys;
    ASSERT_EQ(Run("-render file.y4m " + args, &output), 0) << output;
    const std::string intro = "env OMBRINE_NOBOXES=1 '" OMBRINE_RUN_DIR "/intro' -width 640 -height 480 -render - ";
    ASSERT_EQ(Bash(intro + args + " > piped.y4m 2> err.txt\n"), 0) << ReadFile(folder_ / "err.txt");
    EXPECT_TRUE(ReadFile(folder_ / "piped.y4m") == ReadFile(folder_ / "file.y4m"));
    fs::remove(folder_ / "err.txt");
    EXPECT_EQ(Files(), (std::vector<std::string>{"file.wav", "file.y4m", "piped.y4m"}));
    EXPECT_EQ(Bash(intro + args + " 2> err.txt | head -c 1000 > /dev/null\nexit ${PIPESTATUS[0]}\n"), 1)
        << ReadFile(folder_ / "err.txt");
    EXPECT_NE(ReadFile(folder_ / "err.txt").find("Writing standard output failed"), std::string::npos);
}

// A recording's name is a local file whatever it looks like to ffmpeg: a URL (nothing connects to
// the listening port named in it), a pipe, an option.
TEST_F(Recording, NamesThatLookLikeUrlsOrOptionsStayLocalFiles)
{
    if (std::system("command -v ffmpeg > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const std::string host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    fs::create_directories(folder_ / "http:" / host);
    struct TCase {
        std::string name, file, wav;
    };
    const TCase cases[] = {
        {"http://" + host + "/x.mp4", "http:/" + host + "/x.mp4", "http:/" + host + "/x.wav"},
        {"pipe:1.mp4", "pipe:1.mp4", "pipe:1.wav"},
        {"-y.mp4", "-y.mp4", "-y.wav"},
    };
    for (const TCase &c : cases) {
        std::string output;
        ASSERT_EQ(Run("-render '" + c.name + "' -fps 10 " + EndKeys, &output), 0) << c.name << "\n" << output;
        const std::string video = ReadFile(folder_ / c.file);
        EXPECT_EQ(video.compare(4, 8, "ftypisom"), 0) << c.name;
        EXPECT_GE(ReadFile(folder_ / c.wav).size(), 44u) << c.name;
        EXPECT_EQ(output.find("ftyp"), std::string::npos) << c.name << ": the video went to standard output";
    }
    EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "something connected to " << host;
    close(listener);
    EXPECT_EQ(Files(), (std::vector<std::string>{"-y.mp4", "-y.wav", "http:", "http:/" + host,
                                                  "http:/" + host + "/x.mp4", "http:/" + host + "/x.wav",
                                                  "pipe:1.mp4", "pipe:1.wav"}));
}

// -render, -capture-save and -keys are kept whole past 255 characters: the files land under their
// full names and the ESC at the end of a long script ends the show.
TEST_F(Recording, LongNamesAndScriptsAreKeptWhole)
{
    const std::string dir = std::string(200, 'd');
    fs::create_directories(folder_ / dir);
    const std::string video = dir + "/" + std::string(100, 'v') + ".y4m";
    const std::string heard = dir + "/" + std::string(100, 'h') + ".wav";
    std::string keys;
    for (int i = 0; i < 5; i++)
        keys += "1." + std::string(50, '0') + ":up,";
    keys += "3:esc,4:esc";
    ASSERT_GT(keys.size(), 255u);
    ASSERT_GT(video.size(), 255u);
    std::string output;
    ASSERT_EQ(Run("-render " + video + " -capture-save " + heard + " -fps 10 -keys " + keys, &output, "", "timeout 120"),
              0)
        << output;
    const TY4m y = ReadY4m(ReadFile(folder_ / video));
    EXPECT_GT(y.frames, 0);
    EXPECT_LE(y.frames, 4 * 10 + 1);
    EXPECT_GE(ReadFile(folder_ / heard).size(), 44u);
    std::vector<std::string> expected{dir, heard, video, dir + "/" + std::string(100, 'v') + ".wav"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files(), expected);
}

// A full disk, as a file-size limit: the write that fails stops the show, status 1, nothing is left
// (the Y4M file passes the limit first in one case, the WAV in the other).
TEST_F(Recording, FailedWriteStopsTheShowAndRemovesTheFiles)
{
    fs::create_directories(folder_ / "frames");
    const std::string cases[] = {std::string("-render show.y4m ") + EndKeys, std::string("-render frames ") + MusicRun};
    for (const std::string &args : cases) {
        std::string output;
        EXPECT_EQ(Run(args, &output, "", "ulimit -f 2000 &&"), 1) << args << "\n" << output;
        EXPECT_NE(output.find("File too large"), std::string::npos) << args << "\n" << output;
        EXPECT_NE(output.find("The recording failed"), std::string::npos) << args;
        EXPECT_EQ(Files(), std::vector<std::string>{"frames"}) << args;
    }
}

}  // namespace
