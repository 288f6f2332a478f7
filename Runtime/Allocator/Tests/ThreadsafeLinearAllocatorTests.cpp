// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
const char kOldAllocations[] =
    "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";
const char kRemaining[] =
    "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";
const char kHint[] = "To Debug, enable the define: TLA_DEBUG_STACK_LEAK in ThreadsafeLinearAllocator. This will output the "
                     "callstacks of the leaked "
                     "allocations";

uint64_t ThreadsafeLinearAllocatorHeaderWord(const void* pointer)
{
    uint64_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(pointer) - 8, sizeof(word));
    return word;
}

size_t CountOccurrences(const std::string& text, const char* part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
} // namespace

TEST(ThreadsafeLinearAllocator, AllocationAliveFourFramesLaterIsReportedOnce)
{
    ThreadsafeLinearAllocator allocator(4096, 2, true, "test linear", GetMemoryManager());
    void* block = allocator.Allocate(64, 16);
    LogCapture log;
    for (int frame = 1; frame <= 3; ++frame)
        allocator.FrameMaintenance(false);
    EXPECT_EQ(log.Text(), "") << "three frames old is still allowed";
    allocator.FrameMaintenance(false);
    EXPECT_EQ(CountOccurrences(log.Text(), kOldAllocations), 1u);
    EXPECT_EQ(CountOccurrences(log.Text(), kHint), 1u);
    log.Clear();
    for (int frame = 5; frame <= 12; ++frame)
        allocator.FrameMaintenance(false);
    EXPECT_EQ(log.Text(), "");
    allocator.Deallocate(block);
}

TEST(ThreadsafeLinearAllocator, LeakReportsCanBeTurnedOff)
{
    ThreadsafeLinearAllocator allocator(4096, 2, false, "test linear", GetMemoryManager());
    void* block = allocator.Allocate(64, 16);
    LogCapture log;
    for (int frame = 0; frame < 5; ++frame)
        allocator.FrameMaintenance(false);
    allocator.FrameMaintenance(true);
    EXPECT_FALSE(log.Contains(kOldAllocations));
    allocator.Deallocate(block);
}

TEST(ThreadsafeLinearAllocator, CleanupReportsRemainingAllocationsOnce)
{
    ThreadsafeLinearAllocator allocator(4096, 2, true, "test linear", GetMemoryManager());
    void* first = allocator.Allocate(2000, 16);
    void* second = allocator.Allocate(3000, 16); // in the second block
    LogCapture log;
    allocator.FrameMaintenance(true);
    EXPECT_EQ(CountOccurrences(log.Text(), kRemaining), 1u);
    EXPECT_EQ(CountOccurrences(log.Text(), kHint), 1u);
    allocator.Deallocate(first);
    allocator.Deallocate(second);
    log.Clear();
    allocator.FrameMaintenance(true);
    EXPECT_FALSE(log.Contains(kRemaining));
}

