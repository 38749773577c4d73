// The fuzz corpora are valid files of every variant the loaders read: each one must load, and each
// archive must give every entry back whole.
#include "helpers.h"

#include "files/file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

// Loads sample pictures and archives from the source tree through the file layer and compares what
// comes back. Corpus lists one directory, sorted because directory iteration has no fixed order,
// so runs go through the files alike. Pictures are decoded from a memory mount. Archives are
// opened through the CONCAT calls, which take no handle: the open archive is shared state, so a
// test must close it before the next loose read.
static std::vector<fs::path> Corpus(const char *name)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry &e : fs::directory_iterator(fs::path(OMBRINE_SOURCE_DIR) / "fuzz/corpus" / name))
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FuzzCorpus, EveryPictureLoads)
{
    for (const char *kind : {"gif", "tga", "bmp", "jpeg"}) {
        std::vector<fs::path> files = Corpus(kind);
        // A minimum count, because an empty directory would let the loop below pass without
        // testing anything.
        EXPECT_GE(files.size(), 3u) << kind;
        for (const fs::path &file : files) {
            // extension() keeps its dot, so substr(1) turns ".gif" into "gif" and the name into
            // "corpus.gif". A file without an extension would make substr throw.
            std::string name = "corpus." + file.extension().string().substr(1);
            std::string log;
            TImage *image = LoadMemory(name.c_str(), ReadBytes(file.string()), 32, &log);
            ASSERT_NE(image, nullptr) << file << "\n" << log;
            EXPECT_GT(image->width * image->height, 0u) << file;
            IMAGE_Free(image);
        }
    }
}

TEST(FuzzCorpus, EveryArchiveGivesItsEntries)
{
    for (const fs::path &file : Corpus("zdf")) {
        ASSERT_TRUE(CONCAT_Open(file.c_str(), true)) << file;
        ASSERT_GT(CONCAT_Count(), 0u);
        for (std::uint32_t i = 0; i < CONCAT_Count(); i++) {
            TFileHandle h = nullptr;
            ASSERT_TRUE(FILE_Open(&h, CONCAT_Name(i), "rb")) << file << " " << CONCAT_Name(i);
            EXPECT_EQ(FILE_Size(h), CONCAT_EntrySize(i));
            FILE_Close(h);
        }
        CONCAT_Close();
    }
}

TEST(FuzzCorpus, PicturesReadTheSameFromTheArchive)
{
    std::vector<TEntry> entries;
    std::vector<fs::path> files;
    for (const char *kind : {"gif", "tga", "bmp", "jpeg"})
        for (const fs::path &file : Corpus(kind)) {
            TBytes data = ReadBytes(file.string());
            std::string name = std::string("pictures\\") + file.filename().string();
            entries.push_back({name, EntryData(static_cast<std::uint32_t>(data.size()), {{1, Deflate(data)}})});
            files.push_back(file);
        }
    WriteBytes("corpus_pictures.zdf", Archive(entries));
    for (std::size_t i = 0; i < files.size(); i++) {
        // The loose copy is decoded before the archive opens, since archive mode would hide the
        // memory mount.
        TImage *loose = LoadMemory(("loose" + files[i].extension().string()).c_str(), ReadBytes(files[i].string()), 32);
        ASSERT_NE(loose, nullptr) << files[i];
        ASSERT_TRUE(CONCAT_Open("corpus_pictures.zdf", true));
        TImage *packed = nullptr;
        Captured([&] { packed = IMAGE_Load(entries[i].name.c_str(), 32, 0); });
        // Closed before the assertion, which leaves the test at once on failure and would
        // otherwise leave the archive open.
        CONCAT_Close();
        ASSERT_NE(packed, nullptr) << entries[i].name;
        // Equal sizes must be settled first: memcmp reads the loose picture's byte count from both
        // buffers.
        ASSERT_EQ(packed->pitch * packed->height, loose->pitch * loose->height);
        EXPECT_EQ(std::memcmp(packed->bits, loose->bits, loose->pitch * loose->height), 0) << entries[i].name;
        IMAGE_Free(loose);
        IMAGE_Free(packed);
    }
}
