// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include <algorithm>
#include <climits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Divides rather than masks, so the multiple need not be a power of two, only nonzero: (10, 4)
// gives 13 / 4 * 4 = 12.
uint32_t RoundUp(uint32_t value, uint32_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

uint32_t AlignStart(uint32_t position, uint32_t alignment)
{
    // Sizes are rounded up to at least 4, so positions stay multiples of 4 and smaller alignments
    // need no work.
    return alignment > 4 ? RoundUp(position, alignment) : position;
}

// The signed distance between two wrapping counters, clamped to [0, size].
uint32_t ClampDistance(uint32_t to, uint32_t from, uint32_t size)
{
    // Unsigned subtraction survives counter wrap: to = 16 and from = 0xFFFFFFF0 give 32. A
    // negative result means this side's base has moved past what the other side published, so
    // nothing is available yet.
    int32_t distance = static_cast<int32_t>(to - from);
    if (distance < 0)
        return 0;
    return std::min(static_cast<uint32_t>(distance), size);
}

// Takes a waiting flag back from 1 to 0; only the winner may signal the sleeper.
bool TakeWaitingFlag(std::atomic<int>& flag)
{
    int expected = 1;
    // The plain load keeps the common case, nobody waiting, free of a compare-and-swap. Sleeper
    // and publisher may both try to take the flag; one wins, so each raised flag yields one
    // signal.
    return flag.load(std::memory_order_seq_cst) == 1 && flag.compare_exchange_strong(expected, 0, std::memory_order_seq_cst);
}
} // namespace

ThreadedStreamBuffer::ThreadedStreamBuffer(MemLabelId label) : m_Label(label)
{
    // A virtual call in a constructor runs this class's version, so an override in a derived class
    // has no part here.
    ResetFields();
}

ThreadedStreamBuffer::ThreadedStreamBuffer(Mode mode, uint32_t size, MemLabelId label) : m_Label(label)
{
    ResetFields();
    Create(mode, size);
}

ThreadedStreamBuffer::ThreadedStreamBuffer(const void* data, uint32_t size) : m_Label(kMemDefault)
{
    ResetFields();
    m_Mode = kModeReadOnly;
    // The whole view counts as already published, so reads inside it stay on the fast path and the
    // first read past the end is fatal in HandleReadOverflow. The write limit stays 0, which sends
    // writes to the read-only check.
    m_InPlaceLimit = INT_MAX;
    m_Reader.m_Buffer = static_cast<const uint8_t*>(data);
    m_Reader.m_Size = size;
    m_Reader.m_Limit = size;
    m_WriterPublished.store(size, std::memory_order_relaxed);
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    KORVA_FREE(m_Label, m_Buffer);
    DestroySemaphores();
}

// Leaves m_Buffer, the semaphores, the hooks and the reader spin count alone. The relaxed stores
// order nothing between threads, so neither side may be running.
void ThreadedStreamBuffer::ResetFields()
{
    m_Mode = kModeReadOnly;
    m_InPlaceLimit = 0;
    m_ReaderPublished.store(0, std::memory_order_relaxed);
    m_WriterPublished.store(0, std::memory_order_relaxed);
    m_Reader.m_Buffer = nullptr;
    m_Reader.m_Position = 0;
    m_Reader.m_Limit = 0;
    m_Reader.m_Size = 0;
    m_Reader.m_Base = 0;
    m_Reader.m_WriterWaiting.store(0, std::memory_order_relaxed);
    m_Writer.m_Buffer = nullptr;
    m_Writer.m_Position = 0;
    m_Writer.m_Limit = 0;
    m_Writer.m_Size = 0;
    m_Writer.m_Base = 0;
    m_Writer.m_ReaderWaiting.store(0, std::memory_order_relaxed);
}

void ThreadedStreamBuffer::Create(Mode mode, uint32_t size)
{
    ResetFields();
    m_Mode = mode;
    if (size > 0)
    {
        // m_Buffer survives ResetFields, so a repeated Create resizes the old block instead of
        // leaking it. The 64-byte alignment makes aligned offsets aligned addresses too, for
        // alignments that divide 64.
        m_Buffer = static_cast<uint8_t*>(KORVA_REALLOC_ALIGNED(m_Label, m_Buffer, size, 64));
        m_Reader.m_Buffer = m_Buffer;
        m_Reader.m_Size = size;
        m_Writer.m_Buffer = m_Buffer;
        m_Writer.m_Size = size;
    }
    // A new stream is entirely writable, while the read limit stays 0 so that the first read
    // fetches the published position.
    m_Writer.m_Limit = size;
    if (mode == kModeThreaded)
        CreateSemaphores();
    m_InPlaceLimit = mode == kModeThreaded ? size / 2 : INT_MAX;
}

