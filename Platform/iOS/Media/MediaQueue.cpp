// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Media/MediaQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace media
{
MediaQueue::~MediaQueue()
{
    StopThread();
}

// Safe from several threads at once. Both the worker and WaitIdle callers wait on m_Changed, so
// every waiter is woken; waking one alone could pick a WaitIdle caller and leave the worker asleep
// with an item queued.
void MediaQueue::Post(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Items.push_back(std::move(work));
    }
    m_Changed.notify_all();
}

// Runs items in posting order on the calling thread until the queue is empty, including items that
// the work itself posts. The lock is held just for taking an item, so work may call Post on this
// same queue.
size_t MediaQueue::RunPending()
{
    size_t ran = 0;
    for (;;)
    {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_Items.empty())
                return ran;
            work = std::move(m_Items.front());
            m_Items.pop_front();
        }
        work();
        ++ran;
    }
}

// Counts queued items plus the one the worker is executing. An item run through RunPending is no
// longer counted once it has been taken.
size_t MediaQueue::GetPendingCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Items.size() + m_Running;
}

void MediaQueue::StartThread()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // A second call keeps the existing worker, so a threaded queue has one worker running its
    // items in order.
    if (m_Thread.joinable())
        return;
    m_Stop = false;
    m_Thread = std::thread([this] { WorkerLoop(); });
}

void MediaQueue::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;)
    {
        m_Changed.wait(lock, [this] { return m_Stop || !m_Items.empty(); });
        // Reached with an empty queue after a stop request only, so items queued before StopThread
        // still run before the thread ends.
        if (m_Items.empty())
            return;
        std::function<void()> work = std::move(m_Items.front());
        m_Items.pop_front();
        ++m_Running;
        lock.unlock();
        work();
        // Destroys the captures while the lock is free, since their destructors may post here, and
        // before m_Running drops, so WaitIdle returns after they are gone.
        work = nullptr;
        lock.lock();
        --m_Running;
        m_Changed.notify_all();
    }
}

// Returns at once without a worker, even if items are queued. Must not be called from work on this
// queue: m_Running would stay at 1 and the wait would never end.
void MediaQueue::WaitIdle()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    if (!m_Thread.joinable())
        return;
    m_Changed.wait(lock, [this] { return m_Items.empty() && m_Running == 0; });
}

void MediaQueue::StopThread()
{
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Thread.joinable())
            return;
        m_Stop = true;
        // The handle is moved out so the join can happen without m_Lock, which the worker needs to
        // drain the queue and leave.
        worker = std::move(m_Thread);
    }
    m_Changed.notify_all();
    worker.join();
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Stop = false;
}

// The process-wide queues are never destroyed: timers and workers may still post to them while other statics are
// destroyed at exit.
MediaQueue& GetGlobalMediaQueue(MediaQueuePriority priority)
{
    // The priority is the array index and is not checked, so its values must stay within 0 to 2.
    static MediaQueue* const s_Queues = new MediaQueue[3];
    return s_Queues[priority];
}

MediaQueue& GetMediaPlatformQueue()
{
    static MediaQueue* const s_Queue = new MediaQueue();
    return *s_Queue;
}

size_t RunPendingMediaWork()
{
    MediaQueue* const queues[] = {&GetGlobalMediaQueue(kMediaQueueHigh), &GetGlobalMediaQueue(kMediaQueueDefault),
                                  &GetGlobalMediaQueue(kMediaQueueLow), &GetMediaPlatformQueue()};
    size_t total = 0;
    // Repeats until a full pass runs nothing, because work on one queue may post to a queue
    // already visited. With passes running 3, 1 and 0 items the result is 4; the starting 1 just
    // enters the loop and is not added.
    for (size_t ran = 1; ran != 0; total += ran)
    {
        ran = 0;
        for (MediaQueue* queue : queues)
            if (!queue->IsThreaded())
                ran += queue->RunPending();
    }
    return total;
}

MediaQueue& GetMediaAudioQueue()
{
    static MediaQueue* const s_Queue = []
    {
        MediaQueue* queue = new MediaQueue();
        queue->StartThread();
        return queue;
    }();
    return *s_Queue;
}

// ---- Timers ----

struct MediaTimer::State
{
    MediaQueue* queue = nullptr;
    std::function<void()> handler;
    std::atomic<bool> running{false};
    std::mutex sleepLock;
    std::condition_variable wake;
    std::thread ticker;
};

