// Renders a tracker module through libopenmpt's C API with the player's settings, for comparing
// Debian's Linux library with the MinGW build: the same list of settings is rendered on both sides.
// libopenmpt's dither stays off: it draws its noise from a random seed, which would keep the two
// libraries' 16-bit samples from being compared one for one.
#pragma once
#include <libopenmpt/libopenmpt.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct TModCase {
    const char *name;  // file name of the rendering, without extension
    bool pcm16;        // interleaved int16 (else float)
    int channels;      // 1 or 2
    int rate;          // Hz
    int filter;        // interpolation filter length: 8 with interpolation on, 2 off (the player's two)
    double start;      // seconds from the start of the song
    double seconds;    // length; 0 renders to the end of the song
};

// The whole song as 16-bit stereo (the music of a recording), and float stretches at each rate the
// setup offers, mono and stereo, as the player reads them.
inline constexpr TModCase MODRENDER_Cases[] = {
    {"s16-44100-stereo-whole", true, 2, 44100, 8, 0.0, 0.0},
    {"f32-44100-stereo-8", false, 2, 44100, 8, 20.0, 4.0},
    {"f32-44100-mono-2", false, 1, 44100, 2, 95.0, 3.0},
    {"f32-22050-stereo-2", false, 2, 22050, 2, 50.0, 3.0},
    {"f32-11000-mono-8", false, 1, 11000, 8, 120.0, 3.0},
};

inline bool MODRENDER_ReadFile(const std::string &path, std::vector<unsigned char> &out)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    unsigned char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.insert(out.end(), chunk, chunk + got);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Opens a module from memory with the player's settings; null with `error` set on failure.
inline openmpt_module *MODRENDER_Open(const std::vector<unsigned char> &data, int filter, std::string &error)
{
    int code = 0;
    const char *message = nullptr;
    openmpt_module *mod = openmpt_module_create_from_memory2(data.data(), data.size(), openmpt_log_func_silent,
                                                             nullptr, nullptr, nullptr, &code, &message, nullptr);
    error = message ? message : "";
    if (message)
        openmpt_free_string(message);
    if (!mod) {
        if (error.empty())
            error = "libopenmpt error " + std::to_string(code);
        return nullptr;
    }
    openmpt_module_select_subsong(mod, 0);
    openmpt_module_set_repeat_count(mod, 0);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, filter);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, 100);
    if (!openmpt_module_ctl_set_integer(mod, "dither", 0)) {
        error = "libopenmpt refused dither 0";
        openmpt_module_destroy(mod);
        return nullptr;
    }
    return mod;
}

// Renders one case into `out` (raw little-endian samples). False with `error` set on failure.
inline bool MODRENDER_Render(const std::vector<unsigned char> &data, const TModCase &c,
                             std::vector<unsigned char> &out, std::string &error)
{
    openmpt_module *mod = MODRENDER_Open(data, c.filter, error);
    if (!mod)
        return false;
    if (c.start > 0.0)
        openmpt_module_set_position_seconds(mod, c.start);
    const std::size_t wanted = c.seconds > 0.0 ? static_cast<std::size_t>(c.seconds * c.rate) : SIZE_MAX;
    const std::size_t sampleBytes = c.pcm16 ? sizeof(std::int16_t) : sizeof(float);
    constexpr std::size_t block = 1024;
    std::vector<std::int16_t> s16(block * 2);
    std::vector<float> f32(block * 2);
    std::size_t done = 0;
    out.clear();
    while (done < wanted) {
        const std::size_t ask = wanted - done < block ? wanted - done : block;
        std::size_t got;
        if (c.pcm16)
            got = c.channels == 2 ? openmpt_module_read_interleaved_stereo(mod, c.rate, ask, s16.data())
                                  : openmpt_module_read_mono(mod, c.rate, ask, s16.data());
        else
            got = c.channels == 2 ? openmpt_module_read_interleaved_float_stereo(mod, c.rate, ask, f32.data())
                                  : openmpt_module_read_float_mono(mod, c.rate, ask, f32.data());
        if (got == 0)
            break;
        const unsigned char *bytes = c.pcm16 ? reinterpret_cast<const unsigned char *>(s16.data())
                                             : reinterpret_cast<const unsigned char *>(f32.data());
        out.insert(out.end(), bytes, bytes + got * c.channels * sampleBytes);
        done += got;
    }
    openmpt_module_destroy(mod);
    if (done == 0 || (c.seconds > 0.0 && done < wanted)) {
        error = std::string(c.name) + ": the module ended after " + std::to_string(done) + " frames";
        return false;
    }
    return true;
}
