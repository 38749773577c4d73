// Shared by the recorder's files and nothing else: record_names.cpp (output names and the files
// written under NAME.part), record_encode.cpp (Y4M, PNG and the ffmpeg child), record_wav.cpp (the
// music WAV and the saved capture) and record.cpp (the run).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/record.h"
#include "platform/process.h"

// ---- Names and outputs (record_names.cpp) ------------------------------------------------------

// A file written under NAME.part and renamed to NAME once complete; the name "-" is standard
// output, written as it goes (no part, nothing to rename or remove).
struct TOutFile {
    std::FILE *file = nullptr;
    std::string path, part;
    bool bad = false;
    bool stream = false;  // standard output
};

// True when `text` ends with `tail` (ASCII letters in any case).
bool RECORD_EndsWith(const std::string &text, const char *tail);
// Opens PATH.part for writing; false after an error line.
bool RECORD_Open(TOutFile &f, const std::string &path);
// Writes all of `data`; the first failure is reported and marks the file bad.
bool RECORD_Write(TOutFile &f, const void *data, std::size_t size);
// Closes the file and gives it its name; false (and the part removed) when any write failed.
bool RECORD_Commit(TOutFile &f);
// Closes the file and removes the part.
void RECORD_Abandon(TOutFile &f);

// ---- Encoders (record_encode.cpp) --------------------------------------------------------------

// The YUV4MPEG2 stream header of a recording; its length.
int RECORD_Y4mHeader(char *header, std::size_t size, std::uint32_t width, std::uint32_t height, int fps);
// PNG frames are compressed for speed: zlib level 1 and no row filter. On the show's frames (flat
// areas and black scan lines) that is also smaller than the default level with adaptive filters,
// which the scan lines defeat. The same picture always gives the same bytes.
constexpr int RECORD_PngLevel = 1;
// One frame (0x00RRGGBB, `width` pixels a row) as written: a Y4M frame or a PNG file (raw frames for
// ffmpeg need no encoding). `reference` converts with the plain code instead of its SSE2 twin.
bool RECORD_Encode(TRecordKind kind, const std::uint32_t *frame, std::uint32_t width, std::uint32_t height,
                   bool reference, std::vector<std::uint8_t> *encoded);
// Copies `count` pixels with their top byte cleared (record_yuv.cpp), SSE2 and plain.
void RECORD_CopyFrame(std::uint32_t *to, const std::uint32_t *from, std::size_t count);
void RECORD_CopyFramePlain(std::uint32_t *to, const std::uint32_t *from, std::size_t count);
// Starts ffmpeg on raw frames of the recording's size into `videoPart` (video only).
bool RECORD_StartEncoder(const char *ffmpeg, const std::string &videoPart, std::uint32_t width,
                         std::uint32_t height, int fps, TProcess *encoder);
// ffmpeg opens names as URLs, protocols and options ("http://...", "pipe:1", "-y"): each file it is
// given is named "file:" and its absolute path, so a recording's name always stays a local file.
std::string RECORD_FfmpegFile(const std::string &path);
// Adds the WAV to ffmpeg's video-only file, into NAME.part, then renames it to NAME.
bool RECORD_Mux(const char *ffmpeg, const std::string &name, const std::string &videoPart,
                const std::string &wavName);

// ---- The music WAV and the saved capture (record_wav.cpp) --------------------------------------

struct TWavSink;  // libsndfile's handle on `out` (record_wav.cpp)
struct TWavFile {
    TOutFile out;
    int rate = 0, channels = 0;
    std::uint64_t frames = 0;
    TWavSink *sink = nullptr;
};

bool RECORD_WavOpen(TWavFile &w, const std::string &path, int rate, int channels);
bool RECORD_WavWrite(TWavFile &w, const std::int16_t *samples, std::uint64_t frames);
bool RECORD_WavSilence(TWavFile &w, std::uint64_t frames);
// Writes the final header and commits the file; false (and the part removed) on any failure.
bool RECORD_WavFinish(TWavFile &w);

// The music of a recording: the WAV and where it starts on the music's output.
struct TRecordMusic {
    TWavFile wav;
    std::int64_t originSample = -1;  // output sample index of slot 0
    std::vector<std::int16_t> pcm;
    bool discard = false;            // no WAV (Y4M on standard output): the music is taken and dropped
};

// Output sample frames that belong to `slots` video frames at `fps`.
std::int64_t RECORD_SamplesFor(const TRecordMusic &m, std::int64_t slots, int fps);
// Takes the music mixed since the last take and writes what falls inside `slots` video frames;
// what lies before slot 0 is dropped, gaps (no music yet, or after it ended) become silence. `last`
// fills the WAV up to the end of the last slot.
bool RECORD_TakeMusic(TRecordMusic &m, std::int64_t slots, int fps, bool last);

// What the analyser heard, saved to a WAV (-capture-save): the tap fills it as the analyser reads.
bool RECORD_CaptureStart(const std::string &path);
bool RECORD_CaptureOn();
// Writes what the tap gathered since the last drain.
void RECORD_CaptureDrain();
// Stops the tap and completes the file (true), or reports why it could not be written.
bool RECORD_CaptureFinish();
// Stops the tap and removes the part file.
void RECORD_CaptureAbandon();
const std::string &RECORD_CapturePath();

// ---- The frame pipeline (record_pipe.cpp) ------------------------------------------------------

// Where the frames go, fixed by the first frame; read by the writer thread.
struct TRecordTarget {
    TRecordKind kind = RECORD_Invalid;
    std::string name;                          // the -render name (PNG frame names)
    std::uint32_t width = 0, height = 0;       // the recording's size
    TOutFile *video = nullptr;                 // the Y4M file (or standard output)
    TProcess *encoder = nullptr;               // ffmpeg, fed raw frames
    std::vector<std::string> *pngs = nullptr;  // PNG frames written, in order
};

// Encoder threads for a kind of recording: as many as cores (at most 8) compress PNG frames, two
// convert Y4M frames, ffmpeg's raw frames need none (the writer thread alone). OMBRINE_RENDER_THREADS
// sets the number; 0 does every step on the show's thread with the plain conversion (the reference).
int RECORD_PipeThreads(TRecordKind kind);
// Starts the pipeline with `threads` (RECORD_PipeThreads); false after an error line.
bool RECORD_PipeStart(const TRecordTarget &target, int threads);
// The show's thread: `repeats` more frames of the previous picture, then this frame (none when `bits`
// is null). Waits while the ring is full; false once the recording has failed or been abandoned.
bool RECORD_PipePut(const std::uint32_t *bits, std::uint32_t width, std::uint32_t height, std::int32_t pitch,
                    std::int64_t repeats);
// Video frames written so far (any thread).
std::int64_t RECORD_PipeWritten();
bool RECORD_PipeFailed();
// Waits until every frame handed over is written and ends the threads; false when a write failed.
bool RECORD_PipeFinish();
// Writes nothing more and ends the threads.
void RECORD_PipeAbandon();
// Writes nothing more from now on; the threads and the show's thread notice at their next step.
// Safe in an interrupt handler (an atomic store).
void RECORD_PipeStop();
