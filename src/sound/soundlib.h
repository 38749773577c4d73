// libsndfile (sound files read and written) and libsoxr (resampling) for the sound floor and the
// recorder. On Linux they are loaded from the system by their sonames when first used: a live show
// playing its module at the output's rate never needs them, nor the encoders and the OpenMP runtime
// they bring (about 1 MB resident). On Windows the static libraries are linked in and the tables hold
// their functions. Any thread.
#pragma once

#include <sndfile.h>
#include <soxr.h>

#include <cstddef>

// The calls of libsndfile that are made, with the library's own signatures.
struct TSndfileCalls {
    decltype(&sf_open) Open;
    decltype(&sf_open_virtual) OpenVirtual;
    decltype(&sf_close) Close;
    decltype(&sf_readf_float) ReadfFloat;
    decltype(&sf_writef_short) WritefShort;
    decltype(&sf_seek) Seek;
    decltype(&sf_strerror) Strerror;
    decltype(&sf_command) Command;
};

// The calls of libsoxr that are made (soxr_strerror is a macro of its header, no call).
struct TSoxrCalls {
    decltype(&soxr_create) Create;
    decltype(&soxr_delete) Delete;
    decltype(&soxr_process) Process;
    decltype(&soxr_output) Output;
    decltype(&soxr_set_input_fn) SetInputFn;
    decltype(&soxr_io_spec) IoSpec;
    decltype(&soxr_quality_spec) QualitySpec;
    decltype(&soxr_runtime_spec) RuntimeSpec;
};

// The calls, the library loaded on the first request and kept for the process's life. Null when it
// cannot be loaded or lacks one of them, with a line in `why` ("libsndfile cannot be loaded:
// libsndfile.so.1: cannot open shared object file: ..."); a failure is remembered, so later requests
// give the same line without searching again.
const TSndfileCalls *SOUNDLIB_Sndfile(char *why, std::size_t whySize);
const TSoxrCalls *SOUNDLIB_Soxr(char *why, std::size_t whySize);

// For tests on Linux: the file names the next requests load (null: the system's libraries), the
// calls loaded before forgotten (their libraries stay mapped). Only while no file or resampler of
// theirs is open. Does nothing on Windows.
void SOUNDLIB_UseFiles(const char *sndfile, const char *soxr);
