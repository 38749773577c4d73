// Sound output and sound capture: one output device that a mixer fills from the audio system's
// thread, and one capture device (the default one, or the monitor of the default output) whose
// samples go to a receiver on the capture thread. The only code that touches the audio system.
// Open and close from one thread (the demo thread); the callbacks run on the audio system's threads.
#pragma once
#include <cstdint>

// Fills `frames` interleaved 16-bit sample frames of the channel count the output was opened with.
using TAudioMix = void (*)(std::int16_t *out, int frames, void *user);
// Receives `count` mono 16-bit samples at the rate the capture was opened with.
using TAudioReceive = void (*)(const std::int16_t *samples, int count, void *user);

// Opens the default output device at `rate` Hz, 1 or 2 channels, signed 16 bits, and starts it;
// the audio system converts to whatever the device takes. False (reason in AUDIO_LastError) on failure.
bool AUDIO_OpenOutput(int rate, int channels, TAudioMix mix, void *user);
// Stops the output (the mixer is not called any more once this returns) and closes it.
void AUDIO_CloseOutput();
bool AUDIO_OutputOpen();

enum TAudioCaptureKind {
    AUDIO_CaptureDefault,  // the default capture device
    AUDIO_CaptureMonitor,  // the monitor of the default output (where the audio system offers one)
};
// Opens and starts a capture device delivering mono 16-bit samples at `rate` Hz.
bool AUDIO_OpenCapture(TAudioCaptureKind kind, int rate, TAudioReceive receive, void *user);
void AUDIO_CloseCapture();
bool AUDIO_CaptureOpen();

// The audio system's text for the last failure of an open call ("" when none).
const char *AUDIO_LastError();
// The audio driver in use ("" while no device is open).
const char *AUDIO_DriverName();
// True while our code holds the audio system (a device is open); tests check that nothing
// touched it.
bool AUDIO_SubsystemActive();
// Number of times our code started the audio system since the process started.
int AUDIO_InitCount();