void ThreadedStreamBuffer::CreateSemaphores()
{
    // Existing semaphores are kept, so Create can be called again on a threaded stream.
    if (m_WriterSemaphore == nullptr)
        m_WriterSemaphore = KORVA_NEW(Semaphore, kMemThread)();
    if (m_ReaderSemaphore == nullptr)
        m_ReaderSemaphore = KORVA_NEW(Semaphore, kMemThread)();
}

void ThreadedStreamBuffer::DestroySemaphores()
{
    KORVA_DELETE(m_WriterSemaphore, kMemThread);
    KORVA_DELETE(m_ReaderSemaphore, kMemThread);
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
}

uint32_t ThreadedStreamBuffer::GetCurrentSize() const
{
    return m_Mode == kModeGrowable ? m_Writer.m_Position : m_Writer.m_Size;
}

void ThreadedStreamBuffer::ResetGrowable()
{
    // The allocation and the write limit stay, so the next recording reuses the capacity already
    // grown.
    m_Writer.m_Position = 0;
    m_WriterPublished.store(0, std::memory_order_release);
}

uint32_t ThreadedStreamBuffer::ComputeReadLimit(uint32_t writerPublished) const
{
    // With size 1024, reader base 0 and a writer that has wrapped and published 1088, the limit is
    // clamped to 1024. Once the reader wraps too, its base is 1024 and the limit becomes 64.
    return ClampDistance(writerPublished, m_Reader.m_Base, m_Reader.m_Size);
}

uint32_t ThreadedStreamBuffer::ComputeWriteLimit(uint32_t readerPublished) const
{
    // The writer may run at most one buffer length ahead of the reader. With size 1024, writer
    // base 1024 and the reader at 300, the limit is 300: bytes from there on are still unread.
    return ClampDistance(readerPublished + m_Writer.m_Size, m_Writer.m_Base, m_Writer.m_Size);
}

// Publishing is sequentially consistent: together with the waiting flags (also sequentially consistent) it forms
// the store-then-load handshake in which either the sleeper sees the new position or the publisher sees the flag.
void ThreadedStreamBuffer::PublishWritePosition()
{
    m_WriterPublished.store(m_Writer.m_Base + m_Writer.m_Position, std::memory_order_seq_cst);
}

void ThreadedStreamBuffer::PublishReadPosition()
{
    m_ReaderPublished.store(m_Reader.m_Base + m_Reader.m_Position, std::memory_order_seq_cst);
}

// Only reserves the range; the reader sees nothing until WriteSubmitData, so fill it before that.
// In the growable mode a later call may move the buffer and invalidate the pointer. Position 20,
// size 10 and alignment 16 give the range [32, 44).
void* ThreadedStreamBuffer::GetWriteDataPointer(uint32_t size, uint32_t alignment)
{
    uint32_t start = AlignStart(m_Writer.m_Position, alignment);
    uint32_t end = start + RoundUp(size, 4);
    if (end > m_Writer.m_Limit)
    {
        Range range = HandleWriteOverflow(start, end);
        start = range.m_Start;
        end = range.m_End;
    }
    m_Writer.m_Position = end;
    return m_Writer.m_Buffer + start;
}

void ThreadedStreamBuffer::WriteSubmitData()
{
    PublishWritePosition();
    WakeReader();
}

// Must repeat the writer's sequence of sizes and alignments, since both sides derive the ranges
// independently. In the threaded mode the bytes hold only until ReadReleaseData, after which the
// writer may overwrite them.
const void* ThreadedStreamBuffer::GetReadDataPointer(uint32_t size, uint32_t alignment)
{
    uint32_t start = AlignStart(m_Reader.m_Position, alignment);
    uint32_t end = start + RoundUp(size, 4);
    if (end > m_Reader.m_Limit)
    {
        Range range = HandleReadOverflow(start, end);
        start = range.m_Start;
        end = range.m_End;
    }
    m_Reader.m_Position = end;
    return m_Reader.m_Buffer + start;
}

void ThreadedStreamBuffer::ReadReleaseData()
{
    PublishReadPosition();
    if (m_Reader.m_WriterWaiting.load(std::memory_order_seq_cst) == 1)
        WakeWriter();
}

void ThreadedStreamBuffer::WakeReader()
{
    if (TakeWaitingFlag(m_Writer.m_ReaderWaiting))
        m_ReaderSemaphore->Signal();
}

void ThreadedStreamBuffer::WakeWriter()
{
    if (TakeWaitingFlag(m_Reader.m_WriterWaiting))
        m_WriterSemaphore->Signal();
}

void ThreadedStreamBuffer::CallReaderTick()
{
    // Acquire pairs with the release store in SetReaderTickHook, so the hook can be installed from
    // another thread.
    TickHook tick = m_ReaderTickHook.load(std::memory_order_acquire);
    if (tick != nullptr)
        tick(this);
}

