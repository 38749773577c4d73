// libsndfile and libsoxr by their sonames on Linux, linked on Windows (see soundlib.h).
#include "sound/soundlib.h"

#include "platform/latelib.h"

#include <mutex>

#ifdef _WIN32

// The entries are positional, so their order must be that of the fields in TSndfileCalls; each
// signature differs from the others, so a swapped pair does not compile.
static constexpr TSndfileCalls SOUNDLIB_SndfileLinked = {
    &sf_open, &sf_open_virtual, &sf_close, &sf_readf_float, &sf_writef_short, &sf_seek, &sf_strerror, &sf_command,
};
static constexpr TSoxrCalls SOUNDLIB_SoxrLinked = {
    &soxr_create, &soxr_delete, &soxr_process, &soxr_output, &soxr_set_input_fn,
    &soxr_io_spec, &soxr_quality_spec, &soxr_runtime_spec,
};

// Always gives the table and leaves the reason buffer untouched, so callers may pass null and 0.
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

// Held while loading and answering, not while a caller uses the returned table.
static std::mutex SOUNDLIB_Lock;  // guards everything below
static TLateLibrary SOUNDLIB_SndfileLibrary{"libsndfile", SOUNDLIB_SndfileFile};
static TLateLibrary SOUNDLIB_SoxrLibrary{"libsoxr", SOUNDLIB_SoxrFile};
static TSndfileCalls SOUNDLIB_SndfileCalls{};
static TSoxrCalls SOUNDLIB_SoxrCalls{};

const TSndfileCalls *SOUNDLIB_Sndfile(char *why, std::size_t whySize)
{
    std::lock_guard<std::mutex> hold(SOUNDLIB_Lock);
    TLateLibrary &library = SOUNDLIB_SndfileLibrary;
    // A null handle only skips the filling; LATELIB_Answer below still decides what the caller
    // gets.
    if (void *handle = LATELIB_Open(library)) {
        TLateCalls calls(handle);
        TSndfileCalls c{};  // filled apart: calls in use stay valid when a load fails
        // The compiler cannot check the name against the field: a wrong pairing would call a
        // function through another one's signature.
        calls.Take("sf_open", c.Open);
        calls.Take("sf_open_virtual", c.OpenVirtual);
        calls.Take("sf_close", c.Close);
        calls.Take("sf_readf_float", c.ReadfFloat);
        calls.Take("sf_writef_short", c.WritefShort);
        calls.Take("sf_seek", c.Seek);
        calls.Take("sf_strerror", c.Strerror);
        calls.Take("sf_command", c.Command);
        if (calls.Settle(library))
            SOUNDLIB_SndfileCalls = c;
    }
    return LATELIB_Answer(library, why, whySize) ? &SOUNDLIB_SndfileCalls : nullptr;
}

// SOUNDIN_MusicTap and SOUNDIN_Stop come here with the capture's lock held, so nothing under
// SOUNDLIB_Lock may take that lock, or two threads could block each other. The tap asks again for
// each Process call, which makes this path part of the mixer's work.
const TSoxrCalls *SOUNDLIB_Soxr(char *why, std::size_t whySize)
{
    std::lock_guard<std::mutex> hold(SOUNDLIB_Lock);
    TLateLibrary &library = SOUNDLIB_SoxrLibrary;
    if (void *handle = LATELIB_Open(library)) {
        TLateCalls calls(handle);
        TSoxrCalls c{};  // filled apart: calls in use stay valid when a load fails
        calls.Take("soxr_create", c.Create);
        calls.Take("soxr_delete", c.Delete);
        calls.Take("soxr_process", c.Process);
        calls.Take("soxr_output", c.Output);
        calls.Take("soxr_set_input_fn", c.SetInputFn);
        calls.Take("soxr_io_spec", c.IoSpec);
        calls.Take("soxr_quality_spec", c.QualitySpec);
        calls.Take("soxr_runtime_spec", c.RuntimeSpec);
        if (calls.Settle(library))
            SOUNDLIB_SoxrCalls = c;
    }
    return LATELIB_Answer(library, why, whySize) ? &SOUNDLIB_SoxrCalls : nullptr;
}

void SOUNDLIB_UseFiles(const char *sndfile, const char *soxr)
{
    std::lock_guard<std::mutex> hold(SOUNDLIB_Lock);
    // Assigning a fresh TLateLibrary drops the remembered outcome, success or failure. Both
    // libraries are reset even when only one name is given; the call tables keep their old
    // pointers until a later load settles.
    SOUNDLIB_SndfileLibrary = TLateLibrary{"libsndfile", sndfile ? sndfile : SOUNDLIB_SndfileFile};
    SOUNDLIB_SoxrLibrary = TLateLibrary{"libsoxr", soxr ? soxr : SOUNDLIB_SoxrFile};
}

#endif
