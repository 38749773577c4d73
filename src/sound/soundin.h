// The sound input analyser: records the capture source named by the Capture setting into a
// one-second ring buffer and, once per frame, turns the newest 1024 samples into the waveform, a
// 512-bin spectrum and seven level measures with their smoothed and previous values, which the
// intro's effects read. Demo thread; the capture callback writes the ring on the audio system's thread.
#pragma once
#include <cstdint>

constexpr int SOUNDIN_WindowSize = 1024;            // samples analysed per frame
constexpr int SOUNDIN_Bins = 512;                   // spectrum entries with a meaning for readers
constexpr int SOUNDIN_Rate = 44100;                 // capture format: mono, 16 bits signed
constexpr int SOUNDIN_BufferBytes = 88200;          // one second
constexpr int SOUNDIN_SkipBytes = 2 * SOUNDIN_WindowSize;  // read positions below this skip a frame

// The seven measures, in this order, index SOUNDIN_Measure / SOUNDIN_Smooth / SOUNDIN_Previous.
enum TSoundMeasure : int {
    SOUND_Volume, SOUND_Total, SOUND_Low, SOUND_Mid, SOUND_High, SOUND_Centroid, SOUND_Peak,
    SOUND_MeasureCount
};
// The gains have an order of their own.
enum TSoundGain : int {
    GAIN_Volume, GAIN_Low, GAIN_Mid, GAIN_High, GAIN_Total, GAIN_Centroid, GAIN_Peak, GAIN_Count
};

extern std::int16_t SOUNDIN_Window[SOUNDIN_WindowSize];  // the newest samples, oldest first
extern float SOUNDIN_Wave[SOUNDIN_WindowSize];           // Window[k] / 65536, -0.5 .. +0.5
// Spectrum[0..511] in 0..1; entries 512..1023 are transform scratch of no meaning to readers.
extern float SOUNDIN_Spectrum[2 * SOUNDIN_Bins];
extern float SOUNDIN_Measure[SOUND_MeasureCount];   // raw measures of the last analysis
extern float SOUNDIN_Smooth[SOUND_MeasureCount];    // (Smooth + raw) / 2 at each analysis
extern float SOUNDIN_Previous[SOUND_MeasureCount];  // Smooth before the last analysis
extern float SOUNDIN_Gain[GAIN_Count];              // 1.0; after a start Volume/Low/Mid 2, Centroid/Peak 0.5

// Starts capture from GBL_Config.Capture (empty = "device"); false, after a log line naming the
// source and the alternatives, when it cannot start (the intro then ends).
bool SOUNDIN_Start();
// Starts capture from `source`: "device" (the default capture device), "desktop" (what the machine
// plays: the monitor of the default output, PulseAudio), "music" (the intro's own music from the
// mixer; needs Sound on) or the path of a sound file libsndfile reads (any rate and channel count,
// converted to 44100 Hz mono and looped, following the clock). Keywords ignore case.
bool SOUNDIN_StartSource(const char *source);
// Starts capture from samples in memory (44100 Hz mono, copied), played once from clock time now
// and followed by silence; the tool feeds files through the analyser this way.
bool SOUNDIN_StartSamples(const std::int16_t *samples, std::int64_t count);
// Takes the 1024 samples before the ring's read position and analyses them; nothing when capture is
// not running or the read position is below 2048 bytes (just after a wrap).
void SOUNDIN_Update();
// The analysis proper over SOUNDIN_Window.
void SOUNDIN_Analyse();

// Receives every sample that enters the capture ring, in order (44100 Hz mono), on the thread that
// writes it: the capture or audio thread on the wall clock, the demo thread for file sources and
// on the virtual clock. For recording what the analyser heard; null removes it.
using TSoundTap = void (*)(const std::int16_t *samples, int count);
void SOUNDIN_SetTap(TSoundTap tap);

// Tests and the tool: stops the capture and returns every value and gain to its state before a start.
void SOUNDIN_Stop();
// The ring's read position in bytes (0 .. 88199): where the next captured sample will be written.
std::uint32_t SOUNDIN_ReadPosition();
bool SOUNDIN_Running();
