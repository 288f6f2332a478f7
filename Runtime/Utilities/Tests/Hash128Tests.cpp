// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/Hash128.h"

#include <gtest/gtest.h>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/SpookyHash.h"

// Checks the text form, the 32-bit fold and the hashing of Hash128. SpookyHash, called directly,
// supplies the expected words for ComputeHash128 and Append. A default Hash128 is all zeros, which
// makes it both the invalid value and the starting seed of a chain.
TEST(Hash128, ZeroHashPrintsAsZeros)
{
    EXPECT_STREQ(Hash128ToString(Hash128()).c_str(), "00000000000000000000000000000000");
    EXPECT_FALSE(Hash128().IsValid());
}

TEST(Hash128, PrintsBytesInMemoryOrderHighNibbleFirst)
{
    Hash128 hash;
    // On a little-endian machine the lowest byte, 01, comes first in memory.
    hash.u64[0] = 0x0807060504030201ull;
    hash.u64[1] = 0xF0E0D0C0B0A09080ull;
    EXPECT_STREQ(Hash128ToString(hash).c_str(), "01020304050607088090a0b0c0d0e0f0");
    EXPECT_EQ(hash.GetByte(0), 0x01);
    EXPECT_EQ(hash.GetByte(15), 0xF0);
}

TEST(Hash128, Fold32XorsTheFourWords)
{
    Hash128 hash;
    hash.u64[0] = 0x0000000F000000F0ull;
    hash.u64[1] = 0x00000F0000F00000ull;
    // The words 0xF0, 0xF, 0xF00000 and 0xF00 share no bits, so a word left out would show as a
    // missing digit.
    EXPECT_EQ(Hash128Fold32(hash), 0x00F00FFFu);
}

TEST(Hash128, IsSpookyHashWithZeroSeeds)
{
    // The reference values themselves are checked in the SpookyHash tests.
    const char text[] = "shader variant key";
    uint64_t word0 = 0;
    uint64_t word1 = 0;
    // The two words are seeds on entry and the hash on return; sizeof - 1 drops the terminator.
    SpookyHash::Hash128(text, sizeof(text) - 1, &word0, &word1);
    Hash128 hash = ComputeHash128(text, sizeof(text) - 1);
    EXPECT_EQ(hash.u64[0], word0);
    EXPECT_EQ(hash.u64[1], word1);
    EXPECT_TRUE(hash.IsValid());
}

TEST(Hash128, ChunksChainThroughTheSeeds)
{
    const char first[] = "pass";
    const char second[] = "keywords";
    Hash128 chained;
    chained.Append(first, 4);
    chained.Append(second, 8);

    uint64_t word0 = 0;
    uint64_t word1 = 0;
    SpookyHash::Hash128(first, 4, &word0, &word1);
    // The words are not reset, so the hash of the first chunk seeds the second.
    SpookyHash::Hash128(second, 8, &word0, &word1);
    EXPECT_EQ(chained.u64[0], word0);
    EXPECT_EQ(chained.u64[1], word1);

    // Not the hash of the concatenation.
    EXPECT_NE(chained, ComputeHash128("passkeywords", 12));

    Hash128 fromValue;
    const uint32_t value = 42;
    fromValue.Append(value);
    EXPECT_EQ(fromValue, ComputeHash128(&value, sizeof(value)));
}
