// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Reads byte ranges of files into caller-owned buffers on a thread of its own ("AsyncReadManager"),
// and serves synchronous reads of the same commands on the calling thread. Files stay open between
// reads in two small caches (one per kind of read). One instance per process; any thread may call it.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/File/AsyncFileCache.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

enum AsyncReadStatus : int
{
    kAsyncReadCompleted = 0,
    kAsyncReadInProgress = 1,
    kAsyncReadFailed = 2,
    kAsyncReadIdle = 3,
};

// Owned by the caller, who fills path, buffer, size and offset and reuses the record. Those four must
// not change while the command is in progress: the reading thread reads them without a lock.
struct AsyncReadCommand
{
    AsyncReadCommand() : m_Path(kMemString) {}
    AsyncReadCommand(const AsyncReadCommand&) = delete;
    AsyncReadCommand& operator=(const AsyncReadCommand&) = delete;

    core::string m_Path;
    void* m_Buffer = nullptr; // holds at least m_Size bytes
    uint64_t m_Size = 0;
    uint64_t m_Offset = 0;
    std::atomic<int> m_Status{kAsyncReadIdle}; // AsyncReadStatus; callers recycling a command set it to idle
    std::atomic<int> m_Cancelled{0};           // nonzero: fail without touching the file
    void* m_UserData = nullptr;                // the caller's own; never read by the manager
    bool m_Waiting = false;                    // a thread sleeps in WaitForCompletion (request mutex)
    Semaphore m_CompletionSemaphore;
};

class AsyncReadManager
{
public:
    /// Starts the reading thread.
    AsyncReadManager();
    /// Stops the thread (commands still queued are not read) and closes every cached file.
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    /// Queues a command that is not in progress; returns at once. Its status becomes in progress,
    /// then completed or failed (a missing file is logged, a short read fails).
    void Request(AsyncReadCommand& command);
    /// Blocks until the command is no longer in progress; one waiter per command.
    void WaitForCompletion(AsyncReadCommand& command);
    /// Reads on the calling thread; the status becomes completed or failed, never in progress.
    void SyncRead(AsyncReadCommand& command);
    /// Closes the file of that path in both caches where it is open; a queued read reopens it.
    void CloseCachedFile(const core::string& path);

    /// Inspection for diagnostics: whether either cache holds the path open.
    bool IsFileCached(const core::string& path);

private:
    static void* Run(void* userData);
    void ReadBatch(dynamic_array<AsyncReadCommand*>& batch);
    void Complete(AsyncReadCommand& command, int status);
    static int ReadThrough(AsyncFileCache& cache, AsyncReadCommand& command);

    // Constructed in this order, destroyed in reverse.
    dynamic_array<AsyncReadCommand*> m_Pending;
    Mutex m_RequestMutex; // the pending array and the status and waiting fields of handed-in commands
    Thread m_Thread;
    Semaphore m_RequestSemaphore; // signalled once per queued command
    AsyncFileCache m_ThreadCache;
    Mutex m_ThreadCacheMutex;
    AsyncFileCache m_SyncCache;
    Mutex m_SyncCacheMutex;
};

/// Creates the instance and starts its thread; engine start-up, main thread.
void CreateAsyncReadManager();
/// Shuts the instance down and frees it; player clean-up, main thread.
void DestroyAsyncReadManager();
/// Null before creation and after destruction.
AsyncReadManager* GetAsyncReadManager();
