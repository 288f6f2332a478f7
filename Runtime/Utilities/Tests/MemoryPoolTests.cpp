// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/MemoryPool.h"

TEST(MemoryPool, SmallBlocksAndBubblesAreRoundedUp)
{
    MemoryPool pool(kMemPoolAlloc, false, "Test", 4, 100, 16);
    EXPECT_EQ(pool.GetBlockSize(), 8);
    EXPECT_EQ(pool.GetBubbleSize(), 4096);
    EXPECT_EQ(pool.GetBlocksPerBubble(), 512);
    EXPECT_EQ(pool.GetBubbleCount(), 0u); // nothing is taken before the first allocation
}

TEST(MemoryPool, FiveHundredThirteenthBlockOpensASecondBubble)
{
    MemoryPool pool(kMemPoolAlloc, false, "Test", 4, 100, 16);
    std::set<uintptr_t> blocks;
    char* first = static_cast<char*>(pool.Allocate());
    blocks.insert(uintptr_t(first));
    for (int i = 1; i < 512; ++i)
    {
        char* block = static_cast<char*>(pool.Allocate());
        EXPECT_EQ(block, first + 8 * i); // one bubble hands out its blocks in address order
        blocks.insert(uintptr_t(block));
    }
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
    void* next = pool.Allocate();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
    EXPECT_EQ(blocks.count(uintptr_t(next)), 0u);
    EXPECT_EQ(uintptr_t(next) % 16, 0u);
}

TEST(MemoryPool, FreedBlockIsReturnedByTheNextAllocation)
{
    MemoryPool pool(kMemPoolAlloc, false, "Test", 32, 4096, 16);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    pool.Deallocate(a);
    pool.Deallocate(nullptr);
    EXPECT_EQ(pool.Allocate(), a);
    EXPECT_NE(pool.Allocate(), b);
}

TEST(MemoryPool, RequestLargerThanTheBlockIsRefused)
{
    MemoryPool pool(kMemPoolAlloc, false, "Test", 16, 4096, 16);
    LogCapture log;
    EXPECT_EQ(pool.Allocate(17), nullptr);
    EXPECT_TRUE(log.Contains("requested larger amount than block size! requested: 17, blocksize: 16"));
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
}

TEST(MemoryPool, RegisteredPoolsAreListedInOrder)
{
    InitializeMemoryPoolList();
    MemoryPool a(kMemPoolAlloc, true, "A", 32, 32768, 16);
    MemoryPool b(kMemPoolAlloc, true, "B", 64, 32768, 16);
    RegisterMemoryPool(&a);
    RegisterMemoryPool(&b);
    const auto* pools = GetRegisteredMemoryPools();
    ASSERT_NE(pools, nullptr);
    ASSERT_EQ(pools->size(), 2u);
    EXPECT_EQ((*pools)[0], &a);
    EXPECT_EQ((*pools)[1], &b);
    CleanupMemoryPoolList();
    EXPECT_EQ(GetRegisteredMemoryPools(), nullptr);
}
