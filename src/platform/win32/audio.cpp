// Sound on Win32. Output: a DirectSound streaming buffer that a mixer thread of ours keeps filled a
// little ahead of the play cursor. Capture of the default device: a DirectSound capture buffer of one
// second, read behind its capture cursor; where that cursor never moves (Wine's DirectSound), waveIn
// buffers instead. Capture of what the desktop plays: WASAPI loopback on the default output, converted
// to mono 16 bits at the asked rate.
#include "platform/audio.h"

#include <windows.h>

#include <mmsystem.h>

#include <audioclient.h>
#include <dsound.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

// Two independent halves, playback and capture, each keep their state in one static struct and run
// one worker thread that calls back into the user's function. An open call checks its arguments,
// fills the struct, gets the device running and marks itself open last or nearly last; the
// matching close raises `stop`, joins the worker and then drops the callback. Playback pulls
// samples from the mixer into a ring buffer, while the capture backends push mono samples through
// AUDIO_Deliver. Both halves share the error text set by a failing open and the counters behind
// AUDIO_SubsystemActive and AUDIO_InitCount.
static char AUDIO_Error[512] = "";
static std::atomic<int> AUDIO_Inits{0};
static std::atomic<int> AUDIO_Open{0};  // devices open (output and capture)
static const char *AUDIO_OutputDriver = "";
static const char *AUDIO_CaptureDriver = "";

// Keeps the HRESULT in hexadecimal after the text, so AUDIO_LastError tells the failing step as
// well as the system's reason.
static void AUDIO_Failed(const char *what, HRESULT result)
{
    std::snprintf(AUDIO_Error, sizeof AUDIO_Error, "%s (0x%08lx)", what, static_cast<unsigned long>(result));
}

static void AUDIO_Acquire()
{
    // Counts a start of the whole sound system, not of a device: only the step from 0 to 1 open
    // devices adds to AUDIO_Inits. Opening output, then capture, closing both and opening output
    // again gives 2.
    if (AUDIO_Open.fetch_add(1, std::memory_order_relaxed) == 0)
        AUDIO_Inits.fetch_add(1, std::memory_order_relaxed);
}

static void AUDIO_Release()
{
    // Must pair with one AUDIO_Acquire; both close functions return early when nothing is open, so
    // the count does not drop below 0.
    AUDIO_Open.fetch_sub(1, std::memory_order_relaxed);
}

static WAVEFORMATEX AUDIO_Pcm16(int rate, int channels)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.wBitsPerSample = 16;
    // A frame is one 16-bit sample per channel: 2 bytes mono, 4 bytes stereo. At 44100 Hz stereo
    // the next line gives 176400 bytes per second, from which the buffer sizes are derived.
    format.nBlockAlign = static_cast<WORD>(2 * channels);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    return format;
}

// ---- Output -----------------------------------------------------------------------------------
namespace {
struct TOutput {
    IDirectSound8 *sound = nullptr;
    // Doubles as the open flag: non-null means the output is open, so it has to go back to null on
    // failure and on close.
    IDirectSoundBuffer *buffer = nullptr;
    TAudioMix mix = nullptr;
    void *user = nullptr;
    int channels = 1;
    DWORD bytes = 0;       // buffer size
    DWORD ahead = 0;       // how far ahead of the play cursor the mixer keeps the buffer written
    DWORD block = 0;       // bytes per frame
    // A byte offset in 0..bytes-1 that stays on a frame boundary. AUDIO_OpenOutput sets it before
    // the thread starts; from then on the mixer thread alone moves it.
    DWORD next = 0;        // where the mixer writes next
    std::thread thread;
    std::atomic<bool> stop{false};
};
}  // namespace

static TOutput AUDIO_Output;

