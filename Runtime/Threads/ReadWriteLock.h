// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Reader/writer lock over one packed 64-bit state word and two semaphores.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Threads/Semaphore.h"

// State word layout:
//   bits  0..20  active readers  (21 bits)
//   bits 21..41  waiting readers (21 bits)
//   bits 42..63  writers, holding or waiting (22 bits)
// Uncontended locking is one compare-and-swap; semaphores are touched only when readers meet writers.
// Not recursive.
class ReadWriteLock
{
public:
    ReadWriteLock() = default;
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    class AutoReadLock
    {
    public:
        explicit AutoReadLock(ReadWriteLock& lock) : m_Lock(&lock) { m_Lock->ReadLock(); }
        ~AutoReadLock() { m_Lock->ReadUnlock(); }
        AutoReadLock(const AutoReadLock&) = delete;
        AutoReadLock& operator=(const AutoReadLock&) = delete;

    private:
        ReadWriteLock* m_Lock;
    };

    class AutoWriteLock
    {
    public:
        explicit AutoWriteLock(ReadWriteLock& lock) : m_Lock(&lock) { m_Lock->WriteLock(); }
        ~AutoWriteLock() { m_Lock->WriteUnlock(); }
        AutoWriteLock(const AutoWriteLock&) = delete;
        AutoWriteLock& operator=(const AutoWriteLock&) = delete;

    private:
        ReadWriteLock* m_Lock;
    };

    static constexpr uint64_t kFieldMask = (1ull << 21) - 1;
    static constexpr int kWaitingShift = 21;
    static constexpr int kWriterShift = 42;
    static constexpr uint64_t kWriterMask = (1ull << 22) - 1;

    static uint64_t ActiveReaders(uint64_t state) { return state & kFieldMask; }
    static uint64_t WaitingReaders(uint64_t state) { return (state >> kWaitingShift) & kFieldMask; }
    static uint64_t Writers(uint64_t state) { return (state >> kWriterShift) & kWriterMask; }
    uint64_t GetState() const { return m_State.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> m_State{0};
    Semaphore m_ReadersSemaphore;
    Semaphore m_WritersSemaphore;
};
