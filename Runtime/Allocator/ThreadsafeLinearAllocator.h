// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Lock-free bump allocator over a few large blocks, for memory that jobs on any thread allocate and
// free within a few frames.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class MemoryManager;

// Header in the 16 bytes before each user pointer:
//   uint64 requested size
//   uint64 bits 0..7 block index, bit 8 from the fallback, bits 9..31 distance from the raw start,
//          bits 32..59 magic (0xD06F00D live, 0xDCDCDCD freed), bits 60..63 frame index
// A block is reused once every allocation in it is freed, and a current block starts again at its first byte then;
// allocations still alive four frames later are reported as leaks. Each thread takes a slot no live thread holds (the
// slot goes back when the thread ends; past kFrameSlotCount live threads they share slots in turn), and each slot has
// a current block of its own, so that threads bump and count in different blocks and do not share their cache lines.
// A slot's current block is set by the slot's first call, and replaced when it is full: by its previous block when no
// slot uses that one and it has no live allocations (its lines are still in the cache of the thread that bumped
// through them), else by such a free block that is no other slot's previous one, else by a new block, else by any
// free block. Slots that took whichever block was free passed a few blocks around between them, and every line a
// thread bumped through came over from another processor's cache.
class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    /// Takes the block table and the first block from the system at once.
    ThreadsafeLinearAllocator(int blockSize, int maxBlockCount, bool reportLeaks, const char* name, MemoryManager& manager);
    /// Frees every block and the table.
    ~ThreadsafeLinearAllocator() override;

    /// Any thread; falls back to TempOverflow when the request or the blocks run out.
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    /// Any thread; a pointer without a live header is reported and ignored.
    void Deallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    /// Advances the frame and reports allocations four frames old; main thread, once per frame.
    void FrameMaintenance(bool cleanup) override;

    int GetBlockCount() const { return m_BlockCount.load(std::memory_order_relaxed); }
    /// The current block of the calling thread's slot (-1: none, every block is full).
    int GetCurrentBlockIndex();
    /// Live allocations in a block.
    int GetBlockLiveCount(int index) const;
    /// The frame slot of the calling thread, taken at its first call to any linear allocator: one that no live
    /// thread holds, given back when the thread ends (with every slot held, threads share them in turn); any thread.
    static int GetCurrentThreadSlot();

    static constexpr uint64_t kMagicLive = 0xD06F00D;
    static constexpr uint64_t kMagicFreed = 0xDCDCDCD;
    static constexpr int kFrameCount = 4;
    static constexpr int kFrameSlotCount = 64;

private:
    // Each block on its own cache line: the current block's counters are written by every allocating thread, and the
    // frees of older blocks should not pull that line away from them.
    // The live allocation count in the upper 32 bits of `state`, the used bytes in the lower 32: an allocation counts
    // itself and takes its bytes in one addition, and an emptied block starts again at its first byte by one exchange,
    // which fails as soon as another allocation has counted itself in.
    struct alignas(64) Block
    {
        uint8_t* start;
        std::atomic<uint64_t> state;
    };
    static constexpr uint64_t kOneLive = uint64_t(1) << 32;
    static uint32_t LiveOf(uint64_t state) { return static_cast<uint32_t>(state >> 32); }
    static uint32_t UsedOf(uint64_t state) { return static_cast<uint32_t>(state); }
    static bool Rewind(Block& block, uint64_t emptied);
    // Live allocations per frame, split over slots that threads pick by a per-thread number, so that threads do not
    // all write one counter; a frame's count is the sum over the slots (a slot's share may be negative when blocks
    // are freed on another thread than the one that allocated them).
    static constexpr int kNoBlockYet = -2;
    struct alignas(64) FrameSlot
    {
        std::atomic<int> allocations[kFrameCount];
        std::atomic<int> currentBlock{kNoBlockYet}; // changed only under the mutex
        int previousBlock = -1;                     // the current block before; under the mutex
    };

    bool ObtainBlock(FrameSlot& slot, int current);
    bool IsCurrentInAnySlot(int index) const;
    FrameSlot& CurrentThreadFrameSlot();

    Block* m_Blocks;
    std::atomic<int> m_BlockCount{0};
    std::atomic<int> m_OverflowCount{0};
    int m_BlockSize;
    int m_MaxBlockCount;
    bool m_ReportLeaks;
    MemoryManager* m_Manager;
    Mutex m_Mutex;
    // Read on every call, written once a frame: kept apart from the counters written on every call.
    alignas(64) std::atomic<int> m_FrameIndex{0};
    FrameSlot m_FrameSlots[kFrameSlotCount] = {};
};
