// Requests are queued under one mutex; the caller waits on a condition variable until the main
// thread has marked its entry done. Entries live on the callers' stacks.
#include "platform/mailbox.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {
// Lets other threads have work run on the main thread and wait for its result. MAILBOX_Call queues
// a pointer to an entry on its own stack, wakes the main thread and blocks until MAILBOX_Serve has
// run the work and set done. The queue, the serving flag and each entry's completion are guarded
// by MAILBOX_Lock.
struct TMailboxEntry {
    TMailboxWork work;
    void *request;
    int result;
    bool done;
};
}  // namespace

static std::thread::id MAILBOX_MainThread;
static std::atomic<bool> MAILBOX_Opened{false};
static TMailboxWake MAILBOX_Wake = nullptr;
static std::mutex MAILBOX_Lock;
static std::condition_variable MAILBOX_DoneSignal;
static std::deque<TMailboxEntry *> MAILBOX_Queue;
static bool MAILBOX_Serving = false;  // under MAILBOX_Lock

void MAILBOX_Open(TMailboxWake wake)
{
    MAILBOX_MainThread = std::this_thread::get_id();
    MAILBOX_Wake = wake;
    {
        std::lock_guard<std::mutex> guard(MAILBOX_Lock);
        MAILBOX_Serving = true;
    }
    MAILBOX_Opened.store(true, std::memory_order_release);
}

// Call it before MAILBOX_Close, after which the thread check fails and nothing is drained.
// Clearing the flag under the lock leaves no gap: an entry is either already queued and served
// below, or refused with -1.
void MAILBOX_StopServing()
{
    if (!MAILBOX_IsMainThread())
        return;
    {
        std::lock_guard<std::mutex> guard(MAILBOX_Lock);
        MAILBOX_Serving = false;
    }
    MAILBOX_Serve();
}

void MAILBOX_Close()
{
    MAILBOX_Opened.store(false, std::memory_order_release);
}

bool MAILBOX_IsOpen()
{
    return MAILBOX_Opened.load(std::memory_order_acquire);
}

bool MAILBOX_IsMainThread()
{
    return MAILBOX_Opened.load(std::memory_order_acquire) && std::this_thread::get_id() == MAILBOX_MainThread;
}

int MAILBOX_Call(TMailboxWork work, void *request)
{
    if (!MAILBOX_Opened.load(std::memory_order_acquire))
        return -1;
    // Queuing here would deadlock, as the main thread would wait for itself.
    if (std::this_thread::get_id() == MAILBOX_MainThread)
        return work(request);
    TMailboxEntry entry{work, request, 0, false};
    {
        std::lock_guard<std::mutex> guard(MAILBOX_Lock);
        if (!MAILBOX_Serving)
            return -1;
        MAILBOX_Queue.push_back(&entry);
    }
    if (MAILBOX_Wake)
        MAILBOX_Wake();
    std::unique_lock<std::mutex> lock(MAILBOX_Lock);
    // The predicate covers spurious wake-ups, signals meant for other callers, and work finished
    // before the wait began.
    MAILBOX_DoneSignal.wait(lock, [&entry] { return entry.done; });
    return entry.result;
}

void MAILBOX_Serve()
{
    for (;;) {
        TMailboxEntry *entry;
        {
            std::lock_guard<std::mutex> guard(MAILBOX_Lock);
            if (MAILBOX_Queue.empty())
                return;
            entry = MAILBOX_Queue.front();
            MAILBOX_Queue.pop_front();
        }
        // Runs without the lock, so other threads can queue meanwhile.
        const int result = entry->work(entry->request);
        {
            std::lock_guard<std::mutex> guard(MAILBOX_Lock);
            entry->result = result;
            // Once the lock is released after this, the caller may return and its entry vanish, so
            // the entry must not be touched again.
            entry->done = true;
        }
        // All callers share one signal, so waking just one could pick the wrong thread.
        MAILBOX_DoneSignal.notify_all();
    }
}
