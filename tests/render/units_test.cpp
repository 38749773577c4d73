// The recorder's parts without a run: key scripts and their frames, output names, the colour
// conversion of the Y4M frames, and the child-process helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/process.h"
#include "base/config.h"
#include "app/keys.h"
#include "app/record.h"
#include "app/record_local.h"
#include "base/global.h"

namespace {

struct TBadScript {
    const char *script;
    const char *says;  // a part of the error text
};

TEST(KeyScript, MalformedScriptsAreRefusedWithTheirReason)
{
    static constexpr TBadScript cases[] = {
        {"20", "no ':'"},           {"20:", "unknown key"},         {":esc", "not a time"},
        {"x:esc", "not a time"},    {"-1:esc", "not a time"},       {"1.2.3:esc", "not a time"},
        {"1e3:esc", "not a time"},  {"20:pgdown", "unknown key"},   {"20:f10", "unknown key"},
        {"20:esc,", "entry 2 is empty"}, {",20:esc", "entry 1 is empty"}, {"1:esc,,2:esc", "entry 2 is empty"},
        {"99999999:esc", "not a time"}, {"1:esc,2:10", "entry 2: unknown key"}, {" 1:esc", "not a time"},
    };
    for (const TBadScript &c : cases) {
        char error[300] = "";
        EXPECT_FALSE(KEYS_Parse(c.script, error, sizeof error)) << c.script;
        EXPECT_NE(std::strstr(error, c.says), nullptr) << c.script << ": " << error;
        EXPECT_EQ(KEYS_Count(), 0) << c.script;
    }
    std::string many;
    for (int i = 0; i <= KEYS_MaxEntries; i++)
        many += std::to_string(i) + ":up,";
    many.pop_back();
    char error[300] = "";
    EXPECT_FALSE(KEYS_Parse(many.c_str(), error, sizeof error));
    EXPECT_NE(std::strstr(error, "more than"), nullptr) << error;
}

TEST(KeyScript, EntriesAreSortedByTimeWithEveryKeyName)
{
    char error[300] = "";
    ASSERT_TRUE(KEYS_Parse("26:ESC,20:pgdn,2.5:Space,0:9,20:f12,3:pgup,4:up,5:down,6:left,7:right,8:f8,9:f9,10:f11",
                           error, sizeof error))
        << error;
    const TKeyPress expected[] = {{0, VK_0 + 9}, {2500, VK_SPACE}, {3000, VK_PRIOR}, {4000, VK_UP},
                                  {5000, VK_DOWN}, {6000, VK_LEFT}, {7000, VK_RIGHT}, {8000, VK_F8},
                                  {9000, VK_F9},  {10000, VK_F11}, {20000, VK_NEXT}, {20000, VK_F12},
                                  {26000, VK_ESCAPE}};
    ASSERT_EQ(KEYS_Count(), int(std::size(expected)));
    for (int i = 0; i < KEYS_Count(); i++) {
        EXPECT_DOUBLE_EQ(KEYS_Entry(i)->ms, expected[i].ms) << i;
        EXPECT_EQ(KEYS_Entry(i)->vk, expected[i].vk) << i;
    }
    EXPECT_TRUE(KEYS_Parse("", error, sizeof error));
    EXPECT_EQ(KEYS_Count(), 0);
}

// A key goes down at the first frame that reaches its time and up at the next frame; the action on
// release is the window's (ESC quits).
TEST(KeyScript, KeysGoDownOnTheirFrameAndUpOneFrameLater)
{
    char error[300] = "";
    ASSERT_TRUE(KEYS_Parse("0.1:pgdn,0.1:pgdn,0.25:esc", error, sizeof error)) << error;
    GBL_Quit.store(0);
    for (auto &k : GBL_Keys)
        k.store(0);
    struct TStep {
        double ms;
        bool pgdn, esc, quit;
    };
    static constexpr TStep steps[] = {
        {0, false, false, false},   {50, false, false, false}, {100, true, false, false},
        {150, false, false, false}, {200, false, false, false}, {250, false, true, false},
        {300, false, false, true},
    };
    for (const TStep &s : steps) {
        KEYS_Frame(s.ms);
        EXPECT_EQ(GBL_Keys[VK_NEXT].load() != 0, s.pgdn) << s.ms;
        EXPECT_EQ(GBL_Keys[VK_ESCAPE].load() != 0, s.esc) << s.ms;
        EXPECT_EQ(GBL_Quit.load() != 0, s.quit) << s.ms;
    }
    EXPECT_TRUE(KEYS_Done());
    GBL_Quit.store(0);
}

// The run switches as the recorder reads them: each value whole (past 255 characters), "-fps" with
// a value only when one that starts like a number follows, the settings' value switches passed over.
TEST(RunSwitches, ReadWholeFromTheArguments)
{
    const std::string longName = std::string(300, 'n') + ".y4m", longKeys = std::string(280, '1') + ":esc";
    struct TCase {
        std::vector<const char *> args;
        TRunSwitches expected;
    };
    const TCase cases[] = {
        {{"-render", "a.y4m", "-fps", "30", "-keys", "1:esc", "-capture-save", "h.wav", "-t", "2.5", "-frames", "9"},
         {"a.y4m", "30", "2.5", "9", "1:esc", "h.wav"}},
        {{"-RENDER", longName.c_str(), "-Keys", longKeys.c_str()}, {longName, "", "", "", longKeys, ""}},
        {{"-fps", "-nosound"}, {}},
        {{"-fps", "0", "-fps"}, {"", "0", "", "", "", ""}},
        {{"-fps", "-5", "-render", "-"}, {"-", "-5", "", "", "", ""}},
        {{"-fps", "5.5", "-fps", "2x"}, {"", "2x", "", "", "", ""}},
        {{"-render", "-y.mp4", "-keys"}, {"-y.mp4", "", "", "", "", ""}},
        {{"-music", "-render", "-capture", "-keys", "-width", "-t"}, {}},
    };
    for (const TCase &c : cases) {
        std::vector<char *> args{const_cast<char *>("intro")};
        for (const char *a : c.args)
            args.push_back(const_cast<char *>(a));
        TRunSwitches s;
        RECORD_ReadSwitches(int(args.size()), args.data(), &s);
        const std::string first = c.args[0] + std::string(" ") + c.args[1];
        EXPECT_EQ(s.render, c.expected.render) << first;
        EXPECT_EQ(s.fps, c.expected.fps) << first;
        EXPECT_EQ(s.seconds, c.expected.seconds) << first;
        EXPECT_EQ(s.frames, c.expected.frames) << first;
        EXPECT_EQ(s.keys, c.expected.keys) << first;
        EXPECT_EQ(s.captureSave, c.expected.captureSave) << first;
    }
}

// A live run takes "-fps N" as the frame-rate display switch (N is a recording's rate).
TEST(RunSwitches, LiveRunTurnsTheFrameRateDisplayOn)
{
    CONFIG_Load();
    GBL_Config.Fps = 0;
    TRunSwitches run;
    run.fps = "30";
    ASSERT_TRUE(RECORD_Begin(run));
    EXPECT_FALSE(RECORD_Rendering());
    EXPECT_EQ(GBL_Config.Fps, 1);
    EXPECT_EQ(RECORD_End(true), 0);
}

struct TNameCase {
    const char *name;
    TRecordKind kind;
    const char *wav;
    const char *frame3;  // frame 3 of PNG outputs
};

TEST(RecordNames, KindWavAndFrameNames)
{
    static const TNameCase cases[] = {
        {"show.y4m", RECORD_Y4m, "show.wav", ""},
        {"out/Show.Y4M", RECORD_Y4m, "out/Show.wav", ""},
        {"show.mp4", RECORD_Ffmpeg, "show.wav", ""},
        {"a.b/show.mkv", RECORD_Ffmpeg, "a.b/show.wav", ""},
        {"frames/", RECORD_Png, "frames.wav", "frames/frame000003.png"},
        {"out/f%04d.png", RECORD_Png, "out/f.wav", "out/f0003.png"},
        {"out/%d.png", RECORD_Png, "out/audio.wav", "out/3.png"},
        {"100%%_%d.png", RECORD_Png, "100%.wav", "100%_3.png"},
        {"shot_%d_left.png", RECORD_Png, "shot__left.wav", "shot_3_left.png"},
        {"f%d_%d.png", RECORD_Invalid, "", ""},
        {"f%s.png", RECORD_Invalid, "", ""},
        {"f%n.png", RECORD_Invalid, "", ""},
        {"f%10d.png", RECORD_Invalid, "", ""},
        {"show.avi", RECORD_Invalid, "", ""},
        {"show", RECORD_Invalid, "", ""},
        {"-", RECORD_Y4m, "", ""},
        {"", RECORD_Invalid, "", ""},
    };
    for (const TNameCase &c : cases) {
        EXPECT_EQ(RECORD_KindOf(c.name), c.kind) << c.name;
        if (c.kind == RECORD_Invalid)
            continue;
        EXPECT_EQ(RECORD_WavName(c.name), c.wav) << c.name;
        if (c.kind == RECORD_Png) {
            EXPECT_EQ(RECORD_FrameName(c.name, 3), c.frame3) << c.name;
        }
    }
    EXPECT_EQ(RECORD_FrameName("f%03d.png", 12345), "f12345.png");
}

// Known colours in BT.601 limited range; the chroma of the last column and row repeats the edge.
TEST(RecordColour, Yuv420OfKnownColours)
{
    // 3 x 3: a white, black, red, green and blue arrangement.
    const std::uint32_t w = 0xFFFFFF, k = 0x000000, r = 0xFF0000, g = 0x00FF00, b = 0x0000FF;
    const std::uint32_t pixels[3 * 4] = {w, w, r, 0, w, w, r, 0, g, g, b, 0};  // pitch 4
    std::vector<std::uint8_t> out(RECORD_Yuv420Size(3, 3));
    ASSERT_EQ(out.size(), 9u + 2 * 4);
    RECORD_ToYuv420(pixels, 3, 3, 4, out.data());
    const std::uint8_t y[9] = {235, 235, 82, 235, 235, 82, 144, 144, 41};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(out[i], y[i]) << "Y " << i;
    // U, V of the blocks: white, red (repeated column), green (repeated row), blue (both).
    const std::uint8_t u[4] = {128, 90, 54, 240}, v[4] = {128, 240, 34, 110};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(out[9 + i], u[i]) << "U " << i;
        EXPECT_EQ(out[13 + i], v[i]) << "V " << i;
    }
    (void)k;
}

