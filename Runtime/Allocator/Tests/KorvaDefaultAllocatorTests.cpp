// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/KorvaDefaultAllocator.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace
{
uint64_t HeaderWord(const void* pointer)
{
    uint64_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(pointer) - 8, sizeof(word));
    return word;
}
} // namespace

TEST(KorvaDefaultAllocator, HeaderRecordsSizeAndGapWithTheGapFilled)
{
    KorvaDefaultAllocator allocator("test default");
    const size_t kAlignments[] = {8, 16, 32, 64, 256};
    for (size_t alignment : kAlignments)
    {
        SCOPED_TRACE(alignment);
        auto* block = static_cast<uint8_t*>(allocator.Allocate(40, alignment));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        uint64_t word = HeaderWord(block);
        EXPECT_EQ(word >> 1, 40u);
        size_t gap = 0;
        if ((word & 1) != 0)
        {
            int32_t stored;
            std::memcpy(&stored, block - 12, sizeof(stored));
            gap = static_cast<size_t>(stored);
            ASSERT_GE(gap, 4u);
            for (size_t i = 0; i < gap - 4; ++i)
                ASSERT_EQ(block[-8 - static_cast<ptrdiff_t>(gap) + static_cast<ptrdiff_t>(i)], 0xAB) << i;
        }
        // The gap is the smallest that aligns the block: below the alignment, and 0 for 8 since
        // system blocks are 8-byte aligned.
        EXPECT_LT(gap, alignment);
        if (alignment == 8)
        {
            EXPECT_EQ(gap, 0u);
        }
        if (alignment == 16)
        {
            EXPECT_TRUE(gap == 0 || gap == 8) << gap;
        }
        EXPECT_EQ(allocator.GetPtrSize(block), 40u);
        allocator.Deallocate(block);
    }
}

TEST(KorvaDefaultAllocator, CountsEachBlockWithItsFixedOverhead)
{
    KorvaDefaultAllocator allocator("test default");
    void* first = allocator.Allocate(100, 16);
    size_t bookkeepingWithTable = allocator.GetBookkeepingMemorySize();
    void* second = allocator.Allocate(28, 16);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 128u);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 128u + 2 * KorvaDefaultAllocator::kBlockOverhead);
    EXPECT_GE(allocator.GetBookkeepingMemorySize(), bookkeepingWithTable + KorvaDefaultAllocator::kBlockOverhead);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 2);
    allocator.Deallocate(first);
    EXPECT_EQ(allocator.GetPeakAllocatedMemorySize(), 128u);
    allocator.Deallocate(second);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetBookkeepingMemorySize(), 0u) << "page tables are freed with their last block";
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
}

TEST(KorvaDefaultAllocator, ContainsOnlyItsOwnLiveBlocks)
{
    KorvaDefaultAllocator allocator("test default");
    KorvaDefaultAllocator other("other default");
    int local = 0;
    void* system = std::malloc(64);
    void* mine = allocator.Allocate(64, 16);
    void* theirs = other.Allocate(64, 16);
    EXPECT_TRUE(allocator.Contains(mine));
    EXPECT_FALSE(allocator.Contains(theirs));
    EXPECT_FALSE(allocator.Contains(system));
    EXPECT_FALSE(allocator.Contains(&local));
    EXPECT_FALSE(allocator.Contains(static_cast<uint8_t*>(mine) + 16));
    EXPECT_FALSE(allocator.TryDeallocate(theirs));
    allocator.Deallocate(mine);
    EXPECT_FALSE(allocator.Contains(mine));
    other.Deallocate(theirs);
    std::free(system);
}

TEST(KorvaDefaultAllocator, ReallocateKeepsDataAcrossSizesAndAlignments)
{
    struct ReallocCase
    {
        size_t oldAlignment;
        size_t newSize;
        size_t newAlignment;
    };
    const ReallocCase kCases[] = {{16, 4000, 16}, {16, 10, 16},  {16, 300, 64},     {64, 300, 16},
                                  {256, 50, 16},  {8, 1000, 32}, {16, 4u << 20, 16}};
    KorvaDefaultAllocator allocator("test default");
    for (const ReallocCase& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.oldAlignment << " -> " << c.newSize << "/" << c.newAlignment);
        auto* block = static_cast<uint8_t*>(allocator.Allocate(200, c.oldAlignment));
        ASSERT_NE(block, nullptr);
        for (int i = 0; i < 200; ++i)
            block[i] = static_cast<uint8_t>(i * 7);
        auto* moved = static_cast<uint8_t*>(allocator.Reallocate(block, c.newSize, c.newAlignment));
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % c.newAlignment, 0u);
        EXPECT_TRUE(allocator.Contains(moved));
        EXPECT_EQ(allocator.GetPtrSize(moved), c.newSize);
        size_t kept = c.newSize < 200 ? c.newSize : 200;
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(moved[i], static_cast<uint8_t>(i * 7)) << i;
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), c.newSize);
        EXPECT_EQ(allocator.GetNumberOfAllocations(), 1);
        allocator.Deallocate(moved);
    }
    EXPECT_EQ(allocator.GetBookkeepingMemorySize(), 0u);
}

