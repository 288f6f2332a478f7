// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/Tlsf.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Checks how the heap chooses between shared pools and separate large blocks, and that its
// counters fall back as blocks are freed. Requests below a quarter of the pool size may open new
// pools; bigger ones try the first pool and then get a block of their own. Each test builds its
// own allocator, so counts start at zero. The tests with a LogCapture also fix message text, so
// rewording those messages breaks them.
constexpr size_t kMegabyte = 1048576;
}

TEST(DynamicHeapAllocator, LastFreeInAPoolReleasesThePool)
{
    DynamicHeapAllocator allocator(kMegabyte, true, "test heap");
    void* first = allocator.Allocate(100, 16);
    void* second = allocator.Allocate(200, 16);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(allocator.GetPoolCount(), 1);
    // A pool is reserved whole: two blocks of 100 and 200 bytes still count as a full megabyte.
    EXPECT_EQ(allocator.GetReservedMemorySize(), kMegabyte);
    allocator.Deallocate(first);
    EXPECT_EQ(allocator.GetPoolCount(), 1);
    allocator.Deallocate(second);
    EXPECT_EQ(allocator.GetPoolCount(), 0);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
}

TEST(DynamicHeapAllocator, QuarterPoolRequestTriesOnlyTheFirstPoolThenBecomesALargeBlock)
{
    DynamicHeapAllocator allocator(kMegabyte, true, "test heap");
    constexpr size_t k300KB = 300 * 1024;
    // The small block opens the pool, because a request of a quarter pool or more does not create
    // one. At 307200 bytes the later requests are above the quarter of 262144.
    void* small = allocator.Allocate(64, 16);
    std::vector<void*> blocks;
    for (int i = 0; i < 3; ++i)
        blocks.push_back(allocator.Allocate(k300KB, 16));
    EXPECT_EQ(allocator.GetPoolCount(), 1);
    EXPECT_EQ(allocator.GetLargeBlockCount(), 0) << "three fit the first pool";

    // Three blocks take 921600 of the pool's 1048576 bytes, leaving less than 307200, so this one
    // has to go outside.
    void* large = allocator.Allocate(k300KB, 16);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(allocator.GetPoolCount(), 1) << "no pool is made for a request of a quarter pool or more";
    EXPECT_EQ(allocator.GetLargeBlockCount(), 1);
    // A large block reserves just its own size: 1048576 + 307200 = 1355776 bytes.
    EXPECT_EQ(allocator.GetReservedMemorySize(), kMegabyte + k300KB);
    EXPECT_TRUE(allocator.Contains(large));
    EXPECT_EQ(allocator.GetPtrSize(large), k300KB);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 16, 0u);
    std::memset(large, 0x3C, k300KB);

    allocator.Deallocate(large);
    EXPECT_EQ(allocator.GetLargeBlockCount(), 0);
    EXPECT_EQ(allocator.GetReservedMemorySize(), kMegabyte);
    for (void* block : blocks)
        allocator.Deallocate(block);
    allocator.Deallocate(small);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetBookkeepingMemorySize(), 0u);
}

TEST(DynamicHeapAllocator, SmallRequestsOpenANewPoolWhenThePoolsAreFull)
{
    DynamicHeapAllocator allocator(65536, true, "test heap");
    std::vector<void*> blocks;
    while (allocator.GetPoolCount() < 2)
    {
        // 10000 bytes stay below the quarter of 16384, so a full pool leads to a second pool and
        // not to a large block. At most six such blocks fit in 65536 bytes.
        void* block = allocator.Allocate(10000, 16);
        ASSERT_NE(block, nullptr);
        blocks.push_back(block);
        // Ends the loop with a failure if a second pool never appears.
        ASSERT_LT(blocks.size(), 20u);
    }
    EXPECT_EQ(allocator.GetLargeBlockCount(), 0);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 2u * 65536u);
    for (void* block : blocks)
        EXPECT_TRUE(allocator.Contains(block));
    for (void* block : blocks)
        allocator.Deallocate(block);
    EXPECT_EQ(allocator.GetPoolCount(), 0);
}

TEST(DynamicHeapAllocator, BlocksAreRoundedToTheirSizeClass)
{
    struct ClassCase
    {
        size_t size;
        size_t alignment;
        size_t blockSize;
    };
    // The smallest block is 24 bytes. 100 rounds up to 112 at alignment 16 and to 128 at alignment
    // 64. 5000 becomes 5120, not the 5008 that 16-byte rounding alone would give, because its size
    // class is coarser.
    const ClassCase kCases[] = {{1, 16, 24}, {24, 8, 24}, {100, 16, 112}, {1000, 16, 1008}, {5000, 16, 5120}, {100, 64, 128}};
    DynamicHeapAllocator allocator(kMegabyte, true, "test heap");
    for (const ClassCase& c : kCases)
    {
        SCOPED_TRACE(c.size);
        void* block = allocator.Allocate(c.size, c.alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.alignment, 0u);
        EXPECT_EQ(allocator.GetPtrSize(block), c.blockSize);
        // Only one block is live at a time, so the total equals that block. It counts the rounded
        // size, not the requested one.
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), c.blockSize);
        allocator.Deallocate(block);
    }
}

