// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Byte stream between one writer and one reader: the command stream between the main thread and the graphics
// worker, the growable buffer that records display lists, and read-only views over recorded memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "Runtime/Allocator/MemoryLabels.h"

class Semaphore;

// Positions are 32-bit byte counters that wrap; only their differences are compared. The absolute position of a
// side is its buffer base plus its position in the buffer. A value that does not fit before the end of the buffer
// goes to the start: that side's base grows by the buffer size, and the other side, computing the same range,
// skips the same tail.
//
// Each side writes only its own block and its own published position. A side that must wait spins first, then
// raises its waiting flag (kept in the other side's block) and sleeps on its semaphore; the other side signals only
// after taking the flag back from 1 to 0 by compare-and-swap, so no wake-up is lost and none is spurious.
class alignas(64) ThreadedStreamBuffer
{
public:
    enum Mode
    {
        kModeThreaded = 0, // reader and writer on different threads; both semaphores exist
        kModeReadOnly = 1, // view over memory the caller owns
        kModeGrowable = 2, // single-thread buffer that doubles when full
    };

    // A byte range [m_Start, m_End) within the buffer.
    struct Range
    {
        uint32_t m_Start;
        uint32_t m_End;
    };

    using WaitNotification = void (*)(bool waiting);
    using SpinHook = bool (*)();
    using TickHook = void (*)(ThreadedStreamBuffer* stream);

    static constexpr uint32_t kMinimumGrowableSize = 4096;
    // Pauses a reader that finds no data spins before it sleeps: a few microseconds (a pause is about 25 ns here, up
    // to 50 ns on other processors), enough to catch the writer's next submit of a burst without a wake-up. Ten
    // thousand kept the device thread spinning for a quarter of a millisecond after every catch-up.
    static constexpr uint32_t kSpinCount = 200;

    /// An empty read-only stream with nothing allocated; Create makes it usable.
    explicit ThreadedStreamBuffer(MemLabelId label);
    ThreadedStreamBuffer(Mode mode, uint32_t size, MemLabelId label);
    /// A read-only view over `size` bytes the caller owns and keeps alive.
    ThreadedStreamBuffer(const void* data, uint32_t size);
    /// Frees an owned buffer and both semaphores.
    virtual ~ThreadedStreamBuffer();
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    /// Starts over in `mode` with a buffer of `size` bytes (0 allocates nothing); the owner, before either side runs.
    void Create(Mode mode, uint32_t size);

    // Writer side.
    /// Room for `size` bytes (rounded up to 4) at the next position aligned to `alignment`; waits for the reader in
    /// the threaded mode, grows in the growable mode.
    void* GetWriteDataPointer(uint32_t size, uint32_t alignment);
    template <typename T> void WriteValueType(const T& value)
    {
        std::memcpy(GetWriteDataPointer(sizeof(T), alignof(T)), &value, sizeof(T));
    }
    /// Publishes what was written and wakes a waiting reader.
    void WriteSubmitData();
    /// Writes a 32-bit size, then `size` bytes in chunks, publishing after every chunk: for blocks above the in-place
    /// limit. The chunk size must stay below the buffer size.
    void WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    /// Growable mode: starts writing again from the beginning of the buffer.
    void ResetGrowable();

