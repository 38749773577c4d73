// Shared helpers of the files tests: log capture, byte buffers, archive building and loading
// pictures from memory through the file layer.
#pragma once
#include "files/concat.h"
#include "files/files_local.h"
#include "files/image.h"
#include "platform/os.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using TBytes = std::vector<std::uint8_t>;

// What fn wrote to the log (stderr) while it ran.
inline std::string Captured(const std::function<void()> &fn)
{
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}

inline void WriteBytes(const std::string &path, const TBytes &data)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!data.empty())
        std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

inline TBytes ReadBytes(const std::string &path)
{
    TBytes data;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            data.push_back(static_cast<std::uint8_t>(c));
        std::fclose(f);
    }
    return data;
}

inline void PutU32(TBytes &out, std::uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void PutU16(TBytes &out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline TBytes Text(const std::string &s)
{
    return TBytes(s.begin(), s.end());
}

inline TBytes Deflate(const TBytes &data)
{
    uLongf size = compressBound(data.size());
    TBytes out(size);
    compress2(out.data(), &size, data.data(), data.size(), 9);
    out.resize(size);
    return out;
}

// One chunk of an entry: kind 0 stores `data`, any other kind stores it as given (callers deflate).
struct TChunk {
    std::uint8_t kind;
    TBytes data;
};

// Entry data: S and the chunks.
inline TBytes EntryData(std::uint32_t size, const std::vector<TChunk> &chunks)
{
    TBytes out;
    PutU32(out, size);
    for (const TChunk &c : chunks) {
        out.push_back(c.kind);
        PutU32(out, static_cast<std::uint32_t>(c.data.size()));
        out.insert(out.end(), c.data.begin(), c.data.end());
    }
    return out;
}

struct TEntry {
    std::string name;
    TBytes data;  // entry data (EntryData)
};

// A whole archive; count overrides the entry count when it is not -1.
inline TBytes Archive(const std::vector<TEntry> &entries, std::int64_t count = -1)
{
    TBytes out(CONCAT_Magic, CONCAT_Magic + sizeof CONCAT_Magic);
    out.push_back(CONCAT_Version);
    PutU32(out, count < 0 ? static_cast<std::uint32_t>(entries.size()) : static_cast<std::uint32_t>(count));
    for (const TEntry &e : entries) {
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.push_back(0);
        PutU32(out, static_cast<std::uint32_t>(e.data.size()));
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    return out;
}

// A stored entry holding `content` in one chunk.
inline TEntry Stored(const std::string &name, const std::string &content)
{
    return {name, EntryData(static_cast<std::uint32_t>(content.size()), {{0, Text(content)}})};
}

// Serves `data` under `name` through the file layer (loose mode) for the life of the object.
struct TMemoryFile {
    TBytes data;
    TMemoryFile(const char *name, TBytes bytes) : data(std::move(bytes))
    {
        FILE_MountMemory(name, data.data(), static_cast<std::uint32_t>(data.size()));
    }
    ~TMemoryFile() { FILE_UnmountMemory(); }
};

// Decodes `data` as the file `name` (the extension picks the decoder) at `bpp`.
inline TImage *LoadMemory(const char *name, const TBytes &data, int bpp, std::string *log = nullptr)
{
    TMemoryFile file(name, data);
    TImage *image = nullptr;
    std::string text = Captured([&] { image = IMAGE_Load(name, bpp, 0); });
    if (log)
        *log = text;
    return image;
}

// Tests never show boxes, even when run by hand outside ctest.
inline const bool FILES_TestBoxesOff = (OS_SetBoxesEnabled(false), true);
