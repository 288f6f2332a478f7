// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/PhysicsKitGlue.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

// Connects the physics kit to engine memory, logging, jobs and byte buffers. The three accessors
// at the end hand out one shared allocator, error stream and dispatcher each, which kit start-up
// and scene creation pass to the kit. Memory streams are separate objects, made per use, with a
// write end and a read position over the same buffer.
void* PhysicsKitAllocator::allocate(size_t size, const char*, const char*, int)
{
    // The kit's type name and file are not used: the engine records its own call site.
    return AllocateMemory(size, 16, kMemPhysics, kAllocateOptionNone, __FILE__, __LINE__);
}

void PhysicsKitAllocator::deallocate(void* ptr)
{
    FreeMemory(ptr, kMemPhysics);
}

void ErrorStream::reportError(uint32_t code, const char* message, const char* file, int line)
{
    if (code == physkit::ErrorCode::kDebugWarning || code == physkit::ErrorCode::kPerfWarning)
        return;
    char text[kErrorStreamBufferSize];
    std::snprintf(text, sizeof(text), "[Physics.PhysX] %s", message ? message : "");
    LogMessageRecord record;
    record.message = text;
    if (code == physkit::ErrorCode::kDebugInfo)
    {
        record.mode = kLogModeLog;
    }
    else
    {
        record.mode = kLogModeError;
        record.file = file ? file : "";
        record.line = line;
    }
    ReportLogMessage(record);
}

namespace
{
// The release must follow the run, and the task is not touched after it, since releasing ends this
// job's hold on the task.
void RunKitTask(void* userData)
{
    physkit::BaseTask* task = static_cast<physkit::BaseTask*>(userData);
    task->run();
    task->release();
}
} // namespace

// On the main thread the task runs inside this call, so it is finished on return. From other
// threads it is queued, and the local fence is dropped because nobody here waits on it.
void PhysxJobDispatcher::submitTask(physkit::BaseTask& task)
{
    if (Thread::CurrentThreadIsMainThread())
    {
        RunKitTask(&task);
        return;
    }
    JobFence fence;
    ScheduleJob(&fence, RunKitTask, &task);
}

uint32_t PhysxJobDispatcher::getWorkerCount() const
{
    return static_cast<uint32_t>(GetJobQueueWorkerCount()) + 1;
}

MemoryStream::MemoryStream(MemLabelId label) : m_OwnsBuffer(true), m_Label(label)
{
    m_Buffer = static_cast<uint8_t*>(AllocateMemory(0, 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
}

MemoryStream::MemoryStream(const void* bytes, uint32_t length) : m_OwnsBuffer(bytes == nullptr), m_Label(kMemPhysics)
{
    m_BufferLength = length;
    m_WrittenSize = length;
    if (bytes)
        m_Buffer = static_cast<uint8_t*>(const_cast<void*>(bytes));
    else
        m_Buffer = static_cast<uint8_t*>(AllocateMemory(length, 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer)
        FreeMemory(m_Buffer, m_Label);
}

// Grows whenever the write would reach the end, even if it would just fit. From empty, 100 bytes
// give a length of 4096; 5000 more then add 10000, making 14096. An input stream starts with
// written size equal to length, so its first write moves to an owned copy and leaves the caller's
// bytes unchanged.
uint32_t MemoryStream::write(const void* src, uint32_t count)
{
    if (m_WrittenSize + count >= m_BufferLength)
    {
        const uint32_t growth = count <= 4096 ? 4096 : 2 * count;
        uint8_t* grown =
            static_cast<uint8_t*>(AllocateMemory(m_BufferLength + growth, 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
        if (m_WrittenSize)
            std::memcpy(grown, m_Buffer, m_WrittenSize);
        if (m_OwnsBuffer)
            FreeMemory(m_Buffer, m_Label);
        m_Buffer = grown;
        m_BufferLength += growth;
        m_OwnsBuffer = true;
    }
    if (count)
        std::memcpy(m_Buffer + m_WrittenSize, src, count);
    m_WrittenSize += count;
    return count;
}

uint32_t MemoryStream::read(void* dest, uint32_t count)
{
    // Bounded by what was written: the buffer grows in steps past the written bytes, and those bytes are
    // not data.
    const uint32_t left = m_WrittenSize > m_ReadPosition ? m_WrittenSize - m_ReadPosition : 0;
    // A request past the end is cut short, not refused: with 10 bytes written and 8 read, asking
    // for 4 copies 2 and returns 2, and the next read returns 0.
    const uint32_t n = count < left ? count : left;
    if (n)
        std::memcpy(dest, m_Buffer + m_ReadPosition, n);
    m_ReadPosition += n;
    return n;
}

PhysicsKitAllocator& GetPhysicsKitAllocator()
{
    static PhysicsKitAllocator allocator;
    return allocator;
}

ErrorStream& GetPhysicsErrorStream()
{
    static ErrorStream stream;
    return stream;
}

PhysxJobDispatcher& GetPhysxJobDispatcher()
{
    static PhysxJobDispatcher dispatcher;
    return dispatcher;
}
