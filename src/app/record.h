// The recorder of render mode and the run switches around it. `-render FILE` plays the show without
// any window, dialog or audio device on the virtual clock at `-fps N` (default 60) and writes every
// presented frame: YUV4MPEG2 (.y4m, 4:2:0 with centred chroma, BT.601 limited range; `-` for
// standard output), numbered PNG files (a folder, or a name holding %d), or an MP4/MKV made by an
// ffmpeg child process; the music as played goes to a 16-bit PCM WAV beside it. `-t`/`-frames` end
// a recording by length; Ctrl-C (SIGINT) or SIGTERM ends it at the current frame with every file
// complete, a second one abandons it. `-keys` works in every mode; `-capture-save FILE.wav` writes
// what the analyser heard (44100 Hz mono). Files are written under FILE.part and renamed when
// complete; a failed recording removes what it wrote.
// Main thread, except the frame sink (the thread that presents).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The run switches as given on the command line, whole (they are not stored settings, so nothing
// cuts them to a field's size). Empty: not given.
struct TRunSwitches {
    std::string render;       // -render NAME ("-": Y4M on standard output)
    std::string fps;          // -fps N: N, when a number follows -fps ("-fps" alone is the display switch)
    std::string seconds;      // -t SECONDS
    std::string frames;       // -frames N
    std::string keys;         // -keys SCRIPT
    std::string captureSave;  // -capture-save FILE.wav
};
// Reads the run switches from the argument array (entry 0 is the program path, letter case free):
// each takes the next argument as its value, whatever it holds; -fps only one that starts like a
// number ("30", "0", "-5", "5.5"). The last of each wins.
void RECORD_ReadSwitches(int count, char *const *args, TRunSwitches *switches);

// Prepares the run from the switches and GBL_Config before the video start-up: the key script, the
// capture saving and, in render mode, the settings a recording needs, the virtual clock, the
// interrupt handling and the output files. False (after an error line) when the run must not start:
// the program then ends with status 1.
bool RECORD_Begin(const TRunSwitches &switches);
bool RECORD_Begin(int count, char *const *args);
bool RECORD_Rendering();
// Finishes the files after the run (`ran`: the show ran to its end). Returns the exit status: 0; 1
// when something could not be written or a recording has nothing to show; 128 + the signal when
// SIGINT or SIGTERM ended the recording (its files complete, or removed after a second signal).
int RECORD_End(bool ran);

// Output kinds of a -render name.
enum TRecordKind : int { RECORD_Invalid = 0, RECORD_Y4m, RECORD_Png, RECORD_Ffmpeg };
// The kind of a name: .y4m, .mp4 or .mkv (any letter case), a name holding one %d (or %0Nd), or an
// existing folder (or a name ending in '/'); RECORD_Invalid otherwise.
TRecordKind RECORD_KindOf(const char *name);
// The WAV beside an output: the extension replaced (show.y4m: show.wav); a folder gets folder.wav,
// a pattern its text without the number and the extension (out/f%04d.png: out/f.wav).
std::string RECORD_WavName(const char *name);
// The file of frame `index` (from 0): the pattern's %d (or %0Nd) replaced; frames%06d.png in a
// folder. Empty when the pattern is not one number and literal text ("%%" is a percent sign).
std::string RECORD_FrameName(const char *name, std::int64_t index);

// BT.601 limited-range 4:2:0 with each chroma sample the mean of its 2 x 2 block (edges repeated):
// writes the Y plane (width x height), then U and V ((width + 1) / 2 x (height + 1) / 2 each).
void RECORD_ToYuv420(const std::uint32_t *bits, std::uint32_t width, std::uint32_t height, std::int32_t pitch,
                     std::uint8_t *out);
// The plain reference of the same conversion (RECORD_ToYuv420 is its SSE2 twin): the same bytes.
void RECORD_ToYuv420Plain(const std::uint32_t *bits, std::uint32_t width, std::uint32_t height, std::int32_t pitch,
                          std::uint8_t *out);
std::size_t RECORD_Yuv420Size(std::uint32_t width, std::uint32_t height);
