// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/BatchDelete/BatchDeleteObjects.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
constexpr uint32_t kStreamSize = 1024 * 1024;
constexpr int kDeleteThreadPriority = 1;

// A batch in the stream:
//
//   +0 u32 count (0 ends the thread)   +4 padding to 8   +8 count object pointers (null slots are skipped)
//
// Reader and writer ask the stream for the same sizes and alignments in the same order, so both sides agree on
// where a batch that wrapped around the end of the buffer continues.
struct BatchDeleteWorker
{
    BatchDeleteWorker() : stream(ThreadedStreamBuffer::kModeThreaded, kStreamSize, kMemGarbageCollector)
    {
        // Deletion is never urgent: between batches the thread sleeps at once instead of spinning a core.
        stream.SetReaderSpinCount(0);
    }

    Thread thread;
    ThreadedStreamBuffer stream;
};

// Held from Begin to Commit: the stream has a single writer, and a batch reserved by one thread must be published
// before another thread reserves the next.
Mutex s_WriterMutex;
BatchDeleteWorker* s_Worker = nullptr; // written under s_WriterMutex

uint32_t* ReserveCount(ThreadedStreamBuffer& stream)
{
    return static_cast<uint32_t*>(stream.GetWriteDataPointer(sizeof(uint32_t), alignof(uint32_t)));
}

Object** ReserveSlots(ThreadedStreamBuffer& stream, uint32_t count)
{
    return static_cast<Object**>(stream.GetWriteDataPointer(count * sizeof(Object*), alignof(Object*)));
}

void* BatchDeleteThreadMain(void* userData)
{
    ThreadedStreamBuffer& stream = static_cast<BatchDeleteWorker*>(userData)->stream;
    for (;;)
    {
        const uint32_t count = *static_cast<const uint32_t*>(stream.GetReadDataPointer(sizeof(uint32_t), alignof(uint32_t)));
        if (count == 0)
            break;
        Object* const* slots = static_cast<Object* const*>(stream.GetReadDataPointer(count * sizeof(Object*), alignof(Object*)));
        for (uint32_t i = 0; i < count; ++i)
            if (slots[i] != nullptr)
                DeleteUnregisteredObject(slots[i]);
        stream.ReadReleaseData();
    }
    stream.ReadReleaseData();
    return nullptr;
}
} // namespace

BatchDelete BatchDelete::Begin(size_t count)
{
    BatchDelete batch;
    batch.reservedCount = static_cast<uint32_t>(std::min<size_t>(count, kMaxObjects));
    if (batch.reservedCount == 0)
        return batch; // a count of 0 in the stream would end the thread
    s_WriterMutex.Lock();
    if (s_Worker != nullptr)
    {
        *ReserveCount(s_Worker->stream) = batch.reservedCount;
        batch.objects = ReserveSlots(s_Worker->stream, batch.reservedCount);
        batch.inStream = true;
    }
    else
    {
        batch.objects = static_cast<Object**>(KORVA_MALLOC(kMemGarbageCollector, batch.reservedCount * sizeof(Object*)));
    }
    return batch;
}

void BatchDelete::Commit(BatchDelete& batch)
{
    if (batch.reservedCount == 0)
        return;
    KORVA_ASSERT(batch.objectCount <= batch.reservedCount, "%u objects in a batch of %u", batch.objectCount, batch.reservedCount);

    LockObjectRegistry();
    for (uint32_t i = 0; i < batch.objectCount; ++i)
    {
        if (batch.objects[i] == nullptr)
            continue;
        // Unregistering zeroes the ID: an object met again in this batch (listed twice, as a component claimed
        // by two game objects of damaged data) keeps only its first slot, so it is deleted once.
        if (batch.objects[i]->GetInstanceID() == kInstanceIDNone)
        {
            batch.objects[i] = nullptr;
            continue;
        }
        Object::Unregister(batch.objects[i]);
    }
    std::fill(batch.objects + batch.objectCount, batch.objects + batch.reservedCount, nullptr);
    UnlockObjectRegistry();

    if (batch.inStream)
    {
        s_Worker->stream.WriteSubmitData();
    }
    else
    {
        for (uint32_t i = 0; i < batch.objectCount; ++i)
            DeleteUnregisteredObject(batch.objects[i]);
        KORVA_FREE(kMemGarbageCollector, batch.objects);
    }
    batch = BatchDelete();
    s_WriterMutex.Unlock();
}

void BatchDelete::DeleteByInstanceIDs(const InstanceID* ids, size_t count)
{
    while (count > 0)
    {
        BatchDelete batch = Begin(count);
        const uint32_t filled = batch.reservedCount;
        // The lookups and the unregistration form one step under the registry lock, so that no object found here
        // is destroyed by another thread before the batch takes it. Begin comes first: writer lock, then registry.
        LockObjectRegistry();
        for (uint32_t i = 0; i < filled; ++i)
            batch.objects[i] = FindObjectInInstanceIDMap(ids[i]);
        batch.objectCount = filled;
        Commit(batch);
        UnlockObjectRegistry();
        ids += filled;
        count -= filled;
    }
}

void StartBatchDeleteThread()
{
    Mutex::ScopedLock lock(s_WriterMutex);
    if (s_Worker != nullptr)
        return;
    BatchDeleteWorker* worker = KORVA_NEW(BatchDeleteWorker, kMemGarbageCollector)();
    worker->thread.SetName("BatchDeleteObjects");
    worker->thread.SetPriority(kDeleteThreadPriority);
    worker->thread.Run(&BatchDeleteThreadMain, worker, 0, -1);
    if (!worker->thread.IsRunning())
    {
        // Thread::Run logged the refusal; commits keep deleting on their own thread.
        KORVA_DELETE(worker, kMemGarbageCollector);
        return;
    }
    s_Worker = worker;
}

void StopBatchDeleteThread()
{
    Mutex::ScopedLock lock(s_WriterMutex);
    if (s_Worker == nullptr)
        return;
    *ReserveCount(s_Worker->stream) = 0;
    s_Worker->stream.WriteSubmitData();
    s_Worker->thread.WaitForExit(false);
    KORVA_DELETE(s_Worker, kMemGarbageCollector);
    s_Worker = nullptr;
}