ThreadedStreamBuffer::Range ThreadedStreamBuffer::HandleReadOverflow(uint32_t start, uint32_t end)
{
    if (end > m_Reader.m_Size)
    {
        // Moves the range to the buffer start as the writer did. With size 1024, 64 bytes at
        // position 1000 become [0, 64) and the base grows by 1024. Position is zeroed along with
        // it, so a release made by the tick hook publishes exactly the new base and hands the
        // skipped tail back.
        end -= start;
        start = 0;
        m_Reader.m_Position = 0;
        m_Reader.m_Base += m_Reader.m_Size;
    }
    uint32_t writerPublished = m_WriterPublished.load(std::memory_order_acquire);
    m_Reader.m_Limit = ComputeReadLimit(writerPublished);
    if (end <= m_Reader.m_Limit)
        return {start, end};

    // Without a writer thread nothing more will arrive: the reader has lost step with what was written. A value
    // larger than the whole buffer can never arrive either, writer thread or not.
    if (m_Mode != kModeThreaded)
        KORVA_FATAL("Read of %u bytes past the end of a stream holding %u", end - start, m_Reader.m_Limit);
    if (end > m_Reader.m_Size)
        KORVA_FATAL("Read of %u bytes past the end of a stream holding %u", end - start, m_Reader.m_Size);

    // Nothing is consumed while waiting: the tick (which gives consumed space back to the writer) runs once here and
    // once before sleeping, not on every pause, where its store would pull the writer's cache line each time.
    CallReaderTick();
    uint32_t spinCount = 0;
    do
    {
        bool spin = false;
        if (m_ReaderSpinHook != nullptr && m_ReaderSpinHook())
        {
            // While the hook returns true the count restarts, so the reader does not go to sleep.
            spinCount = 0;
            spin = true;
        }
        else
        {
            CurrentThreadPause();
        }
        if (!spin && spinCount < m_ReaderSpinCount)
        {
            ++spinCount;
            spin = true;
        }
        if (!spin)
        {
            // The flag goes up before the position is checked again; the other order could miss a
            // publish in between and sleep through it. If the writer has already taken the flag,
            // its own signal ends the wait.
            m_Writer.m_ReaderWaiting.store(1, std::memory_order_seq_cst);
            if (m_WriterPublished.load(std::memory_order_seq_cst) != writerPublished && TakeWaitingFlag(m_Writer.m_ReaderWaiting))
                m_ReaderSemaphore->Signal(); // data arrived meanwhile: the wait below returns at once
            if (TakeWaitingFlag(m_Reader.m_WriterWaiting))
                m_WriterSemaphore->Signal(); // never sleep while the writer sleeps
            if (m_ReaderWaitNotification != nullptr)
                m_ReaderWaitNotification(true);
            CallReaderTick();
            m_ReaderSemaphore->WaitForSignal();
            if (m_ReaderWaitNotification != nullptr)
                m_ReaderWaitNotification(false);
        }
        // A wake-up means only that the position moved, perhaps not far enough, so the limit is
        // tested again. The spin count is not restarted by sleeping, so a reader still short of
        // data sleeps again after one pause.
        writerPublished = m_WriterPublished.load(std::memory_order_acquire);
        m_Reader.m_Limit = ComputeReadLimit(writerPublished);
    } while (end > m_Reader.m_Limit);
    return {start, end};
}

