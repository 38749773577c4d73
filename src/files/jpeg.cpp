// The JPEG decoder (being written): refuses every file for now.
#include "files/jpeg.h"

#include "shell/log.h"

std::uint8_t JPEG_OutputBGR = 1;

struct TJpegState {
    int unused;
};

int JPEG_Decode(TJpegState *, const std::uint8_t *, std::uint32_t, TJpegPicture *)
{
    LOG_Message("Error decoding file\n");
    return 0;
}

int JPEG_DecodeFile(const char *path, TJpegPicture *out)
{
    return JPEG_Decode(nullptr, nullptr, 0, out);
}

TImage *JPG_Load(const char *path)
{
    if (!path) {
        LOG_Error("Openng a JPG with NULL filename");
        return nullptr;
    }
    TJpegPicture picture = {};
    JPEG_DecodeFile(path, &picture);
    return nullptr;
}