    // Reader side.
    /// The next `size` bytes (rounded up to 4) at the next position aligned to `alignment`; waits for the writer in
    /// the threaded mode. Reading past the written data of a stream without a writer thread is fatal.
    const void* GetReadDataPointer(uint32_t size, uint32_t alignment);
    template <typename T> T ReadValueType()
    {
        T value;
        std::memcpy(&value, GetReadDataPointer(sizeof(T), alignof(T)), sizeof(T));
        return value;
    }
    /// Publishes what was consumed and wakes a waiting writer.
    void ReadReleaseData();
    /// Mirror of WriteStreamingData: skips the size word (the caller knows the size) and copies the chunks into
    /// `data`, or skips them when `data` is null.
    void ReadStreamingData(void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    /// Writer side: wakes the reader when it sleeps.
    virtual void WakeReader();
    /// Reader side: wakes the writer when it sleeps.
    void WakeWriter();
    /// Empties every field (read-only mode, no buffer); the owned buffer and semaphores stay allocated.
    virtual void ResetFields();
    /// Called when [start, end) passes the read limit; returns the range to read, waiting for the writer as needed.
    virtual Range HandleReadOverflow(uint32_t start, uint32_t end);
    /// Called when [start, end) passes the write limit; returns the range to write, waiting for the reader or growing.
    virtual Range HandleWriteOverflow(uint32_t start, uint32_t end);

    Mode GetMode() const { return m_Mode; }
    /// Largest block to read or write in one piece; larger ones go through the streaming calls.
    uint32_t GetInPlaceLimit() const { return m_InPlaceLimit; }
    /// Growable mode: bytes written; other modes: the buffer size.
    uint32_t GetCurrentSize() const;
    /// Bytes allocated for the buffer.
    uint32_t GetBufferSize() const { return m_Writer.m_Size; }
    const uint8_t* GetReadBuffer() const { return m_Reader.m_Buffer; }

    void SetReaderWaitNotification(WaitNotification notification) { m_ReaderWaitNotification = notification; }
    void SetWriterWaitNotification(WaitNotification notification) { m_WriterWaitNotification = notification; }
    void SetReaderSpinHook(SpinHook hook) { m_ReaderSpinHook = hook; }
    /// How many pauses a reader that finds no data spins before it sleeps (default kSpinCount). 0 suits a reader
    /// whose work is not urgent: it sleeps at once instead of burning a core after every piece of work.
    void SetReaderSpinCount(uint32_t count) { m_ReaderSpinCount = count; }
    void SetReaderTickHook(TickHook hook) { m_ReaderTickHook.store(hook, std::memory_order_release); }

private:
    struct alignas(64) ReaderBlock
    {
        const uint8_t* m_Buffer = nullptr;
        uint32_t m_Position = 0;
        uint32_t m_Limit = 0;
        uint32_t m_Size = 0;
        uint32_t m_Base = 0;
        std::atomic<int> m_WriterWaiting{0};
    };
    struct alignas(64) WriterBlock
    {
        uint8_t* m_Buffer = nullptr;
        uint32_t m_Position = 0;
        uint32_t m_Limit = 0;
        uint32_t m_Size = 0;
        uint32_t m_Base = 0;
        std::atomic<int> m_ReaderWaiting{0};
    };

    uint32_t ComputeReadLimit(uint32_t writerPublished) const;
    uint32_t ComputeWriteLimit(uint32_t readerPublished) const;
    void PublishWritePosition();
    void PublishReadPosition();
    void CallReaderTick();
    void CreateSemaphores();
    void DestroySemaphores();

    Mode m_Mode = kModeReadOnly;
    uint32_t m_InPlaceLimit = 0;
    uint8_t* m_Buffer = nullptr; // owned; null for a view
    MemLabelId m_Label;
    Semaphore* m_WriterSemaphore = nullptr; // the writer sleeps on it
    Semaphore* m_ReaderSemaphore = nullptr; // the reader sleeps on it

    alignas(64) std::atomic<uint32_t> m_ReaderPublished{0};
    alignas(64) std::atomic<uint32_t> m_WriterPublished{0};
    ReaderBlock m_Reader;
    WriterBlock m_Writer;

    WaitNotification m_ReaderWaitNotification = nullptr;
    WaitNotification m_WriterWaitNotification = nullptr;
    SpinHook m_ReaderSpinHook = nullptr;
    uint32_t m_ReaderSpinCount = kSpinCount;
    alignas(64) std::atomic<TickHook> m_ReaderTickHook{nullptr};
};
