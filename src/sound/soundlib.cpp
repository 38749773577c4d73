// libsndfile and libsoxr by their sonames on Linux, linked on Windows (see soundlib.h).
#include "sound/soundlib.h"

#include "platform/os.h"

#include <cstdio>
#include <mutex>
#include <string>

#ifdef _WIN32

static constexpr TSndfileCalls SOUNDLIB_SndfileLinked = {
    &sf_open, &sf_open_virtual, &sf_close, &sf_readf_float, &sf_writef_short, &sf_seek, &sf_strerror, &sf_command,
};
static constexpr TSoxrCalls SOUNDLIB_SoxrLinked = {
    &soxr_create, &soxr_delete, &soxr_process, &soxr_output, &soxr_set_input_fn,
    &soxr_io_spec, &soxr_quality_spec, &soxr_runtime_spec,
};

const TSndfileCalls *SOUNDLIB_Sndfile(char *, std::size_t)
{
    return &SOUNDLIB_SndfileLinked;
}

const TSoxrCalls *SOUNDLIB_Soxr(char *, std::size_t)
{
    return &SOUNDLIB_SoxrLinked;
}

void SOUNDLIB_UseFiles(const char *, const char *) {}

#else

// The sonames: the ABI the headers here describe. The Debian package names the two packages itself
// (cmake/install.cmake), since dpkg-shlibdeps sees only linked libraries.
static constexpr const char *SOUNDLIB_SndfileFile = "libsndfile.so.1";
static constexpr const char *SOUNDLIB_SoxrFile = "libsoxr.so.0";

namespace {
// One library's state: not tried yet, loaded (the calls filled in) or failed (the line kept).
struct TSoundLibrary {
    const char *label;  // "libsndfile", for the line
    std::string file;
    int state;  // 0 not tried, 1 loaded, -1 failed
    std::string line;
};
}  // namespace

static std::mutex SOUNDLIB_Lock;  // guards everything below
static TSoundLibrary SOUNDLIB_SndfileLibrary{"libsndfile", SOUNDLIB_SndfileFile, 0, ""};
static TSoundLibrary SOUNDLIB_SoxrLibrary{"libsoxr", SOUNDLIB_SoxrFile, 0, ""};
static TSndfileCalls SOUNDLIB_SndfileCalls{};
static TSoxrCalls SOUNDLIB_SoxrCalls{};

// Looks `name` up in `library` into `slot`; the name is added to `missing` when it is not there.
template <typename TCall>
static void SOUNDLIB_Take(void *library, const char *name, TCall &slot, std::string &missing)
{
    void *address = OS_GetSymbol(library, name);
    slot = reinterpret_cast<TCall>(address);
    if (!address)
        missing += std::string(missing.empty() ? "" : ", ") + name;
}

// Opens the library of `entry`; null (the entry failed, with its line) when it cannot be opened.
static void *SOUNDLIB_Open(TSoundLibrary &entry)
{
    void *library = OS_LoadSystemLibrary(entry.file.c_str());
    if (!library) {
        entry.state = -1;
        entry.line = std::string(entry.label) + " cannot be loaded: " + OS_LibraryError();
    }
    return library;
}

// Marks `entry` loaded when no call was missing, else failed with the names that were.
static void SOUNDLIB_Settle(TSoundLibrary &entry, const std::string &missing)
{
    entry.state = missing.empty() ? 1 : -1;
    if (!missing.empty())
        entry.line = std::string(entry.label) + " cannot be loaded: " + entry.file + " lacks " + missing;
}

// The outcome of `entry` for the caller: true when loaded, else its line in `why`.
static bool SOUNDLIB_Answer(const TSoundLibrary &entry, char *why, std::size_t whySize)
{
    if (entry.state < 0 && why && whySize > 0)
        std::snprintf(why, whySize, "%s", entry.line.c_str());
    return entry.state > 0;
}

const TSndfileCalls *SOUNDLIB_Sndfile(char *why, std::size_t whySize)
{
    std::lock_guard<std::mutex> hold(SOUNDLIB_Lock);
    TSoundLibrary &entry = SOUNDLIB_SndfileLibrary;
    if (entry.state == 0) {
        if (void *library = SOUNDLIB_Open(entry)) {
            std::string missing;
            TSndfileCalls c{};  // filled apart: calls in use stay valid when a load fails
            SOUNDLIB_Take(library, "sf_open", c.Open, missing);
            SOUNDLIB_Take(library, "sf_open_virtual", c.OpenVirtual, missing);
            SOUNDLIB_Take(library, "sf_close", c.Close, missing);
            SOUNDLIB_Take(library, "sf_readf_float", c.ReadfFloat, missing);
            SOUNDLIB_Take(library, "sf_writef_short", c.WritefShort, missing);
            SOUNDLIB_Take(library, "sf_seek", c.Seek, missing);
            SOUNDLIB_Take(library, "sf_strerror", c.Strerror, missing);
            SOUNDLIB_Take(library, "sf_command", c.Command, missing);
            SOUNDLIB_Settle(entry, missing);
            if (entry.state > 0)
                SOUNDLIB_SndfileCalls = c;
        }
    }
    return SOUNDLIB_Answer(entry, why, whySize) ? &SOUNDLIB_SndfileCalls : nullptr;
}

const TSoxrCalls *SOUNDLIB_Soxr(char *why, std::size_t whySize)
{
    std::lock_guard<std::mutex> hold(SOUNDLIB_Lock);
    TSoundLibrary &entry = SOUNDLIB_SoxrLibrary;
    if (entry.state == 0) {
        if (void *library = SOUNDLIB_Open(entry)) {
            std::string missing;
            TSoxrCalls c{};  // filled apart: calls in use stay valid when a load fails
            SOUNDLIB_Take(library, "soxr_create", c.Create, missing);
            SOUNDLIB_Take(library, "soxr_delete", c.Delete, missing);
            SOUNDLIB_Take(library, "soxr_process", c.Process, missing);
            SOUNDLIB_Take(library, "soxr_output", c.Output, missing);
            SOUNDLIB_Take(library, "soxr_set_input_fn", c.SetInputFn, missing);
            SOUNDLIB_Take(library, "soxr_io_spec", c.IoSpec, missing);
            SOUNDLIB_Take(library, "soxr_quality_spec", c.QualitySpec, missing);
            SOUNDLIB_Take(library, "soxr_runtime_spec", c.RuntimeSpec, missing);
            SOUNDLIB_Settle(entry, missing);
            if (entry.state > 0)
                SOUNDLIB_SoxrCalls = c;
        }
    }
    return SOUNDLIB_Answer(entry, why, whySize) ? &SOUNDLIB_SoxrCalls : nullptr;
}

void SOUNDLIB_UseFiles(const char *sndfile, const char *soxr)
{
    std::lock_guard<std::mutex> hold(SOUNDLIB_Lock);
    SOUNDLIB_SndfileLibrary = TSoundLibrary{"libsndfile", sndfile ? sndfile : SOUNDLIB_SndfileFile, 0, ""};
    SOUNDLIB_SoxrLibrary = TSoundLibrary{"libsoxr", soxr ? soxr : SOUNDLIB_SoxrFile, 0, ""};
}

#endif