// Mixes `bytes` (whole frames) at the output's next write position.
static bool AUDIO_Fill(DWORD bytes)
{
    TOutput &o = AUDIO_Output;
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // The buffer is a ring, so a range running past its end comes back as two pieces: p1 up to the
    // end and p2 from the start. Without a wrap, p2 is null and n2 is 0.
    HRESULT r = o.buffer->Lock(o.next, bytes, &p1, &n1, &p2, &n2, 0);
    // A lost buffer has to be restored before it can be locked; this is tried once, and a second
    // failure leaves `next` unmoved so that a later round of the mixer loop tries again.
    if (r == DSERR_BUFFERLOST) {
        o.buffer->Restore();
        r = o.buffer->Lock(o.next, bytes, &p1, &n1, &p2, &n2, 0);
    }
    if (FAILED(r))
        return false;
    // A wrapped range means two calls of the mixer for one fill, in playing order, so the mixer
    // has to carry on where its previous call ended and accept varying frame counts.
    if (n1)
        o.mix(static_cast<std::int16_t *>(p1), static_cast<int>(n1 / o.block), o.user);
    if (n2)
        o.mix(static_cast<std::int16_t *>(p2), static_cast<int>(n2 / o.block), o.user);
    o.buffer->Unlock(p1, n1, p2, n2);
    // Advances by what was really locked and wraps: with 44100 bytes, next 42000 and 4000 bytes
    // written, the new position is 1900.
    o.next = (o.next + n1 + n2) % o.bytes;
    return true;
}

// The mixer thread: every few milliseconds, writes what the play cursor has freed up to `ahead`.
static void AUDIO_MixerLoop()
{
    TOutput &o = AUDIO_Output;
    while (!o.stop.load(std::memory_order_acquire)) {
        DWORD play = 0, write = 0;
        if (SUCCEEDED(o.buffer->GetCurrentPosition(&play, &write))) {
            // Bytes written but not yet played, measured round the ring. With bytes 44100, next
            // 2000 and play 40000 it is 6100; adding `bytes` first keeps the unsigned subtraction
            // from going below zero.
            DWORD written = (o.next + o.bytes - play) % o.bytes;
            // The mixer aims at 60 ms of a 250 ms buffer, so more than half cannot be a normal
            // lead; it means `next` lies behind the play cursor. With bytes 44100, next 10000 and
            // play 12000 the result is 42100, above 22050. Writing resumes at the write cursor
            // because the stretch between play and write cursor is already committed to the
            // device.
            if (written > o.bytes / 2) {
                // The play cursor overtook us (the thread was held up): start again at the write cursor.
                o.next = write - write % o.block;
                written = (o.next + o.bytes - play) % o.bytes;
            }
            if (written < o.ahead) {
                DWORD want = o.ahead - written;
                // The play cursor need not stand on a frame boundary; rounding down keeps `next`
                // aligned and the mixer working in whole frames. The remainder is picked up in a
                // later round.
                want -= want % o.block;
                if (want)
                    AUDIO_Fill(want);
            }
        }
        // Has to stay well below the 60 ms lead: a round may come late by nearly that much before
        // the sound breaks up.
        Sleep(5);
    }
}

