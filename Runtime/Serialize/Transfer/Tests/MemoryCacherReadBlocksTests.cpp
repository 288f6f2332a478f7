// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Serialize/Transfer/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/BasicString.h"

// Wraps a byte pattern in blocks of a chosen size and reads it back through
// MemoryCacherReadBlocks, by locking single blocks and by one direct read. A lock yields a begin
// and an end pointer, whose distance is the number of valid bytes.
TEST(MemoryCacherReadBlocks, LastBlockIsShortAndBlocksPastTheEndAreEmpty)
{
    BlockedBytes source(PatternBytes(300), 256);
    MemoryCacherReadBlocks& provider = source.Provider();
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    provider.LockBlock(0, &begin, &end);
    EXPECT_EQ(end - begin, 256);
    EXPECT_EQ(provider.GetAddressOfMemory(), begin);
    provider.LockBlock(1, &begin, &end);
    // 300 bytes less the first 256 leave 44.
    EXPECT_EQ(end - begin, 44);
    EXPECT_EQ(begin[0], PatternByte(256));
    // The block list holds two entries only: block 2 is not looked up.
    provider.LockBlock(2, &begin, &end);
    EXPECT_EQ(begin, end);
    EXPECT_EQ(provider.GetSourceName(), "none");
}

TEST(MemoryCacherReadBlocks, DirectReadSpansBlocks)
{
    BlockedBytes source(PatternBytes(300), 64);
    std::vector<uint8_t> bytes(200);
    // Bytes 50 to 249 come from four blocks as pieces of 14, 64, 64 and 58 bytes.
    source.Provider().ReadDirect(bytes.data(), 50, bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], PatternByte(50 + i)) << "byte " << i;
}
