// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The media layer's work queues and timers, in place of the platform's dispatch queues:
// - `MediaQueue`: a serial queue of work items. Manual (the default) until `StartThread`: work then waits until
//   `RunPending` is called (tests pump it); with a thread, a worker runs items in order as they come.
// - The global queues (high, default and low priority) and the platform queue on which asset loading, status
//   observations, notifications and seek completions are delivered (`GetMediaPlatformQueue`).
// - `MediaTimer`: a repeating timer on a queue that fires at once and then every interval. Ticks come from the
//   queue's thread sleeping, or, while manual ticks are on (`SetManualTimerTicks`), only from `TickTimers`.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace media
{
class MediaQueue
{
public:
    MediaQueue() = default;
    ~MediaQueue();
    MediaQueue(const MediaQueue&) = delete;
    MediaQueue& operator=(const MediaQueue&) = delete;

    /// Queues the work; any thread.
    void Post(std::function<void()> work);
    /// Runs every item posted before the call (and those they post, until the queue is empty); returns how many
    /// ran. Manual queues only; any one thread at a time.
    size_t RunPending();
    size_t GetPendingCount() const;
    /// From now on a worker thread runs the items. Idempotent.
    void StartThread();
    /// Waits until the worker has run everything posted so far (a no-op for manual queues).
    void WaitIdle();
    /// Stops the worker after the items already posted; the queue is manual again.
    void StopThread();
    bool IsThreaded() const { return m_Thread.joinable(); }

private:
    void WorkerLoop();

    mutable std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::deque<std::function<void()>> m_Items;
    std::thread m_Thread;
    bool m_Stop = false;
    size_t m_Running = 0;
};

enum MediaQueuePriority
{
    kMediaQueueHigh,
    kMediaQueueDefault,
    kMediaQueueLow,
};

/// The process-wide global queue of that priority.
MediaQueue& GetGlobalMediaQueue(MediaQueuePriority priority);
/// Where the layer delivers asset loading completions, status observations, notifications and seek completions.
MediaQueue& GetMediaPlatformQueue();
/// Runs what waits on the manual ones of the global queues and the platform queue, until all of them are empty
/// (work on one may post to another); returns how many items ran. Threaded queues are left to their workers. A
/// player that drives the media clock itself calls it once per frame, so that loading, status changes and the
/// end of an item arrive in the same frames in every run.
size_t RunPendingMediaWork();
/// The thread on which audio processing taps are called (a threaded queue started on first use).
MediaQueue& GetMediaAudioQueue();

class MediaTimer
{
public:
    /// A stopped timer calling `handler` on `queue` every `intervalNs` (the leeway is kept for the record).
    MediaTimer(MediaQueue& queue, uint64_t intervalNs, uint64_t leewayNs, std::function<void()> handler);
    ~MediaTimer();
    /// Starts it: the first tick is posted at once.
    void Resume();
    /// Stops it; a tick already posted still runs. Any thread.
    void Cancel();
    bool IsRunning() const;
    uint64_t GetIntervalNs() const { return m_IntervalNs; }

    struct State;

private:
    std::shared_ptr<State> m_State;
    uint64_t m_IntervalNs;
};

/// While on, timers tick only through `TickTimers` (tests); off, each running timer has a thread that posts a tick
/// per interval. Set before creating timers.
void SetManualTimerTicks(bool manual);
/// Posts one tick of every running timer to its queue; returns how many were posted.
size_t TickTimers();
/// How many timers run now.
size_t GetRunningTimerCount();
} // namespace media
