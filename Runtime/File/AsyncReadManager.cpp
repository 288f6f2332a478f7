// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/AsyncReadManager.h"

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
// Reads files for callers either on a worker thread or directly. Request queues a pointer to the
// caller's command and signals the worker, which takes the whole queue, reads each command through
// its file cache and publishes the status in Complete. SyncRead does the same read on the calling
// thread with a second cache. The caller owns the command and must keep it and its buffer alive
// until the status leaves kAsyncReadInProgress.
constexpr size_t kReservedCommands = 16; // ordinary loading queues fewer: no allocation

AsyncReadManager* gAsyncReadManager = nullptr;
} // namespace

AsyncReadManager::AsyncReadManager() : m_Pending(kMemFile), m_ThreadCache(kMemFile), m_SyncCache(kMemFile)
{
    m_Pending.reserve(kReservedCommands);
    m_Thread.SetName("AsyncReadManager");
    // Started last, because the worker uses the queue reserved above at once.
    m_Thread.Run(&AsyncReadManager::Run, this, 0, -1);
}

AsyncReadManager::~AsyncReadManager()
{
    // The quit flag must be set before the signal: the signal wakes a sleeping worker, which then
    // finds the flag at its loop test. Without the signal, the wait for exit could block forever.
    m_Thread.SignalQuit();
    m_RequestSemaphore.Signal();
    m_Thread.WaitForExit(true);
}

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    {
        Mutex::ScopedLock lock(m_RequestMutex);
        // Set before the command is queued; set later, it could overwrite a status the worker had
        // already stored.
        command.m_Status.store(kAsyncReadInProgress, std::memory_order_relaxed);
        m_Pending.push_back(&command);
    }
    m_RequestSemaphore.Signal();
}

void AsyncReadManager::WaitForCompletion(AsyncReadCommand& command)
{
    // Acquire pairs with the release store in Complete, so a caller that sees the final status
    // also sees the buffer's contents.
    if (command.m_Status.load(std::memory_order_acquire) != kAsyncReadInProgress)
        return;
    {
        Mutex::ScopedLock lock(m_RequestMutex);
        // The read may have finished since the first test; without this second look the caller
        // would sleep for a signal nobody sends.
        if (command.m_Status.load(std::memory_order_relaxed) != kAsyncReadInProgress)
            return;
        command.m_Waiting = true;
    }
    // Completion stores the status and signals under the same mutex, so the signal cannot be missed.
    command.m_CompletionSemaphore.WaitForSignal();
    Mutex::ScopedLock lock(m_RequestMutex);
    command.m_Waiting = false;
}

void AsyncReadManager::SyncRead(AsyncReadCommand& command)
{
    // Held through the whole read, because another OpenFile could close the slot being read.
    Mutex::ScopedLock lock(m_SyncCacheMutex);
    command.m_Status.store(ReadThrough(m_SyncCache, command), std::memory_order_release);
}

void AsyncReadManager::CloseCachedFile(const core::string& path)
{
    // The two cache mutexes are never held together.
    {
        Mutex::ScopedLock lock(m_ThreadCacheMutex);
        m_ThreadCache.CloseFile(path);
    }
    Mutex::ScopedLock lock(m_SyncCacheMutex);
    m_SyncCache.CloseFile(path);
}

bool AsyncReadManager::IsFileCached(const core::string& path)
{
    bool cached;
    {
        Mutex::ScopedLock lock(m_ThreadCacheMutex);
        cached = m_ThreadCache.IsOpen(path);
    }
    Mutex::ScopedLock lock(m_SyncCacheMutex);
    // The caches are asked one after the other, so the answer describes two moments and may be
    // outdated on return.
    return cached || m_SyncCache.IsOpen(path);
}

int AsyncReadManager::ReadThrough(AsyncFileCache& cache, AsyncReadCommand& command)
{
    File* file = cache.OpenFile(command);
    if (file == nullptr)
        return kAsyncReadFailed;
    const uint64_t read = file->Read(command.m_Offset, command.m_Buffer, command.m_Size);
    // A short read counts as failed: 4096 bytes asked for with 1000 left in the file gives
    // kAsyncReadFailed.
    return read == command.m_Size ? kAsyncReadCompleted : kAsyncReadFailed;
}

void* AsyncReadManager::Run(void* userData)
{
    AsyncReadManager& manager = *static_cast<AsyncReadManager*>(userData);
    dynamic_array<AsyncReadCommand*> batch(kMemFile);
    batch.reserve(kReservedCommands);
    while (!manager.m_Thread.IsQuitSignaled())
    {
        manager.m_RequestSemaphore.WaitForSignal();
        {
            // One swap per wake-up; a signal whose commands an earlier pass took finds nothing.
            Mutex::ScopedLock lock(manager.m_RequestMutex);
            // Copying the queue out lets callers add requests while the slow reads run without the
            // request mutex.
            batch.assign(manager.m_Pending.begin(), manager.m_Pending.end());
            manager.m_Pending.clear();
        }
        manager.ReadBatch(batch);
        batch.clear();
    }
    return nullptr;
}

void AsyncReadManager::ReadBatch(dynamic_array<AsyncReadCommand*>& batch)
{
    for (AsyncReadCommand* command : batch)
    {
        // Looked at once, just before the read, so a later cancel has no effect. A cancelled
        // command is still completed, as failed, so that a waiter wakes.
        if (command->m_Cancelled.load(std::memory_order_relaxed) != 0)
        {
            Complete(*command, kAsyncReadFailed);
            continue;
        }
        int status;
        {
            // Locked per command, not per batch, so CloseCachedFile can get in between two reads.
            Mutex::ScopedLock lock(m_ThreadCacheMutex);
            status = ReadThrough(m_ThreadCache, *command);
        }
        Complete(*command, status);
    }
}

void AsyncReadManager::Complete(AsyncReadCommand& command, int status)
{
    Mutex::ScopedLock lock(m_RequestMutex);
    // The status is the last thing read or written here unless a waiter sleeps: an owner polling it may free the
    // command as soon as it changed. A sleeping waiter takes this mutex before it returns.
    const bool waiting = command.m_Waiting;
    command.m_Status.store(status, std::memory_order_release);
    if (waiting)
        command.m_CompletionSemaphore.Signal();
}

void CreateAsyncReadManager()
{
    if (gAsyncReadManager == nullptr)
        gAsyncReadManager = KORVA_NEW(AsyncReadManager, kMemFile)();
}

void DestroyAsyncReadManager()
{
    // The destructor waits for the worker to exit, so the pointer is cleared only after the thread
    // has gone.
    KORVA_DELETE(gAsyncReadManager, kMemFile);
    gAsyncReadManager = nullptr;
}

// Null before CreateAsyncReadManager and again after DestroyAsyncReadManager.
AsyncReadManager* GetAsyncReadManager()
{
    return gAsyncReadManager;
}
