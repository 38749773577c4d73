// ombrine zdf: packs, lists and extracts ZDF archives. Reading goes through the engine's own
// archive module, so `list` and `extract` see exactly what the intro sees. Packing is
// deterministic (the same files give the same bytes) and safe: the archive is written beside its
// final name and renamed over it only when complete, so a failure keeps the old archive.
#include "tool.h"

#include "base/log.h"
#include "base/savefile.h"
#include "files/concat.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Bytes of a file per chunk; a chunk is compressed only when that makes it smaller.
static constexpr std::size_t ZDF_Piece = 1u << 20;
static_assert(ZDF_Piece <= CONCAT_MaxChunk);
// The largest entry: its size and every offset are 32-bit fields, with room for the chunk headers.
static constexpr std::uintmax_t ZDF_MaxEntry = 0xFFFFFFF0u;

extern const char ZDF_Help[] =
    "usage: ombrine zdf pack ARCHIVE [-C DIR] FILE...\n"
    "       ombrine zdf list ARCHIVE\n"
    "       ombrine zdf extract ARCHIVE NAME [-o OUT]\n"
    "\n"
    "pack     writes ARCHIVE with each FILE stored under its path relative to DIR (default: the\n"
    "         working folder), folders separated by backslashes. A relative FILE is taken inside\n"
    "         DIR; a folder adds every regular file below it in name order (folders linked inside\n"
    "         it are not followed). Chunks of up to 1 MiB are compressed with zlib where that makes\n"
    "         them smaller and stored as they are otherwise. Refused: files that are not regular\n"
    "         files, empty files, files (or links) outside DIR, names over 127 characters and names\n"
    "         given twice. The archive is written under a temporary name beside ARCHIVE and renamed\n"
    "         when complete: on any failure the old ARCHIVE stays as it was. ARCHIVE `-` writes the\n"
    "         archive to standard output.\n"
    "list     prints one line per entry: its name, a tab and its decompressed size in bytes.\n"
    "         Control characters in names are shown as \\xHH.\n"
    "extract  writes the bytes of entry NAME (letter case ignored, as the engine does; `/` finds an\n"
    "         entry stored with `\\`) to OUT, or to standard output without -o or with -o -.\n"
    "\n"
    "options: -C, --directory DIR   -o, --output OUT   -v, --verbose   -h, --help   -V, --version\n";

struct TZdfInput {
    std::string name;  // name in the archive, with backslashes
    fs::path file;     // file on disk, as given
    std::uintmax_t size;
};

