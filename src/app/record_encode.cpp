// The recorder's encoders: the RGB to 4:2:0 conversion of the Y4M frames, PNG frames, and the ffmpeg
// child that encodes raw frames and later adds the music.
#include "app/record_local.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/log.h"
#include "platform/os.h"
#include "platform/pngwrite.h"

// ---- Y4M and PNG frames ------------------------------------------------------------------------

int RECORD_Y4mHeader(char *header, std::size_t size, std::uint32_t width, std::uint32_t height, int fps)
{
    // The rate is written as a ratio over 1, so 60 fps gives "F60:1". The returned length is the
    // byte count RECORD_FirstFrame writes, so the buffer must hold the whole line.
    return std::snprintf(header, size, "YUV4MPEG2 W%u H%u F%d:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n", width,
                         height, fps);
}

// `frame` must be packed without row gaps, since `width` is also passed on as the pitch, in
// pixels. For RECORD_Ffmpeg `encoded` is left untouched.
bool RECORD_Encode(TRecordKind kind, const std::uint32_t *frame, std::uint32_t width, std::uint32_t height,
                   bool reference, std::vector<std::uint8_t> *encoded)
{
    if (kind == RECORD_Y4m) {
        static constexpr char tag[] = "FRAME\n";
        // 6 is the length of "FRAME\n" without its terminating zero. A 4x2 frame takes 6 + 8 (Y) +
        // 2 (U) + 2 (V) = 18 bytes.
        encoded->resize(6 + RECORD_Yuv420Size(width, height));
        std::memcpy(encoded->data(), tag, 6);
        (reference ? RECORD_ToYuv420Plain : RECORD_ToYuv420)(frame, width, height, std::int32_t(width),
                                                             encoded->data() + 6);
        return true;
    }
    if (kind == RECORD_Png) {
        if (!PNGWRITE_Encode(frame, int(width), int(height), std::ptrdiff_t(width), RECORD_PngLevel, encoded,
                             PNGWRITE_NoFilter)) {
            LOG_Error("PNG encoding failed");
            return false;
        }
        return true;
    }
    return true;  // raw frames for ffmpeg are written as they lie
}

// ---- The ffmpeg child --------------------------------------------------------------------------

std::string RECORD_FfmpegFile(const std::string &path)
{
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    // The "file:" prefix keeps ffmpeg from reading a colon in the name as a protocol, or a leading
    // dash as an option. If no absolute path can be made, the path is used as given.
    return "file:" + (error ? path : full.string());
}

bool RECORD_StartEncoder(const char *ffmpeg, const std::string &videoPart, std::uint32_t width,
                         std::uint32_t height, int fps, TProcess *encoder)
{
    char size[32], rate[16];
    std::snprintf(size, sizeof size, "%ux%u", width, height);
    std::snprintf(rate, sizeof rate, "%d", fps);
    const std::string output = RECORD_FfmpegFile(videoPart);
    // Raw video carries no header, so pixel format, size and rate must stand before "-i". The pad
    // rounds odd sizes up, because yuv420p halves both dimensions: 641x359 becomes 642x360. "-f
    // matroska" is needed since ".part" tells ffmpeg no container.
    const char *argv[] = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-y",
                          "-f", "rawvideo", "-pix_fmt", "bgr0", "-video_size", size, "-framerate", rate,
                          "-i", "pipe:0", "-an", "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2",
                          "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p",
                          "-map_metadata", "-1", "-fflags", "+bitexact", "-flags", "+bitexact",
                          "-f", "matroska", output.c_str(), nullptr};
    char error[512];
    if (!PROCESS_Start(ffmpeg, argv, encoder, error, sizeof error)) {
        LOG_Error("Cannot start ffmpeg: %s", error);
        return false;
    }
    return true;
}

// Runs after the encoder has exited and the WAV is complete, as both are inputs here. The WAV is
// left alone on failure: the caller removes it.
bool RECORD_Mux(const char *ffmpeg, const std::string &name, const std::string &videoPart,
                const std::string &wavName)
{
    const bool mp4 = RECORD_EndsWith(name, ".mp4");
    const std::string part = name + ".part";
    const std::string video = RECORD_FfmpegFile(videoPart), wav = RECORD_FfmpegFile(wavName);
    const std::string output = RECORD_FfmpegFile(part);
    // The video is copied, not encoded again; only the audio is encoded, as AAC for MP4 and FLAC
    // for Matroska. The maps take the picture from the first input and the sound from the second.
    const char *argv[] = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin", "-y",
                          "-i", video.c_str(), "-i", wav.c_str(), "-map", "0:v", "-map", "1:a",
                          "-c:v", "copy", "-c:a", mp4 ? "aac" : "flac", "-b:a", "192k",
                          "-map_metadata", "-1", "-fflags", "+bitexact", "-flags", "+bitexact",
                          "-f", mp4 ? "mp4" : "matroska", output.c_str(), nullptr};
    char error[512];
    TProcess mux;
    if (!PROCESS_Start(ffmpeg, argv, &mux, error, sizeof error)) {
        LOG_Error("Cannot start ffmpeg: %s", error);
        return false;
    }
    const int status = PROCESS_Finish(&mux);
    // The child has exited, so its video input can go, whether or not it succeeded.
    std::remove(videoPart.c_str());
    if (status != 0) {
        LOG_Error("ffmpeg could not add the music to \"%s\" (exit status %d)", name.c_str(), status);
        std::remove(part.c_str());
        return false;
    }
    // Renaming comes last, so the final name gets a file only after ffmpeg exited with 0.
    if (!OS_ReplaceFile(part.c_str(), name.c_str())) {
        LOG_Error("Cannot rename \"%s\" to \"%s\": %s", part.c_str(), name.c_str(), OS_FileError());
        std::remove(part.c_str());
        return false;
    }
    return true;
}
