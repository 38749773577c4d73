// Small sound files the sound tests make for themselves: a WAV through libsndfile and a tiny
// four-channel module with one looped square-wave sample.
#pragma once
#include <sndfile.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The tests run as parallel processes in one folder and some write the same file: each writes a
// name of its own and renames it into place, so a reader never sees a file half written.
inline std::string TEST_TempName(const char *name)
{
    return std::string(name) + "." + std::to_string(getpid()) + ".tmp";
}

inline std::string TEST_Publish(const std::string &temp, const char *name)
{
    // std::filesystem::rename replaces an existing file on every system (std::rename does not on Windows).
    std::error_code error;
    std::filesystem::rename(temp, name, error);
    return error ? std::string() : std::string(name);
}

// A WAV (16-bit PCM unless another subtype is given) whose channel c of frame i is value(i, c).
template <typename F>
inline std::string TEST_WriteWav(const char *name, int rate, int channels, int frames, F value,
                                 int subtype = SF_FORMAT_PCM_16)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subtype;
    const std::string temp = TEST_TempName(name);
    SNDFILE *f = sf_open(temp.c_str(), SFM_WRITE, &info);
    if (!f)
        return "";
    std::vector<short> data(static_cast<std::size_t>(frames) * channels);
    for (int i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++)
            data[static_cast<std::size_t>(i) * channels + c] = static_cast<short>(value(i, c));
    sf_writef_short(f, data.data(), frames);
    sf_close(f);
    return TEST_Publish(temp, name);
}

// A 4-channel "M.K." module of two orders, each a pattern of four rows (0.48 s at speed 6, 125 BPM):
// pattern 0 starts a looped square wave on channel 1, pattern 1 silences it (C00) at its first row;
// both end with a pattern break (D00). One pass lasts 0.96 s and sounds during its first half.
inline std::string TEST_WriteModule(const char *name)
{
    std::vector<std::uint8_t> m(20, 0);
    const char title[] = "test module";
    std::copy(title, title + sizeof title - 1, m.begin());
    for (int s = 0; s < 31; s++) {
        std::uint8_t header[30] = {};
        if (s == 0) {
            header[22] = 0, header[23] = 32;  // 32 words = 64 bytes
            header[24] = 0;                   // finetune
            header[25] = 64;                  // volume
            header[26] = 0, header[27] = 0;   // loop start
            header[28] = 0, header[29] = 32;  // loop length: the whole sample
        } else {
            header[29] = 1;  // no loop
        }
        m.insert(m.end(), header, header + 30);
    }
    m.push_back(2);    // song length
    m.push_back(127);  // restart byte
    std::uint8_t orders[128] = {0, 1};
    m.insert(m.end(), orders, orders + 128);
    const char tag[] = "M.K.";
    m.insert(m.end(), tag, tag + 4);
    for (int pattern = 0; pattern < 2; pattern++) {
        std::vector<std::uint8_t> p(64 * 4 * 4, 0);
        std::uint8_t *row0 = &p[0], *row3 = &p[3 * 16];
        if (pattern == 0) {
            row0[0] = 0x01, row0[1] = 0xAC, row0[2] = 0x10, row0[3] = 0x00;  // C-2 (period 428), sample 1
        } else {
            row0[2] = 0x0C, row0[3] = 0x00;  // volume 0
        }
        row3[2] = 0x0D, row3[3] = 0x00;  // pattern break
        m.insert(m.end(), p.begin(), p.end());
    }
    for (int i = 0; i < 64; i++)
        m.push_back(static_cast<std::uint8_t>(i < 32 ? 100 : -100));
    const std::string temp = TEST_TempName(name);
    std::FILE *f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return "";
    std::fwrite(m.data(), 1, m.size(), f);
    std::fclose(f);
    return TEST_Publish(temp, name);
}
