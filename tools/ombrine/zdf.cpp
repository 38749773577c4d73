// ombrine zdf: packs, lists and extracts ZDF archives. Reading goes through the engine's own
// archive module, so `list` and `extract` see exactly what the intro sees. Packing is
// deterministic: the same files give the same bytes.
#include "tool.h"

#include "files/concat.h"
#include "base/log.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Bytes of a file per chunk; a chunk is compressed only when that makes it smaller.
static constexpr std::size_t ZDF_Piece = 1u << 20;
static_assert(ZDF_Piece <= CONCAT_MaxChunk);

static const char ZDF_Usage[] =
    "usage: ombrine zdf pack ARCHIVE [-C DIR] FILE...\n"
    "       ombrine zdf list ARCHIVE\n"
    "       ombrine zdf extract ARCHIVE NAME [-o OUT]\n"
    "\n"
    "pack     writes ARCHIVE with each FILE stored under its path relative to DIR (default: the\n"
    "         working folder), folders separated by backslashes. A relative FILE is taken inside\n"
    "         DIR; a folder adds every file below it in name order. Chunks of up to 1 MiB are\n"
    "         compressed with zlib where that makes them smaller and stored as they are otherwise.\n"
    "list     prints one line per entry: its name, a tab and its decompressed size in bytes.\n"
    "extract  writes the bytes of entry NAME (letter case ignored, as the engine does) to OUT, or\n"
    "         to standard output without -o.\n";

static int ZDF_Fail(const char *format, const char *a, const char *b = "")
{
    LOG_Error(format, a, b);
    return 1;
}

// The archive path as given, made absolute when it is relative, so the data-file search of the
// engine never picks a file of the same name from another folder.
static std::string ZDF_Absolute(const char *path)
{
    std::error_code error;
    fs::path p = fs::absolute(path, error);
    return error ? std::string(path) : p.string();
}

struct TZdfInput {
    std::string name;  // name in the archive, with backslashes
    fs::path file;     // file on disk
};

static void ZDF_PutU32(std::string &out, std::uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Collects FILE (a file, or a folder whose files are added in name order) under base.
static bool ZDF_Collect(const fs::path &base, const std::string &arg, std::vector<TZdfInput> &inputs)
{
    fs::path given(arg);
    fs::path full = given.is_absolute() ? given : base / given;
    // Names follow the paths as written (no symbolic links resolved), so a linked folder keeps its name.
    fs::path canonical = fs::absolute(full).lexically_normal();
    fs::path root = fs::absolute(base).lexically_normal();
    fs::path relative = canonical.lexically_relative(root);
    if (!fs::exists(canonical)) {
        ZDF_Fail("ZDF pack: no such file %s", full.string().c_str());
        return false;
    }
    if (relative.empty() || *relative.begin() == "..") {
        ZDF_Fail("ZDF pack: %s lies outside %s", full.string().c_str(), root.string().c_str());
        return false;
    }
    if (fs::is_directory(canonical)) {
        std::vector<fs::path> files;
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(canonical))
            if (e.is_regular_file())
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const fs::path &f : files)
            if (!ZDF_Collect(root, f.string(), inputs))
                return false;
        return true;
    }
    std::string name = relative.generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    inputs.push_back({name, canonical});
    return true;
}