TEST(DynamicHeapAllocator, PoolBelowTheTlsfMinimumIsRefusedAndTheRequestServedAlone)
{
    EXPECT_EQ(Tlsf::GetMinimumPoolSize(), 6576u);
    // 4096 bytes are below the minimum of 6576, so no pool can be made. Even a 16-byte request,
    // far under the quarter of 1024, then ends up as a large block.
    DynamicHeapAllocator allocator(4096, true, "test heap");
    LogCapture log;
    void* block = allocator.Allocate(16, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(log.Text(), "tlsf_create: Pool size must be at least 6576 bytes.\n");
    EXPECT_EQ(allocator.GetPoolCount(), 0);
    EXPECT_EQ(allocator.GetLargeBlockCount(), 1);
    allocator.Deallocate(block);
    EXPECT_EQ(allocator.GetLargeBlockCount(), 0);
}

TEST(DynamicHeapAllocator, ReallocateGrowsInPlaceWhileTheNeighbourIsFree)
{
    DynamicHeapAllocator allocator(kMegabyte, true, "test heap");
    auto* block = static_cast<uint8_t*>(allocator.Allocate(64, 16));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i)
        block[i] = static_cast<uint8_t>(i);
    // The block is the only one in its pool, so the space behind it is free and it can grow
    // without moving.
    EXPECT_EQ(allocator.Reallocate(block, 512, 16), block);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), allocator.GetPtrSize(block));

    // Occupies the space behind the grown block, so that the next request, for 8192 bytes, cannot
    // be met in place.
    void* neighbour = allocator.Allocate(64, 16);
    auto* moved = static_cast<uint8_t*>(allocator.Reallocate(block, 8192, 16));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, block);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(moved[i], i);
    // The moved block and its neighbour: the move has to release the old copy, or this would be 3.
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 2);
    allocator.Deallocate(moved);
    allocator.Deallocate(neighbour);
    EXPECT_EQ(allocator.GetPoolCount(), 0);
}

TEST(DynamicHeapAllocator, ForeignPointersAreNotOwned)
{
    DynamicHeapAllocator allocator(kMegabyte, true, "test heap");
    void* mine = allocator.Allocate(32, 16);
    int local = 0;
    EXPECT_FALSE(allocator.Contains(&local));
    EXPECT_FALSE(allocator.TryDeallocate(&local));
    // Null counts as handled, while a pointer the heap does not own is refused and left to the
    // caller.
    EXPECT_TRUE(allocator.TryDeallocate(nullptr));
    EXPECT_TRUE(allocator.TryDeallocate(mine));
}

TEST(DynamicHeapAllocator, CheckIntegrityWalksEveryBlock)
{
    DynamicHeapAllocator allocator(65536, true, "test heap");
    void* block = allocator.Allocate(100, 16);
    // Starts after the allocation, so the captured text holds only what the integrity walk prints.
    LogCapture log;
    EXPECT_TRUE(allocator.CheckIntegrity());
    EXPECT_TRUE(log.Contains(" used size: 70 (")); // 112 bytes, printed in hexadecimal
    EXPECT_TRUE(log.Contains(" free size: "));
    EXPECT_FALSE(log.Contains("inconsistencies"));
    allocator.Deallocate(block);
}

TEST(DynamicHeapAllocator, LargeBlockIsProbedFiveTimesBeforeGivingUp)
{
    DynamicHeapAllocator allocator(65536, true, "test heap");
    // 2 to the power of 50 is 1125899906842624, the number in the messages below, and more than
    // the system can map for a process.
    constexpr size_t kImpossible = size_t(1) << 50;
    LogCapture log;
    EXPECT_EQ(allocator.Allocate(kImpossible, 16), nullptr);
    std::string expected;
    // Four numbered probe lines and the closing out-of-memory line make up the five attempts.
    for (int attempt = 1; attempt <= 4; ++attempt)
        expected += "DynamicHeapAllocator allocation probe " + std::to_string(attempt) +
                    " failed - Could not get memory for large allocation 1125899906842624.\n";
    expected += "DynamicHeapAllocator out of memory - Could not get memory for large allocation 1125899906842624!\n";
    EXPECT_EQ(log.Text(), expected);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
}

TEST(DynamicHeapAllocator, ThreadsShareTheAllocatorSafely)
{
    DynamicHeapAllocator allocator(65536, true, "test heap");
    auto work = [&allocator](int seed)
    {
        std::vector<uint8_t*> blocks;
        for (int i = 0; i < 500; ++i)
        {
            // Sizes run from 16 to 3015 bytes, below the quarter pool of 16384, so the threads
            // compete for the shared pools. The seed shifts the sequence: the first request is 17
            // bytes in one thread and 18 in the other.
            size_t size = static_cast<size_t>(16 + (i * 131 + seed) % 3000);
            auto* block = static_cast<uint8_t*>(allocator.Allocate(size, 16));
            ASSERT_NE(block, nullptr);
            std::memset(block, seed, size);
            blocks.push_back(block);
            // Every third round frees the oldest block, so frees and allocations of both threads
            // interleave. That is 167 frees in 500 rounds, which leaves 333 blocks for the final
            // loop.
            if (i % 3 == 0)
            {
                allocator.Deallocate(blocks.front());
                blocks.erase(blocks.begin());
            }
        }
        for (uint8_t* block : blocks)
            allocator.Deallocate(block);
    };
    std::thread first(work, 1);
    std::thread second(work, 2);
    // The counters are read only after both threads have ended, when every block has been given
    // back.
    first.join();
    second.join();
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetPoolCount(), 0);
}