ThreadedStreamBuffer::Range ThreadedStreamBuffer::HandleWriteOverflow(uint32_t start, uint32_t end)
{
    if (m_Mode == kModeGrowable)
    {
        // Doubles, or jumps straight to what is needed: 4096 bytes with an end of 10000 grow to
        // 10000, and an empty buffer starts at 4096.
        uint32_t newSize = std::max(2 * m_Writer.m_Size, std::max(end, kMinimumGrowableSize));
        m_Buffer = static_cast<uint8_t*>(KORVA_REALLOC_ALIGNED(m_Label, m_Buffer, newSize, 64));
        m_Reader.m_Buffer = m_Buffer;
        m_Reader.m_Size = newSize;
        m_Writer.m_Buffer = m_Buffer;
        m_Writer.m_Size = newSize;
        m_Writer.m_Limit = newSize;
        return {start, end};
    }
    if (m_Mode == kModeReadOnly)
        KORVA_FATAL("Write of %u bytes to a read-only stream", end - start);

    if (end > m_Writer.m_Size)
    {
        // The tail is left unused; the reader skips it because the same range overflows on its
        // side.
        end -= start;
        start = 0;
        m_Writer.m_Position = 0;
        m_Writer.m_Base += m_Writer.m_Size;
    }
    // The reader can never make room for a value larger than the whole buffer.
    if (end > m_Writer.m_Size)
        KORVA_FATAL("Write of %u bytes past the end of a stream holding %u", end - start, m_Writer.m_Size);
    uint32_t readerPublished = m_ReaderPublished.load(std::memory_order_acquire);
    m_Writer.m_Limit = ComputeWriteLimit(readerPublished);
    // Polls briefly before paying for a sleep. Nothing is published here, so bytes not yet
    // submitted stay invisible to the reader while the writer waits.
    for (uint32_t spin = 0; end > m_Writer.m_Limit && spin < kSpinCount; ++spin)
    {
        readerPublished = m_ReaderPublished.load(std::memory_order_acquire);
        m_Writer.m_Limit = ComputeWriteLimit(readerPublished);
    }
    while (end > m_Writer.m_Limit)
    {
        // Same handshake as in HandleReadOverflow with the roles swapped: raise the flag, check
        // the position again, then sleep.
        m_Reader.m_WriterWaiting.store(1, std::memory_order_seq_cst);
        if (m_ReaderPublished.load(std::memory_order_seq_cst) != readerPublished && TakeWaitingFlag(m_Reader.m_WriterWaiting))
            m_WriterSemaphore->Signal();
        if (TakeWaitingFlag(m_Writer.m_ReaderWaiting))
            m_ReaderSemaphore->Signal(); // a writer never sleeps while the reader sleeps
        if (m_WriterWaitNotification != nullptr)
            m_WriterWaitNotification(true);
        m_WriterSemaphore->WaitForSignal();
        if (m_WriterWaitNotification != nullptr)
            m_WriterWaitNotification(false);
        readerPublished = m_ReaderPublished.load(std::memory_order_acquire);
        m_Writer.m_Limit = ComputeWriteLimit(readerPublished);
    }
    return {start, end};
}

void ThreadedStreamBuffer::WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    // Rounding adds less than one padding unit, so this bound lets a padded chunk fit from offset
    // 0: 1000 bytes at alignment 16 take 1008.
    KORVA_ASSERT(m_Mode != kModeThreaded || chunkSize + std::max(alignment, 4u) <= m_Writer.m_Size,
                 "chunks of %u bytes do not fit a stream of %u", chunkSize, m_Writer.m_Size);
    uint32_t sizeWord = size;
    std::memcpy(GetWriteDataPointer(sizeof(sizeWord), 4), &sizeWord, sizeof(sizeWord));

    const uint8_t* source = static_cast<const uint8_t*>(data);
    const uint32_t padding = std::max(alignment, 4u);
    // The chunk size must be nonzero for the loop to advance. 2500 bytes in chunks of 1000 go out
    // as 1000, 1000 and 500. Publishing each one lets a block larger than the buffer pass through
    // while the reader drains it.
    for (uint32_t offset = 0; offset < size; offset += chunkSize)
    {
        uint32_t length = std::min(chunkSize, size - offset);
        uint32_t start = AlignStart(m_Writer.m_Position, alignment);
        uint32_t end = start + RoundUp(length, padding);
        if (end > m_Writer.m_Limit)
        {
            Range range = HandleWriteOverflow(start, end);
            start = range.m_Start;
            end = range.m_End;
        }
        m_Writer.m_Position = end;
        std::memcpy(m_Writer.m_Buffer + start, source, length);
        // The copy must come first: once the position is published, the reader may read these
        // bytes.
        PublishWritePosition();
        WakeReader();
        source += chunkSize;
    }
    // With a size of 0 the loop never runs, and this alone publishes the size word.
    PublishWritePosition();
    WakeReader();
}

void ThreadedStreamBuffer::ReadStreamingData(void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    // Steps over the size word; the value is not compared with the caller's size.
    GetReadDataPointer(sizeof(uint32_t), 4);

    uint8_t* destination = static_cast<uint8_t*>(data);
    const uint32_t padding = std::max(alignment, 4u);
    // Alignment and chunk size must equal the writer's, or the padding and wrap points differ and
    // the reader loses its place.
    for (uint32_t offset = 0; offset < size; offset += chunkSize)
    {
        uint32_t length = std::min(chunkSize, size - offset);
        uint32_t start = AlignStart(m_Reader.m_Position, alignment);
        uint32_t end = start + RoundUp(length, padding);
        if (end > m_Reader.m_Limit)
        {
            Range range = HandleReadOverflow(start, end);
            start = range.m_Start;
            end = range.m_End;
        }
        m_Reader.m_Position = end;
        if (destination != nullptr)
        {
            std::memcpy(destination, m_Reader.m_Buffer + start, length);
            destination += chunkSize;
        }
        // Comes after the copy, because the writer may reuse the space as soon as it is released.
        PublishReadPosition();
        if (m_Reader.m_WriterWaiting.load(std::memory_order_seq_cst) == 1)
            WakeWriter();
    }
}
