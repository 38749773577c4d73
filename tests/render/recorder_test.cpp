// The recorder inside the process, on the virtual clock, with frames presented by hand: a pause
// without frames (a sleep) keeps the last picture in the slots it leaves, and the music (silence
// here: no music was started) stays as long as the video.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "base/config.h"
#include "app/record.h"
#include "base/global.h"
#include "video/present.h"
#include "video/video.h"
#include "video/view.h"

namespace {

std::string ReadFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Recorder, PauseKeepsTheLastPictureInStepWithTheMusic)
{
    const std::filesystem::path folder =
        std::filesystem::current_path() / ("recorder_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    CONFIG_Load();
    TRunSwitches run;
    run.render = (folder / "pause.y4m").string();
    run.fps = "10";
    ASSERT_TRUE(RECORD_Begin(run));
    ASSERT_TRUE(CLOCK_IsVirtual());
    VIDEO_Windowed = 1;
    VIDEO_Width = VIDEO_FrameWidth = 8;
    VIDEO_Height = VIDEO_FrameHeight = 6;
    VIDEO_Bpp = 32;
    ASSERT_TRUE(VIDEO_Open());
    TView *view = VIEW_Create(8, 6, 4, 3, 8, nullptr);
    ASSERT_NE(view, nullptr);
    VIEW_Set(view);
    // White at 0 ms, a 300 ms pause, grey at 400 ms, black at 500 ms.
    MISC_Fill32(GBL_Bits, 0xFFFFFF, GBL_PixelCount);
    VIDEO_Present();
    CLOCK_Sleep(300);
    MISC_Fill32(GBL_Bits, 0x808080, GBL_PixelCount);
    VIDEO_Present();
    MISC_Fill32(GBL_Bits, 0x000000, GBL_PixelCount);
    VIDEO_Present();
    EXPECT_EQ(RECORD_End(true), 0);
    VIEW_Free(view);
    VIDEO_Close();
    CLOCK_UseWall();

    const std::string video = ReadFile(folder / "pause.y4m"), wav = ReadFile(folder / "pause.wav");
    const std::size_t header = video.find('\n') + 1;
    EXPECT_EQ(video.substr(0, header), "YUV4MPEG2 W8 H6 F10:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n");
    const std::size_t frame = 6 + 8 * 6 + 2 * 4 * 3;
    ASSERT_EQ(video.size(), header + 6 * frame);
    const int luma[6] = {235, 235, 235, 235, 16 + ((220 * 128 + 128) >> 8), 16};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(std::uint8_t(video[header + i * frame + 6]), luma[i]) << "frame " << i;
    ASSERT_EQ(wav.size(), 44u + 6 * 4410 * 4);  // 0.6 s of stereo silence
    EXPECT_EQ(wav.find_first_not_of('\0', 44), std::string::npos);
    std::filesystem::remove_all(folder);
}

}  // namespace
