// The recorder's frame pipeline. The show's thread copies each presented frame into a slot of a
// bounded ring and goes on drawing; encoder threads convert (Y4M) or compress (PNG) the slots in any
// order; one writer thread writes them strictly in order, so the bytes are those of the plain path
// that does every step on the show's thread (kept as the reference, OMBRINE_RENDER_THREADS=0). A
// full ring makes the show wait: no frame is ever dropped. The writer keeps the slot it wrote last
// until the next one is written, so a pause of the show can repeat that picture.
#include "app/record_local.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/log.h"

namespace {
enum TSlotState { SLOT_Free, SLOT_Filled, SLOT_Encoding, SLOT_Encoded };

struct TSlot {
    std::vector<std::uint32_t> pixels;  // the frame at the recording's size, top byte clear
    std::vector<std::uint8_t> encoded;  // as written: a Y4M frame or a PNG file (raw frames use `pixels`)
    std::int64_t repeats = 0;           // copies of the previous picture written before this slot
    bool picture = false;               // false: the slot only repeats the previous picture
    bool bad = false;                   // its encoding failed
    TSlotState state = SLOT_Free;
};

struct TPipe {
    TRecordTarget target;
    bool serial = true;
    std::vector<TSlot> ring;
    std::mutex lock;
    std::condition_variable toShow, toEncoders, toWriter;
    // Under `lock`: slots handed over, taken by an encoder, written (each counts up for ever; the
    // slot of number n is ring[n % ring.size()]).
    std::int64_t put = 0, claimed = 0, done = 0;
    bool closing = false;               // no more slots come: the threads end once all are written
    std::atomic<bool> failed{false};    // a write or an encoding failed, or the recording is abandoned
    std::atomic<std::int64_t> written{0};  // video frames written, repeats included
    std::int64_t held = -1;             // writer: ring index of the picture written last
    std::vector<std::thread> encoders;
    std::thread writer;
    bool running = false;
};
}  // namespace

static TPipe PIPE;

// One video frame of `slot` to the output; false after its error line.
static bool PIPE_WriteFrame(const TSlot &slot)
{
    const TRecordTarget &t = PIPE.target;
    if (t.kind == RECORD_Y4m)
        return RECORD_Write(*t.video, slot.encoded.data(), slot.encoded.size());
    if (t.kind == RECORD_Png) {
        TOutFile file;
        if (!RECORD_Open(file, RECORD_FrameName(t.name.c_str(), PIPE.written.load(std::memory_order_relaxed))))
            return false;
        RECORD_Write(file, slot.encoded.data(), slot.encoded.size());
        if (!RECORD_Commit(file))
            return false;
        t.pngs->push_back(file.path);
        return true;
    }
    // ffmpeg takes the frame as it lies in the slot: no copy on the way.
    if (!PROCESS_Write(t.encoder, slot.pixels.data(), slot.pixels.size() * 4)) {
        LOG_Error("ffmpeg stopped taking frames (see its message above)");
        return false;
    }
    return true;
}

static void PIPE_Encode(TSlot &slot)
{
    if (!slot.picture || PIPE.target.kind == RECORD_Ffmpeg || PIPE.failed.load(std::memory_order_relaxed))
        return;
    slot.bad = !RECORD_Encode(PIPE.target.kind, slot.pixels.data(), PIPE.target.width, PIPE.target.height,
                              PIPE.serial, &slot.encoded);
    if (slot.bad)
        PIPE.failed.store(true, std::memory_order_relaxed);
}

// Writes slot `index` of the ring: its repeats of the previous picture, then its own picture.
static void PIPE_WriteSlot(std::size_t index)
{
    const TSlot &slot = PIPE.ring[index];
    bool ok = !slot.bad && !PIPE.failed.load(std::memory_order_relaxed);
    for (std::int64_t i = 0; ok && i < slot.repeats && PIPE.held >= 0; i++) {
        ok = PIPE_WriteFrame(PIPE.ring[std::size_t(PIPE.held)]);
        if (ok)
            PIPE.written.fetch_add(1, std::memory_order_relaxed);
    }
    if (ok && slot.picture) {
        ok = PIPE_WriteFrame(slot);
        if (ok)
            PIPE.written.fetch_add(1, std::memory_order_relaxed);
    }
    if (!ok)
        PIPE.failed.store(true, std::memory_order_relaxed);
}