namespace
{
std::mutex s_TimerLock;
std::vector<std::weak_ptr<MediaTimer::State>> s_Timers;
std::atomic<bool> s_ManualTicks{false};

void PostTick(const std::shared_ptr<MediaTimer::State>& state)
{
    // A queued tick does not keep the timer state alive, and the running flag is read again when
    // the tick runs, so ticks still queued at Cancel do nothing.
    std::weak_ptr<MediaTimer::State> weak = state;
    state->queue->Post(
        [weak]
        {
            if (std::shared_ptr<MediaTimer::State> alive = weak.lock())
                if (alive->running.load())
                    alive->handler();
        });
}
} // namespace

// The third argument is ignored. The queue is held by pointer and must outlive the timer.
MediaTimer::MediaTimer(MediaQueue& queue, uint64_t intervalNs, uint64_t, std::function<void()> handler)
    : m_State(std::make_shared<State>()), m_IntervalNs(intervalNs)
{
    m_State->queue = &queue;
    m_State->handler = std::move(handler);
}

MediaTimer::~MediaTimer()
{
    Cancel();
    std::lock_guard<std::mutex> lock(s_TimerLock);
    s_Timers.erase(std::remove_if(s_Timers.begin(), s_Timers.end(), [](const std::weak_ptr<State>& w) { return w.expired(); }),
                   s_Timers.end());
}

void MediaTimer::Resume()
{
    if (m_State->running.exchange(true))
        return;
    {
        std::lock_guard<std::mutex> lock(s_TimerLock);
        s_Timers.push_back(m_State);
    }
    // The first tick is posted immediately, not after one interval.
    PostTick(m_State);
    // The manual switch is read here alone, so changing it later does not affect a timer that is
    // already running.
    if (!s_ManualTicks.load())
    {
        std::shared_ptr<State> state = m_State;
        const uint64_t interval = m_IntervalNs;
        m_State->ticker = std::thread(
            [state, interval]
            {
                std::unique_lock<std::mutex> lock(state->sleepLock);
                while (state->running.load())
                {
                    state->wake.wait_for(lock, std::chrono::nanoseconds(interval), [&] { return !state->running.load(); });
                    if (state->running.load())
                        PostTick(state);
                }
            });
    }
}

void MediaTimer::Cancel()
{
    {
        // Clearing the flag under sleepLock keeps the ticker from testing it and then falling
        // asleep after the notification, which would make the join last up to a full interval.
        std::lock_guard<std::mutex> lock(m_State->sleepLock);
        if (!m_State->running.exchange(false))
            return;
    }
    m_State->wake.notify_all();
    if (m_State->ticker.joinable())
    {
        if (m_State->ticker.get_id() == std::this_thread::get_id())
            m_State->ticker.detach();
        else
            m_State->ticker.join();
    }
    std::lock_guard<std::mutex> lock(s_TimerLock);
    s_Timers.erase(std::remove_if(s_Timers.begin(), s_Timers.end(),
                                  [this](const std::weak_ptr<State>& w) { return w.expired() || w.lock() == m_State; }),
                   s_Timers.end());
}

bool MediaTimer::IsRunning() const
{
    return m_State->running.load();
}

void SetManualTimerTicks(bool manual)
{
    s_ManualTicks.store(manual);
}

size_t TickTimers()
{
    std::vector<std::shared_ptr<MediaTimer::State>> running;
    {
        std::lock_guard<std::mutex> lock(s_TimerLock);
        for (const std::weak_ptr<MediaTimer::State>& weak : s_Timers)
            if (std::shared_ptr<MediaTimer::State> state = weak.lock())
                if (state->running.load())
                    running.push_back(state);
    }
    // Posts after s_TimerLock is released; the strong references keep each state alive meanwhile.
    // Handlers run later, when their queue does, so the result counts ticks posted.
    for (const std::shared_ptr<MediaTimer::State>& state : running)
        PostTick(state);
    return running.size();
}

size_t GetRunningTimerCount()
{
    std::lock_guard<std::mutex> lock(s_TimerLock);
    size_t count = 0;
    for (const std::weak_ptr<MediaTimer::State>& weak : s_Timers)
        if (std::shared_ptr<MediaTimer::State> state = weak.lock())
            count += state->running.load() ? 1 : 0;
    return count;
}
} // namespace media