TEST(ThreadsafeLinearAllocator, HeaderCarriesBlockDistanceMagicAndFrame)
{
    ThreadsafeLinearAllocator allocator(4096, 2, true, "test linear", GetMemoryManager());
    allocator.FrameMaintenance(false);
    void* block = allocator.Allocate(100, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    uint64_t word = ThreadsafeLinearAllocatorHeaderWord(block);
    EXPECT_EQ(word & 0xFF, 0u) << "block index";
    EXPECT_EQ((word >> 8) & 1, 0u) << "not from the fallback";
    uint64_t distance = (word >> 9) & ((1u << 23) - 1);
    EXPECT_GE(distance, 16u);
    EXPECT_LT(distance, 16u + 64u);
    EXPECT_EQ((word >> 32) & 0xFFFFFFF, ThreadsafeLinearAllocator::kMagicLive);
    EXPECT_EQ(word >> 60, 1u) << "frame index";
    EXPECT_EQ(allocator.GetPtrSize(block), 100u);
    allocator.Deallocate(block);
    EXPECT_EQ((ThreadsafeLinearAllocatorHeaderWord(block) >> 32) & 0xFFFFFFF, ThreadsafeLinearAllocator::kMagicFreed);
}

TEST(ThreadsafeLinearAllocator, RequestNearTheBlockSizeGoesToTempOverflow)
{
    ThreadsafeLinearAllocator allocator(4096, 2, true, "test linear", GetMemoryManager());
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    int before = overflow->GetNumberOfAllocations();
    void* block = allocator.Allocate(4096 - 10, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(overflow->GetNumberOfAllocations(), before + 1);
    EXPECT_EQ((ThreadsafeLinearAllocatorHeaderWord(block) >> 8) & 1, 1u);
    EXPECT_EQ(allocator.GetPtrSize(block), 4096u - 10u);
    allocator.Deallocate(block);
    EXPECT_EQ(overflow->GetNumberOfAllocations(), before);
}

TEST(ThreadsafeLinearAllocator, SecondFreeOfAPointerIsReportedAndIgnored)
{
    ThreadsafeLinearAllocator allocator(4096, 2, true, "test linear", GetMemoryManager());
    void* block = allocator.Allocate(64, 16);
    allocator.Deallocate(block);
    LogCapture log;
    allocator.Deallocate(block);
    EXPECT_TRUE(log.Contains("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!"));
    EXPECT_EQ(allocator.GetBlockLiveCount(0), 0);
}

TEST(ThreadsafeLinearAllocator, EmptiedBlockBecomesCurrentWhenNoBlockIs)
{
    ThreadsafeLinearAllocator allocator(4096, 2, true, "test linear", GetMemoryManager());
    std::vector<void*> firstBlock;
    while (allocator.GetBlockCount() == 1)
        firstBlock.push_back(allocator.Allocate(1000, 16));
    void* switched = firstBlock.back(); // this one opened the second block
    firstBlock.pop_back();
    std::vector<void*> secondBlock = {switched};
    while (allocator.GetCurrentBlockIndex() >= 0)
        secondBlock.push_back(allocator.Allocate(1000, 16));
    void* overflowed = secondBlock.back(); // served by TempOverflow once no block was left
    secondBlock.pop_back();
    EXPECT_EQ(allocator.GetBlockCount(), 2);
    EXPECT_EQ(allocator.GetBlockLiveCount(0), static_cast<int>(firstBlock.size()));

    for (void* block : firstBlock)
        allocator.Deallocate(block);
    EXPECT_EQ(allocator.GetCurrentBlockIndex(), 0);
    void* reused = allocator.Allocate(1000, 16);
    EXPECT_EQ(ThreadsafeLinearAllocatorHeaderWord(reused) & 0xFF, 0u);
    EXPECT_EQ((ThreadsafeLinearAllocatorHeaderWord(reused) >> 8) & 1, 0u);
    EXPECT_EQ(allocator.GetBlockCount(), 2);

    allocator.Deallocate(reused);
    allocator.Deallocate(overflowed);
    for (void* block : secondBlock)
        allocator.Deallocate(block);
}

// Allocations that die within the frame reuse the start of the block instead of bumping on through pages never
// written: a block whose allocations are all freed starts again at its first byte.
TEST(ThreadsafeLinearAllocator, CurrentBlockStartsAgainOnceItsAllocationsAreFreed)
{
    ThreadsafeLinearAllocator allocator(4096, 2, true, "test linear", GetMemoryManager());
    void* first = allocator.Allocate(100, 16);
    void* second = allocator.Allocate(100, 16);
    allocator.Deallocate(first);
    void* third = allocator.Allocate(100, 16); // the second is still live: the block goes on after it
    EXPECT_GT(third, second);
    allocator.Deallocate(second);
    allocator.Deallocate(third);
    EXPECT_EQ(allocator.Allocate(100, 16), first);
    allocator.Deallocate(first);

    // A thousand frames of short-lived allocations fit in the first block, which they would fill nearly forty times over.
    for (int frame = 0; frame < 1000; ++frame)
    {
        void* a = allocator.Allocate(64, 16);
        void* b = allocator.Allocate(32, 16);
        allocator.Deallocate(b);
        allocator.Deallocate(a);
    }
    EXPECT_EQ(allocator.GetBlockCount(), 1);
    EXPECT_EQ(allocator.Allocate(100, 16), first);
    allocator.Deallocate(first);
}

TEST(ThreadsafeLinearAllocator, ReallocateKeepsSmallerRequestsInPlace)
{
    ThreadsafeLinearAllocator allocator(65536, 2, true, "test linear", GetMemoryManager());
    auto* block = static_cast<uint8_t*>(allocator.Allocate(200, 16));
    std::memset(block, 0x29, 200);
    EXPECT_EQ(allocator.Reallocate(block, 100, 16), block);
    auto* grown = static_cast<uint8_t*>(allocator.Reallocate(block, 400, 16));
    ASSERT_NE(grown, block);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(grown[i], 0x29);
    EXPECT_EQ(allocator.GetBlockLiveCount(0), 1);
    allocator.Deallocate(grown);
}

TEST(ThreadsafeLinearAllocator, ThreadsGetDisjointMemory)
{
    ThreadsafeLinearAllocator allocator(16384, 8, true, "test linear", GetMemoryManager());
    constexpr int kThreads = 4;
    constexpr int kPerThread = 300;
    std::vector<std::vector<uint8_t*>> blocks(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&allocator, &blocks, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                {
                    auto* block = static_cast<uint8_t*>(allocator.Allocate(48, 16));
                    std::memset(block, t + 1, 48);
                    blocks[t].push_back(block);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
    {
        for (uint8_t* block : blocks[t])
        {
            for (int i = 0; i < 48; ++i)
                ASSERT_EQ(block[i], t + 1);
            allocator.Deallocate(block);
        }
    }
    for (int i = 0; i < allocator.GetBlockCount(); ++i)
        EXPECT_EQ(allocator.GetBlockLiveCount(i), 0);
}

// Threads free each other's allocations while they allocate, so blocks empty and start again while their own threads
// bump them: no two live allocations may overlap (each carries its owner's byte from end to end).
TEST(ThreadsafeLinearAllocator, ThreadsFreeingEachOthersAllocationsNeverShareMemory)
{
    ThreadsafeLinearAllocator allocator(8192, 16, true, "test linear", GetMemoryManager());
    constexpr int kThreads = 4;
    constexpr int kRounds = 1500;
    std::mutex exchangeMutex;
    struct Filled
    {
        uint8_t* block;
        size_t size;
        uint8_t value;
    };
    std::vector<Filled> exchange; // allocations any thread may free next
    std::atomic<bool> corrupted{false};
    auto checkAndFree = [&](const Filled& allocation)
    {
        for (size_t i = 0; i < allocation.size; ++i)
            if (allocation.block[i] != allocation.value)
                corrupted = true;
        allocator.Deallocate(allocation.block);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                std::mt19937 rng(1234 + t);
                for (int round = 0; round < kRounds; ++round)
                {
                    const size_t size = 16 + rng() % 200;
                    const Filled filled{static_cast<uint8_t*>(allocator.Allocate(size, 16)), size,
                                        static_cast<uint8_t>((t * kRounds + round) % 251 + 1)};
                    std::memset(filled.block, filled.value, size);
                    Filled taken{nullptr, 0, 0};
                    {
                        std::lock_guard<std::mutex> lock(exchangeMutex);
                        exchange.push_back(filled);
                        if (exchange.size() > 8)
                        {
                            const size_t pick = rng() % exchange.size();
                            taken = exchange[pick];
                            exchange[pick] = exchange.back();
                            exchange.pop_back();
                        }
                    }
                    if (taken.block != nullptr)
                        checkAndFree(taken);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const Filled& allocation : exchange)
        checkAndFree(allocation);
    EXPECT_FALSE(corrupted.load());
    for (int i = 0; i < allocator.GetBlockCount(); ++i)
        EXPECT_EQ(allocator.GetBlockLiveCount(i), 0);
}

namespace
{
// Threads that each allocate once and then stay alive, holding their slots, until the object goes.
class LiveAllocatingThreads
{
public:
    ~LiveAllocatingThreads()
    {
        m_Release.set_value();
        for (std::thread& thread : m_Threads)
            thread.join();
    }
    // Allocates on a new thread; its slot is stored in `slot`.
    void* Allocate(ThreadsafeLinearAllocator& allocator, int& slot)
    {
        std::promise<void*> allocated;
        std::future<void*> result = allocated.get_future();
        m_Threads.emplace_back(
            [&allocator, &slot, &allocated, released = m_Released]
            {
                slot = ThreadsafeLinearAllocator::GetCurrentThreadSlot();
                allocated.set_value(allocator.Allocate(64, 16));
                released.wait();
            });
        return result.get();
    }

private:
    std::promise<void> m_Release;
    std::shared_future<void> m_Released = m_Release.get_future().share();
    std::vector<std::thread> m_Threads;
};
} // namespace

// Threads allocate from current blocks of their own, so they do not write the same block counters; a block is
// reused by another thread only once it is empty and no thread's current block.
TEST(ThreadsafeLinearAllocator, ThreadsBumpBlocksOfTheirOwn)
{
    ThreadsafeLinearAllocator allocator(16384, 8, true, "test linear", GetMemoryManager());
    void* mine = allocator.Allocate(64, 16);
    const int mySlot = ThreadsafeLinearAllocator::GetCurrentThreadSlot();
    LiveAllocatingThreads threads;
    int firstSlot = -1;
    int secondSlot = -1;
    void* first = threads.Allocate(allocator, firstSlot);
    void* second = threads.Allocate(allocator, secondSlot);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(firstSlot, mySlot);
    EXPECT_NE(secondSlot, mySlot);
    EXPECT_NE(secondSlot, firstSlot);
    const uint64_t blockOfMine = ThreadsafeLinearAllocatorHeaderWord(mine) & 0xFF;
    const uint64_t blockOfFirst = ThreadsafeLinearAllocatorHeaderWord(first) & 0xFF;
    const uint64_t blockOfSecond = ThreadsafeLinearAllocatorHeaderWord(second) & 0xFF;
    EXPECT_NE(blockOfFirst, blockOfMine);
    EXPECT_NE(blockOfSecond, blockOfMine);
    EXPECT_NE(blockOfSecond, blockOfFirst);
    EXPECT_EQ(allocator.GetBlockCount(), 3);
    for (void* block : {mine, first, second})
        allocator.Deallocate(block);
    for (int i = 0; i < allocator.GetBlockCount(); ++i)
        EXPECT_EQ(allocator.GetBlockLiveCount(i), 0);
}

// A thread started after others ended takes a slot no live thread holds, however many threads came and went before
// it (taken in turn, every kFrameSlotCount-th new thread shared the slot of a live one).
TEST(ThreadsafeLinearAllocator, NewThreadsNeverShareTheSlotOfALiveThread)
{
    ThreadsafeLinearAllocator allocator(16384, 8, true, "test linear", GetMemoryManager());
    const int mySlot = ThreadsafeLinearAllocator::GetCurrentThreadSlot();
    LiveAllocatingThreads live;
    int liveSlot = -1;
    void* held = live.Allocate(allocator, liveSlot);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(liveSlot, mySlot);
    for (int round = 0; round < 2 * ThreadsafeLinearAllocator::kFrameSlotCount; ++round)
    {
        int slot = -1;
        std::thread(
            [&]
            {
                slot = ThreadsafeLinearAllocator::GetCurrentThreadSlot();
                allocator.Deallocate(allocator.Allocate(64, 16));
            })
            .join();
        ASSERT_NE(slot, mySlot) << "round " << round;
        ASSERT_NE(slot, liveSlot) << "round " << round;
    }
    allocator.Deallocate(held);
}

namespace
{
// Allocates on the calling thread until its slot's current block changes, then frees what it allocated; the new
// current block. (Freeing as it goes would start the block again instead of filling it.)
int BumpUntilTheBlockChanges(ThreadsafeLinearAllocator& allocator)
{
    const int block = allocator.GetCurrentBlockIndex();
    std::vector<void*> held;
    while (allocator.GetCurrentBlockIndex() == block)
        held.push_back(allocator.Allocate(1000, 16));
    for (void* allocation : held)
        allocator.Deallocate(allocation);
    return allocator.GetCurrentBlockIndex();
}
} // namespace

// A slot whose block is full takes its own previous block back once that is free, else a new one, before a free block
// another slot had: taking whichever block was free passed a few blocks around between the threads, and each line a
// thread bumped through came over from another processor's cache.
TEST(ThreadsafeLinearAllocator, AFullBlockGivesWayToTheSlotsPreviousBlockThenANewOne)
{
    ThreadsafeLinearAllocator allocator(4096, 8, true, "test linear", GetMemoryManager());
    allocator.Deallocate(allocator.Allocate(1000, 16));
    const int mine = allocator.GetCurrentBlockIndex();
    // Another live thread fills its first block: that block is free now, and the thread's previous one.
    std::promise<int> othersPrevious;
    std::promise<void> release;
    std::thread other(
        [&]
        {
            allocator.Deallocate(allocator.Allocate(1000, 16));
            const int first = allocator.GetCurrentBlockIndex();
            BumpUntilTheBlockChanges(allocator);
            othersPrevious.set_value(first);
            release.get_future().wait();
        });
    const int theirs = othersPrevious.get_future().get();
    EXPECT_NE(theirs, mine);
    const int next = BumpUntilTheBlockChanges(allocator);
    EXPECT_NE(next, theirs) << "the other slot's previous block stays its own";
    EXPECT_EQ(allocator.GetBlockCount(), 4);
    EXPECT_EQ(BumpUntilTheBlockChanges(allocator), mine) << "the previous block comes back";
    EXPECT_EQ(BumpUntilTheBlockChanges(allocator), next);
    EXPECT_EQ(allocator.GetBlockCount(), 4);
    release.set_value();
    other.join();
}