static void ZDF_PutU32(std::string &out, std::uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// True when `inner` (absolute and normal) is `root` or lies inside it.
static bool ZDF_Inside(const fs::path &inner, const fs::path &root)
{
    const fs::path relative = inner.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

// An absolute, normal path without a trailing separator ("dir/" names the folder "dir").
static fs::path ZDF_Normal(const fs::path &path)
{
    fs::path p = path.lexically_normal();
    return p.has_relative_path() && !p.has_filename() ? p.parent_path() : p;
}

// What pack needs to know of the paths it is given.
struct TZdfPack {
    const TToolCommand &command;
    fs::path root;      // DIR, absolute and normal, links kept: names are relative to it
    fs::path realRoot;  // DIR with every link resolved: what a file must lie inside
    fs::path archive;   // the archive being written (skipped when a folder holds it), or empty
    std::vector<TZdfInput> inputs;
};

// Adds one file (a regular file, a link to one, or a folder walked in name order) at `full`.
static bool ZDF_Add(TZdfPack &pack, const fs::path &full, bool walked)
{
    const TToolCommand &command = pack.command;
    // Names follow the paths as written (no links resolved), so a linked folder keeps its name.
    const fs::path lexical = ZDF_Normal(full);
    const std::string shown = TOOL_Printable(lexical.string().c_str());
    if (!ZDF_Inside(lexical, pack.root))
        return TOOL_Fail(command, "%s lies outside %s", shown.c_str(), pack.root.string().c_str()) == 0;
    std::string name = lexical.lexically_relative(pack.root).generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    std::error_code error;
    const fs::file_status status = fs::status(full, error);
    if (status.type() == fs::file_type::not_found)
        return TOOL_Fail(command, "no such file %s", shown.c_str()) == 0;
    if (error)
        return TOOL_Fail(command, "can not read %s: %s", shown.c_str(), error.message().c_str()) == 0;
    // A link may lead anywhere: what it leads to must lie inside DIR as well.
    const fs::path real = fs::canonical(full, error);
    if (error)
        return TOOL_Fail(command, "can not read %s: %s", shown.c_str(), error.message().c_str()) == 0;
    if (!ZDF_Inside(real, pack.realRoot))
        return TOOL_Fail(command, "%s leads to %s, outside %s", shown.c_str(), real.string().c_str(),
                         pack.root.string().c_str()) == 0;
    if (fs::is_directory(status)) {
        std::vector<fs::path> files;
        fs::recursive_directory_iterator walk(full, error), end;
        for (; !error && walk != end; walk.increment(error))
            files.push_back(walk->path());
        if (error)
            return TOOL_Fail(command, "can not read the folder %s: %s", shown.c_str(), error.message().c_str()) == 0;
        std::sort(files.begin(), files.end());
        for (const fs::path &f : files) {
            const fs::file_status s = fs::status(f, error);
            // Folders (linked ones are not walked), devices, pipes and links that lead nowhere are
            // passed over; a link that can not be followed (a loop) is refused below.
            if (s.type() == fs::file_type::not_found || (!error && s.type() != fs::file_type::regular))
                continue;
            if (!ZDF_Add(pack, f, true))
                return false;
        }
        return true;
    }
    if (!fs::is_regular_file(status))
        return TOOL_Fail(command, "%s is not a regular file", shown.c_str()) == 0;
    if (walked && !pack.archive.empty() && fs::equivalent(full, pack.archive, error))
        return true;  // the old archive in the folder being packed is not packed into the new one
    if (name.size() > static_cast<std::size_t>(CONCAT_MaxName))
        return TOOL_Fail(command, "the name %s is longer than %d characters", TOOL_Printable(name.c_str()).c_str(),
                         CONCAT_MaxName) == 0;
    for (const TZdfInput &other : pack.inputs)
        if (CONCAT_SameName(other.name.c_str(), name.c_str()))
            return TOOL_Fail(command, "%s is given twice (names ignore letter case): %s",
                             TOOL_Printable(name.c_str()).c_str(), TOOL_Printable(other.name.c_str()).c_str()) == 0;
    const std::uintmax_t size = fs::file_size(full, error);
    if (error)
        return TOOL_Fail(command, "can not read %s: %s", shown.c_str(), error.message().c_str()) == 0;
    if (size == 0)
        return TOOL_Fail(command, "%s is empty; the engine can not open an empty entry", shown.c_str()) == 0;
    if (size > ZDF_MaxEntry)
        return TOOL_Fail(command, "%s is too large for the archive (%ju bytes, at most %ju)", shown.c_str(), size,
                         ZDF_MaxEntry) == 0;
    pack.inputs.push_back({name, full, size});
    return true;
}

// Reads a regular file whole, stopping at the size it had when it was added: a file that changed
// meanwhile is refused rather than read without end.
static bool ZDF_ReadInput(const TToolCommand &command, const TZdfInput &in, std::string &data)
{
    std::FILE *file = std::fopen(in.file.string().c_str(), "rb");
    if (!file)
        return TOOL_Fail(command, "can not read %s: %s", in.file.string().c_str(), std::strerror(errno)) == 0;
    data.resize(static_cast<std::size_t>(in.size));
    const std::size_t got = std::fread(data.data(), 1, data.size(), file);
    const bool more = got == data.size() && std::fgetc(file) != EOF;
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed)
        return TOOL_Fail(command, "can not read %s", in.file.string().c_str()) == 0;
    if (got != data.size() || more)
        return TOOL_Fail(command, "%s changed while it was read", in.file.string().c_str()) == 0;
    return true;
}

// The stored length and entry data of one file: its size, then chunks of at most ZDF_Piece bytes.
static void ZDF_Entry(const std::string &data, std::vector<unsigned char> &packed, std::string &entry)
{
    entry.clear();
    ZDF_PutU32(entry, static_cast<std::uint32_t>(data.size()));
    for (std::size_t at = 0; at < data.size(); at += ZDF_Piece) {
        const std::size_t n = std::min(ZDF_Piece, data.size() - at);
        uLongf size = packed.size();
        const Bytef *piece = reinterpret_cast<const Bytef *>(data.data() + at);
        const bool pays = compress2(packed.data(), &size, piece, n, Z_BEST_COMPRESSION) == Z_OK && size < n;
        entry.push_back(pays ? 1 : 0);
        ZDF_PutU32(entry, static_cast<std::uint32_t>(pays ? size : n));
        if (pays)
            entry.append(reinterpret_cast<const char *>(packed.data()), size);
        else
            entry.append(data, at, n);
    }
}

// Where the archive goes: a safe save of a file, or standard output. A save not committed is
// abandoned however the command ends (an exception included), so the old archive stays.
struct TZdfOut {
    const TToolCommand &command;
    TSaveFile *file = nullptr;  // null for standard output
    std::uint64_t written = 0;
    bool failed = false;        // a write failed (and said so)

    ~TZdfOut() { SAVEFILE_Abandon(file); }

    bool Write(const std::string &bytes)
    {
        written += bytes.size();
        failed = !(file ? SAVEFILE_Write(file, bytes.data(), bytes.size())
                        : TOOL_WriteOutput(command, "-", bytes.data(), bytes.size()));
        return !failed;
    }
};

int ZDF_Pack(const TToolCommand &command, int argc, char **argv)
{
    std::vector<const char *> operands;
    const char *dir = nullptr;
    const int parsed = TOOL_Parse(command, argc, argv, {{"directory", 'C', true}},
                                  [&](int, const char *value) {
                                      dir = value;
                                      return TOOL_Run;
                                  },
                                  operands);
    if (parsed != TOOL_Run)
        return parsed;
    if (operands.empty())
        return TOOL_Usage(command, "no ARCHIVE given");
    if (operands.size() < 2)
        return TOOL_Usage(command, "no files to pack into %s", operands[0]);
    const char *archive = operands[0];

    std::error_code error;
    const fs::path work = fs::current_path(error);
    if (error)
        return TOOL_Fail(command, "can not find the working folder: %s", error.message().c_str());
    fs::path given = dir ? fs::path(dir) : work;
    if (given.empty() || !fs::is_directory(given, error))
        return TOOL_Fail(command, "no such folder '%s'", given.string().c_str());
    TZdfPack pack{command, ZDF_Normal(work / given), fs::canonical(given, error), {}, {}};
    if (error)
        return TOOL_Fail(command, "can not read the folder %s: %s", given.string().c_str(), error.message().c_str());
    if (!TOOL_IsStdout(archive) && fs::exists(archive, error))
        pack.archive = archive;
    for (std::size_t i = 1; i < operands.size(); i++) {
        const fs::path file(operands[i]);
        if (!ZDF_Add(pack, file.is_absolute() ? file : pack.root / file, false))
            return 1;
    }

    TZdfOut out{command};
    if (!TOOL_IsStdout(archive) && !(out.file = SAVEFILE_Open(archive)))
        return 1;
    std::string header(CONCAT_Magic, sizeof CONCAT_Magic);
    header.push_back(static_cast<char>(CONCAT_Version));
    ZDF_PutU32(header, static_cast<std::uint32_t>(pack.inputs.size()));
    bool ok = out.Write(header);
    std::vector<unsigned char> packed(compressBound(ZDF_Piece));
    std::string data, entry, head;
    for (std::size_t k = 0; ok && k < pack.inputs.size(); k++) {
        const TZdfInput &in = pack.inputs[k];
        ok = ZDF_ReadInput(command, in, data);
        if (!ok)
            break;
        ZDF_Entry(data, packed, entry);
        head.assign(in.name);
        head.push_back(0);
        ZDF_PutU32(head, static_cast<std::uint32_t>(entry.size()));
        if (out.written + head.size() + entry.size() > 0xFFFFFFFFu) {
            ok = TOOL_Fail(command, "%s would be larger than 4 GiB", archive) == 0;
            break;
        }
        ok = out.Write(head) && out.Write(entry);
    }
    if (!out.file)
        return ok ? 0 : 1;
    if (!ok) {
        if (!out.failed && !pack.archive.empty())  // a failed write has said so itself
            TOOL_Fail(command, "the old %s is kept", archive);
        return 1;
    }
    TSaveFile *file = out.file;
    out.file = nullptr;
    return SAVEFILE_Commit(file) ? 0 : 1;
}

int ZDF_List(const TToolCommand &command, int argc, char **argv)
{
    std::vector<const char *> operands;
    const int parsed = TOOL_Parse(command, argc, argv, {}, [](int, const char *) { return TOOL_Run; }, operands);
    if (parsed != TOOL_Run)
        return parsed;
    if (operands.size() != 1)
        return TOOL_Usage(command, operands.empty() ? "no ARCHIVE given" : "one ARCHIVE only");
    if (!TOOL_CheckInput(command, operands[0]) || !CONCAT_Open(TOOL_Absolute(operands[0]).c_str(), true))
        return 1;
    int result = 0;
    for (std::uint32_t i = 0; i < CONCAT_Count(); i++) {
        const std::int64_t size = CONCAT_EntrySize(i);
        if (size < 0) {
            LOG_Error("CONCAT: Damaged entry %s (no decompressed size)", TOOL_Printable(CONCAT_Name(i)).c_str());
            result = 1;
            break;
        }
        std::printf("%s\t%lld\n", TOOL_Printable(CONCAT_Name(i)).c_str(), static_cast<long long>(size));
    }
    CONCAT_Close();
    return result;
}

// The index of the entry `name` finds: the engine's own comparison, then the same name with `/`
// read as `\`. -1 when there is none.
static std::int64_t ZDF_Find(const char *name)
{
    std::string slashed(name);
    std::replace(slashed.begin(), slashed.end(), '/', '\\');
    for (const std::string &wanted : {std::string(name), slashed})
        for (std::uint32_t i = 0; i < CONCAT_Count(); i++)
            if (CONCAT_SameName(CONCAT_Name(i), wanted.c_str()))
                return i;
    return -1;
}

int ZDF_Extract(const TToolCommand &command, int argc, char **argv)
{
    std::vector<const char *> operands;
    const char *output = "-";
    const int parsed = TOOL_Parse(command, argc, argv, {{"output", 'o', true}},
                                  [&](int, const char *value) {
                                      output = value;
                                      return TOOL_Run;
                                  },
                                  operands);
    if (parsed != TOOL_Run)
        return parsed;
    if (operands.size() != 2)
        return TOOL_Usage(command, "ARCHIVE and NAME are needed");
    if (!TOOL_CheckInput(command, operands[0]) || !CONCAT_Open(TOOL_Absolute(operands[0]).c_str(), true))
        return 1;
    int result = 1;
    const std::int64_t index = ZDF_Find(operands[1]);
    if (index < 0) {
        LOG_Error("CONCAT: Opening file %s", TOOL_Printable(operands[1]).c_str());
    } else if (CONCAT_EntrySize(static_cast<std::uint32_t>(index)) == 0) {
        // The engine can not open an entry of no bytes; its contents are known all the same.
        result = TOOL_WriteOutput(command, output, "", 0) ? 0 : 1;
    } else if (void *handle = CONCAT_OpenFile(CONCAT_Name(static_cast<std::uint32_t>(index)))) {
        const auto size = static_cast<std::uint32_t>(CONCAT_Size(handle));
        result = TOOL_WriteOutput(command, output, handle, size) ? 0 : 1;
        CONCAT_CloseFile(handle);
    }
    CONCAT_Close();
    return result;
}
