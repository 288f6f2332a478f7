// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"

#include <gtest/gtest.h>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"

// Checks how BlockMemoryCacheWriter manages its list of 256-byte blocks: locking an index creates
// the blocks up to it, and finishing fits the list to the final length. It also checks that asking
// for one contiguous address logs an error and yields null.
TEST(BlockMemoryCacheWriter, LockGrowsTheBlockListAndFinishTrimsIt)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    memory.LockBlock(3, &begin, &end);
    EXPECT_EQ(end - begin, 256);
    EXPECT_EQ(memory.GetBlockCount(), 4u);
    EXPECT_EQ(memory.GetBlocks()[3], begin);
    memory.UnlockBlock(3);

    EXPECT_TRUE(memory.FinishWriting(300));
    EXPECT_EQ(memory.GetBlockCount(), 2u);
    // Finishing can also grow the list. The count is length / 256 + 1, so 300 gives 2 and an exact
    // 1024 gives 5.
    EXPECT_TRUE(memory.FinishWriting(1024));
    EXPECT_EQ(memory.GetBlockCount(), 5u);
    EXPECT_EQ(memory.GetLength(), 1024u);
    EXPECT_EQ(memory.GetSourceName(), "MemoryStream");
}

TEST(BlockMemoryCacheWriter, HasNoContiguousMemory)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    LogCapture log;
    EXPECT_EQ(memory.GetAddressOfMemory(), nullptr);
    EXPECT_TRUE(log.Contains("GetAddressOfMemory called on CacheWriterBase which does not support it"));
}