bool AUDIO_OpenOutput(int rate, int channels, TAudioMix mix, void *user)
{
    AUDIO_Error[0] = 0;
    TOutput &o = AUDIO_Output;
    // There is one output for the process; a second open is refused and leaves the running one
    // untouched.
    if (o.buffer) {
        std::snprintf(AUDIO_Error, sizeof AUDIO_Error, "the sound output is already open");
        return false;
    }
    if (rate < 8000 || rate > 192000 || (channels != 1 && channels != 2) || !mix) {
        std::snprintf(AUDIO_Error, sizeof AUDIO_Error, "unsupported output %i Hz, %i channels", rate, channels);
        return false;
    }
    HRESULT r = DirectSoundCreate8(nullptr, &o.sound, nullptr);
    if (FAILED(r)) {
        AUDIO_Failed("cannot open the sound output: DirectSound has no output device", r);
        o.sound = nullptr;
        return false;
    }
    // The desktop window as the focus window, with global focus on the buffer: the music goes on
    // whichever window is in front.
    o.sound->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY);
    WAVEFORMATEX format = AUDIO_Pcm16(rate, channels);
    o.block = format.nBlockAlign;
    // Both sizes are cut to whole frames, since integer division can miss the boundary: 11025 Hz
    // stereo has 44100 bytes per second, a quarter is 11025, cut to 11024. The lead must stay
    // below half the buffer, or the overtaken test in AUDIO_MixerLoop would fire in normal
    // running.
    o.bytes = (format.nAvgBytesPerSec / 4) - (format.nAvgBytesPerSec / 4) % o.block;       // 250 ms
    o.ahead = (format.nAvgBytesPerSec * 6 / 100) - (format.nAvgBytesPerSec * 6 / 100) % o.block;  // 60 ms
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = o.bytes;
    desc.lpwfxFormat = &format;
    r = o.sound->CreateSoundBuffer(&desc, &o.buffer, nullptr);
    if (FAILED(r)) {
        AUDIO_Failed("cannot open the sound output: no DirectSound buffer", r);
        // Undoes the device creation, so a failed open leaves both pointers null and another
        // attempt can start afresh.
        o.sound->Release();
        o.sound = nullptr;
        o.buffer = nullptr;
        return false;
    }
    // Callback, user pointer and position have to be in place before the first fill, which already
    // uses them.
    o.mix = mix;
    o.user = user;
    o.channels = channels;
    o.next = 0;
    // The first 60 ms are mixed on the caller's thread, before playback starts, so that the play
    // cursor begins on real samples. The mixer is therefore called before this function returns;
    // later calls come from the mixer thread.
    AUDIO_Fill(o.ahead);
    o.buffer->Play(0, 0, DSBPLAY_LOOPING);
    // A previous close left this true; it must be cleared before the thread starts, or the loop
    // would end at once.
    o.stop.store(false, std::memory_order_release);
    o.thread = std::thread(AUDIO_MixerLoop);
    AUDIO_OutputDriver = "directsound";
    AUDIO_Acquire();
    return true;
}

void AUDIO_CloseOutput()
{
    TOutput &o = AUDIO_Output;
    if (!o.buffer)
        return;
    // The order matters: the thread uses the buffer and the callback until the join returns, so
    // neither may be released or cleared earlier. Since this waits for the mixer thread, the mix
    // callback itself must not call it.
    o.stop.store(true, std::memory_order_release);
    if (o.thread.joinable())
        o.thread.join();  // the mixer is not called once this returns
    o.buffer->Stop();
    o.buffer->Release();
    o.sound->Release();
    o.buffer = nullptr;
    o.sound = nullptr;
    o.mix = nullptr;
    AUDIO_OutputDriver = "";
    AUDIO_Release();
}

bool AUDIO_OutputOpen()
{
    return AUDIO_Output.buffer != nullptr;
}

// ---- Capture ----------------------------------------------------------------------------------
namespace {
struct TCapture {
    // The worker reads this, `user` and `rate` without a lock, so they are written before the
    // thread starts and stay unchanged until it has been joined.
    TAudioReceive receive = nullptr;
    void *user = nullptr;
    int rate = 44100;
    TAudioCaptureKind kind = AUDIO_CaptureDefault;
    std::thread thread;
    std::atomic<bool> stop{false};
    bool open = false;
};
}  // namespace

static TCapture AUDIO_Capture;

// Delivers mono 16-bit samples in pieces the receivers are used to (at most 512 at a time).
static void AUDIO_Deliver(const std::int16_t *samples, std::size_t count)
{
    while (count > 0) {
        // 1300 samples go out as 512, 512 and 276; a count of 0 makes no call. The pointer is good
        // for the duration of the call, as the callers reuse their memory.
        int n = count > 512 ? 512 : static_cast<int>(count);
        AUDIO_Capture.receive(samples, n, AUDIO_Capture.user);
        samples += n;
        count -= static_cast<std::size_t>(n);
    }
}