// Takes the slots in the order they were handed over. A slot that is not waiting for an encoder
// any more (one of repeats, or one another encoder took while it lay under a later number) is passed.
static void PIPE_EncoderThread()
{
    std::unique_lock<std::mutex> guard(PIPE.lock);
    for (;;) {
        PIPE.toEncoders.wait(guard, [] { return PIPE.claimed < PIPE.put || PIPE.closing; });
        if (PIPE.claimed >= PIPE.put)
            return;  // closing, and nothing is left to take
        TSlot &slot = PIPE.ring[std::size_t(PIPE.claimed++ % std::int64_t(PIPE.ring.size()))];
        if (slot.state != SLOT_Filled)
            continue;
        slot.state = SLOT_Encoding;
        guard.unlock();
        PIPE_Encode(slot);
        guard.lock();
        slot.state = SLOT_Encoded;
        PIPE.toWriter.notify_one();
    }
}

static void PIPE_WriterThread()
{
    const std::int64_t size = std::int64_t(PIPE.ring.size());
    std::unique_lock<std::mutex> guard(PIPE.lock);
    for (;;) {
        PIPE.toWriter.wait(guard, [size] {
            return (PIPE.done < PIPE.put && PIPE.ring[std::size_t(PIPE.done % size)].state == SLOT_Encoded) ||
                   (PIPE.closing && PIPE.done >= PIPE.put);
        });
        if (PIPE.done >= PIPE.put)
            break;
        const std::size_t index = std::size_t(PIPE.done % size);
        guard.unlock();
        PIPE_WriteSlot(index);
        guard.lock();
        // The picture written last stays until the next one is written; a slot of repeats goes at once.
        if (PIPE.ring[index].picture) {
            if (PIPE.held >= 0)
                PIPE.ring[std::size_t(PIPE.held)].state = SLOT_Free;
            PIPE.held = std::int64_t(index);
        } else {
            PIPE.ring[index].state = SLOT_Free;
        }
        PIPE.done++;
        PIPE.toShow.notify_one();
    }
    if (PIPE.held >= 0)
        PIPE.ring[std::size_t(PIPE.held)].state = SLOT_Free;
    PIPE.held = -1;
}