static int ZDF_Pack(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs(ZDF_Usage, stderr);
        return 1;
    }
    const char *archive = argv[1];
    fs::path base = fs::current_path();
    std::vector<std::string> args;
    for (int i = 2; i < argc; i++) {
        if (!std::strcmp(argv[i], "-C")) {
            if (i + 1 >= argc)
                return ZDF_Fail("ZDF pack: -C needs a folder%s", "");
            base = fs::absolute(argv[++i]);
            if (!fs::is_directory(base))
                return ZDF_Fail("ZDF pack: no such folder %s", base.string().c_str());
        } else {
            args.push_back(argv[i]);
        }
    }
    if (args.empty())
        return ZDF_Fail("ZDF pack: no files to pack into %s", archive);
    std::vector<TZdfInput> inputs;
    for (const std::string &a : args)
        if (!ZDF_Collect(base, a, inputs))
            return 1;

    std::string out(CONCAT_Magic, sizeof CONCAT_Magic);
    out.push_back(static_cast<char>(CONCAT_Version));
    ZDF_PutU32(out, static_cast<std::uint32_t>(inputs.size()));
    std::vector<unsigned char> packed(compressBound(ZDF_Piece));
    for (std::size_t k = 0; k < inputs.size(); k++) {
        const TZdfInput &in = inputs[k];
        if (in.name.size() > static_cast<std::size_t>(CONCAT_MaxName))
            return ZDF_Fail("ZDF pack: the name %s is longer than 127 characters", in.name.c_str());
        for (std::size_t j = 0; j < k; j++)
            if (CONCAT_SameName(inputs[j].name.c_str(), in.name.c_str()))
                return ZDF_Fail("ZDF pack: %s is given twice (names ignore letter case): %s", in.name.c_str(),
                                inputs[j].name.c_str());
        std::ifstream file(in.file, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.good() && !file.eof())
            return ZDF_Fail("ZDF pack: can not read %s", in.file.string().c_str());
        if (data.empty())
            return ZDF_Fail("ZDF pack: %s is empty; the engine can not open an empty entry", in.file.string().c_str());
        if (data.size() > 0xFFFFFFF0u)
            return ZDF_Fail("ZDF pack: %s is too large for the archive", in.file.string().c_str());
        std::string entry;
        ZDF_PutU32(entry, static_cast<std::uint32_t>(data.size()));
        for (std::size_t at = 0; at < data.size(); at += ZDF_Piece) {
            std::size_t n = std::min(ZDF_Piece, data.size() - at);
            uLongf size = packed.size();
            const Bytef *piece = reinterpret_cast<const Bytef *>(data.data() + at);
            bool pays = compress2(packed.data(), &size, piece, n, Z_BEST_COMPRESSION) == Z_OK && size < n;
            entry.push_back(pays ? 1 : 0);
            ZDF_PutU32(entry, static_cast<std::uint32_t>(pays ? size : n));
            if (pays)
                entry.append(reinterpret_cast<const char *>(packed.data()), size);
            else
                entry.append(data, at, n);
        }
        out.append(in.name);
        out.push_back(0);
        ZDF_PutU32(out, static_cast<std::uint32_t>(entry.size()));
        out.append(entry);
        if (out.size() > 0xFFFFFFFFu)
            return ZDF_Fail("ZDF pack: %s would be larger than 4 GiB", archive);
    }
    std::ofstream file(archive, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    file.close();
    if (!file) {
        std::error_code error;
        fs::remove(archive, error);
        return ZDF_Fail("ZDF pack: can not write %s", archive);
    }
    return 0;
}

static int ZDF_List(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs(ZDF_Usage, stderr);
        return 1;
    }
    if (!CONCAT_Open(ZDF_Absolute(argv[1]).c_str(), true))
        return 1;
    int result = 0;
    for (std::uint32_t i = 0; i < CONCAT_Count(); i++) {
        std::int64_t size = CONCAT_EntrySize(i);
        if (size < 0) {
            LOG_Error("CONCAT: Damaged entry %s (no decompressed size)", CONCAT_Name(i));
            result = 1;
            break;
        }
        std::printf("%s\t%lld\n", CONCAT_Name(i), static_cast<long long>(size));
    }
    std::fflush(stdout);
    CONCAT_Close();
    return result;
}

static int ZDF_Extract(int argc, char **argv)
{
    const char *output = nullptr;
    std::vector<const char *> args;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
            output = argv[++i];
        else
            args.push_back(argv[i]);
    }
    if (args.size() != 2) {
        std::fputs(ZDF_Usage, stderr);
        return 1;
    }
    if (!CONCAT_Open(ZDF_Absolute(args[0]).c_str(), true))
        return 1;
    int result = 0;
    void *handle = CONCAT_OpenFile(args[1]);
    if (!handle) {
        result = 1;
    } else {
        std::FILE *out = output ? std::fopen(output, "wb") : stdout;
        std::uint32_t size = static_cast<std::uint32_t>(CONCAT_Size(handle));
        if (!out) {
            result = ZDF_Fail("ZDF extract: can not write %s", output);
        } else {
            bool written = std::fwrite(handle, 1, size, out) == size;
            written = (output ? std::fclose(out) : std::fflush(out)) == 0 && written;
            if (!written)
                result = ZDF_Fail("ZDF extract: can not write %s", output ? output : "standard output");
        }
        CONCAT_CloseFile(handle);
    }
    CONCAT_Close();
    return result;
}

static int ZdfMain(int argc, char **argv)
{
    if (argc < 2 || TOOL_WantsHelp(argc, argv)) {
        std::fputs(ZDF_Usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 1 : 0;
    }
    if (!std::strcmp(argv[1], "pack"))
        return ZDF_Pack(argc - 1, argv + 1);
    if (!std::strcmp(argv[1], "list"))
        return ZDF_List(argc - 1, argv + 1);
    if (!std::strcmp(argv[1], "extract"))
        return ZDF_Extract(argc - 1, argv + 1);
    std::fprintf(stderr, "ombrine zdf: unknown command '%s'\n\n%s", argv[1], ZDF_Usage);
    return 1;
}

static TToolCommand cmd("zdf", "pack, list and extract ZDF data archives", ZdfMain);