TEST(KorvaDefaultAllocator, FailedReallocationKeepsTheOldBlock)
{
    KorvaDefaultAllocator allocator("test default");
    void* block = allocator.Allocate(64, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(allocator.Reallocate(block, size_t(1) << 50, 16), nullptr);
    EXPECT_TRUE(allocator.Contains(block));
    EXPECT_EQ(allocator.GetPtrSize(block), 64u);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 64u);
    allocator.Deallocate(block);
}

TEST(KorvaDefaultAllocator, ManyBlocksAreAllFoundAndAllReleased)
{
    // Blocks of many sizes may spread over many upper address halves (sanitizer heaps keep one
    // range per size class): every one must be found, and the tables must go with the blocks.
    KorvaDefaultAllocator allocator("test default");
    size_t bookkeepingAfterRound[2] = {};
    for (size_t& bookkeeping : bookkeepingAfterRound)
    {
        std::vector<void*> blocks;
        for (int i = 0; i < 2000; ++i)
            blocks.push_back(allocator.Allocate(static_cast<size_t>(16 + (i % 37) * 24), 16));
        for (void* block : blocks)
            ASSERT_TRUE(allocator.Contains(block));
        for (void* block : blocks)
            allocator.Deallocate(block);
        EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
        bookkeeping = allocator.GetBookkeepingMemorySize();
    }
    EXPECT_EQ(bookkeepingAfterRound[1], bookkeepingAfterRound[0]);
    EXPECT_LT(bookkeepingAfterRound[0], 1032u) << "no level table survives its last block";
}

// Threads allocate at once and free each other's blocks: every block is found by whichever thread asks, and the
// counters add up to nothing again.
TEST(KorvaDefaultAllocator, ThreadsFreeEachOthersBlocksAndTheCountsReturnToZero)
{
    KorvaDefaultAllocator allocator("test default");
    constexpr int kThreads = 4;
    constexpr int kPerThread = 400;
    std::vector<std::vector<void*>> blocks(kThreads);
    size_t total = 0;
    for (int i = 0; i < kPerThread; ++i)
        total += static_cast<size_t>(16 + (i % 9) * 40);
    auto runOnThreads = [](auto body)
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(body, t);
        for (std::thread& thread : threads)
            thread.join();
    };

    runOnThreads(
        [&](int t)
        {
            for (int i = 0; i < kPerThread; ++i)
            {
                void* block = allocator.Allocate(static_cast<size_t>(16 + (i % 9) * 40), 16);
                ASSERT_NE(block, nullptr);
                std::memset(block, t, 16);
                blocks[t].push_back(block);
            }
        });
    EXPECT_EQ(allocator.GetNumberOfAllocations(), kThreads * kPerThread);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), kThreads * total);
    EXPECT_GE(allocator.GetPeakAllocatedMemorySize(), kThreads * total);

    runOnThreads(
        [&](int t)
        {
            for (void* block : blocks[(t + 1) % kThreads])
            {
                ASSERT_TRUE(allocator.Contains(block));
                ASSERT_TRUE(allocator.TryDeallocate(block));
                ASSERT_FALSE(allocator.Contains(block));
            }
        });
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetBookkeepingMemorySize(), 0u);
    EXPECT_GE(allocator.GetPeakAllocatedMemorySize(), kThreads * total);
}

TEST(IphoneNewLabelAllocator, OwnsItsLiveBlocksAcrossReallocationsAndThreads)
{
    IphoneNewLabelAllocator allocator("test new/delete");
    void* system = std::malloc(64);
    auto* block = static_cast<uint8_t*>(allocator.Allocate(64, 16));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(allocator.Contains(block));
    EXPECT_FALSE(allocator.Contains(system));
    EXPECT_FALSE(allocator.TryDeallocate(system));
    std::memset(block, 0x5A, 64);

    // Grown past the system's mapping threshold the block moves far away; the table follows it.
    auto* grown = static_cast<uint8_t*>(allocator.Reallocate(block, 4u << 20, 16));
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(allocator.Contains(grown));
    if (grown != block)
    {
        EXPECT_FALSE(allocator.Contains(block));
    }
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(grown[i], 0x5A);

    std::thread other([&] { EXPECT_TRUE(allocator.TryDeallocate(grown)); });
    other.join();
    EXPECT_FALSE(allocator.Contains(grown));
    std::free(system);
}

