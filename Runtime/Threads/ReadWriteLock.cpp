// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Threads/ReadWriteLock.h"

namespace
{
// Each field is masked before shifting, so an oversized count cannot spill into its neighbour.
// Pack(2, 1, 1) is 2 | 1 << 21 | 1 << 42.
uint64_t Pack(uint64_t active, uint64_t waiting, uint64_t writers)
{
    return (active & ReadWriteLock::kFieldMask) | ((waiting & ReadWriteLock::kFieldMask) << ReadWriteLock::kWaitingShift) |
           ((writers & ReadWriteLock::kWriterMask) << ReadWriteLock::kWriterShift);
}
} // namespace

void ReadWriteLock::ReadLock()
{
    uint64_t oldState = m_State.load(std::memory_order_relaxed);
    uint64_t newState;
    do
    {
        // A writer that is merely waiting also counts here, so new readers queue behind it and
        // cannot starve it.
        if (Writers(oldState) != 0)
            newState = Pack(ActiveReaders(oldState), WaitingReaders(oldState) + 1, Writers(oldState));
        else
            newState = Pack(ActiveReaders(oldState) + 1, WaitingReaders(oldState), Writers(oldState));
    } while (!m_State.compare_exchange_weak(oldState, newState, std::memory_order_acquire, std::memory_order_relaxed));

    // oldState is the value the successful exchange replaced. WriteUnlock moves this reader to the
    // active count before signalling, so nothing is left to update after waking.
    if (Writers(oldState) != 0)
        m_ReadersSemaphore.WaitForSignal();
}

void ReadWriteLock::ReadUnlock()
{
    // Acquire as well: the last reader out wakes a waiting writer through the semaphore, so it must first take
    // over what the other readers released, or their reads would not happen before the writer's writes.
    uint64_t oldState = m_State.fetch_sub(1, std::memory_order_acq_rel);
    // oldState predates the subtraction, so 1 means this was the last active reader.
    if (ActiveReaders(oldState) == 1 && Writers(oldState) != 0)
        m_WritersSemaphore.Signal();
}

void ReadWriteLock::WriteLock()
{
    // The writer registers before it checks, which turns later readers into waiting ones at once.
    uint64_t oldState = m_State.fetch_add(1ull << kWriterShift, std::memory_order_acquire);
    if (ActiveReaders(oldState) != 0 || Writers(oldState) != 0)
        m_WritersSemaphore.WaitForSignal();
}

void ReadWriteLock::WriteUnlock()
{
    uint64_t oldState = m_State.load(std::memory_order_relaxed);
    uint64_t newState;
    do
    {
        uint64_t waiting = WaitingReaders(oldState);
        // All waiting readers become active together, ahead of the next writer. With 3 waiting
        // readers and 2 writers the new state is 3 active, 0 waiting, 1 writer; three signals
        // follow, and the last of those readers wakes the writer.
        newState = Pack(waiting, 0, Writers(oldState) - 1);
    } while (!m_State.compare_exchange_weak(oldState, newState, std::memory_order_release, std::memory_order_relaxed));

    uint64_t readers = ActiveReaders(newState);
    if (readers > 0)
        m_ReadersSemaphore.Signal(static_cast<int>(readers));
    else if (Writers(newState) > 0)
        m_WritersSemaphore.Signal();
}
