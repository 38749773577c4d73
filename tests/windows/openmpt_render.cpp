// openmpt_render MODULE OUTDIR: writes OUTDIR/<case>.raw for every case of modrender.h, rendered by
// the libopenmpt this program is linked with. The Windows build runs Debian's Linux library through it
// to get the references its MinGW build must match byte for byte.
#include "modrender.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: openmpt_render MODULE OUTDIR\n");
        return 2;
    }
    std::vector<unsigned char> data;
    if (!MODRENDER_ReadFile(argv[1], data) || data.empty()) {
        std::fprintf(stderr, "openmpt_render: cannot read %s\n", argv[1]);
        return 1;
    }
    for (const TModCase &c : MODRENDER_Cases) {
        std::vector<unsigned char> pcm;
        std::string error;
        if (!MODRENDER_Render(data, c, pcm, error)) {
            std::fprintf(stderr, "openmpt_render: %s: %s\n", argv[1], error.c_str());
            return 1;
        }
        // Written under a temporary name and renamed, so a half-written reference is never read.
        const std::string path = std::string(argv[2]) + "/" + c.name + ".raw";
        const std::string part = path + ".part";
        std::FILE *f = std::fopen(part.c_str(), "wb");
        bool ok = f && std::fwrite(pcm.data(), 1, pcm.size(), f) == pcm.size();
        if (f && std::fclose(f) != 0)
            ok = false;
        if (!ok || std::rename(part.c_str(), path.c_str()) != 0) {
            std::fprintf(stderr, "openmpt_render: cannot write %s\n", path.c_str());
            std::remove(part.c_str());
            return 1;
        }
    }
    return 0;
}