// waveIn: a few 20 ms buffers handed round; false when no device opens.
static bool AUDIO_WaveInLoop(std::atomic<bool> &stop, bool reportOnly)
{
    // With `reportOnly` the device is opened and closed again without recording, which is how
    // AUDIO_OpenCapture learns on its own thread whether waveIn can work. The real run opens it
    // anew on the capture thread.
    WAVEFORMATEX format = AUDIO_Pcm16(AUDIO_Capture.rate, 1);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HWAVEIN device = nullptr;
    MMRESULT m = waveInOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT);
    if (m != MMSYSERR_NOERROR) {
        CloseHandle(event);
        std::snprintf(AUDIO_Error, sizeof AUDIO_Error,
                      "cannot open the default capture device: no waveIn device (%u)", static_cast<unsigned>(m));
        return false;
    }
    if (reportOnly) {
        waveInClose(device);
        CloseHandle(event);
        return true;
    }
    constexpr int count = 4;
    // One fiftieth of a second per buffer: 882 samples or 1764 bytes at 44100 Hz. All four share
    // one block, which must not move or be freed while the device holds the headers.
    const std::size_t samples = static_cast<std::size_t>(AUDIO_Capture.rate / 50);
    std::vector<std::int16_t> memory(samples * count);
    WAVEHDR headers[count] = {};
    for (int i = 0; i < count; i++) {
        headers[i].lpData = reinterpret_cast<LPSTR>(memory.data() + samples * i);
        headers[i].dwBufferLength = static_cast<DWORD>(samples * 2);
        waveInPrepareHeader(device, &headers[i], sizeof headers[i]);
        waveInAddBuffer(device, &headers[i], sizeof headers[i]);
    }
    waveInStart(device);
    while (!stop.load(std::memory_order_acquire)) {
        // The timeout bounds how long a stop request goes unnoticed when the device delivers
        // nothing. The event does not say which buffer is full, so all headers are looked at after
        // each wait.
        WaitForSingleObject(event, 50);
        for (WAVEHDR &h : headers)
            if (h.dwFlags & WHDR_DONE) {
                AUDIO_Deliver(reinterpret_cast<const std::int16_t *>(h.lpData), h.dwBytesRecorded / 2);
                // Clears just the done bit and keeps the prepared bit, which waveInAddBuffer
                // needs. Delivery comes first, because once queued again the memory belongs to the
                // device.
                h.dwFlags &= ~WHDR_DONE;
                waveInAddBuffer(device, &h, sizeof h);
            }
    }
    // Takes back the buffers still queued; unpreparing or closing would fail while the device
    // holds them. What they had recorded so far is not delivered.
    waveInReset(device);
    for (WAVEHDR &h : headers)
        waveInUnprepareHeader(device, &h, sizeof h);
    waveInClose(device);
    CloseHandle(event);
    return true;
}

// DirectSound capture: one second of mono 16 bits, read up to the read cursor every 10 ms. Returns
// false (with the buffer released) when the cursor has not moved in its first 300 ms.
static bool AUDIO_DirectSoundLoop(IDirectSoundCaptureBuffer *buffer, DWORD bytes, std::atomic<bool> &stop)
{
    DWORD last = 0;
    // Recording already runs when this thread starts, so reading begins at the current cursor
    // instead of at offset 0.
    buffer->GetCurrentPosition(nullptr, &last);
    const DWORD started = GetTickCount();
    bool moved = false;
    std::vector<std::int16_t> samples;
    while (!stop.load(std::memory_order_acquire)) {
        Sleep(10);
        DWORD read = 0;
        if (FAILED(buffer->GetCurrentPosition(nullptr, &read)))
            break;
        // Drops an odd byte so that a 16-bit sample is not split between two reads.
        read -= read % 2;
        if (read == last) {
            // Only a cursor that has not moved at all leads to false and so to waveIn; once it has
            // moved, a later standstill is just waited out. The unsigned tick difference stays
            // right when GetTickCount wraps.
            if (!moved && GetTickCount() - started > 300)
                return false;
            continue;
        }
        moved = true;
        // Distance round the ring, right as long as less than one second passes between reads.
        // With bytes 88200, last 88000 and read 1000 it is 1200: 200 bytes at the end and 1000 at
        // the start, joined below into 600 samples.
        const DWORD size = (read + bytes - last) % bytes;
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        if (SUCCEEDED(buffer->Lock(last, size, &p1, &n1, &p2, &n2, 0))) {
            samples.resize((n1 + n2) / 2);
            std::memcpy(samples.data(), p1, n1);
            if (n2)
                std::memcpy(reinterpret_cast<char *>(samples.data()) + n1, p2, n2);
            buffer->Unlock(p1, n1, p2, n2);
            AUDIO_Deliver(samples.data(), samples.size());
        }
        // Moves on even when the lock failed, so that stretch is skipped rather than read again.
        last = read;
    }
    // True covers both a requested stop and a failed cursor query; neither makes the caller turn
    // to waveIn. The buffer is left for the caller to release.
    return true;
}