// The SSE2 conversion against its plain reference on random pixels (top bytes set too, which both
// ignore): every width from 1 to 40 with odd and even heights and padded rows, and a whole frame.
TEST(RecordColour, Sse2MatchesPlainOnRandomFrames)
{
    std::mt19937 random(20240611);
    auto check = [&random](std::uint32_t w, std::uint32_t h, std::int32_t pitch) {
        std::vector<std::uint32_t> pixels(std::size_t(pitch) * h);
        for (std::uint32_t &p : pixels)
            p = random();
        std::vector<std::uint8_t> plain(RECORD_Yuv420Size(w, h) + 16, 0xAA), wide(plain.size(), 0xAA);
        RECORD_ToYuv420Plain(pixels.data(), w, h, pitch, plain.data());
        RECORD_ToYuv420(pixels.data(), w, h, pitch, wide.data());
        EXPECT_TRUE(plain == wide) << w << " x " << h << ", pitch " << pitch;
        // Nothing is written past the planes.
        EXPECT_EQ(wide[wide.size() - 16], 0xAA) << w << " x " << h;
    };
    for (std::uint32_t w = 1; w <= 40; w++)
        for (std::uint32_t h : {1u, 2u, 3u, 6u, 7u})
            check(w, h, std::int32_t(w + random() % 5));
    check(640, 480, 640);
    check(641, 481, 645);
    // Extremes of each channel, where the rounding and the 16-bit lanes are closest to their limits.
    const std::uint32_t corners[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
    std::vector<std::uint32_t> pixels(32 * 4);
    for (std::size_t i = 0; i < pixels.size(); i++)
        pixels[i] = corners[(i * 7 + i / 32) % 8] | 0xFF000000u;
    std::vector<std::uint8_t> plain(RECORD_Yuv420Size(32, 4)), wide(plain.size());
    RECORD_ToYuv420Plain(pixels.data(), 32, 4, 32, plain.data());
    RECORD_ToYuv420(pixels.data(), 32, 4, 32, wide.data());
    EXPECT_TRUE(plain == wide);
}

// The frame copy clears the top byte whatever the length and the alignment of either side.
TEST(RecordColour, FrameCopyMatchesPlain)
{
    std::mt19937 random(7);
    std::vector<std::uint32_t> from(300), plain(310), wide(310);
    for (std::uint32_t &p : from)
        p = random();
    for (std::size_t shift = 0; shift < 4; shift++)
        for (std::size_t count : {0, 1, 3, 4, 5, 17, 64, 255, 296}) {
            std::fill(plain.begin(), plain.end(), 0x12345678u);
            std::fill(wide.begin(), wide.end(), 0x12345678u);
            RECORD_CopyFramePlain(plain.data() + shift, from.data() + 1, count);
            RECORD_CopyFrame(wide.data() + shift, from.data() + 1, count);
            EXPECT_TRUE(plain == wide) << count << " from " << shift;
            if (count) {
                EXPECT_EQ(wide[shift], from[1] & 0xFFFFFF);
            }
        }
}

TEST(Process, FindStartWriteAndExitStatus)
{
    char path[4096];
    EXPECT_TRUE(PROCESS_FindProgram("sh", path, sizeof path));
    EXPECT_FALSE(PROCESS_FindProgram("no-such-program-here", path, sizeof path));
    EXPECT_FALSE(PROCESS_FindProgram("/bin/sh", path, sizeof path));
    ASSERT_TRUE(PROCESS_FindProgram("sh", path, sizeof path));
    struct TCase {
        const char *script;
        int status;
    };
    // The child reads its input, ignores it, or goes away at once (the writes then fail, no signal).
    static constexpr TCase cases[] = {{"cat > /dev/null", 0}, {"exit 3", 3}, {"kill -9 $$", 128 + 9}};
    std::vector<char> block(1 << 20, 'x');
    for (const TCase &c : cases) {
        const char *argv[] = {"sh", "-c", c.script, nullptr};
        TProcess child;
        char error[256];
        ASSERT_TRUE(PROCESS_Start(path, argv, &child, error, sizeof error)) << error;
        bool written = true;
        for (int i = 0; i < 8 && written; i++)
            written = PROCESS_Write(&child, block.data(), block.size());
        EXPECT_EQ(written, c.status == 0) << c.script;
        EXPECT_EQ(PROCESS_Finish(&child), c.status) << c.script;
    }
    TProcess none;
    char error[256];
    const char *argv[] = {"x", nullptr};
    EXPECT_FALSE(PROCESS_Start("/no/such/program", argv, &none, error, sizeof error));
    EXPECT_EQ(PROCESS_Finish(&none), -1);
}

}  // namespace
