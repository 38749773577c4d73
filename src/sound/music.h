// The music player: one music file, a sampled stream (libsndfile: .wav .flac .ogg .mp3 and the rest
// it reads) or a tracker module (libopenmpt: .it .xm .s3m .mod and the rest), mixed into the one
// sound output. Every operation but MUSIC_Init does nothing while sound is not enabled.
// Demo thread, except MUSIC_GetVolume/MUSIC_SetVolume (also the main thread, F9); the mixer runs
// on the audio thread, or on the virtual clock in step with the presented frames (render mode).
#pragma once
#include <cstdint>

// SoundFlags bits (default 4: stereo, sinc), as the setup window's boxes set them:
constexpr int MUSIC_Flag8Bits = 1;       // output quantised to 8-bit precision
constexpr int MUSIC_FlagMono = 2;        // mono output, the two sides summed ("Stereo" unchecked);
                                         // without it stereo
constexpr int MUSIC_FlagInterpolate = 4; // "3D": module samples resampled with an 8-tap windowed sinc;
                                         // without it linear interpolation
// The output's channels for a set of SoundFlags: 1 with MUSIC_FlagMono, else 2.
constexpr int MUSIC_ChannelsFor(int flags) { return (flags & MUSIC_FlagMono) ? 1 : 2; }

// Volumes: 0..100 is the full range (linear amplitude, 100 = the file as decoded); 101..255 play
// as 100 (F9 turns the music on with 255). Other values are stored clamped to 0..255.
constexpr int MUSIC_FullVolume = 100;
constexpr int MUSIC_MaxVolume = 255;

// Starts the sound output at `frequency` Hz with the SoundFlags bits; true on success. On the
// virtual clock no device is opened: the music is mixed when the clock has advanced (MUSIC_Pump).
bool MUSIC_Init(int frequency, int flags);
// With the fallback on, an output device that cannot open does not stop the music: it is mixed on
// the clock, unheard, for whoever listens to it (the analyser's "music" source); one line says so.
void MUSIC_SetSilentFallback(bool on);
// Opens the music (stream loader first, module loader second); true on success or when not enabled.
bool MUSIC_Load(const char *fileName);
// Starts playing (from the beginning after loading; a playing music keeps playing).
void MUSIC_Play();
// Starts playing at module order `position` (0 = the beginning); a stream restarts from its start.
void MUSIC_PlayFrom(int position);
int MUSIC_GetVolume();
void MUSIC_SetVolume(int volume);
// Stops the output and releases the decoder; sound is disabled afterwards.
void MUSIC_Free();

// Render mode. On the virtual clock the music is mixed sample-exactly up to the clock's time:
// sample index floor(CLOCK_GetTime() * rate / 1000) of the output, counted from clock time 0 (so the
// music of a frame that ends at time t is everything before that index). Sample index s holds the
// sound of time s * 1000 / rate ms. The music capture source hears the same samples.
//
// Mixes up to the clock's present time; called by the take below, by MUSIC_SetVolume, MUSIC_Play,
// MUSIC_PlayFrom and by the analyser, so lazy calling changes nothing. Nothing on the wall clock.
void MUSIC_Pump();
// Pumps, then moves up to `maxFrames` sample frames (interleaved 16-bit, MUSIC_OutputChannels per
// frame, at MUSIC_OutputRate) of the music mixed since the last take into `out`; returns the frames
// written. Call it once per presented frame after CLOCK_AdvanceFrame: it returns exactly the samples
// of the elapsed time. Frames before MUSIC_Init, after MUSIC_Free or with sound off are not produced
// (0 returned): the caller writes silence for them. At most 30 s are kept for a late take.
int MUSIC_TakeFramePcm(std::int16_t *out, int maxFrames);
// Output sample index of the first frame the next take returns.
std::int64_t MUSIC_TakePosition();
int MUSIC_OutputRate();      // 0 while not enabled
int MUSIC_OutputChannels();  // 1 or 2, 0 while not enabled

// The copy of what the mixer plays, after the volume, as mono 16-bit at the output rate: called on
// the audio thread (wall clock) or inside MUSIC_Pump (virtual clock). Null removes the listener.
using TMusicListener = void (*)(const std::int16_t *mono, int count, int rate);
void MUSIC_SetListener(TMusicListener listener);

// Inspection for tests and the tool.
bool MUSIC_Enabled();
bool MUSIC_IsStream();
bool MUSIC_IsModule();
bool MUSIC_IsPlaying();
// Length of one pass through the music in seconds (0 when nothing is loaded).
double MUSIC_Duration();
// Loader attempts since MUSIC_Init: the stream loader is always asked first.
struct TMusicLoaderTrace {
    int streamTries;
    int moduleTries;
};
TMusicLoaderTrace MUSIC_LoaderTrace();
// Sample frames mixed since MUSIC_Init (wall clock: by the audio device).
std::int64_t MUSIC_MixedFrames();
