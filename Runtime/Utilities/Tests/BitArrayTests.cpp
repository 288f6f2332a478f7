// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Utilities/BitArray.h"

// Checks that bit counts are rounded up to whole 32-bit words, that the free functions work on
// those words without reaching the next one, and that BitArray maps an index to word index / 32
// and position index % 32.
TEST(BitArray, WordCountRoundsUpToWholeWords)
{
    const size_t kCases[][2] = {{0, 0}, {1, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}};
    for (const auto& c : kCases)
        EXPECT_EQ(GetWordCount(c[0]), c[1]) << c[0];
}

TEST(BitArray, WordOperationsTouchOnlyTheWordsOfTheBitCount)
{
    uint32_t words[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // 33 bits round up to two words, and both are cleared whole, including the 31 bits beyond the
    // count.
    ClearBits(words, 33);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 0xFFFFFFFFu);

    const uint32_t source[3] = {0x12345678u, 0x9ABCDEF0u, 0x0Fu};
    uint32_t copy[3] = {};
    // 40 bits also copy two whole words, so word 1 arrives complete and not cut to its low 8 bits.
    CopyBits(source, 40, copy);
    EXPECT_EQ(copy[0], 0x12345678u);
    EXPECT_EQ(copy[1], 0x9ABCDEF0u);
    EXPECT_EQ(copy[2], 0u);

    const uint32_t mask[2] = {0x0000FFFFu, 0x80000000u};
    uint32_t target[2] = {0x00FF00FFu, 0xC0000000u};
    // Keeps target & ~mask: 0x00FF00FF loses its low half, and 0xC0000000 loses its top bit.
    ClearBitsSetIn(mask, 64, target);
    EXPECT_EQ(target[0], 0x00FF0000u);
    EXPECT_EQ(target[1], 0x40000000u);
}

TEST(BitArray, BitIndexSelectsWordAndPosition)
{
    BitArray bits(kMemDefault, 70);
    EXPECT_FALSE(bits.IsSet(69));
    bits.Set(0);
    bits.Set(33);
    bits.Set(69);
    EXPECT_EQ(bits.GetWords()[0], 1u);
    EXPECT_EQ(bits.GetWords()[1], 2u);
    EXPECT_EQ(bits.GetWords()[2], 1u << 5);
    bits.Clear(33);
    EXPECT_FALSE(bits.IsSet(33));
    EXPECT_TRUE(bits.IsSet(69));
}