int RECORD_PipeThreads(TRecordKind kind)
{
    if (const char *forced = std::getenv("OMBRINE_RENDER_THREADS")) {
        char *end = nullptr;
        const long n = std::strtol(forced, &end, 10);
        if (end != forced && *end == 0 && n >= 0 && n <= 64)
            return int(n);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    if (kind == RECORD_Png)
        return int(cores < 1 ? 1 : cores > 8 ? 8 : cores);
    if (kind == RECORD_Y4m)
        return 2;  // the conversion is quick; two keep ahead of the show and the writer
    return 1;      // ffmpeg takes the slots as they are: the writer alone
}

bool RECORD_PipeStart(const TRecordTarget &target, int threads)
{
    TPipe &p = PIPE;
    p.target = target;
    p.serial = threads <= 0;
    p.put = p.claimed = p.done = 0;
    p.closing = false;
    p.failed.store(false);
    p.written.store(0);
    p.held = -1;
    const int encoders = p.serial || target.kind == RECORD_Ffmpeg ? 0 : threads;
    // Every encoder busy, one slot waiting for the writer, the one it holds and the one being filled.
    p.ring.assign(std::size_t(p.serial ? 2 : encoders + 3), TSlot{});
    const std::size_t pixels = std::size_t(target.width) * target.height;
    for (TSlot &slot : p.ring)
        slot.pixels.assign(pixels, 0);
    if (p.serial)
        return true;
    try {
        p.writer = std::thread(PIPE_WriterThread);
        for (int i = 0; i < encoders; i++)
            p.encoders.emplace_back(PIPE_EncoderThread);
    } catch (const std::system_error &e) {
        LOG_Error("Cannot start the recording's threads: %s", e.what());
        RECORD_PipeAbandon();
        return false;
    }
    p.running = true;
    return true;
}

// The frame into the slot: the recording's size, any other part black; a frame of another size
// gives its top left part.
static void PIPE_Fill(TSlot &slot, const std::uint32_t *bits, std::uint32_t width, std::uint32_t height,
                      std::int32_t pitch)
{
    const std::uint32_t rw = PIPE.target.width, rh = PIPE.target.height;
    if (width == rw && height == rh && pitch == std::int32_t(width)) {
        RECORD_CopyFrame(slot.pixels.data(), bits, slot.pixels.size());
        return;
    }
    if (width != rw || height != rh)
        std::fill(slot.pixels.begin(), slot.pixels.end(), 0u);
    const std::uint32_t w = std::min(width, rw), h = std::min(height, rh);
    for (std::uint32_t y = 0; y < h; y++)
        RECORD_CopyFrame(slot.pixels.data() + std::size_t(y) * rw, bits + std::int64_t(y) * pitch, w);
}

bool RECORD_PipePut(const std::uint32_t *bits, std::uint32_t width, std::uint32_t height, std::int32_t pitch,
                    std::int64_t repeats)
{
    TPipe &p = PIPE;
    if (p.failed.load(std::memory_order_relaxed))
        return false;
    const std::int64_t size = std::int64_t(p.ring.size());
    if (p.serial) {
        const std::size_t index = std::size_t(p.put % size);
        TSlot &slot = p.ring[index];
        slot.repeats = repeats;
        slot.picture = bits != nullptr;
        if (slot.picture)
            PIPE_Fill(slot, bits, width, height, pitch);
        PIPE_Encode(slot);
        PIPE_WriteSlot(index);
        if (slot.picture) {
            p.held = std::int64_t(index);
            p.put++;
        }
        return !p.failed.load(std::memory_order_relaxed);
    }
    std::unique_lock<std::mutex> guard(p.lock);
    TSlot &slot = p.ring[std::size_t(p.put % size)];
    // Woken by the writer; the time-out notices RECORD_PipeStop, which cannot wake anybody.
    while (slot.state != SLOT_Free && !p.failed.load(std::memory_order_relaxed))
        p.toShow.wait_for(guard, std::chrono::milliseconds(50));
    if (p.failed.load(std::memory_order_relaxed))
        return false;
    guard.unlock();
    // A free slot belongs to this thread alone until it is handed over below.
    slot.repeats = repeats;
    slot.picture = bits != nullptr;
    slot.bad = false;
    if (slot.picture)
        PIPE_Fill(slot, bits, width, height, pitch);
    guard.lock();
    const bool direct = !slot.picture || p.encoders.empty();  // nothing to encode: straight to the writer
    slot.state = direct ? SLOT_Encoded : SLOT_Filled;
    p.put++;
    if (direct)
        p.toWriter.notify_one();
    else
        p.toEncoders.notify_one();
    return true;
}

std::int64_t RECORD_PipeWritten()
{
    return PIPE.written.load(std::memory_order_relaxed);
}

bool RECORD_PipeFailed()
{
    return PIPE.failed.load(std::memory_order_relaxed);
}

static void PIPE_Join()
{
    TPipe &p = PIPE;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        p.closing = true;
    }
    p.toEncoders.notify_all();
    p.toWriter.notify_all();
    for (std::thread &t : p.encoders)
        if (t.joinable())
            t.join();
    p.encoders.clear();
    if (p.writer.joinable())
        p.writer.join();
    p.running = false;
}

bool RECORD_PipeFinish()
{
    PIPE_Join();
    return !PIPE.failed.load(std::memory_order_relaxed);
}

void RECORD_PipeStop()
{
    PIPE.failed.store(true, std::memory_order_relaxed);
}

void RECORD_PipeAbandon()
{
    PIPE.failed.store(true, std::memory_order_relaxed);
    PIPE.toShow.notify_all();
    PIPE_Join();
}
