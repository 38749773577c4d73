// Sound output and sound capture on SDL2 audio: one output device that a mixer fills from SDL's
// audio thread, and one capture device (the default one, or the monitor of the default output)
// whose samples go to a receiver on SDL's capture thread. The only code that touches SDL audio.
// Open and close from one thread (the demo thread); the callbacks run on SDL's threads.
#pragma once
#include <cstdint>

// Fills `frames` interleaved 16-bit sample frames of the channel count the output was opened with.
using TAudioMix = void (*)(std::int16_t *out, int frames, void *user);
// Receives `count` mono 16-bit samples at the rate the capture was opened with.
using TAudioReceive = void (*)(const std::int16_t *samples, int count, void *user);

// Opens the default output device at `rate` Hz, 1 or 2 channels, signed 16 bits, and starts it;
// SDL converts to whatever the device takes. False (reason in AUDIO_LastError) on failure.
bool AUDIO_OpenOutput(int rate, int channels, TAudioMix mix, void *user);
// Stops the output (the mixer is not called any more once this returns) and closes it.
void AUDIO_CloseOutput();
bool AUDIO_OutputOpen();

enum TAudioCaptureKind {
    AUDIO_CaptureDefault,  // the default capture device
    AUDIO_CaptureMonitor,  // the monitor of the default output (PulseAudio driver only)
};
// Opens and starts a capture device delivering mono 16-bit samples at `rate` Hz.
bool AUDIO_OpenCapture(TAudioCaptureKind kind, int rate, TAudioReceive receive, void *user);
void AUDIO_CloseCapture();
bool AUDIO_CaptureOpen();

// SDL's text for the last failure of an open call ("" when none).
const char *AUDIO_LastError();
// The audio driver in use ("" while no device is open).
const char *AUDIO_DriverName();
// True while our code holds SDL's audio subsystem (a device is open); tests check that nothing
// touched it.
bool AUDIO_SubsystemActive();
// Number of times our code initialised SDL's audio subsystem since the process started.
int AUDIO_InitCount();
