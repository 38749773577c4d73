// The recorder's encoders: the RGB to 4:2:0 conversion of the Y4M frames, PNG frames, and the ffmpeg
// child that encodes raw frames and later adds the music.
#include "app/record_local.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "platform/pngwrite.h"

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

// ---- Y4M and PNG frames ------------------------------------------------------------------------

int RECORD_Y4mHeader(char *header, std::size_t size, std::uint32_t width, std::uint32_t height, int fps)
{
    return std::snprintf(header, size, "YUV4MPEG2 W%u H%u F%d:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n", width,
                         height, fps);
}

bool RECORD_Encode(TRecordKind kind, const std::uint32_t *frame, std::uint32_t width, std::uint32_t height,
                   std::vector<std::uint8_t> *encoded)
{
    const std::uint32_t w = width, h = height;
    if (kind == RECORD_Y4m) {
        static constexpr char tag[] = "FRAME\n";
        encoded->resize(6 + RECORD_Yuv420Size(w, h));
        std::memcpy(encoded->data(), tag, 6);
        RECORD_ToYuv420(frame, w, h, std::int32_t(w), encoded->data() + 6);
        return true;
    }
    if (kind == RECORD_Png) {
        if (!PNGWRITE_Encode(frame, int(w), int(h), std::ptrdiff_t(w), 3, encoded)) {
            LOG_Error("PNG encoding failed");
            return false;
        }
        return true;
    }
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(frame);
    encoded->assign(bytes, bytes + std::size_t(w) * h * 4);
    return true;
}

// ---- The ffmpeg child --------------------------------------------------------------------------

bool RECORD_StartEncoder(const char *ffmpeg, const std::string &videoPart, std::uint32_t width,
                         std::uint32_t height, int fps, TProcess *encoder)
{
    char size[32], rate[16];
    std::snprintf(size, sizeof size, "%ux%u", width, height);
    std::snprintf(rate, sizeof rate, "%d", fps);
    const char *argv[] = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-y",
                          "-f", "rawvideo", "-pix_fmt", "bgr0", "-video_size", size, "-framerate", rate,
                          "-i", "pipe:0", "-an", "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2",
                          "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p",
                          "-map_metadata", "-1", "-fflags", "+bitexact", "-flags", "+bitexact",
                          "-f", "matroska", videoPart.c_str(), nullptr};
    char error[512];
    if (!PROCESS_Start(ffmpeg, argv, encoder, error, sizeof error)) {
        LOG_Error("Cannot start ffmpeg: %s", error);
        return false;
    }
    return true;
}

bool RECORD_Mux(const char *ffmpeg, const std::string &name, const std::string &videoPart,
                const std::string &wavName)
{
    const bool mp4 = RECORD_EndsWith(name, ".mp4");
    const std::string part = name + ".part";
    const char *argv[] = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-y",
                          "-i", videoPart.c_str(), "-i", wavName.c_str(), "-map", "0:v", "-map", "1:a",
                          "-c:v", "copy", "-c:a", mp4 ? "aac" : "flac", "-b:a", "192k",
                          "-map_metadata", "-1", "-fflags", "+bitexact", "-flags", "+bitexact",
                          "-f", mp4 ? "mp4" : "matroska", part.c_str(), nullptr};
    char error[512];
    TProcess mux;
    if (!PROCESS_Start(ffmpeg, argv, &mux, error, sizeof error)) {
        LOG_Error("Cannot start ffmpeg: %s", error);
        return false;
    }
    const int status = PROCESS_Finish(&mux);
    std::remove(videoPart.c_str());
    if (status != 0) {
        LOG_Error("ffmpeg could not add the music to \"%s\" (exit status %d)", name.c_str(), status);
        std::remove(part.c_str());
        return false;
    }
    if (std::rename(part.c_str(), name.c_str()) != 0) {
        LOG_Error("Cannot rename \"%s\" to \"%s\": %s", part.c_str(), name.c_str(), std::strerror(errno));
        std::remove(part.c_str());
        return false;
    }
    return true;
}