// Owns both DirectSound objects from here on and releases them on this thread. A null `buffer`
// means that AUDIO_OpenCapture has already found waveIn usable.
static void AUDIO_DefaultCaptureThread(IDirectSoundCapture8 *capture, IDirectSoundCaptureBuffer *buffer, DWORD bytes)
{
    bool done = true;
    if (buffer) {
        done = AUDIO_DirectSoundLoop(buffer, bytes, AUDIO_Capture.stop);
        buffer->Stop();
        buffer->Release();
        capture->Release();
        // DirectSound is let go before waveIn opens the same device. The driver name thus changes
        // from "directsound" to "waveIn" some 300 ms after the open call returned.
        if (!done) {
            AUDIO_CaptureDriver = "waveIn";
            AUDIO_WaveInLoop(AUDIO_Capture.stop, false);
        }
        return;
    }
    AUDIO_WaveInLoop(AUDIO_Capture.stop, false);
}

// WASAPI loopback of the default output: its mix format converted to mono 16 bits at `rate` by
// linear interpolation. `ready` gets 1 once started, -1 on failure (the reason in AUDIO_Error).
static void AUDIO_LoopbackThread(std::atomic<int> *ready)
{
    // COM is set up per thread, and the audio interfaces are created, used and released on this
    // one.
    HRESULT r = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const bool comUp = SUCCEEDED(r);
    IMMDeviceEnumerator *devices = nullptr;
    IMMDevice *output = nullptr;
    IAudioClient *client = nullptr;
    IAudioCaptureClient *captureClient = nullptr;
    WAVEFORMATEX *mixFormat = nullptr;
    bool started = false;
    const char *failure = nullptr;
    // Each step needs the pointer from the one before, so the chain stops at the first failure
    // with `r` and `failure` describing it; pointers not reached stay null for the cleanup.
    // Loopback is asked for on a playback endpoint, and the buffer length counts units of 100 ns,
    // so 10000000 is one second.
    if (FAILED(r = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                    reinterpret_cast<void **>(&devices))))
        failure = "what the desktop plays cannot be recorded: this system offers no audio endpoints";
    else if (FAILED(r = devices->GetDefaultAudioEndpoint(eRender, eConsole, &output)))
        failure = "what the desktop plays cannot be recorded: there is no default sound output";
    else if (FAILED(r = output->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                         reinterpret_cast<void **>(&client))) || FAILED(r = client->GetMixFormat(&mixFormat)))
        failure = "what the desktop plays cannot be recorded: the sound output gives no audio client";
    else if (FAILED(r = client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, 10000000, 0,
                                           mixFormat, nullptr)))
        failure = "what the desktop plays cannot be recorded: this audio system offers no loopback capture";
    else if (FAILED(r = client->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void **>(&captureClient))))
        failure = "what the desktop plays cannot be recorded: no loopback capture client";
    else if (FAILED(r = client->Start()))
        failure = "what the desktop plays cannot be recorded: the loopback capture does not start";
    else
        started = true;
    bool isFloat = false;
    int bits = 16;
    if (mixFormat) {
        bits = mixFormat->wBitsPerSample;
        isFloat = mixFormat->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
        if (mixFormat->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
            auto *ext = reinterpret_cast<WAVEFORMATEXTENSIBLE *>(mixFormat);
            // The sub-format GUIDs carry the format tag in their first field.
            isFloat = ext->SubFormat.Data1 == WAVE_FORMAT_IEEE_FLOAT;
        }
        // The conversion below reads 32-bit floats or 16-bit integers; 24-bit or 32-bit integer
        // output is refused. `r` still holds the success of Start here, hence the explicit E_FAIL
        // for the message.
        if (started && !(isFloat && bits == 32) && bits != 16) {
            started = false;
            failure = "what the desktop plays cannot be recorded: the output's sample format is not float or 16-bit";
            r = E_FAIL;
        }
    }
    if (!started) {
        // The text is written before the release store, so the opener sees it complete once it
        // reads -1.
        AUDIO_Failed(failure, r);
        ready->store(-1, std::memory_order_release);
    } else {
        // `ready` points at a local variable of AUDIO_OpenCapture, which may return as soon as it
        // sees a nonzero value; it must not be touched after this store.
        ready->store(1, std::memory_order_release);
        const int channels = mixFormat->nChannels;
        const double step = double(mixFormat->nSamplesPerSec) / AUDIO_Capture.rate;  // source frames per sample
        // Place between `previous` (0) and `current` (1). Both values outlive the packet loop, so
        // packet borders leave no seam in the output.
        double position = 0.0;                                                        // in the source stream
        float previous = 0.0f;
        std::vector<std::int16_t> out;
        while (!AUDIO_Capture.stop.load(std::memory_order_acquire)) {
            Sleep(10);
            UINT32 packet = 0;
            // Empties all packets queued since the last sleep. A failed GetBuffer leaves this
            // inner loop alone, and the next round tries again.
            while (SUCCEEDED(captureClient->GetNextPacketSize(&packet)) && packet > 0) {
                BYTE *data = nullptr;
                UINT32 frames = 0;
                DWORD flags = 0;
                if (FAILED(captureClient->GetBuffer(&data, &frames, &flags, nullptr, nullptr)))
                    break;
                out.clear();
                // Mono by the mean of the channels; the rate by linear interpolation across packets.
                for (UINT32 f = 0; f < frames; f++) {
                    float sum = 0.0f;
                    for (int c = 0; c < channels; c++) {
                        // Data of a packet flagged silent is to be ignored; its frames still pass
                        // through as zeros, so the output keeps its length in time.
                        if (flags & AUDCLNT_BUFFERFLAGS_SILENT)
                            continue;
                        if (isFloat)
                            sum += reinterpret_cast<const float *>(data)[f * channels + c];
                        else
                            sum += reinterpret_cast<const std::int16_t *>(data)[f * channels + c] / 32768.0f;
                    }
                    const float current = sum / channels;
                    // Emits the output samples that fall between two source frames. From 24000 to
                    // 48000 Hz the step is 0.5: the first frame gives positions 0, 0.5 and 1,
                    // later ones 0.5 and 1. From 96000 to 48000 Hz the step is 2, and after the
                    // start every second frame gives none.
                    while (position <= 1.0) {
                        float v = previous + (current - previous) * static_cast<float>(position);
                        // A float mix can exceed full scale; 1.2 would become 39320, which does
                        // not fit 16 bits.
                        v = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v;
                        out.push_back(static_cast<std::int16_t>(v * 32767.0f));
                        position += step;
                    }
                    position -= 1.0;
                    previous = current;
                }
                // The samples are already converted into `out`, so the system gets its packet back
                // before the receiver spends time on them.
                captureClient->ReleaseBuffer(frames);
                AUDIO_Deliver(out.data(), out.size());
            }
        }
        client->Stop();
    }
    // Reached after success and failure alike. The interfaces go in reverse order of creation, and
    // COM is closed last because they need it.
    if (mixFormat)
        CoTaskMemFree(mixFormat);
    if (captureClient)
        captureClient->Release();
    if (client)
        client->Release();
    if (output)
        output->Release();
    if (devices)
        devices->Release();
    if (comUp)
        CoUninitialize();
}