// With thread caches a freed small block waits in the freeing thread's cache and is handed out again from there;
// while it waits it counts as freed everywhere.
TEST(KorvaDefaultAllocator, ThreadCacheServesFreedBlocksAgainAndCountsThemAsFreed)
{
    KorvaDefaultAllocator allocator("test cached", true);
    void* block = allocator.Allocate(100, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(allocator.Contains(block));
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 100u);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 100u + KorvaDefaultAllocator::kBlockOverhead);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 1);

    ASSERT_TRUE(allocator.TryDeallocate(block));
    EXPECT_FALSE(allocator.Contains(block));
    EXPECT_FALSE(allocator.TryDeallocate(block)) << "a cached block is not freed twice";
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_TRUE(__asan_address_is_poisoned(block)) << "use of a cached block is reported";
#endif

    // Any size of the same 16-byte class gets the block back, with its own size in the header.
    void* again = allocator.Allocate(97, 16);
    EXPECT_EQ(again, block);
    EXPECT_EQ(allocator.GetPtrSize(again), 97u);
    EXPECT_EQ(HeaderWord(again) >> 1, 97u);
    EXPECT_TRUE(allocator.Contains(again));
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 97u);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 97u + KorvaDefaultAllocator::kBlockOverhead);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 1);
    std::memset(again, 0x3C, 112); // the whole class is usable

    allocator.Deallocate(again);
    allocator.ThreadCleanup(); // the block goes back to the system
    EXPECT_FALSE(allocator.Contains(again));
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetPeakAllocatedMemorySize(), 100u);

    // Larger blocks and other alignments never wait in a cache.
    void* large = allocator.Allocate(KorvaDefaultAllocator::kMaxCachedSize + 1, 16);
    void* aligned = allocator.Allocate(64, 64);
    allocator.Deallocate(large);
    allocator.Deallocate(aligned);
    void* other = allocator.Allocate(KorvaDefaultAllocator::kMaxCachedSize + 1, 16);
    EXPECT_TRUE(allocator.Contains(other));
    allocator.Deallocate(other);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
}

// Blocks freed on other threads wait in those threads' caches until the threads end, and blocks still cached when
// the allocator goes away are released with it (the leak check of the sanitizer run sees both).
TEST(KorvaDefaultAllocator, ThreadCachesGoBackWhenTheirThreadsOrTheAllocatorEnd)
{
    std::vector<void*> blocks;
    {
        KorvaDefaultAllocator allocator("test cached", true);
        for (int i = 0; i < 64; ++i)
            blocks.push_back(allocator.Allocate(static_cast<size_t>(16 + i * 3), 16));
        std::thread freeing(
            [&]
            {
                for (int i = 0; i < 32; ++i)
                    EXPECT_TRUE(allocator.TryDeallocate(blocks[static_cast<size_t>(i)]));
                EXPECT_EQ(allocator.GetNumberOfAllocations(), 32);
            });
        freeing.join();
        EXPECT_EQ(allocator.GetNumberOfAllocations(), 32);
        // The ended thread's counts (32 blocks fewer) were added to the allocator's own.
        size_t live = 0;
        for (int i = 32; i < 64; ++i)
            live += static_cast<size_t>(16 + i * 3);
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), live);
        EXPECT_EQ(allocator.GetReservedMemorySize(), live + 32 * KorvaDefaultAllocator::kBlockOverhead);
        for (int i = 0; i < 32; ++i)
            EXPECT_FALSE(allocator.Contains(blocks[static_cast<size_t>(i)]));
        for (int i = 32; i < 64; ++i)
            allocator.Deallocate(blocks[static_cast<size_t>(i)]); // cached on this thread until the allocator ends
        EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    }
    // A new allocator on the same thread starts with an empty cache of its own, and remembers nothing of the old
    // one's tables even for the very address the old one freed last (the system hands it out again).
    KorvaDefaultAllocator next("test cached again", true);
    void* block = next.Allocate(16 + 63 * 3, 16);
    EXPECT_TRUE(next.Contains(block));
    next.Deallocate(block);
    EXPECT_EQ(next.GetNumberOfAllocations(), 0);
}

// With thread caches (not under AddressSanitizer, which keeps reporting every use of a freed block) a freed block
// waits in the thread's cache and serves the next request of its class; either way a freed block is not owned and
// cannot be freed twice.
TEST(IphoneNewLabelAllocator, ThreadCacheServesFreedBlocksAgainAndNeverOwnsThem)
{
    IphoneNewLabelAllocator allocator("test new/delete cached", true);
    void* block = allocator.Allocate(40, 16);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x11, 40);
    EXPECT_TRUE(allocator.Contains(block));
    ASSERT_TRUE(allocator.TryDeallocate(block));
    EXPECT_FALSE(allocator.Contains(block));
    EXPECT_FALSE(allocator.TryDeallocate(block));

    void* again = allocator.Allocate(33, 16);
    ASSERT_NE(again, nullptr);
    if (allocator.HasThreadCaches())
    {
        EXPECT_EQ(again, block);
    }
    EXPECT_TRUE(allocator.Contains(again));
    EXPECT_GE(allocator.GetPtrSize(again), 33u);
    std::memset(again, 0x22, 33);

    // Live data that happens to look like a mark of another block does not hide a block.
    auto* words = static_cast<uint64_t*>(again);
    words[0] = reinterpret_cast<uintptr_t>(block) ^ 0x5555;
    EXPECT_TRUE(allocator.Contains(again));

    std::thread other(
        [&]
        {
            EXPECT_TRUE(allocator.TryDeallocate(again)); // cached on that thread until it ends
            EXPECT_FALSE(allocator.Contains(again));
        });
    other.join();
    EXPECT_FALSE(allocator.Contains(again));
    allocator.ThreadCleanup();
}
