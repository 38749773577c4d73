// The mailbox of the main thread: work that must run on the thread owning the window system (the one
// that opened the mailbox) is handed over by any other thread, which wakes the main thread and waits
// until its work is done; on the main thread the work runs at once. Used by every window backend.
#pragma once

using TMailboxWork = int (*)(void *request);
using TMailboxWake = void (*)();

// Main thread: the calling thread becomes the main thread and requests are taken from now on;
// `wake` interrupts the main thread's wait for events.
void MAILBOX_Open(TMailboxWake wake);
// Main thread: refuses further requests and serves those still queued.
void MAILBOX_StopServing();
// Main thread: the mailbox is closed; calls from now on return -1 on every thread.
void MAILBOX_Close();
bool MAILBOX_IsOpen();
bool MAILBOX_IsMainThread();
// Runs work(request) on the main thread and returns its result; -1 when no main thread serves
// requests (never opened, or stopped).
int MAILBOX_Call(TMailboxWork work, void *request);
// Main thread: runs every queued request, in order.
void MAILBOX_Serve();