bool AUDIO_OpenCapture(TAudioCaptureKind kind, int rate, TAudioReceive receive, void *user)
{
    AUDIO_Error[0] = 0;
    TCapture &c = AUDIO_Capture;
    if (c.open) {
        std::snprintf(AUDIO_Error, sizeof AUDIO_Error, "the capture device is already open");
        return false;
    }
    if (!receive || rate < 8000 || rate > 192000) {
        std::snprintf(AUDIO_Error, sizeof AUDIO_Error, "unsupported capture rate %i Hz", rate);
        return false;
    }
    c.receive = receive;
    c.user = user;
    c.rate = rate;
    c.kind = kind;
    c.stop.store(false, std::memory_order_release);
    if (kind == AUDIO_CaptureMonitor) {
        // Lives on this stack frame, so the function waits until the thread has reported before it
        // returns.
        std::atomic<int> ready{0};
        c.thread = std::thread(AUDIO_LoopbackThread, &ready);
        while (ready.load(std::memory_order_acquire) == 0)
            Sleep(1);
        if (ready.load(std::memory_order_acquire) < 0) {
            // The join lets the thread finish its cleanup and leaves `c.thread` free to be
            // assigned in a later open; assigning over a joinable thread would end the program.
            c.thread.join();
            return false;
        }
        AUDIO_CaptureDriver = "wasapi";
    } else {
        // Part of the buffer is read at a time; one second of samples, as the analyser expects.
        IDirectSoundCapture8 *capture = nullptr;
        IDirectSoundCaptureBuffer *buffer = nullptr;
        WAVEFORMATEX format = AUDIO_Pcm16(rate, 1);
        const DWORD bytes = format.nAvgBytesPerSec;
        HRESULT r = DirectSoundCaptureCreate8(nullptr, &capture, nullptr);
        if (SUCCEEDED(r)) {
            DSCBUFFERDESC desc{};
            desc.dwSize = sizeof desc;
            desc.dwBufferBytes = bytes;
            desc.lpwfxFormat = &format;
            r = capture->CreateCaptureBuffer(&desc, &buffer, nullptr);
            if (SUCCEEDED(r))
                r = buffer->Start(DSCBSTART_LOOPING);
            // Covers both a failed creation and a failed start. Nulling both pointers is what
            // sends this function and the capture thread to waveIn.
            if (FAILED(r)) {
                if (buffer)
                    buffer->Release();
                capture->Release();
                buffer = nullptr;
                capture = nullptr;
            }
        }
        if (!buffer) {
            // No DirectSound capture: waveIn, if it has a device.
            if (!AUDIO_WaveInLoop(c.stop, true))
                return false;
            AUDIO_CaptureDriver = "waveIn";
        } else {
            AUDIO_CaptureDriver = "directsound";
        }
        c.thread = std::thread(AUDIO_DefaultCaptureThread, capture, buffer, bytes);
    }
    // Set last, so that a failed open leaves the capture closed and AUDIO_CloseCapture does
    // nothing.
    c.open = true;
    AUDIO_Acquire();
    return true;
}

void AUDIO_CloseCapture()
{
    TCapture &c = AUDIO_Capture;
    if (!c.open)
        return;
    // `receive` can still be called until the join returns, so it is cleared afterwards; the
    // receiver must not call this function itself, as it would wait for its own thread.
    c.stop.store(true, std::memory_order_release);
    if (c.thread.joinable())
        c.thread.join();
    c.open = false;
    c.receive = nullptr;
    AUDIO_CaptureDriver = "";
    AUDIO_Release();
}

bool AUDIO_CaptureOpen()
{
    return AUDIO_Capture.open;
}

const char *AUDIO_LastError()
{
    return AUDIO_Error;
}

const char *AUDIO_DriverName()
{
    // With both devices open the output's driver is the one named; with none open the result is an
    // empty string.
    if (AUDIO_Output.buffer)
        return AUDIO_OutputDriver;
    return AUDIO_Capture.open ? AUDIO_CaptureDriver : "";
}

bool AUDIO_SubsystemActive()
{
    return AUDIO_Open.load(std::memory_order_relaxed) > 0;
}

int AUDIO_InitCount()
{
    return AUDIO_Inits.load(std::memory_order_relaxed);
}
